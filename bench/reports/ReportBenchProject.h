// The project fixture of the report benchmarks: a fresh folder with the
// project and parameter templates, the two databases opened, the process
// parameters installed and a process manager over them, and the timing of
// a report beside a bare writer of the same bytes. Options: --NAME N for
// sizes and --keep FILE to copy the written report for comparison.
#pragma once

#include "core/ProgramDatabase.h"
#include "core/Params.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "mztest/TestFolder.h"

#include "BareReportText.h"
#include "mztest/ProjectCopy.h"

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qvx::bench {

inline void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

inline const char* Option(int argc, char** argv, const char* name) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return nullptr;
}

inline int IntOption(int argc, char** argv, const char* name, int fallback) {
    const char* v = Option(argc, argv, name);
    return v ? std::atoi(v) : fallback;
}

// A new folder under the temporary folder holding <project>.wqa and
// Param.zqd copied from the templates; exits when it cannot be made.
inline std::filesystem::path MakeBenchFolder(const std::string& prefix, const std::string& project) {
    const std::filesystem::path dir = mztest::MakeTempFolder(prefix + "-");
    mztest::CopyProject(dir / (project + ".wqa"));
    mztest::CopyParams(dir / "Param.zqd");
    return dir;
}

// The open project <name>.wqa of a bench folder with its parameters and
// process manager; the process parameters are installed while it lives.
struct ReportBenchProject {
    ReportBenchProject(const std::filesystem::path& dir, const std::string& name)
        : project(TXNV_Database::Create((dir / (name + ".wqa")).string(), "")),
          param(TXNV_Database::Create((dir / "Param.zqd").string(), "")),
          params(param.get()),
          installed_((SetProcessParams(&params), true)),
          props(project.get(), param.get()) {
        props.ProjectName = name;
        props.ProjectFolder = dir.string() + "/";
        manager = std::make_unique<TQVX_ProcessManager>(project.get(), param.get(), &props, &host);
    }
    ~ReportBenchProject() { SetProcessParams(nullptr); }
    ReportBenchProject(const ReportBenchProject&) = delete;
    ReportBenchProject& operator=(const ReportBenchProject&) = delete;

    std::unique_ptr<TXNV_Database> project, param;
    TQVX_Params params;

private:
    bool installed_;  // the parameters go in before the properties are made

public:
    TQVX_ProjectProperties props;
    TQVX_ProcessHost host;
    std::unique_ptr<TQVX_ProcessManager> manager;
};

// The lines a timed report prints: its size line ("points 10000"), the
// bare writer's and the report's names.
struct TimedReportText {
    std::string Size;
    const char* Bare;
    const char* Report;
};

// The files a report wrote: its text file, the JSON document beside it and
// the HTML page under its folder, if any.
struct ReportFiles {
    std::filesystem::path Text, Json, Html;
};

inline ReportFiles FilesOfReport(const std::string& path) {
    namespace fs = std::filesystem;
    ReportFiles f;
    f.Text = path;
    f.Json = fs::path(path).parent_path() / "JSONReport.json";
    for (const auto& e : fs::recursive_directory_iterator(fs::path(path).parent_path()))
        if (e.path().extension() == ".html" && e.path().stem() != "bare") f.Html = e.path();
    return f;
}

// With --keep FILE, a copy of the written report there and of its HTML
// page and JSON document, if any, as FILE.html and FILE.json.
inline void KeepReport(int argc, char** argv, const ReportFiles& files) {
    const char* keep = Option(argc, argv, "--keep");
    if (!keep) return;
    namespace fs = std::filesystem;
    fs::copy_file(files.Text, keep, fs::copy_options::overwrite_existing);
    if (!files.Html.empty()) fs::copy_file(files.Html, std::string(keep) + ".html", fs::copy_options::overwrite_existing);
    if (fs::exists(files.Json)) fs::copy_file(files.Json, std::string(keep) + ".json", fs::copy_options::overwrite_existing);
}

// The seconds of CPU the process has used, for ratios that a loaded machine
// does not blur as it blurs the wall clock's.
inline double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The page faults the process has taken (fresh pages among them), which
// show what a writer's memory costs beside its instructions.
inline long PageFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt + u.ru_majflt;
}

inline uintmax_t SizeOf(const std::filesystem::path& p) {
    std::error_code ec;
    const uintmax_t n = std::filesystem::file_size(p, ec);
    return ec ? 0 : n;
}

// Runs bare(files), the bare writer giving its seconds after writing the
// report's bytes into files (bare.txt, bare.json and, when the report has
// an HTML page, bare.html under a folder of its own), and times write(),
// which writes the report and gives its path (empty for none), in rounds
// (--rounds N, 5 unless told; the two take turns going first, and free(),
// untimed, lets go of the last report before each write); checks every
// round that each file of the report holds the bare writer's bytes, prints
// both median times, the bytes and the ratio of the bare median to the
// report's (above 1 when the report is faster) with each round's, the same
// of their CPU seconds and the page faults of both in the first round, and
// keeps the report with --keep. Returns the exit status: 1 when no report
// was written or a file differs.
template <class Bare, class Write, class Free>
int TimedReport(int argc, char** argv, const std::filesystem::path& bareFolder, const TimedReportText& text, Bare&& bare,
                Write&& write, Free&& free) {
    namespace fs = std::filesystem;
    fs::create_directories(bareFolder);
    const ReportFiles b{bareFolder / "bare.txt", bareFolder / "bare.json", bareFolder / "bare.html"};
    const int rounds = std::max(1, IntOption(argc, argv, "--rounds", 5));
    struct Run {
        double seconds = 0, cpu = 0;
        long faults = 0;
    };
    std::vector<Run> bareRuns, reportRuns;
    ReportFiles r;
    const auto runBare = [&] {
        Run run;
        const double cpu0 = CpuSeconds();
        const long faults0 = PageFaults();
        run.seconds = bare(b);
        run.faults = PageFaults() - faults0;
        run.cpu = CpuSeconds() - cpu0;
        bareRuns.push_back(run);
    };
    const auto runReport = [&] {
        free();
        Run run;
        const double cpu0 = CpuSeconds();
        const long faults0 = PageFaults();
        const auto t0 = std::chrono::steady_clock::now();
        const std::string path = write();
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        run.faults = PageFaults() - faults0;
        run.cpu = CpuSeconds() - cpu0;
        reportRuns.push_back(run);
        if (path.empty()) return false;
        r = FilesOfReport(path);
        return true;
    };
    for (int round = 0; round < rounds; ++round) {
        bool wrote;
        if (round % 2 == 0)
            runBare(), wrote = runReport();
        else
            wrote = runReport(), runBare();
        if (!wrote) {
            std::fprintf(stderr, "no report written\n");
            return 1;
        }
        bool same = bare::SameBytes(r.Text, b.Text) && bare::SameBytes(r.Json, b.Json);
        if (fs::exists(b.Html) || !r.Html.empty()) same = same && bare::SameBytes(r.Html, b.Html);
        if (!same) {
            std::fprintf(stderr, "the bare writer's bytes are not the report's (round %d)\n", round + 1);
            return 1;
        }
    }
    KeepReport(argc, argv, r);
    const auto median = [](const std::vector<Run>& runs, double Run::*field) {
        std::vector<double> v;
        for (const Run& run : runs) v.push_back(run.*field);
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    const double bareSeconds = median(bareRuns, &Run::seconds), seconds = median(reportRuns, &Run::seconds);
    const double bareCpu = median(bareRuns, &Run::cpu), cpu = median(reportRuns, &Run::cpu);
    const uintmax_t bareBytes = SizeOf(b.Text) + SizeOf(b.Json) + SizeOf(b.Html);
    const uintmax_t reportBytes = SizeOf(r.Text) + SizeOf(r.Json) + SizeOf(r.Html);
    std::printf("%s\n%s: %.3f s (%ju bytes)\n%s: %.3f s (%ju bytes)\nratio %.2f\n", text.Size.c_str(), text.Bare, bareSeconds,
                bareBytes, text.Report, seconds, reportBytes, bareSeconds / seconds);
    std::printf("medians of %d rounds; each round's ratio:", rounds);
    for (int round = 0; round < rounds; ++round) std::printf(" %.2f", bareRuns[round].seconds / reportRuns[round].seconds);
    std::printf("\ncpu %.3f s / %.3f s, cpu ratio %.2f\n", bareCpu, cpu, bareCpu / cpu);
    std::printf("page faults %ld / %ld (first round)\n", bareRuns[0].faults, reportRuns[0].faults);
    return 0;
}

}  // namespace qvx::bench
