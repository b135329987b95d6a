// Epochs read and computed on a worker thread, handed in file order to the
// thread that owns the databases, which writes them. The worker also hands
// over the steps that need the databases (event records, navigation loads)
// and waits until they ran there. The queue is bounded, so that a long
// file never sits in memory at once, and a waiting side is woken for a
// batch of entries, not for each.
#pragma once

#include "gnss/Epoch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qvx::rinex {

class EpochHandOff {
public:
    struct Entry {
        enum class Kind { Epoch, Step, End };
        Kind kind = Kind::Epoch;
        EpochRows rows;
        bool prepared = false;        // PrepareSave left something to write
        std::exception_ptr error;     // Epoch: PrepareSave failed; End: the worker failed
        int64_t position = 0;         // of the file after the epoch
        std::vector<std::string> logs;  // the worker's lines before this entry
        const std::function<void()>* step = nullptr;
    };

    explicit EpochHandOff(size_t capacity) : capacity_(std::max<size_t>(capacity, 2)) {}

    // --- the worker's side
    void BindProducer() { producer_.store(std::this_thread::get_id()); }
    bool OnProducer() const { return producer_.load() == std::this_thread::get_id(); }
    bool Stopped() const { return stopped_.load(); }
    // An entry to fill, with the capacity a written one left behind.
    std::unique_ptr<Entry> Take() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!spare_.empty()) {
                auto e = std::move(spare_.back());
                spare_.pop_back();
                return e;
            }
        }
        return std::make_unique<Entry>();
    }
    // Waits while the queue is full; false once the writer stopped.
    bool Push(std::unique_ptr<Entry> e) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (queue_.size() >= capacity_) {
            producerWaiting_ = true;
            room_.wait(lock, [&] { return stopped_ || queue_.size() <= capacity_ / 2; });
            producerWaiting_ = false;
        }
        if (stopped_) return false;
        queue_.push_back(std::move(e));
        if (consumerWaiting_ && queue_.size() >= Batch()) ready_.notify_one();
        return true;
    }
    // Runs a step on the writer's thread after every entry before it and
    // waits for it; its exception comes back here. False once the writer
    // stopped (the step then may not have run).
    bool RunStep(const std::function<void()>& step, std::vector<std::string>&& logs) {
        auto e = Take();
        e->kind = Entry::Kind::Step;
        e->step = &step;
        e->logs = std::move(logs);
        std::unique_lock<std::mutex> lock(mutex_);
        if (stopped_) return false;
        stepDone_ = false;
        stepError_ = nullptr;
        queue_.push_back(std::move(e));
        ready_.notify_one();
        room_.wait(lock, [&] { return stopped_ || stepDone_; });
        if (!stepDone_) return false;
        if (stepError_) std::rethrow_exception(std::exchange(stepError_, nullptr));
        return true;
    }
    // The worker's last call, with its failure if any.
    void Finish(std::exception_ptr error, std::vector<std::string>&& logs) noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        finalError_ = std::move(error);
        finalLogs_ = std::move(logs);
        ready_.notify_one();
    }

    // --- the writer's side
    // The next entry in file order; an End entry after the last.
    std::unique_ptr<Entry> Pop() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (queue_.empty() && !finished_) {
            consumerWaiting_ = true;
            ready_.wait(lock, [&] {
                return finished_ || queue_.size() >= Batch() || (!queue_.empty() && queue_.back()->kind == Entry::Kind::Step);
            });
            consumerWaiting_ = false;
        }
        if (!queue_.empty()) {
            auto e = std::move(queue_.front());
            queue_.pop_front();
            if (producerWaiting_ && queue_.size() <= capacity_ / 2) room_.notify_one();
            return e;
        }
        auto e = std::make_unique<Entry>();
        e->kind = Entry::Kind::End;
        e->error = finalError_;
        e->logs = std::move(finalLogs_);
        return e;
    }
    void StepDone(std::exception_ptr error) {
        std::lock_guard<std::mutex> lock(mutex_);
        stepError_ = std::move(error);
        stepDone_ = true;
        room_.notify_all();
    }
    void Recycle(std::unique_ptr<Entry> e) {
        e->logs.clear();
        e->error = nullptr;
        e->step = nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        if (spare_.size() < capacity_) spare_.push_back(std::move(e));
    }
    // No more entries are taken: a waiting worker returns at once.
    void Stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        room_.notify_all();
    }

private:
    size_t Batch() const { return capacity_ / 8 + 1; }

    const size_t capacity_;
    std::atomic<std::thread::id> producer_{};
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<std::unique_ptr<Entry>> queue_;
    std::vector<std::unique_ptr<Entry>> spare_;
    std::atomic<bool> stopped_{false};
    bool finished_ = false, stepDone_ = false, producerWaiting_ = false, consumerWaiting_ = false;
    std::exception_ptr stepError_, finalError_;
    std::vector<std::string> finalLogs_;
};

}  // namespace qvx::rinex
