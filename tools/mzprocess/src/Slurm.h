// The engine jobs of a project as the tasks of one Slurm job array: every
// vector's folder in a folder all nodes see at the same path, every task
// running `mzprocess --run-task FILE` on its node (the local pool's run of
// one job, its outcome written beside the task file), their state followed
// with squeue. A task that ends without an outcome (its node failed, it was
// killed or cancelled on its own) runs once more, on another node where the
// partition has one; a job cancelled as a whole ends the run with the
// finished jobs kept. A named run leaves its folder and its cluster jobs
// when mzprocess is stopped, and the next run of that name on the same
// project takes them over.
#pragma once

#include "WorkerPool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace mzp {

struct ClusterSettings {
    std::string SharedDir;  // seen by every node at the same path
    std::string Partition;  // empty: the cluster's default
    int MaxTasks = 0;       // tasks of the project running at once; 0: as many as the cluster gives
    std::string RunName;    // the run's folder under SharedDir; empty: a new one
};

// A run name: letters, digits, '.', '_' and '-', not starting with '.', at most 100.
bool ValidRunName(const std::string& name);

// A job as the text of its task file, and back; false with why for a text
// that is not one. A value holding a line break or NUL cannot be written.
std::string TaskText(const EngineJob& job);
bool ParseTask(std::string_view text, EngineJob& job, std::string& why);
// The outcome of an ended job as the runner writes it, and back.
std::string OutcomeText(const EngineJob& job);
bool ParseOutcome(std::string_view text, EngineJob& job);

// The node's side: runs the task file's job and writes its outcome to
// FILE.outcome (written whole, then renamed); false with why when the task
// file is not one or the outcome cannot be written.
bool RunTask(const std::string& file, std::string& why);

// The lines of a command's answer or a file, empty ones left out.
std::vector<std::string> Lines(const std::string& text);

// Whether the cluster answers (sinfo) and the shared folder takes files:
// its partitions and nodes, or why not.
bool CheckCluster(const ClusterSettings& settings, std::string& text);

// 16 hex digits over a file's bytes and the extra text.
std::string Fingerprint(const std::string& file, const std::string& extra);

class SlurmPool : public JobPool {
public:
    using Clock = std::chrono::steady_clock;
    // tasks: the most jobs the run hands in; fingerprint: what they are made
    // of (a named run takes over only the jobs of its own project and
    // options); taskSeconds: each job's time limit (the task's own limit on
    // the cluster is a minute more); scratch: a local folder for the
    // commands' output; keep: the run's folder stays when the pool goes.
    SlurmPool(ClusterSettings settings, size_t tasks, std::string fingerprint, double taskSeconds, Clock::time_point deadline,
              std::string scratch, bool keep);
    ~SlurmPool() override;
    SlurmPool(const SlurmPool&) = delete;
    SlurmPool& operator=(const SlurmPool&) = delete;

    // Makes the run's folder and submits its job array held, or takes over
    // those of an earlier run of the same name; throws with the cluster's
    // answer when it refuses.
    void Open();
    const std::string& RunFolder() const { return runFolder_; }
    // Whether the run took over an earlier one's jobs.
    bool TookOver() const { return tookOver_; }

    void Start(std::function<void(EngineJob&)> onDone) override;
    void Add(EngineJob& job) override;
    void Finish() override;
    bool KeepsInputs(const std::string& folder) const override;

private:
    struct Task {
        EngineJob* Job = nullptr;
        std::string Name;
        std::string JobId;  // the Slurm job of its latest run
        int Runs = 1;       // submissions so far
        bool Held = true;   // waiting for its inputs
        bool Ended = false;
        bool Running = false;  // seen running
        bool Alone = false;    // seen stopped while its job had tasks running: cancelled on its own
        std::string State, Node;
    };
    struct Command {
        int Code = -1;
        std::string Out, Err;
    };
    Command Slurm(const std::vector<std::string>& argv) const;
    using TaskKey = std::pair<std::string, long long>;  // Slurm job, array index
    struct QueueRow {
        std::string State, Node, Reason;
    };
    bool Queue(std::map<TaskKey, QueueRow>& rows) const;
    std::string TaskFile(size_t index) const;
    void Submit();
    bool TakeOver();
    void Poll();
    bool Look(size_t index);
    void Release(const std::vector<size_t>& indices);
    void RunAgain(const std::vector<size_t>& indices);
    void Cancel(const std::string& what) const;
    void End(size_t index);
    void EndAll(EngineJob::State outcome);

    ClusterSettings settings_;
    size_t count_;
    std::string fingerprint_;
    double taskSeconds_;
    Clock::time_point deadline_;
    std::string scratch_;
    bool keep_;
    std::string runFolder_;
    bool tookOver_ = false;
    std::vector<std::string> jobIds_;  // the array first, then the runs again
    std::vector<Task> tasks_;
    std::map<std::string, size_t> byName_;
    size_t nextIndex_ = 0;
    std::function<void(EngineJob&)> onDone_;
    mutable std::mutex lock_;
    mutable std::mutex commandLock_;
    std::condition_variable wake_;
    std::deque<size_t> added_;
    std::vector<size_t> following_;
    bool closed_ = false, stopped_ = false, opened_ = false;
    EngineJob::State stopOutcome_ = EngineJob::State::Cancelled;  // of jobs handed in after a stop
    std::thread poller_;
};

}  // namespace mzp
