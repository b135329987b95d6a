// Objects across the maps of the folder: found through the catalogue's
// mirror, read, changed or deleted in the map that holds them, and listed
// across maps in one order.
#include "facade/Maps.h"

#include <utils/NatCompare.h>

#include <map>

namespace q7kdatabase {

namespace {

constexpr FieldMapType kAllMaps = 0;
constexpr FieldMapType kFieldMap = 1;

bool IsListedShapeType(int type) {
    return type == 1 || type == 5 || type == 6 || type == 15 || type == 20 || (type >= 22 && type <= 30);
}

struct NatLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const { return Util::wcsnatcmpi(a.c_str(), b.c_str()) < 0; }
};

// Releases a temporary map object opened for one operation.
struct CloseTemp {
    FieldMapDB& map;
    ~CloseTemp() {
        if (map.Connected()) map.CloseDB();
    }
};

}  // namespace

DBRes Maps::GetObjectW(MapObjectBase& object, const boost::uuids::uuid& id) { return catalogue_.GetObjectW(object, id); }

DBRes Maps::GetObjectInfo(MapObjectBase& object, boost::uuids::uuid* mapId, const boost::uuids::uuid& id) {
    return catalogue_.GetObjectInfo(object, mapId, id);
}

DBRes Maps::GetObjectMap(FullMapInfo& map, const boost::uuids::uuid& id) { return catalogue_.GetObjectMap(map, id); }

DBRes Maps::GetActiveMaps(std::vector<FullMapInfo>& maps, double from, double to) const {
    return catalogue_.GetModifiedMaps(maps, from, to);
}

DBRes Maps::CheckObjectsByDate(double from, double to) const { return catalogue_.CheckObjectsByDate(from, to); }

template <class Read>
static DBRes ReadInHoldingMap(Maps& maps, FieldMapDB& cur, FullMapInfo& holder, const boost::uuids::uuid& id, Read read) {
    DBRes r = maps.GetObjectMap(holder, id);
    if (r != dbres::Ok) return r;
    FieldMapDB temp;
    FieldMapDB* map = &temp;
    if (cur.Connected() && cur.GetMapID() == holder.ID)
        map = &cur;
    else if (!cur.Connected())
        map = &cur;
    else
        temp.SetReadOnly(true);
    const bool opened = !map->Connected();
    if (opened && (r = maps.OpenMap(holder.Name.c_str(), map)) != dbres::Ok) return r;
    r = read(*map);
    if (opened) map->CloseDB();
    return r;
}

DBRes Maps::GetObjectInfo(MapResource& resource, FullMapInfo& map, const boost::uuids::uuid& id) {
    return ReadInHoldingMap(*this, curMap_, map, id, [&](FieldMapDB& m) { return m.GetResource(resource, id); });
}

DBRes Maps::GetObjectInfo(Shape& shape, FullMapInfo& map, const boost::uuids::uuid& id) {
    return ReadInHoldingMap(*this, curMap_, map, id,
                            [&](FieldMapDB& m) { return m.GetShape(shape, id, true, true, true, true); });
}

DBRes Maps::UpdateObject(Shape& shape, const boost::uuids::uuid& mapId) {
    FullMapInfo holder;
    DBRes r;
    if (mapId == dbschema::IdNull) {
        if ((r = catalogue_.GetObjectMap(holder, shape.GetID())) != dbres::Ok) return r;
        if (holder.ID == dbschema::IdNull) return dbres::Failure;
    } else if ((r = catalogue_.GetMap(holder, mapId)) != dbres::Ok) {
        return r;
    }
    FieldMapDB temp;
    CloseTemp closer{temp};
    FieldMapDB* map = nullptr;
    if ((r = MapFor(holder, temp, false, map)) != dbres::Ok) return r;
    return map->UpdateShape(shape, true, true, true, true, true);
}

DBRes Maps::DeleteObject(const boost::uuids::uuid& id, bool deletePointMembers, bool leaveSets, bool inTransaction) {
    MapObjectBase object;
    FullMapInfo holder;
    DBRes r = catalogue_.GetObjectW(object, id);
    if (r == dbres::Ok) r = catalogue_.GetObjectMap(holder, id);
    if (r != dbres::Ok && r != dbres::NotFound) return r;
    const bool known = r == dbres::Ok && holder.ID != dbschema::IdNull;
    const dbschema::EMapObjectType type = object.GetObjectType();
    if (known) {
        FieldMapDB temp;
        CloseTemp closer{temp};
        FieldMapDB* map = nullptr;
        if ((r = MapFor(holder, temp, false, map)) != dbres::Ok) return r;
        r = map->DeleteObject(id, type, map == &curMap_ ? inTransaction : true, deletePointMembers, leaveSets);
        return r == dbres::Ok ? catalogue_.DeleteObject(id, holder.ID) : r;
    }
    // Unknown to the catalogue: ask the maps themselves, the current one first.
    // The type is unknown too, so each map looks the object up first.
    auto tryIn = [&](FieldMapDB& map, bool own) {
        dbschema::EMapObjectType t = type;
        if (t == dbschema::MapObjectNone) {
            for (int candidate = 1; candidate < kObjectTypeCount; ++candidate) {
                MapObjectBase probe;
                if (map.GetObjectW(id, static_cast<dbschema::EMapObjectType>(candidate), probe) == dbres::Ok) {
                    t = static_cast<dbschema::EMapObjectType>(candidate);
                    break;
                }
            }
            if (t == dbschema::MapObjectNone) return dbres::NotFound;
        }
        return map.DeleteObject(id, t, own, deletePointMembers, leaveSets);
    };
    if (curMap_.Connected() && tryIn(curMap_, inTransaction) == dbres::Ok) return catalogue_.DeleteObject(id, dbschema::IdNull);
    std::vector<FullMapInfo> maps;
    r = catalogue_.GetMapsList(maps, kFieldMap);
    if (r != dbres::Ok && r != dbres::NotFound) return r;
    FieldMapDB temp;
    for (const auto& m : maps) {
        if (curMap_.Connected() && curMap_.GetMapID() == m.ID) continue;
        if (OpenMap(m.Name.c_str(), &temp) == dbres::Ok && temp.Connected()) {
            const DBRes deleted = tryIn(temp, true);
            temp.CloseDB();
            if (deleted == dbres::Ok) return catalogue_.DeleteObject(id, dbschema::IdNull);
        }
        if (temp.Connected()) temp.CloseDB();
    }
    return dbres::NotFound;
}

DBRes Maps::DeleteShape(const boost::uuids::uuid& id, bool deletePointMembers, bool leaveSets) {
    FullMapInfo holder;
    DBRes r = catalogue_.GetObjectMap(holder, id);
    if (r != dbres::Ok) return r;
    if (holder.ID == dbschema::IdNull) return dbres::NoMapInCatalogue;
    FieldMapDB temp;
    CloseTemp closer{temp};
    FieldMapDB* map = nullptr;
    if ((r = MapFor(holder, temp, false, map)) != dbres::Ok) return r;
    return map->DeleteShape(id, deletePointMembers, leaveSets, true);
}

DBRes Maps::GetSetsListForShape(std::vector<boost::uuids::uuid>& ids, const boost::uuids::uuid& shapeId) {
    FullMapInfo holder;
    DBRes r = catalogue_.GetObjectMap(holder, shapeId);
    if (r != dbres::Ok) return r;
    FieldMapDB temp;
    CloseTemp closer{temp};
    FieldMapDB* map = nullptr;
    if ((r = MapFor(holder, temp, true, map)) != dbres::Ok) return r;
    return map->GetSetsListForShape(ids, shapeId);
}

DBRes Maps::GetAllResourcesList(const char16_t* mapName, dbschema::EMapObjectType type, std::vector<MapResource>* list) {
    if (!mapName || !*mapName) return dbres::InvalidArgument;
    if (curMap_.Connected() && curMap_.GetName() == mapName) return curMap_.GetAllResourcesList(type, list);
    FieldMapDB temp;
    CloseTemp closer{temp};
    const DBRes r = OpenMap(mapName, &temp);
    if (r != dbres::Ok) return r;
    return temp.GetAllResourcesList(type, list);
}

DBRes Maps::GetObjectsList(dbschema::EMapObjectType type, std::vector<MapObjectBase>& list, DBListSortOrder order,
                           bool fromCurMap) {
    if (fromCurMap) return curMap_.GetObjectsList(type, list, nullptr, nullptr, 0, order);
    return catalogue_.GetObjectsList(type, list, order);
}

template <class Record, class List>
DBRes Maps::ListAcrossMaps(KQVObjectsFilter& filter, List& list) {
    std::vector<std::u16string> names;
    DBRes r = catalogue_.GetMapsListForObjectType(names, filter.GetObjectType());
    if (r != dbres::Ok) return r;
    const int sorting = filter.GetSorting();
    const bool merge = names.size() >= 2 && (sorting == dbschema::SortName || sorting == dbschema::SortCTime);
    // Equal keys keep their arrival order (a multimap inserts after its equals).
    std::multimap<std::u16string, Record, NatLess> byName;
    std::multimap<double, Record> byTime;
    FieldMapDB temp;
    temp.SetReadOnly(true);
    for (const auto& name : names) {
        if (OpenMap(name.c_str(), &temp) != dbres::Ok || !temp.Connected()) {
            if (temp.Connected()) temp.CloseDB();
            continue;
        }
        const size_t before = list.size();
        if constexpr (std::is_same_v<Record, ListedShape>)
            temp.GetShapesList(filter, list);
        else
            temp.GetObjectsList(filter, list);
        temp.CloseDB();
        if (!merge) continue;
        for (size_t i = before; i < list.size(); ++i) {
            if (sorting == dbschema::SortName)
                byName.emplace(list[i].GetNameString(), std::move(list[i]));
            else
                byTime.emplace(list[i].GetTime(), std::move(list[i]));
        }
        list.resize(before);
    }
    if (merge && list.empty()) {
        for (auto& [key, record] : byName) list.push_back(std::move(record));
        for (auto& [key, record] : byTime) list.push_back(std::move(record));
    }
    return dbres::Ok;
}

DBRes Maps::GetObjectsList(KQVObjectsFilter& filter, std::vector<MapObjectBase>& list) {
    const char* text = nullptr;
    if (IsListedShapeType(filter.GetObjectType()) && filter.GetFilterString(&text) == dbres::Ok && text && *text) {
        if (filter.GetCurMap()) return curMap_.GetObjectsList(filter, list);
        return ListAcrossMaps<MapObjectBase>(filter, list);
    }
    DBListSortOrder order;
    order.Set(0, filter.GetSorting(), -1);
    if (filter.GetCurMap()) return curMap_.GetObjectsList(filter.GetObjectType(), list, nullptr, nullptr, 0, order);
    return catalogue_.GetObjectsList(filter.GetObjectType(), list, order);
}

DBRes Maps::GetShapesList(KQVObjectsFilter& filter, std::vector<ListedShape>& list) {
    if (!IsListedShapeType(filter.GetObjectType())) return dbres::InvalidArgument;
    const char* text = nullptr;
    filter.GetFilterString(&text);
    if (filter.GetCurMap()) return curMap_.GetShapesList(filter, list);
    return ListAcrossMaps<ListedShape>(filter, list);
}

DBRes Maps::DeleteObjects(const dbschema::EMapObjectType* types, int count, bool inTransaction) {
    if (!types && count != 0) return dbres::InvalidArgument;
    std::vector<FullMapInfo> maps;
    DBRes r = catalogue_.GetMapsList(maps, kAllMaps);
    if (r != dbres::Ok && r != dbres::NotFound) return r;
    DBRes first = dbres::Ok;
    FieldMapDB temp;
    for (const auto& m : maps) {
        FieldMapDB* map = nullptr;
        const DBRes opened = MapFor(m, temp, false, map);
        if (opened != dbres::Ok) {
            if (first == dbres::Ok) first = opened == dbres::Failure ? dbres::CannotOpenFile : opened;
            if (temp.Connected()) temp.CloseDB();
            continue;
        }
        if (inTransaction) catalogue_.BeginTransaction();
        const DBRes d = map->DeleteObjects(types, count, nullptr, 0, inTransaction, false, false);
        if (d != dbres::Ok && first == dbres::Ok) first = d;
        if (inTransaction && catalogue_.CommitTransaction() != dbres::Ok) catalogue_.RollbackTransaction();
        if (temp.Connected()) temp.CloseDB();
    }
    return first;
}

DBRes Maps::DeleteCoordSystem(const boost::uuids::uuid& id) {
    std::vector<FullMapInfo> maps;
    DBRes r = catalogue_.GetMapsList(maps, kAllMaps);
    if (r != dbres::Ok && r != dbres::NotFound) return r;
    for (const auto& m : maps) {
        DBRes d = dbres::Ok;
        bool isCurrent = curMap_.Connected() && curMap_.GetMapID() == m.ID;
        if (isCurrent) {
            d = curMap_.DeleteCoordSystem(id);
        } else {
            FieldMapDB temp;
            temp.SetReadOnly(true);
            if (OpenMap(m.Name.c_str(), &temp) == dbres::Ok && temp.Connected()) d = temp.DeleteCoordSystem(id);
            if (temp.Connected()) temp.CloseDB();
        }
        // The current map's objects still need the system: stop there.
        if (isCurrent && d != dbres::Ok && d != dbres::NotFound) return d;
    }
    return catalogue_.DeleteCoordSystem(id);
}

}  // namespace q7kdatabase
