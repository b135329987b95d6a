// Zip entry names that would leave the target folder, an archive written
// by Python's zipfile unpacked whole, and every kind of archive from
// outside that is refused, each with the reason it is told by.
#include "utils/Unzipper.h"
#include "mztest/TestFolder.h"
#include "mztest/ZipArchives.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(Unzipper, EntryNamesStayInsideTheFolder) {
    const std::pair<const char*, bool> names[] = {
        {"doc.xml", true},      {"sub/doc.xml", true},  {"sub\\doc.xml", true}, {"a..b.xml", true},     {"sub/b.QRL", true},
        {"../evil.xml", false}, {"sub/../../x", false}, {"..\\evil", false},    {"/etc/passwd", false}, {"\\x", false},
        {"C:x", false},         {"C:/x", false},        {"a\\..\\x", false},    {"..", false},          {"", false},
    };
    for (const auto& [name, safe] : names) EXPECT_EQ(microzip::Unzipper::IsSafeEntryName(name), safe) << name;
}

TEST(Unzipper, UnpacksAnArchiveAndRefusesAnEscapingOne) {
    const fs::path dir = mztest::MakeTempFolder("unzipper").string();
    const std::string script =
        "import zipfile,sys\n"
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

// Archives past their bounds (set low here): 4 MiB of zeros deflated to a
// few kB, and 100 entries; Python's zipfile writes them.
TEST(Unzipper, BoundsOnSizeRatioAndEntries) {
    const fs::path dir = mztest::MakeTempFolder("unzipper").string();
    const std::string script =
        "import zipfile,sys\n"
        "z=zipfile.ZipFile(sys.argv[1]+'/zeros.zip','w',zipfile.ZIP_DEFLATED);"
        " z.writestr('z.bin',bytes(4<<20)); z.close()\n"
        "z=zipfile.ZipFile(sys.argv[1]+'/many.zip','w')\n"
        "for i in range(100): z.writestr('f%d.txt'%i,'x')\n"
        "z.close()\n";
    std::ofstream(dir / "make.py") << script;
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + (dir / "make.py").string() + "' '" + dir.string() + "'").c_str()), 0);
    using Limits = microzip::Unzipper::Limits;
    const struct {
        const char* archive;
        Limits limits;
        int rc;
    } cases[] = {
        {"zeros.zip", {1 << 20, 0, 0}, 3},
        {"zeros.zip", {0, 10, 0}, 3},  // the ratio's bound is 1 MiB for an archive this small
        {"zeros.zip", {0, 0, 1}, 0},
        {"zeros.zip", microzip::Unzipper::kOutsideArchive, 3},  // over 1000 times its size
        {"many.zip", {0, 0, 50}, 3},
        {"many.zip", {0, 0, 100}, 0},
        {"many.zip", microzip::Unzipper::kOutsideArchive, 0},
    };
    for (const auto& c : cases) {
        const fs::path out = dir / "out";
        fs::remove_all(out);
        EXPECT_EQ(microzip::Unzipper::Unzip((dir / c.archive).string(), out.string(), 0, c.limits), c.rc)
            << c.archive << " " << c.limits.maxTotalBytes << " " << c.limits.maxRatio << " " << c.limits.maxEntries;
        // A refused count writes nothing; a refused size stops at the bound.
        std::uintmax_t bytes = 0;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(out, ec))
            if (e.is_regular_file()) bytes += e.file_size();
        EXPECT_LE(bytes, c.rc == 3 ? std::uintmax_t{5} << 20 : std::uintmax_t{4} << 20) << c.archive;
    }
    fs::remove_all(dir);
}

// Each kind of entry that could harm the machine refuses the archive before
// anything is written, and the report says which entry and why; past the
// bounds the reason names the bound; of two entries of one name the first
// is kept (conflict action 1) and the other told.
TEST(Unzipper, RefusalsSayWhichEntryAndWhy) {
    const fs::path dir = mztest::MakeTempFolder("unzipper").string();
    using E = mztest::ZipEntry;
    const E ok{"ok.txt", "fine"};
    const struct {
        const char* archive;
        std::vector<E> entries;
        microzip::Unzipper::Limits limits;
        int rc;
        const char* refused;
    } cases[] = {
        {"climb.zip", {ok, {"../../out.txt", "x"}}, {}, 2, "entry ../../out.txt escapes the folder"},
        {"root.zip", {ok, {"/tmp/out.txt", "x"}}, {}, 2, "entry /tmp/out.txt escapes the folder"},
        {"drive.zip", {ok, {"C:/out.txt", "x"}}, {}, 2, "entry C:/out.txt escapes the folder"},
        // the name as it may reach a terminal or a log: backslashes doubled, controls written out
        {"back.zip", {ok, {"sub\\..\\..\\out.txt", "x"}}, {}, 2, "entry sub\\\\..\\\\..\\\\out.txt escapes the folder"},
        // (a name without the UTF-8 flag is code page 437: its controls read as that page's pictures, ← and •)
        {"ctl.zip",
         {ok, {"../\x1b[2J\x07out.txt", "x"}},
         {},
         2,
         "entry ../\xE2\x86\x90[2J\xE2\x80\xA2out.txt escapes the folder"},
        {"link.zip", {{"l", "/etc", E::Link}, {"l/passwd", "x"}}, {}, 2, "entry l is a link"},
        {"pipe.zip", {ok, {"p", "", E::Fifo}}, {}, 2, "entry p is neither a file nor a folder"},
        {"many.zip", {ok, ok, ok, ok}, {0, 0, 3}, 3, "its 4 entries pass the limit of 3"},
        {"big.zip",
         {{"a.bin", "", E::File, E::Stored, 600000}, {"b.bin", "", E::File, E::Stored, 600000}},
         {1 << 20, 0, 0},
         3,
         "its entries unpack to more than 1048576 bytes"},
        {"bomb.zip",
         {{"z.bin", "", E::File, E::Bzip2, 64 << 20}},
         microzip::Unzipper::kOutsideArchive,
         3,
         "its entries unpack to more than 1000 times its size"},
        {"twice.zip", {ok, {"ok.txt", "second"}}, {}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        const fs::path archive = dir / c.archive, out = dir / "out" / "x";
        ASSERT_TRUE(mztest::MakeZip(archive, c.entries));
        fs::remove_all(dir / "out");
        microzip::Unzipper::Report checked, report;
        EXPECT_EQ(microzip::Unzipper::Check(archive.string(), c.limits, &checked), c.rc);
        EXPECT_EQ(checked.Refused, c.refused);
        EXPECT_EQ(microzip::Unzipper::Unzip(archive.string(), out.string(), 1, c.limits, &report), c.rc);
        EXPECT_EQ(report.Refused, c.refused);
        // nothing beside the folder; a refused entry kind leaves nothing at all
        EXPECT_FALSE(fs::exists(dir / "out.txt"));
        EXPECT_FALSE(fs::exists(dir / "out" / "out.txt"));
        if (c.rc == 2) EXPECT_FALSE(fs::exists(out / "ok.txt"));
        if (c.rc == 0) {
            EXPECT_EQ(report.Files, 1);
            std::ifstream in(out / "ok.txt");
            std::string text;
            in >> text;
            EXPECT_EQ(text, "fine");
            EXPECT_EQ(report.Skipped,
                      std::vector<std::string>{
                          "entry ok.txt skipped: the archive holds a second entry of that name; the first was kept"});
        }
    }
    // a cut archive is none that can be read
    const std::string whole = [&] {
        std::ifstream in(dir / "twice.zip", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    for (size_t keep : {size_t{0}, size_t{10}, whole.size() - 22}) {
        std::ofstream(dir / "cut.zip", std::ios::binary) << whole.substr(0, keep);
        microzip::Unzipper::Report report;
        EXPECT_EQ(microzip::Unzipper::Unzip((dir / "cut.zip").string(), (dir / "cut").string(), 0, {}, &report), 1) << keep;
        EXPECT_EQ(report.Refused, "not a zip archive that can be read") << keep;
    }
    fs::remove_all(dir);
}

}  // namespace
