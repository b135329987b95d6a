#include "platform/ShellFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace platform;

namespace {

TEST(ShellFolders, EnvironmentMovesEveryFolder) {
    const std::pair<const char*, SpecialFolder> cases[] = {
        {"MZ_APPDATA_DIR", SpecialFolder::AppData}, {"MZ_COMMON_APPDATA_DIR", SpecialFolder::CommonAppData},
        {"MZ_CONFIG_DIR", SpecialFolder::Config},   {"MZ_DOCUMENTS_DIR", SpecialFolder::Documents},
        {"MZ_TEMP_DIR", SpecialFolder::Temp},
    };
    for (auto [var, folder] : cases) {
        setenv(var, "/tmp/mz-moved/", 1);
        EXPECT_EQ(GetSpecialFolder(folder), fs::path("/tmp/mz-moved")) << var;
        unsetenv(var);
    }
    setenv("MZ_PROGRAM_DIR", "/opt/mz", 1);
    EXPECT_EQ(ProgramDir(), fs::path("/opt/mz"));
    unsetenv("MZ_PROGRAM_DIR");
    EXPECT_EQ(ProgramDir(), ProgramFilePath().parent_path());
}

TEST(ShellFolders, XdgDefaults) {
    setenv("XDG_DATA_HOME", "/x/data", 1);
    setenv("XDG_CONFIG_HOME", "/x/config", 1);
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::AppData), fs::path("/x/data"));
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::CommonAppData), fs::path("/x/data/Common"));
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::Config), fs::path("/x/config"));
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
}

TEST(ShellFolders, TheUserTemporaryFolderIsPrivate) {
    fs::path base = fs::temp_directory_path() / ("mz-tmp-" + std::to_string(getpid()));
    setenv("MZ_TEMP_DIR", base.c_str(), 1);
    fs::create_directories(base);
    fs::path user = UserTempDir();
    struct stat st {};
    ASSERT_EQ(lstat(user.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // a folder planted under our name by someone else's link is refused
    fs::remove_all(user);
    fs::create_directory_symlink(base, user);
    EXPECT_THROW(UserTempDir(), std::runtime_error);
    unsetenv("MZ_TEMP_DIR");
    fs::remove_all(base);
}

}  // namespace
