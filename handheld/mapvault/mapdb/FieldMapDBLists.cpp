// Which objects a map holds: light lists by type or by filter, listed
// shapes with their coordinates, deletion of all objects of some types, the
// emptying of every object table, and name counts.
#include "mapdb/FieldMapDB.h"
#include "mapdb/NameOrder.h"

#include "base/BoundedText.h"
#include "records/ObjectTypes.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace q7kdatabase {

using sql::Arg;

namespace {

namespace ListFlags {
constexpr uint8_t ByOType = 2;  // rows of the type are picked by their OType column
constexpr uint8_t OnLayer = 8;  // objects of the type lie on a layer
}  // namespace ListFlags

// Indexed by type number, each entry being a sum of ListFlags: 10 is 2 + 8, both flags, as for
// type 1. Types 8 to 11 and 31 have just ByOType, and type 18 just OnLayer. A number outside the
// table gives 0, so neither flag holds for it. A new type needs its entry at its own position.
uint8_t ListFlagsOf(int type) {
    static const uint8_t flags[kObjectTypeCount] = {
        0, 10, 0, 0, 0, 10, 10, 0, 2, 2, 2, 2, 0, 0, 0, 10, 0, 0, 8, 10, 10, 0, 10, 10, 10, 10, 10, 10, 10, 10, 10, 2, 0,
    };
    return type >= 0 && type < kObjectTypeCount ? flags[type] : 0;
}

bool IsTable(const char* table, const char* name) { return std::strcmp(table, name) == 0; }

// The result points into the caller's array and is null when the id is not there, so callers here
// use it as a yes or no.
const boost::uuids::uuid* FindId(const boost::uuids::uuid* ids, int count, const boost::uuids::uuid& id) {
    for (int i = 0; i < count; ++i)
        if (ids[i] == id) return &ids[i];
    return nullptr;
}

}  // namespace

// Builds the SELECT text for one type and binds it, leaving the stepping to the caller, who holds
// the statement through the shared pointer. Columns 0 to 2 are ID, Name and CTime. The two shared
// tables add OType as column 3 and, when layers are given, the layer as column 4. GetObjectsList
// reads by these positions, so both must change together.
DBRes FieldMapDB::PrepareObjectsList(dbschema::EMapObjectType type, const boost::uuids::uuid* geodeticType,
                                     const boost::uuids::uuid* layers, DBListSortOrder order,
                                     std::shared_ptr<sqlite3_stmt>& statement) {
    if (type < 0 || type > 32) return dbres::InvalidArgument;
    const char* table = FieldMapDBTables::ObjectTable(type);
    if (!table || !*table) return dbres::InvalidArgument;
    const bool objects = IsTable(table, "GeometryObjects");
    const bool resources = IsTable(table, "Resources");
    // Without this flag the text has no WHERE at all: the whole table is listed, and geodeticType
    // has no effect.
    const bool byType = ListFlagsOf(type) & ListFlags::ByOType;
    std::string text = "SELECT o.ID,o.Name,o.CTime";
    if (objects || resources) {
        text += ",o.OType";
        if (layers) text += objects ? ",o.Layer" : ",p.Layer";
    }
    text += std::string(" FROM ") + table + " AS o";
    // A resource has no layer or geodetic type of its own here, so both come from the owning
    // object. The LEFT JOIN keeps resources without an owner; their layer is then NULL, and a
    // geodetic type condition drops them because NULL equals nothing.
    if (resources && (geodeticType || layers)) text += " LEFT JOIN GeometryObjects AS p ON o.ObjID=p.ID";
    if (byType) {
        text += " WHERE o.OType=?1";
        if (geodeticType && objects) text += " AND o.GeodeticType=?2";
        if (geodeticType && resources) text += " AND p.GeodeticType=?2";
    }
    int field = 0, direction = 1;
    // The first sort key alone is used. Field 1 sorts by name and field 2 by time; with another
    // value the rows come in whatever order SQLite yields. Direction -1 adds DESC, but not without
    // an ORDER BY before it.
    order.Get(0, field, direction);
    if (field == 1) text += " ORDER BY o.Name";
    if (field == 2) text += " ORDER BY o.CTime";
    if ((field == 1 || field == 2) && direction == -1) text += " DESC";
    statement = PrepareStatementPtr(text.c_str(), -1);
    if (!statement) return dbres::Failure;
    sqlite3_stmt* s = statement.get();
    if (byType) {
        int rc = sqlite3_bind_int(s, 1, type);
        // The condition must match the one that put ?2 into the text, as SQLite refuses to bind a
        // parameter number the statement does not have.
        if (rc == SQLITE_OK && geodeticType && (objects || resources)) rc = sql::BindId(s, 2, *geodeticType);
        if (StoreError(rc) != SQLITE_OK) return dbres::Failure;
    }
    return dbres::Ok;
}

// Appends to the list without clearing it, which DeleteObjects relies on when it gathers several
// layers one call at a time. Rows read before a failing step stay in the list.
DBRes FieldMapDB::GetObjectsList(dbschema::EMapObjectType type, std::vector<MapObjectBase>& list,
                                 const boost::uuids::uuid* geodeticType, const boost::uuids::uuid* layers, int layerCount,
                                 DBListSortOrder order) {
    // A count below 1 means no layer filter, not an empty result: objects of all layers are then
    // listed.
    if (layerCount < 1) layers = nullptr;
    std::shared_ptr<sqlite3_stmt> statement;
    const DBRes prepared = PrepareObjectsList(type, geodeticType, layers, order, statement);
    if (prepared != dbres::Ok) return prepared;
    sqlite3_stmt* s = statement.get();
    // Each row's record is made in the list from a nameless one of the type
    // and given the name read, not copied in with it.
    MapObjectBase typed;
    typed.SetObjectType(type);
    int rc;
    while ((rc = StoreError(sqlite3_step(s))) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(s);
        // Layers are matched here, row by row, and not in the SQL. The fifth column exists just
        // for the two shared tables, so rows of other tables pass whatever layers were asked for.
        if (layers && columns >= 5 && !FindId(layers, layerCount, sql::ColumnId(s, 4))) continue;
        MapObjectBase& record = list.emplace_back(typed);
        record.SetID(sql::ColumnId(s, 0));
        record.SetName(sql::ColumnText(s, 1));
        record.SetTime(sqlite3_column_double(s, 2));
        if (columns > 3) {
            // The stored type replaces the requested one, and a number outside 1 to 32 is turned
            // into 0: a stored 40 gives 0, a stored 5 stays 5. Rows of tables without OType keep
            // the requested type.
            const int stored = sqlite3_column_int(s, 3);
            record.SetObjectType(static_cast<dbschema::EMapObjectType>(stored >= 1 && stored <= 32 ? stored : 0));
        }
    }
    return rc == SQLITE_DONE ? dbres::Ok : FailureCode();
}

// Hands each row to the callback while the statement stands on it, so the callback must read its
// columns before returning and must not step or reset it. The first result other than Ok ends the
// listing and is returned. No layer column is present, since no layers are passed on.
DBRes FieldMapDB::ListObjectRows(dbschema::EMapObjectType type, const std::function<DBRes(sqlite3_stmt*)>& row) {
    std::shared_ptr<sqlite3_stmt> statement;
    const DBRes prepared = PrepareObjectsList(type, nullptr, nullptr, DBListSortOrder(), statement);
    if (prepared != dbres::Ok) return prepared;
    sqlite3_stmt* s = statement.get();
    int rc;
    while ((rc = StoreError(sqlite3_step(s))) == SQLITE_ROW)
        if (const DBRes r = row(s); r != dbres::Ok) return r;
    return rc == SQLITE_DONE ? dbres::Ok : FailureCode();
}

DBRes FieldMapDB::GetObjectsList(int type, std::vector<MapObjectBase>& list, const boost::uuids::uuid* geodeticType,
                                 const boost::uuids::uuid* layers, int layerCount, DBListSortOrder order) {
    // Type 0 is refused here with InvalidValue, whereas the overload taking the enum lets it
    // through to the table lookup.
    if (type < 1 || type > 32) return dbres::InvalidValue;
    return GetObjectsList(static_cast<dbschema::EMapObjectType>(type), list, geodeticType, layers, layerCount, order);
}

DBRes FieldMapDB::GetObjectsList(dbschema::EMapObjectType type, std::vector<MapObjectBase>& list,
                                 const boost::uuids::uuid* geodeticType, std::vector<boost::uuids::uuid> layers,
                                 DBListSortOrder order) {
    // An empty vector becomes a null pointer and so lists objects on all layers.
    return GetObjectsList(type, list, geodeticType, layers.empty() ? nullptr : layers.data(), static_cast<int>(layers.size()),
                          order);
}

// Turns the filter into a ready main statement and, when a survey filter is set, a second one that
// KeepFilteredRow runs for each row. The columns text must start with SELECT and name its table as
// o. When empty comes back true, neither statement has been prepared, so callers must test it
// before stepping.
DBRes FieldMapDB::PrepareFilteredList(KQVObjectsFilter& filter, const char* columns, sql::Statement& main, sql::Statement& survey,
                                      bool& empty) {
    empty = false;
    bool join = false;
    if (filter.GetCurMap()) {
        // A layer value of 0 on the current map can match nothing, so the call succeeds without a
        // query. The value 1023 needs no join to Layers; other values do.
        if (filter.GetLayers() == 0) {
            empty = true;
            return dbres::Ok;
        }
        join = filter.GetLayers() != 1023;
    }
    std::string text = std::string(columns) + " FROM GeometryObjects AS o ";
    if (join) text += "LEFT JOIN Layers AS l ON o.Layer=l.ID";
    auto& properties = filter.GetPropertyFilters();
    for (size_t i = 0; i < properties.size(); ++i) {
        // Alias and index have to be set before the join text is asked for. The index is the
        // filter's place in the list, so two filters set up here get different numbers, such as 0
        // and 1.
        if (!properties[i].JoinReady()) {
            properties[i].SetObjectAlias("o");
            properties[i].SetIndex(static_cast<int>(i));
        }
        const char* joinText = nullptr;
        if (properties[i].GetJoinString(&joinText) == dbres::Ok && joinText) {
            text += ' ';
            text += joinText;
        }
    }
    const char* condition = nullptr;
    DBRes r = filter.GetFilterString(&condition);
    if (r != dbres::Ok) return r;
    // An empty condition would leave a bare WHERE, which SQLite cannot parse. The condition is
    // appended straight after that word, so it must bring its own leading space or bracket.
    if (!condition || !*condition) return dbres::Failure;
    text += " WHERE";
    text += condition;
    if (filter.GetSorting() == dbschema::SortName) text += " ORDER BY o.Name";
    if (filter.GetSorting() == dbschema::SortCTime) text += " ORDER BY o.CTime";
    if (filter.GetSurveyFilter() != SurveyNone) {
        const char* pieces[] = {"SELECT * FROM", "Coords", "WHERE GeomObjID=?1", "AND", "CoordsType=?2"};
        if ((r = PrepareQuery(pieces, 5, &survey.s)) != dbres::Ok) return r;
        // Bound once for all rows: sqlite3_reset keeps bindings, so KeepFilteredRow has to set
        // just ?1, the object's id.
        if (StoreError(sqlite3_bind_int(survey.s, 2, 2)) != SQLITE_OK) return dbres::Failure;
    }
    if (PrepareQuery(text.c_str(), &main.s) != dbres::Ok) return dbres::Failure;
    return filter.SetQueryParams(main.s);
}

// Makes the checks that are not in the main SQL. The row must have the ID in column 0 and the
// geodetic type in column 3. Ok keeps the row and NotFound drops it; a binding failure goes into
// result, unless an earlier one is already there, so the caller can carry on with the next row.
DBRes FieldMapDB::KeepFilteredRow(KQVObjectsFilter& filter, sqlite3_stmt* row, sqlite3_stmt* survey, DBRes& result) {
    const auto& wanted = filter.GetGeodeticType();
    if (!wanted.is_nil()) {
        const bool same = sql::ColumnId(row, 3) == wanted;
        // With KeepAllOthers a row of the wanted geodetic type is dropped; with other settings a
        // row is dropped when its type differs. A nil wanted type skips the test.
        if (filter.GetGeodeticTypeFiltering() == KeepAllOthers ? same : !same) return dbres::NotFound;
    }
    if (!survey) return dbres::Ok;
    // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset for
    // the previous row comes first.
    sqlite3_reset(survey);
    if (StoreError(sql::BindId(survey, 1, sql::ColumnId(row, 0))) != SQLITE_OK) {
        if (result == dbres::Ok) result = dbres::Failure;
        return dbres::NotFound;
    }
    // One step answers the question: a row means the object has coordinates of type 2, DONE means
    // it has none.
    const int rc = StoreError(sqlite3_step(survey));
    if (filter.GetSurveyFilter() == SurveyOnlyWithType2 && rc == SQLITE_DONE) return dbres::NotFound;
    if (filter.GetSurveyFilter() == SurveyOnlyWithoutType2 && rc == SQLITE_ROW) return dbres::NotFound;
    return dbres::Ok;
}

DBRes FieldMapDB::GetObjectsList(KQVObjectsFilter& filter, std::vector<MapObjectBase>& list) {
    const char* table = FieldMapDBTables::ObjectTable(filter.GetObjectType());
    // For types kept outside GeometryObjects just the type and sorting of the filter count; its
    // other conditions are not consulted. Sort values 1 and 2 lead to an ORDER BY in
    // PrepareObjectsList, and direction 1 is ascending.
    if (!table || !IsTable(table, "GeometryObjects")) {
        DBListSortOrder order;
        if (filter.GetSorting() <= 3) order.Set(0, filter.GetSorting(), 1);
        return GetObjectsList(filter.GetObjectType(), list, nullptr, nullptr, 0, order);
    }
    sql::Statement main, survey;
    bool empty = false;
    DBRes r = PrepareFilteredList(filter, "SELECT o.ID,o.Name,o.CTime,o.GeodeticType", main, survey, empty);
    if (r != dbres::Ok || empty) return r;
    MapObjectBase typed;
    // OType is not among the selected columns, so records take their type from the filter.
    typed.SetObjectType(filter.GetObjectType());
    int rc;
    while ((rc = StoreError(sqlite3_step(main.s))) == SQLITE_ROW) {
        if (KeepFilteredRow(filter, main.s, survey.s, r) != dbres::Ok) continue;
        MapObjectBase& record = list.emplace_back(typed);
        record.SetID(sql::ColumnId(main.s, 0));
        record.SetName(sql::ColumnText(main.s, 1));
        record.SetTime(sqlite3_column_double(main.s, 2));
    }
    if (rc != SQLITE_DONE && r == dbres::Ok) r = FailureCode();
    // Sorts the whole list again in memory, so entries the caller had put there before the call
    // are moved among the new ones.
    if (filter.GetSorting() == dbschema::SortName && !list.empty()) SortByName(list);
    return r;
}

// Works in two passes: the shapes are read and filtered first, then, if the filter asks for it,
// the coordinates are fetched with one query per shape of type 1. Entries already in the list take
// part in the sorting and in the second pass.
DBRes FieldMapDB::GetShapesList(KQVObjectsFilter& filter, std::vector<ListedShape>& list) {
    const char* table = FieldMapDBTables::ObjectTable(filter.GetObjectType());
    if (!table || !IsTable(table, "GeometryObjects")) return dbres::InvalidArgument;
    DBRes r = dbres::Ok;
    {
        sql::Statement main, survey;
        bool empty = false;
        // KeepFilteredRow depends on the positions of the ID and the geodetic type, so further
        // columns belong at the end, as Flags does.
        r = PrepareFilteredList(filter, "SELECT o.ID,o.Name,o.CTime,o.GeodeticType,o.Flags", main, survey, empty);
        if (r != dbres::Ok || empty) return r;
        int rc;
        while ((rc = StoreError(sqlite3_step(main.s))) == SQLITE_ROW) {
            ListedShape shape;
            shape.SetObjectType(filter.GetObjectType());
            shape.SetGeodeticType(sql::ColumnId(main.s, 3));
            if (KeepFilteredRow(filter, main.s, survey.s, r) != dbres::Ok) continue;
            shape.SetID(sql::ColumnId(main.s, 0));
            shape.SetName(sql::ColumnText(main.s, 1));
            shape.SetTime(sqlite3_column_double(main.s, 2));
            shape.SetFlags(sqlite3_column_int(main.s, 4));
            list.push_back(std::move(shape));
        }
        if (rc != SQLITE_DONE && r == dbres::Ok) r = FailureCode();
    }
    if (filter.GetSorting() == dbschema::SortName && !list.empty()) SortByName(list);
    if (!filter.GetLoadCoords()) return r;
    const char* pieces[] = {"SELECT * FROM", "Coords", "WHERE GeomObjID=?1"};
    sql::Statement s;
    const DBRes prepared = PrepareQuery(pieces, 3, &s.s);
    if (prepared != dbres::Ok) return prepared;
    for (auto& shape : list) {
        if (shape.GetObjectType() != 1) continue;
        sqlite3_reset(s.s);
        if (StoreError(sql::BindId(s.s, 1, shape.GetID())) != SQLITE_OK) {
            // A failing shape does not stop the others; it stays in the list without coordinates
            // and the failure is returned at the end.
            r = dbres::Failure;
            continue;
        }
        int rc;
        while ((rc = StoreError(sqlite3_step(s.s))) == SQLITE_ROW) {
            // Columns of Coords by position: the stored column order is fixed.
            CoordsAndType c;
            c.CoordsType = sqlite3_column_int(s.s, 10);
            c.CoordSysID = sql::ColumnId(s.s, 11);
            c.DataType = sqlite3_column_int(s.s, 12);
            c.R1 = sqlite3_column_double(s.s, 13);
            c.R2 = sqlite3_column_double(s.s, 14);
            c.R3 = sqlite3_column_double(s.s, 15);
            c.ReferenceTime = sqlite3_column_double(s.s, 39);
            c.CoordinateSource = sqlite3_column_int(s.s, 40);
            c.RefStationType = sqlite3_column_int(s.s, 41);
            shape.AddCoords(c);
        }
        if (rc != SQLITE_DONE) r = FailureCode();
    }
    return r;
}

// Deletes object by object so that one failure does not undo the rest. A result other than Ok can
// therefore mean that most objects are gone: it is the first failure met, and ids of objects that
// could not be deleted one by one are added to failed. Null types means the built-in list, null
// layers means no restriction.
DBRes FieldMapDB::DeleteObjects(const dbschema::EMapObjectType* types, int typeCount, const boost::uuids::uuid* layers,
                                int layerCount, bool inTransaction, bool deletePointMembers, bool leaveSets,
                                std::vector<boost::uuids::uuid>* failed) {
    if (!Connected()) return dbres::NotOpen;
    // An empty layer list is refused because GetObjectsList would read it as no filter, and
    // objects on all layers would be deleted.
    if (layers && layerCount < 1) return dbres::InvalidArgument;
    if (!layers) layerCount = 0;
    if (types && typeCount < 1) return dbres::InvalidArgument;
    static const dbschema::EMapObjectType kAllTypes[] = {
        static_cast<dbschema::EMapObjectType>(1),  static_cast<dbschema::EMapObjectType>(5),
        static_cast<dbschema::EMapObjectType>(6),  static_cast<dbschema::EMapObjectType>(7),
        static_cast<dbschema::EMapObjectType>(8),  static_cast<dbschema::EMapObjectType>(9),
        static_cast<dbschema::EMapObjectType>(10), static_cast<dbschema::EMapObjectType>(11),
        static_cast<dbschema::EMapObjectType>(15), static_cast<dbschema::EMapObjectType>(16),
        static_cast<dbschema::EMapObjectType>(20), static_cast<dbschema::EMapObjectType>(22),
        static_cast<dbschema::EMapObjectType>(23), static_cast<dbschema::EMapObjectType>(24),
        static_cast<dbschema::EMapObjectType>(25), static_cast<dbschema::EMapObjectType>(26),
        static_cast<dbschema::EMapObjectType>(27), static_cast<dbschema::EMapObjectType>(28),
        static_cast<dbschema::EMapObjectType>(29), static_cast<dbschema::EMapObjectType>(30),
        static_cast<dbschema::EMapObjectType>(31)};
    if (!types) {
        types = kAllTypes;
        // Must equal the length of kAllTypes. Types 18 and 19 are not in that list although they
        // are flagged as lying on layers, so they are deleted just when the caller names them.
        typeCount = 21;
    }
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return EndTransaction(true, r);
    // The raised depth covers the whole run. The old value decides at the end whether the events
    // go to the handler, at 0, or back to pendingEvents_ for an enclosing operation.
    const int outerDepth = eventDepth_++;
    std::vector<std::function<void(IMapsEventsHandler&)>> kept;
    DBRes firstFailure = dbres::Ok;
    // Each object goes in a savepoint of its own: one that cannot be
    // deleted leaves nothing half-deleted, and is reported.
    auto deleteOne = [&](const boost::uuids::uuid& id, dbschema::EMapObjectType type) {
        DBRes one = BeginUnit("DeleteInList");
        // DeleteObject runs first, as an argument, and its result tells EndUnit how the savepoint
        // ended. It gets false for inTransaction because the savepoint already encloses it.
        if (one == dbres::Ok) one = EndUnit("DeleteInList", DeleteObject(id, type, false, deletePointMembers, leaveSets));
        if (one == dbres::Ok) {
            for (auto& e : pendingEvents_) kept.push_back(std::move(e));
        } else {
            if (failed) failed->push_back(id);
            if (firstFailure == dbres::Ok) firstFailure = one;
        }
        // Drops the events of an object that was not deleted, and the emptied entries left behind
        // by the moves, before the next object adds its own.
        pendingEvents_.clear();
    };
    std::vector<MapObjectBase> objects;
    for (int t = 0; t < typeCount; ++t) {
        const dbschema::EMapObjectType type = types[t];
        objects.clear();
        const bool resourceType = FieldMapDBTables::IsResourceType(type);
        if (resourceType && !layers) {
            // Without layers, resources of a type go in one call, so a failure here is returned
            // but adds no ids to failed.
            const DBRes one = DeleteResources(type, nullptr, false);
            if (one == dbres::Ok) {
                for (auto& e : pendingEvents_) kept.push_back(std::move(e));
            } else if (firstFailure == dbres::Ok) {
                firstFailure = one;
            }
            pendingEvents_.clear();
            continue;
        }
        // Given layers, a type that is not a resource needs the OnLayer flag: flags 10 go on,
        // flags 2 are skipped. Without this, GetObjectsList could return rows it had not matched
        // against a layer.
        if (!resourceType && layers && !(ListFlagsOf(type) & ListFlags::OnLayer)) continue;
        DBRes listed = dbres::Ok;
        if (!layers) listed = GetObjectsList(type, objects, nullptr, nullptr, 0, DBListSortOrder());
        // Resources of these layers are those whose owners lie on them.
        for (int l = 0; l < layerCount && listed == dbres::Ok; ++l)
            listed = GetObjectsList(type, objects, nullptr, &layers[l], 1, DBListSortOrder());
        // A failed listing ends the search of further layers for this type, but objects already
        // found are still deleted.
        if (listed != dbres::Ok && firstFailure == dbres::Ok) firstFailure = listed;
        for (const auto& object : objects) deleteOne(object.GetID(), type);
    }
    --eventDepth_;
    if (inTransaction) {
        if ((r = CommitTransaction()) != dbres::Ok) {
            // Returning here leaves out the file deletions and the events, so nobody is told of
            // deletions that were rolled back.
            RollbackTransaction();
            return r;
        }
    }
    FlushFileDeletions();
    for (auto& e : kept) {
        if (outerDepth > 0)
            pendingEvents_.push_back(std::move(e));
        else if (handler_)
            e(*handler_);
    }
    return firstFailure;
}

DBRes FieldMapDB::TruncateObjectTables() {
    if (!Connected()) return dbres::NotOpen;
    std::set<std::pair<int, std::u16string>> files;
    DBRes r = TruncateUnit(files);
    if (r != dbres::Ok) return r;
    // Files are queued after the unit has succeeded, because a removed file cannot be brought back
    // by a rollback. The set holds each place and path once, even if several resources share it.
    for (const auto& [place, path] : files) QueueFileDeletion(place, path);
    FlushFileDeletions();
    return dbres::Ok;
}

DBRes FieldMapDB::TruncateUnit(std::set<std::pair<int, std::u16string>>& files) {
    // Stands before BeginUnit because SQLite ignores a change of foreign key enforcement while a
    // transaction or savepoint is open. Declared first, it is also destroyed last, after EndUnit
    // has run.
    const ForeignKeysOffGuard keysOff(this);
    DBRes r = BeginUnit("Truncate");
    if (r != dbres::Ok) return r;
    {
        sql::Statement s;
        r = PrepareQuery("SELECT StorePlace, Path FROM Resources", &s.s);
        int rc = SQLITE_DONE;
        while (r == dbres::Ok && (rc = StoreError(sqlite3_step(s.s))) == SQLITE_ROW)
            files.emplace(sqlite3_column_int(s.s, 0), sql::ColumnText(s.s, 1));
        // The paths must be complete before Resources is emptied, since they cannot be read
        // afterwards; a read error therefore skips the deletes below.
        if (r == dbres::Ok && rc != SQLITE_DONE) r = FailureCode();
    }
    // The children go with their objects: no attribute or spectrum row may
    // be left without its owner.
    for (const char* table : {"SpectrumTestMeasData", "SpectrumTestMeas", "SpectrumTests", "GeomObjectAttributes", "Coords",
                              "GeomObjectInfo", "Resources", "GeometryObjects", "ObjectSets"}) {
        // Leaves the loop and not the method, so that EndUnit still closes the savepoint with the
        // failure.
        if (r != dbres::Ok) break;
        const std::string text = std::string("DELETE FROM ") + table;
        auto statement = PrepareStatementPtr(text.c_str(), -1);
        if (!statement || StoreError(sqlite3_step(statement.get())) != SQLITE_DONE) r = dbres::Failure;
    }
    return EndUnit("Truncate", r);
}

// Counts the name across all object types in GeometryObjects, where CheckObjectName looks at one
// type. A null name is counted as the empty name.
DBRes FieldMapDB::CheckGeomObjectName(const char16_t* name, unsigned* count) {
    if (!count) return dbres::Failure;
    *count = 0;
    if (!Connected()) return dbres::NotOpen;
    const std::u16string text = name ? name : u"";
    sql::Statement s;
    if (PrepareQuery("SELECT COUNT(*) FROM GeometryObjects WHERE Name=?1", &s.s) != dbres::Ok) return dbres::Failure;
    if (StoreError(sql::BindText(s.s, 1, text)) != SQLITE_OK) return dbres::Failure;
    if (StoreError(sqlite3_step(s.s)) == SQLITE_ROW) *count = static_cast<unsigned>(sqlite3_column_int64(s.s, 0));
    return dbres::Ok;
}

DBRes FieldMapDB::GetTotalShapesCount(unsigned* count) const {
    if (!count) return dbres::InvalidArgument;
    return QueryRowCount("GeometryObjects", count);
}

}  // namespace q7kdatabase
