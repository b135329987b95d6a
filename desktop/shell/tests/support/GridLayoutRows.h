// The stored column layout of a data grid (TableProps.DBGridProps of the
// parameter database), set or cleared by the tests of the windows that show
// such grids.
#pragma once

#include "core/ProgramDatabase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gridrows {

inline void SetGridLayout(qvx::TXNV_Database& param, const std::string& table, const std::vector<uint8_t>& blob) {
    param.ExecuteBound("UPDATE TableProps SET DBGridProps = ? WHERE TableName = ?", {dao::Variant(blob), table});
}

inline void ClearGridLayout(qvx::TXNV_Database& param, const std::string& table) {
    param.ExecuteBound("UPDATE TableProps SET DBGridProps = NULL WHERE TableName = ?", {table});
}

}  // namespace gridrows
