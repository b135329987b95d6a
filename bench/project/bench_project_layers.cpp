// The map's screen, drawing and label passes over 20,000 static vectors and
// 2,000 labelled sites on a 1920×1080 image, beside a bare QPainter loop
// that projects and draws the same segments and texts each frame (a floor: it
// draws repeated segments the map skips) and that loop skipping them through
// a plain hash. Run with QT_QPA_PLATFORM=offscreen.
#include "project/Line.h"
#include "project/ObjectList.h"
#include "project/Vector.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <memory>
#include <random>
#include <unordered_map>

using namespace qvx;

namespace {

struct Scene {
    Scene() {
        for (int k = 0; k < 12; ++k) {
            lists[static_cast<size_t>(k)] = TQVX_ObjectList::CreateForKind(k, nullptr);
            ProjectContext().Layers[static_cast<size_t>(k)] = lists[static_cast<size_t>(k)].get();
        }
        std::mt19937 gen(7);
        std::uniform_real_distribution<double> lat(46.9, 47.5), lon(7.9, 8.9), step(-0.01, 0.01);
        const auto xyz = [](double la, double lo) {
            double x, y, z;
            BLHToXYZ(la, lo, 500, &kWGS84, x, y, z);
            return std::array<double, 3>{x, y, z};
        };
        TQVX_ObjectList& sites = *lists[okSite];
        sites.Style->LabelVisible = true;
        for (int i = 0; i < 2000; ++i) {
            auto s = std::make_unique<TQVX_Site>(nullptr);
            const auto p = xyz(lat(gen), lon(gen));
            s->X = p[0], s->Y = p[1], s->Z = p[2];
            s->SiteName = "SITE" + std::to_string(i);
            s->ID = i + 1;
            sites.AddFeature(std::move(s));
        }
        TQVX_ObjectList& vectors = *lists[okVector];
        vectors.Style->LineWidth = 1;
        for (int i = 0; i < 20000; ++i) {
            auto v = std::make_unique<TQVX_Vector>(nullptr);
            const double la = lat(gen), lo = lon(gen);
            const auto a = xyz(la, lo), b = xyz(la + step(gen), lo + step(gen));
            v->SetVertex(0, a[0], a[1], a[2], 0);
            v->SetVertex(1, b[0], b[1], b[2], 0);
            v->ID = i + 1;
            vectors.AddFeature(std::move(v));
        }
    }
    std::array<std::unique_ptr<TQVX_ObjectList>, 12> lists;
};

Scene& TheScene() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    static Scene scene;
    return scene;
}

// FNV-1a over the frame's pixels.
uint64_t Digest(const QImage& img) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (int y = 0; y < img.height(); ++y) {
        const uchar* line = img.constScanLine(y);
        for (qsizetype i = 0; i < img.bytesPerLine(); ++i) h = (h ^ line[i]) * 0x100000001B3ull;
    }
    return h;
}

void BM_ObjectLayers(benchmark::State& state) {
    Scene& scene = TheScene();
    QImage img(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    TQVX_GeographicView view(img.rect(), 7.9, 46.9, 8.9, 47.5);
    for (auto _ : state) {
        img.fill(Qt::white);
        ProjectContext().Labels.Clear();
        QPainter p(&img);
        for (int k : {okVector, okSite}) {
            TQVX_ObjectList& l = *scene.lists[static_cast<size_t>(k)];
            l.CalcScreenPositions(view);
            if (k == okSite)
                for (int i = 0; i < l.Count(); ++i) l.Items(i)->UpdateLabel(*l.Style);
            l.DrawPass(img.rect(), p, false);
            l.LabelPass(p, false);
        }
    }
    std::fprintf(stderr, "ObjectLayers frame digest %016llx\n", static_cast<unsigned long long>(Digest(img)));
}
BENCHMARK(BM_ObjectLayers)->Unit(benchmark::kMillisecond);

// The anchors: the same segments and texts straight through QPainter, each
// frame projected into the view as the program's passes do (sites from their
// earth-centred coordinates, vectors from their geodetic ends). The floor
// draws every segment; the like-for-like one skips a segment whose four ends
// lie within half a pixel of one drawn before, as the map's passes do,
// through a plain hash of the pixels of the segments' first ends.
void BarePainter(benchmark::State& state, bool skipRepeats) {
    Scene& scene = TheScene();
    QImage img(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    TQVX_GeographicView view(img.rect(), 7.9, 46.9, 8.9, 47.5);
    TQVX_ObjectList& vectors = *scene.lists[okVector];
    TQVX_ObjectList& sites = *scene.lists[okSite];
    const auto cell = [](double x, double y) {
        return (static_cast<int64_t>(std::floor(x)) << 32) ^ (static_cast<int64_t>(std::floor(y)) & 0xFFFFFFFF);
    };
    for (auto _ : state) {
        img.fill(Qt::white);
        QPainter p(&img);
        p.setPen(QPen(Qt::gray, 1));
        std::unordered_multimap<int64_t, QLineF> drawn;
        if (skipRepeats) drawn.reserve(static_cast<size_t>(vectors.Count()));
        for (int i = 0; i < vectors.Count(); ++i) {
            const auto* v = static_cast<const TQVX_Vector*>(vectors.Items(i));
            const QLineF line(view.LonLatToScreen(v->Points[0].Longitude, v->Points[0].Latitude),
                              view.LonLatToScreen(v->Points[1].Longitude, v->Points[1].Latitude));
            if (skipRepeats) {
                bool repeats = false;
                for (int dx = 0; dx <= 1 && !repeats; ++dx)
                    for (int dy = 0; dy <= 1 && !repeats; ++dy) {
                        const auto [from, to] = drawn.equal_range(cell(line.x1() - 0.5 + dx, line.y1() - 0.5 + dy));
                        for (auto it = from; it != to && !repeats; ++it)
                            repeats =
                                std::fabs(it->second.x1() - line.x1()) < 0.5 && std::fabs(it->second.y1() - line.y1()) < 0.5 &&
                                std::fabs(it->second.x2() - line.x2()) < 0.5 && std::fabs(it->second.y2() - line.y2()) < 0.5;
                    }
                if (repeats) continue;
                drawn.emplace(cell(line.x1(), line.y1()), line);
            }
            p.drawLine(line);
        }
        p.setPen(Qt::black);
        for (int i = 0; i < sites.Count(); ++i) {
            const auto* s = static_cast<const TQVX_Site*>(sites.Items(i));
            double lat, lon, h;
            s->LonLat(lon, lat, h);
            p.drawText(view.LonLatToScreen(lon, lat), QString::fromStdString(s->SiteName));
        }
    }
    if (!skipRepeats) state.SetLabel("floor: draws every segment, the map skips one repeating a segment drawn before");
}

void BM_BarePainter(benchmark::State& state) { BarePainter(state, false); }
BENCHMARK(BM_BarePainter)->Unit(benchmark::kMillisecond);

void BM_BarePainterSkippingRepeats(benchmark::State& state) { BarePainter(state, true); }
BENCHMARK(BM_BarePainterSkippingRepeats)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
