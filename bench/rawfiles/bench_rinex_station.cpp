// A real IGS station day (CEBR, 2018 day 200, 24 h at 30 s, GPS, GLONASS,
// Galileo, BeiDou, SBAS) read without positions, beside RTKLIB's convbin
// reading and rewriting the same plain RINEX 3.03 file. Times itself;
// reports satellite-epochs a second and the peak memory after the first
// half and the whole day (each read in a process of its own).
#include "mztest/SimulatedRinex.h"
#include "core/ProgramDatabase.h"
#include "rawfiles/RinexReader.h"
#include "mztest/ProjectCopy.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace qvx;
namespace fs = std::filesystem;
using simrinex::PeakKiB;
using simrinex::Seconds;

namespace {

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// The first half of the day: the header and the epochs before 12:00.
void CutHalf(const fs::path& from, const fs::path& to) {
    std::ifstream in(from);
    std::ofstream out(to);
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("> 2018 07 19 12", 0) == 0) break;
        out << l << '\n';
    }
}

void TimeImport(const fs::path& dir, const fs::path& obs, const char* label) {
    const pid_t pid = fork();
    if (pid == 0) {
        const fs::path project = dir / ("import-" + std::string(label) + ".wqa");
        auto db = mztest::OpenProjectCopy(project);
        auto param = TXNV_Database::Create((dir / "Param.zqd").string(), "");
        const long before = PeakKiB();
        TQVX_RinexReader reader(obs.string(), db.get(), param.get());
        reader.ComputePositions = false;
        const auto start = std::chrono::steady_clock::now();
        reader.Import();
        const double s = Seconds(std::chrono::steady_clock::now() - start);
        dao::Variant stored;
        db->QueryValueBound("SELECT Count (*) FROM SatHeader", {}, 0, stored);
        std::printf(
            "import %-5s: %d epochs, %d satellite-epochs in %.2f s = %.0f satellite-epochs/s; peak memory %ld KiB "
            "(%ld KiB before)\n",
            label, reader.EpochsWritten(), stored.AsInt32(), s, stored.AsInt32() / s, PeakKiB(), before);
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
    bool keep = false;
    for (int i = 1; i < argc; ++i) keep |= std::string(argv[i]) == "--keep";
    const fs::path dir = fs::temp_directory_path() / ("bench-rinex-station-" + std::to_string(getpid()));
    fs::create_directories(dir);
    mztest::CopyParams(dir / "Param.zqd");
    const std::string name = "CEBR00ESP_R_20182000000_01D_30S_MO";
    fs::copy_file(std::string(MZ_TESTDATA_DIR) + "/rinex/" + name + ".crx.gz", dir / (name + ".crx.gz"));
    const std::string cd = "cd '" + dir.string() + "' && ";
    if (!Run(cd + "gzip -d " + name + ".crx.gz") || !Run(cd + "'" MZ_TOOL_DIR "/crx2rnx' " + name + ".crx")) {
        std::fprintf(stderr, "the station file could not be unpacked\n");
        return 1;
    }
    const fs::path plain = dir / (name + ".rnx");
    CutHalf(plain, dir / "half.rnx");
    // convbin reads the whole file and writes it out again as RINEX 3.04
    const auto start = std::chrono::steady_clock::now();
    Run(cd + "convbin -r rinex -od -os -o cv.obs " + name + ".rnx > /dev/null 2>&1");
    const double anchor = Seconds(std::chrono::steady_clock::now() - start);
    int epochs = 0;
    long satelliteEpochs = 0;
    {
        std::ifstream cv(dir / "cv.obs");
        bool body = false;
        for (std::string l; std::getline(cv, l);) {
            if (!body) {
                body = l.find("END OF HEADER") != std::string::npos;
                continue;
            }
            if (l.empty()) continue;
            if (l[0] == '>')
                ++epochs;
            else
                ++satelliteEpochs;
        }
    }
    std::printf("convbin -r rinex: %d epochs, %ld satellite-epochs in %.2f s = %.0f satellite-epochs/s\n", epochs,
                satelliteEpochs, anchor, satelliteEpochs / anchor);
    std::fflush(stdout);
    TimeImport(dir, dir / "half.rnx", "half");
    TimeImport(dir, plain, "whole");
    if (!keep) fs::remove_all(dir);
    return 0;
}
