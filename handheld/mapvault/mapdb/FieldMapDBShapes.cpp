// Whole shapes of a map: the GeometryObjects row with its coordinates,
// members, resources, texts and attributes, added, read, updated and
// deleted as one unit; the map's rename.
#include "mapdb/FieldMapDB.h"

#include <utils/PathHelpers.h>

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>

namespace q7kdatabase {

using sql::Arg;

namespace {

// Param1 is written too: a circle keeps its new radius.
constexpr const char* kUpdateShape =
    "UPDATE GeometryObjects SET Name=?2,CTime=?3,OType=?4,Layer=?5,GeodeticType=?6,Sign=?7,Length=?8,Area=?9,"
    "\t\tCodeID=?13,CodeName=?14,CodeDescription=?15,CodeCategory=?16,CodeComment=?17,Flags=?18,Tag=?19,SymbolID=?20,"
    "Param1=?21, \t\tPostProcState=?22,SessionID=?23,Notes=?24,RefStType=?25 \t\tWHERE ID=?1";

}  // namespace

// While an operation is running the event is queued, so that a listener does not hear of a change
// that may still fail. Outside any operation it is delivered at once; without a handler it is
// dropped.
void FieldMapDB::Notify(std::function<void(IMapsEventsHandler&)> event) {
    if (!handler_) return;
    if (eventDepth_ > 0)
        pendingEvents_.push_back(std::move(event));
    else
        event(*handler_);
}

// Only the outermost operation delivers, and just when it succeeded; otherwise the queue is thrown
// away, including events of nested steps that went well.
DBRes FieldMapDB::EndEvents(DBRes result) {
    if (--eventDepth_ > 0) return result;
    // The queue is emptied before the handler runs, so a handler that calls back into the database
    // starts with a fresh one.
    auto events = std::move(pendingEvents_);
    pendingEvents_.clear();
    if (result == dbres::Ok && handler_)
        for (auto& event : events) event(*handler_);
    return result;
}

DBRes FieldMapDB::AddShape(Shape& shape, const boost::uuids::uuid& setId, dbschema::EMapObjectType setType, int position,
                           bool inTransaction) {
    ++eventDepth_;
    // The argument is evaluated first: the whole operation runs with the depth raised, and
    // EndEvents then lowers it. UpdateShape and DeleteShape work the same way.
    return EndEvents(AddShapeImpl(shape, setId, setType, position, inTransaction));
}

DBRes FieldMapDB::UpdateShape(Shape& shape, bool coords, bool members, bool resources, bool texts, bool inTransaction) {
    ++eventDepth_;
    return EndEvents(UpdateShapeImpl(shape, coords, members, resources, texts, inTransaction));
}

// DeleteShapeImpl calls this method again for members and sets. Those inner calls find the depth
// already raised, so their events wait for the outermost delete.
DBRes FieldMapDB::DeleteShape(const boost::uuids::uuid& id, bool deletePointMembers, bool leaveSets, bool inTransaction) {
    ++eventDepth_;
    return EndEvents(DeleteShapeImpl(id, deletePointMembers, leaveSets, inTransaction));
}

// Writes the GeometryObjects row before its parts, because coordinates, set links and resources
// refer to it by foreign key. Empty parts are skipped. The insert text is built before the
// transaction begins, so a failure there has nothing to undo.
DBRes FieldMapDB::AddShapeImpl(Shape& shape, const boost::uuids::uuid& setId, dbschema::EMapObjectType setType, int position,
                               bool inTransaction) {
    if (shape.GetObjectType() == 0) return dbres::InvalidArgument;
    if (!Connected()) return dbres::NotOpen;
    char text[256];
    DBRes r = CreateInsertScript(text, sizeof text, "GeometryObjects", SimpleShape::kColumns, Insert);
    if (r != dbres::Ok) return r;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    {
        sql::Statement s;
        r = PrepareCached(text, s);
        int rc = SQLITE_OK;
        if (r == dbres::Ok && shape.SaveToDB(s.s, &rc, true) != dbres::Ok) {
            StoreError(rc);
            r = FailureCode();
        }
    }
    const auto& id = shape.GetID();
    if (r == dbres::Ok && !shape.GetCoordsList().empty()) r = AddObjectCoords(shape.GetCoordsList(), id, false);
    // The change mark is off here: it would overwrite the Length and Area just stored with the new
    // row by -1.
    if (r == dbres::Ok && !shape.GetObjectsList().empty())
        r = SaveShapesSet(id, shape.GetObjectType(), shape.GetObjectsList(), false, false);
    for (size_t i = 0; i < shape.GetResources().size() && r == dbres::Ok; ++i) {
        shape.GetResources()[i].SetShapeID(id);
        r = AddResource(shape.GetResources()[i], false);
    }
    if (r == dbres::Ok && !shape.GetTextData().empty()) r = SaveObjectTextData(shape.GetTextData(), id, false, false);
    if (r == dbres::Ok && shape.GetAttributes().Count() > 0) r = SaveObjectAttributes(shape.GetAttributes(), id, false, false);
    // A nil setId adds a free-standing shape. Otherwise position goes in as the member number,
    // with -1 for the end, and the set's measures are marked outdated.
    if (r == dbres::Ok && !setId.is_nil()) {
        OrderedObject member;
        member.ObjID = id;
        member.OType = shape.GetObjectType();
        member.Num = position;
        r = AddShapeToSet(setId, setType, member, false);
    }
    r = EndTransaction(inTransaction, r);
    // The event holds a reference to the shape, not a copy. If this call is nested, the shape must
    // stay alive until the outermost operation has delivered its queue.
    if (r == dbres::Ok) Notify([&shape, map = mapId_](IMapsEventsHandler& h) { h.ObjectAdded(&shape, map); });
    return r;
}

// The flags choose which parts are loaded; texts covers the attributes too. A failure in a later
// part returns with the shape partly filled.
DBRes FieldMapDB::GetShape(Shape& shape, const boost::uuids::uuid& id, bool coords, bool members, bool resources, bool texts) {
    sql::Statement s;
    DBRes r = StepOneRow("SELECT * FROM GeometryObjects WHERE ID=?1", {Arg::OfId(1, id)}, s);
    if (r != dbres::Ok) return r;
    // Reset comes after the row was found, so NotFound leaves the caller's shape untouched. It
    // must precede the loading, since the member list is appended to.
    shape.Reset();
    if ((r = shape.LoadFromDB(s.s)) != dbres::Ok) return r;
    if (coords && (r = GetCoordsList(&shape.GetCoordsList(), id)) != dbres::Ok) return r;
    if (members && (r = GetShapesListForSet(&shape.GetObjectsList(), id)) != dbres::Ok) return r;
    if (resources && (r = GetObjectResources(&shape.GetResources(), id)) != dbres::Ok) return r;
    if (texts && (r = GetObjectTextData(&shape.GetTextData(), id)) != dbres::Ok) return r;
    if (texts && (r = GetObjectAttributes(shape.GetAttributes(), id)) != dbres::Ok) return r;
    return dbres::Ok;
}

DBRes FieldMapDB::IsShapePresent(const boost::uuids::uuid& id, bool* present) {
    if (!present) return dbres::InvalidArgument;
    *present = false;
    sql::Statement s;
    if (PrepareQuery("SELECT ID FROM GeometryObjects WHERE ID=?1", &s.s) != dbres::Ok) return dbres::Failure;
    if (StoreError(sql::BindId(s.s, 1, id)) != SQLITE_OK) return dbres::Failure;
    const int rc = StoreError(sqlite3_step(s.s));
    // An error is not the same as absence: it is returned as a failure, with present left at
    // false.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return FailureCode();
    *present = rc == SQLITE_ROW;
    return dbres::Ok;
}

DBRes FieldMapDB::AreShapesPresent(bool* any) { return AreShapesPresent(dbschema::MapObjectNone, any); }

DBRes FieldMapDB::AreShapesPresent(dbschema::EMapObjectType type, bool* any) {
    if (!any) return dbres::InvalidArgument;
    *any = false;
    sql::Statement s;
    const bool typed = type != dbschema::MapObjectNone;
    // One matching row answers the question, so LIMIT 1 spares reading the rest. MapObjectNone
    // drops the type filter.
    if (PrepareQuery(typed ? "SELECT ID FROM GeometryObjects WHERE OType=?1 LIMIT 1" : "SELECT ID FROM GeometryObjects LIMIT 1",
                     &s.s) != dbres::Ok)
        return dbres::Failure;
    if (typed && StoreError(sqlite3_bind_int(s.s, 1, type)) != SQLITE_OK) return dbres::Failure;
    const int rc = StoreError(sqlite3_step(s.s));
    // A failed read says nothing about presence: report it.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return FailureCode();
    *any = rc == SQLITE_ROW;
    return dbres::Ok;
}

DBRes FieldMapDB::GetShapesCount(dbschema::EMapObjectType type, const boost::uuids::uuid* layer, int* count) const {
    if (!count) return dbres::InvalidArgument;
    // Types 0 and 18 both count shapes of every type, and a null or nil layer counts all layers.
    const bool byType = type != 0 && type != 18;
    const bool byLayer = layer && !layer->is_nil();
    std::string text = "SELECT COUNT(*) FROM GeometryObjects";
    if (byType || byLayer) text += " WHERE ";
    if (byType) text += "OType=?1";
    if (byType && byLayer) text += " AND ";
    // The parameters are numbered explicitly, so the layer is ?2 even when the type condition is
    // absent and ?1 does not occur in the text.
    if (byLayer) text += "Layer=?2";
    auto* self = const_cast<FieldMapDB*>(this);
    sql::Statement s;
    if (self->PrepareQuery(text.c_str(), &s.s) != dbres::Ok) return dbres::Failure;
    int rc = byType ? sqlite3_bind_int(s.s, 1, type) : SQLITE_OK;
    if (rc == SQLITE_OK && byLayer) rc = sql::BindId(s.s, 2, *layer);
    if (StoreError(rc) != SQLITE_OK || StoreError(sqlite3_step(s.s)) != SQLITE_ROW) return dbres::Failure;
    *count = sqlite3_column_int(s.s, 0);
    return dbres::Ok;
}

// Here a missing layer gives 0, whereas the overload with a type would take it as no filter and
// count the whole map.
DBRes FieldMapDB::GetShapesCount(const boost::uuids::uuid* layer, int* count) const {
    if (!count) return dbres::InvalidArgument;
    if (!layer || layer->is_nil()) {
        *count = 0;
        return dbres::Ok;
    }
    return GetShapesCount(dbschema::MapObjectNone, layer, count);
}

// Carries out an update without any transaction of its own, so the caller must provide one that
// can undo a partial result. The row is written after the parts, so Length and Area end up as the
// shape gives them.
DBRes FieldMapDB::ShapeUnit(Shape& shape, bool coords, bool members, bool resources, bool texts) {
    const auto& id = shape.GetID();
    boost::uuids::uuid storedLayer{};
    // The old layer has to be read now, since the row update below overwrites it. An unknown id
    // also stops here, before anything is changed.
    DBRes r = GetShapeLayer(storedLayer, id);
    if (r != dbres::Ok) return r;
    if (coords) {
        r = DeleteObjectCoords(id);
        // With coords set, an empty list means the shape ends up with no coordinates, not that the
        // old ones are kept.
        if (r == dbres::Ok && !shape.GetCoordsList().empty()) r = AddObjectCoords(shape.GetCoordsList(), id, false);
    }
    if (r == dbres::Ok && members) r = UpdateShapesSet(shape.GetObjectsList(), id, false);
    if (r == dbres::Ok && resources) r = UpdateObjectResources(shape.GetResources(), id, false);
    if (r == dbres::Ok && texts) r = SaveObjectTextData(shape.GetTextData(), id, false, true);
    if (r == dbres::Ok && texts) r = SaveObjectAttributes(shape.GetAttributes(), id, false, true);
    if (r == dbres::Ok) {
        sql::Statement s;
        // Parameter numbers follow the column positions of the table. The update omits 10 to 12
        // and 26, so RawCount, MediaCount, PicturesCount and ReportsCount keep their stored
        // values.
        r = PrepareQuery(kUpdateShape, &s.s);
        int rc = SQLITE_OK;
        if (r == dbres::Ok && shape.SaveToDB(s.s, &rc, false) != dbres::Ok) {
            StoreError(rc);
            r = FailureCode();
        }
    }
    // Linked shapes move after the row itself has the new layer; the search skips shapes already
    // there and so does not come back to this one.
    if (r == dbres::Ok && shape.GetLayer() != storedLayer) {
        r = MoveLinkedShapesToLayer(id, LinkedSets, shape.GetLayer(), false);
        if (r == dbres::Ok) r = MoveLinkedShapesToLayer(id, LinkedMembers, shape.GetLayer(), false);
    }
    return r;
}

DBRes FieldMapDB::UpdateShapeImpl(Shape& shape, bool coords, bool members, bool resources, bool texts, bool inTransaction) {
    if (!Connected()) return dbres::NotOpen;
    boost::uuids::uuid layer{};
    DBRes r = GetShapeLayer(layer, shape.GetID());
    if (r != dbres::Ok) return r;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    r = EndTransaction(inTransaction, ShapeUnit(shape, coords, members, resources, texts));
    if (r != dbres::Ok) return r;
    // Reached after success only, because a rollback restores rows but not files.
    FlushFileDeletions();
    Notify([&shape, map = mapId_](IMapsEventsHandler& h) { h.ObjectUpdated(&shape, map); });
    return r;
}

// Updates many shapes in one transaction, each inside its own named unit. If the second of three
// fails, the first and third are still committed, its id goes to failed, and the result is Ok.
// Callers that care about single shapes must therefore pass failed and look into it. Resources are
// not touched here.
DBRes FieldMapDB::UpdateShapeList(std::vector<Shape>& list, ProgressWindow::IProgressCB* progress, bool coords, bool members,
                                  bool texts, std::vector<boost::uuids::uuid>* failed) {
    if (!Connected()) return dbres::NotOpen;
    if (progress) progress->SetStepCount(static_cast<unsigned>(list.size()));
    DBRes r = BeginTransaction();
    if (r != dbres::Ok) return r;
    std::vector<const Shape*> written;
    // Nested operations of a failed shape tell nothing; the others wait for the commit.
    std::vector<std::function<void(IMapsEventsHandler&)>> kept;
    for (auto& shape : list) {
        // A failing shape leaves nothing half-written in the batch.
        ++eventDepth_;
        // EndUnit is reached only if BeginUnit succeeded, and it receives the result of ShapeUnit,
        // which runs first as its argument.
        const bool ok = BeginUnit("ShapeInList") == dbres::Ok &&
                        EndUnit("ShapeInList", ShapeUnit(shape, coords, members, false, texts)) == dbres::Ok;
        // The depth is lowered by hand instead of through EndEvents, which would deliver the queue
        // before the batch is committed.
        --eventDepth_;
        if (ok) {
            for (auto& e : pendingEvents_) kept.push_back(std::move(e));
            // Pointers into list are kept until the end, so the vector must not grow or shrink
            // meanwhile.
            written.push_back(&shape);
        } else if (failed) {
            failed->push_back(shape.GetID());
        }
        pendingEvents_.clear();
        if (progress) progress->Step();
    }
    // If the commit fails, nothing was stored, so the method leaves before any event is sent.
    if (CommitTransaction() != dbres::Ok) {
        RollbackTransaction();
        return dbres::Failure;
    }
    FlushFileDeletions();
    if (handler_) {
        for (auto& e : kept) e(*handler_);
        for (const Shape* shape : written) handler_->ObjectUpdated(shape, mapId_);
    }
    return dbres::Ok;
}

// Deletes a shape in a fixed order: out of its sets, away from its members, then the members
// nobody else holds, then its own data and row. A shape that is in a set is refused with SetMember
// unless leaveSets is given.
DBRes FieldMapDB::DeleteShapeImpl(const boost::uuids::uuid& id, bool deletePointMembers, bool leaveSets, bool inTransaction) {
    if (!Connected()) return dbres::NotOpen;
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    std::vector<boost::uuids::uuid> sets, members, toDelete;
    r = CollectIds("SELECT SetID FROM ObjectSets WHERE ObjID=?5", {Arg::OfId(5, id)}, sets);
    if (r == dbres::Ok && !sets.empty() && !leaveSets) r = dbres::SetMember;
    for (size_t i = 0; i < sets.size() && r == dbres::Ok; ++i) {
        r = RemoveShapeFromSet(sets[i], id, -1, false);
        // A set holding the shape twice is listed twice. The first pass removes both links, so
        // NotFound on the second is expected.
        if (r == dbres::NotFound) r = dbres::Ok;
        Shape set;
        // A set of type 30 is deleted as soon as it loses this shape. The link is already gone, so
        // that deletion does not lead back here.
        if (r == dbres::Ok && GetShape(set, sets[i], false, false, false, false) == dbres::Ok && set.GetObjectType() == 30)
            DeleteShape(sets[i], false, false, false);
    }
    if (r == dbres::Ok) {
        sql::Statement s;
        r = PrepareQuery("SELECT ObjID,ObjOType FROM ObjectSets WHERE SetID=?1", &s.s);
        if (r == dbres::Ok && StoreError(sql::BindId(s.s, 1, id)) != SQLITE_OK) r = dbres::Failure;
        int rc = SQLITE_DONE;
        // Members of type 1 are kept unless deletePointMembers is set; they lose their link but
        // stay in the map.
        while (r == dbres::Ok && (rc = StoreError(sqlite3_step(s.s))) == SQLITE_ROW)
            if (sqlite3_column_int(s.s, 1) != 1 || deletePointMembers) members.push_back(sql::ColumnId(s.s, 0));
        if (r == dbres::Ok && rc != SQLITE_DONE) r = FailureCode();
    }
    // The links must go before holders are counted, or this shape would show up as a holder of
    // each of its members and none would be deleted.
    if (r == dbres::Ok) r = ClearShapesSet(id, false);
    for (size_t i = 0; i < members.size() && r == dbres::Ok; ++i) {
        std::vector<boost::uuids::uuid> holders;
        r = CollectIds("SELECT SetID FROM ObjectSets WHERE ObjID=?5", {Arg::OfId(5, members[i])}, holders);
        // A member still held by another set survives. The search in toDelete keeps a member that
        // was linked twice from being deleted twice.
        if (r == dbres::Ok && holders.empty() && std::find(toDelete.begin(), toDelete.end(), members[i]) == toDelete.end())
            toDelete.push_back(members[i]);
    }
    for (size_t i = 0; i < toDelete.size() && r == dbres::Ok; ++i) {
        r = DeleteShape(toDelete[i], deletePointMembers, leaveSets, false);
        if (r == dbres::SetMember) r = dbres::Ok;
    }
    if (r == dbres::Ok) r = DeleteObjectCoords(id);
    // Resources refer to the shape with ON DELETE RESTRICT, so their rows have to be gone before
    // the shape's row.
    if (r == dbres::Ok) r = DeleteResources(dbschema::MapObjectNone, &id, false);
    // Attribute rows hold the object without a delete action: they go first.
    if (r == dbres::Ok) r = RunBound("DELETE FROM GeomObjectAttributes WHERE ObjID=?5", {Arg::OfId(5, id)});
    if (r == dbres::Ok) r = RunBound("DELETE FROM GeometryObjects WHERE ID=?1", {Arg::OfId(1, id)});
    r = EndTransaction(inTransaction, r);
    if (r != dbres::Ok) return r;
    FlushFileDeletions();
    // The id is copied into the event. In a nested delete it refers to an element of the caller's
    // vector, which no longer exists when the queue is delivered.
    Notify([id, map = mapId_](IMapsEventsHandler& h) { h.ObjectDeleted(id, map); });
    return dbres::Ok;
}

// Renames the map by renaming its folder, then stores the new name and rewrites the resource
// paths. The folder must currently bear the map's name, otherwise the rename is refused.
DBRes FieldMapDB::SetName(const std::u16string& newName) {
    // A plain folder name only: the map's folder stays beside where it is.
    if (newName.empty() || newName == u"." || newName == u".." || newName.front() == u'.' || newName.front() == u'$')
        return dbres::InvalidArgument;
    for (char16_t c : newName)
        if (c < 0x20 || c == u'/' || c == u'\\' || c == u':') return dbres::InvalidArgument;
    if (newName.size() >= kMaxPath) return dbres::InvalidArgument;
    const bool wasOpen = Connected();
    if (!wasOpen) {
        const DBRes r = OpenDB();
        if (r != dbres::Ok) {
            CloseDB();
            return r;
        }
    }
    // Exits after this point pass through finish, which closes a database that was opened just for
    // the rename, so a closed map is closed again afterwards.
    auto finish = [&](DBRes r) {
        if (!wasOpen) CloseDB();
        return r;
    };
    if (newName == name_) return finish(dbres::Ok);
    const std::u16string oldDir = GetDBDir();
    const size_t at = oldDir.find_last_of(u"\\/");
    const std::u16string last = at == std::u16string::npos ? oldDir : oldDir.substr(at + 1);
    if (last != name_) return finish(dbres::Failure);
    // Keeps the parent path with its separator: "maps/Old" and the name "New" give "maps/New".
    const std::u16string newDir = (at == std::u16string::npos ? u"" : oldDir.substr(0, at + 1)) + newName;
    auto lower = [](std::u16string t) {
        for (auto& c : t)
            if (c >= u'A' && c <= u'Z') c = c - u'A' + u'a';
        return t;
    };
    struct stat st {};
    // An existing target is refused, except when the names differ just in ASCII case. On a file
    // system that ignores case, going from "site" to "Site" would otherwise find the map's own
    // folder and fail.
    if (lower(name_) != lower(newName) && ::stat(Util::ToFsPath(newDir).c_str(), &st) == 0) return finish(dbres::Failure);
    // The database is closed before its folder moves, so no open handle or remembered path refers
    // to the old place.
    CloseDB();
    if (std::rename(Util::ToFsPath(oldDir).c_str(), Util::ToFsPath(newDir).c_str()) != 0) {
        // The directory setting is still the old one here, so reopening brings back the state
        // before the call.
        if (wasOpen) OpenDB();
        return dbres::Failure;
    }
    SetDBDir(newDir);
    DBRes r = OpenDB();
    if (r == dbres::Ok) {
        name_ = newName;
        SaveMapInfo();
        r = UpdateResourceDir(oldDir, newDir);
    }
    return finish(r);
}

// The counterpart of SetName for a folder that already has another name: the folder wins and no
// file is moved. An empty last path part or an equal name changes nothing.
DBRes FieldMapDB::AdoptFolderName() {
    if (!Connected()) return dbres::NotOpen;
    const std::u16string dir = GetDBDir();
    const size_t at = dir.find_last_of(u"\\/");
    const std::u16string folder = at == std::u16string::npos ? dir : dir.substr(at + 1);
    if (folder.empty() || folder == name_) return dbres::Ok;
    // The former path is rebuilt from the old name, so this must come before name_ is replaced.
    // For the folder "maps/B" and the stored name "A" it gives "maps/A", and resource paths are
    // rewritten from there to "maps/B".
    const std::u16string oldDir = (at == std::u16string::npos ? u"" : dir.substr(0, at + 1)) + name_;
    name_ = folder;
    DBRes r = SaveMapInfo();
    if (r == dbres::Ok && !oldDir.empty()) r = UpdateResourceDir(oldDir, dir);
    return r;
}

}  // namespace q7kdatabase
