// One point a call, as the flat interface converts: geodetic to earth-centred
// on WGS 84 and a seven-parameter (position-vector, exact rotations) datum
// shift wrapped in geodetic models, through chains read from TRANSFORM_LIST
// text, beside PROJ's proj_trans on the same points and operations.
#include <benchmark/benchmark.h>
#include <proj.h>

#include <charconv>
#include <random>
#include <string>
#include <vector>

#include "TransformListReader.h"

namespace {
// Times two conversions, each once through a chain built from XML text and once through PROJ, so
// the results can be read in pairs. Both runners share one point array and set up their operation
// before the timed loop; each iteration then converts the whole array, one call a point. The small
// functions at the end of the namespace only choose the runner and the definition.
constexpr int kPoints = 1000000;
// Radians in one arc second: pi / (180 * 3600).
constexpr double kSec = 3.14159265358979323846 / 648000;

struct Point {
    double lat, lon, h;
};

// Built on the first call and then shared, so generation stays outside the timed loops and both
// sides convert the same values. The limits of 1.5 and 3.1 radians, about 86 and 178 degrees, keep
// clear of the poles and the 180-degree meridian.
const std::vector<Point>& points() {
    static const std::vector<Point> p = [] {
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> lat(-1.5, 1.5), lon(-3.1, 3.1), h(-100, 3000);
        std::vector<Point> v(kPoints);
        for (auto& q : v) q = {lat(rng), lon(rng), h(rng)};
        return v;
    }();
    return p;
}

const char* kCart =
    "<TRANSFORM_LIST><TRANSFORM><MDL_GEODETIC PAR_SEMI_MAJOR_AXIS=\"6378137\" "
    "PAR_FLATTENING=\"0.00335281066474748\" PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE=\"0\" "
    "forward=\"false\"/></TRANSFORM></TRANSFORM_LIST>";

std::string helmertList() {
    auto n = [](double v) {
        char buffer[32];
        // to_chars writes no terminator, so the string must end at the returned ptr. Its shortest
        // form reads back as the same double.
        return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
    };
    return "<TRANSFORM_LIST><TRANSFORM><MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION "
           "PAR_X_AXIS_TRANSLATION=\"-87\" PAR_Y_AXIS_TRANSLATION=\"-98\" PAR_Z_AXIS_TRANSLATION=\"-121\" "
           "PAR_X_AXIS_ROTATION=\"" +
           n(0.5 * kSec) + "\" PAR_Y_AXIS_ROTATION=\"" + n(-0.2 * kSec) + "\" PAR_Z_AXIS_ROTATION=\"" + n(1.1 * kSec) +
           "\" PAR_SCALE_DIFFERENCE=\"-6e-7\" "
           "PAR_SEMI_MAJOR_AXIS_SOURCE=\"6378388\" PAR_FLATTENING_SOURCE=\"" +
           n(1 / 297.0) +
           "\" PAR_SEMI_MAJOR_AXIS_TARGET=\"6378137\" PAR_FLATTENING_TARGET=\"0.00335281066474748\" "
           "forward=\"true\"/></TRANSFORM></TRANSFORM_LIST>";
}

const char* kProjHelmert =
    "+proj=pipeline +step +proj=cart +ellps=intl +step +proj=helmert +exact "
    "+convention=position_vector +x=-87 +y=-98 +z=-121 +rx=0.5 +ry=-0.2 +rz=1.1 +s=-0.6 "
    "+step +inv +proj=cart +ellps=WGS84";

void runChain(benchmark::State& state, const std::string& text) {
    auto chain = SpacialReferencing::readTransformList(text);
    const auto& p = points();
    for (auto _ : state) {
        double sum = 0;
        for (const auto& q : p) {
            double x, y, z;
            chain->forward(q.lat, q.lon, q.h, &x, &y, &z);
            sum += x + y + z;
        }
        // Consuming the sum keeps the compiler from dropping the conversions whose outputs feed
        // it.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void runProj(benchmark::State& state, const char* definition) {
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* op = proj_create(ctx, definition);
    const auto& p = points();
    for (auto _ : state) {
        double sum = 0;
        for (const auto& q : p) {
            // Longitude goes first here, whereas the chain takes latitude first.
            const PJ_COORD out = proj_trans(op, PJ_FWD, proj_coord(q.lon, q.lat, q.h, 0));
            sum += out.v[0] + out.v[1] + out.v[2];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    proj_destroy(op);
    proj_context_destroy(ctx);
}

void GeodeticToEcef_crsmath(benchmark::State& s) { runChain(s, kCart); }
void GeodeticToEcef_proj(benchmark::State& s) { runProj(s, "+proj=cart +ellps=WGS84"); }
void Helmert7_crsmath(benchmark::State& s) { runChain(s, helmertList()); }
void Helmert7_proj(benchmark::State& s) { runProj(s, kProjHelmert); }
}  // namespace

BENCHMARK(GeodeticToEcef_crsmath)->Unit(benchmark::kMillisecond);
BENCHMARK(GeodeticToEcef_proj)->Unit(benchmark::kMillisecond);
BENCHMARK(Helmert7_crsmath)->Unit(benchmark::kMillisecond);
BENCHMARK(Helmert7_proj)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
