// Task storage of the catalogue: tables Tasks, TaskStages and
// TaskStageParams through ten statements kept between calls.
#include "catalogue/GeneralMapsDataDB.h"

#include "base/SqlBind.h"

#include <utils/ValueConversion.h>

namespace q7kdatabase {

namespace {

// Saves task trees top down: SetTask writes the task row, WriteStages its stages and
// WriteStageParams their parameters, each level skipping rows already marked stored. These saves
// get their statements from TaskStatement, which indexes both this array and taskSlots_ by
// TaskSlot, so the order of the entries must follow that enum. Reads and DeleteTask prepare their
// own statements instead. A Set call that owns its transaction finalizes the cached statements
// before ending it; one running inside a caller's transaction leaves both to the caller.
const char* const kTaskSql[] = {
    "DELETE FROM TaskStageParams WHERE ID=?1",
    "DELETE FROM TaskStageParams WHERE StageID =?2",
    "INSERT INTO TaskStageParams (StageID,Param,Value) VALUES (?2,?3,?4)",
    "UPDATE TaskStageParams SET StageID=?2,Param=?3,Value=?4 WHERE ID=?1",
    "DELETE FROM TaskStages WHERE ID=?1",
    "DELETE FROM TaskStages WHERE TaskID =?2",
    "INSERT INTO TaskStages VALUES (?1,?2,?3,?4,?5,?6)",
    "UPDATE TaskStages SET TaskID=?2,[Order]=?3,Name=?4,Description=?5,State=?6 WHERE ID=?1",
    "INSERT INTO Tasks VALUES (?1,?2,?3,?4,?5)",
    "UPDATE Tasks SET Name=?2,CTime=?3,ObjectID=?4,State=?5 WHERE ID=?1",
};

}  // namespace

// Returns the slot's statement ready for binding, or null with the reason in r, so callers test
// the pointer and then return r. Only the first request prepares: deleting three parameters in a
// row prepares once and steps three times.
sqlite3_stmt* GeneralMapsDataDB::TaskStatement(TaskSlot slot, DBRes& r) {
    r = dbres::Ok;
    if (!Connected()) {
        r = dbres::NotOpen;
        return nullptr;
    }
    sqlite3_stmt*& s = taskSlots_[slot];
    if (!s) {
        r = PrepareQuery(kTaskSql[slot], &s);
        if (r != dbres::Ok) {
            // A failed prepare leaves the slot empty, so the next request tries again.
            s = nullptr;
            return nullptr;
        }
    }
    // A stepped statement must be reset before it can be bound again. The result is ignored
    // because sqlite3_reset only repeats the error of the previous step. Reset keeps the old
    // bindings, hence the separate clear: a parameter left unbound then reads as NULL, not as the
    // last row's value.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return s;
}

// Success means the statement ran to its end, so SQLITE_ROW counts as a failure. It does not tell
// whether a row matched: an update or delete whose WHERE finds nothing also gives Ok.
DBRes GeneralMapsDataDB::StepDone(sqlite3_stmt* s) {
    return StoreError(sqlite3_step(s)) == SQLITE_DONE ? dbres::Ok : FailureCode();
}

// The insert and the update use the same parameter numbers, so one binder serves both; ?1 is the
// ID, which the insert stores and the update searches by. The first bind that fails stops the
// chain, and its code goes to BindAndStep to be recorded.
int GeneralMapsDataDB::BindTask(sqlite3_stmt* s, const Task& task) {
    int rc = sql::BindId(s, 1, task.GetID());
    if (rc == SQLITE_OK) rc = sql::BindText(s, 2, task.GetNameString());
    if (rc == SQLITE_OK) rc = sqlite3_bind_double(s, 3, task.GetTime());
    if (rc == SQLITE_OK) rc = sql::BindId(s, 4, task.object_);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, 5, task.state_);
    return rc;
}

int GeneralMapsDataDB::BindStage(sqlite3_stmt* s, const TaskStage& stage, bool rawTaskId) {
    int rc = sql::BindId(s, 1, stage.id_);
    if (rc == SQLITE_OK) rc = rawTaskId ? sql::BindIdBytes(s, 2, stage.taskId_) : sql::BindId(s, 2, stage.taskId_);
    // Bound as 64 bits so that an order above the int range, such as 3000000000, keeps its value;
    // GetTaskStages reads it back the same way.
    if (rc == SQLITE_OK) rc = sqlite3_bind_int64(s, 3, stage.order_);
    if (rc == SQLITE_OK) rc = sql::BindText(s, 4, stage.name_);
    if (rc == SQLITE_OK) rc = sql::BindText(s, 5, stage.description_);
    if (rc == SQLITE_OK) rc = sql::BindText(s, 6, stage.stateText_);
    return rc;
}

// The binder has already run as an argument, so its result is checked here first: a statement with
// a failed bind is not stepped, and no half-bound row is written.
DBRes GeneralMapsDataDB::BindAndStep(sqlite3_stmt* s, int bindResult) {
    if (bindResult != SQLITE_OK) {
        StoreError(bindResult);
        return dbres::Failure;
    }
    return StepDone(s);
}

// Empties the slots, so later TaskStatement calls prepare afresh. sqlite3_finalize returns the
// error of the statement's last failed step, so Failure here can mean that an earlier write
// failed, not that the statement stayed open; the slot is cleared either way.
DBRes GeneralMapsDataDB::CloseTaskQueries() {
    DBRes r = dbres::Ok;
    for (auto& s : taskSlots_) {
        if (!s) continue;
        if (sqlite3_finalize(s) != SQLITE_OK) r = dbres::Failure;
        s = nullptr;
    }
    return r;
}

// own is true when the calling method began the transaction itself. Otherwise r passes through
// unchanged and the statements stay prepared for the next writes of the outer transaction.
DBRes GeneralMapsDataDB::EndTaskTransaction(bool own, DBRes r) {
    if (!own) return r;
    CloseTaskQueries();
    return EndTransaction(true, r);
}

// Steps once and fills the task from that row. NotFound means there are no more rows: GetTask
// passes it on as a missing ID, while GetTaskList takes it as the normal end. Without a row the
// task is left untouched.
DBRes GeneralMapsDataDB::GetNextTask(sqlite3_stmt* s, Task& task) {
    if (!s) return dbres::InvalidArgument;
    const int rc = StoreError(sqlite3_step(s));
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? dbres::NotFound : FailureCode();
    // GetTaskList reuses one Task for its rows, so it is reset before each fill. Columns count
    // from 0 in table order, one below the parameter numbers in BindTask: Name is ?2 there and
    // column 1 here.
    task.Reset();
    task.SetID(sql::ColumnId(s, 0));
    task.MapObjectBase::SetName(sql::ColumnText(s, 1));
    task.SetTime(sqlite3_column_double(s, 2));
    task.object_ = sql::ColumnId(s, 3);
    task.state_ = sqlite3_column_int(s, 4);
    task.catalogue_ = this;
    task.dbos_ = DBOS_Stored;
    // Marks the stages as not loaded. SetTask then leaves them alone, whereas an empty list in
    // another state means that they are all to be deleted.
    task.stagesState_ = TaskList::Stored;
    return dbres::Ok;
}

DBRes GeneralMapsDataDB::PrepareTaskGet(sqlite3_stmt** statement) {
    if (!statement) return dbres::InvalidArgument;
    return PrepareQuery("SELECT * FROM Tasks ORDER BY Name", statement);
}

DBRes GeneralMapsDataDB::GetTask(const boost::uuids::uuid& id, Task& task) {
    sql::Statement s;
    DBRes r = PrepareQuery("SELECT * FROM Tasks WHERE ID=?1", &s.s);
    if (r != dbres::Ok) return r;
    if (StoreError(sql::BindId(s.s, 1, id)) != SQLITE_OK) return dbres::Failure;
    return GetNextTask(s.s, task);
}

// After an error the list holds just the rows read before it, possibly none.
DBRes GeneralMapsDataDB::GetTaskList(std::vector<Task>& tasks) {
    tasks.clear();
    sql::Statement s;
    DBRes r = PrepareTaskGet(&s.s);
    if (r != dbres::Ok) return r;
    Task task;
    while ((r = GetNextTask(s.s, task)) == dbres::Ok) tasks.push_back(task);
    return r == dbres::NotFound ? dbres::Ok : r;
}

DBRes GeneralMapsDataDB::GetTaskStages(const boost::uuids::uuid& taskId, std::vector<TaskStage>& stages) {
    if (taskId.is_nil()) return dbres::InvalidValue;
    sql::Statement s;
    DBRes r = PrepareQuery("SELECT * FROM TaskStages WHERE TaskID =?2 ORDER BY [Order]", &s.s);
    if (r != dbres::Ok) return r;
    if (StoreError(sql::BindIdBytes(s.s, 2, taskId)) != SQLITE_OK) return dbres::Failure;
    // Cleared only once the query is prepared and bound, so an earlier failure keeps the caller's
    // old list.
    stages.clear();
    int rc;
    while ((rc = StoreError(sqlite3_step(s.s))) == SQLITE_ROW) {
        TaskStage stage;
        stage.id_ = sql::ColumnId(s.s, 0);
        stage.order_ = static_cast<unsigned>(sqlite3_column_int64(s.s, 2));
        stage.name_ = sql::ColumnText(s.s, 3);
        stage.description_ = sql::ColumnText(s.s, 4);
        stage.stateText_ = sql::ColumnText(s.s, 5);
        stage.taskId_ = taskId;
        stage.state_ = DBOS_Stored;
        // The parameters are not fetched here. This state keeps WriteStages from taking the empty
        // params_ as a request to delete them.
        stage.paramsState_ = TaskList::Stored;
        stage.catalogue_ = this;
        stages.push_back(std::move(stage));
    }
    return rc == SQLITE_DONE ? dbres::Ok : FailureCode();
}

DBRes GeneralMapsDataDB::GetTaskStageParams(const boost::uuids::uuid& stageId, std::vector<TaskStageParam>& params) {
    sql::Statement s;
    DBRes r = PrepareQuery("SELECT * FROM TaskStageParams WHERE StageID =?2", &s.s);
    if (r != dbres::Ok) return r;
    if (StoreError(sql::BindId(s.s, 2, stageId)) != SQLITE_OK) return dbres::Failure;
    int rc;
    while ((rc = StoreError(sqlite3_step(s.s))) == SQLITE_ROW) {
        TaskStageParam p;
        // A row ID of 0 or more later makes WriteStageParams choose an update over an insert.
        p.id_ = sqlite3_column_int(s.s, 0);
        p.name_ = sql::ColumnText(s.s, 2);
        p.value_ = sql::ColumnText(s.s, 3);
        p.stageId_ = stageId;
        p.state_ = DBOS_Stored;
        params.push_back(std::move(p));
    }
    return rc == SQLITE_DONE ? dbres::Ok : FailureCode();
}

DBRes GeneralMapsDataDB::AddTask(Task& task) {
    DBRes r;
    sqlite3_stmt* s = TaskStatement(TaskInsert, r);
    if (!s) return r;
    task.catalogue_ = this;
    // Remembers whether the ID was made here: a failed insert takes back a generated ID but keeps
    // one the caller chose.
    const bool gaveId = task.GetID().is_nil();
    if (gaveId) task.GenerateID();
    task.SetCurTime();
    r = BindAndStep(s, BindTask(s, task));
    if (r == dbres::Ok) {
        task.dbos_ = DBOS_Stored;
        return r;
    }
    if (gaveId) task.SetID({});
    task.catalogue_ = nullptr;
    return dbres::Failure;
}

DBRes GeneralMapsDataDB::UpdateTask(Task& task) {
    DBRes r;
    sqlite3_stmt* s = TaskStatement(TaskUpdate, r);
    if (!s) return r;
    r = BindAndStep(s, BindTask(s, task));
    // On failure the state stays as it was, so the next save tries the update again.
    if (r == dbres::Ok) task.dbos_ = DBOS_Stored;
    return r;
}

// The deletes must run in array order: the first finds the parameters through TaskStages, so the
// stage rows must still exist. The first failure ends the loop and its code is handed to EndUnit.
DBRes GeneralMapsDataDB::DeleteTask(const boost::uuids::uuid& id) {
    // Stages and parameters go with the task even on a connection whose
    // foreign keys are off (a catalogue just created): no orphan rows.
    static const char* const kSql[] = {
        "DELETE FROM TaskStageParams WHERE StageID IN (SELECT ID FROM TaskStages WHERE TaskID=?1)",
        "DELETE FROM TaskStages WHERE TaskID=?1",
        "DELETE FROM Tasks WHERE ID=?1",
    };
    DBRes r = BeginUnit("DeleteTask");
    if (r != dbres::Ok) return r;
    for (const char* text : kSql) {
        sql::Statement s;
        if ((r = PrepareQuery(text, &s.s)) != dbres::Ok) break;
        if (StoreError(sql::BindIdBytes(s.s, 1, id)) != SQLITE_OK) {
            r = dbres::Failure;
            break;
        }
        if ((r = StepDone(s.s)) != dbres::Ok) break;
    }
    return EndUnit("DeleteTask", r);
}

// inTransaction set to true makes this call begin and end its own transaction; with false the
// caller is in charge of one. The task row goes first, because AddTask may generate the ID that
// the stages then take as their TaskID.
DBRes GeneralMapsDataDB::SetTask(Task& task, bool inTransaction) {
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    if (task.dbos_ == DBOS_New)
        r = AddTask(task);
    else if (task.dbos_ == DBOS_Changed)
        r = UpdateTask(task);
    if (r == dbres::Ok && task.stagesState_ != TaskList::Stored) {
        r = WriteStages(task.GetID(), task.stages_, task.deletedStages_);
        if (r == dbres::Ok) task.stagesState_ = TaskList::Read;
    }
    r = EndTaskTransaction(inTransaction, r);
    // Only a committed save forgets the removals it carried out.
    if (inTransaction && r == dbres::Ok) {
        task.deletedStages_.clear();
        for (auto& stage : task.stages_) stage.deletedParams_.clear();
    }
    return r;
}

DBRes GeneralMapsDataDB::WriteStages(const boost::uuids::uuid& taskId, std::vector<TaskStage>& stages,
                                     const std::vector<boost::uuids::uuid>& deletedStages) {
    // An empty list for a valid task means that all its stages go, so deletedStages need not be
    // walked. With stages A and B left and C listed as deleted, C is removed first and then A and
    // B are written if they are new or changed.
    if (!taskId.is_nil() && stages.empty()) return DeleteTaskStagesByTaskID(taskId, false);
    DBRes r = dbres::Ok;
    // A removal that fails is reported: the stale stage would come back at the next read.
    for (const auto& id : deletedStages)
        if ((r = DeleteTaskStage(id, false)) != dbres::Ok) return r;
    for (auto& stage : stages) {
        // Replaces whatever parent the stage carried, so a stage built before its task had an ID
        // is stored under the right one. This must come before the insert or update, which bind
        // taskId_.
        stage.taskId_ = taskId;
        stage.catalogue_ = this;
        if (stage.state_ == DBOS_New)
            r = AddTaskStage(stage);
        else if (stage.state_ == DBOS_Changed)
            r = UpdateTaskStage(stage);
        if (r != dbres::Ok) return r;
        if (stage.paramsState_ == TaskList::Stored) continue;
        // Reached even when the stage row itself is unchanged, since a parameter can change alone.
        // It has to follow AddTaskStage, which may only then generate stage.id_.
        if ((r = WriteStageParams(stage.id_, stage.params_, stage.deletedParams_)) != dbres::Ok) return r;
        stage.paramsState_ = TaskList::Read;
    }
    return dbres::Ok;
}

DBRes GeneralMapsDataDB::SetTaskStages(const boost::uuids::uuid& taskId, std::vector<TaskStage>& stages,
                                       std::vector<boost::uuids::uuid>& deletedStages, bool inTransaction) {
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    // The argument is evaluated first, so the writes are finished before the statements are
    // finalized and the transaction ends.
    r = EndTaskTransaction(inTransaction, WriteStages(taskId, stages, deletedStages));
    if (inTransaction && r == dbres::Ok) {
        deletedStages.clear();
        for (auto& stage : stages) stage.deletedParams_.clear();
    }
    return r;
}

// Unlike WriteStages, this leaves taskId_ as it is, so the caller must have set it.
DBRes GeneralMapsDataDB::SetTaskStage(TaskStage& stage, bool inTransaction) {
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    stage.catalogue_ = this;
    if (stage.state_ == DBOS_New)
        r = AddTaskStage(stage);
    else if (stage.state_ == DBOS_Changed)
        r = UpdateTaskStage(stage);
    if (r == dbres::Ok && stage.paramsState_ != TaskList::Stored) {
        r = WriteStageParams(stage.id_, stage.params_, stage.deletedParams_);
        if (r == dbres::Ok) stage.paramsState_ = TaskList::Read;
    }
    r = EndTaskTransaction(inTransaction, r);
    if (inTransaction && r == dbres::Ok) stage.deletedParams_.clear();
    return r;
}

DBRes GeneralMapsDataDB::AddTaskStage(TaskStage& stage) {
    DBRes r;
    sqlite3_stmt* s = TaskStatement(StageInsert, r);
    if (!s) return r;
    const bool gaveId = stage.id_.is_nil();
    if (gaveId) {
        stage.GenerateID();
        // WriteStageParams fills in a stage ID only where it is nil, so a parameter still holding
        // another ID would not follow the new stage without this.
        for (auto& p : stage.params_) p.stageId_ = stage.id_;
    }
    r = BindAndStep(s, BindStage(s, stage, true));
    if (r == dbres::Ok) {
        stage.state_ = DBOS_Stored;
        return r;
    }
    if (gaveId) stage.id_.Reset();
    return dbres::Failure;
}

DBRes GeneralMapsDataDB::UpdateTaskStage(TaskStage& stage) {
    DBRes r;
    sqlite3_stmt* s = TaskStatement(StageUpdate, r);
    if (!s) return r;
    r = BindAndStep(s, BindStage(s, stage, false));
    if (r == dbres::Ok) stage.state_ = DBOS_Stored;
    return r;
}

DBRes GeneralMapsDataDB::DeleteTaskStage(const boost::uuids::uuid& stageId, bool inTransaction) {
    if (stageId.is_nil()) return dbres::InvalidArgument;
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    // Parameters go before their stage row, so none is left pointing at a deleted stage, whether
    // foreign keys are on or off.
    r = DeleteTaskStageParamsByStageID(stageId);
    if (r == dbres::Ok) {
        sqlite3_stmt* s = TaskStatement(StageDelById, r);
        // With no statement, r already holds the reason from TaskStatement and goes on to the end
        // of the transaction.
        if (s) r = StoreError(sql::BindIdBytes(s, 1, stageId)) == SQLITE_OK ? StepDone(s) : dbres::Failure;
    }
    return EndTaskTransaction(inTransaction, r);
}

DBRes GeneralMapsDataDB::DeleteTaskStagesByTaskID(const boost::uuids::uuid& taskId, bool inTransaction) {
    if (taskId.is_nil()) return dbres::InvalidArgument;
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    sqlite3_stmt* s = TaskStatement(StagesDelByTask, r);
    if (s) r = StoreError(sql::BindIdBytes(s, 2, taskId)) == SQLITE_OK ? StepDone(s) : dbres::Failure;
    return inTransaction ? EndTransaction(true, r) : r;
}

// Begins no transaction of its own, so it runs in whatever the caller has open.
DBRes GeneralMapsDataDB::DeleteTaskStageParamsByStageID(const boost::uuids::uuid& stageId) {
    DBRes r;
    sqlite3_stmt* s = TaskStatement(ParamDelByStage, r);
    if (!s) return r;
    if (StoreError(sql::BindId(s, 2, stageId)) != SQLITE_OK) return dbres::Failure;
    return StepDone(s);
}

DBRes GeneralMapsDataDB::WriteStageParams(const boost::uuids::uuid& stageId, std::vector<TaskStageParam>& params,
                                          const std::vector<int>& deletedIds) {
    // An empty list for a valid stage removes all its parameters. With a nil stageId the call goes
    // on instead: removals work by row ID, and each parameter to be written must bring its own
    // stage ID or the call ends with InvalidValue.
    if (!stageId.is_nil() && params.empty()) return DeleteTaskStageParamsByStageID(stageId);
    DBRes r = dbres::Ok;
    for (int id : deletedIds) {
        sqlite3_stmt* s = TaskStatement(ParamDelById, r);
        if (!s) return r;
        if (StoreError(sqlite3_bind_int(s, 1, id)) != SQLITE_OK) return dbres::Failure;
        if ((r = StepDone(s)) != dbres::Ok) return r;
    }
    for (auto& p : params) {
        if (p.state_ == DBOS_Stored) continue;
        if (p.stageId_.is_nil()) {
            if (stageId.is_nil()) return dbres::InvalidValue;
            p.stageId_ = stageId;
        }
        // The row ID decides, not state_. A parameter with id_ -1 is inserted and may receive 42
        // below; when changed later, it is updated WHERE ID=42.
        const bool update = p.id_ >= 0;
        sqlite3_stmt* s = TaskStatement(update ? ParamUpdate : ParamInsert, r);
        if (!s) return r;
        // The insert has no ?1 and leaves the ID to SQLite; the other numbers are shared, so the
        // binds below serve both statements.
        int rc = update ? sqlite3_bind_int(s, 1, p.id_) : SQLITE_OK;
        if (rc == SQLITE_OK) rc = sql::BindIdBytes(s, 2, p.stageId_);
        if (rc == SQLITE_OK) rc = sql::BindText(s, 3, p.name_);
        if (rc == SQLITE_OK) rc = sql::BindText(s, 4, p.value_);
        if (rc != SQLITE_OK) return StoreError(rc), dbres::Failure;
        if ((r = StepDone(s)) != dbres::Ok) return r;
        // Must be read before the next insert on this connection, which would replace the value.
        if (!update) p.id_ = static_cast<int>(sqlite3_last_insert_rowid(GetDB()));
        p.state_ = DBOS_Stored;
    }
    return dbres::Ok;
}

DBRes GeneralMapsDataDB::SetTaskStageParams(const boost::uuids::uuid& stageId, std::vector<TaskStageParam>& params,
                                            std::vector<int>& deletedIds, bool inTransaction) {
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    r = EndTaskTransaction(inTransaction, WriteStageParams(stageId, params, deletedIds));
    // Inside a caller's transaction the removals stay listed: a rollback
    // there would otherwise lose them.
    if (inTransaction && r == dbres::Ok) deletedIds.clear();
    return r;
}

}  // namespace q7kdatabase
