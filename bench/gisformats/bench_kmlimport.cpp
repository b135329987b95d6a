// KML import of N point placemarks into a fresh project from the template,
// beside ogr2ogr -f CSV of the same file: the time per placemark of our
// import should not grow with N, as the anchor's does not. ogr2ogr writes
// a text file and no project, so it is a floor; the like-for-like anchor
// reads the same file with QXmlStreamReader and inserts the rows the import
// writes (the map, the layer, and per placemark its point with a new GUID,
// its layer object, membership and coordinate, turned to X, Y, Z by the
// program's own conversion) through bare prepared SQLite statements in one
// transaction. Each import is a single run on a fresh project, so the two
// rows give the median of nine.
#include "gisformats/KmlFile.h"

#include "core/ProgramDatabase.h"
#include "core/GeoRoutines.h"
#include "core/TextRoutines.h"

#include "mztest/BareStatements.h"
#include "mztest/PointsKml.h"
#include "mztest/TestFolder.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QXmlStreamReader>

#include <sqlite3.h>

#include <charconv>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Removed when the program ends.
const fs::path& Folder() {
    static const mztest::TempFolder folder("bench-kmlimport-");
    return folder.Path();
}

// The file of n placemarks, written once.
std::string Kml(int n) { return mztest::PointsKml(Folder(), n); }

// A project fresh from the template, named name in the folder.
fs::path FreshProject(const char* name) {
    const fs::path project = Folder() / name;
    fs::copy_file(MZ_PROJECT_TEMPLATE, project, fs::copy_options::overwrite_existing);
    return project;
}

// BENCH_KML_COPY=prefix keeps each import's project as prefix<suffix>, to
// compare builds; off the clock.
void KeepCopy(benchmark::State& state, const fs::path& project, const std::string& suffix) {
    const char* keep = std::getenv("BENCH_KML_COPY");
    if (!keep || !*keep) return;
    state.PauseTiming();
    fs::copy_file(project, keep + suffix, fs::copy_options::overwrite_existing);
    state.ResumeTiming();
}

void BM_KmlImport(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench_kmlimport";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    const int n = static_cast<int>(state.range(0));
    const std::string kml = Kml(n);
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path project = FreshProject("p.wqa");
        auto db = qvx::TXNV_Database::Create(project.string(), "");
        qvx::TKmlContext context;
        context.Project = db.get();
        state.ResumeTiming();
        qvx::TKmlFile file({kml}, context);
        file.Parse();
        db.reset();  // closed, so that a kept copy is whole
        KeepCopy(state, project, "." + std::to_string(n));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_KmlImport)
    ->Arg(2000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_BareKmlInsert(benchmark::State& state) {
    // SQLite as the project's engine sets it up before its first connection:
    // without memory statistics. A process-wide setting that only holds
    // before SQLite starts: when the import's row ran first it is already
    // so, and a run of this row alone would otherwise count every
    // allocation (its statements for 8,000 placemarks: 686 M instructions
    // instead of the 607 M they take beside the import).
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // Like for like placemark by placemark; once a connection it does less:
    // its four statements are written in, where the import reads the
    // definitions of the tables it writes (for the checks of each value),
    // the tables' triggers (for OR FAIL) and prepares its recordsets.
    state.SetLabel("like for like a placemark; once a connection it reads no table definitions or triggers");
    const int n = static_cast<int>(state.range(0));
    const std::string kml = Kml(n);
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path project = FreshProject("bare.wqa");
        // opened as the import's project is, before the timing
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(project.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            std::abort();
        sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_exec(db,
                     "INSERT INTO AldoraMap (MapName, MapType) VALUES ('Map', -1); "
                     "INSERT INTO Layers (LayerName, StyleID, Type, Num) VALUES ('Layer', 0, 2, 0)",
                     nullptr, nullptr, nullptr);
        std::optional<mztest::BareStatements> statements(
            std::in_place, db,
            std::initializer_list<const char*>{
                "INSERT INTO AldoraPoint (PointName, _GUID, PointType, StyleID, ActiveC, SiteBaseID) VALUES (?, ?, 0, 0, 4, 0)",
                "INSERT INTO AldoraObject (MapID, Type, LayerID, ParentID) VALUES (1, 0, 1, 0)",
                "INSERT INTO AldoraComp (ObjectID, PointID, OrderP) VALUES (?, ?, 0)",
                "INSERT INTO AldoraCoord (PointID, X, Y, Z, CoordType) VALUES (?, ?, ?, ?, 4)"});
        sqlite3_stmt *point = (*statements)[0], *object = (*statements)[1], *member = (*statements)[2], *coord = (*statements)[3];
        const auto Step = mztest::BareStatements::Run;
        QFile file(QString::fromStdString(kml));
        file.open(QIODevice::ReadOnly);
        QXmlStreamReader xml(&file);
        std::string name;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            if (xml.name() == u"name") {
                name = xml.readElementText().toStdString();
            } else if (xml.name() == u"coordinates") {
                const std::string text = xml.readElementText().trimmed().toStdString();
                double v[3] = {0, 0, 0};
                const char* at = text.data();
                const char* end = text.data() + text.size();
                for (double& d : v) {
                    at = std::from_chars(at, end, d).ptr;
                    if (at < end && *at == ',') ++at;
                }
                double x, y, z;
                qvx::BLHToXYZ(v[1], v[0], v[2], nullptr, x, y, z);
                const std::string guid = qvx::GuidToText(qvx::NewGUID());
                sqlite3_bind_text(point, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
                sqlite3_bind_text(point, 2, guid.data(), static_cast<int>(guid.size()), SQLITE_STATIC);
                Step(point);
                const sqlite3_int64 pointId = sqlite3_last_insert_rowid(db);
                Step(object);
                sqlite3_bind_int64(member, 1, sqlite3_last_insert_rowid(db));
                sqlite3_bind_int64(member, 2, pointId);
                Step(member);
                sqlite3_bind_int64(coord, 1, pointId);
                sqlite3_bind_double(coord, 2, x);
                sqlite3_bind_double(coord, 3, y);
                sqlite3_bind_double(coord, 4, z);
                Step(coord);
            }
        }
        statements.reset();  // finalized before the commit
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        KeepCopy(state, project, ".bare." + std::to_string(n));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BareKmlInsert)
    ->Arg(2000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// A floor: ogr2ogr writes a text file, no project.
void BM_Ogr2OgrCsv(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string kml = Kml(n), csv = (Folder() / "points.csv").string();
    const std::string command = "rm -f '" + csv + "' && ogr2ogr -f CSV -lco GEOMETRY=AS_XYZ '" + csv + "' '" + kml + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("ogr2ogr failed");
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Ogr2OgrCsv)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
