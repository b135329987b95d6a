/*
 * Builds the texts and colours of a localization table: axis captions, headings over groups of
 * columns, coordinate cells, a plain-text dump of the table and cell tints. The functions share no
 * state; the visible columns, the cell texts and the captions are handed in by the caller.
 * WriteTableText joins several of them: it measures captions and cells, asks GetColumnGroup which
 * neighbouring columns share a heading, then pads to the measured widths. Padding counts UTF-8
 * characters instead of bytes, so a caption with a degree sign or a non-Latin name keeps its
 * column straight.
 */
#include "localization/GridHelpers.h"

#include "coordsys/YQVCoordSys.h"
#include "core/Params.h"
#include "core/Units.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qvx {

namespace {

std::string LTrim(std::string s) {
    // A text of blanks alone gives npos here, and erasing from 0 to npos empties it, so no
    // separate test is needed.
    s.erase(0, s.find_first_not_of(' '));
    return s;
}

std::string UnitSuffix() {
    const TQVX_Params* p = ProcessParams();
    std::string name;
    // Without process parameters the suffix falls back to metres, so captions can be built before
    // the settings exist.
    UnitAbbrev(p ? p->UnitLength : ucMeter, name);
    return ", " + name;
}

size_t Chars(const std::string& s) {
    size_t n = 0;
    // UTF-8 continuation bytes have the bit pattern 10xxxxxx and are skipped, so the two-byte
    // degree sign C2 B0 counts as one character.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

std::string PadLeft(const std::string& s, size_t w) {
    const size_t n = Chars(s);
    // A text that already fills the width is returned uncut, so w is a minimum; the subtraction w
    // - n is reached just when n is smaller, which keeps the unsigned result from wrapping.
    return n >= w ? s : std::string(w - n, ' ') + s;
}
std::string PadRight(const std::string& s, size_t w) {
    const size_t n = Chars(s);
    return n >= w ? s : s + std::string(w - n, ' ');
}

// Number columns are padded on the left and give an empty text when null. EX, EY and EZ count as
// text here: they are padded on the right, and WriteTableText still asks cellText for them when
// the table holds null.
bool IsNumberColumn(int c) { return c != lcName && c != lcEX && c != lcEY && c != lcEZ && c != lcCoordSys && c != lcEnable; }

}  // namespace

std::string GetAxisCaption(const TQVX_YQVCoordSys* system, int kind) {
    static const char* kDefaults[] = {"-- empty --",
                                      "Point name",
                                      "Easting",
                                      "Northing",
                                      "Height",
                                      "Local easting",
                                      "Local northing",
                                      "Local height",
                                      "SE",
                                      "SN",
                                      "SU",
                                      "SE local",
                                      "SN local",
                                      "SU local",
                                      "",
                                      "Comment",
                                      "Lat'",
                                      "Lat\"",
                                      "Lon'",
                                      "Lon\"",
                                      "LatLocal'",
                                      "LatLocal\"",
                                      "LonLocal'",
                                      "LonLocal\"",
                                      "Line ID",
                                      "Recognize Text",
                                      "Attributes",
                                      "Scale",
                                      "Code",
                                      "Description",
                                      "Type",
                                      "Time",
                                      "Number code",
                                      "Page",
                                      "Audio",
                                      "Antenna Type",
                                      "Antenna Height Type",
                                      "Antenna Height",
                                      "Base Northing",
                                      "Base Easting",
                                      "Base Height",
                                      "Base Lat'",
                                      "Base Lat\"",
                                      "Base Lon'",
                                      "Base Lon\""};
    // The bound has to follow the size of kDefaults, whose 45 entries cover kinds 0 to 44; an
    // unknown kind gives an empty caption.
    if (kind < 0 || kind > 44) return {};
    std::string caption = kDefaults[kind];
    const std::string U = UnitSuffix(), S = "Sigma ", L = "Local ";
    static const char* kAxis[] = {"Northing", "Easting", " Height"};
    if (kind == 0) caption = "Empty";
    if (kind == 1) caption = "Point name ";
    // Kinds 2 to 13 are four groups of three axes, and the caption computed here replaces the
    // default from the table. Kind 9 gives axis 1 and group 2, so it becomes "Sigma Easting" plus
    // the unit, or "Sigma Y" plus the unit in an ECEF system.
    if (kind >= 2 && kind <= 13) {
        const int axis = (kind - 2) % 3;
        const int group = (kind - 2) / 3;  // 0 plain, 1 local, 2 sigma, 3 local sigma
        const std::string prefix = group == 0 ? "" : (group == 1 ? L : (group == 2 ? S : L + S));
        caption = prefix + (group == 0 ? LTrim(kAxis[axis]) : std::string(kAxis[axis])) + U;
        if (system && system->IsECEF()) {
            static const char* xyz[] = {"X", "Y", "Z"};
            caption = prefix + xyz[axis] + U;
        }
    }
    // Runs after the general naming and overrides it for a geodetic system. Kinds 8 to 13 have no
    // case, so the sigmas keep their northing, easting and height captions with a length unit even
    // when the coordinates themselves are angles.
    if (system && system->IsGeodetic()) {
        const std::string lat = " Latitude", lon = " Longitude";
        switch (kind) {
            case 2:
                caption = LTrim(lat) + ",\xC2\xB0";
                break;
            case 3:
                caption = LTrim(lon) + ",\xC2\xB0";
                break;
            case 4:
                caption = LTrim(" Height") + U;
                break;
            case 5:
                caption = L + lat;
                break;
            case 6:
                caption = L + lon;
                break;
            case 7:
                caption = L + " Height" + U;
                break;
            case 16:
                caption = LTrim(lat) + ",'";
                break;
            case 18:
                caption = LTrim(lon) + ",'";
                break;
            case 17:
                caption = LTrim(lat) + ",\"";
                break;
            case 19:
                caption = LTrim(lon) + ",\"";
                break;
            case 20:
                caption = L + LTrim(lat) + ",'";
                break;
            case 21:
                caption = L + LTrim(lat) + ",\"";
                break;
            case 22:
                caption = L + LTrim(lon) + ",'";
                break;
            case 23:
                caption = L + LTrim(lon) + ",\"";
                break;
            default:
                break;
        }
    }
    return caption;
}

TLocColumnGroup GetColumnGroup(const std::vector<int>& visible, int position) {
    // Counts how many of the given columns are visible, wherever they stand. The group positions
    // below are sums of these counts, so they are right just when the visible columns follow the
    // same order: leading columns, network, loose ones, reference, residuals.
    auto count = [&](std::initializer_list<int> cols) {
        int n = 0;
        for (int c : cols) n += std::find(visible.begin(), visible.end(), c) != visible.end() ? 1 : 0;
        return n;
    };
    const bool typeVisible = count({lcType}) > 0;
    TLocColumnGroup g;
    if (typeVisible && position <= 1) {
        g.Start = 0;
        g.Span = 2;
        return g;
    }
    // With the type column hidden, three network columns, no loose ones, three reference columns
    // and four residual ones, network starts at 2, reference at 5 and residual at 8. Position 6
    // then returns start 5 and span 3 under the reference heading.
    const int network = typeVisible ? 3 : 2;
    const int networkSpan = count({lcEX, lcEY, lcEZ});
    const int loose = count({lcEZO, lcSigmaX, lcSigmaY, lcSigmaZ});
    const int reference = network + networkSpan + loose;
    const int referenceSpan = count({lcN, lcE, lcU, lcRefSigmaX, lcRefSigmaY, lcRefSigmaZ});
    const int residual = reference + referenceSpan;
    const int residualSpan = count({lcSX, lcSY, lcSZ, lcV});
    if (networkSpan > 0 && position >= network && position < network + networkSpan) return {network, "Network", networkSpan};
    if (position >= network + networkSpan && position < reference) return {position, "", 1};
    if (referenceSpan > 0 && position >= reference && position < residual) return {reference, "Reference_", referenceSpan};
    if (residualSpan > 0 && position >= residual && position < residual + residualSpan)
        return {residual, "Residuals", residualSpan};
    if (position < network) return {position, "", 1};
    // Positions behind the residuals get a span of 10. In WriteTableText such a span normally
    // reaches past the last column and ends the heading loop.
    return {residual + residualSpan, "", 10};
}

int GetCoordFieldText(const TQVX_YQVCoordSys& system, const TControlPointTable& table, int row, int column, std::string& text) {
    // The column must be lcEX, lcEY or lcEZ, because the difference indexes the three formatted
    // parts without a check.
    const size_t axis = static_cast<size_t>(column - lcEX);
    // Stored XYZ wins over the entered values, since it can be shown in whatever system is chosen.
    // The result tells the source: 2 for converted XYZ, 1 for the entered value, 0 when that value
    // belongs to another system. With 0, and with 1 for a null value, text is left untouched.
    if (!table.IsNull(row, lcX)) {
        double a = std::numeric_limits<double>::quiet_NaN(), b = a, c = a;
        system.FromXYZ(table.Double(row, lcX), table.Double(row, lcY), table.Double(row, lcZ), a, b, c);
        text = system.FormatCoordinates(a, b, c, false, "0.0000")[axis];
        return 2;
    }
    // Entered values have a meaning only in the system they were typed in, so its definition has
    // to match character for character.
    if (table.Text(row, lcCoordSys) != system.Definition) return 0;
    if (table.IsNull(row, lcVX + static_cast<int>(axis))) return 1;
    // The two other components stay 0 because just the part at axis is taken from the formatted
    // result.
    double v[3] = {0, 0, 0};
    v[axis] = table.Double(row, lcVX + static_cast<int>(axis));
    text = system.FormatCoordinates(v[0], v[1], v[2], false, "0.0000")[axis];
    return 1;
}

std::vector<std::string> WriteTableText(const TControlPointTable& table, const std::vector<int>& columns,
                                        const std::string& separator, const std::function<std::string(int, int)>& cellText,
                                        const std::function<std::string(int)>& caption, bool aligned, bool rule) {
    std::vector<std::string> lines;
    const int rows = static_cast<int>(table.RecordCount());
    // In aligned mode this runs twice for a cell, first to measure and then to print, so cellText
    // has to return the same text both times or the columns shift. An empty cellText falls back to
    // the table's own text; caption has no such fallback and must be set when aligned is true.
    auto cell = [&](int r, int c) -> std::string {
        if (c == lcEnable) return table.Bool(r, c) ? "Yes" : "No";
        if (IsNumberColumn(c) && table.IsNull(r, c)) return {};
        return cellText ? cellText(r, c) : table.Text(r, c);
    };
    std::vector<size_t> width(columns.size(), 0);
    if (aligned) {
        for (size_t i = 0; i < columns.size(); ++i) {
            // A column is as wide as its caption or its longest cell; number cells count one more,
            // which keeps a blank before the longest number.
            width[i] = Chars(caption(columns[i]));
            for (int r = 0; r < rows; ++r)
                width[i] = std::max(width[i], Chars(cell(r, columns[i])) + (IsNumberColumn(columns[i]) ? 1 : 0));
        }
        if (cellText) {
            std::string header;
            size_t i = 0;
            while (i < columns.size()) {
                const TLocColumnGroup g = GetColumnGroup(columns, static_cast<int>(i));
                const size_t span = std::max<size_t>(1, static_cast<size_t>(g.Span));
                // A group that would run past the last column ends the heading, so the heading
                // line can be shorter than the caption line.
                if (i + span > columns.size()) break;
                size_t w = 0;
                // The sum fits a three-character separator. Three columns of width 8 give 33, less
                // 1 and 2 is 30, which equals 24 characters of cells and two separators between
                // them. "Network" with 7 characters then gets 12 blanks on the left and 11 on the
                // right.
                for (size_t k = i; k < i + span; ++k) w += width[k] + 3;
                if (span > 1) w -= 1;
                w = w > 2 ? w - 2 : 0;
                const size_t n = Chars(g.Caption);
                std::string text = g.Caption;
                if (n < w) {
                    const size_t left = (w - n + 1) / 2;
                    text = std::string(left, ' ') + g.Caption + std::string(w - n - left, ' ');
                }
                header += text + separator;
                i += span;
            }
            if (header.size() >= separator.size()) header.erase(header.size() - separator.size());
            lines.push_back(std::string(header.size(), '-'));
            lines.push_back(header);
            lines.push_back(std::string(header.size(), '-'));
        }
    }
    std::string captions;
    if (aligned) {
        for (size_t i = 0; i < columns.size(); ++i) captions += PadLeft(caption(columns[i]), width[i]) + separator;
        if (!captions.empty()) captions.erase(captions.size() - separator.size());
        lines.push_back(captions);
    }
    if (rule) lines.push_back(std::string(captions.size(), '-'));
    for (int r = 0; r < rows; ++r) {
        std::string line;
        for (size_t i = 0; i < columns.size(); ++i) {
            const std::string t = cell(r, columns[i]);
            if (aligned)
                line += (IsNumberColumn(columns[i]) ? PadLeft(t, width[i]) : PadRight(t, width[i])) + separator;
            else
                line += t + separator;
        }
        if (line.size() >= separator.size()) line.erase(line.size() - separator.size());
        // A row whose cells give no text and no separators is dropped, so the number of lines can
        // be smaller than the number of records.
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

uint32_t CellStateTint(uint32_t background, uint32_t windowColor, int state) {
    // States 0 and 1 share one tint and state 2 has the other; a value outside this range keeps
    // the background as it is.
    if (state < 0 || state > 2) return background;
    const bool blunder = state <= 1;
    // The window colour is tested before the fixed backgrounds, so it wins when both are equal.
    // Otherwise 0xE6E6E6 becomes 0xE6AFAF for state 1 and 0x95E0B6 for state 2, and a background
    // not listed gives 0xFFFFFF.
    if (background == windowColor) return blunder ? 0xFFC8C8 : 0xAEF9CF;
    switch (background) {
        case 0x0000A0:
            return blunder ? 0xC864A0 : 0x00A0A0;
        case 0xE6E6E6:
            return blunder ? 0xE6AFAF : 0x95E0B6;
        case 0xF4F7F4:
            return blunder ? 0xF4BFBD : 0xA3F0C4;
        default:
            return 0xFFFFFF;
    }
}

}  // namespace qvx
