// The in-memory table of the reports and the dialogs: ordered columns with a
// name, a type, a caption, a number format, visibility, alignment, a caption
// lock, a display width and a tag; rows of values in which an unset value is
// Null; sorting on one column. Column order (Index) is the display order;
// values stay with their column when it moves.
#pragma once

#include <jet/Variant.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

enum class TMemFieldType { Integer, Float, Boolean, Text, DateTime, Currency, Variant };
enum class TMemAlign { Left, Right, Center };

struct TMemField {
    std::string Name;
    TMemFieldType Type = TMemFieldType::Text;
    int Size = 0;               // text columns: the maximum length
    std::string DisplayLabel;   // the caption; the name when empty
    std::string DisplayFormat;  // picture format of number columns
    bool Visible = true;
    TMemAlign Alignment = TMemAlign::Left;
    // Saved column settings keep their hands off the caption and format.
    bool Locked = false;
    int DisplayWidth = 0;
    int Tag = 0;

    const std::string& Caption() const { return DisplayLabel.empty() ? Name : DisplayLabel; }
    bool IsNumeric() const {
        return Type == TMemFieldType::Integer || Type == TMemFieldType::Float || Type == TMemFieldType::Currency;
    }
};

class TQVX_MemTable {
public:
    TQVX_MemTable() = default;
    // Variant columns of these names (the solution reader's table).
    explicit TQVX_MemTable(const std::vector<std::string>& fieldNames);

    // --- columns (only while the table has no rows)
    TMemField& AddField(std::string name, TMemFieldType type, int size = 0);
    int FieldCount() const { return static_cast<int>(order_.size()); }
    // Fields in display order.
    TMemField& Field(int index) { return *fields_[order_.at(static_cast<size_t>(index))]; }
    const TMemField& Field(int index) const { return *fields_[order_.at(static_cast<size_t>(index))]; }
    TMemField* FindField(std::string_view name);
    const TMemField* FindField(std::string_view name) const;
    // Raises "Field '<name>' not found".
    TMemField& FieldByName(std::string_view name);
    int FieldIndex(std::string_view name) const;  // -1 when missing
    // Moves a column to a display position (clamped).
    void SetFieldIndex(std::string_view name, int index);
    void ClearFields();

    // --- rows
    void Append();
    // On the current (last appended or moved-to) row; an unknown name raises.
    void Set(std::string_view field, dao::Variant value);
    // A column's value slot, looked up once for Set row after row; an unknown name raises.
    size_t SlotOf(std::string_view field) const { return Slot(field); }
    void SetSlot(size_t slot, dao::Variant value);
    void Post() {}
    const dao::Variant& Get(size_t row, std::string_view field) const;
    const dao::Variant& Value(size_t row, int fieldIndex) const;  // by display index
    size_t RowCount() const { return rows_.size(); }
    bool IsEmpty() const { return rows_.empty(); }
    void EmptyTable();
    void First() { current_ = 0; }
    size_t Current() const { return current_; }
    // Rows in ascending order of one column (stable); texts by the comparison
    // given, else case-insensitively; Nulls first.
    void SortOn(std::string_view field, std::function<int(const dao::Variant&, const dao::Variant&)> compare = {});

private:
    size_t Slot(std::string_view field) const;
    std::vector<std::unique_ptr<TMemField>> fields_;  // in order of creation (value slots)
    std::vector<size_t> order_;                       // display order: slots
    std::vector<std::vector<dao::Variant>> rows_;
    size_t current_ = 0;
};

// The picture format of the program: "0" a digit, "#" an optional digit,
// "." the decimal point, "E+"/"E-" scientific notation (the exponent's sign
// always / only when negative, no leading zeros), ";" between the positive,
// negative and zero sections; other characters copied. Always '.'.
std::string FormatPicture(std::string_view format, double value);

// The text of a value in a column: "" for Null; numbers by the column's
// format or their shortest form; Booleans as UI texts 365/366.
std::string FieldText(const TMemField& field, const dao::Variant& value);

// The cell texts a text table made, row by row in the order of the visible
// columns, kept for a second writer of the same table (the HTML page) so
// that it formats no number again. The texts are packed in blocks rather
// than held as a string a cell: a long table's cells cost their characters.
class TTableCellTexts {
public:
    TTableCellTexts() = default;
    TTableCellTexts(const TTableCellTexts&) = delete;
    TTableCellTexts& operator=(const TTableCellTexts&) = delete;
    size_t Size() const { return cells_.size(); }
    // The row's first cell; its cells follow in the visible columns' order.
    const std::string_view* Row(size_t row, size_t columns) const { return cells_.data() + row * columns; }
    // A copy of the text that lives as long as the store.
    std::string_view Keep(std::string_view text);
    // A kept copy of the cell text of a value of the column (FieldText, "" for Null).
    std::string_view KeepFieldText(const TMemField& field, const dao::Variant& value);
    void Add(std::string_view cell) { cells_.push_back(cell); }
    void Reserve(size_t cells) { cells_.reserve(cells); }
    // No cells, the texts given back.
    void Clear();
    std::string_view operator[](size_t i) const { return cells_[i]; }
    std::string_view& Back() { return cells_.back(); }

private:
    std::vector<std::string_view> cells_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = 0, room_ = 0;  // of the last block
};

// The table as aligned text lines: with captions, column widths from the
// captions and values (numbers one more), a centred caption line and (dash)
// a dash line as long; rows joined by the separator, the trailing separator
// dropped, empty rows left out. Without captions: rows of unpadded values.
// Cells, when given, keeps the text of every cell of the visible columns row
// by row (FieldText of the value, "" for Null), so that a second writer of
// the table formats no number again.
void DataSetToTextTable(const TQVX_MemTable& table, std::vector<std::string>& lines, std::string_view separator, bool captions,
                        bool dash, TTableCellTexts* cells = nullptr);
// The aligned text lines DataSetToTextTable writes with captions, of cell
// texts made beforehand: from `first`, `rows` rows of the texts of the
// visible columns (in display order), "" for Null.
void CellTextsToTextTable(const std::vector<const TMemField*>& visible, const TTableCellTexts& cells, size_t first, size_t rows,
                          std::vector<std::string>& lines, std::string_view separator, bool dash);
// A table of 21 columns as records of three lines of seven columns.
void DataSetToThreeLineTable(const TQVX_MemTable& table, std::vector<std::string>& lines, std::string_view separator,
                             bool captions);
// The text columns joined by the separator, one line a row (header: captions).
void MemDataToText(const TQVX_MemTable& table, std::vector<std::string>& lines, std::string_view separator, bool header);

}  // namespace qvx
