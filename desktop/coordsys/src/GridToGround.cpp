/*
 * Derives a new definition from an existing one, either as a plain grid system or as a local
 * system with nine localization parameters. It edits a parsed copy of the XML and returns that as
 * new text, so the caller's definition stays as it was. Text that cannot be parsed, or lacks the
 * expected elements, raises an exception.
 */
#include "coordsys/GridToGround.h"

#include "coordsys/DefinitionText.h"
#include "core/Exceptions.h"
#include "xml/DomWriter.h"

#include <pugixml.hpp>

namespace qvx {

std::string BuildAdjustedDefinition(std::string_view definition, bool plain, const LocalizationRecord& r) {
    pugi::xml_document doc;
    // pugixml's default flags drop the XML declaration; the extra flag keeps it for the output.
    if (!doc.load_buffer(definition.data(), definition.size(), pugi::parse_default | pugi::parse_declaration))
        throw ExceptionCoordSys("Can't create local system");
    pugi::xml_node root = doc.document_element();
    if (!root || !SameTextNoCase(root.name(), "TRANSFORM_LIST")) throw ExceptionCoordSys("Can't create local system");
    pugi::xml_attribute id = root.attribute("TARGET_COORDINATE_SYSTEM_ID");
    if (!id) id = root.append_attribute("TARGET_COORDINATE_SYSTEM_ID");
    const std::string old = id.value();
    // The first four characters are taken as the old prefix and replaced: "CSG_ABC" becomes
    // "CSP_ABC" when plain and "CSL_ABC" otherwise. An id of four characters or fewer leaves just
    // the new prefix.
    id.set_value(((plain ? "CSP_" : "CSL_") + (old.size() > 4 ? old.substr(4) : std::string())).c_str());
    pugi::xml_node transform;
    for (pugi::xml_node c : root.children())
        if (c.type() == pugi::node_element && SameTextNoCase(c.name(), "TRANSFORM")) {
            transform = c;
            break;
        }
    if (!transform) throw ExceptionCoordSys("Can't create local system");
    pugi::xml_node loc;
    for (pugi::xml_node c : transform.children())
        if (c.type() == pugi::node_element && SameTextNoCase(c.name(), "MDL_GRID_PLANE_AND_VERTICAL_LOCALIZATION")) {
            loc = c;
            break;
        }
    if (plain) {
        if (loc) transform.remove_child(loc);
    } else {
        if (!loc) loc = transform.append_child("MDL_GRID_PLANE_AND_VERTICAL_LOCALIZATION");
        // The order is that of the record: names[i] receives r[i], so neither can be rearranged
        // alone.
        static const char* const names[9] = {"PAR_NORTHING_OFFSET",
                                             "PAR_EASTING_OFFSET",
                                             "PAR_ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES",
                                             "PAR_SCALE_DIFFERENCE",
                                             "PAR_VERTICAL_OFFSET",
                                             "PAR_INCLINATION_IN_NORTHING",
                                             "PAR_INCLINATION_IN_EASTING",
                                             "PAR_ORDINATE_1_OF_EVALUATION_POINT",
                                             "PAR_ORDINATE_2_OF_EVALUATION_POINT"};
        for (int i = 0; i < 9; ++i) {
            // An existing attribute is overwritten instead of added again, so adjusting an already
            // local definition leaves one set of values.
            pugi::xml_attribute a = loc.attribute(names[i]);
            if (!a) a = loc.append_attribute(names[i]);
            a.set_value(ShortestNumber(r[static_cast<size_t>(i)]).c_str());
        }
    }
    return xml::DomText(doc, {"", true, false});
}

}  // namespace qvx
