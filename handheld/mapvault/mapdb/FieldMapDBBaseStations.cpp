// Base-station adjustment: objects whose type-5 record lies in a box, their
// records of types 5, 3, 4 and 2 side by side, and changed records written back.
#include "mapdb/FieldMapDB.h"

namespace q7kdatabase {

namespace {

// The conditions on C2 to C4 make the joins inner ones; CROSS JOIN keeps the
// type-5 records as the outer loop, so the other records are found through
// the object index instead of driving a scan of their own.
constexpr const char* kBoxCondition =
    "C1.CoordsType=5 AND C1.R1>=?1 AND C1.R1<=?2 AND C1.R2>=?3 AND C1.R2<=?4 AND C1.R3>=?5 AND C1.R3<=?6";

int BindBox(sqlite3_stmt* s, double r1, double d1, double r2, double d2, double r3, double d3) {
    const double bounds[] = {r1 - d1, r1 + d1, r2 - d2, r2 + d2, r3 - d3, r3 + d3};
    for (int i = 0; i < 6; ++i) {
        const int rc = sqlite3_bind_double(s, i + 1, bounds[i]);
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

void ReadIdTime(sqlite3_stmt* s, int column, CoordsAndIDTime& c) {
    c.ID = sql::ColumnId(s, column);
    c.CTime = c.ID.is_nil() ? 0.0 : sqlite3_column_double(s, column + 1);
}

void ReadRecord(sqlite3_stmt* s, int column, CoordsAndIDTime& c) {
    ReadIdTime(s, column, c);
    c.CoordSysID = sql::ColumnId(s, column + 2);
    c.R1 = sqlite3_column_double(s, column + 3);
    c.R2 = sqlite3_column_double(s, column + 4);
    c.R3 = sqlite3_column_double(s, column + 5);
}

}  // namespace

int FieldMapDB::GetBaseStationAdjustmentCount(double r1, double d1, double r2, double d2, double r3, double d3) {
    static const std::string text =
        std::string("SELECT COUNT(*) FROM Coords AS C1 CROSS JOIN Coords AS C2 ON C1.GeomObjID=C2.GeomObjID WHERE ") +
        kBoxCondition + " AND C2.CoordsType=4";
    sql::Statement s;
    if (PrepareCached(text.c_str(), s) != dbres::Ok) return -1;
    if (StoreError(BindBox(s.s, r1, d1, r2, d2, r3, d3)) != SQLITE_OK) return -1;
    if (StoreError(sqlite3_step(s.s)) != SQLITE_ROW) return -1;
    return sqlite3_column_int(s.s, 0);
}

DBRes FieldMapDB::GetBaseStationAdjustmentList(double r1, double d1, double r2, double d2, double r3, double d3,
                                               std::vector<BaseStationAdjustmentCoords>& list) {
    // An entry is a type-5 record in the box with a record of each of types 4,
    // 3 and 2 of its object: one entry for every such choice, as the inner
    // join of the four records gives them. The object's records are walked
    // once, through the object index, and the choices made here in the join's
    // order (type 4 outermost, then 3, then 2; each in index order): the join
    // itself would walk them once for every record of the type before.
    // Kept prepared: a box is asked again and again as the surveyor pans, and
    // compiling the join costs more than walking the box.
    static const std::string text =
        std::string(
            "SELECT C1.rowid,C1.ID,C1.CTime,C1.CoordSysID,C1.R1,C1.R2,C1.R3,C.ID,C.CTime,C.CoordSysID,C.R1,"
            "C.R2,C.R3,CASE WHEN C.CoordsType=4 THEN 0 WHEN C.CoordsType=3 THEN 1 ELSE 2 END FROM Coords AS C1 "
            "CROSS JOIN Coords AS C ON C1.GeomObjID=C.GeomObjID WHERE ") +
        kBoxCondition + " AND C.CoordsType IN (4,3,2)";
    sql::Statement s;
    if (PrepareCached(text.c_str(), s) != dbres::Ok) return dbres::Failure;
    if (StoreError(BindBox(s.s, r1, d1, r2, d2, r3, d3)) != SQLITE_OK) return dbres::Failure;
    CoordsAndIDTime base;
    std::vector<CoordsAndIDTime> ofType[3];  // types 4, 3 and 2 of the object
    auto addEntries = [&] {
        if (base.ID.is_nil()) return;
        BaseStationAdjustmentCoords entry;
        entry.Coords[0] = base;
        for (const CoordsAndIDTime& four : ofType[0]) {
            if (four.ID.is_nil()) continue;
            entry.Coords[2] = four;
            for (const CoordsAndIDTime& three : ofType[1])
                for (const CoordsAndIDTime& two : ofType[2]) {
                    entry.Coords[1] = three;
                    entry.Coords[3] = two;
                    list.push_back(entry);
                }
        }
    };
    sqlite3_int64 baseRow = 0;
    bool open = false;
    int rc;
    while ((rc = StoreError(sqlite3_step(s.s))) == SQLITE_ROW) {
        const sqlite3_int64 row = sqlite3_column_int64(s.s, 0);
        if (!open || row != baseRow) {
            if (open) addEntries();
            open = true;
            baseRow = row;
            ReadRecord(s.s, 1, base);
            for (auto& records : ofType) records.clear();
        }
        const int type = sqlite3_column_int(s.s, 13);
        CoordsAndIDTime record;
        if (type == 0)
            ReadRecord(s.s, 7, record);
        else
            ReadIdTime(s.s, 7, record);
        ofType[type].push_back(record);
    }
    if (rc != SQLITE_DONE) return dbres::Failure;
    if (open) addEntries();
    return dbres::Ok;
}

DBRes FieldMapDB::SetBaseStationAdjustmentList(std::vector<BaseStationAdjustmentCoords>& list, bool inTransaction) {
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    auto write = [this](CoordsAndIDTime& record, const boost::uuids::uuid& source) {
        return record.ID.is_nil() ? CreateCoords(record, source) : UpdateCoords(record);
    };
    for (size_t i = 0; i < list.size() && r == dbres::Ok; ++i) {
        auto& entry = list[i];
        if (entry.Flags & 4) r = write(entry.Coords[1], entry.Coords[0].ID);
        if (r == dbres::Ok && (entry.Flags & 8)) r = write(entry.Coords[3], entry.Coords[2].ID);
    }
    if (!inTransaction) return r;
    if (r == dbres::Ok) {
        CloseQueries();
        if ((r = CommitTransaction()) == dbres::Ok) return r;
    }
    const int kept = GetLastDBError();
    RollbackTransaction();
    StoreError(kept);
    return r == dbres::Ok ? dbres::Failure : r;
}

}  // namespace q7kdatabase
