// The rows of a field-model load as the elements read them: the element row
// (AldoraPoint) with its numbers read at once, and the coordinate rows of
// the points that show their own rows or, opened when the first such point
// comes, of the points shown by their state. Columns are found by name once
// a load; each row's numbers are read in one call.
#pragma once

#include "core/ProgramRecordset.h"

#include <jet/Recordset.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>

namespace qvx {

class TQMV_Coord;

// A coordinate recordset ordered by PointID, read a row at a time.
class TFieldCoordRows {
public:
    explicit TFieldCoordRows(std::unique_ptr<TXNV_Recordset> rows);
    TXNV_Recordset& Rows() { return *rows_; }
    // The PointID of the row reached: INT32_MAX past the last row, INT32_MIN
    // for a null. The row's numbers are read at the first call; a row whose
    // PointID does not read raises again at every call.
    int32_t At();
    void Next() {
        rows_->MoveNext();
        read_ = false;
    }
    // The kind of the row reached (a null as 0).
    int Type();
    // The position of the row reached into c; false for a row without X.
    bool Position(TQMV_Coord& c);

private:
    void Read();
    std::unique_ptr<TXNV_Recordset> rows_;
    dao::Recordset& raw_;
    // PointID, X, Y, Z, CoordType.
    int fields_[5];
    double row_[5] = {};
    int32_t point_ = INT32_MAX;
    bool read_ = false;
    // All five numbers read at once; otherwise each is read when asked
    // (a row holding a value that is no number raises where it is used).
    bool whole_ = false;
};

struct TFieldLoad {
    TXNV_Recordset& Elements;
    // PointID, PointType, StyleID, ActiveC, OwnRows of the element row.
    int Fields[5];
    int Name, Guid;
    // The element row's numbers, read before the element is made (nulls as 0).
    double Row[5] = {};
    bool OwnRowsNull = false;
    // False when a number of the row did not read: the element then reads
    // StyleID, ActiveC and OwnRows itself, where it uses them.
    bool Whole = true;
    TFieldCoordRows& Own;
    // The coordinate rows of points shown by their state.
    std::function<TFieldCoordRows&()> Stated;
};

}  // namespace qvx
