// Lookups of a map's objects by id, name and type, and deletion by type.
#include "mapdb/FieldMapDB.h"

#include "records/ObjectTypes.h"

#include <cstring>
#include <string>

namespace q7kdatabase {

using sql::Arg;

namespace {

// Tables that hold several object types tell them apart by OType.
bool SharedTable(const char* table) { return std::strcmp(table, "GeometryObjects") == 0 || std::strcmp(table, "Resources") == 0; }

}  // namespace

// Type 0 tries the types 1 to 32 in turn. Just shape types are searched, so a resource's id gives
// NotFound. The query matches the id alone and the type comes from the row: asking for one type
// can return an object of another type kept in the same table.
DBRes FieldMapDB::GetObjectW(const boost::uuids::uuid& id, dbschema::EMapObjectType type, MapObjectBase& object) {
    if (id.is_nil() || type < 0 || type > 32) return dbres::InvalidValue;
    const int first = type == 0 ? 1 : type, last = type == 0 ? 32 : type;
    for (int t = first; t <= last; ++t) {
        const char* table = FieldMapDBTables::ObjectTable(t);
        if (!FieldMapDBTables::IsShapeType(t) || !table) continue;
        const std::string text = std::string("SELECT ID,Name,OType,CTime FROM ") + table + " WHERE ID=?1";
        sql::Statement s;
        if (StepOneRow(text.c_str(), {Arg::OfId(1, id)}, s) != dbres::Ok) continue;
        object.SetID(sql::ColumnId(s.s, 0));
        object.SetName(sql::ColumnText(s.s, 1));
        object.SetObjectType(static_cast<dbschema::EMapObjectType>(sqlite3_column_int(s.s, 2)));
        object.SetTime(sqlite3_column_double(s.s, 3));
        return dbres::Ok;
    }
    return dbres::NotFound;
}

// Matches the name without regard to OType, so in a shared table two objects of different types
// with one name give NameNotUnique. In that case id still holds the first row found.
DBRes FieldMapDB::GetObjectIDByName(dbschema::EMapObjectType type, const char16_t* name, boost::uuids::uuid& id) {
    const char* table = FieldMapDBTables::ObjectTable(type);
    if (!name || !table) return dbres::InvalidArgument;
    id = {};
    const std::u16string text = name;
    sql::Statement s;
    const DBRes r = StepOneRow((std::string("SELECT ID FROM ") + table + " WHERE Name=?2").c_str(), {Arg::OfText(2, text)}, s);
    if (r != dbres::Ok) return r;
    id = sql::ColumnId(s.s, 0);
    // The second step is there to detect a duplicate: a further row means the name is not unique,
    // DONE that it is.
    const int rc = StoreError(sqlite3_step(s.s));
    if (rc == SQLITE_ROW) return dbres::NameNotUnique;
    return rc == SQLITE_DONE ? dbres::Ok : FailureCode();
}

// In a shared table just the rows of this type are counted; elsewhere the whole table belongs to
// the search. The text parameter is ?2 in both forms, so its binding is the same with or without
// ?1. A null name sets count to 0 and fails.
DBRes FieldMapDB::CheckObjectName(const char16_t* name, dbschema::EMapObjectType type, int& count) {
    if (!Connected()) return dbres::NotOpen;
    const char* table = FieldMapDBTables::ObjectTable(type);
    if (!table) return dbres::InvalidArgument;
    count = 0;
    if (!name) return dbres::Failure;
    const std::u16string text = name;
    const bool shared = SharedTable(table);
    const std::string sqlText =
        std::string("SELECT COUNT(*) FROM ") + table + (shared ? " WHERE OType=?1 AND Name=?2" : " WHERE Name=?2");
    sql::Statement s;
    const DBRes r = shared ? StepOneRow(sqlText.c_str(), {Arg::OfInt(1, type), Arg::OfText(2, text)}, s)
                           : StepOneRow(sqlText.c_str(), {Arg::OfText(2, text)}, s);
    if (r != dbres::Ok) return dbres::Failure;
    count = sqlite3_column_int(s.s, 0);
    return dbres::Ok;
}

// Gives the id of one object with the name and, because of LIMIT 1, does not tell whether there
// are more; GetObjectIDByName does. Any result of the query other than Ok becomes Failure, with id
// left nil.
DBRes FieldMapDB::CheckObjectName(const char16_t* name, dbschema::EMapObjectType type, boost::uuids::uuid& id) {
    id = {};
    const char* table = FieldMapDBTables::ObjectTable(type);
    if (!name || !table || !*table) return dbres::Failure;
    const std::u16string text = name;
    const bool shared = SharedTable(table);
    const std::string sqlText =
        std::string("SELECT ID FROM ") + table + (shared ? " WHERE OType=?1 AND Name=?2" : " WHERE Name=?2") + " LIMIT 1";
    sql::Statement s;
    const DBRes r = shared ? StepOneRow(sqlText.c_str(), {Arg::OfInt(1, type), Arg::OfText(2, text)}, s)
                           : StepOneRow(sqlText.c_str(), {Arg::OfText(2, text)}, s);
    if (r != dbres::Ok) return dbres::Failure;
    id = sql::ColumnId(s.s, 0);
    return dbres::Ok;
}

DBRes FieldMapDB::GetObjectsCount(dbschema::EMapObjectType type, int* count) {
    if (!count || type < 1 || type > 32) return dbres::InvalidArgument;
    if (!Connected()) return dbres::NotOpen;
    const char* table = FieldMapDBTables::ObjectTable(type);
    if (!table) return dbres::InvalidArgument;
    // An empty table name is told apart from a null one: the type is known but has nothing to
    // count, and the caller's count stays untouched.
    if (!*table) return dbres::NotApplicable;
    const bool shared = SharedTable(table);
    const std::string sqlText = std::string("SELECT COUNT(*) FROM ") + table + (shared ? " WHERE OType=?1" : "");
    sql::Statement s;
    const DBRes r = shared ? StepOneRow(sqlText.c_str(), {Arg::OfInt(1, type)}, s) : StepOneRow(sqlText.c_str(), {}, s);
    *count = r == dbres::Ok ? sqlite3_column_int(s.s, 0) : 0;
    return r == dbres::Ok ? dbres::Ok : dbres::Failure;
}

// Reads the columns by position, so it depends on the stored order of GeodeticTypes. A missing row
// is returned as 16 and not as NotFound, which callers must test for. The type is not written to
// unless the row was read.
DBRes FieldMapDB::GetGeodeticType(GeodeticType& type, const boost::uuids::uuid& id) {
    if (id.is_nil()) return dbres::InvalidArgument;
    sql::Statement s;
    const DBRes r = StepOneRow("SELECT * FROM GeodeticTypes WHERE ID=?1", {Arg::OfId(1, id)}, s);
    if (r == dbres::NotFound) return 16;
    if (r != dbres::Ok) return r;
    type.SetID(id);
    type.SetName(sql::ColumnText(s.s, 1));
    type.SetTime(sqlite3_column_double(s.s, 2));
    type.SetStyleID(sql::ColumnId(s.s, 3));
    return dbres::Ok;
}

// Sends the deletion to the method for the kind of object. The flags for point members and sets
// matter for shapes alone. Type 0 is looked up through GetObjectW, which searches shapes, so other
// kinds must be passed with their type.
DBRes FieldMapDB::DeleteObject(const boost::uuids::uuid& id, dbschema::EMapObjectType type, bool inTransaction,
                               bool deletePointMembers, bool leaveSets) {
    if (type == 0) {
        MapObjectBase found;
        const DBRes r = GetObjectW(id, type, found);
        if (r != dbres::Ok) return r;
        if (found.GetObjectType() == 0) return dbres::NotFound;
        type = found.GetObjectType();
    }
    // Also catches a type just read from the row, which may be out of range: a stored 40 ends
    // here.
    if (type < 0 || type > 32) return dbres::InvalidArgument;
    if (FieldMapDBTables::IsShapeType(type)) return DeleteShape(id, deletePointMembers, leaveSets, inTransaction);
    if (FieldMapDBTables::IsResourceType(type)) return DeleteResource(id, inTransaction);
    if (type == 3) return DeleteCoordSystem(id);
    if (type == 4) return DeleteCoords(id);
    if (type == 16) return DeleteSpectrumTest(id, inTransaction);
    return dbres::NotSupported;
}

}  // namespace q7kdatabase
