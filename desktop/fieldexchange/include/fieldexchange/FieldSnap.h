// Snapping field points: the coordinate kinds that record a snap (to a
// site, a reference point or typed coordinates, of the point itself or of
// the base it was measured from) and the writes that set them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/GeoRoutines.h"

namespace qvx {

class TXNV_Database;

// "snaped to" with the target: "Manual" for kinds 6 and 8, the reference
// point's or site's name in brackets for kinds 9 and 10, "[None]" otherwise.
std::string CoordKindCaption(TXNV_Database& project, int kind, int32_t id);

// The AldoraBaseCoord row at exactly X, Y, Z (bound values), or a new one;
// its BCoordID. A row another point uses is never moved.
int32_t UpsertBaseCoord(TXNV_Database& project, double x, double y, double z);
// The point's AldoraCoord row of the type (edited) or a new one; its CoordID.
int32_t UpsertManualCoord(TXNV_Database& project, int32_t pointID, int coordType, double x, double y, double z);

// ActiveC := kind (and SiteID := target when given) of the points; in base
// mode only points with a device base change, except for kind 4 ("Free").
// Nothing is written for no points; the count of changed rows.
int ApplyFieldSnap(TXNV_Database& project, const std::vector<int32_t>& pointIDs, int kind, std::optional<int32_t> target,
                   bool baseMode);

// The automatic base snap: each point with a device base takes the first
// site no field point occupies whose distance from its base is below 100 m
// (kind 5); the others stay. The count of points snapped.
int AutoSnapBasesToSites(TXNV_Database& project, const std::vector<int32_t>& pointIDs);
// The automatic point snap: each point takes the site of the record set of
// its occupation, else the site with its own GUID (kind 10); points with
// neither stay. The count of points snapped.
int AutoSnapPointsToSites(TXNV_Database& project, const std::vector<int32_t>& pointIDs);
// The site a point snaps to in point mode (as above); none without one.
std::optional<int32_t> SiteOfFieldPoint(TXNV_Database& project, int32_t pointID);

// A field point's position by its coordinate kind, with its base and the
// names of both targets; positions WGS 84 ECEF metres (a missing joined
// row reads as 0).
struct RFieldPointSnap {
    int32_t PointID = 0, ActiveC = 0, SiteID = 0, CoordID = 0, SiteBaseID = 0, CoordType = 0;
    Vec3 Point{}, Base{};
    std::string Name, BName;
};
// The coordinate query of field points: PointID, ActiveC, SiteID, CoordID
// (also as ID), SiteBaseID, CoordType, X, Y, Z, BX, BY, BZ, Name and BName
// of the points of the id list (integers only), ordered by PointID.
std::string FieldPointSnapQuery(const std::vector<int32_t>& pointIDs);
std::optional<RFieldPointSnap> ReadFieldPointSnap(TXNV_Database& project, int32_t pointID);
// The point's manual coordinates (its AldoraCoord rows of type 8), in table order.
std::vector<Vec3> FieldPointManualCoords(TXNV_Database& project, int32_t pointID);
// The one (kind, target) the points share; none when they differ or there are none.
std::optional<std::pair<int32_t, int32_t>> SharedFieldSnap(TXNV_Database& project, const std::vector<int32_t>& pointIDs);

// Fans (table Objects) and rays (table DrawFan) of the fans layer: the
// snap kind, its target id, the position of the kind and the target's name
// ("Manual" for typed coordinates; empty for a position of its own).
struct RObjectSnap {
    int32_t ID = 0, ActiveC = 0, SiteID = 0, CoordID = 0;
    Vec3 XYZ{};
    std::string Name;
};
// The fans query: kinds 4 and 8 from the fan's Coords row of that type,
// 9 the reference point, 10 the site, 0 otherwise; ordered by ObjectID.
std::string FanSnapQuery(const std::vector<int32_t>& objectIDs);
// The rays query: kind 8 from the Coords row named by the ray's SiteID,
// 9 the reference point, 10 the site, 0 otherwise; ordered by the fan.
std::string RaySnapQuery(const std::vector<int32_t>& fanIDs);
std::optional<RObjectSnap> ReadFanSnap(TXNV_Database& project, int32_t objectID);
std::optional<RObjectSnap> ReadRaySnap(TXNV_Database& project, int32_t fanID);
// The fan's Coords row of CoordType 8 (edited) or a new one; its CoordID.
int32_t UpsertFanManualCoord(TXNV_Database& project, int32_t objectID, double x, double y, double z);
// A ray's typed coordinates: a Coords row of its fan's object with a type of
// its own (so that the fan never reads it as its own typed position), named
// by the ray's SiteID; the row of a ray already snapped so is edited. Its CoordID.
inline constexpr int kRayManualCoordType = 12;
int32_t UpsertRayManualCoord(TXNV_Database& project, int32_t fanID, double x, double y, double z);
// ActiveC and SiteID of the fan or ray; a ray's typed coordinates it no
// longer uses go. False when there is no such row.
bool ApplyFanSnap(TXNV_Database& project, int32_t objectID, int kind, int32_t target);
bool ApplyRaySnap(TXNV_Database& project, int32_t fanID, int kind, int32_t target);

// The sites no field point occupies (the candidates of a base snap).
struct RSnapSite {
    int32_t ID = 0;
    std::string Name;
    Vec3 XYZ{};
};
std::vector<RSnapSite> UnoccupiedSites(TXNV_Database& project);

}  // namespace qvx
