// Coordinate systems of the document into the map (or the catalogue) and
// the favourites, and the map's own coordinate system.
#include "MapDataXmlImporter.h"

#include "Favorites.h"

#include "base/BoundedText.h"

#include <utils/WindowsGuid.h>
#include <utils/ValueConversion.h>

#include <pugixml.hpp>

#include <cstring>

namespace zava {

namespace {

std::u16string Utf16(const char* text) {
    std::u16string out;
    // A null text and a failed conversion both come back empty, which callers treat as "not
    // given".
    if (!text || q7kdatabase::DBStrCpy(out, text, q7kdatabase::CP_UTF8) != 0) return {};
    return out;
}

}  // namespace

DBRes MapDataXmlImporter::ProcessCoordinateSystems(pugi::xml_node element) {
    Progress(u"Add Coordinate System");
    DBRes result = importres::Ok;
    for (pugi::xml_node c = element.child("CoordSys"); c; c = c.next_sibling("CoordSys")) {
        const DBRes r = AddCoordinateSystem(c);
        // The first failure is the one reported, yet the systems after it are still added.
        if (result == importres::Ok) result = r;
    }
    // AddCoordinateSystem opens the favourites for each system; they are closed once, after the
    // last.
    CloseFavoritesDB(favorites_);
    return result;
}

DBRes MapDataXmlImporter::AddCoordinateSystem(pugi::xml_node element) {
    pugi::xml_node datum = element.child("datum");
    if (!datum) return importres::BadStructure;
    // Owns the nodes that definition points into when the datum holds its definition as text, so
    // it must outlive the attribute reads below.
    pugi::xml_document parsed;
    pugi::xml_node definition = datum.child("TRANSFORM_LIST");
    std::string script;
    // The definition comes in two forms. A TRANSFORM_LIST child is printed back to text; otherwise
    // the datum's own text is parsed just to check the root and read its attributes, and is itself
    // kept as the script.
    if (definition) {
        script = PrintElement(definition);
        if (script.empty()) return importres::BadStructure;
    } else {
        const char* text = GetText(datum);
        if (!text) return importres::BadStructure;
        definition = LoadMapDataXml(parsed, text) ? parsed.document_element() : pugi::xml_node();
        if (!definition || std::strcmp(definition.name(), "TRANSFORM_LIST") != 0) return importres::BadStructure;
        script = text;
    }
    q7kdatabase::CoordSys system;
    boost::uuids::uuid documentId{};
    // documentId stays nil when the element has no readable id, and that later keeps replacements_
    // from getting an entry.
    if (ReadGuidAttribute(element, documentId) == importres::Ok) system.SetID(documentId);
    // The name is the first non-empty one of the name element, the definition's target name and a
    // fresh random GUID.
    std::u16string name = ChildText(element, "name");
    if (name.empty()) name = Utf16(Attr(definition, "TARGET_COORDINATE_SYSTEM_NAME"));
    if (name.empty()) name = Util::Utf8ToUtf16(Util::GuidToString(Util::ConvertValueType(Util::RandomUuid())));
    system.SetName(name);
    if (pugi::xml_node type = element.child("type")) system.SetSysType(GetText(type) ? GetText(type) : "");
    const std::u16string sys = Utf16(Attr(definition, "TARGET_COORDINATE_SYSTEM_ID"));
    // The system id is required, whereas zone, vertical system and vertical zone may be empty.
    if (sys.empty()) return importres::BadStructure;
    system.SetSys(sys);
    system.SetZone(Utf16(Attr(definition, "TARGET_COORDINATE_SYSTEM_ZN")));
    system.SetVSys(Utf16(Attr(definition, "TARGET_VERTICAL_SYSTEM_ID")));
    system.SetVZone(Utf16(Attr(definition, "TARGET_VERTICAL_SYSTEM_ZN")));
    system.SetTransformation(Utf16(script.c_str()));

    DBRes result = importres::NotOpen;
    if (maps_) {
        q7kdatabase::FieldMapDB* map = maps_->GetCurMap();
        // With a map open the system goes into that map, otherwise through maps_ itself.
        result = map->Connected() ? map->AddCoordSystem(system, false) : maps_->AddCoordSystem(system);
        // A system stored before under another id: references to the
        // document's id mean the stored one.
        if (result == importres::Ok && !documentId.is_nil() && system.GetID() != documentId)
            replacements_.emplace(documentId, system.GetID());
    }
    (void)OpenFavoritesDB(favorites_);
    (void)AddFavoriteCoordSystem(favorites_, system);
    // This is the result of the map or catalogue alone; the outcome for the favourites is dropped.
    // Without maps_ the system is still offered to the favourites, and NotOpen is returned.
    return result;
}

DBRes MapDataXmlImporter::SetMapCoordSystem(pugi::xml_node element) {
    boost::uuids::uuid id{};
    const DBRes r = ReadGuidAttribute(element, id);
    if (r != importres::Ok) return r;
    if (!maps_) return importres::NotOpen;
    // The map has to refer to the id under which the system was stored. AddCoordinateSystem
    // records that id, so a replacement is found only if the system was added before this call.
    if (const auto it = replacements_.find(id); it != replacements_.end()) id = it->second;
    return maps_->GetCurMap()->SetMapCoordSystem(id);
}

}  // namespace zava
