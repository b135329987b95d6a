/*
 * Attach gives a handle its one statement, Rewind resets it for another pass and Finalize ends it.
 * Finalize clears the pointer, so the destructor never finalises twice and Attach can take a new
 * statement.
 */
#include "base/QueryHandle.h"

namespace q7kdatabase {

DBRes QueryHandle::Attach(sqlite3_stmt* statement) {
    if (statement_) return dbres::HandleBusy;
    statement_ = statement;
    return dbres::Ok;
}

DBSimpleQueryHandle::~DBSimpleQueryHandle() { Finalize(); }

DBRes DBSimpleQueryHandle::Rewind() {
    if (!statement_) return dbres::Ok;
    return sqlite3_reset(statement_) == SQLITE_OK ? dbres::Ok : dbres::Failure;
}

DBRes DBSimpleQueryHandle::Finalize() {
    if (!statement_) return dbres::Ok;
    const int rc = sqlite3_finalize(statement_);
    statement_ = nullptr;
    return rc == SQLITE_OK ? dbres::Ok : dbres::Failure;
}

}  // namespace q7kdatabase
