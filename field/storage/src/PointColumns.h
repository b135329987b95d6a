// Tables that say which column of a point table holds which field of a point
// record: one reader and one statement builder serve every point table, so a
// table's layout is written once, next to its name.
#pragma once

#include "storage/DBPoint.h"
#include "storage/SqlCommand.h"

#include "Sql.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>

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
    SystemText,  // "grid|height" of a mobile-app row; empty means WGS 84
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
    int minColumns;  // fewer: the read fails, record untouched
    std::span<const ColumnRead> columns;
    bool nameRequired = false;  // a NULL name fails the read
};

namespace detail {

// "grid|height" of a mobile-app row; empty means WGS 84 geodetic.
void SplitSystemText(const std::u16string& text, CS::CSVSIDs& ids);

template <PointField F>
inline void ReadField(sqlite3_stmt* s, int i, CDBPoint& p) {
    using enum PointField;
    if constexpr (F == Id)
        p.id = ColInt(s, i);
    else if constexpr (F == Name)
        p.name = ColText(s, i);
    else if constexpr (F == Comment)
        p.comment = ColText(s, i);
    else if constexpr (F == Code)
        p.code = ColText(s, i);
    else if constexpr (F == SpecCode)
        p.speccode = ColText(s, i);
    else if constexpr (F == CoordSystem)
        p.coord.ids.cs = ColText(s, i);
    else if constexpr (F == HeightSystem)
        p.coord.ids.vs = ColText(s, i);
    else if constexpr (F == SystemText)
        SplitSystemText(ColText(s, i), p.coord.ids);
    else if constexpr (F == North)
        p.coord.n = ColDouble(s, i);
    else if constexpr (F == East)
        p.coord.e = ColDouble(s, i);
    else if constexpr (F == Height)
        p.coord.h = ColDouble(s, i);
    else if constexpr (F == SigmaH)
        p.sigmah = ColDouble(s, i);
    else if constexpr (F == SigmaV)
        p.sigmav = ColDouble(s, i);
    else if constexpr (F == Sigma3)
        p.sigma3 = ColDouble(s, i);
    else if constexpr (F == Parent)
        p.parentid = ColInt(s, i);
    else if constexpr (F == SurveyInfo)
        p.surveyinfo = ColInt(s, i);
    else if constexpr (F == Representation)
        p.representation = ColInt(s, i);
    else if constexpr (F == Subtype)
        p.subtype = ColInt(s, i);
    else if constexpr (F == ObjectType)
        p.objecttype = static_cast<EObjectType>(ColInt(s, i));
    else if constexpr (F == AntennaModel)
        p.antenna.model = ColText(s, i);
    else if constexpr (F == AntennaHeight)
        p.antenna.height = ColDouble(s, i);
    else if constexpr (F == AntennaHeightType)
        p.antenna.heighttype = ColInt(s, i);
    else
        static_assert(F == Id, "a fixed value is written, never read");
}

}  // namespace detail

// Reads a row into the record; unless the layout reads it, the caller sets
// the object type. The layout is unrolled at compile time, so a row costs
// what a reader written out by hand costs.
template <const PointRowLayout& L>
bool ReadPointRow(sqlite3_stmt* s, CDBPoint& p) {
    const int n = Columns(s);
    if (n < L.minColumns || (L.nameRequired && IsNull(s, 1))) return false;
    [&]<size_t... I>(std::index_sequence<I...>) {
        ((n >= L.columns[I].whenColumns ? detail::ReadField<L.columns[I].field>(s, L.columns[I].pos, p) : void()), ...);
    }
    (std::make_index_sequence<L.columns.size()>{});
    return true;
}

// One column of an INSERT or UPDATE.
struct ColumnWrite {
    const char* name;
    PointField field;
    int decimals = 0;         // places kept of a real value
    int fromVersion = 0;      // written on jobs of this version and later
    bool insertOnly = false;  // an update leaves it as it is
    int64_t fixedInt = 0;
    double fixedReal = 0.0;
    const char16_t* fixedText = nullptr;
};

constexpr ColumnWrite Col(const char* name, PointField field, int decimals = 0) { return {name, field, decimals}; }
constexpr ColumnWrite Since(int version, ColumnWrite c) {
    c.fromVersion = version;
    return c;
}
constexpr ColumnWrite InsertOnly(ColumnWrite c) {
    c.insertOnly = true;
    return c;
}
constexpr ColumnWrite FixedInt(const char* name, int64_t v) {
    ColumnWrite c{name, PointField::FixedInt};
    c.fixedInt = v;
    return c;
}
constexpr ColumnWrite FixedReal(const char* name, double v) {
    ColumnWrite c{name, PointField::FixedReal};
    c.fixedReal = v;
    return c;
}
constexpr ColumnWrite FixedText(const char* name, const char16_t* v) {
    ColumnWrite c{name, PointField::FixedText};
    c.fixedText = v;
    return c;
}

// The INSERT, or the UPDATE of the record's row, of the columns a job of
// 'version' has; values are bound in column order, the id last.
void FormPointWrite(const std::string& table, std::span<const ColumnWrite> columns, const CDBPoint& point, int version,
                    bool update, SqlCommand& cmd);

}  // namespace storage
