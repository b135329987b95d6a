// Binding and reading helpers of the engine's statements (internal): ids as
// 16-byte blobs with the null id as NULL, texts as UTF-16, and the cache of
// prepared statements (prepared through sqlbridge::Statement).
#pragma once

#include <boost/uuid/uuid.hpp>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// Prepared statements of one connection kept for reuse, by their SQL text:
// the inserts and look-ups a bulk import runs for every object are compiled
// once, not once an object. A statement is handed out to one user at a
// time; Clear (before the connection closes) finalises the kept ones, and
// one given back after that is finalised instead of kept.
class StatementCache {
public:
    // The statements kept of one text. Its place stays while the cache is
    // not cleared, so a user gives back through it without looking the
    // text up again.
    using Kept = std::pair<const std::string, std::vector<sqlite3_stmt*>>;

    StatementCache() = default;
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;
    ~StatementCache() { Clear(); }

    // A kept statement of that text, or nullptr; its generation in
    // *generation and the place of its text in *kept.
    sqlite3_stmt* Take(std::string_view sql, uint64_t* generation, Kept** kept) {
        std::lock_guard lock(mutex_);
        *generation = generation_;
        auto it = free_.find(sql);
        if (it == free_.end()) it = free_.emplace(std::string(sql), std::vector<sqlite3_stmt*>{}).first;
        *kept = &*it;
        if (it->second.empty()) return nullptr;
        sqlite3_stmt* s = it->second.back();
        it->second.pop_back();
        return s;
    }
    // Resets s and keeps it, unless the connection has closed since it was
    // taken, s is not of the text it was taken for (swapped by its user) or
    // enough of that text are kept already.
    void Give(Kept* kept, sqlite3_stmt* s, uint64_t generation) {
        if (!s) return;
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        std::lock_guard lock(mutex_);
        // After a clear, kept no longer points at anything.
        if (generation != generation_ || kept->first != sqlite3_sql(s) || kept->second.size() >= kKeptPerText) {
            sqlite3_finalize(s);
            return;
        }
        kept->second.push_back(s);
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        for (auto& [sql, list] : free_)
            for (sqlite3_stmt* s : list) sqlite3_finalize(s);
        free_.clear();
        ++generation_;
    }

private:
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    // Nested reads of one text (an object's members read while its own row
    // is open) need a second copy; more are rare.
    static constexpr size_t kKeptPerText = 2;
    std::mutex mutex_;
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>, TextHash, std::equal_to<>> free_;
    uint64_t generation_ = 0;
};

// Finalises on scope exit, or gives a statement of the cache back to it.
struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { Release(); }

    void Release() {
        // A statement swapped for another one after it was taken is not the
        // cache's any more: only the one of the same text goes back.
        if (cache && s)
            cache->Give(kept, s, generation);
        else
            sqlite3_finalize(s);
        s = nullptr;
        cache.reset();
        kept = nullptr;
    }

    std::shared_ptr<StatementCache> cache;
    StatementCache::Kept* kept = nullptr;
    uint64_t generation = 0;
};

}  // namespace q7kdatabase::sql
