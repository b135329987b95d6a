// The record-set edits that delete epochs: thinning to a longer interval
// and cutting to a shorter time window. Both only delete rows; the caller
// holds the transaction that OK commits and Cancel rolls back, so that a
// thinning the user did not mean loses nothing.
#pragma once

#include "gnss/TimeScales.h"

#include <optional>
#include <string>

namespace qvx {

class TXNV_Database;
class TQVX_Recordset;

// The thinning interval typed in seconds ("60", "0.2", "0,2"), whole 0.1 ms
// counts; none for a text that is no number or a value that is not above 0.
std::optional<gnss::models::GpsTime> ParseThinInterval(const std::string& text);

// Deletes the record set's epochs (with the rows that hang on them) whose
// GPS time is no whole multiple of the interval, compared in whole 0.1 ms
// counts; the record set's interval becomes the new one (written with the
// record set's other edits). False, and nothing changed, for an interval
// that is not above 0. Returns the number of epochs deleted through count.
bool ThinRecordset(TXNV_Database& project, TQVX_Recordset& recordset, gnss::models::GpsTime interval, int* count = nullptr);

// Keeps the record set's epochs inside [begin, end] (the bounds kept) and
// writes its new time window. False, and nothing changed, for a window that
// is empty or reaches outside the record set.
bool CutRecordset(TXNV_Database& project, TQVX_Recordset& recordset, gnss::models::GpsTime begin, gnss::models::GpsTime end,
                  int* count = nullptr);

// The number of the record set's rows in table Epochs.
int CountRecordsetEpochs(TXNV_Database& project, int32_t recID);

}  // namespace qvx
