// Two 24-hour 1 Hz series with a 5-minute gap every hour drawn into a
// calculator chart and merged into one table ("Export all..."), beside a
// bare QLineSeries replace of the same points (like for like: the calculator's
// series keeps its points in the very list its line shows, so the two differ
// only by the gap marks the bare list leaves out, 24 points a series), the
// same work written plainly (each point copied as it arrives, gap marks and
// all, then one list a series: a copy the series does not make, so that row's
// anchor does more) and an fprintf loop writing the same rows. The drawing row
// prints a digest of the points the lines show: the output check of a change
// to the series.
#include "CalcForms.h"

#include <QApplication>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

constexpr int kSeconds = 86400;
constexpr double kStart = 796435200;  // 2005-04-02 00:00 GPS, axis seconds

bool InGap(int s, int phase) { return (s + phase) % 3600 >= 3300; }

// The engine's points of one series: values, and a break mark at each gap's start.
qvx::SeriesPoints Points(int phase) {
    qvx::SeriesPoints p;
    bool last = false;
    for (int s = 0; s < kSeconds; ++s) {
        const double x = kStart + s;
        if (InGap(s, phase)) {
            if (last) {
                p.X.push_back(x);
                p.Y.push_back(std::nan(""));
            }
            last = false;
            continue;
        }
        p.X.push_back(x);
        p.Y.push_back(20000000 + 1000 * std::sin(s / 3000.0) + phase);
        last = true;
    }
    return p;
}

const qvx::SeriesPoints& A() {
    static const qvx::SeriesPoints p = Points(0);
    return p;
}
const qvx::SeriesPoints& B() {
    static const qvx::SeriesPoints p = Points(1800);
    return p;
}

struct ChartFixture {
    ChartFixture() {
        chart.addAxis(&x, Qt::AlignBottom);
        chart.addAxis(&y, Qt::AlignLeft);
    }
    ~ChartFixture() {
        chart.removeAxis(&x);
        chart.removeAxis(&y);
    }
    // A bare series of the points on the chart's axes.
    void Show(const QList<QPointF>& points) {
        auto* s = new QLineSeries;
        s->replace(points);
        chart.addSeries(s);
        s->attachAxis(&x);
        s->attachAxis(&y);
    }
    QChart chart;
    QValueAxis x, y;
};

// The engine's points into a series, one call a point as the engine makes them.
void Draw(qvx::TClcSeries& series, const qvx::SeriesPoints& points) {
    series.Reserve(kSeconds);
    for (size_t i = 0; i < points.Size(); ++i) {
        if (points.IsGap(i))
            series.AddNullPoint(points.X[i], 0);
        else
            series.AddPoint(points.X[i], points.Y[i]);
    }
    series.Publish();
}

// FNV-1a over the bytes of the points every line of the series shows.
uint64_t Digest(std::initializer_list<const qvx::TClcSeries*> series) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (const qvx::TClcSeries* s : series)
        for (const QLineSeries* piece : s->Pieces)
            for (const QPointF& p : piece->points()) {
                const double xy[2] = {p.x(), p.y()};
                const auto* bytes = reinterpret_cast<const unsigned char*>(xy);
                for (size_t i = 0; i < sizeof xy; ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
            }
    return h;
}

void BM_DrawCalculatorSeries(benchmark::State& state) {
    ChartFixture f;
    for (auto _ : state) {
        qvx::TClcSeries a(f.chart, f.x, f.y, Qt::red), b(f.chart, f.x, f.y, Qt::blue);
        Draw(a, A());
        Draw(b, B());
        benchmark::DoNotOptimize(a.Pieces.size() + b.Pieces.size());
    }
    qvx::TClcSeries a(f.chart, f.x, f.y, Qt::red), b(f.chart, f.x, f.y, Qt::blue);
    Draw(a, A());
    Draw(b, B());
    std::fprintf(stderr, "CalculatorSeries lines digest %016llx\n", static_cast<unsigned long long>(Digest({&a, &b})));
}
BENCHMARK(BM_DrawCalculatorSeries)->Unit(benchmark::kMillisecond);

void BM_BareLineSeriesReplace(benchmark::State& state) {
    ChartFixture f;
    for (auto _ : state) {
        // The points as any chart receives them, into one list a series.
        for (const qvx::SeriesPoints* points : {&A(), &B()}) {
            QList<QPointF> list;
            list.reserve(static_cast<qsizetype>(points->Size()));
            for (size_t i = 0; i < points->Size(); ++i)
                if (!points->IsGap(i)) list.append(QPointF(points->X[i], points->Y[i]));
            f.Show(list);
        }
        benchmark::DoNotOptimize(f.chart.series().size());
        f.chart.removeAllSeries();
    }
    state.SetLabel("like for like: the points the line shows, without the 24 gap marks a series");
}
BENCHMARK(BM_BareLineSeriesReplace)->Unit(benchmark::kMillisecond);

// Each point copied as it arrives, gap marks included (the line breaks at
// them), then the copies given to the series in one list: a copy of every
// point the calculator's series does not make.
void BM_BareKeptPointsReplace(benchmark::State& state) {
    state.SetLabel("anchor does more: copies every point before the list");
    ChartFixture f;
    for (auto _ : state) {
        for (const qvx::SeriesPoints* points : {&A(), &B()}) {
            std::vector<double> x, y;
            x.reserve(kSeconds);
            y.reserve(kSeconds);
            for (size_t i = 0; i < points->Size(); ++i) {
                x.push_back(points->X[i]);
                y.push_back(points->IsGap(i) ? std::nan("") : points->Y[i]);
            }
            QList<QPointF> list;
            list.reserve(static_cast<qsizetype>(x.size()));
            for (size_t i = 0; i < x.size(); ++i) list.append(QPointF(x[i], y[i]));
            f.Show(list);
        }
        benchmark::DoNotOptimize(f.chart.series().size());
        f.chart.removeAllSeries();
    }
}
BENCHMARK(BM_BareKeptPointsReplace)->Unit(benchmark::kMillisecond);

std::string TempFile(const char* name) {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name;
}

void BM_ExportAll(benchmark::State& state) {
    const std::string path = TempFile("bench_calc_export.txt");
    for (auto _ : state) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        qvx::ExportMerged(out, {&A(), &B()}, ',');
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_ExportAll)->Unit(benchmark::kMillisecond);

// The same rows, as printf writes them with the times already merged.
void BM_FprintfRows(benchmark::State& state) {
    const std::string path = TempFile("bench_calc_fprintf.txt");
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "wb");
        size_t ia = 0, ib = 0;
        const auto& a = A();
        const auto& b = B();
        for (int s = 0; s < kSeconds; ++s) {
            const double t = kStart + s;
            while (ia < a.Size() && (a.IsGap(ia) || a.X[ia] < t)) ++ia;
            while (ib < b.Size() && (b.IsGap(ib) || b.X[ib] < t)) ++ib;
            const bool ha = ia < a.Size() && a.X[ia] == t, hb = ib < b.Size() && b.X[ib] == t;
            if (!ha && !hb) continue;
            std::fprintf(f, "%19.4f,", t);
            if (ha) std::fprintf(f, "%.6f", a.Y[ia]);
            std::fputc(',', f);
            if (hb) std::fprintf(f, "%.6f", b.Y[ib]);
            std::fputs("\r\n", f);
        }
        std::fclose(f);
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_FprintfRows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Every row takes its megabytes from a warm heap: otherwise glibc's moving
    // mmap threshold hands one row fresh pages (a fault every 4 KiB) and the next
    // reused ones, depending on the rows run before it.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
