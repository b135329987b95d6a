// Shared pieces of the shell tests: a temporary parameter or project
// database and the application object the windows need.
#pragma once

#include "core/ProgramDatabase.h"
#include "mztest/TestFolder.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace qvx::test {

class TempDatabase {
public:
    TempDatabase() {
        dir_ = mztest::MakeTempFolder("shell-db-").string();
        dao::Database::Create((dir_ / "test.zqd").string());
        db_ = TXNV_Database::Create((dir_ / "test.zqd").string(), "");
    }
    ~TempDatabase() {
        db_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TXNV_Database& Db() { return *db_; }
    std::filesystem::path Dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::unique_ptr<TXNV_Database> db_;
};

// One application for the whole test program.
inline QApplication& App() {
    static int argc = 1;
    static char name[] = "desktop_shell_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Where screenshots of the windows go (inside the build tree, not committed).
inline std::filesystem::path ShotDir() {
    std::filesystem::path p = std::filesystem::path(MZ_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(p);
    return p;
}

}  // namespace qvx::test
