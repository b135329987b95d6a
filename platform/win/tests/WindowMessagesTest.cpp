#include "platform/WindowMessages.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace platform;

namespace {

int argc_ = 1;
char arg0_[] = "test";
char* argv_[] = {arg0_, nullptr};

QCoreApplication& App() {
    static QCoreApplication app(argc_, argv_);
    return app;
}

TEST(WindowMessages, PostedFromWorkerArriveOnMainThreadInOrder) {
    App();
    std::vector<WindowMessage> got;
    std::thread::id mainThread = std::this_thread::get_id();
    bool onMain = true;
    MessageWindow window(nullptr, [&](const WindowMessage& m) {
        onMain = onMain && std::this_thread::get_id() == mainThread;
        got.push_back(m);
        if (got.size() == 3) QCoreApplication::quit();
    });
    HWND h = window.Handle();
    std::thread worker([h] {
        EXPECT_TRUE(PostMessage(h, 20315, 1, -17));
        EXPECT_TRUE(PostMessage(h, 1124, 2, 42));
        EXPECT_TRUE(PostMessage(h, 20204, static_cast<WPARAM>(-17), 0));
    });
    worker.join();
    QTimer::singleShot(5000, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(got[0].id, 20315u);
    EXPECT_EQ(got[0].lParam, -17);
    EXPECT_EQ(got[1].id, 1124u);
    EXPECT_EQ(got[1].lParam, 42);
    EXPECT_EQ(static_cast<intptr_t>(got[2].wParam), -17);
}

TEST(WindowMessages, GoneWindowIsNotReachedAndBroadcastReachesAll) {
    App();
    HWND stale;
    {
        MessageWindow w;
        stale = w.Handle();
    }
    EXPECT_FALSE(PostMessage(stale, 1));

    int a = 0, b = 0;
    MessageWindow wa(nullptr, [&](const WindowMessage& m) { a += static_cast<int>(m.id); });
    auto wb = std::make_unique<MessageWindow>(nullptr, [&](const WindowMessage& m) { b += static_cast<int>(m.id); });
    PostToAllWindows(20307);
    wb.reset();  // destroyed with its message still queued: dropped, no crash
    QCoreApplication::processEvents();
    EXPECT_EQ(a, 20307);
    EXPECT_EQ(b, 0);
}

}  // namespace
