// What one processing runs: the project's vectors (and those stored that
// it no longer forms), the record sets of no vector, which are positioned
// alone, and for each vector whether it runs, with which settings and
// which engine (each checked once, when a vector first needs it), or why
// not: a current solution, the vector-length limits, no common epochs, a
// missing engine.
#pragma once

#include "Runs.h"

#include <string>
#include <vector>

namespace mzp {

class RunPlan {
public:
    RunPlan(const ProcessRequest& req, Project& project)
        : req_(req), p_(project), rtklib_(EngineProgram(req.Engine)), own_(OwnEngineProgram()) {}

    // The vectors and the single receivers listed, and what to run decided.
    void Make();
    // Whether the own engine can position single receivers; where it cannot,
    // those to be positioned fail with why.
    bool PppReady();

    std::vector<VectorRun>& Vectors() { return runs_; }
    const std::vector<VectorRun>& Vectors() const { return runs_; }
    std::vector<PointRun>& Points() { return points_; }
    const std::vector<PointRun>& Points() const { return points_; }
    int Skipped() const { return skippedCount_; }
    // The engines missing that vectors or single receivers needed, empty when none was.
    const std::string& EngineWhy() const { return engineWhy_; }
    const OwnEngine& Own() const { return own_; }

private:
    struct Checked {
        bool done = false, ok = false;
        std::string why;
    };

    void ListVectors();
    void ListUnformedVectors();
    void ListSinglePoints();
    bool Usable(const BaselineEngine& e);
    void DecideRun(VectorRun& run);

    const ProcessRequest& req_;
    Project& p_;
    RtklibEngine rtklib_;
    OwnEngine own_;
    Checked rtklibCheck_, ownCheck_;
    std::string engineWhy_;
    bool ownChosen_ = false;
    std::vector<VectorRun> runs_;
    int skippedCount_ = 0;
    std::vector<PointRun> points_;
};

}  // namespace mzp
