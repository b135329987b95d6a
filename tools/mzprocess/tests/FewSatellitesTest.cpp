// The own engine on the simulators' pair (testsupport SimulatedRinex.h:
// 1 Hz, 1.4 km, GPS and Galileo L1, code 0.3 m and phase 2 mm of noise, a
// geodetic receiver's), half an hour of it, processed kinematic:
// - clean, with the elevation mask raised until four or five satellites of
//   one system are left: most epochs fix within 2 cm of the truth, none
//   farther;
// - with the code errors of low-cost receivers put on both ends (metres of
//   multipath that stays for seconds, independent per satellite and
//   receiver, as a u-blox LEA-4T's code minus phase shows at 1 Hz in the
//   testdata log: 0.4 - 2.4 m, correlated 0.84 from one second to the
//   next): no wrong fix.
#include "Baseline.h"
#include "MzRun.h"

#include "mztest/ProjectCopy.h"
#include "mztest/SimulatedRinex.h"

#include <cmath>
#include <cstdio>
#include <map>

using namespace mzrun;

namespace {

struct Files {
    simrinex::PairSimulation p;
    mzb::ObsFile rover, base;
    mzb::NavFile nav;
};

Files& Simulated() {
    static Files* f = [] {
        auto* files = new Files;
        static mztest::IsolatedFolder dir("few-satellites-");
        files->p.Seconds = 1800;
        files->p.PhaseNoise = 0.001;  // a geodetic receiver's, 1 mm
        {
            auto project = mztest::OpenProjectCopy(dir.Path() / "sim.wqa");
            auto param = mztest::OpenParamsCopy(dir.Path() / "simparam.zqd");
            simrinex::WritePair(*project, *param, dir.Path(), files->p);
        }
        std::string e;
        const bool ok = mzb::ParseObs(mzp::ReadWholeFile((dir.Path() / files->p.RoverName).string()), files->rover, e) &&
                        mzb::ParseObs(mzp::ReadWholeFile((dir.Path() / files->p.BaseName).string()), files->base, e) &&
                        mzb::ParseNav(mzp::ReadWholeFile((dir.Path() / files->p.GpsNavName).string()), files->nav, e) &&
                        mzb::ParseNav(mzp::ReadWholeFile((dir.Path() / files->p.GalileoNavName).string()), files->nav, e);
        EXPECT_TRUE(ok) << e;
        return files;
    }();
    return *f;
}

// First-order correlated code errors of sigma `sigma` (m) and correlation
// `rho` from one epoch to the next on every satellite's band-1 code, each
// satellite and file its own, repeatable.
void LowCostCode(mzb::ObsFile& f, double sigma, double rho, uint64_t seed) {
    uint64_t state = seed * 2862933555777941757ULL + 3037000493ULL;
    auto uniform = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
    };
    auto normal = [&] { return std::sqrt(-2 * std::log(uniform())) * std::cos(2 * M_PI * uniform()); };
    std::map<int, double> error;
    for (auto& e : f.Epochs)
        for (auto& s : e.Sats) {
            auto it = error.find(s.Prn);
            if (it == error.end())
                it = error.emplace(s.Prn, sigma * normal()).first;
            else
                it->second = rho * it->second + std::sqrt(1 - rho * rho) * sigma * normal();
            if (s.C1 != 0) s.C1 += it->second;
            if (s.P1 != 0) s.P1 += it->second;
        }
}

// GPS L1, kinematic over the mask, the base at its true position.
mzb::BaselineOptions GpsL1(const Files& f, double mask) {
    mzb::BaselineOptions o;
    o.Frequencies = 1;
    o.ElevationMask = mask;
    o.Systems = "G";
    o.HaveBase = true;
    o.BaseX = f.p.Base[0], o.BaseY = f.p.Base[1], o.BaseZ = f.p.Base[2];
    return o;
}

struct Tally {
    int epochs = 0, fixed = 0, wrong = 0;
    double worst = 0;
};

Tally Count(const mzb::BaselineResult& r, const double truth[3], double tolerance) {
    Tally t;
    for (const auto& s : r.Epochs) {
        ++t.epochs;
        if (s.Quality != 1) continue;
        const double off = std::sqrt(std::pow(s.X - truth[0], 2) + std::pow(s.Y - truth[1], 2) + std::pow(s.Z - truth[2], 2));
        ++(off <= tolerance ? t.fixed : t.wrong);
        t.worst = std::max(t.worst, off);
    }
    return t;
}

}  // namespace

TEST(mzprocessFewSatellites, LowCostCodeErrorsGiveNoWrongFix) {
    Files& f = Simulated();
    struct Row {
        double sigma, rho;  // m, from one second to the next
        double mask;
        double leastFixed;  // of the epochs, within 5 cm
    } rows[] = {
        // Measured with the code weighted as the model's white noise of 0.3 m
        // (the weights before they followed the data): 954 and 790 epochs of
        // 1801 fixed at the LEA-4T's own figures, 1 - 24 at 2 - 3 m, and at
        // 3 m, 0.95 and 20° two of them 0.86 m off; then 1642 - 1801 fixed,
        // none beyond 2 cm. At 20° (five or six satellites of one system,
        // one band) a low-cost code now gives no fix at all: on a real walk
        // of two u-blox receivers every such fix lay 0.9 - 4 m off.
        {1.2, 0.84, 10, 0.95}, {1.2, 0.84, 20, 0}, {2, 0.95, 10, 0.95}, {2, 0.99, 20, 0}, {3, 0.95, 20, 0}, {3, 0.99, 10, 0.95},
    };
    for (const Row& row : rows) {
        mzb::ObsFile rover = f.rover, base = f.base;
        LowCostCode(rover, row.sigma, row.rho, 11);
        LowCostCode(base, row.sigma, row.rho, 12);
        const mzb::BaselineOptions o = GpsL1(f, row.mask);
        const auto r = mzb::ProcessKinematic(rover, base, f.nav, o);
        ASSERT_TRUE(r.Ok) << r.Error;
        const Tally t = Count(r, f.p.Rover, 0.05);
        std::printf(
            "low-cost code %.1f m, correlation %.2f, GPS L1 %2.0f deg: %d epochs, %d fixed within 5 cm, %d "
            "beyond (worst %.3f m)\n",
            row.sigma, row.rho, row.mask, t.epochs, t.fixed, t.wrong, t.worst);
        EXPECT_EQ(t.wrong, 0);
        EXPECT_GE(t.fixed, row.leastFixed * t.epochs);
        bool told = false;
        for (const auto& n : r.Notes) told = told || n.rfind("code noise measured", 0) == 0;
        EXPECT_TRUE(told);
    }
}

TEST(mzprocessFewSatellites, CleanDataAtFourAndFiveSatellitesFix) {
    Files& f = Simulated();
    struct Row {
        double mask;
        double leastWithin;  // of the epochs, fixed within 2 cm of the truth
    } rows[] = {
        // Measured: at 30°, 191 epochs of four satellites (112 fixed within 2
        // cm, 2 a little beyond) and 1610 of five (1609 within 2 cm, 1
        // beyond); at 25°, 585 of five and 1216 of six, all fixed within 2 cm.
        {30, 0.90},
        {25, 0.99},
    };
    for (const Row& row : rows) {
        const mzb::BaselineOptions o = GpsL1(f, row.mask);
        const auto r = mzb::ProcessKinematic(f.rover, f.base, f.nav, o);
        ASSERT_TRUE(r.Ok) << r.Error;
        std::map<int, std::array<int, 4>> bySats;  // epochs, within 2 cm, within 5 cm, beyond
        int within = 0, beyond = 0;
        for (const auto& s : r.Epochs) {
            auto& n = bySats[s.Satellites];
            ++n[0];
            if (s.Quality != 1) continue;
            const double off =
                std::sqrt(std::pow(s.X - f.p.Rover[0], 2) + std::pow(s.Y - f.p.Rover[1], 2) + std::pow(s.Z - f.p.Rover[2], 2));
            ++n[off <= 0.02 ? 1 : off <= 0.05 ? 2 : 3];
            within += off <= 0.02, beyond += off > 0.05;
        }
        std::string line;
        for (const auto& [sats, n] : bySats)
            line += " | " + std::to_string(sats) + " satellites: " + std::to_string(n[0]) + " epochs, " + std::to_string(n[1]) +
                    " fixed within 2 cm, " + std::to_string(n[2]) + " within 5 cm, " + std::to_string(n[3]) + " beyond";
        std::printf("clean, GPS L1 %2.0f deg:%s\n", row.mask, line.c_str());
        EXPECT_LE(bySats.rbegin()->first, 6);
        EXPECT_GE(within, row.leastWithin * static_cast<double>(r.Epochs.size()));
        EXPECT_EQ(beyond, 0);
    }
}
