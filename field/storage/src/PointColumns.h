// Tables that say which column of a point table holds which field of a point
// record: one reader and one statement builder serve every point table, so a
// table's layout is written once, next to its name.
#pragma once

#include "storage/DBPoint.h"
#include "storage/SqlCommand.h"

#include <cstdint>
#include <span>
#include <string>

struct sqlite3_stmt;

namespace storage {

// A field of the point record, or a fixed value written in its place.
enum class PointField : uint8_t {
    Id,
    Name,
    Comment,
    Code,
    SpecCode,
    CoordSystem,
    HeightSystem,
    SystemText,   // "grid|height" of a mobile-app row; empty means WGS 84
    North,
    East,
    Height,
    SigmaH,
    SigmaV,
    Sigma3,
    Parent,
    SurveyInfo,
    Representation,
    Subtype,
    ObjectType,
    AntennaModel,
    AntennaHeight,
    AntennaHeightType,
    FixedInt,
    FixedReal,
    FixedText,
};

// One column read by position; only when the row has at least 'whenColumns'.
struct ColumnRead {
    int pos;
    PointField field;
    int whenColumns = 0;
};

struct PointRowLayout {
    int minColumns;                      // fewer: the read fails, record untouched
    std::span<const ColumnRead> columns;
    bool nameRequired = false;           // a NULL name fails the read
};

// Reads a row into the record; unless the layout reads it, the caller sets
// the object type.
bool ReadPointRow(sqlite3_stmt* stmt, const PointRowLayout& layout, CDBPoint& point);

// One column of an INSERT or UPDATE.
struct ColumnWrite {
    const char* name;
    PointField field;
    int decimals = 0;            // places kept of a real value
    int fromVersion = 0;         // written on jobs of this version and later
    bool insertOnly = false;     // an update leaves it as it is
    int64_t fixedInt = 0;
    double fixedReal = 0.0;
    const char16_t* fixedText = nullptr;
};

constexpr ColumnWrite Col(const char* name, PointField field, int decimals = 0)
{
    return {name, field, decimals};
}
constexpr ColumnWrite Since(int version, ColumnWrite c)
{
    c.fromVersion = version;
    return c;
}
constexpr ColumnWrite InsertOnly(ColumnWrite c)
{
    c.insertOnly = true;
    return c;
}
constexpr ColumnWrite FixedInt(const char* name, int64_t v)
{
    ColumnWrite c{name, PointField::FixedInt};
    c.fixedInt = v;
    return c;
}
constexpr ColumnWrite FixedReal(const char* name, double v)
{
    ColumnWrite c{name, PointField::FixedReal};
    c.fixedReal = v;
    return c;
}
constexpr ColumnWrite FixedText(const char* name, const char16_t* v)
{
    ColumnWrite c{name, PointField::FixedText};
    c.fixedText = v;
    return c;
}

// The INSERT, or the UPDATE of the record's row, of the columns a job of
// 'version' has; values are bound in column order, the id last.
void FormPointWrite(const std::string& table, std::span<const ColumnWrite> columns, const CDBPoint& point,
                    int version, bool update, SqlCommand& cmd);

}  // namespace storage
