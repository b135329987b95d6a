// Times the calculator's file conversion (geodetic WGS 84 to UTM zone 32N)
// over 200,000 lines beside `cs2cs EPSG:4326 EPSG:32632` on the same points,
// and compares the peak memory after 20,000 and after 200,000 lines: the
// conversion streams, so the second must not grow with the line count.
#include "coordsys/BatchConversion.h"
#include "coordsys/CSTrans.h"
#include "coordsys/YQVCoordSys.h"
#include "mztest/TestFolder.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

void WritePoints(const std::string& csv, const std::string& plain, int count) {
    // The fixed seed repeats the same points on each run, and the small file's points are the
    // first 20,000 of the big one.
    std::mt19937_64 random(55);
    // Longitudes reach 4.5 degrees to either side of 9 degrees east, the central meridian of UTM
    // zone 32.
    std::uniform_real_distribution<double> la(-60, 75), lo(4.5, 13.5), h(-50, 3000);
    std::ofstream a(csv, std::ios::binary), b(plain, std::ios::binary);
    char line[160];
    for (int i = 0; i < count; ++i) {
        const double lat = la(random), lon = lo(random), height = h(random);
        // Both files get the same rounded digits, so the two programs convert identical input. The
        // plain file has no name column and puts latitude first, the axis order of EPSG:4326.
        std::snprintf(line, sizeof line, "P%d,%.9f,%.9f,%.4f\r\n", i + 1, lat, lon, height);
        a << line;
        std::snprintf(line, sizeof line, "%.9f %.9f %.4f\n", lat, lon, height);
        b << line;
    }
}

long PeakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // On Linux this is in KiB. It is a high-water mark that never falls, so the small file has to
    // be converted before the big one for the two readings to mean anything.
    return u.ru_maxrss;
}

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

}  // namespace

int main() {
    using namespace qvx;
    namespace fs = std::filesystem;
    // Checked before the temporary folder is made, so this early return leaves nothing behind.
    if (!LoadCoordLibraryFrom(std::string(MZ_BINARY_DIR) + "/bin/libcrsmath.so")) {
        std::fprintf(stderr, "coordinate library not found\n");
        return 1;
    }
    const std::string dir = mztest::MakeTempFolder("coordsys-batch-").string();
    fs::create_directories(fs::path(dir) / "GeoData");
    const std::string crs = (fs::path(dir) / "GeoData" / "CoordinateSystemDB.db3").string();
    fs::copy_file(MZ_CRS_DB, crs);
    // The path is set before the systems below are looked up by their identifiers.
    SetCrsDatabasePath(crs);
    int rc = 0;
    {
        TQVX_YQVCoordSys wgs, utm;
        wgs.AssignById("CSG_WGS_84", "", "", "", "");
        utm.AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_32N", "", "", "");
        RBatchTemplate t;
        // Four entries for the four columns WritePoints puts in the CSV: name, latitude, longitude
        // and height.
        t.Fields = {{0, 1}, {1, kBatchFirst}, {2, kBatchSecond}, {3, kBatchThird}};
        const TBatchConversion conv(wgs, utm, t);

        const std::string small = dir + "/small.csv", smallPlain = dir + "/small.txt";
        const std::string big = dir + "/big.csv", bigPlain = dir + "/big.txt";
        WritePoints(small, smallPlain, 20000);
        WritePoints(big, bigPlain, 200000);

        // This run is not timed; it gives the memory baseline, and one-time setup done here stays
        // out of the timed run.
        conv.Run(small, TBatchConversion::OutputPathFor(small));
        const long peakSmall = PeakKiB();
        auto start = std::chrono::steady_clock::now();
        const RBatchResult r = conv.Run(big, TBatchConversion::OutputPathFor(big));
        const double ours = Seconds(start);
        const long peakBig = PeakKiB();

        const std::string cmd = "cs2cs -f %.4f EPSG:4326 EPSG:32632 < '" + bigPlain + "' > '" + dir + "/cs2cs.txt'";
        // The time for cs2cs includes starting the shell and the process as well as reading and
        // writing the files.
        start = std::chrono::steady_clock::now();
        const int status = std::system(cmd.c_str());
        const double theirs = Seconds(start);

        std::printf("lines %lld written %lld\n", static_cast<long long>(r.Lines), static_cast<long long>(r.Written));
        std::printf("batch conversion  %.3f s\n", ours);
        if (status == 0)
            std::printf("cs2cs             %.3f s  ratio %.2f\n", theirs, ours / theirs);
        else
            std::printf("cs2cs not run (status %d)\n", status);
        std::printf("peak memory after 20,000 lines %ld KiB, after 200,000 lines %ld KiB\n", peakSmall, peakBig);
        // Only the number of lines written decides the exit code. The times, the ratio and the
        // memory are printed for the reader, and a missing cs2cs is no failure.
        if (r.Written != 200000) rc = 1;
    }
    // The coordinate systems and the conversion live in the block above, so they are destroyed
    // before the factory is released.
    ReleaseFactory();
    SetCrsDatabasePath({});
    fs::remove_all(dir);
    return rc;
}
