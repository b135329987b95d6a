// Tasks of the catalogue: a named piece of work on one catalogue object with
// a state and an ordered list of stages, each stage with named text
// parameters. Records know whether they are stored and changed; stages and
// parameters of a stored record are read only when first asked for.
#pragma once

#include "base/DBRes.h"
#include "base/MapvaultExport.h"
#include "records/MapObjectBase.h"

#include <boost/uuid/uuid.hpp>

#include <string>
#include <vector>

namespace q7kdatabase {

class GeneralMapsDataDB;

enum DBObjectState : int { DBOS_New = 0, DBOS_Stored = 1, DBOS_Changed = 2 };

// List states of a task's stages and a stage's parameters.
namespace TaskList {
constexpr int NotRead = 0;  // built in memory
constexpr int Read = 1;     // read from or written to the catalogue
constexpr int Stored = 4;   // in the catalogue, not read yet
}  // namespace TaskList

constexpr int TaskObjectType = 4096;

class MAPVAULT_API TaskStageParam {
public:
    TaskStageParam() { Reset(); }
    const std::u16string& GetName() const { return name_; }
    const std::u16string& GetValue() const { return value_; }
    const boost::uuids::uuid& GetStageID() const { return stageId_; }
    int GetID() const { return id_; }
    DBObjectState GetDBOS() const { return state_; }
    void SetName(const std::u16string& name) {
        Mark(name_ != name);
        name_ = name;
    }
    void SetValue(const std::u16string& value) {
        Mark(value_ != value);
        value_ = value;
    }
    void Reset();
    void Rebind(const boost::uuids::uuid& stageId);

private:
    friend class GeneralMapsDataDB;
    friend class TaskStage;
    void SetStageID(const boost::uuids::uuid& id) {
        Mark(stageId_ != id);
        stageId_ = id;
    }
    void Mark(bool changed) {
        if (changed && state_ == DBOS_Stored) state_ = DBOS_Changed;
    }

    std::u16string name_;
    std::u16string value_;
    boost::uuids::uuid stageId_{};
    int id_ = -1;
    DBObjectState state_ = DBOS_New;
};

class MAPVAULT_API TaskStage {
public:
    static constexpr unsigned OrderUnset = 0xFFFFFFFFu;
    TaskStage() { Reset(); }

    const MapObjectID& GetID() const { return id_; }
    void SetID(const boost::uuids::uuid& id) { id_ = MapObjectID(id); }
    const boost::uuids::uuid& GetTaskID() const { return taskId_; }
    const std::u16string& GetName() const { return name_; }
    const std::u16string& GetDescription() const { return description_; }
    const std::u16string& GetState() const { return stateText_; }
    DBObjectState GetDBOS() const { return state_; }
    int GetParamsState() const { return paramsState_; }
    void SetName(const std::u16string& v) {
        Mark(name_ != v);
        name_ = v;
    }
    void SetDescription(const std::u16string& v) {
        Mark(description_ != v);
        description_ = v;
    }
    // Not marking: a stored stage whose only change is its state text is not rewritten.
    void SetState(const std::u16string& v) { stateText_ = v; }

    unsigned GetParamsCount();
    TaskStageParam* GetParam(unsigned index);
    const std::vector<TaskStageParam>& GetParams();
    // The value of the first parameter of that name among those in memory.
    std::u16string GetParamValue(const std::u16string& name) const;
    DBRes SetParam(const TaskStageParam& param);
    DBRes SetParam(const TaskStageParam* param);
    DBRes SetParam(const std::u16string& name, const std::u16string& value);
    DBRes DeleteParam(unsigned index);
    const std::vector<int>& GetDeletedParamIDs() const { return deletedParams_; }

    void SetAsNew();
    void Rebind(GeneralMapsDataDB* catalogue, const boost::uuids::uuid& taskId);
    void Reset();
    DBRes Save() { return Save(true); }
    DBRes LoadParams();

private:
    friend class GeneralMapsDataDB;
    friend class Task;
    unsigned GetOrder() const { return order_; }
    void GenerateID();
    DBRes Save(bool inTransaction);
    DBRes SaveParams(bool inTransaction);
    void Mark(bool changed) {
        if (changed && state_ == DBOS_Stored) state_ = DBOS_Changed;
    }
    void EnsureParams() {
        if (paramsState_ == TaskList::Stored) LoadParams();
    }

    std::vector<TaskStageParam> params_;
    std::vector<int> deletedParams_;
    std::u16string name_;
    std::u16string stateText_;
    std::u16string description_;
    MapObjectID id_;
    boost::uuids::uuid taskId_{};
    unsigned order_ = OrderUnset;
    DBObjectState state_ = DBOS_New;
    int paramsState_ = TaskList::NotRead;
    GeneralMapsDataDB* catalogue_ = nullptr;
};

class MAPVAULT_API Task : public MapObjectBase {
public:
    Task() { Reset(); }
    void Reset() override;
    DBRes SetObjectType(dbschema::EMapObjectType) override {
        StoreObjectType(static_cast<dbschema::EMapObjectType>(TaskObjectType));
        return dbres::Ok;
    }

    const std::u16string& GetName() const { return GetNameString(); }
    const boost::uuids::uuid& GetObjectW() const { return object_; }
    const std::vector<TaskStage>& GetStages() const { return stages_; }
    int GetState() const { return state_; }
    DBObjectState GetDBOS() const { return dbos_; }
    int GetStagesState() const { return stagesState_; }
    void SetName(const std::u16string& name);
    void SetState(int state) {
        Mark(state_ != state);
        state_ = state;
    }
    void SetObject(const boost::uuids::uuid& id) {
        Mark(object_ != id);
        object_ = id;
    }

    DBRes Save();
    DBRes LoadStages();
    DBRes LoadStagesParams();
    unsigned GetStagesCount();
    TaskStage* GetStage(unsigned index);
    void AddStage(const TaskStage& stage, unsigned position);
    DBRes DeleteStage(unsigned index);
    DBRes DeleteStage(const boost::uuids::uuid& stageId);
    void Rebind(GeneralMapsDataDB* catalogue, const boost::uuids::uuid& objectId);

private:
    friend class GeneralMapsDataDB;
    void Mark(bool changed) {
        if (changed && dbos_ == DBOS_Stored) dbos_ = DBOS_Changed;
    }
    void Renumber();
    void EnsureStages() {
        if (stagesState_ == TaskList::Stored) LoadStages();
    }

    std::vector<TaskStage> stages_;
    std::vector<boost::uuids::uuid> deletedStages_;
    boost::uuids::uuid object_{};
    int state_ = 0;
    DBObjectState dbos_ = DBOS_New;
    int stagesState_ = TaskList::NotRead;
    GeneralMapsDataDB* catalogue_ = nullptr;
};

}  // namespace q7kdatabase
