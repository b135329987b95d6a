// A day (or --hours H) of 1 Hz, up to 30-satellite RINEX 3.03 from a
// simulated receiver imported end to end by the processing manager into a
// new project holding the navigation (reader with a position per epoch,
// key rebuild, split into record sets, sites, vectors), timed beside
// rnx2rtkp -p 0 on the same files and beside a bare prepared-statement
// SQLite insert of the Epochs and SatHeader rows the import wrote, without
// and with building the same keys. Reports
// the times, rows/s, the peak memory after a half and a whole file, and
// the project size.
#include "mztest/SimulatedRinex.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"

#include <sqlbridge/Statement.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

using namespace qvx;
using namespace simrinex;

namespace {

// The CPU seconds of this process (all its threads) so far.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The import in a child process, so that its peak memory is its own.
void TimeImport(const fs::path& dir, const fs::path& obs, const char* label) {
    const pid_t pid = fork();
    if (pid == 0) {
        const fs::path copy = dir / ("import-" + std::string(label) + ".wqa");
        fs::copy_file(dir / "nav.wqa", copy, fs::copy_options::overwrite_existing);
        auto db = TXNV_Database::Create(copy.string(), "");
        auto param = TXNV_Database::Create((dir / "Param.zqd").string(), "");
        TQVX_ProjectProperties props(db.get(), param.get());
        props.ProjectFile = copy.string();
        props.Load(0, false);
        props.MakeCurrent();
        const long before = PeakKiB();
        TQVX_ProcessManager manager(db.get(), param.get(), &props);
        RFileInfo info;
        info.FileName = obs.string();
        info.ShortName = obs.filename().string();
        info.FileType = 11;
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = CpuSeconds();
        manager.ImportFiles({info}, true);
        const double s = Seconds(std::chrono::steady_clock::now() - start), cpu = CpuSeconds() - cpuStart;
        dao::Variant epochs, sats, solved;
        db->QueryValueBound("SELECT Count (*) FROM Epochs", {}, 0, epochs);
        db->QueryValueBound("SELECT Count (*) FROM Epochs WHERE X <> 0", {}, 0, solved);
        db->QueryValueBound("SELECT Count (*) FROM SatHeader", {}, 0, sats);
        const double rows = epochs.AsDouble() + sats.AsDouble();
        db.reset();
        std::printf("import %-5s: %d epochs (%d with positions), %.0f SatHeader rows, %d record sets in %.1f s (CPU %.2f s) = %.0f rows/s; "
                    "peak memory %ld KiB (%ld KiB before); project %.1f MB\n",
                    label, epochs.AsInt32(), solved.AsInt32(), sats.AsDouble(), manager.Recordsets().Count(), s, cpu, rows / s, PeakKiB(), before,
                    static_cast<double>(fs::file_size(copy)) / 1e6);
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

// The statements that made a table's parts of a given type ('table',
// 'trigger', 'index') in the imported project.
std::vector<std::string> Definitions(sqlite3* source, const std::string& table, const char* type) {
    sqlite3_stmt* ddl = nullptr;
    sqlbridge::PrepareHandle(source, "SELECT sql FROM sqlite_master WHERE type = ? AND tbl_name = ? AND sql IS NOT NULL", &ddl);
    sqlite3_bind_text(ddl, 1, type, -1, SQLITE_STATIC);
    sqlite3_bind_text(ddl, 2, table.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::string> out;
    while (sqlite3_step(ddl) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(ddl, 0)));
    sqlite3_finalize(ddl);
    return out;
}

// The seconds (wall and CPU) to build the imported project's keys of a table on its bare copy,
// in the import's page cache, as the import rebuilds them after its inserts.
std::pair<double, double> BareKeys(sqlite3* source, sqlite3* target, const std::string& table) {
    sqlite3_exec(target, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    const auto start = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    for (const std::string& sql : Definitions(source, table, "index")) sqlite3_exec(target, sql.c_str(), nullptr, nullptr, nullptr);
    return {Seconds(std::chrono::steady_clock::now() - start), CpuSeconds() - cpu};
}

// Every row of a table of the imported project into an empty copy of the
// table (with its triggers: a like-for-like insert), one prepared statement
// bound per row, in one transaction. Returns the rows and the seconds (wall
// and CPU) of the insert (the reading pass timed alone is taken off).
std::tuple<long, double, double> BareInsert(sqlite3* source, sqlite3* target, const std::string& table) {
    for (const char* type : {"table", "trigger"})
        for (const std::string& sql : Definitions(source, table, type)) sqlite3_exec(target, sql.c_str(), nullptr, nullptr, nullptr);
    const std::string select = "SELECT * FROM \"" + table + "\"";
    auto pass = [&](bool insert) {
        sqlite3_stmt* rd = nullptr;
        sqlbridge::PrepareHandle(source, select, &rd);
        const int columns = sqlite3_column_count(rd);
        std::string marks;
        for (int i = 0; i < columns; ++i) marks += i ? ",?" : "?";
        sqlite3_stmt* wr = nullptr;
        if (insert) {
            sqlbridge::PrepareHandle(target, ("INSERT INTO \"" + table + "\" VALUES (" + marks + ")").c_str(), &wr);
            sqlite3_exec(target, "BEGIN", nullptr, nullptr, nullptr);
        }
        long rows = 0;
        const auto start = std::chrono::steady_clock::now();
        const double cpu = CpuSeconds();
        while (sqlite3_step(rd) == SQLITE_ROW) {
            ++rows;
            if (!insert) continue;
            for (int i = 0; i < columns; ++i) sqlite3_bind_value(wr, i + 1, sqlite3_column_value(rd, i));
            sqlite3_step(wr);
            sqlite3_reset(wr);
        }
        if (insert) sqlite3_exec(target, "COMMIT", nullptr, nullptr, nullptr);
        const double s = Seconds(std::chrono::steady_clock::now() - start), c = CpuSeconds() - cpu;
        sqlite3_finalize(rd);
        sqlite3_finalize(wr);
        return std::tuple{rows, s, c};
    };
    const auto [rows, readOnly, readCpu] = pass(false);
    const auto [inserted, total, totalCpu] = pass(true);
    return {inserted, total - readOnly, totalCpu - readCpu};
}

}  // namespace

int main(int argc, char** argv) {
    const BenchArgs args = ParseArgs(argc, argv);
    const int hours = args.hours;
    const fs::path dir = GenerateFiles("bench-import", hours);
    const double anchor = TimeRnx2rtkp(dir, "sim.obs", "sim.nav", 9);
    std::printf("rnx2rtkp -p 0 (GPS+Galileo): %d epochs in %.1f s\n", hours * 3600, anchor);
    std::fflush(stdout);
    TimeImport(dir, dir / "half.obs", "half");
    TimeImport(dir, dir / "sim.obs", "whole");
    sqlite3 *source = nullptr, *target = nullptr;
    sqlite3_open_v2((dir / "import-whole.wqa").c_str(), &source, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_open((dir / "bare.db").c_str(), &target);
    long rows = 0;
    double seconds = 0, keys = 0, cpu = 0, keysCpu = 0;
    for (const char* table : {"Epochs", "SatHeader"}) {
        const auto [n, s, c] = BareInsert(source, target, table);
        rows += n;
        seconds += s;
        cpu += c;
    }
    for (const char* table : {"Epochs", "SatHeader"}) {
        const auto [s, c] = BareKeys(source, target, table);
        keys += s;
        keysCpu += c;
    }
    sqlite3_close(source);
    sqlite3_close(target);
    // A floor: the import also reads the RINEX text, solves a position an epoch and builds its keys.
    std::printf("bare prepared-statement insert (floor: no keys, no reading, no positions): %ld Epochs and SatHeader rows in "
                "%.1f s (CPU %.2f s) = %.0f rows/s\n",
                rows, seconds, cpu, rows / seconds);
    // Also a floor by CPU: the import reads and positions beside its writes, on other threads; by wall time it is the
    // like-for-like row, the writes being the import's longest path.
    std::printf("bare insert and the same keys built (the import's database work; a floor by CPU: no reading, no positions): %.1f s (CPU "
                "%.2f s) = %.0f rows/s\n",
                seconds + keys, cpu + keysCpu, rows / (seconds + keys));
    RemoveFiles(dir, args.keep);
    return 0;
}
