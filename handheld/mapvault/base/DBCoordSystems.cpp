/*
 * Stores and looks up rows of the CoordSystems table, with CoordSys as the in-memory form of a
 * row. Filtered reads build their SQL in PrepareCoordSystemList, then step through the rows, and
 * full rows are decoded by ReadCoordSystemRow. Two identities matter: the ID, and the key set Sys,
 * Zone, VSys and VZone, by which AddCoordSystem finds a row to update instead of inserting a
 * second one. SQLite result codes go through StoreError before they are turned into a DBRes.
 * Changing an ID also touches the Maps table, so that path follows a fixed order of steps.
 */
#include "base/CursorSupport.h"
#include "base/DBBase.h"
#include "base/SqlBind.h"
#include "base/BoundedText.h"

#include <cstring>

namespace q7kdatabase {
namespace {

const char16_t* const kPlaceholderName = u"{6A73F583-EC26-4650-B158-4D6DE4FFBA91}";
// The parameter numbers are those of BindCoordSysRow, so Sys is ?3 in both places. SQLite allows
// gaps in numbered parameters, so a query filtered by Zone alone uses just ?4. This array,
// kFilterParams and the callers' filters arrays share one index order and must change together.
const char* const kFilterColumns[5] = {"Sys=?3", "Zone=?4", "VSys=?5", "VZone=?6", "Transform=?9"};
const int kFilterParams[5] = {3, 4, 5, 6, 9};

// Constraint failures on delete mean the row is still referred to.
DBRes DeleteResult(int rc) {
    if (rc == SQLITE_DONE) return dbres::Ok;
    // The mask reduces an extended SQLite code to its primary one: a foreign key failure is 787,
    // and 787 & 0xFF is 19, which is SQLITE_CONSTRAINT.
    return (rc & 0xFF) == SQLITE_CONSTRAINT ? dbres::RowReferred : dbres::Failure;
}

// Binds the nine columns in table order and stops at the first error, which becomes the result.
// The INSERT in AddCoordSystem and the UPDATE in CoordSystemFullUpdate both rely on these numbers;
// UpdateCoordSystem numbers its parameters differently and binds them itself.
int BindCoordSysRow(sqlite3_stmt* s, const CoordSys& r) {
    int rc = sql::BindId(s, 1, r.GetID());
    if (rc == SQLITE_OK) rc = sql::BindText(s, 2, r.GetNameString());
    if (rc == SQLITE_OK) rc = sql::BindText(s, 3, r.SysText());
    if (rc == SQLITE_OK) rc = sql::BindText(s, 4, r.ZoneText());
    if (rc == SQLITE_OK) rc = sql::BindText(s, 5, r.VSysText());
    if (rc == SQLITE_OK) rc = sql::BindText(s, 6, r.VZoneText());
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, 7, r.GetSysType());
    if (rc == SQLITE_OK) rc = sqlite3_bind_double(s, 8, r.GetTime());
    if (rc == SQLITE_OK) rc = sql::BindText(s, 9, r.TransformationText());
    return rc;
}

}  // namespace

// A null filter leaves its column unconstrained, so five nulls list the whole table. On Ok the
// caller owns the prepared statement; if a bind fails it is finalized here and the pointer is set
// back to null.
DBRes DBBase::PrepareCoordSystemList(const char* select, sqlite3_stmt** statement, const char16_t* const filters[5]) {
    if (!db_) return dbres::NotOpen;
    const char* parts[16];
    size_t n = 0;
    parts[n++] = select;
    parts[n++] = "CoordSystems";
    bool any = false;
    for (int i = 0; i < 5; ++i) {
        if (!filters[i]) continue;
        parts[n++] = any ? "AND" : "WHERE";
        parts[n++] = kFilterColumns[i];
        any = true;
    }
    // The longest text, the three-column select with all five filters, comes to 105 characters. A
    // new filter or a longer select list needs this size checked again, as StrCat's error ends the
    // call.
    char text[128];
    DBRes r = StrCat(text, sizeof text, parts, n, ' ');
    if (r != dbres::Ok) return r;
    if ((r = PrepareQuery(text, statement)) != dbres::Ok) return r;
    for (int i = 0; i < 5; ++i) {
        if (filters[i] && StoreError(sql::BindText(*statement, kFilterParams[i], filters[i])) != SQLITE_OK) {
            sqlite3_finalize(*statement);
            *statement = nullptr;
            return dbres::Failure;
        }
    }
    return dbres::Ok;
}

// Expects a statement standing on a row of SELECT *, since columns are read by position: index 0
// is the ID and index 8 the transformation, one less than the bind numbers.
DBRes DBBase::ReadCoordSystemRow(sqlite3_stmt* s, CoordSys& record) {
    record.Reset();
    if (sqlite3_column_count(s) < 9) return dbres::Failure;
    record.SetID(sql::ColumnId(s, 0));
    record.SetName(sql::ColumnText(s, 1));
    record.SetSys(sql::ColumnText(s, 2).c_str());
    record.SetZone(sql::ColumnText(s, 3));
    record.SetVSys(sql::ColumnText(s, 4));
    record.SetVZone(sql::ColumnText(s, 5));
    const int type = sqlite3_column_int(s, 6);
    // Stored types outside 0 to 4 are read as 0, so a row holding 7 still loads and the enum never
    // gets an unknown value from the table.
    record.SetSysType(static_cast<dbschema::ECoordSysType>(type >= 0 && type < 5 ? type : 0));
    record.SetTime(sqlite3_column_double(s, 7));
    record.SetTransformation(sql::ColumnText(s, 8));
    return dbres::Ok;
}

DBRes DBBase::GetFirstCoordSystem(sqlite3_stmt** statement, CoordSys& record, const char16_t* sys, const char16_t* zone,
                                  const char16_t* vsys, const char16_t* vzone, const char16_t* transform) {
    // The caller's pointer must start out null, because a live statement would be overwritten and
    // lost.
    if (!statement || *statement) return dbres::InvalidArgument;
    const char16_t* filters[5] = {sys, zone, vsys, vzone, transform};
    DBRes r = PrepareCoordSystemList("SELECT * FROM", statement, filters);
    if (r != dbres::Ok) return r;
    // An empty result takes this path too: NotFound comes back with the statement already
    // finalized, so a caller has something to finalize only after Ok.
    if ((r = GetNextCoordSystem(*statement, record)) != dbres::Ok) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    return r;
}

DBRes DBBase::GetFirstCoordSystem(QueryHandle** handle, CoordSys& record, const char16_t* sys, const char16_t* zone,
                                  const char16_t* vsys, const char16_t* vzone, const char16_t* transform) {
    const char16_t* filters[5] = {sys, zone, vsys, vzone, transform};
    return cursor::First<DBCoordSystemsQueryHandle>(
        handle, [&](sqlite3_stmt** s) { return PrepareCoordSystemList("SELECT * FROM", s, filters); },
        [&](QueryHandle* h) { return GetNextCoordSystem(h, record); });
}

DBRes DBBase::GetFirstCoordSystem(QueryObject& object, CoordSys& record, const char16_t* sys, const char16_t* zone,
                                  const char16_t* vsys, const char16_t* vzone, const char16_t* transform) {
    return GetFirstCoordSystem(&object.handle, record, sys, zone, vsys, vzone, transform);
}

DBRes DBBase::GetNextCoordSystem(sqlite3_stmt* statement, CoordSys& record) {
    // The record is cleared before the step, so after the last row or an error it does not still
    // show the previous row.
    record.Reset();
    if (!statement) return dbres::Failure;
    const DBRes r = cursor::StepResult(StoreError(sqlite3_step(statement)));
    if (r != dbres::Ok) return r;
    return ReadCoordSystemRow(statement, record);
}

DBRes DBBase::GetNextCoordSystem(QueryHandle* handle, CoordSys& record) {
    // The kind test keeps a cursor opened on another table, such as a maps cursor, from being
    // decoded as coordinate systems.
    if (!handle || handle->GetKind() != DBCoordSystemsQueryHandle::Kind) return dbres::InvalidArgument;
    return GetNextCoordSystem(handle->GetStatement(), record);
}

// Appends to the list without clearing it, and an empty result is Ok, not NotFound. Just three
// columns are selected, so they are read here by their own positions and not through
// ReadCoordSystemRow.
DBRes DBBase::GetCoordSystemList(std::vector<MapObjectBase>& list, const char16_t* sys, const char16_t* zone,
                                 const char16_t* vsys, const char16_t* vzone, const char16_t* transform) {
    const char16_t* filters[5] = {sys, zone, vsys, vzone, transform};
    sql::Statement s;
    DBRes r = PrepareCoordSystemList("SELECT ID,Name,CTime FROM", &s.s, filters);
    if (r != dbres::Ok) return r;
    for (;;) {
        r = cursor::StepResult(StoreError(sqlite3_step(s.s)));
        // A read failing part-way is reported; what was read stays appended.
        if (r != dbres::Ok) return r == dbres::NotFound ? dbres::Ok : r;
        MapObjectBase entry;
        entry.SetObjectTypeInt(3);
        entry.SetID(sql::ColumnId(s.s, 0));
        entry.SetName(sql::ColumnText(s.s, 1));
        entry.SetTime(sqlite3_column_double(s.s, 2));
        list.push_back(entry);
    }
}

DBRes DBBase::GetCoordSystem(CoordSys& record, const boost::uuids::uuid& id) {
    if (!db_) return dbres::NotOpen;
    sql::Statement s;
    DBRes r = PrepareQuery("SELECT * FROM CoordSystems WHERE ID=?1", &s.s);
    if (r != dbres::Ok) return r;
    if (StoreError(sql::BindId(s.s, 1, id)) != SQLITE_OK) return dbres::Failure;
    return GetNextCoordSystem(s.s, record);
}

// Looks up by the four keys and leaves the transform argument at its default. The query has no
// ORDER BY, so if several rows match, SQLite decides which one is returned.
DBRes DBBase::FindCoordSystemByKeys(const CoordSys& keys, CoordSys& found) {
    sqlite3_stmt* s = nullptr;
    const DBRes r = GetFirstCoordSystem(&s, found, keys.GetSys(), keys.GetZone(), keys.GetVSys(), keys.GetVZone());
    // After a failed or empty lookup s is null again, and sqlite3_finalize does nothing with a
    // null pointer, so one call covers each outcome.
    sqlite3_finalize(s);
    return r;
}

DBRes DBBase::AddCoordSystem(CoordSys& record) {
    CoordSys found;
    DBRes r = FindCoordSystemByKeys(record, found);
    if (r == dbres::Ok) {
        // The record takes over the stored ID before the update because UpdateCoordSystem finds
        // its row by ID. A caller that passed a different ID therefore gets it replaced, along
        // with the time.
        record.SetID(found.GetID());
        record.SetTime(found.GetTime());
        return UpdateCoordSystem(record);
    }
    if (r != dbres::NotFound) return r;
    // An ID or a time already set by the caller is kept, which lets ChangeCoordSystemID insert a
    // row under a chosen ID.
    if (!record.GetID().IsSet()) record.GenerateID();
    if (record.GetTime() == 0.0) record.SetCurTime();
    sql::Statement s;
    if ((r = CreateInsertQuery(&s.s, "CoordSystems", 9, Insert)) != dbres::Ok) return r;
    if (StoreError(BindCoordSysRow(s.s, record)) != SQLITE_OK) return dbres::Failure;
    return StoreError(sqlite3_step(s.s)) == SQLITE_DONE ? dbres::Ok : FailureCode();
}

DBRes DBBase::UpdateCoordSystem(CoordSys& record) {
    CoordSys stored;
    DBRes r = GetCoordSystem(stored, record.GetID());
    if (r != dbres::Ok) return r;
    // Keys cannot be changed through this method: a record whose keys differ from the stored row
    // is refused. The SET list below accordingly leaves out the keys and CTime, which are written
    // by CoordSystemFullUpdate.
    if (!stored.SameKeys(record)) return dbres::Failure;
    const char* parts[] = {"UPDATE", "CoordSystems", "SET Name=?2, CoordSysType=?3,Transform=?4", "WHERE ID=?1"};
    sql::Statement s;
    if ((r = PrepareQuery(parts, 4, &s.s)) != dbres::Ok) return r;
    int rc = sql::BindId(s.s, 1, record.GetID());
    if (rc == SQLITE_OK) rc = sql::BindText(s.s, 2, record.GetNameString());
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(s.s, 3, record.GetSysType());
    if (rc == SQLITE_OK) rc = sql::BindText(s.s, 4, record.TransformationText());
    if (StoreError(rc) != SQLITE_OK) return dbres::Failure;
    return StoreError(sqlite3_step(s.s)) == SQLITE_DONE ? dbres::Ok : FailureCode();
}

// Rewrites the whole row, keys included, without comparing them to what is stored. An ID that
// matches no row still gives Ok, since such an UPDATE ends in SQLITE_DONE.
DBRes DBBase::CoordSystemFullUpdate(CoordSys& record) {
    const char* head[] = {"UPDATE", "CoordSystems", "SET"};
    const char* columns[] = {"Name=?2",  "Sys=?3",          "Zone=?4",  "VSys=?5",
                             "VZone=?6", "CoordSysType=?7", "CTime=?8", "Transform=?9"};
    char a[64], b[160], text[256];
    DBRes r = StrCat(a, sizeof a, head, 3, ' ');
    if (r == dbres::Ok) r = StrCat(b, sizeof b, columns, 8, ',');
    const char* all[] = {a, b, "WHERE ID=?1"};
    if (r == dbres::Ok) r = StrCat(text, sizeof text, all, 3, ' ');
    if (r != dbres::Ok) return r;
    sql::Statement s;
    if ((r = PrepareQuery(text, &s.s)) != dbres::Ok) return r;
    if (StoreError(BindCoordSysRow(s.s, record)) != SQLITE_OK) return dbres::Failure;
    return StoreError(sqlite3_step(s.s)) == SQLITE_DONE ? dbres::Ok : FailureCode();
}

DBRes DBBase::DeleteCoordSystem(const boost::uuids::uuid& id) {
    sql::Statement s;
    DBRes r = PrepareQuery("DELETE FROM CoordSystems WHERE ID=?1", &s.s);
    if (r != dbres::Ok) return r;
    if (StoreError(sql::BindId(s.s, 1, id)) != SQLITE_OK) return dbres::Failure;
    return DeleteResult(StoreError(sqlite3_step(s.s)));
}

// Adds the predefined systems that the table lacks and leaves a row with the same keys and a set
// ID as it is. One failure does not stop the loop; the last error seen is the result, even if
// later entries succeed.
DBRes DBBase::GenerateDefaultCoordSysList() {
    DBRes result = dbres::Ok;
    for (const auto& id : PredefinedCoordSysIds()) {
        CoordSys record;
        DBRes r = SetDefinedCoordSys(record, id, 0.0);
        if (r == dbres::Ok) {
            CoordSys found;
            r = FindCoordSystemByKeys(record, found);
            if (r == dbres::NotFound || (r == dbres::Ok && !found.GetID().IsSet())) r = AddCoordSystem(record);
        }
        if (r != dbres::Ok) result = r;
    }
    return result;
}

// With inTransaction true this method opens the transaction itself; with false it joins whatever
// the caller has open. The checks come before BeginTransaction, so an early return leaves nothing
// to close.
DBRes DBBase::ChangeCoordSystemID(const boost::uuids::uuid& oldId, const boost::uuids::uuid& newId, bool inTransaction) {
    if (oldId.is_nil() || newId.is_nil()) return dbres::InvalidArgument;
    if (oldId == newId) return dbres::Ok;
    if (IsPredefinedCoordSys(oldId)) return dbres::PredefinedCoordSys;
    CoordSys source;
    DBRes r = GetCoordSystem(source, oldId);
    if (r != dbres::Ok) return r;
    // A predefined ID may be taken over only by a system whose keys equal its definition;
    // otherwise the ID would stand for something else.
    if (IsPredefinedCoordSys(newId)) {
        CoordSys defined;
        if ((r = SetDefinedCoordSys(defined, newId, 0.0)) != dbres::Ok) return r;
        if (!defined.SameKeys(source)) return dbres::PredefinedCoordSys;
    }
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    CoordSys placeholder;
    placeholder.SetID(newId);
    placeholder.SetSysType(source.GetSysType());
    // The placeholder needs keys of its own. With the keys of the source, AddCoordSystem would
    // find the old row, adopt its ID and update it instead of inserting a row under newId.
    placeholder.SetName(kPlaceholderName);
    placeholder.SetSys(kPlaceholderName);
    r = AddCoordSystem(placeholder);
    // Maps move to the new row before the old one is deleted, since a row that is still referred
    // to cannot be deleted under a foreign key. The false argument avoids opening a second
    // transaction.
    if (r == dbres::Ok) r = ChangeCoordSystemForObjects(oldId, newId, false);
    if (r == dbres::Ok) {
        sql::Statement s;
        r = PrepareQuery("DELETE FROM CoordSystems WHERE ID=?1", &s.s);
        if (r == dbres::Ok && StoreError(sql::BindId(s.s, 1, oldId)) != SQLITE_OK) r = dbres::Failure;
        if (r == dbres::Ok) r = DeleteResult(StoreError(sqlite3_step(s.s)));
    }
    if (r == dbres::Ok) {
        // The real values are written last, once the old row is gone, so that two rows never carry
        // the same keys during the change.
        source.SetID(newId);
        r = CoordSystemFullUpdate(source);
    }
    return EndTransaction(inTransaction, r);
}

DBRes DBBase::ChangeCoordSystemForObjects(const boost::uuids::uuid& oldId, const boost::uuids::uuid& newId, bool inTransaction) {
    DBRes r;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    // Parameter ?1 is the new ID and ?2 the old one. If no map uses the old ID nothing changes and
    // the result is Ok.
    const char* parts[] = {"UPDATE", "Maps", "SET", "CoordSysID", "=?1", "WHERE", "CoordSysID", "=?2"};
    sql::Statement s;
    r = PrepareQuery(parts, 8, &s.s);
    if (r == dbres::Ok &&
        (StoreError(sql::BindId(s.s, 1, newId)) != SQLITE_OK || StoreError(sql::BindId(s.s, 2, oldId)) != SQLITE_OK))
        r = dbres::Failure;
    if (r == dbres::Ok && StoreError(sqlite3_step(s.s)) != SQLITE_DONE) r = FailureCode();
    return EndTransaction(inTransaction, r);
}

}  // namespace q7kdatabase
