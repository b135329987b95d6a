// What a SQLite file holds, for tests that compare a file after a failure
// with the states of a clean run: SQLite's integrity check, then one line a
// table (the schema included, its root pages apart) with its row count and
// a hash of its rows, in no particular order. Reads through its own connection, so a hot journal
// left by a failed writer is rolled back first, as any opener would.
#pragma once

#include <sqlite3.h>

#include "sqlbridge/Statement.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mztest {

namespace detail {
inline void Hash(uint64_t& h, const void* data, size_t n) {
    // FNV-1a, 64 bits
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
}
inline std::vector<std::string> Column(sqlite3* db, const std::string& sql) {
    std::vector<std::string> out;
    sqlbridge::Statement st(db, sql);
    while (st && st.Row()) out.push_back(st.Text(0));
    return out;
}
}  // namespace detail

struct StateOptions {
    std::vector<std::string> tables;   // those to describe; empty for every table
    std::vector<std::string> ignore;   // texts taken out of every value (a temporary folder in stored paths)
    std::vector<std::string> columns;  // columns left out (random GUIDs)
};

inline std::string DatabaseState(const std::filesystem::path& file, const StateOptions& options = {}) {
    const auto& tables = options.tables;
    const auto& ignore = options.ignore;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return "cannot open";
    }
    std::string out;
    for (const auto& line : detail::Column(db, "PRAGMA integrity_check")) out += line + "\n";
    std::vector<std::string> names = tables;
    if (names.empty()) {
        names.push_back("sqlite_master");
        for (auto& n : detail::Column(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))
            if (n != "sqlite_sequence") names.push_back(n);
    }
    for (const auto& name : names) {
        std::string quoted = "\"";
        for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += "\"";
        sqlbridge::Statement statement(db, "SELECT * FROM " + quoted);
        sqlite3_stmt* st = statement.Get();
        if (!statement) {
            out += name + " missing\n";
            continue;
        }
        std::vector<uint64_t> rows;
        while (sqlite3_step(st) == SQLITE_ROW) {
            uint64_t h = 14695981039346656037ull;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (std::find(options.columns.begin(), options.columns.end(), sqlite3_column_name(st, c)) !=
                    options.columns.end())
                    continue;
                const int type = sqlite3_column_type(st, c);
                detail::Hash(h, &type, sizeof type);
                const void* bytes = type == SQLITE_BLOB ? sqlite3_column_blob(st, c) : sqlite3_column_text(st, c);
                const size_t n = static_cast<size_t>(sqlite3_column_bytes(st, c));
                if (type == SQLITE_TEXT && !ignore.empty()) {
                    std::string text(static_cast<const char*>(bytes), n);
                    for (const auto& cut : ignore)
                        for (size_t at; !cut.empty() && (at = text.find(cut)) != std::string::npos;) text.erase(at, cut.size());
                    detail::Hash(h, text.data(), text.size());
                } else {
                    detail::Hash(h, bytes, n);
                }
            }
            rows.push_back(h);
        }
        // in no particular order: a rebuilt key or catalogue row is the same row
        std::sort(rows.begin(), rows.end());
        uint64_t h = 14695981039346656037ull;
        for (uint64_t r : rows) detail::Hash(h, &r, sizeof r);
        out += name + " " + std::to_string(rows.size()) + " #" + std::to_string(h) + "\n";
    }
    sqlite3_close_v2(db);
    return out;
}

}  // namespace mztest
