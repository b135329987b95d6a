// New rows of one table, for saves of many rows: the columns looked up
// once, the rows gathered and written many to a statement (one prepared
// statement for each set of columns and number of rows), where a recordset
// would build its row buffer and run one statement a row. A value is stored
// as a recordset's Update stores it; a column left unset takes its default.
// The counter column is set like any other, with a number reserved
// beforehand (Database::ReserveCounters).
#pragma once

#include "jet/Database.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dao {

class TableAppender {
public:
    // Rows of this table may refer to rows of writtenFirst's table: those
    // waiting there are written before any of this one.
    TableAppender(Database& db, std::string table, TableAppender* writtenFirst = nullptr);
    TableAppender(const TableAppender&) = delete;
    TableAppender& operator=(const TableAppender&) = delete;

    // The column's place in the table, -1 when it has none (names compare as Jet's do).
    int Column(std::string_view name) const;
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    // Sets a column of the row being built (without a conversion when the
    // column takes the value as it is); a wrong value raises as Update
    // would, and the row keeps its other columns.
    void Set(int column, const Variant& value);
    // The same for a number or a text; memo text is moved in.
    void SetInteger(int column, int64_t value);
    void SetDouble(int column, double value);
    void SetText(int column, std::string value);
    // A GUID of 16 bytes in order, as the braced upper-case text a GUID column stores.
    void SetGuid(int column, const std::array<uint8_t, 16>& bytes);
    // The row being built joins the rows waiting; an empty one is started.
    // Waiting rows are written when enough of them have gathered.
    void Insert();
    // Writes the rows waiting. They are given up when a write fails: the
    // caller's transaction is rolled back then.
    void Flush();
    size_t Waiting() const { return waitingRows_; }

private:
    Database::Statement& StatementFor(size_t rows);
    void Write(size_t first, size_t rows);

    Database& db_;
    std::string table_;
    TableAppender* writtenFirst_;
    std::vector<Database::ColumnInfo> columns_;
    std::unordered_map<std::string, int, NoCaseHash, NoCaseEqual> byName_;
    std::vector<Variant> values_;
    std::string key_;         // the columns the row being built sets ('1' each)
    std::string waitingKey_;  // ... the waiting rows set
    size_t waitingColumns_ = 0;
    size_t waitingRows_ = 0;
    size_t batchRows_ = 1;          // rows a statement writes at most for the waiting key
    std::vector<Variant> waiting_;  // the set values of the waiting rows, row after row
    // the statements by their columns and their number of rows
    std::unordered_map<std::string, std::shared_ptr<Database::Statement>> statements_;
};

}  // namespace dao
