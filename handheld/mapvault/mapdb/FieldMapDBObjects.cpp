// Typed attributes (GeomObjectAttributes) and name/value texts
// (GeomObjectInfo) of a map's objects.
#include "mapdb/FieldMapDB.h"

namespace q7kdatabase {

using sql::Arg;

// Runs in up to three steps under one result code: optional delete of the object's rows, one
// insert per attribute, then EndTransaction with the outcome. With inTransaction false nothing is
// opened here, so the caller's own transaction has to cover both the delete and the inserts. An
// empty list with deleteOld set simply clears the object's attributes.
DBRes FieldMapDB::SaveObjectAttributes(const ObjectAttributes& attributes, const boost::uuids::uuid& id, bool inTransaction,
                                       bool deleteOld) {
    if (!Connected()) return dbres::NotOpen;
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    if (deleteOld) r = RunBound("DELETE FROM GeomObjectAttributes WHERE ObjID=?5", {Arg::OfId(5, id)});
    if (r == dbres::Ok && attributes.Count() > 0) {
        sql::Statement s;
        r = CreateInsertQuery(s, "GeomObjectAttributes", 6, Insert);
        // The object ID is bound once, before the loop, because sqlite3_reset keeps bindings; the
        // loop sets only parameters 2 to 6.
        if (r == dbres::Ok && StoreError(sql::BindId(s.s, 1, id)) != SQLITE_OK) r = dbres::Failure;
        ObjectAttributes walk(attributes);
        ObjectAttribute a;
        for (DBRes more = walk.GetFirst(a); more == dbres::Ok && r == dbres::Ok; more = walk.GetNext(a)) {
            const std::u16string name = a.GetName();
            const int type = a.GetDataType();
            // A type outside the range stops the save with NotSupported. Rows inserted before it
            // have already been stepped: if the third of three attributes is refused, two are in
            // the table until the transaction is rolled back.
            if (type < AttrDouble || type > AttrText) {
                r = dbres::NotSupported;
                break;
            }
            // SQLite refuses new bindings on a statement that was stepped and not reset, so the
            // reset comes before the binds. On the first pass it has no effect.
            int rc = sqlite3_reset(s.s);
            if (rc == SQLITE_OK) rc = sql::BindArgs(s.s, {Arg::OfText(2, name), Arg::OfInt(3, type)});
            // One of parameters 4 to 6 gets the value and the other two are set to NULL
            // explicitly. Since bindings survive the reset, an integer 7 followed by a text
            // attribute would otherwise leave 7 in the text row's integer column.
            if (rc == SQLITE_OK) rc = type == AttrInt ? sqlite3_bind_int64(s.s, 4, a.GetInt()) : sqlite3_bind_null(s.s, 4);
            if (rc == SQLITE_OK) rc = type == AttrDouble ? sqlite3_bind_double(s.s, 5, a.GetDouble()) : sqlite3_bind_null(s.s, 5);
            if (rc == SQLITE_OK) rc = type == AttrText ? sql::BindText(s.s, 6, a.GetString()) : sqlite3_bind_null(s.s, 6);
            if (rc == SQLITE_OK) rc = sqlite3_step(s.s);
            if (StoreError(rc) != SQLITE_DONE) r = FailureCode();
        }
    }
    return EndTransaction(inTransaction, r);
}

// Starts from an emptied list, so an object without rows gives an empty list and Ok. After a
// failure the list may hold the rows read up to then.
DBRes FieldMapDB::GetObjectAttributes(ObjectAttributes& attributes, const boost::uuids::uuid& id) {
    if (!Connected()) return dbres::NotOpen;
    attributes.Reset();
    sql::Statement s;
    DBRes r = PrepareCached("SELECT * FROM GeomObjectAttributes WHERE ObjID=?5", s);
    if (r != dbres::Ok) return r;
    if (StoreError(sql::BindId(s.s, 5, id)) != SQLITE_OK) return dbres::Failure;
    int rc;
    while ((rc = StoreError(sqlite3_step(s.s))) == SQLITE_ROW) {
        ObjectAttribute a;
        a.SetName(sql::ColumnText(s.s, 1));
        // Result columns count from 0 and insert parameters from 1, so the type written as
        // parameter 3 is read as column 2. It selects the one value column to read: 3 for
        // integers, 4 for doubles, 5 for text.
        switch (sqlite3_column_int(s.s, 2)) {
            case AttrDouble:
                a.SetValue(sqlite3_column_double(s.s, 4));
                break;
            case AttrInt:
                a.SetValue(static_cast<int64_t>(sqlite3_column_int64(s.s, 3)));
                break;
            case AttrText:
                a.SetValue(sql::ColumnText(s.s, 5));
                break;
            default:
                break;
        }
        attributes.Add(a);
    }
    // A read that stops half-way must not pass for the whole list: a later
    // save would drop the rows it missed.
    return rc == SQLITE_DONE ? dbres::Ok : FailureCode();
}

// Follows the same steps as SaveObjectAttributes, with the same duty on the caller when
// inTransaction is false.
DBRes FieldMapDB::SaveObjectTextData(const std::vector<ObjectTextData>& list, const boost::uuids::uuid& id, bool inTransaction,
                                     bool deleteOld) {
    if (!Connected()) return dbres::NotOpen;
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    if (deleteOld) r = RunBound("DELETE FROM GeomObjectInfo WHERE ObjID=?5", {Arg::OfId(5, id)});
    if (r == dbres::Ok && !list.empty()) {
        sql::Statement s;
        r = CreateInsertQuery(s, "GeomObjectInfo", 3, Insert);
        if (r == dbres::Ok && StoreError(sql::BindId(s.s, 1, id)) != SQLITE_OK) r = dbres::Failure;
        for (size_t i = 0; i < list.size() && r == dbres::Ok; ++i) {
            int rc = sqlite3_reset(s.s);
            // Both texts are bound anew for each row, so nothing can carry over from the previous
            // one and no NULL binds are needed.
            if (rc == SQLITE_OK) rc = sql::BindArgs(s.s, {Arg::OfText(2, list[i].Name), Arg::OfText(3, list[i].Value)});
            if (rc == SQLITE_OK) rc = sqlite3_step(s.s);
            if (StoreError(rc) != SQLITE_DONE) r = FailureCode();
        }
    }
    return EndTransaction(inTransaction, r);
}

DBRes FieldMapDB::GetObjectTextData(std::vector<ObjectTextData>* list, const boost::uuids::uuid& id) {
    if (!Connected()) return dbres::NotOpen;
    if (!list) return dbres::InvalidArgument;
    list->clear();
    sql::Statement s;
    DBRes r = PrepareCached("SELECT * FROM GeomObjectInfo WHERE ObjID=?5", s);
    if (r != dbres::Ok) return r;
    if (StoreError(sql::BindId(s.s, 5, id)) != SQLITE_OK) return dbres::Failure;
    int rc;
    while ((rc = StoreError(sqlite3_step(s.s))) == SQLITE_ROW) {
        ObjectTextData t{sql::ColumnText(s.s, 1), sql::ColumnText(s.s, 2)};
        // Rows with an empty name are left out, so the list can be shorter than the number of rows
        // stored for the object.
        if (!t.Name.empty()) list->push_back(std::move(t));
    }
    return rc == SQLITE_DONE ? dbres::Ok : FailureCode();
}

}  // namespace q7kdatabase
