/*
 * Holds one calibration point of a raster map, reads it from two kinds of text line and writes one
 * of them. Both parsers fill the pixel position and the two system coordinates, then call
 * ConvertToWgs84 to derive latitude, longitude and height. ParseTabPoint throws on bad values,
 * while ParseOziPoint answers false. FormatOziPoint prints the derived angles, so a conversion has
 * to come first.
 */
#include "project/MarkerPoint.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/GeoRoutines.h"
#include "core/TextRoutines.h"

#include <charconv>
#include <cmath>

namespace qvx {

namespace {

// A whole decimal number, blanks around it allowed; false for anything else.
bool ParseWhole(std::string_view text, int32_t& value) {
    const std::string t = text::Trim(text);
    if (t.empty()) return false;
    const char* first = t.data();
    if (*first == '+') ++first;
    // from_chars takes no leading plus, hence the skip above. Stopping early ("12a") or
    // overflowing int32_t gives false, but value may already be written by then, so callers that
    // must not change on failure pass a local.
    const auto r = std::from_chars(first, t.data() + t.size(), value);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

std::string NoBlanks(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t') out += c;
    return out;
}

std::string PadLeft(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// "ddd, mm.mmmm": whole degrees right-aligned to 5, minutes to 7.
std::string DegreesMinutes(double angle) {
    // The sign is dropped because the caller prints a hemisphere letter: -7.5 gives 7 degrees and
    // "30.0000" minutes.
    const double a = std::fabs(angle);
    const double whole = std::floor(a);
    std::string minutes = FormatFloatPattern("0.0000", (a - whole) * 60.0);
    return PadLeft(std::to_string(static_cast<long long>(whole)), 5) + ", " + PadLeft(minutes, 7);
}

}  // namespace

TQVX_MarkerPoint::TQVX_MarkerPoint(uint8_t kind, bool owned) : TQVX_Point(nullptr), Owned(owned) { Kind = kind; }

std::string TQVX_MarkerPoint::GetName() const { return text::Trim(Label); }

// Label, Height and Owned are not copied and keep this point's values.
void TQVX_MarkerPoint::Assign(const TQVX_MarkerPoint& other) {
    Column = other.Column;
    Row = other.Row;
    RasterX = other.RasterX;
    RasterY = other.RasterY;
    SystemCoord1 = other.SystemCoord1;
    SystemCoord2 = other.SystemCoord2;
    Latitude = other.Latitude;
    Longitude = other.Longitude;
    Kind = other.Kind;
    Error = other.Error;
}

void TQVX_MarkerPoint::ConvertToWgs84(const TQVX_MarkerCoordSys& system) {
    double lat = 0, lon = 0, h = 0;
    system.ToWgs84(SystemCoord1, SystemCoord2, lat, lon, h);
    // Checked on locals, so a failed conversion leaves the previous latitude, longitude and height
    // in place.
    if (std::isnan(lat) || std::isnan(lon) || std::isnan(h)) throw ExceptionWide("Can't convert coordinates");
    Latitude = lat;
    Longitude = lon;
    Height = h;
}

// Cuts the line at brackets, commas and quotes and picks parts by position. In (10.5,50.25)
// (100,200) Label "A", parts 1 and 2 are the coordinates, 4 and 5 the pixel, 7 the label. Fewer
// than 8 parts give false with nothing changed; a bad number throws, possibly after some members
// were set.
bool TQVX_MarkerPoint::ParseTabPoint(std::string_view line, const TQVX_MarkerCoordSys& system) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : line) {
        if (c == '(' || c == ')' || c == ',' || c == '"') {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // A separator at the very end opens no further part.
    if (!current.empty() || parts.empty() ||
        (line.back() != '(' && line.back() != ')' && line.back() != ',' && line.back() != '"'))
        parts.push_back(current);
    if (parts.size() < 8) return false;
    SystemCoord2 = StrToFloatAnySep(text::Trim(parts[1]));
    SystemCoord1 = StrToFloatAnySep(text::Trim(parts[2]));
    if (!ParseWhole(parts[4], Column) || !ParseWhole(parts[5], Row))
        throw ExceptionQVX("\"" + text::Trim(parts[4]) + "\" or \"" + text::Trim(parts[5]) + "\" is not a valid integer value");
    Label = parts[7];
    ConvertToWgs84(system);
    return true;
}

bool TQVX_MarkerPoint::ParseOziPoint(const std::vector<std::string>& fields, const TQVX_MarkerCoordSys& system) {
    try {
        if (fields.empty() || fields[0].find("Point") == std::string::npos) return false;
        auto field = [&fields](size_t i) { return i < fields.size() ? NoBlanks(fields[i]) : std::string(); };
        int32_t column = 0, row = 0;
        if (!ParseWhole(field(2), column) || !ParseWhole(field(3), row)) return false;
        // Starting from the present values lets a line that gives just one coordinate leave the
        // other as it was.
        double first = SystemCoord1, second = SystemCoord2;
        if (!field(6).empty() && !field(7).empty()) {
            int32_t degrees = 0;
            if (!ParseWhole(field(6), degrees)) return false;
            // The letter carries the sign: 51, 30.0 and S give -51.5.
            first = degrees + StrToFloatAnySep(field(7)) / 60.0;
            if (field(8) == "S") first = -first;
        } else if (!field(14).empty()) {
            second = StrToFloatAnySep(field(14));
        }
        if (!field(9).empty() && !field(10).empty()) {
            int32_t degrees = 0;
            if (!ParseWhole(field(9), degrees)) return false;
            second = degrees + StrToFloatAnySep(field(10)) / 60.0;
            if (field(11) == "W") second = -second;
        } else if (!field(15).empty()) {
            first = StrToFloatAnySep(field(15));
        }
        // Members change only after every field has been parsed, so a malformed line leaves them
        // alone.
        Column = column;
        Row = row;
        SystemCoord1 = first;
        SystemCoord2 = second;
        ConvertToWgs84(system);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Index 3 is written as Point03, and 100 keeps its three digits. The degrees and minutes land in
// fields 6 to 11, where ParseOziPoint looks for them.
std::string TQVX_MarkerPoint::FormatOziPoint(int index) const {
    std::string n = std::to_string(index);
    if (n.size() < 2) n = "0" + n;
    return "Point" + n + ",xy," + PadLeft(std::to_string(Column), 5) + "," + PadLeft(std::to_string(Row), 5) + ",in, deg," +
           DegreesMinutes(Latitude) + "," + (Latitude > 0 ? "N" : "S") + "," + DegreesMinutes(Longitude) + "," +
           (Longitude > 0 ? "E" : "W") + ", grid,   ,           ,           ,N";
}

}  // namespace qvx
