/*
 * Reads RINEX navigation data from a callback that supplies lines: the header, then one broadcast
 * record after another, with ionosphere sets and time corrections gathered on the way. A record is
 * read over several calls. Next takes the satellite and splits the epoch into words, Epoch and
 * FirstValues turn the first line into numbers, OrbitLine or PassLine is called as often as
 * OrbitLines says, and EndRecord closes the record. ReadRinexNav drives this sequence over a whole
 * text. Ionosphere and time messages found among the records go into the reader's own header_, not
 * into the copy that ReadHeader handed out.
 */
#include "gnss/files/RinexNav.h"
#include "gnss/files/TextLines.h"

#include "utils/Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>

namespace gnss::files {

namespace {

// substr throws when the start lies beyond the text; with this test a line cut short gives empty
// fields instead.
std::string Column(std::string_view line, size_t start, size_t length) {
    return start < line.size() ? std::string(line.substr(start, length)) : std::string();
}
std::string Content(std::string_view line) { return std::string(line.substr(0, std::min<size_t>(line.size(), 60))); }

// from_chars does not know Fortran's D exponent. One letter replaces one letter, so a column found
// in the result is the same column in the original line.
std::string WithE(std::string s) {
    std::replace(s.begin(), s.end(), 'D', 'E');
    std::replace(s.begin(), s.end(), 'd', 'e');
    return s;
}

std::string Upper(std::string s) {
    for (char& c : s) c = text::ToUpperAscii(c);
    return s;
}

// A number as the format writes it: blanks and tabs around it, one sign, an
// E exponent, no other letters (no inf, nan or hexadecimal).
bool Decimal(std::string_view text, double& value) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    std::string_view s = text.substr(b, e - b);
    if (s.empty()) return false;
    for (char c : s)
        if (c == ',' || ((c >= 'a' && c <= 'z' && c != 'e') || (c >= 'A' && c <= 'Z' && c != 'E'))) return false;
    // from_chars takes a minus but no plus, so the plus is dropped; a second sign after it is
    // refused, or "+-5" would read as -5.
    if (s[0] == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s[0] == '+' || s[0] == '-')) return false;
    }
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    // Written only on success; a refused text, an overflowing one such as "1E999" included, leaves
    // the caller's value as it was.
    value = v;
    return true;
}

// Unlike Number below, this refuses a blank text, so a missing value can't pass as 0.
bool Finite(std::string_view text, double& v) {
    return !text::Trim(text).empty() && Decimal(text::Trim(text), v) && std::isfinite(v);
}

// A field where a blank reads 0; false with the problem's wording otherwise.
bool Number(std::string_view field, double& v, std::string& problem) {
    const std::string t = text::Trim(field);
    v = 0;
    if (t.empty()) return true;
    if (Decimal(t, v)) return true;
    v = 0;
    problem = "'" + t + "' is not a valid floating point value";
    return false;
}

bool Whole(double v, int& out, std::string& problem) {
    // Keeps the cast below within int, whose largest value is 2147483647. Written as a negated
    // comparison, the test would also turn down a NaN.
    if (!(std::fabs(v) < 2e9)) {
        problem = "Number out of range";
        return false;
    }
    out = static_cast<int>(std::nearbyint(v));
    return true;
}

bool Integer(std::string_view s, int& v) {
    const std::string t = text::Trim(s);
    if (t.empty()) return false;
    const char* b = t.data();
    if (*b == '+') ++b;
    const auto [p, ec] = std::from_chars(b, t.data() + t.size(), v);
    return ec == std::errc() && p == t.data() + t.size();
}

// The blank-separated words of a text (a text of blanks gives one empty word).
std::vector<std::string> SplitWords(std::string_view text) {
    std::vector<std::string> out;
    if (text::Trim(text).empty()) {
        out.emplace_back();
        return out;
    }
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(' ', start);
        if (at == std::string_view::npos) {
            std::string last(text.substr(start));
            if (!last.empty()) out.push_back(std::move(last));
            break;
        }
        std::string piece = text::Trim(text.substr(start, at - start));
        if (!piece.empty()) out.push_back(std::move(piece));
        start = at + 1;
    }
    return out;
}

constexpr std::string_view kSystemLetters = "GRESCJI";

// n values of 12 columns from offset; else the first n blank-separated
// numbers of the rest of the content, up to the first word that is no number.
bool IonoValues(const std::string& content, size_t offset, size_t n, std::array<double, 4>& out) {
    const std::string c = WithE(content);
    bool fixed = true;
    // From offset 5 the fields start at columns 5, 17, 29 and 41. One blank or unreadable field
    // sends the whole line to the reading by words. A failed reading may leave some of out
    // overwritten, so the callers read into a local array and copy it on success.
    for (size_t i = 0; i < n && fixed; ++i) fixed = Finite(Column(c, offset + 12 * i, 12), out[i]);
    if (fixed) return true;
    size_t k = 0;
    for (const std::string& w : SplitWords(std::string_view(c).substr(std::min(offset, c.size())))) {
        if (k == n || !Finite(w, out[k])) break;
        ++k;
    }
    return k == n;
}

void SetHalf(Klobuchar& k, bool alpha, const std::array<double, 4>& v) {
    (alpha ? k.alpha : k.beta) = v;
    (alpha ? k.haveAlpha : k.haveBeta) = true;
}

// The values of a RINEX 4 record's line (after four blanks), blank fields 0.
bool RecordValues(const std::string& line, size_t count, std::vector<double>& out) {
    // Appends to out, so the lines of one record can be read in turn into one list. On a bad field
    // the values before it stay in the list.
    const std::string c = WithE(line);
    for (size_t i = 0; i < count; ++i) {
        double v = 0;
        const std::string field = text::Trim(Column(c, 4 + 19 * i, 19));
        if (field.empty()) {
            out.push_back(0);
            continue;
        }
        if (!Finite(field, v)) return false;
        out.push_back(v);
    }
    return true;
}

// The numbers of a text from `at` on as Fortran writes them, run together
// or not ("-2.79D-09-5.32D-15  61440 1061"), up to `n`; the position after them.
bool ScanNumbers(const std::string& text, size_t at, size_t n, std::vector<double>& out, size_t& end) {
    size_t p = at;
    const auto digits = [&](size_t& q) {
        const size_t from = q;
        while (q < text.size() && std::isdigit(static_cast<unsigned char>(text[q]))) ++q;
        return q > from;
    };
    while (out.size() < n) {
        while (p < text.size() && text[p] == ' ') ++p;
        size_t q = p;
        if (q < text.size() && (text[q] == '-' || text[q] == '+')) ++q;
        bool any = digits(q);
        if (q < text.size() && text[q] == '.') {
            ++q;
            any = digits(q) || any;
        }
        if (!any) return false;
        if (q < text.size() && (text[q] == 'E' || text[q] == 'e')) {
            ++q;
            if (q < text.size() && (text[q] == '-' || text[q] == '+')) ++q;
            if (!digits(q)) return false;
        }
        // a number ends at a blank, the next one's sign or the text's end
        if (q < text.size() && text[q] != ' ' && text[q] != '-' && text[q] != '+') return false;
        double v = 0;
        if (!Finite(text.substr(p, q - p), v)) return false;
        out.push_back(v);
        p = q;
    }
    // Set only when all n numbers were read.
    end = p;
    return true;
}

// "TIME SYSTEM CORR" (A4,1X,D17.10,D16.9,1X,I6,1X,I4,1X,A5,1X,I2) and RINEX
// 2's "DELTA-UTC: A0,A1,T,W" (3X,2D19.12,2I9), read by their numbers, as
// writers shift the columns.
bool TimeSystemLine(const std::string& line, bool rinex2, TimeCorrection& t) {
    const std::string c = WithE(Content(line));
    std::vector<double> v;
    size_t end = 0;
    if (!ScanNumbers(c, rinex2 ? 0 : 4, 4, v, end)) return false;
    // The third number is the reference time in seconds of the week, at most 7 * 86400 = 604800,
    // the fourth a whole week number. A line whose columns were misread tends to fail here rather
    // than give a wrong correction.
    if (v[2] < 0 || v[2] > 604800 || v[3] < 0 || v[3] > 1e5 || v[3] != std::floor(v[3])) return false;
    t.Kind = rinex2 ? "GPUT" : Upper(text::Trim(Column(c, 0, 4)));
    t.A0 = v[0];
    t.A1 = v[1];
    t.Reference = v[2];
    t.Week = static_cast<int>(v[3]);
    // The scan ran on a converted copy of the same length, so end holds for the line itself. The
    // inner min keeps the unsigned subtraction from wrapping when the numbers reach column 60.
    if (!rinex2) t.Source = text::Trim(Column(line, end, 60 - std::min<size_t>(end, 60)));
    return !t.Kind.empty();
}

// A RINEX 4 STO record: the epoch and the correction's kind, then the
// transmission time and A0, A1 (A2 not kept).
bool TimeOffsetRecord(const std::string& message, const std::vector<std::string>& body, TimeCorrection& t) {
    if (body.size() < 2) return false;
    const std::vector<std::string> w = SplitWords(Column(body[0], 4, 19));
    double when = 0;
    if (!CalendarWords(w, 0, when)) return false;
    std::vector<double> v;
    if (!RecordValues(body[1], 3, v)) return false;
    t.Kind = Upper(text::Trim(Column(body[0], 23, 19)));
    t.A0 = v[1];
    t.A1 = v[2];
    // A time of 1209700 s gives week 2 and reference 100. The floor, unlike a plain cast, keeps
    // the reference from going negative for a time before the count's start.
    t.Week = static_cast<int>(std::floor(when / 604800.0));
    t.Reference = when - t.Week * 604800.0;
    t.Source = message;
    return !t.Kind.empty();
}

}  // namespace

// The first complete set in this order wins; a set with only alpha or only beta is never chosen.
// The pointer leads into this object and lasts no longer than it does.
const Klobuchar* NavIonosphere::Chosen() const {
    for (const Klobuchar* k : {&gps, &qzss, &beidou, &navic})
        if (k->Complete()) return k;
    return nullptr;
}

// Goes through the systems in the order of Chosen, so the text names the set that Chosen returns.
// A change of one order needs the same change in the other.
std::string NavIonosphere::Describe() const {
    if (gps.Complete()) return "GPS broadcast (Klobuchar)";
    if (qzss.Complete()) return "QZSS broadcast (Klobuchar)";
    if (beidou.Complete()) return "BeiDou broadcast (BDSA/BDSB in the Klobuchar model)";
    if (navic.Complete()) return "NavIC broadcast (IRNA/IRNB in the Klobuchar model)";
    if (galileo) return "none: Galileo NeQuick coefficients only, which are not modelled";
    for (const Klobuchar* k : {&gps, &qzss, &beidou, &navic})
        if (k->haveAlpha != k->haveBeta) return "none: a half set of Klobuchar coefficients only";
    return "none in the file";
}

// Fills gaps only: what is already here stays. Alpha and beta are taken separately, so a file with
// just one half can be completed by another.
void NavIonosphere::Merge(const NavIonosphere& other) {
    const auto take = [](Klobuchar& mine, const Klobuchar& theirs) {
        if (!mine.haveAlpha && theirs.haveAlpha) mine.alpha = theirs.alpha, mine.haveAlpha = true;
        if (!mine.haveBeta && theirs.haveBeta) mine.beta = theirs.beta, mine.haveBeta = true;
    };
    take(gps, other.gps);
    take(qzss, other.qzss);
    take(beidou, other.beidou);
    take(navic, other.navic);
    if (!galileo) galileo = other.galileo;
}

// Returns false for a line that can't be read and also for a second set of a kind already held;
// ReadHeader tells the two apart.
bool ReadIonosphereLine(std::string_view line, NavIonosphere& iono) {
    const std::string label = HeaderLabel(line);
    const std::string content = Content(line);
    std::array<double, 4> v{};
    if (label == "ION ALPHA" || label == "ION BETA") {
        // 2X,4D12.4
        if (!IonoValues(content, 2, 4, v)) return false;
        // These two labels replace what was read before, while the sets below keep the first.
        SetHalf(iono.gps, label == "ION ALPHA", v);
        return true;
    }
    if (label != "IONOSPHERIC CORR") return false;
    // A4,1X,4D12.4, from 3.04 on followed by 1X,A1,1X,I2 (time mark and
    // satellite), which the values stop before. The first set of a kind
    // counts: later ones of 3.04 belong to other hours or satellites.
    const std::string kind = Upper(text::Trim(Column(content, 0, 4)));
    if (kind == "GAL") {
        if (iono.galileo || !IonoValues(content, 5, 3, v)) return false;
        iono.galileo = std::array<double, 3>{v[0], v[1], v[2]};
        return true;
    }
    if (kind.size() != 4 || (kind[3] != 'A' && kind[3] != 'B')) return false;
    const std::string system = kind.substr(0, 3);
    Klobuchar* k = system == "GPS"   ? &iono.gps
                   : system == "QZS" ? &iono.qzss
                   : system == "BDS" ? &iono.beidou
                   : system == "IRN" ? &iono.navic
                                     : nullptr;
    if (!k) return false;
    const bool alpha = kind[3] == 'A';
    if (alpha ? k->haveAlpha : k->haveBeta) return false;
    // Read into v before the set is touched, so an unreadable line leaves the set unmarked and a
    // later line can still fill it.
    if (!IonoValues(content, 5, 4, v)) return false;
    SetHalf(*k, alpha, v);
    return true;
}

bool ReadIonosphereRecord(std::string_view head, const std::vector<std::string>& body, NavIonosphere& iono) {
    // "> ION G01 LNAV": the satellite's system and the message kind
    const auto w = SplitWords(head.size() > 1 ? head.substr(1) : std::string_view());
    if (w.size() < 3 || w[0] != "ION" || w[1].empty() || body.empty()) return false;
    const char system = static_cast<char>(std::toupper(static_cast<unsigned char>(w[1][0])));
    const std::string message = Upper(w[2]);
    std::vector<double> v;
    // the first line: 4X, the epoch (19 columns), three values; then four a line
    const std::string first = body[0].size() > 23 ? std::string(4, ' ') + body[0].substr(23) : std::string();
    // The epoch is cut off and four blanks are put in front, which gives this line the columns of
    // the others, as RecordValues expects them. A line too short for values becomes empty and
    // reads as three zeros.
    if (!RecordValues(first, 3, v)) return false;
    if (system == 'E' && message == "IFNV") {
        if (iono.galileo) return false;
        iono.galileo = std::array<double, 3>{v[0], v[1], v[2]};
        return true;
    }
    // the Klobuchar form: alpha 0-2; alpha 3, beta 0-2; beta 3
    if (message != "LNAV" && message != "D1D2" && message != "KLOB") return false;
    // After the three values of the first line, v grows by four and then one, to eight: v[0] to
    // v[3] are alpha, v[4] to v[7] beta.
    if (body.size() < 3 || !RecordValues(body[1], 4, v) || !RecordValues(body[2], 1, v)) return false;
    Klobuchar* k = system == 'G'   ? &iono.gps
                   : system == 'J' ? &iono.qzss
                   : system == 'C' ? &iono.beidou
                   : system == 'I' ? &iono.navic
                                   : nullptr;
    // Only a complete set is kept against a later record; a half set from the header is replaced
    // whole, so its alpha and beta come from one message.
    if (!k || k->Complete()) return false;
    SetHalf(*k, true, {v[0], v[1], v[2], v[3]});
    SetHalf(*k, false, {v[4], v[5], v[6], v[7]});
    return true;
}

RinexNavReader::RinexNavReader(std::function<bool(std::string&)> next) : next_(std::move(next)) {}

// A line that LinesToNextRecord read too far is given out first. It was counted when it came from
// next_, so it isn't counted again and number_ still fits it.
bool RinexNavReader::NextLine(std::string& line) {
    if (pending_) {
        line = std::move(*pending_);
        pending_.reset();
        return true;
    }
    if (!next_(line)) return false;
    ++number_;
    return true;
}

bool RinexNavReader::ReadHeader(NavHeader& h, const std::function<bool(const NavHeader&)>& accept, std::string& error) {
    header_ = NavHeader{};
    std::string line;
    int number = 0;
    while (NextLine(line)) {
        ++number;
        const std::string label = HeaderLabel(line);
        if (label == "END OF HEADER") {
            header_.Ended = true;
            break;
        }
        if (label == "RINEX VERSION / TYPE") {
            NavHeader& v = header_;
            v.VersionText = text::Trim(Column(line, 0, 20));
            // An unreadable version becomes 0, which the default judgement of ReadRinexNav turns
            // down.
            v.Version = Decimal(v.VersionText, v.Version) ? v.Version : 0;
            const std::string k = Column(line, 20, 1), sys = Column(line, 40, 1);
            v.Kind = k.empty() ? ' ' : k[0];
            v.System = sys.empty() ? ' ' : sys[0];
            v.HasVersion = true;
            // the columns of RINEX 3 records from 2.12 on
            rinex3_ = std::lround(v.Version * 100) >= 212;
            // RINEX 3.05 gives a GLONASS record a fourth orbit line (status,
            // group delay, URAI, health flags), which writers of 3.04's
            // layout leave out.
            glonassFourth_ = std::lround(v.Version * 100) == 305;
            // Asked as soon as the version line is read, so a file of another kind is left before
            // the rest of its header is looked at. Without a callback any version is accepted
            // here.
            if (accept && !accept(header_)) {
                h = header_;
                return false;
            }
        } else if (label == "CORR TO SYSTEM TIME") {
            const auto v = SplitWords(WithE(Content(line)));
            double y = 0, m = 0, d = 0, c = 0;
            // All four numbers must hold before one is stored, so the date and the correction are
            // set together or not at all.
            if (v.size() >= 4 && Finite(v[0], y) && Finite(v[1], m) && Finite(v[2], d) && Finite(v[3], c) && std::fabs(y) < 1e5 &&
                m >= 1 && m <= 12 && d >= 1 && d <= 31) {
                header_.CorrectionYear = static_cast<int>(std::lround(y));
                header_.CorrectionMonth = static_cast<int>(std::lround(m));
                header_.CorrectionDay = static_cast<int>(std::lround(d));
                header_.GlonassCorrection = c;
                header_.CorrectionSet = true;
            }
        } else if (label == "LEAP SECONDS") {
            const auto v = SplitWords(Content(line));
            double s = 0;
            if (!v.empty() && Finite(v[0], s) && std::fabs(s) < 1000) {
                header_.LeapSeconds = static_cast<int>(std::lround(s));
                header_.LeapSet = true;
            }
        } else if (label == "ION ALPHA" || label == "ION BETA" || label == "IONOSPHERIC CORR") {
            // a repeated set of 3.04 (another hour or satellite) is no fault
            NavIonosphere fresh;
            // The second reading goes into an empty set. If it succeeds, the line was sound and
            // refused only because its kind was already there; if it fails too, the line is noted
            // as unreadable.
            if (!ReadIonosphereLine(line, header_.Iono) && !ReadIonosphereLine(line, fresh))
                header_.Notes.push_back(label + " in header line " + std::to_string(number) +
                                        " not read: " + text::Trim(Content(line)));
        } else if (label == "TIME SYSTEM CORR" || label == "DELTA-UTC: A0,A1,T,W") {
            TimeCorrection t;
            if (TimeSystemLine(line, label != "TIME SYSTEM CORR", t)) header_.TimeCorrections.push_back(t);
        }
    }
    h = header_;
    if (!header_.HasVersion) {
        error = "no RINEX VERSION / TYPE";
        return false;
    }
    return true;
}

// Counts the lines the caller has to read. A fourth GLONASS line isn't among them: Head skips it
// in 3.05, and in RINEX 4 Next drops it with the rest of the message.
int RinexNavReader::OrbitLines(char system) const { return system == 'S' ? 3 : system == 'R' ? 3 : 7; }

RinexNavReader::Step RinexNavReader::Fail(NavProblem::Kind kind, std::string text) {
    problem_.What = kind;
    problem_.Text = std::move(text);
    return Step::Problem;
}

// The record line that ends the search belongs to the next record, so it is put in pending_ for
// NextLine to give out again. At the end of the file nothing is put back, and the lines collected
// so far are returned.
std::vector<std::string> RinexNavReader::LinesToNextRecord() {
    std::vector<std::string> lines;
    std::string l;
    while (NextLine(l)) {
        if (!l.empty() && l[0] == '>') {
            pending_ = std::move(l);
            break;
        }
        lines.push_back(std::move(l));
        // a damaged file without record lines must not be held in memory whole
        if (lines.size() > 64) lines.erase(lines.begin());
    }
    return lines;
}

RinexNavReader::Step RinexNavReader::Next(NavRecord& r) {
    problem_ = {};
    if (inMessage_) {
        // what a RINEX 4 record adds beyond RINEX 3's lines (GLONASS FDMA's
        // fourth orbit line) or the rest of a record that did not read
        inMessage_ = false;
        // Cleared first and set again only by MessageRecord. This also lets a caller leave a RINEX
        // 4 record half read, as the next one is found by its '>' line.
        LinesToNextRecord();
    }
    if (!NextLine(line_)) return Step::End;
    r = NavRecord{};
    return Head(r);
}

RinexNavReader::Step RinexNavReader::Head(NavRecord& r) {
    // Set by EndRecord after a 3.05 GLONASS record. A line starting with four blanks is then that
    // record's fourth orbit line; where the writer left it out, the next satellite's letter stands
    // in the first column and the line is read as usual. The mark holds for one line only.
    if (fourthLineDue_) {
        fourthLineDue_ = false;
        if (line_.rfind("    ", 0) == 0) return Step::Skip;
    }
    if (!line_.empty() && line_[0] == '>') return MessageRecord(r);
    if (HeaderLabel(line_) == "RINEX VERSION / TYPE") return JoinedHeader();
    r.Line = number_;
    first_ = WithE(line_);
    // RINEX 3 has the satellite in 3 columns and the epoch in 20; RINEX 2 takes 22 for both.
    // FirstValues starts its three fields at the same column, so it must follow a Head that
    // succeeded.
    split_ = rinex3_ ? 23 : 22;
    const std::string head = Column(first_, 0, split_);
    if (text::Trim(head).empty()) return Step::Skip;
    if (rinex3_ && std::isalpha(static_cast<unsigned char>(head[0]))) {
        // RINEX 3 keeps the satellite in columns 1-3, some writers as "J 1"
        std::string sat = head.substr(0, 3);
        std::replace(sat.begin() + 1, sat.end(), ' ', '0');
        words_ = SplitWords(std::string_view(head).substr(std::min<size_t>(3, head.size())));
        // Splitting "J 1" at blanks would give two words. Taken by its columns it becomes "J01",
        // and the words come to seven again.
        words_.insert(words_.begin(), sat);
    } else {
        words_ = SplitWords(head);
    }
    // The satellite, then year, month, day, hour, minute and second. Epoch relies on this count
    // when it takes words_[1] to words_[6].
    if (words_.size() != 7) return Fail(NavProblem::Malformed);
    int n = 0;
    if (Integer(words_[0], n)) {
        // RINEX 2 files of one system give their satellites as bare numbers
        const char kind = text::ToUpperAscii(header_.Kind);
        // The file kind in the header tells whose numbers they are: G is GLONASS, H the SBAS
        // satellites, L Galileo, and others count as GPS. "5" in a file of kind G is thus R with
        // number 5.
        r.System = kind == 'G' ? 'R' : kind == 'H' ? 'S' : kind == 'L' ? 'E' : 'G';
    } else {
        const std::string t = text::Trim(words_[0]);
        const std::string digits = t.size() > 1 ? t.substr(1, 2) : std::string();
        // "G01" gives "01" and the number 1; a letter without digits ends here with an empty text
        // in the message.
        if (!Integer(digits, n)) return Fail(NavProblem::Field, "'" + digits + "' is not a valid integer value");
        if (t.empty() || kSystemLetters.find(t[0]) == std::string_view::npos)
            return Fail(NavProblem::Field, "Unknown satellite " + words_[0]);
        r.System = t[0];
    }
    r.Number = n;
    return Step::Record;
}

bool RinexNavReader::Epoch(NavRecord& r) {
    std::string problem;
    int* whole[5] = {&r.Year, &r.Month, &r.Day, &r.Hour, &r.Minute};
    // A bad field is named in this order: the year, then the second back to the month.
    for (const int k : {0, 5, 4, 3, 2, 1}) {
        double v = 0;
        // Only the second (k = 5) keeps its fraction; the others are rounded to whole numbers.
        // Ranges such as the month's are left to the caller.
        if (!Number(words_[1 + k], v, problem) || (k < 5 && !Whole(v, *whole[k], problem))) {
            Fail(NavProblem::Field, problem);
            return false;
        }
        if (k == 5) r.Second = v;
    }
    return true;
}

bool RinexNavReader::FirstValues(std::array<double, 3>& v) {
    // Cut at column 80, so text a writer puts behind the line is never taken for the third value.
    // A blank field reads 0.
    const std::string rest = Column(first_, split_, 80 - split_);
    std::string problem;
    for (size_t k = 0; k < 3; ++k)
        if (!Number(Column(rest, 19 * k, 19), v[k], problem)) {
            Fail(NavProblem::Field, problem);
            return false;
        }
    return true;
}

// Reads on after a bad field, so the sound values of the line are still filled in and the bad one
// is 0. The first problem is the one reported. Bit k of blank marks field k as empty, which its 0
// can't show: with the last two fields empty blank is 4 + 8 = 12.
bool RinexNavReader::OrbitLine(std::array<double, 4>& v, unsigned& blank) {
    std::string l;
    v = {};
    blank = 0;
    // Here no line was left, while a bad field also gives false; the caller tells them apart by
    // the problem's kind.
    if (!NextLine(l)) {
        Fail(NavProblem::CutShort);
        return false;
    }
    line_ = l;
    const std::string e = WithE(l);
    const size_t start = rinex3_ ? 4 : 3;
    std::string problem;
    bool ok = true;
    for (size_t k = 0; k < 4; ++k) {
        const std::string field = Column(e, start + 19 * k, 19);
        if (text::Trim(field).empty()) blank |= 1u << k;
        if (!Number(field, v[k], problem) && ok) {
            ok = false;
            Fail(NavProblem::Field, problem);
        }
    }
    return ok;
}

// Takes an orbit line without reading its numbers, for records the caller doesn't want; a bad
// number in them then can't stop the reading.
bool RinexNavReader::PassLine() { return NextLine(line_); }

// To be called once the orbit lines of a record are behind, read or passed over; else a fourth
// GLONASS line would be taken for the start of a record.
void RinexNavReader::EndRecord(const NavRecord& r) { fourthLineDue_ = glonassFourth_ && r.System == 'R'; }

// The header of a file joined end to end (daily or hourly files put
// together with cat): passed over to its END OF HEADER where its version
// reads records in this file's columns and its kind is this file's; the
// first file's header holds, but for the records after it the GLONASS
// fourth orbit line of 3.05 is its own version's.
RinexNavReader::Step RinexNavReader::JoinedHeader() {
    double version = 0;
    const std::string k = Column(line_, 20, 1), sys = Column(line_, 40, 1);
    // The version need not be equal: 3.02 followed by 3.04 is joined, 2.11 followed by 3.04 is
    // not. The system letter is compared only in the newer layout.
    const bool same = Decimal(text::Trim(Column(line_, 0, 20)), version) && (std::lround(version * 100) >= 212) == rinex3_ &&
                      text::ToUpperAscii(k.empty() ? ' ' : k[0]) == text::ToUpperAscii(header_.Kind) &&
                      (rinex3_ ? (sys.empty() ? ' ' : sys[0]) == header_.System : true);
    if (!same) return Fail(NavProblem::OtherJoinedFile);
    glonassFourth_ = std::lround(version * 100) == 305;
    std::string l;
    while (NextLine(l))
        if (HeaderLabel(l) == "END OF HEADER") {
            ++joinedHeaders_;
            return Step::Skip;
        }
    return Fail(NavProblem::CutShort);
}

RinexNavReader::Step RinexNavReader::MessageRecord(NavRecord& r) {
    // RINEX 4: "> EPH G01 LNAV", "> STO ...", "> EOP ...", "> ION ...": a
    // record type, the satellite and the message
    const auto w = SplitWords(std::string_view(line_).substr(1));
    const std::string type = w.empty() ? std::string() : w[0];
    const std::string message = w.size() > 2 ? Upper(w[2]) : std::string();
    const char system = w.size() > 1 && !w[1].empty() ? static_cast<char>(std::toupper(static_cast<unsigned char>(w[1][0]))) : 0;
    if (type == "ION") {
        const std::string head = line_;
        // The record's lines are consumed even when its contents are refused, so the reader stands
        // at the next record either way. A set already held counts as passed over too.
        if (!ReadIonosphereRecord(head, LinesToNextRecord(), header_.Iono)) ++passedOver_;
        return Step::Skip;
    }
    if (type == "STO") {
        TimeCorrection t;
        if (TimeOffsetRecord(message, LinesToNextRecord(), t)) header_.TimeCorrections.push_back(t);
        return Step::Skip;
    }
    // the legacy messages keep the record layout of RINEX 3
    static const struct {
        char system;
        const char* message;
    } kKept[] = {{'G', "LNAV"}, {'J', "LNAV"}, {'I', "LNAV"}, {'E', "INAV"}, {'E', "FNAV"},
                 {'C', "D1"},   {'C', "D2"},   {'R', "FDMA"}, {'S', "SBAS"}};
    // The system and the message must fit together: G with LNAV is kept, G with CNAV is not.
    const bool kept = type == "EPH" && std::any_of(std::begin(kKept), std::end(kKept),
                                                   [&](const auto& k) { return k.system == system && message == k.message; });
    if (!kept) {
        // Only ephemerides are counted here; a record of another type, such as EOP, is dropped
        // without a trace.
        if (type == "EPH") ++passedOver_;
        LinesToNextRecord();
        return Step::Skip;
    }
    if (!NextLine(line_)) return Fail(NavProblem::CutShort);
    // the lines after those read go with the record
    inMessage_ = true;
    // The line after "> EPH" is laid out like the first line of a RINEX 3 record, so the same code
    // reads it. With inMessage_ set beforehand, a failure in Head also lets the next call find the
    // following record.
    const Step s = Head(r);
    if (s == Step::Record && r.Message.empty()) r.Message = message;
    return s;
}

bool ReadRinexNav(std::string_view text, NavHeader& h, const std::function<bool(const NavHeader&, int)>& accept,
                  const std::function<bool(char)>& wanted, const std::function<bool(const NavRecord&)>& record,
                  std::string& error) {
    Lines in{text};
    RinexNavReader reader([&in](std::string& l) {
        std::string_view v;
        if (!in.Next(v)) return false;
        l.assign(v);
        return true;
    });
    const auto judge = [&](const NavHeader& v) {
        // Without the caller's own test, versions from 2 to below 4 with a kind that isn't blank
        // are taken. With one, the wording of a refusal is left to the caller.
        const bool ok = accept ? accept(v, in.number) : !(v.Version < 2 || v.Version >= 4 || v.Kind == ' ');
        if (!ok && !accept) error = AtLine(in.number, "not a RINEX 2 or 3 navigation file");
        return ok;
    };
    if (!reader.ReadHeader(h, judge, error)) return false;
    if (!h.Ended) {
        error = "no END OF HEADER";
        return false;
    }
    const int major = static_cast<int>(h.Version);
    for (;;) {
        NavRecord r;
        const RinexNavReader::Step s = reader.Next(r);
        if (s == RinexNavReader::Step::End) return true;
        if (s == RinexNavReader::Step::Skip) continue;
        if (s == RinexNavReader::Step::Problem) {
            error = AtLine(reader.LineNumber(), reader.Problem().What == NavProblem::OtherJoinedFile
                                                    ? "a second header (files joined end to end) of another version "
                                                      "or kind: give the files apart"
                                                    : "bad navigation record");
            return false;
        }
        if (wanted && !wanted(r.System)) {
            // The lines of an unwanted satellite must still be taken one by one, as only their
            // count shows where the next record starts.
            for (int l = 0; l < reader.OrbitLines(r.System); ++l)
                if (!reader.PassLine()) {
                    error = AtLine(r.Line, "navigation record cut short");
                    return false;
                }
            reader.EndRecord(r);
            continue;
        }
        std::array<double, 3> a{};
        // The order matters: Epoch fills the date that the later tests look at. The year is tested
        // only from version 3 on, since RINEX 2 writes two digits, which are widened just below.
        if (!reader.Epoch(r) || !reader.FirstValues(a) || r.Number < 1 || (r.System == 'G' && r.Number > 32) || r.Month < 1 ||
            r.Month > 12 || r.Day < 1 || r.Day > 31 || (major >= 3 && (r.Year < 1980 || r.Year > 2200))) {
            error = AtLine(r.Line, "bad navigation record");
            return false;
        }
        // Two-digit years of RINEX 2: 80-99 the 1900s.
        if (major < 3) r.Year = r.Year < 80 ? 2000 + r.Year : (r.Year < 100 ? 1900 + r.Year : r.Year);
        std::copy(a.begin(), a.end(), r.Values);
        for (int l = 0; l < reader.OrbitLines(r.System); ++l) {
            std::array<double, 4> v{};
            unsigned blank = 0;
            if (!reader.OrbitLine(v, blank)) {
                if (reader.Problem().What == NavProblem::CutShort) {
                    error = AtLine(r.Line, "navigation record cut short");
                    return false;
                }
                // A bad number in an orbit line doesn't end the reading, as a bad first line does:
                // the record is handed on with 0 in that field and this mark set.
                r.Damaged = true;
            }
            std::copy(v.begin(), v.end(), r.Values + 3 + 4 * l);
        }
        reader.EndRecord(r);
        // The callback can end the reading by returning false; error then stays as it is.
        if (!record(r)) return false;
    }
}

}  // namespace gnss::files
