// The map-data XML import of 10,000 point placemarks into a new map, beside
// two anchors: the same point shapes stored through the engine's AddShape
// (one transaction each) without any XML, and bare SQLite inserting the
// rows the import stores in one transaction; and one long polyline at two
// lengths, whose times show the import linear.
#include "MapDataXmlImporter.h"

#include "facade/Maps.h"

#include <mztest/IsolatedFolder.h>
#include <mztest/SharedFixture.h>

#include <dbschema/SchemaConstants.h>
#include <utils/ValueConversion.h>

#include <benchmark/benchmark.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace q7kdatabase;

// Three of the benchmarks draw on one generated points.xml, while PolylineImport writes its own
// document. Each timed pass works on a map in a numbered folder of its own, with the creation of
// that folder, the closing of the map and the deletion kept outside the clock. AnchorBareSqlite
// first runs an untimed import, copies its rows into memory and replays them through SQLite. Rates
// are per point or vertex, so the point benchmarks can be set side by side.
constexpr int kPoints = 10000;

// Holds the benchmarks' working folder and the point document. The root member must stay declared
// before path, which is initialised from it; the document's stream is closed when the constructor
// ends, before any import opens the file.
struct Folder {
    mztest::IsolatedFolder root{"bench-handheld"};
    std::string path = root.Path().string();
    Folder() {
        std::ofstream doc(path + "/points.xml");
        doc << "<Document>";
        for (int i = 0; i < kPoints; ++i)
            doc << "<Placemark type=\"Point\"><name>P" << i << "</name><Point><coordinates>" << 10.0 + i * 1e-5 << ','
                << 45.0 + i * 1e-5 << ",100</coordinates></Point></Placemark>";
        doc << "</Document>";
    }
};

void XmlImport(benchmark::State& state) {
    Folder& f = mztest::SharedFixture<Folder>();
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The run number gives each iteration an empty maps folder, so the map name "Site" can be
        // the same every time.
        const std::string maps = f.path + "/Xml" + std::to_string(run++);
        fs::create_directories(maps);
        Maps facade;
        facade.SetMapsDir(Util::Utf8ToUtf16(maps).c_str());
        zava::MapDataXmlImporter importer;
        importer.SetMaps(&facade);
        importer.SetMapName(u"Site");
        state.ResumeTiming();
        // Zero means success. SkipWithError does not leave the loop body, so the closing and
        // deletion below still run after a failure.
        if (importer.Import(Util::Utf8ToUtf16(f.path + "/points.xml").c_str()) != 0) state.SkipWithError("import");
        state.PauseTiming();
        // The map's database is closed before its folder is deleted.
        facade.GetCurMap()->CloseDB();
        fs::remove_all(maps);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void AnchorAddShape(benchmark::State& state) {
    Folder& f = mztest::SharedFixture<Folder>();
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string maps = f.path + "/Anchor" + std::to_string(run++);
        fs::create_directories(maps);
        Maps facade;
        facade.SetMapsDir(Util::Utf8ToUtf16(maps).c_str());
        facade.CreateMap(u"Site");
        FieldMapDB* map = facade.GetCurMap();
        boost::uuids::uuid layer{};
        // All the shapes go to the new map's layer at index 0, looked up once before the clock
        // starts.
        map->GetLayerID(&layer, 0);
        state.ResumeTiming();
        double time = GetCurrentDBTime();
        for (int i = 0; i < kPoints; ++i) {
            Shape p(1);
            p.SetName(Util::Utf8ToUtf16("P" + std::to_string(i)));
            p.SetGeodeticType(dbschema::GEODETIC_TYPE_POINT);
            p.SetLayer(layer);
            Coords c;
            c.SetCoordsType(1);
            c.SetCoordSysID(Util::ConvertValueType(dbschema::UUID_CSG_WGS_84));
            // The order is the reverse of the XML's, which puts longitude (10) before latitude
            // (45): here R1 takes the latitude and R2 the longitude.
            c.SetR1(45.0 + i * 1e-5);
            c.SetR2(10.0 + i * 1e-5);
            c.SetR3(100);
            // Advances the running time as well as storing it, so each point gets a time one
            // MapObjectTime_MS later than the point before; the first is already one step past the
            // starting time.
            c.SetTime(time += MapObjectTime_MS);
            p.AddCoords(c);
            if (map->AddShape(p, true) != 0) state.SkipWithError("AddShape");
        }
        state.PauseTiming();
        map->CloseDB();
        fs::remove_all(maps);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

// One polyline of the argument's number of vertices: the time per vertex
// stays flat from 100 000 to 1 000 000 when the import is linear.
void PolylineImport(benchmark::State& state) {
    Folder& f = mztest::SharedFixture<Folder>();
    const auto vertices = static_cast<int>(state.range(0));
    const std::string doc = f.path + "/line" + std::to_string(vertices) + ".xml";
    {
        // The block around this stream matters: leaving it flushes and closes the document before
        // the first import reads it.
        std::ofstream out(doc);
        out << "<Document><Placemark type=\"Polyline\"><LineString><coordinates>";
        for (int i = 0; i < vertices; ++i) out << 10.0 + i * 1e-7 << ',' << 45.0 + i * 1e-7 << ",100 ";
        out << "</coordinates></LineString></Placemark></Document>";
    }
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string maps = f.path + "/Line" + std::to_string(run++);
        fs::create_directories(maps);
        Maps facade;
        facade.SetMapsDir(Util::Utf8ToUtf16(maps).c_str());
        zava::MapDataXmlImporter importer;
        importer.SetMaps(&facade);
        importer.SetMapName(u"Site");
        state.ResumeTiming();
        if (importer.Import(Util::Utf8ToUtf16(doc).c_str()) != 0) state.SkipWithError("import");
        state.PauseTiming();
        facade.GetCurMap()->CloseDB();
        fs::remove_all(maps);
        state.ResumeTiming();
    }
    fs::remove(doc);
    // Counting vertices rather than imports makes the rates of the two lengths directly
    // comparable.
    state.SetItemsProcessed(state.iterations() * vertices);
}

// The anchor the import is held to: the rows one import stores in the map
// (objects and their coordinates), inserted again into a new map of the same
// schema by bare prepared statements in one transaction.
struct Table {
    // The insert text has one placeholder per column, and each row holds its values in that same
    // column order. The values are owned copies that the struct does not free; AnchorBareSqlite
    // releases them at its end.
    std::string insert;
    std::vector<std::vector<sqlite3_value*>> rows;
};

// The INSERT names no columns, so it relies on the target table having the same columns in the
// same order as SELECT * returned them. A table of three columns gives "VALUES (?,?,?)".
Table ReadTable(sqlite3* db, const std::string& name) {
    Table table;
    sqlite3_stmt* s = nullptr;
    sqlbridge::PrepareHandle(db, ("SELECT * FROM " + name).c_str(), &s);
    const int columns = sqlite3_column_count(s);
    table.insert = "INSERT INTO " + name + " VALUES (?";
    for (int i = 1; i < columns; ++i) table.insert += ",?";
    table.insert += ")";
    while (sqlite3_step(s) == SQLITE_ROW) {
        std::vector<sqlite3_value*> row;
        // A column value belongs to the statement and is valid only until the next step, so each
        // one is duplicated to outlast the statement and the connection.
        for (int i = 0; i < columns; ++i) row.push_back(sqlite3_value_dup(sqlite3_column_value(s, i)));
        table.rows.push_back(std::move(row));
    }
    sqlite3_finalize(s);
    return table;
}

std::string MapFile(FieldMapDB* map) {
    std::u16string path;
    map->GetDBFilePath(path);
    // sqlite3_open takes its file name in UTF-8, while the map gives its path in UTF-16.
    return Util::Utf16ToUtf8(path);
}

void AnchorBareSqlite(benchmark::State& state) {
    Folder& f = mztest::SharedFixture<Folder>();
    std::vector<Table> tables;
    {
        const std::string maps = f.path + "/Source";
        fs::create_directories(maps);
        Maps facade;
        facade.SetMapsDir(Util::Utf8ToUtf16(maps).c_str());
        zava::MapDataXmlImporter importer;
        importer.SetMaps(&facade);
        importer.SetMapName(u"Site");
        if (importer.Import(Util::Utf8ToUtf16(f.path + "/points.xml").c_str()) != 0) state.SkipWithError("import");
        const std::string file = MapFile(facade.GetCurMap());
        facade.GetCurMap()->CloseDB();
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        for (const char* name : {"GeometryObjects", "Coords"}) tables.push_back(ReadTable(db, name));
        sqlite3_close(db);
    }
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string maps = f.path + "/Bare" + std::to_string(run++);
        fs::create_directories(maps);
        std::string file;
        {
            Maps facade;
            facade.SetMapsDir(Util::Utf8ToUtf16(maps).c_str());
            // The facade is used only to create the map with its schema; it is closed before the
            // bare connection opens the same file.
            facade.CreateMap(u"Site");
            file = MapFile(facade.GetCurMap());
            facade.GetCurMap()->CloseDB();
        }
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        // The clock covers the preparing of the statements and the commit as well as the inserts.
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const Table& table : tables) {
            sqlite3_stmt* s = nullptr;
            sqlbridge::PrepareHandle(db, table.insert, &s);
            for (const auto& row : table.rows) {
                // SQLite numbers parameters from 1, the row vector from 0.
                for (size_t i = 0; i < row.size(); ++i) sqlite3_bind_value(s, static_cast<int>(i) + 1, row[i]);
                if (sqlite3_step(s) != SQLITE_DONE) state.SkipWithError("insert");
                // A statement must be reset before it can be bound again. The old bindings survive
                // the reset, but the next row replaces every one of them.
                sqlite3_reset(s);
            }
            // Finalized before the close below, because sqlite3_close refuses to close a
            // connection that still has statements.
            sqlite3_finalize(s);
        }
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) state.SkipWithError("commit");
        state.PauseTiming();
        sqlite3_close(db);
        fs::remove_all(maps);
        state.ResumeTiming();
    }
    // The copies are bound again in every iteration, so they can be freed only after the loop.
    for (auto& table : tables)
        for (auto& row : table.rows)
            for (sqlite3_value* v : row) sqlite3_value_free(v);
    fs::remove_all(f.path + "/Source");
    // Counts points, not rows, although two tables are filled, to keep the rate in the unit of the
    // other point benchmarks.
    state.SetItemsProcessed(state.iterations() * kPoints);
}

}  // namespace

// The counts are fixed, so the library does not pick its own number of passes: one import for each
// polyline length, three passes for each of the others.
BENCHMARK(PolylineImport)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(XmlImport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(AnchorAddShape)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(AnchorBareSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
