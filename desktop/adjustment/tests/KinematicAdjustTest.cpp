// The epoch-by-epoch kinematic adjustment: candidate choice, distance
// scaling, weighted means against numpy, and the runs' storage.
#include "ManagerFixture.h"

#include "adjustment/KinematicAdjust.h"
#include "core/ProgramRecordset.h"
#include "project/ProjectProperties.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

using namespace qvx;

namespace {

// The coordinates stand in the ratio 1 : 2 : 3, so a mix-up of axes shows in the result. All three
// axes get the same sigma.
TKinematicCandidate Cand(double x, double dist, bool fixed, double s) {
    TKinematicCandidate c;
    c.X = {x, 2 * x, 3 * x};
    c.distance = dist;
    c.fixed = fixed;
    c.SX = c.SY = c.SZ = s;
    return c;
}

}  // namespace

TEST(KinematicAdjust, CandidateChoice) {
    // The three switches are passed to ChooseCandidates in the order declared here, and used holds
    // the expected choice for each candidate.
    struct Case {
        const char* name;
        std::vector<bool> fixed;
        bool priority, useFixed, useFloat;
        std::vector<bool> used;
    };
    const std::vector<Case> cases = {
        {"priority: the fixed one only", {true, false, false}, true, true, true, {true, false, false}},
        {"priority: floats when no fixed", {false, false}, true, true, true, {true, true}},
        {"priority without use-fixed and float: nothing", {true, false}, true, false, false, {false, false}},
        {"priority, use-fixed off, float on: all", {true, false}, true, false, true, {true, true}},
        {"no priority: fixed and float", {true, false}, false, true, true, {true, true}},
        {"no priority: float only", {true, false}, false, false, true, {false, true}},
    };
    for (const Case& c : cases) {
        std::vector<TKinematicCandidate> k;
        // Position, distance and sigma are the same for all, so the outcome can depend only on the
        // fixed flags and the switches.
        for (bool f : c.fixed) k.push_back(Cand(1, 100, f, 0.01));
        EXPECT_EQ(ChooseCandidates(k, c.priority, c.useFixed, c.useFloat), c.used) << c.name;
    }
}

TEST(KinematicAdjust, DistanceScalesTheSigmasBeyondOneKilometre) {
    // 4 km: sigma x sqrt(4) = 2, weight 1/4; 900 m: unscaled.
    const TKinematicEpoch e = AdjustEpoch({Cand(10, 4000, true, 0.01), Cand(20, 900, true, 0.01)}, false, true, false);
    ASSERT_EQ(e.used, 2);
    // Works out as 22.5 / 1.25 = 18, nearer to the close base than the plain mean of 15.
    EXPECT_NEAR(e.X[0], (10 * 0.25 + 20 * 1) / 1.25, 1e-12);
    EXPECT_NEAR(e.X[2], (30 * 0.25 + 60 * 1) / 1.25, 1e-12);
    // Per-axis variance of the mean 1 / (1/4e-4 + 1/1e-4) = 8e-5, three axes.
    EXPECT_NEAR(e.sigma, std::sqrt(3 * 8e-5), 1e-12);
    EXPECT_TRUE(e.fixed);
    // A lone candidate is its own mean, so its residual is exactly 0. Its sigma of zero would mean
    // dividing by zero in the weight, hence the small floor checked below.
    const TKinematicEpoch one = AdjustEpoch({Cand(5, 100, false, 0.0)}, false, false, true);
    EXPECT_EQ(one.residual, 0);
    EXPECT_DOUBLE_EQ(one.X[1], 10);
    EXPECT_NEAR(one.sigma, std::sqrt(3) * 1e-9, 1e-15) << "a zero sigma counts as 1e-9";
}

namespace {

// A rover (record set 10) processed from three bases at sites 1 to 3, about 0.9, 3 and 4 km away.
struct KinematicProject {
    managertest::Fixture f;
    TXNV_Database& db() { return *f.db.project; }
    // Builds the chain that a run follows from a result to its base: a solution belongs to a
    // vector, the vector starts at a base's record set, and that record set names the site. The
    // number of epochs can be chosen so that long runs can be tested with the same data.
    explicit KinematicProject(int epochs = 5) {
        const double base[3][3] = {{4000000, 900000, 4900000}, {4001500, 901000, 4898000}, {3999000, 897500, 4902000}};
        for (int s = 1; s <= 3; ++s) {
            db().ExecuteBound("INSERT INTO Site (SiteID, SiteName, X, Y, Z) VALUES (?, ?, ?, ?, ?)",
                              {s, "B" + std::to_string(s), base[s - 1][0], base[s - 1][1], base[s - 1][2]});
            db().ExecuteBound("INSERT INTO Recordset (RecID, FileID, Name, SiteID) VALUES (?, ?, ?, ?)",
                              {s, s, "B" + std::to_string(s), s});
            db().ExecuteBound("INSERT INTO Vector (VectorID, RecID1, RecID2) VALUES (?, ?, 10)", {s, s});
            db().ExecuteBound(
                "INSERT INTO Solution (SolutionID, VectorID, VectorType, EnableForAdjust, ProcessDateTime) VALUES (?, ?, "
                "1, TRUE, 45000)",
                {s, s});
        }
        db().Execute("INSERT INTO Recordset (RecID, FileID, Name, SiteID) VALUES (10, 4, 'Rover', 0)");
        const double rover[3] = {4000500, 900300, 4899300};
        // One transaction around all the inserts; with 131 epochs there are 393 of them.
        db().BeginTrans();
        for (int t = 0; t < epochs; ++t)
            for (int s = 1; s <= 3; ++s) {
                // Repeatable noise of -2 to 2 mm that depends only on the epoch and the base. At t
                // = 0 the three bases get 1, -1 and 2 mm. Without it the bases would agree exactly
                // and the weights would not affect the mean.
                const double n = 0.001 * ((t * 7 + s * 3) % 5 - 2);
                // Each vector is rover minus base plus noise, so base plus vector leads back to
                // nearly the same rover position. The variances differ by axis and grow with the
                // base number, so a wrong weight or a swapped axis changes the mean.
                db().ExecuteBound(
                    "INSERT INTO RTK_Results (SolutionID, GPSTime, dX, dY, dZ, sXX, sYY, sZZ, fix, Enabled) VALUES (?, ?, "
                    "?, ?, ?, ?, ?, ?, ?, TRUE)",
                    {s, dao::Currency{int64_t(1000000000) + t * 10000}, rover[0] - base[s - 1][0] + n,
                     rover[1] - base[s - 1][1] - n, rover[2] - base[s - 1][2] + 2 * n, 1e-4 * s, 2e-4 * s, 3e-4 * s,
                     s == 3 ? 2 : 1});
            }
        db().CommitTrans();
    }
    int Rows(int triangle) {
        dao::Variant v;
        db().QueryValueBound("SELECT Count(*) FROM RTK_Adjust WHERE TriangleID = ?", {triangle}, 0, v);
        return static_cast<int>(v.AsInt64());
    }
};

}  // namespace

TEST(KinematicAdjust, WeightedMeansEqualNumpyAndARunReplacesItsRows) {
    KinematicProject p;
    TQVX_AdjustKinematicParams params;
    // In kilometres, and wide enough to take in all three bases. The numpy script has no distance
    // limit, so both sides must use the same rows.
    params.MaxDist = 10;
    params.UseFloat = true;
    // A row from an imagined earlier run under the same TriangleID; the run has to remove it.
    p.db().Execute("INSERT INTO RTK_Adjust (TriangleID, GPSTime, X, Enabled) VALUES (7, 0, 1, TRUE)");
    TQVX_AdjustKinematicManager m(&p.db());
    ASSERT_EQ(m.Run(7, 10, params, true, {}), TQVX_AdjustKinematicManager::Outcome::Done) << m.Error;
    EXPECT_EQ(m.EpochsWritten, 5);
    EXPECT_EQ(p.Rows(7), 5) << "the earlier row is gone";
    // numpy over the same rows: w = 1 / (s^2 sXX) with s^2 = L / 1 km beyond 1 km.
    const std::string py =
        "/usr/bin/python3 -c \"import numpy as np,sqlite3,sys\n"
        "c=sqlite3.connect(sys.argv[1])\n"
        "q='SELECT RR.GPSTime,RR.dX,RR.dY,RR.dZ,RR.sXX,RR.sYY,RR.sZZ,S.X,S.Y,S.Z FROM RTK_Results RR JOIN Solution SO ON "
        "SO.SolutionID=RR.SolutionID JOIN Vector V ON V.VectorID=SO.VectorID JOIN Recordset R ON R.RecID=V.RecID1 JOIN "
        "Site S ON S.SiteID=R.SiteID ORDER BY RR.GPSTime'\n"
        "a=np.array(c.execute(q).fetchall(),float)\n"
        "for t in np.unique(a[:,0]):\n"
        " b=a[a[:,0]==t]; L=np.linalg.norm(b[:,1:4],axis=1); s2=np.where(L>1000,L/1000,1.0)\n"
        " w=1/(b[:,4:7]*s2[:,None]); x=(b[:,7:10]+b[:,1:4]); m=(w*x).sum(0)/w.sum(0)\n"
        " print('%.6f %.6f %.6f %.9f'%(m[0],m[1],m[2],np.sqrt((1/w.sum(0)).sum())))\n\" ";
    // The script opens the project's database file itself, so the reference values come from the
    // stored rows and not through the code under test.
    FILE* f = popen((py + p.f.db.File("p.wqa")).c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::vector<std::array<double, 4>> ref;
    char line[256];
    while (fgets(line, sizeof line, f)) {
        std::istringstream in(line);
        std::array<double, 4> r;
        // Lines that do not hold four numbers are passed over; the size check below then catches a
        // script that failed.
        if (in >> r[0] >> r[1] >> r[2] >> r[3]) ref.push_back(r);
    }
    pclose(f);
    ASSERT_EQ(ref.size(), 5u);
    auto rs = p.db().OpenRecordset("SELECT * FROM RTK_Adjust WHERE TriangleID = 7 ORDER BY GPSTime");
    for (const auto& r : ref) {
        ASSERT_FALSE(rs->Eof());
        // The tolerances match the digits the script prints: six decimals for coordinates and nine
        // for the sigma.
        EXPECT_NEAR(rs->GetDouble("X"), r[0], 1e-6);
        EXPECT_NEAR(rs->GetDouble("Y"), r[1], 1e-6);
        EXPECT_NEAR(rs->GetDouble("Z"), r[2], 1e-6);
        EXPECT_NEAR(rs->GetDouble("Sigma"), r[3], 1e-9);
        EXPECT_TRUE(rs->GetBoolean("Fixed"));
        rs->MoveNext();
    }
}

TEST(KinematicAdjust, MaxDistCancelAndFailureKeepOrLimit) {
    KinematicProject p;
    TQVX_AdjustKinematicParams params;
    params.UseFloat = true;
    TQVX_AdjustKinematicManager m(&p.db());
    // MaxDist 0: nothing written.
    ASSERT_EQ(m.Run(7, 10, params, true, {}), TQVX_AdjustKinematicManager::Outcome::Done);
    // A run that finds nothing to use still ends as Done.
    EXPECT_EQ(p.Rows(7), 0);
    // A limit of 1 km keeps the 0.9 km base only: the epoch is that base's position.
    params.MaxDist = 1;
    ASSERT_EQ(m.Run(7, 10, params, true, {}), TQVX_AdjustKinematicManager::Outcome::Done);
    EXPECT_EQ(p.Rows(7), 5);
    auto rs = p.db().OpenRecordset("SELECT * FROM RTK_Adjust WHERE TriangleID = 7");
    // With a single base there is nothing to disagree with, so the residual is exactly zero.
    EXPECT_EQ(rs->GetDouble("Residual"), 0);
    // Lets go of the recordset before the tables are changed below.
    rs.reset();
    // A vector of exactly MaxDist kilometres is not used.
    p.db().Execute("UPDATE RTK_Results SET dX = 1000, dY = 0, dZ = 0 WHERE SolutionID = 1");
    ASSERT_EQ(m.Run(7, 10, params, true, {}), TQVX_AdjustKinematicManager::Outcome::Done);
    // The first base now lies exactly at the limit and the others beyond it. The five rows of the
    // run before are cleared although no epoch replaces them.
    EXPECT_EQ(p.Rows(7), 0);
    // Cancel: the rows of the run before stay.
    params.MaxDist = 10;
    // Puts five rows back, so that the cancelled and failed runs below have something to lose.
    ASSERT_EQ(m.Run(7, 10, params, true, {}), TQVX_AdjustKinematicManager::Outcome::Done);
    ASSERT_EQ(p.Rows(7), 5);
    // The callback stops the run by returning false, and the deletion of the old rows must not
    // remain in effect.
    EXPECT_EQ(m.Run(7, 10, params, true, [](double) { return false; }), TQVX_AdjustKinematicManager::Outcome::Cancelled);
    EXPECT_EQ(p.Rows(7), 5);
    // A failure during the walk is reported with its message.
    EXPECT_EQ(m.Run(7, 10, params, true, [](double) -> bool { throw std::runtime_error("disk full"); }),
              TQVX_AdjustKinematicManager::Outcome::Failed);
    // The exception does not leave Run; its text is handed over in Error.
    EXPECT_EQ(m.Error, "disk full");
    EXPECT_EQ(p.Rows(7), 5);
}

// A rover positioned alone by kinematic PPP has no base to combine: the run
// says so and keeps what was stored; beside baseline tracks it is left out.
TEST(KinematicAdjust, ATrackOfNoBaseIsRefusedByName) {
    KinematicProject p;
    TQVX_AdjustKinematicParams params;
    params.MaxDist = 10;
    params.UseFloat = true;
    p.db().Execute("INSERT INTO Recordset (RecID, FileID, Name, SiteID, RecType) VALUES (11, 5, 'ESBC00DNK', 0, 1)");
    // VectorID 0 with a RecID of its own: this solution leads to a record set directly and has no
    // base to start from.
    p.db().Execute("INSERT INTO Solution (SolutionID, VectorID, RecID, VectorType, EnableForAdjust) VALUES (20, 0, 11, 1, TRUE)");
    p.db().Execute(
        "INSERT INTO RTK_Results (SolutionID, GPSTime, dX, dY, dZ, sXX, sYY, sZZ, fix, Enabled) VALUES "
        "(20, 100000, 3582105.3, 532589.7, 5232754.8, 0.01, 0.01, 0.01, 0, TRUE)");
    // A stored row under TriangleID 8, there to show that a refused run deletes nothing.
    p.db().Execute("INSERT INTO RTK_Adjust (TriangleID, GPSTime, X, Enabled) VALUES (8, 0, 1, TRUE)");
    TQVX_AdjustKinematicManager m(&p.db());
    EXPECT_EQ(m.Run(8, 11, params, true, {}), TQVX_AdjustKinematicManager::Outcome::Failed);
    EXPECT_NE(m.Error.find("positioned alone by kinematic PPP"), std::string::npos) << m.Error;
    EXPECT_EQ(p.Rows(8), 1) << "the earlier row stays";
    // The same track given to the rover of the three bases changes nothing of their adjustment.
    p.db().Execute("UPDATE Solution SET RecID = 10 WHERE SolutionID = 20");
    ASSERT_EQ(m.Run(7, 10, params, true, {}), TQVX_AdjustKinematicManager::Outcome::Done) << m.Error;
    EXPECT_EQ(m.EpochsWritten, 5);
}

TEST(KinematicAdjust, LongRunsStoreEveryEpochInTimeOrderAsShortOnesDo) {
    // 131 epochs: the first 128 go in by rows of many at a time, the last 3 one by one.
    TQVX_AdjustKinematicParams params;
    params.MaxDist = 10;
    params.UseFloat = true;
    // The noise depends only on epoch and base, so the first five epochs of both projects have
    // identical input. The short run stays below 128 epochs, which sets storage one by one against
    // storage in blocks.
    KinematicProject shortRun, longRun(131);
    TQVX_AdjustKinematicManager s(&shortRun.db()), l(&longRun.db());
    ASSERT_EQ(s.Run(7, 10, params, true, {}), TQVX_AdjustKinematicManager::Outcome::Done) << s.Error;
    ASSERT_EQ(l.Run(7, 10, params, true, {}), TQVX_AdjustKinematicManager::Outcome::Done) << l.Error;
    EXPECT_EQ(l.EpochsWritten, 131);
    ASSERT_EQ(longRun.Rows(7), 131);
    // Sorted by ID and not by time, so the loop sees the order in which the rows were stored.
    const char* sql =
        "SELECT GPSTime, X, Y, Z, Sigma, Residual, Fixed, RecID, Enabled FROM RTK_Adjust WHERE TriangleID = 7 "
        "ORDER BY ID";
    auto a = shortRun.db().OpenRecordset(sql);
    auto b = longRun.db().OpenRecordset(sql);
    for (int t = 0; t < 131; ++t, b->MoveNext()) {
        ASSERT_FALSE(b->Eof());
        EXPECT_EQ(b->GetValue("GPSTime").AsCurrency().ticks, int64_t(1000000000) + t * 10000) << "epoch " << t;
        // The short run has only five rows to compare; after them just the time sequence is
        // checked.
        if (t >= 5) continue;
        // The same epochs give the same rows, bit for bit.
        for (const char* c : {"GPSTime", "X", "Y", "Z", "Sigma", "Residual", "Fixed", "RecID", "Enabled"}) {
            const dao::Variant x = a->GetValue(c), y = b->GetValue(c);
            // The kinds are compared too, because AsDouble alone would hide a value stored as
            // another type.
            EXPECT_EQ(x.kind(), y.kind()) << c << " epoch " << t;
            EXPECT_EQ(x.AsDouble(), y.AsDouble()) << c << " epoch " << t;
        }
        a->MoveNext();
    }
    // Together with the check inside the loop this proves exactly 131 rows.
    EXPECT_TRUE(b->Eof());
}
