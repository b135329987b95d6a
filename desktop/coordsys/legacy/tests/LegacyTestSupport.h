// A copy of the generated parameter template in a temporary folder, opened
// and installed as the settings' database, for the legacy-table tests.
#pragma once

#include "core/ProgramDatabase.h"
#include "core/Params.h"
#include "mztest/TestFolder.h"
#include "mztest/ProjectCopy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace qvx::test {

class LegacyFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = mztest::MakeTempFolder("legacy-").string();
        param_ = mztest::OpenParamsCopy(dir_ / "Param.zqd");
        params_ = std::make_unique<TQVX_Params>(param_.get());
        SetProcessParams(params_.get());
    }
    void TearDown() override {
        SetProcessParams(nullptr);
        params_.reset();
        param_.reset();
        std::filesystem::remove_all(dir_);
    }

    std::filesystem::path dir_;
    std::unique_ptr<TXNV_Database> param_;
    std::unique_ptr<TQVX_Params> params_;
};

}  // namespace qvx::test
