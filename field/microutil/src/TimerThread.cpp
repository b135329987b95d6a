#include "microutil/TimerThread.h"

#include "microutil/TickCount.h"

#include <chrono>

namespace {

std::mutex g_sinkLock;
std::shared_ptr<ITimerMessageSink> g_sink;

std::shared_ptr<ITimerMessageSink> Sink() {
    std::lock_guard g(g_sinkLock);
    return g_sink;
}

// The one timer of the process; created and destroyed by the host's main thread.
std::mutex g_timerLock;
std::unique_ptr<CTimerThread> g_timer;
std::thread g_worker;

}  // namespace

void SetTimerMessageSink(std::shared_ptr<ITimerMessageSink> sink) {
    std::lock_guard g(g_sinkLock);
    g_sink = std::move(sink);
}

bool PostHostMessage(HWND window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    auto sink = Sink();
    return sink && window != 0 && sink->IsWindow(window) && sink->PostMessage(window, message, wParam, lParam);
}

CTimerThread::CTimerThread(std::uint32_t tickInterval) : interval_(tickInterval < 10 ? 10 : tickInterval) {}

CTimerThread::~CTimerThread() = default;

int CTimerThread::Set(HWND window, std::uint32_t id, std::uint32_t period) {
    std::lock_guard g(lock_);
    // The slot that already holds this timer comes first, so that a timer is
    // never registered twice; else the first free slot.
    Slot* slot = nullptr;
    for (Slot& s : slots_)
        if (s.window == window && s.id == id) {
            slot = &s;
            break;
        }
    if (!slot) {
        for (Slot& s : slots_)
            if (s.window == 0) {
                slot = &s;
                ++count_;
                break;
            }
    }
    if (!slot) return 0;
    slot->window = window;
    slot->id = id;
    slot->period = period;
    slot->reload = static_cast<std::uint32_t>((std::uint64_t(period) + interval_ / 2) / interval_);
    slot->countdown = slot->reload;
    return 1;
}

int CTimerThread::Kill(HWND window, std::uint32_t id) {
    std::lock_guard g(lock_);
    for (Slot& s : slots_)
        if (s.window != 0 && s.window == window && s.id == id) {
            s = Slot{};
            --count_;
            return 1;
        }
    return 0;
}

int CTimerThread::Count() {
    std::lock_guard g(lock_);
    return count_;
}

void CTimerThread::Pass(ITimerMessageSink& sink) {
    std::lock_guard g(lock_);
    for (Slot& s : slots_) {
        if (stop_) break;
        if (s.window == 0) continue;
        if (!sink.IsWindow(s.window)) {
            s = Slot{};
            --count_;
            continue;
        }
        // A reload of 0 (a period under half the interval) never fires.
        if (s.countdown == 0) continue;
        if (--s.countdown == 0) {
            s.countdown = s.reload;
            sink.PostMessage(s.window, WM_TICTIMER, s.id, 0);
        }
    }
}

void CTimerThread::Run(std::mutex& startedLock, std::condition_variable& started, bool& startedFlag) {
    {
        // Signalled under the lock: the creator's signal objects live only until it sees the flag.
        std::lock_guard g(startedLock);
        startedFlag = true;
        started.notify_all();
    }
    auto sleepFor = [this](std::uint32_t ms) {
        std::unique_lock g(lock_);
        wake_.wait_for(g, std::chrono::milliseconds(ms), [this] { return stop_; });
        return !stop_;
    };
    if (!sleepFor(interval_)) return;
    for (;;) {
        const std::uint32_t begin = microutil::GetTickCount();
        {
            std::lock_guard g(lock_);
            if (stop_) return;
        }
        if (auto sink = Sink()) Pass(*sink);
        const std::uint32_t spent = microutil::GetTickCount() - begin;
        if (!sleepFor(spent < interval_ ? interval_ - spent : 0)) return;
    }
}

void CTimerThread::Stop() {
    {
        std::lock_guard g(lock_);
        stop_ = true;
    }
    wake_.notify_all();
}

int CreateTicTimerThread(std::uint32_t tickInterval) {
    std::lock_guard g(g_timerLock);
    if (g_timer && g_worker.joinable()) return 1;
    auto timer = std::make_unique<CTimerThread>(tickInterval);
    std::mutex startedLock;
    std::condition_variable started;
    bool startedFlag = false;
    CTimerThread* t = timer.get();
    try {
        g_worker = std::thread([t, &startedLock, &started, &startedFlag] { t->Run(startedLock, started, startedFlag); });
    } catch (const std::system_error&) {
        return 0;
    }
    std::unique_lock wait(startedLock);
    started.wait_for(wait, std::chrono::milliseconds(1000), [&] { return startedFlag; });
    const bool running = startedFlag;
    wait.unlock();
    if (!running) {
        // The worker still refers to the start signal above: let it finish first.
        t->Stop();
        g_worker.join();
        return 0;
    }
    g_timer = std::move(timer);
    return 1;
}

int SetTicTimer(HWND window, std::uint32_t id, std::uint32_t period) {
    std::lock_guard g(g_timerLock);
    if (!g_timer) return 0;
    auto sink = Sink();
    if (!sink || !sink->IsWindow(window)) return 0;
    return g_timer->Set(window, id, period);
}

int KillTicTimer(HWND window, std::uint32_t id) {
    std::lock_guard g(g_timerLock);
    if (!g_timer) return 0;
    return g_timer->Kill(window, id);
}

int DestroyTicTimerThread() {
    std::lock_guard g(g_timerLock);
    if (!g_timer || !g_worker.joinable()) return 0;
    // A cooperative stop: the worker ends after its current pass, never
    // holding the slot lock when it goes.
    g_timer->Stop();
    g_worker.join();
    g_timer.reset();
    return 1;
}
