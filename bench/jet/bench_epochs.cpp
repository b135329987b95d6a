// Epoch import: a million rows of the Epochs shape through the program's
// recordset (AddNew, setters by name, Update) in one transaction, beside the
// same rows through one bare prepared SQLite statement (and, for the import
// that reads each row's counter before Update, through one that names the
// counter, the number known beforehand; and, a floor, through the bare
// statement written OR FAIL as the recordset writes inside a transaction,
// which spares the engine a statement journal for the Yes/No trigger's
// sake: the same file, to the byte), then read back
// through the typed getters; then an Edit of every row of a dynaset and a
// FindFirst / Delete / FindNext walk over the recordset's own rows. Rates
// are in rows per second.
//
// The two imports are timed alike, from BEGIN to COMMIT (the file made, the
// connection opened and the statement or recordset prepared before; closed
// after), on connections with the same settings: the engine's defaults for
// the page cache, the journal and synchronous writes, and no locks of the
// connection's own, as the program opens its files. A commit of a million
// rows varies from run to run, so each import is run several times, in
// turns with the other, and compared by its median (nine repetitions with
// random interleaving unless flags say otherwise: this machine's speed
// itself varies by a fifth from one import to the next).
#include "core/ProgramDatabase.h"

#include <benchmark/benchmark.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 1000000;

const char* const kEpochs =
    "CREATE TABLE Epochs (EpochID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, RecID LONG, FileID LONG, GPSTime CURRENCY, "
    "X DOUBLE, Y DOUBLE, Z DOUBLE, rms SINGLE, pdop SINGLE, NumSat BYTE, SolutionType BYTE, clcType LONG, Enabled BIT)";

// The run's own folder (other runs may share the machine), removed at exit.
const std::filesystem::path& BenchFolder() {
    static const struct Folder {
        std::filesystem::path path = std::filesystem::temp_directory_path() / ("bench-jet-" + std::to_string(::getpid()));
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } folder;
    return folder.path;
}

std::string FreshFile(const char* name) {
    std::string path = (BenchFolder() / name).string();
    std::filesystem::remove(path);
    auto db = dao::Database::Create(path);
    db->Execute(kEpochs);
    db->Execute("ALTER TABLE Epochs ADD CONSTRAINT RecID UNIQUE (RecID, GPSTime)");
    return path;
}

void BM_RecordsetAddNewUpdate(benchmark::State& state) {
    const bool readCounter = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string path = FreshFile("txnv.wqa");
        auto db = qvx::TXNV_Database::Create(path, "");
        auto rs = db->OpenRecordset("Epochs");
        state.ResumeTiming();
        db->BeginTrans();
        int64_t sum = 0;
        for (int i = 0; i < kRows; ++i) {
            rs->AddNew();
            if (readCounter) sum += rs->GetInteger("EpochID");
            rs->SetValue("RecID", 1 + i / 100000);
            rs->SetValue("FileID", 1);
            rs->SetValue("GPSTime", dao::Currency{13000000000000 + int64_t{i} * 10000});
            rs->SetValue("X", 2845000.0 + i * 1e-3);
            rs->SetValue("Y", 2195000.0 - i * 1e-3);
            rs->SetValue("Z", 5254000.0 + i * 2e-3);
            rs->SetValue("rms", 0.012);
            rs->SetValue("pdop", 1.8);
            rs->SetValue("NumSat", 12);
            rs->SetValue("SolutionType", 4);
            rs->SetValue("clcType", 2);
            rs->SetValue("Enabled", true);
            rs->Update();
        }
        db->CommitTrans();
        state.PauseTiming();
        rs.reset();
        db.reset();
        // BENCH_JET_COPY=prefix keeps each import's file as prefix.<counter read> to compare builds.
        if (const char* keep = std::getenv("BENCH_JET_COPY"); keep && *keep)
            std::filesystem::copy_file(path, std::string(keep) + "." + std::to_string(state.range(0)),
                                       std::filesystem::copy_options::overwrite_existing);
        benchmark::DoNotOptimize(sum);
        state.ResumeTiming();
    }
    state.counters["rows_per_s"] = benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RecordsetAddNewUpdate)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A connection opened as the program opens its files (Database::Open).
sqlite3* OpenBare(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) std::abort();
    sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    return db;
}

// The import's insert; withId: naming the counter, a row's number known
// before its insert, as the recordset gives it when the counter is read
// before Update; orFail: written OR FAIL, as the recordset writes a row
// inside a transaction where that ends as the default would (the engine
// then keeps no statement journal for the Yes/No trigger).
sqlite3_stmt* PrepareBare(sqlite3* db, bool withId = false, bool orFail = false) {
    sqlite3_stmt* st = nullptr;
    const std::string sql =
        std::string(orFail ? "INSERT OR FAIL" : "INSERT") +
        " INTO Epochs (RecID, FileID, GPSTime, X, Y, Z, rms, pdop, NumSat, SolutionType, "
        "clcType, Enabled" +
        (withId ? ", EpochID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)" : ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    sqlbridge::PrepareHandle(db, sql.c_str(), &st);
    return st;
}

// The import's rows through one prepared statement, in one transaction;
// withId: each under the next number, counted by the program.
void InsertBare(sqlite3* db, sqlite3_stmt* st, bool withId) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    int64_t sum = 0;
    for (int i = 0; i < kRows; ++i) {
        sqlite3_bind_int(st, 1, 1 + i / 100000);
        sqlite3_bind_int(st, 2, 1);
        sqlite3_bind_double(st, 3, (13000000000000 + int64_t{i} * 10000) / 10000.0);
        sqlite3_bind_double(st, 4, 2845000.0 + i * 1e-3);
        sqlite3_bind_double(st, 5, 2195000.0 - i * 1e-3);
        sqlite3_bind_double(st, 6, 5254000.0 + i * 2e-3);
        sqlite3_bind_double(st, 7, static_cast<float>(0.012));
        sqlite3_bind_double(st, 8, static_cast<float>(1.8));
        sqlite3_bind_int(st, 9, 12);
        sqlite3_bind_int(st, 10, 4);
        sqlite3_bind_int(st, 11, 2);
        sqlite3_bind_int(st, 12, -1);
        if (withId) {
            sqlite3_bind_int64(st, 13, i + 1);
            sum += i + 1;
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(sum);
}

void BareRow(benchmark::State& state, bool withId, bool orFail = false) {
    for (auto _ : state) {
        state.PauseTiming();
        std::string path = FreshFile("bare.wqa");
        sqlite3* db = OpenBare(path);
        sqlite3_stmt* st = PrepareBare(db, withId, orFail);
        state.ResumeTiming();
        InsertBare(db, st, withId);
        state.PauseTiming();
        sqlite3_finalize(st);
        sqlite3_close(db);
        if (const char* keep = std::getenv("BENCH_JET_COPY"); keep && *keep)
            std::filesystem::copy_file(path, std::string(keep) + ".bare" + (withId ? ".id" : "") + (orFail ? ".fail" : ""),
                                       std::filesystem::copy_options::overwrite_existing);
        state.ResumeTiming();
    }
    state.counters["rows_per_s"] = benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
}

// Written without OR FAIL, the engine keeps a statement journal for every
// row (the Yes/No trigger could fail it half done), which the recordset's
// OR FAIL spares: more work than the import's. A floor for the one that
// reads the counter.
void BM_BarePreparedInsert(benchmark::State& state) {
    state.SetLabel("anchor does more: a statement journal a row, which the recordset's OR FAIL spares");
    BareRow(state, false);
}
BENCHMARK(BM_BarePreparedInsert)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor of the import that reads the counter before Update.
void BM_BarePreparedInsertWithId(benchmark::State& state) { BareRow(state, true); }
BENCHMARK(BM_BarePreparedInsertWithId)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A floor for the plain import: the bare insert written as the recordset
// writes it, the engine's work the same to the instruction, without the
// recordset's lookup of each field by its name and check of each value
// against the field's type (twelve a row).
void BM_BarePreparedInsertOrFail(benchmark::State& state) {
    state.SetLabel("floor: the same SQL and file, without the 12 lookups by name and checks of each value a row");
    BareRow(state, false, true);
}
BENCHMARK(BM_BarePreparedInsertOrFail)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecordsetTypedRead(benchmark::State& state) {
    std::string path = (BenchFolder() / "txnv.wqa").string();
    if (!std::filesystem::exists(path)) {
        // the rows an import writes
        sqlite3* bare = OpenBare(FreshFile("txnv.wqa"));
        sqlite3_stmt* st = PrepareBare(bare);
        InsertBare(bare, st, false);
        sqlite3_finalize(st);
        sqlite3_close(bare);
    }
    auto db = qvx::TXNV_Database::Create(path, "");
    int64_t rows = 0;
    for (auto _ : state) {
        auto rs = db->OpenRecordset("SELECT * FROM Epochs ORDER BY EpochID");
        double s = 0;
        int64_t t = 0;
        for (; !rs->Eof(); rs->MoveNext()) {
            t += rs->GetInt64("GPSTime");
            s += rs->GetDouble("X") + rs->GetDouble("Y") + rs->GetDouble("Z") + rs->GetDouble("rms");
            s += rs->GetInteger("RecID") + rs->GetInteger("NumSat") + (rs->GetBoolean("Enabled") ? 1 : 0);
            ++rows;
        }
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(t);
    }
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecordsetTypedRead)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100000 rows: every row edited through a dynaset, then every tenth row
// found and deleted through a table-type recordset.
void BM_RecordsetEditAndFindDelete(benchmark::State& state) {
    constexpr int kEdited = 100000;
    const bool find = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string path = FreshFile("walk.wqa");
        auto db = qvx::TXNV_Database::Create(path, "");
        db->BeginTrans();
        for (int i = 0; i < kEdited; ++i)
            db->ExecuteBound("INSERT INTO Epochs (RecID, GPSTime, NumSat) VALUES (1, ?, ?)",
                             {dao::Currency{int64_t{i} * 10000}, i % 10});
        db->CommitTrans();
        state.ResumeTiming();
        db->BeginTrans();
        if (find) {
            auto table = db->OpenRecordset("Epochs");
            for (table->FindFirstBound("NumSat = ?", {3}); !table->Recordset()->NoMatch();
                 table->Recordset()->FindNext("NumSat = 3"))
                table->Delete();
        } else {
            auto rs = db->OpenRecordset("SELECT * FROM Epochs WHERE RecID = 1 ORDER BY GPSTime");
            for (; !rs->Eof(); rs->MoveNext()) {
                rs->Edit();
                rs->SetValue("SolutionType", 4);
                rs->Update();
            }
        }
        db->CommitTrans();
    }
    state.counters["rows_per_s"] = benchmark::Counter(kEdited, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RecordsetEditAndFindDelete)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // the imports nine times each, in turns; given flags come after these, so that they win
    std::string repetitions = "--benchmark_repetitions=9";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, {repetitions.data(), interleave.data()});
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
