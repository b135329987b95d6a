/*
 * Reads a job's history table from start to end through one SQLite statement that is kept between
 * calls. AttachDB supplies the connection, ToFirstRecord prepares or rewinds the statement, and
 * ToNextRecord then delivers one record per call until it returns false. The connection is
 * borrowed and is never closed here, while the statement is owned and has to be finalized before
 * the connection closes, which Close and the destructor see to.
 */
#include "storage/JobHistory.h"

#include "Sql.h"

using namespace storage;

// Copies the table name and the connection but not the statement, since two owners would finalize
// it twice; the copy starts its own reading with ToFirstRecord. The test for self-assignment is
// needed because Close would clear the very db_ that is about to be copied.
CJobHistory& CJobHistory::operator=(const CJobHistory& o) {
    if (this != &o) {
        Close();
        table_ = o.table_;
        db_ = o.db_;
    }
    return *this;
}

CJobHistory::~CJobHistory() { Close(); }

// Close comes first, so that a statement prepared on the previous connection is not used with the
// new one. Passing null detaches and returns false.
bool CJobHistory::AttachDB(sqlite3* db) {
    Close();
    db_ = db;
    return db_ != nullptr;
}

bool CJobHistory::Close() {
    ResetDataSet();
    db_ = nullptr;
    return true;
}

// Setting the pointer to null makes a second call harmless and lets the next PrepareStatement
// build a new statement.
void CJobHistory::ResetDataSet() const {
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
}

// The table name is joined into the text because SQL cannot bind a table name as a parameter.
bool CJobHistory::PrepareStatement() const { return PrepareOrRewind(db_, "SELECT * FROM " + table_ + ";", stmt_); }

// Places the reading before the first record without fetching it, so success says nothing about
// whether the table has rows.
bool CJobHistory::ToFirstRecord() const { return PrepareStatement(); }

// The record is cleared before anything else, so it holds no values of the previous row when the
// end is reached or ToFirstRecord was not called. The query sets no order, so callers should not
// count on records sorted by time.
bool CJobHistory::ToNextRecord(TJobHistoryRecord& record) const {
    record.Clear();
    if (!stmt_ || sqlite3_step(stmt_) != SQLITE_ROW) return false;
    return ExtractRecord(stmt_, record);
}

// Demands at least four columns rather than exactly four, so a table with further columns at its
// end can still be read. The time is read as 64 bits.
bool CJobHistory::ExtractRecord(sqlite3_stmt* s, TJobHistoryRecord& r) const {
    if (Columns(s) < 4) return false;
    r.id = ColInt(s, 0);
    r.time = ColInt64(s, 1);
    r.priority = static_cast<TJobHistoryRecord::EJobHistoryPriority>(ColInt(s, 2));
    r.text = ColText(s, 3);
    return true;
}

// Counts with a query of its own, so it can be called in the middle of a reading without moving
// the current position.
int CJobHistory::GetRecordCount() const { return CountRows(db_, "SELECT COUNT(*) FROM " + table_); }
