// The network adjustment against numpy's weighted least squares of the
// same Solution rows (network_reference.py), for every datum, with a
// blunder rejected, a bridge, a network without datum and an empty project.
#include "NetworkFixture.h"

#include "adjustment/NetworkAdjustment.h"
#include "adjustment/NetworkCommands.h"
#include "project/ProjectProperties.h"

#include <gtest/gtest.h>

using namespace qvx;
using nettest::Network;

namespace {

struct Stored {
    std::map<int, adj::Vec3> X, SX;
    std::map<int, adj::Vec3> v, sd;
    std::map<int, double> redundancy;
    std::map<int, int> type;
};

Stored Read(TXNV_Database& db) {
    Stored s;
    auto n = db.OpenRecordset("SELECT * FROM Node WHERE IsStop = FALSE");
    while (!n->Eof()) {
        const int id = n->GetInteger("NodeID");
        s.X[id] = {n->GetDouble("X"), n->GetDouble("Y"), n->GetDouble("Z")};
        s.SX[id] = {n->GetDouble("SX"), n->GetDouble("SY"), n->GetDouble("SZ")};
        n->MoveNext();
    }
    auto e = db.OpenRecordset("SELECT * FROM Net");
    while (!e->Eof()) {
        const int id = e->GetInteger("SolutionID");
        s.v[id] = {e->GetDouble("RX"), e->GetDouble("RY"), e->GetDouble("RZ")};
        s.sd[id] = {e->GetDouble("SX"), e->GetDouble("SY"), e->GetDouble("SZ")};
        s.redundancy[id] = e->GetDouble("Redundancy");
        s.type[id] = e->GetInteger("EdgeType");
        e->MoveNext();
    }
    return s;
}

void ExpectNear(const adj::Vec3& a, const adj::Vec3& b, double abs, const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], abs + 1e-6 * std::fabs(b[i])) << what << " component " << i;
}

void ExpectMatches(const Stored& s, const Network::Reference& r, const std::vector<int>& skip = {}) {
    ASSERT_FALSE(r.X.empty()) << "the numpy reference ran";
    for (const auto& [id, x] : r.X) {
        ASSERT_TRUE(s.X.count(id)) << "node " << id;
        ExpectNear(s.X.at(id), x, 1e-4, "X of site " + std::to_string(id));
        ExpectNear(s.SX.at(id), r.SX.at(id), 1e-7, "sigma of site " + std::to_string(id));
    }
    for (const auto& [id, v] : r.v) {
        if (std::find(skip.begin(), skip.end(), id) != skip.end()) continue;
        ASSERT_TRUE(s.v.count(id)) << "edge " << id;
        ExpectNear(s.v.at(id), v, 1e-7, "residual of solution " + std::to_string(id));
        ExpectNear(s.sd.at(id), r.sd.at(id), 1e-7, "adjusted sigma of solution " + std::to_string(id));
        EXPECT_NEAR(s.redundancy.at(id), r.redundancy.at(id), 1e-6) << "redundancy of " << id;
    }
}

double ProjectDouble(TXNV_Database& db, int projID, const char* column) {
    auto rs = db.OpenRecordsetBound("SELECT * FROM Project WHERE ProjID = ?", {projID});
    return rs->Eof() ? -1 : rs->GetDouble(column);
}

}  // namespace

struct DatumCase {
    const char* name;
    int stiffMode;
    int numpyDatum;
    bool snapped;
};

class NetworkDatum : public ::testing::TestWithParam<DatumCase> {};

TEST_P(NetworkDatum, MatchesNumpyWeightedLeastSquares) {
    const DatumCase& c = GetParam();
    Network net;
    if (c.snapped) net.SnapSiteOne();
    net.f.props.AdjustmentStiffMode = static_cast<uint8_t>(c.stiffMode);
    net.f.props.Alpha = 95;
    const Network::Reference ref = net.Numpy(c.numpyDatum);
    const TNetworkAdjustmentResult r = RunNetworkAdjustment(net.db(), net.f.props, 0);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.subNetworks, 1);
    const Stored s = Read(net.db());
    ExpectMatches(s, ref);
    double sum = 0;
    for (const auto& [id, red] : s.redundancy) sum += red;
    EXPECT_NEAR(sum, ref.dof, 1e-6);
    EXPECT_NEAR(ProjectDouble(net.db(), 1, "Mu"), ref.sigma0, 1e-9);
    for (const auto& [id, t] : s.type) EXPECT_EQ(t, kEdgeGood) << "solution " << id;
    // Every site is snapped to its node, its earlier snapping kept.
    auto site = net.db().OpenRecordset("SELECT * FROM Site WHERE SiteID = 1");
    EXPECT_EQ(site->GetInteger("SnapedObjType"), 3);
    EXPECT_EQ(site->GetInteger("SnapID"), 1);
    EXPECT_EQ(site->GetInteger("OldSnapedObjType"), c.snapped ? 1 : 0);
    EXPECT_EQ(site->GetInteger("OldSnapID"), c.snapped ? 1 : 0);
    EXPECT_NEAR(site->GetDouble("X"), s.X.at(1)[0], 1e-9);
    // A held site has no ellipse; a free one has its horizontal 1-sigma ellipse.
    if (c.stiffMode == 1) EXPECT_EQ(site->GetDouble("EllipseA"), 0);
    auto free = net.db().OpenRecordset("SELECT * FROM Site WHERE SiteID = 5");
    EXPECT_GT(free->GetDouble("EllipseB"), 0);
    EXPECT_GE(free->GetDouble("EllipseA"), free->GetDouble("EllipseB"));
    EXPECT_LE(free->GetDouble("EllipseA"), std::hypot(s.SX.at(5)[0], std::hypot(s.SX.at(5)[1], s.SX.at(5)[2])));
}

INSTANTIATE_TEST_SUITE_P(Datums, NetworkDatum,
                         ::testing::Values(DatumCase{"Inner", 0, 0, false}, DatumCase{"InnerIgnoresSnap", 0, 0, true},
                                           DatumCase{"Fixed", 1, 1, true}, DatumCase{"Weighted", 2, 2, true},
                                           DatumCase{"FixedAndWeighted", 3, 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NetworkAdjustment, InnerRedundancyOfTenVectorsOverSixSites) {
    Network net;
    net.f.props.Alpha = 95;
    const TNetworkAdjustmentResult r = RunNetworkAdjustment(net.db(), net.f.props, 0);
    ASSERT_TRUE(r.ok) << r.error;
    const Stored s = Read(net.db());
    double sum = 0;
    for (const auto& [id, red] : s.redundancy) sum += red;
    EXPECT_NEAR(sum, 15, 1e-9) << "30 observations, 18 unknowns, 3 datum defects";
    // The chi-square interval of 15 degrees of freedom at 95 %:
    // sqrt(chi2(0.025; 15) / 15) = sqrt(6.262138 / 15), sqrt(27.488393 / 15) (printed tables).
    EXPECT_NEAR(ProjectDouble(net.db(), 1, "ChiSquareLow"), std::sqrt(6.262138 / 15), 1e-6);
    EXPECT_NEAR(ProjectDouble(net.db(), 1, "ChiSquareHigh"), std::sqrt(27.488393 / 15), 1e-6);
}

TEST(NetworkAdjustment, RejectsTheBlunderAndMatchesNumpyWithoutIt) {
    // Solution 8 (sites 1 to 5) carries +0.50 m in dY; without it no vector becomes a bridge.
    Network net(nettest::kPairs, 0.5, 8);
    net.f.props.TauTest = true;
    net.f.props.AdjustmentMode = 0;
    net.f.props.AlphaTau = 95;
    net.f.props.BlundersInXYZ = true;
    const TNetworkAdjustmentResult r = RunNetworkAdjustment(net.db(), net.f.props, 0);
    ASSERT_TRUE(r.ok) << r.error;
    const Stored s = Read(net.db());
    EXPECT_EQ(s.type.at(8), kEdgeBlunder);
    for (const auto& [id, t] : s.type) {
        if (id != 8) EXPECT_EQ(t, kEdgeGood) << "solution " << id;
    }
    ExpectMatches(s, net.Numpy(0, {8}), {8});
    EXPECT_EQ(s.redundancy.at(8), 0);
    // Its residual against the adjusted points shows the blunder.
    EXPECT_NEAR(s.v.at(8)[1], -0.5, 0.01);
}

TEST(NetworkAdjustment, DownweightingAndInteractiveFlagTheBlunder) {
    for (int mode : {1, 2}) {
        Network net(nettest::kPairs, 0.5, 8);
        net.f.props.TauTest = true;
        net.f.props.AdjustmentMode = static_cast<uint8_t>(mode);
        net.f.props.AlphaTau = 95;
        net.f.props.BlundersInXYZ = false;  // judged in north, east, up
        const TNetworkAdjustmentResult r = RunNetworkAdjustment(net.db(), net.f.props, 0);
        ASSERT_TRUE(r.ok) << r.error;
        const Stored s = Read(net.db());
        EXPECT_EQ(s.type.at(8), mode == 1 ? kEdgeDownWeighted : kEdgeBlunder) << "mode " << mode;
        EXPECT_GT(s.redundancy.at(8), 0) << "the vector stays in the adjustment";
        for (const auto& [id, t] : s.type) {
            if (id != 8) EXPECT_EQ(t, kEdgeGood) << "solution " << id << " mode " << mode;
        }
    }
}

TEST(NetworkAdjustment, SiteOnOneVectorHangsOnABridge) {
    Network net;
    const adj::Vec3& t = net.truth[3];
    net.db().ExecuteBound("INSERT INTO Site (SiteID, SiteName, X, Y, Z, SnapedObjType, SnapID) VALUES (7, 'S7', ?, ?, ?, 0, 0)",
                          {t[0] + 800, t[1] - 300, t[2] + 200});
    net.db().Execute(
        "INSERT INTO Solution (SolutionID, VectorID, BegSiteID, EndSiteID, dX, dY, dZ, SX, SY, SZ, CXY, CXZ, CYZ, "
        "EnableForAdjust, VectorType) VALUES (11, 0, 3, 7, 800.003, -300.001, 199.998, 0.002, 0.002, 0.003, 0, 0, 0, "
        "TRUE, 0)");
    ASSERT_TRUE(RunNetworkAdjustment(net.db(), net.f.props, 0).ok);
    const Stored s = Read(net.db());
    EXPECT_EQ(s.type.at(11), kEdgeBridge);
    EXPECT_NEAR(s.redundancy.at(11), 0, 1e-9);
    EXPECT_NEAR(s.v.at(11)[0], 0, 1e-9);
    ExpectNear(s.X.at(7), {s.X.at(3)[0] + 800.003, s.X.at(3)[1] - 300.001, s.X.at(3)[2] + 199.998}, 1e-6, "site 7");
}

TEST(NetworkAdjustment, ErrorsWriteNothing) {
    {
        // Fixed constraints without any held point: no datum.
        Network net;
        net.db().Execute("INSERT INTO Net (SolutionID, EdgeType) VALUES (99, 4)");
        net.f.props.AdjustmentStiffMode = 1;
        const TNetworkAdjustmentResult r = RunNetworkAdjustment(net.db(), net.f.props, 0);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("Sub-network 1"), std::string::npos) << r.error;
        EXPECT_NE(r.error.find("S1"), std::string::npos) << r.error;
        dao::Variant n;
        net.db().QueryValue("SELECT Count(*) FROM Net", {}, 0, n);
        EXPECT_EQ(n.AsInt64(), 1) << "the earlier rows stay";
        net.db().QueryValue("SELECT Count(*) FROM Node", {}, 0, n);
        EXPECT_EQ(n.AsInt64(), 0);
    }
    {
        Network net;
        net.db().Execute("UPDATE Solution SET EnableForAdjust = FALSE");
        const TNetworkAdjustmentResult r = RunNetworkAdjustment(net.db(), net.f.props, 0);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "No static solution is enabled for adjustment");
    }
}

// A reference point stores covariances (m²): 5 mm, 5 mm and 15 mm with an
// X–Z correlation of 0.80 is SXZ = 0.8 × 0.005 × 0.015 = 6e-5 m². Two such
// points a few millimetres apart from what the vectors say, so that their
// weights shape the result; numpy's adjustment takes the stored matrices as
// they are.
TEST(NetworkAdjustment, WeightedDatumKeepsTheReferenceCorrelations) {
    Network net;
    const double sxz = 0.8 * 0.005 * 0.015;
    net.SnapSite(1, {0, 0, 0}, 0.005, 0.005, 0.015, 0, sxz, 0);
    net.SnapSite(6, {0.004, -0.003, 0.009}, 0.005, 0.005, 0.015, 0, sxz, 0);
    net.f.props.AdjustmentStiffMode = 2;
    net.f.props.Alpha = 95;
    const Network::Reference ref = net.Numpy(2);
    const TNetworkAdjustmentResult r = RunNetworkAdjustment(net.db(), net.f.props, 0);
    ASSERT_TRUE(r.ok) << r.error;
    ExpectMatches(Read(net.db()), ref);
    EXPECT_NEAR(ProjectDouble(net.db(), 1, "Mu"), ref.sigma0, 1e-9);
}

// A weighted datum takes the points that carry a covariance; fixed and
// weighted also holds those without one fixed. Site 1 has sigmas, site 6
// none and stands 1 cm off what the vectors say: a weighted datum would let
// it constrain nothing, so it is refused by name; fixed and weighted holds
// it fixed, as numpy does.
TEST(NetworkAdjustment, AHeldPointWithoutSigmasIsFixedOrRefused) {
    for (const int stiff : {2, 3}) {
        Network net;
        net.SnapSite(1, {0, 0, 0}, 0.005, 0.005, 0.015, 0, 0.8 * 0.005 * 0.015, 0);
        net.SnapSite(6, {0.01, -0.004, 0.006}, 0, 0, 0, 0, 0, 0);
        net.f.props.AdjustmentStiffMode = static_cast<uint8_t>(stiff);
        net.f.props.Alpha = 95;
        const Network::Reference ref = net.Numpy(3);  // from the rows as they are before the run
        const TNetworkAdjustmentResult r = RunNetworkAdjustment(net.db(), net.f.props, 0);
        if (stiff == 2) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error,
                      "Site S6 (reference point 6) is held but has no sigmas to weight it by: give it sigmas, or choose "
                      "\"Fixed and weighted\" to hold it fixed");
            dao::Variant n;
            net.db().QueryValue("SELECT Count(*) FROM Node", {}, 0, n);
            EXPECT_EQ(n.AsInt64(), 0) << "nothing written";
            continue;
        }
        ASSERT_TRUE(r.ok) << r.error;
        const Stored s = Read(net.db());
        ExpectMatches(s, ref);
        EXPECT_NEAR(ProjectDouble(net.db(), 1, "Mu"), ref.sigma0, 1e-8);
        // Held fixed: at its reference point's coordinates to the micrometre.
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(s.X.at(6)[a], net.truth[6][a] + (a == 0 ? 0.01 : a == 1 ? -0.004 : 0.006), 1e-6);
    }
}

// Input no adjustment can use is refused before anything is written, with
// the solution (or reference point) and the cause named. Solutions 1 to 5
// join S1–S2, S2–S3, S4–S5, S5–S6 and S1–S4.
TEST(NetworkAdjustment, RefusesInputItCannotUse) {
    struct Case {
        const char* sql;
        int stiffMode;
        const char* error;
    } cases[] = {
        {"UPDATE Solution SET CXY = 1.5 WHERE SolutionID = 3", 0,
         "Solution 3 (S4 to S5): the covariance of the vector is not positive definite (correlations CXY 1.5, CXZ "
         "-0.2, CYZ 0.4)"},
        {"UPDATE Solution SET CXZ = 1 WHERE SolutionID = 3", 0,
         "Solution 3 (S4 to S5): the covariance of the vector is not positive definite (correlations CXY 0.3, CXZ 1, "
         "CYZ 0.4)"},
        {"UPDATE Solution SET dY = NULL WHERE SolutionID = 4", 0, "Solution 4 (S5 to S6): dY is missing or not a number"},
        {"UPDATE Solution SET CYZ = NULL WHERE SolutionID = 4", 0, "Solution 4 (S5 to S6): CYZ is missing or not a number"},
        {"UPDATE Solution SET SX = 0 WHERE SolutionID = 2", 0, "Solution 2 (S2 to S3): SX is 0 m: a sigma must be positive"},
        {"UPDATE Solution SET SY = NULL WHERE SolutionID = 2", 0, "Solution 2 (S2 to S3): SY is missing or not a number"},
        {"UPDATE Solution SET SZ = -0.003 WHERE SolutionID = 2", 0,
         "Solution 2 (S2 to S3): SZ is -0.003 m: a sigma must be positive"},
        {"UPDATE Solution SET EndSiteID = 1 WHERE SolutionID = 5", 0,
         "Solution 5 (S1 to S1): it begins and ends at the same site"},
        {"UPDATE ReferencePoint SET SXY = 1e-4 WHERE PointID = 1", 2,
         "Reference point 1 of site S1: its covariance (SX, SY, SZ, SXY, SXZ, SYZ) is not positive definite"},
        // A coordinate stored NULL is no coordinate: never read as 0.
        {"UPDATE Site SET Y = NULL WHERE SiteID = 3", 1, "Site S3: Y is missing or not a number"},
        {"UPDATE ReferencePoint SET X = NULL WHERE PointID = 1", 1,
         "Site S1: X of its reference point is missing or not a number"},
        {"UPDATE Site SET SnapedObjType = 4, Z = NULL WHERE SiteID = 1", 1, "Site S1: Z is missing or not a number"},
        {"UPDATE Site SET SnapedObjType = 4, X = 0, Y = 0, Z = 0 WHERE SiteID = 1", 1,
         "Site S1: it is held but has no position (X 0, Y 0, Z 0)"},
    };
    for (const Case& c : cases) {
        Network net;
        net.SnapSiteOne();
        net.db().Execute(c.sql);
        net.f.props.AdjustmentStiffMode = static_cast<uint8_t>(c.stiffMode);
        const TNetworkAdjustmentResult r = RunNetworkAdjustment(net.db(), net.f.props, 0);
        EXPECT_FALSE(r.ok) << c.sql;
        EXPECT_EQ(r.error, c.error) << c.sql;
        for (const char* table : {"Node", "Net", "Loop"}) {
            dao::Variant n;
            net.db().QueryValue(std::string("SELECT Count(*) FROM ") + table, {}, 0, n);
            EXPECT_EQ(n.AsInt64(), 0) << c.sql << ": " << table;
        }
        auto site = net.db().OpenRecordset("SELECT * FROM Site WHERE SiteID = 2");
        EXPECT_NE(site->GetInteger("SnapedObjType"), 3) << c.sql << ": the site stays where it was";
    }
}

// The tau test runs in a held datum too: the eight-site network held at
// site 1, a 20 cm blunder on one vector's dY (sites 5 to 6), judged in north,
// east, up, over twenty noise draws.
TEST(NetworkAdjustment, TauTestInAFixedDatum) {
    constexpr int kBlunder = 7;
    int caught = 0, good = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        Network net(nettest::kEightPairs, 0.2, kBlunder, nettest::kEightSites, seed);
        net.SnapSiteOne();
        net.f.props.AdjustmentStiffMode = 1;
        net.f.props.TauTest = true;
        net.f.props.AdjustmentMode = 0;
        net.f.props.AlphaTau = 95;
        net.f.props.BlundersInXYZ = false;
        net.f.props.Mode2D = false;
        const TNetworkAdjustmentResult r = RunNetworkAdjustment(net.db(), net.f.props, 0);
        ASSERT_TRUE(r.ok) << r.error;
        for (const auto& [id, t] : Read(net.db()).type)
            if (t == kEdgeBlunder) ++(id == kBlunder ? caught : good);
    }
    EXPECT_GE(caught, 18) << "blunder found in " << caught << " of 20";
    EXPECT_LE(good, 1) << "good vectors rejected over 20 draws";
    std::printf("fixed datum, NEU: caught %d of 20, good rejected %d\n", caught, good);
}

// Site 9 hangs on solutions 19 and 20 alone: a 35 cm blunder on 20 spoils
// the residuals of both alike, and the tau test cannot tell them apart.
// Over twenty noise draws in each blunder mode neither is rejected, the
// summary names the pair, and no other vector is rejected for it.
TEST(NetworkAdjustment, TauTestNamesAPairItCannotTellApart) {
    for (const int mode : {0, 1, 2}) {
        int named = 0, wrong = 0;
        std::string detail, summary;
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            Network net(nettest::NinePairs(), 0.35, 20, nettest::kNineSites, seed);
            net.f.props.TauTest = true;
            net.f.props.AdjustmentMode = static_cast<uint8_t>(mode);
            net.f.props.AlphaTau = 95;
            net.f.props.BlundersInXYZ = seed % 2 == 0;
            const TNetworkAdjustmentResult r = RunNetworkAdjustment(net.db(), net.f.props, 0);
            ASSERT_TRUE(r.ok) << r.error;
            ASSERT_EQ(r.outcomes.size(), 1u);
            const auto& suspects = r.outcomes[0].suspects;
            if (suspects.size() == 1 &&
                suspects[0] == std::vector<std::string>{"Solution 19 (S2 to S9)", "Solution 20 (S9 to S3)"})
                ++named;
            for (const auto& [id, t] : Read(net.db()).type) {
                const bool pair = id == 19 || id == 20;
                if (pair && t != (mode == 2 ? kEdgeBlunder : kEdgeDownWeighted))
                    ++wrong, detail += " seed " + std::to_string(seed) + ": " + std::to_string(id) + " type " + std::to_string(t);
                if (!pair && t != kEdgeGood)
                    ++wrong,
                        detail += " seed " + std::to_string(seed) + ": good " + std::to_string(id) + " type " + std::to_string(t);
            }
            summary = r.Summary(95);
        }
        EXPECT_EQ(named, 20) << "mode " << mode;
        EXPECT_EQ(wrong, 0) << "mode " << mode << ":" << detail;
        EXPECT_NE(summary.find("Solution 19 (S2 to S9), Solution 20 (S9 to S3) lie in exactly the same loops, so the "
                               "tau test cannot tell which of them is wrong"),
                  std::string::npos)
            << summary;
    }
}

// Published critical values: Pope's tau (Pope 1976, tables as in Ghilani,
// Adjustment Computations, table of the tau distribution) follows from
// Student's t; t(0.975; 10) = 2.228139 (scipy.stats.t.ppf(0.975, 10)).
TEST(NetworkAdjustment, CriticalValues) {
    const double t = 2.228138851986;
    // tau with r = 11 and one component at 95 %: sqrt(11) t / sqrt(10 + t^2).
    EXPECT_NEAR(adj::PopeTauCritical(11, 1, 0.95), std::sqrt(11.0) * t / std::sqrt(10 + t * t), 1e-9);
    // scipy.special.betaincinv(0.5, 7.0, 0.99) = 0.24585... checked by the identity with t(0.995; 14).
    const double t14 = 2.976842734370;  // scipy.stats.t.ppf(0.995, 14)
    EXPECT_NEAR(adj::PopeTauCritical(15, 1, 0.99), std::sqrt(15.0) * t14 / std::sqrt(14 + t14 * t14), 1e-9);
    EXPECT_EQ(adj::PopeTauCritical(1, 3, 0.95), 0);
    double lo, hi;
    adj::ChiSquareInterval(0, 0.95, lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
}

// The stop network: two base sites held, one stop measured from both; the
// stop is the covariance-weighted mean of the two positions.
TEST(NetworkAdjustment, StopsFromHeldBases) {
    managertest::Fixture f;
    TXNV_Database& db = *f.db.project;
    db.Execute("INSERT INTO Site (SiteID, SiteName, X, Y, Z) VALUES (1, 'A', 4000000, 900000, 4900000)");
    db.Execute("INSERT INTO Site (SiteID, SiteName, X, Y, Z) VALUES (2, 'B', 4002000, 901000, 4898000)");
    db.Execute(
        "INSERT INTO Stops (StopID, StopName, X, Y, Z, SnapedObjType) VALUES (1, 'st', 4001000.5, 900500.5, 4899000.5, 0)");
    // From A: the stop at +0.01 in X with 1 cm sigmas; from B: at -0.02 with 2 cm.
    db.Execute(
        "INSERT INTO SNG_Solution (SolutionID, SiteID, StopID, dX, dY, dZ, SX, SY, SZ, CXY, CXZ, CYZ) VALUES (1, 1, 1, "
        "1000.01, 500, -1000, 0.01, 0.01, 0.01, 0, 0, 0)");
    db.Execute(
        "INSERT INTO SNG_Solution (SolutionID, SiteID, StopID, dX, dY, dZ, SX, SY, SZ, CXY, CXZ, CYZ) VALUES (2, 2, 1, "
        "-1000.02, -500, 1000, 0.02, 0.02, 0.02, 0, 0, 0)");
    const TNetworkAdjustmentResult r = RunNetworkAdjustment(db, f.props, 2);
    ASSERT_TRUE(r.ok) << r.error;
    auto n = db.OpenRecordset("SELECT * FROM Node WHERE IsStop = TRUE");
    ASSERT_FALSE(n->Eof());
    EXPECT_EQ(n->GetInteger("NodeID"), 1);
    // Weights 1/1e-4 and 1/4e-4: (0.01 * 4 - 0.02 * 1) / 5 = 0.004.
    EXPECT_NEAR(n->GetDouble("X"), 4001000.004, 1e-9);
    EXPECT_NEAR(n->GetDouble("Y"), 900500, 1e-9);
    n->MoveNext();
    EXPECT_TRUE(n->Eof()) << "the bases get no nodes";
    auto stop = db.OpenRecordset("SELECT * FROM Stops WHERE StopID = 1");
    EXPECT_EQ(stop->GetInteger("SnapedObjType"), 3);
    EXPECT_NEAR(stop->GetDouble("X"), 4001000.004, 1e-9);
}

// The stop network beside an adjusted site network, with stop ids and
// single-point solution ids that are also site and solution ids: its nodes,
// Net rows and statistics agree with numpy's least squares of the same rows
// (the bases fixed), and the site network's rows stay as they were.
TEST(NetworkAdjustment, StopNetworkWritesItsEdgesAndStatisticsBesideTheSiteNetwork) {
    Network net;
    TXNV_Database& db = net.db();
    net.f.props.Alpha = 95;
    net.f.props.TauTest = false;
    ASSERT_TRUE(RunNetworkAdjustment(db, net.f.props, 0).ok);
    const Stored sites = Read(db);
    const double siteMu = ProjectDouble(db, 1, "Mu");
    ASSERT_GT(siteMu, 0);

    // Stop 1 from sites 1 and 2, stop 2 from 2, 3 and 5 (one sub-network,
    // 15 observations, 6 unknowns); stop 3 from site 4 alone (a second one).
    struct Shot {
        int solution, site, stop;
    };
    const std::vector<Shot> shots = {{1, 1, 1}, {2, 2, 1}, {3, 2, 2}, {4, 3, 2}, {5, 5, 2}, {6, 4, 3}};
    const std::map<int, Vec3> stopTruth = {{1, {net.truth[1][0] + 2100.3, net.truth[1][1] - 800.2, net.truth[1][2] + 1.1}},
                                           {2, {net.truth[5][0] - 1500.7, net.truth[5][1] + 700.4, net.truth[5][2] - 900.9}},
                                           {3, {net.truth[4][0] + 300.5, net.truth[4][1] + 200.1, net.truth[4][2] - 150.2}}};
    for (const auto& [id, t] : stopTruth)
        db.ExecuteBound("INSERT INTO Stops (StopID, StopName, X, Y, Z, SnapedObjType) VALUES (?, ?, ?, ?, ?, 0)",
                        {id, "T" + std::to_string(id), t[0] + 0.03, t[1] - 0.02, t[2] + 0.05});
    std::map<int, Vec3> base;
    for (auto rs = db.OpenRecordset("SELECT SiteID, X, Y, Z FROM Site"); !rs->Eof(); rs->MoveNext())
        base[rs->GetInteger("SiteID")] = {rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z")};
    nettest::Noise noise(777);
    for (const Shot& s : shots) {
        const double sx = 0.01, sy = 0.012, sz = 0.018;
        Vec3 d;
        for (int a = 0; a < 3; ++a) d[a] = stopTruth.at(s.stop)[a] - base[s.site][a] + 0.01 * noise.Next();
        db.ExecuteBound(
            "INSERT INTO SNG_Solution (SolutionID, SiteID, StopID, dX, dY, dZ, SX, SY, SZ, CXY, CXZ, CYZ) VALUES (?, ?, "
            "?, ?, ?, ?, ?, ?, ?, 0.2, -0.1, 0.3)",
            {s.solution, s.site, s.stop, d[0], d[1], d[2], sx, sy, sz});
    }
    const TNetworkAdjustmentResult r = RunNetworkAdjustment(db, net.f.props, 2);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.subNetworks, 2);

    // The site network's rows, unchanged.
    const Stored after = Read(db);
    EXPECT_EQ(after.X, sites.X);
    {
        std::map<int, adj::Vec3> siteRows;
        for (auto rs = db.OpenRecordset("SELECT * FROM Net WHERE SubNetID >= 0"); !rs->Eof(); rs->MoveNext())
            siteRows[rs->GetInteger("SolutionID")] = {rs->GetDouble("RX"), rs->GetDouble("RY"), rs->GetDouble("RZ")};
        EXPECT_EQ(siteRows, sites.v);
    }
    EXPECT_EQ(ProjectDouble(db, 1, "Mu"), siteMu);

    // Numpy over the first sub-network: sites 1, 2, 3, 5 held, stops 1 and 2 free.
    const std::string in = net.f.db.File("stops.txt");
    {
        std::ofstream o(in);
        o.precision(17);
        o << "D 1\n";
        for (int s : {1, 2, 3, 5}) o << "P " << base[s][0] << " " << base[s][1] << " " << base[s][2] << " 1 0 0 0 0 0 0\n";
        // The stops at the approximate positions the program starts from.
        for (int s : {1, 2}) {
            o << "P " << stopTruth.at(s)[0] + 0.03 << " " << stopTruth.at(s)[1] - 0.02 << " " << stopTruth.at(s)[2] + 0.05
              << " 0 0 0 0 0 0 0\n";
        }
        const std::map<int, int> index = {{1, 0}, {2, 1}, {3, 2}, {5, 3}};
        for (auto rs = db.OpenRecordset("SELECT * FROM SNG_Solution WHERE StopID IN (1, 2) ORDER BY SolutionID"); !rs->Eof();
             rs->MoveNext()) {
            const auto c = adj::CovarianceFromSigmas(rs->GetDouble("SX"), rs->GetDouble("SY"), rs->GetDouble("SZ"),
                                                     rs->GetDouble("CXY"), rs->GetDouble("CXZ"), rs->GetDouble("CYZ"));
            o << "V " << index.at(rs->GetInteger("SiteID")) << " " << 3 + rs->GetInteger("StopID") << " " << rs->GetDouble("dX")
              << " " << rs->GetDouble("dY") << " " << rs->GetDouble("dZ") << " " << c[0][0] << " " << c[0][1] << " " << c[0][2]
              << " " << c[1][1] << " " << c[1][2] << " " << c[2][2] << " 1\n";
        }
    }
    FILE* p = popen(("/usr/bin/python3 " + std::string(MZ_ADJUSTMENT_TESTS_DIR) + "/network_reference.py " + in).c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::map<int, Vec3> X, SX, v;
    std::map<int, double> redundancy;
    double sigma0 = 0;
    int dof = 0;
    char line[512];
    while (fgets(line, sizeof line, p)) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        int i;
        Vec3 a, b;
        if (tag == "X" && s >> i >> a[0] >> a[1] >> a[2] >> b[0] >> b[1] >> b[2] && i >= 4) X[i - 3] = a, SX[i - 3] = b;
        double red;
        if (tag == "E" && s >> i >> a[0] >> a[1] >> a[2] >> red) v[i + 1] = a, redundancy[i + 1] = red;
        if (tag == "S") s >> sigma0 >> dof;
    }
    pclose(p);
    ASSERT_EQ(dof, 9) << "the numpy reference ran";

    int subNet = 0;
    for (auto rs = db.OpenRecordset("SELECT * FROM Node WHERE IsStop = TRUE ORDER BY NodeID"); !rs->Eof(); rs->MoveNext()) {
        const int id = rs->GetInteger("NodeID");
        EXPECT_LT(rs->GetInteger("SubNetID"), 0) << "stop " << id;
        if (id == 3) continue;
        if (id == 1) subNet = rs->GetInteger("SubNetID");
        EXPECT_EQ(rs->GetInteger("SubNetID"), subNet);
        ExpectNear({rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z")}, X.at(id), 1e-4, "stop " + std::to_string(id));
        ExpectNear({rs->GetDouble("SX"), rs->GetDouble("SY"), rs->GetDouble("SZ")}, SX.at(id), 1e-7,
                   "sigma of stop " + std::to_string(id));
    }
    ASSERT_LT(subNet, 0);
    int rows = 0;
    for (auto rs = db.OpenRecordset("SELECT * FROM Net WHERE SubNetID < 0 ORDER BY SolutionID"); !rs->Eof();
         rs->MoveNext(), ++rows) {
        const int id = rs->GetInteger("SolutionID");
        const Shot& s = shots.at(id - 1);
        SCOPED_TRACE("single-point solution " + std::to_string(id));
        EXPECT_EQ(rs->GetInteger("BegSiteID"), s.site);
        EXPECT_EQ(rs->GetInteger("EndSiteID"), s.stop);
        if (s.stop == 3) {
            EXPECT_NE(rs->GetInteger("SubNetID"), subNet);
            EXPECT_EQ(rs->GetInteger("EdgeType"), kEdgeSingleEnded) << "a stop on one vector from a held base";
            continue;
        }
        EXPECT_EQ(rs->GetInteger("SubNetID"), subNet);
        EXPECT_EQ(rs->GetInteger("EdgeType"), kEdgeGood);
        ExpectNear({rs->GetDouble("RX"), rs->GetDouble("RY"), rs->GetDouble("RZ")}, v.at(id), 1e-7, "residual");
        EXPECT_NEAR(rs->GetDouble("Redundancy"), redundancy.at(id), 1e-6);
    }
    EXPECT_EQ(rows, 6);
    EXPECT_NEAR(ProjectDouble(db, subNet, "Mu"), sigma0, 1e-9);
    // Chi-square quantiles of 9 degrees of freedom, 2.700 and 19.023 (published
    // tables, e.g. Ghilani, Adjustment Computations, appendix D): sigma0's interval at 95 %.
    EXPECT_NEAR(ProjectDouble(db, subNet, "ChiSquareLow"), std::sqrt(2.7004 / 9), 1e-4);
    EXPECT_NEAR(ProjectDouble(db, subNet, "ChiSquareHigh"), std::sqrt(19.0228 / 9), 1e-4);

    // The stop edges stay out of the site network's edges, and the next site run keeps the stop rows.
    ASSERT_TRUE(RunNetworkAdjustment(db, net.f.props, 0).ok);
    auto count = [&](const char* sql) {
        dao::Variant n;
        db.QueryValue(sql, {}, 0, n);
        return n.AsInt64();
    };
    EXPECT_EQ(count("SELECT Count(*) FROM Net WHERE SubNetID < 0"), 6);
    EXPECT_EQ(count("SELECT Count(*) FROM Net WHERE SubNetID >= 0"), static_cast<int64_t>(sites.v.size()));
    EXPECT_EQ(count("SELECT Count(*) FROM Project WHERE ProjID < 0"), 2);
}

// A fiducial point is held at its own coordinates, whatever an earlier
// adjustment left in its site's row: site 1, snapped to reference point 1,
// first adjusted with inner constraints (which moves it off the point),
// the results deleted, then adjusted with held points. The node stands at
// the point (moved by its velocity to the project's reference epoch:
// 0.01 m a year over ten years in X), numpy's fixed datum with the site at
// the point gives the rest, and the statistics row names the constraint
// actually used.
TEST(NetworkAdjustment, TheFiducialIsHeldAtItsOwnCoordinates) {
    Network net;
    net.SnapSiteOne();
    net.db().Execute("UPDATE ReferencePoint SET vX = 0.01, Epoch = 2010 WHERE PointID = 1");
    net.db().Execute("UPDATE Project SET ProjectReferenceEpoch = 2020 WHERE ProjID = 0");
    const adj::Vec3 point{net.truth[1][0] + 0.1, net.truth[1][1], net.truth[1][2]};
    net.f.props.Alpha = 95;
    net.f.props.AdjustmentStiffMode = 0;
    // Inner constraints ignore the fiducial point: said before the run.
    const std::string warning = FreeNetworkWarning(net.db(), net.f.props);
    EXPECT_NE(warning.find("the fiducial point S1 is not held"), std::string::npos) << warning;
    ASSERT_TRUE(RunNetworkAdjustment(net.db(), net.f.props, 0).ok);
    EXPECT_EQ(ProjectDouble(net.db(), 1, "AdjustmentStiffMode"), 0);
    {
        auto site = net.db().OpenRecordset("SELECT * FROM Site WHERE SiteID = 1");
        EXPECT_GT(std::fabs(site->GetDouble("X") - point[0]), 0.01) << "the free network moved off the point";
    }
    // Still said with the site snapped to its node: it goes back to the point.
    EXPECT_FALSE(FreeNetworkWarning(net.db(), net.f.props).empty());
    DeleteNetworkResults(net.db());
    {
        auto site = net.db().OpenRecordset("SELECT * FROM Site WHERE SiteID = 1");
        EXPECT_EQ(site->GetInteger("SnapedObjType"), 1);
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(site->GetDouble(a == 0 ? "X" : a == 1 ? "Y" : "Z"), point[a], 1e-9);
    }
    net.f.props.AdjustmentStiffMode = 1;
    EXPECT_EQ(FreeNetworkWarning(net.db(), net.f.props), "");
    const Network::Reference ref = net.Numpy(1);
    const TNetworkAdjustmentResult r = RunNetworkAdjustment(net.db(), net.f.props, 0);
    ASSERT_TRUE(r.ok) << r.error;
    const Stored s = Read(net.db());
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(s.X.at(1)[a], point[a], 1e-9) << "held at the point";
    ExpectMatches(s, ref);
    EXPECT_EQ(ProjectDouble(net.db(), 1, "AdjustmentStiffMode"), 1);
    ASSERT_EQ(r.outcomes.size(), 1u);
    EXPECT_EQ(r.outcomes[0].held, std::vector<std::string>{"S1"});
    const std::string summary = r.Summary(95);
    char sigma[32];
    std::snprintf(sigma, sizeof sigma, "sigma0 %.3f", ref.sigma0);
    EXPECT_EQ(summary.rfind("Sub-network 1: 6 sites, 10 vectors, constraint Fixed (held: S1); ", 0), 0u) << summary;
    EXPECT_NE(summary.find(sigma), std::string::npos) << summary;
    EXPECT_NE(summary.find("; 5 loops, "), std::string::npos) << summary;
    // Without a fiducial point nothing is ignored.
    Network plain;
    EXPECT_EQ(FreeNetworkWarning(plain.db(), plain.f.props), "");
}

// Vectors observed in one session close their loops within the noise of
// their sites, far inside covariances ten times the noise: sigma0 falls
// below its interval and the message says that loops of one session, not
// large covariances, may explain it. Vectors of separate sessions get no
// such note.
TEST(NetworkAdjustment, Sigma0BelowItsIntervalNamesLoopsOfOneSession) {
    for (const bool oneSession : {true, false}) {
        SCOPED_TRACE(oneSession ? "one session" : "separate sessions");
        Network net;
        net.db().Execute("UPDATE Solution SET SX = SX * 10, SY = SY * 10, SZ = SZ * 10");
        if (oneSession)
            net.db().Execute("UPDATE Solution SET GPSTimeBeg = 10000000000, GPSTimeEnd = 10036000000");
        else
            net.db().Execute(
                "UPDATE Solution SET GPSTimeBeg = 10000000000 + SolutionID * 40000000000, GPSTimeEnd = "
                "10036000000 + SolutionID * 40000000000");
        const TNetworkAdjustmentResult r = RunNetworkAdjustment(net.db(), net.f.props, 0);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.outcomes.size(), 1u);
        EXPECT_LT(r.outcomes[0].sigma0, r.outcomes[0].chiLow);
        EXPECT_EQ(r.outcomes[0].oneSessionLoops, oneSession ? r.outcomes[0].loops : 0);
        const std::string summary = r.Summary(95);
        EXPECT_EQ(summary.find("loops join vectors observed in one session") != std::string::npos, oneSession) << summary;
        EXPECT_NE(summary.find(": failed"), std::string::npos) << summary;
    }
}
