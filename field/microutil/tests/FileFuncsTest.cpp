#include "microutil/FileFuncs.h"
#include "utils/Text.h"

#include "microutil/Utf8.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <thread>

namespace fs = std::filesystem;
using microutil_test::ReadAll;
using microutil_test::TempDir;
using microutil_test::U;
using microutil_test::WriteAll;

namespace {

struct SplitCase {
    std::u16string path;
    std::u16string withoutExt;  // ExtractPathNameWithoutExtFromPathName
    std::u16string name;        // ExtractFileNameWithoutExtFromPathName
    std::u16string ext;         // ExtractFileNameExtFromPathName
    std::u16string nameExt;     // ExtractFileNameWithExtFromPathName
};

TEST(FileFuncs, PathNameSplitting) {
    const SplitCase cases[] = {
        {u"/jobs/Site A.quillojob", u"/jobs/Site A", u"Site A", u"quillojob", u"Site A.quillojob"},
        {u"\\Storage\\Jobs\\j1.qmtjob", u"\\Storage\\Jobs\\j1", u"j1", u"qmtjob", u"j1.qmtjob"},
        {u"/opt/field.v2/fieldhost", u"/opt/field.v2/fieldhost", u"fieldhost", u"", u"fieldhost"},
        {u"/a/b.tar.gz", u"/a/b.tar", u"b.tar", u"gz", u"b.tar.gz"},
        {u"name.", u"name", u"name", u"", u"name."},
        {u"plain", u"plain", u"plain", u"", u"plain"},
        {u"", u"", u"", u"", u""},
    };
    for (const auto& c : cases) {
        const std::string p = text::Utf16ToUtf8(c.path);
        EXPECT_EQ(FileFuncs::ExtractPathNameWithoutExtFromPathName(c.path), c.withoutExt) << p;
        EXPECT_EQ(FileFuncs::ExtractFileNameWithoutExtFromPathName(c.path), c.name) << p;
        EXPECT_EQ(FileFuncs::ExtractFileNameExtFromPathName(c.path), c.ext) << p;
        EXPECT_EQ(FileFuncs::ExtractFileNameWithExtFromPathName(c.path), c.nameExt) << p;
    }
    EXPECT_EQ(FileFuncs::CutExtFromFileName(u"a.b.c"), u"a.b");
    EXPECT_EQ(FileFuncs::GetFileNameStart(u"/x/y"), 3u);
    EXPECT_EQ(FileFuncs::GetFileExtStart(u"/x/y"), 4u);
}

TEST(FileFuncs, ExistenceTestsAndFolderCreation) {
    TempDir dir;
    WriteAll(dir / "f.txt", "x");
    EXPECT_TRUE(FileFuncs::IsFileExist(U(dir / "f.txt")));
    EXPECT_TRUE(FileFuncs::IsFileExist(U(dir.path())));
    EXPECT_FALSE(FileFuncs::IsFileExist(U(dir / "none")));
    EXPECT_TRUE(FileFuncs::IsDirExist(U(dir.path()) + u"/"));
    EXPECT_FALSE(FileFuncs::IsDirExist(U(dir / "f.txt")));
    EXPECT_FALSE(FileFuncs::IsDirExist(u""));

    const fs::path deep = dir / "a" / "b" / "c";
    EXPECT_TRUE(FileFuncs::CreateDir(U(deep)));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(FileFuncs::CreateDir(U(deep) + u"/"));
    EXPECT_FALSE(FileFuncs::CreateDir(u""));
    EXPECT_TRUE(FileFuncs::CreateDir(u"/"));
    EXPECT_FALSE(FileFuncs::CreateDir(U(dir / "f.txt" / "sub")));

    EXPECT_TRUE(FileFuncsEx::CreateDirectoryTree(U(dir / "t" / "u" / "v")));
    EXPECT_TRUE(fs::is_directory(dir / "t" / "u" / "v"));
}

TEST(FileFuncs, MappingLoadAndSave) {
    TempDir dir;
    const std::u16string file = U(dir / "m.txt");
    CFileMapping map;
    const std::u16string text = u"Gr\u00FC\u00DFe \u6E2C\u91CF";  // CJK needs three bytes a character
    ASSERT_TRUE(map.SaveFileW(file, text));
    map.UnmapFile();
    EXPECT_EQ(ReadAll(dir / "m.txt"), text::Utf16ToUtf8(text));
    ASSERT_TRUE(map.LoadFile(file));
    EXPECT_EQ(map.GetFileLength(), text::Utf16ToUtf8(text).size());
    EXPECT_EQ(map.GetMapAsStringEx(), text);
    EXPECT_EQ(map.GetMapAsString().size(), text::Utf16ToUtf8(text).size());  // bytes widened one by one

    EXPECT_FALSE(map.SaveFileW(file, u""));
    EXPECT_FALSE(map.SaveFile(U(dir / "zero.bin"), "", 0));
    EXPECT_EQ(map.GetLastMappingError(), u"Cannot create mapping file.");
    EXPECT_TRUE(fs::exists(dir / "zero.bin"));
    EXPECT_EQ(fs::file_size(dir / "zero.bin"), 0u);

    EXPECT_FALSE(map.LoadFile(U(dir / "missing.txt")));
    EXPECT_FALSE(map.IsLoaded());
    EXPECT_EQ(map.GetLastMappingError(), u"Cannot open \"" + U(dir / "missing.txt") + u"\" file.");
    EXPECT_FALSE(map.SaveFile(U(dir / "no" / "x.txt"), "a", 1));
    EXPECT_EQ(map.GetLastMappingError(), u"Cannot create the file. " + U(dir / "no" / "x.txt"));

    WriteAll(dir / "bad.txt", "\xFF\xFE");
    CFileMapping bad(U(dir / "bad.txt"));
    EXPECT_TRUE(bad.IsLoaded());
    EXPECT_EQ(bad.GetMapAsStringEx(), u"");
}

TEST(FileFuncs, CopyAndRemoveTrees) {
    TempDir dir;
    const fs::path src = dir / "src";
    fs::create_directories(src / "sub");
    WriteAll(src / "a.txt", "A");
    WriteAll(src / "sub" / "b.txt", "B");
    fs::create_directory_symlink("/", src / "link");  // never followed

    EXPECT_NE(FileFuncsEx::CopyDirectory(U(src), U(dir / "flat"), false), 0);
    EXPECT_TRUE(fs::exists(dir / "flat" / "a.txt"));
    EXPECT_FALSE(fs::exists(dir / "flat" / "sub"));
    EXPECT_NE(FileFuncsEx::CopyDirectory(U(src), U(dir / "deep"), true), 0);
    EXPECT_EQ(ReadAll(dir / "deep" / "sub" / "b.txt"), "B");
    EXPECT_FALSE(fs::exists(dir / "deep" / "link"));

    EXPECT_EQ(FileFuncsEx::CountFiles(U(src)), 3);
    std::vector<FileFuncsEx::FindData> found;
    FileFuncsEx::FindAllFilesInFolder(found, FileFuncsEx::FIND_FILES, U(src), u".txt");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, u"a.txt");
    FileFuncsEx::FindAllFilesInFolder(found, FileFuncsEx::FIND_FOLDERS, U(src), nullptr);
    EXPECT_EQ(found.size(), 2u);  // sub and the link to a folder

    // The tree is removed, the link's target is not touched.
    EXPECT_EQ(FileFuncsEx::RemoveDirectoryTree(U(src)), 1);
    EXPECT_FALSE(fs::exists(src));
    EXPECT_TRUE(fs::exists("/"));
    EXPECT_EQ(FileFuncsEx::RemoveDirectoryTree(U(src)), 0);

    std::uint32_t low = 0, high = 7;
    EXPECT_TRUE(FileFuncsEx::GetPathSize(U(dir / "deep" / "a.txt"), &low, &high));
    EXPECT_EQ(low, 1u);
    EXPECT_EQ(high, 0u);
}

TEST(FileFuncs, CopyFromToRules) {
    TempDir dir;
    const fs::path older = dir / "older.txt", newer = dir / "newer.txt", target = dir / "target.txt";
    WriteAll(older, "old");
    WriteAll(target, "target");
    WriteAll(newer, "new");
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(older, now - std::chrono::hours(2));
    fs::last_write_time(target, now - std::chrono::hours(1));
    fs::last_write_time(newer, now);

    EXPECT_EQ(FileFuncsEx::CopyFromTo(U(older), U(target), false), 1);
    EXPECT_EQ(ReadAll(target), "target");
    EXPECT_EQ(FileFuncsEx::CopyFromToCheckDate(U(older), U(target)), 1);
    EXPECT_EQ(ReadAll(target), "target");
    EXPECT_EQ(FileFuncsEx::CopyFromToCheckDate(U(dir / "none"), U(target)), 0);
    EXPECT_NE(FileFuncsEx::CopyFromToCheckDate(U(newer), U(target)), 0);
    EXPECT_EQ(ReadAll(target), "new");
    EXPECT_NE(FileFuncsEx::CopyFromTo(U(older), U(target), true), 0);
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_NE(FileFuncsEx::CopyFromToCheckDate(U(older), U(dir / "fresh.txt")), 0);
}

TEST(FileFuncs, FileTimesFormatting) {
    FILETIME t;
    // 2016-12-31 23:59 UTC as a file time: (1483228740 + 11644473600) * 10^7.
    const std::uint64_t v = (1483228740ull + 11644473600ull) * 10000000ull;
    t.dwLowDateTime = static_cast<std::uint32_t>(v);
    t.dwHighDateTime = static_cast<std::uint32_t>(v >> 32);
    setenv("TZ", "UTC", 1);
    tzset();
    std::u16string date, time;
    ASSERT_TRUE(FileFuncs::ConvertAndFormatFileTime(t, &date, &time));
    EXPECT_EQ(date, u"12/31/2016");
    EXPECT_EQ(time, u"23:59");
    unsetenv("TZ");
    tzset();
}

// Text width of one unit a character, in a window of the given width.
TEST(FileFuncs, CompactPathForDisplay) {
    const FileFuncsEx::TextMeasure measure = [](const std::u16string& s) { return int(s.size()); };
    struct Case {
        int width;
        std::u16string path, expected;
    } cases[] = {
        {100, u"/data/jobs/site.quillojob", u"/data/jobs/site.quillojob"},
        {32, u"/data/jobs/2016/site.quillojob", u"/.../jobs/2016/site.quillojob"},  // 30 > 29
        {27, u"/data/jobs/2016/site.quillojob", u"/.../2016/site.quillojob"},
        {11, u"/data/jobs/2016/site.quillojob", u"/.../site.quillojob"},  // last part never cut
        {22, u"/data/jobs/2016/", u"/data/jobs/2016/"},
        {12, u"/data/jobs/2016/", u"/.../2016/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileFuncsEx::CompactPath(measure, c.width, c.path, u'/'), c.expected) << text::Utf16ToUtf8(c.path);
    EXPECT_EQ(FileFuncsEx::CompactPath(nullptr, 10, u"/data/jobs/x", u'/'), u"/data/jobs/x");
}

}  // namespace
