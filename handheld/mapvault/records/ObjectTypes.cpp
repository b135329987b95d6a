#include "records/ObjectTypes.h"

#include <dbschema/SchemaConstants.h>

#include <initializer_list>

namespace q7kdatabase {

const char16_t* const wch_MapsDir = u"Maps";

namespace {

constexpr const char* kGeom = "GeometryObjects";
constexpr const char* kRes = "Resources";

constexpr const char* kTables[kObjectTypeCount] = {nullptr,
                                                   kGeom,
                                                   "Layers",
                                                   "CoordSystems",
                                                   "Coords",
                                                   kGeom,
                                                   kGeom,
                                                   kRes,
                                                   kRes,
                                                   kRes,
                                                   kRes,
                                                   kRes,
                                                   "Styles",
                                                   "GeodeticTypes",
                                                   "GeodeticObjects",
                                                   kGeom,
                                                   "SpectrumTests",
                                                   "SpectrumTestMeas",
                                                   kGeom,
                                                   kGeom,
                                                   kGeom,
                                                   "Maps",
                                                   kGeom,
                                                   kGeom,
                                                   kGeom,
                                                   kGeom,
                                                   kGeom,
                                                   kGeom,
                                                   kGeom,
                                                   kGeom,
                                                   kGeom,
                                                   kRes,
                                                   nullptr};

constexpr uint8_t S = TypeFlags::Shape, R = TypeFlags::Resource, M = TypeFlags::Mirrored;
constexpr uint8_t kFlags[kObjectTypeCount] = {0,     S | M, 0,     0,     0,     S | M, S | M, R,     R | M, R | M, R | M,
                                              R | M, 0,     0,     0,     S | M, 0,     0,     S,     S | M, S | M, 0,
                                              S | M, S | M, S | M, S | M, S | M, S | M, S | M, S | M, S | M, R | M, 0};

ShapeRule Row(std::initializer_list<int> columns) {
    ShapeRule r{};
    for (int c : columns) r[c] = true;
    return r;
}

const std::array<ShapeRule, kObjectTypeCount>& Rules() {
    static const std::array<ShapeRule, kObjectTypeCount> rules = [] {
        std::array<ShapeRule, kObjectTypeCount> t{};
        t[1] = t[15] = t[22] = t[25] = Row({0, 35});
        t[5] = t[6] = Row({0, 1, 3});
        t[18] = t[19] = Row({0});
        t[20] = t[23] = Row({0, 1, 3, 17});
        t[24] = Row({0, 1, 3, 7, 8, 17, 20, 21, 22, 24, 25, 26, 27, 28, 29, 30});
        t[26] = Row({0, 1, 3, 7, 8, 17, 22, 24, 25, 26, 27, 28, 29, 30, 35});
        t[27] = t[28] = Row({0, 1, 7, 24});
        t[29] = t[30] = Row({0, 3});
        return t;
    }();
    return rules;
}

}  // namespace

const char* FieldMapDBTables::ObjectTable(int type) { return type >= 0 && type < kObjectTypeCount ? kTables[type] : nullptr; }

uint8_t FieldMapDBTables::Flags(int type) { return type >= 0 && type < kObjectTypeCount ? kFlags[type] : 0; }

const ShapeRule& FieldMapDBTables::Rule(int type) {
    static const ShapeRule none{};
    return type >= 0 && type < kObjectTypeCount ? Rules()[type] : none;
}

const char16_t* FieldMapDBTables::ResourceFolder(int type) {
    switch (type) {
        case 7:
            return u"Default";
        case 8:
            return u"Raw Data";
        case 9:
            return u"Pictures";
        case 10:
            return u"Media";
        case 11:
            return u"Reports";
        case 31:
            return u"ScreenShots";
        case 21:
            return u"";
        default:
            return nullptr;
    }
}

const std::array<GeodeticTypeEntry, 20>& PredefinedGeodeticTypes() {
    using namespace dbschema;
    static const std::array<GeodeticTypeEntry, 20> list{{
        {&GEODETIC_TYPE_STAKE, u"Stake"},
        {&GEODETIC_TYPE_POINT, u"Point"},
        {&GEODETIC_TYPE_REF_POINT, u"Ref Point"},
        {&GEODETIC_TYPE_BASE_STATION, u"Base Station"},
        {&GEODETIC_TYPE_FID_POINT, u"Fid Point"},
        {&GEODETIC_TYPE_GEODETIC_POINT, u"Geodetic Point"},
        {&GEODETIC_TYPE_MAN_HOLE, u"Man Hole"},
        {&GEODETIC_TYPE_TREE, u"Tree"},
        {&GEODETIC_TYPE_HOUSE, u"House"},
        {&GEODETIC_TYPE_BUILDING, u"Building"},
        {&GEODETIC_TYPE_STORE, u"Store"},
        {&GEODETIC_TYPE_TRAFFIC_LIGHT, u"Traffic Light"},
        {&GEODETIC_TYPE_BRIDGE, u"Bridge"},
        {&GEODETIC_TYPE_STRUCTURE_1, u"Structure 1"},
        {&GEODETIC_TYPE_STRUCTURE_2, u"Structure 2"},
        {&GEODETIC_TYPE_STRUCTURE_3, u"Structure 3"},
        {&GEODETIC_TYPE_STRUCTURE_4, u"Structure 4"},
        {&GEODETIC_TYPE_STRUCTURE_5, u"Structure 5"},
        {&GEODETIC_TYPE_STRUCTURE_6, u"Structure 6"},
        {&GEODETIC_TYPE_MISC, u"Misc."},
    }};
    return list;
}

}  // namespace q7kdatabase
