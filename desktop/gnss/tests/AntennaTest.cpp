/*
 * Checks TQVX_Antenna with real and made-up calibrations. One path runs from an NGS text file
 * through ReadNgs and InsertCatalogue into a test database and back out through SetAntennaType and
 * the getters; other tests fill Calibration in memory, or save an antenna and load it again. Two
 * units meet here: catalogue rows and texts hold millimetres, while the antenna object holds
 * metres. Where variations are interpolated, CalibrType is set first and SelectFrequency called
 * next, since the two pick the grid that is read.
 */
#include "gnss/Antenna.h"

#include "core/Exceptions.h"

#include "GnssTestDb.h"
#include "mztest/GnssTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qvx;

namespace {

constexpr double kDeg = M_PI / 180.0;

// The first index is the frequency, 0 for L1 and 1 for L2. text keeps the raw six-character fields
// for InsertCatalogue to store unchanged, while value holds the same fields as numbers for the
// expected results.
struct NgsAntenna {
    std::string id;
    double offset[2][3];  // north, east, up in mm
    std::string text[2][19];
    double value[2][19];  // mm at zenith 0, 5, ... 90
};

// The NGS ANTINFO layout: a name line, then per frequency one offset line
// (3 x 10 columns) and two lines of PCV values (6 columns each) from
// elevation 90 down to 0.
std::vector<NgsAntenna> ReadNgs(const std::string& path) {
    const auto lines = gnsstest::ReadLines(path);
    std::vector<NgsAntenna> out;
    // Entries start after 11 header lines and take 7 lines each; testing i + 6 drops a cut-off
    // last entry instead of reading past the end.
    for (size_t i = 11; i + 6 < lines.size(); i += 7) {
        NgsAntenna a;
        a.id = lines[i].substr(0, 20);
        a.id.erase(a.id.find_last_not_of(' ') + 1);
        for (int f = 0; f < 2; ++f) {
            const std::string& off = lines[i + 1 + 3 * f];
            for (int k = 0; k < 3; ++k) a.offset[f][k] = gnsstest::Num(off, 10 * k, 10);
            for (int j = 0; j < 19; ++j) {
                // j / 10 steps to the second value line after ten fields: for L2 and j = 12 this
                // is line i + 6, column 12.
                const std::string& l = lines[i + 2 + 3 * f + j / 10];
                a.text[f][j] = l.substr(static_cast<size_t>(6 * (j % 10)), 6);
                a.value[f][j] = gnsstest::Num(l, static_cast<size_t>(6 * (j % 10)), 6);
            }
        }
        out.push_back(a);
    }
    return out;
}

// Catalogue rows as the antenna-database import stores them (millimetres,
// comma-separated texts).
void InsertCatalogue(TXNV_Database& db, const NgsAntenna& a, int id) {
    db.ExecuteBound(
        "INSERT INTO Antenna (AntennaID, ID, Visible, UserDefined, Radius, MeasurePointHeight) VALUES (?, ?, 0, 0, 0, 0)",
        {id, a.id});
    for (int f = 0; f < 2; ++f) {
        std::string noazi;
        // The 19 fields keep their padding, so the parser behind SetAntennaType has to accept
        // blanks around a number.
        for (int j = 0; j < 19; ++j) noazi += (j ? "," : "") + a.text[f][j];
        // NAZI 0 and an empty PCV make this an elevation-only calibration, so NOAZI alone supplies
        // the variations.
        db.ExecuteBound(
            "INSERT INTO AntennaAPCV (AntennaId, Abs, Freq, NORTH, EAST, UP, AZI1, AZI2, DAZI, NAZI, ZEN1, ZEN2, "
            "DZEN, NZEN, NOAZI, PCV) VALUES (?, -1, ?, ?, ?, ?, 0, 0, 0, 0, 0, 90, 5, 19, ?, '')",
            {id, f, a.offset[f][0], a.offset[f][1], a.offset[f][2], noazi});
    }
}

}  // namespace

TEST(Antenna, NgsCalibrationsGiveTheirOffsetsAndVariations) {
    const auto ngs = ReadNgs(gnsstest::TestData("antenna/ngs_abs.pcv"));
    ASSERT_GT(ngs.size(), 200u);
    GnssTestDb db;
    // A single transaction spares a commit for each of the several hundred inserts.
    db.param->BeginTrans();
    for (size_t k = 0; k < ngs.size(); ++k) InsertCatalogue(*db.param, ngs[k], static_cast<int>(k + 1));
    db.param->CommitTrans();

    for (size_t k = 0; k < ngs.size(); k += 7) {
        const NgsAntenna& n = ngs[k];
        TQVX_Antenna a(db.param.get());
        a.CalibrType = 1;
        a.SetAntennaType(n.id);
        ASSERT_FALSE(a.TypeNotFound) << n.id;
        // Exact equality holds only while the class converts by the same division by 1000;
        // multiplying by 0.001 could differ in the last bit.
        EXPECT_EQ(a.NorthL1(), n.offset[0][0] / 1000) << n.id;
        EXPECT_EQ(a.EastL1(), n.offset[0][1] / 1000);
        EXPECT_EQ(a.UpL1(), n.offset[0][2] / 1000);
        EXPECT_EQ(a.NorthL2(), n.offset[1][0] / 1000);
        EXPECT_EQ(a.UpL2(), n.offset[1][2] / 1000);
        for (int f = 0; f < 2; ++f) {
            ASSERT_TRUE(a.SelectFrequency(1, f == 0 ? 2 : 8));  // L1 and L2 carrier phase of GPS
            EXPECT_EQ(a.SelectedFrequency, f);
            for (int j = 0; j < 19; ++j) {
                const double el = (90 - 5 * j) * kDeg;
                // Node j lies at zenith 5 * j, so j = 4 is asked for as elevation 70. With no
                // azimuth grid the azimuth of 1.0 rad must not matter.
                EXPECT_EQ(a.InterpolatePcv(1.0, el), n.value[f][j] / 1000) << n.id << " " << f << " " << j;
                if (j < 18) {
                    // 1.5 degrees past a node is 1.5 / 5 = 0.3 of the step, hence the weights 0.7
                    // and 0.3. The last node has no successor and is left out.
                    const double between = a.InterpolatePcv(1.0, (90 - 5 * j - 1.5) * kDeg);
                    EXPECT_NEAR(between, (0.7 * n.value[f][j] + 0.3 * n.value[f][j + 1]) / 1000, 1e-12);
                }
            }
        }
    }
}

// Both axes start away from zero here, so an index computed as angle / step without subtracting
// the first node lands on the wrong cell. Azimuth 180 is row (180 - 90) / 90 = 1 and zenith 20 is
// column (20 - 10) / 10 = 1, which gives 101.
TEST(Antenna, GridIndexesCountFromTheFirstNode) {
    // Zenith 10..30 by 10, azimuth 90..360 by 90: value = 100 * row + column (mm).
    TQVX_Antenna a;
    a.CalibrType = 1;
    TAntennaCalibration& c = a.Calibration(1, 0);
    c.zen1 = 10, c.zen2 = 30, c.dzen = 10, c.nzen = 3;
    c.azi1 = 90, c.azi2 = 360, c.dazi = 90, c.nazi = 4;
    c.noazi = {0, 0, 0};
    c.pcv.assign(4, std::vector<double>(3));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) c.pcv[static_cast<size_t>(i)][static_cast<size_t>(j)] = (100 * i + j) / 1000.0;
    ASSERT_TRUE(a.SelectFrequency(1, 1));
    struct Case {
        double az, zen, mm;
    } cases[] = {
        {180, 20, 101},    // a node
        {225, 25, 151.5},  // bilinear between rows 1, 2 and columns 1, 2
        {90, 5, 0},        // above the first zenith: first column
        {360, 40, 302},    // beyond the last zenith and azimuth: the last row and column
        {-90, 20, 201},    // -90 degrees is 270
    };
    // The grid is described by zenith angle but InterpolatePcv takes elevation, hence 90 - zen.
    for (const auto& k : cases)
        EXPECT_NEAR(a.InterpolatePcv(k.az * kDeg, (90 - k.zen) * kDeg), k.mm / 1000, 1e-12) << k.az << " " << k.zen;
}

TEST(Antenna, AzimuthGridAndOffsetsRoundTripThroughTheCatalogue) {
    GnssTestDb db;
    TQVX_Antenna a(db.param.get());
    a.CalibrType = 1;
    a.ID = "TEST_ANT        NONE";
    a.Manufacturer = "Maker";
    a.Radius = 0.15;
    a.MeasurePointHeight = 0.03;
    for (int kind = 0; kind < 2; ++kind) {
        TAntennaCalibration& c = a.Calibration(kind, 1);
        // Adding kind to up sets the two calibrations a metre apart, so a mix-up of kinds on
        // saving or loading shows in UpL2 below.
        c.north = 0.0011, c.east = -0.0022, c.up = 0.0631 + kind;
        c.zen1 = 0, c.zen2 = 10, c.dzen = 5, c.nzen = 3;
        c.azi1 = 0, c.azi2 = 360, c.dazi = 180, c.nazi = 3;
        c.noazi = {0.001, 0.00215, -0.0005};
        c.pcv = {{0.001, 0.002, 0.003}, {-0.001, -0.002, -0.003}, {0.00125, 0, 0.0105}};
    }
    a.Save();
    const int32_t id = a.AntennaID;
    EXPECT_GT(id, 0);
    a.Save();  // a second save edits the row
    EXPECT_EQ(a.AntennaID, id);

    TQVX_Antenna b(db.param.get());
    b.CalibrType = 1;
    b.LoadByID("TEST_ANT        NONE");
    ASSERT_FALSE(b.TypeNotFound);
    EXPECT_DOUBLE_EQ(b.Radius, 0.15);
    EXPECT_EQ(b.Manufacturer, "Maker");
    for (int kind = 0; kind < 2; ++kind) {
        const auto& x = a.Calibration(kind, 1);
        const auto& y = b.Calibration(kind, 1);
        EXPECT_NEAR(y.up, x.up, 1e-12);
        EXPECT_EQ(y.nazi, 3);
        for (size_t i = 0; i < 3; ++i)
            for (size_t j = 0; j < 3; ++j) EXPECT_NEAR(y.pcv[i][j], x.pcv[i][j], 1e-12);
        EXPECT_NEAR(y.noazi[1], 0.00215, 1e-12);
    }
    // Only frequency 1 was filled, so frequency 0 must stay uncalibrated after loading. NoaziL2(5)
    // asks beyond the three stored values and gets 0.
    EXPECT_FALSE(b.HasCalibration(1, 0));
    EXPECT_NEAR(b.UpL2(), 1.0631, 1e-12);
    EXPECT_EQ(b.NoaziL2(5), 0);

    // A damaged calibration text is refused.
    db.param->Execute("UPDATE AntennaAPCV SET NOAZI = '1,2'");
    TQVX_Antenna bad(db.param.get());
    // NZEN still says 3 while the text now holds two values, and that mismatch raises the
    // exception.
    EXPECT_THROW(bad.LoadByID("TEST_ANT        NONE"), ExceptionQVX);

    TQVX_Antenna missing(db.param.get());
    // An unknown type is no error: the name is kept as ID, TypeNotFound is set and no frequency
    // can be selected.
    missing.SetAntennaType("NOT_THERE");
    EXPECT_TRUE(missing.TypeNotFound);
    EXPECT_EQ(missing.ID, "NOT_THERE");
    EXPECT_FALSE(missing.SelectFrequency(1, 2));
}

// A slant height becomes sqrt(h² - radius²), or 0 when h is shorter than the radius, and then
// MeasurePointHeight and DeltaH are added: the first case leaves 0.03 + 0.01 = 0.04. A height to
// the ARP does not get MeasurePointHeight added.
TEST(Antenna, HeightsFollowOneSlantRule) {
    struct Case {
        bool slant, toArp;
        double h, radius, mph, dh, vertical;
    } cases[] = {
        {true, false, 0.10, 0.15, 0.03, 0.01, 0.04},                            // slant shorter than the radius
        {true, false, 1.50, 0.15, 0.03, 0.0, std::sqrt(2.25 - 0.0225) + 0.03},  // ~1.5225
        {false, false, 1.20, 0.15, 0.03, 0.002, 1.232},
        {false, true, 1.20, 0.15, 0.03, 0.0, 1.20},
    };
    for (const auto& c : cases) {
        TQVX_Antenna a;
        a.Slant = c.slant;
        a.ToARP = c.toArp;
        a.Height = c.h;
        a.Radius = c.radius;
        a.MeasurePointHeight = c.mph;
        a.DeltaH = c.dh;
        EXPECT_NEAR(a.VerticalHeight(), c.vertical, 1e-12);
        EXPECT_NEAR(a.GetOffsets().Up, c.vertical, 1e-12);
    }
    EXPECT_NEAR(SlantToVertical(1.5, 0.15, 0.03), 1.5225, 5e-5);
}

TEST(Antenna, FrequencyChoiceFallsBack) {
    TQVX_Antenna a;
    a.CalibrType = 1;
    a.Calibration(1, 0).nzen = 1;
    a.Calibration(1, 0).noazi = {0.001};
    a.Calibration(1, 0).dzen = 5;
    // GLONASS band-5 phase (item 14): table A gives 1, uncalibrated; table B
    // gives 1 too; then frequency 0.
    EXPECT_TRUE(a.SelectFrequency(2, 14));
    EXPECT_EQ(a.SelectedFrequency, 0);
    // With frequency 1 calibrated the first choice succeeds, so the fallback to 0 must no longer
    // happen.
    a.Calibration(1, 1).nzen = 1;
    EXPECT_TRUE(a.SelectFrequency(2, 14));
    EXPECT_EQ(a.SelectedFrequency, 1);
    EXPECT_THROW(a.SelectFrequency(1, 25), std::out_of_range);
    EXPECT_THROW(a.HasCalibration(1, 20), std::out_of_range);
    a.CalibrType = 0;  // relative: nothing calibrated
    EXPECT_FALSE(a.SelectFrequency(1, 2));
}

// Pins the fixed columns of the text. The comment starts at character 22, offsets take ten columns
// and variations six, with one decimal in millimetres, so 0.0645 m prints as 64.5. Variations
// beyond the two supplied are written as 0.0.
TEST(Antenna, CalibrationTextLayout) {
    TQVX_Antenna a;
    a.CalibrType = 1;
    a.ID = "ANT";
    a.Comment = "c";
    a.SetUpL1(0.0645);
    a.Calibration(1, 0).nzen = 2;
    a.Calibration(1, 0).noazi = {0.0006, -0.0011};
    const std::string text = a.CalibrationText();
    const std::string first = std::string("ANT") + std::string(18, ' ') + "c" + std::string(40, ' ') + "\r\n";
    ASSERT_EQ(text.substr(0, first.size()), first);
    const std::string offsets = "       0.0       0.0      64.5\r\n";
    EXPECT_EQ(text.substr(first.size(), offsets.size()), offsets);
    const std::string pcv = "   0.6  -1.1   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0\r\n";
    EXPECT_EQ(text.substr(first.size() + offsets.size(), pcv.size()), pcv);
}

// The number of values must match exactly, and an empty item, a word or nan is refused. Values are
// read as millimetres and returned in metres, so -2 becomes -0.002. An empty text passes only when
// no values are expected.
TEST(Antenna, CalibrationValueTexts) {
    std::vector<double> v;
    EXPECT_TRUE(ParseCalibrationValues(" 1.5, -2,0.25 ", 3, v));
    EXPECT_DOUBLE_EQ(v[1], -0.002);
    for (const char* bad : {"1,2", "1,2,3,4", "1,,3", "1,x,3", "1,2,nan", ""})
        EXPECT_FALSE(ParseCalibrationValues(bad, 3, v)) << bad;
    EXPECT_TRUE(ParseCalibrationValues("", 0, v));
}
