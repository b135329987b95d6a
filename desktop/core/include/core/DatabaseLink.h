// The part of the database layer that the core utilities use: run a query
// and read its rows as values, run a statement, open a recordset on a table
// to append rows. The database layer provides it for its databases; tests
// provide small in-memory ones. Null is a value of its own here; readers
// apply the layer's Null rules (0, "", false) where they need them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qvx {

// One field value: Null, an integer, a real number (also date values, in days
// since 1899-12-30) or a text (UTF-8).
using DbValue = std::variant<std::monostate, int64_t, double, std::string>;

inline bool IsNull(const DbValue& v) { return std::holds_alternative<std::monostate>(v); }
std::optional<std::string> DbText(const DbValue& v);
std::optional<int64_t> DbInteger(const DbValue& v);
std::optional<double> DbReal(const DbValue& v);

using DbRow = std::vector<DbValue>;

// An open recordset used for appending rows (AddNew, set fields, Update).
class DbRecordsetLink {
public:
    virtual ~DbRecordsetLink() = default;
    virtual bool Eof() const = 0;
    virtual void MoveNext() = 0;
    virtual DbValue Get(std::string_view field) const = 0;
    virtual void AddNew() = 0;
    virtual void Set(std::string_view field, DbValue value) = 0;
    virtual void Update() = 0;
};

class DbLink {
public:
    virtual ~DbLink() = default;
    // All rows of a query, columns in the order of its select list.
    virtual std::vector<DbRow> Query(std::string_view sql) = 0;
    virtual void Execute(std::string_view sql) = 0;
    virtual std::unique_ptr<DbRecordsetLink> OpenRecordset(std::string_view sql) = 0;
};

// The parameter database the data module opened (none before that); working
// objects created without one use it.
DbLink* ProcessParamDatabase();
void SetProcessParamDatabase(DbLink* db);

}  // namespace qvx
