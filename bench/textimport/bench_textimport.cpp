// Times ImportCoordinateFiles (template kind 3, UTM zone 33N, one layer) over
// 1,000,000 lines beside `ogr2ogr -f SQLite -s_srs EPSG:32633 -t_srs
// EPSG:4978` of the same points, and the peak memory of imports of 100,000
// and 1,000,000 lines and of loading the long run's layer, each in a child
// process of its own. The import writes its points a batch at a time as the
// layer's rows and keeps none of them, so its peak stays the same from the
// short run to the long one; the layer reads them in when it is next used,
// as the load here does.
// Arguments: the number of lines (1,000,000 by default) and a folder into
// which the short run's project is copied, for comparing its tables.
#include "importexport/CoordTemplate.h"
#include "importexport/MapPointImport.h"
#include "importexport/TextImport.h"
#include "mztest/TestFolder.h"

#include "coordsys/CSTrans.h"
#include "coordsys/YQVCoordSys.h"
#include "core/ProgramDatabase.h"
#include "maps/DinLayers.h"
#include "maps/DynamicLayers.h"
#include "mztest/ProjectCopy.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

void WritePoints(const std::string& ours, const std::string& ogr, int count) {
    std::mt19937_64 random(33);
    std::uniform_real_distribution<double> e(300000, 700000), n(4000000, 6500000), h(-50, 3000);
    std::ofstream a(ours, std::ios::binary), b(ogr, std::ios::binary);
    b << "name,E,N,H\n";
    char line[160];
    for (int i = 0; i < count; ++i) {
        const double east = e(random), north = n(random), height = h(random);
        std::snprintf(line, sizeof line, "P%d;%.4f;%.4f;%.4f\r\n", i + 1, north, east, height);
        a << line;
        std::snprintf(line, sizeof line, "P%d,%.4f,%.4f,%.4f\n", i + 1, east, north, height);
        b << line;
    }
}

long PeakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// What a child measured: its result, seconds and peak resident memory.
struct Measure {
    int Count = -1;
    double Seconds = 0;
    long PeakKiB = 0;
};

// Runs work in a child process, so that each peak is its own.
template <class F>
Measure InChild(F&& work) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Measure m;
        try {
            m = work();
        } catch (...) {
        }
        m.PeakKiB = PeakKiB();
        const ssize_t written = write(fds[1], &m, sizeof m);
        _exit(written == static_cast<ssize_t>(sizeof m) ? 0 : 1);
    }
    close(fds[1]);
    Measure m;
    if (pid < 0 || read(fds[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) m = {};
    close(fds[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return m;
}

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace qvx;
    namespace fs = std::filesystem;
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const std::string keep = argc > 2 ? argv[2] : "";
    if (!LoadCoordLibraryFrom(std::string(MZ_BINARY_DIR) + "/bin/libcrsmath.so")) {
        std::fprintf(stderr, "coordinate library not found\n");
        return 1;
    }
    const std::string dir = mztest::MakeTempFolder("bench-textimport-").string();
    fs::create_directories(fs::path(dir) / "GeoData");
    const std::string crs = (fs::path(dir) / "GeoData" / "CoordinateSystemDB.db3").string();
    fs::copy_file(MZ_CRS_DB, crs);
    SetCrsDatabasePath(crs);
    int rc = 0;
    {
        TQVX_YQVCoordSys utm;
        utm.AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_33N", "", "", "");
        TQVX_CoordTemplate t;
        t.TemplateType = 3;
        t.Separator = ";";
        t.Fields = {{1, 1, 0, {}}, {2, 2, 0, {}}, {3, 3, 0, {}}, {4, 4, 0, {}}};
        auto import = [&](const std::string& name, int lines) {
            const std::string csv = dir + "/" + name + ".csv", ogr = dir + "/" + name + "-ogr.csv";
            WritePoints(csv, ogr, lines);
            mztest::CopyProject(dir + "/" + name + ".wqa");
            return InChild([&] {
                auto project = TXNV_Database::Create(dir + "/" + name + ".wqa", "");
                TQMV_DinLayers group(project.get());
                const auto start = std::chrono::steady_clock::now();
                const TMapPointImportResult r = ImportCoordinateFiles({csv}, &utm, &t, &group, nullptr);
                return Measure{r.Added, Seconds(start), 0};
            });
        };
        const Measure small = import("small", count / 10);
        if (!keep.empty()) {
            fs::create_directories(keep);
            fs::copy_file(dir + "/small.wqa", fs::path(keep) / "small.wqa", fs::copy_options::overwrite_existing);
        }
        const Measure big = import("big", count);
        // The same layer as the program reads it when the project opens.
        const Measure load = InChild([&] {
            auto project = TXNV_Database::Create(dir + "/big.wqa", "");
            TQMV_DinLayers group(project.get());
            const auto start = std::chrono::steady_clock::now();
            group.LoadLayers();
            const TQVX_ObjectListNew* layer = group.FindLayer("big");
            return Measure{layer ? static_cast<int>(layer->Objects.size()) : -1, Seconds(start), 0};
        });
        const int bigAdded = big.Count, smallAdded = small.Count;
        const double bigSeconds = big.Seconds;

        const std::string ogrOut = dir + "/ogr.sqlite";
        const std::string command =
            "ogr2ogr -f SQLite -s_srs EPSG:32633 -t_srs EPSG:4978 -oo X_POSSIBLE_NAMES=E "
            "-oo Y_POSSIBLE_NAMES=N -oo Z_POSSIBLE_NAMES=H -oo KEEP_GEOM_COLUMNS=NO '" +
            ogrOut + "' '" + dir + "/big-ogr.csv' >/dev/null 2>&1";
        const auto start = std::chrono::steady_clock::now();
        const int ogrStatus = std::system(command.c_str());
        const double ogrSeconds = Seconds(start);

        std::printf("lines                 %d (imported %d; short run %d)\n", count, bigAdded, smallAdded);
        std::printf("ImportCoordinateFiles %.2f s (%.0f lines/s)\n", bigSeconds, count / bigSeconds);
        std::printf("ogr2ogr               %.2f s%s\n", ogrSeconds, ogrStatus == 0 ? "" : " (failed)");
        std::printf("ratio                 %.2f (ogr2ogr time / this)\n", ogrSeconds / bigSeconds);
        const auto perPoint = [&](long peakKiB) { return 1024.0 * static_cast<double>(peakKiB - small.PeakKiB) / (0.9 * count); };
        std::printf("peak memory           import %ld KiB after %d lines, %ld KiB after %d lines (%.0f bytes a point)\n",
                    small.PeakKiB, count / 10, big.PeakKiB, count, perPoint(big.PeakKiB));
        std::printf("                      load of the long run's layer %ld KiB (%d points, %.2f s; %.0f bytes a point)\n",
                    load.PeakKiB, load.Count, load.Seconds, perPoint(load.PeakKiB));
        if (bigAdded != count || smallAdded != count / 10 || load.Count != count || ogrStatus != 0) rc = 1;
        // The long run may not hold more than the short one: 16 MiB leaves room for the allocator.
        if (big.PeakKiB > small.PeakKiB + 16384) {
            std::printf("the long run's peak grew with the number of lines\n");
            rc = 1;
        }
    }
    ReleaseFactory();
    SetCrsDatabasePath({});
    fs::remove_all(dir);
    return rc;
}
