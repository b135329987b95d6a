// A plain station list of 20,000 stations imported twice into a parameter
// database (the second import updates every station), beside the same rows
// written twice with bare prepared sqlite3 statements into a copy of the
// same tables.
#include "receivers/StationImport.h"

#include "core/ProgramDatabase.h"
#include "mztest/ProjectCopy.h"

#include <benchmark/benchmark.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

constexpr int kStations = 20000;

fs::path Folder() {
    static const fs::path dir = fs::temp_directory_path() / ("bench-stations-" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir;
}

struct Station {
    std::string name;
    double x, y, z;
};

const std::vector<Station>& Stations() {
    static const std::vector<Station> all = [] {
        std::vector<Station> v;
        for (int i = 0; i < kStations; ++i) {
            const double lat = (i % 170 - 85) * M_PI / 180, lon = (i % 359 - 179) * M_PI / 180, r = 6371000 + i % 1000;
            char name[16];
            std::snprintf(name, sizeof name, "S%05d", i);
            v.push_back({name, r * std::cos(lat) * std::cos(lon), r * std::cos(lat) * std::sin(lon), r * std::sin(lat)});
        }
        return v;
    }();
    return all;
}

std::string ListFile() {
    const fs::path path = Folder() / "list.txt";
    if (!fs::exists(path)) {
        std::ofstream out(path);
        out << "Station positions\nSite Epoch x y z vx vy vz\n--\n--\n";
        for (const Station& s : Stations())
            out << s.name << " 2010.0 " << std::to_string(s.x) << " " << std::to_string(s.y) << " " << std::to_string(s.z)
                << " -13.5 18.1 10.3\n";
    }
    return path.string();
}

std::unique_ptr<TXNV_Database> FreshParam(const std::string& name) {
    const fs::path path = Folder() / name;
    auto db = mztest::OpenParamsCopy(path);
    db->Execute("INSERT INTO SiteSystem (SysID, SysName, [hidden]) VALUES (4, 'NET', FALSE)");
    return db;
}

void BM_StationListImportedTwice(benchmark::State& state) {
    const std::string list = ListFile();
    for (auto _ : state) {
        state.PauseTiming();
        auto db = FreshParam("import.zqd");
        state.ResumeTiming();
        for (int pass = 0; pass < 2; ++pass) benchmark::DoNotOptimize(MakeStationImporter(4, list, db.get())->Import(4));
    }
    state.counters["stations"] = kStations;
}

// The same two passes with bare prepared statements: look up, insert or update.
void BM_BarePreparedInserts(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path path = Folder() / "bare.db";
        fs::remove(path);
        sqlite3* db = nullptr;
        sqlite3_open(path.string().c_str(), &db);
        sqlite3_exec(db,
                     "CREATE TABLE Sites (ID INTEGER PRIMARY KEY, SysId INTEGER, Site TEXT COLLATE NOCASE, Created REAL, "
                     "Updated REAL); CREATE UNIQUE INDEX SitesSite ON Sites (Site, SysId);"
                     "CREATE TABLE SiteCrd (ID INTEGER PRIMARY KEY, Created REAL, Updated REAL, RefEpoch REAL, X REAL, "
                     "Y REAL, Z REAL, Vx REAL, Vy REAL, Vz REAL, Lat REAL, Lon REAL, Height REAL, Vn REAL, Ve REAL, Vu REAL);"
                     "CREATE INDEX SiteCrdLatLon ON SiteCrd (Lat, Lon);",
                     nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_stmt *find, *add, *touch, *crd;
        sqlbridge::PrepareHandle(db, "SELECT ID FROM Sites WHERE SysId = 4 AND Site = ?", &find);
        sqlbridge::PrepareHandle(db, "INSERT INTO Sites (SysId, Site, Created, Updated) VALUES (4, ?, 1, 1)", &add);
        sqlbridge::PrepareHandle(db, "UPDATE Sites SET Updated = 2 WHERE ID = ?", &touch);
        sqlbridge::PrepareHandle(db,
                                 "INSERT OR REPLACE INTO SiteCrd (ID, Created, Updated, RefEpoch, X, Y, Z, Vx, Vy, Vz, Lat, Lon, "
                                 "Height, Vn, Ve, Vu) VALUES (?, 1, 2, 2010, ?, ?, ?, 0, 0, 0, ?, ?, ?, 0, 0, 0)",
                                 &crd);
        for (int pass = 0; pass < 2; ++pass) {
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            for (const Station& s : Stations()) {
                sqlite3_bind_text(find, 1, s.name.c_str(), -1, SQLITE_STATIC);
                sqlite3_int64 id = 0;
                if (sqlite3_step(find) == SQLITE_ROW) {
                    id = sqlite3_column_int64(find, 0);
                    sqlite3_bind_int64(touch, 1, id);
                    sqlite3_step(touch);
                    sqlite3_reset(touch);
                } else {
                    sqlite3_bind_text(add, 1, s.name.c_str(), -1, SQLITE_STATIC);
                    sqlite3_step(add);
                    sqlite3_reset(add);
                    id = sqlite3_last_insert_rowid(db);
                }
                sqlite3_reset(find);
                sqlite3_bind_int64(crd, 1, id);
                sqlite3_bind_double(crd, 2, s.x);
                sqlite3_bind_double(crd, 3, s.y);
                sqlite3_bind_double(crd, 4, s.z);
                sqlite3_bind_double(crd, 5, s.x / 1e5);
                sqlite3_bind_double(crd, 6, s.y / 1e5);
                sqlite3_bind_double(crd, 7, s.z / 1e5);
                sqlite3_step(crd);
                sqlite3_reset(crd);
            }
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        for (sqlite3_stmt* st : {find, add, touch, crd}) sqlite3_finalize(st);
        sqlite3_close(db);
    }
    state.counters["stations"] = kStations;
}

}  // namespace

BENCHMARK(BM_StationListImportedTwice)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BarePreparedInserts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
