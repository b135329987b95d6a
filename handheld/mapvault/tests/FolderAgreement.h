// Whether a maps folder's catalogue and its map folders agree, read
// without the facade: the catalogue with SQLite, each map folder's map on
// its own. Shared by the kill-loop tests of the facade and the agent.
#pragma once

#include "MapTestSupport.h"

#include "facade/Maps.h"
#include "records/ObjectTypes.h"

#include <utils/ValueConversion.h>

#include <gtest/gtest.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace mvtest {

using namespace q7kdatabase;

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
        if (sqlbridge::PrepareHandle(db, sql, &s) == SQLITE_OK)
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
    for (const auto& e : std::filesystem::directory_iterator(maps)) {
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
            map.GetObjectsList(static_cast<dbschema::EMapObjectType>(type), objects, nullptr, nullptr, 0, DBListSortOrder());
            for (const auto& o : objects) m.objects.insert(Hex(o.GetID()));
        }
        map.CloseDB();
    }
    return found;
}

// Opens a facade on the folder (which checks and repairs), then compares
// what the catalogue and the folders hold: map names and ids, object ids per
// map, and no leftover folder of work cut short.
inline void ExpectFolderAgreement(const std::string& maps, const std::string& when) {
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
    for (const auto& e : std::filesystem::directory_iterator(maps))
        EXPECT_NE(e.path().filename().string().rfind(".mz", 0), 0u) << when << ": " << e.path();
}

}  // namespace mvtest
