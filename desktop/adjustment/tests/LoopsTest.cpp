// Independent loops of the solution graph, their closures against the
// signed sums of the Solution rows, the blunder passes and the loop test.
#include "NetworkFixture.h"

#include "adjustment/LoopTest.h"
#include "adjustment/Loops.h"
#include "project/ProjectProperties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace qvx;
using nettest::Network;

namespace {

struct LoopRow {
    int id;
    adj::Vec3 closure;
    int edges;
    bool bad;
    std::vector<std::pair<int, bool>> members;  // (solution, against)
};

std::vector<LoopRow> ReadLoops(TXNV_Database& db) {
    std::vector<LoopRow> out;
    auto rs = db.OpenRecordset("SELECT * FROM Loop ORDER BY LoopID");
    while (!rs->Eof()) {
        out.push_back({rs->GetInteger("LoopID"),
                       {rs->GetDouble("SX"), rs->GetDouble("SY"), rs->GetDouble("SZ")},
                       rs->GetInteger("EdgeCount"),
                       rs->GetBoolean("IsBad"),
                       {}});
        rs->MoveNext();
    }
    for (LoopRow& l : out) {
        auto e = db.OpenRecordsetBound("SELECT * FROM LoopEdges WHERE LoopID = ? ORDER BY ID", {l.id});
        while (!e->Eof()) {
            l.members.push_back({e->GetInteger("EdgeID"), e->GetBoolean("Sign")});
            e->MoveNext();
        }
    }
    return out;
}

std::map<int, std::pair<std::array<int, 2>, adj::Vec3>> Solutions(TXNV_Database& db) {
    std::map<int, std::pair<std::array<int, 2>, adj::Vec3>> out;
    auto rs = db.OpenRecordset("SELECT * FROM Solution");
    while (!rs->Eof()) {
        out[rs->GetInteger("SolutionID")] = {{rs->GetInteger("BegSiteID"), rs->GetInteger("EndSiteID")},
                                             {rs->GetDouble("dX"), rs->GetDouble("dY"), rs->GetDouble("dZ")}};
        rs->MoveNext();
    }
    return out;
}

int Disabled(TXNV_Database& db, std::vector<int>* ids = nullptr) {
    auto rs = db.OpenRecordset("SELECT SolutionID FROM Solution WHERE EnableForAdjust = FALSE ORDER BY SolutionID");
    int n = 0;
    while (!rs->Eof()) {
        if (ids) ids->push_back(rs->GetInteger("SolutionID"));
        ++n;
        rs->MoveNext();
    }
    return n;
}

}  // namespace

// Judged earth-centred, the loops are stored in east, north and up, as the
// reports name their closures.
TEST(Loops, FiveIndependentLoopsCloseAsTheSignedSumsOfTheirSolutions) {
    Network net;
    net.f.props.BlundersInXYZ = true;
    TQVX_AdjustManager manager(&net.db(), 3);
    ASSERT_TRUE(manager.Loaded);
    ASSERT_TRUE(manager.BuildLoops());
    const auto loops = ReadLoops(net.db());
    const auto sol = Solutions(net.db());
    ASSERT_EQ(loops.size(), 5u) << "10 vectors - 6 sites + 1";
    std::set<std::set<int>> distinct;
    for (const LoopRow& l : loops) {
        adj::Vec3 sum{0, 0, 0};
        std::map<int, int> balance;  // a closed walk enters every site as often as it leaves
        std::set<int> members;
        for (auto [id, against] : l.members) {
            const auto& [ends, d] = sol.at(id);
            const double s = against ? -1 : 1;
            for (int a = 0; a < 3; ++a) sum[a] += s * d[a];
            balance[ends[0]] -= static_cast<int>(s);
            balance[ends[1]] += static_cast<int>(s);
            members.insert(id);
        }
        for (auto [site, b] : balance) EXPECT_EQ(b, 0) << "loop " << l.id << " site " << site;
        // Stored in east, north and up at the begin site of the loop's first solution.
        const int first = sol.at(l.members.front().first).first[0];
        auto site = net.db().OpenRecordsetBound("SELECT X, Y, Z FROM Site WHERE SiteID = ?", {first});
        const adj::Mat3 R = adj::LocalFrame({site->GetDouble("X"), site->GetDouble("Y"), site->GetDouble("Z")});
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(l.closure[a], R[a][0] * sum[0] + R[a][1] * sum[1] + R[a][2] * sum[2], 1e-9);
        EXPECT_LT(std::hypot(sum[0], std::hypot(sum[1], sum[2])), 0.03) << "noise only";
        EXPECT_EQ(l.edges, static_cast<int>(l.members.size()));
        distinct.insert(members);
    }
    EXPECT_EQ(distinct.size(), 5u);
    EXPECT_EQ(Disabled(net.db()), 0) << "noise alone disables nothing";
}

TEST(Loops, TriangleWalksOneTwoThreeAndATreeHasNone) {
    TQVX_SubNet net(nullptr, 3);
    // Sites 10, 20, 30: 10->20, 30->20, 30->10; the walk runs against the second.
    for (int i = 0; i < 3; ++i) net.Vertices.push_back({10 * (i + 1), i, "S", 0, false, false, 0, 0, 0});
    auto edge = [](int id, int b, int e, int bi, int ei) {
        TEdge x;
        x.SolutionID = id;
        x.BegID = b, x.EndID = e, x.BegIndex = bi, x.EndIndex = ei;
        return x;
    };
    net.Edges = {edge(1, 10, 20, 0, 1), edge(2, 30, 20, 2, 1), edge(3, 30, 10, 2, 0)};
    int32_t count = 0;
    TQVX_AdjustManager::FindComponents(count, net);
    EXPECT_EQ(count, 1);
    auto comp = net.Component(1);
    TQVX_AdjustManager::FindLoops(*comp);
    ASSERT_EQ(comp->LoopMatrix.size(), 3u);
    ASSERT_EQ(comp->LoopMatrix[0].size(), 1u);
    EXPECT_EQ(comp->LoopMatrix[0][0], 1);
    EXPECT_EQ(comp->LoopMatrix[1][0], -2);
    EXPECT_EQ(comp->LoopMatrix[2][0], 3);

    // A path of the same sites: no loop; a vertex of its own is a component of its own.
    net.Edges.pop_back();
    net.Vertices.push_back({40, 3, "lone", 0, false, false, 0, 0, 0});
    TQVX_AdjustManager::FindComponents(count, net);
    EXPECT_EQ(count, 2);
    auto tree = net.Component(1);
    TQVX_AdjustManager::FindLoops(*tree);
    EXPECT_TRUE(tree->LoopMatrix.empty() || tree->LoopMatrix[0].empty());
    // Nothing that takes part: count stays -1.
    for (TEdge& e : net.Edges) e.Kind = 0;
    TQVX_AdjustManager::FindComponents(count, net);
    EXPECT_EQ(count, -1);
}

struct BlunderCase {
    const char* name;
    bool xyz;
};

class LoopTestBlunder : public ::testing::TestWithParam<BlunderCase> {};

// +0.50 m on the dY of one solution: the loop test leaves only that one
// disabled, and writes no loop through it.
TEST_P(LoopTestBlunder, DisablesOnlyTheBlunder) {
    Network net(nettest::kPairs, 0.5, 8);
    net.f.props.BlundersInXYZ = GetParam().xyz;
    net.f.props.Mode2D = false;
    std::vector<std::pair<int, bool>> reported;
    const TLoopTestResult r = RunLoopTest(net.db(), net.f.db.param.get(), net.f.props, [&](int32_t id, bool on) {
        reported.push_back({id, on});
    });
    std::vector<int> off;
    Disabled(net.db(), &off);
    EXPECT_EQ(off, std::vector<int>{8});
    EXPECT_LT(r.rms[0] + r.rms[1] + r.rms[2], 0.02) << "the RMS is of the good loops";
    // The callback saw every change the table got.
    std::map<int, bool> last;
    for (auto [id, on] : reported) last[id] = on;
    for (int id : off) EXPECT_FALSE(last.at(id)) << id;
    // The loops the test judged are those of this run: none holds the disabled solution.
    for (const LoopRow& l : ReadLoops(net.db()))
        for (auto [id, against] : l.members) EXPECT_NE(id, 8);
}

INSTANTIATE_TEST_SUITE_P(Frames, LoopTestBlunder,
                         ::testing::Values(BlunderCase{"EarthCentred", true}, BlunderCase{"LocalFrame", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A closure through a missing number judges nothing: the loop search and
// the loop test refuse the solution or site by name, and every table stays
// as it was (an earlier loop row and edge row too).
TEST(LoopTest, RefusesASolutionOrSiteWithAMissingNumber) {
    struct Case {
        const char* sql;
        const char* error;
    } cases[] = {
        {"UPDATE Solution SET dZ = NULL WHERE SolutionID = 4", "Solution 4 (S5 to S6): dZ is missing or not a number"},
        {"UPDATE Solution SET dX = NULL WHERE SolutionID = 2", "Solution 2 (S2 to S3): dX is missing or not a number"},
        {"UPDATE Site SET X = NULL WHERE SiteID = 5", "Site S5: X is missing or not a number"},
    };
    for (const Case& c : cases) {
        for (const bool search : {true, false}) {
            Network net;
            net.db().Execute(c.sql);
            net.db().Execute("UPDATE Solution SET EnableForAdjust = FALSE WHERE SolutionID = 9");
            net.db().Execute("INSERT INTO Loop (SX, SY, SZ, EdgeCount, IsBad) VALUES (0.1, 0, 0, 3, FALSE)");
            net.db().Execute("INSERT INTO Net (SolutionID, EdgeType) VALUES (3, 4)");
            std::string error;
            if (search) {
                TQVX_AdjustManager manager(&net.db(), 3);
                ASSERT_TRUE(manager.Loaded);
                EXPECT_FALSE(manager.BuildLoops()) << c.sql;
                error = manager.Error;
                EXPECT_EQ(manager.LoopCount, 0);
            } else {
                error = RunLoopTest(net.db(), net.f.db.param.get(), net.f.props).error;
                dao::Variant n;
                net.db().QueryValue("SELECT Count(*) FROM Net", {}, 0, n);
                EXPECT_EQ(n.AsInt64(), 1) << c.sql << ": the loop test left the edge rows";
                net.db().QueryValue("SELECT Count(*) FROM Loop", {}, 0, n);
                EXPECT_EQ(n.AsInt64(), 1) << c.sql << ": the loop test left the loop rows";
            }
            EXPECT_EQ(error, c.error) << (search ? "loop search" : "loop test");
            std::vector<int> off;
            Disabled(net.db(), &off);
            EXPECT_EQ(off, std::vector<int>{9}) << c.sql << ": no solution changed";
        }
    }
}

TEST(LoopTest, RobustRmsExcludesTheWorstLoopUntilNoneIsBeyondThree) {
    struct Case {
        const char* name;
        std::vector<std::array<double, 4>> rows;  // SX, SY, SZ, EdgeCount
        adj::Vec3 rms;
        int excluded;
    };
    const std::vector<Case> cases = {
        {"empty", {}, {0, 0, 0}, 0},
        {"no edges", {{1, 1, 1, 0}}, {0, 0, 0}, 0},
        // Ten loops of 0.01 in X and one of -1 (a negative component is an outlier too).
        {"negative outlier",
         {{0.01, 0, 0, 3},
          {0.01, 0, 0, 3},
          {0.01, 0, 0, 3},
          {0.01, 0, 0, 3},
          {0.01, 0, 0, 3},
          {0.01, 0, 0, 3},
          {0.01, 0, 0, 3},
          {0.01, 0, 0, 3},
          {0.01, 0, 0, 3},
          {0.01, 0, 0, 3},
          {-1, 0, 0, 3}},
         {std::sqrt(10 * 1e-4 / 30), 0, 0},
         1},
    };
    for (const Case& c : cases) {
        Network net;
        for (const auto& r : c.rows)
            net.db().ExecuteBound("INSERT INTO Loop (SX, SY, SZ, EdgeCount, IsBad) VALUES (?, ?, ?, ?, FALSE)",
                                  {r[0], r[1], r[2], static_cast<int32_t>(r[3])});
        const TLoopTestResult r = RobustLoopRms(net.db());
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(r.rms[a], c.rms[a], 1e-12) << c.name;
        EXPECT_EQ(r.excluded, c.excluded) << c.name;
    }
}

TEST(LoopTest, DisableBlundersTouchesOnlyEnabledStaticBlunders) {
    Network net;
    net.db().Execute("INSERT INTO Net (SolutionID, EdgeType) VALUES (3, 3)");
    net.db().Execute("INSERT INTO Net (SolutionID, EdgeType) VALUES (4, 4)");
    net.db().Execute("INSERT INTO Net (SolutionID, EdgeType) VALUES (5, 3)");
    net.db().Execute("UPDATE Solution SET VectorType = 1 WHERE SolutionID = 5");
    EXPECT_EQ(DisableBlunders(net.db()), 1);
    std::vector<int> off;
    Disabled(net.db(), &off);
    EXPECT_EQ(off, std::vector<int>{3});
}

// Twenty noise draws of an eight-site network (18 vectors of 4 to 15 km,
// correlated covariances), with a blunder of 20 cm on one vector's dY or
// none: the loop passes disable the blunder and never a good solution. The
// blunder sits on a vector of one loop (sites 5 to 6), of several (sites 1
// to 4) and on a diagonal (sites 1 to 5), where a choice by the closures'
// histogram alone takes good vectors along.
TEST(Loops, BlunderStepOverTwentyNoiseDraws) {
    struct Case {
        int blunder;  // solution id, 0 none
        double size;
    } cases[] = {{7, 0.2}, {3, 0.2}, {12, 0.2}, {0, 0}};
    for (const Case& c : cases) {
        int caught = 0, good = 0;
        std::string detail;
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            Network net(nettest::kEightPairs, c.size, c.blunder, nettest::kEightSites, seed);
            net.f.props.BlundersInXYZ = true;
            TQVX_AdjustManager manager(&net.db(), 3);
            ASSERT_TRUE(manager.Loaded);
            manager.BuildLoops();
            std::vector<int> off;
            Disabled(net.db(), &off);
            for (int id : off) {
                if (id == c.blunder)
                    ++caught;
                else
                    ++good, detail += " seed " + std::to_string(seed) + ": " + std::to_string(id);
            }
        }
        if (c.blunder) EXPECT_GE(caught, 18) << "solution " << c.blunder << " disabled in " << caught << " of 20";
        EXPECT_EQ(good, 0) << "good solutions disabled with a blunder on solution " << c.blunder << ":" << detail;
    }
}

// Site 9 hangs on solutions 19 (2 to 9) and 20 (9 to 3) alone: a 20 cm
// blunder on 20 spoils exactly the loops that 19 lies in, so the loops
// cannot tell the two apart. Over twenty noise draws neither is disabled
// and the pair is named; a second blunder elsewhere (solution 7, in loops
// of its own) is still found. The loop test keeps the pair enabled and says so.
TEST(Loops, TwoSolutionsInTheSameLoopsAreNamedNotDisabled) {
    for (const bool second : {false, true}) {
        int wrong = 0, named = 0, caught = 0;
        std::string detail;
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            Network net(nettest::NinePairs(), 0.2, 20, nettest::kNineSites, seed);
            if (second) net.db().Execute("UPDATE Solution SET dY = dY + 0.2 WHERE SolutionID = 7");
            net.f.props.BlundersInXYZ = true;
            TQVX_AdjustManager manager(&net.db(), 3);
            ASSERT_TRUE(manager.Loaded);
            ASSERT_TRUE(manager.BuildLoops()) << manager.Error;
            std::vector<int> off;
            Disabled(net.db(), &off);
            for (int id : off) {
                if (second && id == 7)
                    ++caught;
                else
                    ++wrong, detail += " seed " + std::to_string(seed) + ": " + std::to_string(id);
            }
            std::vector<int32_t> ids = manager.SuspectIDs;
            std::sort(ids.begin(), ids.end());
            if (ids == std::vector<int32_t>{19, 20} && manager.Suspects.size() == 1 &&
                manager.Suspects[0] == std::vector<std::string>{"Solution 19 (S2 to S9)", "Solution 20 (S9 to S3)"})
                ++named;
        }
        EXPECT_EQ(wrong, 0) << (second ? "with" : "without") << " a second blunder:" << detail;
        EXPECT_EQ(named, 20);
        if (second) EXPECT_GE(caught, 18) << "solution 7 disabled in " << caught << " of 20";
    }
    Network net(nettest::NinePairs(), 0.2, 20, nettest::kNineSites, 3);
    net.f.props.BlundersInXYZ = true;
    const TLoopTestResult r = RunLoopTest(net.db(), net.f.db.param.get(), net.f.props);
    ASSERT_TRUE(r.error.empty()) << r.error;
    std::vector<int> off;
    Disabled(net.db(), &off);
    EXPECT_TRUE(std::find(off.begin(), off.end(), 19) == off.end());
    EXPECT_TRUE(std::find(off.begin(), off.end(), 20) == off.end());
    const std::string summary = r.Summary();
    EXPECT_NE(summary.find("Loop test: 11 loops in 1 sub-network"), std::string::npos) << summary;
    EXPECT_NE(summary.find("cannot tell which of them is wrong"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Solution 19 (S2 to S9)"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Solution 20 (S9 to S3)"), std::string::npos) << summary;
}

namespace {

int SolutionOf(const std::string& name) {
    int id = 0;
    std::sscanf(name.c_str(), "Solution %d", &id);
    return id;
}

}  // namespace

// A table of networks (random ones of 9 to 12 sites with 0 to 2 blunders of
// 5 to 50 cm in random directions, and the nine sites whose ninth hangs on
// solutions 19 and 20 alone, with 20 cm on 19) judged in the earth-centred
// and in the local frame: the loop passes take out the blunders and name the
// groups that numpy's data snooping of the same network does, and the loop
// test leaves no good vector disabled.
TEST(LoopTest, AgreesWithNumpySnoopingAndDisablesNoGoodVector) {
    struct Case {
        std::string name;
        nettest::Layout layout;
        std::vector<nettest::Pair> pairs;
        uint32_t seed;
        std::vector<nettest::Blunder> blunders;
    };
    std::vector<Case> cases;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        const nettest::RandomNet r = nettest::RandomNetwork(seed);
        cases.push_back({"random " + std::to_string(seed), r.layout, r.pairs, seed,
                         nettest::DrawBlunders(seed, static_cast<int>(r.pairs.size()), static_cast<int>(seed % 3), 0.05, 0.5)});
    }
    for (uint32_t seed = 1; seed <= 8; ++seed)
        cases.push_back(
            {"chain " + std::to_string(seed), nettest::kNineSites, nettest::NinePairs(), seed, {{19, {0, 0.2, 0}, 0.2}}});
    int compared = 0;
    for (const Case& c : cases) {
        Network::Snooping expected;
        {
            Network net(c.pairs, 0, 0, c.layout, c.seed);
            for (const auto& b : c.blunders) net.AddBlunder(b.id, b.error);
            expected = net.NumpySnooping();
        }
        std::set<int> truth;
        for (const auto& b : c.blunders) truth.insert(b.id);
        for (const bool xyz : {true, false}) {
            Network net(c.pairs, 0, 0, c.layout, c.seed);
            for (const auto& b : c.blunders) net.AddBlunder(b.id, b.error);
            net.f.props.BlundersInXYZ = xyz;
            const TLoopTestResult r = RunLoopTest(net.db(), net.f.db.param.get(), net.f.props);
            const std::string what = c.name + (xyz ? " XYZ" : " NEU");
            ASSERT_TRUE(r.error.empty()) << what << ": " << r.error;
            std::vector<int> found;
            for (const std::string& n : r.disabledByLoops) found.push_back(SolutionOf(n));
            std::vector<std::vector<int>> groups;
            for (const auto& g : r.suspects) {
                std::vector<int> ids;
                for (const std::string& n : g) ids.push_back(SolutionOf(n));
                groups.push_back(ids);
            }
            std::vector<int> want = expected.blunders;
            std::sort(want.begin(), want.end());
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, want) << what;
            EXPECT_EQ(groups, expected.groups) << what;
            for (int32_t id : r.disabled) EXPECT_TRUE(truth.count(id)) << what << ": good solution " << id << " disabled";
            for (int id : found)
                EXPECT_TRUE(std::find(r.disabled.begin(), r.disabled.end(), id) != r.disabled.end())
                    << what << ": blunder " << id << " enabled again";
            ++compared;
        }
    }
    EXPECT_EQ(compared, 2 * static_cast<int>(cases.size()));
}

// What the loop test tells the user: the loops it judged, the blunder it
// disabled, the solutions left disabled, the robust RMS.
TEST(LoopTest, SummaryNamesWhatItDid) {
    Network net(nettest::kPairs, 0.5, 8);
    net.f.props.BlundersInXYZ = true;
    const TLoopTestResult r = RunLoopTest(net.db(), net.f.db.param.get(), net.f.props);
    ASSERT_TRUE(r.error.empty()) << r.error;
    const std::string summary = r.Summary();
    EXPECT_EQ(summary.rfind("Loop test: 4 loops in 1 sub-network; RMS per vector ", 0), 0u) << summary;
    EXPECT_NE(summary.find("The loops showed a blunder in:\n  Solution 8 (S1 to S5)"), std::string::npos) << summary;
    EXPECT_NE(summary.find("1 solution is disabled for the adjustment: 8"), std::string::npos) << summary;
    EXPECT_EQ(r.disabled, std::vector<int32_t>{8});
}
