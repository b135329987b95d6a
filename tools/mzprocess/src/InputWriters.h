// The threads that write the vectors' inputs. Each opens its read-only
// connections as it starts, while the main thread still loads the project
// (SQLite reads the whole schema for each connection), then takes the
// record sets handed over one at a time, a vector's base and rover in turn,
// so that two threads write a vector at once; a thread's connections close
// with it.
#pragma once

#include "core/ProgramDatabase.h"
#include "sqlbridge/Untrusted.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mzp {

struct VectorRun;  // Runs.h

// The most threads that write the vectors' inputs at once. A record set's
// RINEX is written in about a fifteenth of the time of an rnx2rtkp run on
// it and a third of the own engine's, whatever the span, so that four
// writers keep fifteen workers' engines fed once the first runs have
// started; each writer more costs its two connections' schema reads (some
// 34 M instructions a writer) on the cores the engines need.
constexpr size_t kMaxInputWriters = 4;

// The connections of a thread that writes vectors' inputs: the project and
// the run's parameter database, each read only.
struct ReadConnections {
    std::unique_ptr<qvx::TXNV_Database> Db, Param;
};

class InputWriters {
public:
    // Write writes one record set of a vector (0 the base, 1 the rover);
    // Finish runs in the thread that wrote the vector's second.
    using Write = std::function<void(VectorRun&, int, ReadConnections&)>;
    using Finish = std::function<void(VectorRun&, ReadConnections&)>;
    InputWriters(size_t count, std::string project, std::string param, const sqlbridge::StatementDeadline& deadline);
    ~InputWriters();
    InputWriters(const InputWriters&) = delete;
    InputWriters& operator=(const InputWriters&) = delete;

    // Hands the vectors over; the work runs for each in the threads.
    void Start(std::vector<VectorRun*> runs, Write write, Finish finish);
    // Waits for the threads; the first error one of them met is thrown.
    void Wait();

private:
    void Join();
    void Fail();
    void Loop();

    std::string project_, param_;
    const sqlbridge::StatementDeadline& deadline_;
    std::mutex lock_;
    std::condition_variable go_;
    bool started_ = false, stop_ = false;
    std::vector<VectorRun*> runs_;
    std::unique_ptr<std::atomic<int>[]> left_;
    size_t units_ = 0;
    Write write_;
    Finish finish_;
    std::atomic<size_t> next_{0};
    std::exception_ptr error_;
    std::vector<std::thread> threads_;
};

}  // namespace mzp
