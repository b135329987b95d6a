// Task records: in-memory editing, lazy reading of stages and parameters,
// saving through the catalogue they belong to.
#include "catalogue/Task.h"

#include "catalogue/GeneralMapsDataDB.h"

#include <utils/ValueConversion.h>

namespace q7kdatabase {

void TaskStageParam::Reset() {
    name_.clear();
    value_.clear();
    stageId_ = {};
    id_ = -1;
    state_ = DBOS_New;
}

void TaskStageParam::Rebind(const boost::uuids::uuid& stageId) {
    stageId_ = stageId;
    id_ = -1;
    state_ = DBOS_New;
}

void TaskStage::Reset() {
    params_.clear();
    deletedParams_.clear();
    name_.clear();
    stateText_.clear();
    description_.clear();
    id_.Reset();
    taskId_ = {};
    order_ = OrderUnset;
    state_ = DBOS_New;
    paramsState_ = TaskList::NotRead;
    catalogue_ = nullptr;
}

void TaskStage::GenerateID() { id_ = Util::RandomUuid(); }

unsigned TaskStage::GetParamsCount() {
    EnsureParams();
    return static_cast<unsigned>(params_.size());
}

TaskStageParam* TaskStage::GetParam(unsigned index) {
    EnsureParams();
    return index < params_.size() ? &params_[index] : nullptr;
}

const std::vector<TaskStageParam>& TaskStage::GetParams() {
    EnsureParams();
    return params_;
}

std::u16string TaskStage::GetParamValue(const std::u16string& name) const {
    for (const auto& p : params_)
        if (p.GetName() == name) return p.GetValue();
    return {};
}

DBRes TaskStage::SetParam(const TaskStageParam& param) {
    TaskStageParam copy = param;
    copy.state_ = copy.id_ < 0 ? DBOS_New : DBOS_Changed;
    copy.stageId_ = id_;
    params_.push_back(std::move(copy));
    return dbres::Ok;
}

DBRes TaskStage::SetParam(const TaskStageParam* param) {
    if (!param) return dbres::InvalidArgument;
    return SetParam(*param);
}

DBRes TaskStage::SetParam(const std::u16string& name, const std::u16string& value) {
    TaskStageParam p;
    p.name_ = name;
    p.value_ = value;
    return SetParam(p);
}

DBRes TaskStage::DeleteParam(unsigned index) {
    if (index >= params_.size()) return dbres::InvalidArgument;
    if (params_[index].id_ >= 0) deletedParams_.push_back(params_[index].id_);
    params_.erase(params_.begin() + index);
    return dbres::Ok;
}

void TaskStage::SetAsNew() {
    id_.Reset();
    state_ = DBOS_New;
    for (auto& p : params_) p.Rebind({});
}

void TaskStage::Rebind(GeneralMapsDataDB* catalogue, const boost::uuids::uuid& taskId) {
    GenerateID();
    taskId_ = taskId;
    state_ = DBOS_New;
    paramsState_ = TaskList::NotRead;
    catalogue_ = catalogue;
    for (auto& p : params_) p.Rebind(id_);
}

DBRes TaskStage::Save(bool inTransaction) {
    if (!catalogue_) return dbres::NotOpen;
    return catalogue_->SetTaskStage(*this, inTransaction);
}

DBRes TaskStage::SaveParams(bool inTransaction) {
    if (!catalogue_) return dbres::NotOpen;
    if (paramsState_ == TaskList::Stored) return dbres::Ok;
    return catalogue_->SetTaskStageParams(id_, params_, deletedParams_, inTransaction);
}

DBRes TaskStage::LoadParams() {
    if (!catalogue_) return dbres::NotOpen;
    if (!params_.empty() || !deletedParams_.empty()) catalogue_->SetTaskStageParams(id_, params_, deletedParams_, true);
    params_.clear();
    deletedParams_.clear();
    const DBRes r = catalogue_->GetTaskStageParams(id_, params_);
    if (r == dbres::Ok) paramsState_ = TaskList::Read;
    return r;
}

void Task::Reset() {
    BaseReset();
    Task::SetObjectType({});
    stages_.clear();
    deletedStages_.clear();
    object_ = {};
    state_ = 0;
    dbos_ = DBOS_New;
    stagesState_ = TaskList::NotRead;
    catalogue_ = nullptr;
}

void Task::SetName(const std::u16string& name) {
    Mark(GetNameString() != name);
    MapObjectBase::SetName(name);
}

DBRes Task::Save() {
    if (!catalogue_) return dbres::NotOpen;
    return catalogue_->SetTask(*this, true);
}

DBRes Task::LoadStages() {
    if (!catalogue_) return dbres::NotOpen;
    if (GetID().is_nil()) {
        stages_.clear();
        return dbres::Ok;
    }
    const DBRes r = catalogue_->GetTaskStages(GetID(), stages_);
    if (r == dbres::Ok) stagesState_ = TaskList::Read;
    return r;
}

DBRes Task::LoadStagesParams() {
    for (auto& s : stages_) {
        const DBRes r = s.LoadParams();
        if (r != dbres::Ok) return r;
    }
    return dbres::Ok;
}

unsigned Task::GetStagesCount() {
    EnsureStages();
    return static_cast<unsigned>(stages_.size());
}

TaskStage* Task::GetStage(unsigned index) {
    EnsureStages();
    return index < stages_.size() ? &stages_[index] : nullptr;
}

void Task::Renumber() {
    for (unsigned i = 0; i < stages_.size(); ++i) {
        if (stages_[i].order_ == i) continue;
        stages_[i].order_ = i;
        if (stages_[i].state_ == DBOS_Stored) stages_[i].state_ = DBOS_Changed;
    }
}

void Task::AddStage(const TaskStage& stage, unsigned position) {
    TaskStage copy = stage;
    if (!copy.id_.is_nil()) {
        for (unsigned i = 0; i < stages_.size(); ++i) {
            if (stages_[i].id_ != copy.id_) continue;
            DeleteStage(i);
            copy.SetAsNew();
            break;
        }
    }
    const unsigned count = static_cast<unsigned>(stages_.size());
    if (position > count) position = copy.order_ > count ? count : copy.order_;
    copy.taskId_ = GetID();
    stages_.insert(stages_.begin() + position, std::move(copy));
    Renumber();
}

DBRes Task::DeleteStage(unsigned index) {
    if (index >= stages_.size()) return dbres::InvalidArgument;
    if (!stages_[index].id_.is_nil()) {
        if (!catalogue_) return dbres::NotOpen;
        const DBRes r = catalogue_->DeleteTaskStage(stages_[index].id_, true);
        if (r != dbres::Ok) return r;
    }
    stages_.erase(stages_.begin() + index);
    Renumber();
    return dbres::Ok;
}

DBRes Task::DeleteStage(const boost::uuids::uuid& stageId) {
    if (stageId.is_nil()) return dbres::InvalidArgument;
    for (unsigned i = 0; i < stages_.size(); ++i)
        if (stages_[i].id_ == stageId) return DeleteStage(i);
    return dbres::NotFound;
}

void Task::Rebind(GeneralMapsDataDB* catalogue, const boost::uuids::uuid& objectId) {
    object_ = objectId;
    dbos_ = DBOS_New;
    stagesState_ = TaskList::NotRead;
    catalogue_ = catalogue;
    deletedStages_.clear();
    for (auto& s : stages_) s.Rebind(catalogue, GetID());
}

}  // namespace q7kdatabase
