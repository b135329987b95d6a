/*
 * Checks the least-squares fit between paired source and target points, its statistics, and the
 * storing of its results in a database table. Most tests fill a transformation through Filled, run
 * Compute or ComputeHorizontal on it and then read parameters and residuals from the same object.
 * The fit has to come before BlunderFlags, WriteBlunders and WriteResiduals, which work from what
 * it left there. The fitted parameters lead from target back to source, so shifts have the
 * opposite sign of the offset built into the data. Compute leaves residuals in the input unit but
 * SigmaNought in thousands of it, which is why factors of 1000 appear in the checks.
 */
#include "gisformats/Transformation.h"

#include "core/ProgramRecordset.h"

#include <gtest/gtest.h>
#include <jet/Engine.h>

#include <cmath>
#include <filesystem>
#include <numbers>

namespace qvx {
namespace {

// One control point in both systems. The position in the vector is the point's index in residuals,
// flags and bookmarks.
struct Pair {
    TVector3D source, target;
};

// Builds an input with one sigma for all axes of all points, on both sides, so the four lists have
// equal length. A sigma of 0 stands for no weighting, as ZeroSigmasGiveUnitWeights shows. Nothing
// is computed here: the caller picks Compute or ComputeHorizontal.
TQVX_Transformation Filled(const std::vector<Pair>& pairs, bool targetOnly, int level, double sigma = 0.0) {
    TQVX_Transformation t;
    for (const auto& p : pairs) {
        t.SourcePoints.push_back(p.source);
        t.TargetPoints.push_back(p.target);
        TSigma s;
        s.SX = s.SY = s.SZ = sigma;
        t.TargetSigmas.push_back(s);
        t.SourceSigmas.push_back(s);
    }
    t.TargetErrorsOnly = targetOnly;
    t.ConfidenceLevel = level;
    t.VarianceTestPassed = true;  // as the localization callers preset it
    return t;
}

// Four points give 12 equations for 7 unknowns, so even this perfect fit has redundancy and goes
// through the statistics.
const std::vector<Pair> kIdentical = {
    {{1000, 2000, 100}, {1000, 2000, 100}},
    {{1500, 2100, 101}, {1500, 2100, 101}},
    {{1200, 2600, 99}, {1200, 2600, 99}},
    {{1800, 2500, 102}, {1800, 2500, 102}},
};

TEST(TransformationFit, IdenticalSetsGiveTheIdentityInBothErrorModels) {
    for (bool targetOnly : {true, false}) {
        SCOPED_TRACE(targetOnly);
        auto t = Filled(kIdentical, targetOnly, 95);
        t.Compute();
        ASSERT_TRUE(t.Solved);
        EXPECT_NEAR(t.Scale, 1.0, 1e-12);
        EXPECT_NEAR(t.Rotation, 0.0, 1e-12);
        // The shifts get a wider tolerance than the angle, because an angle error of 1e-12 already
        // moves a coordinate of 2600 by 2.6e-9.
        EXPECT_NEAR(t.ShiftX, 0.0, 1e-8);
        EXPECT_NEAR(t.ShiftY, 0.0, 1e-8);
        EXPECT_NEAR(t.ShiftZ, 0.0, 1e-8);
        EXPECT_NEAR(t.SlopeX, 0.0, 1e-12);
        EXPECT_NEAR(t.SlopeY, 0.0, 1e-12);
        for (const auto& r : t.Residuals) {
            EXPECT_NEAR(r.X, 0.0, 1e-9);
            EXPECT_NEAR(r.Y, 0.0, 1e-9);
            EXPECT_NEAR(r.Z, 0.0, 1e-9);
        }
        // The sum of squares starts at 0.0001, so a perfect fit is not 0.
        EXPECT_NEAR(t.Rms, std::sqrt(0.0001 / 4), 1e-12);
    }
}

// Six points made with scale 1.00002 and rotation 30 degrees, targets rounded
// to millimetres; the expected values are numpy.linalg.lstsq of the same
// equations in thousands of metres.
TEST(TransformationFit, SimilarityMatchesAnOutsideLeastSquaresSolution) {
    // The heights all rise by exactly 5 from source to target, so the height plane has no slope
    // and can be checked apart from the horizontal part.
    const std::vector<Pair> pairs = {
        {{1000, 2000, 100}, {351866.063, -118767.925, 105}},     {{1500, 2100, 101}, {352349.085, -118931.325, 106}},
        {{1200, 2600, 99.5}, {352339.277, -118348.301, 104.5}},  {{1800, 2500, 102}, {352808.902, -118734.911, 107}},
        {{1100, 2300, 100.5}, {352102.670, -118558.113, 105.5}}, {{1650, 1900, 98}, {352378.989, -119179.535, 103}},
    };
    // Both entry points must find the same horizontal solution. The heights must not influence it.
    for (bool horizontalOnly : {false, true}) {
        SCOPED_TRACE(horizontalOnly);
        auto t = Filled(pairs, true, 95);
        horizontalOnly ? t.ComputeHorizontal() : t.Compute();
        ASSERT_TRUE(t.Solved);
        // The scale is near 1/1.00002, not 1.00002, because the parameters lead from target to
        // source. For the same reason ShiftX is about -350000 and ShiftZ is -5 for heights going
        // from 100 to 105.
        EXPECT_NEAR(t.Scale, 0.99998042235813, 1e-9);
        EXPECT_NEAR(t.Rotation, 0.523598486454933, 1e-9);
        EXPECT_NEAR(t.ShiftX, -350000.001254911, 1e-6);
        EXPECT_NEAR(t.ShiftY, 120000.000142074, 1e-6);
        if (!horizontalOnly) {
            EXPECT_NEAR(t.ShiftZ, -5.0, 1e-9);
            EXPECT_NEAR(t.SlopeX, 0.0, 1e-12);
        }
    }
}

// Three points give six equations for four unknowns. The stretches of 0.01 in X and 0.02 in Y
// contradict each other, so residuals remain and a changed weight would show in the result.
TEST(TransformationFit, ComputeHorizontalIgnoresSigmasAndTheErrorModel) {
    const std::vector<Pair> pairs = {{{0, 0, 0}, {10, 20, 0}}, {{100, 0, 0}, {110.01, 20, 0}}, {{0, 100, 0}, {10, 120.02, 0}}};
    auto plain = Filled(pairs, true, 95);
    plain.ComputeHorizontal();
    auto weighted = Filled(pairs, false, 95, 0.0);
    // One sigma of 50 among zeros, together with the other error model, must leave the horizontal
    // result alone.
    weighted.TargetSigmas[1].SX = 50;
    weighted.ComputeHorizontal();
    ASSERT_TRUE(plain.Solved);
    EXPECT_DOUBLE_EQ(plain.Scale, weighted.Scale);
    EXPECT_DOUBLE_EQ(plain.ShiftX, weighted.ShiftX);
    // Residuals of ComputeHorizontal stay in thousands of the input unit.
    EXPECT_LT(std::fabs(plain.Residuals[1].X), 0.01 / 1000);
}

TEST(TransformationFit, ZeroSigmasGiveUnitWeights) {
    const std::vector<Pair> pairs = {
        {{1000, 2000, 100}, {1000.004, 2000.001, 100.002}}, {{1500, 2100, 101}, {1499.998, 2100.003, 101.001}},
        {{1200, 2600, 99}, {1200.001, 2599.996, 98.997}},   {{1800, 2500, 102}, {1799.997, 2500.000, 102.003}},
        {{1300, 2200, 98}, {1300.002, 2200.002, 97.998}},
    };
    auto zero = Filled(pairs, true, 95, 0.0);
    auto equal = Filled(pairs, true, 95, 1.0);
    auto scaled = Filled(pairs, true, 95, 0.02);  // normalised to the same weights as 1.0
    zero.Compute();
    equal.Compute();
    scaled.Compute();
    // Unit weights: SigmaNought is the plain root of the residuals' squares
    // over 3n - 7, in thousands of the input unit.
    double sum = 0;
    // The residuals are in the input unit, so their squares are divided by 1000 squared to match
    // SigmaNought.
    for (const auto& r : zero.Residuals) sum += (r.X * r.X + r.Y * r.Y + r.Z * r.Z) / 1e6;
    // Five points give 15 equations, and less the 7 unknowns that leaves 8 degrees of freedom.
    EXPECT_NEAR(zero.SigmaNought, std::sqrt(sum / (3 * 5 - 7)), 1e-15);
    // Equal sigmas normalise to 1/sqrt(3): weight 3 everywhere.
    EXPECT_NEAR(equal.SigmaNought, zero.SigmaNought * std::sqrt(3.0), 1e-14);
    // Sigmas of 0.02 and 1.0 give the same statistics: only their ratio to each other counts, not
    // their size.
    EXPECT_NEAR(scaled.SigmaNought, equal.SigmaNought, 1e-14);
    // A weight common to all points scales the statistics but cannot move the solution.
    for (const auto* t : {&equal, &scaled}) {
        EXPECT_NEAR(t->ShiftX, zero.ShiftX, 1e-9);
        EXPECT_NEAR(t->Residuals[2].Y, zero.Residuals[2].Y, 1e-9);
    }
}

// 1500.0004 rounds to 1500.000 and 2599.9997 to 2600.000, so both fits work on the same numbers.
TEST(TransformationFit, CoordinatesEqualToTheMillimetreAreOneAfterRounding) {
    std::vector<Pair> a = kIdentical, b = kIdentical;
    b[1].source.X += 0.0004;
    b[2].source.Y -= 0.0003;
    auto ta = Filled(a, true, 95), tb = Filled(b, true, 95);
    ta.Compute();
    tb.Compute();
    // Exact equality is intended here: a tolerance would hide a fit that still used the unrounded
    // input.
    EXPECT_EQ(ta.Scale, tb.Scale);
    EXPECT_EQ(ta.Rms, tb.Rms);
}

TEST(TransformationFit, ThreePointsRunTheVarianceTest) {
    // Only the first target is off, by 0.3 in X. Three points leave 9 - 7 = 2 degrees of freedom,
    // just enough for a test to run and fail.
    const std::vector<Pair> pairs = {{{0, 0, 0}, {0.3, 0, 0}}, {{100, 0, 0}, {100, 0, 0}}, {{0, 100, 0}, {0, 100, 0}}};
    auto t = Filled(pairs, true, 95);
    t.Compute();
    ASSERT_TRUE(t.Solved);
    EXPECT_GT(t.SigmaNought, 0.0);  // 2 degrees of freedom: the test ran
    EXPECT_FALSE(t.VarianceTestPassed);
    // Two points fit the plane but not the inclined plane of the heights: no
    // test runs and the caller's preset stays.
    auto two = Filled({pairs[0], pairs[1]}, true, 95);
    // Set to the opposite of what Filled presets, so a Compute that wrote true without testing
    // would be noticed.
    two.VarianceTestPassed = false;
    two.Compute();
    // Two points give four horizontal equations for four unknowns, so the fit still counts as
    // solved.
    EXPECT_TRUE(two.Solved);
    EXPECT_FALSE(two.VarianceTestPassed);
    EXPECT_TRUE(two.ResidualCofactors.empty());
}

TEST(TransformationFit, NoTargetPointsDoNothingAndDegenerateSetsSolveNothing) {
    TQVX_Transformation empty;
    empty.Compute();
    EXPECT_FALSE(empty.Solved);
    EXPECT_EQ(empty.PointCount, 0);
    // One point: four unknowns from two equations.
    auto one = Filled({kIdentical[0]}, true, 95);
    one.ComputeHorizontal();
    EXPECT_FALSE(one.Solved);
    // An unsolved fit leaves the scale at 0, so Solved must be checked before the parameters are
    // used.
    EXPECT_EQ(one.Scale, 0.0);
}

// Ten points of a similarity and an inclined plane with 1 mm noise (numpy
// default_rng(7)); point 4 carries a 1 m blunder in X.
const std::vector<Pair> kBlundered = {
    {{1562.586, 2807.492, 107.757}, {7112.043, -578.859, 147.351}},
    {{1202.686, 2270.150, 108.736}, {6648.312, -1029.609, 148.401}},
    {{1004.739, 2739.106, 107.971}, {6552.197, -529.770, 147.523}},
    {{1421.141, 2272.729, 102.784}, {6862.520, -1072.504, 142.472}},
    {{1229.383, 2400.569, 105.045}, {6702.538, -907.597, 144.690}},
    {{1498.148, 2895.950, 107.927}, {7067.406, -478.941, 147.497}},
    {{1559.961, 2890.064, 102.153}, {7126.644, -497.548, 141.732}},
    {{1144.191, 2551.286, 100.439}, {6649.546, -742.470, 140.044}},
    {{1032.112, 2463.400, 104.662}, {6521.651, -805.129, 144.273}},
    {{1825.451, 2566.304, 105.141}, {7319.010, -869.414, 144.810}},
};

// The blunder must not spill over: a least-squares fit spreads one error over the residuals of its
// neighbours, and these must still be judged good at both levels.
TEST(TransformationFit, OneBlunderAmongTenPointsIsTheOnlyFlag) {
    for (int level : {95, 99}) {
        SCOPED_TRACE(level);
        auto t = Filled(kBlundered, true, level);
        t.Compute();
        ASSERT_TRUE(t.Solved);
        EXPECT_FALSE(t.VarianceTestPassed);
        const auto flags = t.BlunderFlags();
        ASSERT_EQ(flags.size(), kBlundered.size());
        for (size_t i = 0; i < flags.size(); ++i) {
            SCOPED_TRACE(i);
            // The index counts from zero, so the flagged point is the fifth pair of the list.
            EXPECT_EQ(flags[i].X, i == 4 ? TQVX_Transformation::kBlunder : TQVX_Transformation::kGood);
            EXPECT_EQ(flags[i].Y, TQVX_Transformation::kGood);
            EXPECT_EQ(flags[i].Z, TQVX_Transformation::kGood);
        }
    }
}

TEST(TransformationFit, TheConfidenceLevelChoosesTheBlunderFactor) {
    // The standardised residual of the blundered coordinate over SigmaNought
    // (in the residuals' unit) sits between 2.58 and 3.29 for a suitable
    // blunder (4 mm here): flagged at 95 %, not at 99 %.
    auto pairs = kBlundered;
    // Takes 0.996 off the 1 m blunder, which leaves 4 mm.
    pairs[4].target.X -= 0.996;
    auto probe = Filled(pairs, true, 95);
    probe.Compute();
    // Entry [4][4] of the cofactors belongs to the X residual of point 4. SigmaNought is
    // multiplied by 1000 to bring it to the unit of the residual.
    const double ratio =
        std::fabs(probe.Residuals[4].X) / std::sqrt(probe.ResidualCofactors[4][4]) / (probe.SigmaNought * 1000.0);
    // Guards the loop below: with a ratio outside this band the levels would no longer give
    // different flags and the test would prove nothing.
    ASSERT_GT(ratio, 2.58);
    ASSERT_LT(ratio, 3.29);
    for (auto [level, expected] :
         {std::pair{95, TQVX_Transformation::kBlunder}, {99, TQVX_Transformation::kGood}, {90, TQVX_Transformation::kBlunder}}) {
        auto t = Filled(pairs, true, level);
        t.Compute();
        EXPECT_EQ(t.BlunderFlags()[4].X, expected) << level;
    }
}

TEST(TransformationFit, BothErrorModelsAgreeOnAnExactSimilarity) {
    std::vector<Pair> pairs;
    const double a = std::cos(0.2), b = std::sin(0.2);
    for (auto [x, y] : {std::pair{100.0, 200.0}, {400.0, 250.0}, {150.0, 600.0}, {500.0, 550.0}}) {
        // Rotates by 0.2, shifts by 1000 and 2000 and raises the height by 2. The targets are
        // rounded to the millimetre, so the similarity is exact only to that step, and the shift
        // below is allowed 2 mm.
        pairs.push_back(
            {{x, y, 10},
             {std::round((a * x + b * y + 1000) * 1000) / 1000, std::round((-b * x + a * y + 2000) * 1000) / 1000, 12}});
    }
    auto target = Filled(pairs, true, 95), both = Filled(pairs, false, 95);
    target.Compute();
    both.Compute();
    ASSERT_TRUE(both.Solved);
    EXPECT_NEAR(both.Rotation, target.Rotation, 1e-6);
    EXPECT_NEAR(both.Scale, target.Scale, 1e-6);
    EXPECT_NEAR(both.ShiftX, -1000.0, 2e-3);
    EXPECT_NEAR(both.ShiftZ, target.ShiftZ, 1e-6);
}

TEST(TransformationFit, WritersStoreFlagsAndResidualsAndKeepTheCurrentRow) {
    // The process id keeps parallel runs out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("fit-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    {
        // The inner block ends the life of recordset, database and workspace before the folder is
        // deleted.
        dao::Workspace ws("w", "admin");
        auto db = ws.CreateDatabase((folder / "points.mdb").string());
        db->Execute(
            "CREATE TABLE Pts (Id INTEGER, BlunderX INTEGER, BlunderY INTEGER, BlunderZ INTEGER, "
            "SX DOUBLE, SY DOUBLE, SZ DOUBLE)");
        // Twelve rows for ten points: the first and the last belong to no point. Only Id is
        // filled, so the other fields start as Null.
        for (int i = 0; i < 12; ++i) db->Execute("INSERT INTO Pts (Id) VALUES (" + std::to_string(i) + ")");
        TXNV_Recordset rs(db->OpenRecordset("SELECT * FROM Pts ORDER BY Id"));
        std::vector<int64_t> marks;
        rs.MoveFirst();
        rs.MoveNext();  // row 0 is not a control point
        // Bookmark i must belong to point i, as the writers find the row of a point through it.
        for (size_t i = 0; i < kBlundered.size(); ++i, rs.MoveNext()) marks.push_back(rs.Recordset()->Bookmark());
        // Puts the cursor on a row without a point, so a writer that forgot to restore it would be
        // caught by the Id check.
        rs.MoveFirst();
        auto t = Filled(kBlundered, true, 95);
        t.Compute();
        t.WriteBlunders(rs, marks, true);
        t.WriteBlunders(rs, marks, false);
        t.WriteResiduals(rs, marks, true);
        t.WriteResiduals(rs, marks, false);
        EXPECT_EQ(rs.GetInteger("Id"), 0);
        rs.MoveNext();
        for (size_t i = 0; i < kBlundered.size(); ++i, rs.MoveNext()) {
            // A blunder is stored as 1 and a good coordinate as 2.
            EXPECT_EQ(rs.GetInteger("BlunderX"), i == 4 ? 1 : 2) << i;
            EXPECT_EQ(rs.GetInteger("BlunderY"), 2);
            EXPECT_EQ(rs.GetInteger("BlunderZ"), 2);
            EXPECT_DOUBLE_EQ(rs.GetDouble("SX"), t.Residuals[i].X);
            EXPECT_DOUBLE_EQ(rs.GetDouble("SZ"), t.Residuals[i].Z);
        }
        // After ten steps the cursor stands on row 11, which must still hold Null.
        EXPECT_EQ(rs.GetValue("BlunderX").IsNull(), true);  // the last row is untouched
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qvx
