// The facade as the events handler of its maps, and the synchronisation of
// the catalogue with the map folders and of coordinate systems.
#include "facade/Maps.h"

#include "base/SqlBind.h"
#include "records/ObjectTypes.h"

#include <sqlbridge/CacheSize.h>
#include <sqlbridge/Statement.h>
#include <utils/PathHelpers.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>

namespace q7kdatabase {

namespace {
namespace fs = std::filesystem;
constexpr FieldMapType kFieldMap = 1;
constexpr int kRawDataType = 8;
constexpr int kReceiverStorage = 1;

// The catalogue's page cache while new maps are mirrored into it in one
// transaction: with the default 2 MiB the transaction's pages spill to the
// file and are read back once the mirror outgrows it. 64 MiB holds the rows
// of some 500,000 objects with their indexes.
constexpr long long kMirrorCacheKiB = 64 * 1024;

// Whether the catalogue holds no map and no object rows at all.
bool CatalogueEmpty(sqlite3* db) {
    sqlbridge::Statement s(db, "SELECT EXISTS(SELECT 1 FROM Maps) OR EXISTS(SELECT 1 FROM Objects)");
    return s.Row() && s.Int64(0) == 0;
}
// Stands in for the facade as the events handler of a map that closes on
// another thread: the events (a close writes the map's record and lets go of
// files) are held in order, with copies of what they carry, and handed to the
// facade on its own thread once the close is done. A closing map asks nothing.
class HeldEvents final : public IMapsEventsHandler {
public:
    void ObjectAdded(const MapObjectBase* object, const boost::uuids::uuid& mapId) override {
        Hold([o = Copy(object), mapId](IMapsEventsHandler& h) { h.ObjectAdded(o.get(), mapId); });
    }
    void ObjectDeleted(const boost::uuids::uuid& objectId, const boost::uuids::uuid& mapId) override {
        Hold([objectId, mapId](IMapsEventsHandler& h) { h.ObjectDeleted(objectId, mapId); });
    }
    void ObjectsDeleted(dbschema::EMapObjectType type, const boost::uuids::uuid* mapId) override {
        std::optional<boost::uuids::uuid> id;
        if (mapId) id = *mapId;
        Hold([type, id](IMapsEventsHandler& h) { h.ObjectsDeleted(type, id ? &*id : nullptr); });
    }
    void ObjectsDeleted(const boost::uuids::uuid* ids, int count, const boost::uuids::uuid& mapId) override {
        std::vector<boost::uuids::uuid> list;
        if (ids && count > 0) list.assign(ids, ids + count);
        Hold([list = std::move(list), mapId, ids, count](IMapsEventsHandler& h) {
            h.ObjectsDeleted(ids ? list.data() : nullptr, ids ? count : 0, mapId);
        });
    }
    void ObjectUpdated(const MapObjectBase* object, const boost::uuids::uuid& mapId) override {
        Hold([o = Copy(object), mapId](IMapsEventsHandler& h) { h.ObjectUpdated(o.get(), mapId); });
    }
    DBRes DeleteObject(const MapObjectBase* object, const boost::uuids::uuid& mapId) override {
        Hold([o = Copy(object), mapId](IMapsEventsHandler& h) { h.DeleteObject(o.get(), mapId); });
        return dbres::Ok;
    }
    DBRes DeleteResource(dbschema::EResourceStorePlace place, const char16_t* path) override {
        std::optional<std::u16string> text;
        if (path) text = path;
        Hold([place, text](IMapsEventsHandler& h) { h.DeleteResource(place, text ? text->c_str() : nullptr); });
        return dbres::Ok;
    }
    DBRes GetCoordSystem(CoordSys&, const boost::uuids::uuid&) override { return dbres::NotSupported; }
    DBRes GetCoordSystemList(std::vector<MapObjectBase>&, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                             const char16_t*) override {
        return dbres::NotSupported;
    }
    DBRes AddCoordSystem(CoordSys& record) override {
        Hold([c = record](IMapsEventsHandler& h) mutable { h.AddCoordSystem(c); });
        return dbres::Ok;
    }
    DBRes UpdateCoordSystem(CoordSys& record) override {
        Hold([c = record](IMapsEventsHandler& h) mutable { h.UpdateCoordSystem(c); });
        return dbres::Ok;
    }
    DBRes UpdateMapData(FullMapInfo& map) override {
        Hold([m = map](IMapsEventsHandler& h) mutable { h.UpdateMapData(m); });
        return dbres::Ok;
    }
    void HandTo(IMapsEventsHandler& owner) {
        for (auto& e : held_) e(owner);
        held_.clear();
    }

private:
    // A resource keeps what the facade reads of it (its store and path).
    static std::shared_ptr<const MapObjectBase> Copy(const MapObjectBase* object) {
        if (!object) return nullptr;
        if (const auto* resource = dynamic_cast<const MapResource*>(object)) return std::make_shared<MapResource>(*resource);
        return std::make_shared<MapObjectBase>(*object);
    }
    void Hold(std::function<void(IMapsEventsHandler&)> event) { held_.push_back(std::move(event)); }
    std::vector<std::function<void(IMapsEventsHandler&)>> held_;
};

}  // namespace

// A map mirrored into the catalogue, closing on a thread of its own: the
// close writes the map's record (its access time) with the syncs of a
// commit, which on a map just copied in flush the whole file. The next map
// is mirrored meanwhile.
struct Maps::ClosingMap {
    std::unique_ptr<FieldMapDB> map;
    boost::uuids::uuid id{};
    HeldEvents events;
    std::future<void> done;
};

void Maps::StartClose(std::unique_ptr<FieldMapDB> map, std::unique_ptr<ClosingMap>& closing) {
    FinishClose(closing);
    if (!map || !map->Connected()) return;
    auto c = std::make_unique<ClosingMap>();
    c->id = map->GetMapID();
    c->map = std::move(map);
    c->map->SetEventsHandler(&c->events);
    // An SQLite built for one thread only keeps every connection on this one.
    bool handed = false;
    if (sqlite3_threadsafe() != 0) {
        try {
            c->done = std::async(std::launch::async, [m = c->map.get()] { m->CloseDB(); });
            handed = true;
        } catch (const std::system_error&) {
            // no thread to be had: closed here
        }
    }
    if (!handed) c->map->CloseDB();
    closing = std::move(c);
}

void Maps::FinishClose(std::unique_ptr<ClosingMap>& closing) {
    if (!closing) return;
    if (closing->done.valid()) closing->done.get();
    closing->events.HandTo(*this);
    closing.reset();
}

void Maps::ObjectAdded(const MapObjectBase* object, const boost::uuids::uuid& mapId) { catalogue_.AddObject(object, mapId); }

void Maps::ObjectDeleted(const boost::uuids::uuid& objectId, const boost::uuids::uuid& mapId) {
    catalogue_.DeleteObject(objectId, mapId);
}

void Maps::ObjectsDeleted(dbschema::EMapObjectType type, const boost::uuids::uuid* mapId) {
    catalogue_.DeleteObjects(type, mapId, false);
}

void Maps::ObjectsDeleted(const boost::uuids::uuid* ids, int count, const boost::uuids::uuid& mapId) {
    catalogue_.DeleteObjects(ids, count, mapId, false);
}

void Maps::ObjectUpdated(const MapObjectBase* object, const boost::uuids::uuid& mapId) { catalogue_.UpdateObject(object, mapId); }

DBRes Maps::DeleteObject(const MapObjectBase* object, const boost::uuids::uuid& mapId) {
    if (!object) return dbres::InvalidArgument;
    catalogue_.DeleteObject(object->GetID(), mapId);
    if (object->GetObjectType() != kRawDataType) return dbres::Ok;
    const auto* resource = dynamic_cast<const MapResource*>(object);
    if (!resource || resource->GetStore() != kReceiverStorage) return dbres::Ok;
    if (!receiverFiles_) return dbres::NoReceiverFileManager;
    return receiverFiles_->RemoveFile(resource->GetPath().c_str()) ? dbres::Ok : dbres::Failure;
}

DBRes Maps::DeleteResource(dbschema::EResourceStorePlace place, const char16_t* path) {
    if (place == kReceiverStorage) {
        if (!receiverFiles_) return dbres::NoReceiverFileManager;
        return receiverFiles_->RemoveFile(path) ? dbres::Ok : dbres::Failure;
    }
    if (place < 3 || place > 5) return dbres::NotSupported;
    if (!path || mapsDir_.empty()) return dbres::Failure;
    // A stored path may name any file: only files inside the maps folder are deleted.
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(Util::ToFsPath(mapsDir_), ec);
    const fs::path file = fs::weakly_canonical(Util::ToFsPath(path), ec);
    if (ec) return dbres::Failure;
    const auto rel = file.lexically_relative(root);
    if (rel.empty() || *rel.begin() == "..") return dbres::Failure;
    return ::unlink(file.c_str()) == 0 ? dbres::Ok : dbres::Failure;
}

DBRes Maps::GetCoordSystem(CoordSys& record, const boost::uuids::uuid& id) { return catalogue_.GetCoordSystem(record, id); }

DBRes Maps::GetCoordSystemList(std::vector<MapObjectBase>& list, const char16_t* sys, const char16_t* zone, const char16_t* vsys,
                               const char16_t* vzone, const char16_t* transform) {
    return catalogue_.GetCoordSystemList(list, sys, zone, vsys, vzone, transform);
}

DBRes Maps::AddCoordSystem(CoordSys& record) { return catalogue_.AddCoordSystem(record); }
DBRes Maps::UpdateCoordSystem(CoordSys& record) { return catalogue_.UpdateCoordSystem(record); }
DBRes Maps::UpdateMapData(FullMapInfo& map) { return catalogue_.UpdateMap(map); }

DBRes Maps::SynchronizeMapsData(bool recreate) {
    if (!catalogue_.Connected()) return dbres::NotOpen;
    std::vector<FullMapInfo> records;
    DBRes r = catalogue_.GetMapsList(records, kFieldMap);
    if (r != dbres::Ok && r != dbres::NotFound) return r;
    if ((r = BuildMapDirsList()) != dbres::Ok) return r;
    const std::vector<std::u16string> folders = mapDirs_;
    std::vector<bool> recordPaired(records.size(), false), folderPaired(folders.size(), false);
    for (size_t i = 0; i < records.size(); ++i)
        for (size_t j = 0; j < folders.size(); ++j)
            if (!folderPaired[j] && folders[j] == records[i].Name) {
                folderPaired[j] = recordPaired[i] = true;
                break;
            }
    // Records paired by name are checked below; the others are mirrored anew here.
    const std::vector<bool> pairedByName = recordPaired;
    // The new folders are mirrored in one transaction, each map undone alone
    // when it fails (the others stay): one sync of the catalogue instead of
    // one a map. It is rebuilt from the folders should the batch be lost.
    const sqlbridge::LargerCache cache(catalogue_.GetDB(), kMirrorCacheKiB);
    // Into an empty catalogue, a map's rows need no removal before they are
    // mirrored unless a map of the same id came earlier in this pass.
    std::set<boost::uuids::uuid> mirroredIntoEmpty;
    mirroredIntoEmpty_ = CatalogueEmpty(catalogue_.GetDB()) ? &mirroredIntoEmpty : nullptr;
    const bool batch = catalogue_.BeginTransaction() == dbres::Ok;
    std::unique_ptr<ClosingMap> closing;
    for (size_t j = 0; j < folders.size(); ++j) {
        if (folderPaired[j]) continue;
        auto map = std::make_unique<FieldMapDB>();
        DBRes m = OpenMap(folders[j].c_str(), map.get());
        // The record that the closing map writes comes first when this map
        // carries the same id.
        if (closing && map->Connected() && map->GetMapID() == closing->id) FinishClose(closing);
        if (m == dbres::Ok) m = SynchronizeMap(map.get(), true);
        StartClose(std::move(map), closing);
        if (m == dbres::Ok) {
            FullMapInfo info;
            m = catalogue_.GetMap(info, folders[j].c_str());
            if (m == dbres::Ok) {
                folderPaired[j] = true;
                for (size_t i = 0; i < records.size(); ++i)
                    if (!recordPaired[i] && records[i].ID == info.ID) {
                        recordPaired[i] = true;
                        break;
                    }
            }
        }
        // A damaged catalogue cannot be mirrored into: build it anew from the
        // folders. A map whose rows could not be taken out again undoes the
        // batch: the next synchronisation mirrors the folders it leaves unlisted.
        if ((m == dbres::CatalogueMalformed && recreate) || mirrorLeftRows_) {
            FinishClose(closing);
            mirroredIntoEmpty_ = nullptr;
            mirrorLeftRows_ = false;
            if (batch) catalogue_.RollbackTransaction();
            return recreate ? RebuildGenMapsData() : m;
        }
    }
    FinishClose(closing);
    mirroredIntoEmpty_ = nullptr;
    if (batch && catalogue_.CommitTransaction() != dbres::Ok) catalogue_.RollbackTransaction();
    for (size_t i = 0; i < records.size(); ++i)
        if (!recordPaired[i]) catalogue_.RemoveMapData(records[i].ID, true);
    // A record whose folder is there may still disagree with its map: work
    // cut short, or a map changed by a program that kept no catalogue. Each
    // is compared with its map (record, object ids) and mirrored anew.
    // The mirrored ids are read in one pass, again after a map was mirrored
    // anew (a map may carry the id of another folder's record).
    std::map<boost::uuids::uuid, std::vector<boost::uuids::uuid>> mirrored;
    bool idsRead = false, idsStale = true;
    static const std::vector<boost::uuids::uuid> kNone;
    for (size_t i = 0; i < records.size(); ++i) {
        if (!pairedByName[i]) continue;
        FieldMapDB map;
        if (map.SetDBDir(MapPath(records[i].Name)) != dbres::Ok) continue;
        std::u16string file;
        map.GetDBFilePath(file);
        std::error_code ec;
        const auto size = fs::file_size(Util::ToFsPath(file), ec);
        const DBRes opened = map.OpenDB();
        if (!map.Connected()) {
            // A folder whose map file is gone or empty holds no map.
            if (ec || size == 0 || opened == dbres::FileMissing || opened == dbres::Malformed)
                catalogue_.RemoveMapData(records[i].ID, true);
            continue;
        }
        if (opened == dbres::Ok && !map.IsReadOnly()) map.AdoptFolderName();
        if (opened == dbres::Ok && idsStale) {
            mirrored.clear();
            idsRead = catalogue_.GetObjectIdsByMap(mirrored) == dbres::Ok;
            idsStale = false;
        }
        const auto ids = mirrored.find(records[i].ID);
        if (opened == dbres::Ok &&
            (!idsRead || !CatalogueMatches(map, records[i], ids == mirrored.end() ? kNone : ids->second))) {
            if (map.GetMapID() != records[i].ID) catalogue_.RemoveMapData(records[i].ID, true);
            const DBRes m = SynchronizeMap(&map, true);
            idsStale = true;
            if (m == dbres::CatalogueMalformed && recreate) {
                map.CloseDB();
                return RebuildGenMapsData();
            }
        }
        map.CloseDB();
    }
    return dbres::Ok;
}

bool Maps::CatalogueMatches(FieldMapDB& map, const FullMapInfo& record, const std::vector<boost::uuids::uuid>& mirrored) {
    if (map.GetMapID() != record.ID || map.GetName() != record.Name) return false;
    std::vector<boost::uuids::uuid> held;
    std::vector<MapObjectBase> objects;
    for (int type = 1; type < kObjectTypeCount; ++type) {
        if (!FieldMapDBTables::IsMirrored(type)) continue;
        objects.clear();
        const DBRes r =
            map.GetObjectsList(static_cast<dbschema::EMapObjectType>(type), objects, nullptr, nullptr, 0, DBListSortOrder());
        if (r != dbres::Ok && r != dbres::NotFound) return false;
        for (const auto& o : objects) held.push_back(o.GetID());
    }
    std::sort(held.begin(), held.end());
    return mirrored == held;
}

DBRes Maps::SynchronizeMap(FieldMapDB* map, bool inTransaction) {
    if (!map) return dbres::InvalidArgument;
    if (!map->Connected()) return dbres::NotOpen;
    const boost::uuids::uuid id = map->GetMapID();
    if (id == dbschema::IdNull) return dbres::Failure;
    DBRes r = dbres::Ok;
    // A map new to a catalogue that was empty, mirrored inside the batch, has
    // no rows there to keep: a failure takes out the rows it wrote. A
    // savepoint would copy every older catalogue page that the map's rows
    // touch (the id index spreads them over the whole file) into a statement
    // journal, map after map.
    const bool fresh = mirroredIntoEmpty_ && !mirroredIntoEmpty_->count(id);
    const bool savepoint = inTransaction && !(fresh && !sqlite3_get_autocommit(catalogue_.GetDB()));
    mirrorLeftRows_ = false;
    if (savepoint && (r = catalogue_.BeginTransaction()) != dbres::Ok) {
        catalogue_.RollbackTransaction();
        return r;
    }
    if (!fresh) r = catalogue_.RemoveMapData(id, false);
    // The map's record and rows are read in one read transaction: one lock
    // of its file, one snapshot, instead of one a statement.
    struct Reading {
        FieldMapDB& map;
        const bool on = map.BeginTransaction() == dbres::Ok;
        ~Reading() {
            if (on) map.CommitTransaction();
        }
    } reading{*map};
    FullMapInfo info;
    if (r == dbres::Ok) r = map->GetMap(info, id);
    if (r == dbres::Ok) r = catalogue_.AddMap(info);
    // Each mirrored type's rows go from the map's list straight into the catalogue.
    for (int type = 1; type < kObjectTypeCount && r == dbres::Ok; ++type) {
        if (!FieldMapDBTables::IsMirrored(type)) continue;
        DBRes listed = dbres::Ok;
        r = catalogue_.AddObjectRows(*map, static_cast<dbschema::EMapObjectType>(type), id, listed);
        if (r == dbres::Malformed)
            r = dbres::CatalogueMalformed;
        else if (r == dbres::Ok)
            r = listed;
    }
    if (r == dbres::Ok) {
        if (savepoint) r = catalogue_.CommitTransaction();
        if (r == dbres::Ok) {
            if (mirroredIntoEmpty_) mirroredIntoEmpty_->insert(id);
            return r;
        }
    }
    if (savepoint)
        catalogue_.RollbackTransaction();
    else if (inTransaction && catalogue_.RemoveMapData(id, false) != dbres::Ok)
        mirrorLeftRows_ = true;
    return r != dbres::Ok ? r : dbres::Failure;
}

DBRes Maps::SynchronizeMap(const std::u16string& name, bool inTransaction) {
    FieldMapDB temp;
    DBRes r = OpenMap(name.c_str(), &temp);
    if (r == dbres::Ok) r = SynchronizeMap(&temp, inTransaction);
    if (temp.Connected()) temp.CloseDB();
    return r;
}

DBRes Maps::SynchronizeMapCoordSystems(FieldMapDB* map, bool update) {
    if (!map) return dbres::InvalidArgument;
    if (!map->Connected()) return dbres::NotOpen;
    std::vector<std::pair<boost::uuids::uuid, boost::uuids::uuid>> pairs;
    sql::Statement cursor;
    CoordSys mine;
    DBRes r = map->GetFirstCoordSystem(&cursor.s, mine);
    while (r == dbres::Ok) {
        CoordSys theirs;
        const DBRes found = catalogue_.GetCoordSystem(theirs, mine.GetID());
        if (found == dbres::Ok) {
            if (update) catalogue_.UpdateCoordSystem(mine);
        } else if (found == dbres::NotFound) {
            sql::Statement search;
            CoordSys same;
            const DBRes match =
                catalogue_.GetFirstCoordSystem(&search.s, same, mine.GetSys(), mine.GetZone(), mine.GetVSys(), mine.GetVZone());
            if (match == dbres::Ok)
                pairs.emplace_back(mine.GetID(), same.GetID());
            else if (match == dbres::NotFound)
                catalogue_.AddCoordSystem(mine);
        }
        r = map->GetNextCoordSystem(cursor.s, mine);
    }
    for (const auto& [from, to] : pairs) {
        r = map->ChangeCoordSystemID(from, to, true);
        if (r == dbres::Ok && update) {
            CoordSys moved;
            if (map->GetCoordSystem(moved, to) == dbres::Ok) catalogue_.UpdateCoordSystem(moved);
        }
    }
    return r == dbres::NotFound ? dbres::Ok : r;
}

DBRes Maps::SynchronizeAllMapsCoordSystems() {
    std::vector<FullMapInfo> maps;
    DBRes r = catalogue_.GetMapsList(maps, kFieldMap);
    if (r != dbres::Ok && r != dbres::NotFound) return r;
    FieldMapDB temp;
    for (const auto& m : maps) {
        if (curMap_.Connected() && curMap_.GetMapID() == m.ID) continue;
        if (OpenMap(m.Name.c_str(), &temp) == dbres::Ok && temp.Connected()) SynchronizeMapCoordSystems(&temp, false);
        if (temp.Connected()) temp.CloseDB();
    }
    if (curMap_.Connected()) return SynchronizeMapCoordSystems(&curMap_, true);
    return dbres::NotFound;
}

DBRes Maps::MapFor(const FullMapInfo& map, FieldMapDB& temp, bool readOnly, FieldMapDB*& use) {
    if (curMap_.Connected() && curMap_.GetMapID() == map.ID) {
        use = &curMap_;
        return dbres::Ok;
    }
    use = &temp;
    temp.SetReadOnly(readOnly);
    const DBRes r = OpenMap(map.Name.c_str(), &temp);
    if (r != dbres::Ok) return r;
    return temp.Connected() ? dbres::Ok : dbres::Failure;
}

}  // namespace q7kdatabase
