// One transaction for the rows an import writes from a file: what was
// written before a failure stays, unless the import rolls it back.
#pragma once

#include "core/ProgramDatabase.h"

#include <exception>

namespace qvx::rinex {

class FileTransaction {
public:
    explicit FileTransaction(TXNV_Database* db) : db_(db) { db_->BeginTrans(); }
    ~FileTransaction() {
        if (done_) return;
        try {
            db_->CommitTrans();
        } catch (const std::exception&) {
        }
    }
    // Nothing of the file stays.
    void Rollback() {
        if (done_) return;
        done_ = true;
        db_->Rollback();
    }
    FileTransaction(const FileTransaction&) = delete;
    FileTransaction& operator=(const FileTransaction&) = delete;

private:
    TXNV_Database* db_;
    bool done_ = false;
};

}  // namespace qvx::rinex
