// Load of the field-object model over 200,000 field points (one coordinate
// row each) in four layers of two maps, with 1,000 composite objects of four
// points each, beside bare prepared sqlite3 reads of the same rows (the
// element rows with the columns the model reads, the coordinate rows with
// their point, the composition rows of the layers and of the objects) over
// the same file, in the same run;
// the bare reads turn each coordinate row into latitude, longitude and
// height as the model does. A second anchor makes the same reads keep what
// they read in plain structures (points with their names, an id index, the
// objects' member lists), the work the model does beside its reads.
// FindPoint at 2,000 and at 200,000 registered points.
#include "maps/FieldObjects.h"

#include "SyntheticPoints.h"
#include "mztest/BareStatements.h"
#include "mztest/ProjectCopy.h"

#include <benchmark/benchmark.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

constexpr int kPoints = 200000;
constexpr int kObjects = 1000;

void Exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// The element rows as the model reads them: the same columns and the same
// test of whether a point shows its own coordinate rows.
constexpr const char* kElementRows =
    "SELECT AldoraPoint.PointID, AldoraPoint.PointType, AldoraPoint.StyleID, AldoraPoint.ActiveC, AldoraPoint.PointName AS Name, "
    "AldoraPoint._GUID, AldoraPoint.Time, AldoraPoint.Comment, AldoraPoint.CommentData, AldoraPoint.RecognizeText, "
    "AldoraPoint.State, "
    "(AldoraPoint.ActiveC = 0 OR AldoraPoint.ActiveC = 3 OR (AldoraPoint.ActiveC = 4 AND coalesce(AldoraPoint.SiteBaseID, 0) = "
    "0)) "
    "AS OwnRows FROM AldoraPoint ORDER BY AldoraPoint.PointID";

const fs::path& File() {
    static const fs::path file = [] {
        const fs::path f = fs::temp_directory_path() / ("bench_fieldmodel_" + std::to_string(::getpid()) + ".wqa");
        mztest::CopyProject(f);
        sqlite3* db = nullptr;
        sqlite3_open(f.c_str(), &db);
        Exec(db, "BEGIN");
        Exec(db, "INSERT INTO AldoraReceiverInfo (RID, RName) VALUES (1, 'R1')");
        Exec(db, "INSERT INTO AldoraMap (MapID, MapName, MapType) VALUES (1, 'A', 1)");
        Exec(db, "INSERT INTO AldoraMap (MapID, MapName, MapType) VALUES (2, 'B', 1)");
        for (int l = 0; l < 4; ++l) {
            const std::string id = std::to_string(10 + l), map = std::to_string(1 + l / 2);
            Exec(db, ("INSERT INTO Layers (LayerID, LayerName, Type) VALUES (" + id + ", 'L" + id + "', 2)").c_str());
            Exec(db, ("INSERT INTO AldoraObject (ObjectID, MapID, Type, LayerID, ParentID) VALUES (" + id + ", " + map + ", 0, " +
                      id + ", 0)")
                         .c_str());
        }
        {  // the statements finalized before the commit
            mztest::BareStatements inserts(
                db,
                {"INSERT INTO AldoraPoint (PointID, PointName, PointType, ActiveC, SiteBaseID, StyleID, Time) VALUES (?, ?, 0, "
                 "4, 0, 0, 1000)",
                 "INSERT INTO AldoraCoord (PointID, X, Y, Z, CoordType) VALUES (?, ?, ?, ?, 4)",
                 "INSERT INTO AldoraComp (ObjectID, PointID, OrderP) VALUES (?, ?, ?)",
                 "INSERT INTO AldoraObject (ObjectID, MapID, Type, LayerID, ObjectName, ParentID) VALUES (?, ?, 5, ?, ?, 0)"});
            sqlite3_stmt *p = inserts[0], *c = inserts[1], *k = inserts[2], *o = inserts[3];
            const auto step = mztest::BareStatements::Run;
            for (int i = 1; i <= kPoints; ++i) {
                benchmaps::WriteSyntheticPoint(p, c, i);
                sqlite3_bind_int(k, 1, 10 + (i - 1) * 4 / kPoints);
                sqlite3_bind_int(k, 2, i);
                sqlite3_bind_int(k, 3, 0);
                step(k);
            }
            // Composite objects: four consecutive points of the object's layer.
            for (int j = 0; j < kObjects; ++j) {
                const int layer = j % 4, first = layer * (kPoints / 4) + 1 + (j / 4) * 4;
                const std::string name = "O" + std::to_string(j);
                sqlite3_bind_int(o, 1, 1000 + j);
                sqlite3_bind_int(o, 2, 1 + layer / 2);
                sqlite3_bind_int(o, 3, 10 + layer);
                sqlite3_bind_text(o, 4, name.c_str(), -1, SQLITE_TRANSIENT);
                step(o);
                for (int q = 0; q < 4; ++q) {
                    sqlite3_bind_int(k, 1, 1000 + j);
                    sqlite3_bind_int(k, 2, first + q);
                    sqlite3_bind_int(k, 3, q);
                    step(k);
                }
            }
        }
        Exec(db, "COMMIT");
        sqlite3_close(db);
        return f;
    }();
    return file;
}

// BENCH_FIELDMODEL_DUMP=path writes what a load built, to compare two builds
// with cmp: every entry with its members' ids, names and bounds, then every
// element with its kind, name, label, style, GUID, owners and coordinates
// (ECEF and geodetic, to 17 digits).
void Dump(const TQMV_YQV& root, const char* path) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return;
    auto line = [&](const TQMV_ID& o, const char* kind) {
        std::string name;
        o.GetName(name);
        TExtent3D e;
        o.GetBounds(e);
        std::fprintf(f, "%s %d %s %d %.17g %.17g %.17g %.17g %.17g %.17g\n", kind, o.ID, name.c_str(), e.Valid ? 1 : 0, e.MinX,
                     e.MaxX, e.MinY, e.MaxY, e.MinZ, e.MaxZ);
    };
    auto coord = [&](const TQMV_Coord& c) {
        std::fprintf(f, "  coord %d %.17g %.17g %.17g", c.ID, c.X, c.Y, c.Z);
        line(c, "");
    };
    root.ForEachEntry([&](TQMV_YQVEntry& entry) {
        line(entry, "entry");
        for (TQMV_ID* m : entry.Members) line(*m, "member");
    });
    for (const auto& e : root.Elements()) {
        const TYQVElementData* d = ElementData(e.get());
        const TXNV_LayerProps* style = e->GetStyle();
        std::fprintf(f, "element %d kind %d name %s style %d guid", e->ID, ElementKindOf(e.get()), d ? d->Name.c_str() : "-",
                     style ? style->StyleID : -1);
        for (uint8_t b : e->GUID) std::fprintf(f, "%02x", b);
        if (const auto* p = dynamic_cast<const TQMV_YQVPoint*>(e.get())) std::fprintf(f, " label %s", p->Label.c_str());
        std::fprintf(f, " order %d owners", e->OrderP);
        if (const auto* b = dynamic_cast<const TQMV_Base*>(e.get()))
            for (const TQMV_ID* o : b->Children) std::fprintf(f, " %d", o->ID);
        std::fprintf(f, "\n");
        if (const auto* p = dynamic_cast<const TQMV_Point*>(e.get()); p && p->Coord) coord(*p->Coord);
        if (const auto* l = dynamic_cast<const TQMV_PathBase*>(e.get()))
            for (const auto& v : l->Vertices) coord(*v);
    }
    std::fclose(f);
}

// A floor: it keeps nothing it reads, where the model builds an object per row.
void BM_BareSqlite_Floor(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(File().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        double sum = 0;
        size_t bytes = 0;
        // With geodetic, the row's X, Y, Z (from numberColumn on) are turned
        // into latitude, longitude and height as the model turns each point's.
        auto walk = [&](const char* sql, int textColumn, int numberColumn, bool geodetic) {
            sqlite3_stmt* s = nullptr;
            sqlbridge::PrepareHandle(db, sql, &s);
            while (sqlite3_step(s) == SQLITE_ROW) {
                if (textColumn >= 0) bytes += static_cast<size_t>(sqlite3_column_bytes(s, textColumn));
                if (geodetic) {
                    double lat = 0, lon = 0, h = 0;
                    XYZToBLH(sqlite3_column_double(s, numberColumn), sqlite3_column_double(s, numberColumn + 1),
                             sqlite3_column_double(s, numberColumn + 2), &kWGS84, lat, lon, h);
                    sum += lat + lon + h;
                } else {
                    sum += sqlite3_column_double(s, numberColumn);
                }
            }
            sqlite3_finalize(s);
        };
        walk(kElementRows, 4, 0, false);
        walk(
            "SELECT AldoraPoint.PointID, C.X, C.Y, C.Z, C.CoordType FROM AldoraCoord AS C INNER JOIN AldoraPoint ON C.PointID = "
            "AldoraPoint.PointID ORDER BY AldoraPoint.PointID, C.CoordType",
            -1, 1, true);
        walk(
            "SELECT AldoraComp.PointID, AldoraComp.OrderP, AldoraObject.ObjectID FROM AldoraObject INNER JOIN AldoraComp ON "
            "AldoraObject.ObjectID = AldoraComp.ObjectID ORDER BY AldoraObject.ObjectID, AldoraComp.OrderP",
            -1, 0, false);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_close(db);
}

// The same reads keeping what they read in plain structures, as the model
// keeps it: each point's id, name, style and position (ECEF and geodetic,
// paired with its coordinate row by PointID as both come in PointID order),
// an index from id to point, and each composite row's point found through
// that index into its object's member list.
void BM_BareIntoStructs(benchmark::State& state) {
    struct Point {
        int32_t id = 0, style = 0;
        std::string name;
        double x = 0, y = 0, z = 0, lat = 0, lon = 0, h = 0;
    };
    struct Object {
        int32_t id = 0;
        std::vector<uint32_t> members;
    };
    sqlite3* db = nullptr;
    sqlite3_open_v2(File().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        std::vector<Point> points;
        std::unordered_map<int32_t, uint32_t> byID;
        std::vector<Object> objects;
        sqlite3_stmt* s = nullptr;
        sqlbridge::PrepareHandle(db, kElementRows, &s);
        const int id = 0, style = 2, name = 4;
        points.reserve(kPoints);
        byID.reserve(kPoints);
        while (sqlite3_step(s) == SQLITE_ROW) {
            Point& p = points.emplace_back();
            p.id = sqlite3_column_int(s, id);
            p.style = sqlite3_column_int(s, style);
            p.name.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, name)),
                          static_cast<size_t>(sqlite3_column_bytes(s, name)));
            byID.emplace(p.id, static_cast<uint32_t>(points.size() - 1));
        }
        sqlite3_finalize(s);
        sqlbridge::PrepareHandle(
            db,
            "SELECT AldoraPoint.PointID, C.X, C.Y, C.Z, C.CoordType FROM AldoraCoord AS C INNER JOIN AldoraPoint ON "
            "C.PointID = AldoraPoint.PointID ORDER BY AldoraPoint.PointID, C.CoordType",
            &s);
        size_t at = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            const int32_t pid = sqlite3_column_int(s, 0);
            while (at < points.size() && points[at].id < pid) ++at;
            if (at == points.size() || points[at].id != pid) continue;
            Point& p = points[at];
            p.x = sqlite3_column_double(s, 1);
            p.y = sqlite3_column_double(s, 2);
            p.z = sqlite3_column_double(s, 3);
            XYZToBLH(p.x, p.y, p.z, &kWGS84, p.lat, p.lon, p.h);
        }
        sqlite3_finalize(s);
        sqlbridge::PrepareHandle(
            db,
            "SELECT AldoraComp.PointID, AldoraComp.OrderP, AldoraObject.ObjectID FROM AldoraObject INNER JOIN AldoraComp ON "
            "AldoraObject.ObjectID = AldoraComp.ObjectID ORDER BY AldoraObject.ObjectID, AldoraComp.OrderP",
            &s);
        while (sqlite3_step(s) == SQLITE_ROW) {
            const int32_t object = sqlite3_column_int(s, 2);
            if (objects.empty() || objects.back().id != object) objects.push_back({object, {}});
            if (auto it = byID.find(sqlite3_column_int(s, 0)); it != byID.end()) objects.back().members.push_back(it->second);
        }
        sqlite3_finalize(s);
        benchmark::DoNotOptimize(points.data());
        benchmark::DoNotOptimize(objects.data());
        state.PauseTiming();  // freeing is not part of loading
        points = {};
        byID = {};
        objects = {};
        state.ResumeTiming();
    }
    sqlite3_close(db);
}

void BM_Load(benchmark::State& state) {
    auto db = TXNV_Database::Create(File().string(), "");
    TFieldModelHost host;
    size_t elements = 0;
    for (auto _ : state) {
        auto root = std::make_unique<TQMV_YQV>(db.get(), &host);
        root->Load();
        elements = root->ElementCount();
        state.PauseTiming();  // freeing is not part of loading
        if (const char* path = std::getenv("BENCH_FIELDMODEL_DUMP"); path && *path) Dump(*root, path);
        root.reset();
        state.ResumeTiming();
    }
    state.counters["elements"] = static_cast<double>(elements);
}

void BM_FindPoint(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    TQMV_YQV root(nullptr);
    for (int i = 1; i <= n; ++i) {
        TQMV_ID* e = root.NewElement(0);
        e->ID = i;
        root.Reindex(e, 0);
    }
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(1, n);
    std::vector<int> ids(4096);
    for (int& id : ids) id = pick(rng);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(root.FindPoint(ids[i++ & 4095]));
}

}  // namespace

// One load a run, as the program loads a project; the rows give the median
// of nine runs (one run alone strays by a tenth on a busy machine).
BENCHMARK(BM_BareSqlite_Floor)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareIntoStructs)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_FindPoint)->Arg(2000)->Arg(200000);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove(File(), ec);
    return 0;
}
