#include "coordsys/legacy/TransRomania.h"
#include "mztest/TestFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace qvx {
namespace {

namespace fs = std::filesystem;

// An .RGD grid: six header doubles, then one record a node row by row from the south-west.
void WriteRgd(const fs::path& path, double minE, double maxE, double minN, double maxN, double step,
              const std::function<std::vector<double>(double e, double n)>& node) {
    std::vector<double> v = {minE, maxE, minN, maxN, step, step};
    const int cols = static_cast<int>(std::floor((maxE - minE) / step)) + 1;
    const int rows = static_cast<int>(std::floor((maxN - minN) / step)) + 1;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            for (double x : node(minE + c * step, minN + r * step)) v.push_back(x);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(double)));
}

double CorrE(double e, double) { return 0.1 + 1e-6 * e; }
double CorrN(double, double n) { return -0.2 + 2e-6 * n; }
double Zeta(double lon, double lat) { return 30 + 0.5 * (lon - 20) + 0.25 * (lat - 43); }

class TransRomaniaTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = mztest::MakeTempFolder("rgd-").string();
        WriteRgd(dir_ / "ETRS89_Stereo30_2DJ.RGD", 100000, 900000, 100000, 900000, 10000, [](double e, double n) {
            return std::vector<double>{CorrE(e, n), CorrN(e, n)};
        });
        WriteRgd(dir_ / "egg97_qgrj.rgd", 20, 30, 43, 49, 0.5,
                 [](double lon, double lat) { return std::vector<double>{Zeta(lon, lat)}; });
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(TransRomaniaTest, ForwardInverseAndHeights) {
    TQVX_TransRomania t(dir_.string());
    t.Lon = 26.1;
    t.Lat = 45.2;
    t.h = 150;
    t.Forward = true;
    t.Execute();
    ASSERT_EQ(t.Error, "");
    // echo "26.1 45.2" | cs2cs -f %.6f +proj=latlong +ellps=GRS80 +to +proj=sterea +lat_0=46
    //   +lon_0=25 +k=0.99975 +x_0=500000 +y_0=500000 +ellps=GRS80 → 586410.437839 411698.661335,
    // then the first variant's similarity (-32701.361, 13962.1632, 13.97707176 ppm, -1006.26886396")
    // and the grid's linear corrections, which the bicubic patch reproduces exactly.
    const double l = 1 + 13.97707176e-6, th = -1006.26886396 * M_PI / 648000;
    const double e0 = 586410.437839, n0 = 411698.661335;
    const double e1 = l * (e0 * std::cos(th) - n0 * std::sin(th)) - 32701.361;
    const double n1 = l * (e0 * std::sin(th) + n0 * std::cos(th)) + 13962.1632;
    EXPECT_NEAR(t.E, e1 + CorrE(e1, n1), 1e-3);
    EXPECT_NEAR(t.N, n1 + CorrN(e1, n1), 1e-3);
    EXPECT_NEAR(t.H, 150 - Zeta(26.1, 45.2), 1e-9);
    // Back: within the change of the correction across its own size.
    t.Forward = false;
    t.Lon = t.Lat = t.h = 0;
    t.Execute();
    ASSERT_EQ(t.Error, "");
    EXPECT_NEAR(t.Lon, 26.1, 1e-9);
    EXPECT_NEAR(t.Lat, 45.2, 1e-9);
    EXPECT_NEAR(t.h, 150, 1e-6);
}

TEST_F(TransRomaniaTest, CellsStayInMemory) {
    TQVX_TransRomania t(dir_.string());
    t.Lon = 26.1;
    t.Lat = 45.2;
    t.Execute();
    const int reads = t.NodeReads;
    t.Lon = 26.1001;  // the same cells of both grids
    t.Execute();
    ASSERT_EQ(t.Error, "");
    EXPECT_EQ(t.NodeReads, reads);
}

TEST_F(TransRomaniaTest, BordersGapsAndMissingFiles) {
    TQVX_TransRomania t(dir_.string());
    t.Forward = false;
    t.E = 100000 + 5000;  // less than one step inside the border
    t.N = 500000;
    t.H = 10;
    t.Execute();
    EXPECT_EQ(t.Error, "OutSide Border");
    EXPECT_EQ(t.E, 105000);  // outputs untouched
    EXPECT_EQ(t.Lon, 0);
    // A node without data next to the cell.
    WriteRgd(dir_ / "ETRS89_Stereo30_2DJ.RGD", 100000, 900000, 100000, 900000, 10000, [](double e, double n) {
        return std::vector<double>{e == 500000 && n == 500000 ? 999.0 : 0.0, 0.0};
    });
    TQVX_TransRomania gap(dir_.string());
    gap.Forward = false;
    gap.E = 495000;
    gap.N = 505000;
    gap.Execute();
    EXPECT_EQ(gap.Error, "OutSide Grid");
    // A short grid file and a missing one give their messages.
    fs::resize_file(dir_ / "egg97_qgrj.rgd", 40);
    TQVX_TransRomania shortGrid(dir_.string());
    shortGrid.Lon = 26.1;
    shortGrid.Lat = 45.2;
    shortGrid.Execute();
    EXPECT_NE(shortGrid.Error.find("too short"), std::string::npos) << shortGrid.Error;
    TQVX_TransRomania second(dir_.string());
    second.SecondVariant = true;
    second.Lon = 26.1;
    second.Lat = 45.2;
    second.Execute();
    EXPECT_NE(second.Error.find("ETRS89_KRASOVSCHI42_2DJ.RGD"), std::string::npos) << second.Error;
    second.SecondVariant = false;
    second.Lon = NAN;
    second.Execute();
    EXPECT_EQ(second.Error, "OutSide Border");
}

}  // namespace
}  // namespace qvx
