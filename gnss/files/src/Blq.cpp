/*
 * Reads BLQ station blocks: a name line, three rows of amplitudes in metres and three of phases in
 * degrees. LooksLikeBlq probes the start of a text for one such block, ParseBlq reads them all,
 * and FindBlqStation searches the result by marker. Lines starting with $$ are comments and may
 * stand anywhere, also between the rows.
 */
#include "gnss/files/Blq.h"

#include "gnss/files/TextLines.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace gnss::files {

namespace {

bool IsComment(std::string_view l) { return TrimView(l).substr(0, 2) == "$$"; }

bool IsRow(std::string_view l) {
    std::vector<double> v;
    return FreeNumbers(l, v) && v.size() == kBlqConstituents;
}

constexpr size_t kMaxStations = 100000;

}  // namespace

// The first name line decides. Its six rows must lie within the first 8192 bytes, and a blank line
// among them makes the answer false.
bool LooksLikeBlq(std::string_view text) {
    const auto lines = AllLines(text.substr(0, 8192));
    size_t i = 0;
    while (i < lines.size() && TrimView(lines[i]).empty()) ++i;
    if (i >= lines.size()) return false;
    for (; i < lines.size(); ++i) {
        if (IsComment(lines[i]) || TrimView(lines[i]).empty()) continue;
        if (IsRow(lines[i])) return false;  // rows before any name
        // A name: the next rows that are not comments are six of eleven numbers.
        int rows = 0;
        for (size_t j = i + 1; j < lines.size() && rows < 6; ++j) {
            if (IsComment(lines[j])) continue;
            if (!IsRow(lines[j])) return false;
            ++rows;
        }
        return rows == 6;
    }
    return false;
}

// Clears `out` first; after a failure it holds the stations read before the bad one.
bool ParseBlq(std::string_view text, std::vector<BlqStation>& out, std::string& error) {
    out.clear();
    const auto lines = AllLines(text);
    std::vector<double> v;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view l = TrimView(lines[i]);
        if (l.empty() || IsComment(l)) continue;
        if (IsRow(l)) {
            error = "line " + std::to_string(i + 1) + ": a row of coefficients without a station name before it";
            return false;
        }
        if (out.size() >= kMaxStations) {
            error = "more than " + std::to_string(kMaxStations) + " stations";
            return false;
        }
        BlqStation s;
        s.Name = std::string(l);
        int row = 0;
        size_t j = i + 1;
        for (; j < lines.size() && row < 6; ++j) {
            if (IsComment(lines[j])) continue;
            if (!FreeNumbers(lines[j], v) || v.size() != kBlqConstituents) {
                error = "station " + s.Name + ", row " + std::to_string(row + 1) + " (line " + std::to_string(j + 1) +
                        "): not eleven numbers";
                return false;
            }
            for (int k = 0; k < kBlqConstituents; ++k) {
                const double x = v[static_cast<size_t>(k)];
                // Rows 0 to 2 are amplitudes and rows 3 to 5 phases, so row 3 fills Phase[0].
                // Phases may run from -360 to 360.
                if (row < 3 ? std::fabs(x) > 1 : std::fabs(x) > 360) {
                    error = "station " + s.Name + ", row " + std::to_string(row + 1) +
                            (row < 3 ? ": an amplitude over 1 m" : ": a phase beyond 360 degrees");
                    return false;
                }
                (row < 3 ? s.Amplitude[row][k] : s.Phase[row - 3][k]) = x;
            }
            ++row;
        }
        if (row < 6) {
            error = "station " + s.Name + ": " + std::to_string(row) + " of its six rows";
            return false;
        }
        out.push_back(std::move(s));
        // j is already past the sixth row and the loop adds one: a name at index 4 with no
        // comments leaves j at 11 and i at 10, so reading goes on at 11.
        i = j - 1;
    }
    if (out.empty()) {
        error = "no station in the file";
        return false;
    }
    return true;
}

// Compares the first four characters without regard to case, so "abcd" finds "ABCD 123". The first
// match wins; a blank marker finds none.
const BlqStation* FindBlqStation(const std::vector<BlqStation>& stations, std::string_view marker) {
    auto key = [](std::string_view s) {
        std::string k;
        for (char c : TrimView(s).substr(0, 4)) k += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return k;
    };
    const std::string want = key(marker);
    if (want.empty()) return nullptr;
    for (const auto& s : stations)
        if (key(s.Name) == want) return &s;
    return nullptr;
}

}  // namespace gnss::files
