// A day (or --hours H) of 1 Hz RINEX 3.03 from a simulated receiver: GPS
// from brdc1820.10n and a Galileo constellation on shifted copies of its
// orbits, up to 30 satellites an epoch. Times rnx2rtkp -p 0 (broadcast
// ionosphere, Saastamoinen; GPS alone, then GPS and Galileo) on the files it
// writes, then
// the program's import of the same observation file with a position per
// epoch, and reports both epoch rates and the peak memory after a half and
// a whole file.
#include "mztest/SimulatedRinex.h"
#include "rawfiles/RinexReader.h"

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>

using namespace qvx;
using namespace simrinex;

namespace {

// The program's import of one observation file into a fresh project copy
// holding the navigation; in a child process so that its peak memory is its own.
void TimeImport(const fs::path& dir, const fs::path& project, const fs::path& obs, const char* label) {
    const pid_t pid = fork();
    if (pid == 0) {
        const fs::path copy = dir / ("import-" + std::string(label) + ".wqa");
        fs::copy_file(project, copy, fs::copy_options::overwrite_existing);
        auto db = TXNV_Database::Create(copy.string(), "");
        auto param = TXNV_Database::Create((dir / "Param.zqd").string(), "");
        const long before = PeakKiB();
        TQVX_RinexReader reader(obs.string(), db.get(), param.get());
        const auto start = std::chrono::steady_clock::now();
        reader.Import();
        const double s = Seconds(std::chrono::steady_clock::now() - start);
        int solved = 0;
        double worst = 0;
        auto rs = db->OpenRecordset("SELECT X, Y, Z FROM Epochs");
        for (; !rs->Eof(); rs->MoveNext()) {
            const double x = rs->GetDouble("X");
            if (x == 0) continue;
            ++solved;
            worst = std::max(worst, std::hypot(x - kTruth[0], rs->GetDouble("Y") - kTruth[1], rs->GetDouble("Z") - kTruth[2]));
        }
        std::printf(
            "import %-5s: %d epochs in %.1f s = %.0f epochs/s with positions (%d solved, within %.3f m); peak "
            "memory %ld KiB (%ld KiB before)\n",
            label, reader.EpochsWritten(), s, reader.EpochsWritten() / s, solved, worst, PeakKiB(), before);
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
    const BenchArgs args = ParseArgs(argc, argv);
    const int hours = args.hours;
    const fs::path dir = GenerateFiles("bench-rinex", hours);
    // GPS alone (rnx2rtkp's default systems), then GPS and Galileo
    for (const auto& [navsys, name] : {std::pair{1, "GPS"}, std::pair{9, "GPS+Galileo"}}) {
        const double anchor = TimeRnx2rtkp(dir, "sim.obs", "sim.nav", navsys);
        int solved = 0;
        std::ifstream pos(dir / "ref.pos");
        for (std::string l; std::getline(pos, l);) solved += !l.empty() && l[0] != '%';
        std::printf("rnx2rtkp -p 0 (%s): %d epochs in %.1f s = %.0f epochs/s (%d solved)\n", name, hours * 3600, anchor,
                    hours * 3600 / anchor, solved);
        std::fflush(stdout);
    }
    TimeImport(dir, dir / "nav.wqa", dir / "half.obs", "half");
    TimeImport(dir, dir / "nav.wqa", dir / "sim.obs", "whole");
    RemoveFiles(dir, args.keep);
    return 0;
}
