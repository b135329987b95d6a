/*
 * Runs the folder functions on a real but disposable tree. The fixture points four environment
 * variables at subfolders of a fresh temporary root, so that InitDirs builds its folder set there
 * and not in the user's own folders. Each test then compares the returned paths, which end in a
 * slash, with what is on the disk. The teardown clears the folder set and removes the tree, so the
 * tests do not depend on their order.
 */
#include "core/Folders.h"

#include "core/FileIO.h"
#include "mztest/TestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace qvx {
namespace {

namespace fs = std::filesystem;

class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = mztest::MakeTempFolder("folders");
        for (const char* v : {"MZ_APPDATA_DIR", "MZ_COMMON_APPDATA_DIR", "MZ_DOCUMENTS_DIR", "MZ_PROGRAM_DIR"}) {
            fs::create_directories(root_ / v);
            // The variable's name doubles as its folder's name, so a test finds the program folder
            // as root_ / "MZ_PROGRAM_DIR". The last argument replaces a value set outside.
            setenv(v, (root_ / v).c_str(), 1);
        }
    }
    void TearDown() override {
        for (const char* v : {"MZ_APPDATA_DIR", "MZ_COMMON_APPDATA_DIR", "MZ_DOCUMENTS_DIR", "MZ_PROGRAM_DIR"}) unsetenv(v);
        // The folder set outlives a test, and its paths point into the tree removed next.
        ClearDirs();
        fs::remove_all(root_);
    }
    fs::path root_;
};

TEST_F(FoldersTest, FirstRunCreatesFoldersAndCopiesParam) {
    const fs::path program = root_ / "MZ_PROGRAM_DIR";
    SaveStringToFile((program / "Param.zqd").string(), "param", false);
    fs::create_directories(program / "Geoid");
    SaveStringToFile((program / "Geoid" / "egm.grd").string(), "g", false);
    InitDirs();
    const auto& d = Dirs();
    EXPECT_EQ(d.UserDataDir, (root_ / "MZ_APPDATA_DIR" / "Corvane GNSS" / "Morvex Zava").string() + "/");
    EXPECT_TRUE(fs::is_directory(d.UserDataDir));
    EXPECT_TRUE(fs::is_directory(d.ProjectsDir));
    EXPECT_TRUE(fs::is_directory(d.ReceiverDataDir));
    // Five bytes is the length of "param", so the copy has its content and is not just an empty
    // file.
    EXPECT_EQ(GetFileSize64(d.ParamDir + "Param.zqd"), 5);
    // The per-user GeoData folder lacks the CRS database: the program's is used.
    EXPECT_EQ(d.GeoDataDir, program.string() + "/GeoData/");
    EXPECT_EQ(d.CoordSysDBFile, program.string() + "/GeoData/CoordinateSystemDB.db3");
    EXPECT_TRUE(fs::exists(d.GeoDataDir + "egm.grd"));
    // Together with the check before it this shows a move: the grid file is now in GeoData and no
    // longer in Geoid.
    EXPECT_FALSE(fs::exists(program / "Geoid" / "egm.grd"));
}

TEST_F(FoldersTest, ForceDirAndTempDirs) {
    // An empty path stays empty; adding the slash would turn it into the root folder.
    EXPECT_EQ(ForceDir(""), "");
    const std::string nested = (root_ / "a" / "b").string();
    EXPECT_EQ(ForceDir(nested), nested + "/");
    EXPECT_TRUE(fs::is_directory(nested));
    const std::string t1 = CreateTempDir(), t2 = CreateTempDir();
    EXPECT_NE(t1, t2);
    EXPECT_EQ(t1.back(), '/');
    struct stat st {};
    ASSERT_EQ(stat(t1.c_str(), &st), 0);
    // The mask drops the file type bits; what is left must give access to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    DeleteDirTree(t1, true);
    DeleteDirTree(t2, true);
    EXPECT_FALSE(fs::exists(t1));
}

TEST_F(FoldersTest, DeleteTreeAndFind) {
    const fs::path d = root_ / "tree";
    fs::create_directories(d / "sub" / "deeper");
    SaveStringToFile((d / "x.txt").string(), "1", false);
    SaveStringToFile((d / "sub" / "deeper" / "y.txt").string(), "1", false);
    fs::create_directories(d / "match.txt");
    const fs::path outside = root_ / "keep.txt";
    SaveStringToFile(outside.string(), "1", false);
    fs::create_symlink(outside, d / "link");
    EXPECT_EQ(FindFileInDir(d.string(), "*.txt"), "x.txt");  // the folder named match.txt is skipped
    EXPECT_EQ(FindFileInDir(d.string(), "*.dat"), "");
    // With false the folder itself stays and only its content goes; with true, as in the test
    // above, the folder goes too.
    DeleteDirTree(d.string(), false);
    EXPECT_TRUE(fs::is_directory(d));
    EXPECT_TRUE(fs::is_empty(d));
    EXPECT_TRUE(fs::exists(outside));  // links are removed, not followed
}

}  // namespace
}  // namespace qvx
