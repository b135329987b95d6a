// Import of ten day-long files of ONE receiver (mzprocess --new), the days a
// GPS week apart: each file is checked epoch by epoch against the earlier
// files of its receiver for shared epochs. Timed beside its anchor, the same
// ten files each of its own receiver (no earlier file to check against).
// Each file is a day at 30 s made from the real hour 0759 of 2005 day 92
// (mztest/ShiftedHours.h). --compare PROGRAM times another build of mzprocess (a
// copy of an earlier one beside this build's) in the same rounds and checks
// that it writes the same project (sqlite3 .dump, the run's folder and the
// files' copy times left out).
//   bench_receiver_days [--repeat N] [--hours H] [--compare PROGRAM]
#include "PosFile.h"
#include "RunOrExit.h"
#include "mztest/ShiftedHours.h"
#include "WorkerPool.h"

#include "mztest/IsolatedFolder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFiles = 10;

using benchrun::Run;

struct Span {
    double Min = 1e30, Max = 0;
    void Add(double s) { Min = std::min(Min, s), Max = std::max(Max, s); }
};

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int repeat = 3, hours = 24;
    std::string other;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--hours") == 0) hours = std::clamp(std::atoi(argv[i + 1]), 1, 24);
        if (std::strcmp(argv[i], "--compare") == 0) other = argv[i + 1];
    }
    mztest::IsolatedFolder dir("bench-receiver-days-");
    std::vector<std::string> one, own;
    for (const char* kind : {"one", "own"}) {
        const fs::path files = dir.Path() / kind;
        fs::create_directories(files);
        for (int k = 0; k < kFiles; ++k) {
            const std::string marker = "B00" + std::to_string(k), file = (files / (marker + "0920.05o")).string();
            shifted_hours::WriteObservations(std::string(MZ_TESTDATA_DIR) + "/rinex/07590920.05o", file, marker, k, hours,
                                             kind[1] == 'n' ? "RCV12345" : "");
            (kind[1] == 'n' ? one : own).push_back(file);
        }
    }
    const std::string program = std::string(MZ_BINARY_DIR) + "/bin/mzprocess";
    auto import = [&](const std::string& prog, const std::vector<std::string>& files, const std::string& name) {
        const fs::path project = dir.Path() / name;
        fs::remove(project);
        std::vector<std::string> argv{prog, "--new", project.string()};
        argv.insert(argv.end(), files.begin(), files.end());
        return Run(dir.Path(), argv);
    };
    Span anchor, mine, theirs;
    for (int round = 0; round < repeat; ++round) {
        anchor.Add(import(program, own, "own.wqa"));
        mine.Add(import(program, one, "one.wqa"));
        if (!other.empty()) theirs.Add(import(other, one, "other.wqa"));
    }
    std::printf("%d files of %d h, each of its own receiver (anchor): %.2f - %.2f s (%d runs)\n", kFiles, hours, anchor.Min,
                anchor.Max, repeat);
    std::printf("%d files of %d h of one receiver: %.2f - %.2f s, anchor/this %.2f - %.2f\n", kFiles, hours, mine.Min, mine.Max,
                anchor.Min / mine.Max, anchor.Max / mine.Min);
    if (other.empty()) return 0;
    std::printf("  %s: %.2f - %.2f s, anchor/this %.2f - %.2f\n", other.c_str(), theirs.Min, theirs.Max, anchor.Min / theirs.Max,
                anchor.Max / theirs.Min);
    auto dump = [&](const std::string& name) {
        Run(dir.Path(), {"/bin/sh", "-c",
                         "/usr/bin/sqlite3 \"$0\" .dump | sed -E 's/mzprocess-new-[A-Za-z0-9]+/NEW/g; "
                         "s/,([0-9]+),[0-9.]+,([0-9]+),(.[^,]*.0920.05o.,X.)/,\\1,T,\\2,\\3/'",
                         (dir.Path() / name).string()});
        return mzp::ReadWholeFile((dir.Path() / "run.out").string());
    };
    const std::string a = dump("one.wqa"), b = dump("other.wqa");
    std::printf("projects of both builds: %s (%zu bytes of dump)\n", a == b && !a.empty() ? "the same" : "DIFFERENT", a.size());
    return 0;
}
