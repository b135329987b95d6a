/*
 * Converts a text file of coordinates line by line from one coordinate system to another, with a
 * template saying which column holds what. The constructor turns the template into a column index
 * for each code. Run reads the lines, passes them to ConvertLine and writes the converted ones to
 * a temporary that replaces the output at the end. ConvertLine splits a line, reads its fields,
 * goes from the left system through X, Y, Z to the right one and puts the new texts into the same
 * columns. Counts and log messages gather in the result, and WriteBatchLog saves messages to a
 * file.
 */
#include "coordsys/BatchConversion.h"
#include "utils/Text.h"

#include "coordsys/AngleInput.h"
#include "coordsys/YQVCoordSys.h"

#include "core/Exceptions.h"
#include "core/FileIO.h"
#include "core/TextRoutines.h"
#include "utils/DurableReplace.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

namespace qvx {

namespace {

// The search restarts from the front after each removal, so a pair formed by joining the rest goes
// too: "##00" becomes "#0" and then an empty string.
std::string WithoutHashZero(std::string_view text) {
    std::string s(text);
    for (size_t p; (p = s.find("#0")) != std::string::npos;) s.erase(p, 2);
    return s;
}

const char* LabelOf(int code) {
    switch (code) {
        case kBatchFirst:
            return " >> N : ";
        case kBatchSecond:
            return " >> Y : ";
        case kBatchThird:
            return " >> Z : ";
        case kBatchLatMin:
            return " >> LatMin : ";
        case kBatchLatSec:
            return " >> LatSec : ";
        case kBatchLonMin:
            return " >> LonMin : ";
        default:
            return " >> LonSec : ";
    }
}

}  // namespace

TBatchConversion::TBatchConversion(const TQVX_YQVCoordSys& left, const TQVX_YQVCoordSys& right, RBatchTemplate tmpl)
    : left_(left), right_(right), t_(std::move(tmpl)) {
    if (t_.DecimalSeparator == 0) t_.DecimalSeparator = '.';
    for (int& p : pos_) p = -1;
    // For a code listed several times the last one counts.
    for (const auto& f : t_.Fields)
        if (f.Code >= 0 && f.Code < 20 && f.Source >= 0) pos_[f.Code] = f.Source;
    for (int code : {kBatchFirst, kBatchSecond, kBatchThird, kBatchLatMin, kBatchLatSec, kBatchLonMin, kBatchLonSec})
        any_ = any_ || pos_[code] >= 0;
}

// Only the last extension is replaced: "points.v2.csv" gives "points.v2_converted.txt".
std::string TBatchConversion::OutputPathFor(const std::string& input) {
    std::filesystem::path p(input);
    p.replace_extension();
    return p.string() + "_converted.txt";
}

// Accepts only the template's decimal mark: with a comma, "12,5" reads as 12.5 and "12.5" is
// refused. On failure value may already be changed, since from_chars stores 12 for "12abc" before
// the check for leftover characters fails.
bool TBatchConversion::ReadDecimal(std::string_view text, double& value) const {
    std::string s(text::TrimView(text));
    if (s.empty()) return false;
    for (char& c : s)
        if (c == t_.DecimalSeparator)
            c = '.';
        else if (c == '.' && t_.DecimalSeparator != '.')
            return false;  // not this template's number
    const char* b = s.data();
    const char* e = b + s.size();
    if (*b == '+') ++b;
    auto [end, ec] = std::from_chars(b, e, value);
    return ec == std::errc() && end == e && std::isfinite(value);
}

bool TBatchConversion::ReadCoordinate(std::string_view text, double& value, bool& negative) const {
    const std::string s = WithoutHashZero(text);
    const std::string_view t = text::TrimView(s);
    negative = !t.empty() && t.front() == '-';
    if (left_.IsGeodetic()) {
        int sign = 1;
        // The angle parser knows both separators and the hemisphere letters.
        if (!ParseAngleText(t, value, sign)) return false;
        // The sign is returned apart from the value because a zero would lose it. "-0" comes back
        // from the parser with sign 1, so the leading minus and the sign bit are checked as well
        // as the hemisphere.
        negative = negative || sign < 0 || std::signbit(value);
        return std::isfinite(value);
    }
    if (!TryStrToFloatAnySep(t, value)) return false;
    negative = negative || std::signbit(value);
    return std::isfinite(value);
}

std::string TBatchConversion::WithSeparator(std::string text) const {
    if (t_.DecimalSeparator != '.')
        for (char& c : text)
            if (c == '.') c = t_.DecimalSeparator;
    return text;
}

bool TBatchConversion::ConvertLine(std::string_view line, int64_t lineNumber, std::string& out, RBatchResult& result) const {
    std::vector<std::string> parts;
    {
        size_t start = 0;
        // The loop runs one step past the end to close the last part. Each character of Separator
        // splits on its own, so with a blank as separator "1  2" gives two parts under IgnoreEmpty
        // and three without it.
        for (size_t i = 0; i <= line.size(); ++i) {
            if (i < line.size() && t_.Separator.find(line[i]) == std::string::npos) continue;
            std::string_view part = line.substr(start, i - start);
            start = i + 1;
            if (t_.IgnoreEmpty && text::TrimView(part).empty()) continue;
            parts.emplace_back(i < line.size() ? text::TrimView(part) : part);
        }
    }
    if (parts.size() < t_.Fields.size()) {
        ++result.Short;
        return false;
    }
    if (!any_) return false;
    // Having enough parts doesn't bound the index, since Source may name a column past the end of
    // the line. Such a field counts as absent and its value stays 0.
    auto present = [&](int code) { return pos_[code] >= 0 && pos_[code] < static_cast<int>(parts.size()); };
    auto bad = [&](int code) {
        result.Log.push_back("String = " + std::to_string(lineNumber) + LabelOf(code) + parts[pos_[code]] + " -> No correct");
    };
    double v[20] = {};
    bool negFirst = false, negSecond = false, drop = false;
    // A bad field doesn't end the checks: the remaining ones are still read and logged, and the
    // line is counted as dropped once, further down.
    if (present(kBatchFirst) && !ReadCoordinate(parts[pos_[kBatchFirst]], v[kBatchFirst], negFirst)) {
        bad(kBatchFirst);
        drop = true;
    }
    if (present(kBatchSecond) && !ReadCoordinate(parts[pos_[kBatchSecond]], v[kBatchSecond], negSecond)) {
        bad(kBatchSecond);
        drop = true;
    }
    if (present(kBatchThird) && !ReadDecimal(parts[pos_[kBatchThird]], v[kBatchThird])) {
        bad(kBatchThird);
        // ReadDecimal may have stored part of a number before refusing it, so the height is set
        // back to 0.
        v[kBatchThird] = 0;
        // Without a height a point of a geodetic or plane system still converts; X, Y, Z does not.
        if (left_.IsECEF()) drop = true;
    }
    for (int code : {kBatchLatMin, kBatchLatSec, kBatchLonMin, kBatchLonSec})
        if (present(code) && !ReadDecimal(parts[pos_[code]], v[code])) {
            bad(code);
            drop = true;
        }
    if (drop) {
        ++result.Dropped;
        return false;
    }
    // Minutes and seconds belong to the degrees: they take the degrees' sign, "-0" too.
    double a = std::fabs(v[kBatchFirst]) + std::fabs(v[kBatchLatMin]) / 60 + std::fabs(v[kBatchLatSec]) / 3600;
    double b = std::fabs(v[kBatchSecond]) + std::fabs(v[kBatchLonMin]) / 60 + std::fabs(v[kBatchLonSec]) / 3600;
    // The sign goes on after the sum. For -12, 30 and 36 that is 12 + 0.5 + 0.01 = 12.51, then
    // -12.51; adding the minutes and seconds to -12 would give -11.49.
    if (negFirst) a = -a;
    if (negSecond) b = -b;
    double c = v[kBatchThird];
    // NaN marks failure. If X, Y, Z can't be had, FromXYZ is skipped and ra, rb, rc keep their
    // NaN, so the single test below covers both halves of the conversion.
    double x = NAN, y = NAN, z = NAN, ra = NAN, rb = NAN, rc = NAN;
    left_.FromDisplayUnits(a, b, c, true);
    left_.ToXYZ(a, b, c, x, y, z);
    if (!std::isnan(x) && !std::isnan(y) && !std::isnan(z)) right_.FromXYZ(x, y, z, ra, rb, rc);
    if (std::isnan(ra) || std::isnan(rb) || std::isnan(rc)) {
        result.Log.push_back("String = " + std::to_string(lineNumber) + " >> Can't convert coordinates");
        ++result.Dropped;
        return false;
    }
    const auto f = right_.FormatCoordinatesParts(t_.LatitudeMode, t_.LongitudeMode, "0.0000", false, ra, rb, rc);
    auto put = [&](int code, const std::string& text) {
        if (present(code)) parts[pos_[code]] = WithSeparator(text);
    };
    if (right_.IsGeodetic()) {
        put(kBatchFirst, f[3]);
        put(kBatchLatMin, f[4]);
        put(kBatchLatSec, f[5]);
        put(kBatchSecond, f[6]);
        put(kBatchLonMin, f[7]);
        put(kBatchLonSec, f[8]);
    } else {
        put(kBatchFirst, f[0]);
        put(kBatchSecond, f[1]);
        // A system that isn't geodetic has no minutes or seconds. Their columns are emptied here
        // so that the join below leaves them out; otherwise the old input values would stand
        // beside the new coordinates.
        for (int code : {kBatchLatMin, kBatchLatSec, kBatchLonMin, kBatchLonSec}) put(code, "");
    }
    put(kBatchThird, f[2]);
    out.clear();
    for (const std::string& p : parts) {
        if (p.empty()) continue;
        if (!out.empty()) out += t_.Separator;
        out += p;
    }
    return true;
}

RBatchResult TBatchConversion::Run(const std::string& input, const std::string& output, const progress::Report& progress) const {
    RBatchResult result;
    TQVX_TextFileReader reader;
    reader.Open(input);
    const bool wide = reader.IsUnicode();
    std::unique_ptr<durable::Replacement> temp;
    try {
        temp = std::make_unique<durable::Replacement>(output);
    } catch (const std::system_error&) {
        throw ExceptionQVX("Can't create file \"" + output + "\"");
    }
    {
        // This block ends before Commit so that the stream is closed by the time the temporary
        // takes the place of the output.
        std::ofstream out(temp->Path(), std::ios::binary | std::ios::trunc);
        if (!out) throw ExceptionQVX("Can't create file \"" + output + "\"");
        std::string line, converted;
        try {
            while (!reader.Eof()) {
                if (wide)
                    reader.ReadLineW(line);
                else
                    reader.ReadLine(line);
                ++result.Lines;
                if (ConvertLine(line, result.Lines, converted, result)) {
                    out << converted << "\r\n";
                    ++result.Written;
                }
                // Progress is reported at every 1024th line. A false answer leaves only the loop,
                // so the lines converted up to then are still flushed and committed, with
                // Cancelled set.
                if (progress && (result.Lines & 1023) == 0 && reader.Size() > 0 &&
                    !progress(progress::Share(reader.Position(), reader.Size()))) {
                    result.Cancelled = true;
                    break;
                }
            }
            // Buffered data may fail to reach the disk only now, so the stream is flushed and
            // tested before the old output is replaced.
            out.flush();
            if (!out) throw ExceptionQVX("Can't write file \"" + output + "\"");
        } catch (...) {
            // The temporary goes with its guard; the old output stays.
            out.close();
            throw;
        }
    }
    std::error_code ec;
    if (!temp->Commit(ec)) throw ExceptionQVX("Can't create file \"" + output + "\"");
    return result;
}

// Writes UTF-16 with the low byte first, whatever the machine's order: the mark U+FEFF becomes FF
// FE at the start of the file.
void WriteBatchLog(const std::string& path, const std::vector<std::string>& lines) {
    std::u16string text = u"\uFEFF";
    for (const std::string& l : lines) {
        text += text::Utf8ToUtf16(l);
        text += u"\r\n";
    }
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t u : text) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    std::error_code ec;
    if (!durable::ReplaceFileContents(path, bytes, ec)) throw ExceptionQVX("Can't write file \"" + path + "\"");
}

}  // namespace qvx
