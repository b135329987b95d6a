// A record set of 24 hours at 1 Hz (or --hours H) written straight into a
// project, then timed: a bare SQLite read of its enabled Epochs rows in time
// order with every reported value put through std::to_chars, and the
// navigation report of the record set written as text, HTML and JSON with a
// WGS 84 geographic display system. Reports both times and their ratio.
#include "coordsys/CSTrans.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/YQVCoordSys.h"
#include "core/Database.h"
#include "core/GeoRoutines.h"
#include "core/Params.h"
#include "core/Wgs84Definitions.h"
#include "gnss/Antenna.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "project/Recordset.h"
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
constexpr int64_t kStart = 1'400'000'000LL * 10000;

void MakeProject(const fs::path& file, int epochs) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(file.string().c_str(), &db), db);
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    char sql[256];
    std::snprintf(sql, sizeof sql, "INSERT INTO Recordset (RecID, FileID, Name, RecType, X, Y, Z) VALUES (1, 1, 'R1', 0, %.4f, %.4f, %.4f)",
                  kX, kY, kZ);
    Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO Epochs (EpochID, FileID, RecID, GPSTime, NumSat, X, Y, Z, RMS, PDOP, TOffset, Enabled) "
                             "VALUES (?, 1, 1, ?, ?, ?, ?, ?, ?, ?, ?, -1)",
                             -1, &st, nullptr),
          db);
    for (int k = 0; k < epochs; ++k) {
        sqlite3_bind_int(st, 1, k + 1);
        sqlite3_bind_double(st, 2, static_cast<double>(kStart) / 10000 + k);
        sqlite3_bind_int(st, 3, 8 + k % 5);
        sqlite3_bind_double(st, 4, kX + 0.01 * (k % 97));
        sqlite3_bind_double(st, 5, kY - 0.01 * (k % 89));
        sqlite3_bind_double(st, 6, kZ + 0.01 * (k % 83));
        sqlite3_bind_double(st, 7, 0.5 + 0.001 * (k % 50));
        sqlite3_bind_double(st, 8, 1.5 + 0.01 * (k % 30));
        sqlite3_bind_double(st, 9, 1e-7 * (k % 11));
        Check(sqlite3_step(st), db);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

double BareRead(const fs::path& file, size_t& bytes) {
    const auto t0 = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    Check(sqlite3_open(file.string().c_str(), &db), db);
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT * FROM Epochs WHERE RecID = 1 AND Enabled <> 0 ORDER BY GPSTime", -1, &st, nullptr), db);
    const int n = sqlite3_column_count(st);
    std::string out;
    char buf[64];
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) {
            const char* name = sqlite3_column_name(st, c);
            if (std::strcmp(name, "GPSTime") && std::strcmp(name, "X") && std::strcmp(name, "Y") && std::strcmp(name, "Z") &&
                std::strcmp(name, "RMS") && std::strcmp(name, "PDOP") && std::strcmp(name, "TOffset") && std::strcmp(name, "NumSat"))
                continue;
            auto r = std::to_chars(buf, buf + sizeof buf, sqlite3_column_double(st, c), std::chars_format::fixed, 4);
            out.append(buf, r.ptr);
            out += ' ';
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
    const int epochs = bench::IntOption(argc, argv, "--hours", 24) * 3600;
    const fs::path dir = bench::MakeBenchFolder("bench-reports", "Nav");
    fs::copy_file(MZ_CRS_DB, dir / "CoordinateSystemDB.db3");
    MakeProject(dir / "Nav.wqa", epochs);

    if (!LoadCoordLibraryFrom(std::string(MZ_BINARY_DIR) + "/bin/libcrsmath.so")) {
        std::fprintf(stderr, "no coordinate library\n");
        return 1;
    }
    SetCrsDatabasePath((dir / "CoordinateSystemDB.db3").string());
    int rc = 0;
    {
        bench::ReportBenchProject fixture(dir, "Nav");
        TXNV_Database* project = fixture.project.get();
        Services().ParamDatabase = [&] { return fixture.param.get(); };
        fixture.params.FTReport = 1;
        fixture.params.ReportSeparator = " ";
        TQVX_YQVCoordSys cs;
        cs.LoadFromXml("GEODETIC", "WGS 84", wgs84::GeographicDefinition());
        TQVX_Recordset r(project, fixture.param.get());
        r.ID = 1;
        r.Name = "R1";
        r.RecType = 0;
        r.X = kX, r.Y = kY, r.Z = kZ;
        r.Antenna->Clear();
        SetReportFileOpener([](const std::string&) { return true; });

        std::optional<TQVX_ReportManager> reports;  // freed after the timing
        rc = bench::TimedReport(
            argc, argv,
            {"epochs " + std::to_string(epochs), "bare SQLite read + to_chars", "navigation report (text, HTML, JSON)", "text "},
            [&](size_t& bytes) { return BareRead(dir / "Nav.wqa", bytes); },
            [&] {
                reports.emplace(project, fixture.manager.get());
                reports->CoordSys = &cs;
                reports->CoordKind = 1;
                reports->TimeMode = 2;
                reports->WithMapImage = false;
                reports->Items(0).push_back(&r);
                return reports->WriteReport(0);
            });
        Services() = CoordSysServices{};
    }
    ReleaseFactory();
    fs::remove_all(dir);
    return rc;
}
