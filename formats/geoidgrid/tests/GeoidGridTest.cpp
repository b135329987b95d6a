// The geoid grid codec on a real grid: proj-data's EGM96 15' grid written as
// the desktop writes a flat TXGEO grid, read by both of the codec's readings.
#include "geoidgrid/GeoidGrid.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <vector>

#include "geoidgrid/GridInterpolation.h"

namespace geoidgrid {
namespace {

const char* const kEgm96Gtx = "/usr/share/proj/egm96_15.gtx";
constexpr double kRad = std::numbers::pi / 180;

// The whole TXGEO file in memory: the 178-byte header, then float nodes row
// by row from the north, the first column repeated at 180 E.
struct FlatFile {
    TxgeoHeader header;
    std::vector<std::uint8_t> bytes;
    const std::uint8_t* node(int column, int row) const {
        return bytes.data() + kTxgeoHeaderSize + 4 * (static_cast<std::size_t>(row) * header.Columns + column);
    }
};

FlatFile Egm96Flat() {
    std::ifstream f(kEgm96Gtx, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(f)), {});
    auto be = [&](std::size_t at, std::size_t n) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<std::uint8_t>(raw[at + i]);
        return v;
    };
    auto dbl = [&](std::size_t at) { return std::bit_cast<double>(be(at, 8)); };
    // GTX: south-west corner, steps, rows and columns, then big-endian floats from the south.
    const double lat0 = dbl(0), lon0 = dbl(8), dlat = dbl(16), dlon = dbl(24);
    const int rows = static_cast<int>(be(32, 4)), cols = static_cast<int>(be(36, 4));
    FlatFile out;
    TxgeoHeader& h = out.header;
    h.X0 = lon0;
    h.X1 = lon0 + cols * dlon;
    h.Y0 = lat0 + (rows - 1) * dlat;
    h.Y1 = lat0;
    h.DX = dlon;
    h.DY = -dlat;
    h.SetDimensions(cols + 1, rows);
    const auto head = h.Serialize();
    out.bytes.assign(head.begin(), head.end());
    for (int r = rows - 1; r >= 0; --r)
        for (int c = 0; c <= cols; ++c) {
            const std::size_t at = 40 + 4 * (static_cast<std::size_t>(r) * cols + c % cols);
            const auto v = static_cast<std::uint32_t>(be(at, 4));
            std::uint8_t le[4];
            std::memcpy(le, &v, 4);
            out.bytes.insert(out.bytes.end(), le, le + 4);
        }
    return out;
}

// The desktop's height at an inner point: the spline of the 19 x 19 window
// around the point's cell (the flat grid's Locate without its caches).
double WindowSplineHeight(const FlatFile& f, double lon, double lat) {
    const TxgeoHeader& h = f.header;
    const int c = static_cast<int>(std::trunc((lon - h.X0) / h.DX));
    const int r = static_cast<int>(std::trunc((lat - h.Y0) / h.DY));
    const double fx = (lon - h.X0 - c * h.DX) / h.DX, fy = (lat - h.Y0 - r * h.DY) / h.DY;
    double coefficients[4][4];
    if (!windowSplineCoefficients(f.node(c - 9, r - 9), 4 * static_cast<std::size_t>(h.Columns), 9, coefficients))
        return std::numeric_limits<double>::quiet_NaN();
    return windowSplineValue(coefficients, fx, fy);
}

class Egm96Grid : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (std::filesystem::exists(kEgm96Gtx)) file_ = new FlatFile(Egm96Flat());
    }
    static void TearDownTestSuite() {
        delete file_;
        file_ = nullptr;
    }
    void SetUp() override {
        if (!file_) GTEST_SKIP() << "proj-data is not installed";
    }
    static FlatFile* file_;
};
FlatFile* Egm96Grid::file_ = nullptr;

struct Point {
    double lon, lat;
    double proj;       // cct -d 6 +proj=vgridshift +grids=egm96_15.gtx +multiplier=1 (PROJ 9.1.1, bilinear)
    double published;  // NGA's EGM96 test values (outintpt.dat, spherical harmonics to 360); NaN: none
};
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
const Point kPoints[] = {
    {-90.220845, 38.628155, -31.608983, -31.628},  // NGA: 38.6281550 269.7791550 -31.628
    {-54.978886, -14.621217, -2.965771, -2.969},   // NGA: -14.6212170 305.0211140 -2.969
    {102.448729, 46.874319, -43.616627, -43.575},  // NGA: 46.8743190 102.4487290 -43.575
    {133.874712, -23.617446, 15.926871, 15.871},   // NGA: -23.6174460 133.8747120 15.871
    {-0.000500, 38.625473, 50.035957, 50.066},     // NGA: 38.6254730 359.9995000 50.066
    {0.002300, -0.466744, 17.336138, 17.329},      // NGA: -0.4667440 0.0023000 17.329
    {10.5, 45.25, 41.313446, kNone},
    {-75.123, -12.7, 35.131583, kNone},
};

// The coordinate library's reading of the desktop's file: TXGEO, degrees,
// interpolation code 1 (bilinear); PROJ's vgridshift is the same bilinear
// surface on the same float nodes.
TEST_F(Egm96Grid, BilinearReadingGivesProjsHeights) {
    GeoidGridHeader h;
    ASSERT_TRUE(readGeoidGridHeader(file_->bytes.data(), file_->bytes.size(), GeoidFlavour::Geographic, &h));
    EXPECT_EQ(h.format, 102);
    EXPECT_EQ(h.interpolation, kBilinear);
    EXPECT_EQ(h.rows, 721);
    EXPECT_EQ(h.columns, 1441);
    EXPECT_DOUBLE_EQ(h.north, 90 * kRad);
    for (const Point& p : kPoints) {
        const double n = geoidGridHeight(h, file_->bytes.data(), GeoidFlavour::Geographic, p.lat * kRad, p.lon * kRad);
        EXPECT_NEAR(n, p.proj, 2e-6) << p.lon << ' ' << p.lat;
    }
    // The grid geoid refuses the same file: its coordinate kind must be 1 (plane).
    EXPECT_FALSE(readGeoidGridHeader(file_->bytes.data(), file_->bytes.size(), GeoidFlavour::Grid, &h));
}

// The desktop's bicubic on the same file: within 3 mm of NGA's published
// EGM96 values at their test points, where the bilinear surface is up to
// 57 mm off (at 133.87 E 23.62 S); the two readings of one file differ by
// that much, and by as much as 0.3 m over trenches.
TEST_F(Egm96Grid, WindowSplineGivesThePublishedHeights) {
    for (const Point& p : kPoints) {
        const double n = WindowSplineHeight(*file_, p.lon, p.lat);
        if (!std::isnan(p.published)) {
            EXPECT_NEAR(n, p.published, 0.003) << p.lon << ' ' << p.lat;
        }
        EXPECT_NEAR(n, p.proj, 0.06) << p.lon << ' ' << p.lat;
    }
}

// A natural spline reproduces a plane exactly, in both directions; a gap
// anywhere in the window makes the coefficients unusable.
TEST(WindowSpline, ReproducesPlanesAndRefusesGaps) {
    struct Plane {
        double a, b, c;  // value = a + b * column + c * row
    };
    for (const Plane& plane : {Plane{5, 0, 0}, Plane{-3.5, 0.25, 0}, Plane{10, -0.125, 0.5}}) {
        for (int half = 4; half <= 9; ++half) {  // every window size the desktop accepts
            const int n = 2 * half + 1;
            std::vector<float> window(static_cast<std::size_t>(n * n));
            for (int r = 0; r < n; ++r)
                for (int j = 0; j < n; ++j)
                    window[static_cast<std::size_t>(r * n + j)] = static_cast<float>(plane.a + plane.b * j + plane.c * r);
            double c[4][4];
            ASSERT_TRUE(windowSplineCoefficients(window.data(), 4 * static_cast<std::size_t>(n), half, c));
            for (const double fx : {0.0, 0.3, 1.0}) {
                for (const double fy : {0.0, 0.7}) {
                    const double expected = plane.a + plane.b * (half + fx) + plane.c * (half + fy);
                    EXPECT_NEAR(windowSplineValue(c, fx, fy), expected, 1e-5) << half << ' ' << fx << ' ' << fy;
                }
            }
            window[static_cast<std::size_t>(n * n - 1)] = std::numeric_limits<float>::quiet_NaN();
            EXPECT_FALSE(windowSplineCoefficients(window.data(), 4 * static_cast<std::size_t>(n), half, c)) << half;
        }
    }
}

// The desktop writes the header the coordinate library reads: every field
// survives, and the old TULGR layout comes over field by field.
TEST(TxgeoHeader, RoundTripAndTulgr) {
    TxgeoHeader h;
    std::memcpy(h.Name, "EGM96", 5);
    h.X0 = -180;
    h.Y0 = 90;
    h.X1 = 180;
    h.Y1 = -90;
    h.DX = 0.25;
    h.DY = -0.25;
    h.SetDimensions(1441, 721);
    const auto bytes = h.Serialize();
    const TxgeoHeader back = TxgeoHeader::Parse(bytes.data());
    EXPECT_EQ(std::memcmp(&back.Serialize()[0], &bytes[0], bytes.size()), 0);
    EXPECT_EQ(back.GridName(), "EGM96");
    EXPECT_EQ(back.ValueSize, 1441 * 721 * 4);
    EXPECT_EQ(std::string(back.Region, 30).substr(0, 25), "90 : -90 N & -180 : 180 E");

    std::uint8_t tulgr[kTulgrHeaderSize] = {'T', 'U', 'L', 'G', 'R'};
    const std::uint16_t size = kTulgrHeaderSize;
    std::memcpy(tulgr + 6, &size, 2);
    std::memcpy(tulgr + 8, "OLDGRID         ", 16);
    const double corners[] = {10, 50};
    std::memcpy(tulgr + 72, corners, 16);
    const double steps[] = {0.5, -0.5};
    std::memcpy(tulgr + 120, steps, 16);
    const std::int32_t counts[] = {3, 4, 1, 1, 3, 4};
    std::memcpy(tulgr + 136, counts, sizeof counts);
    tulgr[160] = 5;
    const TxgeoHeader old = TxgeoHeader::ParseTulgr(tulgr);
    EXPECT_EQ(old.HeaderSize, kTulgrHeaderSize);
    EXPECT_EQ(old.GridName(), "OLDGRID");
    EXPECT_EQ(old.X0, 10);
    EXPECT_EQ(old.Y0, 50);
    EXPECT_EQ(old.DY, -0.5);
    EXPECT_EQ(old.Columns, 3);
    EXPECT_EQ(old.Rows134, 4);
    EXPECT_EQ(old.SampleType, 5);
    EXPECT_EQ(old.CoordKind, 2);
}

}  // namespace
}  // namespace geoidgrid
