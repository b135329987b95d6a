// Coordinates of a map's shapes (table Coords).
#include "mapdb/FieldMapDB.h"

#include "base/SqlBind.h"

#include <sqlbridge/CacheSize.h>

#include <algorithm>
#include <string>

namespace q7kdatabase {

namespace {

// A page cache of room for `rows` coordinate rows with their index entries
// (about 256 bytes each, at most 512 MiB) in KiB; short lists (0) keep the
// connection's own cache.
long long CacheKiBForRows(size_t rows) {
    // Lists under 20,000 rows give 0. From there the size grows by a quarter KiB a row: 20,000
    // rows give 5,000 KiB, and from 2,097,152 rows on the result stays at the cap of 524,288 KiB.
    constexpr size_t kBytesPerRow = 256, kLargest = size_t{512} << 20, kFrom = 20000;
    return rows < kFrom ? 0 : static_cast<long long>(std::min(rows * kBytesPerRow, kLargest) / 1024);
}

}  // namespace

// A nil id reads the whole table whatever byShape says; otherwise byShape chooses between a
// shape's rows in time order and the one row of that id. The caller gets the statement only after
// a first row was read and then has to finalize it; on every failure *statement is null. Pass a
// null statement when one row is enough, as CreateCoords does.
DBRes FieldMapDB::GetFirstCoords(Coords& record, sqlite3_stmt** statement, const boost::uuids::uuid& id, bool byShape) {
    if (statement) *statement = nullptr;
    const char* byShapePieces[] = {"SELECT * FROM", "Coords", "WHERE GeomObjID=?1", "ORDER BY", "CTime"};
    const char* byIdPieces[] = {"SELECT * FROM", "Coords", "WHERE ID=?1"};
    const bool all = id.is_nil();
    sql::Statement s;
    // With only two pieces the WHERE is cut off, so that text has no parameter and the bind below
    // must be skipped for it.
    DBRes r = all       ? PrepareQuery(byIdPieces, 2, &s.s)
              : byShape ? PrepareQuery(byShapePieces, 5, &s.s)
                        : PrepareQuery(byIdPieces, 3, &s.s);
    if (r != dbres::Ok) return r;
    if (!all && StoreError(sql::BindId(s.s, 1, id)) != SQLITE_OK) return dbres::Failure;
    if ((r = GetNextCoords(record, s.s)) != dbres::Ok) return r;
    if (statement) std::swap(*statement, s.s);
    return dbres::Ok;
}

// NotFound means the rows have run out, not that something failed; callers that loop have to tell
// it from the other codes.
DBRes FieldMapDB::GetNextCoords(Coords& record, sqlite3_stmt* statement) {
    if (!statement) return dbres::InvalidArgument;
    const int rc = StoreError(sqlite3_step(statement));
    if (rc == SQLITE_DONE) return dbres::NotFound;
    if (rc != SQLITE_ROW) return FailureCode();
    return record.LoadFromDB(statement);
}

DBRes FieldMapDB::GetFirstCoords(Coords& record, QueryObject& object, const boost::uuids::uuid& shapeId) {
    // The old query goes first and the pointer is cleared at once, so a failed read leaves the
    // object without a handle rather than with a deleted one.
    delete object.handle;
    object.handle = nullptr;
    sqlite3_stmt* s = nullptr;
    const DBRes r = GetFirstCoords(record, &s, shapeId, true);
    if (r != dbres::Ok) return r;
    auto* handle = new FMDBCoordsQueryHanle();
    handle->Attach(s);
    object.handle = handle;
    return dbres::Ok;
}

DBRes FieldMapDB::GetNextCoords(Coords& record, QueryObject& object) {
    // The kind is checked so that a handle made for another query is refused instead of having its
    // rows read as coordinates.
    if (!object.handle || object.handle->GetKind() != FMDBCoordsQueryHanle::Kind) return dbres::InvalidArgument;
    return GetNextCoords(record, object.handle->GetStatement());
}

// Rows are appended and the list is not cleared, so after an error part-way the rows read until
// then remain in it. Only the rows of a single shape come in time order; the whole table is read
// in whatever order SQLite yields.
DBRes FieldMapDB::ReadCoordsList(std::vector<Coords>* list, const boost::uuids::uuid& shapeId) {
    if (!list) return dbres::InvalidArgument;
    sql::Statement s;
    const bool all = shapeId.is_nil();
    DBRes r = PrepareCached(all ? "SELECT * FROM Coords" : "SELECT * FROM Coords WHERE GeomObjID=?1 ORDER BY CTime", s);
    if (r != dbres::Ok) return r;
    if (!all && StoreError(sql::BindId(s.s, 1, shapeId)) != SQLITE_OK) return dbres::Failure;
    // Each row is read over the record moved into the list before: every
    // column is set again, so nothing of the row before stays.
    Coords record;
    while ((r = GetNextCoords(record, s.s)) == dbres::Ok) list->push_back(std::move(record));
    // NotFound is the normal end of the loop, also on the very first step: a shape without
    // coordinates gives Ok and leaves the list as it was.
    return r == dbres::NotFound ? dbres::Ok : r;
}

DBRes FieldMapDB::GetCoordsList(std::vector<Coords>* list, const boost::uuids::uuid& shapeId) {
    // Nil means every row to ReadCoordsList, so an unset shape id is refused here rather than
    // reading the whole table.
    if (shapeId.is_nil()) return dbres::InvalidArgument;
    return ReadCoordsList(list, shapeId);
}

DBRes FieldMapDB::GetCoordsList(std::vector<Coords>* list) { return ReadCoordsList(list, {}); }

// Writes one record and, if that worked, hands over the prepared insert for further calls of
// AddNextCoords; the caller then owns it.
DBRes FieldMapDB::AddFirstCoords(Coords& record, sqlite3_stmt** statement, bool replace) {
    if (statement) *statement = nullptr;
    sql::Statement s;
    DBRes r = CreateInsertQuery(&s.s, "Coords", Coords::kColumns, replace ? Replace : Insert);
    if (r != dbres::Ok) return r;
    if ((r = AddNextCoords(record, s.s)) != dbres::Ok) return r;
    if (statement) std::swap(*statement, s.s);
    return dbres::Ok;
}

// Fills in what the record lacks, in the caller's own object: an id if it has none and a time if
// that is 0. Both stay in the record even when the write fails. The shape id is never made up, so
// it has to be set beforehand.
DBRes FieldMapDB::AddNextCoords(Coords& record, sqlite3_stmt* statement) {
    if (!statement) return 33;
    if (record.GetGeomID().is_nil()) return dbres::InvalidArgument;
    if (!record.GetID().IsSet()) record.GenerateID();
    if (record.GetTime() == 0.0) {
        // Records of one moment keep their order when read back by CTime.
        double now = GetCurrentDBTime();
        // If the clock has not moved past the last time used, the record is put one
        // MapObjectTime_MS after it. Three undated records written on one clock reading t, with an
        // earlier last time, get t, t plus one step and t plus two steps.
        if (now <= lastCoordsTime_) now = lastCoordsTime_ + MapObjectTime_MS;
        record.SetTime(now);
    }
    // Times given by the caller count as well: after a record dated ahead of the clock, the next
    // undated one follows it.
    lastCoordsTime_ = record.GetTime();
    int rc = SQLITE_OK;
    const DBRes r = record.SaveToDB(statement, &rc);
    StoreError(rc);
    if (r != dbres::Ok) return r == dbres::Failure ? FailureCode() : r;
    return dbres::Ok;
}

// With a shapeId every record is moved to that shape first; without one each keeps its own, and
// the first record with none stops the list with InvalidArgument. The records are changed in
// place, and those changes are not taken back when the write fails.
DBRes FieldMapDB::WriteCoordsList(std::vector<Coords>& list, const boost::uuids::uuid* shapeId, bool replace,
                                  bool inTransaction) {
    // Returning here keeps an empty list from opening a transaction.
    if (list.empty()) return dbres::Ok;
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    // Rows are keyed by random ids: once that key's index outgrows the page
    // cache every insert lands on a page spilled to disk, and a long line
    // costs more per vertex than a short one. The cache grows with the list
    // for the write (SQLite allocates it only as pages are used).
    const sqlbridge::LargerCache cache(GetDB(), CacheKiBForRows(list.size()));
    sql::Statement s;
    if (r == dbres::Ok) r = CreateInsertQuery(s, "Coords", Coords::kColumns, replace ? Replace : Insert);
    for (size_t i = 0; i < list.size() && r == dbres::Ok; ++i) {
        if (shapeId) list[i].SetGeomID(*shapeId);
        r = AddNextCoords(list[i], s.s);
    }
    // The insert is let go before the transaction ends, because SQLite refuses to commit while a
    // write statement is still in progress.
    s.Release();
    return EndTransaction(inTransaction, r);
}

DBRes FieldMapDB::AddObjectCoords(std::vector<Coords>& list, const boost::uuids::uuid& shapeId, bool inTransaction) {
    if (shapeId.is_nil()) return dbres::InvalidArgument;
    return WriteCoordsList(list, &shapeId, false, inTransaction);
}

DBRes FieldMapDB::UpdateCoordsList(std::vector<Coords>& list, bool inTransaction) {
    return WriteCoordsList(list, nullptr, true, inTransaction);
}

// The condition becomes part of the SQL text, so it must be a fixed string with ?1 as its only
// parameter. Deleting nothing is still Ok, since SQLite ends such a DELETE with SQLITE_DONE too.
DBRes FieldMapDB::DeleteCoordsWhere(const char* where, const boost::uuids::uuid& id) {
    if (!Connected()) return dbres::NotOpen;
    const char* pieces[] = {"DELETE FROM", "Coords", where};
    sql::Statement s;
    const DBRes r = PrepareQuery(pieces, 3, &s.s);
    if (r != dbres::Ok) return r;
    if (StoreError(sql::BindId(s.s, 1, id)) != SQLITE_OK) return dbres::Failure;
    return StoreError(sqlite3_step(s.s)) == SQLITE_DONE ? dbres::Ok : FailureCode();
}

DBRes FieldMapDB::DeleteObjectCoords(const boost::uuids::uuid& shapeId) {
    return DeleteCoordsWhere("WHERE GeomObjID=?1", shapeId);
}

DBRes FieldMapDB::DeleteCoords(const boost::uuids::uuid& id) { return DeleteCoordsWhere("WHERE ID=?1", id); }

// Makes a new row from the source row: whatever is not set below, such as its shape, is taken over
// from the source. SetBaseStationAdjustmentList relies on the change of type: a type-5 source
// gives a type-3 record, a type-4 source a type-2 one.
DBRes FieldMapDB::CreateCoords(CoordsAndIDTime& record, const boost::uuids::uuid& sourceId) {
    // GetFirstCoords takes a nil id for the whole table and would return an arbitrary row to copy.
    if (sourceId.is_nil()) return dbres::InvalidArgument;
    Coords copy;
    DBRes r = GetFirstCoords(copy, nullptr, sourceId, false);
    if (r != dbres::Ok) return r;
    copy.SetID(boost::uuids::uuid());
    copy.GenerateID();
    copy.SetCoordSysID(record.CoordSysID);
    copy.SetR1(record.R1);
    copy.SetR2(record.R2);
    copy.SetR3(record.R3);
    if (copy.GetCoordsType() == 4)
        copy.SetCoordsType(2);
    else if (copy.GetCoordsType() == 5)
        copy.SetCoordsType(3);
    // Zero stands for no time given and leaves the source's value, whereas UpdateCoords writes a
    // zero as it is.
    if (record.ReferenceTime != 0.0) copy.SetReferenceTime(record.ReferenceTime);
    r = AddFirstCoords(copy, nullptr, false);
    if (r == dbres::Ok) {
        // Set only after the insert worked: on failure the id stays nil, by which
        // SetBaseStationAdjustmentList chooses creating over updating.
        record.ID = copy.GetID();
        record.CTime = copy.GetTime();
    }
    return r;
}

// Rewrites the position, system and reference time of an existing row through one statement kept
// in coordsUpdate_ between calls. The row's shape and type are not touched. An id that no row has
// still gives Ok.
DBRes FieldMapDB::UpdateCoords(CoordsAndIDTime& record) {
    if (!coordsUpdate_ && PrepareQuery("UPDATE Coords SET ReferenceTime=?2,CoordSysID=?3,R1=?4,R2=?5,R3=?6 WHERE ID=?1",
                                       &coordsUpdate_) != dbres::Ok) {
        coordsUpdate_ = nullptr;
        return dbres::Failure;
    }
    if (record.CTime == 0.0) record.CTime = GetCurrentDBTime();
    // The statement still stands where the last call's step left it, and SQLite refuses new values
    // until it is reset.
    int rc = sqlite3_reset(coordsUpdate_);
    if (rc == SQLITE_OK) rc = sql::BindId(coordsUpdate_, 1, record.ID);
    if (rc == SQLITE_OK) rc = sqlite3_bind_double(coordsUpdate_, 2, record.ReferenceTime);
    if (rc == SQLITE_OK) rc = sql::BindId(coordsUpdate_, 3, record.CoordSysID);
    if (rc == SQLITE_OK) rc = sqlite3_bind_double(coordsUpdate_, 4, record.R1);
    if (rc == SQLITE_OK) rc = sqlite3_bind_double(coordsUpdate_, 5, record.R2);
    if (rc == SQLITE_OK) rc = sqlite3_bind_double(coordsUpdate_, 6, record.R3);
    if (rc == SQLITE_OK) rc = sqlite3_step(coordsUpdate_);
    return StoreError(rc) == SQLITE_DONE ? dbres::Ok : dbres::Failure;
}

}  // namespace q7kdatabase
