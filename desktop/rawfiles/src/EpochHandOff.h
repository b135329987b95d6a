// Epochs read and computed on a worker thread, handed in file order to the
// thread that owns the databases, which writes them. The worker also hands
// over the steps that need the databases (event records, navigation loads)
// and waits until they ran there. The queue is bounded, so that a long
// file never sits in memory at once, and a waiting side is woken for a
// batch of entries, not for each. A finishing step given to the hand-off
// runs on a thread of its own on each epoch in file order, between the
// worker and the writer, which takes only finished entries.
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
        bool prepared = false;          // PrepareSave left something to write
        std::exception_ptr error;       // Epoch: PrepareSave failed; End: the worker failed
        int64_t position = 0;           // of the file after the epoch
        std::vector<std::string> logs;  // the worker's lines before this entry
        const std::function<void()>* step = nullptr;
    };

    explicit EpochHandOff(size_t capacity, std::function<void(Entry&)> finish = {})
        : capacity_(std::max<size_t>(capacity, 2)), finish_(std::move(finish)) {
        if (finish_) finisher_ = std::thread([this] { FinishEntries(); });
    }
    ~EpochHandOff() {
        Stop();
        if (finisher_.joinable()) finisher_.join();
    }
    EpochHandOff(const EpochHandOff&) = delete;
    EpochHandOff& operator=(const EpochHandOff&) = delete;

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
        Queued();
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
        Queued();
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
        work_.notify_one();
    }

    // --- the writer's side
    // The next entry in file order; an End entry after the last.
    std::unique_ptr<Entry> Pop() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (done_ == 0 && !(finished_ && queue_.empty())) {
            consumerWaiting_ = true;
            ready_.wait(lock, [&] { return Available(); });
            consumerWaiting_ = false;
        }
        if (done_ > 0) {
            --done_;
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
        work_.notify_all();
    }

private:
    size_t Batch() const { return capacity_ / 8 + 1; }
    // Under the lock: an entry came in at the back.
    void Queued() {
        if (!finish_) {
            ++done_;
            if (consumerWaiting_ && Available()) ready_.notify_one();
        } else if (finisherWaiting_ && Unfinished()) {
            work_.notify_one();
        }
    }
    // Under the lock: the writer has a batch, a step, or the last entries to take.
    bool Available() const {
        if (done_ >= Batch()) return true;
        if (done_ > 0 && queue_[done_ - 1]->kind == Entry::Kind::Step) return true;
        return finished_ && done_ == queue_.size();
    }
    // Under the lock: the finishing thread has a batch, a step, or the last entries to finish.
    bool Unfinished() const {
        if (done_ == queue_.size()) return false;
        return queue_.size() - done_ >= Batch() || queue_.back()->kind == Entry::Kind::Step || finished_;
    }
    // The finishing thread: each entry in turn, outside the lock; the
    // writer takes none that is not finished, so the entry stays put.
    void FinishEntries() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            finisherWaiting_ = true;
            work_.wait(lock, [&] { return stopped_ || Unfinished() || (finished_ && done_ == queue_.size()); });
            finisherWaiting_ = false;
            if (stopped_) return;
            if (done_ == queue_.size()) {
                // the worker finished, and every entry is
                if (consumerWaiting_) ready_.notify_one();
                return;
            }
            while (done_ < queue_.size() && !stopped_) {
                Entry& e = *queue_[done_];
                lock.unlock();
                if (e.kind == Entry::Kind::Epoch && !e.error) {
                    try {
                        finish_(e);
                    } catch (...) {
                        e.error = std::current_exception();
                    }
                }
                lock.lock();
                ++done_;
                if (consumerWaiting_ && Available()) ready_.notify_one();
            }
        }
    }

    const size_t capacity_;
    const std::function<void(Entry&)> finish_;
    std::atomic<std::thread::id> producer_{};
    std::mutex mutex_;
    std::condition_variable ready_, room_, work_;
    std::deque<std::unique_ptr<Entry>> queue_;
    size_t done_ = 0;  // the finished entries at the queue's front
    std::vector<std::unique_ptr<Entry>> spare_;
    std::atomic<bool> stopped_{false};
    bool finished_ = false, stepDone_ = false, producerWaiting_ = false, consumerWaiting_ = false, finisherWaiting_ = false;
    std::exception_ptr stepError_, finalError_;
    std::vector<std::string> finalLogs_;
    std::thread finisher_;  // last: it starts when the rest is in place
};

}  // namespace qvx::rinex
