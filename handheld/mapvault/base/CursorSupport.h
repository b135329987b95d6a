// The first-row half of the cursor protocol (internal): a caller's handle
// of the right kind is reused, otherwise a new one is made and handed over
// only once the first row has been read.
#pragma once

#include "base/QueryHandle.h"

#include <memory>

namespace q7kdatabase::cursor {

template <class Handle, class Prepare, class Next>
DBRes First(QueryHandle** slot, Prepare prepare, Next next) {
    if (!slot) return dbres::InvalidArgument;
    std::unique_ptr<QueryHandle> fresh;
    QueryHandle* h = *slot;
    if (h) {
        if (h->GetKind() != Handle::Kind) return dbres::InvalidArgument;
        h->Finalize();
    } else {
        fresh = std::make_unique<Handle>();
        h = fresh.get();
    }
    sqlite3_stmt* s = nullptr;
    DBRes r = prepare(&s);
    if (r != dbres::Ok) {
        sqlite3_finalize(s);
        return r;
    }
    h->Attach(s);
    if ((r = next(h)) != dbres::Ok) return r;
    if (fresh) *slot = fresh.release();
    return dbres::Ok;
}

// The step result of a next-row read: 0 row, 19 end, 44 malformed, 1 other.
inline DBRes StepResult(int rc) {
    if (rc == SQLITE_ROW) return dbres::Ok;
    if (rc == SQLITE_DONE) return dbres::NotFound;
    return (rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB ? dbres::Malformed : dbres::Failure;
}

}  // namespace q7kdatabase::cursor
