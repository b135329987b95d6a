// The coordinate library of the build, the generated CRS database, and
// copies of the parameter and project templates in a temporary folder, wired
// into the engine's services the way the data module does it.
#pragma once

#include "coordsys/CSTrans.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/YQVCoordSys.h"
#include "mztest/TempFolder.h"

#include "core/Database.h"
#include "core/Params.h"
#include "mztest/ProjectCopy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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

    std::filesystem::path dir_, savedFolder_;
    std::string crsPath_;
    std::unique_ptr<TXNV_Database> param_, project_;
    std::unique_ptr<TQVX_Params> params_;
};

}  // namespace qvx::test
