// A private copy of the generated CRS database for one test, with every
// statement's literal form recorded.
#pragma once

#include "sqlbridge/CrsDatabase.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

class CrsFixture : public ::testing::Test {
protected:
    // Runs before each test, so changes made by one test never reach another.
    void SetUp() override {
        namespace fs = std::filesystem;
        // The process id and the test name keep parallel runs in separate directories.
        dir_ = fs::temp_directory_path() /
               ("crsstore_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        file_ = dir_ / "crs.db3";
        fs::copy_file(MZ_CRS_DB, file_, fs::copy_options::overwrite_existing);
        // The database gets the addresses of mutex_ and log_, which are declared before db_ and so
        // outlive it.
        db_ = std::make_unique<Database>(mutex_, file_.u16string(), &log_);
        ASSERT_TRUE(db_->Connected());
        // Set after connecting, so statements_ starts with what the test itself runs.
        db_->SetStatementLog([this](const std::u16string& s) { statements_.push_back(s); });
    }
    void TearDown() override {
        // The database goes first, so its file is no longer in use when the directory is removed.
        db_.reset();
        std::filesystem::remove_all(dir_);
    }
    std::u16string Last() const { return statements_.empty() ? std::u16string() : statements_.back(); }

    std::filesystem::path dir_, file_;
    Database::Mutex mutex_;
    StderrLog log_;
    std::unique_ptr<Database> db_;
    std::vector<std::u16string> statements_;
};

// UTF-16 text for readable failure messages.
inline std::string Narrow(const std::u16string& s) {
    std::string out;
    // Anything beyond ASCII becomes a question mark, one for each UTF-16 unit.
    for (char16_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}
