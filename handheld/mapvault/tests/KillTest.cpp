// The maps folder after a kill at any point of its work: a child process
// loads points, or creates, renames and deletes maps, and is killed with
// SIGKILL after a growing delay; after the next facade open the catalogue
// and the map folders agree every time (map names, ids, object ids per map).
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
    const auto start = Clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        work();
        ::_exit(0);
    }
    if (killAfter.count() > 0) {
        std::this_thread::sleep_for(killAfter);
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
}

using IdSet = std::set<std::string>;

// The catalogue as sqlite3 reads it: map name to id, and object ids per map id.
struct CatalogueView {
    std::map<std::string, std::string> maps;
    std::map<std::string, IdSet> objects;
};

CatalogueView ReadCatalogue(const std::string& file) {
    CatalogueView view;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return view;
    }
    auto rows = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& take) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW) take(s);
        sqlite3_finalize(s);
    };
    auto text = [](sqlite3_stmt* s, int i) {
        const unsigned char* t = sqlite3_column_text(s, i);
        return std::string(t ? reinterpret_cast<const char*>(t) : "");
    };
    rows("SELECT Name, hex(ID) FROM Maps WHERE MapType = 1", [&](sqlite3_stmt* s) { view.maps[text(s, 0)] = text(s, 1); });
    rows("SELECT hex(MapID), hex(ID) FROM Objects", [&](sqlite3_stmt* s) { view.objects[text(s, 0)].insert(text(s, 1)); });
    sqlite3_close(db);
    return view;
}

// The maps as their folders hold them: folder name to id and mirrored object ids.
struct FolderMap {
    std::string id;
    IdSet objects;
};

std::map<std::string, FolderMap> ReadFolders(const std::string& maps) {
    std::map<std::string, FolderMap> found;
    for (const auto& e : fs::directory_iterator(maps)) {
        const std::string name = e.path().filename().string();
        if (!e.is_directory() || name.empty() || name[0] == '.' || name[0] == '$') continue;
        FieldMapDB map;
        map.SetReadOnly(true);
        if (map.SetDBDir(U(e.path().string())) != 0 || map.OpenDB() != 0 || !map.Connected()) continue;
        FolderMap& m = found[name];
        m.id = Hex(map.GetMapID());
        for (int type = 1; type < kObjectTypeCount; ++type) {
            if (!FieldMapDBTables::IsMirrored(type)) continue;
            std::vector<MapObjectBase> objects;
            map.GetObjectsList(static_cast<dbschema::EMapObjectType>(type), objects, nullptr, nullptr, 0,
                               DBListSortOrder());
            for (const auto& o : objects) m.objects.insert(Hex(o.GetID()));
        }
        map.CloseDB();
    }
    return found;
}

class KillLoop : public ::testing::Test {
protected:
    void SetUp() override {
        maps = dir.path() + "/Maps";
        fs::create_directories(maps);
    }

    // Opens a facade on the folder (which checks and repairs), then compares
    // what the catalogue and the folders hold.
    void ExpectAgreement(const std::string& when) {
        {
            Maps facade;
            ASSERT_EQ(facade.SetMapsDir(Util::Utf8ToUtf16(maps).c_str()), 0) << when;
        }
        const CatalogueView catalogue = ReadCatalogue(maps + "/GenMapsData.db3");
        const auto folders = ReadFolders(maps);
        std::map<std::string, std::string> folderIds;
        for (const auto& [name, m] : folders) folderIds[name] = m.id;
        EXPECT_EQ(catalogue.maps, folderIds) << when;
        for (const auto& [name, m] : folders) {
            auto it = catalogue.objects.find(m.id);
            EXPECT_EQ(it == catalogue.objects.end() ? IdSet() : it->second, m.objects) << when << ", map " << name;
        }
        for (const auto& e : fs::directory_iterator(maps))
            EXPECT_NE(e.path().filename().string().rfind(".mz", 0), 0u) << when << ": " << e.path();
    }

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
