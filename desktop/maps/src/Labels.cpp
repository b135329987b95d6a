/*
 * Composes the label of a map element from numbered parts, such as coordinates, time, comments or
 * solution state. BuildLabelText asks LabelPart for each code in turn and joins the results with
 * the separator. Columns are read through a callback, so the recordset overload only adapts column
 * names and missing columns. The time formatter is shared by the whole process and should be set
 * before labels are built; until then times appear as plain seconds.
 */
#include "maps/Labels.h"

#include "core/GeoRoutines.h"
#include "core/ProgramRecordset.h"
#include "jet/Recordset.h"

#include <QString>

#include <cmath>
#include <cstdio>

namespace qvx {
namespace {

// A static inside the function is created at first use, so a formatter can be set during start-up
// whatever the order in which source files are initialised.
std::function<std::string(int64_t)>& TimeFormatter() {
    static std::function<std::string(int64_t)> f;
    return f;
}

std::string Text(const dao::Variant& v) { return v.IsNull() ? std::string() : v.AsString(); }

std::string SolutionState(const dao::Variant& v) {
    if (v.IsNull()) return {};
    switch (v.AsInt32()) {
        case 0:
            return "NACK";
        case 1:
            return "Stand-alone";
        case 2:
            return "DGPS";
        case 3:
            return "RTK-Float";
        case 4:
            return "RTK-Fix";
        case 5:
            return "Calculated";
        case 6:
            return "TRAJ-POS";
        default:
            return {};
    }
}

}  // namespace

void SetLabelTimeFormatter(std::function<std::string(int64_t)> formatter) { TimeFormatter() = std::move(formatter); }

std::string LabelNumber(double v) {
    if (!std::isfinite(v)) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", std::abs(v));
    std::string s(buf);
    // At most three decimals: trailing zeros and a bare point go.
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    const size_t point = s.find('.');
    std::string whole = s.substr(0, point), frac = point == std::string::npos ? "" : s.substr(point);
    std::string grouped;
    // A space goes in where the number of digits still to come is a multiple of three: for
    // "1234567" before 2 and before 5.
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i && (whole.size() - i) % 3 == 0) grouped += ' ';
        grouped += whole[i];
    }
    // A value that rounds to zero loses its sign: -0.0004 gives "0", not "-0".
    const bool negative = v < 0 && (grouped != "0" || !frac.empty());
    return (negative ? "-" : "") + grouped + frac;
}

std::string LabelPart(const TLabelRow& row, double X, double Y, double Z, int code) {
    double value = 0;
    std::string text;
    switch (code) {
        case 1: {
            double lat, lon, h;
            XYZToBLH(X, Y, Z, nullptr, lat, lon, h);
            value = h;
            break;
        }
        case 2:
            value = X;
            break;
        case 3:
            value = Y;
            break;
        case 4:
            value = Z;
            break;
        case 5: {
            const dao::Variant t = row("Time");
            if (!t.IsNull()) {
                // Rounded to whole seconds, the unit the formatter takes.
                const int64_t seconds = std::llround(t.AsDouble());
                text = TimeFormatter() ? TimeFormatter()(seconds) : std::to_string(seconds);
            }
            break;
        }
        case 6:
            text = Text(row("Comment"));
            break;
        case 7:
            text = Text(row("CommentData"));
            break;
        case 8:
            text = Text(row("RecognizeText"));
            break;
        case 9:
            text = SolutionState(row("State"));
            break;
        default:
            text = Text(row("Name"));
            break;
    }
    // A part without text falls back to its number. For the text codes that number is still 0, so
    // an empty comment or an unknown state shows as "0".
    return text.empty() ? LabelNumber(value) : text;
}

std::string BuildLabelText(const TLabelRow& row, double X, double Y, double Z, const std::vector<int>& codes, bool allCaps,
                           const std::string& separator) {
    std::string label;
    if (codes.empty()) {
        label = Text(row("Name"));
    } else {
        for (int code : codes)
            if (std::string part = LabelPart(row, X, Y, Z, code); !part.empty()) label += part + separator;
        // Takes off the separator after the last part: "A, 12.5, " becomes "A, 12.5".
        label.resize(label.size() >= separator.size() ? label.size() - separator.size() : 0);
    }
    // QString handles letters outside ASCII, which a bytewise conversion of UTF-8 would not.
    return allCaps ? QString::fromStdString(label).toUpper().toStdString() : label;
}

std::string BuildLabelText(TXNV_Recordset& rs, double X, double Y, double Z, const std::vector<int>& codes, bool allCaps,
                           const std::string& separator) {
    // Whole Objects rows name the object ObjectName.
    const TLabelRow row = [&](const std::string& column) {
        const std::string name = column == "Name" && rs.Recordset()->FieldIndex("Name") < 0 ? "ObjectName" : column;
        // A column the recordset lacks reads as null instead of raising an error, so queries need
        // not select every label column.
        return rs.Recordset()->FieldIndex(name) >= 0 ? rs.GetValue(name) : dao::Variant();
    };
    return BuildLabelText(row, X, Y, Z, codes, allCaps, separator);
}

}  // namespace qvx
