/*
 * Counts the satellites that two record sets observe at the same times, thinned out for a chart,
 * and reads the summary of one vector. CommonSatStepSeconds works out a step in seconds, the unit
 * of the query's StepSeconds; LoadCommonSatellites returns one point per time, and
 * CommonSatAxisMaximum sizes the count axis from those points.
 */
#include "views/CommonSatellites.h"

#include "core/ProgramDatabase.h"

#include <algorithm>
#include <cmath>

namespace qvx {

namespace {

std::string Marks(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += i ? ",?" : "?";
    return s;
}

}  // namespace

int64_t CommonSatStepSeconds(gnss::models::GpsTime roverInterval, gnss::models::GpsTime span) {
    // The step is the interval in whole seconds, at least 1, times a factor that aims at about 500
    // points. An interval of 5 s over 36000 s has 7200 epochs; 7200 / 500 = 14.4 rounds to 14, so
    // the step is 70 s. An interval of zero gives 1 s.
    const int64_t seconds =
        std::max<int64_t>(1, std::llround(static_cast<double>(roverInterval) / gnss::models::kTicksPerSecond));
    const int64_t epochs = roverInterval > 0 ? std::llround(static_cast<double>(span) / static_cast<double>(roverInterval)) : 0;
    return seconds * std::max<int64_t>(1, std::llround(static_cast<double>(epochs) / 500.0));
}

std::vector<RCommonSatPoint> LoadCommonSatellites(TXNV_Database& project, const RCommonSatQuery& q) {
    // The order follows the marks in the SQL, and each filter below must add its text and its
    // values together. A step below 1 is raised to 1, since it is the divisor of MOD.
    std::vector<dao::Variant> params{q.MinElevation, q.MinElevation, q.BaseRecID, q.RoverRecID,
                                     static_cast<long long>(std::max<int64_t>(1, q.StepSeconds))};
    // Each joined row is one satellite present in both record sets at one time, and SatCountElev
    // counts those at or above the minimum elevation at both ends. A time without a common
    // satellite forms no group, so it yields no point rather than a zero.
    std::string sql =
        "SELECT Count (S1.SatNum) AS SatCount, Sum (IIf (S1.Elevation >= ? AND S2.Elevation >= ?, 1, 0)) AS SatCountElev, "
        "E1.GPSTime FROM ([Epochs] E1 INNER JOIN [SatHeader] S1 ON E1.EpochID = S1.EpochID) INNER JOIN ([Epochs] E2 "
        "INNER JOIN [SatHeader] S2 ON E2.EpochID = S2.EpochID) ON E1.GPSTime = E2.GPSTime AND S1.SatNum = S2.SatNum "
        "WHERE E1.RecID = ? AND E2.RecID = ? AND E1.GPSTime MOD ? = 0";
    if (!q.ExcludedSatellites.empty()) {
        sql += " AND S1.SatNum NOT IN (" + Marks(q.ExcludedSatellites.size()) + ")";
        for (int n : q.ExcludedSatellites) params.emplace_back(n);
    }
    if (!q.ExcludedSystems.empty()) {
        sql += " AND S1.SatCode NOT IN (" + Marks(q.ExcludedSystems.size()) + ") AND S2.SatCode NOT IN (" +
               Marks(q.ExcludedSystems.size()) + ")";
        // The list of systems stands twice in the text, for S1 and for S2, so its values are bound
        // twice.
        for (int pass = 0; pass < 2; ++pass)
            for (int n : q.ExcludedSystems) params.emplace_back(n);
    }
    sql += " GROUP BY E1.GPSTime ORDER BY E1.GPSTime";
    std::vector<RCommonSatPoint> points;
    auto rs = project.OpenRecordsetBound(sql, params);
    for (; !rs->Eof(); rs->MoveNext()) {
        RCommonSatPoint p;
        dao::Variant t;
        rs->GetValue("GPSTime", t);
        p.Time = t.IsNull() ? 0 : t.AsCurrency().ticks;
        p.SatCount = rs->GetInteger("SatCount");
        p.SatCountElev = rs->GetInteger("SatCountElev");
        points.push_back(p);
    }
    return points;
}

int CommonSatAxisMaximum(const std::vector<RCommonSatPoint>& points) {
    // Two units of headroom stay above the highest count, so a peak of 9 gives 11; without points
    // the axis ends at 10.
    if (points.empty()) return 10;
    int most = 0;
    for (const auto& p : points) most = std::max(most, p.SatCount);
    return most + 2;
}

std::optional<RVectorProperty> LoadVectorProperty(TXNV_Database& project, int32_t vectorID) {
    // The left joins keep a vector whose record sets have no site, and its distance is then 0. A
    // vector lacking either record set fails the inner joins and gives none.
    auto rs = project.OpenRecordsetBound(
        "SELECT Vector.Visible, Recordset.Name AS BegName, Recordset_1.Name AS EndName, Vector.GPSTimeBeg AS BegTime, "
        "Vector.GPSTimeEnd AS EndTime, Vector.EpochQuantity AS Epoch, Vector.VectorID, "
        "IIf ([Site_1].[X] Is Null, 0, IIf ([Site].[X] Is Null, 0, Sqr (([Site_1].[X] - [Site].[X]) * ([Site_1].[X] - "
        "[Site].[X]) + ([Site_1].[Y] - [Site].[Y]) * ([Site_1].[Y] - [Site].[Y]) + ([Site_1].[Z] - [Site].[Z]) * "
        "([Site_1].[Z] - [Site].[Z])))) AS Dist FROM (((Vector INNER JOIN Recordset ON Vector.RecID1 = Recordset.RecID) "
        "INNER JOIN Recordset AS Recordset_1 ON Vector.RecID2 = Recordset_1.RecID) LEFT JOIN Site ON Recordset.SiteID = "
        "Site.SiteID) LEFT JOIN Site AS Site_1 ON Recordset_1.SiteID = Site_1.SiteID WHERE Vector.VectorID = ?",
        {vectorID});
    if (rs->Eof()) return std::nullopt;
    RVectorProperty p;
    p.Visible = rs->GetBoolean("Visible");
    p.BegName = rs->GetString("BegName");
    p.EndName = rs->GetString("EndName");
    dao::Variant v;
    rs->GetValue("BegTime", v);
    p.BegTime = v.IsNull() ? 0 : v.AsCurrency().ticks;
    rs->GetValue("EndTime", v);
    p.EndTime = v.IsNull() ? 0 : v.AsCurrency().ticks;
    p.Epochs = rs->GetInteger("Epoch");
    p.Distance = rs->GetDouble("Dist");
    return p;
}

}  // namespace qvx
