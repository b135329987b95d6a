/*
 * Reads a localization report whose left pane lists points with geodetic coordinates and whose
 * right pane lists the same points with local ones. LoadFromText finds the panes, takes unit and
 * system names from the lines above the column captions and hands the later lines to
 * PonderaAddRow. The left pane has to come first, because its rows create the points that
 * right-pane rows fill in by name. Points without a partner are gathered in Mismatches and shown
 * as one warning, while an unreadable number ends the load with an error.
 */
#include "importexport/OlderLocalizationReport.h"
#include "utils/Text.h"

#include "importexport/TextImport.h"

#include "coordsys/AngleInput.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/MessageDialog.h"
#include "core/TextRoutines.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace qvx {

namespace {

[[noreturn]] void Bad(std::string_view what, std::string_view text) {
    throw EConvertError(FormatText("'%s' is not a valid %s", std::string(text), std::string(what)));
}

// The sign is stepped over, as from_chars takes no '+', so "-7" gives 7 and the caller must find
// the minus itself. Trailing characters and overflow are refused; whole is the complete angle,
// quoted in the error.
int WholeNumber(std::string_view text, std::string_view whole) {
    const std::string t = text::Trim(text);
    int v = 0;
    const char* b = t.data();
    if (!t.empty() && (*b == '-' || *b == '+')) ++b;
    auto r = std::from_chars(b, t.data() + t.size(), v);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) Bad("angle", whole);
    return v;
}

// The file's lines as UTF-8: UTF-16 and UTF-8 files by their mark, others
// as 8-bit text.
std::vector<std::string> LoadLines(const std::string& fileName) {
    // Binary mode keeps newline translation from altering the bytes of a UTF-16 file before they
    // are decoded.
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw ExceptionQVX("Can't open file " + fileName);
    std::stringstream buf;
    buf << in.rdbuf();
    return DecodedLines(buf.str());
}

std::string ValueAfterColon(const std::string& line) {
    const size_t at = line.find(':');
    return at == std::string::npos ? std::string() : text::Trim(line.substr(at + 1));
}

bool Has(const std::string& line, const char* word) { return line.find(word) != std::string::npos; }

}  // namespace

double PonderaAngleToDegrees(std::string_view text) {
    const std::string t = text::Trim(text);
    // The two-byte UTF-8 degree sign is tried first: its second byte is B0 too, so a search for
    // the single byte would leave a stray C2 in the degrees.
    size_t deg = t.find("\xC2\xB0");
    size_t degLen = 2;
    if (deg == std::string::npos) {
        deg = t.find('\xB0');
        degLen = 1;
    }
    if (deg == std::string::npos) Bad("angle", text);
    const size_t min = t.find('\'', deg + degLen);
    if (min == std::string::npos) Bad("angle", text);
    const std::string degrees = t.substr(0, deg);
    const int d = WholeNumber(degrees, text);
    const int m = WholeNumber(t.substr(deg + degLen, min - deg - degLen), text);
    const std::string secText = t.substr(min + 1);
    double s = 0;
    if (!TryStrToFloatAnySep(secText, s)) Bad("angle", text);
    // 55°30'36 gives 55 + 0.5 + 0.01 = 55.51.
    const double value = std::abs(d) + std::abs(m) / 60.0 + std::abs(s) / 3600.0;
    // -0°30'00 is half a degree south: the sign is the text's, not the number's.
    return text::Trim(degrees).rfind('-', 0) == 0 ? -value : value;
}

double PonderaTextToFloat(std::string_view text) {
    double v = 0;
    if (!TryStrToFloatAnySep(text, v)) Bad("floating point value", text);
    return v;
}

void TFilePonderaLocalization::PonderaAddRow(std::string_view row, bool rightPane) {
    const std::vector<std::string> tokens = SplitToStrings(text::Trim(row), " ", true);
    if (tokens.size() < 4) return;
    if (!rightPane) {
        RPonderaLocalizationPoints p;
        p.Name = tokens[0];
        p.Latitude = PonderaAngleToDegrees(tokens[1]);
        p.Longitude = PonderaAngleToDegrees(tokens[2]);
        p.Height = PonderaTextToFloat(tokens[3]);
        Points.push_back(std::move(p));
        return;
    }
    // With two left points named P, the first right row P fills the first point and the next row
    // the second; a third row goes to Mismatches.
    const double n = PonderaTextToFloat(tokens[1]), e = PonderaTextToFloat(tokens[2]), u = PonderaTextToFloat(tokens[3]);
    // By name, not by position: a pane in another order or with a point
    // left out must not give a point another point's local values.
    for (RPonderaLocalizationPoints& p : Points)
        if (p.Name == tokens[0] && !p.HasLocal) {
            p.Northing = n, p.Easting = e, p.Up = u;
            p.HasLocal = true;
            return;
        }
    Mismatches.push_back("Point '" + tokens[0] + "' of the right pane is not in the left pane");
}

bool TFilePonderaLocalization::LoadFromText(const std::string& fileName) {
    Error.clear();
    Mismatches.clear();
    try {
        const std::vector<std::string> lines = LoadLines(fileName);
        size_t i = 0;
        auto pane = [&](bool right) {
            // With the title at index 10 the scan starts at index 12, since the loop's own start
            // adds one more.
            ++i;  // the line after the pane's title is not examined
            bool header = false;
            for (++i; i < lines.size(); ++i) {
                const std::string& l = lines[i];
                if (!right && Has(l, "Right pane")) return;
                if (!header) {
                    if (right ? (Has(l, "Northing") && Has(l, "Easting")) : (Has(l, "Latitude") && Has(l, "Longitude")))
                        header = true;
                    else if (Has(l, "Unit name"))
                        (right ? LocalUnit : GeodeticUnit) = ValueAfterColon(l);
                    else if (Has(l, right ? "Local" : "Geodetic"))
                        (right ? LocalSystem : GeodeticSystem) = ValueAfterColon(l);
                    // The caption line ends here as well, so it is not parsed as a point row.
                    continue;
                }
                PonderaAddRow(l, right);
            }
        };
        while (i < lines.size()) {
            if (Has(lines[i], "Left pane")) {
                pane(false);
                // No step forward: pane(false) may have stopped on the "Right pane" title, which
                // this loop still has to see.
                continue;
            }
            if (Has(lines[i], "Right pane")) {
                pane(true);
                continue;
            }
            ++i;
        }
        for (const RPonderaLocalizationPoints& p : Points)
            if (!p.HasLocal) Mismatches.push_back("Point '" + p.Name + "' has no row in the right pane");
    } catch (const std::exception& e) {
        Error = e.what();
        MessageBoxFmt("%s", {Error}, MsgDlgType::Error, {MsgDlgBtn::OK});
        return false;
    }
    if (!Mismatches.empty()) {
        std::string text;
        for (const std::string& m : Mismatches) text += (text.empty() ? "" : "\n") + m;
        MessageBoxFmt("%s", {text}, MsgDlgType::Warning, {MsgDlgBtn::OK});
    }
    // Mismatches do not fail the load; only an exception makes it return false.
    return true;
}

}  // namespace qvx
