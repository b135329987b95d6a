// What keeps the discovery listener free under a probe storm: answers wait
// their random delay on a scheduler thread of their own, never on the
// listener, and each sender's requests beyond a steady rate are dropped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace corvane::discovery::detail {

// Runs each task once its time comes, one after another, on its own thread.
class ReplyScheduler {
public:
    explicit ReplyScheduler(std::size_t maxPending);
    ~ReplyScheduler();  // what has not run yet is dropped
    ReplyScheduler(const ReplyScheduler&) = delete;
    ReplyScheduler& operator=(const ReplyScheduler&) = delete;

    // False (the task dropped) when `maxPending` tasks already wait.
    bool Schedule(std::chrono::milliseconds delay, std::function<void()> task);
    // Drops every waiting task.
    void Clear();

private:
    using Clock = std::chrono::steady_clock;
    void Run();

    std::size_t maxPending_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::multimap<Clock::time_point, std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

// A token bucket per sender address: `burst` requests at once, then
// `perSecond`. The table forgets senders that have been quiet, and stays
// bounded however many addresses a storm forges.
class SenderRateLimit {
public:
    SenderRateLimit(double perSecond, double burst, std::size_t maxSenders = 4096);
    bool Allow(std::uint32_t address);

private:
    using Clock = std::chrono::steady_clock;
    struct Bucket {
        double tokens;
        Clock::time_point last;
    };
    double perSecond_, burst_;
    std::size_t maxSenders_;
    std::mutex mutex_;
    std::unordered_map<std::uint32_t, Bucket> buckets_;
};

}  // namespace corvane::discovery::detail
