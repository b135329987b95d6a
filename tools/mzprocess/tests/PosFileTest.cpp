// Reading rnx2rtkp's output: lines as RTKLIB 2.4.3 wrote them for
// 0759 - 3040 (out-solformat=xyz, out-timeform=tow, out-outstat=residual).
#include "Baseline.h"
#include "PosFile.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(mzprocessPosFile, EpochsCovariancesAndResidualLines) {
    const std::string pos =
        "% program   : RTKLIB ver.2.4.3\n"
        "%  GPST          x-ecef(m)      y-ecef(m)      z-ecef(m)   Q  ns   sdx(m)   sdy(m)   sdz(m)  sdxy(m)  sdyz(m)  sdzx(m) "
        "age(s)  ratio\n"
        "1316 521940.000  -3978242.2810   3382841.1965   3649902.6863   1   8   0.0055   0.0049   0.0083  -0.0043   0.0042  "
        "-0.0048  -0.01    8.2\r\n"
        "1316 521970.004  -3978241.8031   3382841.0871   3649902.2432   2   6   0.0009   0.0009   0.0010  -0.0008   0.0007  "
        "-0.0007   0.00  999.9\n"
        "1316 521970.004  -3978241.8031   3382841.0871\n"  // cut short
        "1316 abc  -3978241.8031   3382841.0871   3649902.2432   2   6   0.0009   0.0009   0.0010  -0.0008   0.0007  -0.0007   "
        "0.00  1\n"
        "1316 521970.004  -3978241.8031   3382841.0871   3649902.2432   2   6  -0.0009   0.0009   0.0010  -0.0008   0.0007  "
        "-0.0007   0.00  1\n";
    int bad = 0;
    const auto e = mzp::ParsePosText(pos, &bad);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(bad, 3);
    EXPECT_EQ(e[0].Week, 1316);
    EXPECT_DOUBLE_EQ(e[0].Tow, 521940.0);
    EXPECT_DOUBLE_EQ(e[0].GpsSeconds(), 1316 * 604800.0 + 521940.0);
    EXPECT_EQ(e[0].Quality, 1);
    EXPECT_EQ(e[0].Satellites, 8);
    EXPECT_DOUBLE_EQ(e[0].X, -3978242.2810);
    // RTKLIB prints sign(c) * sqrt(|c|) for a covariance c.
    EXPECT_NEAR(e[0].Cxy, -0.0043 * 0.0043, 1e-12);
    EXPECT_NEAR(e[0].Cyz, 0.0042 * 0.0042, 1e-12);
    EXPECT_NEAR(e[1].Ratio, 999.9, 1e-9);

    const std::string stat =
        "$POS,1316,518400.000,1,-3978241.9107,3382840.5167,3649902.3406,-3978242.2831,3382841.1978,3649902.7000\n"
        "$SAT,1316,518400.000,G07,1,298.1,16.2,-1.0339,-0.0024,1,0.0,2,0,1,0,0,0\n"
        "$SAT,1316,518400.000,G07,2,298.1,16.2,0.2371,-0.0014,0,0.0,2,0,1,0,0,0\n"
        "$SAT,1316,518400.000,X07,2,298.1\n";
    const auto r = mzp::ParseStatText(stat);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].System, 'G');
    EXPECT_EQ(r[0].Prn, 7);
    EXPECT_EQ(r[0].Frequency, 1);
    EXPECT_DOUBLE_EQ(r[0].PhaseResidual, -0.0024);
    EXPECT_TRUE(r[0].Valid);
    EXPECT_FALSE(r[1].Valid);
    EXPECT_EQ(r[1].Frequency, 2);
}

// The own engine's solution file carries its covariance to full precision:
// written and read back, sub-millimetre sigmas keep their correlations (at
// four decimals 0.8 mm with -0.765 would come back as -0.0007² / 0.0008² =
// -49/64 exactly, and 0.5 mm with 0.3 as 0.5).
TEST(mzprocessPosFile, OwnEngineCovarianceSurvivesTheText) {
    struct Case {
        double sx, sy, sz, cxy, cyz, czx;  // m, correlations
    } cases[] = {
        {0.0008, 0.0008, 0.0010, -0.7654321, 0.4987, -0.5012},
        {0.0005, 0.0004, 0.0011, 0.3, -0.05, 0.91},
        {0.012, 0.009, 0.021, -0.12, 0.33, 0.07},
    };
    for (const Case& c : cases) {
        mzb::BaselineResult r;
        r.Ok = true;
        mzb::Solution e;
        e.Time = 1316 * 604800.0 + 521940;
        e.X = -3976219.6649, e.Y = 3382372.5435, e.Z = 3652513.0563;
        e.Qxx = c.sx * c.sx, e.Qyy = c.sy * c.sy, e.Qzz = c.sz * c.sz;
        e.Qxy = c.cxy * c.sx * c.sy, e.Qyz = c.cyz * c.sy * c.sz, e.Qzx = c.czx * c.sz * c.sx;
        e.Quality = 1, e.Satellites = 8, e.Ratio = 12.5;
        r.Epochs.push_back(e);
        const auto back = mzp::ParsePosText(mzb::PosText(r, "0759", "3040"));
        ASSERT_EQ(back.size(), 1u);
        const mzp::PosEpoch& b = back[0];
        EXPECT_NEAR(b.Sx, c.sx, 1e-9);
        EXPECT_NEAR(b.Sz, c.sz, 1e-9);
        EXPECT_NEAR(b.Cxy / (b.Sx * b.Sy), c.cxy, 1e-5) << c.sx;
        EXPECT_NEAR(b.Cyz / (b.Sy * b.Sz), c.cyz, 1e-5) << c.sx;
        EXPECT_NEAR(b.Czx / (b.Sz * b.Sx), c.czx, 1e-5) << c.sx;
    }
}
