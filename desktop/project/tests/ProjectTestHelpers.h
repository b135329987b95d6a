// Small helpers shared by the project object tests.
#pragma once

#include "core/ProgramDatabase.h"

#include <QGuiApplication>

#include <string>

namespace testsupport {

// One application object for the tests that measure or draw text.
inline QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

// The first value of a query as an integer (0 for Null).
inline int Count(qvx::TXNV_Database& db, const std::string& sql) {
    dao::Variant v;
    db.QueryValueBound(sql, {}, 0, v);
    return v.IsNull() ? 0 : v.AsInt32();
}

}  // namespace testsupport
