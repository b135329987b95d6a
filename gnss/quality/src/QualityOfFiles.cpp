/*
 * Recognises each given file by its leading bytes, reads the navigation files into one set of
 * orbit records, and then turns every observation file, u-blox log or RTCM 3 stream into a quality
 * result. Navigation goes first because the observation files look their orbits up in those
 * records. A RINEX file is worked epoch by epoch: its lines become slots in ObservationSlots,
 * EpochInput turns the slots into the computation's input, and TQVX_DataQuality gathers them until
 * Finish. A log or stream is read whole and sorted by time, then takes the same last two steps.
 * Failures are thrown as exceptions up to QualityOfFiles, which makes them the file's error text
 * or, for navigation, a note.
 */
#include "gnss/quality/QualityOfFiles.h"

#include "gnss/files/CompactRinex.h"
#include "gnss/files/FileKind.h"
#include "gnss/files/RinexNav.h"
#include "gnss/files/RinexNavEphemeris.h"
#include "gnss/files/RinexObs.h"
#include "gnss/files/RinexObsItems.h"
#include "gnss/files/RtcmBits.h"
#include "gnss/files/RtcmDating.h"
#include "gnss/files/RtcmStream.h"
#include "gnss/files/TimeSystem.h"
#include "gnss/files/UbxStream.h"
#include "gnss/models/BroadcastEphemerides.h"
#include "gnss/models/Calendar.h"
#include "gnss/models/Constants.h"
#include "gnss/models/GpsTime.h"
#include "gnss/models/LeapSeconds.h"
#include "gnss/models/Satellites.h"
#include "gnss/quality/QualityOrbits.h"
#include "utils/OutputCheck.h"
#include "utils/Text.h"
#include "utils/Unpack.h"
#include "utils/UnpackBudget.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace gnss::quality {

namespace fs = std::filesystem;
using gnss::models::GpsTime;
using gnss::models::kTicksPerSecond;
using gnss::models::SatNumber;

namespace {

// Orbits are looked up two hours around the observations (the validity of
// a GPS, Galileo or BeiDou broadcast ephemeris about its reference time),
// and a store's rows two hours beyond that.
constexpr GpsTime kOrbitMargin = 2 * 3600 * kTicksPerSecond;
// A tick is 0.1 ms, so 900 s * 10000 gives 9000000. NavigationRecords::Read tests GLONASS record
// times against it; Add, for records out of a stream, does not.
constexpr GpsTime kGlonassGrid = 9000000;  // 15 minutes from the GPS time origin
// Doubles as a mark in ReadWhole: a caller passing this limit wants the whole text and gets an
// error past it, while a caller passing any smaller limit wants a head and gets a cut text.
constexpr size_t kMaxText = size_t{4} << 30;

// The text is written for the user: QualityOfFiles puts it into the result's Error, or into a note
// where a navigation file was being read.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// --- what a file is ----------------------------------------------------------------

enum class Kind { Unknown, Empty, Observation, CompactObservation, Navigation, Ubx, Rtcm3, Other };

// What and Packing together choose the way a file is read: RinexLines goes through the file line
// by line only where it is neither packed nor compact, and a log or stream is accepted only
// unpacked.
struct Recognition {
    Kind What = Kind::Unknown;
    unpack::Packing Packing = unpack::Packing::None;
    std::string Description;  // for a refusal
};

// A file shorter than limit gives what it has, and one that cannot be opened gives an empty head,
// as gcount is then 0.
std::string ReadHead(const std::string& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::string head(limit, '\0');
    in.read(head.data(), static_cast<std::streamsize>(limit));
    head.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return head;
}

// What a packed file may unpack to, and a compact one restore to: 1000
// times its size past 1 MiB, a compact one at most 1 GiB, every file within
// the run's unpacking budget while it is held.
constexpr uint64_t kRatio = 1000, kRatioFrom = uint64_t{1} << 20, kMaxRestored = uint64_t{1} << 30;

// A packed file of 500 bytes would get 500000, so the floor of 1048576 applies; one of 10 MiB gets
// 10485760000. A size that cannot be read counts as 0 and leaves the floor.
uint64_t RatioBound(const std::string& path) {
    std::error_code ec;
    const uint64_t size = fs::file_size(path, ec);
    return std::max(kRatioFrom, (ec ? 0 : size) * kRatio);
}

// The whole unpacked bytes of a file (plain, gzip, bzip2 or compress);
// with a budget, a packed file is held to it and to the ratio bound.
std::string ReadWhole(const std::string& path, unpack::Packing packing, size_t limit, unpack::Held* held = nullptr) {
    std::string out;
    // A plain file takes nothing from the budget and has no ratio to keep: held is looked at only
    // for packed files. It is read whole even where the caller wants just a head, and cut
    // afterwards.
    if (packing == unpack::Packing::None) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        out = std::move(s).str();
        if (out.size() > limit) {
            // A cut text would pass for a complete file, so the caller that asked for all of it
            // gets an error instead.
            if (limit == kMaxText) throw FileError("more than 4 GiB");
            out.resize(limit);
        }
        return out;
    }
    const uint64_t bound = held ? RatioBound(path) : limit;
    std::string why, refused;
    const unpack::Outcome o = unpack::Decode(
        path, packing,
        [&](const char* data, size_t n) {
            // Tested before the piece is appended, so the text held does not grow past the bound.
            // Returning false merely stops the decoder, hence the reason is kept in refused for
            // the checks after it.
            if (held && out.size() + n > bound) {
                refused = "unpacks to more than 1000 times its size";
                return false;
            }
            if (held && !held->Take(n)) {
                refused = "unpacking it passes the job's unpacking budget";
                return false;
            }
            // The last piece is cut to fit: with a limit of 65536, 60000 bytes held and 10000
            // arriving, 5536 are appended and the false returned stops the decoding.
            out.append(data, std::min(n, limit - out.size()));
            return out.size() < limit;
        },
        why);
    // The order matters: damage is reported first, then a stop asked for by the bound or the
    // budget. A stop left after these comes from reaching the limit, which is normal for a head
    // and an error only for a whole text.
    if (o == unpack::Outcome::Damaged) throw FileError(why);
    if (!refused.empty()) throw FileError(refused);
    if (o == unpack::Outcome::Stopped && limit == kMaxText) throw FileError("unpacks to more than 4 GiB");
    return out;
}

// The restored text of a compact file, refused past its bound rather than
// held whole.
class BoundedText : public std::streambuf {
public:
    explicit BoundedText(uint64_t bound) : bound_(bound) {}
    // Handed out as a changeable reference so that RinexText can move the text out without a
    // second copy of it.
    std::string& Text() { return text_; }

protected:
    // No put area is ever set, so single characters written to the stream arrive here one at a
    // time. They go through xsputn to meet the same bound.
    int_type overflow(int_type c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        const char ch = static_cast<char>(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }
    // A text of exactly bound bytes still fits. The exception leaves through the std::ostream
    // writing here, which swallows it unless badbit is among its exceptions; RinexText sets that.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (text_.size() + static_cast<uint64_t>(n) > bound_)
            throw FileError("refused: it restores to more than 1000 times its size");
        text_.append(s, static_cast<size_t>(n));
        return n;
    }

private:
    uint64_t bound_;
    std::string text_;
};

// A checked frame of a u-blox log or (with a message) of an RTCM 3 stream
// within the head, cut as their readers cut them.
bool HasFrame(const std::string& head, bool ubxLog) {
    const auto* b = reinterpret_cast<const uint8_t*>(head.data());
    // Every offset is tried, because a log may begin in the middle of a frame or with other bytes
    // before the first one.
    for (size_t i = 0; i < head.size(); ++i) {
        bool incomplete = false;
        const size_t length = ubxLog ? qvx::ubx::FrameAt(b + i, head.size() - i, incomplete)
                                     : qvx::rtcm::FrameAt(b + i, head.size() - i, incomplete);
        // An RTCM 3 frame has 3 bytes before its message and 3 of checksum after it, so a length
        // of 6 is a frame without a message and does not count; 8 would be one with two bytes of
        // message.
        if (length > (ubxLog ? 0u : 6u)) return true;
    }
    return false;
}

// The packing comes from the first 8 bytes and the kind from up to 64 KiB of unpacked text. What
// starts as Unknown, so a return that sets just Description is a refusal with that text as the
// whole reason.
Recognition Recognise(const std::string& path) {
    Recognition r;
    r.Packing = unpack::PackingOf(ReadHead(path, 8));
    // Indexed by the value of Packing at the end of the function, so the entries must stay in the
    // order of that enum.
    static const char* const kPacking[] = {"", "gzip-packed ", "compress-packed ", "bzip2-packed ", "zipped "};
    std::string head;
    if (r.Packing == unpack::Packing::Zip) {
        r.What = Kind::Other;
        r.Description = "a zip archive";
        return r;
    }
    // No budget is passed, so looking at a file costs the run nothing. A decoding error is dropped
    // here because the empty head it leaves is answered just below.
    try {
        head = ReadWhole(path, r.Packing, 64 * 1024);
    } catch (const FileError&) {
    }
    // A packed file that unpacks to nothing is answered here too, while a plain file goes on to
    // KindOfText even when it is empty.
    if (r.Packing != unpack::Packing::None && head.empty()) {
        r.Description = "a packed file that does not unpack";
        return r;
    }
    const gnss::files::TextFileKind text = gnss::files::KindOfText(head);
    // With its trailing blank, so that 3.04 reads as "RINEX 3.04 observation" and a file without a
    // version as "RINEX observation", with no double blank.
    char version[16] = "";
    if (text.Version > 0) std::snprintf(version, sizeof version, "%.2f ", text.Version);
    using gnss::files::TextKind;
    std::string what;
    switch (text.Kind) {
        case TextKind::Empty:
            r.What = Kind::Empty;
            r.Description = "an empty file";
            return r;
        case TextKind::RinexObservation:
            r.What = Kind::Observation;
            what = std::string("RINEX ") + version + "observation";
            break;
        case TextKind::CompactRinex:
            r.What = Kind::CompactObservation;
            what = std::string("compact RINEX ") + version + "observation";
            break;
        case TextKind::RinexNavigation:
            // navigation of the type letters N, G, H and L
            if (text.Type == 'E' || text.Type == 'e') {
                // What stays Unknown on purpose of the wording: QualityOfFiles then shows this
                // text alone, whereas for Kind::Other it adds the list of what the check reads.
                r.Description = std::string("a RINEX file of a kind this program does not read ('") + text.Type + "')";
                return r;
            }
            r.What = Kind::Navigation;
            what = std::string("RINEX ") + version + "navigation";
            break;
        case TextKind::RinexMeteo:
            r.What = Kind::Other;
            what = std::string("RINEX ") + version + "meteo";
            break;
        case TextKind::RinexClock:
            r.What = Kind::Other;
            what = std::string("RINEX ") + version + "clock";
            break;
        case TextKind::Sp3:
            r.What = Kind::Other;
            what = "SP3 precise orbits";
            break;
        case TextKind::Sinex:
            r.What = Kind::Other;
            what = std::string("SINEX ") + version + "station coordinates";
            break;
        case TextKind::RinexOther:
            r.Description = std::string("a RINEX file of a kind this program does not read ('") + text.Type + "')";
            return r;
        case TextKind::Unknown:
            // Binary frames are searched for only where the text gave no kind, and the u-blox ones
            // first, so a head holding frames of both is taken as a u-blox log.
            if (HasFrame(head, true))
                r.What = Kind::Ubx, what = "u-blox log";
            else if (HasFrame(head, false))
                r.What = Kind::Rtcm3, what = "RTCM 3 stream";
            else {
                r.Description = "not a file this program reads";
                return r;
            }
            break;
        default:
            r.What = Kind::Other;
            what = "a file of processing products";
            break;
    }
    // For a gzip file of RINEX 2.11 observations this gives "gzip-packed RINEX 2.11 observation".
    r.Description = kPacking[static_cast<size_t>(r.Packing)] + what;
    return r;
}

// Takes off at most one ending, in either letter case: "site0010.24o.Z" becomes "site0010.24o". A
// name that consists of the ending alone is returned as it is.
std::string StripCompression(std::string name) {
    for (const char* ext : {".gz", ".z", ".zip", ".bz2"}) {
        const std::string e = ext;
        if (name.size() > e.size() && text::ToLowerAscii(name.substr(name.size() - e.size())) == e)
            return name.substr(0, name.size() - e.size());
    }
    return name;
}

// The lines of a text in memory, or of a plain file read as it goes,
// without their line ends.
class Lines {
public:
    explicit Lines(std::string text) : text_(std::move(text)) {}
    // The unnamed bool only tells this constructor from the one above, which takes its string as
    // the text itself. A file that does not open gives no lines rather than an error.
    explicit Lines(const std::string& path, bool) : file_(std::make_unique<std::ifstream>(path, std::ios::binary)) {}
    // The view points into held_ or text_. For a file the next call overwrites it, so a caller
    // that needs a line for longer has to copy it, as NavigationRecords::Read does.
    bool Next(std::string_view& line) {
        if (file_) {
            if (!std::getline(*file_, held_)) return false;
            line = held_;
        } else {
            // A line end at the very end of the text starts no further line: "a\nb\n" gives a and
            // b, then at_ is 4, the size, and the reading ends. Without the last line end, b is
            // still given.
            if (at_ >= text_.size()) return false;
            size_t end = text_.find('\n', at_);
            if (end == std::string::npos) end = text_.size();
            line = std::string_view(text_).substr(at_, end - at_);
            at_ = end + 1;
        }
        // Files with CR LF line ends are cut at the LF, so the CR would otherwise stay as the last
        // character of each line.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return true;
    }

private:
    std::string text_;
    size_t at_ = 0;
    std::unique_ptr<std::ifstream> file_;
    std::string held_;
};

// A RINEX file's text: unpacked, a compact one restored, within the run's
// unpacking budget (held by the caller while the text is).
std::string RinexText(const std::string& path, const Recognition& r, unpack::Held& held);

// A RINEX file's lines: a plain one read as it goes.
Lines RinexLines(const std::string& path, const Recognition& r, unpack::Held& held) {
    // A packed or compact file has to be in memory as a whole before its first line can be given,
    // and is charged to held; a plain one needs just the line at hand.
    if (r.Packing == unpack::Packing::None && r.What != Kind::CompactObservation) return Lines(path, true);
    return Lines(RinexText(path, r, held));
}

std::string RinexText(const std::string& path, const Recognition& r, unpack::Held& held) {
    std::string text = ReadWhole(path, r.Packing, kMaxText, &held);
    if (r.What != Kind::CompactObservation) return text;
    // Counted from the compact text after unpacking, and before it is moved away below. 100 bytes
    // may restore to 1 MiB by the floor, 200 KiB to 204800000 bytes, and 2 MiB would give
    // 2097152000 but is capped at 1 GiB.
    const uint64_t bound = std::min(kMaxRestored, std::max(kRatioFrom, text.size() * kRatio));
    std::istringstream in(std::move(text));
    BoundedText restored(bound);
    std::ostream out(&restored);
    // Makes the stream pass on the FileError thrown in BoundedText. Without it the stream would
    // only mark itself bad, and a cut text would be returned as if it were complete.
    out.exceptions(std::ios::badbit);
    try {
        gnss::files::RestoreCompactRinex(in, out);
    } catch (const gnss::files::CompactRinexError& e) {
        throw FileError(e.what());
    } catch (const std::ios::failure&) {
        throw FileError("refused: it restores to more than 1000 times its size");
    }
    // Charged on top of what unpacking the compact text took, and after the restoring, whose size
    // is not known earlier; until then BoundedText alone limits it.
    if (!held.Take(restored.Text().size())) throw FileError("restoring it passes the job's unpacking budget");
    return std::move(restored.Text());
}

// Two-digit years are read as 1950 to 2049: 24 becomes 2024 and 94 becomes 1994. The date is
// checked against the month's length, so 29 February 2023 throws; the time of day is not checked
// here, and ObservationSlots::Take does that before it calls.
GpsTime Encode(int year, int month, int day, int hour, int minute, double seconds) {
    if (year >= 0 && year < 50)
        year += 2000;
    else if (year >= 50 && year < 100)
        year += 1900;
    if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1 || day > gnss::models::DaysInMonth(year, month))
        throw FileError("bad date " + std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day));
    return gnss::models::CalendarToGpsTime(year, month, day, hour, minute, seconds);
}

// --- the broadcast orbits ---------------------------------------------------------

// The navigation files' records, a record of one time and satellite
// replaced by a later one, in time then satellite order.
class NavigationRecords {
public:
    // The records of one file; refused whole with why where its header or
    // a record cannot be read.
    void Read(const std::string& path, const Recognition& r, unpack::Budget& budget) {
        // Declared before lines, and so destroyed after it: the budget stays taken for as long as
        // the text exists.
        unpack::Held held(&budget);
        Lines lines = RinexLines(path, r, held);
        // The line is copied into the reader's own string, since the view does not outlast the
        // next call of Next.
        gnss::files::RinexNavReader reader([&lines](std::string& l) {
            std::string_view v;
            if (!lines.Next(v)) return false;
            l.assign(v);
            return true;
        });
        gnss::files::NavHeader h;
        std::string error;
        int versionCode = 0;
        if (!reader.ReadHeader(
                h,
                [&](const gnss::files::NavHeader& v) {
                    versionCode = gnss::files::RinexVersionCode(v.Version);
                    // Thrown from inside the header reading, as the version text is at hand here;
                    // the throw after a failed ReadHeader has none to show.
                    if (versionCode == 0) throw FileError("Unsupportable rinex version " + v.VersionText);
                    return true;
                },
                error))
            throw FileError("Unsupportable rinex version ");
        const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(h.Kind)));
        // The header's own count comes first. A GLONASS file (kind G) without one takes the count
        // in force at the date of its clock correction, and otherwise 0 is passed, which for
        // GLONASS and SBAS records is made good from the record's time further down.
        int leap = h.LeapSet ? h.LeapSeconds : 0;
        if (kind == 'G' && !h.LeapSet && h.CorrectionSet)
            leap = gnss::models::LeapSecondsAt(Encode(h.CorrectionYear, h.CorrectionMonth, h.CorrectionDay, 0, 0, 0));
        const double correction = h.CorrectionSet ? h.GlonassCorrection : 0;
        int kept = 0;
        for (;;) {
            gnss::files::NavRecord head;
            const auto step = reader.Next(head);
            if (step == gnss::files::RinexNavReader::Step::End) break;
            if (step == gnss::files::RinexNavReader::Step::Problem) {
                const gnss::files::NavProblem& p = reader.Problem();
                throw FileError(p.What == gnss::files::NavProblem::Field ? p.Text : "damaged navigation record");
            }
            // Steps other than a record, the end or a problem carry nothing to keep and are passed
            // over.
            if (step != gnss::files::RinexNavReader::Step::Record) continue;
            gnss::models::EphemData e;
            gnss::models::ClearEphemData(e);
            const auto got = gnss::files::ReadNavEphemeris(reader, head, leap, correction, e);
            // a record of a bad value is passed over, as the import passes it
            if (got.What == gnss::files::NavEphemerisResult::ReaderProblem)
                throw FileError(reader.Problem().What == gnss::files::NavProblem::Field ? reader.Problem().Text
                                                                                        : "damaged navigation record");
            if (got.What != gnss::files::NavEphemerisResult::Kept) continue;
            // Counted before the tests below, so a file whose records are all dropped by them is
            // not reported as holding none.
            ++kept;
            // A GLONASS record must lie on the quarter hour in GPS time: 27000000 is three times
            // the grid and stays, 27180000, which is 18 s later, is dropped.
            if (e.SatCode == 2 && e.Time % kGlonassGrid != 0) continue;
            if (e.Svprn == 0) continue;
            // a GLONASS or SBAS record of no leap seconds takes those of its time
            const gnss::SatSystem system = gnss::SatSystemOf(e.SatCode);
            if ((system == gnss::SatSystem::Glonass || system == gnss::SatSystem::Sbas) && e.LeapSec == 0)
                e.LeapSec = static_cast<uint8_t>(gnss::models::LeapSecondsAt(e.Time));
            // The key is time and satellite, so a record read later replaces an earlier one, also
            // across files, as all navigation files of a run fill the same map.
            records_[{e.Time, e.Svprn}] = e;
        }
        if (kept == 0)
            throw FileError(fs::path(path).filename().string() + ": the file holds no navigation record that the project keeps");
    }
    bool Empty() const { return records_.empty(); }
    // A record a stream carried.
    void Add(gnss::models::EphemData e) {
        // Satellite 0 is no satellite. StreamQuality adds a stream's own records after those of
        // the navigation files, so at the same time and satellite the stream's record wins.
        if (e.Svprn == 0) return;
        const gnss::SatSystem system = gnss::SatSystemOf(e.SatCode);
        if ((system == gnss::SatSystem::Glonass || system == gnss::SatSystem::Sbas) && e.LeapSec == 0)
            e.LeapSec = static_cast<uint8_t>(gnss::models::LeapSecondsAt(e.Time));
        records_[{e.Time, e.Svprn}] = e;
    }
    // The records from..to into set, indexed.
    void Load(gnss::models::BroadcastEphemerides& set, GpsTime from, GpsTime to) const {
        // The end is asked back from the set after Reset, so that the rows follow the window the
        // set really has, not the one requested.
        set.Reset(from, to);
        to = set.WindowEnd();
        // Satellite 0 sorts before the others of the same time, so the search starts with the
        // first record at that time. Together with the margin of LoadAround, observations from
        // 10:00 to 12:00 ask for a window of 08:00 to 14:00 and rows from 06:00 to 16:00.
        for (auto i = records_.lower_bound({from - kOrbitMargin, 0}); i != records_.end() && i->first.first <= to + kOrbitMargin;
             ++i)
            set.Append(i->second);
        set.Index();
    }

private:
    std::map<std::pair<GpsTime, SatNumber>, gnss::models::EphemData> records_;
};

// --- the slots of an epoch ---------------------------------------------------------

struct Item {
    // Metres for a code and for a phase, Hz for a Doppler. A file's phases in cycles are turned
    // into metres before they are stored here.
    double value = 0;
    uint8_t quality = 0;  // a code's signal-to-noise, dB-Hz
};

// One satellite at one epoch. The items 1..18 are six bands of code, phase and Doppler in a row,
// so a band's phase and Doppler are its code's number plus 1 and plus 2. Item n lies in Items[n -
// 1], but its bit in Present is bit n, and bit 0 is unused.
struct Slot {
    SatNumber Sat = 0;
    int System = 0;
    int8_t GlonassK = 0;  // the file's channel (a RINEX 3 header's), else 0
    // -128 while no channel has been fixed for the phases; Wavelength and EpochInput::Convert then
    // use GlonassK.
    int PhaseK = -128;    // the channel the phases are held in metres with
    uint32_t Present = 0;
    std::array<Item, 18> Items{};
    // A value may only be read after this says yes: an absent item still holds 0 or what was there
    // before its bit was cleared. The range test keeps the shift within the 32 bits; At has no
    // such test.
    bool Has(int item) const { return item >= 1 && item <= 18 && ((Present >> item) & 1u); }
    Item& At(int item) { return Items[static_cast<size_t>(item - 1)]; }
};

struct Epoch {
    GpsTime Time = 0;
    std::vector<Slot> Slots;
};

// The Present bits of the code and phase items 1..18 (every third item from 3 on is a Doppler).
constexpr uint32_t kRangeItems = [] {
    // Gives the items 1, 2, 4, 5 and so on to 16 and 17: for item 3, (3 - 1) % 3 is 2, so it is
    // left out.
    uint32_t bits = 0;
    for (int item = 1; item <= 18; ++item)
        if ((item - 1) % 3 != 2) bits |= 1u << item;
    return bits;
}();

// In metres, with 0 for a carrier that is not known, which callers must test before they multiply
// or divide. The channel the phases are held with goes before GlonassK, so that cycles and metres
// convert both ways by one carrier.
double Wavelength(const Slot& s, int item) {
    const double f = gnss::models::CarrierFrequency(s.System, item, s.PhaseK == -128 ? s.GlonassK : s.PhaseK);
    return f > 0 ? gnss::kSpeedOfLight / f : 0;
}

// The epochs of one RINEX observation file in the program's slots, as the
// import keeps them.
class ObservationSlots {
public:
    // The store is kept by reference and may still be empty here; it is asked when a GLONASS
    // satellite's first phase arrives.
    ObservationSlots(const gnss::files::RinexObsHeader& header, const gnss::models::BroadcastEphemerides& store) : store_(store) {
        TakeTypes(header);
        TakeTimeSystem(header);
        for (const auto& [slot, k] : header.GlonassChannels)
            if (const SatNumber sat = gnss::models::MakeSatNumber(slot, 2)) channels_[sat] = static_cast<int8_t>(k);
        // An interval of 0 or less leaves interval_ at 0, and Align then learns the spacing from
        // the epochs themselves.
        if (header.Interval > 0) interval_ = header.Interval;
    }

    // The header's GLONASS channel of a satellite; -128 none.
    int HeaderChannel(SatNumber sat) const { return channels_[sat]; }

    // The record as slots; false where it gives no epoch (an event, a
    // record of cycle slips, no satellite kept, a repeated time).
    bool Take(const gnss::files::RinexObsEpoch& r, Epoch& e) {
        e.Slots.clear();
        if (r.Flag == 6) return false;
        // Flags 0 and 1 are epochs of observations; the higher ones are events. The new types are
        // not taken here, since the record does not carry them: the caller sees Updated() and
        // passes the reader's header to TakeTypes before the next record.
        if (r.Flag > 1) {
            // an event of new observation types changes the layout from here on
            if (r.Flag == 4) updated_ = true;
            return false;
        }
        const gnss::files::RinexTime& t = r.Time;
        // Seconds up to just below 61 let a leap second through, and the negated form also turns
        // away a NaN.
        if (t.Month < 1 || t.Month > 12 || t.Day < 1 || t.Day > 31 || t.Hour < 0 || t.Hour > 24 || t.Minute < 0 ||
            t.Minute > 59 || !(t.Second >= 0 && t.Second < 61) || r.Sats.size() > 255)
            return false;
        e.Time = Encode(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second) - tagOffset_;
        // Collects the items stored for the satellites of this epoch so far; Fill2 decides by it,
        // so it must start empty at each epoch.
        epochItems_ = 0;
        if (layout2_) {
            std::vector<SatNumber> sats;
            for (const auto& sr : r.Sats) {
                // RINEX 2 may leave the system letter blank, which means GPS.
                const int system = sr.Id.empty() || sr.Id[0] == ' '
                                       ? 1
                                       : gnss::models::SystemLetterToIndex(std::string_view(sr.Id).substr(0, 1), false);
                const int prn = gnss::files::RinexSatelliteNumber(sr.Id);
                if (prn < 0) return false;
                // Stays 0 for a system that is unknown or reserved. The entry is still pushed, so
                // that sats[k] keeps matching r.Sats[k]; Fill2 stores nothing for it and Keep
                // drops it.
                SatNumber sat = 0;
                if (gnss::SatSystemOf(system) != gnss::SatSystem::None && gnss::SatSystemOf(system) != gnss::SatSystem::Reserved)
                    sat = gnss::models::MakeSatNumber(prn, system);
                sats.push_back(sat);
            }
            for (size_t k = 0; k < sats.size(); ++k) Fill2(e, AddSlot(e, sats[k]), r.Sats[k]);
        } else {
            for (const auto& sr : r.Sats)
                if (!Fill3(e, sr)) return false;
        }
        // Done before the time is entered in times_, so an epoch with no satellite left does not
        // block a later one of the same time.
        Keep(e);
        if (e.Slots.empty()) return false;
        // a time written twice: the first is kept
        if (!times_.insert(e.Time).second) return false;
        // Comes last, since it moves an epoch only if every satellite has a Doppler: a slot that
        // Keep drops should not hold the others back. The times compared above are therefore the
        // file's own, before any move.
        Align(e);
        return true;
    }

    // Reads the mark and clears it, so one event leads to one change of layout.
    bool Updated() { return std::exchange(updated_, false); }
    // Called at the start and again after an event. In the RINEX 3 layout only the systems the
    // header lists are replaced; the others keep the codes they had.
    void TakeTypes(const gnss::files::RinexObsHeader& h) {
        versionCode_ = gnss::files::RinexVersionCode(h.Version);
        layout2_ = versionCode_ <= 4;
        if (layout2_)
            Types2(h.Types2);
        else
            for (const auto& [letter, list] : h.Types3) {
                const int system = gnss::models::SystemLetterToIndex(std::string(1, letter), false);
                if (system < 1 || system > 8) continue;
                auto& codes = codes3_[static_cast<size_t>(system)];
                codes.clear();
                // Codes that give no item are pushed as well: the place in this list is the place
                // of the value in the record.
                for (const auto& c : list) codes.push_back(gnss::files::Rinex3ReadSignal(versionCode_, system, c));
            }
    }

private:
    void TakeTimeSystem(const gnss::files::RinexObsHeader& h) {
        const std::string system = h.TagTimeSystem();
        int leap = h.LeapSeconds;
        // A negative count means the header gave none. It is then taken for the date of the first
        // observation, or for 1 January 2100 if the header has no first time either.
        if (gnss::files::TrailsByLeapSeconds(system) && leap < 0) {
            const GpsTime first = h.HasFirst ? Encode(h.FirstObs.Year, h.FirstObs.Month, h.FirstObs.Day, h.FirstObs.Hour,
                                                      h.FirstObs.Minute, h.FirstObs.Second)
                                             : Encode(2100, 1, 1, 0, 0, 0);
            leap = gnss::models::LeapSecondsAt(first);
        }
        double seconds = 0;
        if (!gnss::files::SecondsToGpsTime(system, leap, seconds)) seconds = 0;
        // Held with the opposite sign and subtracted in Take: if 18 s lead to GPS time, the offset
        // is -180000 ticks and subtracting it moves the tags 18 s later. A time system that is not
        // known gives 0, so its tags count as GPS time.
        tagOffset_ = -std::llround(seconds * kTicksPerSecond);
    }

    void Types2(const std::vector<std::string>& codes) {
        codes2_.clear();
        uint32_t headerItems = 0;
        for (const auto& c : codes) {
            const int index = gnss::models::RinexObsCodeIndex(c);
            // An unknown code becomes 0 instead of being left out, so that codes2_[k] stays the
            // code of the record's value k. 42 is the highest index the 43 columns of items2_
            // hold.
            codes2_.push_back(index >= 1 && index <= 42 ? index : 0);
            // headerItems becomes the set of items that the header's codes can give for any of
            // these three systems, one bit per item, as in Present.
            for (int sys : {1, 2, 3})
                if (const int item = gnss::files::Rinex2Item(versionCode_, sys, codes2_.back()); item > 0)
                    headerItems |= 1u << item;
        }
        for (int sys = 0; sys < 9; ++sys)
            for (int code = 0; code < 43; ++code) items2_[sys][code] = gnss::files::Rinex2Item(versionCode_, sys, code);
        // C1 without P1: L1, D1 and S1 of GPS and GLONASS go with the C/A code
        if ((versionCode_ == 2 || versionCode_ == 3) && (headerItems & 2u) && !(headerItems & (1u << 4)))
            for (int sys : {1, 2})
                for (int code = 1; code < 43; ++code) {
                    int& item = items2_[sys][code];
                    // With C1, L1, D1 and S1 in the header, L1 moves from item 5 to 2, D1 from 6
                    // to 3 and S1 from 20 to 19, next to the code in item 1. Left as they were,
                    // the band holding the code would have no phase and the band holding the phase
                    // no code.
                    if (item == 5 && (headerItems & (1u << 5))) item = 2;
                    if (item == 6 && (headerItems & (1u << 6))) item = 3;
                    if (item == 20) item = 19;
                }
    }

    // Returns a place and not a reference, because adding another slot may move the vector's
    // contents.
    int AddSlot(Epoch& e, SatNumber sat) {
        Slot& s = e.Slots.emplace_back();
        s.Sat = sat;
        s.System = gnss::models::SatNumberToSystem(sat);
        return static_cast<int>(e.Slots.size()) - 1;
    }

    // The channel a GLONASS satellite's phases are held with: its
    // navigation's, else the file's header's, fixed at its first phase.
    int PhaseChannel(const Slot& s) {
        if (gnss::SatSystemOf(s.System) != gnss::SatSystem::Glonass) return s.GlonassK;
        int8_t& fixed = phaseChannels_[s.Sat];
        // Fixed once per satellite for the whole file: if a later navigation record changed the
        // channel, the phase in metres would jump although the signal did not. Convert does the
        // step to the channel then known.
        if (fixed == -128) {
            int k = store_.GlonassFrequency(s.Sat);
            if (k < -7 || k > 24) k = s.GlonassK;
            if (k >= -7 && k <= 24) fixed = static_cast<int8_t>(k);
        }
        return fixed;
    }

    void Store(Slot& s, int item, const gnss::files::RinexObsValue& in) {
        // RINEX writes a missing observation as blank or 0, so values this close to 0 are taken as
        // absent; the negated comparison also rejects NaN.
        if (in.Is != gnss::files::RinexObsValue::Number || !(std::fabs(in.Value) > 0.001) || std::isnan(in.Value)) return;
        if (item >= 1 && item <= 18) {
            double v = in.Value;
            if (gnss::models::ItemKind(item) == 2) {
                // Has to come before Wavelength, which reads PhaseK to find the carrier.
                s.PhaseK = PhaseChannel(s);
                const double lambda = Wavelength(s, item);
                // A phase without a known carrier cannot be put in metres and is left out, with
                // its strength digit.
                if (lambda == 0) return;
                v *= lambda;
                Item& code = s.At(gnss::models::ObsSlotIndex(gnss::models::ItemBand(item), 1));
                // The strength digit stands in for a missing signal-to-noise at 6 dB-Hz a step, so
                // 7 gives 42. A measured value wins in either order: one already there is not
                // replaced, and one that comes later overwrites this.
                if (code.quality == 0 && in.Ssi != 0) code.quality = static_cast<uint8_t>(std::min(in.Ssi * 6, 255));
            }
            s.At(item).value = v;
            s.Present |= 1u << item;
            epochItems_ |= 1u << item;
        } else if (item >= 19 && item <= 24) {
            // The items 19..24 are the signal-to-noise of bands 1..6 and are kept with the band's
            // code item. They set no bit in Present, so a signal-to-noise alone does not make an
            // observation.
            const int band = item - 18;
            const auto q = static_cast<uint8_t>(std::clamp(std::nearbyint(in.Value), 0.0, 255.0));
            s.At(gnss::models::ObsSlotIndex(band, 1)).quality = q;
            if (versionCode_ < 4 && band == 2) s.At(1).quality = q;
            epochItems_ |= 1u << item;
        }
    }

    void Fill2(Epoch& e, int index, const gnss::files::RinexSatRecord& record) {
        Slot& s = e.Slots[static_cast<size_t>(index)];
        const int system = s.System;
        for (size_t k = 0; k < codes2_.size(); ++k) {
            const int item = system >= 0 && system < 9 && s.Sat > 0 ? items2_[system][codes2_[k]] : 0;
            // A record may hold fewer values than the header has codes; those missing are absent.
            if (item > 0 && k < record.Values.size()) Store(s, item, record.Values[k]);
        }
        // Handles a header that promises item 4 while the epoch has brought none so far: with
        // items 1 and 5 seen, the phase moves from item 5 (Items[4]) to item 2 (Items[1]), beside
        // the code. The epoch's bits change along with the slot's, and they count the satellites
        // before this one too.
        if (versionCode_ <= 3 && (epochItems_ & 2u) && (epochItems_ & (1u << 5)) && !(epochItems_ & (1u << 4)) && s.Has(5)) {
            s.Items[1] = s.Items[4];
            s.Present = (s.Present & ~(1u << 5)) | (1u << 2);
            epochItems_ = (epochItems_ & ~(1u << 5)) | (1u << 2);
        }
    }

    bool Fill3(Epoch& e, const gnss::files::RinexSatRecord& record) {
        const std::string_view id = record.Id;
        const int system = gnss::models::SystemLetterToIndex(id.substr(0, 1), false);
        const int prn = gnss::files::RinexSatelliteNumber(id);
        // Only an unreadable satellite number gives up the epoch. A satellite of another system,
        // or of one without codes in the header, is passed over with true further down.
        if (prn < 0) return false;
        const auto& codes = codes3_[static_cast<size_t>(std::max(system, 0))];
        const SatNumber sat = system >= 1 && system <= 8 ? gnss::models::MakeSatNumber(prn, system) : 0;
        if (system < 1 || system > 8 || codes.empty() || sat == 0) return true;
        Slot& s = e.Slots[static_cast<size_t>(AddSlot(e, sat))];
        s.System = system;
        // Without a channel in the header GlonassK stays 0, which on its own cannot be told from
        // channel 0; Convert therefore asks HeaderChannel, where -128 means none.
        if (const int8_t k = channels_[sat]; gnss::SatSystemOf(system) == gnss::SatSystem::Glonass && k != -128) s.GlonassK = k;
        // one tracking attribute a band: the best that carries a code or
        // phase, else the best with anything
        constexpr int kNone = 1 << 20;
        // Indexed by band, 1 to 6, with entry 0 unused. A lower rank is better, and kNone stands
        // above the ranks in use. It takes two passes because the best attribute is known only
        // after all values have been looked at.
        std::array<int, 7> withRange, withAny;
        withRange.fill(kNone);
        withAny.fill(kNone);
        for (size_t k = 0; k < codes.size() && k < record.Values.size(); ++k) {
            const auto& c = codes[k];
            const auto& v = record.Values[k];
            if (c.item <= 0 || v.Is != gnss::files::RinexObsValue::Number || !(std::fabs(v.Value) > 0.001)) continue;
            const auto band = static_cast<size_t>(c.band);
            // If rank 1 of a band carries just a signal-to-noise and rank 2 a code and a phase,
            // withAny becomes 1 and withRange 2. The second pass then stores rank 2 and leaves out
            // the signal-to-noise of rank 1, so a band does not mix two trackings.
            withAny[band] = std::min(withAny[band], c.rank);
            if (gnss::models::ItemKind(c.item) == 1 || gnss::models::ItemKind(c.item) == 2)
                withRange[band] = std::min(withRange[band], c.rank);
        }
        for (size_t k = 0; k < codes.size() && k < record.Values.size(); ++k) {
            const auto& c = codes[k];
            const auto& v = record.Values[k];
            if (c.item <= 0 || v.Is != gnss::files::RinexObsValue::Number || !(std::fabs(v.Value) > 0.001)) continue;
            const auto band = static_cast<size_t>(c.band);
            if (c.rank == (withRange[band] != kNone ? withRange[band] : withAny[band])) Store(s, c.item, v);
        }
        return true;
    }

    // The slots of the systems kept, each satellite once; a satellite whose
    // every range repeats another's of the epoch is a copy, not a signal.
    static void Keep(Epoch& e) {
        // Indices of the systems passed on to the computation; slots of the others are dropped
        // here even though they were filled.
        static const int systems[] = {1, 2, 3, 4, 7, 8};
        std::vector<std::vector<double>> ranges(e.Slots.size());
        for (size_t i = 0; i < e.Slots.size(); ++i) {
            // Goes through the set bits from the lowest: countr_zero gives the item number, and
            // bits & (bits - 1) clears that bit. From 10010 in binary come the items 1 and 4.
            for (uint32_t bits = e.Slots[i].Present & kRangeItems; bits != 0; bits &= bits - 1)
                if (const double v = e.Slots[i].Items[static_cast<size_t>(std::countr_zero(bits) - 1)].value; v != 0)
                    ranges[i].push_back(v);
            // Sorted, so that two satellites with the same values are found alike even if the
            // values lie under different items.
            std::sort(ranges[i].begin(), ranges[i].end());
        }
        std::vector<uint8_t> keep(e.Slots.size(), 0);
        std::bitset<256> seen;
        for (size_t i = 0; i < e.Slots.size(); ++i) {
            const Slot& s = e.Slots[i];
            if (s.Sat == 0 || std::find(std::begin(systems), std::end(systems), s.System) == std::end(systems) ||
                seen.test(s.Sat))
                continue;
            bool copy = false;
            // A single equal range is not enough to call a satellite a copy. Only slots already
            // kept are compared, so the first of two equal ones stays.
            if (ranges[i].size() >= 2)
                for (size_t j = 0; j < i && !copy; ++j) copy = keep[j] && ranges[j] == ranges[i];
            if (copy) continue;
            seen.set(s.Sat);
            keep[i] = 1;
        }
        std::vector<Slot> kept;
        for (size_t i = 0; i < e.Slots.size(); ++i)
            if (keep[i]) kept.push_back(e.Slots[i]);
        e.Slots = std::move(kept);
    }

    // An epoch off the interval grid moves onto it by each satellite's
    // Doppler; one without a Doppler in every satellite stays where it is.
    void Align(Epoch& e) {
        const GpsTime t = e.Time;
        if (any_ && t > lastMeasured_) {
            constexpr GpsTime kStep = 100;  // 10 ms
            // Rounded to 10 ms to take out the wander of the receiver's clock: 300040 ticks become
            // 300000, or 30 s. The smallest spacing seen is kept, since gaps in the data only make
            // it longer.
            const GpsTime spacing = (t - lastMeasured_ + kStep / 2) / kStep * kStep;
            if (spacing > 0 && (learnt_ == 0 || spacing < learnt_)) learnt_ = spacing;
        }
        // The header's interval goes first, then the one learnt; with neither, as at the first
        // epoch, 1 s is assumed.
        const double interval = interval_ > 0 ? interval_ : learnt_ > 0 ? static_cast<double>(learnt_) / kTicksPerSecond : 1.0;
        GpsTime target;
        if (interval < 0.99) {
            const GpsTime day = gnss::models::GpsTimeDayStart(t);
            // Below a second the grid counts from the start of the day. With 0.2 s, a time 12037
            // ticks into the day gives 6.0185 steps, so n is 6 and the target 12000 ticks.
            const double n = std::nearbyint(static_cast<double>(t - day) / interval / kTicksPerSecond);
            target = static_cast<GpsTime>(std::nearbyint(n * interval * kTicksPerSecond + static_cast<double>(day)));
        } else if (any_ && t - lastPlaced_ <= 7000) {
            // 7000 ticks are 0.7 s. So soon after the last epoch the time is left alone, as
            // rounding could put two epochs on one second: 10.0 s and 10.4 s would both become 10.
            target = t;
        } else {
            // The nearest full second, whatever the interval: 12.0034 s goes to 12 s also in a
            // file of 30 s.
            target = static_cast<GpsTime>(std::nearbyint(static_cast<double>(t) / kTicksPerSecond)) * kTicksPerSecond;
        }
        if (target != t) {
            const double dt = static_cast<double>(target - t) / kTicksPerSecond;
            std::vector<double> rates(e.Slots.size());
            bool all = true;
            for (size_t i = 0; i < e.Slots.size() && all; ++i) {
                const Slot& s = e.Slots[i];
                bool found = false;
                // The first band with both a Doppler and a known carrier gives the rate, which
                // then serves all codes and phases of the satellite.
                for (int band = 1; band <= 6 && !found; ++band) {
                    const int doppler = gnss::models::ObsSlotIndex(band, 3);
                    if (!s.Has(doppler)) continue;
                    const double lambda = Wavelength(s, gnss::models::ObsSlotIndex(band, 2));
                    if (!(lambda > 0) || !std::isfinite(lambda)) continue;
                    // The range grows where the Doppler is negative. With a wavelength of 0.19 m,
                    // 1000 Hz is -190 m/s, and a move by -0.0034 s adds 0.646 m.
                    rates[i] = -lambda * s.Items[static_cast<size_t>(doppler - 1)].value;
                    found = true;
                }
                all = found;
            }
            // All or nothing: the epoch has one time, so satellites moved and not moved could not
            // stand together in it. Dopplers keep their values.
            if (all) {
                for (size_t i = 0; i < e.Slots.size(); ++i)
                    for (int item = 1; item <= 18; ++item)
                        if (e.Slots[i].Has(item) && gnss::models::ItemKind(item) != 3) e.Slots[i].At(item).value += rates[i] * dt;
                e.Time = target;
            }
        }
        // The spacing is learnt from the times as written, while the 0.7 s test looks at the time
        // after the move, so both are kept.
        lastMeasured_ = t;
        lastPlaced_ = e.Time;
        any_ = true;
    }

    // Belongs to the EpochInput, which must outlive this object.
    const gnss::models::BroadcastEphemerides& store_;
    int versionCode_ = 0;
    bool layout2_ = true;
    bool updated_ = false;
    GpsTime tagOffset_ = 0;
    std::vector<int> codes2_;
    // The item for each system and code index, worked out once per header so that Fill2 just looks
    // it up; 0 or less means the value is not used.
    std::array<std::array<int, 43>, 9> items2_{};
    std::array<std::vector<gnss::files::Rinex3Signal>, 9> codes3_;
    std::array<int8_t, 256> channels_ = [] {
        std::array<int8_t, 256> a;
        a.fill(-128);
        return a;
    }();
    // Copies channels_ while that is still all -128, before the constructor's body fills it. It
    // must stay declared after channels_, as members are initialised in this order.
    std::array<int8_t, 256> phaseChannels_ = channels_;
    uint32_t epochItems_ = 0;
    std::set<GpsTime> times_;
    double interval_ = 0;
    GpsTime learnt_ = 0, lastMeasured_ = 0, lastPlaced_ = 0;
    bool any_ = false;
};

// --- into the computation ----------------------------------------------------------

// The broadcast orbits around the observations, the receiver's approximate
// position, and an epoch's slots as the computation's input with the
// orbits' elevations.
class EpochInput {
public:
    // The records are kept by reference, so they have to outlive this object; the orbits are
    // loaded only with LoadAround.
    EpochInput(const NavigationRecords& navigation, const QualitySettings& settings)
        : navigation_(navigation), orbits_(settings.ElevationMask) {}

    void LoadAround(GpsTime first, GpsTime last) {
        navigation_.Load(store_, first - kOrbitMargin, last + kOrbitMargin);
        // The end without the margin: RinexQuality loads anew once an epoch passes it, while the
        // orbits still reach beyond.
        windowEnd_ = last;
    }
    void SetReceiver(double x, double y, double z) { orbits_.SetReceiver(x, y, z); }
    bool HasNavigation() const { return store_.RecordCount() > 0; }
    // Elevations need both the orbits and a receiver position, so either one alone counts as not
    // known.
    bool Known() const { return HasNavigation() && orbits_.HaveReceiver(); }
    const gnss::models::BroadcastEphemerides& Store() const { return store_; }
    GpsTime WindowEnd() const { return windowEnd_; }
    // Gives the file header's channel of a satellite, -128 for none. Streams set no such function,
    // and Convert then goes by the navigation alone.
    void SetFileChannels(std::function<int(SatNumber)> channel) { fileChannel_ = std::move(channel); }

    void Convert(const Epoch& epoch, QualityEpoch& q) {
        q.Time = epoch.Time;
        q.Satellites.clear();
        // The store is set to the epoch's time, and the orbits are worked out for it, before the
        // loop asks for elevations and ephemerides.
        if (HasNavigation()) store_.SelectTime(q.Time);
        orbits_.At(store_, q.Time, q);
        for (const Slot& s : epoch.Slots) {
            QualitySatellite sat;
            sat.Sat = s.Sat;
            sat.System = static_cast<uint8_t>(s.System);
            sat.Elevation = orbits_.Elevation(sat.Sat);
            // a GLONASS carrier is known from the satellite's frequency
            // channel, which the navigation gives, else the file's header
            const int held = s.PhaseK == -128 ? s.GlonassK : s.PhaseK;
            int k = held;
            bool carrierKnown = true;
            if (gnss::SatSystemOf(s.System) == gnss::SatSystem::Glonass) {
                const gnss::models::EphemData* e = HasNavigation() ? store_.EphemDataOf(sat.Sat) : nullptr;
                const int given = fileChannel_ ? fileChannel_(s.Sat) : -128;
                // With neither source the frequencies become 0, so the satellite keeps its codes
                // but passes on no phase and no Doppler. The note about it stays set for the rest
                // of the file.
                carrierKnown = e != nullptr || given != -128;
                if (e)
                    k = e->freqNum;
                else if (given != -128)
                    k = given;
                if (!carrierKnown) glonassUnknown_ = true;
            }
            for (int b = 1; b <= 6; ++b) {
                QualitySignal& g = sat.Bands[static_cast<size_t>(b)];
                const int code = gnss::models::ObsSlotIndex(b, 1), phase = gnss::models::ObsSlotIndex(b, 2);
                g.Frequency = carrierKnown ? gnss::models::CarrierFrequency(s.System, phase, k) : 0;
                if (s.Has(code)) {
                    g.Code = s.Items[static_cast<size_t>(code - 1)].value;
                    const int snr = s.Items[static_cast<size_t>(code - 1)].quality;
                    // Values outside 1..99 are not passed on and leave Snr as it was made.
                    if (snr >= 1 && snr <= 99) g.Snr = snr;
                }
                if (s.Has(phase) && g.Frequency > 0) {
                    g.Phase = s.Items[static_cast<size_t>(phase - 1)].value;
                    // held in metres of another channel's carrier: rescaled to this one's
                    if (k != held) {
                        // The metres are cycles * c / f of the held channel, so multiplying by
                        // that f over the new one gives cycles * c / f of the new channel, without
                        // going back to the cycles. The Doppler is in Hz and needs no such step.
                        const double f = gnss::models::CarrierFrequency(s.System, phase, held);
                        if (f > 0) g.Phase *= f / g.Frequency;
                    }
                }
                if (const int doppler = gnss::models::ObsSlotIndex(b, 3); s.Has(doppler) && g.Frequency > 0)
                    g.Doppler = s.Items[static_cast<size_t>(doppler - 1)].value;
            }
            q.Satellites.push_back(sat);
        }
    }

    void AddNotes(QualityResult& r) const { AddOrbitNotes(r, HasNavigation(), orbits_.HaveReceiver(), glonassUnknown_); }

private:
    const NavigationRecords& navigation_;
    gnss::models::BroadcastEphemerides store_;
    QualityOrbits orbits_;
    bool glonassUnknown_ = false;
    GpsTime windowEnd_ = 0;
    std::function<int(SatNumber)> fileChannel_;
};

QualityResult RinexQuality(const std::string& path, const Recognition& kind, const NavigationRecords& navigation,
                           const QualitySettings& settings, const QualityFileOptions& options, unpack::Budget& budget) {
    unpack::Held held(&budget);
    const std::string name = fs::path(path).filename().string();
    Lines lines = RinexLines(path, kind, held);
    gnss::files::RinexObsReader reader([&lines](std::string_view& l) { return lines.Next(l); });
    gnss::files::RinexObsHeader header;
    std::string error;
    if (!reader.ReadHeader(header, error)) throw FileError(error);
    EpochInput input(navigation, settings);
    // Takes the reference to a store that LoadAround fills later, so the input has to exist before
    // the slots.
    ObservationSlots slots(reader.Header(), input.Store());
    input.SetFileChannels([&slots](SatNumber sat) { return slots.HeaderChannel(sat); });
    TQVX_DataQuality quality(settings);
    QualityEpoch q;
    Epoch epoch;
    bool started = false;
    gnss::files::RinexObsEpoch record;
    for (;;) {
        error.clear();
        const auto result = reader.Next(record, error);
        if (result == gnss::files::RinexObsReader::Result::End) break;
        // A record with an error is passed over and the reading goes on with the next.
        if (result == gnss::files::RinexObsReader::Result::Error) continue;
        const bool taken = slots.Take(record, epoch);
        // Asked even where the record gave no epoch, since an event of new types is such a record;
        // after the continue below, the next epoch would be read with the old types.
        if (slots.Updated()) slots.TakeTypes(reader.Header());
        if (!taken) continue;
        if (!started || epoch.Time > input.WindowEnd()) {
            // a day at a time: the file's length is not known before its end
            input.LoadAround(epoch.Time, epoch.Time + gnss::models::kTicksPerDay);
            // The receiver's place is set once, from the header as it was at the start, and stays
            // when the orbits are loaded for another day.
            if (!started) input.SetReceiver(header.ApproxX, header.ApproxY, header.ApproxZ);
            // Told again after each loading, because a later day may have no orbits.
            quality.SetOrbitsKnown(input.Known());
            started = true;
        }
        input.Convert(epoch, q);
        if (options.EpochTap) options.EpochTap(q);
        quality.Add(q);
    }
    // Also the end for a file that has epochs of which none was kept.
    if (!started) throw FileError("No observations in " + name);
    QualityResult r = quality.Finish();
    r.Name = name;
    input.AddNotes(r);
    return r;
}

// --- u-blox logs and RTCM 3 streams -------------------------------------------------

// A signal of a stream into its slot: the band's code, phase (metres) and
// Doppler (Hz) items, its signal-to-noise, where the band is not yet held
// by a better-ranked tracking attribute.
void PutSignal(Slot& s, std::array<int, 7>& ranks, int system, std::string_view signal, double code, double phase, double doppler,
               double cno) {
    // A signal is a band digit and an attribute letter, such as 1C. With C in front it is the
    // RINEX 3 code C1C, from which the band and the rank are read.
    if (signal.size() != 2) return;
    const std::string c = "C" + std::string(signal);
    const gnss::files::Rinex3Signal got = gnss::files::Rinex3ReadSignal(gnss::files::kRinexVersionCodes, system, c);
    if (got.item <= 0 || got.band < 1 || got.band > 6) return;
    const auto band = static_cast<size_t>(got.band);
    // An equal rank does not replace what is there, so the first of two stays. Callers start the
    // ranks at 1 << 20, which lets the first signal of a band in.
    if (ranks[band] <= got.rank) return;
    ranks[band] = got.rank;
    const int item = gnss::models::ObsSlotIndex(got.band, 1);
    // The code, phase and Doppler of the worse tracking are cleared together; if the better one
    // lacks a phase, the old phase must not stay beside the new code.
    for (int k = 0; k < 3; ++k) s.Present &= ~(1u << (item + k));
    s.At(item).quality = 0;
    const auto put = [&](int at, double v) {
        // Callers pass NAN for what they do not have, such as the Doppler; it is left absent here,
        // as is a 0.
        if (!std::isfinite(v) || std::fabs(v) <= 0.001) return;
        s.At(at).value = v;
        s.Present |= 1u << at;
    };
    put(item, code);
    put(item + 1, phase);
    put(item + 2, doppler);
    if (std::isfinite(cno) && cno > 0) s.At(item).quality = static_cast<uint8_t>(std::clamp(std::nearbyint(cno), 0.0, 255.0));
}

// A receiver position from an epoch's codes and the broadcast orbits of
// its GPS, Galileo and BeiDou satellites: least squares of position and
// clock, no atmosphere (metres to tens of metres, far within what the
// elevations need); false with fewer than five satellites or no convergence.
bool CodePosition(const Epoch& e, gnss::models::BroadcastEphemerides& store, double& x, double& y, double& z) {
    store.SelectTime(e.Time);
    const double tow = static_cast<double>(gnss::models::GpsTimeOfWeek(e.Time)) / kTicksPerSecond;
    struct Row {
        double X, Y, Z, Range;
    };
    std::vector<Row> rows;
    for (const Slot& s : e.Slots) {
        if (!gnss::models::IsKeplerian(s.System)) continue;
        const gnss::models::EphemData* eph = store.EphemDataOf(s.Sat);
        if (!eph) continue;
        double range = 0;
        // The first band with a code is used, whichever it is: differences between bands are small
        // against the accuracy wanted.
        for (int b = 1; b <= 6 && range == 0; ++b)
            if (const int code = gnss::models::ObsSlotIndex(b, 1); s.Has(code))
                range = s.Items[static_cast<size_t>(code - 1)].value;
        // Between 15000 and 50000 km, which covers medium and geostationary orbits and leaves out
        // ranges that cannot be real.
        if (!(range > 1.5e7 && range < 5e7)) continue;
        gnss::models::SatPosition p;
        // The position is wanted for the time of sending: a range of 24000 km means 0.08 s before
        // the reception.
        gnss::models::EphemSatPosition(*eph, p, tow - range / gnss::kSpeedOfLight);
        if (!std::isfinite(p.X)) continue;
        // The satellite's clock error is taken out of the range, so what remains is the distance
        // plus the receiver's clock.
        rows.push_back({p.X, p.Y, p.Z, range + (p.Clock + p.Relativity) * gnss::kSpeedOfLight});
    }
    // Four unknowns are solved for, so five rows leave one to spare.
    if (rows.size() < 5) return false;
    // X, Y and Z and the receiver's clock, all in metres. The start is the Earth's centre, so no
    // approximate position is needed.
    std::array<double, 4> u{0, 0, 0, 0};
    for (int iteration = 0; iteration < 10; ++iteration) {
        // The normal equations: four columns of the matrix and, in column 4, the right-hand side.
        // They are built anew in each round, because the directions change with the position.
        std::array<std::array<double, 5>, 4> n{};
        for (const Row& r : rows) {
            // the satellite turned with the Earth over the signal's travel
            const double travel = r.Range / gnss::kSpeedOfLight, turn = gnss::models::kOmegaE * travel;
            // In 0.08 s the Earth turns by about 5.8e-6 rad, which is some 150 m at a GPS orbit's
            // radius.
            const double sx = r.X * std::cos(turn) + r.Y * std::sin(turn), sy = r.Y * std::cos(turn) - r.X * std::sin(turn);
            const double dx = u[0] - sx, dy = u[1] - sy, dz = u[2] - r.Z;
            const double rho = std::sqrt(dx * dx + dy * dy + dz * dz);
            const std::array<double, 4> a{dx / rho, dy / rho, dz / rho, 1.0};
            const double w = r.Range - rho - u[3];
            for (int i = 0; i < 4; ++i) {
                for (int j = 0; j < 4; ++j) n[i][j] += a[i] * a[j];
                n[i][4] += a[i] * w;
            }
        }
        for (int i = 0; i < 4; ++i) {
            int pivot = i;
            // The largest entry of the column is brought to the diagonal to keep the division
            // stable. If even that is near 0, the satellites' geometry does not fix the position.
            for (int k = i + 1; k < 4; ++k)
                if (std::fabs(n[k][i]) > std::fabs(n[pivot][i])) pivot = k;
            std::swap(n[i], n[pivot]);
            if (std::fabs(n[i][i]) < 1e-12) return false;
            // The column is cleared in the rows above as well as below, so afterwards each unknown
            // is its right-hand side over its diagonal, with no substitution back.
            for (int k = 0; k < 4; ++k) {
                if (k == i) continue;
                const double f = n[k][i] / n[i][i];
                for (int j = i; j < 5; ++j) n[k][j] -= f * n[i][j];
            }
        }
        double step = 0;
        for (int i = 0; i < 4; ++i) {
            const double d = n[i][4] / n[i][i];
            u[static_cast<size_t>(i)] += d;
            // Only the three coordinates count for the convergence, not the clock. The sum is in
            // square metres, so 1e-4 below means a step of less than 1 cm.
            if (i < 3) step += d * d;
        }
        if (step < 1e-4) {
            x = u[0], y = u[1], z = u[2];
            // A solution less than 6000 km from the Earth's centre is no place for a receiver and
            // is refused. x, y and z are written all the same, so they count only where true is
            // returned.
            return std::sqrt(x * x + y * y + z * z) > 6.0e6;
        }
    }
    return false;
}

// The epochs, ephemerides and station position of a log or stream, read whole.
struct StreamContent {
    // In the order of the stream, not yet by time; StreamQuality sorts them. X, Y and Z mean
    // something only with HasStation.
    std::vector<Epoch> Epochs;
    std::vector<gnss::models::EphemData> Ephemerides;
    bool HasStation = false;
    double X = 0, Y = 0, Z = 0;
};

// A u-blox epoch's satellites in slots, each band as the import keeps it.
Epoch UbxSlots(const qvx::ubx::Epoch& u) {
    Epoch e;
    e.Time = u.Time;
    for (const qvx::ubx::SlotSatellite& sat : qvx::ubx::SlotSatellites(u)) {
        Slot s;
        s.Sat = static_cast<SatNumber>(sat.Satellite);
        s.System = sat.System;
        s.GlonassK = static_cast<int8_t>(sat.GlonassK);
        // The same channel as GlonassK, set before Wavelength is called, so that Convert knows
        // which carrier the metres come from.
        s.PhaseK = sat.GlonassK;
        for (int b = 1; b <= 6; ++b) {
            const qvx::ubx::SlotBand& band = sat.Bands[static_cast<size_t>(b - 1)];
            const int item = gnss::models::ObsSlotIndex(b, 1);
            // A 0 in the band means not measured, for the phase and the Doppler below as well.
            if (band.Code != 0) s.At(item).value = band.Code, s.Present |= 1u << item;
            if (band.Phase != 0) {
                const double lambda = Wavelength(s, item + 1);
                if (lambda > 0) s.At(item + 1).value = band.Phase * lambda, s.Present |= 1u << (item + 1);
            }
            if (band.Doppler != 0) s.At(item + 2).value = band.Doppler, s.Present |= 1u << (item + 2);
            if (band.Cno > 0) s.At(item).quality = static_cast<uint8_t>(std::clamp(std::nearbyint(band.Cno), 0.0, 255.0));
        }
        // A satellite with just a signal-to-noise has no bit in Present and is left out.
        if (s.Present != 0 && s.Sat != 0) e.Slots.push_back(s);
    }
    return e;
}

// An MSM epoch's signals in slots: a band's best tracking attribute, its
// Doppler from the phase-range rate by the band's carrier.
Epoch MsmSlots(const qvx::rtcm::MsmEpoch& m) {
    Epoch e;
    e.Time = m.Time;
    // An epoch lists signals, not satellites, so those of one satellite are gathered here along
    // with the rank each of its bands holds. The slots come out in satellite order.
    std::map<SatNumber, std::pair<Slot, std::array<int, 7>>> sats;
    for (const qvx::rtcm::MsmObservation& o : m.Observations) {
        // Such a range is known only up to whole milliseconds, about 300 km each, and is no full
        // range.
        if (o.ModuloMs) continue;
        const int system = gnss::Index(o.System);
        const SatNumber sat = gnss::models::MakeSatNumber(o.Satellite, system);
        if (sat == 0) continue;
        auto [it, added] = sats.try_emplace(sat);
        Slot& s = it->second.first;
        std::array<int, 7>& ranks = it->second.second;
        if (added) {
            s.Sat = sat;
            s.System = system;
            ranks.fill(1 << 20);
        }
        if (o.GlonassChannel != -128) s.GlonassK = static_cast<int8_t>(o.GlonassChannel), s.PhaseK = o.GlonassChannel;
        PutSignal(s, ranks, system, o.Signal, o.Code, o.Phase, NAN, o.Cnr);
        const gnss::files::Rinex3Signal got =
            gnss::files::Rinex3ReadSignal(gnss::files::kRinexVersionCodes, system, "C" + o.Signal);
        // Looked at after PutSignal: the ranks agree only if this signal holds its band. A signal
        // that lost to a better one must not write its Doppler beside the other's code.
        if (got.item > 0 && std::isfinite(o.Rate) && o.Rate != 0 && ranks[static_cast<size_t>(got.band)] == got.rank) {
            const double lambda = Wavelength(s, got.item + 1);
            // The reverse of the rate in Align: 190 m/s on a carrier of 0.19 m is -1000 Hz.
            if (lambda > 0) s.At(got.item + 2).value = -o.Rate / lambda, s.Present |= 1u << (got.item + 2);
        }
    }
    for (auto& [sat, held] : sats)
        if (held.first.Present != 0) e.Slots.push_back(held.first);
    return e;
}

// A legacy epoch's GPS and GLONASS satellites in slots: L1 and L2 under the
// signal their code indicator names.
Epoch LegacySlots(const qvx::rtcm::LegacyEpoch& l) {
    Epoch e;
    e.Time = l.Time;
    for (const qvx::RtcmObsBlock* block : {&l.Gps, &l.Glonass}) {
        const bool glonass = block == &l.Glonass;
        // No more than 32 records are read, whatever the count says.
        for (int i = 0; i < block->Count && i < 32; ++i) {
            const qvx::RtcmSatRecord& r = block->Sats[static_cast<size_t>(i)];
            const auto [system, number] = qvx::rtcm::LegacySatellite(r.Id, glonass);
            const SatNumber sat = gnss::models::MakeSatNumber(number, system);
            if (sat == 0) continue;
            Slot s;
            s.Sat = sat;
            s.System = system;
            // The message gives the channel raised by 7, so 0 means channel -7 and 7 means channel
            // 0.
            if (glonass) s.GlonassK = static_cast<int8_t>(r.Frequency - 7), s.PhaseK = r.Frequency - 7;
            std::array<int, 7> ranks;
            ranks.fill(1 << 20);
            // CNR in counts of 0.25 dB-Hz
            if (r.L1Pseudorange != 0 && std::isfinite(r.L1Pseudorange))
                PutSignal(s, ranks, system, r.L1Code ? (glonass ? "1P" : "1W") : "1C", r.L1Pseudorange, r.L1Phase, NAN,
                          r.L1Cnr * 0.25);
            // A pseudorange of 0 means no signal on the band, and its phase is then left out too.
            // A count of 160 is 40 dB-Hz.
            if (r.L2Pseudorange != 0 && std::isfinite(r.L2Pseudorange))
                PutSignal(s, ranks, system, r.L2Code ? (glonass ? "2P" : "2W") : (glonass ? "2C" : "2X"), r.L2Pseudorange,
                          r.L2Phase, NAN, r.L2Cnr * 0.25);
            if (s.Present != 0) e.Slots.push_back(s);
        }
    }
    return e;
}

StreamContent ReadStream(const std::string& path, bool ubxLog) {
    StreamContent c;
    // Read as plain bytes with no unpacking, since QualityOfFiles admits only unpacked logs and
    // streams. data points into bytes, which must therefore stay until the reader is finished.
    const std::string bytes = ReadWhole(path, unpack::Packing::None, kMaxText);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    std::set<GpsTime> times;
    // a time given twice: the first is kept
    const auto take = [&](Epoch&& e) {
        // The time is entered only for an epoch that has slots, so an empty one does not block a
        // later one of the same time.
        if (!e.Slots.empty() && times.insert(e.Time).second) c.Epochs.push_back(std::move(e));
    };
    // the file's own time dates a stream that carries no date
    const GpsTime fileTime = qvx::rtcm::FileWriteTime(path);
    if (ubxLog) {
        qvx::ubx::UbxStreamReader reader(fileTime);
        // The handlers are set before Feed, during which the reader calls them; they write into c
        // and times, which outlive the reader.
        reader.OnEphemeris = [&](const gnss::models::EphemData& e) { c.Ephemerides.push_back(e); };
        reader.OnEpoch = [&](const qvx::ubx::Epoch& u) { take(UbxSlots(u)); };
        reader.Feed(data, bytes.size());
        reader.Finish();
        return c;
    }
    qvx::rtcm::RtcmStreamReader reader(qvx::rtcm::DateRecordedFile(path, fileTime).Reference);
    reader.OnMsmEpoch = [&](qvx::rtcm::MsmEpoch&& m) { take(MsmSlots(m)); };
    reader.OnLegacyEpoch = [&](qvx::rtcm::LegacyEpoch&& l) { take(LegacySlots(l)); };
    reader.OnAfterMessage = [&](int) {
        // After a message that was not decoded, the station and ephemeris are not looked at.
        if (!reader.Decoded()) return;
        const int m = reader.MessageNumber();
        const qvx::RtcmStationBlock& st = reader.Station;
        // Messages 1005 and 1006 carry the station's coordinates. The first place that is at least
        // near the Earth's surface is kept, so zeros from a station without a set position do not
        // count.
        if ((m == 1005 || m == 1006) && !c.HasStation && std::sqrt(st.X * st.X + st.Y * st.Y + st.Z * st.Z) > 6.0e6) {
            c.HasStation = true;
            c.X = st.X, c.Y = st.Y, c.Z = st.Z;
        }
        // An ephemeris pushed more than once does no harm, as NavigationRecords keeps one record
        // per time and satellite.
        if (reader.Ephemeris().Svprn != 0) c.Ephemerides.push_back(reader.Ephemeris());
    };
    reader.Feed(data, bytes.size());
    reader.Finish();
    return c;
}

QualityResult StreamQuality(const std::string& path, bool ubxLog, const NavigationRecords& given, const QualitySettings& settings,
                            const QualityFileOptions& options) {
    const std::string name = fs::path(path).filename().string();
    StreamContent c = ReadStream(path, ubxLog);
    if (c.Epochs.empty()) throw FileError("No observations in " + name);
    // The first and last epoch give the span to load orbits for, and the computation gets rising
    // times. The times are all different, so the order is fully settled.
    std::sort(c.Epochs.begin(), c.Epochs.end(), [](const Epoch& a, const Epoch& b) { return a.Time < b.Time; });
    // A copy, so that the ephemerides of this stream do not reach the other files of the run.
    NavigationRecords navigation = given;
    for (auto& e : c.Ephemerides) navigation.Add(e);
    EpochInput input(navigation, settings);
    input.LoadAround(c.Epochs.front().Time, c.Epochs.back().Time);
    if (c.HasStation)
        input.SetReceiver(c.X, c.Y, c.Z);
    else {
        // A store of its own, because CodePosition sets the store's time while EpochInput shows
        // its own only as const. The margin is the one of LoadAround.
        gnss::models::BroadcastEphemerides store;
        navigation.Load(store, c.Epochs.front().Time - kOrbitMargin, c.Epochs.back().Time + kOrbitMargin);
        double x = 0, y = 0, z = 0;
        // The first epoch that gives a position is enough. If none of the first 60 does, the
        // receiver stays unset and the orbits count as not known.
        for (size_t i = 0; i < c.Epochs.size() && i < 60; ++i)
            if (CodePosition(c.Epochs[i], store, x, y, z)) {
                input.SetReceiver(x, y, z);
                break;
            }
    }
    TQVX_DataQuality quality(settings);
    quality.SetOrbitsKnown(input.Known());
    QualityEpoch q;
    for (const Epoch& e : c.Epochs) {
        input.Convert(e, q);
        if (options.EpochTap) options.EpochTap(q);
        quality.Add(q);
    }
    QualityResult r = quality.Finish();
    r.Name = name;
    input.AddNotes(r);
    return r;
}

}  // namespace

std::vector<QualityResult> QualityOfFiles(const std::vector<std::string>& files, const QualitySettings& settings,
                                          const QualityFileOptions& options) {
    // each file by what it holds, not by its name
    std::vector<std::pair<std::string, Recognition>> navigation;
    std::vector<std::pair<size_t, Recognition>> observation;
    // One place per given file, so that results come back in the order of the files although
    // navigation is worked first. A navigation file leaves its place empty.
    std::vector<std::optional<QualityResult>> ordered(files.size());
    const auto refused = [](const std::string& f, const std::string& why) {
        QualityResult q;
        q.Name = fs::path(f).filename().string();
        q.Error = why;
        return q;
    };
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& f = files[i];
        if (const std::string why = outputcheck::NotRegularFile(f); !why.empty()) {
            ordered[i] = refused(f, why == "no such file" ? "File not found: " + f : f + ": " + why);
            continue;
        }
        Recognition r = Recognise(f);
        if (r.What == Kind::Navigation)
            navigation.emplace_back(f, r);
        else if (r.What == Kind::Observation || r.What == Kind::CompactObservation ||
                 ((r.What == Kind::Ubx || r.What == Kind::Rtcm3) && r.Packing == unpack::Packing::None))
            observation.emplace_back(i, r);
        else if (r.What == Kind::Unknown || r.What == Kind::Empty)
            ordered[i] = refused(f, r.Description);
        else
            ordered[i] = refused(f, r.Description +
                                        ": the quality check reads RINEX observation and navigation files, u-blox logs and "
                                        "RTCM 3 streams (a packed log or stream unpacked first)");
    }
    // the navigation file of the same name beside a RINEX 2 observation file
    for (const auto& [index, kind] : observation) {
        // For site0010.24o.gz the plain name is site0010.24o and the ending .24o: a dot, two
        // digits of the year and the letter o. Other endings have no neighbour to look for.
        const std::string plain = StripCompression(files[index]);
        const std::string ext = fs::path(plain).extension().string();
        if (ext.size() != 4 || std::tolower(static_cast<unsigned char>(ext.back())) != 'o') continue;
        // GPS (n) and GLONASS (g) navigation are looked for separately. The break leaves just the
        // loop over the packings, so each letter gives at most one file, the unpacked one first.
        for (char letter : {'n', 'g'})
            for (const std::string suffix : {"", ".gz", ".Z"}) {
                std::string nav = plain;
                // The letter follows the case of the observation file's own, so site0010.24O looks
                // for site0010.24N.
                nav.back() =
                    std::isupper(static_cast<unsigned char>(plain.back())) ? static_cast<char>(std::toupper(letter)) : letter;
                nav += suffix;
                std::error_code ec;
                if (fs::exists(nav, ec) &&
                    std::none_of(navigation.begin(), navigation.end(), [&](const auto& n) { return n.first == nav; })) {
                    navigation.emplace_back(nav, Recognise(nav));
                    break;
                }
            }
    }
    NavigationRecords records;
    std::vector<std::string> navigationErrors;
    // one unpacking budget for the run's packed files
    unpack::Budget budget;
    // A navigation file that fails does not end the run: its reason is kept and the next one is
    // read.
    for (const auto& [f, kind] : navigation) {
        try {
            records.Read(f, kind, budget);
        } catch (const std::exception& e) {
            navigationErrors.push_back(fs::path(f).filename().string() + ": " + e.what());
        }
    }
    for (const auto& [index, kind] : observation) {
        const std::string& f = files[index];
        try {
            if (kind.What == Kind::Ubx || kind.What == Kind::Rtcm3)
                ordered[index] = StreamQuality(f, kind.What == Kind::Ubx, records, settings, options);
            else
                ordered[index] = RinexQuality(f, kind, records, settings, options, budget);
            // Added to each result that was computed, since a missing orbit may show in any of
            // them; a refused file carries its own error alone.
            for (const auto& e : navigationErrors) ordered[index]->Notes.push_back("Navigation not read: " + e);
        } catch (const std::exception& e) {
            ordered[index] = refused(f, e.what());
        }
    }
    std::vector<QualityResult> results;
    // The empty places are those of navigation files, which therefore have no result of their own.
    for (auto& r : ordered)
        if (r) results.push_back(std::move(*r));
    return results;
}

}  // namespace gnss::quality
