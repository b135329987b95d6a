// The differences chart of a day of 1 Hz observations of two receivers
// 600 m apart (simulated from the broadcast orbits of 2005 day 92, about
// ten satellites at a time): the observation access's load of the vector
// alone, beside the same load followed by the single-difference series of
// every entry and the fill of the chart with them. MZ_BENCH_HOURS sets the
// span (24 by default). The fill should add at most half the load.
#include "ChartSupport.h"
#include "GnssTestDb.h"
#include "mztest/GnssTestFiles.h"
#include "SimulatedRecordset.h"
#include "core/ProgramDatabase.h"
#include "gnss/Epoch.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"
#include "views/ObsCharts.h"

#include <QApplication>
#include <QChart>
#include <QListWidget>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

using namespace qvx;

namespace {

const gnss::models::GpsTime kStart = EncodeGpsTime(2005, 4, 2, 0, 0, 0);
constexpr double kBase[3] = {-3976219.5082, 3382372.5671, 3652512.9849};

int Hours() {
    const char* h = std::getenv("MZ_BENCH_HOURS");
    return h ? std::max(1, std::atoi(h)) : 24;
}

struct Day {
    Day() {
        static const auto nav = gnsstest::ReadRinex2Nav(gnsstest::TestData("rinex/07590920.05n"), 1, 13);
        TQVX_Ephem w(db.project.get(), nullptr);
        w.PrepareForWrite();
        for (const auto& e : nav) {
            w.Data = e;
            w.WriteRecord();
        }
        w.EndWrite();
        const double rover[3] = {kBase[0] + 500, kBase[1] + 300, kBase[2] - 200};
        common = Simulate(kBase, "B");
        other = Simulate(rover, "R");
        r2 = std::make_unique<TQVX_Recordset>(db.project.get(), db.param.get());
        r2->LoadByID(common);
        r1 = std::make_unique<TQVX_Recordset>(db.project.get(), db.param.get());
        r1->LoadByID(other);
        vector = std::make_unique<TQVX_Vector>(db.project.get());
        vector->Rec1 = r1.get();
        vector->Rec2 = r2.get();
        vector->GPSTimeBeg = kStart;
        vector->GPSTimeEnd = kStart + (Hours() * 3600 - 1) * gnss::models::kTicksPerSecond;
    }
    // Two-hour pieces (the simulation's orbit window), joined into one record set.
    int32_t Simulate(const double (&p)[3], const std::string& name) {
        int32_t first = 0;
        for (int h = 0; h < Hours(); h += 2) {
            const int n = std::min(2, Hours() - h) * 3600;
            const int32_t rec =
                simtest::SimulateRecordset(db, p, kStart + int64_t{h} * 3600 * gnss::models::kTicksPerSecond, 1, n, -1, name);
            if (first == 0)
                first = rec;
            else
                db.project->ExecuteBound("UPDATE Epochs SET RecID = ? WHERE RecID = ?", {first, rec});
        }
        db.project->ExecuteBound("UPDATE Recordset SET GPSTimeEnd = ? WHERE RecID = ?",
                                 {dao::Currency{kStart + (Hours() * 3600 - 1) * gnss::models::kTicksPerSecond}, first});
        return first;
    }
    GnssTestDb db;
    int32_t common = 0, other = 0;
    std::unique_ptr<TQVX_Recordset> r1, r2;
    std::unique_ptr<TQVX_Vector> vector;
    RSEChartSettings settings;
};

Day& TheDay() {
    static Day day;
    return day;
}

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_differences";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

std::unique_ptr<TQVX_SE_Data> Load(Day& d) {
    auto data = TQVX_SE_Data::CreateForVector(d.db.project.get(), d.db.param.get(), &d.settings, d.vector.get());
    data->LoadVectors({d.vector.get()});
    return data;
}

void BM_AccessLoad(benchmark::State& state) {
    Day& d = TheDay();
    size_t records = 0;
    for (auto _ : state) {
        auto data = Load(d);
        records = 0;
        for (const auto& e : data->Sessions.front()) records += e.size();
        benchmark::DoNotOptimize(records);
    }
    state.counters["sd_records"] = static_cast<double>(records);
}

void BM_LoadAndFillChart(benchmark::State& state) {
    App();
    Day& d = TheDay();
    QChart chart;
    QListWidget list;
    size_t points = 0;
    for (auto _ : state) {
        auto data = Load(d);
        // The window draws "L1" first; the fill of that one entry is the user's wait.
        const RObsSeriesList series = SingleDifferenceSeries(*data, 0);
        std::vector<const RObsSeries*> shown;
        points = 0;
        for (const RObsSeries& s : series) {
            shown.push_back(&s);
            points += s.Points.size();
        }
        FillPointSeriesChart(chart, list, shown, {}, 0, "GPS time", "Value, m", 5, QScatterSeries::MarkerShapeRotatedRectangle);
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = static_cast<double>(points);
}

}  // namespace

BENCHMARK(BM_AccessLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadAndFillChart)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
