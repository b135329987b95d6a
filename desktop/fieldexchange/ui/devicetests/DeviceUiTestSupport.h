// The application object of the device window tests and a wait that runs
// the event loop until a condition holds.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>

#include <functional>

namespace qvx::test {

inline QApplication& UiApp() {
    static int argc = 1;
    static char name[] = "fieldexchange-devices-ui-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs the event loop until done() holds; false when the time is up.
inline bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace qvx::test
