/*
 * Runs delayed tasks and limits how often each sender is served. Schedule files a task in a
 * multimap under its due time, which keeps the earliest in front; Run sleeps on its own thread
 * until that time, then runs the task with the mutex released. SenderRateLimit stands apart with
 * its own mutex and refills an address's bucket from elapsed time when Allow is asked.
 */
#include "ReplyScheduler.h"

#include <algorithm>

namespace corvane::discovery::detail {

ReplyScheduler::ReplyScheduler(std::size_t maxPending) : maxPending_(maxPending), thread_([this] { Run(); }) {}

ReplyScheduler::~ReplyScheduler() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        tasks_.clear();
    }
    changed_.notify_all();
    // A task already running is not cut short: the join waits for it to finish.
    thread_.join();
}

bool ReplyScheduler::Schedule(std::chrono::milliseconds delay, std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || tasks_.size() >= maxPending_) return false;
        tasks_.emplace(Clock::now() + delay, std::move(task));
    }
    // The new task may be due before the one Run is sleeping on, so Run must wake and look at the
    // front again.
    changed_.notify_all();
    return true;
}

void ReplyScheduler::Clear() {
    {
        std::lock_guard lock(mutex_);
        tasks_.clear();
    }
    changed_.notify_all();
}

void ReplyScheduler::Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (tasks_.empty()) {
            changed_.wait(lock);
            continue;
        }
        auto first = tasks_.begin();
        // The wait lets go of the lock, and Clear() may free the task: wait
        // on a copy of its time, never on the task's own key.
        const Clock::time_point due = first->first;
        if (Clock::now() < due) {
            changed_.wait_until(lock, due);
            continue;
        }
        // Taken out of the map before the unlock, so Clear cannot free it mid-run and the task may
        // itself call Schedule.
        std::function<void()> task = std::move(first->second);
        tasks_.erase(first);
        lock.unlock();
        try {
            task();
        } catch (...) {
            // One failed answer must not end the others.
        }
        lock.lock();
    }
}

SenderRateLimit::SenderRateLimit(double perSecond, double burst, std::size_t maxSenders)
    : perSecond_(perSecond), burst_(burst), maxSenders_(maxSenders) {}

bool SenderRateLimit::Allow(std::uint32_t address) {
    std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    auto it = buckets_.find(address);
    if (it == buckets_.end()) {
        if (buckets_.size() >= maxSenders_) {
            // Full buckets are senders quiet long enough to be forgotten.
            for (auto b = buckets_.begin(); b != buckets_.end();) {
                double tokens = b->second.tokens + std::chrono::duration<double>(now - b->second.last).count() * perSecond_;
                b = tokens >= burst_ ? buckets_.erase(b) : std::next(b);
            }
            if (buckets_.size() >= maxSenders_) return false;
        }
        it = buckets_.emplace(address, Bucket{burst_, now}).first;
    }
    Bucket& b = it->second;
    // With 5 per second, an empty bucket holds 0.5 after 100 ms and refuses, but keeps the half;
    // 100 ms later it holds 1 and admits.
    b.tokens = std::min(burst_, b.tokens + std::chrono::duration<double>(now - b.last).count() * perSecond_);
    b.last = now;
    if (b.tokens < 1.0) return false;
    b.tokens -= 1.0;
    return true;
}

}  // namespace corvane::discovery::detail
