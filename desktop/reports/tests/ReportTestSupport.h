// A project over the templates with a processing manager, the coordinate
// library of the build and a WGS 84 geographic display system; the report
// clock fixed and the opener recording what would be opened.
#pragma once

#include "ManagerFixture.h"
#include "calculator/DopReport.h"
#include "coordsys/CSTrans.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/YQVCoordSys.h"
#include "core/Wgs84Definitions.h"
#include "reports/ReportManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace reporttest {

// Binary mode keeps CR LF and byte order marks as they are on disk. A file that cannot be opened
// gives an empty string, so a test that must tell the two apart has to check that it exists.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Returns the raw status of std::system: 0 is success, but other values are not plain exit codes.
// On Linux an exit code of 1 arrives as 256.
inline int Shell(const std::string& command) { return std::system(command.c_str()); }

// What a command prints on its standard output.
inline std::string Capture(const std::string& command) {
    std::string out;
    // A command that cannot be started looks like one that prints nothing, and the exit status is
    // dropped.
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

class ReportFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qvx::LoadCoordLibraryFrom(std::string(MZ_BINARY_DIR) + "/bin/libcrsmath.so"));
        crsPath_ = f.db.File("CoordinateSystemDB.db3");
        // Each run works on a copy, so the build's own coordinate database stays untouched.
        std::filesystem::copy_file(MZ_CRS_DB, crsPath_, std::filesystem::copy_options::overwrite_existing);
        qvx::SetCrsDatabasePath(crsPath_);
        // These callbacks are global and capture this fixture, so TearDown must replace them
        // before it is destroyed.
        qvx::Services().ParamDatabase = [this] { return f.db.param.get(); };
        qvx::Services().ProjectDatabase = [this] { return f.db.project.get(); };
        geographic = std::make_unique<qvx::TQVX_YQVCoordSys>();
        geographic->LoadFromXml("GEODETIC", "WGS 84", qvx::wgs84::GeographicDefinition());
        f.props.ProjectName = "P";
        f.props.ProjectFolder = f.db.File("W") + "/";
        std::filesystem::create_directories(f.props.ProjectFolder);
        f.params.ReportSeparator = " ";
        // The former opener is kept for TearDown. Returning true reports success without starting
        // a viewer.
        oldOpener = qvx::SetReportFileOpener([this](const std::string& p) {
            opened.push_back(p);
            return true;
        });
        qvx::ReportServices().ShowError = [this](const std::string& m) { errors.push_back(m); };
        qvx::ReportServices().MapDisplayCoordSys = {};
    }
    void TearDown() override {
        qvx::SetReportFileOpener(std::move(oldOpener));
        qvx::ReportServices() = qvx::TReportServices{};
        // The coordinate system goes before the factory is released, and the services and path are
        // reset last.
        geographic.reset();
        qvx::ReleaseFactory();
        qvx::Services() = qvx::CoordSysServices{};
        qvx::SetCrsDatabasePath({});
    }
    // The manager gets cs as a raw pointer, so the caller keeps it alive; null is allowed and
    // stands for a missing system.
    std::unique_ptr<qvx::TQVX_ReportManager> Manager(qvx::TQVX_YQVCoordSys* cs, int coordKind = 1, int timeMode = 2) {
        auto m = std::make_unique<qvx::TQVX_ReportManager>(f.db.project.get(), f.manager.get());
        m->CoordSys = cs;
        m->CoordKind = static_cast<uint8_t>(coordKind);
        m->TimeMode = static_cast<uint8_t>(timeMode);
        m->Clock = [] { return qvx::TReportTime{2025, 1, 1, 9, 5, 30}; };
        return m;
    }
    // Ends with a slash, so file names can be appended directly.
    std::string Folder() const { return f.props.ProjectFolder; }

    managertest::Fixture f;
    std::string crsPath_;
    std::unique_ptr<qvx::TQVX_YQVCoordSys> geographic;
    qvx::TMP_FileOpener oldOpener;
    std::vector<std::string> opened, errors;
};

}  // namespace reporttest
