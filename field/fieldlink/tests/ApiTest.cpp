// The library as the desktop program binds it: loaded by absolute path, the
// desktop's 17 names resolved, a controller reached through MZ_DEVICE_ROOT.
#include "Support.h"

#include <dlfcn.h>

using namespace fieldlinktest;

namespace {

// Uses only C entry points found by name, with no link to the library's classes, so it checks
// exported names and calling signatures together.
TEST(DeviceZavaApi, TheDesktopBindingResolvesAndReachesTheController) {
    Controller controller;
    controller.Put("Storage/Quillo_RTK Data/Jobs/site/site.quillojob", "x");
    controller.Put("Storage/Quillo_RTK Data/Jobs/a/b/site.2.quillojob", "x");
    controller.Put("Storage/Quillo_RTK Data/Jobs/x.txt", "x");
    ::setenv("MZ_DEVICE_ROOT", controller.root.c_str(), 1);

    const std::string path = std::string(MZ_BINARY_DIR) + "/bin/libQuilloMorvexZava.so";
    // RTLD_NOW resolves all undefined functions at load time, so a missing dependency shows here
    // and not in a later call.
    void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    // EXPECT and not ASSERT, so that one run names all the missing entries.
    for (const char* name :
         {"SetInformationWndHandle", "ConnectToDevice", "Disconnect", "SetLocalDir", "GetMapsCount", "GetMapName", "ImportMap",
          "CreateMap", "ExportData", "GetGeoid", "LocalImport", "ExportDataXML", "ExportMap", "ImportCoordSystemsDB",
          "ExportCoordSystemsDB", "ExportClassifierXML", "ExportLocalizationPoints"})
        EXPECT_NE(::dlsym(lib, name), nullptr) << name;

    // dlsym knows nothing of types: these casts must be kept in step with the exported functions
    // by hand.
    auto connect = reinterpret_cast<int (*)()>(::dlsym(lib, "ConnectToDevice"));
    auto count = reinterpret_cast<int (*)(int*)>(::dlsym(lib, "GetMapsCount"));
    auto name = reinterpret_cast<int (*)(int, char16_t*, int)>(::dlsym(lib, "GetMapName"));
    auto local = reinterpret_cast<int (*)(const char16_t*, const char16_t*, char16_t*, int)>(::dlsym(lib, "LocalImport"));
    auto disconnect = reinterpret_cast<int (*)()>(::dlsym(lib, "Disconnect"));
    ASSERT_EQ(connect(), 0);
    int n = 0;
    ASSERT_EQ(count(&n), 0);
    // The two job files count, at different depths; x.txt does not.
    ASSERT_EQ(n, 2);
    std::vector<std::u16string> names;
    for (int i = 0; i < n; ++i) {
        char16_t buf[260];
        ASSERT_EQ(name(i, buf, 260), 0);
        names.emplace_back(buf);
    }
    // Sorted first, so the test does not depend on the listing order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"site", u"site.2"}));

    const fs::path work = MakeTempDir("api");
    MakeJob(work / "field.quillojob");
    char16_t job[260];
    // The import needs no device file: it reads a local job, fills the output folder and returns
    // the job's name without its extension.
    EXPECT_EQ(local(U16((work / "field.quillojob").string()).c_str(), U16((work / "out").string()).c_str(), job, 260), 0);
    EXPECT_EQ(std::u16string(job), u"field");
    EXPECT_TRUE(fs::exists(work / "out" / "MapData.txt"));
    // Disconnected while the library is still loaded, since the function pointers are invalid
    // after dlclose.
    EXPECT_EQ(disconnect(), 0);
    ::dlclose(lib);
    ::unsetenv("MZ_DEVICE_ROOT");
    fs::remove_all(work);
}

}  // namespace
