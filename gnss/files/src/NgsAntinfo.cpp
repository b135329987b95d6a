#include "gnss/files/NgsAntinfo.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>
#include <vector>

namespace gnss::files {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Field [from, from + width) of the line in mm, as metres: a decimal number
// read the same whatever the process's locale (std::from_chars).
bool Field(std::string_view line, size_t from, size_t width, double& metres, std::string& error) {
    const std::string_view text = Trim(from < line.size() ? line.substr(from, width) : std::string_view());
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    // from_chars also reads "inf" and "nan": no letters but the exponent's.
    const bool letters = digits.find_first_not_of("0123456789.-+eE") != std::string_view::npos;
    double v = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (digits.empty() || letters || r.ec != std::errc() || r.ptr != digits.data() + digits.size() || !std::isfinite(v) ||
        std::fabs(v) > 1e4) {
        error = "'" + std::string(text) + "' is not a valid floating point value";
        return false;
    }
    metres = v / 1000.0;
    return true;
}

}  // namespace

void ParseNgsTypeLine(std::string_view line, std::string& type, std::string& description) {
    type = std::string(Trim(line.substr(0, std::min<size_t>(20, line.size()))));
    description = line.size() > 20 ? std::string(Trim(line.substr(20, 41))) : std::string();
}

bool ParseNgsBand(std::string_view offsets, std::string_view first, std::string_view second, NgsBand& out, std::string& error) {
    NgsBand b;
    if (!Field(offsets, 0, 10, b.North, error) || !Field(offsets, 10, 10, b.East, error) || !Field(offsets, 20, 10, b.Up, error))
        return false;
    for (size_t j = 0; j < 10; ++j)
        if (!Field(first, j * 6, 6, b.Zenith[j], error)) return false;
    for (size_t j = 0; j < 9; ++j)
        if (!Field(second, j * 6, 6, b.Zenith[10 + j], error)) return false;
    out = b;
    return true;
}

std::string AntennaTypeColumns(std::string_view type) {
    std::vector<std::string_view> words;
    for (size_t p = 0; p < type.size();) {
        while (p < type.size() && type[p] == ' ') ++p;
        size_t e = p;
        while (e < type.size() && type[e] != ' ') ++e;
        if (e > p) words.push_back(type.substr(p, e - p));
        p = e;
    }
    if (words.empty() || words.size() > 2 || words[0].size() > 16 || (words.size() == 2 && words[1].size() != 4))
        return std::string(Trim(type));
    std::string columns(words[0]);
    columns.resize(16, ' ');
    return columns + std::string(words.size() == 2 ? words[1] : "NONE");
}

bool FindNgsEntry(std::string_view text, std::string_view type, NgsEntry& out, std::string& error) {
    std::vector<std::string_view> lines;
    for (size_t p = 0; p < text.size();) {
        size_t e = text.find('\n', p);
        if (e == std::string_view::npos) e = text.size();
        lines.push_back(text.substr(p, e - p));
        p = e + 1;
    }
    const std::string want = AntennaTypeColumns(type);
    for (size_t i = 0; i < lines.size(); ++i) {
        // The type is columns 1-20 (antenna and radome); a description may follow.
        if (Trim(lines[i]).empty() || AntennaTypeColumns(lines[i].substr(0, std::min<size_t>(20, lines[i].size()))) != want)
            continue;
        NgsEntry entry;
        std::string why = "the entry ends early";
        bool ok = i + 6 < lines.size();
        for (size_t b = 0; ok && b < 2; ++b) {
            const size_t at = i + 1 + 3 * b;
            ok = ParseNgsBand(lines[at], lines[at + 1], lines[at + 2], entry.Bands[b], why);
        }
        if (!ok) {
            error = "the calibration of " + std::string(Trim(type)) + " is malformed: " + why;
            return false;
        }
        ParseNgsTypeLine(lines[i], entry.Type, entry.Description);
        out = std::move(entry);
        return true;
    }
    error = "no calibration of " + std::string(Trim(type));
    return false;
}

}  // namespace gnss::files
