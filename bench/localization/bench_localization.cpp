// Times the central-meridian search of a localization run over 100 control
// points at the default step of 10 arc-seconds (one transverse Mercator per
// step, every point projected, the plane fit and its residuals), beside PROJ's
// proj_trans making as many transverse Mercator projections, one call a point.
#include "localization/LocalizationSession.h"
#include "localization/VectorGeometry.h"
#include "mztest/TestFolder.h"

#include "coordsys/CSTrans.h"
#include "coordsys/CoordSysServices.h"
#include "core/ProgramDatabase.h"
#include "mztest/ProjectCopy.h"

#include <proj.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

}  // namespace

int main() {
    using namespace qvx;
    namespace fs = std::filesystem;
    // The library is loaded before any temporary file is made, so this early exit leaves nothing
    // to remove.
    if (!LoadCoordLibraryFrom(std::string(MZ_BINARY_DIR) + "/bin/libcrsmath.so")) {
        std::fprintf(stderr, "coordinate library not found\n");
        return 1;
    }
    const std::string dir = mztest::MakeTempFolder("bench-localization-").string();
    // fs::copy_file does not create missing folders, so GeoData has to exist before the coordinate
    // database is copied into it.
    fs::create_directories(fs::path(dir) / "GeoData");
    const std::string crs = (fs::path(dir) / "GeoData" / "CoordinateSystemDB.db3").string();
    fs::copy_file(MZ_CRS_DB, crs);
    SetCrsDatabasePath(crs);
    mztest::CopyParams(fs::path(dir) / "Param.zqd");
    auto param = TXNV_Database::Create((fs::path(dir) / "Param.zqd").string(), "");
    // The lambda holds param by reference and hands out a bare pointer that stays owned here, so
    // it must be withdrawn from Services() before param is released.
    Services().ParamDatabase = [&] { return param.get(); };

    // 100 points over a site of 3 km at 48.5 N, 9.25 E, the local grid UTM
    // zone 32 (a transverse Mercator about 9 E).
    TQVX_YQVCoordSys geodetic;
    TQVX_LocalizationSession session;
    session.SetFitType(lftGrid);
    constexpr int kPoints = 100;
    std::vector<std::array<double, 3>> blh;
    for (int i = 0; i < kPoints; ++i) {
        // 37 and 61 share no factor with 100, so the remainders take each value from 0 to 99 once
        // and no latitude or longitude repeats: i = 1 gives 48.5 + 0.027 * 0.37 = 48.50999 and
        // 9.25 + 0.04 * 0.61 = 9.2744.
        const double lat = 48.5 + 0.027 * ((i * 37) % 100) / 100.0, lon = 9.25 + 0.04 * ((i * 61) % 100) / 100.0;
        blh.push_back({lat, lon, 400});
        double x, y, z;
        geodetic.GeodeticToEcef(lat, lon, 400, x, y, z);
        session.tbNewClick();
        session.SetFieldText("EX", LocNumberText(x));
        session.SetFieldText("EY", LocNumberText(y));
        session.SetFieldText("EZ", LocNumberText(z));
        TLocTMProjection utm;
        utm.CentralMeridian = 9;
        double n, e;
        ProjectTransverseMercator(utm, lat, lon, n, e);
        session.SetFieldText("N", LocNumberText(n));
        session.SetFieldText("E", LocNumberText(e));
    }
    session.IntervalL = 10.0 / 3600;
    auto t0 = std::chrono::steady_clock::now();
    double best = 0;
    int steps = 0;
    // The callback ignores its argument and only counts steps; that count sets the length of the
    // PROJ loop, so the search has to run first.
    session.SearchCentralMeridian(best, [&](double) { ++steps; });
    const double search = Seconds(t0);
    const long projections = static_cast<long>(steps) * kPoints;

    PJ_CONTEXT* ctx = proj_context_create();
    t0 = std::chrono::steady_clock::now();
    double sink = 0;
    for (int s = 0; s < steps; ++s) {
        // The step equals IntervalL, starting 3 degrees west of 9.25: s = 990 gives 6.25 + 2.75 =
        // 9.
        const double cm = 6.25 + s * (10.0 / 3600);
        char def[160];
        std::snprintf(def, sizeof def, "+proj=tmerc +lat_0=0 +lon_0=%.9f +k=1 +x_0=500000 +y_0=0 +ellps=WGS84", cm);
        // A PROJ object is tied to its meridian, so one is created and destroyed per step, inside
        // the timed part.
        PJ* p = proj_create(ctx, def);
        for (const auto& q : blh) {
            // blh holds latitude first, in degrees, while this projection takes longitude first,
            // in radians.
            PJ_COORD c = proj_coord(proj_torad(q[1]), proj_torad(q[0]), q[2], 0);
            c = proj_trans(p, PJ_FWD, c);
            sink += c.xy.x;
        }
        proj_destroy(p);
    }
    const double proj = Seconds(t0);
    proj_context_destroy(ctx);
    std::printf("central-meridian search: %d steps x %d points = %ld projections, best %.6f deg\n", steps, kPoints, projections,
                best);
    // Seconds times 1e6 over the projections gives microseconds: 0.5 s over 200,000 is 2.5.
    // Printing the fraction of sink keeps the PROJ results in use.
    std::printf(
        "search %.3f s (%.2f us a point), proj_trans with a projection a step %.3f s (%.2f us a point), "
        "ratio %.2f  [%g]\n",
        search, 1e6 * search / static_cast<double>(projections), proj, 1e6 * proj / static_cast<double>(projections),
        search / proj, std::fmod(sink, 1.0));
    // The lambda goes first because it refers to param; the folder holding the database goes last.
    Services() = CoordSysServices{};
    param.reset();
    fs::remove_all(dir);
    return 0;
}
