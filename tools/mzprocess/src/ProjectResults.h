// The results of one processing written into the project's copy, in one
// transaction: each vector's solution (its position, sigmas and
// correlations, the residuals' statistics, the engine's verdict on the fix,
// the satellites used, and the rows of its residuals, track epochs and
// stops), each single receiver's position or track, and the summary in the
// project's comment.
#pragma once

#include "RunPlan.h"
#include "Runs.h"

#include <map>
#include <string>

namespace qvx {
class TQVX_Solution;
}

namespace mzp {

class ProjectResults {
public:
    ProjectResults(RunContext& ctx, Project& project, RunPlan& plan, ProcessOutcome& outcome)
        : ctx_(ctx), req_(ctx.Request), p_(project), plan_(plan), outcome_(outcome) {}

    // Every result and the summary, all in one transaction.
    void Write();

private:
    void WriteSolution(VectorRun& run);
    void SolutionPosition(VectorRun& run, qvx::TQVX_Solution& s);
    std::map<int, bool> ResidualStatistics(VectorRun& run, qvx::TQVX_Solution& s);
    void Verdict(VectorRun& run, qvx::TQVX_Solution& s);
    void SolutionSatellites(VectorRun& run, qvx::TQVX_Solution& s, const std::map<int, bool>& sats);
    void WriteResidualRows(VectorRun& run, const qvx::TQVX_Solution& s);
    void WriteSinglePoint(PointRun& run);
    void WriteSingleTrack(PointRun& run);
    std::string Summary() const;

    RunContext& ctx_;
    const ProcessRequest& req_;
    Project& p_;
    RunPlan& plan_;
    ProcessOutcome& outcome_;
};

}  // namespace mzp
