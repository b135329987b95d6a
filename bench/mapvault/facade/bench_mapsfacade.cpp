// The maps facade taking a new maps folder of 20 maps × 5,000 points (the
// catalogue built from nothing: every map opened, listed and mirrored),
// beside bare SQLite doing the same work as a plain reader would: open each
// map file, read its map row and its mirrored objects, and insert them into
// the same catalogue tables in one transaction; and a name-sorted list of
// all points across the 20 maps.
#include "facade/Maps.h"
#include "mztest/TestFolder.h"

#include <benchmark/benchmark.h>

#include <sqlbridge/Statement.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace q7kdatabase;
namespace fs = std::filesystem;

constexpr int kMaps = 20;
constexpr int kPoints = 5000;

std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The template folder with its maps, made once; each run copies it.
struct Fixture {
    std::string root, maps;
    Fixture() {
        root = mztest::MakeTempFolder("bench-mapsfacade").string();
        maps = root + "/Template";
        fs::create_directories(maps);
        for (int m = 0; m < kMaps; ++m) {
            FieldMapDB db;
            db.SetDBDir(W(maps + "/Map" + std::to_string(m)));
            db.Create();
            boost::uuids::uuid layer{};
            db.GetLayerID(&layer, 0);
            db.BeginTransaction();
            for (int i = 0; i < kPoints; ++i) {
                Shape p(1);
                p.SetName(W("P" + std::to_string(m * kPoints + i)));
                p.SetLayer(layer);
                Coords c;
                c.SetCoordSysID(db.GetMapCoordSysID());
                c.SetR1(i);
                p.AddCoords(c);
                db.AddShape(p, false);
            }
            db.CommitTransaction();
            db.CloseDB();
        }
    }
    ~Fixture() { fs::remove_all(root); }
    // A copy of the template maps without a catalogue.
    std::string Fresh(const std::string& name) {
        const std::string to = root + "/" + name;
        fs::remove_all(to);
        fs::copy(maps, to, fs::copy_options::recursive);
        return to;
    }
};

Fixture& Template() {
    static Fixture f;
    return f;
}

void BM_SetMapsDirNewFolder(benchmark::State& state) {
    auto& f = Template();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = f.Fresh("run");
        state.ResumeTiming();
        Maps facade;
        if (facade.SetMapsDir(W(folder).c_str()) != 0) state.SkipWithError("SetMapsDir failed");
    }
    state.counters["objects"] = kMaps * kPoints;
}
BENCHMARK(BM_SetMapsDirNewFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

// The object types the catalogue mirrors, by the map table that holds them.
constexpr const char* kReadGeometry =
    "SELECT ID,Name,OType,CTime FROM GeometryObjects WHERE OType IN (1,5,6,15,19,20,22,23,24,25,26,27,28,29,30)";
constexpr const char* kReadResources = "SELECT ID,Name,OType,CTime FROM Resources WHERE OType IN (8,9,10,11,31)";

// The anchor: each map file of a fresh copy opened read-only and read (its map
// row, its mirrored objects) as a plain reader would, then the rows inserted
// with one prepared statement a table in one transaction, into the
// catalogue's own tables with their indexes and keys. The catalogue is built
// from nothing as the facade's is: the new file and its tables are made in
// the same transaction, as any writer of a new catalogue must.
void BM_SqliteInsertObjects(benchmark::State& state) {
    auto& f = Template();
    size_t objects = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = f.Fresh("anchor-maps");
        const std::string file = f.root + "/anchor.db";
        fs::remove(file);
        state.ResumeTiming();
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_exec(db,
                     "CREATE TABLE [Maps]([ID] BLOB(16) NOT NULL PRIMARY KEY,[Name] TEXT NOT NULL);"
                     "CREATE TABLE [Objects]([ID] BLOB(16) NOT NULL PRIMARY KEY,[MapID] BLOB(16) NOT NULL,[Name] "
                     "TEXT NOT NULL,[OType] INT NOT NULL,[CTime] REAL NOT NULL,[Data] BLOB NULL,CONSTRAINT "
                     "fk_Objects_MapID FOREIGN KEY ([MapID]) REFERENCES [Maps]([ID]) ON DELETE CASCADE);"
                     "CREATE INDEX [ind_Objects_OType] ON [Objects] ([OType]);"
                     "CREATE INDEX [ind_Objects_Name] ON [Objects] ([Name]);",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* m = nullptr;
        sqlbridge::PrepareHandle(db, "INSERT INTO Maps VALUES (?1,?2)", &m);
        sqlite3_stmt* s = nullptr;
        sqlbridge::PrepareHandle(db, "INSERT INTO Objects VALUES (?1,?2,?3,?4,?5,NULL)", &s);
        objects = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            sqlite3* map = nullptr;
            if (sqlite3_open_v2((entry.path() / "data.db").c_str(), &map, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
                state.SkipWithError("map open failed");
                sqlite3_close(map);
                break;
            }
            sqlite3_stmt* info = nullptr;
            sqlbridge::PrepareHandle(map, "SELECT ID,Name FROM Maps", &info);
            if (sqlite3_step(info) != SQLITE_ROW) state.SkipWithError("map row missing");
            // The map's id stays bound for its objects.
            sqlite3_bind_blob(m, 1, sqlite3_column_blob(info, 0), 16, SQLITE_TRANSIENT);
            sqlite3_bind_text(m, 2, reinterpret_cast<const char*>(sqlite3_column_text(info, 1)), -1, SQLITE_TRANSIENT);
            sqlite3_bind_blob(s, 2, sqlite3_column_blob(info, 0), 16, SQLITE_TRANSIENT);
            sqlite3_finalize(info);
            if (sqlite3_step(m) != SQLITE_DONE) state.SkipWithError("map insert failed");
            sqlite3_reset(m);
            for (const char* read : {kReadGeometry, kReadResources}) {
                sqlite3_stmt* r = nullptr;
                sqlbridge::PrepareHandle(map, read, &r);
                while (sqlite3_step(r) == SQLITE_ROW) {
                    sqlite3_bind_blob(s, 1, sqlite3_column_blob(r, 0), 16, SQLITE_STATIC);
                    sqlite3_bind_text(s, 3, reinterpret_cast<const char*>(sqlite3_column_text(r, 1)), -1, SQLITE_STATIC);
                    sqlite3_bind_int(s, 4, sqlite3_column_int(r, 2));
                    sqlite3_bind_double(s, 5, sqlite3_column_double(r, 3));
                    if (sqlite3_step(s) != SQLITE_DONE) state.SkipWithError("insert failed");
                    sqlite3_reset(s);
                    ++objects;
                }
                sqlite3_finalize(r);
            }
            sqlite3_close(map);
        }
        sqlite3_finalize(m);
        sqlite3_finalize(s);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_SqliteInsertObjects)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ObjectsListAcrossMapsByName(benchmark::State& state) {
    auto& f = Template();
    const std::string folder = f.Fresh("list");
    Maps facade;
    facade.SetMapsDir(W(folder).c_str());
    KQVObjectsFilter filter;
    filter.SetObjectType(static_cast<dbschema::EMapObjectType>(1));
    filter.SetSorting(dbschema::SortName);
    filter.SetCurMap(false);
    size_t count = 0;
    for (auto _ : state) {
        std::vector<MapObjectBase> list;
        facade.GetObjectsList(filter, list);
        count = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["objects"] = static_cast<double>(count);
}
BENCHMARK(BM_ObjectsListAcrossMapsByName)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
