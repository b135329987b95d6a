#include "jet/TableAppender.h"

#include "jet/Recordset.h"

#include <sqlite3.h>

#include <algorithm>

namespace dao {

namespace {

// Rows a statement writes at most: the engine's work for one statement
// (its counters read and written back, its cursors opened) is shared by so
// many rows. A power of two: fewer rows go in halves, quarters and so on.
constexpr size_t kBatchRows = 64;

size_t PowerOfTwoBelow(size_t n) {
    size_t p = 1;
    while (p * 2 <= n) p *= 2;
    return p;
}

}  // namespace

TableAppender::TableAppender(Database& db, std::string table, TableAppender* writtenFirst)
    : db_(db), table_(std::move(table)), writtenFirst_(writtenFirst) {
    columns_ = db_.Columns(table_);
    if (columns_.empty())
        throw DaoError("The Microsoft Jet database engine cannot find the input table or query '" + table_ + "'.");
    for (size_t i = 0; i < columns_.size(); ++i) byName_.emplace(columns_[i].name, static_cast<int>(i));
    values_.resize(columns_.size());
    key_.assign(columns_.size(), '0');
}

int TableAppender::Column(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? -1 : it->second;
}

void TableAppender::Set(int column, const Variant& value) {
    if (column < 0 || column >= ColumnCount()) throw DaoError("Item not found in this collection.");
    const Database::ColumnInfo& c = columns_[static_cast<size_t>(column)];
    Variant& slot = values_[static_cast<size_t>(column)];
    if (!StoreAsItIs(c.type, value, slot)) slot = StoredValue(c.name, c.type, c.size, value);
    key_[static_cast<size_t>(column)] = '1';
}

// The value goes in as it is when the column takes it so (as Set would
// find); any other goes through Set, for its conversion or its error.
void TableAppender::SetInteger(int column, int64_t value) {
    if (column >= 0 && column < ColumnCount()) {
        bool fits = false;
        switch (columns_[static_cast<size_t>(column)].type) {
            case dbByte:
                fits = value >= 0 && value <= 255;
                break;
            case dbInteger:
                fits = value >= -32768 && value <= 32767;
                break;
            case dbLong:
                fits = value >= INT32_MIN && value <= INT32_MAX;
                break;
            case dbBigInt:
                fits = true;
                break;
            default:
                break;
        }
        if (fits) {
            values_[static_cast<size_t>(column)].Set(value);
            key_[static_cast<size_t>(column)] = '1';
            return;
        }
    }
    Set(column, Variant(static_cast<long long>(value)));
}

void TableAppender::SetDouble(int column, double value) {
    if (column >= 0 && column < ColumnCount()) {
        switch (columns_[static_cast<size_t>(column)].type) {
            case dbDouble:
            case dbFloat:
            case dbNumeric:
            case dbDecimal:
                values_[static_cast<size_t>(column)].Set(value);
                key_[static_cast<size_t>(column)] = '1';
                return;
            default:
                break;
        }
    }
    Set(column, Variant(value));
}

void TableAppender::SetText(int column, std::string value) {
    if (column < 0 || column >= ColumnCount()) throw DaoError("Item not found in this collection.");
    const Database::ColumnInfo& c = columns_[static_cast<size_t>(column)];
    // memo text goes in as it is, and so does a text the column holds whole
    // (no more bytes than the column's characters: a longer text is counted by Set)
    const bool asItIs = c.type == dbMemo || (c.type == dbText && (c.size <= 0 || value.size() <= static_cast<size_t>(c.size)));
    if (!asItIs) return Set(column, Variant(std::move(value)));
    values_[static_cast<size_t>(column)] = Variant(std::move(value));
    key_[static_cast<size_t>(column)] = '1';
}

void TableAppender::SetGuid(int column, const std::array<uint8_t, 16>& bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // where each byte's two digits go in {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    static constexpr uint8_t kAt[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};
    std::string text(38, '-');
    text.front() = '{';
    text.back() = '}';
    for (size_t i = 0; i < 16; ++i) {
        text[kAt[i]] = kHex[bytes[i] >> 4];
        text[kAt[i] + 1] = kHex[bytes[i] & 15];
    }
    if (column < 0 || column >= ColumnCount()) throw DaoError("Item not found in this collection.");
    if (columns_[static_cast<size_t>(column)].type != dbGUID) return Set(column, Variant(std::move(text)));
    values_[static_cast<size_t>(column)] = Variant(std::move(text));
    key_[static_cast<size_t>(column)] = '1';
}

void TableAppender::Insert() {
    if (waitingRows_ > 0 && key_ != waitingKey_) Flush();
    if (waitingRows_ == 0) {
        waitingKey_ = key_;
        waitingColumns_ = static_cast<size_t>(std::count(key_.begin(), key_.end(), '1'));
        const size_t count = waitingColumns_;
        // a row of defaults alone has no values list to repeat
        const int limit = sqlite3_limit(db_.Handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
        batchRows_ = count == 0 ? 1 : PowerOfTwoBelow(std::clamp<size_t>(static_cast<size_t>(limit) / count, 1, kBatchRows));
    }
    for (size_t i = 0; i < key_.size(); ++i)
        if (key_[i] == '1') {
            waiting_.push_back(std::move(values_[i]));
            key_[i] = '0';
        }
    if (++waitingRows_ >= batchRows_) Flush();
}

void TableAppender::Flush() {
    if (writtenFirst_) writtenFirst_->Flush();
    if (waitingRows_ == 0) return;
    struct Clear {
        TableAppender& a;
        ~Clear() {
            a.waiting_.clear();
            a.waitingRows_ = 0;
        }
    } clear{*this};
    for (size_t first = 0; first < waitingRows_;) {
        const size_t rows = PowerOfTwoBelow(std::min(waitingRows_ - first, batchRows_));
        Write(first, rows);
        first += rows;
    }
}

Database::Statement& TableAppender::StatementFor(size_t rows) {
    auto& s = statements_[waitingKey_ + ':' + std::to_string(rows)];
    if (!s) {
        std::string cols, row;
        for (size_t i = 0; i < columns_.size(); ++i)
            if (waitingKey_[i] == '1') {
                cols += (cols.empty() ? "" : ", ") + jetsql::QuoteName(columns_[i].name);
                row += row.empty() ? "(?" : ", ?";
            }
        std::string sql = "INSERT INTO " + jetsql::QuoteName(table_);
        if (cols.empty()) {
            sql += " DEFAULT VALUES";
        } else {
            sql += " (" + cols + ") VALUES ";
            row += ")";
            for (size_t r = 0; r < rows; ++r) sql += (r ? ", " : "") + row;
        }
        s = db_.Prepare(sql);
    }
    return *s;
}

void TableAppender::Write(size_t first, size_t rows) {
    sqlite3_stmt* st = StatementFor(rows).st;
    const size_t from = first * waitingColumns_, to = (first + rows) * waitingColumns_;
    int k = 1;
    // the waiting values stay in place until the statement has run
    for (size_t i = from; i < to; ++i) db_.BindStableValue(st, k++, waiting_[i]);
    db_.SettleCounter();
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) db_.Throw();
}

}  // namespace dao
