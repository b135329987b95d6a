#include "microutil/AppPaths.h"
#include "utils/Text.h"

#include "microutil/DeviceChecks.h"
#include "microutil/Utf8.h"

#include "TempDir.h"
#include "platform/ShellFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;
using microutil_test::TempDir;
using microutil_test::WriteAll;

namespace {

// Each case runs against a documents folder of its own, with the record rebuilt.
class AppPaths : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("MZ_DOCUMENTS_DIR", docs_.path().c_str(), 1);
        microutil::testing::ResetAppInfo();
    }
    void TearDown() override {
        unsetenv("MZ_DOCUMENTS_DIR");
        microutil::testing::ResetAppInfo();
        microutil::testing::SetFieldControllerDevice(-1);
    }
    std::string Docs() const { return docs_.path().string(); }
    void WriteOverrides(std::string_view text) const { WriteAll(docs_ / "directories.ini", text); }

    TempDir docs_;
};

TEST_F(AppPaths, FoldersWithoutOverrideFile) {
    SetAPPInfo(u"Field", u"Field title", 7, TVersionInfo(u"1", u"2", u"3"));
    EXPECT_EQ(text::Utf16ToUtf8(GetDataDir()), Docs() + "/Field Data");
    EXPECT_EQ(text::Utf16ToUtf8(AppStrPaths::GetJobsFilePath()), Docs() + "/Field Data/Jobs");
    EXPECT_EQ(text::Utf16ToUtf8(GetCommonDir()), Docs() + "/Quillo Common Data");
    EXPECT_EQ(text::Utf16ToUtf8(AppStrPaths::GetCommonSettingsFilePath()), Docs() + "/Quillo Common Data/Settings");
    EXPECT_EQ(text::Utf16ToUtf8(GetBackgroundDir()), Docs() + "/Field Data/Background/");

    const std::string exe = platform::ProgramFilePath().string();
    const std::string root = platform::ProgramFilePath().parent_path().string();
    EXPECT_EQ(text::Utf16ToUtf8(GetApplicationPath()), exe);
    EXPECT_EQ(text::Utf16ToUtf8(GetRootDir()), root);
    EXPECT_EQ(GetExeDir(), GetRootDir());
    EXPECT_EQ(text::Utf16ToUtf8(AppStrPaths::GetTranslationFilePath()), root + "/Translation");
    EXPECT_EQ(text::Utf16ToUtf8(AppStrPaths::GetSessionSettingsPath()), root + "/FileSettings");
    EXPECT_EQ(text::Utf16ToUtf8(GetImagesDir_BtnsSmall()), root + "/Images/btns/small/");

    EXPECT_EQ(GetAPPNAME(), u"Field");
    EXPECT_EQ(GetAPPTITLE(), u"Field title");
    EXPECT_EQ(GetAPPModule(), 7);
    EXPECT_EQ(GetAPPVersion(), TVersionInfo(u"1", u"2", u"3"));
    EXPECT_EQ(AppStrPaths::GetMainHelpName(), u"Field.html");
    EXPECT_EQ(AppStrPaths::GetJobExtension(), u".quillojob");
    EXPECT_EQ(AppStrPaths::GetQMTExtension(), u".qmtjob");
    EXPECT_EQ(AppStrPaths::GetDefaultJobName(), u"Default");
    EXPECT_EQ(GetDocRegion(), u"user_job");
    EXPECT_EQ(text::Utf16ToUtf8(GetRootStorageFileName()), Docs() + "/directories.ini");
}

struct OverrideCase {
    const char* what;
    const char* file;
    const char* data;  // expected, "~" standing for the documents folder
    const char* common;
};

TEST_F(AppPaths, OverrideFileLookup) {
    const OverrideCase cases[] = {
        {"DataDir moves only the data folder", "[Directories]\nDataDir=/sd card/Data\n", "/sd card/Data", "~/Quillo Common Data"},
        {"RootStorageDir moves both", "[Directories]\r\nRootStorageDir=/Storage\r\n", "/Storage/Field Data",
         "/Storage/Quillo Common Data"},
        {"storage folder ending in a separator", "[Directories]\nRootStorageDir=/Storage/\n", "/Storage/Field Data",
         "/Storage/Quillo Common Data"},
        {"empty value keeps the folder", "[Directories]\nDataDir=\nx=1\n", "~/Field Data", "~/Quillo Common Data"},
        {"key in another case is not found", "[Directories]\ndatadir=/x\n", "~/Field Data", "~/Quillo Common Data"},
        {"no section", "[Other]\nDataDir=/x\n", "~/Field Data", "~/Quillo Common Data"},
        {"line end before the =", "[Directories]\nDataDir\nRootDir=/r\n", "~/Field Data", "~/Quillo Common Data"},
        {"blanks are kept", "[Directories]\nDataDir= /d \n", " /d ", "~/Quillo Common Data"},
        {"value up to the end of the text", "[Directories]\nDataDir=/end", "/end", "~/Quillo Common Data"},
        {"key found inside a longer word", "[Directories]\nMyDataDir=/w\n", "/w", "~/Quillo Common Data"},
        {"not UTF-8: nothing applies", "[Directories]\nDataDir=/\xFF\n", "~/Field Data", "~/Quillo Common Data"},
    };
    for (const auto& c : cases) {
        microutil::testing::ResetAppInfo();
        WriteOverrides(c.file);
        SetAPPInfo(u"Field", u"", 0, {});
        auto expand = [&](std::string s) { return s[0] == '~' ? Docs() + s.substr(1) : s; };
        EXPECT_EQ(text::Utf16ToUtf8(GetDataDir()), expand(c.data)) << c.what;
        EXPECT_EQ(text::Utf16ToUtf8(GetCommonDir()), expand(c.common)) << c.what;
    }
}

TEST_F(AppPaths, RootDirOverrideMovesProgramFolders) {
    WriteOverrides("[Directories]\nRootDir=/opt/App\n");
    SetAPPInfo(u"Field", u"", 0, {});
    EXPECT_EQ(GetRootDir(), u"/opt/App");
    EXPECT_EQ(AppStrPaths::GetSoundsFilePath(), u"/opt/App/Sounds");
    EXPECT_EQ(AppStrPaths::GetCSRepositoryPath(), u"/opt/App/CS");
    EXPECT_EQ(text::Utf16ToUtf8(GetDataDir()), Docs() + "/Field Data");
}

TEST_F(AppPaths, GetterBeforeSetAPPInfoFixesTheFolders) {
    EXPECT_EQ(text::Utf16ToUtf8(GetDataDir()), Docs() + "/ Data");
    SetAPPInfo(u"Field", u"", 0, {});
    EXPECT_EQ(GetAPPNAME(), u"Field");
    EXPECT_EQ(text::Utf16ToUtf8(GetDataDir()), Docs() + "/ Data");
}

TEST_F(AppPaths, CoordinateSystemDatabaseAndGeoidFolder) {
    TempDir install;
    const fs::path root = install / "Program Files" / "App";
    fs::create_directories(root);
    WriteOverrides("[Directories]\nRootDir=" + root.string() + "\n");
    SetAPPInfo(u"Field", u"", 0, {});

    EXPECT_EQ(text::Utf16ToUtf8(GetCoordinateSystemDataBaseFileName()), root.string() + "/crs.db3");
    EXPECT_EQ(text::Utf16ToUtf8(GetGeoidDir()), root.string() + "/Geoids/");

    microutil::testing::SetFieldControllerDevice(1);
    EXPECT_EQ(GetCoordinateSystemDataBaseFileName(), u"/Mounted Volume/GeoData/CoordinateSystemDB.db3");
    EXPECT_EQ(GetGeoidDir(), u"/Mounted Volume/GeoData/");

    const fs::path geodata = install / "Program Files" / "GeoData";
    fs::create_directories(geodata);
    EXPECT_EQ(text::Utf16ToUtf8(GetGeoidDir()), geodata.string() + "/");
    EXPECT_EQ(GetCoordinateSystemDataBaseFileName(), u"/Mounted Volume/GeoData/CoordinateSystemDB.db3");
    WriteAll(geodata / "CoordinateSystemDB.db3", "");
    EXPECT_EQ(text::Utf16ToUtf8(GetCoordinateSystemDataBaseFileName()), (geodata / "CoordinateSystemDB.db3").string());
}

TEST_F(AppPaths, TemporaryFolderBelongsToTheUser) {
    SetAPPInfo(u"Field", u"", 0, {});
    const std::u16string temp = GetTempDir();
    EXPECT_EQ(text::Utf16ToUtf8(temp), platform::UserTempDir().string());
    EXPECT_TRUE(fs::is_directory(text::Utf16ToUtf8(temp)));
    EXPECT_EQ(AppStrPaths::GetTempPathW(), temp + u"/Field");
}

}  // namespace
