// The GGA export of a 24-hour 1 Hz record set (or --hours H) beside a bare
// SQLite read of the same Epochs rows in time order, each sentence's numbers
// (time, latitude, longitude, satellites, HDOP, height) put through
// std::to_chars. Reports both times and their ratio.
#include "core/ProgramDatabase.h"
#include "core/FileIO.h"
#include "core/GeoRoutines.h"
#include "core/Params.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "reports/ReportManager.h"
#include "ReportBenchProject.h"

#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <charconv>
#include <chrono>
#include <cmath>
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

// Counted in ten-thousandths of a second, 14,000,000,000,000 in all, which needs 64 bits;
// MakeProject divides by 10000 again, so the first GPSTime stored is 1400000000.
constexpr int64_t kStart = 1'400'000'000LL * 10000;

// Fills an existing project file, whose tables must already be there, with recordset 1 and one
// epoch a second, and closes it again before the fixture opens it.
void MakeProject(const fs::path& file, int epochs) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(file.string().c_str(), &db), db);
    // One transaction holds all the inserts; without it SQLite would commit each of the 86,400
    // default rows on its own.
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    Check(sqlite3_exec(db, "INSERT INTO Recordset (RecID, FileID, Name, RecType) VALUES (1, 1, 'R1', 1)", nullptr, nullptr,
                       nullptr),
          db);
    sqlite3_stmt* st = nullptr;
    Check(sqlbridge::PrepareHandle(
              db,
              "INSERT INTO Epochs (EpochID, FileID, RecID, GPSTime, NumSat, X, Y, Z, rms, pdop, hdop, SolutionType, "
              "Enabled) VALUES (?, 1, 1, ?, ?, ?, ?, ?, 0.02, 1.6, 0.9, 4, -1)",
              &st),
          db);
    for (int k = 0; k < epochs; ++k) {
        double x, y, z;
        // A track north-east from 48.5 N 11.25 E, a metre a second.
        BLHToXYZ(48.5 + k * 9e-6 * 0.7, 11.25 + k * 1.35e-5 * 0.7, 500 + std::sin(k * 1e-3), nullptr, x, y, z);
        sqlite3_bind_int(st, 1, k + 1);
        sqlite3_bind_double(st, 2, static_cast<double>(kStart) / 10000 + k);
        // Runs through 8 to 12 satellites: k = 4 gives 12 and k = 5 is back at 8.
        sqlite3_bind_int(st, 3, 8 + k % 5);
        sqlite3_bind_double(st, 4, x);
        sqlite3_bind_double(st, 5, y);
        sqlite3_bind_double(st, 6, z);
        Check(sqlite3_step(st), db);
        // A stepped statement takes new bindings only after a reset.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

// The time covers opening, reading, formatting and closing. The text stays in memory and X, Y and
// Z go in as stored, so neither a file write nor a coordinate conversion is part of it.
double BareRead(const fs::path& file, size_t& bytes) {
    const auto t0 = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    Check(sqlite3_open(file.string().c_str(), &db), db);
    sqlite3_stmt* st = nullptr;
    Check(sqlbridge::PrepareHandle(db, "SELECT GPSTime, X, Y, Z, NumSat, hdop FROM Epochs WHERE RecID = 1 ORDER BY GPSTime", &st),
          db);
    std::string out;
    char buf[64];
    // Appends the number and a comma: put(0.9, 2) adds "0.90,". std::to_chars writes no
    // terminator, so r.ptr marks the end.
    auto put = [&](double v, int decimals) {
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
        out.append(buf, r.ptr);
        out += ',';
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
        out += "$GPGGA,";
        put(sqlite3_column_double(st, 0), 2);
        put(sqlite3_column_double(st, 1), 7);
        put(sqlite3_column_double(st, 2), 7);
        put(sqlite3_column_int(st, 4), 0);
        put(sqlite3_column_double(st, 5), 2);
        put(sqlite3_column_double(st, 3), 4);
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
    const fs::path dir = bench::MakeBenchFolder("bench-gga", "Gga");
    MakeProject(dir / "Gga.wqa", epochs);
    {
        bench::ReportBenchProject fixture(dir, "Gga");
        TQVX_Recordset r(fixture.project.get(), fixture.param.get());
        r.ID = 1;
        r.Name = "R1";
        const std::string out = (dir / "R1_GGA.txt").string();
        // The export gets its path from this callback instead of a user. It holds a reference to
        // out, so it has to be removed before out goes.
        SetSaveFileDialog([&](const SaveFileRequest&) -> std::optional<std::string> { return out; });

        size_t bytes = 0;
        const double bare = BareRead(dir / "Gga.wqa", bytes);
        // Making the report manager counts towards the export's time.
        const auto t0 = std::chrono::steady_clock::now();
        TQVX_ReportManager reports(fixture.project.get(), fixture.manager.get());
        reports.ExportGGA(&r);
        const double gga = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!fs::exists(out)) {
            std::fprintf(stderr, "no export written\n");
            return 1;
        }
        // Here the export's time is divided by the bare one, the reverse of TimedReport: 0.2 s
        // against 0.1 s prints 2.00, so above 1 means a slower export.
        std::printf("epochs %d\nbare SQLite read + to_chars: %.3f s (%zu bytes)\nGGA export: %.3f s (%ju bytes)\nratio %.2f\n",
                    epochs, bare, bytes, gga, static_cast<uintmax_t>(fs::file_size(out)), gga / bare);
        // The empty HTML and JSON paths make KeepReport copy the text alone.
        bench::KeepReport(argc, argv, bench::ReportFiles{out, {}, {}});
        SetSaveFileDialog({});
    }
    // Runs after the block, when the fixture and its databases are gone.
    fs::remove_all(dir);
    return 0;
}
