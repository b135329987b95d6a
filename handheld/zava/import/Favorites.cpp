#include "Favorites.h"

#include <platform/ShellFolders.h>
#include <sqlbridge/Statement.h>

#include <mutex>

namespace zava {

namespace {
std::mutex g_pathMutex;
std::string g_path;
}  // namespace

void SetFavoritesDatabasePath(const std::string& path) {
    std::lock_guard lock(g_pathMutex);
    g_path = path;
}

std::string FavoritesDatabasePath() {
    {
        std::lock_guard lock(g_pathMutex);
        if (!g_path.empty()) return g_path;
    }
    std::string folder;
    try {
        folder = platform::GetSpecialFolder(platform::SpecialFolder::CommonAppData).string();
    } catch (const std::exception&) {
        return {};
    }
    if (folder.empty()) return {};
    return folder + "/Corvane GNSS/GeoData/Favorites.db3";
}

DBRes OpenFavoritesDB(sqlite3*& slot) {
    if (slot) return 2;
    const std::string path = FavoritesDatabasePath();
    if (path.empty()) return 1;
    // The file may be made by the open, never its folder or its table.
    if (sqlite3_open_v2(path.c_str(), &slot, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        if (slot) sqlite3_close(slot);
        slot = nullptr;
        return 1;
    }
    return 0;
}

void CloseFavoritesDB(sqlite3*& slot) {
    if (!slot) return;
    sqlite3_close(slot);
    slot = nullptr;
}

DBRes AddFavoriteCoordSystem(sqlite3* slot, const q7kdatabase::CoordSys& system) {
    if (!slot) return 3;
    sqlbridge::Statement statement(slot, "INSERT INTO CoordinateSystemsFavorites VALUES(?1,?2,?3,?4,?5,?6,?7,?8)");
    if (!statement.Ok()) return 1;
    const char16_t* texts[] = {system.GetSys(),  system.GetZone(),         system.GetVSys(),          system.GetVZone(),
                               system.GetName(), system.GetSysTypeWChar(), system.GetTransformation()};
    bool bound = true;
    for (int i = 0; i < 7 && bound; ++i) bound = statement.BindText16(i + 1, texts[i] ? texts[i] : u"") == SQLITE_OK;
    if (bound) bound = statement.BindInt64(8, 0) == SQLITE_OK;
    const bool done = bound && statement.Done();
    return done ? 0 : 1;
}

}  // namespace zava
