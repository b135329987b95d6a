// Hand-overs from connection threads to the main thread, which owns the
// databases and windows. Threads queue calls and go on (a thread never waits
// for a main thread that may itself wait for that thread); a bounded queue
// counts what it had to drop. The host wakes its event loop through the
// wake-up hook and drains the queue there; tests drain it themselves.
// Also the hooks through which the subsystem posts its window messages.
#pragma once

#include "core/ProgramMessages.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qvx {

class TQVX_MainThreadQueue {
public:
    static constexpr size_t kLimit = 100000;

    static TQVX_MainThreadQueue& Instance();

    // False (the call is dropped and counted) when the queue is full.
    bool Post(std::function<void()> call);
    // On the main thread: runs the queued calls; waits up to waitMs for the
    // first when none is queued. Returns how many ran.
    int ProcessPending(int waitMs = 0);
    // The thread that drains the queue; the creating thread until set.
    void SetMainThread(std::thread::id id);
    bool IsMainThread() const;
    void SetWakeup(std::function<void()> wakeup);
    int64_t Dropped() const;
    size_t Pending() const;
    // Inside ProcessPending: calls to run once the calls queued now have run
    // (a batch of stored messages committed together). False outside.
    bool AfterBatch(std::function<void()> call);
    bool InBatch() const { return inBatch_; }

private:
    void RunAfterBatch();
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> calls_;
    std::function<void()> wakeup_;
    std::vector<std::function<void()>> afterBatch_;
    bool inBatch_ = false;
    std::thread::id main_ = std::this_thread::get_id();
    int64_t dropped_ = 0;
};

// Window messages of the subsystem, posted to the main window or to every
// form (the shell installs the platform's posting; tests record them).
struct TQVX_ReceiverNotices {
    using Post = std::function<void(uint32_t message, uintptr_t wParam, intptr_t lParam)>;
    Post ToMainWindow, ToAllForms, ToNotifyWindow;
    static TQVX_ReceiverNotices& Instance();
    void Main(uint32_t message, uintptr_t w, intptr_t l) const {
        if (ToMainWindow) ToMainWindow(message, w, l);
    }
    void All(uint32_t message, uintptr_t w, intptr_t l) const {
        if (ToAllForms) ToAllForms(message, w, l);
    }
};

}  // namespace qvx
