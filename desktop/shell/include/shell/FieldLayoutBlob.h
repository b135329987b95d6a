// The stored column layout of the table windows that keep their rows in
// memory (column DBGridProps of the parameter database's TableProps, rows
// "Vectors", "SitesT", "LoopsT"): a little-endian blob of at most 4096
// bytes with the field definitions (name, data type, size) and then each
// field's alignment, display width, caption id, visibility and position.
#pragma once

#include "core/ProgramDatabase.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qvx {

struct TFieldLayoutEntry {
    std::string Name;       // UTF-8 here, UTF-16 in the blob
    uint8_t DataType = 24;  // 3 integer, 5 Boolean, 6 float, 24 wide text
    int32_t Size = 0;       // 0 for a Boolean
    uint8_t Alignment = 2;  // 0 left, 1 right, 2 centre
    int32_t DisplayWidth = 10;
    int32_t Tag = 0;  // UI text id of the caption
    bool Visible = true;
    int32_t Position = 0;
    friend bool operator==(const TFieldLayoutEntry&, const TFieldLayoutEntry&) = default;
};

inline constexpr size_t kFieldLayoutMaxBytes = 4096;

// Empty when the layout does not fit the 4096 bytes.
std::vector<uint8_t> WriteFieldLayout(const std::vector<TFieldLayoutEntry>& fields);
// Nothing for a damaged blob: short, too long, a count or a length beyond
// the bytes left, an unknown type, alignment or visibility, a position out
// of range, bytes left over.
std::optional<std::vector<TFieldLayoutEntry>> ReadFieldLayout(std::span<const uint8_t> blob);

// The stored layout of a table name (TableName bound), nothing without a
// row or when it is damaged; the caller falls back on its defaults.
std::optional<std::vector<TFieldLayoutEntry>> LoadFieldLayout(TXNV_Database& paramDb, const std::string& tableName);
// False when the layout is too large to store.
bool SaveFieldLayout(TXNV_Database& paramDb, const std::string& tableName, const std::vector<TFieldLayoutEntry>& fields);

}  // namespace qvx
