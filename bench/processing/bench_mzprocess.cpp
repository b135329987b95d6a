// Baseline processing of a project of 10 vectors, timed beside its anchor:
// the sum of rnx2rtkp runs by hand (forward and backward, as mzprocess runs
// them) on the same files. Each vector is a day at 30 s made from the real
// hour 0759 - 3040 of 2005 day 92 (mztest/ShiftedHours.h: hour k is the hour moved
// by k hours, its ephemerides moved with it), vector k moved by k GPS weeks
// (marker names B00k and R00k); --hours H makes them H hours long (default
// 24). The first vector's static solution is checked against the real
// hour's. mzprocess runs with 1, 2, 4, 8 and 15 workers, beside the hand runs
// 2, 4, 8 and 15 at a time (what the machine gives several engines at once), all of
// them in turn within each round; times are wall clock.
// The hand runs read files that are there already, while mzprocess writes
// every vector's RINEX from the project first: they are a floor, and the
// like-for-like anchor is the same runs n at once after the inputs written
// plainly, one record set after another, by the RINEX writer mzprocess uses.
// The program's own engine (mzbaseline) runs beside it the same way: by
// hand on the same files with the arguments mzprocess gives it (one after
// another, and n at once), and through mzprocess --engine-kind own at each
// worker count, in the same turns as rnx2rtkp's runs.
// Then 0759 - 3040 itself processed kinematic (3040 the rover) by both
// engines at 10° L1+L2, 15° L1 and 25° L1: the time of one run beside
// rnx2rtkp's, and the fixed, float and wrong epochs (a fixed epoch more than
// 3 cm from the static hour) of each.
// --compare PROGRAM times another build of mzprocess (a copy of an earlier
// one beside this build's, so that it finds the same files) in the same
// rounds, and checks that it writes the same result rows. --files DIR writes
// the vectors' files into DIR and stops (for a profile of one engine run).
//   bench_mzprocess [--repeat N] [--hours H] [--compare PROGRAM] [--files DIR]
#include "PosFile.h"
#include "RunOrExit.h"
#include "mztest/ShiftedHours.h"
#include "core/ProgramDatabase.h"
#include "rawfiles/Rinex3Writer.h"
#include "rawfiles/RinexFiles.h"
#include "WorkerPool.h"

#include "mztest/IsolatedFolder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sqlite3.h>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kVectors = 10;

std::string Rinex(const std::string& name) { return std::string(MZ_TESTDATA_DIR) + "/rinex/" + name; }

using benchrun::Run;

// What the command line asks for.
struct Options {
    int repeat = 3;
    std::string other, keep;
    int hours = 24;
};

Options ReadOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--repeat") == 0) o.repeat = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--hours") == 0) o.hours = std::clamp(std::atoi(argv[i + 1]), 1, 24);
        if (std::strcmp(argv[i], "--compare") == 0) o.other = argv[i + 1];
        if (std::strcmp(argv[i], "--files") == 0) o.keep = argv[i + 1];
    }
    return o;
}

// A vector's span as mzprocess writes its inputs: the record sets of base
// and rover, their names and the vector's times.
struct Span {
    int32_t rec[2];
    std::string name[2];
    int64_t begin, end;
};

// The best times of the rounds in which the hand runs and mzprocess take turns.
struct RoundTimes {
    static constexpr int kWorkers[] = {1, 2, 4, 8, 15};
    double handBest = 1e30, writeBest = 1e30;
    std::map<int, double> atOnceBest{{2, 1e30}, {4, 1e30}, {8, 1e30}, {15, 1e30}}, mzBest, otherBest, ownMzBest, plainBest;
    // mzbaseline by hand: one after another at 1, n at once; and after the inputs written plainly
    std::map<int, double> ownHandBest, ownPlainBest;
    RoundTimes() {
        for (const int w : kWorkers)
            mzBest[w] = otherBest[w] = ownMzBest[w] = plainBest[w] = ownHandBest[w] = ownPlainBest[w] = 1e30;
    }
};

class DayBench {
public:
    explicit DayBench(const Options& options)
        : o_(options), files_(o_.keep.empty() ? dir_.Path() / "files" : fs::path(o_.keep)) {}

    // The 10 day vectors' files; the project of them made by mzprocess --new.
    void WriteDayFiles();
    bool KeepFilesOnly() const { return !o_.keep.empty(); }
    void MakeProject();
    // The base's mark, each file one record set, else the vectors are not
    // the hand runs' and the bench stops.
    bool ReadMark();
    void WriteHandFiles();
    void CompareDayWithRealHour();
    void ReadSpans();
    RoundTimes TakeTurns();
    void PrintRounds(const RoundTimes& t);
    void CompareBuildRows();
    void PrintOwnEngineByHand(const RoundTimes& t) const;
    void CompareKinematic();

private:
    std::string Rover(int k) const { return (files_ / ("R00" + std::to_string(k) + "0920.05o")).string(); }
    std::string Base(int k, const char* ext) const { return (files_ / ("B00" + std::to_string(k) + "0920.05" + ext)).string(); }
    std::vector<std::string> HandArgv(int k, const std::string& d) const {
        return {"/usr/bin/rnx2rtkp", "-x",        "0", "-k", d + ".conf", "-o", d + std::to_string(k) + ".pos", Rover(k),
                Base(k, "o"),        Base(k, "n")};
    }
    using Argv = std::function<std::vector<std::string>(int, const std::string&)>;
    // The own engine's run of vector k in direction d ("fwd", "bwd") with
    // the arguments mzprocess gives it for this project: its defaults, the
    // base at the mark, both antennas' calibrations (the same entry as
    // rnx2rtkp's) and the troposphere model it passes.
    std::vector<std::string> OwnArgv(int k, const std::string& d) const {
        const std::string pos = d + std::to_string(k) + "-own.pos";
        char mark[3][32];
        for (int i = 0; i < 3; ++i) std::snprintf(mark[i], sizeof mark[i], "%.4f", mark_[i]);
        std::vector<std::string> argv{std::string(MZ_BINARY_DIR) + "/bin/mzbaseline",
                                      Rover(k),
                                      Base(k, "o"),
                                      Base(k, "n"),
                                      "-m",
                                      "12.0",
                                      "-f",
                                      "auto",
                                      "-v",
                                      "3.00",
                                      "-r",
                                      mark[0],
                                      mark[1],
                                      mark[2],
                                      "--base-antenna",
                                      "0.0000",
                                      "0.0000",
                                      "0.0000",
                                      "--rover-antenna",
                                      "0.0000",
                                      "0.0000",
                                      "0.0000",
                                      "-o",
                                      pos,
                                      "--stat",
                                      pos + ".stat",
                                      "--pcv",
                                      "antennas.pcv",
                                      "--base-antenna-type",
                                      "TRM29659.00",
                                      "--rover-antenna-type",
                                      "TRM29659.00",
                                      "--tropo",
                                      "VORN",
                                      "--iono",
                                      "off",
                                      "--systems",
                                      "G"};
        if (d == "bwd") argv.push_back("--backward");
        return argv;
    }
    double AllVectors(const Argv& argv);
    double HandAtOnce(int n, const Argv& argv);
    double WriteInputsPlainly();
    double RunMzprocess(int workers, const std::string& build = {}, const std::string& name = "out.wqa",
                        const char* engine = "rtklib");

    Options o_;
    mztest::IsolatedFolder dir_{"bench-mzprocess-"};
    fs::path files_;
    std::vector<std::string> inputs_;
    const std::string program_ = std::string(MZ_BINARY_DIR) + "/bin/mzprocess";
    const fs::path project_ = dir_.Path() / "bench.wqa";
    const fs::path hand_ = dir_.Path() / "hand";
    std::array<double, 3> mark_{};
    std::vector<Span> spans_;
};

void DayBench::WriteDayFiles() {
    fs::create_directories(files_);
    for (int k = 0; k < kVectors; ++k) {
        const std::string b = "B00" + std::to_string(k), r = "R00" + std::to_string(k);
        const shifted_hours::Hour hour =
            shifted_hours::WriteObservations(Rinex("07590920.05o"), files_ / (b + "0920.05o"), b, k, o_.hours);
        shifted_hours::WriteObservations(Rinex("30400920.05o"), files_ / (r + "0920.05o"), r, k, o_.hours);
        shifted_hours::WriteNavigation(Rinex("07590920.05n"), files_ / (b + "0920.05n"), hour, k, o_.hours);
        for (const auto& n : {b + "0920.05o", r + "0920.05o", b + "0920.05n"}) inputs_.push_back((files_ / n).string());
    }
}

void DayBench::MakeProject() {
    std::vector<std::string> make{program_, "--new", project_.string()};
    make.insert(make.end(), inputs_.begin(), inputs_.end());
    Run(dir_.Path(), make);
    std::printf("project: %s\n", mzp::ReadWholeFile((dir_.Path() / "run.out").string()).c_str());
}

bool DayBench::ReadMark() {
    try {
        auto db = qvx::TXNV_Database::Create(project_.string(), qvx::TXNV_Database::DatabasesPassword());
        for (int k = 0; k < kVectors; ++k)
            for (const char* station : {"B00", "R00"}) shifted_hours::MarkOf(*db, station + std::to_string(k));
        mark_ = shifted_hours::MarkOf(*db, "B000");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_mzprocess: %s\n", e.what());
        return false;
    }
    return true;
}

void DayBench::WriteHandFiles() {
    fs::create_directories(hand_);
    // The same antenna model as mzprocess applies: both receivers carry a
    // TRM29659.00 without radome (their RINEX headers), whose NGS entry
    // (the name line and its two frequencies' offsets and variations) the
    // engine reads from a file of its own.
    {
        std::ifstream ngs(std::string(MZ_TESTDATA_DIR) + "/antenna/ngs_abs.pcv");
        std::ofstream pcv(hand_ / "antennas.pcv");
        std::string line;
        int copy = 0;
        while (std::getline(ngs, line)) {
            if (copy == 0 && line.rfind("TRM29659.00         ", 0) == 0) copy = 7;
            if (copy > 0) pcv << line << "\n", --copy;
        }
    }
    for (const char* d : {"forward", "backward"}) {
        char conf[1024];
        std::snprintf(conf, sizeof conf,
                      "pos1-posmode=static\npos1-frequency=l1+2\npos1-soltype=%s\npos1-elmask=12\npos1-ionoopt=off\n"
                      "pos1-tropopt=saas\npos1-navsys=1\npos2-armode=continuous\npos2-arthres=3\nout-solformat=xyz\n"
                      "out-timeform=tow\nout-outstat=residual\nant1-anttype=TRM29659.00\nant2-postype=xyz\n"
                      "ant2-pos1=%.4f\nant2-pos2=%.4f\nant2-pos3=%.4f\nant2-anttype=TRM29659.00\npos1-posopt2=on\n"
                      "file-rcvantfile=antennas.pcv\n",
                      d, mark_[0], mark_[1], mark_[2]);
        std::ofstream(hand_ / (std::string(d).substr(0, 1) == "f" ? "fwd.conf" : "bwd.conf")) << conf;
    }
}

// The made day is the real hour's sky again each hour: rnx2rtkp's static
// vector of the first pair over all the hours against the real hour's
// (the original files, the same options), and the fixed epochs of each.
void DayBench::CompareDayWithRealHour() {
    auto last = [&](const std::string& pos, int& fixed, int& all) {
        const std::vector<mzp::PosEpoch> e = mzp::ParsePosText(mzp::ReadWholeFile((hand_ / pos).string()));
        fixed = static_cast<int>(std::count_if(e.begin(), e.end(), [](const mzp::PosEpoch& p) { return p.Quality == 1; }));
        all = static_cast<int>(e.size());
        if (e.empty()) std::fprintf(stderr, "no epochs in %s\n", pos.c_str()), std::exit(1);
        return e.back();
    };
    Run(hand_, HandArgv(0, "fwd"));
    Run(hand_, {"/usr/bin/rnx2rtkp", "-x", "0", "-k", "fwd.conf", "-o", "real.pos", Rinex("30400920.05o"), Rinex("07590920.05o"),
                Rinex("07590920.05n")});
    int fixedDay, allDay, fixedHour, allHour;
    const mzp::PosEpoch day = last("fwd0.pos", fixedDay, allDay), real = last("real.pos", fixedHour, allHour);
    std::printf(
        "B000 - R000 over %d h minus the real hour (rnx2rtkp static forward): %.1f %.1f %.1f mm, last epoch "
        "quality %d (ratio %.1f) against %d (ratio %.1f); fixed epochs %d of %d against %d of %d\n",
        o_.hours, 1e3 * (day.X - real.X), 1e3 * (day.Y - real.Y), 1e3 * (day.Z - real.Z), day.Quality, day.Ratio, real.Quality,
        real.Ratio, fixedDay, allDay, fixedHour, allHour);
}

// One engine's forward and backward runs of every vector, one after
// another, argv giving one run (vector k, "fwd" or "bwd").
double DayBench::AllVectors(const Argv& argv) {
    double sum = 0;
    for (int k = 0; k < kVectors; ++k)
        for (const char* d : {"fwd", "bwd"}) sum += Run(hand_, argv(k, d));
    return sum;
}

// What this machine gives several engines at once: the same runs by
// hand, n at a time (the ceiling of mzprocess's speed-up with n workers).
double DayBench::HandAtOnce(int n, const Argv& argv) {
    std::atomic<int> next{0};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < n; ++t)
        threads.emplace_back([&] {
            for (int i; (i = next++) < 2 * kVectors;) {
                mzp::EngineJob job;
                job.Folder = hand_.string();
                job.Argv = argv(i / 2, i % 2 ? "bwd" : "fwd");
                job.StdoutFile = (hand_ / ("run" + std::to_string(i) + ".out")).string();
                job.StderrFile = (hand_ / ("run" + std::to_string(i) + ".err")).string();
                job.TimeLimit = 3600;
                mzp::LocalPool::RunOne(job, Clock::time_point::max());
                if (!job.Succeeded())
                    std::fprintf(stderr, "%s failed: %s\n", job.Argv[0].c_str(), job.Describe().c_str()), std::exit(1);
            }
        });
    for (std::thread& t : threads) t.join();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The like-for-like anchor's first step reads every vector's span from the project.
void DayBench::ReadSpans() {
    sqlite3* db = nullptr;
    sqlite3_open_v2(project_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT v.RecID1, v.RecID2, a.Name, b.Name, v.GPSTimeBeg, v.GPSTimeEnd FROM Vector v JOIN Recordset a "
                       "ON a.RecID = v.RecID1 JOIN Recordset b ON b.RecID = v.RecID2 ORDER BY v.VectorID",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        spans_.push_back({{sqlite3_column_int(st, 0), sqlite3_column_int(st, 1)},
                          {reinterpret_cast<const char*>(sqlite3_column_text(st, 2)),
                           reinterpret_cast<const char*>(sqlite3_column_text(st, 3))},
                          sqlite3_column_int64(st, 4) * 10000,
                          sqlite3_column_int64(st, 5) * 10000});
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (spans_.size() != kVectors) std::fprintf(stderr, "bench_mzprocess: %zu vectors\n", spans_.size()), std::exit(1);
}

// The like-for-like anchor's first step: every vector's base and rover
// over the vector's span as RINEX 3.03 with its navigation files, as
// mzprocess writes them, one after another; its seconds.
double DayBench::WriteInputsPlainly() {
    const fs::path plain = dir_.Path() / "plain";
    fs::remove_all(plain);
    const auto start = Clock::now();
    const std::string password = qvx::TXNV_Database::DatabasesPassword();
    auto db = qvx::TXNV_Database::OpenReadOnly(project_.string(), password);
    auto param = qvx::TXNV_Database::OpenReadOnly(std::string(MZ_BINARY_DIR) + "/bin/mzprocess-param.zqd", password);
    for (size_t k = 0; k < spans_.size(); ++k)
        for (int part = 0; part < 2; ++part) {
            const fs::path folder = plain / ("v" + std::to_string(k)) / (part ? "rover" : "base");
            fs::create_directories(folder);
            qvx::TQVX_Rinex3Writer w(db.get(), param.get());
            w.Settings.Version = 8;  // 3.03
            w.Settings.Systems = qvx::RinexVersionSystems(8);
            w.Settings.FreeEvents = false;
            w.Settings.NoOccupations = true;
            w.Settings.ProgramName = "mzprocess";
            w.Settings.NavTimeWindow = true;
            w.TimeWindow.Start = spans_[k].begin;
            w.TimeWindow.Final = spans_[k].end;
            w.TimeWindow.Flags = qvx::twStartChanged | qvx::twFinalChanged;
            w.SetBaseName(qvx::RinexExportBasePath(folder.string() + "/", spans_[k].name[part], spans_[k].begin));
            w.RecID = spans_[k].rec[part];
            w.WriteObsFile();
        }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double DayBench::RunMzprocess(int workers, const std::string& build, const std::string& name, const char* engine) {
    const fs::path out = dir_.Path() / name;
    fs::remove(out);
    return Run(dir_.Path(), {build.empty() ? program_ : build, project_.string(), out.string(), "--jobs", std::to_string(workers),
                             "--engine-kind", engine});
}

// The hand runs and mzprocess take turns within each round, so that a
// change in the machine's load meets them alike; the best of the rounds.
RoundTimes DayBench::TakeTurns() {
    RoundTimes t;
    for (int rep = 0; rep < o_.repeat; ++rep) {
        const double write = WriteInputsPlainly();
        t.writeBest = std::min(t.writeBest, write);
        const Argv rtk = [this](int k, const std::string& d) { return HandArgv(k, d); };
        const Argv own = [this](int k, const std::string& d) { return OwnArgv(k, d); };
        const double serial = AllVectors(rtk);
        t.handBest = std::min(t.handBest, serial);
        t.plainBest[1] = std::min(t.plainBest[1], write + serial);
        const double ownSerial = AllVectors(own);
        t.ownHandBest[1] = std::min(t.ownHandBest[1], ownSerial);
        t.ownPlainBest[1] = std::min(t.ownPlainBest[1], write + ownSerial);
        for (auto& [n, best] : t.atOnceBest) {
            const double s = HandAtOnce(n, rtk);
            best = std::min(best, s);
            t.plainBest[n] = std::min(t.plainBest[n], write + s);
            const double o = HandAtOnce(n, own);
            t.ownHandBest[n] = std::min(t.ownHandBest[n], o);
            t.ownPlainBest[n] = std::min(t.ownPlainBest[n], write + o);
        }
        for (const int w : RoundTimes::kWorkers) {
            if (!o_.other.empty()) t.otherBest[w] = std::min(t.otherBest[w], RunMzprocess(w, o_.other, "other.wqa"));
            t.mzBest[w] = std::min(t.mzBest[w], RunMzprocess(w));
            // the own engine in the same turn, for the two engines at the same worker count
            t.ownMzBest[w] = std::min(t.ownMzBest[w], RunMzprocess(w, {}, "own.wqa", "own"));
            // With MZ_PROFILE set, mzprocess tells the time of its stages.
            if (getenv("MZ_PROFILE") && rep + 1 == o_.repeat)
                std::printf("--jobs %d:\n%s", w, mzp::ReadWholeFile((dir_.Path() / "run.err").string()).c_str());
        }
    }
    return t;
}

void DayBench::PrintRounds(const RoundTimes& t) {
    const int repeat = o_.repeat;
    const double handBest = t.handBest;
    const auto& atOnceBest = t.atOnceBest;
    const auto& mzBest = t.mzBest;
    const auto& otherBest = t.otherBest;
    const auto& ownMzBest = t.ownMzBest;
    const auto& plainBest = t.plainBest;
    const std::string& other = o_.other;
    std::printf("rnx2rtkp by hand, %d vectors x 2 runs: %.3f s (best of %d), %.4f s a vector\n", kVectors, handBest, repeat,
                handBest / kVectors);
    for (const auto& [n, best] : atOnceBest)
        std::printf("rnx2rtkp by hand, %d at once: %.3f s (best of %d), speed-up %.2f\n", n, best, repeat, handBest / best);
    for (const int w : RoundTimes::kWorkers) {
        const double best = mzBest.at(w);
        std::printf("mzprocess --jobs %d: %.3f s = %.2f x the engine's own time, speed-up %.2f", w, best, best / handBest,
                    mzBest.at(1) / best);
        std::printf(", %.2f against the hand runs one after another", handBest / best);
        if (atOnceBest.count(w))
            std::printf(" (the hand runs %d at once: %.2f x their time, %.0f %% of their speed-up)", w, best / atOnceBest.at(w),
                        100 * atOnceBest.at(w) / best);
        std::printf("\n");
        if (other.empty()) continue;
        std::printf("  %s --jobs %d: %.3f s = %.2f x the engine's own time, speed-up %.2f", other.c_str(), w, otherBest.at(w),
                    otherBest.at(w) / handBest, otherBest.at(1) / otherBest.at(w));
        if (atOnceBest.count(w)) std::printf(" (%.0f %% of the hand runs' speed-up)", 100 * atOnceBest.at(w) / otherBest.at(w));
        std::printf("; this build %.2f x its time\n", best / otherBest.at(w));
    }
    // The like-for-like rows: rnx2rtkp through mzprocess beside the plain
    // writing of the inputs followed by the hand runs w at once.
    std::printf("inputs written plainly, 10 vectors' base and rover one after another: %.3f s (best of %d)\n", t.writeBest,
                repeat);
    const auto anchorOf = [&](int w) { return w == 1 ? handBest : atOnceBest.at(w); };
    for (const int w : RoundTimes::kWorkers)
        std::printf(
            "like for like, rnx2rtkp through mzprocess --jobs %d: %.3f s beside the inputs written plainly then the "
            "hand runs %s: %.3f s; ratio %.2f (against the hand runs alone, a floor: %.2f)\n",
            w, mzBest.at(w), w == 1 ? "one after another" : (std::to_string(w) + " at once").c_str(), plainBest.at(w),
            plainBest.at(w) / mzBest.at(w), anchorOf(w) / mzBest.at(w));
    // The processing row: the own engine through mzprocess at w workers
    // beside rnx2rtkp's hand runs w at once (one after another at 1).
    for (const int w : RoundTimes::kWorkers) {
        const double anchor = anchorOf(w);
        std::printf(
            "mzprocess --engine-kind own --jobs %d: %.3f s = %.2f x rnx2rtkp's through mzprocess at %d workers; "
            "ratio %.2f against rnx2rtkp by hand %s (a floor), %.2f against the inputs written plainly then those "
            "runs\n",
            w, ownMzBest.at(w), ownMzBest.at(w) / mzBest.at(w), w, anchor / ownMzBest.at(w),
            w == 1 ? "one after another" : (std::to_string(w) + " at once").c_str(), plainBest.at(w) / ownMzBest.at(w));
    }
    std::printf("%s", mzp::ReadWholeFile((dir_.Path() / "run.out").string()).c_str());
}

// The same rows from both builds (sqlite3 in quote mode, the processing time and the summary's date left out).
void DayBench::CompareBuildRows() {
    if (o_.other.empty()) return;
    auto rows = [&](const std::string& name) {
        const fs::path copy = dir_.Path() / ("rows-" + name), sql = dir_.Path() / "rows.sql";
        fs::copy_file(dir_.Path() / name, copy, fs::copy_options::overwrite_existing);
        std::ofstream(sql) << ".mode quote\nUPDATE Solution SET ProcessDateTime = 0;\n"
                              "SELECT * FROM Solution ORDER BY rowid;\nSELECT * FROM Residuals ORDER BY rowid;\n"
                              "SELECT * FROM RTK_Results ORDER BY rowid;\nSELECT * FROM Vector ORDER BY rowid;\n";
        Run(dir_.Path(), {"/bin/sh", "-c", "exec /usr/bin/sqlite3 \"$0\" < \"$1\"", copy.string(), sql.string()});
        return mzp::ReadWholeFile((dir_.Path() / "run.out").string());
    };
    const std::string a = rows("out.wqa"), b = rows("other.wqa");
    std::printf("result rows of both builds: %s (%zu bytes)\n", a == b && !a.empty() ? "the same" : "DIFFERENT", a.size());
}

// The own engine by hand with the same options and files, timed in the
// rounds: the anchor of the own engine through mzprocess.
void DayBench::PrintOwnEngineByHand(const RoundTimes& t) const {
    const double ownBest = t.ownHandBest.at(1);
    std::printf("mzbaseline by hand, %d vectors x 2 runs: %.3f s (best of %d), %.4f s a vector = %.2f x rnx2rtkp's\n", kVectors,
                ownBest, o_.repeat, ownBest / kVectors, ownBest / t.handBest);
    for (const int w : RoundTimes::kWorkers) {
        const std::string how = w == 1 ? "one after another" : std::to_string(w) + " at once";
        std::printf(
            "the own engine through mzprocess --jobs %d: %.3f s beside mzbaseline by hand %s: %.3f s; ratio %.2f "
            "(a floor: the hand runs read files already written); beside the inputs written plainly then those "
            "runs: %.3f s; ratio %.2f\n",
            w, t.ownMzBest.at(w), how.c_str(), t.ownHandBest.at(w), t.ownHandBest.at(w) / t.ownMzBest.at(w), t.ownPlainBest.at(w),
            t.ownPlainBest.at(w) / t.ownMzBest.at(w));
    }
    std::printf("%s", mzp::ReadWholeFile((dir_.Path() / "run.out").string()).c_str());
}

// Kinematic: the original files, the base at 0759's header position, both
// antennas calibrated, as mzprocess runs either engine on this pair.
void DayBench::CompareKinematic() {
    const std::string own = std::string(MZ_BINARY_DIR) + "/bin/mzbaseline";
    const double b0[3] = {-3976219.5082, 3382372.5671, 3652512.9849};
    // The static hour mark to mark: rnx2rtkp fix-and-hold through mzprocess,
    // L1+L2 at 10°.
    const double st[3] = {b0[0] - 2022.77098, b0[1] + 468.63021, b0[2] - 2610.28848};
    const std::vector<std::string> kfiles{Rinex("30400920.05o"), Rinex("07590920.05o"), Rinex("07590920.05n")};
    struct Case {
        int mask;
        const char *rtkFreq, *ownFreq;
    } cases[] = {{10, "l1+2", "2"}, {15, "l1", "1"}, {25, "l1", "1"}};
    auto count = [&](const std::string& pos, int& fixed, int& floating, int& wrong, int& wrongFew) {
        fixed = floating = wrong = wrongFew = 0;
        for (const mzp::PosEpoch& e : mzp::ParsePosText(mzp::ReadWholeFile((hand_ / pos).string()))) {
            if (e.Quality != 1) {
                floating += e.Quality == 2 ? 1 : 0;
                continue;
            }
            ++fixed;
            if (std::sqrt(std::pow(e.X - st[0], 2) + std::pow(e.Y - st[1], 2) + std::pow(e.Z - st[2], 2)) > 0.03)
                ++wrong, wrongFew += e.Satellites <= 5 ? 1 : 0;
        }
    };
    for (const Case& c : cases) {
        char conf[1024];
        std::snprintf(conf, sizeof conf,
                      "pos1-posmode=kinematic\npos1-frequency=%s\npos1-soltype=forward\npos1-elmask=%d\n"
                      "pos1-ionoopt=off\npos1-tropopt=saas\npos1-navsys=1\npos2-armode=continuous\npos2-arthres=3\n"
                      "out-solformat=xyz\nout-timeform=tow\nant1-anttype=TRM29659.00\nant2-postype=xyz\n"
                      "ant2-pos1=%.4f\nant2-pos2=%.4f\nant2-pos3=%.4f\nant2-anttype=TRM29659.00\npos1-posopt2=on\n"
                      "file-rcvantfile=antennas.pcv\n",
                      c.rtkFreq, c.mask, b0[0], b0[1], b0[2]);
        std::ofstream(hand_ / "kin.conf") << conf;
        std::vector<std::string> rtk{"/usr/bin/rnx2rtkp", "-x", "0", "-k", "kin.conf", "-o", "kin-rtk.pos"};
        std::vector<std::string> mine{own,
                                      "--kinematic",
                                      "-m",
                                      std::to_string(c.mask),
                                      "-f",
                                      c.ownFreq,
                                      "-r",
                                      std::to_string(b0[0]),
                                      std::to_string(b0[1]),
                                      std::to_string(b0[2]),
                                      "--pcv",
                                      "antennas.pcv",
                                      "--base-antenna-type",
                                      "TRM29659.00",
                                      "--rover-antenna-type",
                                      "TRM29659.00",
                                      "-o",
                                      "kin-own.pos"};
        rtk.insert(rtk.end(), kfiles.begin(), kfiles.end());
        mine.insert(mine.begin() + 1, kfiles.begin(), kfiles.end());
        double tRtk = 1e30, tOwn = 1e30;
        for (int rep = 0; rep < o_.repeat; ++rep) {
            tRtk = std::min(tRtk, Run(hand_, rtk));
            tOwn = std::min(tOwn, Run(hand_, mine));
        }
        int f1, l1, w1, n1, f2, l2, w2, n2;
        count("kin-rtk.pos", f1, l1, w1, n1);
        count("kin-own.pos", f2, l2, w2, n2);
        std::printf(
            "kinematic %d deg %s: rnx2rtkp (forward) %.3f s, fixed %d float %d wrong %d (%d at 5 satellites or "
            "fewer); mzbaseline --kinematic (forward and backward) %.3f s = %.2f x rnx2rtkp's, fixed %d float %d "
            "wrong %d (%d at 5 or fewer)\n",
            c.mask, c.rtkFreq, tRtk, f1, l1, w1, n1, tOwn, tOwn / tRtk, f2, l2, w2, n2);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is measured
    DayBench bench(ReadOptions(argc, argv));
    bench.WriteDayFiles();
    if (bench.KeepFilesOnly()) return 0;
    bench.MakeProject();
    // The anchor: rnx2rtkp by hand, forward and backward for each vector, one
    // after another, with mzprocess's options: the project's defaults (12°,
    // both carriers, continuous), the base at the project's mark and the
    // antennas' calibrations.
    if (!bench.ReadMark()) return 1;
    bench.WriteHandFiles();
    bench.CompareDayWithRealHour();
    bench.ReadSpans();
    const RoundTimes times = bench.TakeTurns();
    bench.PrintRounds(times);
    bench.CompareBuildRows();
    bench.PrintOwnEngineByHand(times);
    bench.CompareKinematic();
    return 0;
}
