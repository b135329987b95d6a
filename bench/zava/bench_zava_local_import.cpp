// The map import run of the desktop's own maps (LocalImportMap: copy, text
// and XML exchange files) on a map of 50,000 points, beside a floor:
// sqlite3 -tabs printing the same GeometryObjects and Coords rows, which
// copies no map and writes none of the exchange files.
#include "HandheldZava.h"

#include "device/RegistryAccessController.h"
#include "facade/Maps.h"
#include "mapdb/FieldMapDB.h"
#include "records/Coords.h"
#include "records/Shape.h"

#include <utils/ValueConversion.h>

#include <mztest/IsolatedFolder.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace q7kdatabase;

constexpr int kPoints = 50000;

// folder is declared before root, which takes its path from it. The constructor writes the map
// once and closes it, leaving the files for both benchmarks to read.
struct Setup {
    mztest::IsolatedFolder folder{"zava-bench"};
    fs::path root = folder.Path();
    Setup() {
        fs::create_directories(root / "KQV Data/Maps/Big");
        Q7KRegistryAccessController user;
        user.SetSystem(SystemPC);
        user.OpenQ7KCurrentUserKey();
        // The import is given only the name Big, so this setting supplies the folder above
        // Maps/Big.
        user.SetValue(u"Data Path", (root / "KQV Data").c_str());
        user.CloseKey();
        FieldMapDB map;
        map.SetDBDir(Util::Utf8ToUtf16((root / "KQV Data/Maps/Big").string()));
        map.Create();
        map.SetName(u"Big");
        boost::uuids::uuid layer{};
        // All points go on the map's layer at index 0, looked up once before the loop.
        map.GetLayerID(&layer, 0);
        map.BeginTransaction();
        for (int i = 0; i < kPoints; ++i) {
            Shape p(1);
            p.SetLayer(layer);
            p.SetName(u"P" + Util::Utf8ToUtf16(std::to_string(i)));
            Coords c;
            c.SetCoordSysID(map.GetMapCoordSysID());
            // Only R1 varies, from 55.0 to 55.049999, which keeps all 50,000 positions distinct.
            c.SetR1(55.0 + i * 1e-6);
            c.SetR2(37.0);
            c.SetR3(150.0);
            p.AddCoords(c);
            map.AddShape(p, false);
        }
        // The points must be committed and the map closed before the import and the separate
        // sqlite3 process read the file.
        map.CommitTransaction();
        map.CloseDB();
    }
};

// Called ahead of each timed loop, so building the map is not measured.
Setup& Data() {
    static Setup setup;
    return setup;
}

void BM_LocalImportMap(benchmark::State& state) {
    Setup& data = Data();
    zava::HandheldZava link;
    Maps maps;
    link.SetLocalDir(Util::Utf8ToUtf16((data.root / "work").string()).c_str());
    for (auto _ : state)
        if (link.ImportLocalMap(u"Big", maps) != 0) state.SkipWithError("import failed");
    // Both benchmarks count points rather than rows or files, which makes their rates comparable.
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_LocalImportMap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sqlite3Tabs(benchmark::State& state) {
    Setup& data = Data();
    // The single quotes keep the path, with the space in KQV Data, one shell word.
    const std::string command = "sqlite3 -tabs '" + (data.root / "KQV Data/Maps/Big/data.db").string() +
                                "' 'select * from GeometryObjects; select * from Coords' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 failed");
    state.SetItemsProcessed(state.iterations() * kPoints);
    state.SetLabel("floor: prints the rows, copies no map and writes no exchange file");
}
// sqlite3 works in a child process whose processor time is not charged to this one, so only
// elapsed time shows its cost.
BENCHMARK(BM_Sqlite3Tabs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
