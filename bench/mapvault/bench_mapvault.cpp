// Coordinate rows written through one prepared statement by the record
// (NaN rules, id and time fill, 43 binds) against the same row bound by
// plain SQLite calls, and natural-order sorting of point names against a
// plain code-unit sort.
#include "base/DBBase.h"
#include "records/Coords.h"
#include "mztest/TestFolder.h"

#include <utils/NatCompare.h>
#include <utils/ValueConversion.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

namespace q7kdatabase {
// Passes its arguments straight through and returns the save's own result, so the timed loop pays
// for SaveToDB and next to nothing else.
struct RecordRowAccess {
    static DBRes Save(Coords& c, sqlite3_stmt* s, int* rc) { return c.SaveToDB(s, rc); }
};
}  // namespace q7kdatabase

namespace {

using namespace q7kdatabase;

// The Coords table here has 43 columns, the number both insert benchmarks pass to
// CreateInsertQuery. A column added or dropped must change that count and the bind positions in
// BM_PlainSqliteInsert too.
class BenchDB : public DBBase {
public:
    BenchDB() {
        SetSoftwareDBVersion("160419");
        SetDefaultDBFileName(u"bench.db3");
        SetDBStructureScript(
            {"CREATE TABLE Params (ObjID BLOB(16) NOT NULL, Name TEXT NOT NULL, Type INT NOT NULL, Size INT NOT NULL, "
             "Value BLOB NULL, CONSTRAINT pk_Params PRIMARY KEY (ObjID, Name))",
             "CREATE TABLE Coords (ID BLOB(16) NOT NULL PRIMARY KEY, Name TEXT, CTime REAL, GeomObjID BLOB(16), "
             "CoordsNum INT, BaseCoordsID BLOB(16), BaseObjectID BLOB(16), AntID TEXT, AntHeight REAL, AntHeightMode "
             "INT, CoordsType INT, CoordSysID BLOB(16) NOT NULL, DataType INT, R1 REAL, R2 REAL, R3 REAL, ErrorType INT, "
             "C1 REAL, C2 REAL, C3 REAL, C4 REAL, C5 REAL, C6 REAL, C7 REAL, C8 REAL, C9 REAL, C10 REAL, HDOP REAL, VDOP "
             "REAL, TDOP REAL, HRMS REAL, VRMS REAL, GPSSats INT, GLOSats INT, Epochs INT, ExData INT, Confidence REAL, "
             "Consistency REAL, Duration INT, ReferenceTime REAL, ProcType INT, RefStType INT, MShiftCounter INT)"});
    }
};

struct Fixture {
    Fixture() {
        folder = mztest::MakeTempFolder("mapvault-bench").string();
        // Each byte of the path becomes one UTF-16 unit, which is right for an ASCII path.
        db.SetDBDir(std::u16string(folder.begin(), folder.end()));
        db.Create();
    }
    // The database is closed first, while its folder still exists; the members are destroyed only
    // after this body.
    ~Fixture() {
        db.CloseDB();
        std::filesystem::remove_all(folder);
    }
    std::string folder;
    BenchDB db;
};

constexpr int kRows = 1000;

// The library may call this function several times while it settles the iteration count; each call
// builds its own database and folder, outside the timed loop.
void BM_CoordsSaveToDB(benchmark::State& state) {
    Fixture f;
    sqlite3_stmt* insert = nullptr;
    f.db.CreateInsertQuery(&insert, "Coords", 43, DBBase::Insert);
    Coords c;
    // The geometry, coordinate system and antenna are set once and shared by every row; only the
    // ID and R1 change in the loop.
    c.SetGeomID(Util::RandomUuid());
    c.SetCoordSysID(Util::RandomUuid());
    c.SetAntennaID(u"ANT-1");
    for (auto _ : state) {
        f.db.BeginTransaction();
        for (int i = 0; i < kRows; ++i) {
            // ID is the primary key, so each row needs a new one. The plain loop draws its UUIDs
            // inside the timing as well.
            c.SetID(Util::RandomUuid());
            c.SetR1(0.8 + i * 1e-7);
            int rc = 0;
            if (RecordRowAccess::Save(c, insert, &rc) != 0) state.SkipWithError("insert failed");
        }
        f.db.CommitTransaction();
        // Emptying the table keeps every iteration starting from no rows. It is timed, here and in
        // the plain benchmark alike.
        f.db.RunScript("DELETE FROM Coords");
    }
    // Must come before f goes out of scope, as its destructor closes the database this statement
    // belongs to.
    sqlite3_finalize(insert);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_CoordsSaveToDB)->Unit(benchmark::kMillisecond);

// Anchor: the same row bound by plain SQLite calls.
void BM_PlainSqliteInsert(benchmark::State& state) {
    Fixture f;
    sqlite3_stmt* insert = nullptr;
    f.db.CreateInsertQuery(&insert, "Coords", 43, DBBase::Insert);
    const auto geom = Util::RandomUuid(), cs = Util::RandomUuid();
    const std::u16string ant = u"ANT-1";
    for (auto _ : state) {
        f.db.BeginTransaction();
        for (int i = 0; i < kRows; ++i) {
            const auto id = Util::RandomUuid();
            // A statement that has been stepped must be reset before it takes new binds; on the
            // first row this does nothing.
            sqlite3_reset(insert);
            sqlite3_bind_blob(insert, 1, id.data, 16, SQLITE_TRANSIENT);
            sqlite3_bind_text16(insert, 2, u"", 0, SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 3, 61000.5);
            sqlite3_bind_blob(insert, 4, geom.data, 16, SQLITE_TRANSIENT);
            // Fills the rest with zeros, then the lines below overwrite some positions, since the
            // last bind to a parameter wins. Moved after them, this loop would wipe the nulls at 6
            // and 7, the antenna at 8, the coordinate system at 12 and R1 at 14.
            for (int p = 5; p <= 43; ++p) sqlite3_bind_double(insert, p, 0.0);
            sqlite3_bind_null(insert, 6);
            sqlite3_bind_null(insert, 7);
            // The length is in bytes: five UTF-16 units make 10.
            sqlite3_bind_text16(insert, 8, ant.data(), 10, SQLITE_TRANSIENT);
            sqlite3_bind_blob(insert, 12, cs.data, 16, SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 14, 0.8 + i * 1e-7);
            if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError("insert failed");
        }
        f.db.CommitTransaction();
        f.db.RunScript("DELETE FROM Coords");
    }
    sqlite3_finalize(insert);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PlainSqliteInsert)->Unit(benchmark::kMillisecond);

// The fixed seed gives both sorts the same 10,000 names, such as P12 or p4071a, with numbers from
// 0 to 4999 and an "a" after about a third.
std::vector<std::u16string> Names() {
    std::mt19937 rng(3);
    std::vector<std::u16string> names;
    for (int i = 0; i < 10000; ++i) {
        std::string n = (rng() % 2 ? "P" : "p") + std::to_string(rng() % 5000) + (rng() % 3 ? "" : "a");
        names.emplace_back(n.begin(), n.end());
    }
    return names;
}

void BM_NaturalSort(benchmark::State& state) {
    const auto names = Names();
    for (auto _ : state) {
        // Sorting a fresh copy keeps each iteration from meeting already sorted input; the copy is
        // timed in both sorts.
        auto v = names;
        std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return wcsnatcmpi(a.c_str(), b.c_str()) < 0; });
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(BM_NaturalSort)->Unit(benchmark::kMillisecond);

// Anchor: a plain code-unit sort of the same names.
void BM_PlainSort(benchmark::State& state) {
    const auto names = Names();
    for (auto _ : state) {
        auto v = names;
        // Compares unit by unit, so "P10" comes before "P9" and every "P" name before every "p"
        // name.
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(BM_PlainSort)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
