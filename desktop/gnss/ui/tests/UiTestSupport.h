// The application, screenshots and an answering message service for the
// window tests of the observation model.
#pragma once

#include "core/MessageDialog.h"
#include "mztest/RecordedMessages.h"

#include <QApplication>
#include <QWidget>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace uitest {

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "desktop_gnss_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

inline void Shot(QWidget& w, const char* file, QSize size) {
    const auto dir = std::filesystem::path(MZ_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    w.resize(size);
    w.show();
    QApplication::processEvents();
    w.grab().save(QString::fromStdString((dir / file).string()));
}

// Records every message and answers from a queue (OK, or the default button).
using Messages = mztest::RecordedMessages;

inline std::shared_ptr<Messages> InstallMessages() {
    auto m = std::make_shared<Messages>();
    qvx::SetMessageDialogService(m);
    return m;
}

}  // namespace uitest
