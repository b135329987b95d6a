// The maps folder after a kill at any point of its work: a child process
// loads points, or creates, renames and deletes maps, and is killed with
// SIGKILL after a growing delay; after the next facade open the catalogue
// and the map folders agree every time (map names, ids, object ids per map).
#include "FolderAgreement.h"
#include "mztest/KillHarness.h"
#include "MapTestSupport.h"

#include "facade/Maps.h"
#include "records/ObjectTypes.h"

#include <utils/ValueConversion.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

namespace {

using namespace q7kdatabase;
using namespace mvtest;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kKills = 30;

// Runs the work in a child process; with a delay the child is killed then.
// Returns how long it ran.
std::chrono::microseconds RunChild(const std::function<void()>& work, std::chrono::microseconds killAfter) {
    return mztest::RunKilled(work, killAfter);
}

class KillLoop : public ::testing::Test {
protected:
    void SetUp() override {
        maps = dir.path() + "/Maps";
        fs::create_directories(maps);
    }

    // Opens a facade on the folder (which checks and repairs), then compares
    // what the catalogue and the folders hold.
    void ExpectAgreement(const std::string& when) { mvtest::ExpectFolderAgreement(maps, when); }

    // Runs the work once whole to learn its length, then kills it at
    // `kKills` points spread over that length, checking after each.
    void KillAtEveryPoint(const std::function<void(int round)>& work) {
        const auto whole = RunChild([&] { work(0); }, std::chrono::microseconds(0));
        ExpectAgreement("after the whole run");
        for (int i = 1; i <= kKills && !HasFailure(); ++i) {
            const auto at = std::chrono::microseconds(whole.count() * i / (kKills + 1) + 1);
            RunChild([&] { work(i); }, at);
            ExpectAgreement("killed at " + std::to_string(at.count()) + " us of " + std::to_string(whole.count()));
        }
    }

    void Point(FieldMapDB& map, const std::string& name) {
        boost::uuids::uuid layer{};
        map.GetLayerID(&layer, 0);
        Shape p(1);
        p.SetName(Util::Utf8ToUtf16(name));
        p.SetLayer(layer);
        Coords c;
        c.SetCoordSysID(map.GetMapCoordSysID());
        c.SetR1(1.0);
        p.AddCoords(c);
        map.AddShape(p, false);
    }

    TempFolder dir;
    std::string maps;
};

// Points loaded into the current map in one transaction: the catalogue hears
// of them as they go in.
TEST_F(KillLoop, BulkLoad) {
    {
        Maps facade;
        ASSERT_EQ(facade.SetMapsDir(Util::Utf8ToUtf16(maps).c_str()), 0);
        ASSERT_EQ(facade.CreateMap(u"Field"), 0);
    }
    KillAtEveryPoint([&](int round) {
        Maps facade;
        if (facade.SetMapsDir(Util::Utf8ToUtf16(maps).c_str()) != 0 || facade.OpenMap(u"Field") != 0) return;
        FieldMapDB& map = *facade.GetCurMap();
        map.BeginTransaction();
        for (int i = 0; i < 300; ++i) Point(map, "P" + std::to_string(round) + "-" + std::to_string(i));
        map.CommitTransaction();
    });
}

// Maps created with a point, renamed and deleted, one after another.
TEST_F(KillLoop, CreateRenameDelete) {
    KillAtEveryPoint([&](int round) {
        Maps facade;
        if (facade.SetMapsDir(Util::Utf8ToUtf16(maps).c_str()) != 0) return;
        for (int i = 0; i < 4; ++i) {
            const std::string tag = std::to_string(round) + "-" + std::to_string(i);
            const std::u16string created = Util::Utf8ToUtf16("C" + tag), renamed = Util::Utf8ToUtf16("R" + tag);
            if (facade.CreateMap(created.c_str()) != 0) return;
            Point(*facade.GetCurMap(), "P" + tag);
            facade.GetCurMap()->CloseDB();
            facade.RenameMap(created.c_str(), renamed.c_str());
            if (i % 2) facade.DeleteMap(renamed.c_str());
        }
    });
}

}  // namespace
