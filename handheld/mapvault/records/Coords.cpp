/*
 * Moves one position record between memory and a 43-column row, in a column order that the reader
 * and the writer each spell out. Loading takes columns 0 to 42; saving fills in a missing id and
 * time, deals with NaN values, then binds parameters 1 to 43 and steps the statement. Column k and
 * parameter k + 1 hold the same field, so a change to the order on one side needs the same change
 * on the other.
 */
#include "records/Coords.h"

#include "base/SqlBind.h"

#include <cmath>

namespace q7kdatabase {

Coords::Coords() { BaseSetObjectType(static_cast<dbschema::EMapObjectType>(4)); }

void Coords::Reset() {
    // Every field back to its constructed value; the object type stays.
    const auto type = ObjectType;
    *this = Coords();
    // The assignment has just brought in the constructor's type 4, so a record that was given
    // another type gets it back here.
    ObjectType = type;
}

DBRes Coords::LoadFromDB(sqlite3_stmt* s) {
    // Too few columns fail before any field is touched; columns past the 43rd are ignored.
    if (!s || sqlite3_column_count(s) < kColumns) return dbres::Failure;
    SetID(sql::ColumnId(s, 0));
    Name = sql::ColumnText(s, 1);
    Time = sqlite3_column_double(s, 2);
    GeomID = sql::ColumnId(s, 3);
    ShapeOrder = sqlite3_column_int(s, 4);
    BaseCoordsID = sql::ColumnId(s, 5);
    BasePointID = sql::ColumnId(s, 6);
    AntennaID = sql::ColumnText(s, 7);
    AntennaHeight = sqlite3_column_double(s, 8);
    // The int overloads turn an out-of-range stored number into 0, so such a row still loads.
    SetAntennaHeightMeasMode(sqlite3_column_int(s, 9));
    SetCoordsType(sqlite3_column_int(s, 10));
    CoordSysID = sql::ColumnId(s, 11);
    SetDataType(sqlite3_column_int(s, 12));
    for (int i = 0; i < 3; ++i) R[i] = sqlite3_column_double(s, 13 + i);
    SetErrorType(sqlite3_column_int(s, 16));
    for (int i = 0; i < 10; ++i) C[i] = sqlite3_column_double(s, 17 + i);
    for (int i = 0; i < 3; ++i) Dop[i] = static_cast<float>(sqlite3_column_double(s, 27 + i));
    HRMS = sqlite3_column_double(s, 30);
    VRMS = sqlite3_column_double(s, 31);
    GPSSatsCount = sqlite3_column_int(s, 32);
    GLOSatsCount = sqlite3_column_int(s, 33);
    EpochsCount = sqlite3_column_int(s, 34);
    // Saved as a non-negative 64-bit integer, so it is read at that width before it is cut back to
    // 32 bits.
    Flags = static_cast<uint32_t>(sqlite3_column_int64(s, 35));
    Confidence = sqlite3_column_double(s, 36);
    Consistency = sqlite3_column_double(s, 37);
    Duration = sqlite3_column_int(s, 38);
    ReferenceTime = sqlite3_column_double(s, 39);
    CoordinateSource = sqlite3_column_int(s, 40);
    RefStationType = sqlite3_column_int(s, 41);
    MShiftCounter = sqlite3_column_int(s, 42);
    return dbres::Ok;
}

// The record itself may change: a new id and time stay in it even if a later check or the step
// fails. *result is written only from the reset onwards, so after an earlier refusal it still
// holds the caller's value.
DBRes Coords::SaveToDB(sqlite3_stmt* s, int* result) {
    if (!result) return dbres::InvalidArgument;
    if (GeomID.is_nil()) return dbres::InvalidArgument;
    if (!ID.IsSet()) GenerateID();
    if (Time == 0.0) Time = GetCurrentDBTime();
    if (std::isnan(R[0]) || std::isnan(R[1]) || std::isnan(R[2])) return dbres::InvalidValue;
    // One NaN element becomes 0 and also sets the error type back to its zero value; the other
    // elements stay as they are.
    for (double& c : C) {
        if (std::isnan(c)) {
            c = 0.0;
            ErrorType = {};
        }
    }
    for (float& d : Dop)
        if (std::isnan(d)) d = 0.0f;
    // The two figures go together: a NaN in either one clears both.
    if (std::isnan(VRMS) || std::isnan(HRMS)) VRMS = HRMS = 0.0;
    if (!s) return dbres::InvalidArgument;
    // SQLite refuses to bind to a statement that has been stepped and not reset, so this comes
    // before the bindings.
    if ((*result = sqlite3_reset(s)) != SQLITE_OK) return dbres::Failure;
    int rc = SQLITE_OK;
    int i = 1;
    // The four binders share rc and i. After the first error nothing more is bound, and that first
    // code is the one reported through *result.
    auto id = [&](const boost::uuids::uuid& v) {
        if (rc == SQLITE_OK) rc = sql::BindId(s, i, v);
        ++i;
    };
    auto text = [&](const std::u16string& v) {
        if (rc == SQLITE_OK) rc = sql::BindText(s, i, v);
        ++i;
    };
    auto real = [&](double v) {
        if (rc == SQLITE_OK) rc = sqlite3_bind_double(s, i, v);
        ++i;
    };
    auto integer = [&](int64_t v) {
        if (rc == SQLITE_OK) rc = sqlite3_bind_int64(s, i, v);
        ++i;
    };
    id(ID);
    text(Name);
    real(Time);
    id(GeomID);
    integer(ShapeOrder);
    id(BaseCoordsID);
    id(BasePointID);
    text(AntennaID);
    real(AntennaHeight);
    integer(AntennaHeightMeasMode);
    integer(CoordsType);
    id(CoordSysID);
    integer(DataType);
    for (double r : R) real(r);
    integer(ErrorType);
    for (double c : C) real(c);
    for (float d : Dop) real(d);
    real(HRMS);
    real(VRMS);
    integer(GPSSatsCount);
    integer(GLOSatsCount);
    integer(EpochsCount);
    integer(Flags);
    real(Confidence);
    real(Consistency);
    integer(Duration);
    real(ReferenceTime);
    integer(CoordinateSource);
    integer(RefStationType);
    integer(MShiftCounter);
    if (rc != SQLITE_OK) {
        *result = rc;
        return dbres::Failure;
    }
    *result = sqlite3_step(s);
    // The statement must finish in one step; SQLITE_ROW counts as failure.
    return *result == SQLITE_DONE ? dbres::Ok : dbres::Failure;
}

}  // namespace q7kdatabase
