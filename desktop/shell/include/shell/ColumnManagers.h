// The column settings of the program's grids: one settings manager per
// table name, built over the parameter database at start-up and kept for
// the life of the process (saved when it ends); grids find theirs by name.
#pragma once

#include "shell/FieldsVisibilityManager.h"

#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TQVX_ColumnManagers {
public:
    // The 31 tables of the grids, in the order they are registered.
    static const std::vector<std::string>& TableNames();

    explicit TQVX_ColumnManagers(TXNV_Database* paramDatabase);
    // Saves and frees every manager.
    ~TQVX_ColumnManagers();
    TQVX_ColumnManagers(const TQVX_ColumnManagers&) = delete;
    TQVX_ColumnManagers& operator=(const TQVX_ColumnManagers&) = delete;

    // The manager of that table (the name compared ignoring case), or none.
    TXNV_FieldsVisibilityManager* FindColumnManager(const std::string& tableName) const;
    size_t Count() const { return managers_.size(); }

private:
    std::vector<std::pair<std::string, std::unique_ptr<TXNV_FieldsVisibilityManager>>> managers_;
};

// The process-wide managers (none before start-up made them).
TQVX_ColumnManagers* ColumnManagers();

}  // namespace qvx
