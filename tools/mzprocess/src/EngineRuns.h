// The engine runs of one processing: the local workers or a cluster job's
// tasks, each vector's forward and backward jobs started as soon as its
// inputs are written, their outcomes read by the worker that ran each (the
// vector's folder removed once both are read), the progress told as they
// end, and the single receivers' runs: on this machine one after the other,
// on a cluster tasks of the vectors' job.
#pragma once

#include "EngineInputs.h"
#include "RunPlan.h"
#include "Runs.h"
#include "WorkerPool.h"

#include <memory>
#include <string>
#include <vector>

namespace mzp {

class EngineRuns {
public:
    EngineRuns(RunContext& ctx, ProjectCopy& copy, RunPlan& plan, EngineInputs& inputs)
        : ctx_(ctx), req_(ctx.Request), copy_(copy), p_(copy.Objects()), plan_(plan), inputs_(inputs) {}

    // The vectors' runs (on a cluster with the single receivers' as tasks
    // of the same job), each started as its inputs are written.
    void RunVectors();
    // Each single receiver positioned alone, after the vectors'.
    void RunSinglePoints();

private:
    bool OnCluster() const { return ctx_.OnCluster(); }
    std::string Products() const;
    std::unique_ptr<JobPool> MakePool(size_t jobs, LocalPool::Clock::time_point deadline);
    void ReadWhenDone(VectorRun& run);
    bool StartVectors(JobPool& pool, std::vector<EngineJob*>& jobs);
    void SubmitPoints(JobPool& pool);
    void CollectPoint(PointRun& run);

    RunContext& ctx_;
    const ProcessRequest& req_;
    ProjectCopy& copy_;
    Project& p_;
    RunPlan& plan_;
    EngineInputs& inputs_;
    std::string folders_;            // where the vectors' folders go
    std::unique_ptr<JobPool> pool_;  // kept until the output is in place (a cluster run's folder with it)
};

}  // namespace mzp
