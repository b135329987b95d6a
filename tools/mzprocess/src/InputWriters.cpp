/*
 * Runs threads that open their connections at once, sleep until work is handed over or the object
 * is destroyed, then draw numbered units from one shared counter. The lock guards the hand-over,
 * the stop flag and the first error. The threads end with the batch, so one object serves one
 * Start, then Wait.
 */
#include "InputWriters.h"

#include "ProjectGuard.h"

using namespace qvx;

namespace mzp {

InputWriters::InputWriters(size_t count, std::string project, std::string param, const sqlbridge::StatementDeadline& deadline)
    : project_(std::move(project)), param_(std::move(param)), deadline_(deadline) {
    for (size_t t = 0; t < count; ++t) threads_.emplace_back([this] { Loop(); });
}

InputWriters::~InputWriters() {
    {
        std::lock_guard<std::mutex> g(lock_);
        // Looked at once, before a thread's first unit: threads already drawing finish the batch
        // before Join returns.
        stop_ = true;
    }
    go_.notify_all();
    Join();
}

void InputWriters::Start(std::vector<VectorRun*> runs, Write write, Finish finish) {
    // Before anything starts: a thread that cannot be made leaves the work untouched.
    if (threads_.empty() && !runs.empty()) threads_.emplace_back([this] { Loop(); });
    {
        std::lock_guard<std::mutex> g(lock_);
        runs_ = std::move(runs);
        left_ = std::make_unique<std::atomic<int>[]>(runs_.size());
        for (size_t k = 0; k < runs_.size(); ++k) left_[k] = 2;
        units_ = 2 * runs_.size();
        write_ = std::move(write);
        finish_ = std::move(finish);
        started_ = true;
    }
    go_.notify_all();
}

void InputWriters::Wait() {
    Join();
    // Read without the lock, as every thread has been joined.
    if (error_) std::rethrow_exception(error_);
}

void InputWriters::Join() {
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void InputWriters::Fail() {
    std::lock_guard<std::mutex> g(lock_);
    if (!error_) error_ = std::current_exception();
    // The other threads' next draw ends their loops; a unit under way is still completed.
    next_ = units_;
}

void InputWriters::Loop() {
    ReadConnections c;
    std::exception_ptr opening;
    try {
        const std::string password = TXNV_Database::DatabasesPassword();
        c.Db = TXNV_Database::OpenReadOnly(project_, password);
        GuardConnection(c.Db->Database().Handle(), deadline_);
        c.Param = TXNV_Database::OpenReadOnly(param_, password);
    } catch (...) {
        // Held until the hand-over: before it units_ is 0, so Fail would not stop the others.
        opening = std::current_exception();
    }
    {
        std::unique_lock<std::mutex> g(lock_);
        go_.wait(g, [&] { return started_ || stop_; });
        if (stop_) return;
    }
    try {
        if (opening) std::rethrow_exception(opening);
        // With 3 vectors the units are 0 to 5; unit 5 is vector 2's rover (5 / 2 = 2, 5 % 2 = 1).
        for (size_t k; (k = next_++) < units_;) {
            VectorRun& run = *runs_[k / 2];
            write_(run, static_cast<int>(k % 2), c);
            // The second to end sees the first's writes (acquire and release on the count).
            if (--left_[k / 2] == 0) finish_(run, c);
        }
    } catch (...) {
        Fail();
    }
}

}  // namespace mzp
