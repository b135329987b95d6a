/*
 * Reads RINEX observation files of version 2, 3 and, where the caller's limit allows it, 4: the
 * header first, then one epoch per call of Next. ReadHeaderItem parses a header line on its own,
 * and HeaderLine applies it to header_, also for header lines that arrive inside an event record.
 * Next hands the epoch line to Next2 or Next3, which share EpochHead, the line counter and the
 * type lists and divisors taken from header_. The header must therefore be in place before Next is
 * called, since it decides how columns are cut. RinexJoinedFiles is a separate line filter for
 * text that holds several files one after another.
 */
#include "gnss/files/RinexObs.h"
#include "gnss/files/TextLines.h"
#include "utils/Text.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace gnss::files {

namespace {

// Bounds the counts that type and scale factor lines may declare, so that a garbled number is
// refused at the line where it stands.
constexpr int kMaxTypes = 200;
// Applies to flags 0 and 1 only; EpochHead holds the other flags to kMaxEventLines.
constexpr int kMaxSatellites = 999;
constexpr int kMaxEventLines = 10000;

// True for an empty view as well, so a field beyond the end of a short line counts as blank. A tab
// is not blank here, although WordViews splits at it.
bool Blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

// Views rather than copies, split at any white space.
std::vector<std::string_view> WordViews(std::string_view s) {
    // The words point into s, so they must be used or copied before the line behind them is
    // replaced by the next one.
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        const size_t b = i;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (i > b) out.push_back(s.substr(b, i - b));
    }
    return out;
}

}  // namespace

// Tries the three 14-column fields first and falls back to exactly three words, for writers that
// do not keep to the columns. The outputs may be partly overwritten even when the result is false,
// so callers have to look at the result first.
bool ReadRinexTriple(std::string_view content, double& a, double& b, double& c) {
    if (NumberOr(Field(content, 0, 14), a, 0) && NumberOr(Field(content, 14, 14), b, 0) && NumberOr(Field(content, 28, 14), c, 0))
        return true;
    const auto w = WordViews(content);
    return w.size() == 3 && NumberOr(w[0], a, 0) && NumberOr(w[1], b, 0) && NumberOr(w[2], c, 0);
}

namespace {

std::string At(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

// 80 to 99 become 1980 to 1999, 0 to 79 become 2000 to 2079, and a year from 100 on stays as it
// is. The turning point differs from the 50 used for navigation epochs.
int FullYear(int yy) { return yy < 80 ? 2000 + yy : (yy < 100 ? 1900 + yy : yy); }

// Hour 24 and seconds up to just under 61 pass, which leaves room for an end-of-day time and a
// leap second. The day is held to 31 whatever the month.
bool ValidTime(const RinexTime& t) {
    return t.Year >= 1980 && t.Year <= 2200 && t.Month >= 1 && t.Month <= 12 && t.Day >= 1 && t.Day <= 31 && t.Hour >= 0 &&
           t.Hour <= 24 && t.Minute >= 0 && t.Minute <= 59 && t.Second >= 0 && t.Second < 61;
}

}  // namespace

bool ReadRinexHeaderTime(std::string_view content, RinexTime& t) {
    // Six numbers, then the time system where it belongs (column 48) or,
    // as some simulators write the date in two-digit fields, right after them;
    // a column later where a writer gives the seconds one digit more.
    const auto w = WordViews(Field(content, 0, 60));
    // A seventh word is accepted only as three capital letters; any other seventh word, or an
    // eighth, makes the whole time unreadable.
    const bool system =
        w.size() == 7 && w[6].size() == 3 && std::all_of(w[6].begin(), w[6].end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    return (w.size() == 6 || system) && WholeNumber(w[0], t.Year) && WholeNumber(w[1], t.Month) && WholeNumber(w[2], t.Day) &&
           WholeNumber(w[3], t.Hour) && WholeNumber(w[4], t.Minute) && NumberOr(w[5], t.Second, 0) && ValidTime(t);
}

namespace {

constexpr std::pair<RinexHeaderKind, std::string_view> kLabels[] = {
    {RinexHeaderKind::Version, "RINEX VERSION / TYPE"},
    {RinexHeaderKind::Program, "PGM / RUN BY / DATE"},
    {RinexHeaderKind::Marker, "MARKER NAME"},
    {RinexHeaderKind::MarkerNumber, "MARKER NUMBER"},
    {RinexHeaderKind::MarkerType, "MARKER TYPE"},
    {RinexHeaderKind::Observer, "OBSERVER / AGENCY"},
    {RinexHeaderKind::Receiver, "REC # / TYPE / VERS"},
    {RinexHeaderKind::Antenna, "ANT # / TYPE"},
    {RinexHeaderKind::ApproxPosition, "APPROX POSITION XYZ"},
    {RinexHeaderKind::AntennaDelta, "ANTENNA: DELTA H/E/N"},
    {RinexHeaderKind::ObsTypes2, "# / TYPES OF OBSERV"},
    {RinexHeaderKind::ObsTypes3, "SYS / # / OBS TYPES"},
    {RinexHeaderKind::Interval, "INTERVAL"},
    {RinexHeaderKind::FirstObs, "TIME OF FIRST OBS"},
    {RinexHeaderKind::LastObs, "TIME OF LAST OBS"},
    {RinexHeaderKind::LeapSeconds, "LEAP SECONDS"},
    {RinexHeaderKind::Satellites, "# OF SATELLITES"},
    {RinexHeaderKind::PhaseShift, "SYS / PHASE SHIFT"},
    {RinexHeaderKind::GlonassSlots, "GLONASS SLOT / FRQ #"},
    {RinexHeaderKind::ScaleFactor, "SYS / SCALE FACTOR"},
    {RinexHeaderKind::ScaleFactor, "OBS SCALE FACTOR"},
    {RinexHeaderKind::Comment, "COMMENT"},
    {RinexHeaderKind::End, "END OF HEADER"},
};

// Compares the whole label exactly, so a label in lower case or with different inner spacing
// becomes Other.
RinexHeaderKind KindOfLabel(std::string_view label) {
    for (const auto& [kind, text] : kLabels)
        if (text == label) return kind;
    return RinexHeaderKind::Other;
}

// A number as the program's own texts write it: a sign, digits, a point, an
// E exponent; no D, no other letters, no inf or nan.
bool PlainDecimal(std::string_view s, double& v) {
    const char* p = s.data();
    const char* e = p + s.size();
    // std::from_chars does not take a leading plus, so it is stepped over here. A second sign is
    // refused at once, or "+-5" would read as -5.
    if (p != e && *p == '+' && ++p != e && (*p == '+' || *p == '-')) return false;
    // Letters other than e and E are refused beforehand because std::from_chars would accept "inf"
    // and "nan".
    for (const char* q = p; q != e; ++q)
        if (((*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z')) && *q != 'e' && *q != 'E') return false;
    if (p == e) return false;
    const auto r = std::from_chars(p, e, v);
    // The number has to reach the end of the text: "12 m" already fails on its letter, and "12 5"
    // fails here because reading stops at the blank.
    return r.ec == std::errc() && r.ptr == e;
}

RinexLooseNumber LooseNumber(std::string_view text) {
    double v = 0;
    if (text.empty()) return RinexLooseNumber::Blank;
    if (!PlainDecimal(text, v)) return RinexLooseNumber::NoNumber;
    // A whole value counts as Integer however it is written, so "30.000" is one and "0.5" is a
    // Fraction. A whole number of 2e9 or more also ends up as Fraction, which keeps Integer within
    // the range of an int.
    return std::fabs(v) < 2e9 && v == std::floor(v) ? RinexLooseNumber::Integer : RinexLooseNumber::Fraction;
}

}  // namespace

RinexHeaderKind HeaderKindOf(std::string_view line) { return KindOfLabel(HeaderLabel(line)); }

// Gives the first label of a kind. ScaleFactor stands twice in the table, so it always comes back
// as "SYS / SCALE FACTOR"; a kind that is not in the table gives an empty view.
std::string_view LabelOf(RinexHeaderKind kind) {
    for (const auto& [k, text] : kLabels)
        if (k == kind) return text;
    return {};
}

// Works from the line alone, without the reader's state or the file version, so the same line
// gives the same item in a header and in an event record. Failures are only marked in the item;
// MeasuredLine decides which of them end the reading.
RinexHeaderItem ReadHeaderItem(std::string_view line) {
    RinexHeaderItem item;
    item.Label = HeaderLabel(line);
    item.Kind = KindOfLabel(item.Label);
    const std::string_view content = Field(line, 0, 60);
    item.Text = text::Trim(content);
    // Classifies item.Text, so it may be called only after Text is set. The class lets a caller
    // tell an empty field from one holding a number in the wrong place or form.
    const auto notRead = [&item] {
        item.Read = false;
        item.Loose = LooseNumber(item.Text);
    };
    int n = 0;
    switch (item.Kind) {
        case RinexHeaderKind::Antenna:
            // Takes all 40 columns after the antenna number, where StationLine keeps the first 20
            // of them apart as the type.
            item.AntennaType = text::Trim(Field(line, 20, 40));
            break;
        case RinexHeaderKind::ApproxPosition:
        case RinexHeaderKind::AntennaDelta:
            item.Read = ReadRinexTriple(content, item.Values[0], item.Values[1], item.Values[2]);
            break;
        case RinexHeaderKind::Interval:
            // The value is put back to 0 on failure, since MeasuredLine copies it into the header
            // whether or not it was read.
            if (!NumberOr(Field(line, 0, 10), item.Values[0], 0)) item.Values[0] = 0, notRead();
            break;
        case RinexHeaderKind::Satellites:
            if (WholeNumber(Field(line, 0, 6), n))
                item.Values[0] = n;
            else
                notRead();
            break;
        case RinexHeaderKind::LeapSeconds: {
            // Only the first word is needed; further numbers on the line are left alone.
            const auto w = WordViews(content);
            if (!w.empty() && WholeNumber(w[0], n))
                item.Values[0] = n;
            else
                notRead();
            break;
        }
        case RinexHeaderKind::FirstObs:
        case RinexHeaderKind::LastObs: {
            const auto w = Words(content);
            const bool read = ReadRinexHeaderTime(content, item.Time);
            // The word count is looked at first: five words are FewFields, whereas six words with
            // month 13 are BadTime.
            item.TimeFault = w.size() < 6 ? RinexTimeFault::FewFields : read ? RinexTimeFault::None : RinexTimeFault::BadTime;
            item.Read = read;
            // the word after the seconds, else its column
            if (read) item.TimeSystem = w.size() > 6 ? w[6] : std::string(TrimView(Field(line, 48, 3)));
            break;
        }
        case RinexHeaderKind::Comment: {
            // Split at the first colon only, so "Site: A: B" gives the name "Site" and the value
            // "A: B".
            if (const size_t colon = content.find(':'); colon != std::string_view::npos) {
                item.Named = true;
                item.Name = text::Trim(content.substr(0, colon));
                item.Value = text::Trim(content.substr(colon + 1));
            }
            if (line.find("       *** EXTERNAL EVENT ") != std::string_view::npos) {
                item.ExternalEvent = true;
                // Column 26 is where the name starts when the marker opens the line: 7 blanks and
                // the 19 characters of "*** EXTERNAL EVENT " come before it.
                const auto w = Words(Field(line, 26, 34));
                if (!w.empty()) item.EventName = w[0];
            }
            break;
        }
        default:
            break;
    }
    return item;
}

namespace {

// One observation field: F14.3, the loss-of-lock and the strength digits.
RinexObsValue ObsField(std::string_view line, size_t at) {
    // Keeps an empty field, a number and unreadable text apart, so that a missing observation is
    // not taken for a measured zero. The value of an unreadable field is set to 0 in case the
    // attempt left something behind.
    RinexObsValue v;
    const std::string_view f = Field(line, at, 14);
    if (Blank(f))
        v.Is = RinexObsValue::Blank;
    else if (FortranNumber(f, v.Value))
        v.Is = RinexObsValue::Number;
    else
        v.Value = 0, v.Is = RinexObsValue::Unreadable;
    // A missing, blank or non-digit character counts as 0, so a line cut short after its last
    // value still gives both digits.
    const auto digit = [&](size_t k) {
        const auto f = Field(line, k, 1);
        return static_cast<uint8_t>(f.size() == 1 && f[0] >= '0' && f[0] <= '9' ? f[0] - '0' : 0);
    };
    v.Lli = digit(at + 14);
    v.Ssi = digit(at + 15);
    return v;
}

// Keeps the id as written and leaves Number at its default when no number can be read, rather than
// rejecting the satellite. The record then still takes its place in the epoch.
RinexSatRecord Satellite(std::string_view id) {
    RinexSatRecord s;
    s.Id = std::string(id);
    s.System = id.empty() ? ' ' : id[0];
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    int n = 0;
    if (id.size() == 3 && (digit(id[1]) || id[1] == ' ') && digit(id[2]))
        s.Number = (id[1] == ' ' ? 0 : (id[1] - '0') * 10) + (id[2] - '0');  // "G05", "G 5": most ids, read directly
    else if (id.size() >= 2 && !Blank(id.substr(1)) && WholeNumber(id.substr(1), n) && n >= 0)
        s.Number = n;
    return s;
}

}  // namespace

// The system named in the header wins. Without one the file's satellite letter decides, and a
// mixed, blank or unknown letter falls to GPS.
std::string RinexObsHeader::TagTimeSystem() const {
    if (!TimeSystem.empty()) return TimeSystem;
    switch (System) {
        case 'R':
            return "GLO";
        case 'E':
            return "GAL";
        case 'J':
            return "QZS";
        case 'C':
            return "BDT";
        case 'I':
            return "IRN";
        default:
            return "GPS";
    }
}

// In layout 2 one list serves every satellite system. Otherwise a system without a list gets the
// shared empty vector, so the reference is valid either way; a reference to a real list follows
// later changes of the header.
const std::vector<std::string>& RinexObsHeader::TypesOf(char system) const {
    static const std::vector<std::string> none;
    if (Layout() == 2) return Types2;
    const auto t = Types3.find(system);
    return t == Types3.end() ? none : t->second;
}

// Runs through all factors without stopping, so a later line overrides an earlier one. With factor
// 100 for all types of E and then 10 for C1C of E, C1C gets 10 and L1C stays at 100. A blank
// system matches every system, an empty list every type.
int RinexObsHeader::ScaleOf(char system, std::string_view type) const {
    int factor = 1;
    for (const RinexScaleFactor& f : ScaleFactors)
        if ((f.System == ' ' || f.System == system) &&
            (f.Types.empty() || std::find(f.Types.begin(), f.Types.end(), type) != f.Types.end()))
            factor = f.Factor;
    return factor;
}

// Passes the first file through whole, up to and beyond its END OF HEADER, then blanks out each
// later header it meets. Blanked lines are still handed on and counted, so line numbers stay those
// of the joined text, and RinexObsReader::Next steps over them between epochs. It returns false at
// the end of the text or when a later file lists other types.
bool RinexJoinedFiles::Line(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    size_t e = text_.find('\n', at_);
    if (e == std::string_view::npos) e = text_.size();
    line = text_.substr(at_, e - at_);
    at_ = e + 1;
    ++number_;
    const RinexHeaderKind kind = HeaderKindOf(line);
    const bool types = kind == RinexHeaderKind::ObsTypes2 || kind == RinexHeaderKind::ObsTypes3;
    if (first_) {
        // Only the first 60 columns are kept, so differences behind the label, such as a carriage
        // return, do not count.
        if (types) firstTypes_.emplace_back(line.substr(0, 60));
        if (kind == RinexHeaderKind::End) first_ = false;
        return true;
    }
    // A version line after the first header opens an inner one. Its type lines are collected
    // afresh, and start_ remembers its first line for otherTypes_.
    if (!inner_ && kind == RinexHeaderKind::Version) inner_ = true, innerTypes_.clear(), start_ = number_;
    if (!inner_) return true;
    if (types) innerTypes_.emplace_back(line.substr(0, 60));
    if (kind == RinexHeaderKind::End) {
        inner_ = false;
        // The lines are compared as text, so the same types in another order or spacing count as
        // different. An inner header without type lines is let through. Going on after a real
        // difference would read the later epochs by the first file's columns.
        if (!innerTypes_.empty() && innerTypes_ != firstTypes_) {
            otherTypes_ = start_;
            return false;
        }
    }
    line = {};
    return true;
}

RinexObsReader::RinexObsReader(LineSource source, double versionBelow)
    : source_(std::move(source)), versionBelow_(versionBelow) {}

// Takes over the parsed header of another reader and goes on from a new source. Line counting
// continues at linesRead, so messages keep the file's own numbers, and a count above 0 also stops
// NextLine from looking for a byte order mark. The end mark, the open type list and the divisors
// belong to the old position and are reset.
RinexObsReader::RinexObsReader(const RinexObsReader& header, LineSource source, int linesRead) : RinexObsReader(header) {
    source_ = std::move(source);
    text_ = {};
    at_ = 0;
    line_ = linesRead;
    ended_ = false;
    collecting_ = 0;
    divisors_.clear();
}

RinexObsReader::RinexObsReader(std::string_view text, double versionBelow) : text_(text), versionBelow_(versionBelow) {}

// Delivers a line from the source function if there is one, else from the text. The line is a
// view, so whatever has to outlast the next call must be copied.
bool RinexObsReader::NextLine(std::string_view& line) {
    if (ended_) return false;
    if (source_) {
        if (!source_(line)) return false;
    } else {
        if (at_ >= text_.size()) return false;
        size_t e = text_.find('\n', at_);
        if (e == std::string_view::npos) e = text_.size();
        line = text_.substr(at_, e - at_);
        at_ = e + 1;
    }
    // Removed before anything else looks at the line, as a trailing carriage return would stick to
    // the last field or the label.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line_ == 0) line = text::WithoutUtf8Bom(line);
    // The DOS end mark ends the file even if more bytes follow. What stands before it on the same
    // line is still delivered once; ended_ stops the call after that.
    if (CutAtDosEnd(line)) {
        ended_ = true;
        if (line.empty()) return false;
    }
    // Counts delivered lines only, so after the end of the file line_ still names the last line
    // that was read.
    ++line_;
    return true;
}

// Starts from a clean header and gives it to the caller only when everything has passed, so the
// caller's object is untouched on failure. The END OF HEADER line itself is not passed to
// HeaderLine and does not appear among the kept lines.
bool RinexObsReader::ReadHeader(RinexObsHeader& header, std::string& error) {
    header_ = RinexObsHeader{};
    collecting_ = 0;
    // -1 means that no count has been seen, as distinct from a declared count of 0.
    declared2_ = -1;
    std::string_view line;
    for (;;) {
        if (!NextLine(line)) {
            error = "no END OF HEADER";
            return false;
        }
        const std::string label = HeaderLabel(line);
        if (label == "END OF HEADER") break;
        RinexHeaderItem item;
        if (!HeaderLine(line, error, item)) return false;
    }
    if (header_.VersionLine == 0) {
        error = "header without version or observation types";
        return false;
    }
    // collecting_ is still set if the line just before the end belongs to an unfinished RINEX 3
    // list. For RINEX 2 the list must match its count: 7 declared and 5 listed is cut short.
    if (collecting_ || (declared2_ >= 0 && static_cast<int>(header_.Types2.size()) != declared2_)) {
        error = At(line_, "observation types cut short");
        return false;
    }
    header = header_;
    return true;
}

bool RinexObsReader::ApplyHeaderLine(std::string_view line, int number, std::string& error) {
    RinexHeaderItem item;
    return ApplyHeaderLine(line, number, error, item);
}

// Sets the line counter to the caller's number, so problems and errors name that line. Lines must
// come in file order, since type lists and phase shifts build on the lines before them.
bool RinexObsReader::ApplyHeaderLine(std::string_view line, int number, std::string& error, RinexHeaderItem& item) {
    line_ = number;
    return HeaderLine(line, error, item);
}

// Applies one line to header_. False with an error is for lines without which the observations
// cannot be read properly; lesser faults go to header_.Problems and reading continues. A label
// that nobody handles is kept in Lines and otherwise passed over.
bool RinexObsReader::HeaderLine(std::string_view line, std::string& error, RinexHeaderItem& item) {
    item = ReadHeaderItem(line);
    const std::string& label = item.Label;
    header_.Lines.emplace_back(label, std::string(Field(line, 0, 60)));
    // Another label ends an open RINEX 3 list, so a later line with a blank system cannot be added
    // to it by mistake.
    if (label != "SYS / # / OBS TYPES") collecting_ = 0;
    divisors_.clear();  // the types or their factors may change
    if (label == "RINEX VERSION / TYPE") return VersionLine(line, error);
    // The layout comes from the version line, so that line has to be applied before the type
    // lines. A type line of the other layout falls through to the end and changes no list.
    if (label == "# / TYPES OF OBSERV" && header_.Layout() == 2) return TypesLine2(line, error, item);
    if (label == "SYS / # / OBS TYPES" && header_.Layout() == 3) return TypesLine3(line, error, item);
    if (label == "SYS / PHASE SHIFT") {
        PhaseShiftLine(line);
        return true;
    }
    if (item.Kind == RinexHeaderKind::ScaleFactor) return ScaleFactorLine(line, label, error);
    if (label == "GLONASS SLOT / FRQ #") {
        GlonassSlotLine(line, item);
        return true;
    }
    if (StationLine(label, line)) return true;
    return MeasuredLine(item, error);
}

// Notes a fault that does not stop the reading, with the number of the line it was found in.
void RinexObsReader::Problem(const char* what) { header_.Problems.push_back(At(line_, what)); }

bool RinexObsReader::VersionLine(std::string_view line, std::string& error) {
    RinexObsHeader& h = header_;
    double v = 0;
    // The upper bound is exclusive: with a limit of 4, version 3.05 passes and 4.00 does not.
    // Nothing is stored in the header until the version and the file type have both passed.
    if (!NumberOr(Field(line, 0, 9), v, 0) || v < 2 || v >= versionBelow_) {
        error = At(line_, versionBelow_ <= 4 ? "not a RINEX 2 or 3 file" : "not a RINEX 2, 3 or 4 file");
        return false;
    }
    const auto type = Field(line, 20, 1);
    if (type != "O") {
        error = At(line_, "not an observation file");
        return false;
    }
    h.Version = v;
    h.FileType = 'O';
    const auto sys = Field(line, 40, 1);
    h.System = sys.empty() ? ' ' : sys[0];
    // ReadHeader takes 0 here as the sign that no valid version line was seen.
    h.VersionLine = line_;
    return true;
}

// Returns false only if the label is none of its own, which sends the line on to MeasuredLine.
// These texts are stored as they are and cannot fail.
bool RinexObsReader::StationLine(const std::string& label, std::string_view line) {
    RinexObsHeader& h = header_;
    const std::string_view content = Field(line, 0, 60);
    if (label == "PGM / RUN BY / DATE") {
        h.Program = std::string(TrimView(Field(line, 0, 20)));
        h.RunBy = std::string(TrimView(Field(line, 20, 20)));
        h.Date = std::string(TrimView(Field(line, 40, 20)));
    } else if (label == "MARKER NAME") {
        // Trimmed at the end only, so leading blanks in the marker name survive; comments below
        // are treated the same way.
        h.Marker = std::string(TrimEndView(content));
    } else if (label == "MARKER NUMBER") {
        h.MarkerNumber = std::string(TrimView(content));
    } else if (label == "MARKER TYPE") {
        h.MarkerType = std::string(TrimView(Field(line, 0, 20)));
    } else if (label == "OBSERVER / AGENCY") {
        h.Observer = std::string(TrimView(Field(line, 0, 20)));
        h.Agency = std::string(TrimView(Field(line, 20, 40)));
    } else if (label == "REC # / TYPE / VERS") {
        h.ReceiverNumber = std::string(TrimView(Field(line, 0, 20)));
        h.ReceiverType = std::string(TrimView(Field(line, 20, 20)));
        h.ReceiverVersion = std::string(TrimView(Field(line, 40, 20)));
    } else if (label == "ANT # / TYPE") {
        h.AntennaNumber = std::string(TrimView(Field(line, 0, 20)));
        // The type keeps its leading blanks and is held to 20 columns, while AntennaTypeLine takes
        // the full 40 for writers whose type runs on.
        h.AntennaType = std::string(TrimEndView(Field(line, 20, 20)));
        h.AntennaTypeLine = std::string(TrimView(Field(line, 20, 40)));
    } else if (label == "COMMENT") {
        h.Comments.push_back(std::string(TrimEndView(content)));
    } else {
        return false;
    }
    return true;
}

// A bad position or antenna offset ends the header with an error. An unreadable interval, time,
// leap second count or satellite count is only noted as a problem.
bool RinexObsReader::MeasuredLine(const RinexHeaderItem& item, std::string& error) {
    RinexObsHeader& h = header_;
    const std::string& label = item.Label;
    if (label == "APPROX POSITION XYZ") {
        if (!item.Read) {
            error = At(line_, "bad APPROX POSITION XYZ");
            return false;
        }
        h.ApproxX = item.Values[0], h.ApproxY = item.Values[1], h.ApproxZ = item.Values[2];
        h.HasApprox = true;
    } else if (label == "ANTENNA: DELTA H/E/N") {
        if (!item.Read) {
            error = At(line_, "bad ANTENNA: DELTA H/E/N");
            return false;
        }
        h.DeltaH = item.Values[0], h.DeltaE = item.Values[1], h.DeltaN = item.Values[2];
        h.HasDelta = true;
    } else if (label == "INTERVAL") {
        h.Interval = item.Values[0];
        if (!item.Read) Problem("bad INTERVAL");
    } else if (label == "TIME OF FIRST OBS" || label == "TIME OF LAST OBS") {
        const bool first = label == "TIME OF FIRST OBS";
        if (!item.Read) {
            Problem(first ? "bad TIME OF FIRST OBS" : "bad TIME OF LAST OBS");
        } else if (first) {
            h.FirstObs = item.Time, h.HasFirst = true;
            // Only the first observation's line sets the time system; one given with the last
            // observation is not used here.
            h.TimeSystem = item.TimeSystem;
        } else {
            h.LastObs = item.Time, h.HasLast = true;
        }
    } else if (label == "LEAP SECONDS") {
        if (item.Read)
            h.LeapSeconds = static_cast<int>(item.Values[0]);
        else
            Problem("bad LEAP SECONDS");
    } else if (label == "# OF SATELLITES") {
        // -1 marks a line that was there but could not be read, so that it is not taken for a
        // count of 0.
        h.Satellites = item.Read ? static_cast<int>(item.Values[0]) : -1;
        if (!item.Read) Problem("bad # OF SATELLITES");
    }
    return true;
}

bool RinexObsReader::TypesLine2(std::string_view line, std::string& error, RinexHeaderItem& item) {
    // RINEX 2.11, table A1: the count, then 9 codes a line (6X,A2 each);
    // a new count once the list is whole starts a new list (event flag 4).
    RinexObsHeader& h = header_;
    // Tells an open list from a finished one. While the list is open only a line with a blank
    // count may continue it; once it is full a count starts a new list.
    const bool full = declared2_ >= 0 && static_cast<int>(h.Types2.size()) >= declared2_;
    if (!full && declared2_ >= 0 && !Blank(Field(line, 0, 6))) {
        error = At(line_, "observation types do not match their count");
        return false;
    }
    if (declared2_ < 0 || (full && !Blank(Field(line, 0, 6)))) {
        int n = 0;
        if (!WholeNumber(Field(line, 0, 6), n) || n < 0 || n > kMaxTypes) {
            error = At(line_, "bad number of observation types");
            return false;
        }
        declared2_ = n;
        h.TypesCount[' '] = n;
        // The old codes are dropped before the new ones are added, so after an event the epochs
        // are cut by the new list alone.
        h.Types2.clear();
        h.TypesLine[' '] = line_;
    }
    // With a count of 12, nine codes come from the first line and three from the next. A
    // thirteenth is an error rather than ignored, because every code moves the columns of the
    // values.
    for (const auto w : WordViews(Field(line, 6, 54))) {
        if (static_cast<int>(h.Types2.size()) >= declared2_) {
            error = At(line_, "observation types do not match their count");
            return false;
        }
        h.Types2.emplace_back(w);
    }
    item.TypesSystem = ' ';
    // Tells the caller whether this line completed the list; a list spread over two lines is whole
    // only at the second.
    item.TypesWhole = static_cast<int>(h.Types2.size()) >= declared2_;
    return true;
}

bool RinexObsReader::TypesLine3(std::string_view line, std::string& error, RinexHeaderItem& item) {
    // RINEX 3.05, table A2: the system, the count, 13 codes a line;
    // continuation lines leave the system blank.
    RinexObsHeader& h = header_;
    const char sys = line.empty() ? ' ' : line[0];
    // A blank system continues the list that collecting_ names. With no list open it is an error,
    // since the codes could not be given to any system.
    if (sys == ' ' && collecting_) {
        if (!AddTypes(line, h.Types3[collecting_], error)) return false;
    } else {
        int n = 0;
        if (sys == ' ' || !WholeNumber(Field(line, 1, 5), n) || n < 0 || n > kMaxTypes) {
            error = At(line_, "bad number of observation types");
            return false;
        }
        auto& t = h.Types3[sys];
        // A second list for the same system replaces the first, as happens when an event record
        // brings new header lines.
        t.clear();
        h.TypesLine[sys] = line_;
        h.TypesCount[sys] = n;
        // Set before AddTypes, which measures the list against declared_.
        collecting_ = sys, declared_ = n;
        if (!AddTypes(line, t, error)) return false;
    }
    // Has to read collecting_ before the line below may clear it, as a continuation line has no
    // system letter of its own.
    item.TypesSystem = sys == ' ' ? collecting_ : sys;
    item.TypesWhole = static_cast<int>(h.Types3[item.TypesSystem].size()) >= h.TypesCount[item.TypesSystem];
    // With 18 codes declared, 13 on the first line leave the list open and the 5 on the next one
    // close it. A further blank-system line is then an error.
    if (collecting_ && static_cast<int>(h.Types3[collecting_].size()) >= declared_) collecting_ = 0;
    return true;
}

// Codes taken before a surplus one stay in the list, so after a failure the list must not be used
// for reading.
bool RinexObsReader::AddTypes(std::string_view line, std::vector<std::string>& types, std::string& error) {
    for (const auto w : WordViews(Field(line, 6, 54))) {
        if (static_cast<int>(types.size()) >= declared_) {
            error = At(line_, "observation types do not match their count");
            return false;
        }
        types.emplace_back(w);
    }
    return true;
}

void RinexObsReader::PhaseShiftLine(std::string_view line) {
    // A1,1X,A3,1X,F8.5,2X,I2.2,1X,10(1X,A3); continuation lines add satellites.
    RinexObsHeader& h = header_;
    const auto sys = Field(line, 0, 1);
    if (!sys.empty() && sys[0] != ' ') {
        RinexPhaseShift s;
        s.System = sys[0];
        s.Code = std::string(TrimView(Field(line, 2, 3)));
        // A bad correction is only noted and the shift is stored all the same, so continuation
        // lines still add their satellites to the right entry.
        if (!NumberOr(Field(line, 6, 8), s.Cycles, 0)) Problem("bad SYS / PHASE SHIFT");
        h.PhaseShifts.push_back(std::move(s));
    }
    // Serves both the first line and its continuations, as the last shift is the current one in
    // either case. A continuation with no shift before it is passed over.
    if (!h.PhaseShifts.empty())
        for (const auto w : WordViews(Field(line, 18, 42))) h.PhaseShifts.back().Satellites.emplace_back(w);
}

bool RinexObsReader::ScaleFactorLine(std::string_view line, const std::string& label, std::string& error) {
    // RINEX 3.05 table A2: A1,1X,I4,2X,I2,12(1X,A3), continuation lines
    // 10X,12(1X,A3); RINEX 2.20: 2I6,8(4X,A2). No count: every type of
    // the system. A factor the format has no place for cannot be divided
    // out, and the file's values would be read as if it were 1.
    const bool three = header_.Layout() == 3;
    // Where the list of types starts, and also the part that must be blank for a line to count as
    // a continuation.
    const size_t head = three ? 10 : 12;
    std::vector<RinexScaleFactor>& all = header_.ScaleFactors;
    // True while the last factor has fewer types than it declared; only then may a line without a
    // factor follow.
    const auto wanting = [&] { return !all.empty() && static_cast<int>(all.back().Types.size()) < all.back().Count; };
    const std::string what = "bad " + label;
    if (Blank(Field(line, 0, head))) {
        if (!wanting()) {
            error = At(line_, what + ": a list of types without its factor");
            return false;
        }
    } else {
        RinexScaleFactor f;
        // Reading line[0] is in bounds, as the head was just found not to be blank and so the line
        // is not empty.
        f.System = three ? line[0] : ' ';
        const auto factor = three ? Field(line, 1, 5) : Field(line, 0, 6);
        const auto count = three ? Field(line, 6, 4) : Field(line, 6, 6);
        if (!WholeNumber(factor, f.Factor) || (f.Factor != 1 && f.Factor != 10 && f.Factor != 100 && f.Factor != 1000)) {
            error = At(line_, what + ": the factor is none of 1, 10, 100 and 1000");
            return false;
        }
        // A blank count is allowed and leaves Count at its default; only text that is there must
        // be a whole number in range.
        if ((!Blank(count) && !WholeNumber(count, f.Count)) || f.Count < 0 || f.Count > kMaxTypes) {
            error = At(line_, what + ": bad number of observation types");
            return false;
        }
        if (three && f.System == ' ') {
            error = At(line_, what + ": no satellite system");
            return false;
        }
        all.push_back(std::move(f));
    }
    // Taken after the push, so it is the new factor on a first line and the open one on a
    // continuation.
    RinexScaleFactor& f = all.back();
    for (const auto w : WordViews(Field(line, head, 60 - head))) {
        if (static_cast<int>(f.Types.size()) >= f.Count) {
            error = At(line_, what + ": observation types do not match their count");
            return false;
        }
        f.Types.emplace_back(w);
    }
    return true;
}

void RinexObsReader::GlonassSlotLine(std::string_view line, RinexHeaderItem& item) {
    // I3,1X,8(A1,I2.2,1X,I2,1X): the count (blank on continuation
    // lines), then satellites and channels, taken one after another
    // rather than by column, as some writers close them up ("R11 -5R19 +3").
    RinexObsHeader& h = header_;
    // Marks where this line's problems begin. The header gathers those of all lines, but the item
    // gets only its own at the end.
    const size_t problemsBefore = h.GlonassSlotProblems.size();
    const std::string count = std::string(TrimView(Field(line, 0, 3)));
    if (!count.empty()) {
        int n = 0;
        // The digit test goes beyond WholeNumber and keeps a signed count such as "+24" from
        // passing.
        if (WholeNumber(count, n) && n >= 0 && count.find_first_not_of("0123456789") == std::string::npos)
            h.GlonassSlotCount = n, h.GlonassSlotCountLine = line_, item.GlonassCount = n;
        else
            h.GlonassSlotProblems.push_back("GLONASS SLOT / FRQ #: count '" + count + "' in line # " + std::to_string(line_) +
                                            " is no number");
    }
    // Starts right behind the count, so entries are found even if a writer moves them off their
    // columns.
    const std::string_view list = Field(line, 3, 57);
    size_t i = 0;
    while (i < list.size()) {
        if (list[i] == ' ') {
            ++i;
            continue;
        }
        const size_t start = i;
        int slot = 0, k = 0;
        if (!GlonassSlotEntry(list, i, slot, k)) {
            // The quoted piece is at least one character long, even if the entry reader had not
            // moved on.
            h.GlonassSlotProblems.push_back("GLONASS SLOT / FRQ #: '" +
                                            std::string(TrimView(list.substr(start, std::max(i, start + 1) - start))) +
                                            "' in line # " + std::to_string(line_) + " is no slot and frequency number; skipped");
            continue;
        }
        // A satellite listed twice keeps its last channel, while GlonassSlotsListed counts both
        // entries and can therefore exceed the size of the map.
        h.GlonassChannels[slot] = k;
        ++h.GlonassSlotsListed;
    }
    item.GlonassProblems.assign(h.GlonassSlotProblems.begin() + static_cast<std::ptrdiff_t>(problemsBefore),
                                h.GlonassSlotProblems.end());
}

// Expects i inside the list and not on a blank. In "R11 -5R19 +3" the first call gives slot 11 and
// channel -5 and leaves i at 6, on the second R, where the next entry begins.
bool RinexObsReader::GlonassSlotEntry(std::string_view list, size_t& i, int& slot, int& k) {
    // One "Rnn ±k" entry from i on; i is left after it, or after the
    // unreadable word where it is none.
    const auto digit = [&](size_t at) { return at < list.size() && std::isdigit(static_cast<unsigned char>(list[at])); };
    const size_t start = i;
    bool good = list[i] == 'R' && digit(i + 1) && digit(i + 2);
    if (good) {
        slot = (list[i + 1] - '0') * 10 + (list[i + 2] - '0');
        i += 3;
        while (i < list.size() && list[i] == ' ') ++i;
        const bool negative = i < list.size() && list[i] == '-';
        if (i < list.size() && (list[i] == '-' || list[i] == '+')) ++i;
        good = digit(i);
        // no channel at all: the next entry starts right after the satellite
        if (!good) i = start + 3;
        while (digit(i)) k = std::min(k * 10 + (list[i++] - '0'), 999);
        if (negative) k = -k;
        // The character after the number must end the entry: a blank, the next R or the end of the
        // list. "R11 5x" is therefore refused and not read as channel 5.
        good = good && slot >= 1 && slot <= 99 && k >= -7 && k <= 24 && (i >= list.size() || list[i] == ' ' || list[i] == 'R');
    }
    // Skips the rest of the bad word if nothing was consumed or the reading stopped inside it,
    // which also guarantees that the caller's loop moves on. After "R11 R19 +3" has failed at R11,
    // i stands right behind it and R19 is still read.
    if (!good && (i == start || (i > start + 3 && i < list.size() && list[i] != ' ')))
        while (i < list.size() && list[i] != ' ') ++i;
    return good;
}

void RinexObsReader::Reset(RinexObsEpoch& e) {
    // the value lists go on to the next epoch's satellites rather than back
    // to the heap: an epoch then allocates nothing once the first has
    for (RinexSatRecord& s : e.Sats) {
        // Cleared before it is moved, so the spare list is empty but keeps its memory.
        s.Values.clear();
        spare_.push_back(std::move(s.Values));
    }
    e.Sats.clear();
    e.EventLines.clear();
    e.EventItems.clear();
    e.Time = RinexTime{};
    e.HasTime = e.HasClock = false;
    e.Flag = e.Count = e.Line = 0;
    e.ClockOffset = 0;
}

// Takes a value list from spare_, which Reset fills, so an epoch record handed in again is reused
// instead of allocated anew.
RinexSatRecord RinexObsReader::NewSatellite(std::string_view id) {
    RinexSatRecord s = Satellite(id);
    if (!spare_.empty()) {
        s.Values = std::move(spare_.back());
        spare_.pop_back();
    }
    return s;
}

// Builds the list once per system, in the order of the system's types, and keeps it until
// HeaderLine clears the cache. Null means there is nothing to divide.
const std::vector<double>* RinexObsReader::Divisors(char system) {
    if (header_.ScaleFactors.empty()) return nullptr;
    auto d = divisors_.find(system);
    if (d == divisors_.end()) {
        std::vector<double> v;
        bool scaled = false;
        for (const std::string& type : header_.TypesOf(system)) {
            v.push_back(header_.ScaleOf(system, type));
            scaled = scaled || v.back() != 1;
        }
        // An empty list is stored in the cache too, so a system whose factors are all 1 is not
        // worked out again for each satellite.
        if (!scaled) v.clear();
        d = divisors_.emplace(system, std::move(v)).first;
    }
    return d->second.empty() ? nullptr : &d->second;
}

namespace {

void Divide(std::vector<RinexObsValue>& values, const std::vector<double>* divisors) {
    if (!divisors) return;
    for (size_t i = 0; i < values.size() && i < divisors->size(); ++i)
        if (values[i].Is == RinexObsValue::Number) values[i].Value /= (*divisors)[i];
}

}  // namespace

// Skips blank lines before the epoch and reads the rest by the header's layout. The epoch passed
// in is emptied first, so its former content must be taken out beforehand. After Error it may hold
// the satellites read so far.
RinexObsReader::Result RinexObsReader::Next(RinexObsEpoch& e, std::string& error) {
    Reset(e);
    std::string_view line;
    do {
        if (!NextLine(line)) return Result::End;
    } while (Blank(line));
    e.Line = line_;
    return header_.Layout() == 2 ? Next2(line, e, error) : Next3(line, e, error);
}

void RinexObsReader::Event(RinexObsEpoch& e) {
    // Event records (RINEX 2.11 table A2, 3.05 table A3): Count lines follow,
    // the file ending early cuts the record. New header lines (flag 4) apply.
    std::string_view line;
    // Count is tested first, so no line beyond the record is taken from the source.
    for (int k = 0; k < e.Count && NextLine(line); ++k) {
        e.EventLines.emplace_back(line);
        RinexHeaderItem item;
        if (e.Flag == 4) {
            std::string bad;
            // A bad header line inside an event becomes a problem and not an error, so the
            // remaining lines are still taken and the next epoch is found where it should be.
            if (!HeaderLine(line, bad, item)) header_.Problems.push_back(bad);
        } else {
            item = ReadHeaderItem(line);
        }
        e.EventItems.push_back(std::move(item));
    }
    // the line after an external event's names the time it was taken at
    for (size_t n = 0; n + 1 < e.EventItems.size(); ++n)
        if (e.EventItems[n].ExternalEvent) {
            // Steps past the time line as well, so it is not seen as an event of its own: if items
            // 0 and 1 both carry the mark, item 1 loses it and the search goes on at item 2.
            ++n;
            e.EventItems[n].ExternalEvent = false;
            e.EventItems[n].EventName.clear();
        }
    // A type list left open must not be continued by a line from a later event.
    collecting_ = 0;
}

// Shared by both layouts after the fixed columns were cut. True means that satellites follow and
// the caller has to read them; false means that result is final, either an error or an event
// already read to its end.
bool RinexObsReader::EpochHead(bool read, std::string_view date, std::string_view clock, RinexObsEpoch& e, std::string& error,
                               Result& result) {
    // The count is limited before anything loops over it, so a garbled epoch line cannot swallow a
    // large part of the file.
    if (!read || e.Count < 0 || e.Count > kMaxEventLines || (e.Flag <= 1 && e.Count > kMaxSatellites)) {
        error = At(e.Line, "bad epoch line");
        result = Result::Error;
        return false;
    }
    e.HasTime = !Blank(date);
    // Events leave before the time is checked, because their date may be blank; HasTime tells the
    // caller whether one was given. Flag 6 goes on as an epoch with satellites.
    if (e.Flag > 1 && e.Flag != 6) {
        Event(e);
        result = Result::Epoch;
        return false;
    }
    if (!ValidTime(e.Time)) {
        error = At(e.Line, "bad epoch time");
        result = Result::Error;
        return false;
    }
    // An offset that cannot be read counts as missing and does not spoil the epoch.
    e.HasClock = !Blank(clock) && NumberOr(clock, e.ClockOffset, 0);
    return true;
}

RinexObsReader::Result RinexObsReader::Next2(std::string_view line, RinexObsEpoch& e, std::string& error) {
    // " yy mm dd hh mm ss.sssssss  f nnn" then 12 satellites a line
    // (RINEX 2.11, table A2) and the clock offset in columns 69-80.
    int yy = 0;
    RinexTime& t = e.Time;
    const bool read = WholeNumber(Field(line, 0, 3), yy) && WholeNumber(Field(line, 3, 3), t.Month) &&
                      WholeNumber(Field(line, 6, 3), t.Day) && WholeNumber(Field(line, 9, 3), t.Hour) &&
                      WholeNumber(Field(line, 12, 3), t.Minute) && NumberOr(Field(line, 15, 11), t.Second, 0) &&
                      WholeNumber(Field(line, 26, 3), e.Flag) && WholeNumber(Field(line, 29, 3), e.Count);
    // Has to come before EpochHead, whose time check expects the full year.
    t.Year = FullYear(yy);
    Result result = Result::Epoch;
    if (!EpochHead(read, Field(line, 0, 26), Field(line, 68, 12), e, error, result)) return result;
    std::string_view head = line;
    // Copies of the ids, as the line they stand in is gone once the observations are read. The
    // vector is a member so that its memory serves the next epoch too.
    std::vector<std::string>& ids = ids_;
    ids.clear();
    for (int k = 0; k < e.Count; ++k) {
        // With 14 satellites, ids 0 to 11 stand on the epoch line; at k = 12 the next line is
        // read, and its ids start at column 32 again.
        if (k > 0 && k % 12 == 0 && !NextLine(head)) {
            error = At(line_, "satellite list cut short");
            return Result::Error;
        }
        const std::string_view id = Field(head, 32 + 3 * static_cast<size_t>(k % 12), 3);
        // All three columns must be there. A shorter piece means the line ended early, and the
        // count would no longer fit the observation lines that follow.
        if (id.size() != 3) {
            error = At(line_, "satellite list cut short");
            return Result::Error;
        }
        ids.emplace_back(id);
    }
    const size_t types = header_.Types2.size();
    // Five values fit on a line, rounded up: 7 types take (7 + 4) / 5 = 2 lines, 5 types take 1.
    const size_t linesPerSat = (types + 4) / 5;
    // One list of types serves all satellites in this layout, so the divisors are fetched once,
    // under a blank system.
    const std::vector<double>* divisors = Divisors(' ');
    for (const std::string& id : ids) {
        RinexSatRecord s = NewSatellite(id);
        // The first observation line has not been read yet, hence the 1 added.
        s.Line = line_ + 1;
        s.Values.reserve(types);
        for (size_t l = 0; l < linesPerSat; ++l) {
            std::string_view ol;
            if (!NextLine(ol)) {
                error = At(line_, "observations cut short");
                // The satellite is kept with the values it has, and they are scaled first so that
                // no undivided numbers reach the caller.
                Divide(s.Values, divisors);
                e.Sats.push_back(std::move(s));
                return Result::Error;
            }
            // The inner limit stops at the last type: for 7 types the second line gives only the
            // fields at columns 0 and 16.
            for (size_t f = 0; f < 5 && l * 5 + f < types; ++f) s.Values.push_back(ObsField(ol, 16 * f));
        }
        Divide(s.Values, divisors);
        e.Sats.push_back(std::move(s));
    }
    return Result::Epoch;
}

RinexObsReader::Result RinexObsReader::Next3(std::string_view line, RinexObsEpoch& e, std::string& error) {
    // "> yyyy mm dd hh mm ss.sssssss  f nnn      clock", then a line a
    // satellite: its id and 16-column fields (RINEX 3.05, table A3).
    RinexTime& t = e.Time;
    const bool read = Field(line, 0, 1) == ">" && WholeNumber(Field(line, 2, 4), t.Year) &&
                      WholeNumber(Field(line, 6, 3), t.Month) && WholeNumber(Field(line, 9, 3), t.Day) &&
                      WholeNumber(Field(line, 12, 3), t.Hour) && WholeNumber(Field(line, 15, 3), t.Minute) &&
                      NumberOr(Field(line, 18, 11), t.Second, 0) && WholeNumber(Field(line, 29, 3), e.Flag) &&
                      WholeNumber(Field(line, 32, 3), e.Count);
    Result result = Result::Epoch;
    if (!EpochHead(read, Field(line, 1, 28), Field(line, 41, 15), e, error, result)) return result;
    for (int k = 0; k < e.Count; ++k) {
        std::string_view ol;
        if (!NextLine(ol)) {
            error = At(line_, "observations cut short");
            return Result::Error;
        }
        // The system letter and the number come from the line itself, so the satellites need no
        // list on the epoch line.
        RinexSatRecord s = NewSatellite(Field(ol, 0, 3));
        s.Line = line_;
        // A line too short for an id still becomes a record, without values, so the number of
        // records matches the count and the next line is read as the next satellite.
        if (s.Id.size() == 3) {
            const auto& types = header_.TypesOf(s.System);
            s.Values.reserve(types.size());
            // Each field takes 16 columns after the 3 of the id, so the third type starts at
            // column 3 + 32 = 35. Every type gets a value, and fields beyond the line's end come
            // out blank.
            for (size_t i = 0; i < types.size(); ++i) s.Values.push_back(ObsField(ol, 3 + 16 * i));
            Divide(s.Values, Divisors(s.System));
        }
        e.Sats.push_back(std::move(s));
    }
    return Result::Epoch;
}

}  // namespace gnss::files
