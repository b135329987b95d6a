// The records of one table or query as a table model for the program's data
// grids: the key values of all records are read once, in the query's order,
// so any record is reached by its position without stepping; the other
// columns are read in pages of records when the grid shows them. Each field
// keeps its display properties (caption, visibility, position, alignment,
// display format), as the table windows and the column settings set them.
#pragma once

#include "core/ProgramDatabase.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qvx {

enum class TFieldAlignment : int { Left = 0, Right = 1, Center = 2 };

// One field of the shown records with its display properties.
struct TGridField {
    std::string FieldName;
    int DataType = 0;  // the DAO type of the column
    std::string DisplayLabel;
    bool Visible = true;
    bool ReadOnly = false;
    bool Calculated = false;
    int Tag = 0;  // non-zero for fields captioned by the window's code
    TFieldAlignment Alignment = TFieldAlignment::Left;
    std::string DisplayFormat;  // numbers: "0.000" style; dates: the date format
    std::string DisplayValues;  // Booleans: "true text;false text"
    std::string EditMask;
    int DisplayWidth = 0;  // characters
    std::string Formula;
    std::string Units;
    int SourceColumn = -1;  // column of the field in the records read

    bool IsBoolean() const;
    bool IsInteger() const;  // byte, integer, long, big integer
    bool IsFloat() const;    // single, double, decimal
    bool IsCurrency() const;
    bool IsDate() const;
    bool IsText() const;
    bool IsBlobOrMemo() const;
};

class TRecordsetGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kPageSize = 256;
    static constexpr int kCachedPages = 64;
    // Role of the raw value (dao::Variant inside a QVariant of type QString/
    // double/longlong, or null) and of the field name of a column.
    static constexpr int RawValueRole = Qt::UserRole + 1;

    explicit TRecordsetGridModel(QObject* parent = nullptr);
    ~TRecordsetGridModel() override;

    // Source: a table name (every column of the table) or a SELECT text.
    // KeyField names the integer key; KeyFieldExt an optional second integer
    // collected with each key. Raises the database's error on a bad source.
    void Open(TXNV_Database& Database, std::string Source, std::string KeyField, std::string KeyFieldExt = {});
    void Close();
    bool Active() const { return db_ != nullptr; }
    TXNV_Database* Database() const { return db_; }
    const std::string& Source() const { return source_; }
    const std::string& KeyFieldName() const { return keyField_; }
    const std::string& KeyFieldNameExt() const { return keyFieldExt_; }
    bool IsTable() const { return !table_.empty(); }
    const std::string& TableName() const { return table_; }
    // The SELECT text without the sort of SortedBy.
    std::string SQLText() const;

    // The sort text ("[A] ASC, [B] DESC"); assigning it reads the records
    // again in that order. Raises the database's error and keeps the old
    // order when the sort is not possible.
    const std::string& SortedBy() const { return sortedBy_; }
    void SetSortedBy(const std::string& sortedBy);
    // Reads the keys again (after changes made elsewhere).
    void Refresh();

    int RecordCount() const { return static_cast<int>(keys_.size()); }
    int32_t KeyAt(int record) const { return keys_[static_cast<size_t>(record)]; }
    // -1 when the record has no second key or it is Null.
    int32_t ExtAt(int record) const;
    bool HasExt() const { return !exts_.empty(); }
    // Position of the record with that key, -1 when there is none.
    int RecordOfKey(int32_t key) const;

    // Fields in their dataset order (Index); columns are the visible ones.
    const std::vector<TGridField>& Fields() const { return fields_; }
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    // -1 when there is no such field (names compared without case).
    int FieldIndex(std::string_view name) const;
    TGridField* FindField(std::string_view name);
    TGridField& Field(int index) { return fields_.at(static_cast<size_t>(index)); }
    // Changes of visibility or order take effect with FieldsChanged.
    void MoveField(std::string_view name, int newIndex);
    void FieldsChanged();
    // The field shown in a column, -1 for none.
    int FieldOfColumn(int column) const;
    int ColumnOfField(int fieldIndex) const;

    // The value of a field of a record (Null when the record is gone).
    dao::Variant Value(int record, int fieldIndex) const;
    // The field's value as the grid shows it (before OnGetCellText).
    std::string DisplayText(int record, int fieldIndex) const;
    std::string DisplayText(const TGridField& field, const dao::Variant& value) const;
    // The value as plain text (copy, find).
    static std::string ValueText(const dao::Variant& value);

    // Deletes the record from its table; the model forgets it.
    void DeleteRecord(int record);

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Pages read from the database since opening (tests and benchmarks).
    int PagesRead() const { return pagesRead_; }

signals:
    void Reloaded();

private:
    struct Page {
        int first = 0;
        std::vector<std::vector<dao::Variant>> rows;
    };
    void ReadFieldList();
    void ReadKeys(const std::string& sortedBy, std::vector<int32_t>& keys, std::vector<int32_t>& exts) const;
    std::string EffectiveSQL(const std::string& sortedBy) const;
    const Page& PageOf(int record) const;
    void ResetCaches();
    void BuildKeyIndex() const;

    TXNV_Database* db_ = nullptr;
    std::string source_, table_, keyField_, keyFieldExt_, sortedBy_;
    std::vector<TGridField> fields_;
    std::vector<int> columns_;  // field index of each column
    std::vector<int32_t> keys_;
    std::vector<int32_t> exts_;
    mutable std::unordered_map<int32_t, int> keyIndex_;
    mutable bool keyIndexValid_ = false;
    mutable std::list<Page> pages_;  // most recent first
    mutable std::unordered_map<int, std::list<Page>::iterator> pageIndex_;
    mutable int pagesRead_ = 0;
};

// Text routines of the grid shared with the column settings.
// "0.000" → 3 decimals; -1 when the format is not of the "0" / "0.0…" kind.
int DecimalsOfFormat(std::string_view format);

}  // namespace qvx
