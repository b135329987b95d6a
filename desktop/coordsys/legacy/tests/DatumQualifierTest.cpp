/*
 * Checks the least-squares datum fit of TQVX_DatumQualifier, both on X, Y, Z pairs and on geodetic
 * targets, against results obtained outside it. Most tests take WGS 84 points with matching local
 * points, call the fit with flags for translation, rotation and scale, and then look at the
 * returned parameters, at the points carried through FromWGS84, and at the rms passed back by
 * reference. Fixed pairs cover small and large rotations, a bare translation, the rms divisor, the
 * pair limit and unsolvable systems. The last test generates noisy networks, writes them to a text
 * file, has a Python script solve them, and compares set by set in file order.
 */
#include "coordsys/legacy/DatumQualifier.h"

#include "core/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qvx {
namespace {

// One arc-second in radians, since 180 degrees hold 648,000 seconds; 1.2 seconds come to about
// 5.8e-6 radian.
constexpr double kSec = M_PI / 648000.0;

// Earth-centred X, Y, Z in metres. Six points give 18 equations for seven unknowns, so the fit is
// overdetermined.
const std::vector<Vec3> kWgs = {
    {3512345.678, 1234567.891, 5234567.123}, {3498765.432, 1301234.567, 5236543.210}, {3601234.111, 1198765.222, 5172345.333},
    {3455678.444, 1250000.555, 5275432.666}, {3550000.777, 1350000.888, 5190000.999}, {3580000.123, 1100000.456, 5200000.789},
};
// cct -d 6 -I +proj=helmert +exact +convention=coordinate_frame +x=-24.5
//   +y=123.4 +z=87.6 +rx=1.2 +ry=-0.8 +rz=2.1 +s=3.4 on the points above.
const std::vector<Vec3> kLocal = {
    {3512325.365920, 1234445.600501, 5234482.530259}, {3498744.479692, 1301111.900073, 5236458.945715},
    {3601214.102531, 1198644.320198, 5172261.088283}, {3455658.008974, 1249877.397353, 5275347.804311},
    {3549979.334511, 1349878.847664, 5189917.375386}, {3579981.084995, 1099879.512928, 5199915.793312},
};

// The expected signs are those of the step from local to WGS 84, while the fit receives its pairs
// the other way round, WGS 84 first. Scale is held as a factor, so 3.4 ppm reads 1.0000034. At the
// Earth's radius 1e-9 in rotation or scale moves a point by about 6 mm.
void ExpectKnownParameters(const TQVX_Datum& d) {
    EXPECT_NEAR(d.Shift[0], -24.5, 1e-3);
    EXPECT_NEAR(d.Shift[1], 123.4, 1e-3);
    EXPECT_NEAR(d.Shift[2], 87.6, 1e-3);
    EXPECT_NEAR(d.RotationRad[0], 1.2 * kSec, 1e-9);
    EXPECT_NEAR(d.RotationRad[1], -0.8 * kSec, 1e-9);
    EXPECT_NEAR(d.RotationRad[2], 2.1 * kSec, 1e-9);
    EXPECT_NEAR(static_cast<double>(d.Scale), 1 + 3.4e-6, 1e-9);
}

constexpr int kSeven = kFitTranslation | kFitRotation | kFitScale;

TEST(DatumQualifier, SevenParametersComeBackFromCctPairs) {
    TQVX_DatumQualifier q;
    double rms = -1;
    auto d = q.FitDatum(kWgs, kLocal, kSeven, rms);
    ASSERT_TRUE(d);
    ExpectKnownParameters(*d);
    EXPECT_LT(rms, 1e-3);
    // The fitted datum maps the sources onto the targets.
    for (size_t i = 0; i < kWgs.size(); ++i) {
        const Vec3 c = d->FromWGS84(kWgs[i]);
        for (size_t r = 0; r < 3; ++r) EXPECT_NEAR(c[r], kLocal[i][r], 1e-3);
    }
}

// Rotations of 1,000 to 2,000 seconds and 300 ppm are far from the linear
// start: the passes go on until the parameters stop changing.
// cct -d 6 -I +proj=helmert +exact +convention=coordinate_frame +x=-24.5
//   +y=123.4 +z=87.6 +rx=1500 +ry=-1000 +rz=2000 +s=300 on kWgs.
TEST(DatumQualifier, LargeRotationsConvergeOntoCctPairs) {
    const std::vector<Vec3> local = {
        {3473775.101350, 1229851.502778, 5258895.329208}, {3459543.941766, 1296347.792354, 5261285.485230},
        {3563280.261230, 1195372.991657, 5196873.033160}, {3416780.539296, 1244434.047174, 5299579.898861},
        {3510513.788713, 1345929.096040, 5215363.144559}, {3542877.188890, 1096238.941036, 5223701.394869},
    };
    TQVX_DatumQualifier q;
    double rms = -1;
    auto d = q.FitDatum(kWgs, local, kSeven, rms);
    ASSERT_TRUE(d);
    EXPECT_NEAR(d->RotationRad[0], 1500 * kSec, 1e-10);
    EXPECT_NEAR(d->RotationRad[1], -1000 * kSec, 1e-10);
    EXPECT_NEAR(d->RotationRad[2], 2000 * kSec, 1e-10);
    EXPECT_NEAR(static_cast<double>(d->Scale), 1 + 300e-6, 1e-10);
    EXPECT_NEAR(d->Shift[0], -24.5, 1e-4);
    EXPECT_NEAR(d->Shift[1], 123.4, 1e-4);
    EXPECT_NEAR(d->Shift[2], 87.6, 1e-4);
    // cct prints micrometres: the fit lands on them within a few.
    for (size_t i = 0; i < kWgs.size(); ++i) {
        const Vec3 c = d->FromWGS84(kWgs[i]);
        for (size_t r = 0; r < 3; ++r) EXPECT_NEAR(c[r], local[i][r], 5e-6) << "point " << i << " axis " << r;
    }
    EXPECT_LT(rms, 5e-6);
}

TEST(DatumQualifier, GeodeticVariantOnTargetsOfAnotherEllipsoid) {
    // The targets as latitude and longitude on Bessel 1841, as the
    // local-datum window hands them after turning its X, Y, Z lists.
    TQVX_Datum start;
    start.Ellipsoid.A = 6377397.155;
    start.Ellipsoid.InvF = 299.1528128;
    const auto targets = GeodeticRadOf(kLocal, start.Ellipsoid);
    // Guards the unit: these points lie near 55 degrees north, about 0.95 radian, so a latitude
    // returned in degrees would fail here before it could spoil the fit.
    ASSERT_LT(std::fabs(targets[0].lat), M_PI / 2);
    TQVX_DatumQualifier q;
    double rms = -1;
    auto d = q.FitDatumGeodetic(start, kWgs, targets, kSeven, false, rms);
    ASSERT_TRUE(d);
    ExpectKnownParameters(*d);
    EXPECT_LT(rms, 1e-3);
    // The ellipsoid of the start datum must come through the fit unchanged, because the targets'
    // latitudes and longitudes have a meaning only on it.
    EXPECT_EQ(d->Ellipsoid.A, 6377397.155);
}

TEST(DatumQualifier, TranslationAloneIsTheConstantVector) {
    std::vector<Vec3> local;
    // FromWGS84 subtracts the shift, so targets moved by -10, +20 and -30 m must give a shift of
    // +10, -20 and +30 m.
    for (const auto& p : kWgs) local.push_back({p[0] - 10, p[1] + 20, p[2] - 30});
    TQVX_DatumQualifier q;
    // -1 lies outside the tolerance around zero used below, so that check also proves that the fit
    // wrote the value.
    double rms = -1;
    auto d = q.FitDatum(kWgs, local, kFitTranslation, rms);
    ASSERT_TRUE(d);
    EXPECT_NEAR(d->Shift[0], 10, 1e-9);
    EXPECT_NEAR(d->Shift[1], -20, 1e-9);
    EXPECT_NEAR(d->Shift[2], 30, 1e-9);
    // Compared exactly: parameters whose flag was not passed must stay at identity, not merely
    // come out small.
    EXPECT_EQ(d->RotationRad, (Vec3{0, 0, 0}));
    EXPECT_EQ(d->Scale, 1.0L);
    EXPECT_NEAR(rms, 0, 1e-9);
    EXPECT_FALSE(q.FitDatum(kWgs, local, 0, rms));  // no kind: no datum
}

TEST(DatumQualifier, RmsOfThreePairsDividesByEight) {
    std::vector<Vec3> s(kWgs.begin(), kWgs.begin() + 3), t(kLocal.begin(), kLocal.begin() + 3);
    // Three pairs give nine equations for seven unknowns, so these errors of decimetres cannot be
    // absorbed completely and a residual remains to be measured.
    t[0][0] += 0.3;
    t[1][2] -= 0.2;
    t[2][1] += 0.5;
    TQVX_DatumQualifier q;
    double rms = -1;
    auto d = q.FitDatum(s, t, kSeven, rms);
    ASSERT_TRUE(d);
    double sum = 0;
    for (size_t i = 0; i < 3; ++i) {
        const Vec3 c = d->FromWGS84(s[i]);
        for (size_t r = 0; r < 3; ++r) sum += (t[i][r] - c[r]) * (t[i][r] - c[r]);
    }
    // Without a clearly non-zero sum the next check would compare two values near zero and accept
    // nearly any divisor.
    EXPECT_GT(sum, 1e-4);
    // The divisor is the number of coordinates less one: 3 × 3 - 1 = 8.
    EXPECT_NEAR(rms, std::sqrt(sum / 8), 1e-12);
}

TEST(DatumQualifier, PairLimitAndSingularSystems) {
    std::vector<Vec3> s, t;
    for (int i = 0; i < 201; ++i) {
        s.push_back({6378137.0 * std::cos(i * 0.01), 6378137.0 * std::sin(i * 0.01), 1000.0 * i});
        t.push_back({s.back()[0] + 1, s.back()[1] + 2, s.back()[2] + 3});
    }
    TQVX_DatumQualifier q;
    double rms;
    try {
        q.FitDatum(s, t, kFitTranslation, rms);
        ADD_FAILURE() << "201 pairs accepted";
    } catch (const ExceptionQVX& e) {
        // The message is compared letter by letter; it ends with the number of pairs given and
        // then the limit.
        EXPECT_STREQ(e.what(), "Number of points exeeds maximum: 201 200");
    }
    EXPECT_THROW(q.FitDatumGeodetic(TQVX_Datum(), s, GeodeticRadOf(t, TQVX_Ellipsoid()), kFitTranslation, false, rms),
                 ExceptionQVX);
    // Dropping one pair leaves 200, which must be accepted: the limit itself is allowed.
    s.pop_back();
    t.pop_back();
    auto d = q.FitDatum(s, t, kFitTranslation, rms);
    ASSERT_TRUE(d);
    EXPECT_NEAR(d->Shift[0], -1, 1e-6);

    // One pair cannot give seven values: the XYZ variant raises, the geodetic
    // one gives no datum.
    const std::vector<Vec3> one(kWgs.begin(), kWgs.begin() + 1), oneT(kLocal.begin(), kLocal.begin() + 1);
    try {
        q.FitDatum(one, oneT, kSeven, rms);
        ADD_FAILURE() << "singular system solved";
    } catch (const ExceptionQVX& e) {
        EXPECT_STREQ(e.what(), "Bad conditioned matrix");
    }
    EXPECT_FALSE(q.FitDatumGeodetic(TQVX_Datum(), one, GeodeticRadOf(oneT, TQVX_Ellipsoid()), kSeven, false, rms));
}

// 120 local datums over eight control points of a 10 km network, each
// target with 3 mm of normal noise, rotations of 0.5″, 50″ and 1,500″: the
// fit converges every time and lands on the least-squares similarity that
// numpy gives in closed form (similarity_reference.py, Umeyama's SVD).
TEST(DatumQualifier, NoisyControlConvergesOntoTheClosedFormSimilarity) {
    uint32_t state = 2024;
    // The 32-bit state wraps by unsigned arithmetic, and the added 0.5 keeps results strictly
    // between 0 and 1, so the logarithm in the next lambda never receives zero. The fixed start
    // value makes the number sequence repeatable.
    const auto uniform = [&] { return ((state = state * 1664525u + 1013904223u) + 0.5) / 4294967296.0; };
    // Box-Muller: two uniform draws make one normal value with mean 0 and deviation 1.
    const auto normal = [&] { return std::sqrt(-2 * std::log(uniform())) * std::cos(2 * M_PI * uniform()); };
    struct Run {
        std::vector<Vec3> s, t, fit;
        double rms = -1, ssq = -1;
        std::string what;
    };
    std::vector<Run> runs;
    int converged = 0;
    for (const double rotationSec : {0.5, 50.0, 1500.0})
        for (int seed = 0; seed < 40; ++seed) {
            TQVX_Datum truth;
            truth.Shift = {-30 + 60 * uniform(), -30 + 60 * uniform(), -30 + 60 * uniform()};
            truth.SetRotations(rotationSec * (2 * uniform() - 1), rotationSec * (2 * uniform() - 1),
                               rotationSec * (2 * uniform() - 1));
            truth.SetScalePpm(20 * uniform() - 10);
            Run run;
            run.what = "rotations up to " + std::to_string(rotationSec) + "\", run " + std::to_string(seed);
            const double lat = (47 + 2 * uniform()) * M_PI / 180, lon = (9 + 4 * uniform()) * M_PI / 180;
            for (int i = 0; i < 8; ++i) {
                // About the centre, 10 km across, heights of a few hundred metres.
                const double n = 10000 * (uniform() - 0.5), e = 10000 * (uniform() - 0.5), h = 300 + 500 * uniform();
                // Metres become angles on a sphere of 6,371 km; the east offset is also divided by
                // the cosine of the latitude because parallels shrink towards the pole. A sphere
                // is enough, as the fit sees only X, Y, Z.
                const double la = lat + n / 6371000, lo = lon + e / (6371000 * std::cos(lat)), r = 6371000 + h;
                run.s.push_back({r * std::cos(la) * std::cos(lo), r * std::cos(la) * std::sin(lo), r * std::sin(la)});
                Vec3 local = truth.FromWGS84(run.s.back());
                for (double& c : local) c += 0.003 * normal();
                run.t.push_back(local);
            }
            TQVX_DatumQualifier q;
            try {
                auto d = q.FitDatum(run.s, run.t, kSeven, run.rms);
                ASSERT_TRUE(d);
                // Transformed points are kept for the comparison rather than parameters: over a
                // network of 10 km, a small rotation and a shift can nearly replace each other.
                for (const Vec3& p : run.s) run.fit.push_back(d->FromWGS84(p));
                ++converged;
            } catch (const ExceptionQVX& e) {
                ADD_FAILURE() << e.what() << " (" << run.what << ")";
            }
            // A run whose fit threw is stored too, with an empty fit, so that positions in this
            // list still agree with the sets in the script's output.
            runs.push_back(std::move(run));
        }
    EXPECT_EQ(converged, static_cast<int>(runs.size()));
    // One run of the numpy script over every set.
    const std::string file = ::testing::TempDir() + "similarity_pairs.txt";
    {
        std::ofstream out(file);
        // Seventeen significant digits let a double survive the trip through text unchanged.
        out.precision(17);
        for (const Run& r : runs) {
            for (size_t i = 0; i < r.s.size(); ++i)
                out << r.s[i][0] << " " << r.s[i][1] << " " << r.s[i][2] << " " << r.t[i][0] << " " << r.t[i][1] << " "
                    << r.t[i][2] << "\n";
            out << "#\n";
        }
    }
    FILE* p = popen(("/usr/bin/python3 " + std::string(MZ_LEGACY_TESTS_DIR) + "/similarity_reference.py " + file).c_str(), "r");
    ASSERT_TRUE(p);
    // Starts with one open set. A line beginning with S ends the current set, gives its sum of
    // squares and opens the next, so a last empty set remains after the final one.
    std::vector<std::vector<Vec3>> closed(1);
    std::vector<double> ssq;
    char line[256];
    while (fgets(line, sizeof line, p)) {
        std::istringstream in(line);
        if (line[0] == 'S') {
            std::string tag;
            double v = 0;
            in >> tag >> v;
            ssq.push_back(v);
            closed.emplace_back();
            continue;
        }
        Vec3 v{};
        in >> v[0] >> v[1] >> v[2];
        closed.back().push_back(v);
    }
    pclose(p);
    // Also protects the indexing below: if the script yields nothing, the counts differ and the
    // test stops here.
    ASSERT_EQ(ssq.size(), runs.size()) << "the numpy reference ran";
    double worst = 0;
    for (size_t k = 0; k < runs.size(); ++k) {
        const Run& r = runs[k];
        if (r.fit.empty()) continue;
        ASSERT_EQ(closed[k].size(), r.fit.size());
        for (size_t i = 0; i < r.fit.size(); ++i)
            for (size_t a = 0; a < 3; ++a) worst = std::max(worst, std::fabs(r.fit[i][a] - closed[k][i][a]));
        // Eight points have 24 coordinates, and less one that makes 23, the same rule as the 8 for
        // three pairs.
        EXPECT_NEAR(r.rms, std::sqrt(ssq[k] / 23), 1e-7) << r.what;
    }
    // Micrometres: the closed form and the passes minimise the same sum.
    EXPECT_LT(worst, 2e-5);
    std::printf("%d of %zu noisy datum fits converged; largest difference to the closed form %.2e m\n", converged, runs.size(),
                worst);
}

}  // namespace
}  // namespace qvx
