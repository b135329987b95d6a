#include "receivers/MainThreadQueue.h"

#include <chrono>

namespace qvx {

TQVX_MainThreadQueue& TQVX_MainThreadQueue::Instance() {
    static TQVX_MainThreadQueue queue;
    return queue;
}

bool TQVX_MainThreadQueue::Post(std::function<void()> call) {
    std::function<void()> wakeup;
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (calls_.size() >= kLimit) {
            ++dropped_;
            return false;
        }
        calls_.push_back(std::move(call));
        wakeup = wakeup_;
    }
    ready_.notify_one();
    if (wakeup) wakeup();
    return true;
}

int TQVX_MainThreadQueue::ProcessPending(int waitMs) {
    std::deque<std::function<void()>> batch;
    {
        std::unique_lock<std::mutex> g(mutex_);
        if (calls_.empty() && waitMs > 0) ready_.wait_for(g, std::chrono::milliseconds(waitMs), [&] { return !calls_.empty(); });
        batch.swap(calls_);
    }
    int ran = 0;
    inBatch_ = true;
    try {
        for (auto& call : batch) {
            call();
            ++ran;
        }
    } catch (...) {
        inBatch_ = false;
        RunAfterBatch();
        throw;
    }
    inBatch_ = false;
    RunAfterBatch();
    return ran;
}

bool TQVX_MainThreadQueue::AfterBatch(std::function<void()> call) {
    if (!inBatch_) return false;
    afterBatch_.push_back(std::move(call));
    return true;
}

void TQVX_MainThreadQueue::RunAfterBatch() {
    std::vector<std::function<void()>> calls;
    calls.swap(afterBatch_);
    for (auto& c : calls) c();
}

void TQVX_MainThreadQueue::SetMainThread(std::thread::id id) {
    std::lock_guard<std::mutex> g(mutex_);
    main_ = id;
}

bool TQVX_MainThreadQueue::IsMainThread() const {
    std::lock_guard<std::mutex> g(mutex_);
    return std::this_thread::get_id() == main_;
}

void TQVX_MainThreadQueue::SetWakeup(std::function<void()> wakeup) {
    std::lock_guard<std::mutex> g(mutex_);
    wakeup_ = std::move(wakeup);
}

int64_t TQVX_MainThreadQueue::Dropped() const {
    std::lock_guard<std::mutex> g(mutex_);
    return dropped_;
}

size_t TQVX_MainThreadQueue::Pending() const {
    std::lock_guard<std::mutex> g(mutex_);
    return calls_.size();
}

TQVX_ReceiverNotices& TQVX_ReceiverNotices::Instance() {
    static TQVX_ReceiverNotices notices;
    return notices;
}

}  // namespace qvx
