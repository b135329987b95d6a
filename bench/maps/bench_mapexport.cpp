// The shapefile writer of the map exports on 1,000,000 Earth-centred points
// with attributes (name, comment, code) into UTM zone 33N, beside GDAL's
// ogr2ogr -f "ESRI Shapefile" -s_srs EPSG:4978 -t_srs EPSG:32633 on a CSV of
// the same points, in the same run. The UTM conversion is PROJ's, as in the
// program's coordinate library; what is measured is the writer around it.
// That anchor is a floor: its table has the CSV's four text columns of 80
// characters where ours has seven of 254 (a third of the bytes). The
// like-for-like anchor gives ogr2ogr the same seven columns of 254 through
// a .csvt beside a CSV that holds them. Then the MapInfo table of the same
// points in WGS 84 (as the field export writes it) beside GDAL's own table
// of them (ogr2ogr of a CSV with the same eight columns into the same
// bounds; a floor for the writing: its points carry no style for the
// driver to parse, where each of ours has a symbol), and both tables read
// whole by ogrinfo in turns: the reading ratio is like for like.
#include "core/GeoRoutines.h"
#include "maps/Exports.h"
#include "project/MapServices.h"

#include <benchmark/benchmark.h>
#include <proj.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kPoints = 1000000;

class Utm33 : public qvx::TQVX_DisplayCoordSys {
public:
    Utm33() {
        ctx_ = proj_context_create();
        PJ* raw = proj_create_crs_to_crs(ctx_, "EPSG:4978", "EPSG:32633", nullptr);
        pj_ = proj_normalize_for_visualization(ctx_, raw);
        proj_destroy(raw);
    }
    ~Utm33() override {
        proj_destroy(pj_);
        proj_context_destroy(ctx_);
    }
    qvx::Vec3 FromXYZ(double x, double y, double z) const override {
        const PJ_COORD c = proj_trans(pj_, PJ_FWD, proj_coord(x, y, z, 0));
        return {c.xyz.y, c.xyz.x, c.xyz.z};
    }
    char Kind() const override { return 'P'; }

private:
    PJ_CONTEXT* ctx_;
    PJ* pj_;
};

struct Sample {
    std::vector<qvx::Vec3> xyz;
    std::vector<std::string> names;
    qvx::ARFieldNameAndValue attributes;
    fs::path dir;
    std::string csv, wideCsv, tabCsv;
    // The folder (some 3 GB of files) goes with the program, unless
    // BENCH_MAPEXPORT_KEEP is set (to compare the files of two builds).
    ~Sample() {
        std::error_code ec;
        if (!dir.empty() && !std::getenv("BENCH_MAPEXPORT_KEEP")) fs::remove_all(dir, ec);
    }
};

const Sample& sample() {
    static Sample s;
    if (s.xyz.empty()) {
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> la(48, 56), lo(12.5, 17.5), h(0, 800);
        s.dir = fs::temp_directory_path() / ("bench_mapexport_" + std::to_string(::getpid()));
        fs::create_directories(s.dir);
        s.csv = (s.dir / "points.csv").string();
        s.wideCsv = (s.dir / "wide.csv").string();
        s.tabCsv = (s.dir / "tab.csv").string();
        std::ofstream out(s.csv), wide(s.wideCsv), tab(s.tabCsv);
        out << "X,Y,Z,ID,Caption,Comment,Code\n";
        wide << "X,Y,Z,ID,Caption,Comment,CommentData,RecognizeText,CodeNum,Code\n";
        std::ofstream((s.dir / "wide.csvt").string()) << "Real,Real,Real,String(254),String(254),String(254),String(254),"
                                                         "String(254),String(254),String(254)\n";
        tab << "X,Y,Z,ID,Caption,Comment,CommentData,RecognizeText,Time,CodeNum,Code\n";
        std::ofstream((s.dir / "tab.csvt").string()) << "Real,Real,Real,String(254),String(254),String(254),String(254),"
                                                        "String(254),String(254),String(254),String(254)\n";
        out.precision(15);
        wide.precision(15);
        tab.precision(15);
        s.attributes = {{"GeodeticType", qvx::TAttributeValue{std::string("kerb stone")}},
                        {"Code", qvx::TAttributeValue{std::string("KS1")}}};
        for (std::size_t i = 0; i < kPoints; ++i) {
            qvx::Vec3 v;
            qvx::BLHToXYZ(la(random), lo(random), h(random), nullptr, v[0], v[1], v[2]);
            s.xyz.push_back(v);
            s.names.push_back("P" + std::to_string(i + 1));
            out << v[0] << ',' << v[1] << ',' << v[2] << ',' << i + 1 << ',' << s.names.back() << ",kerb stone,KS1\n";
            wide << v[0] << ',' << v[1] << ',' << v[2] << ',' << i + 1 << ',' << s.names.back() << ",kerb stone,,,,KS1\n";
            tab << v[0] << ',' << v[1] << ',' << v[2] << ',' << i + 1 << ',' << s.names.back() << ",kerb stone,,,,,KS1\n";
        }
    }
    return s;
}

void BM_ExportShapePoints(benchmark::State& state) {
    const Sample& s = sample();
    Utm33 utm;
    for (auto _ : state) {
        qvx::RSHPHandls h((s.dir / "ours").string());
        h.Coords = {&utm, false, false};
        qvx::TExportShape shape;
        shape.Kind = 0;
        shape.Attributes = &s.attributes;
        shape.Vertices.resize(1);
        for (std::size_t i = 0; i < kPoints; ++i) {
            shape.ID = static_cast<int32_t>(i + 1);
            shape.Name = s.names[i];
            shape.Vertices[0] = h.Coords.Convert(s.xyz[i][0], s.xyz[i][1], s.xyz[i][2]);
            h.Write(shape);
        }
        h.Close();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
}

// ogr2ogr of the CSV into a shapefile; wide takes the CSV of seven text columns of 254.
void Ogr2ogr(benchmark::State& state, bool wide) {
    const Sample& s = sample();
    const std::string out = (s.dir / (wide ? "ogrwide.shp" : "ogr.shp")).string();
    for (auto _ : state) {
        fs::remove(out);
        const std::string cmd =
            "ogr2ogr -f \"ESRI Shapefile\" -s_srs EPSG:4978 -t_srs EPSG:32633 -oo X_POSSIBLE_NAMES=X "
            "-oo Y_POSSIBLE_NAMES=Y -oo Z_POSSIBLE_NAMES=Z -oo KEEP_GEOM_COLUMNS=NO -overwrite '" +
            out + "' '" + (wide ? s.wideCsv : s.csv) + "' 2>&1";
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("ogr2ogr failed");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
}

// A floor: four text columns of 80 characters.
void BM_Ogr2ogrCsvToShape_Floor(benchmark::State& state) { Ogr2ogr(state, false); }
// Like for like: the same seven text columns of 254 as ours.
void BM_Ogr2ogrCsvToShape_SameColumns(benchmark::State& state) { Ogr2ogr(state, true); }

// The MapInfo table of the same points in WGS 84 degrees as the field
// export writes it (its eight text columns of 254, a symbol a point, the
// bounds of the points with a tenth of margin), beside GDAL's own table of
// them: ogr2ogr of a CSV of the same points with the same columns into
// the same bounds. Then both tables read by ogrinfo (every feature, as a
// reader of the whole table does), in turns.
constexpr const char* kTabBounds = "BOUNDS=12.000000000,47.200000000,18.000000000,56.800000000";

void BM_ExportTabPoints(benchmark::State& state) {
    const Sample& s = sample();
    qvx::TXNV_LayerProps style;
    for (auto _ : state) {
        qvx::RTABHandls h((s.dir / "ours").string(), "tab", true, {12.5, 48, 17.5, 56});
        qvx::TExportShape shape;
        shape.Kind = 0;
        shape.Attributes = &s.attributes;
        shape.Style = &style;
        shape.Vertices.resize(1);
        for (std::size_t i = 0; i < kPoints; ++i) {
            shape.ID = static_cast<int32_t>(i + 1);
            shape.Name = s.names[i];
            shape.Vertices[0] = h.Coords.Convert(s.xyz[i][0], s.xyz[i][1], s.xyz[i][2]);
            h.Write(shape);
        }
        h.Close();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
}

// The CPU seconds of the children waited for so far (ogr2ogr, ogrinfo).
double ChildCpu() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// A command's wall time through the clock; its CPU (the child's) as a counter.
void TimedCommand(benchmark::State& state, const std::string& cmd, const char* failure) {
    double cpu = 0;
    for (auto _ : state) {
        const double before = ChildCpu();
        if (std::system(cmd.c_str()) != 0) state.SkipWithError(failure);
        cpu += ChildCpu() - before;
    }
    state.counters["child_cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

void BM_Ogr2ogrCsvToTab(benchmark::State& state) {
    state.SetLabel("floor: no style a point for the driver to parse");
    const Sample& s = sample();
    const std::string out = (s.dir / "gdal.tab").string();
    TimedCommand(state,
                 "ogr2ogr -f \"MapInfo File\" -s_srs EPSG:4978 -t_srs EPSG:4326 -oo X_POSSIBLE_NAMES=X -oo Y_POSSIBLE_NAMES=Y "
                 "-oo Z_POSSIBLE_NAMES=Z -oo KEEP_GEOM_COLUMNS=NO -lco " +
                     std::string(kTabBounds) + " -overwrite '" + out + "' '" + s.tabCsv + "' > /dev/null 2>&1",
                 "ogr2ogr failed");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// ogrinfo over every feature of our table and of GDAL's, in turns (the one
// read first changing from round to round); the medians of wall and CPU
// time of each, and the ratios GDAL's / ours (1 or more: ours reads as fast).
void BM_OgrinfoReadsTabs(benchmark::State& state) {
    const Sample& s = sample();
    const auto read = [&](const char* name, std::vector<double>& wall, std::vector<double>& cpu) {
        const std::string cmd = "ogrinfo -ro -al -q '" + (s.dir / name).string() + "' > /dev/null 2>&1";
        const auto start = std::chrono::steady_clock::now();
        const double before = ChildCpu();
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("ogrinfo failed");
        cpu.push_back(ChildCpu() - before);
        wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    };
    std::vector<double> oursWall, oursCpu, gdalWall, gdalCpu;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            if (round % 2 == 0) read("ours.tab", oursWall, oursCpu);
            read("gdal.tab", gdalWall, gdalCpu);
            if (round % 2 == 1) read("ours.tab", oursWall, oursCpu);
        }
    }
    state.counters["ours_s"] = Median(oursWall);
    state.counters["gdal_s"] = Median(gdalWall);
    state.counters["ratio_wall"] = Median(gdalWall) / Median(oursWall);
    state.counters["ratio_cpu"] = Median(gdalCpu) / Median(oursCpu);
}

}  // namespace

BENCHMARK(BM_ExportShapePoints)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Ogr2ogrCsvToShape_Floor)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Ogr2ogrCsvToShape_SameColumns)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExportTabPoints)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Ogr2ogrCsvToTab)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OgrinfoReadsTabs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_MAIN();
