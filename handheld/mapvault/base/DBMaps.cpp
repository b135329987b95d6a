/*
 * Keeps the Maps table, the Symbols table and the text form of a list's sort order. Map reads end
 * in ReadMapRow, except for the lists of names, and map writes of whole rows share BindMapColumns,
 * so the table's column order is fixed in those two functions. Cursor reads start with GetFirstMap
 * and go on with GetNextMap on the same statement or handle. Changes that need several statements,
 * such as choosing the current map or giving a map a new ID, are bracketed by BeginUnit and
 * EndUnit with the same name.
 */
#include "base/CursorSupport.h"
#include "base/DBBase.h"
#include "base/SqlBind.h"
#include "base/BoundedText.h"

#include <utils/ValueConversion.h>

#include <cstring>

namespace q7kdatabase {
namespace {

// CoordSysID is ?8 in the insert but ?7 in the update, and Background is ?12 or ?11. The update
// text in UpdateMap is written for the shorter numbering, so a new column has to be added in both
// places.
int BindMapColumns(sqlite3_stmt* s, const FullMapInfo& m, bool withCurrent) {
    // Insert: all twelve columns; update: Current left out and the numbers shift.
    int i = 1;
    int rc = sql::BindId(s, i++, m.ID);
    if (rc == SQLITE_OK) rc = sql::BindText(s, i++, m.Name);
    if (rc == SQLITE_OK) rc = sqlite3_bind_double(s, i++, m.CTime);
    if (rc == SQLITE_OK) rc = sqlite3_bind_double(s, i++, m.ATime);
    if (rc == SQLITE_OK) rc = sql::BindText(s, i++, m.BriefName);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, i++, m.MapType);
    if (rc == SQLITE_OK && withCurrent) rc = sqlite3_bind_int(s, i++, m.Current ? 1 : 0);
    if (rc == SQLITE_OK) rc = sql::BindId(s, i++, m.CoordSysID);
    if (rc == SQLITE_OK) rc = sqlite3_bind_double(s, i++, m.Scale);
    if (rc == SQLITE_OK) rc = sqlite3_bind_double(s, i++, m.CentreR1);
    if (rc == SQLITE_OK) rc = sqlite3_bind_double(s, i++, m.CentreR2);
    if (rc == SQLITE_OK) rc = sql::BindText(s, i++, m.Background);
    return rc;
}

}  // namespace

DBRes DBBase::ReadMapRow(sqlite3_stmt* s, FullMapInfo& m) {
    // Columns are read by their position in SELECT *. A Maps table without the Background column
    // has eleven columns and is refused here until AddBackgroundToMapsTable has added the twelfth,
    // which SQLite puts at the end.
    if (sqlite3_column_count(s) < 12) return dbres::Failure;
    m.ID = sql::ColumnId(s, 0);
    m.Name = sql::ColumnText(s, 1);
    m.CTime = sqlite3_column_double(s, 2);
    m.ATime = sqlite3_column_double(s, 3);
    m.BriefName = sql::ColumnText(s, 4);
    m.MapType = sqlite3_column_int(s, 5);
    m.Current = sqlite3_column_int(s, 6) != 0;
    m.CoordSysID = sql::ColumnId(s, 7);
    m.Scale = sqlite3_column_double(s, 8);
    m.CentreR1 = sqlite3_column_double(s, 9);
    m.CentreR2 = sqlite3_column_double(s, 10);
    m.Background = sql::ColumnText(s, 11);
    return dbres::Ok;
}

// Inserts the map under the ID it carries; unlike AddCoordSystem, this method generates neither an
// ID nor a time.
DBRes DBBase::AddMap(const FullMapInfo& map) {
    if (!db_) return dbres::NotOpen;
    sql::Statement s;
    DBRes r = CreateInsertQuery(&s.s, "Maps", 12, Insert);
    if (r != dbres::Ok) return r;
    if (StoreError(BindMapColumns(s.s, map, true)) != SQLITE_OK) return dbres::Failure;
    return StoreError(sqlite3_step(s.s)) == SQLITE_DONE ? dbres::Ok : FailureCode();
}

DBRes DBBase::UpdateMap(const FullMapInfo& map) {
    if (!db_) return dbres::NotOpen;
    sql::Statement s;
    // Current is left out on purpose of the column list, so saving a map cannot change which map
    // is current; SetCurrentMap does that. An ID without a row changes nothing and still gives Ok.
    DBRes r = PrepareQuery(
        "UPDATE Maps SET Name=?2,CTime=?3,ATime=?4,BriefName=?5,MapType=?6,CoordSysID=?7,Scale=?8,CentreR1=?9,"
        "CentreR2=?10,Background=?11 WHERE ID=?1",
        &s.s);
    if (r != dbres::Ok) return r;
    if (StoreError(BindMapColumns(s.s, map, false)) != SQLITE_OK) return dbres::Failure;
    return StoreError(sqlite3_step(s.s)) == SQLITE_DONE ? dbres::Ok : FailureCode();
}

// The key is untyped, and keyIsId decides how it is read: as a uuid, or as UTF-16 text ending in a
// null character. A null key binds nothing and is meant for SQL without parameters. On failure the
// map keeps its earlier contents, because ReadMapRow tests the column count before its first
// write.
DBRes DBBase::ReadOneMap(const char* sqlText, FullMapInfo& map, const void* key, bool keyIsId) {
    sql::Statement s;
    DBRes r = PrepareQuery(sqlText, &s.s);
    if (r != dbres::Ok) return r;
    int rc = SQLITE_OK;
    if (key) {
        rc = keyIsId ? sql::BindId(s.s, 1, *static_cast<const boost::uuids::uuid*>(key))
                     : sqlite3_bind_text16(s.s, 1, key, -1, SQLITE_TRANSIENT);
    }
    if (StoreError(rc) != SQLITE_OK) return dbres::Failure;
    // One step is enough: if several rows match, the first that SQLite delivers is used.
    r = cursor::StepResult(StoreError(sqlite3_step(s.s)));
    if (r != dbres::Ok) return r;
    return ReadMapRow(s.s, map);
}

DBRes DBBase::GetMap(FullMapInfo& map, const boost::uuids::uuid& id) {
    if (!db_) return dbres::NotOpen;
    if (id.is_nil()) return dbres::InvalidArgument;
    return ReadOneMap("SELECT * FROM Maps WHERE ID=?1", map, &id, true);
}

DBRes DBBase::GetMap(FullMapInfo& map, const char16_t* name) {
    if (!db_) return dbres::NotOpen;
    // An empty name is refused here rather than searched for, so a map stored without a name can
    // be fetched only by ID or through the lists.
    if (!name || !*name) return dbres::InvalidArgument;
    return ReadOneMap("SELECT * FROM Maps WHERE Name=?1", map, name, false);
}

DBRes DBBase::GetCurrentMap(FullMapInfo& map) {
    if (!db_) {
        map.Reset();
        return dbres::NotOpen;
    }
    const char* parts[] = {"SELECT * FROM", "Maps", "WHERE Current=1"};
    char text[64];
    DBRes r = StrCat(text, sizeof text, parts, 3, ' ');
    // With a null key nothing is bound, so the last argument has no effect. Because ReadOneMap
    // leaves the map alone on failure, the reset below is what keeps a caller from taking an old
    // map for the current one.
    if (r == dbres::Ok) r = ReadOneMap(text, map, nullptr, true);
    if (r != dbres::Ok) map.Reset();
    return r;
}

DBRes DBBase::SetCurrentMap(const boost::uuids::uuid& id) {
    if (!db_) return dbres::NotOpen;
    // Both updates or neither: a failure between them must not leave no map current.
    DBRes r = BeginUnit("SetCurrentMap");
    if (r != dbres::Ok) return r;
    // The pass number is also the value bound to Current: pass 0 writes 0 to the rows with another
    // ID, pass 1 writes 1 to the chosen row. Clearing first means that two maps are never marked
    // at once.
    for (int pass = 0; pass < 2 && r == dbres::Ok; ++pass) {
        const char* parts[] = {"UPDATE", "Maps", "SET Current=?2", pass == 0 ? "WHERE ID<>?1" : "WHERE ID=?1"};
        sql::Statement s;
        r = PrepareQuery(parts, 4, &s.s);
        if (r == dbres::Ok &&
            (StoreError(sql::BindId(s.s, 1, id)) != SQLITE_OK || StoreError(sqlite3_bind_int(s.s, 2, pass)) != SQLITE_OK))
            r = dbres::Failure;
        if (r == dbres::Ok && StoreError(sqlite3_step(s.s)) != SQLITE_DONE) r = FailureCode();
    }
    // The unit is closed on failure as well as on success, with r telling EndUnit which of the two
    // it is.
    return EndUnit("SetCurrentMap", r);
}

// Type 0 means no filter; another value adds a condition on MapType. Rows come sorted by Name. On
// Ok the caller owns the statement, and after a failed bind the pointer is null again.
DBRes DBBase::PrepareMapList(const char* what, FieldMapType type, sqlite3_stmt** statement) {
    if (!db_) return dbres::NotOpen;
    const char* parts[8];
    size_t n = 0;
    parts[n++] = what;
    parts[n++] = "Maps";
    if (type != 0) {
        parts[n++] = "WHERE";
        parts[n++] = "MapType";
        parts[n++] = "=?1";
    }
    parts[n++] = "ORDER BY";
    parts[n++] = "Name";
    // The longest text, the name select with a type filter, takes 53 characters, so little room is
    // left for another condition.
    char text[64];
    DBRes r = StrCat(text, sizeof text, parts, n, ' ');
    if (r != dbres::Ok) return r;
    if ((r = PrepareQuery(text, statement)) != dbres::Ok) return r;
    if (type != 0 && StoreError(sqlite3_bind_int(*statement, 1, type)) != SQLITE_OK) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
        return dbres::Failure;
    }
    return dbres::Ok;
}

DBRes DBBase::GetFirstMap(sqlite3_stmt** statement, FullMapInfo& map, FieldMapType type) {
    // A pointer that already holds a statement is refused, as preparing over it would lose that
    // statement.
    if (!statement || *statement) return dbres::InvalidArgument;
    DBRes r = PrepareMapList("SELECT * FROM", type, statement);
    if (r != dbres::Ok) return r;
    // NotFound also ends here, so the caller gets a statement to finalize only together with a
    // first map.
    if ((r = GetNextMap(*statement, map)) != dbres::Ok) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    return r;
}

DBRes DBBase::GetFirstMap(QueryHandle** handle, FullMapInfo& map, FieldMapType type) {
    // Done before the handle is looked at, so the map is empty after any failure of this overload.
    map.Reset();
    return cursor::First<DBMapsQueryHandle>(
        handle, [&](sqlite3_stmt** s) { return PrepareMapList("SELECT * FROM", type, s); },
        [&](QueryHandle* h) { return GetNextMap(h, map); });
}

DBRes DBBase::GetFirstMap(QueryObject& object, FullMapInfo& map, FieldMapType type) {
    return GetFirstMap(&object.handle, map, type);
}

DBRes DBBase::GetNextMap(sqlite3_stmt* statement, FullMapInfo& map) {
    DBRes r = statement ? cursor::StepResult(StoreError(sqlite3_step(statement))) : dbres::Failure;
    if (r == dbres::Ok) r = ReadMapRow(statement, map);
    if (r != dbres::Ok) {
        // At the end of the rows or on an error just the ID and the name are cleared; the other
        // fields keep the values of the previous row. Callers should go by the result or the ID,
        // not by those fields.
        map.ID = boost::uuids::uuid();
        map.Name.clear();
    }
    return r;
}

DBRes DBBase::GetNextMap(QueryHandle* handle, FullMapInfo& map) {
    if (!handle || handle->GetKind() != DBMapsQueryHandle::Kind) return dbres::InvalidArgument;
    return GetNextMap(handle->GetStatement(), map);
}

// Appends UTF-8 names without clearing the vector, and reports an empty table as Ok. The overload
// for whole maps differs in both: it clears first and returns NotFound when there are no rows.
DBRes DBBase::GetMapsList(std::vector<std::string>& names, FieldMapType type) {
    sql::Statement s;
    DBRes r = PrepareMapList("SELECT Name FROM", type, &s.s);
    if (r != dbres::Ok) return r;
    for (;;) {
        r = cursor::StepResult(StoreError(sqlite3_step(s.s)));
        if (r != dbres::Ok) return r == dbres::NotFound ? dbres::Ok : r;
        const unsigned char* t = sqlite3_column_text(s.s, 0);
        // A NULL name comes back from SQLite as a null pointer, from which a std::string must not
        // be built, so it is listed as an empty string.
        names.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
    }
}

DBRes DBBase::GetMapsList(std::vector<FullMapInfo>& maps, FieldMapType type) {
    maps.clear();
    sql::Statement s;
    DBRes r = PrepareMapList("SELECT * FROM", type, &s.s);
    if (r != dbres::Ok) return r;
    for (;;) {
        FullMapInfo m;
        r = GetNextMap(s.s, m);
        if (r == dbres::NotFound) return maps.empty() ? dbres::NotFound : dbres::Ok;
        // Maps read before the error stay in the vector, so its contents count as complete only
        // after Ok.
        if (r != dbres::Ok) return r;
        maps.push_back(std::move(m));
    }
}

// Moves a map to a new ID by inserting a copy, moving its layers and deleting the old row. The
// copy is written with all twelve columns, so the Current mark goes with it.
DBRes DBBase::ChangeMapIDName(const boost::uuids::uuid& oldId, const boost::uuids::uuid& newId, const std::u16string& newName) {
    if (!db_) return dbres::NotOpen;
    FullMapInfo map;
    DBRes r = GetMap(map, oldId);
    if (r != dbres::Ok) return r;
    // One unit: a failure part-way must not leave two rows of one map.
    if ((r = BeginUnit("ChangeMapIDName")) != dbres::Ok) return r;
    // While both rows exist they would share the name if it is not changing. The old row is
    // therefore renamed first, for instance from Plan to Plan', and the copy then takes the plain
    // name.
    if (map.Name == newName) {
        FullMapInfo renamed = map;
        renamed.Name += u'\'';
        r = UpdateMap(renamed);
    }
    if (r == dbres::Ok) {
        map.ID = newId;
        map.Name = newName;
        r = AddMap(map);
    }
    // Layers are moved in pass 0, before pass 1 deletes the old map, so the delete finds no layer
    // that still points to it. The new row is already there for the layers to refer to.
    for (int pass = 0; pass < 2 && r == dbres::Ok; ++pass) {
        sql::Statement s;
        r = PrepareQuery(pass == 0 ? "UPDATE Layers SET MapID=?2 WHERE MapID=?1" : "DELETE FROM Maps WHERE ID=?1", &s.s);
        if (r == dbres::Ok && StoreError(sql::BindId(s.s, 1, oldId)) != SQLITE_OK) r = dbres::Failure;
        // Only the Layers statement has a ?2; binding it on the DELETE would fail with
        // SQLITE_RANGE.
        if (r == dbres::Ok && pass == 0 && StoreError(sql::BindId(s.s, 2, newId)) != SQLITE_OK) r = dbres::Failure;
        if (r == dbres::Ok && StoreError(sqlite3_step(s.s)) != SQLITE_DONE) r = dbres::Failure;
    }
    return EndUnit("ChangeMapIDName", r);
}

// Adds the twelfth column that ReadMapRow and AddMap count on. Existing maps get NULL in it. If
// the column is already there SQLite rejects the statement, and the result is Failure.
DBRes DBBase::AddBackgroundToMapsTable() {
    if (!db_) return dbres::NotOpen;
    const char* parts[] = {"ALTER", "TABLE", "Maps", "ADD", "COLUMN", "[Background] TEXT NULL"};
    char text[128];
    DBRes r = StrCat(text, sizeof text, parts, 6, ' ');
    if (r != dbres::Ok) return r;
    return StoreError(sqlite3_exec(db_, text, nullptr, nullptr, nullptr)) == SQLITE_OK ? dbres::Ok : dbres::Failure;
}

// Symbols

DBRes DBBase::CheckShapeSymbol(const boost::uuids::uuid& id) {
    if (id.is_nil()) return dbres::InvalidArgument;
    sql::Statement s;
    DBRes r = PrepareQuery("SELECT ID FROM Symbols WHERE ID=?1", &s.s);
    if (r != dbres::Ok) return r;
    if (StoreError(sql::BindId(s.s, 1, id)) != SQLITE_OK) return dbres::Failure;
    return cursor::StepResult(StoreError(sqlite3_step(s.s)));
}

DBRes DBBase::AddShapeSymbol(ShapeSymbol& symbol) {
    if (!db_) return dbres::NotOpen;
    if (symbol.GetID().is_nil()) {
        // A symbol without an ID must have some content before it is given one. A map size alone
        // does not count, and a symbol that already has an ID skips this test.
        if (symbol.GetCode() == 0 && symbol.GetNameSize() == 0 && symbol.GetZavaSize() == 0 && symbol.GetIconSize() == 0)
            return dbres::BadQueryParam;
        symbol.SetID(Util::RandomUuid());
    }
    sql::Statement s;
    // OR REPLACE makes this both add and update: a row that clashes on a unique key is removed and
    // the new one written whole, so the symbol must carry every value that is to be kept.
    DBRes r = PrepareQuery("INSERT OR REPLACE INTO Symbols (ID,Name,Code,Icon,Zava,MapSize) VALUES (?1,?2,?3,?4,?5,?6)", &s.s);
    if (r != dbres::Ok) return r;
    size_t iconSize = 0;
    const uint8_t* icon = symbol.GetIcon(&iconSize);
    int rc = sql::BindId(s.s, 1, symbol.GetID());
    if (rc == SQLITE_OK) rc = sqlite3_bind_text16(s.s, 2, symbol.GetName(), -1, SQLITE_TRANSIENT);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(s.s, 3, symbol.GetCode());
    if (rc == SQLITE_OK)
        rc = icon ? sqlite3_bind_blob(s.s, 4, icon, static_cast<int>(iconSize), SQLITE_TRANSIENT) : sqlite3_bind_null(s.s, 4);
    // The path is stored relative to the database directory, and GetShapeSymbol resolves it
    // against the same directory on reading.
    if (rc == SQLITE_OK) rc = sql::BindText(s.s, 5, symbol.GetRelativeZava(GetDBDir()));
    if (rc == SQLITE_OK) rc = sqlite3_bind_double(s.s, 6, symbol.GetMapSize());
    if (StoreError(rc) != SQLITE_OK) return dbres::Failure;
    return StoreError(sqlite3_step(s.s)) == SQLITE_DONE ? dbres::Ok : FailureCode();
}

DBRes DBBase::GetShapeSymbol(ShapeSymbol& symbol, const boost::uuids::uuid& id) {
    sql::Statement s;
    DBRes r = PrepareQuery("SELECT Name,Code,Icon,Zava,MapSize FROM Symbols WHERE ID=?1", &s.s);
    if (r != dbres::Ok) return r;
    if (StoreError(sql::BindId(s.s, 1, id)) != SQLITE_OK) return dbres::Failure;
    if ((r = cursor::StepResult(StoreError(sqlite3_step(s.s)))) != dbres::Ok) return r;
    // The symbol is first touched here, after a row was found, so a failed lookup leaves it as it
    // was.
    symbol.SetID(id);
    symbol.SetName(sql::ColumnText(s.s, 0));
    symbol.SetCode(sqlite3_column_int(s.s, 1));
    symbol.SetIcon(static_cast<const uint8_t*>(sqlite3_column_blob(s.s, 2)), static_cast<size_t>(sqlite3_column_bytes(s.s, 2)));
    symbol.SetRelativeZava(sql::ColumnText(s.s, 3), GetDBDir());
    symbol.SetMapSize(sqlite3_column_double(s.s, 4));
    return dbres::Ok;
}

// Sort order

DBRes DBListSortOrder::Set(unsigned level, int field, int direction) {
    if (level > 3 || field < 0 || field > 3 || (direction != 1 && direction != -1)) return dbres::InvalidArgument;
    // Field and direction share one signed number: field 2 descending is stored as -2, field 1
    // ascending as 1. Field 0 gives 0 for either direction and marks the level as unused.
    levels_[level] = static_cast<int8_t>(direction * field);
    return dbres::Ok;
}

DBRes DBListSortOrder::Get(unsigned level, int& field, int& direction) const {
    if (level > 3) return dbres::InvalidArgument;
    // Undoes the packing: -2 gives direction -1 and field -2 * -1 = 2. An unused level reads back
    // as field 0 with direction -1.
    direction = levels_[level] < 1 ? -1 : 1;
    field = levels_[level] * direction;
    return dbres::Ok;
}

DBRes DBListSortOrder::GetString(char* buffer, size_t size) const {
    if (!buffer || size < 1) return dbres::InvalidArgument;
    static const char* const kColumns[4] = {"", "Name", "CTime", "OType"};
    const char* parts[12];
    size_t n = 0;
    // The first unused level ends the list, so later ones are ignored: levels -1, 2, 0, 3 give
    // Name DESC,CTime. Four levels need at most eleven parts, which fit the array of twelve.
    for (unsigned level = 0; level < 4 && levels_[level] != 0; ++level) {
        int field, direction;
        Get(level, field, direction);
        if (level > 0) parts[n++] = ",";
        parts[n++] = kColumns[field];
        if (direction < 0) parts[n++] = " DESC";
    }
    return StrCat(buffer, size, parts, n, 0);
}

}  // namespace q7kdatabase
