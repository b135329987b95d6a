// mzprocess: processes the vectors of a project with a baseline engine.
//   mzprocess IN.wqa OUT.wqa [--progress FILE] [--jobs N] [--budget SECONDS] [--engine PATH]
//             [--time-limit SECONDS] [--sigma-scale F] [--ar-mode continuous|fix-and-hold] [--keep-work]
//             [--engine-kind rtklib|own] [--scheduler local|slurm --shared-dir DIR [--partition NAME]
//             [--max-tasks N] [--run-name NAME]] [--products FILE]...
//   mzprocess --check-engine [--engine PATH] [--engine-kind rtklib|own|ppp] [--scheduler slurm --shared-dir DIR]
//   mzprocess --run-task FILE   (a cluster task, run on the node)
//   mzprocess --new OUT.wqa FILE... [--unpack-budget BYTES]
//   mzprocess --report DIR PROJECT.wqa
//   mzprocess --add-comment PROJECT.wqa LINE   (the processing service's note, in place)
//   mzprocess --set-site PROJECT.wqa FILE [--antenna TYPE HEIGHT arp|mark|slant] [--position X Y Z]
//   mzprocess --results DIR PROJECT.wqa [--system ID [ZONE]] [--name FILE SENT]...
//   mzprocess --catalogue   (the antenna types and plane systems shipped, as JSON)
//   mzprocess --param-template OUT.zqd   (run by the build)
// --no-links with any of them: no output (nor a project changed in place) is
// written through a symbolic link.
// The engine: --engine-kind, else the project's processing settings (the own engine unless they
// choose rnx2rtkp); --engine names the rnx2rtkp program.
// Exit codes: 0 processed, 1 other failure, 2 not a project, 3 newer project, 4 engine missing,
// 5 (--new) the project was made but two or more receiver files gave no vector.
#include "Processor.h"
#include "ProjectGuard.h"

#include "utils/DurableReplace.h"
#include "utils/OutputCheck.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

int Usage(const std::string& why) {
    std::cerr
        << "mzprocess: " << why << "\n"
        << "usage: mzprocess IN.wqa OUT.wqa [--progress FILE] [--jobs N] [--budget SECONDS] [--engine PATH]\n"
        << "                 [--engine-kind rtklib|own] [--scheduler local|slurm --shared-dir DIR [--partition NAME]\n"
        << "                 [--max-tasks N] [--run-name NAME]] [--products FILE]...\n"
        << "       mzprocess --check-engine [--engine PATH] [--engine-kind rtklib|own|ppp] [--scheduler slurm --shared-dir DIR]\n"
        << "       mzprocess --new OUT.wqa FILE... [--unpack-budget BYTES]\n"
        << "       mzprocess --report DIR PROJECT.wqa\n"
        << "       mzprocess --add-comment PROJECT.wqa LINE\n"
        << "       mzprocess --set-site PROJECT.wqa FILE [--antenna TYPE HEIGHT arp|mark|slant] [--position X Y Z]\n"
        << "       mzprocess --results DIR PROJECT.wqa [--system ID [ZONE]] [--name FILE SENT]...\n"
        << "       mzprocess --catalogue\n";
    return mzp::kExitFailure;
}

// A finite number, the whole text.
bool Number(const std::string& text, double& v) {
    char* end = nullptr;
    v = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == 0 && std::isfinite(v);
}

// The longest budget or engine time limit: thirty days.
constexpr double kMaxSeconds = 30 * 86400.0;

int Refuse(const std::string& why) {
    std::cerr << "mzprocess: " << why << "\n";
    return mzp::kExitFailure;
}

// The outputs of a run checked before any work: the project output is a
// regular file or a new name and never an input (by device and inode, so a
// link to it counts); the progress file is none of them, and no folder or
// disk (a device or pipe takes the text in place). An output that is a
// symbolic link is followed, and said.
int CheckOutputs(const mzp::ProcessRequest& req) {
    struct stat out {
    }, progress{};
    const bool haveOut = ::stat(req.Out.c_str(), &out) == 0;
    if (haveOut && !S_ISREG(out.st_mode))
        return Refuse(req.Out + " is not a regular file: the processed project is written only to a file");
    std::vector<std::string> inputs{req.In};
    inputs.insert(inputs.end(), req.Products.begin(), req.Products.end());
    if (const std::string why = outputcheck::Refusal({req.Out}, inputs); !why.empty()) return Refuse(why);
    if (!req.ProgressFile.empty() && ::stat(req.ProgressFile.c_str(), &progress) == 0) {
        if (S_ISDIR(progress.st_mode) || S_ISBLK(progress.st_mode) || S_ISSOCK(progress.st_mode))
            return Refuse("--progress " + req.ProgressFile + " is no file to write to");
        inputs.push_back(req.Out);
        if (!outputcheck::Refusal({req.ProgressFile}, inputs).empty())
            return Refuse("--progress " + req.ProgressFile + " is the input or the output");
    }
    for (const std::string& note : outputcheck::LinkNotes({req.Out, req.ProgressFile}))
        std::cerr << "mzprocess: " << note << "\n";
    return mzp::kExitProcessed;
}

// The same for the other commands that write: "" or why not.
int CheckWritten(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs) {
    if (const std::string why = outputcheck::Refusal(outputs, inputs); !why.empty()) return Refuse(why);
    for (const std::string& note : outputcheck::LinkNotes(outputs)) std::cerr << "mzprocess: " << note << "\n";
    return mzp::kExitProcessed;
}

// The command's exit code, its error told where it failed.
int Told(int rc, const std::string& error) {
    if (rc != 0) std::cerr << "mzprocess: " << error << "\n";
    return rc;
}

// --no-links, anywhere, taken out of args: no output, and no project changed
// in place, is written through a symbolic link (the processing service runs
// mzprocess so in folders of its own, where a link can only have been
// planted). Not 0 where the project to change in place is a link.
int TakeNoLinks(std::vector<std::string>& args) {
    const auto at = std::find(args.begin(), args.end(), "--no-links");
    if (at == args.end()) return mzp::kExitProcessed;
    args.erase(at);
    durable::SetLinkRule(durable::LinkRule::Refuse);
    struct stat st {};
    if (args.size() >= 2 && (args[0] == "--add-comment" || args[0] == "--set-site") && ::lstat(args[1].c_str(), &st) == 0 &&
        S_ISLNK(st.st_mode))
        return Refuse(args[1] + " is a symbolic link, which is not followed here");
    return mzp::kExitProcessed;
}

// The commands of a fixed count of words (the command's own among them).
struct FixedCommand {
    const char* Name;
    size_t Words;
    const char* Usage;
    int (*Run)(const std::vector<std::string>& args, std::string& error);
};

const FixedCommand kFixedCommands[] = {
    {"--report", 3, "--report needs DIR and PROJECT.wqa",
     [](const std::vector<std::string>& a, std::string& e) { return mzp::WriteReport(a[1], a[2], e); }},
    {"--add-comment", 3, "--add-comment needs PROJECT.wqa and a line",
     [](const std::vector<std::string>& a, std::string& e) { return mzp::AddCommentLine(a[1], a[2], e); }},
    {"--catalogue", 1, "--catalogue takes nothing more",
     [](const std::vector<std::string>&, std::string& e) { return mzp::WriteCatalogue(std::cout, e); }},
    {"--param-template", 2, "--param-template needs OUT.zqd",
     [](const std::vector<std::string>& a, std::string& e) { return mzp::WriteParamTemplate(a[1], e); }},
    {"--run-task", 2, "--run-task needs FILE",
     [](const std::vector<std::string>& a, std::string& e) { return mzp::RunClusterTask(a[1], e); }},
};

// mzprocess --set-site PROJECT.wqa FILE [--antenna TYPE HEIGHT arp|mark|slant] [--position X Y Z]
int SetSiteCommand(const std::vector<std::string>& args) {
    if (args.size() < 3) return Usage("--set-site needs PROJECT.wqa and FILE");
    mzp::SiteSetting setting;
    for (size_t i = 3; i < args.size();) {
        double n[3] = {0, 0, 0};
        if (args[i] == "--antenna" && i + 3 < args.size() && Number(args[i + 2], n[0]) && n[0] >= 0 && n[0] < 100 &&
            (args[i + 3] == "arp" || args[i + 3] == "mark" || args[i + 3] == "slant") && !args[i + 1].empty() &&
            args[i + 1].size() <= 60) {
            setting.Antenna = true;
            setting.AntennaType = args[i + 1], setting.Height = n[0], setting.Measure = args[i + 3];
            i += 4;
        } else if (args[i] == "--position" && i + 3 < args.size() && Number(args[i + 1], n[0]) && Number(args[i + 2], n[1]) &&
                   Number(args[i + 3], n[2]) && std::hypot(n[0], n[1], n[2]) > 6.0e6 && std::hypot(n[0], n[1], n[2]) < 7.0e6) {
            setting.Position = true;
            setting.X = n[0], setting.Y = n[1], setting.Z = n[2];
            i += 4;
        } else {
            return Usage(
                "--set-site takes --antenna TYPE HEIGHT(0 to 100 m) arp|mark|slant and "
                "--position X Y Z (earth-centred metres)");
        }
    }
    std::string error;
    return Told(mzp::SetSite(args[1], args[2], setting, error), error);
}

// mzprocess --results DIR PROJECT.wqa [--system ID [ZONE]] [--name FILE SENT]...
int ResultsCommand(const std::vector<std::string>& args) {
    // --name FILE SENT: the name a file of the project (FILE, as --set-site
    // takes it) was sent under, which the results and the project given out show
    const char* usage = "--results needs DIR and PROJECT.wqa, then --system ID [ZONE] and --name FILE SENT";
    if (args.size() < 3) return Usage(usage);
    std::string systemId, zone;
    std::map<std::string, std::string> names;
    for (size_t i = 3; i < args.size();) {
        if (args[i] == "--system" && systemId.empty() && i + 1 < args.size()) {
            systemId = args[i + 1];
            i += 2;
            if (i < args.size() && args[i].rfind("--", 0) != 0) zone = args[i++];
        } else if (args[i] == "--name" && i + 2 < args.size() && !args[i + 1].empty() && !args[i + 2].empty()) {
            names[args[i + 1]] = args[i + 2];
            i += 3;
        } else {
            return Usage(usage);
        }
    }
    // the files of fixed names it writes there (the site reports' are numbered)
    std::vector<std::string> outputs;
    for (const char* name :
         {"results.json", "coordinates.csv", "solution.snx", "site-report-1.txt", "site-report-1.json", "project.wqa"})
        outputs.push_back((std::filesystem::path(args[1]) / name).string());
    if (const int rc = CheckWritten(outputs, {args[2]}); rc != 0) return rc;
    std::string error;
    return Told(mzp::WriteResults(args[1], args[2], systemId, zone, names, error), error);
}

// mzprocess --new OUT.wqa FILE... [--unpack-budget BYTES]
int NewCommand(const std::vector<std::string>& args) {
    // --unpack-budget BYTES among the files: what the run's archives and
    // packed files may hold unpacked together (the processing service's
    // job budget, less what its upload took)
    uint64_t budget = unpack::Budget::kJobBytes;
    std::vector<std::string> files;
    for (size_t i = 2; i < args.size(); ++i) {
        double n = 0;
        if (args[i] != "--unpack-budget") {
            files.push_back(args[i]);
        } else if (i + 1 < args.size() && Number(args[i + 1], n) && n >= 0 && n <= 1e15 && n == std::floor(n)) {
            budget = static_cast<uint64_t>(n);
            ++i;
        } else {
            return Usage("--unpack-budget needs a count of bytes");
        }
    }
    if (args.size() < 3 || files.empty()) return Usage("--new needs OUT.wqa and receiver files");
    if (const int rc = CheckWritten({args[1]}, files); rc != 0) return rc;
    std::string summary, error;
    std::vector<std::string> account;
    const int rc = mzp::NewProject(args[1], files, summary, error, &account, budget);
    // what became of every file, then the summary (also when no vector resulted)
    for (const std::string& line : account) std::cout << line << "\n";
    if (rc != 0 && rc != mzp::kExitNoVector) return Told(rc, error);
    std::cout << "summary: " << summary << "\n";
    return Told(rc, error);
}

// The options of a processing run or an engine check; not 0 (after the
// usage) where one is refused.
int ReadProcessOptions(const std::vector<std::string>& args, mzp::ProcessRequest& req, bool& check,
                       std::vector<std::string>& positional) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        double n = 0;
        if (a == "--check-engine") {
            check = true;
        } else if (a == "--engine") {
            if (!value(req.Engine)) return Usage("--engine needs a path");
        } else if (a == "--progress") {
            if (!value(req.ProgressFile)) return Usage("--progress needs a file");
        } else if (a == "--jobs") {
            if (!value(v) || !Number(v, n) || n < 1 || n > 256) return Usage("--jobs needs a number from 1 to 256");
            req.Jobs = static_cast<int>(n);
        } else if (a == "--budget") {
            if (!value(v) || !Number(v, n) || n <= 0 || n > kMaxSeconds)
                return Usage("--budget needs seconds, at most " + std::to_string(static_cast<int>(kMaxSeconds)));
            req.BudgetSeconds = n;
        } else if (a == "--time-limit") {
            if (!value(v) || !Number(v, n) || n <= 0 || n > kMaxSeconds)
                return Usage("--time-limit needs seconds, at most " + std::to_string(static_cast<int>(kMaxSeconds)));
            req.TimeLimitSeconds = n;
        } else if (a == "--sigma-scale") {
            if (!value(v) || !Number(v, n) || n <= 0) return Usage("--sigma-scale needs a positive factor");
            req.SigmaScale = n;
        } else if (a == "--ar-mode") {
            if (!value(req.ArMode) || (req.ArMode != "continuous" && req.ArMode != "fix-and-hold"))
                return Usage("--ar-mode is continuous or fix-and-hold");
        } else if (a == "--engine-kind") {
            if (!value(req.EngineKind) || (req.EngineKind != "rtklib" && req.EngineKind != "own" && req.EngineKind != "ppp"))
                return Usage("--engine-kind is rtklib or own (ppp with --check-engine: whether a receiver alone is positioned)");
        } else if (a == "--scheduler") {
            if (!value(req.Scheduler) || (req.Scheduler != "local" && req.Scheduler != "slurm"))
                return Usage("--scheduler is local or slurm");
        } else if (a == "--shared-dir") {
            if (!value(req.Cluster.SharedDir)) return Usage("--shared-dir needs a folder");
        } else if (a == "--partition") {
            if (!value(req.Cluster.Partition) || req.Cluster.Partition.empty()) return Usage("--partition needs a name");
        } else if (a == "--max-tasks") {
            if (!value(v) || !Number(v, n) || n < 1 || n > 100000 || n != static_cast<int>(n))
                return Usage("--max-tasks needs a number from 1 to 100000");
            req.Cluster.MaxTasks = static_cast<int>(n);
        } else if (a == "--run-name") {
            if (!value(req.Cluster.RunName) || !mzp::ValidRunName(req.Cluster.RunName))
                return Usage("--run-name takes letters, digits, '.', '_' and '-'");
        } else if (a == "--products") {
            std::string f;
            if (!value(f)) return Usage("--products needs a file");
            req.Products.push_back(f);
        } else if (a == "--keep-work") {
            req.KeepWork = true;
        } else if (a.rfind("--", 0) == 0) {
            return Usage("unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    const bool cluster = req.Scheduler == "slurm";
    if (cluster && req.Cluster.SharedDir.empty()) return Usage("--scheduler slurm needs --shared-dir");
    if (!cluster && (!req.Cluster.SharedDir.empty() || !req.Cluster.Partition.empty() || req.Cluster.MaxTasks ||
                     !req.Cluster.RunName.empty()))
        return Usage("--shared-dir, --partition, --max-tasks and --run-name go with --scheduler slurm");
    return mzp::kExitProcessed;
}

// mzprocess --check-engine: whether the engine (and the cluster) runs.
int CheckEngineCommand(const mzp::ProcessRequest& req) {
    const bool cluster = req.Scheduler == "slurm";
    std::string error;
    int rc = mzp::CheckEngine(req.Engine, error, req.EngineKind);
    if (rc == 0 && cluster) rc = mzp::CheckScheduler(req.Cluster, error);
    if (rc != 0) return Told(rc, error);
    std::cout << "engine runs\n";
    if (cluster) std::cout << error << "\n";
    return rc;
}

// mzprocess IN.wqa OUT.wqa: the project's vectors processed.
int ProcessCommand(mzp::ProcessRequest& req, const std::vector<std::string>& positional) {
    if (req.EngineKind == "ppp") return Usage("--engine-kind ppp goes with --check-engine");
    if (positional.size() != 2) return Usage("IN.wqa and OUT.wqa are needed");
    req.In = positional[0];
    req.Out = positional[1];
    if (const int rc = CheckOutputs(req); rc != 0) return rc;
    mzp::ProcessOutcome outcome;
    std::string error;
    const int rc = mzp::ProcessProject(req, outcome, error);
    if (!outcome.WorkDir.empty()) std::cout << "work: " << outcome.WorkDir << "\n";
    if (!outcome.Summary.empty()) std::cout << "summary: " << outcome.Summary << "\n";
    return Told(rc, error);
}

}  // namespace

int main(int argc, char** argv) {
    // Before any connection (the upload check opens one before the project's
    // database layer does): SQLite without memory statistics, which it keeps
    // under one process-wide lock taken on every allocation, so that the
    // input writers' connections, each reading the project's schema, do not
    // queue on it behind each other and the main thread.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (const int rc = TakeNoLinks(args); rc != 0) return rc;
    if (args.empty()) return Usage("no arguments");
    for (const FixedCommand& c : kFixedCommands)
        if (args[0] == c.Name) {
            if (args.size() != c.Words) return Usage(c.Usage);
            std::string error;
            return Told(c.Run(args, error), error);
        }
    if (args[0] == "--set-site") return SetSiteCommand(args);
    if (args[0] == "--results") return ResultsCommand(args);
    if (args[0] == "--new") return NewCommand(args);
    mzp::ProcessRequest req;
    bool check = false;
    std::vector<std::string> positional;
    if (const int rc = ReadProcessOptions(args, req, check, positional); rc != 0) return rc;
    return check ? CheckEngineCommand(req) : ProcessCommand(req, positional);
}
