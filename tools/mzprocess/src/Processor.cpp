// One processing of a project, step by step (each step a room of its
// own), and the checks of the engines and of the cluster.
#include "Processor.h"
#include "BaselineEngines.h"
#include "EngineInputs.h"
#include "EngineRuns.h"
#include "ProjectIo.h"
#include "ProjectResults.h"
#include "RunPlan.h"
#include "Runs.h"
#include "Slurm.h"

#include <exception>
#include <string>

namespace mzp {

const char* KindName(int kind) { return kind == 1 ? "kinematic" : kind == 2 ? "stop and go" : "static"; }

namespace {

// One processing of a project, in the order of its steps: the output's
// copy and the version check, the project loaded, the vectors listed and
// what to run decided, the engine runs, the results written in one
// transaction with the summary, and the output put in place.
class ProjectRun {
public:
    ProjectRun(const ProcessRequest& req, ProcessOutcome& outcome, std::string& error)
        : ctx_(req),
          outcome_(outcome),
          error_(error),
          copy_(ctx_, outcome, error),
          p_(copy_.Objects()),
          plan_(req, p_),
          inputs_(ctx_, copy_),
          runs_(ctx_, copy_, plan_, inputs_) {}

    int Execute() {
        if (const int rc = copy_.Open(); rc != kExitProcessed) return rc;
        try {
            LoadProject();
            plan_.Make();
            runs_.RunVectors();
            if (copy_.Damaged()) return kExitNotProject;
            runs_.RunSinglePoints();
            ProjectResults(ctx_, p_, plan_, outcome_).Write();
        } catch (const std::exception& e) {
            if (copy_.Damaged()) return kExitNotProject;
            error_ = copy_.Deadline().Passed()
                         ? "processing failed: the project was still being read or written when its time ran out"
                         : std::string("processing failed: ") + e.what();
            return kExitFailure;
        }
        return copy_.PutInPlace(plan_.EngineWhy());
    }

private:
    // The parameter copies, the input writers' connections (opened while
    // the project loads) and the project's objects.
    void LoadProject() {
        copy_.CopyParameters();
        inputs_.StartWriters();
        copy_.Load();
        inputs_.UseProject();
    }

    RunContext ctx_;
    ProcessOutcome& outcome_;
    std::string& error_;
    ProjectCopy copy_;
    Project& p_;
    RunPlan plan_;
    EngineInputs inputs_;
    EngineRuns runs_;  // its workers kept until the output is in place (a cluster run's folder with them)
};

}  // namespace

int CheckEngine(const std::string& engine, std::string& error, const std::string& kind) {
    // Without a kind, both: the default sends to rnx2rtkp what the own engine does not handle.
    if (kind != "rtklib") {
        OwnEngine e(OwnEngineProgram());
        if (!e.Check(error)) return kExitNoEngine;
        if (kind == "own") return kExitProcessed;
        // "ppp": whether projects of one receiver are processed (the own engine's precise point positioning).
        if (kind == "ppp") return e.CheckPpp(error) ? kExitProcessed : kExitNoEngine;
    }
    RtklibEngine e(EngineProgram(engine));
    if (!e.Check(error)) return kExitNoEngine;
    return kExitProcessed;
}

int CheckScheduler(const ClusterSettings& cluster, std::string& text) {
    return CheckCluster(cluster, text) ? kExitProcessed : kExitNoEngine;
}

int RunClusterTask(const std::string& file, std::string& error) { return RunTask(file, error) ? kExitProcessed : kExitFailure; }

int ProcessProject(const ProcessRequest& req, ProcessOutcome& outcome, std::string& error) {
    InstallConsoleMessages();
    return ProjectRun(req, outcome, error).Execute();
}

}  // namespace mzp
