// The application object of the window tests and their screenshots, which
// go to the build folder's screenshots/ to be looked at.
#pragma once

#include <QApplication>
#include <QWidget>

#include <filesystem>

namespace viewstest {

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "views_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

inline void Shot(QWidget& w, const char* name, int width = 420, int height = 320) {
    const auto dir = std::filesystem::path(MZ_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    w.resize(width, height);
    w.show();
    QApplication::processEvents();
    w.grab().save(QString::fromStdString((dir / name).string()));
}

}  // namespace viewstest
