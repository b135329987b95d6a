// The commands of mzprocess: processing a project's vectors with a baseline
// engine, making a project from receiver files, writing the solution
// report, and checking the engine. Each returns the program's exit code and
// leaves a one-line reason in error for a non-zero one.
#pragma once

#include "utils/UnpackBudget.h"
#include "Slurm.h"

#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "utils/TempFolder.h"

namespace qvx {
class TQVX_ProjectProperties;
}

namespace mzp {

// kExitNoVector: --new made the project, but two or more receiver files ended in no vector.
enum ExitCode {
    kExitProcessed = 0,
    kExitFailure = 1,
    kExitNotProject = 2,
    kExitNewerProject = 3,
    kExitNoEngine = 4,
    kExitNoVector = 5
};

struct ProcessRequest {
    std::string In, Out;
    std::string ProgressFile;
    std::string Engine;             // the engine program; empty: MZ_RNX2RTKP or rnx2rtkp
    int Jobs = 1;                   // workers
    double BudgetSeconds = 0;       // 0: no budget
    double TimeLimitSeconds = 600;  // per engine run
    double SigmaScale = 2.0;        // formal sigmas times this, at least kSigmaFloor
    std::string ArMode;             // "", "continuous" or "fix-and-hold" (static vectors)
    bool KeepWork = false;          // keep the working folders (for inspection)
    // The static engine: "" as the project's processing settings choose,
    // "rtklib" rnx2rtkp, "own" the program's own engine (mzbaseline).
    std::string EngineKind;
    // Where the engine runs: "" or "local" this machine's workers, "slurm"
    // the tasks of a Slurm job array in the cluster settings' shared folder.
    std::string Scheduler;
    ClusterSettings Cluster;
    // Precise products (SP3, RINEX clock, ANTEX) for the record sets without
    // a base, which are positioned alone; without them the project's precise
    // orbits (and their clocks) are used.
    std::vector<std::string> Products;
};

constexpr double kSigmaFloor = 0.0005;  // m

struct ProcessOutcome {
    std::string Summary;  // the dated summary line
    std::string WorkDir;  // kept only when asked
};

// A moving receiver positioned alone: the method its track is told by.
inline constexpr const char* kSingleTrackMethod = "ppp kinematic";

int ProcessProject(const ProcessRequest& request, ProcessOutcome& outcome, std::string& error);
// A project from receiver and navigation files, each read as its content
// says, their archives and packed files unpacked within unpackBudget bytes
// (together, while on disk); account receives the import's line for every
// file.
int NewProject(const std::string& out, const std::vector<std::string>& files, std::string& summary, std::string& error,
               std::vector<std::string>* account = nullptr, uint64_t unpackBudget = unpack::Budget::kJobBytes);
int WriteReport(const std::string& dir, const std::string& project, std::string& error);
// What the console reports start from: dir made, a private copy of the
// project (scratch/project.wqa) and of the parameter template
// (scratch/Param.zqd), the coordinate library loaded; the exit code.
int ReportCopy(const std::string& dir, const std::string& project, const char* prefix, std::optional<utils::TempFolder>& scratch,
               std::string& error);
// The properties of that copy, named as the project and writing into dir.
void LoadReportProperties(qvx::TQVX_ProjectProperties& props, const std::string& copy, const std::string& project,
                          const std::string& dir);
// What --set-site gives the record sets of one receiver file: the antenna
// measured ("arp" vertical to the antenna reference point, "mark" vertical
// to the antenna's measure mark, "slant" slant to it) and the known
// earth-centred position of a station.
struct SiteSetting {
    bool Antenna = false, Position = false;
    std::string AntennaType, Measure;
    double Height = 0, X = 0, Y = 0, Z = 0;
};
int SetSite(const std::string& project, const std::string& file, const SiteSetting& setting, std::string& error);
// results.json, coordinates.csv, solution.snx, each processed site's
// OPUS-style report and the project given out (project.wqa) into dir; the
// national system by its database id and zone (none when systemId is
// empty); names: a file's name in the project to the name it was sent under.
int WriteResults(const std::string& dir, const std::string& project, const std::string& systemId, const std::string& zone,
                 const std::map<std::string, std::string>& names, std::string& error);
// The shipped catalogues a client offers: the antenna types of the parameter
// template (radius and measure-point height in metres) and the plane systems
// of the coordinate database (id, zone, source), as JSON on out.
int WriteCatalogue(std::ostream& out, std::string& error);
// kind "own" the program's own engine, "rtklib" rnx2rtkp, empty both (the default uses both).
int CheckEngine(const std::string& engine, std::string& error, const std::string& kind = {});
// With a cluster: whether it answers and its shared folder takes files (kExitNoEngine when not); what it said in text.
int CheckScheduler(const ClusterSettings& cluster, std::string& text);
// The node's side of a cluster task: runs the job of the task file.
int RunClusterTask(const std::string& file, std::string& error);
// The parameter template the build leaves beside the program, with the
// shipped antenna calibrations in it.
int WriteParamTemplate(const std::string& out, std::string& error);

}  // namespace mzp
