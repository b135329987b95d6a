// A 10,000 x 10,000 picture on four control points drawn into a 1920 x 1080
// view by the raster layer (fit, cull, warp with opacity), beside a bare
// QPainter drawImage of the same picture with the same transformation and
// smooth filtering: the anchor. The layer warps straight into the view, so
// its extra memory is bounded by nothing of the picture's size.
#include "gisformats/TabFileManager.h"

#include "../../desktop/gisformats/tests/RasterSurface.h"

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

using namespace qvx;

struct Scene {
    Scene() : view(1920, 1080, 10.0, 50.0, 10.4, 50.2) {
        layer.Image = QImage(10000, 10000, QImage::Format_ARGB32_Premultiplied);
        // Stripes, so that the filter has something to mix.
        for (int y = 0; y < layer.Image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(layer.Image.scanLine(y));
            for (int x = 0; x < layer.Image.width(); ++x) line[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
        }
        layer.ImageWidth = layer.ImageHeight = 10000;
        // A slightly rotated placement covering most of the view.
        const auto geo = [&](double x, double y) { return view.ScreenToLatLon(x, y); };
        const QPointF a = geo(100, 60), b = geo(1800, 90), c = geo(1770, 1020), d = geo(80, 1000);
        layer.AddControlPoint(0, 0, 0, a.x(), a.y());
        layer.AddControlPoint(1, 10000, 0, b.x(), b.y());
        layer.AddControlPoint(2, 10000, 10000, c.x(), c.y());
        layer.AddControlPoint(3, 0, 10000, d.x(), d.y());
        layer.Opacity = 200;
        layer.FitScreen(view);
    }
    test::LinearSurface view;
    TQVX_TabFileManager layer;
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void LayerDraw(benchmark::State& state) {
    Scene& s = TheScene();
    QImage& target = s.view.Bitmap();
    for (auto _ : state) {
        target.fill(0x00FFFFFFu);
        s.layer.DrawRaster(s.view, target, false);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(LayerDraw)->Unit(benchmark::kMillisecond);

void BareDrawImage(benchmark::State& state) {
    Scene& s = TheScene();
    QImage& target = s.view.Bitmap();
    const QTransform t = s.layer.ScreenFit.Transform();
    for (auto _ : state) {
        target.fill(0x00FFFFFFu);
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.setOpacity(200 / 255.0);
        p.setTransform(t);
        p.drawImage(QPointF(0, 0), s.layer.Image);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BareDrawImage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
