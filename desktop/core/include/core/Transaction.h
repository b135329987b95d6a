// A transaction over one database for the length of a scope: Commit makes
// the work durable, leaving the scope without it (an exception, an early
// return) rolls everything back, so that a command never leaves half its
// rows changed.
#pragma once

#include "core/ProgramDatabase.h"

#include <exception>

namespace qvx {

class ScopedTransaction {
public:
    explicit ScopedTransaction(TXNV_Database& db) : db_(db) { db_.BeginTrans(); }
    ~ScopedTransaction() {
        if (!open_) return;
        try {
            db_.Rollback();
        } catch (const std::exception&) {
            // The database reports its own failure; a destructor must not throw.
        }
    }
    ScopedTransaction(const ScopedTransaction&) = delete;
    ScopedTransaction& operator=(const ScopedTransaction&) = delete;
    void Commit() {
        db_.CommitTrans();
        open_ = false;
    }
    void Rollback() {
        open_ = false;
        db_.Rollback();
    }

private:
    TXNV_Database& db_;
    bool open_ = true;
};

}  // namespace qvx
