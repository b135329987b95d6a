// Whole points (one coordinate and two texts each) added in one transaction
// and read back by id through the map database, against bare SQLite
// statements, prepared once, writing and reading the same rows.
#include "mapdb/FieldMapDB.h"
#include "mztest/TestFolder.h"

#include <utils/ValueConversion.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <sqlbridge/Statement.h>

namespace {

using namespace q7kdatabase;

constexpr int kPoints = 100000;

// A new map in a temporary folder of its own. Both benchmarks construct it inside the timed loop,
// so creating, closing and deleting the map count in both times.
struct Map {
    std::string folder;
    FieldMapDB db;
    boost::uuids::uuid layer{};
    Map() {
        folder = mztest::MakeTempFolder("bench-mapdb").string() + "/Site";
        db.SetDBDir(std::u16string(folder.begin(), folder.end()));
        db.Create();
        db.GetLayerID(&layer, 0);
    }
    ~Map() {
        db.CloseDB();
        // folder is the Site subfolder, so its parent is the temporary folder itself; removal
        // waits until the database is closed.
        std::filesystem::remove_all(std::filesystem::path(folder).parent_path());
    }
};

// BM_BareSqlite writes the same values by hand, so a change here has to be repeated there. For i =
// 1000 the name is P1000, R1 is 0.700001 and R3 is 101.
Shape MakePoint(const Map& m, int i) {
    Shape p(1);
    const std::string number = std::to_string(i);
    p.SetName(u"P" + std::u16string(number.begin(), number.end()));
    p.SetLayer(m.layer);
    Coords c;
    c.SetCoordSysID(m.db.GetMapCoordSysID());
    c.SetR1(0.7 + i * 1e-9);
    c.SetR2(-1.3);
    c.SetR3(100.0 + i * 1e-3);
    p.AddCoords(c);
    p.AddTextData(ObjectTextData{u"Code", u"TREE"});
    p.AddTextData(ObjectTextData{u"Note", u"checked"});
    return p;
}

void BM_MapDB(benchmark::State& state) {
    for (auto _ : state) {
        Map m;
        std::vector<boost::uuids::uuid> ids;
        ids.reserve(kPoints);
        m.db.BeginTransaction();
        for (int i = 0; i < kPoints; ++i) {
            Shape p = MakePoint(m, i);
            m.db.AddShape(p, false);
            // MakePoint sets no id, so the one read after AddShape is the key for reading the
            // point back.
            ids.push_back(p.GetID());
        }
        m.db.CommitTransaction();
        Shape back;
        for (const auto& id : ids) m.db.GetShape(back, id, true, false, false, true);
        benchmark::DoNotOptimize(back);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

// The same rows through bare statements prepared once.
void BM_BareSqlite(benchmark::State& state) {
    for (auto _ : state) {
        // The map supplies the tables and the layer; db is borrowed from it and is not closed
        // here.
        Map m;
        sqlite3* db = m.db.GetDB();
        auto prepare = [db](const char* sql) {
            sqlite3_stmt* s = nullptr;
            sqlbridge::PrepareHandle(db, sql, &s);
            return s;
        };
        // With no column list the values have to follow the table's columns: a wrong count stops
        // the statement compiling, and a wrong order puts values in the wrong columns.
        sqlite3_stmt* shape = prepare(
            "INSERT INTO GeometryObjects VALUES (?1,?2,?3,1,?4,NULL,0,0,0,0,0,0,-1,'','','','',0,'',NULL,NULL,0,NULL,'',0,0)");
        sqlite3_stmt* coords = prepare(
            "INSERT INTO Coords VALUES (?1,'',?2,?3,0,NULL,NULL,'',0,0,0,?4,0,?5,?6,?7,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
            "0,0,0,0,0,0,0,0,0)");
        sqlite3_stmt* text = prepare("INSERT INTO GeomObjectInfo VALUES (?1,?2,?3)");
        const auto cs = m.db.GetMapCoordSysID();
        // Sized once and never grown, since SQLITE_STATIC leaves SQLite reading the ids in place.
        std::vector<boost::uuids::uuid> ids(kPoints);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < kPoints; ++i) {
            ids[i] = Util::RandomUuid();
            const boost::uuids::uuid cid = Util::RandomUuid();
            const std::string name = "P" + std::to_string(i);
            // SQLite refuses new bindings on a statement that has returned a row or finished until
            // it is reset; resetting a fresh one is harmless.
            sqlite3_reset(shape);
            sqlite3_bind_blob(shape, 1, ids[i].data, 16, SQLITE_STATIC);
            sqlite3_bind_text(shape, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(shape, 3, GetCurrentDBTime());
            sqlite3_bind_blob(shape, 4, m.layer.data, 16, SQLITE_STATIC);
            sqlite3_step(shape);
            sqlite3_reset(coords);
            // cid lasts for this pass only, which is enough: the step below reads it, and the next
            // pass binds its own before stepping again.
            sqlite3_bind_blob(coords, 1, cid.data, 16, SQLITE_STATIC);
            sqlite3_bind_double(coords, 2, GetCurrentDBTime());
            sqlite3_bind_blob(coords, 3, ids[i].data, 16, SQLITE_STATIC);
            sqlite3_bind_blob(coords, 4, cs.data, 16, SQLITE_STATIC);
            sqlite3_bind_double(coords, 5, 0.7 + i * 1e-9);
            sqlite3_bind_double(coords, 6, -1.3);
            sqlite3_bind_double(coords, 7, 100.0 + i * 1e-3);
            sqlite3_step(coords);
            // Each literal holds a name and a value split by a zero byte: strlen gives 4 for Code,
            // so its value starts at offset 5. A value beginning with a digit from 0 to 7 would be
            // absorbed into the escape before it.
            for (const char* pair : {"Code\0TREE", "Note\0checked"}) {
                sqlite3_reset(text);
                sqlite3_bind_blob(text, 1, ids[i].data, 16, SQLITE_STATIC);
                sqlite3_bind_text(text, 2, pair, -1, SQLITE_STATIC);
                sqlite3_bind_text(text, 3, pair + std::strlen(pair) + 1, -1, SQLITE_STATIC);
                sqlite3_step(text);
            }
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_stmt* readShape = prepare("SELECT * FROM GeometryObjects WHERE ID=?1");
        sqlite3_stmt* readCoords = prepare("SELECT * FROM Coords WHERE GeomObjID=?1 ORDER BY CTime");
        sqlite3_stmt* readTexts = prepare("SELECT * FROM GeomObjectInfo WHERE ObjID=?1");
        sqlite3_stmt* readAttrs = prepare("SELECT * FROM GeomObjectAttributes WHERE ObjID=?1");
        double sum = 0;
        for (const auto& id : ids) {
            // The four reads share one loop because each takes the point's id as ?1. The sum uses
            // the third column, which for a text row is its value, and TREE converts to 0.
            for (sqlite3_stmt* s : {readShape, readCoords, readTexts, readAttrs}) {
                sqlite3_reset(s);
                sqlite3_bind_blob(s, 1, id.data, 16, SQLITE_STATIC);
                while (sqlite3_step(s) == SQLITE_ROW) sum += sqlite3_column_double(s, 2);
            }
        }
        benchmark::DoNotOptimize(sum);
        // The statements belong to the map's connection, so they are finalized before m leaves
        // scope and closes it.
        for (sqlite3_stmt* s : {shape, coords, text, readShape, readCoords, readTexts, readAttrs}) sqlite3_finalize(s);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

BENCHMARK(BM_MapDB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSqlite)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
