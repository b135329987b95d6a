/*
 * Supplies two run-time figures: the epochs two record sets share within a time range, and the
 * length of a range in minutes.
 */
#include "views/RunTimeCounts.h"

#include "core/ProgramDatabase.h"

#include <cmath>

namespace qvx {

int32_t CommonEpochCount(TXNV_Database& project, int32_t rec1, int32_t rec2, gnss::models::GpsTime begin,
                         gnss::models::GpsTime end) {
    dao::Variant v;
    // Epochs pair up only on exactly equal times, and both range bounds are included.
    project.QueryValueBound(
        "SELECT Count (E1.EpochID) FROM (SELECT * FROM [Epochs] WHERE RecID = ?) E1 INNER JOIN (SELECT * FROM [Epochs] WHERE "
        "RecID = ?) E2 ON E1.GPSTime = E2.GPSTime WHERE E1.GPSTime >= ? AND E1.GPSTime <= ?",
        {rec1, rec2, dao::Currency{begin}, dao::Currency{end}}, 0, v);
    return v.IsNull() ? 0 : v.AsInt32();
}

// Rounds to the nearest minute: 89 seconds give 1, 90 give 2.
int64_t SpanMinutes(gnss::models::GpsTime begin, gnss::models::GpsTime end) {
    return std::llround(static_cast<double>(end - begin) / (60.0 * gnss::models::kTicksPerSecond));
}

}  // namespace qvx
