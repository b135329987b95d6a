/*
 * Turns element names and "type" values into numeric tags through one hash table that is filled
 * once and only read afterwards. XmlTag is the sole way in from outside, and its lookups need no
 * lock because nothing changes the table after it is built.
 */
#include "XmlTagTable.h"

#include <string_view>
#include <unordered_map>

namespace zava {

namespace {

// The keys are views of string literals, which live as long as the program, so no text is copied
// or owned here.
const std::unordered_map<std::string_view, int>& Table() {
    static const std::unordered_map<std::string_view, int> table = {
        {"Point", tag::Point},
        {"Layer", tag::Layer},
        {"CoordSys", tag::CoordSys},
        {"Parcel-Polyline", tag::ParcelPolyline},
        {"Parcel-Polygon", tag::ParcelPolygon},
        {"Style", tag::Style},
        {"Curve", tag::Curve},
        {"CompositeTrajectory", tag::CompositeTrajectory},
        {"CompositePolyline", tag::CompositePolyline},
        {"CompositePointSet", tag::CompositePointSet},
        {"CoordinateSystems", tag::CoordinateSystems},
        {"Folder", tag::Folder},
        {"Map", tag::Map},
        // The desktop's typed document names a map folder "Project".
        {"Project", tag::Map},
        {"Placemark", tag::Placemark},
        {"Receiver", tag::Receiver},
        {"Polygon", tag::Polygon},
        {"Polyline", tag::Polyline},
        {"Classifier", tag::Classifier},
        {"SymbolStyle", tag::SymbolStyle},
        {"ID", tag::ID},
        {"Code", tag::Code},
        {"Description", tag::Description},
        {"Attributes", tag::Attributes},
        {"Png", tag::Png},
        {"Number", tag::Number},
        {"name", tag::Name},
    };
    return table;
}

// Built at load, before any import can run on another thread.
const bool kBuilt = (Table(), true);

}  // namespace

int XmlTag(const char* name) {
    // Must come before the lookup, since building a string_view from a null pointer is undefined.
    if (!name) return tag::Unknown;
    const auto it = Table().find(name);
    return it == Table().end() ? tag::Unknown : it->second;
}

}  // namespace zava
