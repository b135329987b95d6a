// Zip entry names that would leave the target folder, and an archive
// written by Python's zipfile unpacked whole.
#include "utils/Unzipper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(Unzipper, EntryNamesStayInsideTheFolder) {
    const std::pair<const char*, bool> names[] = {
        {"doc.xml", true},     {"sub/doc.xml", true},  {"sub\\doc.xml", true}, {"a..b.xml", true},
        {"../evil.xml", false}, {"sub/../../x", false}, {"..\\evil", false},    {"/etc/passwd", false},
        {"\\x", false},         {"C:x", false},         {"..", false},          {"", false},
    };
    for (const auto& [name, safe] : names) EXPECT_EQ(microzip::Unzipper::IsSafeEntryName(name), safe) << name;
}

TEST(Unzipper, UnpacksAnArchiveAndRefusesAnEscapingOne) {
    char pattern[] = "/tmp/unzipperXXXXXX";
    const fs::path dir = mkdtemp(pattern);
    const std::string script = "import zipfile,sys\n"
                               "z=zipfile.ZipFile(sys.argv[1]+'/good.zip','w'); z.writestr('a/b.txt','hello'); z.close()\n"
                               "z=zipfile.ZipFile(sys.argv[1]+'/bad.zip','w'); z.writestr('ok.txt','x');"
                               " z.writestr('../out.txt','x'); z.close()\n";
    std::ofstream(dir / "make.py") << script;
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + (dir / "make.py").string() + "' '" + dir.string() + "'").c_str()), 0);
    EXPECT_EQ(microzip::Unzipper::Unzip((dir / "good.zip").string(), (dir / "good").string()), 0);
    std::ifstream in(dir / "good/a/b.txt");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "hello");
    EXPECT_EQ(microzip::Unzipper::Unzip((dir / "bad.zip").string(), (dir / "bad").string()), 2);
    EXPECT_FALSE(fs::exists(dir / "out.txt"));
    EXPECT_FALSE(fs::exists(dir / "bad/ok.txt"));
    EXPECT_EQ(microzip::Unzipper::Unzip((dir / "missing.zip").string(), (dir / "x").string()), 1);
    fs::remove_all(dir);
}

}  // namespace
