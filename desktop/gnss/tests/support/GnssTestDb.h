// A project (and parameter) database for one test: copies of the generated
// templates in a temporary folder, removed afterwards.
#pragma once

#include "mztest/IsolatedFolder.h"
#include "mztest/ProjectCopy.h"

#include <filesystem>
#include <memory>
#include <string>

class GnssTestDb {
public:
    GnssTestDb() {
        project = mztest::OpenProjectCopy(dir_ / "p.wqa");
        param = mztest::OpenParamsCopy(dir_ / "Param.zqd");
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
