/*
 * Turns ANTEX text into antenna entries and looks them up by satellite code and time or by
 * receiver type and radome. ParseAntex and ReadAntexCatalogue drive the same Reader, whose
 * catalogue_ flag picks the trimming, the number parsing and the completeness checks. Run takes
 * the text line by line and Label dispatches on the text from column 61. The grid, the current
 * antenna and the open frequency carry over between lines, so a grid must precede its START OF
 * FREQUENCY, and NOAZI its azimuth rows. An antenna is put out at END OF ANTENNA only, so a
 * refused text still leaves the antennas finished before the refusal in the output.
 */
#include "gnss/files/Antex.h"
#include "gnss/files/NgsAntinfo.h"
#include "gnss/files/TextLines.h"
#include "gnss/models/PhaseCentre.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <system_error>
#include <utility>

namespace gnss::files {

double AntennaFrequency::VariationAt(double angle) const { return gnss::models::PhaseCentreVariation(Variation, Step, angle); }

// Puts the entry in front of the others, so that Receiver, which takes the first match, finds it
// before one of the same type read from a file. The entry carries the type asked for even when the
// values are those of the bare antenna; only `radomeless` tells the caller so. On failure antex is
// unchanged.
bool AddNgsReceiverEntry(std::string_view pcvText, const std::string& type, Antex& antex, std::string& error, bool* radomeless) {
    const std::string want = AntennaTypeColumns(type);
    NgsEntry model;
    std::string first;
    if (radomeless) *radomeless = false;
    if (!FindNgsEntry(pcvText, want, model, first)) {
        // The antenna without its radome, as Receiver falls back to.
        const std::string bare = want.size() > 16 ? want.substr(0, 16) + "NONE" : want;
        // Filled by the second search and dropped: the caller gets the message of the search for
        // the type it asked for.
        std::string second;
        if (bare == want || !FindNgsEntry(pcvText, bare, model, second)) {
            error = first;
            return false;
        }
        if (radomeless) *radomeless = true;
    }
    AntexEntry e;
    e.Type = want;
    for (int b = 0; b < 2; ++b) {
        AntennaFrequency f;
        const NgsBand& band = model.Bands[b];
        f.Offset[0] = band.North, f.Offset[1] = band.East, f.Offset[2] = band.Up;
        f.Step = 5;
        f.Variation.assign(std::begin(band.Zenith), std::end(band.Zenith));
        e.Frequencies[b == 0 ? "G01" : "G02"] = f;
    }
    antex.Entries.insert(antex.Entries.begin(), std::move(e));
    return true;
}

// Both ends of the validity are inclusive and a bound of 0 is open. Where two entries cover t, the
// earlier in Entries wins. Serial is compared, not SerialNumber, and TypeLine sets it for
// recognised satellites only.
const AntexEntry* Antex::Satellite(const std::string& code, double t) const {
    for (const auto& e : Entries)
        if (e.Serial == code && (e.ValidFrom == 0 || t >= e.ValidFrom) && (e.ValidUntil == 0 || t <= e.ValidUntil)) return &e;
    return nullptr;
}

// Two passes, so that an exact match anywhere in the list beats a bare antenna listed before it.
// Entries with a serial number are passed over, since they describe a satellite or a single
// antenna, not a type. The pointer leads into Entries and may dangle once entries are added.
const AntexEntry* Antex::Receiver(const std::string& typeAndRadome, bool* radomeless) const {
    const std::string want = AntennaTypeColumns(typeAndRadome);
    if (radomeless) *radomeless = false;
    for (const auto& e : Entries)
        if (e.SerialNumber.empty() && AntennaTypeColumns(e.Type) == want) return &e;
    // The antenna without its radome: "ASH701945E_M    SCIS" as "ASH701945E_M    NONE".
    if (want.size() > 16) {
        const std::string bare = want.substr(0, 16) + "NONE";
        for (const auto& e : Entries)
            if (e.SerialNumber.empty() && AntennaTypeColumns(e.Type) == bare) {
                if (radomeless) *radomeless = true;
                return &e;
            }
    }
    return nullptr;
}

namespace {

// The catalogue's blanks: every byte up to 0x20.
std::string TrimBlanks(std::string_view s) {
    // The casts matter: where char is signed, a byte from 0x80 up would be negative and be trimmed
    // as a blank.
    size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= 0x20) ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= 0x20) --b;
    return std::string(s.substr(a, b - a));
}

// The catalogue's numbers: a plain decimal with an optional sign and E
// exponent, finite.
bool PlainDecimal(const std::string& t, double& v) {
    if (t.empty()) return false;
    const char* p = t.data();
    const char* end = t.data() + t.size();
    // from_chars takes no leading plus, so it is stepped over here; "+" alone and "+-5" are
    // refused, as the latter would otherwise read as -5.
    if (*p == '+' && (++p == end || *p == '+' || *p == '-')) return false;
    // Keeps out "inf" and "nan", which from_chars would accept.
    for (const char* q = p; q < end; ++q)
        if ((*q >= 'a' && *q <= 'z' && *q != 'e') || (*q >= 'A' && *q <= 'Z' && *q != 'E')) return false;
    const auto r = std::from_chars(p, end, v);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(v);
}

constexpr size_t kMaxCatalogueLine = 4096;
// Degrees, for either set of checks. It keeps the divisions by the step finite and the tables
// bounded: 0 to 180 by 0.1 makes 1801 values a row.
constexpr double kMinCatalogueStep = 0.1;

// The values a frequency's grid has by its ZEN1 / ZEN2 / DZEN and DAZI.
size_t ZenithCount(double zen1, double zen2, double dzen) { return static_cast<size_t>(std::lround((zen2 - zen1) / dzen)) + 1; }
constexpr double kMaxOffsetMm = 10000, kMaxVariationMm = 1000;

// Six significant digits, so a value just past a limit can show as the limit: 10000.01 shows as
// 10000.
std::string Shown(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// Counts the rows at both 0 and 360 degrees: DAZI 5 gives 73. A DAZI of 0 means no azimuth rows.
size_t AzimuthCount(const AntennaFrequency& f) { return f.DAzi > 0 ? static_cast<size_t>(std::lround(360 / f.DAzi)) + 1 : 0; }

// One reading of the text under either set of checks: the engine's, or
// the catalogue's when `kept` is given.
class Reader {
public:
    Reader(std::string_view text, Antex& out, const std::function<bool(std::string_view)>* satellite,
           const std::function<bool(std::string_view)>* kept)
        : in_{text}, out_(out), satellite_(satellite), kept_(kept), catalogue_(kept != nullptr) {
        // Leaves the catalogue without a default grid: a step of 0 makes StartFrequency refuse an
        // antenna that gave no ZEN1 / ZEN2 / DZEN.
        if (catalogue_) zen2_ = dzen_ = 0;
    }
    bool Run();
    int line = 0;  // of the refusal; 0: none names a line
    std::string error;

private:
    // Returns false so that a check can end with `return Fail(...)`.
    bool Fail(const std::string& what, bool atLine = true) {
        line = atLine ? in_.number : 0;
        error = what;
        return false;
    }
    std::string Text(size_t from, size_t width) const {
        return catalogue_ ? TrimBlanks(Field(line_, from, width)) : Trim(Field(line_, from, width));
    }
    bool Required(size_t from, size_t width, double& v) {
        const std::string t = TrimBlanks(Field(line_, from, width));
        if (!PlainDecimal(t, v)) return Fail("'" + t + "' is not a number");
        return true;
    }
    bool Values(size_t from, size_t count, std::vector<double>& row, bool required);
    bool Label(const std::string& label);
    void TypeLine();
    bool StartFrequency();
    bool EndFrequency();
    bool Offsets();
    bool ZenithLine();
    bool NoAzimuth();
    bool AzimuthRow();
    void EndAntenna();

    Lines in_;
    std::string_view line_;
    Antex& out_;
    const std::function<bool(std::string_view)>* satellite_;
    const std::function<bool(std::string_view)>* kept_;
    const bool catalogue_;
    bool inAntenna_ = false, receiver_ = false;
    AntexEntry cur_;
    // Points into cur_.Frequencies and is null outside a frequency. Whatever moves or resets cur_
    // must clear it, and checked_ with it: checked_ set implies freq_ is not null, and
    // EndFrequency relies on that.
    AntennaFrequency* freq_ = nullptr;
    bool checked_ = false;     // the catalogue checks the open frequency in full
    bool outOfRange_ = false;  // a value no antenna has: refused under either set of checks
    double zen1_ = 0, zen2_ = 90, dzen_ = 5, dazi_ = 0;
};

// Reads eight-column fields in millimetres into metres. A field that is no number fails with a
// message only when `required`; otherwise the caller decides whether that matters. A value out of
// range sets outOfRange_, which the callers do not forgive. After a failure the row may be partly
// filled.
bool Reader::Values(size_t from, size_t count, std::vector<double>& row, bool required) {
    row.clear();
    for (size_t k = 0; k < count; ++k) {
        double v = 0;
        if (required) {
            if (!Required(from + k * 8, 8, v)) return false;
        } else if (!FortranNumber(Field(line_, from + k * 8, 8), v)) {
            return false;
        }
        // phase-centre variations are millimetres; a metre is none
        if (!(std::fabs(v) <= kMaxVariationMm)) {
            outOfRange_ = true;
            return Fail("a variation of " + Shown(v) + " mm: at most 1 m");
        }
        row.push_back(v / 1000);
    }
    return true;
}

void Reader::TypeLine() {
    cur_.Type = Text(0, 20);
    cur_.SerialNumber = Text(20, 20);
    receiver_ = cur_.SerialNumber.empty();
    // Satellites carry their code ("G05") in columns 21-23; receivers a serial or blanks.
    const std::string& code = cur_.SerialNumber;
    // Without a satellite predicate any three-character code will do. The type must also start
    // with a known satellite family, so a receiver with a three-character serial number is not
    // taken for a satellite.
    const bool known = code.size() == 3 && (!satellite_ || !*satellite_ || (*satellite_)(code));
    if (known && (cur_.Type.rfind("BLOCK", 0) == 0 || cur_.Type.rfind("GLONASS", 0) == 0 || cur_.Type.rfind("GALILEO", 0) == 0 ||
                  cur_.Type.rfind("BEIDOU", 0) == 0 || cur_.Type.rfind("QZSS", 0) == 0))
        cur_.Serial = code;
}

bool Reader::ZenithLine() {
    // Only parsed here; the catalogue checks the ranges at START OF FREQUENCY.
    if (catalogue_) return Required(2, 6, zen1_) && Required(8, 6, zen2_) && Required(14, 6, dzen_);
    if (!FortranNumber(Field(line_, 2, 6), zen1_) || !FortranNumber(Field(line_, 8, 6), zen2_) ||
        !FortranNumber(Field(line_, 14, 6), dzen_) || dzen_ < kMinCatalogueStep || zen2_ <= zen1_ || zen2_ > 180)
        return Fail("bad ZEN1 / ZEN2 / DZEN");
    return true;
}

bool Reader::StartFrequency() {
    if (catalogue_) {
        // Only a frequency checked in full must be closed before the next; any other is simply
        // left.
        if (checked_) return Fail("a frequency has no END OF FREQUENCY");
        if (dzen_ < kMinCatalogueStep || zen2_ <= zen1_ || zen1_ < 0 || zen2_ > 180) return Fail("bad ZEN1 / ZEN2 / DZEN");
        if (dazi_ != 0 && (dazi_ < kMinCatalogueStep || dazi_ > 360)) return Fail("bad DAZI");
    }
    const std::string code = Text(3, 3);
    freq_ = &cur_.Frequencies[code];
    freq_->Step = dzen_;
    // The frequency keeps its own copy of the grid, so its azimuth rows are still counted by it if
    // another grid line follows.
    freq_->Zen1 = zen1_, freq_->Zen2 = zen2_, freq_->DZen = dzen_, freq_->DAzi = dazi_;
    freq_->Noazi.clear();
    freq_->ByAzimuth.clear();
    // The catalogue starts a frequency listed again afresh.
    if (catalogue_) std::fill(std::begin(freq_->Offset), std::end(freq_->Offset), 0.0);
    // The order of the tests matters: kept_ is null for the engine and is reached only when
    // catalogue_ is set. Satellites and frequencies not kept are read leniently.
    checked_ = freq_->Checked = catalogue_ && receiver_ && (*kept_)(code);
    return true;
}

bool Reader::EndFrequency() {
    // A grid of 0 to 90 by 5 with DAZI 5 needs 19 NOAZI values and 73 azimuth rows.
    if (checked_ && (freq_->Noazi.size() != ZenithCount(freq_->Zen1, freq_->Zen2, freq_->DZen) ||
                     freq_->ByAzimuth.size() != AzimuthCount(*freq_)))
        return Fail("frequency " + Text(3, 3) + " has an incomplete table");
    freq_ = nullptr;
    checked_ = false;
    return true;
}

bool Reader::Offsets() {
    if (checked_) {
        for (size_t k = 0; k < 3; ++k)
            if (!Required(k * 10, 10, freq_->Offset[k])) return false;
    } else if (!catalogue_) {
        for (size_t k = 0; k < 3; ++k)
            if (!FortranNumber(Field(line_, k * 10, 10), freq_->Offset[k])) return Fail("bad NORTH / EAST / UP");
    } else {
        // A frequency the catalogue does not keep may have unreadable offsets; the range check
        // below still applies to it.
        for (size_t k = 0; k < 3; ++k) FortranNumber(Field(line_, k * 10, 10), freq_->Offset[k]);
    }
    // No antenna's phase centre lies metres from its reference point (a
    // satellite's, the farthest, some 3 m): a value past 10 m is no offset.
    for (double v : freq_->Offset)
        if (!(std::fabs(v) <= kMaxOffsetMm)) return Fail("NORTH / EAST / UP " + Shown(v) + " mm: an offset is at most 10 m");
    for (double& v : freq_->Offset) v /= 1000;
    return true;
}

bool Reader::NoAzimuth() {
    if (checked_ && !freq_->Noazi.empty()) return Fail("a second NOAZI row");
    // The catalogue counts by the grid at START OF FREQUENCY, the engine by
    // the one in force; the values' shift below takes the one in force. A
    // grid line within the frequency must make a grid too (the catalogue
    // checks its own at START OF FREQUENCY only).
    if (!(dzen_ >= kMinCatalogueStep) || !(zen2_ > zen1_) || zen2_ > 180) return Fail("bad ZEN1 / ZEN2 / DZEN");
    const size_t n = checked_ ? ZenithCount(freq_->Zen1, freq_->Zen2, freq_->DZen) : ZenithCount(zen1_, zen2_, dzen_);
    if (!Values(8, n, freq_->Noazi, checked_)) {
        // An unreadable row outside the full checks is emptied; the engine then refuses the file
        // and the catalogue reads on. A value out of range is refused by both.
        if (checked_ || outOfRange_) return false;
        freq_->Noazi.clear();
        if (!catalogue_) return Fail("bad NOAZI values");
    }
    // The zenith-only variation, from ZEN1 = 0 in ANTEX; others are shifted to 0.
    freq_->Variation = freq_->Noazi;
    // Index 0 must stand for zenith 0: with ZEN1 10 and DZEN 5, two zeros go in front.
    if (zen1_ > 0) freq_->Variation.insert(freq_->Variation.begin(), static_cast<size_t>(zen1_ / dzen_), 0.0);
    return true;
}

bool Reader::AzimuthRow() {
    // An azimuth row (no label: its values run past column 60): the
    // azimuth, then the values by zenith.
    const size_t n = ZenithCount(freq_->Zen1, freq_->Zen2, freq_->DZen);
    if (!checked_) {
        double azimuth = 0;
        std::vector<double> row;
        // A line that does not read as a row is skipped without a message; only a value out of
        // range stops the reading, with the error Values has set.
        if (FortranNumber(Field(line_, 0, 8), azimuth) && Values(8, n, row, false)) freq_->ByAzimuth.push_back(std::move(row));
        return !outOfRange_;
    }
    double azimuth = 0;
    if (!Required(0, 8, azimuth)) return false;
    // The azimuth itself is not stored, as a row's index gives it: with DAZI 5 the third row must
    // say 10. The count check refuses a row after the one at 360.
    if (std::fabs(azimuth - freq_->DAzi * static_cast<double>(freq_->ByAzimuth.size())) > 1e-6 ||
        freq_->ByAzimuth.size() >= AzimuthCount(*freq_))
        return Fail("azimuth row out of order");
    std::vector<double> row;
    if (!Values(8, n, row, true)) return false;
    freq_->ByAzimuth.push_back(std::move(row));
    return true;
}

void Reader::EndAntenna() {
    // An antenna without a type is dropped. cur_ is rebuilt afterwards because a moved-from entry
    // has no defined content.
    if (!cur_.Type.empty()) out_.Entries.push_back(std::move(cur_));
    cur_ = AntexEntry{};
    inAntenna_ = false;
    freq_ = nullptr;
    checked_ = false;
}

// Lines with an unknown label are passed over. The value rows have none, as their numbers may run
// through the label columns, so they are told by their first columns after every label has been
// tried.
bool Reader::Label(const std::string& label) {
    if (label == "END OF ANTENNA") {
        if (checked_) return Fail("a frequency has no END OF FREQUENCY");
        EndAntenna();
    } else if (label == "TYPE / SERIAL NO") {
        TypeLine();
    } else if (label == "METH / BY / # / DATE") {
        cur_.Method = Text(0, 60);
    } else if (label == "DAZI") {
        if (catalogue_) return Required(2, 6, dazi_);
        FortranNumber(Field(line_, 2, 6), dazi_);
    } else if (label == "ZEN1 / ZEN2 / DZEN") {
        return ZenithLine();
    } else if (label == "START OF FREQUENCY") {
        return StartFrequency();
    } else if (label == "END OF FREQUENCY") {
        return EndFrequency();
    } else if (label == "NORTH / EAST / UP") {
        if (freq_) return Offsets();
    } else if (!checked_ && (label == "VALID FROM" || label == "VALID UNTIL")) {
        double t = 0;
        if (CalendarWords(Words(Field(line_, 0, 60)), 0, t))
            (label == "VALID FROM" ? cur_.ValidFrom : cur_.ValidUntil) = t;
        else if (!catalogue_)
            return Fail("bad " + label);
    } else if (!checked_ && label == "SINEX CODE") {
        cur_.Sinex = Text(0, 10);
    } else if (freq_ && Field(line_, 3, 5) == "NOAZI") {
        return NoAzimuth();
    } else if (freq_ && freq_->DAzi > 0 && !freq_->Noazi.empty() && !Text(0, 8).empty()) {
        return AzimuthRow();
    }
    return true;
}

bool Reader::Run() {
    bool version = catalogue_;  // the catalogue has looked at the first line itself
    while (in_.Next(line_)) {
        if (catalogue_ && line_.size() > kMaxCatalogueLine) return Fail("line too long");
        // The catalogue takes all text from column 61 on as the label, the engine 20 columns; text
        // past column 80 therefore keeps a catalogue line from matching.
        const std::string label = catalogue_ ? TrimBlanks(Field(line_, 60, std::string_view::npos)) : Trim(Field(line_, 60, 20));
        if (!version) {
            if (label != "ANTEX VERSION / SYST") return Fail("not an ANTEX file");
            version = true;
            continue;
        }
        // The engine starts afresh at every START OF ANTENNA, the catalogue
        // only outside one.
        if (label == "START OF ANTENNA" && (!catalogue_ || !inAntenna_)) {
            cur_ = AntexEntry{};
            inAntenna_ = true;
            receiver_ = false;
            freq_ = nullptr;
            checked_ = false;
            zen1_ = 0, zen2_ = catalogue_ ? 0 : 90, dzen_ = catalogue_ ? 0 : 5, dazi_ = 0;
        } else if (inAntenna_ && !Label(label)) {
            return false;
        }
    }
    if (!version) return Fail("not an ANTEX file (empty)", false);
    // The engine accepts a text that ends within an antenna, but that antenna is not put out.
    if (catalogue_ && inAntenna_) return Fail("no END OF ANTENNA");
    return true;
}

}  // namespace

// Appends to `out` without clearing it, so several texts can be gathered in one Antex.
bool ParseAntex(std::string_view text, Antex& out, std::string& error, const std::function<bool(std::string_view)>& satellite) {
    Reader r(text, out, &satellite, nullptr);
    if (r.Run()) return true;
    error = r.line > 0 ? AtLine(r.line, r.error) : r.error;
    return false;
}

bool ReadAntexCatalogue(std::string_view text, Antex& out, const std::function<bool(std::string_view)>& kept, int& errorLine,
                        std::string& error) {
    Reader r(text, out, nullptr, &kept);
    if (r.Run()) return true;
    errorLine = r.line;
    error = r.error;
    return false;
}

}  // namespace gnss::files
