// The user's column settings of one table view (which fields a grid shows,
// their order, caption, width in pixels and display format), kept for one
// operator in a row of table TableProps of the parameter database as the
// DBGridProps blob, and applied to a grid's records.
#pragma once

#include "core/ProgramDatabase.h"
#include "shell/RecordsetGridModel.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

// The settings of one field.
struct TRecFieldsParameters {
    std::string FieldName;  // the key, compared without regard to case
    std::string Caption;
    std::string Format;  // Booleans: "true text/false text"
    int32_t Width = 0;
    bool Visible = true;
    bool ReadOnly = false;  // as captured; not stored
    int32_t Order = 0;
    bool CaptionEditable = true;
    friend bool operator==(const TRecFieldsParameters&, const TRecFieldsParameters&) = default;
};

// The DBGridProps layout: a little-endian signed 32-bit count, then per
// entry the name, caption and format as 32-bit character counts followed by
// UTF-16 text, the width (32-bit), visible (byte), order (32-bit) and
// caption-editable (byte).
std::vector<uint8_t> WriteGridProps(std::span<const TRecFieldsParameters> entries);
// Nothing for a damaged blob (a negative or too long length, a flag other
// than 0 or 1, missing or left-over bytes). Entries with an empty name are
// dropped.
std::optional<std::vector<TRecFieldsParameters>> ReadGridProps(std::span<const uint8_t> blob);

class TXNV_FieldsVisibilityManager {
public:
    // Loads at once (see Load).
    TXNV_FieldsVisibilityManager(int32_t OperatorID, std::string TableName, TXNV_Database* Database);
    // Saves (creating the row when missing).
    ~TXNV_FieldsVisibilityManager();
    TXNV_FieldsVisibilityManager(const TXNV_FieldsVisibilityManager&) = delete;
    TXNV_FieldsVisibilityManager& operator=(const TXNV_FieldsVisibilityManager&) = delete;

    // Once per manager: no row gives an empty loaded list; a missing, empty
    // or damaged blob, or a database error, leaves it not loaded.
    void Load();
    // Writes the list into the row of the operator and table name; errors
    // are swallowed (the change is lost).
    void Save();

    // Rebuilds the list from the fields of the records (widths 0 unless a
    // column width is given by the callback).
    void ReadFromDataSet(TRecordsetGridModel& DataSet);
    // Capture with the widths of the grid's columns; ColumnWidth answers the
    // width of the column bound to a field, or nothing for no such column.
    void ReadFromDataSetWithWidths(TRecordsetGridModel& DataSet,
                                   const std::function<std::optional<int>(std::string_view)>& ColumnWidth);
    // Applies visibility, captions, display widths, formats and order to the
    // fields (the grid's columns are set by the window side).
    void ApplyToDataSet(TRecordsetGridModel& DataSet);
    // The field steps of a grid: the key field and blob fields hidden, the
    // widths reported through SetColumnWidth (pixels × scale, rounded).
    void ApplyToGridFields(TRecordsetGridModel& DataSet, std::string_view KeyFieldName, double Scale,
                           const std::function<void(std::string_view, int)>& SetColumnWidth);

    TRecFieldsParameters* Find(std::string_view FieldName);
    void AddOrUpdate(std::string_view FieldName, std::string_view Caption, int32_t Order, bool ReadOnly, bool Visible,
                     int32_t Width, std::string_view Format);
    int Count() const { return static_cast<int>(entries_.size()); }
    std::vector<TRecFieldsParameters>& Entries() { return entries_; }
    const std::vector<TRecFieldsParameters>& Entries() const { return entries_; }
    void SetGisDefaults();
    bool Loaded() const { return loaded_; }
    void SetLoaded(bool loaded) { loaded_ = loaded; }
    const std::string& TableName() const { return tableName_; }
    int32_t OperatorID() const { return operatorId_; }

    static std::string DefaultFormat(const TGridField& Field);
    static bool IsExcluded(const TGridField& Field, std::string_view Name);

private:
    int32_t operatorId_;
    std::string tableName_;
    TXNV_Database* db_;
    std::vector<TRecFieldsParameters> entries_;
    bool loaded_ = false;
};

}  // namespace qvx
