// The engine against a small double of the processing manager: its project
// systems reloaded after a download, its clearing releasing the factory, and
// the default epoch taken from the open project.
#include "CoordSysTestSupport.h"

#include "coordsys/CoordinateSystemDB.h"

#include "core/Exceptions.h"

#include <dlfcn.h>

namespace qvx {
namespace {

// What the engine needs of the manager: the project's systems, owned by it,
// and ClearCoordSystems.
class ProcessManagerDouble {
public:
    TQVX_YQVCoordSys& CoordSysByID(int id) {
        auto cs = std::make_unique<TQVX_YQVCoordSys>();
        cs->CoordSysID = id;
        cs->LoadProjectRow();
        systems_.push_back(std::move(cs));
        return *systems_.back();
    }
    std::vector<TQVX_YQVCoordSys*> CoordSystems() const {
        std::vector<TQVX_YQVCoordSys*> list;
        for (const auto& s : systems_) list.push_back(s.get());
        return list;
    }
    void ClearCoordSystems() {
        systems_.clear();
        ReleaseFactory();
    }

private:
    std::vector<std::unique_ptr<TQVX_YQVCoordSys>> systems_;
};

class WithManager : public test::CoordSysFixture {
protected:
    void SetUp() override {
        CoordSysFixture::SetUp();
        Services().ProjectCoordSystems = [this] { return manager_.CoordSystems(); };
    }
    ProcessManagerDouble manager_;
};

TEST_F(WithManager, DownloadReloadsTheProjectSystemsThatNameTheFile) {
    TQVX_YQVCoordSys os;
    os.AssignObliqueStereographic(47, 19);
    std::string def = os.GetDefinition();
    def.insert(def.find("forward=\"true\"/>"), "PAR_GEOID_MODEL_FILE=\"local.bin\" ");
    const int id = WriteProjectRow("Before", def, "");
    TQVX_YQVCoordSys& cs = manager_.CoordSysByID(id);
    EXPECT_EQ(cs.Name, "Before");
    project_->ExecuteBound("UPDATE AldoraCoordSys SET Name = ? WHERE CoordSysID = ?", {"After", id});

    std::vector<std::string> fetched;
    Services().ConfirmDownload = [](const std::string&) { return true; };
    Services().DownloadTransformFile = [&](const std::string& f) {
        fetched.push_back(f);
        return true;
    };
    std::string first = def;
    EXPECT_TRUE(EnsureTransformFiles(first));
    EXPECT_EQ(first, "local.bin");
    EXPECT_EQ(fetched, std::vector<std::string>{"local.bin"});
    EXPECT_EQ(cs.Name, "After");

    Services().DownloadSite = "https://example.invalid";
    Services().DownloadTransformFile = [](const std::string&) { return false; };
    try {
        first = def;
        EnsureTransformFiles(first);
        ADD_FAILURE();
    } catch (const ExceptionQVX& e) {
        EXPECT_STREQ(e.what(), "Geoid downloading failed. Update \"GeoData\" from https://example.invalid.");
    }

    EXPECT_TRUE(HasProcessFactory());
    manager_.ClearCoordSystems();
    EXPECT_FALSE(HasProcessFactory());
}

TEST_F(WithManager, DefaultEpochFollowsTheProject) {
    void* h = dlopen(test::RealLibrary().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(h, nullptr);
    auto epoch = reinterpret_cast<double (*)()>(dlsym(h, "CSharp_CSTransFactory_GetTransformationEpoch"));
    ASSERT_NE(epoch, nullptr);
    double projectEpoch = 0;
    Services().ProjectReferenceEpoch = [&] { return projectEpoch; };
    const struct {
        bool projectOpen;
        double projectEpoch, expected;
    } cases[] = {{true, 0, 2010.0}, {true, 2021.5, 2021.5}, {false, 2021.5, 2010.0}};
    for (const auto& c : cases) {
        projectEpoch = c.projectEpoch;
        if (!c.projectOpen) Services().ProjectDatabase = [] { return static_cast<TXNV_Database*>(nullptr); };
        SetTransformationEpoch(1999);
        ApplyTransformationEpoch();
        EXPECT_DOUBLE_EQ(epoch(), c.expected);
    }
    dlclose(h);
}

}  // namespace
}  // namespace qvx
