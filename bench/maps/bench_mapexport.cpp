// The shapefile writer of the map exports on 1,000,000 Earth-centred points
// with attributes (name, comment, code) into UTM zone 33N, beside GDAL's
// ogr2ogr -f "ESRI Shapefile" -s_srs EPSG:4978 -t_srs EPSG:32633 on a CSV of
// the same points, in the same run. The UTM conversion is PROJ's, as in the
// program's coordinate library; what is measured is the writer around it.
// That anchor is a floor: its table has the CSV's four text columns of 80
// characters where ours has seven of 254 (a third of the bytes). The
// like-for-like anchor gives ogr2ogr the same seven columns of 254 through
// a .csvt beside a CSV that holds them.
#include "core/GeoRoutines.h"
#include "maps/Exports.h"
#include "project/MapServices.h"

#include <benchmark/benchmark.h>
#include <proj.h>

#include <unistd.h>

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
    std::string csv, wideCsv;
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
        std::ofstream out(s.csv), wide(s.wideCsv);
        out << "X,Y,Z,ID,Caption,Comment,Code\n";
        wide << "X,Y,Z,ID,Caption,Comment,CommentData,RecognizeText,CodeNum,Code\n";
        std::ofstream((s.dir / "wide.csvt").string()) << "Real,Real,Real,String(254),String(254),String(254),String(254),"
                                                          "String(254),String(254),String(254)\n";
        out.precision(15);
        wide.precision(15);
        s.attributes = {{"GeodeticType", qvx::TAttributeValue{std::string("kerb stone")}},
                        {"Code", qvx::TAttributeValue{std::string("KS1")}}};
        for (std::size_t i = 0; i < kPoints; ++i) {
            qvx::Vec3 v;
            qvx::BLHToXYZ(la(random), lo(random), h(random), nullptr, v[0], v[1], v[2]);
            s.xyz.push_back(v);
            s.names.push_back("P" + std::to_string(i + 1));
            out << v[0] << ',' << v[1] << ',' << v[2] << ',' << i + 1 << ',' << s.names.back() << ",kerb stone,KS1\n";
            wide << v[0] << ',' << v[1] << ',' << v[2] << ',' << i + 1 << ',' << s.names.back() << ",kerb stone,,,,KS1\n";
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
        const std::string cmd = "ogr2ogr -f \"ESRI Shapefile\" -s_srs EPSG:4978 -t_srs EPSG:32633 -oo X_POSSIBLE_NAMES=X "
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

}  // namespace

BENCHMARK(BM_ExportShapePoints)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Ogr2ogrCsvToShape_Floor)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Ogr2ogrCsvToShape_SameColumns)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
