// What the tests of the receivers' windows share: the application object,
// and a wait that keeps the event loop and the links' main-thread queue going.
#pragma once

#include "receivers/MainThreadQueue.h"

#include <QApplication>

#include <chrono>
#include <string>

namespace qvx::test {

inline QApplication& App() {
    static int argc = 1;
    static char arg0[] = "receivers_ui_tests";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = [] {
        // The casters' web view needs contexts shared before the application exists.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        return new QApplication(argc, argv);
    }();
    return *app;
}

template <class F>
bool PumpUntil(F done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        TQVX_MainThreadQueue::Instance().ProcessPending(5);
    }
    return true;
}

}  // namespace qvx::test
