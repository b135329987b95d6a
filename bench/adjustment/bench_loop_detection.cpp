// The loop test's detection rates on random networks (9 to 12 sites in a
// 16 km square, each tied to its three nearest, vectors of 2 to 4 mm with
// correlations; one or two blunders of 5 to 50 cm in random directions a
// network), beside numpy's iterative data snooping of the same networks,
// the bound of what the loops can tell: per blunder size, the share found
// and disabled, named in a group the loops cannot tell apart, or missed,
// and the good vectors disabled. Timed: one network's loop test, beside its
// loop search alone (the floor: the same loops without their tests).
//   bench_loop_detection [--networks N]   (default 300; the rates print once)
#include "NetworkFixture.h"

#include "adjustment/LoopTest.h"
#include "adjustment/Loops.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <set>

using namespace qvx;

namespace {

// Measures how well the loop test finds planted blunders and how long it takes. main takes the
// network count from the command line, prints the detection rates once, then hands the remaining
// arguments to the benchmark library for the two timed runs. The rates come from seeded networks,
// so a given count repeats the same cases; each network is judged by numpy's snooping and by
// RunLoopTest, and both answers are compared with the planted blunders by solution number. The
// timed runs rebuild one fixed network for each iteration, outside the clock.
int g_networks = 300;

struct Tally {
    int blunders = 0, found = 0, named = 0, numpyFound = 0, numpyNamed = 0;
};

// Turns a name such as "Solution 12" into 12, so that names can be compared with blunder ids; a
// name of another form gives 0.
int SolutionOf(const std::string& name) {
    int id = 0;
    std::sscanf(name.c_str(), "Solution %d", &id);
    return id;
}

void PrintRates() {
    // The inner two bounds split the size classes; the outer two are the limits passed to
    // DrawBlunders.
    const double bounds[] = {0.05, 0.15, 0.30, 0.50};
    Tally tally[3];
    int goodDisabled = 0, goodVectors = 0, networks = 0, clean = 0, cleanDisabled = 0;
    for (uint32_t seed = 1; seed <= static_cast<uint32_t>(g_networks); ++seed) {
        const nettest::RandomNet r = nettest::RandomNetwork(seed + 1000);
        // With the default 300 networks, 100 each are asked for 0, 1 and 2 blunders.
        const int count = static_cast<int>(seed % 3);  // 0, 1 or 2 blunders
        const auto blunders = nettest::DrawBlunders(seed + 1000, static_cast<int>(r.pairs.size()), count, bounds[0], bounds[3]);
        nettest::Network net(r.pairs, 0, 0, r.layout, seed + 1000);
        for (const auto& b : blunders) net.AddBlunder(b.id, b.error);
        // The reference answer is taken before RunLoopTest works on the same network, so nothing
        // the test does there can influence it.
        const nettest::Network::Snooping numpy = net.NumpySnooping();
        // The setting alternates with the seed while the blunder count cycles by three, so six
        // seeds in a row cover each pairing of the two.
        net.f.props.BlundersInXYZ = seed % 2 == 0;
        const TLoopTestResult t = RunLoopTest(net.db(), net.f.db.param.get(), net.f.props);
        std::set<int> found, named, truth, numpyNamed(numpy.blunders.begin(), numpy.blunders.end());
        for (const std::string& n : t.disabledByLoops) found.insert(SolutionOf(n));
        for (const auto& g : t.suspects)
            for (const std::string& n : g) named.insert(SolutionOf(n));
        std::set<int> numpyGroups;
        for (const auto& g : numpy.groups) numpyGroups.insert(g.begin(), g.end());
        for (const auto& b : blunders) {
            truth.insert(b.id);
            // Sizes are in metres and a bound belongs to the class above it: 0.10 goes to class 0,
            // 0.15 and 0.20 to class 1, 0.30 to class 2.
            Tally& k = tally[b.size < bounds[1] ? 0 : b.size < bounds[2] ? 1 : 2];
            ++k.blunders;
            // Found needs both the loop test's own list and the final disabled list; a blunder
            // that fails this can still count as named, but never as both.
            if (found.count(b.id) && std::find(t.disabled.begin(), t.disabled.end(), b.id) != t.disabled.end())
                ++k.found;
            else if (named.count(b.id))
                ++k.named;
            if (numpyNamed.count(b.id))
                ++k.numpyFound;
            else if (numpyGroups.count(b.id))
                ++k.numpyNamed;
        }
        int bad = 0;
        // This needs the complete truth set, so it can run only after the loop over the blunders.
        for (int32_t id : t.disabled) bad += truth.count(id) ? 0 : 1;
        goodDisabled += bad;
        if (bad) {
            std::printf("network %u: good vectors disabled:", seed + 1000);
            for (int32_t id : t.disabled)
                if (!truth.count(id)) std::printf(" %d", id);
            std::printf(" (blunders");
            for (const auto& b : blunders) std::printf(" %d of %.0f mm", b.id, b.size * 1000);
            std::printf("; numpy took out");
            for (int id : numpy.blunders) std::printf(" %d", id);
            std::printf(")\n");
        }
        goodVectors += static_cast<int>(r.pairs.size() - blunders.size());
        ++networks;
        // A clean network counts once here, however many of its vectors were disabled.
        if (blunders.empty()) ++clean, cleanDisabled += bad > 0 ? 1 : 0;
    }
    std::printf("loop test on %d random networks (%d clean), numpy data snooping beside it\n", networks, clean);
    std::printf("%-12s %9s %18s %18s %18s %18s\n", "blunder", "blunders", "disabled", "named as pair", "numpy found",
                "numpy named");
    const char* names[] = {"5-15 cm", "15-30 cm", "30-50 cm"};
    for (int k = 0; k < 3; ++k) {
        const Tally& t = tally[k];
        // Returns a pointer into one of four rotating buffers, because the printf below needs four
        // results alive at once; a fifth call in the same statement would overwrite the first. 45
        // of 60 gives "45 (75 %)", and an empty class gives 0 % instead of a division by zero.
        const auto pct = [&](int n) {
            static char b[4][32];
            static int i = 0;
            i = (i + 1) % 4;
            std::snprintf(b[i], sizeof b[i], "%d (%.0f %%)", n, t.blunders ? 100.0 * n / t.blunders : 0.0);
            return b[i];
        };
        std::printf("%-12s %9d %18s %18s %18s %18s\n", names[k], t.blunders, pct(t.found), pct(t.named), pct(t.numpyFound),
                    pct(t.numpyNamed));
    }
    std::printf("good vectors disabled: %d of %d; clean networks losing a vector: %d of %d\n", goodDisabled, goodVectors,
                cleanDisabled, clean);
    std::fflush(stdout);
}

void BM_LoopTest(benchmark::State& state) {
    const nettest::RandomNet r = nettest::RandomNetwork(7);
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration gets a newly built network, so no run starts from what an earlier one
        // left behind.
        auto net = std::make_unique<nettest::Network>(r.pairs, 0.3, 4, r.layout, 7);
        net->f.props.BlundersInXYZ = true;
        state.ResumeTiming();
        benchmark::DoNotOptimize(RunLoopTest(net->db(), net->f.db.param.get(), net->f.props));
        state.PauseTiming();
        // Destroyed here by hand while the clock is stopped; left to the end of the scope, the
        // teardown would be timed.
        net.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoopTest)->Unit(benchmark::kMillisecond);

// The floor: loading the network and finding its loops, no test.
void BM_LoopSearchOnly(benchmark::State& state) {
    const nettest::RandomNet r = nettest::RandomNetwork(7);
    for (auto _ : state) {
        state.PauseTiming();
        auto net = std::make_unique<nettest::Network>(r.pairs, 0.3, 4, r.layout, 7);
        state.ResumeTiming();
        TQVX_AdjustManager manager(&net->db(), 3);
        int32_t count = 0;
        TQVX_AdjustManager::FindComponents(count, *manager.SubNet);
        // Components are numbered from 1 to count, and loops are searched in each one separately.
        for (int32_t c = 1; c <= count; ++c) {
            auto comp = manager.SubNet->Component(c);
            TQVX_AdjustManager::FindLoops(*comp);
            benchmark::DoNotOptimize(comp->LoopMatrix);
        }
        state.PauseTiming();
        net.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoopSearchOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The bound i + 1 < argc guarantees that a value follows the flag. Text that is not a number
    // reads as 0 and is raised to 1.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--networks") == 0) g_networks = std::max(1, std::atoi(argv[i + 1]));
    // The flag and its value are left out of the arguments the benchmark library gets to see.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--networks") == 0) {
            ++i;
            continue;
        }
        rest.push_back(argv[i]);
    }
    int n = static_cast<int>(rest.size());
    PrintRates();
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
