// A project (and parameter) database for one test: copies of the generated
// templates in a temporary folder, removed afterwards.
#pragma once

#include "core/Database.h"
#include "mztest/IsolatedFolder.h"

#include <filesystem>
#include <memory>
#include <string>

class GnssTestDb {
public:
    GnssTestDb() {
        std::filesystem::copy_file(MZ_PROJECT_TEMPLATE, dir_ / "p.wqa");
        std::filesystem::copy_file(MZ_PARAM_TEMPLATE, dir_ / "Param.zqd");
        project = qvx::TXNV_Database::Create((dir_ / "p.wqa").string(), "");
        param = qvx::TXNV_Database::Create((dir_ / "Param.zqd").string(), "");
    }
    ~GnssTestDb() {
        // The databases close before their folder goes.
        project.reset();
        param.reset();
    }
    std::string File(const std::string& name) const { return (dir_ / name).string(); }

    std::unique_ptr<qvx::TXNV_Database> project;
    std::unique_ptr<qvx::TXNV_Database> param;

private:
    mztest::IsolatedFolder folder_{"gnss-db-"};
    const std::filesystem::path& dir_ = folder_.Path();
};
