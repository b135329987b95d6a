/*
 * Reads RINEX meteorological files from a callback that supplies one line at a time. ReadHeader
 * must run first, as it sets the number of observation types that Values later needs. After that
 * each record takes two calls: Next finds its first line and reads the date, and Values reads the
 * numbers behind the date, with a continuation line where there are more than eight types. What
 * went wrong is kept in problem_, which ReadHeader and Next clear when they start.
 */
#include "gnss/files/RinexMet.h"
#include "gnss/files/TextLines.h"

#include "utils/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace gnss::files {

namespace {

// Sensor lines are kept for these codes alone; the list of types in the header is stored whatever
// codes it names.
constexpr std::string_view kCodes[] = {"PR", "TD", "HR", "ZW", "ZD", "ZT", "WD", "WS", "RI", "HI"};

// The words of a text split at blanks, each cut of the control bytes
// around it (the last kept as written); one empty word for a blank text.
std::vector<std::string> SpaceWords(std::string_view t) {
    // The one empty word lets a caller look at the first word unchecked; Decimal then refuses it
    // as it refuses any empty text.
    if (text::TrimView(t).empty()) return {std::string()};
    std::vector<std::string> out;
    for (size_t start = 0;;) {
        const size_t at = t.find(' ', start);
        if (at == std::string_view::npos) {
            if (start < t.size()) out.emplace_back(t.substr(start));
            return out;
        }
        const std::string_view piece = text::TrimView(t.substr(start, at - start));
        if (!piece.empty()) out.emplace_back(piece);
        start = at + 1;
    }
}

// A plain decimal number: blanks and tabs around it, a '+' or '-', an E
// exponent and no other letters.
bool Decimal(std::string_view s, double& v) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (s.empty()) return false;
    // from_chars takes a minus but no plus, so the plus is dropped here. The look at the next
    // character keeps "+-5" from passing as -5.
    if (s[0] == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s[0] == '+' || s[0] == '-')) return false;
    }
    for (const char c : s)
        if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && c != 'e' && c != 'E') return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool IsCode(std::string_view code) { return std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes); }

}  // namespace

RinexMetReader::RinexMetReader(std::function<bool(std::string&)> next) : next_(std::move(next)) {}

bool RinexMetReader::NextLine() {
    if (!next_(line_)) return false;
    ++number_;
    return true;
}

// Returns false in every case, so that a reading method can note the problem and leave in one
// statement.
bool RinexMetReader::Fail(MetProblem::Kind kind, std::string text) {
    problem_ = {kind, std::move(text)};
    return false;
}

// A text that ends before END OF HEADER also gives true, with h.Ended not set here, so the caller
// has to look at it. A refusal by accept gives false with problem_ still as cleared.
bool RinexMetReader::ReadHeader(MetHeader& h, const std::function<bool(const MetHeader&)>& accept) {
    problem_ = {};
    // A field's number; a blank field reads 0.
    const auto number = [this](std::string_view field, double& v) {
        const std::string t = text::Trim(field);
        if (t.empty()) {
            v = 0;
            return true;
        }
        return Decimal(t, v) || Fail(MetProblem::Number, t);
    };
    // Looks at the types read so far, so a sensor line counts only after the types line that names
    // its code. Other sensor lines are passed over before their numbers are read, and a bad number
    // there does no harm.
    const auto declared = [&h](const std::string& code) {
        return IsCode(code) &&
               std::any_of(h.Types.begin(), h.Types.end(), [&](const std::string& w) { return text::Trim(w) == code; });
    };
    while (NextLine()) {
        const std::string label = HeaderLabel(line_);
        if (label == "END OF HEADER") {
            h.Ended = true;
            break;
        }
        const std::string_view body = Field(line_, 0, 60);
        if (label == "RINEX VERSION / TYPE") {
            h.HasVersion = true;
            h.VersionText = text::Trim(Field(line_, 0, 20));
            h.VersionLine = line_;
            if (!accept(h)) return false;
        } else if (label == "MARKER NAME") {
            h.MarkerName = text::Trim(body).substr(0, 60);
        } else if (label == "MARKER NUMBER") {
            h.MarkerNumber = text::Trim(body).substr(0, 60);
        } else if (label == "# / TYPES OF OBSERV") {
            const auto v = SpaceWords(body);
            double n = 0;
            if (!Decimal(v[0], n) || n != std::floor(n) || n < 0 || n > 99) return Fail(MetProblem::Types);
            const size_t count = static_cast<size_t>(n);
            // nine types a line
            if (v.size() != std::min<size_t>(count, 9) + 1) return Fail(MetProblem::Types);
            h.Types.insert(h.Types.end(), v.begin() + 1, v.end());
            // With 11 types the first line has ten words, the count and nine codes, and the next
            // line must have exactly the other two.
            if (count > 9) {
                if (!NextLine() || HeaderLabel(line_) != "# / TYPES OF OBSERV") return Fail(MetProblem::Types);
                const auto more = SpaceWords(Field(line_, 0, 60));
                if (more.size() != count - 9) return Fail(MetProblem::Types);
                h.Types.insert(h.Types.end(), more.begin(), more.end());
            }
        } else if (label == "SENSOR MOD/TYPE/ACC" || label == "SENSOR POS XYZ/H") {
            MetSensorLine s;
            s.Code = text::Trim(Field(line_, 57, 2));
            if (!declared(s.Code)) continue;
            if (label == "SENSOR MOD/TYPE/ACC") {
                s.Model = text::Trim(Field(line_, 0, 20)).substr(0, 60);
                s.Type = text::Trim(Field(line_, 20, 20)).substr(0, 60);
                if (!number(Field(line_, 46, 7), s.Accuracy)) return false;
            } else {
                s.Is = MetSensorLine::Position;
                if (!number(Field(line_, 0, 14), s.X) || !number(Field(line_, 14, 14), s.Y) ||
                    !number(Field(line_, 28, 14), s.Z) || !number(Field(line_, 42, 14), s.H))
                    return false;
            }
            h.Sensors.push_back(std::move(s));
        }
    }
    types_ = h.Types.size();
    return true;
}

RinexMetReader::Step RinexMetReader::Next(MetRecord& r) {
    problem_ = {};
    do {
        if (!NextLine()) return Step::End;
    } while (text::TrimView(line_).empty());
    r.Line = number_;
    r.Head = line_;
    r.Values.clear();
    // a four-digit year takes the time two columns more
    const std::string_view year = Field(line_, 1, 4);
    const bool four = year.size() == 4 && std::all_of(year.begin(), year.end(), [](char c) { return c >= '0' && c <= '9'; });
    // " 1996  4  1  0  0 15" fills 20 columns and " 96  4  1  0  0 15" 18. Values starts its
    // columns at this width, so it belongs to the record read last.
    width_ = four ? 20 : 18;
    const auto date = SpaceWords(Field(line_, 0, width_));
    if (date.size() != 6) return Fail(MetProblem::Time, line_), Step::Problem;
    // The year stays as written here, 96 or 1996.
    for (int k = 0; k < 6; ++k) {
        const std::string t = text::Trim(date[static_cast<size_t>(k)]);
        if (t.empty()) {
            r.Date[k] = 0;
        } else if (!Decimal(t, r.Date[k])) {
            Fail(MetProblem::Number, t);
            return Step::Problem;
        }
    }
    return Step::Record;
}

// Has to follow Next for each record: with more than eight types it also takes the continuation
// line, which the next call of Next would otherwise read as a date. Blank fields give 0.
bool RinexMetReader::Values(MetRecord& r) {
    std::string values(Field(r.Head, width_, 56));
    if (types_ > 8) {
        if (!NextLine()) return Fail(MetProblem::CutShort);
        // a first line cut after its last value keeps the columns of the next
        values.resize(56, ' ');
        // Eight fields of 7 columns fill the first 56, so the ninth value (i = 8) starts at 56,
        // the first column added here.
        values += Field(line_, 4, 70);
    }
    r.Values.assign(types_, 0.0);
    for (size_t i = 0; i < types_; ++i) {
        const std::string t = text::Trim(Field(values, 7 * i, 7));
        if (!t.empty() && !Decimal(t, r.Values[i])) return Fail(MetProblem::Number, t);
    }
    return true;
}

}  // namespace gnss::files
