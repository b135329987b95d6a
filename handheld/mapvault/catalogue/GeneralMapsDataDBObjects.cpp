// The catalogue's mirror of the maps' objects (table Objects) and the
// questions it answers across all maps without opening them.
#include "catalogue/GeneralMapsDataDB.h"

#include "base/SqlBind.h"
#include "base/BoundedText.h"
#include "mapdb/FieldMapDB.h"

#include <algorithm>

namespace q7kdatabase {

namespace {

// Numbers 1 to 5 serve both the insert and the UPDATE of UpdateObject, which uses the same
// numbering. The sixth column, Data, is left to the insert's caller: the UPDATE has no parameter
// 6, and binding one there would fail.
int BindObject(sqlite3_stmt* s, const MapObjectBase& o, const boost::uuids::uuid& mapId) {
    int rc = sql::BindId(s, 1, o.GetID());
    if (rc == SQLITE_OK) rc = sql::BindId(s, 2, mapId);
    if (rc == SQLITE_OK) rc = sql::BindText(s, 3, o.GetName());
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, 4, o.GetObjectType());
    if (rc == SQLITE_OK) rc = sqlite3_bind_double(s, 5, o.GetTime());
    return rc;
}

// The columns of one row of a run over objects that outlive each step: the
// id and name are bound in place, not copied (the map id stays bound).
int BindRunObject(sqlite3_stmt* s, const MapObjectBase& o) {
    // SQLITE_STATIC makes SQLite read these bytes during the step, so the object must not be
    // changed or moved between binding and stepping. The null id is bound as NULL, which the NOT
    // NULL column ID refuses.
    const boost::uuids::uuid& id = o.GetID();
    const std::u16string& name = o.GetNameString();
    int rc = id.is_nil() ? sqlite3_bind_null(s, 1) : sqlite3_bind_blob(s, 1, id.data, 16, SQLITE_STATIC);
    if (rc == SQLITE_OK) rc = sqlite3_bind_text16(s, 3, name.data(), static_cast<int>(name.size() * 2), SQLITE_STATIC);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, 4, o.GetObjectType());
    if (rc == SQLITE_OK) rc = sqlite3_bind_double(s, 5, o.GetTime());
    return rc;
}

}  // namespace

// Joins the pieces with spaces and prepares the result; binding is left to the caller. The text
// may take up to size bytes, but never more than the 512 of the buffer, and one that does not fit
// is reported before SQLite sees it. The statement does not come from the cache, so it is
// finalised when s goes out of scope.
DBRes GeneralMapsDataDB::PrepareBound(const char* const* pieces, size_t count, size_t size, sql::Statement& s) {
    char text[512];
    const DBRes r = StrCat(text, size < sizeof text ? size : sizeof text, pieces, count, ' ');
    if (r != dbres::Ok) return r;
    return PrepareQuery(text, &s.s);
}

// Adds to what the caller's map holds already. A map without mirrored objects gets no entry, so a
// missing key means no objects.
DBRes GeneralMapsDataDB::GetObjectIdsByMap(std::map<boost::uuids::uuid, std::vector<boost::uuids::uuid>>& ids) {
    if (!Connected()) return dbres::NotOpen;
    // MapID has no index: one scan in table order instead of a look-up of
    // every row per map; the lists are sorted here (uuid order is byte order,
    // as SQLite's for blobs).
    sql::Statement s;
    DBRes r = PrepareQuery("SELECT MapID, ID FROM Objects", &s.s);
    if (r != dbres::Ok) return r;
    int rc;
    std::vector<boost::uuids::uuid>* list = nullptr;
    boost::uuids::uuid last{};
    while ((rc = StoreError(sqlite3_step(s.s))) == SQLITE_ROW) {
        const boost::uuids::uuid map = sql::ColumnId(s.s, 0);
        // Rows of one map often follow each other, so the list found last is used again until the
        // map id changes. Testing list as well covers a first row whose map id is null and so
        // equals the initial value of last. The pointer stays valid because std::map does not move
        // its elements on insertion.
        if (!list || map != last) {
            list = &ids[map];
            last = map;
        }
        list->push_back(sql::ColumnId(s.s, 1));
    }
    if (rc != SQLITE_DONE) return FailureCode();
    // Sorting happens only after a complete read; after a failure the lists are partial and
    // unsorted.
    for (auto& [map, list] : ids) std::sort(list.begin(), list.end());
    return dbres::Ok;
}

// Table names are unique within a database, so a count of 4 means that each of the four exists. A
// file that cannot be queried counts as not being a catalogue. The task tables are not asked for.
bool GeneralMapsDataDB::HasCatalogueTables() {
    if (!Connected()) return false;
    sql::Statement s;
    if (PrepareQuery("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                     "('Params', 'CoordSystems', 'Maps', 'Objects')",
                     &s.s) != dbres::Ok)
        return false;
    return sqlite3_step(s.s) == SQLITE_ROW && sqlite3_column_int(s.s, 0) == 4;
}

// An id that is already mirrored violates the primary key and gives Failure; use UpdateObject for
// a stored object.
DBRes GeneralMapsDataDB::AddObject(const MapObjectBase* object, const boost::uuids::uuid& mapId) {
    if (!Connected()) return dbres::NotOpen;
    if (!object) return dbres::InvalidArgument;
    sql::Statement s;
    DBRes r = CreateInsertQuery(s, "Objects", 6, Insert);
    if (r != dbres::Ok) return r;
    int rc = BindObject(s.s, *object, mapId);
    // The mirror keeps no data for the object: column 6, Data, is written as NULL.
    if (rc == SQLITE_OK) rc = sqlite3_bind_null(s.s, 6);
    if (rc == SQLITE_OK) rc = sqlite3_step(s.s);
    return StoreError(rc) == SQLITE_DONE ? dbres::Ok : dbres::Failure;
}

// With inTransaction true the whole list is written in a transaction of its own; with false the
// rows join whatever transaction the caller has open. The first failing row ends the run.
DBRes GeneralMapsDataDB::AddObjects(const std::vector<MapObjectBase>& objects, const boost::uuids::uuid& mapId,
                                    bool inTransaction) {
    if (mapId.is_nil()) return dbres::InvalidArgument;
    if (!Connected()) return dbres::NotOpen;
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    {
        // The block releases the statement before EndTransaction, since SQLite refuses to commit
        // while a write statement is still in progress.
        sql::Statement s;
        r = CreateInsertQuery(s, "Objects", 6, Insert);
        if (r != dbres::Ok && r != dbres::TooSmall) r = dbres::Failure;
        if (r == dbres::Ok) {
            // Map id and Data are the same for all rows and are bound once; resetting keeps them,
            // so the loop sets only columns 1, 3, 4 and 5.
            int rc = sql::BindId(s.s, 2, mapId);
            if (rc == SQLITE_OK) rc = sqlite3_bind_null(s.s, 6);
            if (StoreError(rc) != SQLITE_OK) r = dbres::Failure;
        }
        for (size_t i = 0; i < objects.size() && r == dbres::Ok; ++i) {
            int rc = BindRunObject(s.s, objects[i]);
            // A statement must be reset before it can be bound again. If the step fails, rc keeps
            // its error and the reset is left out.
            if (rc == SQLITE_OK && (rc = sqlite3_step(s.s)) == SQLITE_DONE) rc = sqlite3_reset(s.s);
            if (StoreError(rc) != SQLITE_OK) r = FailureCode();
        }
    }
    return EndTransaction(inTransaction, r);
}

// The rows deliver id, name and time in columns 0 to 2 and, in some listings, the type in column
// 3. Each is inserted while it is still the current row of the map's statement, so its values can
// be bound without a copy.
DBRes GeneralMapsDataDB::AddObjectRows(FieldMapDB& map, dbschema::EMapObjectType type, const boost::uuids::uuid& mapId,
                                       DBRes& listed) {
    listed = dbres::Ok;
    if (mapId.is_nil()) return dbres::InvalidArgument;
    if (!Connected()) return dbres::NotOpen;
    sql::Statement s;
    DBRes written = dbres::Ok;  // the catalogue's side; the map's comes from the listing
    const DBRes read = map.ListObjectRows(type, [&](sqlite3_stmt* row) {
        // Prepared at the first row: a type without objects writes nothing.
        if (!s.s) {
            written = CreateInsertQuery(s, "Objects", 6, Insert);
            if (written != dbres::Ok && written != dbres::TooSmall) written = dbres::Failure;
            if (written != dbres::Ok) return written;
            int rc = sql::BindId(s.s, 2, mapId);
            if (rc == SQLITE_OK) rc = sqlite3_bind_null(s.s, 6);
            if (StoreError(rc) != SQLITE_OK) return written = dbres::Failure;
        }
        // Each column as a listed object carries it (ColumnId, ColumnText,
        // the stored type kept in 1..32), bound in place for the one step.
        int rc = sqlite3_column_type(row, 0) == SQLITE_BLOB && sqlite3_column_bytes(row, 0) >= 16
                     ? sqlite3_bind_blob(s.s, 1, sqlite3_column_blob(row, 0), 16, SQLITE_STATIC)
                     : sqlite3_bind_null(s.s, 1);
        // A name of ASCII text is the same bytes in UTF-8 and through UTF-16,
        // the way of every other name: it is bound as it is stored.
        const unsigned char* ascii = nullptr;
        int asciiBytes = 0;
        // A name like "Road 7" has only bytes below 0x80 and is bound directly. In "Straße" the ß
        // starts with the byte 0xC3, so ascii becomes null, the scan stops and the UTF-16 branch
        // takes over. The length is asked for after the text, as SQLite requires for it to match
        // the converted form.
        if (sqlite3_column_type(row, 1) == SQLITE_TEXT) {
            ascii = sqlite3_column_text(row, 1);
            asciiBytes = sqlite3_column_bytes(row, 1);
            for (int i = 0; ascii && i < asciiBytes; ++i)
                if (ascii[i] >= 0x80) ascii = nullptr;
        }
        if (rc == SQLITE_OK && ascii) {
            rc = sqlite3_bind_text(s.s, 3, reinterpret_cast<const char*>(ascii), asciiBytes, SQLITE_STATIC);
        } else if (rc == SQLITE_OK) {
            // Names that are not stored as text, NULL included, also come here. NULL becomes an
            // empty text, because the mirror's Name is NOT NULL; clearing the lowest bit keeps the
            // length to whole UTF-16 units.
            const void* name = sqlite3_column_text16(row, 1);
            rc = sqlite3_bind_text16(s.s, 3, name ? name : u"", name ? sqlite3_column_bytes16(row, 1) & ~1 : 0, SQLITE_STATIC);
        }
        // A listing with three columns gives each row the type asked for. With a fourth column the
        // stored number decides: 32 is kept, 33 or a negative one becomes 0.
        int objectType = type;
        if (sqlite3_column_count(row) > 3) {
            const int stored = sqlite3_column_int(row, 3);
            objectType = stored >= 1 && stored <= 32 ? stored : 0;
        }
        if (rc == SQLITE_OK) rc = sqlite3_bind_int(s.s, 4, objectType);
        if (rc == SQLITE_OK) rc = sqlite3_bind_double(s.s, 5, sqlite3_column_double(row, 2));
        // The reset also ends the use of the row's memory, which is valid only until the map's
        // statement moves on; the next row binds its own values before stepping.
        if (rc == SQLITE_OK && (rc = sqlite3_step(s.s)) == SQLITE_DONE) rc = sqlite3_reset(s.s);
        if (StoreError(rc) != SQLITE_OK) written = FailureCode();
        return written;
    });
    // A failed write may also show up in the listing's result. The map's result is therefore
    // passed on only when all writes went well, so that the caller can tell which side failed.
    if (written == dbres::Ok) listed = read;
    return written;
}

// Writes every mirrored column except Data. An id that is not in the mirror changes nothing and
// still gives Ok, because an UPDATE without a match also ends in SQLITE_DONE.
DBRes GeneralMapsDataDB::UpdateObject(const MapObjectBase* object, const boost::uuids::uuid& mapId) {
    if (!Connected()) return dbres::NotOpen;
    if (!object) return dbres::InvalidArgument;
    sql::Statement s;
    if (PrepareQuery("UPDATE Objects SET MapID=?2,Name=?3,OType=?4,CTime=?5 WHERE ID=?1", &s.s) != dbres::Ok)
        return dbres::Failure;
    int rc = BindObject(s.s, *object, mapId);
    if (rc == SQLITE_OK) rc = sqlite3_step(s.s);
    return StoreError(rc) == SQLITE_DONE ? dbres::Ok : dbres::Failure;
}

// A null map id leaves out the map condition: three pieces give DELETE FROM Objects WHERE ID=?1,
// five add AND MapID=?5. Ok does not tell whether a row was there. Tasks refer to Objects with ON
// DELETE CASCADE, so where SQLite enforces foreign keys an object's tasks go with it.
DBRes GeneralMapsDataDB::DeleteObject(const boost::uuids::uuid& id, const boost::uuids::uuid& mapId) {
    if (!Connected()) return dbres::NotOpen;
    if (id.is_nil()) return dbres::InvalidArgument;
    const char* pieces[] = {"DELETE FROM", "Objects", "WHERE ID=?1", "AND", "MapID=?5"};
    sql::Statement s;
    DBRes r = PrepareBound(pieces, mapId.is_nil() ? 3 : 5, 56, s);
    if (r != dbres::Ok) return r;
    int rc = sql::BindIdBytes(s.s, 1, id);
    if (rc == SQLITE_OK && !mapId.is_nil()) rc = sql::BindIdBytes(s.s, 5, mapId);
    if (rc == SQLITE_OK) rc = sqlite3_step(s.s);
    return StoreError(rc) == SQLITE_DONE ? dbres::Ok : dbres::Failure;
}

// An empty list is done before any transaction starts. Here a null map id does not mean any map,
// as it does in DeleteObject; it deletes nothing.
DBRes GeneralMapsDataDB::DeleteObjects(const boost::uuids::uuid* ids, int count, const boost::uuids::uuid& mapId,
                                       bool inTransaction) {
    if (!ids || count < 1) return dbres::Ok;
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    {
        const char* pieces[] = {"DELETE FROM", "Objects", "WHERE", "ID=?1", "AND", "MapID=?5"};
        sql::Statement s;
        r = PrepareBound(pieces, 6, 128, s);
        // The null map id binds NULL, which no row matches.
        if (r == dbres::Ok && StoreError(sql::BindId(s.s, 5, mapId)) != SQLITE_OK) r = dbres::Failure;
        // One statement serves all ids: for three of them the map id is bound once, and binding
        // the id, stepping and resetting happen three times. A null id in the list matches no row
        // and is passed over.
        for (int i = 0; i < count && r == dbres::Ok; ++i) {
            int rc = sql::BindId(s.s, 1, ids[i]);
            if (rc == SQLITE_OK && (rc = sqlite3_step(s.s)) == SQLITE_DONE) rc = sqlite3_reset(s.s);
            if (StoreError(rc) != SQLITE_OK) r = FailureCode();
        }
    }
    return EndTransaction(inTransaction, r);
}

// A null pointer and a null id differ here: without a pointer the objects of this type go from all
// maps, while a pointer to the null id binds NULL and removes none.
DBRes GeneralMapsDataDB::DeleteObjects(dbschema::EMapObjectType type, const boost::uuids::uuid* mapId, bool inTransaction) {
    const char* pieces[] = {"DELETE FROM", "Objects", "WHERE", "OType=?1", "AND", "MapID=?5"};
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    {
        sql::Statement s;
        r = PrepareBound(pieces, mapId ? 6 : 4, 128, s);
        if (r == dbres::Ok) {
            int rc = sqlite3_bind_int(s.s, 1, type);
            if (rc == SQLITE_OK && mapId) rc = sql::BindId(s.s, 5, *mapId);
            if (rc == SQLITE_OK) rc = sqlite3_step(s.s);
            if (StoreError(rc) != SQLITE_DONE) r = FailureCode();
        }
    }
    return EndTransaction(inTransaction, r);
}

// The objects are deleted explicitly before the map's row, so the result does not depend on
// whether the connection enforces the cascade from Maps to Objects. A null map id matches nothing
// and gives Ok.
DBRes GeneralMapsDataDB::RemoveMapData(const boost::uuids::uuid& mapId, bool inTransaction) {
    if (!Connected()) return dbres::NotOpen;
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    const char* objects[] = {"DELETE FROM", "Objects", "WHERE", "MapID=?5"};
    const char* maps[] = {"DELETE FROM", "Maps", "WHERE ID=?1"};
    struct Part {
        const char* const* pieces;
        size_t count;
        int index;
    };
    // The two texts number their parameter differently, 5 and 1, so each part carries its own
    // index. The statement lives for one pass and is finalised before the next part or the end of
    // the transaction.
    for (const Part& p : {Part{objects, 4, 5}, Part{maps, 3, 1}}) {
        if (r != dbres::Ok) break;
        sql::Statement s;
        r = PrepareBound(p.pieces, p.count, 64, s);
        if (r != dbres::Ok) break;
        int rc = sql::BindId(s.s, p.index, mapId);
        if (rc == SQLITE_OK) rc = sqlite3_step(s.s);
        if (StoreError(rc) != SQLITE_DONE) r = dbres::Failure;
    }
    return EndTransaction(inTransaction, r);
}

// Reads by position from SELECT *, so a change in the column order of Objects must be followed
// here. The map id is written only if the caller passed a place for it.
DBRes GeneralMapsDataDB::ReadObjectRow(sqlite3_stmt* s, MapObjectBase& object, boost::uuids::uuid* mapId) {
    // Columns of Objects: ID, MapID, Name, OType, CTime, Data.
    object.SetID(sql::ColumnId(s, 0));
    object.SetName(sql::ColumnText(s, 2));
    object.SetObjectType(static_cast<dbschema::EMapObjectType>(sqlite3_column_int(s, 3)));
    object.SetTime(sqlite3_column_double(s, 4));
    if (mapId) *mapId = sql::ColumnId(s, 1);
    return dbres::Ok;
}

// The null id is bound as NULL, which equals nothing in SQL, so the answer is NotFound;
// GetObjectInfo refuses it as an invalid argument instead.
DBRes GeneralMapsDataDB::GetObjectW(MapObjectBase& object, const boost::uuids::uuid& id) {
    if (!Connected()) return dbres::NotOpen;
    const char* pieces[] = {"SELECT * FROM", "Objects", "WHERE ID=?1"};
    sql::Statement s;
    DBRes r = PrepareBound(pieces, 3, 64, s);
    if (r != dbres::Ok) return r;
    if (StoreError(sql::BindId(s.s, 1, id)) != SQLITE_OK) return dbres::Failure;
    // SQLITE_DONE at the first step means there is no such row; any other result but SQLITE_ROW is
    // an error. In both cases the caller's object is left as it was.
    const int rc = StoreError(sqlite3_step(s.s));
    if (rc == SQLITE_DONE) return dbres::NotFound;
    if (rc != SQLITE_ROW) return FailureCode();
    return ReadObjectRow(s.s, object, nullptr);
}

DBRes GeneralMapsDataDB::GetObjectInfo(MapObjectBase& object, boost::uuids::uuid* mapId, const boost::uuids::uuid& id) {
    if (!Connected()) return dbres::NotOpen;
    if (id.is_nil()) return dbres::InvalidArgument;
    const char* pieces[] = {"SELECT * FROM", "Objects", "WHERE ID=?1"};
    sql::Statement s;
    DBRes r = PrepareBound(pieces, 3, 64, s);
    if (r != dbres::Ok) return r;
    if (StoreError(sql::BindIdBytes(s.s, 1, id)) != SQLITE_OK) return dbres::Failure;
    const int rc = StoreError(sqlite3_step(s.s));
    if (rc == SQLITE_DONE) return dbres::NotFound;
    if (rc != SQLITE_ROW) return FailureCode();
    return ReadObjectRow(s.s, object, mapId);
}

// GetNextMap takes the step and reads the map, so the statement is handed over unstepped. Through
// the LEFT JOIN an object whose map has no row in Maps still gives a row, filled with NULL; an
// unknown object gives none.
DBRes GeneralMapsDataDB::GetObjectMap(FullMapInfo& map, const boost::uuids::uuid& id) {
    if (!Connected()) return dbres::NotOpen;
    sql::Statement s;
    if (PrepareQuery("SELECT M.* FROM Objects AS O LEFT JOIN Maps AS M ON O.MapID=M.ID WHERE O.ID=?1", &s.s) != dbres::Ok)
        return dbres::Failure;
    if (StoreError(sql::BindId(s.s, 1, id)) != SQLITE_OK) return dbres::Failure;
    return GetNextMap(s.s, map);
}

// Appends to the list, and rows read before an error stay in it. The order is passed by value, so
// setting the default of name ascending does not touch the caller's copy.
DBRes GeneralMapsDataDB::GetObjectsList(dbschema::EMapObjectType type, std::vector<MapObjectBase>& list, DBListSortOrder order) {
    if (!Connected()) return dbres::NotOpen;
    if (order[0] == 0) order.Set(0, dbschema::SortName, dbschema::SortAscending);
    char orderText[64] = {};
    DBRes r = order.GetString(orderText, sizeof orderText);
    if (r != dbres::Ok) return r;
    // The sort order has to be part of the SQL text, since column names cannot be bound. If it is
    // empty, the count of 4 cuts off both ORDER BY and the empty piece.
    const char* pieces[] = {"SELECT ID,Name,CTime FROM", "Objects", "WHERE", "OType=?1", "ORDER BY", orderText};
    sql::Statement s;
    if ((r = PrepareBound(pieces, *orderText ? 6 : 4, 128, s)) != dbres::Ok) return r;
    if (StoreError(sqlite3_bind_int(s.s, 1, type)) != SQLITE_OK) return dbres::Failure;
    // The query does not select OType, because each row has the type asked for; every record
    // starts as a copy of this one. The reference to the new record is used only until the next
    // emplace_back, which may move the vector's elements.
    MapObjectBase typed;
    typed.SetObjectType(type);
    int rc;
    while ((rc = StoreError(sqlite3_step(s.s))) == SQLITE_ROW) {
        MapObjectBase& record = list.emplace_back(typed);
        record.SetID(sql::ColumnId(s.s, 0));
        record.SetName(sql::ColumnText(s.s, 1));
        record.SetTime(sqlite3_column_double(s.s, 2));
    }
    // A list cut short by a failed step must not pass for the whole list.
    return rc == SQLITE_DONE ? dbres::Ok : FailureCode();
}

// DISTINCT gives a map's name once, however many objects of the type it holds. Objects whose map
// has no row in Maps yield a NULL name, which is added as an empty text.
DBRes GeneralMapsDataDB::GetMapsListForObjectType(std::vector<std::u16string>& names, dbschema::EMapObjectType type) {
    if (!Connected()) return dbres::NotOpen;
    sql::Statement s;
    if (PrepareQuery("select distinct m.Name from Objects as o left join Maps as m on o.MapID = m.ID where o.OType=?1", &s.s) !=
        dbres::Ok)
        return dbres::Failure;
    if (StoreError(sqlite3_bind_int(s.s, 1, type)) != SQLITE_OK) return dbres::Failure;
    int rc;
    while ((rc = StoreError(sqlite3_step(s.s))) == SQLITE_ROW) names.push_back(sql::ColumnText(s.s, 0));
    return rc == SQLITE_DONE ? dbres::Ok : FailureCode();
}

// A map counts as modified when the time of one of its objects lies in the span; the map's own
// times are only read out. ID, Name, CTime and ATime are filled, the other fields keep their
// defaults.
DBRes GeneralMapsDataDB::GetModifiedMaps(std::vector<FullMapInfo>& maps, double from, double to) const {
    if (!Connected()) return dbres::NotOpen;
    // Preparing needs a non-const object, though the query itself only reads.
    auto* self = const_cast<GeneralMapsDataDB*>(this);
    sql::Statement s;
    if (self->PrepareQuery("SELECT m.ID,m.Name,m.CTime,m.ATime FROM Objects AS o LEFT JOIN Maps AS m ON "
                           "o.MapID=m.ID WHERE o.CTime>=?1 AND o.CTime<?2 ORDER BY m.Name",
                           &s.s) != dbres::Ok)
        return dbres::Failure;
    int rc = sqlite3_bind_double(s.s, 1, from);
    if (rc == SQLITE_OK) rc = sqlite3_bind_double(s.s, 2, to);
    if (StoreError(rc) != SQLITE_OK) return dbres::Failure;
    // The join gives one row per object, sorted by the unique map name, so rows of one map are
    // adjacent and comparing with the previous id is enough: A, A, B gives A, B. Objects without a
    // map row read as the null id, sort first and equal this initial value, so they are skipped.
    boost::uuids::uuid last{};
    while ((rc = StoreError(sqlite3_step(s.s))) == SQLITE_ROW) {
        const auto id = sql::ColumnId(s.s, 0);
        if (id == last) continue;
        last = id;
        FullMapInfo map;
        map.ID = id;
        map.Name = sql::ColumnText(s.s, 1);
        map.CTime = sqlite3_column_double(s.s, 2);
        map.ATime = sqlite3_column_double(s.s, 3);
        maps.push_back(std::move(map));
    }
    return rc == SQLITE_DONE ? dbres::Ok : FailureCode();
}

// With from 10 and to 20 an object at 10 counts and one at 20 does not; equal bounds therefore
// find nothing. A single step is enough, since the first row already answers the question.
DBRes GeneralMapsDataDB::CheckObjectsByDate(double from, double to) const {
    if (!Connected()) return dbres::NotOpen;
    auto* self = const_cast<GeneralMapsDataDB*>(this);
    sql::Statement s;
    if (self->PrepareQuery("SELECT ID FROM Objects WHERE CTime>=?1 AND CTime<?2", &s.s) != dbres::Ok) return dbres::Failure;
    int rc = sqlite3_bind_double(s.s, 1, from);
    if (rc == SQLITE_OK) rc = sqlite3_bind_double(s.s, 2, to);
    if (StoreError(rc) != SQLITE_OK) return dbres::Failure;
    rc = StoreError(sqlite3_step(s.s));
    if (rc == SQLITE_ROW) return 15;
    if (rc == SQLITE_DONE) return 16;
    return dbres::Failure;
}

}  // namespace q7kdatabase
