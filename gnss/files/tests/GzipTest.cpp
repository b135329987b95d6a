// gzip in memory against the gzip program: what it packs reads back, members
// it writes one after another read as one text, and a download cut short or
// damaged is refused with the name given.
#include "gnss/files/Gzip.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Filter(const std::string& command, const std::string& input) {
    const std::string in = testing::TempDir() + "gzip-in", out = testing::TempDir() + "gzip-out";
    if (FILE* f = std::fopen(in.c_str(), "wb")) {
        std::fwrite(input.data(), 1, input.size(), f);
        std::fclose(f);
    }
    if (std::system((command + " < '" + in + "' > '" + out + "'").c_str()) != 0) return {};
    std::string s;
    if (FILE* f = std::fopen(out.c_str(), "rb")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

TEST(Gzip, ReadsWhatTheGzipProgramWritesAndWritesWhatItReads) {
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "AS G" + std::to_string(i % 32) + "  2020  6 25  0  0  0.000000  1   -0.884707516318E-03\n";
    const std::string byProgram = Filter("gzip -n -c", text);
    ASSERT_FALSE(byProgram.empty()) << "gzip is not installed";
    std::string read, error;
    ASSERT_TRUE(gnss::files::Gunzip(byProgram, read, error)) << error;
    EXPECT_EQ(read, text);
    EXPECT_EQ(Filter("gzip -d -c", gnss::files::Gzip(text)), text);
    // Two members, as `cat a.gz b.gz` makes them.
    ASSERT_TRUE(gnss::files::Gunzip(byProgram + gnss::files::Gzip("tail\n"), read, error)) << error;
    EXPECT_EQ(read, text + "tail\n");
    // Zeros after the last member (a tape's or a download's padding) are
    // passed over, as `gzip -d` passes them over.
    const std::string padded = byProgram + std::string(512, '\0');
    EXPECT_EQ(Filter("gzip -d -c 2>/dev/null", padded), text);
    ASSERT_TRUE(gnss::files::Gunzip(padded, read, error)) << error;
    EXPECT_EQ(read, text);
}

TEST(Gzip, CutShortOrDamagedIsRefusedByName) {
    const std::string packed = gnss::files::Gzip(std::string(100000, 'x') + "end\n");
    std::string read, error;
    EXPECT_FALSE(gnss::files::Gunzip(packed.substr(0, packed.size() / 2), read, error, "day.clk.gz"));
    EXPECT_EQ(error, "day.clk.gz: the gzip data end early");
    std::string damaged = packed;
    damaged[12] = static_cast<char>(damaged[12] ^ 0x5a);
    damaged[13] = static_cast<char>(damaged[13] ^ 0xa5);
    EXPECT_FALSE(gnss::files::Gunzip(damaged, read, error, "day.clk.gz"));
    EXPECT_EQ(error.rfind("day.clk.gz: ", 0), 0u) << error;
    // a small file of a huge text stops at the caller's bound
    EXPECT_FALSE(
        gnss::files::Gunzip(gnss::files::Gzip(std::string(size_t{3} << 20, 'a')), read, error, "bomb.gz", size_t{2} << 20));
    EXPECT_EQ(error, "bomb.gz: unpacks to more than 2 MiB");
}

}  // namespace
