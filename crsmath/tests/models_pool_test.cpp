// The grid-file pool and the file layer beneath it.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "grids/DMFilePool.h"
#include "grids/FileAccess.h"
#include "grids/TextExports.h"
#include "models_test_util.h"

using namespace SpacialReferencing;
using models_test::TempDir;

namespace {

// The pool is shared by the whole process, so it is emptied before and after each test; a key left
// by one test would otherwise be found by the next. The folder is a member and outlives TearDown,
// so the pool is cleared while the files still exist.
class PoolTest : public ::testing::Test {
protected:
    void SetUp() override { DMFilePool::Clear(); }
    void TearDown() override { DMFilePool::Clear(); }
    TempDir dir;
};

std::vector<std::uint8_t> gridBytes(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(n);
    // Byte i is seed + i modulo 256, so a test can work out the content at any index: with seed 7,
    // byte 4095 is 4102 - 4096 = 6.
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i);
    return bytes;
}

}  // namespace

TEST_F(PoolTest, TwoModelsShareOneMappingUntilBothRelease) {
    const std::string path = dir.write("grid.bin", gridBytes(4096, 7));
    PooledFile first = DMFilePool::Acquire("grid.bin", dir.path(), "grid.bin");
    PooledFile second = DMFilePool::Acquire("grid.bin", dir.path(), "grid.bin");
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(first.data(), second.data());
    EXPECT_EQ(first.size(), 4096u);
    EXPECT_EQ(models_test::mappingsOf(path), 1);
    // GetData looks the key up without taking a reference, so it can be used to watch whether the
    // file is still pooled.
    EXPECT_EQ(DMFilePool::GetData("grid.bin"), first.data());

    first.reset();
    EXPECT_EQ(DMFilePool::GetData("grid.bin"), second.data());
    // Reading the last byte after the first release proves that the whole mapping is still there,
    // not just the entry.
    EXPECT_EQ(second.data()[4095], static_cast<std::uint8_t>(7 + 4095));
    second.reset();
    EXPECT_EQ(DMFilePool::GetData("grid.bin"), nullptr);
    EXPECT_EQ(models_test::mappingsOf(path), 0);
}

TEST_F(PoolTest, RawOpenAndReleaseCountReferences) {
    dir.write("a.bin", gridBytes(300, 1));
    // Open takes a reference that nothing gives back by itself; each successful call needs its own
    // Release, unlike Acquire, whose PooledFile releases on reset or destruction.
    ASSERT_TRUE(DMFilePool::Open("a.bin", dir.path(), "a.bin"));
    ASSERT_TRUE(DMFilePool::Open("a.bin", "", ""));  // a copy reopens by key only
    EXPECT_EQ(DMFilePool::GetSize("a.bin"), 300u);
    EXPECT_TRUE(DMFilePool::Release("a.bin"));
    EXPECT_NE(DMFilePool::GetData("a.bin"), nullptr);
    // The count goes 2, 1, 0, and at 0 the key leaves the pool, which is why the next Release
    // fails and an Open without folders has nothing to find.
    EXPECT_TRUE(DMFilePool::Release("a.bin"));
    EXPECT_FALSE(DMFilePool::Release("a.bin"));  // one more than opened
    EXPECT_FALSE(DMFilePool::Open("a.bin", "", ""));
    EXPECT_EQ(DMFilePool::GetSize("a.bin"), 0u);
}

TEST_F(PoolTest, LinkFileRedirectsToTheNamedGrid) {
    dir.write("real.gtx", gridBytes(1000, 3));
    std::string link = "real.gtx";
    // The name ends at the first zero byte, so the padding does not become part of it.
    link.resize(100, '\0');  // a 100-byte link file
    dir.write("alias.bin", link);
    PooledFile viaLink = DMFilePool::Acquire("alias.bin", dir.path(), "alias.bin");
    ASSERT_TRUE(viaLink);
    EXPECT_EQ(viaLink.size(), 1000u);
    // The entry goes by the name of the target, so the data can be found under the real name
    // although the file was opened as alias.bin.
    EXPECT_EQ(viaLink.entry()->pooledName(), "real.gtx");
    EXPECT_EQ(DMFilePool::GetData("real.gtx"), viaLink.data());

    // The real name opened directly shares the entry; each key holds its own
    // reference, so releasing the alias leaves the direct user's file pooled.
    PooledFile direct = DMFilePool::Acquire("real.gtx", dir.path(), "real.gtx");
    EXPECT_EQ(direct.data(), viaLink.data());
    viaLink.reset();
    EXPECT_NE(DMFilePool::GetData("real.gtx"), nullptr);
    direct.reset();
    // Both keys are gone once each holder has released its own reference.
    EXPECT_EQ(DMFilePool::Count(), 0u);
}

TEST_F(PoolTest, FilesThatCannotBeOpened) {
    dir.write("empty.bin", std::string());
    dir.write("dangling.bin", std::string("missing.gtx"));
    dir.write("escape.bin", std::string("../outside.gtx"));
    const struct {
        const char* name;
        const char* why;
    } cases[] = {
        {"empty.bin", "an empty file is a link with an empty name"}, {"dangling.bin", "a link whose target does not exist"},
        {"escape.bin", "a link that leaves the data folder"},        {"nothing.bin", "no folder holds the file"},
        {"../grid.bin", "a name that leaves the data folder"},       {"/etc/passwd", "an absolute name"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(DMFilePool::Open(c.name, dir.path(), c.name)) << c.why;
    }
    EXPECT_FALSE(DMFilePool::Open("grid.bin", "", "grid.bin")) << "empty folder list";
    // A failed Open must leave nothing behind, or a later call with the same key would find a
    // broken entry.
    EXPECT_EQ(DMFilePool::Count(), 0u);
}

TEST_F(PoolTest, FoldersAreSearchedInOrder) {
    TempDir other;
    other.write("g.bin", gridBytes(200, 0));
    dir.write("g.bin", gridBytes(300, 0));
    // The second folder ends in a Windows separator: no further one is added.
    PooledFile file = DMFilePool::Acquire("g.bin", "/nonexistent-folder;" + other.path() + "\\", "g.bin");
    ASSERT_TRUE(file);
    EXPECT_EQ(file.size(), 200u);
    // The recorded path has a forward slash where the list had the backslash.
    EXPECT_EQ(file.entry()->path(), other.path() + "/g.bin");
    PooledFile again = DMFilePool::Acquire("g.bin", dir.path(), "g.bin");
    EXPECT_EQ(again.size(), 200u) << "a pooled key is not searched again";
}

TEST_F(PoolTest, NamesMatchWithoutRegardToCase) {
    dir.write("egm96.bin", gridBytes(500, 0));
    // Where file names are case-sensitive no file has this exact name, so opening it depends on
    // the search that ignores case.
    PooledFile file = DMFilePool::Acquire("EGM96.BIN", dir.path(), "EGM96.BIN");
    ASSERT_TRUE(file);
    EXPECT_EQ(file.size(), 500u);
}

TEST_F(PoolTest, ClearNeverUnmapsAFileAModelStillUses) {
    const std::string path = dir.write("live.bin", gridBytes(8192, 9));
    PooledFile model = DMFilePool::Acquire("live.bin", dir.path(), "live.bin");
    ASSERT_TRUE(model);
    // The key and the file name are separate arguments: raw.bin is a second key for live.bin, held
    // by a plain Open rather than by a PooledFile.
    ASSERT_TRUE(DMFilePool::Open("raw.bin", dir.path(), "live.bin"));
    const std::uint8_t* raw = DMFilePool::GetData("raw.bin");
    DMFilePool::Clear();

    EXPECT_EQ(DMFilePool::GetData("live.bin"), nullptr);
    EXPECT_EQ(DMFilePool::GetFile("live.bin"), nullptr);
    // With no folders given, Acquire can succeed just for a key that is already pooled.
    EXPECT_FALSE(DMFilePool::Acquire("live.bin", "", "")) << "a copy after Clear is invalid";
    // Both the model's view and a raw user's address still read the file.
    EXPECT_EQ(model.data()[8191], static_cast<std::uint8_t>(9 + 8191));
    EXPECT_EQ(raw[100], static_cast<std::uint8_t>(9 + 100));

    // A new model after Clear gets its own entry; the old one's release must
    // not take the new model's reference.
    PooledFile fresh = DMFilePool::Acquire("live.bin", dir.path(), "live.bin");
    ASSERT_TRUE(fresh);
    // Both holders use the key live.bin, so a release that went by the key alone would drop the
    // reference of fresh. It has to go to the entry that model was given.
    model.reset();
    EXPECT_EQ(DMFilePool::GetData("live.bin"), fresh.data());
    // At least one, not exactly one: the mapping behind the raw address may still exist beside the
    // new one.
    EXPECT_GE(models_test::mappingsOf(path), 1);
}

TEST_F(PoolTest, SqliteFileWithoutTileSchemaIsRejected) {
    // "SQLite format 3" marks a tile database; one without the tables fails.
    std::string bytes = "SQLite format 3";
    // The signature is 16 bytes with its closing zero, which the string made from the literal does
    // not include, so it is added by hand.
    bytes.push_back('\0');
    bytes.resize(512, 'x');
    dir.write("tiles.db3", bytes);
    EXPECT_FALSE(DMFilePool::Open("tiles.db3", dir.path(), "tiles.db3"));
}

TEST_F(PoolTest, ConcurrentOpensShareOneEntry) {
    dir.write("busy.bin", gridBytes(2048, 5));
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // Each turn takes two references, one through the folder and one by key, and gives
                // both back at the end of the loop body. The entry can therefore appear and vanish
                // while other threads are asking for it, which is the case under test.
                PooledFile a = DMFilePool::Acquire("busy.bin", dir.path(), "busy.bin");
                PooledFile b = DMFilePool::Acquire("busy.bin", "", "");
                // Counted in an atomic and checked after the join, so the threads share no plain
                // variable that they write.
                if (!a || (b && b.data()[2047] != a.data()[2047])) ++mismatches;
            }
        });
    }
    // The threads use dir and mismatches by reference, so they must end before the checks and
    // before those objects go out of scope.
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(DMFilePool::Count(), 0u) << "every reference was given back";
}

// ---------------------------------------------------------------- file layer

TEST(FileAccess, ErrorTexts) {
    os_file f;
    char buffer[64];
    EXPECT_STREQ(f.error_text(0, buffer, sizeof buffer), "Ok");
    EXPECT_STREQ(f.error_text(-1, buffer, sizeof buffer), "File not opened");
    EXPECT_STREQ(f.error_text(-2, buffer, sizeof buffer), "Operation not completly finished");
    // A positive code has no text of its own here and is shown as a number.
    EXPECT_STREQ(f.error_text(2, buffer, sizeof buffer), "Error code 2");
    // A size of 2 leaves room for one character and the closing zero.
    EXPECT_STREQ(f.error_text(0, buffer, 2), "O");  // cut to the buffer
}

TEST(FileAccess, OsFileReadsWritesAndReportsShortTransfers) {
    TempDir dir;
    const std::string path = dir.file("f.dat");
    os_file f(path.c_str());
    std::uint8_t byte = 0;
    // The constructor just stores the path; reading before open reports the state and does not
    // open the file.
    EXPECT_EQ(f.read(&byte, 1), kFileNotOpen);
    ASSERT_EQ(f.open(kAccessReadWrite, kCreateOrTruncate), kFileDone);
    EXPECT_EQ(f.write("abcdef", 6), kFileDone);
    char two[2];
    EXPECT_EQ(f.read_at(4, two, 2), kFileDone);
    EXPECT_EQ(std::memcmp(two, "ef", 2), 0);
    std::uint64_t at = 0;
    EXPECT_EQ(f.tell(&at), kFileDone);
    EXPECT_EQ(at, 6u) << "positioned reads leave the position alone";
    char many[10];
    // Four bytes are left after position 2, so a request for ten is reported as incomplete, not as
    // done.
    EXPECT_EQ(f.read_at(2, many, 10), kFileIncomplete);
    EXPECT_EQ(f.resize(3), kFileDone);
    std::uint64_t size = 0;
    EXPECT_EQ(f.size(&size), kFileDone);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(f.close(), kFileDone);
    EXPECT_EQ(f.close(), kFileDone) << "closing a closed file is done";

    const std::string moved = dir.file("g.dat");
    // The file is closed at this point. The object takes over the new name, so the later remove
    // acts on the moved file.
    EXPECT_EQ(f.rename(moved.c_str()), kFileDone);
    EXPECT_STREQ(f.name(), moved.c_str());
    EXPECT_TRUE(std::filesystem::exists(moved));
    // The move fails because the target's parent folder does not exist.
    EXPECT_NE(f.rename(dir.file("no/such/folder").c_str()), kFileDone);
    EXPECT_STREQ(f.name(), moved.c_str()) << "a failed move keeps the old name";
    EXPECT_EQ(f.remove(), kFileDone);
    EXPECT_FALSE(std::filesystem::exists(moved));
}

TEST(FileAccess, MmapFileMapsWholeFileAndOnlyGrows) {
    TempDir dir;
    mmap_file empty(dir.write("empty", std::string()).c_str());
    EXPECT_NE(empty.open(kAccessRead, 0x28), kFileDone) << "an empty file cannot be mapped";

    mmap_file f(dir.write("m", std::string("0123456789")).c_str());
    ASSERT_EQ(f.open(kAccessReadWrite, kOpenExisting), kFileDone);
    std::uint64_t size = 0;
    f.size(&size);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(f.data()[3], '3');
    EXPECT_EQ(f.resize(5), kFileDone);
    f.size(&size);
    EXPECT_EQ(size, 10u) << "a smaller size does nothing";
    // data() is called again after growing; no pointer is kept across the resize.
    ASSERT_EQ(f.resize(4096), kFileDone);
    f.size(&size);
    EXPECT_EQ(size, 4096u);
    EXPECT_EQ(f.data()[9], '9');
    EXPECT_EQ(f.data()[4095], 0) << "the new part reads as zeros";
    f.mutableData()[4095] = 'z';
    EXPECT_EQ(f.flush(), kFileDone);
    f.close();
    // The size on disk stays 4096 after closing; the file is not cut back to its first 10 bytes.
    EXPECT_EQ(std::filesystem::file_size(dir.file("m")), 4096u);
}

TEST(FileAccess, MultifileSpansParts) {
    TempDir dir;
    std::vector<std::unique_ptr<os_file>> parts;
    parts.push_back(std::make_unique<os_file>(dir.write("p0", std::string("abc")).c_str()));
    parts.push_back(std::make_unique<os_file>(dir.write("p1", std::string("defg")).c_str()));
    // The parts move into the multifile, which owns them from here on, and their order in the
    // vector is their order in the joined file.
    multifile all(std::move(parts));
    ASSERT_EQ(all.open(kAccessReadWrite, kOpenExisting), kFileDone);
    std::uint64_t size = 0;
    EXPECT_EQ(all.size(&size), kFileDone);
    EXPECT_EQ(size, 7u);
    char text[5] = {};
    // Offset 1 takes "bc" from the first part and "de" from the second; the fifth element of text
    // stays zero and ends the string.
    EXPECT_EQ(all.read_at(1, text, 4), kFileDone);
    EXPECT_STREQ(text, "bcde");
    // X replaces the last byte of the first part and Y the first byte of the second, so one write
    // has to be split at the boundary.
    EXPECT_EQ(all.write_at(2, "XY", 2), kFileDone);
    char whole[8] = {};
    EXPECT_EQ(all.read_at(0, whole, 7), kFileDone);
    EXPECT_STREQ(whole, "abXYefg");
    EXPECT_EQ(all.rename(dir.file("one").c_str()), EINVAL) << "two parts cannot take one name";
}

TEST(TextExports, RoundTripAndMalformedInput) {
    // The text covers a two-byte sequence and a four-byte one. The latter becomes a surrogate
    // pair, so 15 UTF-8 bytes turn into 12 UTF-16 units.
    char16_t* wide = utf8ToUnicode("Bucure\xC8\x99ti \xF0\x9F\x97\xBA");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(wide), u"Bucure\u0219ti \U0001F5FA");
    char* narrow = unicodeToUtf8(wide);
    ASSERT_NE(narrow, nullptr);
    EXPECT_STREQ(narrow, "Bucure\xC8\x99ti \xF0\x9F\x97\xBA");
    // The results belong to the caller, and unicodeFree takes both kinds.
    unicodeFree(wide);
    unicodeFree(narrow);
    // 0xC3 announces one more byte, and the string ends instead. Malformed text gives null for the
    // whole string, not a partial result.
    EXPECT_EQ(utf8ToUnicode("\xC3"), nullptr) << "a cut sequence";
    // 0xD800 is the first half of a pair and needs a second half after it, but the terminator
    // follows.
    const char16_t lone[] = {0xD800, 0};
    EXPECT_EQ(unicodeToUtf8(lone), nullptr) << "a lone surrogate";
    EXPECT_EQ(utf8ToUnicode(nullptr), nullptr);
}
