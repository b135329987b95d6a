#include "EngineRuns.h"

#include "BaselineEngines.h"
#include "PosFile.h"
#include "Slurm.h"

#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace fs = std::filesystem;

namespace mzp {

// The products given for single receivers, for a cluster run's fingerprint (none: nothing).
std::string EngineRuns::Products() const {
    std::string s;
    for (const std::string& f : req_.Products) s += "|" + fs::absolute(f).string();
    return s;
}

// The local workers, or the tasks of a cluster job with the vectors'
// folders in its run folder (opened here, so that the folders are known).
std::unique_ptr<JobPool> EngineRuns::MakePool(size_t jobs, LocalPool::Clock::time_point deadline) {
    if (!OnCluster()) {
        folders_ = copy_.WorkFolder();
        inputs_.SetFolders(folders_);
        return std::make_unique<LocalPool>(req_.Jobs, deadline);
    }
    // What the tasks are made of: a run of the same name takes over only the jobs of the same project and options.
    const std::string options = req_.Engine + "|" + req_.EngineKind + "|" + req_.ArMode + "|" +
                                std::to_string(req_.TimeLimitSeconds) + "|" + EngineProgram(req_.Engine) + "|" +
                                OwnEngineProgram() + Products();
    auto pool = std::make_unique<SlurmPool>(req_.Cluster, jobs, Fingerprint(req_.In, options), req_.TimeLimitSeconds, deadline,
                                            copy_.WorkFolder(), req_.KeepWork);
    pool->Open();
    folders_ = pool->RunFolder();
    inputs_.SetFolders(folders_);
    if (pool->TookOver()) ctx_.Notes.push_back("the cluster jobs of an earlier run of this project were taken over");
    return pool;
}

// The outcome of a vector's jobs read by the worker that ran each.
void EngineRuns::ReadWhenDone(VectorRun& run) {
    // On a cluster the folders go with the run's folder, once the results are written.
    const bool keepFolder = req_.KeepWork || OnCluster();
    // Each run's results are parsed by the worker that ran it; the worker
    // that reads the second removes the vector's folder (unless kept), so
    // that the removal overlaps the other vectors' runs.
    auto unread = std::make_shared<std::atomic<int>>(2);
    auto read = [&run, unread, keepFolder] {
        if (--*unread > 0 || keepFolder) return;
        std::error_code ec;
        fs::remove_all(run.Inputs.Folder, ec);  // what stays goes with the work folder
    };
    // The own engine's last line says why it failed ("mzbaseline: ..."); rnx2rtkp's error stream is its progress.
    auto why = [&run](const EngineJob& j) -> std::string {
        if (!dynamic_cast<const OwnEngine*>(run.Engine) || j.Outcome != EngineJob::State::Done || j.Signal != 0) return {};
        const std::vector<std::string> lines = EngineLines(ReadWholeFile(j.StderrFile));
        return lines.empty() ? std::string() : ": " + lines.back();
    };
    run.Forward.Then = [&run, read, why] {
        if (!run.Forward.Succeeded()) run.ForwardWhy = why(run.Forward);
        if (run.Forward.Succeeded() && dynamic_cast<const OwnEngine*>(run.Engine))
            run.EngineNotes = EngineLines(ReadWholeFile(run.Forward.StderrFile));
        if (run.Forward.Succeeded()) {
            try {
                run.ForwardEpochs = run.Engine->ReadEpochs(run.Inputs, Direction::Forward);
                try {
                    run.Residuals = run.Engine->ReadResiduals(run.Inputs, Direction::Forward);
                } catch (...) {
                    run.ResidualsError = std::current_exception();
                }
            } catch (...) {
                run.ForwardError = std::current_exception();
            }
        }
        read();
    };
    run.Backward.Then = [&run, read, why] {
        if (!run.Backward.Succeeded()) run.BackwardWhy = why(run.Backward);
        if (run.Backward.Succeeded()) {
            try {
                run.BackwardEpochs = run.Engine->ReadEpochs(run.Inputs, Direction::Backward);
            } catch (...) {
                run.BackwardError = std::current_exception();
            }
        }
        read();
    };
}

// A single receiver's outcome from its run's files.
void EngineRuns::CollectPoint(PointRun& run) {
    const EngineJob& job = run.Job;
    const fs::path folder = job.Folder;
    // The engine's notes: its lines but those of the files read and the result's figures.
    const std::vector<std::string> lines = EngineLines(ReadWholeFile(job.StderrFile));
    const std::string last = lines.empty() ? "" : lines.back();
    if (job.Succeeded())
        for (const std::string& line : lines) {
            if (line.rfind("ppp ", 0) == 0) continue;
            run.Notes.push_back(line);
            // "frame: IGb14 at epoch 2020.4822 (...)": the orbits' frame; the epoch is the stored one's.
            if (line.rfind("frame: ", 0) == 0) {
                const std::string frame = line.substr(7, line.find(' ', 7) - 7);
                if (!frame.empty() && frame != "none") run.Frame = frame;
            }
        }
    if (!job.Succeeded()) {
        // The own engine refusing the data (its exit code 1, its reason last) is no failure of the engine.
        if (job.Outcome == EngineJob::State::Done && job.Signal == 0 && job.ExitCode == 1 && !last.empty())
            run.Failure = "not positioned: " + last;
        else
            run.Failure = "the engine failed (" + job.Describe() + (last.empty() ? "" : ": " + last) + ")";
        return;
    }
    // Broadcast orbits give a metre or so: no known point for an adjustment to hold fixed.
    if (std::any_of(run.Notes.begin(), run.Notes.end(),
                    [](const std::string& n) { return n.rfind("WARNING: no precise orbits", 0) == 0; })) {
        run.Notes.clear();
        run.Failure =
            "not positioned: no precise orbits cover its data (the project's or those given with "
            "--products); broadcast orbits give a metre or so";
        return;
    }
    std::vector<PosEpoch> epochs = ParsePosText(ReadWholeFile((folder / "ppp.pos").string()));
    if (epochs.empty()) {
        run.Failure = "the engine gave no solution";
        return;
    }
    run.Result = epochs.back();
    run.FirstSeconds = epochs.front().GpsSeconds();
    run.EpochsUsed = static_cast<int>(epochs.size());
    if (run.Kinematic) {
        run.Times = RoverEpochTimes(*p_.Db, run.Rec->ID, run.Rec->GPSTimeBeg, run.Rec->GPSTimeEnd);
        run.Epochs = std::move(epochs);
    }
    run.Positioned = true;
    // On a cluster the folder goes with the run's folder.
    if (!req_.KeepWork && !OnCluster()) {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
}

// Each single receiver positioned alone: on this machine one after the
// other, in this thread after the vectors'; on a cluster they were tasks
// of the vectors' job (RunVectors) and their outcomes are read here.
void EngineRuns::RunSinglePoints() {
    if (OnCluster()) {
        for (PointRun& run : plan_.Points())
            if (run.Failure.empty() && run.Submitted) CollectPoint(run);
        return;
    }
    if (!plan_.PppReady()) return;
    const auto deadline = req_.BudgetSeconds > 0
                              ? ctx_.Stage.Start() + std::chrono::milliseconds(static_cast<long long>(req_.BudgetSeconds * 1000))
                              : LocalPool::Clock::time_point::max();
    int index = 0;
    for (PointRun& run : plan_.Points()) {
        if (!run.Failure.empty()) continue;
        ctx_.Progress.Write("Single receiver " + std::to_string(++index) + ": " + run.Name + ", precise point positioning");
        if (!inputs_.PreparePoint(run, plan_.Own())) continue;
        LocalPool::RunOne(run.Job, deadline);
        CollectPoint(run);
    }
}

// The engine runs, started as each vector's inputs are written.
void EngineRuns::RunVectors() {
    std::map<const EngineJob*, VectorRun*> owner;
    std::map<const VectorRun*, int> index;
    int vectorsTotal = 0;
    for (VectorRun& run : plan_.Vectors())
        if (run.Decided) {
            index[&run] = ++vectorsTotal;
            owner[&run.Forward] = owner[&run.Backward] = &run;
        }
    const int total = 2 * vectorsTotal;
    int done = 0;
    for (VectorRun& run : plan_.Vectors())
        if (run.Decided) {
            ctx_.Progress.Write("Vector 1 of " + std::to_string(vectorsTotal) + ": " + run.Name + ", " + KindName(run.Kind) +
                                ", 0 %");
            break;
        }
    const auto deadline =
        req_.BudgetSeconds > 0
            ? LocalPool::Clock::now() + std::chrono::milliseconds(static_cast<long long>(req_.BudgetSeconds * 1000))
            : LocalPool::Clock::time_point::max();
    // On a cluster the single receivers are tasks of the same job.
    size_t points = 0;
    if (OnCluster() && plan_.PppReady())
        for (const PointRun& p : plan_.Points()) points += p.Failure.empty();
    // A cluster's run folder and jobs are made for a sound file only.
    if (OnCluster() && copy_.Damaged()) return;
    pool_ = MakePool(2 * static_cast<size_t>(vectorsTotal) + points, deadline);
    JobPool& pool = *pool_;
    // Called by the workers, one at a time; the maps above stay as they are meanwhile.
    pool.Start([&](EngineJob& j) {
        ++done;
        const auto it = owner.find(&j);
        if (it == owner.end()) return;  // a single receiver's
        const VectorRun* r = it->second;
        ctx_.Progress.Write("Vector " + std::to_string(index.at(r)) + " of " + std::to_string(vectorsTotal) + ": " + r->Name +
                            ", " + KindName(r->Kind) + ", " + std::to_string(done * 100 / std::max(total, 1)) + " %");
    });
    std::vector<EngineJob*> jobs;
    if (!StartVectors(pool, jobs)) return;
    if (points > 0) SubmitPoints(pool);
    pool.Finish();

    ctx_.Stage("engine done");
    if (ctx_.Stage.On()) {
        double sum = 0;
        for (const EngineJob* j : jobs) sum += j->Seconds;
        std::cerr << "engine runs " << sum << " s in all\n";
    }
}

// The files are written by the writer threads, each with connections of
// its own, and each vector's jobs start as soon as its inputs are there;
// false (the pool finished) where the input was found damaged meanwhile.
bool EngineRuns::StartVectors(JobPool& pool, std::vector<EngineJob*>& jobs) {
    std::vector<VectorRun*> toPrepare;
    for (VectorRun& run : plan_.Vectors()) {
        if (!run.Decided) continue;
        inputs_.Fill(run);
        toPrepare.push_back(&run);
    }
    ctx_.Stage("decided");
    std::mutex jobsLock;
    for (VectorRun* run : toPrepare) inputs_.Begin(*run, pool);
    inputs_.Write(toPrepare, [&](VectorRun& run, ReadConnections& c) {
        if (!run.Prepared) return;
        ReadWhenDone(run);
        {
            std::lock_guard<std::mutex> g(jobsLock);
            // The input's pages were checked while the first inputs were
            // written: no engine runs on a damaged file (Execute tells it).
            if (jobs.empty()) ctx_.Stage("first inputs written");
            if (jobs.empty() && copy_.Damaged()) throw std::runtime_error(copy_.Damage());
            jobs.push_back(&run.Forward);
            jobs.push_back(&run.Backward);
            if (jobs.size() == 2) ctx_.Stage("first runs handed over");
        }
        pool.Add(run.Forward);
        pool.Add(run.Backward);
        // Read while the vector's runs go on (the results join the rover's epochs).
        const auto* v = run.Vector;
        run.RoverTimes = RoverEpochTimes(*c.Db, v->Rec2->ID, v->GPSTimeBeg, v->GPSTimeEnd);
        ReadSatellites(run, c);
    });
    try {
        inputs_.Wait();
    } catch (...) {
        pool.Finish();
        throw;
    }
    ctx_.Stage("inputs written");
    // Where no vector's inputs could be written, the verdict is still awaited before the single receivers' runs.
    if (copy_.Damaged()) {
        pool.Finish();
        return false;
    }
    return true;
}

// On a cluster, the single receivers' runs as tasks of the vectors' job.
void EngineRuns::SubmitPoints(JobPool& pool) {
    int n = 0;
    for (PointRun& run : plan_.Points()) {
        if (!run.Failure.empty()) continue;
        ctx_.Progress.Write("Single receiver " + std::to_string(++n) + ": " + run.Name +
                            ", precise point positioning on the cluster");
        try {
            if (inputs_.PreparePoint(run, plan_.Own())) pool.Add(run.Job);
        } catch (...) {
            pool.Finish();
            throw;
        }
    }
}

}  // namespace mzp
