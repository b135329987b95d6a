// The one GUI application of the GIS tests (fonts and pictures need it).
#pragma once

#include <QGuiApplication>

inline QGuiApplication& GisTestApp() {
    static int argc = 1;
    static char name[] = "gisformats_tests";
    static char* argv[] = {name, nullptr};
    // Made once and kept to the end of the process, so no exit handler
    // tears it down under objects that still use it.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return *app;
}
