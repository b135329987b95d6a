#include "microutil/TimerThread.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

namespace {

// Windows that exist until closed; posted messages are counted per window and identifier.
class FakeWindows : public ITimerMessageSink {
public:
    bool IsWindow(HWND w) override {
        std::lock_guard g(lock_);
        return open_.count(w) != 0;
    }
    bool PostMessage(HWND w, std::uint32_t message, std::uintptr_t wParam, std::intptr_t) override {
        std::lock_guard g(lock_);
        if (message == WM_TICTIMER) ++posts_[{w, wParam}];
        return true;
    }
    void Open(HWND w) {
        std::lock_guard g(lock_);
        open_.insert(w);
    }
    void Close(HWND w) {
        std::lock_guard g(lock_);
        open_.erase(w);
    }
    int Posts(HWND w, std::uintptr_t id) {
        std::lock_guard g(lock_);
        return posts_[{w, id}];
    }

private:
    std::mutex lock_;
    std::set<HWND> open_;
    std::map<std::pair<HWND, std::uintptr_t>, int> posts_;
};

// The slot table driven pass by pass, as the worker does every tick.
TEST(TimerThread, PeriodsInTicks) {
    FakeWindows windows;
    windows.Open(1);
    windows.Open(2);
    CTimerThread timer(100);
    ASSERT_EQ(timer.Set(1, 10, 1000), 1);
    ASSERT_EQ(timer.Set(1, 11, 40), 1);   // under half a tick: reload 0
    ASSERT_EQ(timer.Set(2, 10, 250), 1);  // (250 + 50) / 100 = 3 ticks
    for (int pass = 0; pass < 30; ++pass) timer.Pass(windows);
    EXPECT_EQ(windows.Posts(1, 10), 3);
    EXPECT_EQ(windows.Posts(1, 11), 0);
    EXPECT_EQ(windows.Posts(2, 10), 10);

    // The same window and identifier again reuse their slot with the new period,
    // also when a free slot lies before it.
    ASSERT_EQ(timer.Kill(1, 10), 1);
    ASSERT_EQ(timer.Set(1, 11, 100), 1);
    EXPECT_EQ(timer.Count(), 2);
    for (int pass = 0; pass < 5; ++pass) timer.Pass(windows);
    EXPECT_EQ(windows.Posts(1, 11), 5);
    EXPECT_EQ(timer.Kill(1, 10), 0);

    // A closed window loses its slot on the next pass.
    windows.Close(2);
    timer.Pass(windows);
    EXPECT_EQ(timer.Count(), 1);
}

TEST(TimerThread, HundredSlots) {
    CTimerThread timer(5);
    EXPECT_EQ(timer.TickInterval(), 10u);
    for (HWND w = 1; w <= 100; ++w) ASSERT_EQ(timer.Set(w, 1, 100), 1);
    EXPECT_EQ(timer.Set(101, 1, 100), 0);
    EXPECT_EQ(timer.Set(50, 1, 200), 1);  // an existing timer still changes
}

TEST(TimerThread, ProcessTimerPostsToLiveWindows) {
    auto windows = std::make_shared<FakeWindows>();
    windows->Open(7);
    SetTimerMessageSink(windows);
    EXPECT_EQ(SetTicTimer(7, 1, 20), 0) << "no timer thread yet";
    EXPECT_EQ(DestroyTicTimerThread(), 0);
    ASSERT_EQ(CreateTicTimerThread(10), 1);
    EXPECT_EQ(CreateTicTimerThread(10), 1);
    EXPECT_EQ(SetTicTimer(8, 1, 20), 0) << "no such window";
    ASSERT_EQ(SetTicTimer(7, 1, 20), 1);
    for (int i = 0; i < 200 && windows->Posts(7, 1) < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(windows->Posts(7, 1), 3);
    EXPECT_EQ(KillTicTimer(7, 1), 1);
    EXPECT_EQ(DestroyTicTimerThread(), 1);
    const int after = windows->Posts(7, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(windows->Posts(7, 1), after);
    SetTimerMessageSink(nullptr);
}

}  // namespace
