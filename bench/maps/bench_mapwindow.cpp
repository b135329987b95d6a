// One RenderLayers of a dynamic layer of 1,000,000 points into a 1920 x 1080
// map, and one rectangle selection over it, beside a bare loop that projects
// the same points through the same map-drawing projection and linear
// transform, draws the same symbol with QPainter and tests the rectangle;
// and the same render of a view that shows 1% of the points.
#include "MapFreeForm.h"
#include "core/GeoRoutines.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

#include <memory>
#include <random>

using namespace qvx;

namespace {

constexpr int kPoints = 1'000'000;

struct Scene {
    TQVX_MapCoordSys projection;
    std::unique_ptr<TQVX_MapFreeForm> map;
    std::unique_ptr<TQVX_ObjectListNew> layer;
    std::vector<std::pair<double, double>> latlon;
    QImage symbol;

    Scene() {
        projection.SetOrigin(48.0, 11.0);
        map = std::make_unique<TQVX_MapFreeForm>(nullptr, &projection);
        map->ScaleBarOn = false;
        map->Map1->setFixedSize(1920, 1080);
        map->show();
        QApplication::processEvents();
        layer = std::make_unique<TQVX_ObjectListNew>(nullptr, nullptr, "Bench");
        layer->OwnStyle = std::make_unique<TXNV_LayerProps>("Bench");
        layer->Style = layer->OwnStyle.get();
        symbol = QImage(7, 7, QImage::Format_ARGB32);
        symbol.fill(0xFFD02020);
        layer->Style->Symbol = symbol;
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> lat(47.9, 48.1), lon(10.85, 11.15);
        latlon.reserve(kPoints);
        for (int i = 0; i < kPoints; ++i) {
            const double la = lat(rng), lo = lon(rng);
            latlon.emplace_back(la, lo);
            Vec3 v{};
            BLHToXYZ(la, lo, 0, &kWGS84, v[0], v[1], v[2]);
            layer->AddPoint({}, v[0], v[1], v[2], false);
        }
        layer->Recalculate();
        map->AddLayer(std::make_unique<TQVX_DynamicMapLayer>(layer.get()), -1, true);
        map->ActiveLayer = map->LayerAt(0);
        map->ProjectOpened();
        WholeView();
    }
    void WholeView() { map->SetGeoExtent({true, false, 10.85, 11.15, 47.9, 48.1}); }
    // A tenth of the width and of the height: 1% of the points.
    void SmallView() { map->SetGeoExtent({true, false, 10.985, 11.015, 47.99, 48.01}); }
};

// The bare projection: map-drawing plane, then the view's linear transform.
QPointF BarePixel(const Scene& s, const TMapExtent& p, double scale, double lat, double lon) {
    double n, e;
    s.projection.ToMap(lat, lon, n, e);
    return {(e - p.West) / scale, 1080 - (n - p.South) / scale};
}

Scene& TheScene() {
    static Scene s;
    return s;
}

void BM_RenderLayers(benchmark::State& state) {
    Scene& s = TheScene();
    s.WholeView();
    for (auto _ : state) s.map->RenderLayers();
}
BENCHMARK(BM_RenderLayers)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RenderLayersOnePercent(benchmark::State& state) {
    Scene& s = TheScene();
    s.SmallView();
    for (auto _ : state) s.map->RenderLayers();
    s.WholeView();
}
BENCHMARK(BM_RenderLayersOnePercent)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SelectRectangle(benchmark::State& state) {
    Scene& s = TheScene();
    s.WholeView();
    s.map->RenderLayers();
    // The selection pass itself; the window then renders again, which
    // BM_RenderLayers measures.
    const QRect r(400, 200, 1100, 700);
    TQVX_MapLayer* layer = s.map->LayerAt(0);
    for (auto _ : state) {
        layer->SelectInRect(*s.map, r, false, false);
        state.PauseTiming();
        s.map->ClearGISSelection();  // the next pass selects anew
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SelectRectangle)->Unit(benchmark::kMillisecond)->Iterations(5);

// The bare loop: projection, linear transform, QPainter and the rectangle test.
void BM_BareDraw(benchmark::State& state) {
    Scene& s = TheScene();
    s.WholeView();
    const TMapExtent p = s.map->GetPlaneExtent();
    const double scale = s.map->View().Scale();
    QImage bmp(1920, 1080, QImage::Format_ARGB32);
    for (auto _ : state) {
        bmp.fill(0x00FFFFFFu);
        QPainter painter(&bmp);
        for (const auto& [la, lo] : s.latlon) painter.drawImage(BarePixel(s, p, scale, la, lo) - QPointF(3.5, 3.5), s.symbol);
    }
}
BENCHMARK(BM_BareDraw)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BareSelect(benchmark::State& state) {
    Scene& s = TheScene();
    s.WholeView();
    const TMapExtent p = s.map->GetPlaneExtent();
    const double scale = s.map->View().Scale();
    const QRect r(400, 200, 1100, 700);
    std::vector<char> selected(s.latlon.size());
    for (auto _ : state) {
        size_t i = 0;
        for (const auto& [la, lo] : s.latlon) {
            const QPointF q = BarePixel(s, p, scale, la, lo);
            selected[i++] = r.left() <= q.x() && q.x() < r.left() + r.width() && r.top() <= q.y() && q.y() < r.top() + r.height();
        }
        benchmark::DoNotOptimize(selected.data());
    }
}
BENCHMARK(BM_BareSelect)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TheScene().map.reset();
    return 0;
}
