// The two transactions of an import that writes a map and, through the
// map's events, the maps catalogue: begun together, the map committed first
// (a kill between the two leaves the catalogue behind its map, which the
// next open of the maps folder repairs), rolled back on every other way out.
#pragma once

#include "base/DBBase.h"

namespace zava {

class ImportTransactions {
public:
    ImportTransactions(q7kdatabase::DBBase& map, q7kdatabase::DBBase& catalogue) : map_(map), catalogue_(catalogue) {
        mapOpen_ = map_.BeginTransaction() == 0;
        catalogueOpen_ = catalogue_.Connected() && catalogue_.BeginTransaction() == 0;
    }
    ImportTransactions(const ImportTransactions&) = delete;
    ImportTransactions& operator=(const ImportTransactions&) = delete;
    ~ImportTransactions() {
        if (mapOpen_) map_.RollbackTransaction();
        if (catalogueOpen_) catalogue_.RollbackTransaction();
    }
    // False when the map's transaction could not begin.
    bool Open() const { return mapOpen_; }
    DBRes Commit() {
        if (mapOpen_) {
            const DBRes r = map_.CommitTransaction();
            if (r != 0) return r;
            mapOpen_ = false;
        }
        if (catalogueOpen_) {
            const DBRes r = catalogue_.CommitTransaction();
            if (r != 0) return r;
            catalogueOpen_ = false;
        }
        return 0;
    }

private:
    q7kdatabase::DBBase& map_;
    q7kdatabase::DBBase& catalogue_;
    bool mapOpen_ = false, catalogueOpen_ = false;
};

}  // namespace zava
