// The single-stream packings against Debian's gzip, bzip2 and compress
// (ncompress), members and streams one after another, data cut short or
// damaged, and the bounds: a file's ratio, and one budget of a job that a
// file and an archive share, given back when what they wrote goes.
#include "utils/Unpack.h"
#include "utils/Unzipper.h"

#include "mztest/TestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

int Shell(const std::string& command) { return std::system(command.c_str()); }

// A text like a RINEX body: varied enough that compress's table fills and
// clears, long enough to cross many blocks.
std::string Body(size_t lines) {
    std::string t;
    uint32_t x = 12345;
    for (size_t i = 0; i < lines; ++i) {
        x = x * 1103515245u + 12345u;
        t += "  " + std::to_string(20000000 + (x >> 8) % 9000000) + ".123 7  " + std::to_string((x >> 4) % 100000) + ".5" +
             (i % 7 == 0 ? "  G12 R05 E11" : "") + "\n";
    }
    return t;
}

std::string DecodeAll(const fs::path& p, unpack::Packing packing, unpack::Outcome& o, std::string& why) {
    std::string out;
    o = unpack::Decode(
        p, packing, [&](const char* d, size_t n) { return out.append(d, n), true; }, why);
    return out;
}

TEST(Unpack, ReadsWhatDebiansToolsPack) {
    mztest::TempFolder dir("unpack-");
    const std::string a = Body(60000), b = Body(9000);
    Write(dir.Path() / "a", a);
    Write(dir.Path() / "b", b);
    const std::string q = "'" + dir.Path().string() + "/";
    // gzip members and bzip2 streams one after another read as one text, as the tools read them
    ASSERT_EQ(Shell("gzip -c " + q + "a' > " + q + "ab.gz' && gzip -c " + q + "b' >> " + q + "ab.gz'"), 0);
    ASSERT_EQ(Shell("bzip2 -c " + q + "a' > " + q + "ab.bz2' && bzip2 -c " + q + "b' >> " + q + "ab.bz2'"), 0);
    // compress at its widest codes and at 12 and 10 bits (the table fills and
    // is cleared many times; ncompress cannot read its own 9-bit output)
    ASSERT_EQ(Shell("compress -c " + q + "a' > " + q + "a.Z'"), 0);
    ASSERT_EQ(Shell("compress -b 12 -c " + q + "a' > " + q + "a12.Z'"), 0);
    ASSERT_EQ(Shell("compress -b 10 -c " + q + "b' > " + q + "b10.Z'"), 0);
    struct Case {
        const char* file;
        unpack::Packing packing;
        std::string text;
    } cases[] = {
        {"ab.gz", unpack::Packing::Gzip, a + b}, {"ab.bz2", unpack::Packing::Bzip2, a + b}, {"a.Z", unpack::Packing::Compress, a},
        {"a12.Z", unpack::Packing::Compress, a}, {"b10.Z", unpack::Packing::Compress, b},
    };
    for (const Case& c : cases) {
        const fs::path p = dir.Path() / c.file;
        EXPECT_EQ(unpack::PackingOf(Read(p).substr(0, 4)), c.packing) << c.file;
        unpack::Outcome o{};
        std::string why;
        const std::string got = DecodeAll(p, c.packing, o, why);
        EXPECT_EQ(o, unpack::Outcome::Done) << c.file << ": " << why;
        EXPECT_TRUE(got == c.text) << c.file << ": " << got.size() << " bytes of " << c.text.size();
    }
}

TEST(Unpack, DataCutShortOrDamagedAreTold) {
    mztest::TempFolder dir("unpack-");
    Write(dir.Path() / "a", Body(20000));
    const std::string q = "'" + dir.Path().string() + "/";
    ASSERT_EQ(Shell("gzip -c " + q + "a' > " + q + "a.gz' && bzip2 -c " + q + "a' > " + q + "a.bz2'"), 0);
    const std::string gz = Read(dir.Path() / "a.gz"), bz = Read(dir.Path() / "a.bz2");
    std::string flipped = gz;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
    Write(dir.Path() / "cut.gz", gz.substr(0, gz.size() / 2));
    Write(dir.Path() / "flipped.gz", flipped);
    Write(dir.Path() / "cut.bz2", bz.substr(0, bz.size() / 2));
    Write(dir.Path() / "plain.gz", "not packed at all\n");
    const std::pair<const char*, unpack::Packing> cases[] = {{"cut.gz", unpack::Packing::Gzip},
                                                             {"flipped.gz", unpack::Packing::Gzip},
                                                             {"cut.bz2", unpack::Packing::Bzip2},
                                                             {"plain.gz", unpack::Packing::Gzip},
                                                             {"plain.gz", unpack::Packing::Compress}};
    for (const auto& [file, packing] : cases) {
        unpack::Outcome o{};
        std::string why;
        DecodeAll(dir.Path() / file, packing, o, why);
        EXPECT_EQ(o, unpack::Outcome::Damaged) << file;
        EXPECT_FALSE(why.empty()) << file;
    }
}

// One budget over a gzip file and a zip archive: each fits alone, together
// they do not, and the one refused leaves nothing on disk and nothing taken.
TEST(Unpack, OneBudgetAcrossPackingsGivenBackWhenRefused) {
    mztest::TempFolder dir("unpack-");
    Write(dir.Path() / "a", Body(40000));  // about 1.1 MB
    const std::string q = "'" + dir.Path().string() + "/";
    ASSERT_EQ(Shell("gzip -c " + q + "a' > " + q + "a.gz'"), 0);
    ASSERT_EQ(Shell("cd " + q +
                    "' && /usr/bin/python3 -c \"import zipfile; z=zipfile.ZipFile('a.zip','w',"
                    "zipfile.ZIP_DEFLATED); z.write('a','x/a'); z.write('a','x/b'); z.close()\""),
              0);
    const uint64_t size = fs::file_size(dir.Path() / "a");
    unpack::Budget budget(size * 5 / 2);
    microzip::Unzipper::Limits limits = microzip::Unzipper::kOutsideArchive;
    {
        unpack::Held held(&budget);
        limits.held = &held;
        EXPECT_EQ(unpack::UnpackFile(dir.Path() / "a.gz", unpack::Packing::Gzip, dir.Path() / "out1", limits, &held), "");
        EXPECT_EQ(budget.Held(), size);
        microzip::Unzipper::Report report;
        // two more copies pass the budget: refused, what it wrote given back
        EXPECT_EQ(microzip::Unzipper::Unzip((dir.Path() / "a.zip").string(), (dir.Path() / "z").string(), 1, limits, &report), 3);
        EXPECT_NE(report.Refused.find("budget"), std::string::npos) << report.Refused;
        EXPECT_EQ(budget.Held(), size);
        // a second gzip file still fits
        EXPECT_EQ(unpack::UnpackFile(dir.Path() / "a.gz", unpack::Packing::Gzip, dir.Path() / "out2", limits, &held), "");
        EXPECT_EQ(budget.Held(), 2 * size);
        const std::string why =
            unpack::UnpackFile(dir.Path() / "a.gz", unpack::Packing::Gzip, dir.Path() / "out3", limits, &held);
        EXPECT_NE(why.find("the job's unpacking budget"), std::string::npos) << why;
        EXPECT_FALSE(fs::exists(dir.Path() / "out3"));
        EXPECT_EQ(budget.Held(), 2 * size);
        EXPECT_EQ(Read(dir.Path() / "out2"), Read(dir.Path() / "a"));
    }
    // the scope's unpacked files gone, their bytes are the job's again
    EXPECT_EQ(budget.Held(), 0u);
}

TEST(Unpack, RatioBoundOfAFileFromOutside) {
    mztest::TempFolder dir("unpack-");
    const std::string q = "'" + dir.Path().string() + "/";
    ASSERT_EQ(
        Shell("head -c 50000000 /dev/zero | gzip -c > " + q + "z.gz' && head -c 50000000 /dev/zero | bzip2 -c > " + q + "z.bz2'"),
        0);
    for (const auto& [file, packing] : {std::pair{"z.gz", unpack::Packing::Gzip}, std::pair{"z.bz2", unpack::Packing::Bzip2}}) {
        const std::string why =
            unpack::UnpackFile(dir.Path() / file, packing, dir.Path() / "out", microzip::Unzipper::kOutsideArchive, nullptr);
        EXPECT_NE(why.find("1000 times its size"), std::string::npos) << file << ": " << why;
        EXPECT_FALSE(fs::exists(dir.Path() / "out"));
    }
}

}  // namespace
