// Two record sets of a day (or --hours H) at 1 Hz, 20 satellites an epoch
// (GPS of brdc1820.10n and Galileo on shifted copies of its orbits), made
// by the observation simulator of two receivers 10 km apart and written
// straight into a project; then, each in its own process so that the peak
// memory is its own: a bare SQLite read of the calculator's n-way join of
// Epochs and SatHeader (every column, blobs included), and the calculator
// loading the two record sets and running COMB2 of two satellites over
// every epoch. Reports the times, their ratio and the peak memory. The bare
// join is a floor (it decodes no observation); the like-for-like row runs the
// same join and keeps every row's observations decoded, as the calculator does.
#include "mztest/SimulatedRinex.h"
#include "calculator/EpochCalc.h"
#include "gnss/ObsBlob.h"
#include "mztest/ProjectCopy.h"

#include <sqlbridge/Statement.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace qvx;
using namespace simrinex;

namespace {

// Upper limit on the satellites stored for an epoch. MakeProject takes the smaller of this and the
// simulator's slot count, so an epoch can hold fewer.
constexpr int kSats = 20;

// SQLITE_ROW and SQLITE_DONE pass as well as SQLITE_OK, so one helper serves open, exec, prepare
// and step. Anything else ends the process with status 1, and in a child InChild then reports it.
void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// The two record sets written with prepared statements in one transaction.
void MakeProject(const fs::path& dir, int hours) {
    auto project = mztest::OpenProjectCopy(dir / "calc.wqa");
    auto param = mztest::OpenParamsCopy(dir / "Param.zqd");
    MakeNavigation(*project, dir / "nav.rnx");
    TQVX_Epoch sim(project.get(), param.get(), true);
    sim.SetIonoMode(3);
    sim.SetTropoModel(0);
    sim.SetEpochFlags((1u << 1) | (1u << 2) | (1u << 4) | (1u << 10) | (1u << 11));
    // Times are in ticks, so the hours become seconds and then ticks. The window ends one second
    // after the last epoch: for 24 hours it spans 86400 s, while the last epoch is at second
    // 86399.
    sim.LoadNavigation(kDay, kDay + hours * 3600 * gnss::models::kTicksPerSecond);
    sim.Solution.X = kTruth[0];
    sim.Solution.Y = kTruth[1];
    sim.Solution.Z = kTruth[2];
    sim.UpdateTropoPosition();
    // The navigation is loaded and the tropospheric position set before these handles are
    // released, and the file is then written through a plain SQLite connection.
    project.reset();
    param.reset();

    sqlite3* db = nullptr;
    Check(sqlite3_open((dir / "calc.wqa").string().c_str(), &db), db);
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    // The offset is sqrt(6000² + 5000² + 5000²), about 9274 m in a straight line.
    const double rover[3] = {kTruth[0] + 6000, kTruth[1] - 5000, kTruth[2] - 5000};
    const double* positions[2] = {kTruth, rover};
    for (int r = 0; r < 2; ++r) {
        char sql[256];
        // RecID and FileID are both r + 1, giving 1 and 2, the numbers that kJoin filters on and
        // Calculator passes to SetRecordsets. GPSTimeEnd is the time of the last epoch itself,
        // hence the - 1.
        std::snprintf(sql, sizeof sql,
                      "INSERT INTO Recordset (RecID, FileID, Name, RecType, X, Y, Z, GPSTimeBeg, GPSTimeEnd) VALUES "
                      "(%d, %d, 'R%d', 0, %.4f, %.4f, %.4f, %.4f, %.4f)",
                      r + 1, r + 1, r + 1, positions[r][0], positions[r][1], positions[r][2],
                      static_cast<double>(kDay) / gnss::models::kTicksPerSecond,
                      static_cast<double>(kDay) / gnss::models::kTicksPerSecond + hours * 3600 - 1);
        Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
    }
    // Both statements are prepared once and reused for every row. Talt and pdop are not in the
    // insert, so they keep the table's defaults although kJoin reads them.
    sqlite3_stmt *epoch = nullptr, *sat = nullptr;
    Check(sqlbridge::PrepareHandle(db,
                                   "INSERT INTO Epochs (EpochID, FileID, RecID, GPSTime, NumSat, X, Y, Z, TOffset) VALUES "
                                   "(?, ?, ?, ?, ?, ?, ?, ?, 0)",
                                   &epoch),
          db);
    Check(sqlbridge::PrepareHandle(db, "INSERT INTO SatHeader (EpochID, SatNum, Obs) VALUES (?, ?, ?)", &sat), db);
    // The number runs on across both record sets, so no EpochID repeats: with 24 hours the first
    // set takes 1 to 86400 and the second starts at 86401. SatHeader rows refer to their epoch by
    // it.
    int id = 0;
    const int epochs = hours * 3600;
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < epochs; ++k) {
            const gnss::models::GpsTime t = kDay + static_cast<gnss::models::GpsTime>(k) * gnss::models::kTicksPerSecond;
            const double position[4] = {positions[r][0], positions[r][1], positions[r][2], 0};
            sim.SimulateFromPosition(position, t);
            const int n = std::min(sim.SlotCount(), kSats);
            ++id;
            sqlite3_bind_int(epoch, 1, id);
            sqlite3_bind_int(epoch, 2, r + 1);
            sqlite3_bind_int(epoch, 3, r + 1);
            // The join compares GPSTime for equality as a floating-point value. Both record sets
            // derive it from the same t by the same division, so the matching epochs have
            // identical bits; computing it differently for one receiver could lose rows.
            sqlite3_bind_double(epoch, 4, static_cast<double>(t) / gnss::models::kTicksPerSecond);
            sqlite3_bind_int(epoch, 5, n);
            for (int c = 0; c < 3; ++c) sqlite3_bind_double(epoch, 6 + c, positions[r][c]);
            Check(sqlite3_step(epoch), db);
            // A statement that has been stepped must be reset before its parameters can be bound
            // again. The old bindings survive a reset, but each pass binds every parameter anew.
            sqlite3_reset(epoch);
            for (int i = 0; i < n; ++i) {
                const ObsSlotRecord& s = sim.Slot(i);
                ObsPacked packed;
                PackObs(s.Present, s.Items, packed);
                const std::vector<uint8_t> bytes = SerializeObs(packed);
                sqlite3_bind_int(sat, 1, id);
                sqlite3_bind_int(sat, 2, s.Sat);
                // SQLITE_TRANSIENT makes SQLite take its own copy, so the binding does not depend
                // on the vector, which is destroyed at the end of this pass.
                sqlite3_bind_blob(sat, 3, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
                Check(sqlite3_step(sat), db);
                sqlite3_reset(sat);
            }
            if (k % 3600 == 0) std::fprintf(stderr, "\rgenerating record set %d hour %d of %d", r + 1, k / 3600 + 1, hours);
        }
    std::fprintf(stderr, "\n");
    // Statements are finalized before the close below, because sqlite3_close refuses a connection
    // that still has some.
    sqlite3_finalize(epoch);
    sqlite3_finalize(sat);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

// Runs f in a forked copy of the process and waits for it, so the measurements never overlap. The
// child leaves by _exit, which skips the exit handlers and stdio flushing inherited from the
// parent; its own output therefore has to be flushed first.
template <class F>
void InChild(F f) {
    const pid_t pid = fork();
    if (pid == 0) {
        f();
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A failed child is only reported, and the parent goes on to the next measurement. The number
    // printed is the raw wait status, so on Linux an exit code of 1 appears as 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("child ended with status %d\n", status);
}

// Columns 0 to 12 belong to the epoch, 13 is the satellite and 14 and 15 are the blobs of record
// sets 1 and 2; both readers rely on these positions. A satellite gives a row only where both
// receivers have it, so 24 hours with 20 common satellites give 86400 x 20 = 1,728,000 rows.
// BareDecoded also needs the ordering by time.
constexpr const char* kJoin =
    "SELECT e0.GPSTime,e0.X,e0.Y,e0.Z,e0.TOffset,e0.Talt,e0.pdop,e1.X,e1.Y,e1.Z,e1.TOffset,e1.Talt,e1.pdop,"
    "s0.SatNum,s0.Obs,s1.Obs FROM ((Epochs AS e0 INNER JOIN Epochs AS e1 ON e0.GPSTime = e1.GPSTime) "
    "INNER JOIN SatHeader AS s0 ON e0.EpochID = s0.EpochID) INNER JOIN SatHeader AS s1 ON (s0.SatNum = s1.SatNum) "
    "AND (e1.EpochID = s1.EpochID) WHERE e0.RecID = 1 AND e1.RecID = 2 ORDER BY e0.GPSTime";

sqlite3* OpenReadOnly(const fs::path& dir) {
    sqlite3* db = nullptr;
    Check(sqlite3_open_v2((dir / "calc.wqa").string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db);
    return db;
}

sqlite3_stmt* PrepareJoin(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    Check(sqlbridge::PrepareHandle(db, kJoin, &st), db);
    return st;
}

void BareRead(const fs::path& dir) {
    sqlite3* db = OpenReadOnly(dir);
    const auto start = std::chrono::steady_clock::now();
    sqlite3_stmt* st = PrepareJoin(db);
    long rows = 0;
    double sum = 0;
    size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Covers the thirteen epoch columns and the satellite number. The sum is printed at the
        // end, so the reads have a visible result and cannot be optimized away.
        for (int c = 0; c < 14; ++c) sum += sqlite3_column_double(st, c);
        bytes += static_cast<size_t>(sqlite3_column_bytes(st, 14) + sqlite3_column_bytes(st, 15));
        ++rows;
    }
    sqlite3_finalize(st);
    const double s = Seconds(std::chrono::steady_clock::now() - start);
    std::printf(
        "bare SQLite join  : %ld rows, %zu blob bytes in %.2f s; peak memory %ld KiB (checksum %.0f); a floor: "
        "it decodes no observation\n",
        rows, bytes, s, PeakKiB(), sum);
    sqlite3_close(db);
}

// Like for like: the same join, each epoch's position columns and each row's
// two observation blobs decoded with the project's codec and kept (present
// items only), in plain vectors.
void BareDecoded(const fs::path& dir) {
    sqlite3* db = OpenReadOnly(dir);
    const auto start = std::chrono::steady_clock::now();
    sqlite3_stmt* st = PrepareJoin(db);
    // One entry per receiver, so each joined row adds two, record set 1 first. The offset is the
    // index in the pool of the first value, and the values follow in ascending item order for the
    // bits set in present.
    struct Row {
        int sat;
        gnss::models::ObsSet present;
        uint32_t offset;
    };
    std::vector<double> epochs;  // time and six columns a record set
    std::vector<Row> rows;
    std::vector<ObsItemValue> pool;
    ObsPacked packed;
    ObsItemValue items[18];
    // NaN compares unequal to everything, so the first row opens an epoch whatever its time is.
    double last = std::nan("");
    while (sqlite3_step(st) == SQLITE_ROW) {
        const double t = sqlite3_column_double(st, 0);
        // The epoch columns repeat on every satellite row and are kept once, when the time
        // changes. This works only because the join is sorted by time.
        if (t != last) {
            last = t;
            for (int c = 0; c < 13; ++c) epochs.push_back(sqlite3_column_double(st, c));
        }
        const int sat = sqlite3_column_int(st, 13);
        for (int c = 14; c < 16; ++c) {
            const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(st, c));
            const int length = sqlite3_column_bytes(st, c);
            gnss::models::ObsSet present = 0;
            // The observations count only if the decoder's return value equals the blob's length.
            // A null blob or a different value leaves present at 0, and the row is still kept,
            // without values.
            if (blob && DeserializeObs(blob, length, packed) == length) present = UnpackObs(packed, items);
            // The mask holds bits 1 to 18 (2^19 - 2), the range the loop below visits, so the
            // number of bits set equals the number of values added to the pool.
            present &= 0x7FFFEu;
            // The pool size is read before the values are added. With items 1 and 5 present and 40
            // values in the pool, the offset is 40, the values go to 40 and 41, and the next entry
            // starts at 42.
            rows.push_back(Row{sat, present, static_cast<uint32_t>(pool.size())});
            for (int item = 1; item <= 18; ++item)
                if (present & (1u << item)) pool.push_back(items[item - 1]);
        }
    }
    sqlite3_finalize(st);
    double sum = 0;
    for (const ObsItemValue& v : pool) sum += v.value;
    const double s = Seconds(std::chrono::steady_clock::now() - start);
    std::printf("bare join decoded : %zu epochs, %zu rows, %zu values in %.2f s; peak memory %ld KiB (checksum %.0f)\n",
                epochs.size() / 13, rows.size() / 2, pool.size(), s, PeakKiB(), sum);
    sqlite3_close(db);
}

// Load and run are timed apart, and the peak is read before the load, after it and after the run.
// The peak is a high-water mark, so each figure includes what came before it.
void Calculator(const fs::path& dir) {
    auto project = TXNV_Database::Create((dir / "calc.wqa").string(), "");
    auto param = TXNV_Database::Create((dir / "Param.zqd").string(), "");
    const long before = PeakKiB();
    const auto start = std::chrono::steady_clock::now();
    TQVX_EpochCalc calc(project.get(), param.get());
    calc.SetRecordsets({1, 2});
    const double load = Seconds(std::chrono::steady_clock::now() - start);
    const long loaded = PeakKiB();
    // With fewer than two satellites loaded, at() throws and the handler in main prints the
    // failure.
    const int a = calc.SatNumbers.at(0), b = calc.SatNumbers.at(1);
    // For satellites 3 and 7 the text is COMB2(0,1,3,7,P1).
    calc.SetExpression("COMB2(0,1," + std::to_string(a) + "," + std::to_string(b) + ",P1)");
    const auto run0 = std::chrono::steady_clock::now();
    calc.Prepare();
    long values = 0;
    // FNV-1a over the bits of every value: the same digest before and after a change.
    std::uint64_t digest = 14695981039346656037ull;
    while (!calc.AtEnd()) {
        const double v = calc.EvaluateNext();
        // NaN results are left out of this count but still enter the digest, so a value turning
        // into NaN changes both.
        if (!std::isnan(v)) ++values;
        unsigned char bytes[sizeof v];
        std::memcpy(bytes, &v, sizeof v);
        for (unsigned char x : bytes) digest = (digest ^ x) * 1099511628211ull;
    }
    calc.Finish();
    const double run = Seconds(std::chrono::steady_clock::now() - run0);
    std::printf("calculator load   : %d epochs, %d satellites in %.2f s; peak memory %ld KiB (%ld KiB before)\n", calc.EpochCount,
                calc.SatCount, load, loaded, before);
    std::printf("calculator COMB2  : %ld values in %.2f s; load and run %.2f s; peak memory %ld KiB (digest %016llx)\n", values,
                run, load + run, PeakKiB(), static_cast<unsigned long long>(digest));
}

}  // namespace

int main(int argc, char** argv) {
    int hours = 24;
    // The bound i + 1 < argc keeps the value inside argv, so a trailing --hours is ignored. Text
    // that is not a number gives 0 from atoi and is raised to 1.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--hours") == 0) hours = std::max(1, std::atoi(argv[i + 1]));
    const fs::path dir = fs::temp_directory_path() / ("bench-calculator-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const auto g = std::chrono::steady_clock::now();
    MakeProject(dir, hours);
    std::printf("generated %d h of two record sets in %.1f s, project %.1f MB\n", hours,
                Seconds(std::chrono::steady_clock::now() - g), static_cast<double>(fs::file_size(dir / "calc.wqa")) / 1e6);
    // Text still buffered at the fork would be copied into the child and printed a second time by
    // its flush.
    std::fflush(stdout);
    // Each child opens the project itself, as an SQLite connection must not be carried across a
    // fork.
    InChild([&] { BareRead(dir); });
    InChild([&] { BareDecoded(dir); });
    // The exception is caught here because one leaving the function would bypass the _exit in
    // InChild.
    InChild([&] {
        try {
            Calculator(dir);
        } catch (const std::exception& e) {
            std::printf("calculator failed: %s\n", e.what());
        }
    });
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
