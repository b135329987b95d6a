// The direct localization fits and the vector and covariance geometry,
// against independent computations: numpy.linalg.lstsq of the same models,
// GeographicLib's CartConvert, PROJ's cs2cs and numpy's R C R^T.
#include "localization/LocalizationFits.h"
#include "localization/VectorGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qvx {
namespace {

constexpr double kDeg = std::numbers::pi / 180;

// Computed N, E, H in UTM 32N and local N, E, U made with rotation 130 deg,
// 12 ppm, offsets (1234.5, -567.8), the height plane (2.5e-5, -1.5e-5,
// 47.25) and 2 mm noise (/usr/bin/python3 with numpy 1.24, seed 74).
const double kSite[12][6] = {
    {5500631.005229502, 500210.03758192353, 251.66335211385376, -3917733.1028480083, 3891677.9064935292, 428.92577668086244},
    {5500033.1535202907, 500858.49289907777, 243.57077399733541, -3917845.5561186615, 3890803.096572977, 420.81282544185649},
    {5500282.2466231417, 500520.29424770636, 151.41285504288811, -3917746.5976937436, 3891211.3084614249, 328.66640679475108},
    {5500270.7183010019, 499135.78285504633, 345.15392064850568, -3916678.5792562398, 3892092.4330963693, 522.42455186320501},
    {5500103.7409436246, 499374.56070225325, 277.71245689173321, -3916754.1628298135, 3891811.0373012256, 454.97063200479005},
    {5500039.2555190474, 500722.56059729622, 180.02413540593764, -3917745.3483209414, 3890895.1472791573, 357.26237838495445},
    {5499206.3562476458, 499281.82762112108, 122.46713577350062, -3916106.2810302363, 3891183.1965831439, 299.71226726537498},
    {5500397.400826578, 499464.97635009512, 385.16396745674376, -3917012.1840649182, 3891977.8791666362, 562.43202783215679},
    {5500750.3967443388, 499563.08655622206, 376.63295332463753, -3917314.24907004, 3892185.2242911565, 553.91146694490271},
    {5500444.8977578273, 499740.35034488438, 257.49216453644141, -3917253.6711200611, 3891837.2525475374, 434.75918172521381},
    {5500023.1935752658, 499804.14700633055, 260.08767603221509, -3917031.4697082066, 3891473.1935297069, 437.3431936665018},
    {5500739.2299367888, 499901.49966372637, 393.90736705644792, -3917566.3105897289, 3891959.1423548423, 571.17962530991178},
};

TEST(LocalizationSolve, NoisySiteEqualsNumpyLstsq) {
    std::vector<TLocPlanePair> plane;
    std::vector<TLocHeightPair> height;
    for (const auto& r : kSite) {
        plane.push_back({r[0], r[1], r[3], r[4]});
        height.push_back({r[0], r[1], r[2], r[5]});
    }
    TLocPlaneParams p;
    ASSERT_TRUE(SolveSimilarity(plane, p));
    // numpy.linalg.lstsq of the rows [1, 0, N, -E], [0, 1, E, N] with both
    // sides centred on their means (the offsets carried back); exact rational
    // normal equations (python3 fractions) agree to 1e-9 m, while lstsq of the
    // uncentred rows loses 0.3 mm at N = 5.5e6.
    EXPECT_NEAR(p.NorthOffset, 1241.4059354718775, 1e-6);
    EXPECT_NEAR(p.EastOffset, -568.800798129756, 1e-6);
    EXPECT_NEAR(p.Rotation, 2.268928780241136, 1e-9);
    EXPECT_NEAR(p.ScaleDifference, 1.3014951280920783e-05, 1e-9);
    TLocVerticalParams v;
    ASSERT_TRUE(SolveHeightPlane(height, v));
    // numpy.linalg.lstsq of the rows [N - mean N, E - mean E, 1] against U - H.
    // Slopes to 1e-11: 1e-8 m across the site.
    EXPECT_NEAR(v.InclinationN, 2.4179386966979703e-05, 1e-11);
    EXPECT_NEAR(v.InclinationE, -1.4300307870363313e-05, 1e-11);
    EXPECT_NEAR(v.VerticalOffset, 51.415241677602523, 1e-6);
}

TEST(LocalizationSolve, ExactDataGiveTheParametersBack) {
    const double th = 130 * kDeg, k = 1 + 12e-6, n0 = 1234.5, e0 = -567.8;
    std::vector<TLocPlanePair> plane;
    std::vector<TLocHeightPair> height;
    for (const auto& r : kSite) {
        const double n = r[0], e = r[1];
        plane.push_back({n, e, n0 + k * (std::cos(th) * n - std::sin(th) * e), e0 + k * (std::sin(th) * n + std::cos(th) * e)});
        height.push_back({n, e, r[2], r[2] + 2.5e-5 * n - 1.5e-5 * e + 47.25});
    }
    TLocPlaneParams p;
    ASSERT_TRUE(SolveSimilarity(plane, p));
    EXPECT_NEAR(p.Rotation, th, 1e-9);  // beyond a right angle: not folded into +-90 deg
    EXPECT_NEAR(p.ScaleDifference, 12e-6, 1e-9);
    // The offsets stand 5.5e6 m from the points, where a double has 1e-9 m steps.
    EXPECT_NEAR(p.NorthOffset, n0, 1e-6);
    EXPECT_NEAR(p.EastOffset, e0, 1e-6);
    TLocVerticalParams v;
    ASSERT_TRUE(SolveHeightPlane(height, v));
    EXPECT_NEAR(v.InclinationN, 2.5e-5, 1e-12);
    EXPECT_NEAR(v.InclinationE, -1.5e-5, 1e-12);
    EXPECT_NEAR(v.VerticalOffset, 47.25, 1e-6);
}

TEST(LocalizationSolve, TwoPointsAreExactOneIsRefused) {
    // Two points: a similarity through both, whatever their rotation.
    std::vector<TLocPlanePair> two = {{1000, 2000, 5000, 7000}, {1100, 2050, 4900, 7100}};
    TLocPlaneParams p;
    ASSERT_TRUE(SolveSimilarity(two, p));
    for (const auto& q : two) {
        const double k = 1 + p.ScaleDifference, c = std::cos(p.Rotation), s = std::sin(p.Rotation);
        EXPECT_NEAR(p.NorthOffset + k * (c * q.N - s * q.E), q.LocalN, 1e-9);
        EXPECT_NEAR(p.EastOffset + k * (s * q.N + c * q.E), q.LocalE, 1e-9);
    }
    EXPECT_GT(std::fabs(p.Rotation), 90 * kDeg);  // (100, 50) turned to (-100, 100)
    std::vector<TLocPlanePair> one = {two[0]};
    EXPECT_FALSE(SolveSimilarity(one, p));
    EXPECT_EQ(p.NorthOffset, 0);
    EXPECT_EQ(p.Rotation, 0);
    // Three heights on one line cannot carry an inclined plane.
    std::vector<TLocHeightPair> line = {{0, 0, 0, 1}, {10, 10, 0, 2}, {20, 20, 0, 3}};
    TLocVerticalParams v;
    EXPECT_FALSE(SolveHeightPlane(line, v));
}

// A height plane needs three points that span the plane. The eigenvalue
// ratio of the centred (N, E) scatter (numpy.linalg.eigvalsh) is 4e-17 for
// the two points and 1.8e-15 for the four on one 3.6 km line (0.1 mm off it),
// where numpy.linalg.lstsq still returns tangents of -242 and 182: both are
// refused with a zero result.
TEST(LocalizationSolve, HeightPlaneNeedsThreePointsOffOneLine) {
    const std::vector<std::vector<TLocHeightPair>> cases = {
        {{5335465.7869, 688448.3688, 505.4870, 508.9349}, {5337450.6041, 693484.9333, 524.5076, 527.9348}},
        {{5335465.7869, 688448.3688, 505.4870, 508.9349},
         {5336185.7868, 689408.3689, 512.1000, 515.6100},
         {5336905.7869, 690368.3688, 520.3000, 523.7700},
         {5337625.7868, 691328.3688, 524.5076, 527.9348}},
    };
    for (const auto& pairs : cases) {
        TLocVerticalParams v;
        v.VerticalOffset = 1;
        EXPECT_FALSE(SolveHeightPlane(pairs, v)) << pairs.size() << " points";
        EXPECT_EQ(v.VerticalOffset, 0);
        EXPECT_EQ(v.InclinationN, 0);
        EXPECT_EQ(v.InclinationE, 0);
    }
}

// Whether height points carry an inclined plane over where it is used.
// The factors are the plane's formal height sigma in sigmas of one point,
// sqrt(p' (A'A)^-1 p) with rows A = [1, N, E] (numpy.linalg.inv): 121.66
// at (5000, 5000) for the 100 m triangle; 2795 at 1 km off the middle of
// four points alternately 0.2 m off a 3.6 km line, where a centimetre of
// height noise tilts the plane 28 m.
TEST(LocalizationSolve, HeightPlaneGeometryOverItsExtent) {
    using P = std::array<double, 2>;
    const double c = std::cos(35 * kDeg), s = std::sin(35 * kDeg);
    std::vector<P> line;
    for (int i = 0; i < 4; ++i) {
        const double along = 1200.0 * i, off = i % 2 ? -0.2 : 0.2;
        line.push_back({5336000 + c * along - s * off, 689000 + s * along + c * off});
    }
    std::vector<P> corridor;
    for (int i = 0; i < 10; ++i) corridor.push_back({1000.0 * i, i % 2 ? 100.0 : -100.0});
    const std::vector<P> triangle = {{0, 0}, {100, 0}, {0, 100}};
    const std::vector<P> square = {{0, 0}, {1000, 0}, {0, 1000}, {1000, 1000}};
    struct Case {
        const char* name;
        std::vector<P> points, extent;
        const char* refusal;  // empty: accepted
    } cases[] = {
        {"line 0.2 m off", line, {}, "the height points lie nearly on one line"},
        {"two points", {{0, 0}, {10, 10}}, {}, "an inclined plane needs 3 height points, there are 2"},
        {"triangle far from the rows", triangle, {{5000, 5000}}, "at its edge the plane's height is 122 times less certain"},
        {"triangle over itself", triangle, {}, ""},
        {"corridor 10 km by 200 m", corridor, {}, ""},
        {"square over twice its size", square, {{-500, -500}, {1500, 1500}}, ""},
    };
    for (const Case& k : cases) {
        const std::string why = HeightPlaneGeometry(k.points, k.extent);
        if (!*k.refusal) {
            EXPECT_EQ(why, "") << k.name;
        } else {
            EXPECT_NE(why.find(k.refusal), std::string::npos) << k.name << ": " << why;
        }
        // The solver refuses with the same words and a zero result.
        std::vector<TLocHeightPair> pairs;
        for (const P& p : k.points) pairs.push_back({p[0], p[1], 100, 101 + 1e-5 * p[0]});
        TLocVerticalParams v;
        std::string said;
        EXPECT_EQ(SolveHeightPlane(pairs, v, k.extent, &said), !*k.refusal) << k.name;
        EXPECT_EQ(said, why) << k.name;
        if (*k.refusal) EXPECT_EQ(v.InclinationE, 0) << k.name;
    }
}

// Base X, Y, Z, vector dX, dY, dZ, and east, north, up of
// CartConvert -l (GeographicLib 2.1) at the base's geodetic position.
const double kVectors[20][9] = {
    {11002.771348, 1940.085451, 6358527.134382, -18852.439665, -14082.956617, 17128.440919, -10595.313069758, 21041.371249238,
     17091.742849108},
    {-4646013.435023, 2554167.500054, -3538830.683597, 4875.343712, -5240.275051, 455.600872, 2243.373286693, -3412.737687234,
     -5895.551615372},
    {895067.240130, -5581121.736419, 2945644.681660, 11521.583780, 6814.423364, 495.292540, 12455.283529990, 2716.913682482,
     -4112.525442237},
    {3594932.409109, 1145014.969674, 5128972.484815, -11819.621547, 2149.214515, -655.012123, 5634.937588947, 8180.274398289,
     -6788.387626265},
    {4855027.719696, 3149797.770631, -2673659.836309, 12088.107351, 14693.342074, -14849.613151, 5747.351776908, -5815.383900225,
     22708.520625807},
    {1077472.152070, -6256019.681627, -618000.990867, 15837.772330, -2802.052318, -14092.348001, 15132.379623436,
     -13493.597907202, 6798.139760403},
    {-1644242.451422, -5310957.376587, 3120842.637036, -11314.069704, -18677.012505, -11969.241834, -5284.318392895,
     -20844.556147281, 12557.156429904},
    {5618937.998942, -1111872.537725, -2802431.833926, 7894.443550, -6427.173570, -19324.911396, -4772.485929280,
     -13362.839549170, 16605.447803786},
    {-3403974.259383, 76241.530192, -5376823.337921, 7641.596653, -17813.277544, -18637.988842, 17637.699078957, -16727.903939566,
     11496.533622361},
    {2820212.998495, 1737551.971506, 5433267.211250, -7304.934468, -16430.509823, -13093.215956, -10156.916253224, 5909.532158863,
     -18885.722294482},
    {-542363.025499, 865105.613469, -6276158.069393, -14911.883357, 9569.874962, -12173.886802, 7550.977239202, 13881.633020688,
     14575.091743141},
    {1396246.499783, 993036.968171, -6125881.392379, -18922.263545, 12205.439596, -12393.199331, 20913.387570964,
     -11358.839420217, 9706.863056024},
    {-2256721.160992, -255777.718201, -5940988.076187, 9084.469760, -272.841960, 14116.799778, 1294.193442950, -3398.603549730,
     -16390.870226182},
    {1700354.225043, -3916941.106243, -4722932.483190, 19132.045492, 17640.239786, -6372.552965, 24574.155738528,
     -10628.857681370, -980.260085403},
    {2464090.493409, -5761628.761191, -1196366.225430, -18399.475897, -17302.442676, -3838.496501, -23720.970962113,
     -2132.380494132, 9242.174055461},
    {-2618094.623143, 3840719.404520, -4356084.750483, 1831.759301, 6459.020573, 7691.164268, -5151.611691189, 8548.767236420,
     -2146.572248342},
    {-3856335.440774, 1889121.208469, 4700723.972059, 5045.206310, -14255.142275, -2274.762349, 10582.103253033, 6470.907260467,
     -8943.387596656},
    {-3330870.779976, 2593833.339265, 4767987.767616, -18583.671837, -5623.516943, -13477.726703, 15854.822662838,
     -17316.393354046, -2719.014228012},
    {-358596.609474, -456440.866041, 6331071.305417, -5711.211489, -17564.531884, 14815.396682, 6360.082143402, -15924.986966711,
     16326.997306927},
    {-3151838.938438, -4949181.343305, 2495781.866949, -16853.209655, 4439.191494, -10733.470876, -16599.896738954,
     -11956.554658048, 654.769277644},
};

TEST(VectorGeometry, LocalComponentsEqualCartConvert) {
    for (const auto& r : kVectors) {
        double e = 0, n = 0, u = 0;
        VectorToNEU(r[0], r[1], r[2], r[3], r[4], r[5], e, n, u);
        EXPECT_NEAR(e, r[6], 1e-6) << r[0];
        EXPECT_NEAR(n, r[7], 1e-6) << r[0];
        EXPECT_NEAR(u, r[8], 1e-6) << r[0];
        const TLocVec3 rec = VectorToNEURecord({r[0], r[1], r[2]}, {r[3], r[4], r[5]});
        EXPECT_NEAR(rec[0], r[7], 1e-6);
        EXPECT_NEAR(rec[1], r[6], 1e-6);
        const double az = VectorAzimuth({r[0], r[1], r[2]}, {r[3], r[4], r[5]});
        double expected = std::atan2(r[6], r[7]) / kDeg;
        if (expected < 0) expected += 360;
        EXPECT_NEAR(az, expected, 1e-9);
    }
}

TEST(VectorGeometry, AzimuthAndElevationCases) {
    // A point on the equator at longitude 0: east is +Y, north +Z, up +X.
    const TLocVec3 p{6378137, 0, 0};
    struct Case {
        TLocVec3 v;
        double azimuth, elevation;
    } cases[] = {
        {{0, 0, 100}, 0, 0},       // due north
        {{0, -100, 0}, 270, 0},    // due west
        {{0, 100, 0}, 90, 0},      // due east
        {{0, 0, -100}, 180, 0},    // due south
        {{100, 0, 0}, 0, 90},      // along the vertical
        {{-100, 0, 100}, 0, -45},  // north and down
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(VectorAzimuth(p, c.v), c.azimuth, 1e-9) << c.v[0] << " " << c.v[1] << " " << c.v[2];
        EXPECT_NEAR(VectorElevationAngle(p, c.v), c.elevation, 1e-9);
    }
    // On the polar axis the frame is that of latitude 90, longitude 0.
    double e = 0, n = 0, u = 0;
    VectorToNEU(0, 0, 6356752.314245, 0, 100, 0, e, n, u);
    EXPECT_NEAR(e, 100, 1e-9);
}

// Latitude, longitude and northing, easting of cs2cs +proj=tmerc +lon_0=9
// +k=0.9996 +x_0=500000 +ellps=WGS84 (PROJ 9.1.1), +y_0=10000000 south of
// the equator.
const double kTm[14][4] = {
    {0.0000000000, 9.0000000000, 0.000000, 500000.000000},
    {45.0000000000, 12.5000000000, 4988911.838572, 775853.729012},
    {-45.0000000000, 5.5000000000, 5011088.161428, 224146.270988},
    {-10.7713852141, 5.8169263573, 8807489.589755, 151835.859602},
    {-62.9301319446, 12.4942328055, 3017377.623036, 677350.248893},
    {24.5935211803, 7.1415714117, 2721210.488516, 311832.531640},
    {-6.9326049274, 12.3193033528, 9232417.634282, 866873.446124},
    {60.1632531757, 11.4096172633, 6672032.221362, 633720.232219},
    {-13.1013236715, 8.9511611311, 8551658.719415, 494706.002732},
    {28.1199560155, 5.9256189907, 3114312.136577, 197973.394960},
    {10.5614369535, 7.4001612317, 1167936.025268, 324952.837595},
    {57.5494201336, 5.9495010612, 6382649.492399, 317464.681118},
    {28.4813222881, 11.5906195163, 3153258.251086, 753622.933855},
    {-37.0388138517, 11.7681376759, 5897237.862198, 746199.266486},
};

TEST(VectorGeometry, TransverseMercatorEqualsCs2cs) {
    TLocTMProjection p;
    p.CentralMeridian = 9;
    for (const auto& r : kTm) {
        double n = 0, e = 0;
        ProjectTransverseMercator(p, r[0], r[1], n, e);
        EXPECT_NEAR(n, r[2], 1e-3) << r[0] << " " << r[1];
        EXPECT_NEAR(e, r[3], 1e-3) << r[0] << " " << r[1];
    }
    double de = 1, dn = 1, dh = 1;
    VectorToCoordSys(p, {4223076.622486, 668869.627300, 4716876.330115}, {0, 0, 0}, de, dn, dh);
    EXPECT_EQ(de, 0);
    EXPECT_EQ(dn, 0);
    EXPECT_EQ(dh, 0);
}

TEST(VectorGeometry, CovarianceRotationEqualsNumpy) {
    // Latitude, longitude, variances, covariances XY XZ YZ, and the sigmas and
    // correlations of numpy's R C R^T.
    struct Case {
        double lat, lon;
        std::array<double, 3> var, cov, sigma, rho;
    } cases[] = {
        {48.2,
         16.37,
         {4e-06, 9e-06, 2.5e-05},
         {1e-06, -2e-06, 3e-06},
         {0.00283936716028373, 0.00386232680015911, 0.00387561941086519},
         {0.0601160984948836, 0.366021822175138, 0.673939598636902}},
        {-33.9,
         151.2,
         {0.0001, 0.0004, 0.0009},
         {5e-05, -0.0001, 0.0002},
         {0.0193026012630928, 0.0288098220492791, 0.0140500440556932},
         {-0.289834266668047, -0.0442535323184714, -0.711853876822456}},
        {89,
         -120,
         {2e-05, 2e-05, 8e-05},
         {0, 0, 1e-05},
         {0.00447213595499958, 0.00450782804648355, 0.00892633666759978},
         {-0.00432855543316069, -0.125232079898536, 0.241112111032944}},
    };
    for (const auto& c : cases) {
        const TLocPrecision p = CovarianceXYZToNEU(c.var, c.cov, c.lat, c.lon);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(p.Sigma[i], c.sigma[i], 1e-12) << c.lat;
            EXPECT_NEAR(p.Correlation[i], c.rho[i], 1e-9) << c.lat;
        }
        // The sigma form gives the same, and the way back restores the input.
        TLocPrecision xyz;
        for (size_t i = 0; i < 3; ++i) xyz.Sigma[i] = std::sqrt(c.var[i]);
        xyz.Correlation = {c.cov[0] / (xyz.Sigma[0] * xyz.Sigma[1]), c.cov[1] / (xyz.Sigma[0] * xyz.Sigma[2]),
                           c.cov[2] / (xyz.Sigma[1] * xyz.Sigma[2])};
        const TLocPrecision neu = SigmasXYZToNEU(xyz, c.lat, c.lon);
        TLocPrecision back;
        SigmasNEUToXYZ(neu, c.lat, c.lon, back);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(neu.Sigma[i], c.sigma[i], 1e-12);
            EXPECT_NEAR(back.Sigma[i], xyz.Sigma[i], 1e-12);
            EXPECT_NEAR(back.Correlation[i], xyz.Correlation[i], 1e-9);
        }
    }
    const TLocPrecision zero = CovarianceXYZToNEU({0, 0, 0}, {0, 0, 0}, 45, 10);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(zero.Sigma[i], 0);
        EXPECT_EQ(zero.Correlation[i], 0);
    }
}

}  // namespace
}  // namespace qvx
