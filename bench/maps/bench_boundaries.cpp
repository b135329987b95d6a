// Boundary layers: 3,000 polygons with 1,000,000 vertices in all, drawn at
// a 40-degree and a 5-degree view by the layer (projection with culling and
// thinning, then drawing) beside bare QPainter polylines of every ring
// projected in full. The cache is filled once for each view; the timed part
// is what every redraw of the view costs.
#include "maps/PolyLayers.h"

#include "mztest/PlainMapSurface.h"
#include "mztest/ProjectCopy.h"

#include <benchmark/benchmark.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <QGuiApplication>
#include <QPainter>
#include <QPolygonF>

#include <cmath>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;
using namespace qvx;

namespace {

constexpr int kPolygons = 3000;
constexpr int kVertices = 1000000;

using PlainSurface = mztest::PlainMapSurface;

// The extent is a square centred on 0, 0, and the argument is half its side: 20.0 gives -20 to 20,
// the 40-degree view.
TMapExtent View(double halfSpan) {
    TMapExtent v;
    v.Valid = true;
    v.West = -halfSpan, v.East = halfSpan, v.South = -halfSpan, v.North = halfSpan;
    return v;
}

// The parameter template with the generated library of type 1.
const std::string& Library() {
    // The lambda runs on the first call only; later calls return the same path. The process id in
    // the name keeps concurrent runs from writing to one file.
    static const std::string path = [] {
        const fs::path f = fs::temp_directory_path() / ("bench_boundaries_" + std::to_string(::getpid()) + ".zqd");
        mztest::CopyParams(f);
        sqlite3* db = nullptr;
        sqlite3_open(f.c_str(), &db);
        // One transaction spans the deletes and all the inserts; otherwise SQLite would commit
        // each row by itself. The deletes leave only generated shapes in the three tables.
        sqlite3_exec(db, "BEGIN; DELETE FROM pgns_points; DELETE FROM pgns_polygons; DELETE FROM pgns_objects;", nullptr, nullptr,
                     nullptr);
        sqlite3_stmt *o = nullptr, *r = nullptr, *p = nullptr;
        sqlbridge::PrepareHandle(db, "INSERT INTO pgns_objects (ObjectID, type) VALUES (?, 1)", &o);
        sqlbridge::PrepareHandle(
            db, "INSERT INTO pgns_polygons (PolygonID, ObjectID, lon_min, lon_max, lat_min, lat_max) VALUES (?, ?, ?, ?, ?, ?)",
            &r);
        sqlbridge::PrepareHandle(db, "INSERT INTO pgns_points (PolygonID, lon, lat) VALUES (?, ?, ?)", &p);
        // The fixed seed repeats the same centres from run to run, so timings compare like with
        // like.
        std::mt19937 random(42);
        std::uniform_real_distribution<double> centre(-30, 30);
        for (int i = 1; i <= kPolygons; ++i) {
            // Spreads the remainder: 1,000,000 / 3,000 is 333 with 1,000 left over, so polygons 1
            // to 1,000 get 334 vertices and the other 2,000 get 333.
            const int n = kVertices / kPolygons + (i <= kVertices % kPolygons ? 1 : 0);
            const double lon0 = centre(random), lat0 = centre(random), radius = 0.4;
            sqlite3_bind_int(o, 1, i);
            sqlite3_step(o), sqlite3_reset(o);
            sqlite3_bind_int(r, 1, i), sqlite3_bind_int(r, 2, i);
            sqlite3_bind_double(r, 3, lon0 - radius), sqlite3_bind_double(r, 4, lon0 + radius);
            sqlite3_bind_double(r, 5, lat0 - radius), sqlite3_bind_double(r, 6, lat0 + radius);
            sqlite3_step(r), sqlite3_reset(r);
            for (int k = 0; k < n; ++k) {
                // The wobble stays between 0.6 and 1.0, giving a seven-lobed ring that never
                // leaves the lon0/lat0 ± radius box stored above. k stops at n - 1, so the first
                // vertex is not repeated at the end.
                const double a = 2 * M_PI * k / n, wobble = 0.8 + 0.2 * std::sin(7 * a);
                sqlite3_bind_int(p, 1, i);
                sqlite3_bind_double(p, 2, lon0 + radius * wobble * std::cos(a));
                sqlite3_bind_double(p, 3, lat0 + radius * wobble * std::sin(a));
                sqlite3_step(p), sqlite3_reset(p);
            }
        }
        // sqlite3_close refuses to close a connection that still has unfinalized statements.
        sqlite3_finalize(o), sqlite3_finalize(r), sqlite3_finalize(p);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return f.string();
    }();
    return path;
}

// The layer is built from *db, so db must stay declared first: members are constructed in order
// and destroyed in reverse.
struct Fixture {
    std::unique_ptr<TXNV_Database> db = TXNV_Database::Create(Library(), "");
    std::unique_ptr<TQVX_PolyLayers> layer = std::make_unique<TQVX_PolyLayers>(*db, 1);
};

// QGuiApplication keeps references to argc and argv, hence the statics, and is constructed before
// the fixture.
Fixture& Shared() {
    static int argc = 1;
    static char name[] = "bench_boundaries";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    static Fixture f;
    return f;
}

void LayerDraw(benchmark::State& state, double halfSpan) {
    Fixture& f = Shared();
    PlainSurface s(View(halfSpan), 1000);
    f.layer->UpdateCache(s.GeoExtent());
    const double a = 2 * halfSpan;
    // Culling is on for the 5-degree view and off for the 40-degree one. The box adds a full span
    // on each side: ±2.5 becomes ±7.5.
    const bool cull = a < 10;
    TMapExtent box = s.GeoExtent();
    box.West -= a, box.East += a, box.South -= a, box.North += a;
    for (auto _ : state) {
        for (auto& o : f.layer->ObjectCache) o->Project(s, cull, box);
        s.Bitmap().fill(0xFFFFFFFF);
        f.layer->Draw(s, s.ClientRect(), s.Bitmap(), false);
        benchmark::ClobberMemory();
    }
}

void BarePolylines(benchmark::State& state, double halfSpan) {
    Fixture& f = Shared();
    PlainSurface s(View(halfSpan), 1000);
    // Both benchmarks share one layer, so each refills the cache before its loop. Centres within
    // ±30 plus the 0.4 radius fit inside ±40.
    f.layer->UpdateCache(View(40));  // every object, for the vertices
    for (auto _ : state) {
        s.Bitmap().fill(0xFFFFFFFF);
        QPainter p(&s.Bitmap());
        p.setPen(QPen(QColor(0, 0x7F, 0), 1));
        for (auto& o : f.layer->ObjectCache) {
            QPolygonF ring;
            ring.reserve(static_cast<qsizetype>(o->Vertices.size()));
            // Vertices hold latitude first, although the table columns were filled longitude
            // first.
            for (const auto& [lat, lon] : o->Vertices) ring << s.LatLonToScreen(lat, lon);
            p.drawPolyline(ring);
        }
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK_CAPTURE(LayerDraw, View40, 20.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BarePolylines, View40, 20.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LayerDraw, View5, 2.5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BarePolylines, View5, 2.5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
