// The maps facade taking a new maps folder of 20 maps × 5,000 points (the
// catalogue built from nothing: every map opened, listed and mirrored),
// beside bare SQLite inserting the same Objects rows into the same catalogue
// tables in one transaction; and a name-sorted list of all points across
// the 20 maps.
#include "facade/Maps.h"
#include "mztest/TempFolder.h"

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

struct Row {
    std::vector<unsigned char> id, map;
    std::string name;
    int type;
    double time;
};

// The template folder with its maps, made once; each run copies it.
struct Fixture {
    std::string root, maps;
    std::vector<Row> rows;
    std::vector<std::vector<unsigned char>> mapRows;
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
        // The rows the facade mirrors, read back as the anchor's input.
        {
            Maps facade;
            facade.SetMapsDir(W(Fresh("rows")).c_str());
        }
        sqlite3* db = nullptr;
        sqlite3_open((root + "/rows/GenMapsData.db3").c_str(), &db);
        sqlite3_stmt* s = nullptr;
        sqlbridge::PrepareHandle(db, "SELECT ID,MapID,Name,OType,CTime FROM Objects", &s);
        while (sqlite3_step(s) == SQLITE_ROW) {
            auto blob = [&](int i) {
                auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(s, i));
                return std::vector<unsigned char>(p, p + sqlite3_column_bytes(s, i));
            };
            rows.push_back({blob(0), blob(1), reinterpret_cast<const char*>(sqlite3_column_text(s, 2)),
                            sqlite3_column_int(s, 3), sqlite3_column_double(s, 4)});
        }
        sqlite3_finalize(s);
        sqlbridge::PrepareHandle(db, "SELECT ID FROM Maps", &s);
        while (sqlite3_step(s) == SQLITE_ROW) {
            auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(s, 0));
            mapRows.emplace_back(p, p + 16);
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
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
    state.counters["objects"] = static_cast<double>(f.rows.size());
}
BENCHMARK(BM_SetMapsDirNewFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

// The anchor: the same Objects rows inserted with one prepared statement in one
// transaction, into the catalogue's own tables with their indexes and keys.
void BM_SqliteInsertObjects(benchmark::State& state) {
    auto& f = Template();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string file = f.root + "/anchor.db";
        fs::remove(file);
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA foreign_keys=ON;"
                     "CREATE TABLE [Maps]([ID] BLOB(16) NOT NULL PRIMARY KEY,[Name] TEXT NOT NULL);"
                     "CREATE TABLE [Objects]([ID] BLOB(16) NOT NULL PRIMARY KEY,[MapID] BLOB(16) NOT NULL,[Name] "
                     "TEXT NOT NULL,[OType] INT NOT NULL,[CTime] REAL NOT NULL,[Data] BLOB NULL,CONSTRAINT "
                     "fk_Objects_MapID FOREIGN KEY ([MapID]) REFERENCES [Maps]([ID]) ON DELETE CASCADE);"
                     "CREATE INDEX [ind_Objects_OType] ON [Objects] ([OType]);"
                     "CREATE INDEX [ind_Objects_Name] ON [Objects] ([Name]);",
                     nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* m = nullptr;
        sqlbridge::PrepareHandle(db, "INSERT INTO Maps VALUES (?1,'m')", &m);
        for (const auto& id : f.mapRows) {
            sqlite3_bind_blob(m, 1, id.data(), 16, SQLITE_STATIC);
            sqlite3_step(m);
            sqlite3_reset(m);
        }
        sqlite3_finalize(m);
        sqlite3_stmt* s = nullptr;
        sqlbridge::PrepareHandle(db, "INSERT INTO Objects VALUES (?1,?2,?3,?4,?5,NULL)", &s);
        for (const auto& r : f.rows) {
            sqlite3_bind_blob(s, 1, r.id.data(), 16, SQLITE_STATIC);
            sqlite3_bind_blob(s, 2, r.map.data(), 16, SQLITE_STATIC);
            sqlite3_bind_text(s, 3, r.name.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int(s, 4, r.type);
            sqlite3_bind_double(s, 5, r.time);
            if (sqlite3_step(s) != SQLITE_DONE) state.SkipWithError("insert failed");
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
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
