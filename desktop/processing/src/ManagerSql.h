// Small database helpers of the manager's cascades and edits: id lists
// written from integers only (so they can stand in an IN clause without
// binding), a transaction that rolls back when an exception leaves its
// scope, and queries of one integer column.
#pragma once

#include "core/Database.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qvx::managersql {

// "1, 2, 3"; empty for an empty list.
std::string IdList(const std::vector<int32_t>& ids);

// One transaction (nested ones are savepoints of the outer one).
class Transaction {
public:
    explicit Transaction(TXNV_Database& db) : db_(db) { db_.BeginTrans(); }
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    TXNV_Database& db_;
    bool open_ = true;
};

// The first column of every row, as integers (Null rows left out).
std::vector<int32_t> QueryIds(TXNV_Database& db, std::string_view sql, std::initializer_list<dao::Variant> params = {});

}  // namespace qvx::managersql
