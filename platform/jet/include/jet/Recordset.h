// One DAO recordset: the rows of a table or query with a current record,
// moves, counts, and AddNew / Edit / Update / CancelUpdate / Delete on the
// rows of one table. Reading forward streams from the engine; moving back
// keeps the rows in memory from then on, as does the first Delete, Edit or
// Find: from then on the recordset walks its own rows, a deleted row stays
// deleted for every move and an edited one keeps its place. AddNew reserves
// the table's counter at once, so it is readable before Update, and
// CancelUpdate leaves no row. A row deleted elsewhere reads as deleted.
#pragma once

#include "jet/Database.h"

#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct sqlite3_value;

namespace dao {

// A value as a field of that type and size stores it: the conversions and
// checks of Update (name is the field's, for the messages).
Variant StoredValue(std::string_view name, int type, int size, const Variant& value);
// What StoredValue gives for a value already of the kind the field keeps
// (or Null), written into the slot without a temporary; false, and the
// slot left as it was, for the others.
bool StoreAsItIs(int type, const Variant& value, Variant& slot);

class Recordset {
public:
    enum class EditMode { None, Edit, Add };

    struct FieldInfo {
        std::string name;
        int type = dbDouble;
        int size = 0;
        int attributes = 0;
        std::string column;  // the base table's column, empty when computed
    };

    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    // The rows reached so far (all of a table-type recordset), plus those added.
    int64_t RecordCount();
    // Every row, as MoveLast would reach them, without moving: the engine
    // counts the rows of a query read forward. RecordCount gives it after.
    int64_t CountRows();
    bool Updatable() const { return !table_.empty(); }
    const std::string& Table() const { return table_; }

    void MoveFirst();
    void MoveNext();
    void MovePrevious();
    void MoveLast();
    // Among the rows not deleted; -1 off the rows.
    int64_t AbsolutePosition() const;
    void SetAbsolutePosition(int64_t position);
    // The row id of the current row (its place when the rows have no ids).
    int64_t Bookmark();
    void SetBookmark(int64_t bookmark);
    // The bookmark of the row last added or changed through this recordset.
    int64_t LastModified() const;

    int FieldCount() const { return static_cast<int>(fields_.size()); }
    const FieldInfo& Field(int index) const { return fields_.at(static_cast<size_t>(index)); }
    // -1 when there is no such field.
    int FieldIndex(std::string_view name) const;

    Variant Value(int index);
    // Typed reads without building a variant; Null gives 0 and isNull true.
    double GetDouble(int index, bool& isNull);
    // Value(index).AsInt64() and Value(index).AsBool(), whole numbers and
    // truths read off the engine's row where its value is already one.
    int64_t GetInt64(int index, bool& isNull);
    bool GetBool(int index, bool& isNull);
    int64_t GetCurrencyTicks(int index, bool& isNull);
    // The value as text (Value(index).AsString()); Null gives "" and isNull true.
    std::string GetText(int index, bool& isNull);
    // The same text appended to out, without a string of its own; Null appends nothing.
    void AppendText(int index, std::string& out, bool& isNull);
    bool IsNull(int index);
    // The bytes of a field seen where they are kept, valid until the row
    // moves or changes: true with the view when the value is bytes. A value
    // read through Value is kept in `held`, which the view may point into;
    // false when the value is not bytes, with it in `held` (Null included).
    bool ViewBytes(int index, std::span<const uint8_t>& bytes, Variant& held);
    // Several fields of the current row as numbers at once, Null as 0.
    void GetDoubles(const int* indexes, size_t count, double* values);
    void SetValue(int index, const Variant& value);
    // Bytes and text are moved into the row buffer when the field takes them as they are.
    void SetValue(int index, Variant&& value);
    // SetValue on the field of this name; false, and nothing set, when there is none.
    bool SetField(std::string_view name, const Variant& value);
    // The values a Variant holds as they are: truths, whole numbers, reals and Currency.
    template <class T>
    static constexpr bool kNumber =
        std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, unsigned> || std::is_same_v<T, long> ||
        std::is_same_v<T, long long> || std::is_same_v<T, double> || std::is_same_v<T, Currency>;
    // SetField(name, Variant(value)) for such a value, without the variant
    // between: row after row it is stored straight into the row's slot.
    template <class T>
    requires kNumber<T>
    bool SetField(std::string_view name, T value) {
        if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double> || std::is_same_v<T, Currency>)
            return SetNumber(name, value);
        else
            return SetNumber(name, static_cast<int64_t>(value));
    }
    // SetField(name, Variant(text)) for a text, without the variant between:
    // row after row it is copied into the room of the slot's text.
    template <class T>
    requires(std::is_convertible_v<const T&, std::string_view> &&
             !std::is_same_v<T, Variant>) bool SetField(std::string_view name, const T& text) {
        return SetTextField(name, std::string_view(text));
    }
    void AppendChunk(int index, const Bytes& chunk);

    EditMode GetEditMode() const { return mode_; }
    void AddNew();
    void Edit();
    void Update();
    void CancelUpdate();
    void Delete();
    // Rows added as AddNew, SetValue of each field and Update add them, the
    // values row after row in the order of fields; several rows go in with
    // one statement. Bytes are bound where they are, not copied.
    void AppendRows(std::span<const int> fields, Params values);

    // The first, last, next or previous row (from the current) matching a
    // Jet criterion; no match leaves the current row where it was.
    void FindFirst(std::string_view criteria, Params params = {});
    void FindNext(std::string_view criteria, Params params = {});
    void FindPrevious(std::string_view criteria, Params params = {});
    void FindLast(std::string_view criteria, Params params = {});
    bool NoMatch() const { return noMatch_; }

    // A second recordset over the same rows, on the same record.
    std::unique_ptr<Recordset> Clone();

    // The engine's value a number or truth is bound as, compared by its
    // bits (0 and -0 differ): a mark that still holds it from the row
    // before is not bound again.
    struct NumberBinding {
        int type = 0;  // SQLITE_NULL, SQLITE_INTEGER or SQLITE_FLOAT; 0 for none (a text, bytes, not known)
        uint64_t bits = 0;
        friend bool operator==(NumberBinding, NumberBinding) = default;
    };

private:
    friend class Database;
    Recordset(Database& db, std::string sql, std::vector<Variant> params, std::string table, bool tableType);
    void Start();
    void Reset();
    bool Step();
    void Materialise();
    void SeekStreaming(int64_t position);
    void CheckCurrent();
    void Recheck();
    bool Gone() const;
    bool HasRowids() const { return rowidColumn_ >= 0 && !insertOnly_; }
    int64_t CurrentRowid() const;
    bool GoToRowid(int64_t rowid);
    Variant ColumnValue(int index) const { return ColumnValue(stmt_->st, columnOf_[static_cast<size_t>(index)], index); }
    Variant ColumnValue(sqlite3_stmt* st, int column, int index) const;
    Variant Store(int index, const Variant& v) const;
    [[gnu::noinline]] int FieldByHash(std::string_view name) const;  // keeps FieldIndex's guess lean
    int GuessField(std::string_view name) const;
    void Set(size_t index, const Variant& value);
    [[gnu::noinline]] bool SetFieldAnyway(std::string_view name, const Variant& value);  // keeps SetField's guess lean
    bool SetTextField(std::string_view name, std::string_view text);
    // SetField's guess for a number of one kind (bool, int64_t, double or Currency)
    template <class T>
    bool SetNumber(std::string_view name, T value);
    // ... and the whole way, through a variant, out of line so that the guess needs no frame
    template <class T>
    [[gnu::noinline]] bool SetNumberAnyway(std::string_view name, T value);
    struct FindCache {
        std::string criteria;
        std::vector<Variant> params;
        int64_t stamp = -1;
        std::unordered_set<int64_t> ids;  // row ids, or places from 1 when the rows have none
    };
    const FindCache& Matches(std::string_view criteria, Params params);
    bool Picked(const FindCache& hits, int64_t place) const;
    void Find(std::string_view criteria, Params params, int64_t from, int step);
    void FindStreaming(std::string_view criteria, Params params, bool first);
    bool Streaming(int index) const;           // the value can be read from the engine's row
    sqlite3_value* Streamed(int index) const;  // the engine's value when Streaming, else null
    bool OnRow() const { return !eof_ && !bof_ && pos_ >= 0; }
    int64_t Changes() const;

    Database& db_;
    std::string sql_;
    std::vector<Variant> params_;
    std::string table_;  // base table of an updatable recordset
    bool tableType_ = false;
    bool insertOnly_ = false;  // a stored join: rows are added through it, not changed
    std::shared_ptr<Database::Statement> stmt_;
    int rowidColumn_ = -1;
    std::vector<FieldInfo> fields_;
    std::vector<int> columnOf_;  // statement column of each field
    std::unordered_map<std::string, int, NoCaseHash, NoCaseEqual> byName_;
    std::vector<uint8_t> canonical_;  // the field its name finds (names may repeat)
    mutable int lastField_ = -1;
    mutable std::vector<int> successor_;  // by lastField_ + 1: the field found next the last time
    std::vector<uint8_t> plain_;          // the fields a name finds and SetValue may change
    int counterField_ = -1;
    std::vector<uint8_t> settable_;  // the fields SetValue may change: base columns, not the counter

    bool eof_ = true, bof_ = true;
    int64_t pos_ = -1;
    int64_t reached_ = 0;  // rows reached by moves
    int64_t added_ = 0;    // rows added while streaming
    int64_t goneCount_ = 0;
    int64_t stepStamp_ = 0;                       // the engine's change count when the streamed row was read
    int64_t loadStamp_ = 0;                       // ... when the rows were loaded
    int64_t checkedPos_ = -1, checkedStamp_ = 0;  // the row last checked against the table
    int64_t lastModified_ = -1;
    bool stepDone_ = false;  // the statement has no more rows
    bool materialised_ = false;
    std::vector<std::vector<Variant>> rows_;
    std::vector<int64_t> rowids_;
    std::vector<bool> gone_;
    std::optional<std::vector<Variant>> current_;  // the current row after it was changed
    bool currentDeleted_ = false;

    EditMode mode_ = EditMode::None;
    std::vector<Variant> buffer_;
    std::vector<uint8_t> dirty_;  // bytes, compared at once with the last writer's
    int64_t editRowid_ = 0;
    int64_t reserved_ = 0;  // counter reserved by AddNew, 0 for none
    bool noMatch_ = true;
    std::unordered_map<std::string, std::shared_ptr<Database::Statement>> writers_;
    std::string writerKey_;
    char lastWriterKind_ = 0;  // 'e' edit, 'r' add with a reserved counter, '0' add; 'E', 'R', 'A' written OR FAIL
    std::vector<uint8_t> lastWriterDirty_;
    std::vector<int> lastWriterFields_;                           // the fields it binds, in order
    std::shared_ptr<Database::Statement>* lastWriter_ = nullptr;  // nodes of writers_ stay put
    sqlite3_stmt* boundWriter_ = nullptr;                         // the writer whose marks hold bound_
    std::vector<NumberBinding> bound_;                            // by mark, the numbers it holds from the row before
    // by field: 1 while its slot holds, bit for bit, the number bound_ holds
    // for its mark (set by Update; any other value written to the slot clears it)
    std::vector<uint8_t> unchanged_;
    FindCache find_;
    // A row written inside a write transaction goes OR FAIL where that ends
    // as the default would (Database::OneRowFailIsAbort): the engine then
    // keeps no statement journal for it. The answer, and the schema
    // generation and transaction it was given for.
    bool OneRowFail();
    bool failServes_ = false;
    uint64_t failGeneration_ = UINT64_MAX, failTransaction_ = UINT64_MAX;
    uint64_t writeSeen_ = UINT64_MAX;  // TransactionsEnded when a write transaction was last seen open
};

}  // namespace dao
