// Engine jobs and the pools that run them. A job is one vector's working
// folder and one engine command. The local pool runs each job as a child
// process of its own (its own process group, so a script's children go with
// it) with N workers, the job's time limit and the run's overall deadline;
// the cluster pool (Slurm.h) runs the same jobs as tasks of a Slurm job
// array in a shared folder. Either runs each job's Then once it ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mzp {

struct EngineJob {
    std::string Folder;                  // working folder; the command runs there
    std::vector<std::string> Argv;       // argv[0] is the program (a path or a name on PATH)
    std::string StdoutFile, StderrFile;  // inside Folder
    std::string Name;                    // unique in its run (a cluster task's key)
    double TimeLimit = 600;              // seconds
    // Run by the worker that ran the job once it ends (whatever its
    // outcome), outside onDone's lock: reading what the job wrote where it
    // ran. The cluster pool runs it before onDone; a local worker after
    // onDone and after starting its next job, so that the reading overlaps
    // that job's engine (every Then has run when Finish returns).
    std::function<void()> Then;

    // What the pool found.
    // Cancelled: the cluster job was cancelled from outside; Lost: its task
    // ended without a result on the cluster twice.
    enum class State { Pending, Done, SpawnFailed, TimedOut, OutOfBudget, Skipped, Cancelled, Lost } Outcome = State::Pending;
    int ExitCode = -1;   // when Done and exited
    int Signal = 0;      // when Done and killed by a signal
    double Seconds = 0;  // wall time
    std::string Error;   // SpawnFailed, Lost: why
    std::string Note;    // what the pool tells beside the outcome (a task run again)

    bool Succeeded() const { return Outcome == State::Done && Signal == 0 && ExitCode == 0; }
    std::string Describe() const;
};

// Jobs handed in while the earlier ones run, so that the caller prepares
// the next vector meanwhile: Start once, Add each job (it must stay where it
// is until Finish), Finish waits for them all. Jobs not started before the
// deadline are Skipped. onDone is called (one call at a time) after each job.
class JobPool {
public:
    virtual ~JobPool() = default;
    virtual void Start(std::function<void(EngineJob&)> onDone) = 0;
    virtual void Add(EngineJob& job) = 0;
    virtual void Finish() = 0;
    // Whether the folder holds a vector's inputs that an earlier run of the
    // same project wrote and its jobs still use (the caller writes them
    // elsewhere then, and Add points the jobs back); a folder that does not
    // is the caller's to write.
    virtual bool KeepsInputs(const std::string& folder) const {
        (void)folder;
        return false;
    }
    // Every job, from Start to Finish.
    void Run(std::vector<EngineJob*>& jobs, const std::function<void(EngineJob&)>& onDone);
};

class LocalPool : public JobPool {
public:
    using Clock = std::chrono::steady_clock;
    LocalPool(int workers, Clock::time_point deadline) : workers_(workers < 1 ? 1 : workers), deadline_(deadline) {}
    ~LocalPool() override { Finish(); }
    void Start(std::function<void(EngineJob&)> onDone) override;
    void Add(EngineJob& job) override;
    void Finish() override;
    // Runs one job in the calling thread.
    static void RunOne(EngineJob& job, Clock::time_point deadline);

private:
    struct Child;
    // Starts the job's command (false, with the outcome set, when it is
    // skipped or cannot start); End waits for it within its limits.
    static bool Begin(EngineJob& job, Clock::time_point deadline, Child& child);
    static void End(EngineJob& job, Child& child);
    EngineJob* Take(bool wait);
    void Tell(EngineJob& job);
    void Work();

    int workers_;
    Clock::time_point deadline_;
    std::function<void(EngineJob&)> onDone_;
    std::mutex lock_, doneLock_;
    std::condition_variable ready_;
    std::deque<EngineJob*> queue_;
    bool closed_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace mzp
