// EGM96 heights from the real 15-minute grid of PROJ's egm96_15.gtx and from
// a synthetic spherical-harmonic coefficient set (the real coefficient file is
// not shipped by Debian).
#include <gtest/gtest.h>

#include <fstream>
#include <numbers>

#include "framework_test_util.h"
#include "grids/CSTransGeographic3dGeoid.h"
#include "grids/CSTransGeographic3dToGravityrelatedheightEgm.h"
#include "models_grid_writers.h"

using namespace SpacialReferencing;
using namespace models_test;
using Egm = CSTransGeographic3dToGravityrelatedheightEgm;

namespace {

constexpr double kDeg = std::numbers::pi / 180;
const char* const kGtx = "/usr/share/proj/egm96_15.gtx";

// The GTX grid: 40-byte big-endian header, then big-endian floats, rows from
// the south (-90) and columns from -180 degrees, both by 0.25 degree.
std::vector<float> readGtx() {
    std::ifstream in(kGtx, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> values(721 * 1440);
    if (bytes.size() != 40 + values.size() * 4) return {};
    for (std::size_t k = 0; k < values.size(); ++k) {
        const std::uint8_t* p = bytes.data() + 40 + 4 * k;
        const std::uint32_t bits = std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
        std::memcpy(&values[k], &bits, 4);
    }
    return values;
}
float gtxAt(const std::vector<float>& gtx, int rowFromSouth, int columnFromWest) {
    return gtx[static_cast<std::size_t>(rowFromSouth) * 1440 + columnFromWest];
}

// The 2076480-byte form: rows from the north pole, columns east from 0 degrees,
// big-endian 16-bit centimetres.
std::vector<std::uint8_t> egmGridFile(const std::vector<float>& gtx) {
    std::vector<std::uint8_t> bytes(Egm::kGridFileSize);
    for (int i = 0; i < 721; ++i) {
        for (int j = 0; j < 1440; ++j) {
            const auto cm = static_cast<std::int16_t>(std::lround(gtxAt(gtx, 720 - i, (j + 720) % 1440) * 100));
            bytes[(i * 1440 + j) * 2] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(cm) >> 8);
            bytes[(i * 1440 + j) * 2 + 1] = static_cast<std::uint8_t>(cm & 0xFF);
        }
    }
    return bytes;
}

// The same grid as TXGEO floats in degrees over longitudes 0 .. 360.
std::vector<std::uint8_t> egmTxgeoFile(const std::vector<float>& gtx) {
    TxgeoSpec s;
    s.coordinateKind = 2;
    s.description = "EGM96 15'";
    return txgeoFile({90, -90, 0.25, 0, 360, 0.25}, s, [&](int r, int c) { return gtxAt(gtx, 720 - r, (c + 720) % 1440); });
}

class EgmTest : public DataFolderTest {
protected:
};

double nOf(CSTransBase& model, double lat, double lon) {
    double x, y, z;
    if (!model.forward(lat, lon, 0, &x, &y, &z)) return std::nan("");
    return -z;
}

}  // namespace

TEST_F(EgmTest, FifteenMinuteGridAgreesWithProj) {
    const auto gtx = readGtx();
    ASSERT_FALSE(gtx.empty());
    dir.write("any-name.dat", egmGridFile(gtx));
    dir.write("egm96.bin", egmTxgeoFile(gtx));
    Egm grid("any-name.dat");
    Egm txgeo("egm96.bin");
    ASSERT_TRUE(grid.isValid());
    ASSERT_EQ(grid.kind(), Egm::kGrid15) << "told apart by its size alone";
    ASSERT_TRUE(txgeo.delegates());

    // cct +proj=vgridshift +grids=egm96_15.gtx: N(0, 0) = 17.161579
    EXPECT_NEAR(nOf(grid, 0, 0), 17.16, 0.01);
    // The 16-bit grid holds centimetres: rounding moves N by up to 5 mm. The
    // float grid read by the same bilinear rule agrees with PROJ within 1 mm.
    const auto table = crsmath_test::readTable("egm96_cct.txt");
    ASSERT_EQ(table.size(), 1000u);
    double worstGrid = 0, worstFloat = 0;
    for (const auto& row : table) {
        const double lon = row[0] * kDeg, lat = row[1] * kDeg;
        worstGrid = std::max(worstGrid, std::fabs(nOf(grid, lat, lon) - row[2]));
        worstFloat = std::max(worstFloat, std::fabs(nOf(txgeo, lat, lon) - row[2]));
    }
    EXPECT_LE(worstGrid, 0.005 + 1e-6);
    EXPECT_LE(worstFloat, 0.001);

    double x, y, z;
    ASSERT_TRUE(grid.inverse(0, 0, 100, &x, &y, &z));
    EXPECT_NEAR(z, 117.16, 1e-9);
    std::unique_ptr<CSTransBase> copy(grid.clone());
    EXPECT_EQ(nOf(*copy, 0.3, 0.7), nOf(grid, 0.3, 0.7));
}

TEST_F(EgmTest, GridEdgesAndWrapping) {
    // A synthetic grid whose value tells row and column apart: g = i + j/10000 m.
    std::vector<std::uint8_t> bytes(Egm::kGridFileSize);
    auto put = [&](int i, int j, double metres) {
        const auto cm = static_cast<std::int16_t>(std::lround(metres * 100));
        bytes[(i * 1440 + j) * 2] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(cm) >> 8);
        bytes[(i * 1440 + j) * 2 + 1] = static_cast<std::uint8_t>(cm & 0xFF);
    };
    for (int i = 0; i < 721; ++i)
        for (int j = 0; j < 1440; ++j) put(i, j, (i % 7) + (j % 5) * 10);
    dir.write("wrap.grd", bytes);
    Egm model("wrap.grd");
    ASSERT_EQ(model.kind(), Egm::kGrid15);
    EXPECT_NEAR(nOf(model, -std::numbers::pi / 2, 0), 720 % 7, 1e-9) << "the south pole reads row 720";
    EXPECT_NEAR(nOf(model, std::numbers::pi / 2, 0), 0, 1e-9);
    EXPECT_NEAR(nOf(model, 0, 2 * std::numbers::pi), nOf(model, 0, 0), 1e-9) << "2 pi wraps to column 0";
    EXPECT_NEAR(nOf(model, 0.2, -0.1), nOf(model, 0.2, 2 * std::numbers::pi - 0.1), 1e-9);
    // Between columns 1439 and 0.
    const double last = 359.875 * kDeg;
    EXPECT_NEAR(nOf(model, std::numbers::pi / 2, last), 0.5 * (1439 % 5) * 10 + 0.5 * 0, 1e-9);
    double x = 1, y = 2, z = 3;
    EXPECT_FALSE(model.forward(std::nan(""), 0, 0, &x, &y, &z)) << "any NaN, not only the marker";
    EXPECT_FALSE(model.forward(0, kUndefined, 0, &x, &y, &z));
}

TEST_F(EgmTest, OtherFilesAndFailures) {
    // Another size goes to the geographic 3D geoid; when that fails too the
    // model stays valid and answers false.
    dir.write("small.bin", geoidFile(
                               {0.1, -0.1, 0.05, 0, 0.2, 0.05}, [](double, double) { return 31.0; }, 1));
    dir.write("junk.bin", std::string(1000, 'j'));
    Egm small("small.bin"), junk("junk.bin"), missing("nothing.bin");
    EXPECT_TRUE(small.delegates());
    EXPECT_NEAR(nOf(small, 0, 0.1), 31.0, 1e-6);
    EXPECT_TRUE(junk.isValid());
    double x, y, z;
    EXPECT_FALSE(junk.forward(0, 0.1, 0, &x, &y, &z));
    EXPECT_FALSE(missing.isValid());
    std::unique_ptr<CSTransBase> byDefault(small.create());
    EXPECT_FALSE(byDefault->forward(0, 0, 0, &x, &y, &z)) << "no EGM96.BIN in the data folder";
    std::unique_ptr<CSTransBase> copy(small.clone());
    EXPECT_NEAR(nOf(*copy, 0, 0.1), 31.0, 1e-6);
}

namespace {

// Fully normalised P(n, m)(t) from the Legendre polynomial and its m-th
// derivative, independent of the recursion under test (small n only).
double referenceLegendre(int n, int m, double t) {
    std::vector<std::vector<double>> poly = {{1}, {0, 1}};  // coefficients of t^k
    for (int k = 1; k < n; ++k) {
        std::vector<double> next(k + 2, 0);
        for (int i = 0; i <= k; ++i) next[i + 1] += (2 * k + 1) * poly[k][i] / (k + 1);
        for (int i = 0; i < k; ++i) next[i] -= k * poly[k - 1][i] / (k + 1);
        poly.push_back(next);
    }
    std::vector<double> d = poly[n];
    for (int k = 0; k < m; ++k) {
        std::vector<double> e(d.size() > 1 ? d.size() - 1 : 1, 0);
        for (std::size_t i = 1; i < d.size(); ++i) e[i - 1] = d[i] * i;
        d = e;
    }
    double value = 0;
    for (std::size_t i = d.size(); i-- > 0;) value = value * t + d[i];
    double factorialRatio = 1;  // (n - m)! / (n + m)!
    for (int k = n - m + 1; k <= n + m; ++k) factorialRatio /= k;
    return std::sqrt((m == 0 ? 1 : 2) * (2 * n + 1) * factorialRatio) * std::pow(1 - t * t, m / 2.0) * value;
}

}  // namespace

// Synthetic coefficient set: a few low-degree terms, the rest zero. The
// expected N follows the published procedure with independent Legendre values.
TEST_F(EgmTest, CoefficientSetOnASyntheticSet) {
    std::vector<double> arrays(4 * Egm::kCoefficients, 0.0);
    auto at = [&](int array, int n, int m) -> double& { return arrays[array * Egm::kCoefficients + n * (n + 1) / 2 + m]; };
    struct Term {
        int array, n, m;
        double value;
    };
    const Term terms[] = {{0, 2, 0, -4.84e-4}, {0, 3, 1, 2.0e-6}, {1, 4, 4, -1.0e-6}, {0, 10, 7, 3.0e-7}, {2, 0, 0, 12},
                          {2, 1, 0, 5},        {2, 1, 1, 2},      {3, 1, 1, -3},      {2, 5, 2, 7},       {3, 6, 3, 4}};
    for (const auto& t : terms) at(t.array, t.n, t.m) = t.value;
    std::vector<std::uint8_t> bytes(arrays.size() * 8);
    std::memcpy(bytes.data(), arrays.data(), bytes.size());
    ASSERT_EQ(bytes.size(), Egm::kCoefficientFileSize);
    dir.write("EGM96.BIN", bytes);
    Egm model("EGM96.BIN");
    ASSERT_EQ(model.kind(), Egm::kCoefficientSet);

    const std::pair<double, double> points[] = {{0.0, 0.0}, {47.5, 19.1}, {-33.9, 151.2}, {89.0, -120.0}};
    for (const auto& [latDeg, lonDeg] : points) {
        const double phi = latDeg * kDeg, lambda = lonDeg * kDeg;
        const double a = 6378137.0, e2 = 0.00669437999013;
        const double w = std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
        const double nPhi = a / w;
        const double p = nPhi * std::cos(phi);
        const double z = nPhi * 0.99330562000987 * std::sin(phi);
        const double r = std::hypot(p, z);
        const double psi = std::atan(z / p);
        const double gamma = 9.7803253359 * (1 + 0.00193185265246 * std::sin(phi) * std::sin(phi)) / w;
        const double t = std::sin(psi);  // cos of the geocentric colatitude
        double potential = 0, correction = 0;
        for (const auto& term : terms) {
            const double trig = (term.array % 2 == 0 ? std::cos(term.m * lambda) : std::sin(term.m * lambda));
            const double v = term.value * referenceLegendre(term.n, term.m, t) * trig;
            if (term.array < 2)
                potential += std::pow(a / r, term.n) * v;
            else
                correction += v;
        }
        const double expected = correction / 100 + potential * 3.986004418e14 / (r * gamma) - 0.53;
        EXPECT_NEAR(nOf(model, phi, lambda), expected, 1e-9) << latDeg << " " << lonDeg;
    }
    // A copy reads the same arrays again.
    std::unique_ptr<CSTransBase> copy(model.clone());
    EXPECT_EQ(nOf(*copy, 0.5, 0.5), nOf(model, 0.5, 0.5));
}
