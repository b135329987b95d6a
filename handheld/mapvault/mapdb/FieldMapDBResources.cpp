// Resource rows of a map (table Resources), the counters of their owners
// and their files.
#include "mapdb/FieldMapDB.h"

#include "base/BoundedText.h"

#include <utils/PathHelpers.h>

#include <cstdio>
#include <set>

namespace q7kdatabase {

using sql::Arg;

namespace {

// Names the counter column of GeometryObjects for a resource type, or gives nullptr for a type
// that has none. SQL can't take a column name as a bound parameter, so the callers splice this
// text into the statement; it has to remain a fixed literal.
const char* CounterColumn(int type) {
    switch (type) {
        case 8:
            return "RawCount";
        case 9:
            return "PicturesCount";
        case 10:
            return "MediaCount";
        case 11:
            return "ReportsCount";
        default:
            return nullptr;
    }
}

// Relies on the column order of Resources, with column n matching parameter n + 1 in AddResource.
// A query with its own column list has to name the eight columns in this same order.
void ReadResource(sqlite3_stmt* s, MapResource& r) {
    r.Reset();
    r.SetID(sql::ColumnId(s, 0));
    r.SetName(sql::ColumnText(s, 1));
    r.SetObjectType(static_cast<dbschema::EMapObjectType>(sqlite3_column_int(s, 2)));
    r.SetTime(sqlite3_column_double(s, 3));
    r.SetShapeID(sql::ColumnId(s, 4));
    r.SetStore(sqlite3_column_int(s, 5));
    r.SetDataSource(sqlite3_column_int(s, 6));
    r.SetPath(sql::ColumnText(s, 7));
}

}  // namespace

// Decides by text alone whether a path lies below the map's folder, after turning backslashes into
// slashes, and sets fsPath only when it returns true. With the folder C:/Maps/A, the path
// C:\Maps\A\1.jpg passes, while C:/Maps/AB/1.jpg fails because the character after the folder name
// is B and not a slash.
bool FieldMapDB::PathInsideMap(const std::u16string& path, std::string& fsPath) const {
    std::u16string p = path;
    for (auto& c : p)
        if (c == u'\\') c = u'/';
    // Every component is checked: "..", empty tails and control characters
    // could lead the deletion out of the map's folder.
    size_t start = 0;
    // The last component has no slash after it, so its end is clamped to the size and start then
    // moves past it. For "a/b" start takes the values 0 and 2, and 4 ends the loop.
    while (start <= p.size()) {
        const size_t end = std::min(p.find(u'/', start), p.size());
        const std::u16string part = p.substr(start, end - start);
        // Only a component that is exactly two dots is refused; a name such as "a..b" passes.
        if (part == u"..") return false;
        for (char16_t c : part)
            if (c < 0x20) return false;
        start = end + 1;
    }
    std::u16string dir = GetDBDir();
    for (auto& c : dir)
        if (c == u'\\') c = u'/';
    if (dir.empty() || p.empty()) return false;
    // A leading slash or a colon in second place marks an absolute path, which must already begin
    // with the folder. Anything else is taken as relative and joined to the folder.
    if (p.front() == u'/' || (p.size() > 1 && p[1] == u':')) {
        // At least one character must follow the folder and its slash, so the folder itself is
        // never accepted. The size test also comes first so that p[dir.size()] stays within the
        // text.
        if (p.size() <= dir.size() + 1 || p.compare(0, dir.size(), dir) != 0 || p[dir.size()] != u'/') return false;
    } else {
        p = dir + u'/' + p;
    }
    fsPath = Util::ToFsPath(p);
    return true;
}

// Only notes the file; FlushFileDeletions does the deleting. Files in store places other than 1,
// 3, 4 and 5 are not queued and so stay on disk.
void FieldMapDB::QueueFileDeletion(int place, const std::u16string& path) {
    if (place == 1 || (place >= 3 && place <= 5)) pendingFiles_.emplace_back(place, path);
}

// Deletes queued files once no transaction is open. While one is, sqlite3_get_autocommit returns 0
// and the queue is left for a later call, because a rollback could still bring the rows back.
void FieldMapDB::FlushFileDeletions() {
    if (!Connected() || !sqlite3_get_autocommit(GetDB())) return;
    // The counting queries below overwrite the last database error. It is put back at the end so
    // that callers still see the error of their own operation.
    const int kept = GetLastDBError();
    // The queue is moved into a local before the loop, so anything queued while the handler runs
    // goes into the member and does not disturb the iteration.
    auto pending = std::move(pendingFiles_);
    pendingFiles_.clear();
    for (const auto& [place, path] : pending) {
        int count = -1;
        // A file goes only when no row names its path any more. This keeps files shared by several
        // resources and those whose row returned in a rollback. If the count itself fails the file
        // is kept as well, and the entry is not tried again.
        if (GetResourceCount(path, count) != dbres::Ok || count != 0) continue;
        std::string fs;
        if (place == 1) {
            // Kept by the map's owner, who checks its own paths.
            if (handler_) handler_->DeleteResource(static_cast<dbschema::EResourceStorePlace>(place), path.c_str());
        } else if (PathInsideMap(path, fs)) {
            // The result of the removal is not looked at: a file that is already gone, or can't be
            // removed, causes no error.
            std::remove(fs.c_str());
        }
    }
    StoreError(kept);
}

// Adds delta to the owner's counter for this type. A resource without an owner has nothing to
// count, so a nil owner is a success and not an error.
DBRes FieldMapDB::UpdateResourcesCount(const boost::uuids::uuid& owner, int type, int delta) {
    if (owner.is_nil() || delta == 0) return dbres::Ok;
    const char* column = CounterColumn(type);
    // Resources without a counter (7, 31) may belong to an object: nothing to count.
    if (!column) return FieldMapDBTables::IsResourceType(type) ? dbres::Ok : dbres::NotSupported;
    // For type 9 this becomes UPDATE GeometryObjects SET PicturesCount = MAX(0, PicturesCount + ?2
    // ) WHERE ID=?1. MAX stops the counter at 0, so a delta of -1 on a count of 0 leaves 0. The 9
    // in the next line is the number of pieces and must follow any change to the array.
    const char* pieces[] = {"UPDATE", "GeometryObjects", "SET", column, "= MAX(0,", column, "+ ?2 )", "WHERE", "ID=?1"};
    return RunBound(pieces, 9, {Arg::OfId(1, owner), Arg::OfInt(2, delta)});
}

// Fills in missing ID, name, type and time on the caller's object, then inserts the row and raises
// the owner's counter in the same transaction, so that count and rows change together.
DBRes FieldMapDB::AddResource(MapResource& resource, bool inTransaction) {
    if (!Connected()) return dbres::NotOpen;
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    if (!resource.GetID().IsSet()) resource.GenerateID();
    if (resource.GetNameString().empty()) resource.GenerateName();
    if (resource.GetObjectType() == 0) resource.SetObjectType(static_cast<dbschema::EMapObjectType>(7));
    if (resource.GetTime() == 0.0) resource.SetCurTime();
    {
        sql::Statement s;
        r = CreateInsertQuery(&s.s, "Resources", 8, Insert);
        if (r == dbres::Ok &&
            StoreError(sql::BindArgs(s.s, {Arg::OfId(1, resource.GetID()), Arg::OfText(2, resource.GetNameString()),
                                           Arg::OfInt(3, resource.GetObjectType()), Arg::OfReal(4, resource.GetTime()),
                                           Arg::OfId(5, resource.GetShapeID()), Arg::OfInt(6, resource.GetStore()),
                                           Arg::OfInt(7, resource.GetDataSource()), Arg::OfText(8, resource.GetPath())})) !=
                SQLITE_OK)
            r = dbres::Failure;
        if (r == dbres::Ok && StoreError(sqlite3_step(s.s)) != SQLITE_DONE) r = FailureCode();
    }
    // A type that UpdateResourcesCount does not support fails here, after the row was inserted, so
    // a caller with its own transaction has to roll back on error.
    if (r == dbres::Ok) r = UpdateResourcesCount(resource.GetShapeID(), resource.GetObjectType(), 1);
    r = EndTransaction(inTransaction, r);
    if (r == dbres::Ok) Notify([&resource, map = mapId_](IMapsEventsHandler& h) { h.ObjectAdded(&resource, map); });
    return r;
}

DBRes FieldMapDB::GetResource(MapResource& resource, const boost::uuids::uuid& id) {
    sql::Statement s;
    const DBRes r = StepOneRow("SELECT * FROM Resources WHERE ID=?1", {Arg::OfId(1, id)}, s);
    if (r != dbres::Ok) return r;
    ReadResource(s.s, resource);
    return dbres::Ok;
}

// Reads the stored row first, because the old owner is needed for the counters. A missing row
// returns 16 before any transaction is opened.
DBRes FieldMapDB::UpdateResourceW(MapResource& resource, bool inTransaction) {
    if (!Connected()) return dbres::NotOpen;
    MapResource stored;
    DBRes r = GetResource(stored, resource.GetID());
    if (r == dbres::NotFound) return 16;
    if (r != dbres::Ok) return r;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    // Type, time and data source are not written, so changes to them in the caller's object do not
    // reach the table. The parameter numbers are those of the insert, which is why they have gaps.
    r = RunBound("UPDATE Resources SET Name=?2,ObjID=?5,StorePlace=?6,Path=?8 WHERE ID=?1",
                 {Arg::OfId(1, resource.GetID()), Arg::OfText(2, resource.GetNameString()), Arg::OfId(5, resource.GetShapeID()),
                  Arg::OfInt(6, resource.GetStore()), Arg::OfText(8, resource.GetPath())});
    // Moving a resource to another owner adjusts two counters: a picture moved from an object with
    // 3 to one with 0 leaves 2 and 1. Both calls use the stored type, since the UPDATE leaves
    // OType alone. A nil owner on either side is skipped by UpdateResourcesCount.
    if (r == dbres::Ok && stored.GetShapeID() != resource.GetShapeID()) {
        r = UpdateResourcesCount(stored.GetShapeID(), stored.GetObjectType(), -1);
        if (r == dbres::Ok) r = UpdateResourcesCount(resource.GetShapeID(), stored.GetObjectType(), 1);
    }
    r = EndTransaction(inTransaction, r);
    if (r == dbres::Ok) Notify([&resource, map = mapId_](IMapsEventsHandler& h) { h.ObjectUpdated(&resource, map); });
    return r;
}

// Counts the rows whose path matches the text exactly. On failure count stays at -1, which keeps
// an error distinct from a path nobody uses.
DBRes FieldMapDB::GetResourceCount(const std::u16string& path, int& count) {
    count = -1;
    sql::Statement s;
    const DBRes r = PrepareQuery("SELECT COUNT(*) FROM Resources WHERE Path =?2", &s.s);
    if (r != dbres::Ok) return r;
    if (StoreError(sql::BindText(s.s, 2, path)) != SQLITE_OK) return dbres::Failure;
    if (StoreError(sqlite3_step(s.s)) != SQLITE_ROW) return dbres::Failure;
    count = sqlite3_column_int(s.s, 0);
    return dbres::Ok;
}

// The row is read before it is deleted because its owner, type, store place and path are needed
// afterwards for the counter and the file.
DBRes FieldMapDB::DeleteResource(const boost::uuids::uuid& id, bool inTransaction) {
    MapResource stored;
    DBRes r = GetResource(stored, id);
    if (r != dbres::Ok) return r;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    r = RunBound("DELETE FROM Resources WHERE ID=?1", {Arg::OfId(1, id)});
    if (r == dbres::Ok) r = UpdateResourcesCount(stored.GetShapeID(), stored.GetObjectType(), -1);
    r = EndTransaction(inTransaction, r);
    if (r != dbres::Ok) return r;
    // The file goes after the row: a rolled-back deletion keeps both.
    QueueFileDeletion(stored.GetStore(), stored.GetPath());
    // Inside a caller's transaction this does nothing yet, and the file waits in the queue for a
    // flush after the transaction has ended.
    FlushFileDeletions();
    Notify([id, map = mapId_](IMapsEventsHandler& h) { h.ObjectDeleted(id, map); });
    return dbres::Ok;
}

// Types 0 and 7 both mean every type, and a null owner means the whole map. The matching rows are
// collected first, then deleted, the counters are set, and files and listeners are dealt with once
// the transaction has ended well.
DBRes FieldMapDB::DeleteResources(dbschema::EMapObjectType type, const boost::uuids::uuid* owner, bool inTransaction) {
    if (!Connected()) return dbres::NotOpen;
    // A nil owner is not the same as a null pointer: it selects nothing, whereas null selects the
    // resources of all objects.
    if (owner && owner->is_nil()) return dbres::Ok;
    const bool byType = type != 0 && type != 7;
    std::string where;
    // For type 9 with an owner the filter becomes WHERE OType=?1 AND ObjID=?5. The fixed numbers
    // let the binds below stay the same whichever conditions are present.
    if (byType) where = " WHERE OType=?1";
    if (owner) where += byType ? " AND ObjID=?5" : " WHERE ObjID=?5";
    std::vector<boost::uuids::uuid> ids;
    // A set, so a path shared by several deleted rows is queued once per store place.
    std::set<std::pair<int, std::u16string>> files;
    {
        sql::Statement s;
        DBRes r = PrepareQuery(("SELECT * FROM Resources" + where).c_str(), &s.s);
        if (r != dbres::Ok) return r;
        int rc = byType ? sqlite3_bind_int(s.s, 1, type) : SQLITE_OK;
        if (rc == SQLITE_OK && owner) rc = sql::BindId(s.s, 5, *owner);
        if (StoreError(rc) != SQLITE_OK) return dbres::Failure;
        while ((rc = StoreError(sqlite3_step(s.s))) == SQLITE_ROW) {
            ids.push_back(sql::ColumnId(s.s, 0));
            files.emplace(sqlite3_column_int(s.s, 5), sql::ColumnText(s.s, 7));
        }
        if (rc != SQLITE_DONE) return FailureCode();
    }
    // With no matching rows the call ends here: no transaction, no change to the counters and no
    // event.
    if (ids.empty()) return dbres::Ok;
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    {
        sql::Statement s;
        r = PrepareQuery("DELETE FROM Resources WHERE ID=?1", &s.s);
        for (size_t i = 0; i < ids.size() && r == dbres::Ok; ++i) {
            int rc = sqlite3_reset(s.s);
            if (rc == SQLITE_OK) rc = sql::BindId(s.s, 1, ids[i]);
            if (rc == SQLITE_OK) rc = sqlite3_step(s.s);
            if (StoreError(rc) != SQLITE_DONE) r = FailureCode();
        }
    }
    // All rows of the chosen type are gone, so the counters are set straight to 0 instead of being
    // lowered one by one. Without an owner the UPDATE has no WHERE and covers every object. A type
    // without a counter leaves the text empty and is skipped.
    if (r == dbres::Ok) {
        std::string set;
        if (const char* column = CounterColumn(type))
            set = std::string(column) + " =0";
        else if (type == 0 || type == 7)
            set = "RawCount =0, MediaCount =0, PicturesCount =0, ReportsCount =0";
        if (!set.empty()) {
            const std::string text = "UPDATE GeometryObjects SET " + set + (owner ? " WHERE ID=?1" : "");
            r = owner ? RunBound(text.c_str(), {Arg::OfId(1, *owner)}) : RunBound(text.c_str(), {});
        }
    }
    r = EndTransaction(inTransaction, r);
    if (r != dbres::Ok) return r;
    for (const auto& [place, path] : files) QueueFileDeletion(place, path);
    FlushFileDeletions();
    Notify([ids, map = mapId_](IMapsEventsHandler& h) { h.ObjectsDeleted(ids.data(), static_cast<int>(ids.size()), map); });
    return dbres::Ok;
}

// Finalizes whatever *statement holds before preparing a new one, so the caller must pass either a
// live statement or null, never an uninitialised pointer. On any failure after that the pointer is
// null.
DBRes FieldMapDB::CreateResourceQuery(sqlite3_stmt** statement, dbschema::EMapObjectType type, const boost::uuids::uuid* owner,
                                      DBListSortOrder) {
    if (!statement) return dbres::InvalidArgument;
    sqlite3_finalize(*statement);
    *statement = nullptr;
    const bool byType = type != 0 && type != 7;
    // Six slots are just enough for the longest form: two pieces for the SELECT, two for the owner
    // and two for the type.
    const char* pieces[6] = {"SELECT * FROM", "Resources"};
    size_t n = 2;
    if (owner) {
        pieces[n++] = "WHERE";
        pieces[n++] = "ObjID=?5";
    }
    if (byType) {
        pieces[n++] = owner ? "AND" : "WHERE";
        pieces[n++] = "OType=?1";
    }
    DBRes r = PrepareQuery(pieces, n, statement);
    if (r != dbres::Ok) {
        *statement = nullptr;
        return r;
    }
    int rc = owner ? sql::BindId(*statement, 5, *owner) : SQLITE_OK;
    if (rc == SQLITE_OK && byType) rc = sqlite3_bind_int(*statement, 1, type);
    if (StoreError(rc) != SQLITE_OK) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
        return dbres::Failure;
    }
    return dbres::Ok;
}

// The caller owns the statement and has to finalize it, also when the result is NotFound because
// the query has no rows.
DBRes FieldMapDB::GetFirstResource(sqlite3_stmt** statement, MapResource& resource, dbschema::EMapObjectType type,
                                   const boost::uuids::uuid* owner, DBListSortOrder order) {
    const DBRes r = CreateResourceQuery(statement, type, owner, order);
    return r != dbres::Ok ? r : GetNextResource(*statement, resource);
}

// Reuses a handle of the resource kind and refuses any other. A new handle is allocated before the
// query is built, so the caller may have one to delete even after an error.
DBRes FieldMapDB::GetFirstResource(QueryHandle** handle, MapResource& resource, dbschema::EMapObjectType type,
                                   const boost::uuids::uuid* owner, DBListSortOrder order) {
    if (!handle) return dbres::InvalidArgument;
    if (*handle && (*handle)->GetKind() != FMDBResourcesQueryHanle::Kind) return dbres::InvalidArgument;
    if (*handle)
        (*handle)->Finalize();
    else
        *handle = new FMDBResourcesQueryHanle();
    sqlite3_stmt* s = nullptr;
    const DBRes r = CreateResourceQuery(&s, type, owner, order);
    if (r != dbres::Ok) return r;
    (*handle)->Attach(s);
    return GetNextResource(s, resource);
}

DBRes FieldMapDB::GetFirstResource(QueryObject& object, MapResource& resource, dbschema::EMapObjectType type,
                                   const boost::uuids::uuid* owner, DBListSortOrder order) {
    // Unlike the overload it calls, this one replaces a handle of another kind, so one QueryObject
    // can serve different kinds of query in turn.
    if (object.handle && object.handle->GetKind() != FMDBResourcesQueryHanle::Kind) {
        delete object.handle;
        object.handle = nullptr;
    }
    return GetFirstResource(&object.handle, resource, type, owner, order);
}

// The end of the rows is reported as NotFound, which is how the loops tell it from an error.
// Callers must stop there, as SQLite starts a finished statement over on the next step.
DBRes FieldMapDB::GetNextResource(sqlite3_stmt* statement, MapResource& resource) {
    if (!statement) return dbres::InvalidArgument;
    const int rc = StoreError(sqlite3_step(statement));
    if (rc == SQLITE_DONE) return dbres::NotFound;
    if (rc != SQLITE_ROW) return FailureCode();
    ReadResource(statement, resource);
    return dbres::Ok;
}

DBRes FieldMapDB::GetNextResource(QueryHandle* handle, MapResource& resource) {
    if (!handle || handle->GetKind() != FMDBResourcesQueryHanle::Kind) return dbres::InvalidArgument;
    return GetNextResource(handle->GetStatement(), resource);
}

DBRes FieldMapDB::GetObjectResources(std::vector<MapResource>* list, const boost::uuids::uuid& owner) {
    if (!list) return dbres::InvalidArgument;
    list->clear();
    QueryObject cursor;
    MapResource res;
    // Type 7 sets no type filter, so this returns all the owner's resources. NotFound is the
    // normal end of the loop and is turned into Ok below.
    DBRes r = GetFirstResource(cursor, res, static_cast<dbschema::EMapObjectType>(7), &owner, DBListSortOrder());
    for (; r == dbres::Ok; r = GetNextResource(cursor, res)) list->push_back(res);
    return r == dbres::NotFound ? dbres::Ok : r;
}

// Appends to the list without clearing it. Only type 0 means everything here; 7 selects just the
// rows of type 7, unlike in CreateResourceQuery and DeleteResources.
DBRes FieldMapDB::GetAllResourcesList(dbschema::EMapObjectType type, std::vector<MapResource>* list) {
    if (!list) return dbres::InvalidArgument;
    if (!Connected()) return dbres::NotOpen;
    std::string text = "SELECT ID,Name,OType,CTime,ObjID,StorePlace,DataSource,Path FROM Resources";
    if (type != 0) text += " WHERE OType=?1";
    auto s = PrepareStatementPtr(text.c_str(), -1);
    if (!s) return dbres::Failure;
    if (type != 0 && StoreError(sqlite3_bind_int(s.get(), 1, type)) != SQLITE_OK) return dbres::Failure;
    int rc;
    while ((rc = StoreError(sqlite3_step(s.get()))) == SQLITE_ROW) {
        MapResource res;
        ReadResource(s.get(), res);
        list->push_back(std::move(res));
    }
    return rc == SQLITE_DONE ? dbres::Ok : FailureCode();
}

// The path must be UTF-8, as sqlite3_bind_text expects, and must match the stored text exactly.
// Found IDs are added to those already in the vector.
DBRes FieldMapDB::GetResourcesByPath(const char* path, std::vector<boost::uuids::uuid>& ids) {
    if (!path || !*path) return dbres::InvalidArgument;
    sql::Statement s;
    if (PrepareQuery("SELECT ID FROM Resources WHERE Path=?1", &s.s) != dbres::Ok) return dbres::Failure;
    if (StoreError(sqlite3_bind_text(s.s, 1, path, -1, SQLITE_TRANSIENT)) != SQLITE_OK) return dbres::Failure;
    int rc;
    while ((rc = StoreError(sqlite3_step(s.s))) == SQLITE_ROW) ids.push_back(sql::ColumnId(s.s, 0));
    return rc == SQLITE_DONE ? dbres::Ok : FailureCode();
}

DBRes FieldMapDB::GetResourcesByPath(const char16_t* path, std::vector<boost::uuids::uuid>& ids) {
    if (!path) return dbres::InvalidArgument;
    // Converts to UTF-8 and leaves the search to the other overload, which also refuses an empty
    // path.
    std::string narrow;
    const DBRes r = DBStrCpy(narrow, path, CP_UTF8);
    if (r != dbres::Ok) return r;
    return GetResourcesByPath(narrow.c_str(), ids);
}

// Gives the number of rows that use a path and the name of one owner. The query has no ORDER BY,
// so which owner comes first is not fixed. firstOwner keeps its old value when there are no rows
// or the first row's owner is not found.
DBRes FieldMapDB::GetResourceLinksByPath(const std::u16string& path, int& count, std::u16string& firstOwner) {
    std::vector<boost::uuids::uuid> owners;
    {
        sql::Statement s;
        if (PrepareQuery("SELECT ObjID FROM Resources WHERE Path=?1", &s.s) != dbres::Ok) return dbres::Failure;
        if (StoreError(sql::BindText(s.s, 1, path)) != SQLITE_OK) return dbres::Failure;
        int rc;
        // Rows without an owner count too.
        while ((rc = StoreError(sqlite3_step(s.s))) == SQLITE_ROW) owners.push_back(sql::ColumnId(s.s, 0));
        if (rc != SQLITE_DONE) return FailureCode();
    }
    count = static_cast<int>(owners.size());
    DBRes r;
    if (owners.empty()) return dbres::Ok;
    sql::Statement s;
    r = StepOneRow("SELECT Name FROM GeometryObjects WHERE ID=?1", {Arg::OfId(1, owners.front())}, s);
    if (r == dbres::Ok) firstOwner = sql::ColumnText(s.s, 0);
    return r == dbres::NotFound ? dbres::Ok : r;
}

DBRes FieldMapDB::UpdateObjectResources(std::vector<MapResource>& list, const boost::uuids::uuid& owner, bool inTransaction) {
    // The depth is raised before the work starts, and EndEvents receives the result whichever way
    // the work returns. That is why the body sits in a separate method with several exits.
    ++eventDepth_;
    return EndEvents(UpdateObjectResourcesImpl(list, owner, inTransaction));
}

// Makes the stored resources of an owner equal to the list. With A, B and C stored and B and D
// given, B is updated, D is added, and A and C are deleted.
DBRes FieldMapDB::UpdateObjectResourcesImpl(std::vector<MapResource>& list, const boost::uuids::uuid& owner, bool inTransaction) {
    std::vector<boost::uuids::uuid> stored;
    DBRes r = CollectIds("SELECT ID FROM Resources WHERE ObjID=?5", {Arg::OfId(5, owner)}, stored);
    if (r != dbres::Ok) return r;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    for (size_t i = 0; i < list.size() && r == dbres::Ok; ++i) {
        // Every entry is given this owner, whatever it carried before, so that the row and the
        // counter go to the right object.
        list[i].SetShapeID(owner);
        const auto at = std::find(stored.begin(), stored.end(), list[i].GetID());
        if (at != stored.end()) {
            // Each ID found is struck off, so what is left in stored after the loop is exactly
            // what the list no longer contains.
            stored.erase(at);
            r = UpdateResourceW(list[i], false);
        } else {
            r = AddResource(list[i], false);
        }
    }
    for (size_t i = 0; i < stored.size() && r == dbres::Ok; ++i) r = DeleteResource(stored[i], false);
    r = EndTransaction(inTransaction, r);
    // DeleteResource could not remove files while the transaction was open, so they go here. After
    // a rollback the rows are back, and the count in the flush keeps their files.
    FlushFileDeletions();
    return r;
}

// Rewrites the paths in the rows only and does not move any files. The comparison is
// case-sensitive, and oldDir must come without a trailing separator: "Site 4/" would not match
// "Site 4/p.jpg", as the next character is then p.
DBRes FieldMapDB::UpdateResourceDir(const std::u16string& oldDir, const std::u16string& newDir) {
    if (oldDir.empty() || newDir.empty() || oldDir.size() > 259 || newDir.size() > 259) return dbres::InvalidArgument;
    // Changes are gathered first and written afterwards, because SQLite does not define what a
    // running SELECT sees of rows changed under it.
    std::vector<std::pair<boost::uuids::uuid, std::u16string>> changes;
    {
        sql::Statement s;
        DBRes r = PrepareQuery("SELECT ID, Path FROM Resources", &s.s);
        if (r != dbres::Ok) return r;
        int rc;
        while ((rc = StoreError(sqlite3_step(s.s))) == SQLITE_ROW) {
            const std::u16string path = sql::ColumnText(s.s, 1);
            // The old folder itself or a path below it; a sibling whose name
            // merely starts the same ("Site 4b" beside "Site 4") is not moved.
            if (path.compare(0, oldDir.size(), oldDir) != 0) continue;
            if (path.size() > oldDir.size() && path[oldDir.size()] != u'/' && path[oldDir.size()] != u'\\') continue;
            // What follows the old folder is kept as it is, separator included: from "Site 4" to
            // "Site 9", "Site 4/p.jpg" becomes "Site 9/p.jpg".
            changes.emplace_back(sql::ColumnId(s.s, 0), newDir + path.substr(oldDir.size()));
        }
        if (rc != SQLITE_DONE) return FailureCode();
    }
    if (changes.empty()) return dbres::Ok;
    DBRes r = BeginUnit("ResourceDir");
    if (r != dbres::Ok) return r;
    sql::Statement s;
    r = PrepareQuery("UPDATE Resources SET Path=?2 WHERE ID=?1", &s.s);
    for (size_t i = 0; i < changes.size() && r == dbres::Ok; ++i) {
        int rc = sqlite3_reset(s.s);
        if (rc == SQLITE_OK) rc = sql::BindArgs(s.s, {Arg::OfId(1, changes[i].first), Arg::OfText(2, changes[i].second)});
        if (rc == SQLITE_OK) rc = sqlite3_step(s.s);
        if (StoreError(rc) != SQLITE_DONE) r = FailureCode();
    }
    // The statement is finished before the unit is closed, and the pointer is cleared so that the
    // freed statement can't be finalized a second time.
    sqlite3_finalize(s.s);
    s.s = nullptr;
    return EndUnit("ResourceDir", r);
}

}  // namespace q7kdatabase
