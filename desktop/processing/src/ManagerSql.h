// Database helpers of the manager's cascades and edits: id lists written
// from integers only (so they can stand in an IN clause without binding),
// the transaction of the manager's sources, and queries of one integer column.
#pragma once

#include "ProcessSql.h"

#include "core/ProgramDatabase.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qvx::managersql {

// "1, 2, 3"; empty for an empty list.
std::string IdList(const std::vector<int32_t>& ids);

// One transaction (nested ones are savepoints of the outer one).
using Transaction = processsql::ScopedTransaction;

// The first column of every row, as integers (Null rows left out).
std::vector<int32_t> QueryIds(TXNV_Database& db, std::string_view sql, std::initializer_list<dao::Variant> params = {});

}  // namespace qvx::managersql
