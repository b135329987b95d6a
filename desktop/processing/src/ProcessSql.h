// Small SQL helpers of the manager's sources: a single integer or text of a
// bound query, the marks of an IN list of bound ids, and the transaction guard.
#pragma once

#include "core/ProgramDatabase.h"
#include "core/Transaction.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qvx::processsql {

// The first column of the first row; 0 for Null or no row.
inline int32_t QueryInt(TXNV_Database& db, std::string_view sql, std::initializer_list<dao::Variant> params) {
    dao::Variant v;
    db.QueryValueBound(sql, params, 0, v);
    return v.IsNull() ? 0 : v.AsInt32();
}

// The first column of the first row as text; empty for Null or no row.
inline std::string QueryText(TXNV_Database& db, std::string_view sql, std::initializer_list<dao::Variant> params) {
    dao::Variant v;
    db.QueryValueBound(sql, params, 0, v);
    return v.IsNull() ? std::string() : v.AsString();
}

// "?, ?, ?" for n bound values.
inline std::string Marks(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += i ? ", ?" : "?";
    return s;
}

inline std::vector<dao::Variant> Values(const std::vector<int32_t>& ids) { return {ids.begin(), ids.end()}; }

using qvx::ScopedTransaction;

}  // namespace qvx::processsql
