/*
 * Checks the shifting of points through NTv2 grid files found in a folder, with a real French grid
 * and with small grids built in memory. NTv2ShiftPointIn picks a file by the two datum names and
 * changes the point in place, while TNTv2Folder::Get gives access to the headers read from the
 * folder and to messages about refused files. Tests add or remove files between calls without
 * telling the cache, which has to notice by itself. Longitudes are east-positive degrees at the
 * interface but west-positive arc-seconds inside the grids, hence the opposite signs in the
 * expected values.
 */
#include "coordsys/legacy/NTv2File.h"
#include "mztest/TestFolder.h"

#include "NTv2Writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

namespace qvx {
namespace {

namespace fs = std::filesystem;
using namespace test;

class NTv2Test : public ::testing::Test {
protected:
    void SetUp() override { dir_ = mztest::MakeTempFolder("ntv2-").string(); }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Folder() const { return dir_.string(); }
    fs::path dir_;
};

struct Point {
    double lon, lat;    // NTF
    double elon, elat;  // RGF93
};
// echo "lon lat 0" | cct -d 12 +proj=hgridshift +grids=ntf_r93.gsb
const Point kFrance[] = {
    {2.35, 48.85, 2.349295593686, 48.849933562569},
    {5.5, 45.1, 5.499444562244, 45.099984399166},
    {-1.2, 47.3, -1.200849647508, 47.299930117221},
    {7.0, 43.7, 6.999511135536, 43.700026780833},
};

// Shifts each point forward and then back from the computed result. The inverse call spells the
// datum names in lower case, so matching must ignore case.
void ExpectFranceShifts(const std::string& folder) {
    for (const Point& p : kFrance) {
        double lon = p.lon, lat = p.lat;
        ASSERT_TRUE(NTv2ShiftPointIn(folder, "NTF", "RGF93", lon, lat));
        EXPECT_NEAR(lon, p.elon, 1e-9);
        EXPECT_NEAR(lat, p.elat, 1e-9);
        // The inverse: back to the start well below 1e-6 arc-second.
        ASSERT_TRUE(NTv2ShiftPointIn(folder, "rgf93", "ntf", lon, lat));
        // 1e-6 arc-second is about 2.8e-10 degrees, or 0.03 mm on the ground.
        EXPECT_NEAR(lon, p.lon, 1e-6 / 3600);
        EXPECT_NEAR(lat, p.lat, 1e-6 / 3600);
    }
}

TEST_F(NTv2Test, RealGridMatchesHgridshiftInBothByteOrders) {
    const std::string grid = "/usr/share/proj/ntf_r93.gsb";  // Debian's proj-data
    // The grid goes into a subfolder under an upper-case name, so the search has to descend and
    // ignore the case of the extension.
    fs::create_directories(dir_ / "fr");
    fs::copy_file(grid, dir_ / "fr" / "NTF_R93.GSB");
    ExpectFranceShifts(Folder());
    // The original is removed first, so only the byte-swapped copy can supply the second set of
    // shifts.
    fs::remove(dir_ / "fr" / "NTF_R93.GSB");
    WriteBytes((dir_ / "swapped.gsb").string(), SwapNTv2(ReadBytes(grid)));
    ExpectFranceShifts(Folder());
    auto tree = TNTv2Folder::Get(Folder());
    ASSERT_EQ(tree->Files().size(), 1u);
    EXPECT_TRUE(tree->Files()[0]->Info().Swapped);
}

TEST_F(NTv2Test, CacheFollowsTheFolder) {
    auto first = TNTv2Folder::Get(Folder());
    EXPECT_TRUE(first->Files().empty());
    double lon = 2.35, lat = 48.85;
    std::string error;
    EXPECT_FALSE(NTv2ShiftPointIn(Folder(), "NTF", "RGF93", lon, lat, &error));
    EXPECT_EQ(lon, 2.35);
    EXPECT_NE(error.find("No NTv2 grid"), std::string::npos);
    // Pointers are compared, so equality means the very same cached object and not merely equal
    // contents.
    EXPECT_EQ(TNTv2Folder::Get(Folder()), first);  // nothing changed: the same headers
    // The pause keeps the time stamps of the new file apart from those of the empty folder.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fs::copy_file("/usr/share/proj/ntf_r93.gsb", dir_ / "a.gsb");
    auto second = TNTv2Folder::Get(Folder());
    EXPECT_NE(second, first);
    EXPECT_EQ(second->Files().size(), 1u);
    // Outside every sub-grid: false, point unchanged.
    lon = 30;
    lat = 10;
    EXPECT_FALSE(NTv2ShiftPointIn(Folder(), "NTF", "RGF93", lon, lat, &error));
    EXPECT_EQ(lon, 30);
    EXPECT_NE(error.find("outside"), std::string::npos);
}

TEST_F(NTv2Test, ChildGridWinsAndDirectionFollowsTheHeader) {
    // Parent: 0..2 degrees both ways, shift 1"; child 0.5..1 degree, shift 2".
    const auto one = [](double, double, float& a, float& b) {
        a = 1;
        b = 1;
    };
    const auto two = [](double, double, float& a, float& b) {
        a = 2;
        b = 2;
    };
    // The numbers after the two names are the south, north, east and west limits and the two node
    // spacings, in arc-seconds. East 3600 seconds is written -3600, so the child spans 0.5 to 1
    // degree both in latitude and in eastern longitude.
    WriteBytes((dir_ / "harn.gsb").string(), MakeNTv2("HARN", "NAD83",
                                                      {{"PARENT", "", 0, 7200, -7200, 0, 900, 900, one},
                                                       {"CHILD", "PARENT", 1800, 3600, -3600, -1800, 300, 300, two}}));
    double lon = 0.25, lat = 0.25;  // east of Greenwich: west-positive seconds are negative
    ASSERT_TRUE(NTv2ShiftPointIn(Folder(), "HARN", "NAD83", lon, lat));
    EXPECT_NEAR(lat, 0.25 + 1 / 3600.0, 1e-12);
    // A shift of +1" points west, so the east-positive longitude gets smaller while the latitude
    // grows.
    EXPECT_NEAR(lon, 0.25 - 1 / 3600.0, 1e-12);
    lon = 0.75;  // east: inside the child, whose edge meets the parent's nodes
    lat = 0.5;
    ASSERT_TRUE(NTv2ShiftPointIn(Folder(), "HARN", "NAD83", lon, lat));
    EXPECT_NEAR(lat, 0.5 + 2 / 3600.0, 1e-12);
    EXPECT_NEAR(lon, 0.75 - 2 / 3600.0, 1e-12);
    // Swapping the names runs the same file backwards; no second grid is needed.
    ASSERT_TRUE(NTv2ShiftPointIn(Folder(), "NAD83", "HARN", lon, lat));
    EXPECT_NEAR(lat, 0.5, 1e-12);
    EXPECT_NEAR(lon, 0.75, 1e-12);
    // The north-west corner node is part of the grid.
    lon = 2;
    lat = 2;
    EXPECT_TRUE(NTv2ShiftPointIn(Folder(), "HARN", "NAD83", lon, lat));
    // Southern and eastern hemispheres keep their signs.
    WriteBytes((dir_ / "south.gsb").string(), MakeNTv2("ATS77", "NAD83", {{"S", "", -7200, 0, -7200, 0, 900, 900, one}}));
    // Both files are now in the folder, and the datum names decide which one applies.
    lon = 1;
    lat = -1;
    ASSERT_TRUE(NTv2ShiftPointIn(Folder(), "ATS77", "NAD83", lon, lat));
    EXPECT_NEAR(lat, -1 + 1 / 3600.0, 1e-12);
    EXPECT_NEAR(lon, 1 - 1 / 3600.0, 1e-12);
}

TEST_F(NTv2Test, DamagedFilesAreDroppedWithAMessage) {
    const auto one = [](double, double, float& a, float& b) {
        a = 1;
        b = 1;
    };
    // A valid grid from 0 to 1 degree north and 0 to 1 degree west. Each damaged copy below
    // differs from it in one respect, except the three-byte file.
    auto good = MakeNTv2("HARN", "NAD83", {{"G", "", 0, 3600, 0, 3600, 900, 900, one}});
    auto shortFile = good;
    shortFile.resize(shortFile.size() - 20);
    WriteBytes((dir_ / "short.gsb").string(), shortFile);
    auto badCount = good;
    // The overview header takes 11 records of 16 bytes, so the sub-grid header starts at byte 176;
    // its node count is at offset 168. A count of 2^30 nodes would need 16 GiB and disagrees with
    // the limits and spacing.
    int32_t huge = 1 << 30;
    std::memcpy(&badCount[176 + 168], &huge, 4);
    WriteBytes((dir_ / "count.gsb").string(), badCount);
    auto badOrec = good;
    // This byte belongs to the count of overview records, 11 in a valid file. With 7 there,
    // neither byte order gives 11.
    badOrec[8] = 7;
    WriteBytes((dir_ / "orec.gsb").string(), badOrec);
    WriteBytes((dir_ / "tiny.gsb").string(), {'N', 'U', 'M'});
    auto badInc = good;
    const double zero = 0;
    // Offset 136 holds the latitude spacing; zero would make it a divisor when the cell of a point
    // is worked out.
    std::memcpy(&badInc[176 + 136], &zero, 8);
    WriteBytes((dir_ / "inc.gsb").string(), badInc);
    auto tree = TNTv2Folder::Get(Folder());
    EXPECT_TRUE(tree->Files().empty());
    // One message for each refused file, and a bad file does not stop the others from being
    // examined.
    EXPECT_EQ(tree->Messages().size(), 5u);
    // This point lies inside the valid grid's area, so the refusal comes from having no usable
    // file.
    double lon = -0.5, lat = 0.5;
    EXPECT_FALSE(NTv2ShiftPointIn(Folder(), "HARN", "NAD83", lon, lat));
    // NaN input finds no sub-grid.
    WriteBytes((dir_ / "good.gsb").string(), good);
    // With the valid file present and the latitude still 0.5, only the NaN can cause the failure:
    // comparisons with it are false, so it lies within no limits.
    lon = NAN;
    EXPECT_FALSE(NTv2ShiftPointIn(Folder(), "HARN", "NAD83", lon, lat));
}

}  // namespace
}  // namespace qvx
