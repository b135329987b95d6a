// Loading rules of the coordinate library's binding, against stand-in
// libraries built beside the tests.
#include "coordsys/CSTrans.h"
#include "mztest/TestFolder.h"

#include "core/DataModule.h"
#include "core/Exceptions.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

namespace qvx {
namespace {

std::string Stub(const char* variant) { return std::string(MZ_STUB_DIR) + "/libcrsmath_stub_" + variant + ".so"; }

TEST(LibraryVersion, ReadsFourWholeNumbers) {
    struct Case {
        const char* text;
        LibraryVersion expected;
    } cases[] = {
        {"2.6.3.61111", {2, 6, 3, 61111}},
        {"2.6.x.5", {2, 6, 5, 0}},  // a part that is no number is skipped
        {"2.7", {2, 7, 0, 0}},
        {"1.2.3.4.5", {1, 2, 3, 4}},
        {"", {0, 0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseLibraryVersion(c.text), c.expected) << c.text;
    // The parts compare as numbers from the left: 2 against 3 in the third part decides before
    // 9999 and 61111 are looked at. Below, "2.7" wins at its second part, 7 against 6.
    EXPECT_LT(CompareLibraryVersions(ParseLibraryVersion("2.6.2.9999"), ParseLibraryVersion("2.6.3.61111")), 0);
    EXPECT_GT(CompareLibraryVersions(ParseLibraryVersion("2.7"), ParseLibraryVersion("2.6.3.61111")), 0);
}

TEST(CoordLibraryBinding, TextModeFollowsTheVersion) {
    struct Case {
        const char* variant;
        bool utf16;
    } cases[] = {{"noversion", true}, {"v2629999", true}, {"v263", false}, {"v27", false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(LoadCoordLibraryFrom(Stub(c.variant))) << c.variant;
        EXPECT_EQ(CoordLibraryOldText(), c.utf16) << c.variant;
        // The stub echoes the source id in the form it speaks; a text in the
        // wrong form would come back garbled.
        const std::string id = "CSG_WGS_84 \xC3\xA9";
        // The factory handle is a made-up non-null value, so this call suits only a stub that
        // doesn't look behind it.
        EXPECT_EQ(FetchTransList(reinterpret_cast<CrsFactory>(1), id, "", "", "", "", "", "", "", "", "", "en-US"), id)
            << c.variant;
        // RTLD_NOLOAD opens nothing new: it returns a handle only if the library is already
        // loaded. The question below thus goes to the copy the binding called, and dlclose gives
        // back just this extra reference.
        void* h = dlopen(Stub(c.variant).c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(h, nullptr);
        auto wide = reinterpret_cast<int (*)()>(dlsym(h, "StubLastTextWasWide"));
        EXPECT_EQ(wide() != 0, c.utf16) << c.variant;
        dlclose(h);
    }
}

TEST(CoordLibraryBinding, MissingExportStopsStartUp) {
    // Both a library lacking an export and a path that doesn't exist are reported by false, not by
    // an exception.
    EXPECT_FALSE(LoadCoordLibraryFrom(Stub("missing")));
    EXPECT_FALSE(LoadCoordLibraryFrom("/nonexistent/libcrsmath.so"));

    const std::string folder = mztest::MakeTempFolder("coordsys-dm-").string();
    {
        // The inner scope destroys the form before its folder is removed.
        TQVX_DataForm form(folder + "/");
        // The loader is replaced before DataModuleCreate runs, since that call is expected to use
        // it and turn its false into the exception.
        form.LoadCoordinateLibrary = [] { return LoadCoordLibraryFrom(Stub("missing")); };
        try {
            form.DataModuleCreate();
            // Reached only if nothing was thrown. ADD_FAILURE doesn't leave the test, so the
            // folder is still removed.
            ADD_FAILURE() << "start-up went on";
        } catch (const ExceptionQVX& e) {
            EXPECT_STREQ(e.what(), "Can't load crsmath.dll ");
        }
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qvx
