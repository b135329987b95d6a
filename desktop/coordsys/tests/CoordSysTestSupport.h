// The coordinate library of the build, the generated CRS database, and
// copies of the parameter and project templates in a temporary folder, wired
// into the engine's services the way the data module does it.
#pragma once

#include "coordsys/CSTrans.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/YQVCoordSys.h"
#include "mztest/TestFolder.h"

#include "core/ProgramDatabase.h"
#include "core/Params.h"
#include "mztest/ProjectCopy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace qvx::test {

inline std::string RealLibrary() { return std::string(MZ_BINARY_DIR) + "/bin/libcrsmath.so"; }

class CoordSysFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadCoordLibraryFrom(RealLibrary()));
        dir_ = mztest::MakeTempFolder("coordsys-").string();
        // Files written beside no project (an import's log without a
        // manager) land in the test's own folder, never in one that tests
        // running at once share.
        savedFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        std::filesystem::create_directories(dir_ / "GeoData");
        crsPath_ = (dir_ / "GeoData" / "CoordinateSystemDB.db3").string();
        std::filesystem::copy_file(MZ_CRS_DB, crsPath_);
        SetCrsDatabasePath(crsPath_);
        param_ = mztest::OpenParamsCopy(dir_ / "Param.zqd");
        project_ = mztest::OpenProjectCopy(dir_ / "Project.wqa");
        params_ = std::make_unique<TQVX_Params>(param_.get());
        SetProcessParams(params_.get());
        auto& s = Services();
        s = CoordSysServices{};
        s.ParamDatabase = [this] { return param_.get(); };
        s.ProjectDatabase = [this] { return project_.get(); };
    }
    void TearDown() override {
        projectSystems_.clear();
        ReleaseFactory();
        Services() = CoordSysServices{};
        SetProcessParams(nullptr);
        params_.reset();
        project_.reset();
        param_.reset();
        SetCrsDatabasePath({});
        if (!savedFolder_.empty()) std::filesystem::current_path(savedFolder_);
        std::filesystem::remove_all(dir_);
    }

    // The processing manager's cache of project systems, as a double: each
    // system loaded from the project's row once, on first use.
    void ServeProjectSystems() {
        Services().CoordSysByID = [this](int id) -> TQVX_YQVCoordSys* {
            auto& slot = projectSystems_[id];
            if (!slot) {
                slot = std::make_unique<TQVX_YQVCoordSys>();
                slot->CoordSysID = id;
                slot->LoadProjectRow();
            }
            return slot.get();
        };
    }

    std::filesystem::path dir_, savedFolder_;
    std::string crsPath_;
    std::unique_ptr<TXNV_Database> param_, project_;
    std::unique_ptr<TQVX_Params> params_;
    std::map<int, std::unique_ptr<TQVX_YQVCoordSys>> projectSystems_;
};

}  // namespace qvx::test
