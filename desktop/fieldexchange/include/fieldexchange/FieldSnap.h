// Snapping field points: the coordinate kinds that record a snap (to a
// site, a reference point or typed coordinates, of the point itself or of
// the base it was measured from) and the writes that set them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace qvx
