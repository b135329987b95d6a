// Zip archives given to an import as users bring them: the files of an
// archive read in its place and named after it; an archive that could harm
// the machine (an entry that climbs out of its folder, a link, a pipe, too
// many entries or bytes) refused whole before anything of it is written,
// and told by name with the reason in the account, the closing message and
// ImportLog.txt, by Import files and Import folder alike; an entry left out
// told the same way; no temporary folder stays.
#include "ManagerFixture.h"

#include "project/ObservationRecordset.h"
#include "mztest/ZipArchives.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include <cstdlib>
#include <fstream>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ImportLog.txt is UTF-16 little-endian.
std::string Wide(const std::string& text) {
    std::string out;
    for (char c : text) out += std::string{c, '\0'};
    return out;
}

bool Holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A fixture whose temporary folders lie in a folder of its own.
struct ArchiveFixture : managertest::Fixture {
    ArchiveFixture() : temp(db.File("temp")) {
        fs::create_directories(temp);
        ::setenv("MZ_TEMP_DIR", temp.c_str(), 1);
    }
    ~ArchiveFixture() { ::unsetenv("MZ_TEMP_DIR"); }
    // what an import left in the temporary folder (the user's folders of
    // the program's temporaries stay; the run's own "tmp" folders must go)
    std::vector<std::string> Left() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(temp))
            if (!e.is_directory() || e.path().filename().string().rfind("tmp", 0) == 0) out.push_back(e.path().string());
        return out;
    }
    fs::path temp;
};

}  // namespace

TEST(ArchiveImport, ArchivesThatCouldHarmAreRefusedByNameWithTheReason) {
    using E = mztest::ZipEntry;
    const std::string nav = ReadBytes(managertest::TestFile("rinex/07590920.05n"));
    const E ok{"ok.21n", nav};
    const std::string evil = "/tmp/mz-archive-import-evil.21n";
    struct Case {
        const char* archive;
        std::vector<E> entries;
        const char* told;     // the account's line
        bool navigationRead;  // the archive's navigation file reached the project
    };
    const Case cases[] = {
        {"climb.zip", {ok, {"../../evil.21n", nav}}, "climb.zip: refused: entry ../../evil.21n escapes the folder", false},
        // one entry: the archive would go to the reader as a packed file
        {"one.zip", {{"../../evil.21n", nav}}, "one.zip: refused: entry ../../evil.21n escapes the folder", false},
        {"root.zip", {ok, {evil, nav}}, "root.zip: refused: entry /tmp/mz-archive-import-evil.21n escapes the folder", false},
        {"drive.zip", {ok, {"C:/evil.21n", nav}}, "drive.zip: refused: entry C:/evil.21n escapes the folder", false},
        {"back.zip",
         {ok, {"a\\..\\..\\evil.21n", nav}},
         "back.zip: refused: entry a\\\\..\\\\..\\\\evil.21n escapes the folder",
         false},
        {"link.zip", {{"l", "/", E::Link}, ok}, "link.zip: refused: entry l is a link", false},
        {"linkone.zip", {{"l.21n", "/etc/passwd", E::Link}}, "linkone.zip: refused: entry l.21n is a link", false},
        {"pipe.zip", {ok, {"p", "", E::Fifo}}, "pipe.zip: refused: entry p is neither a file nor a folder", false},
        {"many.zip",
         {ok, {"a.txt", "x"}, {"b.txt", "x"}, {"c.txt", "x"}, {"d.txt", "x"}},
         "many.zip: refused: its 5 entries pass the limit of 4",
         false},
        {"big.zip",
         {ok, {"big.bin", "", E::File, E::Stored, 3 << 20}},
         "big.zip: refused: its entries unpack to more than 2097152 bytes",
         false},
        {"bomb.zip",
         {{"z.bin", "", E::File, E::Bzip2, 64 << 20}},
         "bomb.zip: refused: its entries unpack to more than 1000 times its size",
         false},
        // entries left out are told too; the archive's other files are read
        {"twice.zip",
         {ok, {"ok.21n", "not the first"}, {"notes.txt", "x"}},
         "twice.zip: entry ok.21n skipped: the archive holds a second entry of that name; the first was kept",
         true},
        {"nested.zip",
         {ok, {"inner.zip", ""}},
         "nested.zip/inner.zip: refused: a zip archive of 2 files inside an archive (archives are unpacked one deep)",
         true},
    };
    for (const Case& c : cases) {
        for (const bool folder : {false, true}) {
            SCOPED_TRACE(std::string(c.archive) + (folder ? " by Import folder" : " by Import files"));
            ArchiveFixture f;
            f.manager->ArchiveLimits = {2 << 20, 1000, 4};
            const fs::path root = f.db.File("given"), dir = root / "sub" / "day";
            fs::create_directories(dir);
            const fs::path archive = dir / c.archive;
            std::vector<E> entries = c.entries;
            if (std::string(c.archive) == "nested.zip") {
                // an archive of two files inside
                ASSERT_TRUE(mztest::MakeZip(f.db.File("inner.zip"), {ok, {"b.txt", "x"}}));
                entries[1].Data = ReadBytes(f.db.File("inner.zip"));
            }
            ASSERT_TRUE(mztest::MakeZip(archive, entries));

            if (folder)
                f.manager->ImportFolder(root.string(), true);
            else
                f.manager->ImportGnssFiles({archive.string()}, false);

            const auto& account = f.manager->ImportAccount();
            EXPECT_TRUE(Holds(account, c.told)) << ::testing::PrintToString(account);
            ASSERT_EQ(f.record.errors.size(), 1u);
            EXPECT_NE(f.record.errors[0].find(std::string("\n") + c.told), std::string::npos) << f.record.errors[0];
            EXPECT_NE(ReadBytes(f.db.File("ImportLog.txt")).find(Wide(c.told)), std::string::npos);
            EXPECT_EQ(f.Count("SELECT Count (*) FROM Navigations") > 0, c.navigationRead);
            if (c.navigationRead) EXPECT_TRUE(Holds(account, std::string(c.archive) + ": zip archive, 2 files unpacked"));
            // nothing landed beside the archive, its folder, the project or the root
            for (const fs::path& p : {dir / "evil.21n", root / "sub" / "evil.21n", root / "evil.21n",
                                      fs::path(f.db.File("evil.21n")), fs::path(evil)})
                EXPECT_FALSE(fs::exists(p)) << p;
            EXPECT_EQ(f.Left(), std::vector<std::string>{});
        }
    }
}

// An archive of a day's files, as a surveyor mails it: its files are read
// in its place (navigation first), named after it in the account, and give
// the pair's record sets and vector; the folder it was unpacked into goes.
TEST(ArchiveImport, FilesOfAnArchiveAreReadInItsPlace) {
    ArchiveFixture f;
    std::vector<mztest::ZipEntry> day;
    for (const char* name : {"07590920.05o", "30400920.05o", "07590920.05n", "30400920.05n"})
        day.push_back({std::string("day092/") + name, ReadBytes(managertest::TestFile(std::string("rinex/") + name)),
                       mztest::ZipEntry::File, mztest::ZipEntry::Deflated});
    const fs::path archive = f.db.File("day092.zip");
    ASSERT_TRUE(mztest::MakeZip(archive, day));

    f.manager->ImportGnssFiles({archive.string()}, false);

    const auto& account = f.manager->ImportAccount();
    ASSERT_FALSE(account.empty());
    EXPECT_EQ(account.front(), "day092.zip: zip archive, 4 files unpacked");
    const auto starts = [&](const std::string& text) {
        return std::count_if(account.begin(), account.end(), [&](const std::string& l) { return l.rfind(text, 0) == 0; });
    };
    EXPECT_EQ(starts("day092.zip/day092/07590920.05n: navigation, "), 1) << ::testing::PrintToString(account);
    EXPECT_EQ(starts("day092.zip/day092/07590920.05o: record set "), 1) << ::testing::PrintToString(account);
    EXPECT_EQ(starts("day092.zip/day092/30400920.05o: record set "), 1) << ::testing::PrintToString(account);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Recordset"), 2);
    EXPECT_EQ(f.manager->Vectors().Count(), 1);
    EXPECT_EQ(f.manager->ReceiverFilesRead().size(), 2u);
    EXPECT_TRUE(f.record.errors.empty()) << f.record.errors.front();
    EXPECT_EQ(f.Left(), std::vector<std::string>{});
    // The rows name the archive and the entry, never the unpacked copy that
    // went with the run; the archive given again is found in the project.
    std::set<std::string> stored;
    for (auto rs = f.db.project->OpenRecordset("SELECT FileName FROM RinexFiles"); !rs->Eof(); rs->MoveNext())
        stored.insert(rs->GetString("FileName"));
    EXPECT_EQ(stored,
              (std::set<std::string>{archive.string() + "/day092/07590920.05o", archive.string() + "/day092/30400920.05o"}));
    const int epochs = f.Count("SELECT Count (*) FROM Epochs");
    f.manager->ImportGnssFiles({archive.string()}, false);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles"), 2);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs"), epochs);
    EXPECT_EQ(starts("day092.zip/day092/07590920.05o: already in the project"), 1) << ::testing::PrintToString(account);
}

// One unpacking budget for the whole import, archives and every packing
// together: archives are unpacked while it lasts and the one past it is
// refused by name (the archive inside an archive is not unpacked at all);
// a gzip, bzip2 or compress file that would pass it alone is refused by
// name too; the temporary folder never holds more than the budget (it is
// looked at all through the run), and nothing of the run stays.
TEST(ArchiveImport, OneBudgetAcrossArchivesAndEveryPacking) {
    using E = mztest::ZipEntry;
    ArchiveFixture f;
    constexpr uint64_t kBudget = 6 << 20;
    f.manager->UnpackBudget = kBudget;
    const std::string nav = ReadBytes(managertest::TestFile("rinex/07590920.05n"));
    // 2.5 MiB of text that packs little, as archives stuffed with data do
    std::string filler;
    for (uint32_t x = 1; filler.size() < (5u << 19);) filler += std::to_string(x = x * 1103515245u + 12345u) + "\n";
    const fs::path dir = f.db.File("given");
    fs::create_directories(dir);
    std::vector<std::string> given;
    for (const char* name : {"a.zip", "b.zip", "c.zip"}) {
        ASSERT_TRUE(mztest::MakeZip(dir / name, {{"day.21n", nav}, {"pad.bin", filler}}));
        given.push_back((dir / name).string());
    }
    ASSERT_TRUE(mztest::MakeZip(dir / "inner.zip", {{"day.21n", nav}, {"b.txt", "x"}}));
    ASSERT_TRUE(mztest::MakeZip(dir / "nested.zip", {{"inner.zip", ReadBytes(dir / "inner.zip")}, {"day.21n", nav}}));
    fs::remove(dir / "inner.zip");
    given.insert(given.begin(), (dir / "nested.zip").string());
    // a RINEX file of 8 MiB (its epochs again and again), in the three single-stream packings
    std::string big = ReadBytes(managertest::TestFile("rinex/07590920.05o"));
    const std::string body = big.substr(big.find("END OF HEADER") + 15);
    while (big.size() < (8u << 20)) big += body;
    std::ofstream(dir / "big.05o", std::ios::binary) << big;
    const std::string q = "'" + dir.string() + "/";
    ASSERT_EQ(std::system(("gzip -c " + q + "big.05o' > " + q + "big.05o.gz' && bzip2 -c " + q + "big.05o' > " + q +
                           "big.05o.bz2' && compress -c " + q + "big.05o' > " + q + "big.05o.Z'")
                              .c_str()),
              0);
    for (const char* name : {"big.05o.gz", "big.05o.bz2", "big.05o.Z"}) given.push_back((dir / name).string());
    // the temporary folder's size, looked at through the run
    std::atomic<bool> done{false};
    std::atomic<uint64_t> peak{0};
    std::thread watch([&] {
        while (!done) {
            uint64_t bytes = 0;
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(f.temp, ec); !ec && it != fs::recursive_directory_iterator();
                 it.increment(ec)) {
                std::error_code sizeError;
                if (it->is_regular_file(sizeError)) bytes += it->file_size(sizeError);
            }
            peak = std::max<uint64_t>(peak, bytes);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    f.manager->ImportGnssFiles(given, false);
    done = true;
    watch.join();
    const auto& account = f.manager->ImportAccount();
    const std::string all = ::testing::PrintToString(account);
    EXPECT_TRUE(Holds(account, "a.zip: zip archive, 2 files unpacked")) << all;
    EXPECT_TRUE(Holds(account, "b.zip: zip archive, 2 files unpacked")) << all;
    EXPECT_TRUE(
        Holds(account, "c.zip: refused: its entries unpack to more than what is left of the job's unpacking budget of 6 MiB"))
        << all;
    EXPECT_TRUE(Holds(account,
                      "nested.zip/inner.zip: refused: a zip archive of 2 files inside an archive (archives are "
                      "unpacked one deep)"))
        << all;
    for (const char* name : {"big.05o.gz", "big.05o.bz2", "big.05o.Z"})
        EXPECT_NE(all.find(std::string(name) + ": refused: unpacking it passes the job's unpacking budget of 6 MiB"),
                  std::string::npos)
            << name << ": " << all;
    EXPECT_LE(peak.load(), kBudget + (1u << 20)) << "the temporary folder held " << peak.load() << " bytes";
    EXPECT_GT(peak.load(), 4u << 20);
    EXPECT_EQ(f.Left(), std::vector<std::string>{});
}
