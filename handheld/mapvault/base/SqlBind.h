// Binding and reading helpers of the engine's statements (internal): ids as
// 16-byte blobs with the null id as NULL, texts as UTF-16.
#pragma once

#include <boost/uuid/uuid.hpp>
#include <sqlite3.h>

#include <cstring>
#include <string>

namespace q7kdatabase::sql {

inline int BindId(sqlite3_stmt* s, int i, const boost::uuids::uuid& id) {
    if (id.is_nil()) return sqlite3_bind_null(s, i);
    return sqlite3_bind_blob(s, i, id.data, 16, SQLITE_TRANSIENT);
}

// The 16 bytes of the id even when it is the null id (Params.ObjID).
inline int BindIdBytes(sqlite3_stmt* s, int i, const boost::uuids::uuid& id) {
    return sqlite3_bind_blob(s, i, id.data, 16, SQLITE_TRANSIENT);
}

// NULL or a blob shorter than 16 bytes reads as the null id.
inline boost::uuids::uuid ColumnId(sqlite3_stmt* s, int i) {
    boost::uuids::uuid id{};
    if (sqlite3_column_type(s, i) == SQLITE_BLOB && sqlite3_column_bytes(s, i) >= 16)
        std::memcpy(id.data, sqlite3_column_blob(s, i), 16);
    return id;
}

inline int BindText(sqlite3_stmt* s, int i, const std::u16string& t) {
    return sqlite3_bind_text16(s, i, t.data(), static_cast<int>(t.size() * 2), SQLITE_TRANSIENT);
}

inline int BindUtf8(sqlite3_stmt* s, int i, const std::string& t) {
    return sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

// NULL reads as empty.
inline std::u16string ColumnText(sqlite3_stmt* s, int i) {
    const void* p = sqlite3_column_text16(s, i);
    if (!p) return {};
    const int bytes = sqlite3_column_bytes16(s, i);
    std::u16string out(static_cast<size_t>(bytes) / 2, u'\0');
    std::memcpy(out.data(), p, out.size() * 2);
    return out;
}

// Finalises on scope exit.
struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(s); }
};

}  // namespace q7kdatabase::sql
