// The fixed tables of the object types 0 to 32: the table that stores each
// type, its handling flags (shape, resource, mirrored into the catalogue),
// the shape rules (which members and coordinates a shape type takes), the
// resource folders and the predefined geodetic types.
#pragma once

#include "base/MapvaultExport.h"

#include <boost/uuid/uuid.hpp>

#include <array>
#include <cstdint>

namespace q7kdatabase {

constexpr int kObjectTypeCount = 33;

namespace TypeFlags {
constexpr uint8_t Shape = 1;
constexpr uint8_t Resource = 2;
constexpr uint8_t Mirrored = 4;
}  // namespace TypeFlags

// One row of the shape rule table: column 0 shape type, 1 members without a
// type, 2 + t members of type t (1..32), 35 own coordinates.
using ShapeRule = std::array<bool, 36>;

struct MAPVAULT_API FieldMapDBTables {
    // The table of an object type, null for types without one or out of range.
    static const char* ObjectTable(int type);
    static uint8_t Flags(int type);
    static bool IsShapeType(int type) { return Flags(type) & TypeFlags::Shape; }
    static bool IsResourceType(int type) { return Flags(type) & TypeFlags::Resource; }
    static bool IsMirrored(int type) { return Flags(type) & TypeFlags::Mirrored; }
    // The rule row of a type; the all-false row for values out of range.
    static const ShapeRule& Rule(int type);
    // The folder of a resource type ("" for the map folder itself, type 21); null otherwise.
    static const char16_t* ResourceFolder(int type);
};

struct GeodeticTypeEntry {
    const boost::uuids::uuid* id;
    const char16_t* name;
};
// The 20 predefined geodetic types in their fixed order.
MAPVAULT_API const std::array<GeodeticTypeEntry, 20>& PredefinedGeodeticTypes();

MAPVAULT_API extern const char16_t* const wch_MapsDir;

}  // namespace q7kdatabase
