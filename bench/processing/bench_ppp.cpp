// A 24 h static precise point positioning of a real station day (ESBC00DNK
// 2020 day 177 at 30 s, GRGS orbits and 30 s clocks, GPS), timed beside its
// anchor in the same run: rnx2rtkp -p 7 (ppp-static) on the same files,
// restored to plain RINEX for it (it reads neither gzip nor compact RINEX;
// mzbaseline reads them as given, and its time includes that). Both with the
// same ANTEX; the final positions' difference is printed beside the times.
//   bench_ppp [--repeat N]
#include "RunOrExit.h"

#include "PppProducts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Dir() { return std::string(MZ_TESTDATA_DIR) + "/ppp-esbc-2020177/"; }

// The last position line's ECEF of a position file (either program's layout).
bool LastPosition(const fs::path& file, double xyz[3]) {
    std::ifstream in(file);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '%') last = line;
    char a[32], b[32];
    return std::sscanf(last.c_str(), "%31s %31s %lf %lf %lf", a, b, &xyz[0], &xyz[1], &xyz[2]) == 5;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int repeat = 3;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
    if (!fs::exists("/usr/bin/rnx2rtkp")) {
        std::fprintf(stderr, "bench_ppp: rnx2rtkp is not installed (scripts/packages.txt: rtklib)\n");
        return 1;
    }
    const fs::path work = fs::temp_directory_path() / ("bench_ppp_" + std::to_string(::getpid()));
    fs::create_directories(work);
    const std::vector<std::string> names = {"ESBC00DNK_R_20201770000_01D_30S_MO.crx.gz", "ESBC00DNK_R_20201770000_01D_MN.rnx.gz",
                                            "GRG0MGXFIN_20201760000_01D_15M_ORB.SP3.gz",
                                            "GRG0MGXFIN_20201770000_01D_15M_ORB.SP3.gz",
                                            "GRG0MGXFIN_20201770000_01D_30S_CLK.CLK.gz"};
    std::vector<std::string> own = {std::string(MZ_BINARY_DIR) + "/bin/mzbaseline", "--ppp"};
    std::vector<std::string> rtk = {"/usr/bin/rnx2rtkp", "-k", (work / "ppp.conf").string(), "-o", (work / "rtk.pos").string()};
    std::string text, error;
    for (const auto& n : names) {
        own.push_back(Dir() + n);
        if (!mzb::ReadInputFile(Dir() + n, text, error)) {
            std::fprintf(stderr, "bench_ppp: %s\n", error.c_str());
            return 1;
        }
        std::string plain = n.substr(0, n.size() - 3);
        if (plain.ends_with(".crx")) plain.replace(plain.size() - 4, 4, ".rnx");
        std::ofstream(work / plain, std::ios::binary) << text;
        rtk.push_back((work / plain).string());
    }
    own.push_back(Dir() + "esbc2020.atx");
    own.insert(own.end(), {"-o", (work / "own.pos").string()});
    std::ofstream(work / "ppp.conf")
        << "pos1-posmode=ppp-static\npos1-frequency=l1+2\npos1-soltype=forward\npos1-elmask=10\n"
           "pos1-ionoopt=dual-freq\npos1-tropopt=est-ztd\npos1-sateph=precise\npos1-navsys=1\npos1-tidecorr=on\n"
           "pos1-posopt1=on\npos1-posopt3=on\npos1-posopt4=on\npos2-armode=off\nout-solformat=xyz\nant1-anttype=*\n"
           "file-satantfile="
        << Dir() << "esbc2020.atx\nfile-rcvantfile=" << Dir() << "esbc2020.atx\n";
    double tOwn = 1e30, tRtk = 1e30;
    for (int r = 0; r < repeat; ++r) {
        tRtk = std::min(tRtk, benchrun::Run(work, rtk));
        tOwn = std::min(tOwn, benchrun::Run(work, own));
    }
    double a[3], b[3];
    if (!LastPosition(work / "own.pos", a) || !LastPosition(work / "rtk.pos", b)) {
        std::fprintf(stderr, "bench_ppp: a run wrote no position\n");
        return 1;
    }
    std::printf("24 h static PPP, GPS, 30 s (best of %d): mzbaseline --ppp %.2f s, rnx2rtkp -p 7 %.2f s (ratio %.2f)\n", repeat,
                tOwn, tRtk, tOwn / tRtk);
    std::printf("final positions differ by %.4f %.4f %.4f m (X Y Z)\n", a[0] - b[0], a[1] - b[1], a[2] - b[2]);
    fs::remove_all(work);
    return 0;
}
