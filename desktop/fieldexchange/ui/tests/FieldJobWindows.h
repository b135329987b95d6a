// The field-job windows' tests: a project that imported job 1 of the field
// sample through the processing manager, with the application the windows
// need and a registry file of the test's own.
#pragma once

#include "CoordSysTestSupport.h"
#include "FieldExchangeTestSupport.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"

#include <gtest/gtest.h>
#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace qvx::test {

class FieldJobWindows : public CoordSysFixture {
protected:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
        CoordSysFixture::SetUp();
        // The registry store is chosen once a process: one file, emptied for each test.
        setenv("MZ_REGISTRY_FILE", RegistryFile().c_str(), 1);
        std::filesystem::remove(RegistryFile());
        properties_ = std::make_unique<TQVX_ProjectProperties>(project_.get(), param_.get());
        properties_->ProjectFolder = dir_.string() + "/";
        manager_ = std::make_unique<TQVX_ProcessManager>(project_.get(), param_.get(), properties_.get(), nullptr);
        InstallProjectCoordSysHooks(*manager_);
        ASSERT_TRUE(ImportJob1(*manager_, dir_));
    }
    void TearDown() override {
        manager_.reset();
        properties_.reset();
        std::filesystem::remove(RegistryFile());
        std::filesystem::remove(std::filesystem::path(RegistryFile()) += ".lock");
        CoordSysFixture::TearDown();
    }
    static std::filesystem::path RegistryFile() {
        return std::filesystem::temp_directory_path() / ("fieldwindows-registry-" + std::to_string(::getpid()) + ".ini");
    }

    std::unique_ptr<TQVX_ProjectProperties> properties_;
    std::unique_ptr<TQVX_ProcessManager> manager_;
};

}  // namespace qvx::test
