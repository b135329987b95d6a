/*
 * Checks RunHtdp from both sides: the built htdp program must give known coordinates, and small
 * shell scripts in its place must bring out the failures. Whenever a run fails, the tests expect
 * false, an all-zero result and a reason in the error text. HtdpStandIn writes each script to a
 * scratch directory and hands back options that point to it.
 */
#include "coordsys/legacy/HtdpRunner.h"

#include "core/Exceptions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace qvx {
namespace {

namespace fs = std::filesystem;

HtdpOptions Built() {
    HtdpOptions o;
    o.Program = std::string(MZ_BINARY_DIR) + "/bin/htdp";
    return o;
}

TEST(RunHtdp, FrameChangeMatchesCctWithEpsg7807) {
    // echo "-1306393.0 -4737700.0 4073185.0 2005.0" | cct -d 4 $(projinfo -k
    //   operation EPSG:7807 -o PROJ -q --single-line)  (ITRF2008 to NAD83(2011))
    HtdpResult r;
    std::string error;
    // The result holds latitude and longitude in degrees from r[0] and the new X, Y, Z from r[3].
    // The frame change moves X by about 0.675 m and Y by 1.319 m, so the 1 mm tolerance would
    // reject input that was merely copied through.
    ASSERT_TRUE(RunHtdp(-1306393.0, -4737700.0, 4073185.0, 1, r, 2005.0, 2005.0, Built(), &error)) << error;
    EXPECT_NEAR(r[3], -1306392.3249, 1e-3);
    EXPECT_NEAR(r[4], -4737701.3192, 1e-3);
    EXPECT_NEAR(r[5], 4073185.0526, 1e-3);
    EXPECT_GT(r[0], 39);
    EXPECT_LT(r[1], -105);  // west negative
    EXPECT_TRUE(error.empty());
}

// A point in Denmark (ESBC00DNK) lies outside the model's region: no
// coordinates, and the reason says so.
TEST(RunHtdp, APointOutsideTheModelSaysSo) {
    HtdpResult r;
    // Filled with a non-zero value so that a result left untouched cannot pass for a zeroed one.
    r.fill(7);
    std::string error;
    EXPECT_FALSE(RunHtdp(3582104.6025, 532589.8714, 5232755.4409, 1, r, 2027.0, 2010.0, Built(), &error));
    EXPECT_EQ(r, HtdpResult{});
    EXPECT_NE(error.find("outside the region of the crustal-motion model"), std::string::npos) << error;
}

class HtdpStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir_ = fs::temp_directory_path() / ("htdp-standin-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    HtdpOptions Script(const std::string& body, double limit = 60) {
        const fs::path p = dir_ / "htdp";
        // The temporary stream closes at the end of this statement, so the script is complete
        // before it is made executable and run.
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(p, fs::perms::owner_all);
        HtdpOptions o;
        o.Program = p.string();
        o.TimeLimitSeconds = limit;
        return o;
    }
    fs::path dir_;
};

TEST_F(HtdpStandIn, FailuresGiveZerosAndFalse) {
    // The scripts write crd.txt by a relative name, so it lands in the working directory they are
    // started in. Eight lines come first because the ninth is the one parsed; "1 2 x" stops at the
    // number, while "1 2 3" gets past it and fails on the lines that should follow.
    const struct {
        const char* body;
        const char* error;
    } cases[] = {
        {"exit 0", "no crd.txt"},
        {"printf '1\\n2\\n3\\n4\\n5\\n6\\n7\\n8\\nGARBAGE 1 2\\n' > crd.txt", "Must be LATITUDE but found GARBAGE"},
        {"printf '\\n\\n\\n\\n\\n\\n\\n\\nLATITUDE a b c d 1 2 x N\\n' > crd.txt", "Bad number"},
        {"printf '\\n\\n\\n\\n\\n\\n\\n\\nLATITUDE a b c d 1 2 3 N\\n' > crd.txt", "ends early"},
        // a point the model does not cover (Europe, say) has this line in place of its coordinates
        {"printf ' HTDP OUTPUT\\n\\n TTT: the point lies outside the modeled region\\n' > crd.txt",
         "outside the region of the crustal-motion model"},
        {"kill -9 $$", "abnormally"},
    };
    for (const auto& c : cases) {
        HtdpResult r;
        r.fill(7);
        std::string error;
        EXPECT_FALSE(RunHtdp(1, 2, 3, 1, r, 2010, 2010, Script(c.body), &error)) << c.body;
        EXPECT_EQ(r, HtdpResult{}) << c.body;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.body << ": " << error;
    }
    HtdpResult r;
    std::string error;
    HtdpOptions missing;
    missing.Program = (dir_ / "none").string();
    EXPECT_FALSE(RunHtdp(1, 2, 3, 1, r, 2010, 2010, missing, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(HtdpStandIn, AnswerFileOnStdinAndAHungProgramKilledAtTheLimit) {
    // The stand-in copies its standard input out: the answer file arrives whole.
    const std::string copy = (dir_ / "seen.txt").string();
    HtdpResult r;
    std::string error;
    RunHtdp(1.5, 2.5, 3.5, 4, r, 2010.25, 2011, Script("cat > '" + copy + "'"), &error);
    std::ifstream in(copy, std::ios::binary);
    const std::string seen((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(seen, HtdpAnswerFile(4, 2010.25, 2011, 1.5, 2.5, 3.5));
    // The first 18 bytes are 2 + 3 + 9 + 4, line ends included; the 4 is the fourth argument of
    // RunHtdp.
    EXPECT_EQ(seen.substr(0, 18), "\r\n4\r\ncrd.txt\r\n23\r\n");

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RunHtdp(1, 2, 3, 1, r, 2010, 2010, Script("sleep 30", 0.5), &error));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Ten seconds leaves a slow machine ample room over the 0.5 s limit, yet stays well under the
    // 30 s the script would sleep.
    EXPECT_LT(took, 10);
    EXPECT_NE(error.find("did not finish"), std::string::npos) << error;
    EXPECT_EQ(r, HtdpResult{});
}

}  // namespace
}  // namespace qvx
