// Transformation objects, epochs, holders and chains.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "CSTransIdentical.h"
#include "CSTransJointAdapter.h"

using namespace SpacialReferencing;

namespace {

// A step that adds (dx, 0, 0) forward, records the epochs it ran at and can
// be told to fail or throw.
struct Probe : CSTransBaseExt {
    // Shift along x; inverse subtracts it, so the sum left in x shows which steps ran and in which
    // direction.
    double dx = 1.0;
    // 0 means independent of time and uses the base class for timed calls, 1 means the step works
    // at one epoch, and 2 means it moves the point from the input epoch to the output epoch.
    int affinity = 0;
    // Given for the forward direction; 0 stands for no default.
    double defaultIn = 0.0, defaultOut = 0.0;
    // Added to the output epoch of a timed call (a step that reports an epoch of its own).
    double advance = 0.0;
    // raise is tested before fail, so a probe with both set throws.
    bool fail = false, raise = false, nanOut = false;
    // Borrowed from the test and shared by all probes of a chain, so the order of the entries is
    // the order in which the steps ran. It must outlive the chain.
    std::vector<std::pair<double, double>>* log = nullptr;
    // Counter owned by the test, raised once when this object is destroyed.
    int* deleted = nullptr;

    Probe() = default;
    Probe(const Probe&) = default;
    ~Probe() override {
        if (deleted) ++*deleted;
    }
    // Shared by both directions: s is 1 for forward and -1 for inverse. The outputs stay untouched
    // on failure, so undefined values seen after a failed chain were written by the chain and not
    // by the probe.
    bool step(double s, double x, double y, double z, double* ox, double* oy, double* oz) {
        if (raise) throw std::runtime_error("probe");
        if (fail) return false;
        *ox = nanOut ? std::numeric_limits<double>::quiet_NaN() : x + s * dx, *oy = y, *oz = z;
        return true;
    }
    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override {
        return step(1, x, y, z, ox, oy, oz);
    }
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override {
        return step(-1, x, y, z, ox, oy, oz);
    }
    // Settles the epochs, logs them and only then does the step. The log entry comes first on
    // purpose: a step that fails or throws still shows up as having been reached.
    bool timed(double s, double x, double y, double z, double* in, double* ox, double* oy, double* oz, double* out) {
        // Replaces *in and *out by the epochs that really apply, so the log holds resolved values
        // and not the caller's placeholders.
        resolveEpochs(in, out, *this, affinity, s > 0);
        *out += advance;
        if (log) log->emplace_back(*in, *out);
        return step(s, x, y, z, ox, oy, oz);
    }
    bool forward_t(double x, double y, double z, double* in, double* ox, double* oy, double* oz, double* out) override {
        // Only a probe with an affinity reaches timed() and the log. One with affinity 0 takes the
        // base class version, which works through plain forward and leaves no entry.
        return affinity ? timed(1, x, y, z, in, ox, oy, oz, out) : CSTransBaseExt::forward_t(x, y, z, in, ox, oy, oz, out);
    }
    bool inverse_t(double x, double y, double z, double* in, double* ox, double* oy, double* oz, double* out) override {
        return affinity ? timed(-1, x, y, z, in, ox, oy, oz, out) : CSTransBaseExt::inverse_t(x, y, z, in, ox, oy, oz, out);
    }
    CSTransBase* clone() const override {
        // The member-wise copy keeps the log pointer, so a clone writes to the same log as its
        // original.
        auto* p = new Probe(*this);
        // Without this the end of the clone would be counted as a deletion of the original.
        p->deleted = nullptr;
        return p;
    }
    int GetTimeAffinity() const override { return affinity; }
    double GetDefaultTimeIn() const override { return defaultIn; }
    double GetDefaultTimeOut() const override { return defaultOut; }
};

// Hands back a unique_ptr, so that a test can set further fields before it moves the probe into a
// chain.
std::unique_ptr<Probe> probe(double dx, int affinity = 0) {
    auto p = std::make_unique<Probe>();
    p->dx = dx;
    p->affinity = affinity;
    return p;
}

}  // namespace

TEST(TransBase, ReferenceCountDeletesAtZero) {
    int deleted = 0;
    auto* a = new Probe;
    a->deleted = &deleted;
    // A new object starts with a count of 0, and releasing it without any AddRef still deletes it.
    a->Release();
    EXPECT_EQ(deleted, 1);

    auto* b = new Probe;
    b->deleted = &deleted;
    b->AddRef();
    b->AddRef();
    // The count goes from 2 to 1, so the total stays at the 1 left by the first object. b may
    // still be used here, but not after the next Release.
    b->Release();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(b->refCount(), 1);
    b->Release();
    EXPECT_EQ(deleted, 2);
}

TEST(TransBase, UndefinedIsOneExactBitPattern) {
    EXPECT_TRUE(isUndefined(kUndefined));
    // This and the next value are both NaNs, so isUndefined has to compare bits. A plain NaN test
    // would accept them, and == would not even accept kUndefined if that is a NaN.
    EXPECT_FALSE(isUndefined(std::bit_cast<double>(0xFFF8000000000000ULL)));
    EXPECT_FALSE(isUndefined(std::bit_cast<double>(0x7FF8000000000001ULL)));
    EXPECT_FALSE(isUndefined(0.0));
}

TEST(TransBase, TimeIndependentObjectKeepsInputEpoch) {
    Probe p;
    double in = 2015.0, out = 2020.0, x, y, z;
    ASSERT_TRUE(p.forward_t(1, 2, 3, &in, &x, &y, &z, &out));
    // The 2020 put into out beforehand is overwritten: an object that does not depend on time
    // cannot move a point between epochs.
    EXPECT_EQ(out, 2015.0);
    EXPECT_EQ(x, 2.0);

    CSTransBaseExt base;
    EXPECT_FALSE(base.forward(1, 2, 3, &x, &y, &z));
    // A time-dependent class without its own time operations fails.
    Probe timed;
    timed.affinity = 1;
    // The qualified name bypasses the override in Probe and reaches the base version while
    // GetTimeAffinity still reports 1.
    EXPECT_FALSE(timed.CSTransBaseExt::forward_t(1, 2, 3, &in, &x, &y, &z, &out));
}

TEST(TransBase, ResolveEpochs) {
    Probe p;
    const double today = currentDecimalYear();
    double in = -1, out = 0;
    // An input epoch of -1 asks for today. The output epoch was left at 0, so it follows the
    // input.
    resolveEpochs(&in, &out, p, 0, true);
    EXPECT_EQ(in, today);
    EXPECT_EQ(out, today);

    in = 0, out = 0;
    // Without a default on the object, 0 stays 0; today's date is not put in its place.
    resolveEpochs(&in, &out, p, 0, true);
    EXPECT_EQ(in, 0.0);
    EXPECT_EQ(out, 0.0);

    p.defaultIn = 2000, p.defaultOut = 2010;
    in = 0, out = 0;
    resolveEpochs(&in, &out, p, 2, false);  // inverse swaps the defaults
    EXPECT_EQ(in, 2010.0);
    EXPECT_EQ(out, 2000.0);
    in = 2001, out = 2005;
    resolveEpochs(&in, &out, p, 1, true);  // below 2 the epoch is kept
    // Affinity 1 cannot move a point, so the requested 2005 gives way to the input epoch 2001.
    EXPECT_EQ(out, 2001.0);
}

TEST(TransBase, DecimalYear) {
    EXPECT_EQ(decimalYear(2021, 1, 1), 2021.0);
    // The fraction counts the days that have passed: on 31 December 364 of 365 are over, or 365 of
    // 366 in the leap year 2020. The value therefore stays below the next whole year.
    EXPECT_DOUBLE_EQ(decimalYear(2021, 12, 31), 2021.0 + 364.0 / 365.0);
    EXPECT_DOUBLE_EQ(decimalYear(2020, 12, 31), 2020.0 + 365.0 / 366.0);
}

TEST(TransBase, DataPathBothForms) {
    CSTransBase::SetDataPath(u"/data/Gr\u00fcnde");
    EXPECT_STREQ(CSTransBase::GetDataPathUtf8(),
                 "/data/Gr\xc3\xbc"
                 "nde");
    CSTransBase::SetDataPathUtf8("/x/\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(std::u16string(CSTransBase::GetDataPath()), u"/x/\u00e9t\u00e9");
    CSTransBase::SetDataPathUtf8("/bad/\xff");
    // The byte ff cannot occur in UTF-8. The path ends up empty, neither cut off at the bad byte
    // nor left at the previous value.
    EXPECT_EQ(std::u16string(CSTransBase::GetDataPath()), u"");
    // The path is static and shared by the whole process, so it is cleared here for the tests that
    // run later.
    CSTransBase::SetDataPathUtf8("");
}

TEST(Chain, EmptyChainPassesPointAndEpoch) {
    CSTransJointAdapter chain;
    double x, y, z, in = 2012.5, out = 0;
    ASSERT_TRUE(chain.forward(1, 2, 3, &x, &y, &z));
    EXPECT_EQ(x, 1.0);
    ASSERT_TRUE(chain.forward_t(1, 2, 3, &in, &x, &y, &z, &out));
    EXPECT_EQ(out, 2012.5);
}

TEST(Chain, DirectionsCompose) {
    CSTransJointAdapter chain;
    chain.append(probe(1), true);
    // The second argument false enters the step reversed: forward through the chain calls its
    // inverse, which subtracts 10.
    chain.append(probe(10), false);
    double x, y, z;
    ASSERT_TRUE(chain.forward(0, 0, 0, &x, &y, &z));
    EXPECT_EQ(x, 1.0 - 10.0);
    ASSERT_TRUE(chain.inverse(0, 0, 0, &x, &y, &z));
    // Going back, the reversed step adds its 10 and the first step subtracts its 1, which gives 9
    // where forward gave -9.
    EXPECT_EQ(x, 10.0 - 1.0);
}

TEST(Chain, FailingStepStopsChainWithUndefinedOutputs) {
    std::vector<std::pair<double, double>> log;
    CSTransJointAdapter chain;
    for (int i = 0; i < 3; ++i) {
        // Affinity 1 is needed for the log to fill. The test calls plain forward on the chain, so
        // it also shows that the chain runs such steps through their timed call.
        auto p = probe(1, 1);
        p->log = &log;
        p->fail = i == 1;
        chain.append(std::move(p), true);
    }
    double x = 0, y = 0, z = 0;
    EXPECT_FALSE(chain.forward(1, 2, 3, &x, &y, &z));
    EXPECT_TRUE(isUndefined(x) && isUndefined(y) && isUndefined(z));
    // One entry comes from the good first step and one from the failing second step, which logs
    // before it fails.
    EXPECT_EQ(log.size(), 2u);  // the third step never ran

    CSTransJointAdapter throwing;
    auto p = probe(1);
    p->raise = true;
    throwing.append(std::move(p), true);
    // The exception from the step must be turned into a false result and must not leave the chain.
    EXPECT_FALSE(throwing.forward(1, 2, 3, &x, &y, &z));
    EXPECT_TRUE(isUndefined(x));
}

TEST(Chain, StepDefaultEpochComesBeforeChainEpoch) {
    std::vector<std::pair<double, double>> log;
    CSTransJointAdapter chain;
    chain.setEpoch(2010.0);
    auto p = probe(1, 1);
    p->defaultIn = 2005.0;
    p->log = &log;
    chain.append(std::move(p), true);
    double x, y, z;
    ASSERT_TRUE(chain.forward(0, 0, 0, &x, &y, &z));
    ASSERT_EQ(log.size(), 1u);
    // The step has its own default of 2005, which wins over the 2010 of the chain. The chain epoch
    // is meant for steps that bring none.
    EXPECT_EQ(log[0].first, 2005.0);
    EXPECT_EQ(chain.GetDefaultTimeIn(), 2005.0);
}

TEST(Chain, EpochMovingStepSplitsTheChain) {
    std::vector<std::pair<double, double>> log;
    // Builds one step at a fixed epoch, optionally a moving step, then another fixed one. Each
    // shifts x by 1, so three steps take x from 0 to 3 and the inverse has to return it to 0.
    auto build = [&](bool withMotion) {
        CSTransJointAdapter chain;
        auto a = probe(1, 1);
        a->log = &log;
        chain.append(std::move(a), true);
        if (withMotion) {
            auto m = probe(1, 2);
            m->log = &log;
            chain.append(std::move(m), true);
        }
        auto c = probe(1, 1);
        c->log = &log;
        chain.append(std::move(c), true);
        return chain;
    };
    double x, y, z;
    {
        auto chain = build(true);
        double in = 2000.0, out = 2020.0;
        ASSERT_TRUE(chain.forward_t(0, 0, 0, &in, &x, &y, &z, &out));
        EXPECT_EQ(out, 2020.0);
        ASSERT_EQ(log.size(), 3u);
        // Steps before the motion work at the input epoch and those after it at the output epoch;
        // only the moving step sees both.
        EXPECT_EQ(log[0], std::make_pair(2000.0, 2000.0));
        EXPECT_EQ(log[1], std::make_pair(2000.0, 2020.0));
        EXPECT_EQ(log[2], std::make_pair(2020.0, 2020.0));

        log.clear();
        in = 2020.0, out = 2000.0;
        // x, y and z serve as inputs and outputs at once. The inputs are passed by value, so they
        // are copied before anything is written.
        ASSERT_TRUE(chain.inverse_t(x, y, z, &in, &x, &y, &z, &out));
        EXPECT_EQ(out, 2000.0);
        EXPECT_EQ(x, 0.0);
        ASSERT_EQ(log.size(), 3u);
        EXPECT_EQ(log[0], std::make_pair(2020.0, 2020.0));  // last step first
        EXPECT_EQ(log[1], std::make_pair(2020.0, 2000.0));
        EXPECT_EQ(log[2], std::make_pair(2000.0, 2000.0));
    }
    // The entries of the chain with motion would fail the loop below, which expects 2000 in each
    // entry.
    log.clear();
    {
        auto chain = build(false);
        double in = 2000.0, out = 2020.0;
        ASSERT_TRUE(chain.forward_t(0, 0, 0, &in, &x, &y, &z, &out));
        // With no step to move the point, the result still belongs to 2000, and the chain reports
        // that and not the 2020 asked for.
        EXPECT_EQ(out, 2000.0);
        for (const auto& e : log) EXPECT_EQ(e, std::make_pair(2000.0, 2000.0));
    }
}

// With both epochs given and no step moving the epoch the chain takes its
// short road (identity steps passed over); an output epoch of -1 (today, then
// the input epoch, as nothing moves) sends the same call the general way.
// Both must agree bit for bit: point, success, output epoch and the epochs
// each step saw.
TEST(Chain, ShortRoadAgreesWithTheGeneralOne) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    enum Kind { kIdentity, kInvalidIdentity, kStep, kReversed, kStamp, kFail, kNan, kThrow };
    const std::vector<std::vector<Kind>> chains = {
        {},
        {kIdentity},
        {kIdentity, kStep},
        {kStep, kIdentity},
        {kStep, kIdentity, kReversed},
        {kIdentity, kStamp, kIdentity, kStamp},
        {kIdentity, kFail},
        {kStep, kIdentity, kFail, kStep},
        {kNan, kIdentity, kStep},
        {kStamp, kNan},
        {kIdentity, kInvalidIdentity},
        {kThrow, kIdentity},
    };
    // A NaN in the input tests whether passing over an identity gives the same outcome as running
    // it; x and z are tried separately.
    const double inputs[][3] = {{1, 2, 3}, {nan, 2, 3}, {1, 2, nan}};
    for (std::size_t c = 0; c < chains.size(); ++c) {
        std::vector<std::pair<double, double>> log;
        CSTransJointAdapter chain;
        for (Kind k : chains[c]) {
            if (k == kIdentity || k == kInvalidIdentity) {
                auto identity = std::make_unique<CSTransIdentical>();
                // An invalid identity must not be skipped like a good one, or the two roads could
                // disagree.
                if (k == kInvalidIdentity) identity->markInvalid();
                chain.append(std::move(identity), true);
                continue;
            }
            // The reversed step shifts by 10 and the others by 1, so a mixed-up direction shows in
            // x. Only kStamp gets an affinity, so only those steps write to the log.
            auto p = probe(k == kReversed ? 10 : 1, k == kStamp ? 1 : 0);
            p->log = &log;
            // The stamp step reports an epoch one year later than it resolved, which reveals
            // whether both roads hand a step's own output epoch on in the same way.
            p->advance = k == kStamp ? 1 : 0;
            p->fail = k == kFail;
            p->nanOut = k == kNan;
            p->raise = k == kThrow;
            chain.append(std::move(p), k != kReversed);
        }
        for (const auto& in : inputs) {
            for (bool forward : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << "chain " << c << (forward ? " forward" : " inverse") << " input " << in[0] << ' ' << in[2]);
                double shortRoad[4], general[4];
                std::vector<std::pair<double, double>> shortLog, generalLog;
                bool ok[2];
                for (int road = 0; road < 2; ++road) {
                    double* r = road == 0 ? shortRoad : general;
                    // Only the output epoch differs between the two runs, and that alone selects
                    // the road. Both epochs are set afresh on each pass because the call may
                    // overwrite them.
                    double epochIn = 2000, epochOut = road == 0 ? 0 : -1;
                    // One log serves both roads, so it is emptied before each run and copied to
                    // that road's own list afterwards.
                    log.clear();
                    ok[road] = forward ? chain.forward_t(in[0], in[1], in[2], &epochIn, &r[0], &r[1], &r[2], &epochOut)
                                       : chain.inverse_t(in[0], in[1], in[2], &epochIn, &r[0], &r[1], &r[2], &epochOut);
                    // Stored as the fourth number so that the comparison below covers the epoch
                    // too.
                    r[3] = epochOut;
                    (road == 0 ? shortLog : generalLog) = log;
                }
                EXPECT_EQ(ok[0], ok[1]);
                // Compares bytes because a NaN is not equal to itself. It also tells 0.0 from
                // -0.0, and one undefined pattern from another.
                EXPECT_EQ(std::memcmp(shortRoad, general, sizeof shortRoad), 0);
                EXPECT_EQ(shortLog, generalLog);
            }
        }
    }
}

TEST(Chain, CloneIsIndependent) {
    auto chain = std::make_unique<CSTransJointAdapter>();
    chain->append(probe(2), true);
    chain->append(probe(3), false);
    TransPtr copy(chain->clone());
    double a, b, c, x, y, z;
    ASSERT_TRUE(chain->forward(5, 6, 7, &a, &b, &c));
    // The original goes away with its steps before the copy is used, so the copy must own clones
    // of them. Both should give 5 + 2 - 3 = 4 for x.
    chain.reset();
    ASSERT_TRUE(copy->forward(5, 6, 7, &x, &y, &z));
    EXPECT_EQ(std::make_tuple(a, b, c), std::make_tuple(x, y, z));
    // The clone starts with its own count of 0, and being held by a TransPtr does not raise it.
    EXPECT_EQ(copy->refCount(), 0);
}

TEST(Holder, NoStepFailsAndHasNoEpochs) {
    CSTransHolder holder;
    double x, y, z;
    EXPECT_FALSE(holder.forward(1, 2, 3, &x, &y, &z));
    EXPECT_EQ(holder.GetDefaultTimeIn(), 0.0);
    auto p = probe(1, 1);
    p->defaultIn = 2000, p->defaultOut = 2010;
    CSTransHolder reversed(std::move(p), false);
    // A reversed holder swaps the two defaults, because its input side is the output side of the
    // step. The affinity is not affected by direction.
    EXPECT_EQ(reversed.GetDefaultTimeIn(), 2010.0);
    EXPECT_EQ(reversed.GetDefaultTimeOut(), 2000.0);
    EXPECT_EQ(reversed.GetTimeAffinity(), 1);
}
