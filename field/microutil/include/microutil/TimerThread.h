// The process-wide tick timer: one worker thread that posts message 8524
// (first parameter the timer's identifier) to registered windows at their
// periods, in steps of the tick interval (at least 10 ms). A period shorter
// than half the interval never fires. Windows are reached through a message
// sink the host sets (its windows and its posted-message queue).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

using HWND = std::uintptr_t;

constexpr std::uint32_t WM_TICTIMER = 8524;

// How the timer reaches the host's windows.
class ITimerMessageSink {
public:
    virtual ~ITimerMessageSink() = default;
    virtual bool IsWindow(HWND window) = 0;
    // Queues the message for the window's thread; never runs the window's code here.
    virtual bool PostMessage(HWND window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};

// Without a sink no window exists, so no timer can be set.
void SetTimerMessageSink(std::shared_ptr<ITimerMessageSink> sink);
// Posts a message to a host window through the same sink (the field libraries'
// progress messages); false without a sink or for a window that does not exist.
bool PostHostMessage(HWND window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

class CTimerThread {
public:
    static constexpr int kSlots = 100;

    explicit CTimerThread(std::uint32_t tickInterval);
    virtual ~CTimerThread();
    CTimerThread(const CTimerThread&) = delete;
    CTimerThread& operator=(const CTimerThread&) = delete;

    int Set(HWND window, std::uint32_t id, std::uint32_t period);
    int Kill(HWND window, std::uint32_t id);
    std::uint32_t TickInterval() const { return interval_; }
    int Count();

    // The worker's body: passes every tick interval until Stop.
    void Run(std::mutex& startedLock, std::condition_variable& started, bool& startedFlag);
    void Stop();
    // One pass over the slots (the worker's step, exposed for tests).
    void Pass(ITimerMessageSink& sink);

private:
    struct Slot {
        HWND window = 0;
        std::uint32_t id = 0;
        std::uint32_t period = 0;
        std::uint32_t reload = 0;
        std::uint32_t countdown = 0;
    };

    Slot slots_[kSlots];
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::uint32_t interval_;
    int count_ = 0;
};

// 1 when the timer thread runs (also when it already did), 0 on failure.
int CreateTicTimerThread(std::uint32_t tickInterval);
// 1 when set (a second call for the same window and identifier changes its
// period), 0 without a timer thread, for a window that does not exist, or
// when all 100 slots are taken.
int SetTicTimer(HWND window, std::uint32_t id, std::uint32_t period);
int KillTicTimer(HWND window, std::uint32_t id);
// Stops the thread (it finishes its pass) and frees the timer; 0 when none runs.
int DestroyTicTimerThread();
