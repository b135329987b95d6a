// Recognition and description of grid files.
#include <gtest/gtest.h>

#include <cstring>
#include <numbers>

#include "NumericRoutines.h"
#include "grids/GeoFileInformation.h"
#include "models_grid_writers.h"

using namespace models_test;
using SpacialReferencing::_GEO_FILE_INFORMATION;

namespace {

constexpr double kDeg = std::numbers::pi / 180;
// One arc-second in radians. It is also the scale expected of the NTv2 and NADCON records, whose
// samples are in arc-seconds.
constexpr double kSec = 4.84813681109536e-06;

// The record is filled with 0xAB before the call, so a field that the function does not write
// shows up as garbage instead of a plausible zero. The status goes out through the pointer because
// the record is the return value.
_GEO_FILE_INFORMATION describe(const std::string& path, int* result) {
    _GEO_FILE_INFORMATION info;
    std::memset(&info, 0xAB, sizeof info);
    *result = SpacialReferencing::GetGeoFileInformation(path.c_str(), &info);
    return info;
}

// 11 rows by 6 columns of 4-byte nodes, with the bounds in radians. The extension test writes
// these same bytes under several names.
std::vector<std::uint8_t> smallGeoid11() {
    GridSpec g{1.0, 0.9, 0.01, 0.2, 0.25, 0.01};
    return geoidFile(
        g, [](double x, double y) { return 40 + x + y; }, 1);
}

// Builds a header of 60 bytes and 12 two-byte samples. With goodCrc false one bit of the checksum
// is flipped and all else stays the same, so a test can isolate the effect of the checksum.
std::vector<std::uint8_t> gemoFile(bool goodCrc) {
    Bytes b;
    // 50 bytes of fixed fields plus the description. Changing the text below means changing this
    // number too.
    const std::uint32_t h = 60;  // 10 bytes of description
    b.text("GeMo").put<std::uint32_t>(0).put<std::uint32_t>(h).text("0102").text("Quasigeoid");
    // The offset is stored in units of 1e-5, so -150000 reads back as -1.5. The second number
    // gives a scale of 1e11 / 1000000 = 100000.
    b.put<std::uint8_t>(2).put<std::int32_t>(-150000).put<std::int32_t>(1000000);
    b.put<std::int32_t>(180000000).put<std::int32_t>(72000000);  // north 50 deg, west 20 deg (mas)
    // Only the north-west corner is stored, so the other bounds follow from counts and steps:
    // south = 50 - 2 * 1 = 48 and east = 20 + 3 * 2 = 26 degrees.
    b.put<std::int32_t>(3).put<std::int32_t>(4);                 // rows, columns
    b.put<std::int32_t>(3600000).put<std::int32_t>(7200000);     // 1 deg, 2 deg
    b.put<std::int8_t>(3);
    for (int i = 0; i < 12; ++i) b.put<std::int16_t>(static_cast<std::int16_t>(100 * i));
    // The checksum skips the first 8 bytes, the magic and the checksum field itself. It can be
    // computed only once all the data is in place, and is then written back at offset 4.
    std::uint32_t crc = ~SpacialReferencing::crc32Update(0xFFFFFFFFu, b.data.size() - 8, b.data.data() + 8);
    if (!goodCrc) crc ^= 1;
    b.at<std::uint32_t>(4, crc);
    return b.data;
}

// The units digit of the code is the interpolation: 31 reads back as 1, and 25 is refused for its
// 5. The caller must pass the sample size that fits the magic and code, since the file size is
// checked.
std::vector<std::uint8_t> dgmdlFile(const char* magic, std::int32_t code, int sampleBytesPerNode) {
    Bytes b;
    b.text(magic).put(code);
    // 100 down to 0 and 0 up to 150, both by 50, give the 3 rows and 4 columns. The last two
    // numbers, 10 and 20, come back as upper limits in version 1.02.
    b.put(100.0).put(0.0).put(50.0).put(0.0).put(150.0).put(50.0).put(10.0).put(20.0);  // 3 x 4 nodes
    b.zeros(12 * sampleBytesPerNode);
    return b.data;
}

// Four doubles and three integers make the 44-byte header. The zeros are the 3 * 5 four-byte nodes
// and must follow the counts, or the size no longer fits.
std::vector<std::uint8_t> ngsFile() {
    Bytes b;
    b.put(40.0).put(-100.0).put(0.5).put(0.25).put<std::int32_t>(3).put<std::int32_t>(5).put<std::int32_t>(1);
    b.zeros(15 * 4);
    return b.data;
}

// Bounds and steps are whole arc-seconds: one degree by 1800 and two degrees by 3600 both give 3
// nodes.
std::vector<std::uint8_t> bynFile() {
    Bytes b;
    b.put<std::int32_t>(45 * 3600).put<std::int32_t>(46 * 3600).put<std::int32_t>(-75 * 3600).put<std::int32_t>(-73 * 3600);
    b.put<std::int16_t>(1800).put<std::int16_t>(3600).zeros(2).put<std::int16_t>(1).put(0.001);
    b.put<std::int16_t>(2);
    b.at<std::int16_t>(44, 1).at<std::int16_t>(46, 1).at<std::int16_t>(48, 1).at<std::int16_t>(70, 'A');
    // Sets the header to exactly 80 bytes whatever was written before, so that the samples start
    // where the reader expects them.
    b.data.resize(80);
    b.zeros(3 * 3 * 2);
    return b.data;
}

std::vector<std::uint8_t> asciiFile() {
    // 2 rows of 30 columns: two lines of 254 bytes per row.
    std::string header = "  40.00000-100.00000 0.016667 0.016667    2   30 1  ver2.1";
    // The header takes one full line of 254 bytes. With four lines of nodes the file has 5 * 254 =
    // 1270 bytes; the node text is blank, since recognition does not depend on the values.
    header.resize(254, ' ');
    std::string body(2 * 2 * 254, ' ');
    std::string text = header + body;
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace

// gdalinfo /usr/share/proj/ntf_r93.gsb: "Size is 156, 111",
// Origin = (-5.55, 52.05), Pixel Size = (0.1, -0.1) (cell corners: nodes start
// half a cell inside).
TEST(GeoFileInformation, RealNtv2File) {
    int result = 0;
    const auto info = describe("/usr/share/proj/ntf_r93.gsb", &result);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(info.FileFormat, 8);
    EXPECT_EQ(info.DataKind, 2);
    EXPECT_EQ(info.Components, 2);
    EXPECT_EQ(info.NodeSize, 16);
    EXPECT_EQ(info.SampleType, 6);
    EXPECT_EQ(info.Columns, 156);
    EXPECT_EQ(info.Rows, 111);
    EXPECT_EQ(info.Nodes, 156 * 111);
    // VERSION "IGN07_01": only its digits remain, and without a '.' they are the major.
    EXPECT_EQ(info.VersionMajor, 701);
    EXPECT_EQ(info.VersionMinor, 0);
    // Overview header, one sub-grid header and the closing record. Together with 277056 bytes of
    // nodes this makes the file size of 277424.
    EXPECT_EQ(info.HeaderSize, 176 + 176 + 16);
    EXPECT_EQ(info.DataSize, 16u * 156 * 111);
    EXPECT_EQ(info.FileSize, 277424u);
    // The bounds are those of the outer nodes, not of the cells: -5.55 + 0.05 = -5.5 degrees.
    EXPECT_NEAR(info.West, -5.5 * kDeg, 1e-12);
    EXPECT_NEAR(info.North, 52.0 * kDeg, 1e-12);
    EXPECT_NEAR(info.East, 10.0 * kDeg, 1e-12);
    EXPECT_NEAR(info.South, 41.0 * kDeg, 1e-12);
    EXPECT_NEAR(info.StepEast, 0.1 * kDeg, 1e-14);
    EXPECT_DOUBLE_EQ(info.Scale[1], kSec);
    EXPECT_STREQ(info.Name, "ntf_r93");
    EXPECT_STREQ(info.Extension, ".gsb");
    EXPECT_EQ(info.ChecksumValid, 1);
}

// gdalinfo on the other NTv2 files of proj-data: "Size is" columns, rows and
// the origin (cell corner, half a step outside the first node).
TEST(GeoFileInformation, OtherRealNtv2Files) {
    const struct {
        const char* path;
        int columns, rows;
        double originLon, originLat, stepLon, stepLat;
    } cases[] = {
        {"/usr/share/proj/BETA2007.gsb", 62, 84, 5.416666666666667, 55.35, 0.166666666666667, 0.1},
        {"/usr/share/proj/nzgd2kgrid0005.gsb", 141, 141, 165.95, -33.95, 0.1, 0.1},
        {"/usr/share/proj/CHENYX06.gsb", 661, 313, 5.545833333333333, 48.070833333333333, 0.008333333333333, 0.008333333333333},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        int result = 0;
        const auto info = describe(c.path, &result);
        ASSERT_EQ(result, 1);
        EXPECT_EQ(info.Columns, c.columns);
        EXPECT_EQ(info.Rows, c.rows);
        // Moves half a step inwards from the cell corner. For the first file 5.41667 + 0.08333
        // gives a west bound of 5.5 degrees.
        EXPECT_NEAR(info.West, (c.originLon + c.stepLon / 2) * kDeg, 1e-12);
        EXPECT_NEAR(info.North, (c.originLat - c.stepLat / 2) * kDeg, 1e-12);
    }
}

TEST(GeoFileInformation, EveryFormatByItsExtension) {
    TempDir dir;
    const GridSpec radians{1.0, 0.9, 0.01, 0.2, 0.25, 0.01};
    TxgeoSpec tx;
    tx.sampleType = 3;
    tx.coordinateKind = 2;
    tx.scale = 1000;
    tx.offset = 20;
    // 5 rows by 9 columns, as the tx.bin entry expects. Bounds and counts in the table have to be
    // changed together.
    const GridSpec degrees{50, 48, 0.5, 10, 12, 0.25};
    std::vector<Ntv2SubGridSpec> subGrids = {{"A", "NONE", 40, 41, 1, 2, 0.5, 0.5}};
    const struct {
        const char* file;
        std::vector<std::uint8_t> bytes;
        int format, dataKind, components, columns, rows, nodeSize, headerSize, versionMajor, versionMinor;
        double scale;
    } cases[] = {
        {"g11.bin", smallGeoid11(), 1, 1, 1, 6, 11, 4, 68, 1, 1, 1},
        {"g10.bin",
         geoidFile(
             radians, [](double, double) { return 5.0; }, 2, true, 3),
         1, 1, 1, 6, 11, 2, 68, 1, 0, 1000},
        {"tx.bin", txgeoFile(degrees, tx, [](int, int) { return 7.0; }), 2, 1, 1, 9, 5, 2, 178, 1, 2, 1000},
        {"d100.bin", dgmdlFile("DGMDL100", 21, 4), 3, 2, 2, 4, 3, 4, 76, 1, 0, 100000},
        {"d100b.bin", dgmdlFile("DGMDL100", 11, 4), 3, 2, 2, 4, 3, 4, 76, 1, 0, 1000},
        {"d102.bin", dgmdlFile("DGMDL102", 24, 8), 3, 2, 2, 4, 3, 8, 76, 1, 2, 1},
        {"q.dat", gemoFile(true), 4, 1, 1, 4, 3, 2, 60, 1, 2, 1e11 / 1000000},
        {"n.las", nadconFile("NADCON EXTRACTED REGION                                 NADGRD  ", 24, 3, -100, 0.25, 30, 0.25), 5,
         7, 1, 24, 3, 4, 100, 1, 0, kSec},
        {"v.94", nadconFile("vertCONc.94", 24, 3, -100, 0.25, 30, 0.25), 6, 4, 1, 24, 3, 4, 100, 1, 0, 1000},
        {"ngs.bin", ngsFile(), 7, 1, 1, 5, 3, 4, 44, 1, 0, 1},
        {"b.byn", bynFile(), 9, 1, 1, 3, 3, 2, 80, 1, 0, 0.001},
        {"a.asc", asciiFile(), 10, 1, 1, 30, 2, 8, 254, 2, 1, 1},
        {"s.gsb",
         ntv2File(
             subGrids,
             [](int, double, double) {
                 return std::pair{0.f, 0.f};
             },
             "NTv2"),
         8, 2, 2, 3, 3, 16, 368, 2, 0, kSec},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        int result = 0;
        const auto info = describe(dir.write(c.file, c.bytes), &result);
        ASSERT_EQ(result, 1);
        EXPECT_EQ(info.FileFormat, c.format);
        EXPECT_EQ(info.DataKind, c.dataKind);
        EXPECT_EQ(info.Components, c.components);
        EXPECT_EQ(info.Columns, c.columns);
        EXPECT_EQ(info.Rows, c.rows);
        EXPECT_EQ(info.Nodes, c.columns * c.rows);
        EXPECT_EQ(info.NodeSize, c.nodeSize);
        EXPECT_EQ(info.HeaderSize, c.headerSize);
        EXPECT_EQ(info.VersionMajor, c.versionMajor);
        EXPECT_EQ(info.VersionMinor, c.versionMinor);
        EXPECT_DOUBLE_EQ(info.Scale[0], c.scale);
        EXPECT_EQ(info.FileSize, c.bytes.size());
        // Because describe() fills the record with 0xAB beforehand, a zero here proves that the
        // function wrote it.
        EXPECT_EQ(info.Reserved, 0);
        // A file one byte short or one byte long is never recognised.
        std::vector<std::uint8_t> shorter(c.bytes.begin(), c.bytes.end() - 1);
        // The prefixes below go before the name, so the extension, and with it the choice of
        // readers, stays the same. Only the size differs by one byte.
        std::vector<std::uint8_t> longer = c.bytes;
        longer.push_back(0);
        describe(dir.write(std::string("short_") + c.file, shorter), &result);
        EXPECT_EQ(result, 0);
        describe(dir.write(std::string("long_") + c.file, longer), &result);
        EXPECT_EQ(result, 0);
    }
}

TEST(GeoFileInformation, FieldsOfSingleFormats) {
    TempDir dir;
    int result = 0;

    // TXGEO in degrees: bounds converted, the 56-byte description kept whole.
    TxgeoSpec tx;
    tx.coordinateKind = 2;
    tx.description = std::string(56, 'D');
    auto info = describe(dir.write("tx.bin", txgeoFile({50, 48, 0.5, 10, 12, 0.25}, tx, [](int, int) { return 1.0; })), &result);
    ASSERT_EQ(result, 1);
    // 56 characters fill the source field without a terminator, so this length holds only if the
    // record adds its own.
    EXPECT_EQ(std::strlen(info.Description), 56u);
    EXPECT_NEAR(info.North, 50 * kDeg, 1e-15);
    EXPECT_NEAR(info.StepEast, 0.25 * kDeg, 1e-15);
    // The kind tells how the file stores its coordinates; the bounds in the record are in radians
    // all the same.
    EXPECT_EQ(info.CoordinateKind, 2);
    EXPECT_TRUE(SpacialReferencing::isUndefined(info.UpperLimit[0]));

    // GeMo: CRC mismatch recognised but flagged; tail fields.
    info = describe(dir.write("bad.dat", gemoFile(false)), &result);
    ASSERT_EQ(result, 1);
    // The call still returns 1 for a bad checksum, so a caller that cares about damaged data has
    // to look at this field as well.
    EXPECT_EQ(info.ChecksumValid, 0);
    info = describe(dir.write("good.dat", gemoFile(true)), &result);
    EXPECT_EQ(info.ChecksumValid, 1);
    EXPECT_STREQ(info.Description, "Quasigeoid");
    EXPECT_DOUBLE_EQ(info.Offset[0], -1.5);
    EXPECT_NEAR(info.North, 50 * kDeg, 1e-12);
    EXPECT_NEAR(info.South, 48 * kDeg, 1e-12);
    EXPECT_NEAR(info.East, 26 * kDeg, 1e-12);
    EXPECT_EQ(info.Interpolation, 3);

    // DGMDL: 1.01 needs two components; limits by version.
    EXPECT_EQ(describe(dir.write("d31.bin", dgmdlFile("DGMDL101", 31, 8)), &result).Interpolation, 1);
    EXPECT_EQ(result, 0);
    describe(dir.write("d25.bin", dgmdlFile("DGMDL100", 25, 4)), &result);
    EXPECT_EQ(result, 0) << "interpolation code 5";
    info = describe(dir.write("d102.bin", dgmdlFile("DGMDL102", 22, 8)), &result);
    EXPECT_EQ(info.UpperLimit[0], 10.0);
    EXPECT_EQ(info.UpperLimit[1], 20.0);
    EXPECT_EQ(info.CoordinateKind, 3) << "steps of 1 or more are linear units";

    // BYN description names the ellipsoid and datum.
    info = describe(dir.write("canada.byn", bynFile()), &result);
    // The name comes from the file name without its extension, so the same bytes under another
    // name give another description.
    EXPECT_STREQ(info.Description, "Name: canada; Ellipsoid: WGS84; Datum: NAD83 (CSRS) A");

    // ASCII steps are rounded to whole arc-seconds (0.016667 deg -> 60").
    info = describe(dir.write("a.asc", asciiFile()), &result);
    // 0.016667 * 3600 = 60.0012, which becomes 60. Without the rounding the step would miss the
    // exact value by the digits cut off in the text.
    EXPECT_DOUBLE_EQ(info.StepNorth, 60 * kSec);
    EXPECT_EQ(info.UpperLimit[0], 999.0);
    EXPECT_EQ(info.DataSize, 2u * 2 * 254);
}

TEST(GeoFileInformation, ExtensionDecidesWhichReadersRun) {
    TempDir dir;
    int result = 0;
    const auto geoid = smallGeoid11();
    // The bytes stay the same in the next calls, so a change in the result comes from the name
    // alone.
    describe(dir.write("g.dat", geoid), &result);
    EXPECT_EQ(result, 0) << ".dat tries only GeMo";
    auto info = describe(dir.write("g.xyz", geoid), &result);
    EXPECT_EQ(result, 1) << "an unclaimed extension tries the content order";
    EXPECT_EQ(info.FileFormat, 1);
    describe(dir.write("g.csv", geoid), &result);
    EXPECT_EQ(result, 0) << ".csv is never recognised";
    info = describe(dir.write("G.BIN", geoid), &result);
    EXPECT_EQ(result, 1);
    EXPECT_STREQ(info.Extension, ".bin");

    std::filesystem::create_directory(dir.file("folder.v2"));
    info = describe(dir.write("folder.v2/geoid", geoid), &result);
    EXPECT_EQ(result, 1);
    // The file has no extension of its own, so the text after the folder's dot is taken, separator
    // included. No reader claims it, and the file is found by content. The name is still cut at
    // the last separator.
    EXPECT_STREQ(info.Extension, ".v2/geoid");
    EXPECT_STREQ(info.Name, "geoid");

    // NTv2 is found only by its extension.
    std::vector<Ntv2SubGridSpec> one = {{"A", "NONE", 40, 41, 1, 2, 0.5, 0.5}};
    // The same kind of sub-grid is recognised as s.gsb in the table above, so it is the .bin that
    // makes this fail.
    describe(dir.write("s.bin", ntv2File(one, [](int, double, double) { return std::pair{0.f, 0.f}; })), &result);
    EXPECT_EQ(result, 0);
}

TEST(GeoFileInformation, UnopenableFilesLeaveTheRecordAlone) {
    TempDir dir;
    // Starts at 1 so that the expected 0 must come from the call.
    int result = 1;
    auto info = describe(dir.file("missing.bin"), &result);
    EXPECT_EQ(result, 0);
    // The fill pattern from describe() is still there, so nothing was written to this field. A
    // caller must not read the record after a result of 0.
    EXPECT_EQ(info.DataKind, static_cast<std::int32_t>(0xABABABAB));
    info = describe(dir.write("empty.bin", std::string()), &result);
    EXPECT_EQ(result, 0);
    // The file exists and is recognised elsewhere, so the 0 comes from the null record.
    EXPECT_EQ(SpacialReferencing::GetGeoFileInformation("/usr/share/proj/ntf_r93.gsb", nullptr), 0);
    _GEO_FILE_INFORMATION wide{};
    EXPECT_EQ(SpacialReferencing::GetGeoFileInformation(u"/usr/share/proj/ntf_r93.gsb", &wide), 1);
    EXPECT_EQ(wide.Columns, 156);
    // The function can also be called from the global namespace, with the same answer.
    EXPECT_EQ(::GetGeoFileInformation("/usr/share/proj/ntf_r93.gsb", &wide), 1);
}

TEST(GeoFileInformation, CorruptCountsAreRejectedBeforeReading) {
    TempDir dir;
    int result = 0;
    std::vector<Ntv2SubGridSpec> one = {{"A", "NONE", 40, 41, 1, 2, 0.5, 0.5}};
    auto ntv2 = ntv2File(one, [](int, double, double) { return std::pair{0.f, 0.f}; });
    auto hugeCount = ntv2;
    // These bytes are 2147483647 in little-endian order, the largest signed 32-bit value.
    // Multiplied by a header size it no longer fits 32 bits, so a size check has to survive that.
    std::memcpy(hugeCount.data() + 40, "\xff\xff\xff\x7f", 4);  // NUM_FILE
    describe(dir.write("count.gsb", hugeCount), &result);
    EXPECT_EQ(result, 0);
    auto hugeNodes = ntv2;
    // The first 176 bytes are the overview header; the count is in the last of the 11 records of
    // the sub-grid header, 168 bytes in.
    std::memcpy(hugeNodes.data() + 176 + 168, "\xff\xff\xff\x7f", 4);  // GS_COUNT
    describe(dir.write("nodes.gsb", hugeNodes), &result);
    EXPECT_EQ(result, 0);
    auto gemo = gemoFile(true);
    // This also breaks the checksum, but a bad checksum alone still gives 1, so the 0 comes from
    // the header size.
    std::memcpy(gemo.data() + 8, "\xff\xff\xff\x7f", 4);  // header size far beyond the end
    describe(dir.write("h.dat", gemo), &result);
    EXPECT_EQ(result, 0);
    // A header alone, shorter than the fields a reader reads.
    describe(dir.write("tiny.bin", std::string("GEOID101")), &result);
    EXPECT_EQ(result, 0);
}
