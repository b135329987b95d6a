// 10,000 field points (or --points N) of one map and layer, each with a
// survey coordinate and its error row, written straight into a project, then
// timed: one bare SQLite join of the points, coordinates and errors with
// every reported value put through std::to_chars, and the standard GIS
// report of the same points as a text report with a WGS 84 geographic
// display system. Reports both times and their ratio.
#include "coordsys/CSTrans.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/YQVCoordSys.h"
#include "core/Database.h"
#include "core/Params.h"
#include "core/Wgs84Definitions.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "reports/ReportManager.h"
#include "calculator/ReportManager.h"
#include "ReportBenchProject.h"

#include <sqlite3.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

using namespace qvx;
using qvx::bench::Check;
namespace fs = std::filesystem;

namespace {

constexpr double kX = 4152879.226, kY = 826059.038, kZ = 4753897.627;  // 48.5 N 11.25 E

void Exec(sqlite3* db, const char* sql) { Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); }

void MakeProject(const fs::path& file, int points) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(file.string().c_str(), &db), db);
    Exec(db, "BEGIN");
    Exec(db, "INSERT INTO AldoraReceiverInfo (RID, RName) VALUES (1, 'R')");
    Exec(db, "INSERT INTO AldoraMap (MapID, MapName, MapType) VALUES (1, 'Job', 1)");
    Exec(db, "INSERT INTO AldoraObject (ObjectID, MapID, Type, ObjectName) VALUES (1, 1, 0, 'pts')");
    sqlite3_stmt *p = nullptr, *c = nullptr, *e = nullptr, *k = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO AldoraPoint (PointID, PointName, PointType, PointLayer, ActiveC, SiteID, SiteBaseID, "
                                 "State, [Time], Comment) VALUES (?, ?, 0, 3, 4, 0, 0, 4, ?, 'c')", -1, &p, nullptr), db);
    Check(sqlite3_prepare_v2(db, "INSERT INTO AldoraComp (ObjectID, PointID, OrderP) VALUES (1, ?, ?)", -1, &k, nullptr), db);
    Check(sqlite3_prepare_v2(db, "INSERT INTO AldoraCoord (CoordID, PointID, CoordType, X, Y, Z, CTime) VALUES (?, ?, 4, ?, ?, ?, ?)",
                             -1, &c, nullptr), db);
    Check(sqlite3_prepare_v2(db, "INSERT INTO AldoraError (CoordID, EType, E1, E2, E3, E4, E5, E6, HDop, VDop, TDop, PDop, HRMS, VRMS, "
                                 "GPS, GLO, Epochs, AntID, AntH, AntS) VALUES (?, 1, 1e-4, 0, 0, 1e-4, 0, 4e-4, 0.8, 1.2, 0.9, 1.5, "
                                 "0.01, 0.02, 8, 6, 30, 'ANT', 1.5, 0)", -1, &e, nullptr), db);
    for (int i = 1; i <= points; ++i) {
        const std::string name = "P" + std::to_string(i);
        sqlite3_bind_int(p, 1, i);
        sqlite3_bind_text(p, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(p, 3, 1.4e9 + i);
        Check(sqlite3_step(p), db), sqlite3_reset(p);
        sqlite3_bind_int(k, 1, i), sqlite3_bind_int(k, 2, i);
        Check(sqlite3_step(k), db), sqlite3_reset(k);
        sqlite3_bind_int(c, 1, i), sqlite3_bind_int(c, 2, i);
        sqlite3_bind_double(c, 3, kX + 0.1 * (i % 97)), sqlite3_bind_double(c, 4, kY - 0.1 * (i % 89));
        sqlite3_bind_double(c, 5, kZ + 0.1 * (i % 83)), sqlite3_bind_double(c, 6, 1.4e9 + i);
        Check(sqlite3_step(c), db), sqlite3_reset(c);
        sqlite3_bind_int(e, 1, i);
        Check(sqlite3_step(e), db), sqlite3_reset(e);
    }
    for (sqlite3_stmt* s : {p, c, e, k}) sqlite3_finalize(s);
    Exec(db, "COMMIT");
    sqlite3_close(db);
}

double BareJoin(const fs::path& file, size_t& bytes) {
    const auto t0 = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    Check(sqlite3_open(file.string().c_str(), &db), db);
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "SELECT P.PointName, C.X, C.Y, C.Z, C.CTime, E.HDop, E.VDop, E.TDop, E.PDop, E.HRMS, E.VRMS, E.AntH, "
                             "E.E1, E.E4, E.E6 FROM AldoraPoint P JOIN AldoraComp K ON K.PointID = P.PointID JOIN AldoraCoord C "
                             "ON C.PointID = P.PointID LEFT JOIN AldoraError E ON E.CoordID = C.CoordID ORDER BY K.OrderP",
                             -1, &st, nullptr),
          db);
    const int n = sqlite3_column_count(st);
    std::string out;
    char buf[64];
    while (sqlite3_step(st) == SQLITE_ROW) {
        out += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        for (int col = 1; col < n; ++col) {
            auto r = std::to_chars(buf, buf + sizeof buf, sqlite3_column_double(st, col), std::chars_format::fixed, 4);
            out += ' ';
            out.append(buf, r.ptr);
        }
        out += "\r\n";
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    bytes = out.size();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int points = bench::IntOption(argc, argv, "--points", 10000);
    const fs::path dir = bench::MakeBenchFolder("bench-gis", "Gis");
    fs::copy_file(MZ_CRS_DB, dir / "CoordinateSystemDB.db3");
    MakeProject(dir / "Gis.wqa", points);

    if (!LoadCoordLibraryFrom(std::string(MZ_BINARY_DIR) + "/bin/libcrsmath.so")) {
        std::fprintf(stderr, "no coordinate library\n");
        return 1;
    }
    SetCrsDatabasePath((dir / "CoordinateSystemDB.db3").string());
    int rc = 0;
    {
        bench::ReportBenchProject fixture(dir, "Gis");
        Services().ParamDatabase = [&] { return fixture.param.get(); };
        fixture.params.FTReport = 0;
        fixture.params.FReport = 0;
        fixture.params.ReportSeparator = " ";
        TQVX_YQVCoordSys cs;
        cs.LoadFromXml("GEODETIC", "WGS 84", wgs84::GeographicDefinition());
        SetReportFileOpener([](const std::string&) { return true; });

        std::optional<TQVX_ReportManager> reports;  // freed after the timing
        rc = bench::TimedReport(
            argc, argv, {"points " + std::to_string(points), "bare SQLite join + to_chars", "standard GIS report (text)"},
            [&](size_t& bytes) { return BareJoin(dir / "Gis.wqa", bytes); },
            [&] {
                reports.emplace(fixture.project.get(), fixture.manager.get());
                reports->CoordSys = &cs;
                reports->CoordKind = 1;
                reports->TimeMode = 2;
                std::string ids;
                for (int i = 1; i <= points; ++i) ids += (i > 1 ? "," : "") + std::to_string(i);
                reports->GisWhereClauses = {" WHERE (((AldoraPoint.PointID) in (" + ids + ")))"};
                return reports->WriteReport(13);
            });
        Services() = CoordSysServices{};
    }
    ReleaseFactory();
    fs::remove_all(dir);
    return rc;
}
