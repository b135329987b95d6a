// The maps facade: the maps folder, its catalogue and list of map folders,
// and creating, opening, renaming and deleting maps.
#include "facade/Maps.h"
#include "utils/DurableReplace.h"

#include "base/FileHelpers.h"
#include "base/BoundedText.h"
#include "device/RegistryAccessController.h"

#include <dbschema/SchemaConstants.h>
#include <utils/PathHelpers.h>
#include <utils/ValueConversion.h>

#include <sqlbridge/Statement.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace q7kdatabase {

const char16_t* const wch_ClipboardMapDir = u"$Prj.Clipboard";

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxPath = 260;
constexpr FieldMapType kFieldMap = 1;
constexpr FieldMapType kClipboardMap = 4;

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

void TrimSeparators(std::u16string& t) {
    while (!t.empty() && IsSep(t.back())) t.pop_back();
}

fs::path FsPath(const std::u16string& p) { return fs::path(Util::ToFsPath(p)); }

// How a catalogue that failed to open is to be treated.
enum class CatalogueFault { Malformed, Other };

// A file that SQLite cannot read as a database, or whose quick check finds
// damage, is malformed; anything else (a newer file, one locked or busy,
// no access) is left as it is.
CatalogueFault ProbeCatalogue(const std::u16string& path) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(Util::ToFsPath(path).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    CatalogueFault fault = CatalogueFault::Other;
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, 1000);
        sqlbridge::Statement check(db, "PRAGMA quick_check");
        rc = check.Ok() ? check.Step() : check.Code();
        if (rc == SQLITE_ROW && check.TextView(0) != "ok") rc = SQLITE_CORRUPT;
    }
    // A file that opens but holds none of the catalogue's tables (an empty
    // file, or one cut before its schema) is as damaged as an unreadable one.
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
        sqlbridge::Statement tables(db,
                                    "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                                    "('Params', 'CoordSystems', 'Maps', 'Objects')");
        if (tables.Row() && tables.Int(0) < 4) rc = SQLITE_CORRUPT;
    }
    const int primary = rc & 0xFF;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) fault = CatalogueFault::Malformed;
    sqlite3_close(db);
    return fault;
}

// Work cut short leaves its folder under one of these names, which no map
// name can take (a map name never begins with '.'): the next facade removes them.
constexpr const char16_t* kCreatingPrefix = u".mzcreate-";
constexpr const char16_t* kDeletingPrefix = u".mzdelete-";

std::u16string WorkFolderName(const char16_t* prefix) {
    const boost::uuids::uuid id = Util::RandomUuid();
    static const char16_t digits[] = u"0123456789abcdef";
    std::u16string name = prefix;
    for (int i = 0; i < 8; ++i) name += digits[(id.data[i / 2] >> (i % 2 ? 0 : 4)) & 15];
    return name;
}

// Renames a folder only when the target does not exist yet.
bool RenameNoReplace(const std::u16string& from, const std::u16string& to) {
    return ::renameat2(AT_FDCWD, Util::ToFsPath(from).c_str(), AT_FDCWD, Util::ToFsPath(to).c_str(), RENAME_NOREPLACE) == 0;
}

// "<file>.<UTC date and time>.bak", numbered when that name is taken.
fs::path BackupName(const fs::path& file) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    fs::path name = file.string() + "." + stamp + ".bak";
    for (int i = 1; fs::exists(fs::symlink_status(name)); ++i)
        name = file.string() + "." + stamp + "-" + std::to_string(i) + ".bak";
    return name;
}

// A map made for a folder that is already there (without a map) moves in
// piece by piece, its map file last: the folder holds a map only once whole.
bool MoveIntoFolder(const std::u16string& staging, const std::u16string& file, const std::u16string& folder) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(FsPath(folder), ec))) return false;
    const fs::path mapFile = FsPath(file);
    if (fs::exists(fs::symlink_status(FsPath(folder) / mapFile.filename(), ec))) return false;
    for (const auto& entry : fs::directory_iterator(FsPath(staging), ec)) {
        if (entry.path().filename() == mapFile.filename()) continue;
        // each piece whole and synced, never over a file of that name
        durable::MoveIntoPlace(entry.path(), FsPath(folder) / entry.path().filename(), ec, true);
    }
    return durable::MoveIntoPlace(mapFile, FsPath(folder) / mapFile.filename(), ec, true);
}

}  // namespace

Maps::Maps() { catalogue_.SetAutoUpdate(true); }

Maps::~Maps() {
    if (curMap_.Connected()) curMap_.CloseDB();
    if (clipboard_.Connected()) clipboard_.CloseDB();
    if (catalogue_.Connected()) catalogue_.CloseDB();
}

std::u16string Maps::MapPath(const std::u16string& name) const { return mapsDir_ + u"/" + name; }

void Maps::ClearMapsDir() { mapsDir_.clear(); }

DBRes Maps::CheckMapName(const char16_t* name, char* buffer, int size) const {
    auto fail = [&](const char* why) {
        if (buffer && size > 0) {
            std::strncpy(buffer, why, static_cast<size_t>(size) - 1);
            buffer[size - 1] = '\0';
        }
        return dbres::InvalidArgument;
    };
    if (!name || !*name) return fail("empty map name");
    const std::u16string n = name;
    if (n.front() == u'.' || n.front() == u'$') return fail("map name begins with '.' or '$'");
    if (n.find(u"..") != std::u16string::npos) return fail("map name holds \"..\"");
    for (char16_t c : n)
        if (c < 0x20 || c == 0x7F || IsSep(c)) return fail("map name holds a separator or control character");
    if (mapsDir_.empty()) return fail("no maps folder");
    if (mapsDir_.size() + 1 + n.size() >= kMaxPath) return fail("map path of 260 characters or more");
    // The map folder's canonical parent must be the maps folder itself.
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(FsPath(mapsDir_), ec);
    if (ec) return fail("maps folder cannot be resolved");
    const fs::path full = fs::weakly_canonical(FsPath(MapPath(n)), ec);
    if (ec || full.parent_path() != root) return fail("map folder outside the maps folder");
    if (buffer && size > 0) buffer[0] = '\0';
    return dbres::Ok;
}

bool Maps::CheckMapName(const char* name, char* buffer, int size) const {
    if (!name) {
        CheckMapName(static_cast<const char16_t*>(nullptr), buffer, size);
        return false;
    }
    const std::u16string wide = Util::Utf8ToUtf16(name);
    return CheckMapName(wide.c_str(), buffer, size) == dbres::Ok;
}

DBRes Maps::SetDataDir(const char16_t* dataDir) {
    if (!dataDir || !*dataDir) return dbres::BadPath;
    std::u16string dir = dataDir;
    if (dir.size() >= kMaxPath) return dbres::BadPath;
    TrimSeparators(dir);
    if (dir.empty()) return dbres::BadPath;
    dir += u"/Maps";
    if (dir.size() >= kMaxPath) return dbres::TooSmall;
    return SetMapsDir(dir.c_str());
}

DBRes Maps::SetDefaultMapsDir() {
    std::u16string dataDir;
    {
        Q7KRegistryAccessController reg;
        char16_t buffer[kMaxPath] = {};
        uint32_t length = kMaxPath;
        if (reg.SetSystem(SystemPC) == dbres::Ok && reg.OpenQ7KCurrentUserKey() == dbres::Ok &&
            reg.GetValue(WCH_REG_DATA_PATH, buffer, length) == dbres::Ok)
            dataDir = buffer;
        reg.CloseKey();
    }
    if (dataDir.empty()) {
        char16_t buffer[kMaxPath] = {};
        const DBRes r = GetKQVDefaultDataDir(buffer, kMaxPath);
        if (r != dbres::Ok) return r;
        dataDir = buffer;
    }
    dataDir += u"/Maps";
    if (dataDir.size() >= kMaxPath) return dbres::TooSmall;
    return SetMapsDir(dataDir.c_str());
}

DBRes Maps::SetMapsDir(const char16_t* mapsDir) {
    if (!mapsDir || !*mapsDir) return dbres::BadPath;
    const std::u16string given = mapsDir;
    if (!mapsDir_.empty() && given.compare(0, mapsDir_.size(), mapsDir_) == 0) {
        bool onlySeparators = true;
        for (size_t i = mapsDir_.size(); i < given.size(); ++i) onlySeparators &= IsSep(given[i]);
        if (onlySeparators) return dbres::Ok;
    }
    if (curMap_.Connected()) curMap_.CloseDB();
    if (clipboard_.Connected()) clipboard_.CloseDB();
    if (catalogue_.Connected()) catalogue_.CloseDB();
    mapDirs_.clear();
    if (given.size() >= kMaxPath) {
        ClearMapsDir();
        return dbres::BadPath;
    }
    mapsDir_ = given;
    TrimSeparators(mapsDir_);
    if (mapsDir_.empty()) {
        ClearMapsDir();
        return dbres::BadPath;
    }
    struct stat st {};
    const std::string fsDir = Util::ToFsPath(mapsDir_);
    if (::stat(fsDir.c_str(), &st) != 0) {
        // One level only: a missing parent is a bad path.
        if ((errno != ENOENT) || ::mkdir(fsDir.c_str(), 0777) != 0) {
            ClearMapsDir();
            return dbres::BadPath;
        }
    } else if (!S_ISDIR(st.st_mode)) {
        ClearMapsDir();
        return dbres::BadPath;
    }
    if (catalogue_.SetDBDir(mapsDir_) != dbres::Ok) {
        ClearMapsDir();
        return dbres::BadPath;
    }
    catalogue_.CreateDBDirStructure();
    RemoveInterruptedWork();
    bool built = false;
    if (OpenGenMapsData(built) != dbres::Ok) {
        ClearMapsDir();
        return dbres::BadPath;
    }
    // A catalogue just built from the folders mirrors them already: checking
    // each map against it again would open and list every map a second time.
    const DBRes r = built ? dbres::Ok : SynchronizeMapsData(true);
    BuildMapDirsList();
    return r;
}

void Maps::RemoveInterruptedWork() {
    std::error_code ec;
    fs::directory_iterator it(FsPath(mapsDir_), ec);
    if (ec) return;
    std::vector<std::u16string> leftovers;
    for (const auto& entry : it) {
        if (entry.is_symlink(ec) || !entry.is_directory(ec)) continue;
        std::u16string name;
        Util::ConvertValueType(entry.path().filename().string(), name);
        if (name.rfind(kCreatingPrefix, 0) == 0 || name.rfind(kDeletingPrefix, 0) == 0) leftovers.push_back(name);
    }
    for (const auto& name : leftovers) q7kdatabase::DeleteDirectory(MapPath(name).c_str());
}

DBRes Maps::OpenGenMapsData(bool& built) {
    built = false;
    catalogue_.SetDBDir(mapsDir_);
    DBRes r = catalogue_.OpenDB();
    // A file that opens without the catalogue's tables is damaged, not empty.
    if (r == dbres::Ok && !catalogue_.HasCatalogueTables()) r = dbres::Malformed;
    if (r == dbres::Ok && (r = catalogue_.GenerateDefaultCoordSysList()) == dbres::Ok) return r;
    if (catalogue_.Connected()) catalogue_.CloseDB();
    std::u16string path;
    catalogue_.GetDBFilePath(path);
    if (r == dbres::FileMissing) {
        const DBRes created = catalogue_.Create();
        if (!catalogue_.Connected()) return created != dbres::Ok ? created : dbres::Failure;
        built = true;
        const DBRes r1 = SynchronizeMapsData(false);
        const DBRes r2 = catalogue_.GenerateDefaultCoordSysList();
        return r1 != dbres::Ok ? r1 : r2;
    }
    // Only a damaged file is replaced: a newer, locked or busy catalogue
    // holds tasks, symbols and settings that the map folders cannot give back.
    if (r != dbres::Malformed && ProbeCatalogue(path) != CatalogueFault::Malformed) return r;
    built = true;
    return RebuildGenMapsData();
}

DBRes Maps::RebuildGenMapsData() {
    if (catalogue_.Connected()) catalogue_.CloseDB();
    std::u16string path;
    DBRes r = catalogue_.GetDBFilePath(path);
    if (r != dbres::Ok) return r;
    const fs::path file = FsPath(path);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(file))) {
        if (!durable::MoveIntoPlace(file, BackupName(file), ec, true)) return dbres::Failure;
        for (const char* tail : {"-journal", "-wal", "-shm"}) fs::remove(file.string() + tail, ec);
    }
    catalogue_.Create();
    if (!catalogue_.Connected() && (r = catalogue_.OpenDB()) != dbres::Ok) return r;
    const DBRes r1 = SynchronizeMapsData(false);
    const DBRes r2 = catalogue_.GenerateDefaultCoordSysList();
    return r1 != dbres::Ok ? r1 : r2;
}

DBRes Maps::BuildMapDirsList() {
    mapDirs_.clear();
    if (mapsDir_.empty() || mapsDir_.size() + 3 >= kMaxPath) return dbres::BadPath;
    std::error_code ec;
    fs::directory_iterator it(FsPath(mapsDir_), ec);
    if (ec) return dbres::Ok;
    for (const auto& entry : it) {
        // A link is never a map: its folder lies elsewhere.
        if (entry.is_symlink(ec) || !entry.is_directory(ec)) continue;
        std::u16string name;
        Util::ConvertValueType(entry.path().filename().string(), name);
        if (name.empty() || name.front() == u'.' || name.front() == u'$') continue;
        mapDirs_.push_back(std::move(name));
    }
    return dbres::Ok;
}

DBRes Maps::GetMapsList(std::vector<FullMapInfo>& maps, FieldMapType type) {
    const DBRes r = catalogue_.GetMapsList(maps, type);
    for (auto& m : maps) m.Extra = MapPath(m.Name);
    return r;
}

DBRes Maps::GetMapsList(char*& buffer, int& size, FieldMapType type) {
    std::vector<std::string> names;
    const DBRes r = catalogue_.GetMapsList(names, type);
    if (r != dbres::Ok) {
        size = 0;
        return r;
    }
    size_t needed = 1;
    bool any = false;
    for (const auto& n : names) {
        if (n.empty()) continue;
        needed += n.size() + 1;
        any = true;
    }
    if (!any) {
        size = 0;
        return dbres::Ok;
    }
    if (buffer && needed > static_cast<size_t>(size < 0 ? 0 : size)) {
        size = static_cast<int>(needed);
        return dbres::TooSmall;
    }
    size = static_cast<int>(needed);
    if (!buffer) {
        buffer = new (std::nothrow) char[needed];
        if (!buffer) return dbres::Failure;
    }
    char* at = buffer;
    for (const auto& n : names) {
        if (n.empty()) continue;
        std::memcpy(at, n.c_str(), n.size() + 1);
        at += n.size() + 1;
    }
    *at = '\0';
    return dbres::Ok;
}

DBRes Maps::GetMapInfo(FullMapInfo& map, const boost::uuids::uuid& id) {
    const DBRes r = catalogue_.GetMap(map, id);
    if (r != dbres::Ok) return r;
    map.Extra = MapPath(map.Name);
    return dbres::Ok;
}

DBRes Maps::GetMapInfo(FullMapInfo& map, const char16_t* name) {
    const DBRes r = catalogue_.GetMap(map, name);
    if (r != dbres::Ok) return r;
    map.Extra = MapPath(map.Name);
    return dbres::Ok;
}

std::u16string Maps::GetMapNotes(const FullMapInfo& map) const {
    return map.Extra.empty() ? std::u16string() : FieldMapDB::GetMapNotes(map.Extra);
}

void Maps::SetMapNotes(const FullMapInfo& map, const std::u16string& notes) const {
    if (!map.Extra.empty()) FieldMapDB::SetMapNotes(map.Extra, notes);
}

DBRes Maps::CreateMap(const char16_t* name, FieldMapDB* target, const char16_t* briefName) {
    if (!name || !*name) return dbres::InvalidArgument;
    if (CheckMapName(name, nullptr, 0) != dbres::Ok) return dbres::InvalidArgument;
    FullMapInfo known;
    DBRes r = catalogue_.GetMap(known, name);
    if (r == dbres::Ok) return dbres::AlreadyExists;
    if (r != dbres::NotFound) return r;
    FieldMapDB* map = target ? target : &curMap_;
    if (map->Connected()) return dbres::AlreadyOpen;
    // The map is made whole in a folder of its own and then renamed into
    // place: a map folder under its name is never half-made.
    const std::u16string staging = MapPath(WorkFolderName(kCreatingPrefix));
    if ((r = map->SetDBDir(staging)) != dbres::Ok) return r;
    if ((r = map->Create()) != dbres::Ok) {
        if (map->Connected()) map->CloseDB();
        q7kdatabase::DeleteDirectory(staging.c_str());
        return r;
    }
    if (briefName) map->SetBriefName(briefName);
    std::u16string stagedFile;
    map->GetDBFilePath(stagedFile);
    map->CloseDB();
    if (!RenameNoReplace(staging, MapPath(name)) && !MoveIntoFolder(staging, stagedFile, MapPath(name))) {
        q7kdatabase::DeleteDirectory(staging.c_str());
        return dbres::Failure;
    }
    q7kdatabase::DeleteDirectory(staging.c_str());
    if ((r = map->SetDBDir(MapPath(name))) != dbres::Ok) return r;
    if ((r = map->OpenDB()) != dbres::Ok || (r = map->AdoptFolderName()) != dbres::Ok) {
        if (map->Connected()) map->CloseDB();
        BuildMapDirsList();
        return r != dbres::Ok ? r : dbres::Failure;
    }
    FullMapInfo info;
    info.ID = map->GetMapID();
    info.Name = map->GetName();
    info.BriefName = map->GetBriefName();
    info.CTime = map->GetCreationTime();
    info.ATime = map->GetAccessTime();
    info.MapType = map->GetMapType();
    info.CoordSysID = map->GetMapCoordSysID();
    info.Current = false;
    if (info.ID == dbschema::IdNull || info.Name.empty()) {
        map->CloseDB();
        return dbres::Failure;
    }
    // A map the catalogue does not list would be invisible to every map
    // list until the next synchronisation: report it.
    if ((r = catalogue_.AddMap(info)) != dbres::Ok) {
        map->CloseDB();
        BuildMapDirsList();
        return r;
    }
    if (map == &curMap_) {
        catalogue_.SetCurrentMap(info.ID);
        SetCurDetailsForMap(map);
    }
    map->SetEventsHandler(this);
    BuildMapDirsList();
    return dbres::Ok;
}

DBRes Maps::OpenMap(const char16_t* name, FieldMapDB* target) {
    if (!name || !*name) return dbres::InvalidArgument;
    FieldMapDB* map = target ? target : &curMap_;
    if (mapsDir_.empty()) return dbres::BadPath;
    if (CheckMapName(name, nullptr, 0) != dbres::Ok) return dbres::InvalidArgument;
    DBRes r = map->SetDBDir(MapPath(name));
    if (r == dbres::Ok) r = map->OpenDB();
    if (r != dbres::Ok || !map->Connected()) return r;
    if (!map->IsReadOnly()) map->AdoptFolderName();
    map->SetEventsHandler(this);
    FullMapInfo info;
    if (catalogue_.GetMap(info, map->GetMapID()) == dbres::Ok && !map->IsReadOnly()) {
        info.ATime = GetCurrentDBTime();
        catalogue_.UpdateMap(info);
    }
    if (map == &curMap_) {
        r = SynchronizeMapCoordSystems(map, true);
        catalogue_.SetCurrentMap(map->GetMapID());
        SetCurDetailsForMap(map);
    }
    return r;
}

DBRes Maps::OpenLastMap() {
    FullMapInfo last;
    if (catalogue_.GetCurrentMap(last) == dbres::Ok && !last.Name.empty()) {
        const DBRes r = OpenMap(last.Name.c_str());
        if (curMap_.Connected()) return r;
    }
    std::vector<FullMapInfo> maps;
    DBRes r = catalogue_.GetMapsList(maps, kFieldMap);
    if (r != dbres::Ok && r != dbres::NotFound) return r;
    for (const auto& m : maps) {
        if (OpenMap(m.Name.c_str()) == dbres::Ok && curMap_.Connected()) return dbres::Ok;
        if (curMap_.Connected()) curMap_.CloseDB();
    }
    return dbres::NotFound;
}

DBRes Maps::RenameMap(const char16_t* oldName, const char16_t* newName, const char16_t* briefName) {
    if (!oldName || !*oldName || !newName || !*newName || newName[0] == u'$') return dbres::InvalidArgument;
    if (CheckMapName(oldName, nullptr, 0) != dbres::Ok || CheckMapName(newName, nullptr, 0) != dbres::Ok)
        return dbres::InvalidArgument;
    FullMapInfo info;
    DBRes r = catalogue_.GetMap(info, oldName);
    if (r != dbres::Ok) return r;
    if (info.ID == dbschema::IdNull) return dbres::NotFound;
    const std::u16string from = oldName, to = newName;
    FieldMapDB temp;
    FieldMapDB* map = &temp;
    if (curMap_.Connected() && curMap_.GetName() == from)
        map = &curMap_;
    else
        r = OpenMap(oldName, &temp);
    if (map->Connected()) {
        bool renamed = true;
        if (to != from) {
            r = map->SetName(to);
            if (r == dbres::Failure) {
                map->SetName(from);
                renamed = false;
            } else {
                info.Name = map->GetName();
            }
        }
        if (renamed && briefName) {
            map->SetBriefName(briefName);
            info.BriefName = map->GetBriefName();
        }
    }
    if (map == &temp && temp.Connected()) temp.CloseDB();
    catalogue_.UpdateMap(info);
    BuildMapDirsList();
    return r;
}

DBRes Maps::DeleteMap(const char16_t* name, boost::uuids::uuid* mapId) {
    if (!name || !*name) return dbres::InvalidArgument;
    if (CheckMapName(name, nullptr, 0) != dbres::Ok) return dbres::InvalidArgument;
    const std::u16string folder = MapPath(name);
    if (curMap_.Connected() && curMap_.GetDBDir() == folder) return dbres::AlreadyOpen;
    DBRes first = dbres::Ok;
    auto note = [&](DBRes r) {
        if (first == dbres::Ok && r != dbres::Ok) first = r;
    };
    {
        FieldMapDB temp;
        const DBRes r = OpenMap(name, &temp);
        note(r);
        if (r == dbres::Ok && temp.Connected()) {
            if (mapId) *mapId = temp.GetMapID();
            const dbschema::EMapObjectType resources[] = {static_cast<dbschema::EMapObjectType>(7)};
            note(temp.DeleteObjects(resources, 1, nullptr, 0, true, false, false));
            temp.CloseDB();
        }
    }
    // The folder leaves its name at once, then the catalogue forgets the
    // map, then the files go: cut short anywhere, the next facade finds
    // either the map or nothing of it.
    const std::u16string trash = MapPath(WorkFolderName(kDeletingPrefix));
    const bool moved = RenameNoReplace(folder, trash);
    FullMapInfo info;
    const DBRes read = catalogue_.GetMap(info, name);
    note(read);
    if (read == dbres::Ok && info.ID != dbschema::IdNull) note(catalogue_.RemoveMapData(info.ID, true));
    // Only the map's own folder: links inside it are removed, never followed.
    note(q7kdatabase::DeleteDirectory(moved ? trash.c_str() : folder.c_str()));
    BuildMapDirsList();
    return first;
}

FieldMapDB* Maps::GetClipboardMap() {
    if (clipboard_.Connected()) return &clipboard_;
    if (mapsDir_.empty()) return nullptr;
    if (clipboard_.SetDBDir(MapPath(wch_ClipboardMapDir)) != dbres::Ok) return nullptr;
    if (clipboard_.OpenDB() != dbres::Ok) {
        if (clipboard_.Connected()) clipboard_.CloseDB();
        if (clipboard_.Create() != dbres::Ok) {
            if (clipboard_.Connected()) clipboard_.CloseDB();
            return nullptr;
        }
        clipboard_.SetMapType(kClipboardMap);
    }
    return clipboard_.Connected() ? &clipboard_ : nullptr;
}

DBRes Maps::SetCurDetailsForMap(FieldMapDB* map) {
    if (!map) map = &curMap_;
    if (!catalogue_.Connected() || !map->Connected()) return dbres::NotOpen;
    const char* names[] = {dbschema::ch_Organization, dbschema::ch_Division,     dbschema::ch_Operator,
                           dbschema::ch_ReceiverName, dbschema::ch_ReceiverCode, dbschema::ch_SystemID};
    DBRes result = dbres::Ok;
    for (const char* n : names) {
        DBParam p;
        DBRes r = catalogue_.GetParam(p, n, dbschema::IdNull);
        if (r == dbres::Ok) r = map->SetParam(&p);
        if (r != dbres::Ok) result = r;
    }
    return result;
}

DBRes Maps::SetParam(const char* name, const char* value, const boost::uuids::uuid& owner) {
    DBParam p;
    p.SetObject(owner);
    p.SetName(name ? name : "");
    p.SetData(value);
    DBRes r = catalogue_.SetParam(&p);
    if (r == dbres::Ok && curMap_.Connected()) r = curMap_.SetParam(&p);
    return r;
}

DBRes Maps::SetOrganization(const char* v) { return SetParam(dbschema::ch_Organization, v, dbschema::IdNull); }
DBRes Maps::SetDivision(const char* v) { return SetParam(dbschema::ch_Division, v, dbschema::IdNull); }
DBRes Maps::SetOperator(const char* v) { return SetParam(dbschema::ch_Operator, v, dbschema::IdNull); }
DBRes Maps::SetReceiverName(const char* v) { return SetParam(dbschema::ch_ReceiverName, v, dbschema::IdNull); }
DBRes Maps::SetSystemID(const char* v) { return SetParam(dbschema::ch_SystemID, v, dbschema::IdNull); }

DBRes Maps::SetMapParam(const DBParam& param, FieldMapDB* map) {
    DBParam copy = param;
    return (map ? map : &curMap_)->SetParam(&copy);
}

DBRes Maps::SetGeneralParam(const char* name, const char16_t* value, const boost::uuids::uuid& owner) {
    return catalogue_.SetParam(name, value, owner);
}

DBRes Maps::GetGeneralParam(DBParam& param, const char* name, const boost::uuids::uuid& owner) {
    return catalogue_.GetParam(param, name, owner);
}

}  // namespace q7kdatabase
