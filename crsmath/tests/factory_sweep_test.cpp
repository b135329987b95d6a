// Every projected system of the generated CRS database, from its geodetic base
// through the catalogue (listing, create, forward, inverse), against PROJ's
// conversion EPSG:base -> EPSG:projected on nine points of the system's area
// of use. PROJ runs in-process through its C API; both sides give the
// ordinates in the system's own units and axis directions (a southing stays
// a southing), ours always north-like first.
#include <gtest/gtest.h>
#include <proj.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <numbers>

#include "CSTransFactory.h"
#include "factory_proj_util.h"
#include "factory_test_util.h"

using namespace SpacialReferencing;

namespace {

// Turns differences of angle into approximate ground metres for the round-trip check, where 1 mm
// is about 1.6e-10 radians.
constexpr double kEarthRadius = 6371000;

// One row of the query in projectedSystems, filled by position, so the order of the fields must
// follow the order of the selected columns. The id and zone address the catalogue, the two codes
// address PROJ.
struct Projected {
    std::string id, zone, baseId, epsg, baseEpsg;
    double south, north, west, east;  // radians, Greenwich
    double pm;                        // Greenwich longitude of the base's meridian
};

// A database that does not open gives an empty list, which the test's size check then rejects.
std::vector<Projected> projectedSystems(const std::string& dbPath) {
    std::vector<Projected> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return out;
    sqlite3_stmt* q = nullptr;
    // The inner joins drop a system whose base, area or prime meridian has no matching row. The
    // ordering keeps the failure report in a stable sequence.
    sqlbridge::PrepareHandle(db,
                             "SELECT p.CoordinateSystemID, p.CoordinateSystemZN, p.BaseSystemID, p.InformationSource, "
                             "b.InformationSource, a.SouthBoundLat, a.NorthBoundLat, a.WestBoundLon, a.EastBoundLon, "
                             "m.GreenwichLongitude FROM CoordinateSystems p "
                             "JOIN CoordinateSystems b ON b.CoordinateSystemID=p.BaseSystemID AND b.CoordinateSystemZN='' "
                             "JOIN GeographicAreas a ON a.AreaID=p.AreaID "
                             "JOIN PrimeMeridians m ON m.PrimeMeridianID=b.PrimeMeridianID "
                             "WHERE p.CoordinateSystemType='GRID' AND b.CoordinateSystemType='GEODETIC' "
                             "AND p.InformationSource LIKE 'EPSG:%' ORDER BY p.CoordinateSystemID, p.CoordinateSystemZN",
                             &q);
    // SQLite's text pointer is valid only until the next step, so the value is copied; a NULL
    // column becomes an empty string.
    auto text = [&](int i) {
        const auto* t = sqlite3_column_text(q, i);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    while (sqlite3_step(q) == SQLITE_ROW)
        out.push_back({text(0), text(1), text(2), text(3), text(4), sqlite3_column_double(q, 5), sqlite3_column_double(q, 6),
                       sqlite3_column_double(q, 7), sqlite3_column_double(q, 8), sqlite3_column_double(q, 9)});
    sqlite3_finalize(q);
    sqlite3_close(db);
    return out;
}

// Nine points of a box: 10 %, 50 % and 90 % of its height and width.
std::vector<std::pair<double, double>> ninePoints(const Projected& p) {
    double east = p.east;
    // An area across the antimeridian has its east bound below its west bound. From 170 to -170
    // degrees, east becomes 190, the point at 90 % falls on 188 and is wrapped below to -172.
    if (east < p.west) east += 2 * std::numbers::pi;
    std::vector<std::pair<double, double>> out;
    for (double fy : {0.1, 0.5, 0.9})
        for (double fx : {0.1, 0.5, 0.9}) {
            double lon = p.west + fx * (east - p.west);
            if (lon > std::numbers::pi) lon -= 2 * std::numbers::pi;
            out.emplace_back(p.south + fy * (p.north - p.south), lon);
        }
    return out;
}

// Systems PROJ itself cannot run, by EPSG code, with the reason.
const std::map<std::string, const char*> kProjCannot = {};

TEST(FactorySweep, EveryProjectedSystemAgreesWithProjOnItsArea) {
    const std::string dbPath = factory_test::generatedDatabase();
    const std::vector<Projected> systems = projectedSystems(dbPath);
    // Without this a short or empty list would pass with little compared. It stands before the
    // data path is set and the PROJ context created, so an early return leaves nothing to undo.
    ASSERT_GT(systems.size(), 4000u) << dbPath;
    CSTransBase::SetDataPathUtf8("/usr/share/proj");
    // The epoch is static state shared with other tests; at 0, time-dependent parameters keep
    // their stored values.
    CSTransFactory::SetTransformationEpoch(0);
    CSTransFactory factory(dbPath.c_str());
    PJ_CONTEXT* ctx = proj_context_create();
    proj_log_level(ctx, PJ_LOG_NONE);

    int failed = 0, checked = 0;
    std::set<std::string> projCannot;
    std::string report;
    for (const Projected& p : systems) {
        // Lives for one pass of the loop, so its PROJ objects are gone before the context is
        // destroyed.
        factory_test::ProjConversion reference(ctx, p.baseEpsg, p.epsg);
        const std::string what = p.epsg + " " + p.id + "/" + p.zone;
        // Not counted as a failure here: the code is collected and judged after the loop.
        if (!reference.usable()) {
            projCannot.insert(p.epsg);
            continue;
        }
        const std::string doc = factory_test::listing(factory, p.baseId, "", p.id, p.zone);
        CSTransBase* chain = CSTransFactory::createUtf8(doc.c_str());
        bool ok = chain != nullptr;
        std::string detail = ok ? "" : "no chain";
        // For a unit of 0.3048 m this gives about 0.00328 units.
        const double tolerance = 1e-3 / reference.targetUnit();  // 1 mm in the system's unit
        for (const auto& [lat, lonG] : ninePoints(p)) {
            // Covers a missing chain and also ends the system at its first bad point, so the
            // detail describes that point.
            if (!ok) break;
            // Bounds count from Greenwich, both conversions from the base's own meridian. With a
            // meridian at 2.34 degrees, -179 becomes -181.34 and wraps to 178.66.
            const double lon = std::remainder(lonG - p.pm, 2 * std::numbers::pi);
            double north = 0, east = 0;
            if (!reference.forward(lat, lon, north, east)) continue;  // outside PROJ's domain
            ++checked;
            double x = 0, y = 0, z = 0, bLat = 0, bLon = 0, bz = 0;
            if (!chain->forward(lat, lon, 0, &x, &y, &z)) {
                ok = false;
                detail = "forward failed";
            } else if (!(std::fabs(x - north) <= tolerance && std::fabs(y - east) <= tolerance)) {
                ok = false;
                char buf[200];
                std::snprintf(buf, sizeof buf, "at %.6f %.6f: %.4f %.4f, PROJ %.4f %.4f", lat * 180 / std::numbers::pi,
                              lon * 180 / std::numbers::pi, x, y, north, east);
                detail = buf;
            } else if (!chain->inverse(x, y, z, &bLat, &bLon, &bz)) {
                ok = false;
                detail = "inverse failed";
            } else {
                // The inverse was fed the chain's own forward result, so this measures the round
                // trip alone, in metres whatever the system's unit.
                const double dN = (bLat - lat) * kEarthRadius;
                // The remainder keeps two longitudes on either side of 180 degrees from differing
                // by a full turn.
                const double dE = std::remainder(bLon - lon, 2 * std::numbers::pi) * kEarthRadius * std::cos(lat);
                // Negated so that a NaN distance fails as well.
                if (!(std::hypot(dN, dE) <= 1e-3)) {
                    ok = false;
                    char buf[120];
                    std::snprintf(buf, sizeof buf, "round trip off by %.4f m at %.6f %.6f", std::hypot(dN, dE),
                                  lat * 180 / std::numbers::pi, lon * 180 / std::numbers::pi);
                    detail = buf;
                }
            }
        }
        // Reached after failures too, because the loop records them in flags instead of returning.
        if (chain) CSTransFactory::destroy(chain);
        if (!ok) {
            ++failed;
            report += what + ": " + detail + "\n";
        }
    }
    proj_context_destroy(ctx);
    CSTransBase::SetDataPathUtf8("");
    EXPECT_EQ(failed, 0) << report;
    // 5042 systems give 45378 points, so at most 377 may go unchecked.
    EXPECT_GT(checked, 45000);  // of 9 points on each of the 5042 systems; PROJ declines a few near poles
    // With kProjCannot empty, any system PROJ could not set up fails here.
    for (const std::string& code : projCannot) EXPECT_TRUE(kProjCannot.count(code)) << "PROJ cannot run " << code;
}

}  // namespace
