// Point containment and distance against a 10,000-edge concave polygon, for
// the plane-geometry polygon and for GEOS on the same unprepared polygon.
// Each iteration takes the next of 100,000 random points in the polygon's box.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "GeometryFixtures.h"
#include "GeosOracle.h"

namespace {

constexpr int kEdges = 10000;
constexpr int kPoints = 100000;

// Members are destroyed in reverse order, so the GEOS geometries go before geos, whose context
// made them; keep geos declared ahead of them.
struct Scene {
    std::vector<C2DPoint> vertices;
    std::vector<C2DPoint> points;
    std::unique_ptr<C2DPolygon> polygon;
    GeosOracle geos;
    GeosOracle::Geom geosPolygon{nullptr, {nullptr}};
    std::vector<GeosOracle::Geom> geosPoints;

    Scene() {
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> u(0, 1);
        for (int k = 0; k < kEdges; ++k) {
            // Vertex k stays in the first 0.8 of its own slot of 1/10,000 turn (0.036 degrees):
            // vertex 0 falls between 0 and 0.8 slots, vertex 1 between 1 and 1.8. The angles thus
            // strictly increase, and the ring cannot cross itself however much the radii jump.
            const double a = 2 * std::numbers::pi * (k + 0.8 * u(rng)) / kEdges;
            const double r = 1000 + 500 * u(rng);  // concave: a radius a vertex
            vertices.emplace_back(r * std::cos(a), r * std::sin(a));
        }
        polygon = MakePolygon(vertices);
        geosPolygon = geos.Polygon(vertices);
        for (int k = 0; k < kPoints; ++k) {
            // Each coordinate runs from -1500 to 1500, the largest radius, so the box corners give
            // points outside and the middle points inside. Both libraries hold the same point at
            // the same index.
            points.emplace_back(3000 * u(rng) - 1500, 3000 * u(rng) - 1500);
            geosPoints.push_back(geos.Point(points.back()));
        }
    }
};

// Built on the first call, which each benchmark makes before its timed loop, and then shared.
Scene& TheScene() {
    static Scene scene;
    return scene;
}

void BM_ContainsC2D(benchmark::State& state) {
    Scene& s = TheScene();
    std::size_t k = 0, inside = 0;
    for (auto _ : state) {
        inside += s.polygon->Contains(s.points[k]);
        k = (k + 1) % kPoints;
    }
    benchmark::DoNotOptimize(inside);
    state.SetItemsProcessed(state.iterations());
}

void BM_ContainsGEOS(benchmark::State& state) {
    Scene& s = TheScene();
    std::size_t k = 0, inside = 0;
    for (auto _ : state) {
        // GEOSContains_r returns 2 on an exception, so the test against 1 keeps an error out of
        // the count.
        inside += GEOSContains_r(s.geos.ctx(), s.geosPolygon.get(), s.geosPoints[k].get()) == 1;
        k = (k + 1) % kPoints;
    }
    benchmark::DoNotOptimize(inside);
    state.SetItemsProcessed(state.iterations());
}

void BM_DistanceC2D(benchmark::State& state) {
    Scene& s = TheScene();
    std::size_t k = 0;
    double sum = 0;
    for (auto _ : state) {
        sum += s.polygon->Distance(s.points[k]);
        k = (k + 1) % kPoints;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

void BM_DistanceGEOS(benchmark::State& state) {
    Scene& s = TheScene();
    std::size_t k = 0;
    double sum = 0;
    for (auto _ : state) {
        double d = 0;
        // GEOS measures to the filled area, so a point inside adds 0.
        GEOSDistance_r(s.geos.ctx(), s.geosPolygon.get(), s.geosPoints[k].get(), &d);
        sum += d;
        k = (k + 1) % kPoints;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_ContainsC2D);
BENCHMARK(BM_ContainsGEOS);
BENCHMARK(BM_DistanceC2D);
BENCHMARK(BM_DistanceGEOS);
BENCHMARK_MAIN();
