// The reference library of administrative polygons in the parameter
// database (tables pgns_*): polygon types, the rings that contain a
// geographic point (bounding box, then point in ring; rings are closed
// whether or not the last vertex repeats the first), the coordinate-system
// zone of a point and the attributes shown for the objects under a point.
// Degrees of longitude and latitude.
#pragma once

#include "core/ProgramDatabase.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qvx {

struct RPolyTable {
    int32_t type = 0;
    std::string name;
    int32_t idstr = -1;  // -1 when Null
    bool Visible = false;
    std::string table;
};

// The visible polygon types of the parameter database, read once.
class TQVX_PolyInfoTypes {
public:
    explicit TQVX_PolyInfoTypes(TXNV_Database& param);
    const std::vector<RPolyTable>& Types() const { return types_; }
    // UI text idstr when above 0, else the name.
    std::string DisplayName(int type) const;
    // Raises "TQVX_PolyInfoTypes bad index" for an unknown type.
    RPolyTable GetType(int type) const;
    // The attribute table, empty for an unknown type.
    std::string TableName(int type) const;
    TXNV_Database& Database() const { return db_; }

private:
    TXNV_Database& db_;
    std::vector<RPolyTable> types_;
    std::array<uint8_t, 256> index_;
};

// The process's types, read from the parameter database on first use (and
// again when another parameter database is given).
TQVX_PolyInfoTypes& PolyInfoTypes(TXNV_Database& param);
// Frees them (the parameter database is closing).
void FreePolyInfoTypes();

// An identifier of the library as SQL text: only a table named in
// pgns_types or a field named in pgns_fields, in brackets; raises otherwise.
std::string QuotedPolyTable(TXNV_Database& param, const std::string& table);
std::string QuotedPolyField(TXNV_Database& param, int type, const std::string& field);

bool PointInPolygon(TXNV_Database& param, int32_t polygonID, double lon, double lat);
// Point in ring over vertices (longitude, latitude), the closing edge
// included; strict comparisons, so a point on a horizontal edge or a vertex
// follows the crossing rule.
bool PointInRing(const std::vector<std::pair<double, double>>& ring, double lon, double lat);
// The first ring of an object of the type that holds the point; 0 when none.
int32_t PolygonAt(TXNV_Database& param, int type, double lon, double lat);

struct RZoneRecord {
    int32_t FIPSCode = 0;
    std::string Name, State, Abbr;
    double Square = 0;
    std::string CoordinateSystemID, CoordinateSystemZN, VerticalCoordinateSystemID, VerticalCoordinateSystemZN, GeoidID;
    int32_t PolygonID = 0, ObjectID = 0;
};
// The type-3 zone that holds the point; all fields empty outside.
RZoneRecord ZoneAt(TXNV_Database& param, double lon, double lat);

// One object under a point whose containing rings are odd in number (the
// point is inside, holes counted): its type's display name and the info
// fields with their values; for type 1 the flag picture and country.
struct TQVX_PolyInfoObject {
    int32_t ObjectID = 0;
    int Type = 0;
    int RingCount = 0;
    bool HasRow = false;  // an attribute row was found
    std::string Caption;
    std::vector<std::pair<std::string, std::string>> Fields;
    std::vector<uint8_t> Flag;
    std::string Country;
};
std::vector<TQVX_PolyInfoObject> PolyInfoObjectsAt(TXNV_Database& param, double lon, double lat);

}  // namespace qvx
