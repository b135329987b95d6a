// The facade over one maps folder: the catalogue GenMapsData.db3 that
// mirrors every map of the folder, the current map, the clipboard map and
// the list of map folders. It creates, opens, renames and deletes maps,
// keeps the catalogue in step with every change a map reports and with
// folders changed outside, and works on objects across all maps.
// Map names are plain folder names: nothing a caller names can reach
// outside the maps folder.
#pragma once

#include "base/EngineBuild.h"
#include "catalogue/GeneralMapsDataDB.h"
#include "catalogue/Task.h"
#include "filters/QueryFilters.h"
#include "mapdb/FieldMapDB.h"
#include "mapdb/IMapsEventsHandler.h"

#include <dbschema/Enumerations.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace q7kdatabase {

// Deletes files kept in a receiver's storage; supplied by the host.
class IReceiverFileManager {
public:
    virtual ~IReceiverFileManager() = default;
    // True when the file was deleted.
    virtual bool RemoveFile(const char16_t* path) = 0;
};

// Results of the facade beyond the engine's common codes.
namespace dbres {
constexpr DBRes NoMapInCatalogue = 34;
constexpr DBRes NoReceiverFileManager = 35;
constexpr DBRes CatalogueMalformed = 45;
}  // namespace dbres

MAPVAULT_API extern const char16_t* const wch_ClipboardMapDir;

class MAPVAULT_API Maps : public IMapsEventsHandler {
public:
    Maps();
    ~Maps() override;
    // One facade owns its databases: a copy would close them under the other.
    Maps(const Maps&) = delete;
    Maps& operator=(const Maps&) = delete;

    // Folders and the catalogue
    DBRes SetDataDir(const char16_t* dataDir);
    DBRes SetDefaultMapsDir();
    DBRes SetMapsDir(const char16_t* mapsDir);
    const char16_t* GetMapsDir() const { return mapsDir_.c_str(); }
    GeneralMapsDataDB* GetGenMapsDB() { return &catalogue_; }
    FieldMapDB* GetCurMap() { return &curMap_; }
    bool IsCurMap(const char16_t* name) const { return curMap_.IsName(name); }
    const char* GetGeneralMapsDBSoftwareVersion() const { return catalogue_.GetSoftwareDBVersion(); }
    const char* GetMapDBSoftwareVersion() const {
        return engine::kDeviceBuild ? engine::kDeviceMapDBVersion : curMap_.GetSoftwareDBVersion();
    }
    void SetAutoUpdateDBs(bool on) { autoUpdate_ = on; }
    bool GetAutoUpdateDBs() const { return autoUpdate_; }
    void SetOpenNewDBs(bool on) { openNewDBs_ = on; }
    bool GetOpenNewDBs() const { return openNewDBs_; }
    // The map folder names as the last listing of the maps folder found them.
    const std::vector<std::u16string>& GetMapDirsList() const { return mapDirs_; }
    int GetMapDirsCount() const { return static_cast<int>(mapDirs_.size()); }

    // Map list and records
    DBRes GetMapsList(std::vector<FullMapInfo>& maps, FieldMapType type);
    // The names as one block of NUL-terminated narrow texts closed by a NUL.
    // A null buffer gets one allocated with new[] that the caller deletes.
    DBRes GetMapsList(char*& buffer, int& size, FieldMapType type);
    DBRes GetMapInfo(FullMapInfo& map, const boost::uuids::uuid& id);
    DBRes GetMapInfo(FullMapInfo& map, const char16_t* name);
    std::u16string GetMapNotes(const FullMapInfo& map) const;
    void SetMapNotes(const FullMapInfo& map, const std::u16string& notes) const;
    // A map name is one plain folder name whose path under the maps folder
    // stays below 260 characters: 0, else 13 with the reason in the buffer.
    DBRes CheckMapName(const char16_t* name, char* buffer, int size) const;
    // The same for a UTF-8 name: true when the name is usable.
    bool CheckMapName(const char* name, char* buffer, int size) const;

    // Maps
    DBRes CreateMap(const char16_t* name, FieldMapDB* target = nullptr, const char16_t* briefName = nullptr);
    DBRes OpenMap(const char16_t* name, FieldMapDB* target = nullptr);
    DBRes OpenLastMap();
    DBRes RenameMap(const char16_t* oldName, const char16_t* newName, const char16_t* briefName = nullptr);
    DBRes DeleteMap(const char16_t* name, boost::uuids::uuid* mapId = nullptr);
    FieldMapDB* GetClipboardMap();
    DBRes SetParam(const char* name, const char* value, const boost::uuids::uuid& owner);
    DBRes SetOrganization(const char* v);
    DBRes SetDivision(const char* v);
    DBRes SetOperator(const char* v);
    DBRes SetReceiverName(const char* v);
    DBRes SetSystemID(const char* v);
    DBRes SetMapParam(const DBParam& param, FieldMapDB* map = nullptr);
    DBRes SetGeneralParam(const char* name, const char16_t* value, const boost::uuids::uuid& owner);
    DBRes GetGeneralParam(DBParam& param, const char* name, const boost::uuids::uuid& owner);

    // Synchronisation with the map folders
    void SetReceiverFileManager(std::shared_ptr<IReceiverFileManager> manager) { receiverFiles_ = std::move(manager); }
    DBRes SynchronizeMapsData(bool recreate);
    DBRes SynchronizeAllMapsCoordSystems();

    // Events handler: coordinate systems and the map record go to the catalogue.
    DBRes GetCoordSystem(CoordSys& record, const boost::uuids::uuid& id) override;
    DBRes GetCoordSystemList(std::vector<MapObjectBase>& list, const char16_t* sys = nullptr, const char16_t* zone = nullptr,
                             const char16_t* vsys = nullptr, const char16_t* vzone = nullptr,
                             const char16_t* transform = nullptr) override;
    DBRes AddCoordSystem(CoordSys& record) override;
    DBRes UpdateCoordSystem(CoordSys& record) override;
    DBRes UpdateMapData(FullMapInfo& map) override;

    // Objects across maps
    DBRes GetObjectW(MapObjectBase& object, const boost::uuids::uuid& id);
    DBRes GetObjectInfo(MapObjectBase& object, boost::uuids::uuid* mapId, const boost::uuids::uuid& id);
    DBRes GetObjectMap(FullMapInfo& map, const boost::uuids::uuid& id);
    DBRes GetActiveMaps(std::vector<FullMapInfo>& maps, double from, double to) const;
    DBRes CheckObjectsByDate(double from, double to) const;
    DBRes GetObjectInfo(MapResource& resource, FullMapInfo& map, const boost::uuids::uuid& id);
    DBRes GetObjectInfo(Shape& shape, FullMapInfo& map, const boost::uuids::uuid& id);
    DBRes UpdateObject(Shape& shape, const boost::uuids::uuid& mapId);
    DBRes DeleteObject(const boost::uuids::uuid& id, bool deletePointMembers, bool leaveSets, bool inTransaction);
    DBRes DeleteShape(const boost::uuids::uuid& id, bool deletePointMembers, bool leaveSets);
    DBRes GetSetsListForShape(std::vector<boost::uuids::uuid>& ids, const boost::uuids::uuid& shapeId);
    DBRes GetAllResourcesList(const char16_t* mapName, dbschema::EMapObjectType type, std::vector<MapResource>* list);
    DBRes GetObjectsList(dbschema::EMapObjectType type, std::vector<MapObjectBase>& list, DBListSortOrder order, bool fromCurMap);
    DBRes GetObjectsList(KQVObjectsFilter& filter, std::vector<MapObjectBase>& list);
    DBRes GetShapesList(KQVObjectsFilter& filter, std::vector<ListedShape>& list);
    DBRes DeleteObjects(const dbschema::EMapObjectType* types, int count, bool inTransaction);
    DBRes DeleteCoordSystem(const boost::uuids::uuid& id);

    // Resources waiting for their owner in the current map
    void AddResourceToRegister(const dbschema::ResourceParameters& params) { pending_.push_back(params); }
    void ClearResourcesToRegister() { pending_.clear(); }
    void RegisterPendingResources_CurMap(boost::uuids::uuid owner, bool clearList);
    DBRes RegisterResource_CurMap(const dbschema::ResourceParameters& params, const boost::uuids::uuid& owner);
    static DBRes ConvertResourceParametersToMapResource(const dbschema::ResourceParameters& params, MapResource* resource);
    void GetRegisterResourcePaths(std::vector<std::string>* paths) const;
    DBRes GetResourceDir(dbschema::EMapObjectType type, std::u16string& path, bool fromCurMap) const;
    DBRes GetResourceLinksByPath(const std::u16string& path, int& count, std::u16string& firstOwner);

    // Forwarded to the catalogue
    DBRes CheckShapeSymbol(const boost::uuids::uuid& id) { return catalogue_.CheckShapeSymbol(id); }
    DBRes AddShapeSymbol(ShapeSymbol& symbol) { return catalogue_.AddShapeSymbol(symbol); }
    DBRes GetShapeSymbol(ShapeSymbol& symbol, const boost::uuids::uuid& id) { return catalogue_.GetShapeSymbol(symbol, id); }
    DBRes UpdateShapeSymbol(ShapeSymbol& symbol) { return catalogue_.UpdateShapeSymbol(symbol); }
    DBRes GetTask(const boost::uuids::uuid& id, Task& task) { return catalogue_.GetTask(id, task); }
    DBRes GetTaskList(std::vector<Task>& tasks) { return catalogue_.GetTaskList(tasks); }
    DBRes SetTask(Task& task) { return catalogue_.SetTask(task, true); }
    DBRes DeleteTask(const boost::uuids::uuid& id) { return catalogue_.DeleteTask(id); }

private:
    // Events of the maps
    void ObjectAdded(const MapObjectBase* object, const boost::uuids::uuid& mapId) override;
    void ObjectDeleted(const boost::uuids::uuid& objectId, const boost::uuids::uuid& mapId) override;
    void ObjectsDeleted(dbschema::EMapObjectType type, const boost::uuids::uuid* mapId) override;
    void ObjectsDeleted(const boost::uuids::uuid* ids, int count, const boost::uuids::uuid& mapId) override;
    void ObjectUpdated(const MapObjectBase* object, const boost::uuids::uuid& mapId) override;
    DBRes DeleteObject(const MapObjectBase* object, const boost::uuids::uuid& mapId) override;
    DBRes DeleteResource(dbschema::EResourceStorePlace place, const char16_t* path) override;

    void ClearMapsDir();
    // Removes the folders of creations and deletions cut short.
    void RemoveInterruptedWork();
    // Whether the catalogue's record and mirror of a map (its sorted ids) match the map.
    bool CatalogueMatches(FieldMapDB& map, const FullMapInfo& record, const std::vector<boost::uuids::uuid>& mirrored);
    // built: the catalogue was made anew from the map folders.
    DBRes OpenGenMapsData(bool& built);
    // Keeps the damaged catalogue as a dated backup, then builds a new one
    // from the map folders.
    DBRes RebuildGenMapsData();
    DBRes BuildMapDirsList();
    // The folder of a map under the maps folder.
    std::u16string MapPath(const std::u16string& name) const;
    DBRes SetCurDetailsForMap(FieldMapDB* map);
    DBRes SynchronizeMap(FieldMapDB* map, bool inTransaction);
    DBRes SynchronizeMap(const std::u16string& name, bool inTransaction);
    struct ClosingMap;
    // Closes a mirrored map on a thread of its own after the one closing
    // before it is done; its events reach the facade in FinishClose.
    void StartClose(std::unique_ptr<FieldMapDB> map, std::unique_ptr<ClosingMap>& closing);
    void FinishClose(std::unique_ptr<ClosingMap>& closing);
    DBRes SynchronizeMapCoordSystems(FieldMapDB* map, bool update);
    // The map object for an operation on the map of that record: the
    // current map when it is that map, else `temp` opened on it.
    DBRes MapFor(const FullMapInfo& map, FieldMapDB& temp, bool readOnly, FieldMapDB*& use);
    template <class Record, class List>
    DBRes ListAcrossMaps(KQVObjectsFilter& filter, List& list);

    std::shared_ptr<IReceiverFileManager> receiverFiles_;
    std::vector<std::u16string> mapDirs_;
    FieldMapDB curMap_;
    FieldMapDB clipboard_;
    GeneralMapsDataDB catalogue_;
    std::u16string mapsDir_;
    std::vector<dbschema::ResourceParameters> pending_;
    bool autoUpdate_ = true;
    bool openNewDBs_ = true;
    // While new maps are mirrored into a catalogue that was empty: the ids
    // mirrored so far (null otherwise).
    std::set<boost::uuids::uuid>* mirroredIntoEmpty_ = nullptr;
    // The last mirror that failed left rows in the catalogue that it could not take out.
    bool mirrorLeftRows_ = false;
};

}  // namespace q7kdatabase
