// The catalogue of a maps folder, GenMapsData.db3 (schema "141215"): every
// map of the folder, a mirror of selected objects of all maps (so that an
// object, a type or the maps changed in a time span are found without
// opening every map), the coordinate systems known to the maps, the
// last-opened map, and the six "$" resource folders beside the maps.
#pragma once

#include "base/DBBase.h"
#include "base/SqlBind.h"
#include "catalogue/Task.h"

#include <dbschema/Enumerations.h>

#include <map>
#include <string>
#include <vector>

namespace q7kdatabase {

MAPVAULT_API extern const char16_t* const GeneralMapsDBFileName;

class FieldMapDB;

class MAPVAULT_API GeneralMapsDataDB : public DBBase {
public:
    GeneralMapsDataDB();
    GeneralMapsDataDB(const GeneralMapsDataDB& other) : GeneralMapsDataDB() { DBBase::operator=(other); }
    GeneralMapsDataDB& operator=(const GeneralMapsDataDB& other) {
        if (this != &other) DBBase::operator=(other);
        return *this;
    }
    ~GeneralMapsDataDB() override;

    DBRes CloseDB() override;

    DBRes GetLastOpenedMap(char* buffer, int size);
    DBRes SetLastOpenedMap(const char* name);
    // The resource folder of a type: 0 for resource types, 13 (path still filled) otherwise.
    DBRes GetResourceDir(dbschema::EMapObjectType type, std::u16string& folder) const;

    // Objects mirror. Lists append to the caller's vector.
    DBRes AddObject(const MapObjectBase* object, const boost::uuids::uuid& mapId);
    DBRes AddObjects(const std::vector<MapObjectBase>& objects, const boost::uuids::uuid& mapId, bool inTransaction);
    // Mirrors the objects of one type of a map straight from its list rows
    // (FieldMapDB::ListObjectRows), each as AddObjects would write it: the
    // catalogue's answer, and in `listed` the map's when every write went well.
    DBRes AddObjectRows(FieldMapDB& map, dbschema::EMapObjectType type, const boost::uuids::uuid& mapId, DBRes& listed);
    DBRes UpdateObject(const MapObjectBase* object, const boost::uuids::uuid& mapId);
    DBRes DeleteObject(const boost::uuids::uuid& id, const boost::uuids::uuid& mapId);
    DBRes DeleteObjects(const boost::uuids::uuid* ids, int count, const boost::uuids::uuid& mapId, bool inTransaction);
    DBRes DeleteObjects(dbschema::EMapObjectType type, const boost::uuids::uuid* mapId, bool inTransaction);
    DBRes RemoveMapData(const boost::uuids::uuid& mapId, bool inTransaction);
    // The ids the mirror holds, by map, each list sorted (one pass over the table).
    DBRes GetObjectIdsByMap(std::map<boost::uuids::uuid, std::vector<boost::uuids::uuid>>& ids);
    // True when the file holds the catalogue's own tables.
    bool HasCatalogueTables();
    DBRes GetObjectW(MapObjectBase& object, const boost::uuids::uuid& id);
    DBRes GetObjectInfo(MapObjectBase& object, boost::uuids::uuid* mapId, const boost::uuids::uuid& id);
    DBRes GetObjectMap(FullMapInfo& map, const boost::uuids::uuid& id);
    DBRes GetObjectsList(dbschema::EMapObjectType type, std::vector<MapObjectBase>& list, DBListSortOrder order);
    DBRes GetMapsListForObjectType(std::vector<std::u16string>& names, dbschema::EMapObjectType type);
    DBRes GetModifiedMaps(std::vector<FullMapInfo>& maps, double from, double to) const;
    // 15 when an object's time lies in [from, to), 16 when none does.
    DBRes CheckObjectsByDate(double from, double to) const;

    // Tasks. Saving with the in-transaction flag true writes the whole
    // record in one transaction; removals of stored rows that the records
    // still list are forgotten only once that transaction committed.
    DBRes GetTask(const boost::uuids::uuid& id, Task& task);
    DBRes GetTaskList(std::vector<Task>& tasks);
    DBRes SetTask(Task& task, bool inTransaction);
    DBRes AddTask(Task& task);
    DBRes UpdateTask(Task& task);
    DBRes DeleteTask(const boost::uuids::uuid& id);
    DBRes GetTaskStages(const boost::uuids::uuid& taskId, std::vector<TaskStage>& stages);
    DBRes SetTaskStages(const boost::uuids::uuid& taskId, std::vector<TaskStage>& stages,
                        std::vector<boost::uuids::uuid>& deletedStages, bool inTransaction);
    DBRes SetTaskStage(TaskStage& stage, bool inTransaction);
    DBRes DeleteTaskStage(const boost::uuids::uuid& stageId, bool inTransaction);
    DBRes GetTaskStageParams(const boost::uuids::uuid& stageId, std::vector<TaskStageParam>& params);
    DBRes SetTaskStageParams(const boost::uuids::uuid& stageId, std::vector<TaskStageParam>& params, std::vector<int>& deletedIds,
                             bool inTransaction);

    // Upgrade steps, each named after the version it starts from.
    DBRes DBUpdate_101208();
    DBRes DBUpdate_101214();
    DBRes DBUpdate_110314();
    DBRes DBUpdate_120517();
    DBRes DBUpdate_140507();
    DBRes DBUpdate_141117();
    DBRes DBUpdate_141201() { return DBUpdate_141117(); }
    DBRes DBUpdate_141208() { return DBUpdate_141117(); }

protected:
    DBRes CreateDBStructure(bool inTransaction) override;

private:
    enum TaskSlot {
        ParamDelById,
        ParamDelByStage,
        ParamInsert,
        ParamUpdate,
        StageDelById,
        StagesDelByTask,
        StageInsert,
        StageUpdate,
        TaskInsert,
        TaskUpdate,
        TaskSlotCount
    };
    DBRes GetNextTask(sqlite3_stmt* statement, Task& task);
    DBRes PrepareTaskGet(sqlite3_stmt** statement);
    DBRes AddTaskStage(TaskStage& stage);
    DBRes UpdateTaskStage(TaskStage& stage);
    DBRes DeleteTaskStagesByTaskID(const boost::uuids::uuid& taskId, bool inTransaction);
    DBRes DeleteTaskStageParamsByStageID(const boost::uuids::uuid& stageId);
    DBRes WriteStageParams(const boost::uuids::uuid& stageId, std::vector<TaskStageParam>& params,
                           const std::vector<int>& deletedIds);
    DBRes WriteStages(const boost::uuids::uuid& taskId, std::vector<TaskStage>& stages,
                      const std::vector<boost::uuids::uuid>& deletedStages);
    // The statement of a slot, prepared on first use and reset.
    sqlite3_stmt* TaskStatement(TaskSlot slot, DBRes& r);
    DBRes StepDone(sqlite3_stmt* s);
    static int BindTask(sqlite3_stmt* s, const Task& task);
    static int BindStage(sqlite3_stmt* s, const TaskStage& stage, bool rawTaskId);
    // 1 (keeping the SQLite result) when the binding failed, else the step's result.
    DBRes BindAndStep(sqlite3_stmt* s, int bindResult);
    DBRes CloseTaskQueries();
    // The end of an operation that ran in its own transaction.
    DBRes EndTaskTransaction(bool own, DBRes r);

    sqlite3_stmt* taskSlots_[TaskSlotCount] = {};
    void SetUpdaters();
    DBRes RebuildObjects(const char* create, const char* select);
    DBRes StepEnd(DBRes result);
    DBRes ReadObjectRow(sqlite3_stmt* s, MapObjectBase& object, boost::uuids::uuid* mapId);
    DBRes PrepareBound(const char* const* pieces, size_t count, size_t size, sql::Statement& s);
};

}  // namespace q7kdatabase
