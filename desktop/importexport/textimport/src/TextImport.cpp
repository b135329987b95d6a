/*
 * Reads delimited coordinate text and turns each line into a TImportRow that can be converted to
 * geocentric XYZ. TTemplateLineReader delivers the lines, SplitLineByChars or SplitLineByText cuts
 * them, ReadImportRow parses each cell by the role its template field names, and RowToECEF
 * converts the result. Bad cells do not throw: they are logged, and flags in the row tell the
 * caller what is unusable. Files that cannot be opened or written, and overlong lines, do throw.
 * FinishImportLog writes the log and passes its path to one of two process-wide hooks.
 */
#include "importexport/TextImport.h"
#include "utils/Text.h"

#include "coordsys/AngleInput.h"
#include "coordsys/YQVCoordSys.h"
#include "core/Exceptions.h"
#include "core/FileIO.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "core/Units.h"
#include "processing/ProcessManager.h"
#include "shell/OtherFunction.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace qvx {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The hook sits in a function-local static, made at the first call, so it can be set at any stage
// of start-up. Until then it is empty, which FinishImportLog tests before calling it.
TImportLogViewer& Viewer() {
    static TImportLogViewer viewer;
    return viewer;
}

TImportLogError& ErrorBox() {
    static TImportLogError error;
    return error;
}

std::string Trimmed(int id) { return text::Trim(GetStr(id)); }

}  // namespace

// --- roles ---------------------------------------------------------------------

TRoleClass RoleClass(int role, int kind, bool window) {
    // The class decides which parser ReadImportRow uses for a cell. None means the cell is skipped
    // without a log entry.
    switch (role) {
        case irName:
        case irPage:
        case irAntennaType:
        case irAntennaHeightType:
            return TRoleClass::TextOnce;
        case irCode:
            // Joined texts gather all columns of the role without a separator: "AB" and "CD" give
            // "ABCD". For the other kinds the last column replaces earlier ones.
            return (kind == 3 || kind == 8) ? TRoleClass::TextJoined : TRoleClass::TextOnce;
        case irDescription:
            return window ? TRoleClass::TextJoined : TRoleClass::TextOnce;
        case irComment:
        case irRecognized:
        case irAttributes:
        case irAudio:
            return TRoleClass::TextJoined;
        case irFirst:
        case irSecond:
        case irBaseFirst:
        case irBaseSecond:
            return TRoleClass::Coordinate;
        case irHeight:
        case irBaseHeight:
        case irAntennaHeight:
            return TRoleClass::Height;
        case irType:
        case irNumberCode:
            return TRoleClass::Integer;
        case irEmpty:
        case 14:
        case irLineID:
        case irTime:
            return TRoleClass::None;
        default:
            break;
    }
    // Range tests, so the roles between each pair of ends must stay numbered together. A new role
    // placed inside a range would silently be read as minutes or seconds.
    if ((role >= irLatMin && role <= irLocalLonSec) || (role >= irBaseLatMin && role <= irBaseLonSec)) return TRoleClass::MinSec;
    // Local values, sigmas and the scale are plain numbers.
    if ((role >= irLocalFirst && role <= irLocalSigmaHeight) || role == irScale) return TRoleClass::Sigma;
    return TRoleClass::None;
}

TCaptionKind CaptionKindOf(const TQVX_YQVCoordSys* system) {
    // No system is treated as a plane one. ECEF is asked before geodetic and so takes precedence.
    if (!system) return TCaptionKind::Plane;
    if (system->IsECEF()) return TCaptionKind::Cartesian;
    if (system->IsGeodetic()) return TCaptionKind::Geodetic;
    return TCaptionKind::Plane;
}

std::string RoleCaption(int role, TCaptionKind kind, const std::string& unitName) {
    const std::string U = ", " + unitName;
    const std::string L = GetStr(272) + " ";
    const std::string S = GetStr(570) + " ";
    const bool cart = kind == TCaptionKind::Cartesian;
    const bool geo = kind == TCaptionKind::Geodetic;
    // Northing, Easting, Height untrimmed (the height keeps its leading blank).
    auto axis = [&](int i) { return cart ? std::string(1, "XYZ"[i]) : GetStr(i == 0 ? 267 : i == 1 ? 265 : 108); };
    const std::string q = "\"";
    switch (role) {
        case 0:
            return GetStr(739);
        case 1:
            return GetStr(373);
        case 2:
            // Geodetic coordinates are labelled in degrees and ignore the unit name; the two bytes
            // are the degree sign in UTF-8. Heights use the length unit in every kind.
            return cart ? "X" + U : geo ? Trimmed(109) + ",\xC2\xB0" : Trimmed(267) + U;
        case 3:
            return cart ? "Y" + U : geo ? Trimmed(110) + ",\xC2\xB0" : Trimmed(265) + U;
        case 4:
            return cart ? "Z" + U : Trimmed(108) + U;
        case 5:
        case 6:
        case 7:
            return L + axis(role - 5) + U;
        case 8:
        case 9:
        case 10:
            return S + axis(role - 8) + U;
        case 11:
        case 12:
        case 13:
            return L + S + axis(role - 11) + U;
        case 14:
            return {};
        case 15:
            return GetStr(264);
        case 16:
            return geo ? Trimmed(109) + ",'" : "Lat'";
        case 17:
            return geo ? Trimmed(109) + "," + q : "Lat" + q;
        case 18:
            return geo ? Trimmed(110) + ",'" : "Lon'";
        case 19:
            return geo ? Trimmed(110) + "," + q : "Lon" + q;
        case 20:
            return "LatLocal'";
        case 21:
            return "LatLocal" + q;
        case 22:
            return "LonLocal'";
        case 23:
            return "LonLocal" + q;
        case 24:
            return "Line ID";
        case 25:
            return GetStr(758);
        case 38:
            return cart ? "Base X" + U : geo ? "Base " + Trimmed(109) + ",\xC2\xB0" : "Base " + Trimmed(267) + U;
        case 39:
            return cart ? "Base Y" + U : geo ? "Base " + Trimmed(110) + ",\xC2\xB0" : "Base " + Trimmed(265) + U;
        case 40:
            return cart ? "Base Z" + U : "Base " + Trimmed(108) + U;
        case 41:
            return geo ? "Base " + Trimmed(109) + ",'" : "Base Lat'";
        case 42:
            return geo ? "Base " + Trimmed(109) + "," + q : "Base Lat" + q;
        case 43:
            return geo ? "Base " + Trimmed(110) + ",'" : "Base Lon'";
        case 44:
            return geo ? "Base " + Trimmed(110) + "," + q : "Base Lon" + q;
        default:
            break;
    }
    static const char* const kPlain[] = {
        "Attributes", "Scale", "Code",         "Description",         "Type",          "Time", "Number code",
        "Page",       "Audio", "Antenna Type", "Antenna Height Type", "Antenna Height"};
    // The table starts at role 26: role 28 gives entry 2, "Code", and role 37 the last entry,
    // "Antenna Height". The order of the table must follow the role numbers.
    if (role >= 26 && role <= 37) return kPlain[role - 26];
    return {};
}

std::string RoleCaption(int role, const TQVX_YQVCoordSys* system) {
    std::string unit;
    // Without process parameters the captions show metres.
    const TQVX_Params* p = ProcessParams();
    UnitLongName(p ? p->UnitLength : ucMeter, unit);
    return RoleCaption(role, CaptionKindOf(system), unit);
}

// --- log -----------------------------------------------------------------------

void TImportLog::AddCell(int n, std::string_view label, std::string_view cell) {
    // Gives, for example, "String = 7 >> X : abc -> Not correct".
    Add("String = " + std::to_string(n) + " >> " + std::string(label) + " : " + std::string(cell) + " -> Not correct");
}

void TImportLog::AddNotConverted(int n) { Add("String = " + std::to_string(n) + " >> Can't convert coordinates"); }

void TImportLog::AddFormula(int n) { Add("String = " + std::to_string(n) + " >> function -> Not correct"); }

// Hands back the previous hook, so a caller can put it back when done.
TImportLogViewer SetImportLogViewer(TImportLogViewer viewer) {
    TImportLogViewer old = std::move(Viewer());
    Viewer() = std::move(viewer);
    return old;
}

TImportLogError SetImportLogError(TImportLogError error) {
    TImportLogError old = std::move(ErrorBox());
    ErrorBox() = std::move(error);
    return old;
}

std::string FinishImportLog(const TImportLog& log, const std::string& folder) {
    // No entries, no file: a log from an earlier import stays as it is, and neither hook is
    // called.
    if (log.Empty()) return {};
    namespace fs = std::filesystem;
    const std::string path = (fs::path(folder) / "LogImportTxt.txt").string();
    {
        // The enclosing block closes the stream before a hook gets the path, so the viewer finds a
        // complete file. Binary mode keeps the written "\r\n" from being expanded again on
        // Windows.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) throw ExceptionQVX("Can't create file " + path);
        for (const std::string& line : log.Lines()) out << line << "\r\n";
        // Buffered data may fail only when it reaches the disk, so the stream is flushed before
        // its state is tested.
        out.flush();
        if (!out) throw ExceptionQVX("Can't write file " + path);
    }
    // The viewer reports whether it showed the log. The error hook is the fallback, called when
    // there is no viewer or it returned false.
    const bool shown = Viewer() && Viewer()(path);
    if (!shown && ErrorBox()) ErrorBox()(path);
    return path;
}

std::string ImportLogFolder(const TQVX_ProcessManager* manager) {
    // With an empty folder the log path is just the file name, so it lands in the current
    // directory.
    if (!manager || !manager->ProjectDatabase()) return {};
    std::string name;
    manager->ProjectDatabase()->GetDatabaseName(name);
    return std::filesystem::path(name).parent_path().string();
}

// --- cutting ---------------------------------------------------------------------

std::vector<std::string> SplitLineByChars(std::string_view line, const TQVX_CoordTemplate& tmpl) {
    std::vector<std::string> cells;
    SplitLineByChars(line, tmpl, cells);
    return cells;
}

void SplitLineByChars(std::string_view line, const TQVX_CoordTemplate& tmpl, std::vector<std::string>& cells) {
    // Without a separator the line is one cell, unless it holds a line feed.
    if (tmpl.Separator.empty()) {
        cells = SplitToStrings(line, "\n", tmpl.IgnorNull);
        return;
    }
    // A line feed cuts too, as every separator character does.
    std::array<bool, 256> cuts{};
    cuts['\n'] = true;
    // Each character of the separator cuts by itself: ";," cuts at both signs, not at the pair.
    // The cast matters for bytes above 127, which would be negative indexes where char is signed.
    for (char c : tmpl.Separator) cuts[static_cast<unsigned char>(c)] = true;
    const auto cutsAt = [&](char c) { return cuts[static_cast<unsigned char>(c)]; };
    // A line of separators and blanks only has no cells.
    if (std::all_of(line.begin(), line.end(), [&](char c) { return cutsAt(c) || text::IsBlank(c); })) {
        // Holds even when empty cells are kept: ";;" gives no cells instead of three empty ones,
        // and ImportSurveyFiles skips such a line.
        cells.clear();
        return;
    }
    // The caller's strings are overwritten in place to reuse their memory; the resize at the end
    // drops what is left from a longer line.
    size_t used = 0;
    const auto put = [&](std::string_view cell) {
        // Dropping an empty cell moves the later ones to the left, so cells then match template
        // fields by count, not by original column.
        if (tmpl.IgnorNull && cell.empty()) return;
        if (used == cells.size())
            cells.emplace_back(cell);
        else
            cells[used].assign(cell);
        ++used;
    };
    size_t start = 0;
    for (size_t i = 0; i < line.size(); ++i)
        if (cutsAt(line[i])) {
            // every cell but the last loses its blanks
            put(text::TrimView(line.substr(start, i - start)));
            start = i + 1;
        }
    // The last cell is stored untrimmed: "a ; b " gives "a" and " b ". A separator at the end of
    // the line gives an empty last cell, if empty ones are kept.
    put(line.substr(start));
    cells.resize(used);
}

std::vector<std::string> SplitLineByText(std::string_view line, const TQVX_CoordTemplate& tmpl) {
    // Here the separator is handed over as one text, in contrast to SplitLineByChars, where each
    // character cuts.
    return SplitToStrings(line, tmpl.Separator, tmpl.IgnorNull);
}

// --- cells -----------------------------------------------------------------------

std::string RemoveHashZero(std::string_view cell) {
    std::string s(cell);
    // The search goes on from the place of the cut: "1#0#05" becomes "15". A pair formed with the
    // character before the cut stays, so "##00" becomes "#0".
    for (size_t p = s.find("#0"); p != std::string::npos; p = s.find("#0", p)) s.erase(p, 2);
    return s;
}

bool ReadPlainNumber(std::string_view cell, char decimalSeparator, double& value) {
    double v = 0;
    // Infinities and NaN count as failures, and on failure the caller's value is left untouched.
    // The other cell parsers here keep the same rule.
    if (!TextToFloat(cell, decimalSeparator, v) || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool ReadWholeNumber(std::string_view cell, int64_t& value) {
    const std::string t = text::Trim(cell);
    if (t.empty()) return false;
    const char* b = t.data();
    // std::from_chars takes a minus sign but no plus, so a leading plus is stepped over.
    if (*b == '+') ++b;
    int64_t v = 0;
    auto r = std::from_chars(b, t.data() + t.size(), v);
    // The whole cell has to be a number: "12.5" and "12a" fail because characters remain, and a
    // value beyond 64 bits fails through the error code.
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
    value = v;
    return true;
}

bool ParseCoordValue(const TQVX_YQVCoordSys* system, std::string_view text, double& value) {
    double v = 0;
    const bool ok = system && system->IsGeodetic() ? TryParseFloat(text, v) : TryStrToFloatAnySep(text, v);
    if (!ok || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool ParseCoordValueSigned(const TQVX_YQVCoordSys* system, std::string_view text, double& value, int& sign) {
    double v = 0;
    int s = 1;
    bool ok = false;
    // The sign is returned apart from the value because zero degrees cannot show it by comparison
    // with 0. CombineAngle takes such a sign.
    if (system && system->IsGeodetic()) {
        ok = ParseAngleText(text, v, s);
    } else {
        ok = TryStrToFloatAnySep(text, v);
        s = v < 0 ? -1 : 1;
    }
    if (!ok || !std::isfinite(v)) return false;
    // "-0" with 30 minutes is half a degree south, not north.
    if (std::signbit(v)) s = -1;
    value = v;
    sign = s;
    return true;
}

void ApplyFormat(const TQVX_FiducialFieldRec& field, double& value) {
    // Formats 1 to 10 mean 0 to 9 decimals; others leave the value alone. Format 3 scales by 100,
    // so 2.346 becomes 234.6, then 235, then 2.35. With format 1, 2.5 becomes 2.
    if (field.Format < 1 || field.Format > 10) return;
    const double scale = std::pow(10.0, field.Format - 1);
    // nearbyint rounds halves to even in the default rounding mode.
    value = std::nearbyint(value * scale) / scale;
}

bool ApplyFormula(const TQVX_CoordTemplate& tmpl, size_t fieldIndex, int n, TImportLog* log, double& value) {
    // No formula counts as success and keeps the value.
    if (fieldIndex >= tmpl.Fields.size() || text::TrimView(tmpl.Fields[fieldIndex].Formula).empty()) return true;
    double v = value;
    // The value goes in as '.'-number in parentheses, so that any separator
    // in force reads back and a negative value keeps its sign under "^".
    if (EvaluateFormula(tmpl.Fields[fieldIndex].Formula, v, "\r\n") && std::isfinite(v)) {
        value = v;
        return true;
    }
    // After a failed formula the value is unchanged. The log may be null, in which case only the
    // result tells.
    if (log) log->AddFormula(n);
    return false;
}

double CombineAngle(double degrees, double minutes, double seconds, int sign) {
    // Magnitudes are added first and the sign is applied once, so minutes always lead away from
    // zero: 0 degrees, 30 minutes and sign -1 give -0.5, and -12 with the same gives -12.5.
    return (sign < 0 ? -1.0 : 1.0) * (std::fabs(degrees) + std::fabs(minutes) / 60 + std::fabs(seconds) / 3600);
}

void ToECEF(const TQVX_YQVCoordSys& system, double first, double second, double height, double& x, double& y, double& z) {
    // Starting from NaN means an output that the conversion does not set fails the std::isfinite
    // tests of the callers.
    x = y = z = kNaN;
    double a = first, b = second, c = height;
    system.FromDisplayUnits(a, b, c, true);
    system.ToXYZ(a, b, c, x, y, z);
}

std::string ShortestNumber(double value, char decimalSeparator) {
    char buf[64];
    // Gives the fewest digits that read back as the same double, whatever the locale, and always
    // with a point, which is then replaced. The buffer is ample for any double.
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, r.ptr);
    if (decimalSeparator != '.')
        for (char& c : s)
            if (c == '.') c = decimalSeparator;
    return s;
}

// --- names -------------------------------------------------------------------------

std::vector<std::string> DecodedLines(const std::string& bytes) {
    std::string text;
    // FF FE marks little-endian UTF-16: the bytes 41 00 become 0x0041, "A". A single byte left at
    // the end is ignored.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string units;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            units.push_back(
                static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        text = text::Utf16ToUtf8(units);
    } else if (bytes.starts_with(text::kUtf8Bom)) {
        text = text::WithoutUtf8Bom(bytes);
    } else {
        // Without either mark the bytes go through the eight-bit decoder.
        text = text::DecodeEightBit(bytes);
    }
    std::vector<std::string> lines;
    std::istringstream s(text);
    for (std::string l; std::getline(s, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(std::move(l));
    }
    return lines;
}

std::string DequoteName(std::string_view text) {
    // Quotes are removed only as a pair around the whole text; otherwise it comes back unchanged.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::string(text);
    std::string out;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        out += text[i];
        // A doubled quote inside stands for one, so "a""b" in quotes gives a"b. The bound keeps
        // the closing quote from being taken as the second of a pair.
        if (text[i] == '"' && i + 2 < text.size() && text[i + 1] == '"') ++i;
    }
    return out;
}

std::string ImportPointName(std::string_view cell, const TQVX_CoordTemplate& tmpl, int n) {
    std::string name = text::DecodeEightBit(cell);
    if (tmpl.DequoteNames) name = DequoteName(name);
    // Tested after dequoting, since a cell of two quotes only turns empty there. Row 7 is then
    // named "7".
    if (name.empty()) name = std::to_string(n);
    return name;
}

// --- reader --------------------------------------------------------------------------

// The file's bytes through a buffer: lines end at LF, a CR before it
// dropped; no line grows past the reader's bound.
struct TTemplateLineReader::Bytes {
    std::ifstream in;
    std::vector<char> buffer = std::vector<char>(size_t{1} << 16);
    // Unread bytes lie from pos up to end; when both are equal the buffer has to be filled again.
    size_t pos = 0, end = 0;
    int64_t consumed = 0, size = 0;
    bool eof = false;

    bool Fill() {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        end = static_cast<size_t>(in.gcount());
        pos = 0;
        // The end is known only once a read brings nothing, which is why Next fills ahead after
        // each line.
        if (end == 0) eof = true;
        return end > 0;
    }
    // The next byte, or -1 at the end.
    int Get() {
        if (pos == end && !Fill()) return -1;
        ++consumed;
        return static_cast<unsigned char>(buffer[pos++]);
    }
};

TTemplateLineReader::TTemplateLineReader(const std::string& fileName, bool allowUtf16, size_t maxLineBytes)
    : fileName_(fileName), maxLineBytes_(maxLineBytes) {
    if (!std::filesystem::is_regular_file(fileName)) throw ExceptionQVX("Can't open file " + fileName);
    if (allowUtf16) {
        // A separate reader looks at the mark, so the stream opened below still starts at byte 0.
        // If UTF-16 is not allowed, the file is read as plain bytes.
        TQVX_TextFileReader mark(fileName);
        utf16_ = mark.IsUnicode();
        bigEndian_ = mark.IsBigEndian();
    }
    bytes_ = std::make_unique<Bytes>();
    bytes_->in.open(fileName, std::ios::binary);
    if (!bytes_->in) throw ExceptionQVX("Can't open file " + fileName);
    std::error_code ec;
    // If the size cannot be had, the cast gives -1 and Fraction answers 1.0; reading itself does
    // not depend on it.
    bytes_->size = static_cast<int64_t>(std::filesystem::file_size(fileName, ec));
    // Filled here so that an empty file sets eof and the first Next returns false.
    bytes_->Fill();
    // UTF-16 text starts after its mark.
    if (utf16_) bytes_->Get(), bytes_->Get();
}

// Defined here, where Bytes is a complete type, as the deletion by unique_ptr needs.
TTemplateLineReader::~TTemplateLineReader() = default;

bool TTemplateLineReader::Next(std::string& line) {
    Bytes& b = *bytes_;
    if (b.eof) return false;
    const auto tooLong = [&] {
        // line_ counts finished lines, so the one being read is the next.
        return ExceptionQVX(fileName_ + ": line " + std::to_string(line_ + 1) + " is longer than " +
                            std::to_string(maxLineBytes_) + " bytes");
    };
    if (utf16_) {
        // Code units in the order the mark gave; an odd last byte is no unit.
        std::u16string units;
        for (;;) {
            const int first = b.Get();
            if (first < 0) break;
            const int second = b.Get();
            if (second < 0) break;
            const auto u = static_cast<char16_t>(bigEndian_ ? (first << 8) | second : first | (second << 8));
            if (u == u'\n') {
                if (!units.empty() && units.back() == u'\r') units.pop_back();
                break;
            }
            if (2 * units.size() > maxLineBytes_) throw tooLong();
            units.push_back(u);
        }
        // Finds the end of the file now, so a line feed at the very end does not produce an extra
        // empty line. The byte branch does the same.
        if (b.pos == b.end) b.Fill();
        line = text::Utf16ToUtf8(units);
    } else {
        line.clear();
        for (;;) {
            // A line may span several buffers; what each holds of it is appended until a line feed
            // or the end of the file.
            if (b.pos == b.end && !b.Fill()) break;
            const char* const from = b.buffer.data() + b.pos;
            const void* lf = std::memchr(from, '\n', b.end - b.pos);
            const size_t take = lf ? static_cast<size_t>(static_cast<const char*>(lf) - from) + 1 : b.end - b.pos;
            // Tested before appending, so a file without line feeds cannot grow the string without
            // limit. The 2 is for CR and LF: with a bound of 10, ten characters and both signs
            // make 12 and pass.
            if (line.size() + take > maxLineBytes_ + 2) throw tooLong();
            line.append(from, take);
            b.pos += take;
            b.consumed += static_cast<int64_t>(take);
            if (lf) {
                // The CR is taken off the assembled line, so it does not matter if CR and LF came
                // in different buffers.
                line.pop_back();
                if (!line.empty() && line.back() == '\r') line.pop_back();
                break;
            }
        }
        // The check above leaves room for the line's end; the line itself
        // holds no more than the bound.
        if (line.size() > maxLineBytes_) throw tooLong();
        if (b.pos == b.end) b.Fill();
    }
    // The UTF-8 byte-order mark of a file is no part of its first cell.
    if (line_ == 0) text::EraseUtf8Bom(line);
    // Empty lines count too, which keeps LineNumber in step with the file.
    ++line_;
    return true;
}

double TTemplateLineReader::Fraction() const {
    return bytes_->size > 0 ? static_cast<double>(bytes_->consumed) / static_cast<double>(bytes_->size) : 1.0;
}

// --- rows ---------------------------------------------------------------------------------

TImportRow ReadImportRow(const std::vector<std::string>& cells, const TQVX_CoordTemplate& tmpl, const TRowReading& reading, int n,
                         TImportLog& log) {
    TImportRow row;
    row.Number = n;
    // A template without a decimal separator is read with a point.
    const char sep = tmpl.DecimalSeparator ? tmpl.DecimalSeparator : '.';
    // Cells beyond the template are ignored, and fields beyond the cells keep their absent state.
    const size_t count = std::min(cells.size(), tmpl.Fields.size());
    auto label = [&](int role) {
        if (static_cast<size_t>(role) < reading.Labels.size() && !reading.Labels[role].empty()) return reading.Labels[role];
        return RoleCaption(role, reading.System);
    };
    for (size_t i = 0; i < count; ++i) {
        const TQVX_FiducialFieldRec& field = tmpl.Fields[i];
        const int role = field.DestID;
        if (role >= kImportRoleCount) continue;
        const std::string& raw = cells[i];
        const TRoleClass cls = RoleClass(role, reading.Kind, reading.Window);
        if (cls == TRoleClass::None) continue;
        if (cls == TRoleClass::TextOnce || cls == TRoleClass::TextJoined) {
            // The name is kept in its own field as well as among the texts.
            if (role == irName) {
                row.Name = raw;
                row.HasName = true;
            }
            if (cls == TRoleClass::TextJoined && row.HasText[role])
                row.Texts[role] += raw;
            else
                row.Texts[role] = raw;
            row.HasText[role] = true;
            continue;
        }
        // the cell itself unless it holds a "#0" to remove
        std::string stripped;
        std::string_view cell = raw;
        // The view points into stripped, which is declared outside this statement to stay alive
        // while the cell is parsed. The log still shows the raw cell.
        if (reading.RemoveHash && cell.find("#0") != std::string_view::npos) cell = stripped = RemoveHashZero(raw);
        double v = 0;
        if (cls == TRoleClass::Integer) {
            // An empty number cell is an absent value (0), not a fault.
            if (text::Trim(cell).empty()) continue;
            int64_t k = 0;
            if (!ReadWholeNumber(cell, k)) {
                log.AddCell(n, label(role), raw);
                // A bad whole number is logged and left absent; it does not make the row fail.
                continue;
            }
            row.Integers[role] = k;
            row.HasInteger[role] = true;
            continue;
        }
        int sign = 1;
        bool ok = false;
        if (cls == TRoleClass::Coordinate)
            ok = ParseCoordValueSigned(reading.System, cell, v, sign);
        else if (cls == TRoleClass::Height && reading.HeightAnySeparator)
            ok = TryStrToFloatAnySep(cell, v);
        else
            ok = ReadPlainNumber(cell, sep, v);
        if (!ok) {
            log.AddCell(n, label(role), raw);
            // Base faults get their own flag, so a bad base does not cost the point itself. Only
            // main coordinates, minutes and seconds fail the row; heights set flags for the caller
            // to judge, and a bad sigma is just logged.
            const bool base = role == irBaseFirst || role == irBaseSecond || (role >= irBaseLatMin && role <= irBaseLonSec);
            if (base)
                row.BaseFailed = true;
            else if (cls == TRoleClass::Coordinate || cls == TRoleClass::MinSec)
                row.Failed = true;
            if (role == irHeight) row.HeightFailed = true;
            if (role == irBaseHeight) row.BaseHeightFailed = true;
            if (role == irAntennaHeight) row.AntennaHeightFailed = true;
            continue;
        }
        // Rounding comes before the formula, so the result of the formula is not rounded. If the
        // formula fails, the rounded value is stored.
        ApplyFormat(field, v);
        ApplyFormula(tmpl, i, n, &log, v);
        switch (role) {
            case irFirst:
                row.First = v, row.FirstSign = sign, row.HasFirst = true;
                break;
            case irSecond:
                row.Second = v, row.SecondSign = sign, row.HasSecond = true;
                break;
            case irHeight:
                row.Height = v, row.HasHeight = true;
                break;
            case irLatMin:
                row.LatMin = v;
                break;
            case irLatSec:
                row.LatSec = v;
                break;
            case irLonMin:
                row.LonMin = v;
                break;
            case irLonSec:
                row.LonSec = v;
                break;
            case irSigmaFirst:
            case irSigmaSecond:
            case irSigmaHeight:
                row.Sigma[role - irSigmaFirst] = v;
                break;
            case irBaseFirst:
                row.BaseFirst = v, row.BaseFirstSign = sign, row.HasBaseFirst = true;
                break;
            case irBaseSecond:
                row.BaseSecond = v, row.BaseSecondSign = sign, row.HasBaseSecond = true;
                break;
            case irBaseHeight:
                row.BaseHeight = v, row.HasBaseHeight = true;
                break;
            case irBaseLatMin:
                row.BaseLatMin = v;
                break;
            case irBaseLatSec:
                row.BaseLatSec = v;
                break;
            case irBaseLonMin:
                row.BaseLonMin = v;
                break;
            case irBaseLonSec:
                row.BaseLonSec = v;
                break;
            default:
                break;
        }
        // Every number is also stored by role. Roles without a field of their own, such as the
        // antenna height, are found only here.
        row.Numbers[role] = v;
        row.HasNumber[role] = true;
    }
    return row;
}

bool RowToECEF(const TImportRow& row, const TQVX_YQVCoordSys& system, double& x, double& y, double& z) {
    x = y = z = kNaN;
    if (!row.HasFirst || !row.HasSecond) return false;
    // Z is a full coordinate in an ECEF system, so it may not default to 0 as a height does in the
    // others.
    if (system.IsECEF() && !row.HasHeight) return false;
    ToECEF(system, row.Latitude(), row.Longitude(), row.HasHeight ? row.Height : 0.0, x, y, z);
    // One value that is not finite rejects the row, including NaN left from a failed conversion.
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

}  // namespace qvx
