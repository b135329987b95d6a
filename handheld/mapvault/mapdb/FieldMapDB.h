// One field map: a folder named after the map with its database data.db
// (schema "160419"), notes file and resource sub-folders. The object opens,
// creates and closes that database and stores the map's record, layers,
// styles and coordinates; every change of a mirrored object is reported to
// the events handler after it is made.
#pragma once

#include "base/DBBase.h"
#include "filters/QueryFilters.h"
#include <dbschema/SchemaConstants.h>
#include "mapdb/IMapsEventsHandler.h"
#include "mapdb/SqlArgs.h"
#include "records/Coords.h"
#include "records/GeodeticType.h"
#include "records/Layer.h"
#include "records/MapStyle.h"
#include "records/Shape.h"
#include "records/RadioScan.h"

#include <utils/Progress.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace q7kdatabase {

MAPVAULT_API extern const char16_t* const wch_MapDBFileName;

// The centre of the map view: R1 and R2 are stored, the id and R3 live in memory only.
struct MAPVAULT_API MapCentreData {
    boost::uuids::uuid ID{};
    double R1 = 0.0, R2 = 0.0, R3 = 0.0;
};

class MAPVAULT_API FMDBCoordsQueryHanle : public DBSimpleQueryHandle {
public:
    static constexpr int Kind = 518;
    FMDBCoordsQueryHanle() : DBSimpleQueryHandle(Kind) {}
};

class MAPVAULT_API FMDBGetLayersQueryHandle : public DBSimpleQueryHandle {
public:
    static constexpr int Kind = 512;
    FMDBGetLayersQueryHandle() : DBSimpleQueryHandle(Kind) {}
    bool onlyType1 = true;
};

class MAPVAULT_API FMDBUpdateLayersQueryHandle : public DBSimpleQueryHandle {
public:
    static constexpr int Kind = 517;
    FMDBUpdateLayersQueryHandle() : DBSimpleQueryHandle(Kind) {}
};

class MAPVAULT_API FMDBResourcesQueryHanle : public DBSimpleQueryHandle {
public:
    static constexpr int Kind = 515;
    FMDBResourcesQueryHanle() : DBSimpleQueryHandle(Kind) {}
};

// Switches foreign-key enforcement off for its scope when no transaction is
// open (the pragma cannot change inside one), and back as it was.
class MAPVAULT_API ForeignKeysOffGuard {
public:
    explicit ForeignKeysOffGuard(DBBase* db);
    ~ForeignKeysOffGuard();
    ForeignKeysOffGuard(const ForeignKeysOffGuard&) = delete;
    ForeignKeysOffGuard& operator=(const ForeignKeysOffGuard&) = delete;

private:
    DBBase* db_;
    bool wasOn_ = false;
};

class MAPVAULT_API FieldMapDB : public DBBase {
public:
    FieldMapDB();
    // A copy takes the folder, settings and handler; it shares no connection
    // or statement with its source and starts closed.
    FieldMapDB(const FieldMapDB& other);
    FieldMapDB& operator=(const FieldMapDB& other);
    ~FieldMapDB() override;

    DBRes SetDBDir(const std::u16string& folder) override;
    DBRes SetMapDir(const std::u16string& folder) { return SetDBDir(folder); }
    const std::u16string& GetMapDir() const { return GetDBDir(); }

    DBRes OpenDB() override;
    DBRes Create() override;
    DBRes CloseDB() override;
    DBRes ChangeCoordSystemForObjects(const boost::uuids::uuid& oldId, const boost::uuids::uuid& newId,
                                      bool inTransaction) override;
    void SetEventsHandler(IMapsEventsHandler* handler) { handler_ = handler; }
    IMapsEventsHandler* GetEventsHandler() const { return handler_; }

    // The folder of a resource type: 0 for resource types and the map (21), 13 otherwise, 3 closed.
    DBRes GetResourceDir(int type, std::u16string& path) const;

    // Map record
    const boost::uuids::uuid& GetMapID() const { return mapId_; }
    const std::u16string& GetName() const { return name_; }
    const std::u16string& GetBriefName() const { return briefName_; }
    const std::u16string& GetBackground() const { return background_; }
    const boost::uuids::uuid& GetMapCoordSysID() const { return coordSysId_; }
    const boost::uuids::uuid& GetCurrentLayer() const { return curLayer_; }
    void SetCurrentLayer(const boost::uuids::uuid& id) { curLayer_ = id; }
    const boost::uuids::uuid& GetCurrentShape() const { return curShape_; }
    void SetCurrentShape(const boost::uuids::uuid& id) { curShape_ = id; }
    double GetCreationTime() const { return cTime_; }
    double GetAccessTime() const { return aTime_; }
    FieldMapType GetMapType() const { return mapType_; }
    const MapCentreData& GetMapCentre() const { return centre_; }
    double GetScale() const { return scale_; }
    bool IsName(const char16_t* text) const { return Connected() && text && name_ == text; }
    // Memory only: the values reach the Maps row at the next save.
    void SetMapType(FieldMapType type) { mapType_ = type; }
    void SetMapCentreData(const MapCentreData& centre) { centre_ = centre; }
    void SetMapCentreR1(double v) { centre_.R1 = v; }
    void SetMapCentreR2(double v) { centre_.R2 = v; }
    void SetMapScale(double v) { scale_ = v; }
    DBRes SetBriefName(const char16_t* text);
    DBRes SetBriefName(const std::u16string& text) { return SetBriefName(text.c_str()); }
    DBRes SetBackground(const char16_t* text);
    DBRes SetBackground(const std::u16string& text) { return SetBackground(text.c_str()); }
    DBRes SetMapCoordSystem(const boost::uuids::uuid& id);
    // The map's own systems; the events handler (the catalogue) hears of each first.
    DBRes AddCoordSystem(CoordSys& record, bool skipCatalogue = false);
    DBRes UpdateCoordSystem(CoordSys& record, bool inTransaction);

    // The map's free-text notes, the file notes.txt of its folder (empty when absent).
    static std::u16string GetMapNotes(const std::u16string& folder);
    static void SetMapNotes(const std::u16string& folder, const std::u16string& text);
    std::u16string GetMapNotes() const { return GetMapNotes(GetDBDir()); }
    void SetMapNotes(const std::u16string& text) const { SetMapNotes(GetDBDir(), text); }

    // Styles
    DBRes AddStyle(MapStyle& style);
    DBRes UpdateStyle(MapStyle& style);
    DBRes GetStyle(MapStyle& style, const boost::uuids::uuid& id) const;
    // The look of a style made for a layer without one.
    static void SetDefaultLayerLook(MapStyle& style);

    // Spectrum tests
    DBRes AddSpectrumTest(SpectrumTest& test, bool inTransaction);
    DBRes AddSpectrumTestMeas(const boost::uuids::uuid& testId, SpectrumMeas& meas, bool inTransaction);
    DBRes GetSpectrumTestInfo(const boost::uuids::uuid& testId, SpectrumTest& test);
    DBRes GetSpectrumTestMeas(const boost::uuids::uuid& measId, SpectrumMeas& meas);
    DBRes DeleteSpectrumTest(const boost::uuids::uuid& testId, bool inTransaction);

    // Layers
    DBRes GetLayer(Layer& layer, int number) const;
    DBRes GetLayer(Layer& layer, const boost::uuids::uuid& id) const;
    DBRes GetLayers(std::vector<Layer>& list, bool onlyType1) const;
    DBRes GetLayerID(boost::uuids::uuid* id, int number) const;
    DBRes GetLayerCoordSysID(const boost::uuids::uuid& layer, boost::uuids::uuid& out) const;
    DBRes GetFirstLayer(QueryHandle** handle, Layer& layer, bool onlyType1) const;
    DBRes GetNextLayer(QueryHandle* handle, Layer& layer) const;
    DBRes AddLayer(Layer& layer, bool inTransaction);
    DBRes GetFirstLayer(QueryObject& object, Layer& layer, bool onlyType1) const {
        return GetFirstLayer(&object.handle, layer, onlyType1);
    }
    DBRes GetNextLayer(QueryObject& object, Layer& layer) const { return GetNextLayer(object.handle, layer); }
    // The update cursor: the first call prepares the update, later ones reuse it.
    DBRes UpdateFirstLayer(QueryHandle** handle, Layer& layer);
    DBRes UpdateNextLayer(QueryHandle* handle, Layer& layer);
    DBRes UpdateLayer(Layer& layer);
    DBRes UpdateLayers(std::vector<Layer>& list, bool inTransaction);

    // Coordinates
    DBRes GetFirstCoords(Coords& record, QueryObject& object, const boost::uuids::uuid& shapeId);
    DBRes GetNextCoords(Coords& record, QueryObject& object);
    DBRes GetCoordsList(std::vector<Coords>* list, const boost::uuids::uuid& shapeId);
    DBRes GetCoordsList(std::vector<Coords>* list);
    DBRes UpdateCoordsList(std::vector<Coords>& list, bool inTransaction);
    DBRes GetCoords(Coords& record, const boost::uuids::uuid& id) { return GetFirstCoords(record, nullptr, id, false); }
    DBRes AddCoords(Coords& record) { return AddFirstCoords(record, nullptr, false); }
    DBRes UpdateCoords(Coords& record) { return AddFirstCoords(record, nullptr, true); }
    DBRes AddObjectCoords(std::vector<Coords>& list, const boost::uuids::uuid& shapeId, bool inTransaction);
    DBRes DeleteObjectCoords(const boost::uuids::uuid& shapeId);
    DBRes DeleteCoords(const boost::uuids::uuid& id);
    DBRes CreateCoords(CoordsAndIDTime& record, const boost::uuids::uuid& sourceId);
    DBRes UpdateCoords(CoordsAndIDTime& record);

    // Lookups of any object type
    DBRes GetObjectW(const boost::uuids::uuid& id, dbschema::EMapObjectType type, MapObjectBase& object);
    DBRes GetObjectIDByName(dbschema::EMapObjectType type, const char16_t* name, boost::uuids::uuid& id);
    DBRes CheckObjectName(const char16_t* name, dbschema::EMapObjectType type, int& count);
    DBRes CheckObjectName(const char16_t* name, dbschema::EMapObjectType type, boost::uuids::uuid& id);
    DBRes GetObjectsCount(dbschema::EMapObjectType type, int* count);
    DBRes GetGeodeticType(GeodeticType& type, const boost::uuids::uuid& id);
    // Deletes a shape, resource, coordinate system, coordinate record or spectrum test; 24 for other types.
    DBRes DeleteObject(const boost::uuids::uuid& id, dbschema::EMapObjectType type, bool inTransaction, bool deletePointMembers,
                       bool leaveSets);

    // Whole shapes
    DBRes AddShape(Shape& shape, const boost::uuids::uuid& setId, dbschema::EMapObjectType setType, int position,
                   bool inTransaction);
    DBRes AddShape(Shape& shape, bool inTransaction) {
        return AddShape(shape, dbschema::IdNull, dbschema::MapObjectNone, -1, inTransaction);
    }
    DBRes GetShape(Shape& shape, const boost::uuids::uuid& id, bool coords, bool members, bool resources, bool texts);
    DBRes IsShapePresent(const boost::uuids::uuid& id, bool* present);
    DBRes AreShapesPresent(bool* any);
    DBRes AreShapesPresent(dbschema::EMapObjectType type, bool* any);
    DBRes GetShapesCount(dbschema::EMapObjectType type, const boost::uuids::uuid* layer, int* count) const;
    DBRes GetShapesCount(const boost::uuids::uuid* layer, int* count) const;
    DBRes UpdateShape(Shape& shape, bool coords, bool members, bool resources, bool texts, bool inTransaction);
    // Each shape is written in a savepoint of its own; the ids of shapes that
    // failed (none written) go to `failed` when given.
    DBRes UpdateShapeList(std::vector<Shape>& list, ProgressWindow::IProgressCB* progress, bool coords, bool members, bool texts,
                          std::vector<boost::uuids::uuid>* failed = nullptr);
    DBRes DeleteShape(const boost::uuids::uuid& id, bool deletePointMembers, bool leaveSets, bool inTransaction);

    // Resources. Files are deleted only once no committed row uses them, and
    // only inside this map's folder.
    DBRes AddResource(MapResource& resource, bool inTransaction);
    DBRes UpdateResourceW(MapResource& resource, bool inTransaction);
    DBRes GetResource(MapResource& resource, const boost::uuids::uuid& id);
    DBRes DeleteResource(const boost::uuids::uuid& id, bool inTransaction);
    DBRes DeleteResources(dbschema::EMapObjectType type, const boost::uuids::uuid* owner, bool inTransaction);
    DBRes UpdateObjectResources(std::vector<MapResource>& list, const boost::uuids::uuid& owner, bool inTransaction);
    DBRes GetObjectResources(std::vector<MapResource>* list, const boost::uuids::uuid& owner);
    DBRes GetResourceCount(const std::u16string& path, int& count);
    // Resources of a type (0 all; 7 only type 7), appended.
    DBRes GetAllResourcesList(dbschema::EMapObjectType type, std::vector<MapResource>* list);
    DBRes GetResourcesByPath(const char* path, std::vector<boost::uuids::uuid>& ids);
    DBRes GetResourcesByPath(const char16_t* path, std::vector<boost::uuids::uuid>& ids);
    // How many rows name the path, and the name of the first row's owner.
    DBRes GetResourceLinksByPath(const std::u16string& path, int& count, std::u16string& firstOwner);
    // Rewrites stored paths under `oldDir` (matched up to a separator) to `newDir`, in one transaction.
    DBRes UpdateResourceDir(const std::u16string& oldDir, const std::u16string& newDir);
    // Renames the map: moves its folder within its parent folder and rewrites the paths under it.
    DBRes SetName(const std::u16string& name);
    // A map is reached through its folder: when the name stored in the map
    // differs from its folder's (a rename or creation cut short), the stored
    // name and the resource paths under the old folder take the folder's.
    DBRes AdoptFolderName();

    // Attributes and texts of an object
    DBRes SaveObjectAttributes(const ObjectAttributes& attributes, const boost::uuids::uuid& id, bool inTransaction,
                               bool deleteOld);
    DBRes GetObjectAttributes(ObjectAttributes& attributes, const boost::uuids::uuid& id);
    DBRes SaveObjectTextData(const std::vector<ObjectTextData>& list, const boost::uuids::uuid& id, bool inTransaction,
                             bool deleteOld);
    DBRes GetObjectTextData(std::vector<ObjectTextData>* list, const boost::uuids::uuid& id);

    // Sets
    enum eLinkedShapeType { LinkedSets = 0, LinkedMembers = 1 };
    DBRes AddShapeToSet(const boost::uuids::uuid& setId, dbschema::EMapObjectType setType, OrderedObject& member,
                        bool inTransaction);
    DBRes SaveShapesSet(const boost::uuids::uuid& setId, dbschema::EMapObjectType setType, std::vector<OrderedObject>& list,
                        bool markChanged, bool inTransaction);
    DBRes UpdateShapesSet(std::vector<OrderedObject>& list, const boost::uuids::uuid& setId, bool inTransaction) {
        return SaveShapesSet(setId, dbschema::MapObjectNone, list, true, inTransaction);
    }
    DBRes ClearShapesSet(const boost::uuids::uuid& setId, bool inTransaction);
    DBRes RemoveShapeFromSet(const boost::uuids::uuid& setId, const boost::uuids::uuid& memberId, int position,
                             bool inTransaction);
    DBRes GetShapesListForSet(std::vector<OrderedObject>* list, const boost::uuids::uuid& setId);
    DBRes GetShapesListForSet(std::vector<boost::uuids::uuid>* list, const boost::uuids::uuid& setId);
    DBRes GetSetsListForShape(std::vector<boost::uuids::uuid>& list, const boost::uuids::uuid& memberId);
    DBRes OnShapesSetChanged(const boost::uuids::uuid& setId);
    DBRes GetShapeLayer(boost::uuids::uuid& layer, const boost::uuids::uuid& shapeId);
    DBRes SetShapeLayer(const boost::uuids::uuid& shapeId, const boost::uuids::uuid& layer, bool inTransaction);
    DBRes MoveLinkedShapesToLayer(const boost::uuids::uuid& shapeId, int direction, boost::uuids::uuid layer, bool inTransaction);

    // Lists and queries. Lists append to the caller's vector.
    DBRes GetObjectsList(dbschema::EMapObjectType type, std::vector<MapObjectBase>& list, const boost::uuids::uuid* geodeticType,
                         const boost::uuids::uuid* layers, int layerCount, DBListSortOrder order);
    DBRes GetObjectsList(int type, std::vector<MapObjectBase>& list, const boost::uuids::uuid* geodeticType,
                         const boost::uuids::uuid* layers, int layerCount, DBListSortOrder order);
    DBRes GetObjectsList(dbschema::EMapObjectType type, std::vector<MapObjectBase>& list, const boost::uuids::uuid* geodeticType,
                         std::vector<boost::uuids::uuid> layers, DBListSortOrder order);
    DBRes GetObjectsList(KQVObjectsFilter& filter, std::vector<MapObjectBase>& list);
    // The rows GetObjectsList(type, list, null, null, 0, no order) reads,
    // stepped and handed to `row` one at a time (columns ID, Name, CTime
    // and, for object and resource tables, OType); stops at the first row
    // that does not answer Ok and returns its answer.
    DBRes ListObjectRows(dbschema::EMapObjectType type, const std::function<DBRes(sqlite3_stmt*)>& row);
    DBRes GetShapesList(KQVObjectsFilter& filter, std::vector<ListedShape>& list);
    // Deletes every object of the types (all deletable types when null), on
    // the layers when given (resources through their owners). Each object
    // goes in a savepoint; those that failed go to `failed` and the first
    // failure is the result.
    DBRes DeleteObjects(const dbschema::EMapObjectType* types, int typeCount, const boost::uuids::uuid* layers, int layerCount,
                        bool inTransaction, bool deletePointMembers, bool leaveSets,
                        std::vector<boost::uuids::uuid>* failed = nullptr);
    // Empties every object table and its children in one unit; resource files go after it.
    DBRes TruncateObjectTables();
    DBRes CheckGeomObjectName(const char16_t* name, unsigned* count);
    DBRes GetTotalShapesCount(unsigned* count) const;

    // Bulk loading
    DBRes GetAllShapes(std::vector<Shape>* shapes);
    // flags: 1 coordinates, 2 texts, 4 base points only; type 0 all, layer < 0 all, code null all.
    DBRes GetAllObjects(std::vector<SimpleShape>* shapes, unsigned flags, dbschema::EMapObjectType type, int layerNumber,
                        const char16_t* codeName, ProgressWindow::IProgressCB* progress);
    // The shapes of one type, in no set order, with each one's coordinate
    // records (by time) and text data when asked, as GetShape reads them; no attributes.
    DBRes GetShapesOfType(dbschema::EMapObjectType type, std::vector<Shape>* shapes, bool coords, bool texts);

    // Base-station adjustment
    int GetBaseStationAdjustmentCount(double r1, double d1, double r2, double d2, double r3, double d3);
    DBRes GetBaseStationAdjustmentList(double r1, double d1, double r2, double d2, double r3, double d3,
                                       std::vector<BaseStationAdjustmentCoords>& list);
    DBRes SetBaseStationAdjustmentList(std::vector<BaseStationAdjustmentCoords>& list, bool inTransaction);

    // Upgrade steps of older files, each named after the version it starts from.
    DBRes DBUpdate_120522();
    DBRes DBUpdate_121107();
    DBRes DBUpdate_140123();
    DBRes DBUpdate_140306();
    DBRes DBUpdate_140507();
    DBRes DBUpdate_140821();
    DBRes DBUpdate_141117();
    DBRes DBUpdate_150213();
    DBRes DBUpdate_150318();
    DBRes DBUpdate_150401();
    DBRes DBUpdate_150610();
    DBRes DBUpdate_150626();
    DBRes DBUpdate_150702();
    DBRes DBUpdate_150702_CheckGeodeticType(bool inTransaction);
    DBRes DBUpdate_150702_CheckExData(bool inTransaction);
    DBRes DBUpdate_151014();
    DBRes DBUpdate_160118();
    DBRes DBUpdate_160129();
    DBRes DBUpdate_160217();
    DBRes DBUpdate_160220();
    DBRes DBUpdate_160321();
    DBRes DBUpdate_160408();
    DBRes DBUpdate_160418();

    // A diagnostic line for one SQL text, in the shape of an SQLite trace
    // callback; only when the logger is on. Nothing installs it by default.
    static void traceSQL(void* context, const char* sql);

protected:
    DBRes CreateDBStructure(bool inTransaction) override;
    // Prepares `sqlText`, binds the arguments and steps once: 0 on done.
    DBRes RunBound(const char* sqlText, std::initializer_list<sql::Arg> args);
    DBRes RunBound(const char* const* pieces, size_t count, std::initializer_list<sql::Arg> args);
    // Prepares `sqlText` into `s`, binds and steps once: 0 on a row, 19 on none.
    DBRes StepOneRow(const char* sqlText, std::initializer_list<sql::Arg> args, sql::Statement& s) const;
    // The same for a statement that reads ids from column 0 of every row.
    DBRes CollectIds(const char* sqlText, std::initializer_list<sql::Arg> args, std::vector<boost::uuids::uuid>& ids);

private:
    // The prepared and bound light-list statement of GetObjectsList.
    DBRes PrepareObjectsList(dbschema::EMapObjectType type, const boost::uuids::uuid* geodeticType,
                             const boost::uuids::uuid* layers, DBListSortOrder order, std::shared_ptr<sqlite3_stmt>& statement);
    void SetUpdaters();
    // One upgrade step: the statements and the new version in one transaction.
    DBRes RunUpgradeStep(std::initializer_list<const char*> statements, const char* next);
    DBRes TruncateUnit(std::set<std::pair<int, std::u16string>>& files);
    DBRes PrepareFilteredList(KQVObjectsFilter& filter, const char* columns, sql::Statement& main, sql::Statement& survey,
                              bool& empty);
    // 0 keeps the row of a filtered list, 19 skips it.
    DBRes KeepFilteredRow(KQVObjectsFilter& filter, sqlite3_stmt* row, sqlite3_stmt* survey, DBRes& result);
    DBRes CloseQueries();
    DBRes RetrieveNameFromDBDir();
    DBRes InitGeodeticTypesTable();
    DBRes LoadMapInfo();
    DBRes SaveMapInfo();
    DBRes LoadIdParam(const char* name, boost::uuids::uuid& id);
    DBRes SaveIdParam(const char* name, const boost::uuids::uuid& id);
    DBRes RemoveCreated(bool folderExisted, const std::vector<bool>& subExisted, DBRes result);

    DBRes UpdateFirstLayer(sqlite3_stmt** statement, Layer& layer);
    DBRes UpdateNextLayer(sqlite3_stmt* statement, Layer& layer);
    DBRes CreateResourceQuery(sqlite3_stmt** statement, dbschema::EMapObjectType type, const boost::uuids::uuid* owner,
                              DBListSortOrder order);
    DBRes GetFirstResource(sqlite3_stmt** statement, MapResource& resource, dbschema::EMapObjectType type,
                           const boost::uuids::uuid* owner, DBListSortOrder order);
    DBRes GetFirstResource(QueryHandle** handle, MapResource& resource, dbschema::EMapObjectType type,
                           const boost::uuids::uuid* owner, DBListSortOrder order);
    DBRes GetFirstResource(QueryObject& object, MapResource& resource, dbschema::EMapObjectType type,
                           const boost::uuids::uuid* owner, DBListSortOrder order);
    DBRes GetNextResource(sqlite3_stmt* statement, MapResource& resource);
    DBRes GetNextResource(QueryHandle* handle, MapResource& resource);
    DBRes GetNextResource(QueryObject& object, MapResource& resource) { return GetNextResource(object.handle, resource); }
    DBRes GetFirstLayer(sqlite3_stmt** statement, Layer& layer, bool onlyType1) const;
    DBRes GetNextLayer(sqlite3_stmt* statement, Layer& layer) const;
    DBRes ReadOneLayer(const char* const* pieces, size_t count, Layer& layer, const void* key, bool keyIsId) const;

    DBRes GetFirstCoords(Coords& record, sqlite3_stmt** statement, const boost::uuids::uuid& id, bool byShape);
    DBRes GetNextCoords(Coords& record, sqlite3_stmt* statement);
    DBRes AddFirstCoords(Coords& record, sqlite3_stmt** statement, bool replace);
    DBRes AddNextCoords(Coords& record, sqlite3_stmt* statement);
    DBRes WriteCoordsList(std::vector<Coords>& list, const boost::uuids::uuid* shapeId, bool replace, bool inTransaction);
    DBRes ReadCoordsList(std::vector<Coords>* list, const boost::uuids::uuid& shapeId);
    DBRes DeleteCoordsWhere(const char* where, const boost::uuids::uuid& id);

    DBRes UpdateResourcesCount(const boost::uuids::uuid& owner, int type, int delta);
    // Queues the file of a deleted resource row: store place 1 is the owner's
    // to delete, 3 to 5 are local files.
    void QueueFileDeletion(int place, const std::u16string& path);
    // Deletes queued files that no row names any more, once no transaction is open.
    void FlushFileDeletions();
    bool PathInsideMap(const std::u16string& path, std::string& fsPath) const;
    void ReadMeasRow(sqlite3_stmt* s, SpectrumMeas& meas);
    DBRes ShapeUnit(Shape& shape, bool coords, bool members, bool resources, bool texts);

    // Events of nested operations wait for the outermost one: sent once it
    // succeeded, dropped when it failed.
    void Notify(std::function<void(IMapsEventsHandler&)> event);
    DBRes EndEvents(DBRes result);
    DBRes AddShapeImpl(Shape& shape, const boost::uuids::uuid& setId, dbschema::EMapObjectType setType, int position,
                       bool inTransaction);
    DBRes UpdateShapeImpl(Shape& shape, bool coords, bool members, bool resources, bool texts, bool inTransaction);
    DBRes DeleteShapeImpl(const boost::uuids::uuid& id, bool deletePointMembers, bool leaveSets, bool inTransaction);
    DBRes UpdateObjectResourcesImpl(std::vector<MapResource>& list, const boost::uuids::uuid& owner, bool inTransaction);

    std::vector<std::function<void(IMapsEventsHandler&)>> pendingEvents_;
    int eventDepth_ = 0;
    std::vector<std::pair<int, std::u16string>> pendingFiles_;
    sqlite3_stmt* coordsUpdate_ = nullptr;
    boost::uuids::uuid mapId_{};
    IMapsEventsHandler* handler_ = nullptr;
    std::u16string name_;
    std::u16string briefName_;
    std::u16string background_;
    boost::uuids::uuid coordSysId_{};
    boost::uuids::uuid curLayer_{};
    boost::uuids::uuid curShape_{};
    double cTime_ = 0.0;
    double aTime_ = 0.0;
    FieldMapType mapType_ = 1;
    MapCentreData centre_;
    double scale_ = 0.0;
    double lastCoordsTime_ = 0.0;
    // The outcome of the version check of the open file: a file of another
    // schema version is never written by this build (only read).
    DBRes openVersion_ = 0;
};

}  // namespace q7kdatabase
