/*
 * Imports a RINEX file into the project database. Import finds the kind of file and passes
 * navigation and meteo files to their own reader; observation files are handled here, header
 * first, then the epochs. One thread reads lines, one parses records and maps what it can, a
 * worker completes, positions and aligns epochs, another packs them, and the calling thread alone
 * writes. Epochs, log lines and database steps reach that thread through one ordered hand-off, so
 * the result keeps the order of the file. Header row and epochs share one transaction, so a file
 * that yields nothing can be taken back whole.
 */
#include "rawfiles/RinexReader.h"
#include "rawfiles/EpochAlignment.h"
#include "gnss/files/RinexObsItems.h"
#include "utils/Text.h"
#include "rawfiles/SignalCodes.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "gnss/TimeScales.h"
#include "gnss/SatelliteSlots.h"
#include "rawfiles/RinexNavReader.h"

#include "EpochHandOff.h"
#include "LinesAhead.h"
#include "RecordsAhead.h"
#include "FileTransaction.h"

#include "gnss/files/FileKind.h"
#include "gnss/files/RinexObs.h"
#include "gnss/files/TimeSystem.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <set>
#include <thread>
#include <utility>

namespace qvx {

// When set, antenna offsets in headers and events are stored as zero, and an offset line that
// cannot be read no longer stops the import.
bool IgnoreAntennaOffsets = false;

namespace rinex {
// An epoch record as the reading thread parsed it, with the state of the
// lines after it that the worker's log lines and progress quote.
struct ParsedRecord {
    gnss::files::RinexObsEpoch record;
    gnss::files::RinexObsReader::Result result = gnss::files::RinexObsReader::Result::End;
    std::string error;
    std::exception_ptr raised;  // reading the lines failed
    std::string epochLine;      // the record's first line
    std::string line;           // the last line read, its number and the file's position after it
    int64_t lineNumber = 0, position = 0;
    // mapped ahead by the parsing thread: its slots and epoch fields, and its log lines
    bool mapped = false, read = false, timeRead = false;
    std::vector<ObsSlotRecord> slotsMapped;
    gnss::models::GpsTime time = 0;
    double timeTag = 0, tagRemainder = 0;
    uint8_t flag = 0;
    gnss::models::ObsSet epochItems = 0;
    std::vector<std::string> logs;
};
}  // namespace rinex

namespace {

// Epoch records parsed ahead of the worker.
constexpr size_t kRecordsAhead = 64;

// Epochs read ahead of the writer: enough to ride out its slower steps,
// few enough to keep a file's memory small.
constexpr size_t kEpochsInFlight = 256;

// The program's messages for a header number gnss/files could not read in
// its columns: the line's text as a whole still read as a plain decimal (a
// blank as 0) passes, as it always did.
[[noreturn]] void RefuseFloat(const gnss::files::RinexHeaderItem& item) {
    throw EConvertError(FormatText("'%s' is not a valid floating point value", item.Text));
}

// Returns quietly when the text as a whole still read as a number, so the caller goes on with the
// value the header holds; otherwise it throws.
void RefuseNumber(const gnss::files::RinexHeaderItem& item) {
    if (item.Loose == gnss::files::RinexLooseNumber::NoNumber) RefuseFloat(item);
}

// Stricter than RefuseNumber: a text such as 2.5 passes there but is refused here, where a count
// is expected.
void RefuseInteger(const gnss::files::RinexHeaderItem& item) {
    RefuseNumber(item);
    if (item.Loose == gnss::files::RinexLooseNumber::Fraction)
        throw EConvertError(FormatText("'%s' is not a valid integer value", item.Text));
}

// An epoch's date, refused as the program always did where impossible.
gnss::models::GpsTime DateOf(const gnss::files::RinexTime& t) {
    // Hour 24 and seconds up to just below 61, which covers a leap second, are accepted. The test
    // of the seconds is written as a negated range so that NaN fails it too.
    if (t.Month < 1 || t.Month > 12 || t.Day < 1 || t.Day > 31 || t.Hour < 0 || t.Hour > 24 || t.Minute < 0 || t.Minute > 59 ||
        !(t.Second >= 0 && t.Second < 61))
        throw ExceptionQVX(GetStr(21));
    return EncodeGpsTime(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
}

// Bit n stands for item n and bit 0 is unused. The range test comes first, so that an item outside
// 1 to 18 answers false instead of shifting by a wrong count.
bool Present(const ObsSlotRecord& s, int item) { return item >= 1 && item <= 18 && (s.Present >> item) & 1u; }

// The Present bits of the code and phase items 1..18 (kinds 1 and 2: every
// third item from 3 on is a Doppler).
constexpr uint32_t kRangeItems = [] {
    // Items run in threes per signal: 1 and 2 go in, 3 stays out, 4 and 5 go in, 6 stays out, and
    // so on up to 18.
    uint32_t bits = 0;
    for (int item = 1; item <= 18; ++item)
        if ((item - 1) % 3 != 2) bits |= 1u << item;
    return bits;
}();

// What the project keeps of an observation: a number, the loss-of-lock
// digit's bits 0 to 2 and the signal-strength digit. Blank, "NaN",
// unreadable and near-zero values give nothing.
bool Kept(const gnss::files::RinexObsValue& in, ObsValue& out) {
    // The negated comparison also turns away NaN, which compares false with everything. On false
    // the output is left untouched, so callers must test the result before using it.
    if (in.Is != gnss::files::RinexObsValue::Number || !(std::fabs(in.Value) > 0.001)) return false;
    out.Value = in.Value;
    out.LossOfLock = static_cast<uint8_t>(in.Lli & 7);
    out.Strength = in.Ssi;
    return true;
}

// A comma goes in wherever the number of digits still to come is a multiple of three: 1234567
// becomes 1,234,567. Meant for counts of zero or more.
std::string Thousands(int64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace

TQVX_RinexReader::TQVX_RinexReader(const std::string& fileName, TXNV_Database* database, TXNV_Database* paramDatabase)
    : TQVX_TextFileReader(fileName, database) {
    // Must come before Init, which hands this pointer to the occupation and event objects it
    // creates.
    ParamDatabase = paramDatabase;
    Init();
}

TQVX_RinexReader::~TQVX_RinexReader() = default;

// Sets the defaults an import starts from. The occupation keeps a plain pointer to the event
// object; both belong to this reader. Without a database neither exists, so such a reader cannot
// import observations.
void TQVX_RinexReader::Init() {
    TQVX_TextFileReader::Init();
    interval_ = 1.0;
    ComputePositions = true;
    Alignment = true;
    if (Database) {
        occupation_ = std::make_unique<TQVX_Occupation>(Database, ParamDatabase);
        freeEvent_ = std::make_unique<TQVX_FreeEvent>(Database, ParamDatabase);
        occupation_->EventWriter = freeEvent_.get();
    }
}

void TQVX_RinexReader::Open(const std::string& fileName) {
    TQVX_TextFileReader::Open(fileName);
    epochsRead_ = epochsWritten_ = 0;
}

// Takes the line from the read-ahead thread while one is running, else straight from the file. The
// returned reference is to line_, which the next call overwrites.
const std::string& TQVX_RinexReader::NextLine() {
    if (ahead_)
        ahead_->Next(line_);
    else
        ReadLine(line_);
    return line_;
}

// These three follow the same choice as NextLine. With reading ahead, the file itself is already
// further on than the line last taken, so position, line number and end must be those of the line
// taken.
bool TQVX_RinexReader::Eof() const { return ahead_ ? ahead_->Eof() : TQVX_TextFileReader::Eof(); }
int64_t TQVX_RinexReader::LinePosition() const { return ahead_ ? ahead_->Position() : Position(); }
int64_t TQVX_RinexReader::LineNumber() const { return ahead_ ? ahead_->LinesRead() : LinesRead(); }

// Gives 1 for observations, 2 for navigation, 3 for type G and 4 for meteo. The number is the
// letter's place in kinds plus one, except for H and L, places 4 and 5, which return 2. The first
// line must be the version line. The file is rewound afterwards, because the real reading begins
// with that same line.
int TQVX_RinexReader::DetectFileType() {
    Seek(0, 0);
    ReadLine(line_);
    using Kind = gnss::files::RinexHeaderKind;
    const gnss::files::RinexHeaderItem first = gnss::files::ReadHeaderItem(line_);
    if (first.Kind != Kind::Version)
        throw ExceptionQVX::CreateFmt(GetStr(185), std::string(gnss::files::LabelOf(Kind::Version)), first.Label, line_);
    const char type = gnss::files::KindOfText(line_).Type;
    // H (SBAS) and L (Galileo) navigation files of RINEX 2 read as navigation too
    static const std::string kinds = "ONGMHL";
    const size_t k = type != ' ' ? kinds.find(type) : std::string::npos;
    if (k == std::string::npos) throw ExceptionQVX::CreateFmt(GetStr(187), type != ' ' ? std::string(1, type) : "");
    Seek(0, 0);
    return k >= 4 ? 2 : static_cast<int>(k) + 1;
}

void TQVX_RinexReader::Import() {
    // A name set by the caller wins over the path, for instance when the path is not the name to
    // be shown. It is cleared on each way out, so that the next import does not inherit it.
    if (HeaderFileName.empty()) HeaderFileName = FileName();
    Name = std::filesystem::path(FileName()).filename().string();
    account_ = RinexImportAccount{};
    try {
        // Checked before the kind is looked for, so that an empty file gets a clear message
        // instead of one about a missing version line.
        if (GetFileSize64(FileName()) <= 0) throw ExceptionQVX("the file is empty");
        kind_ = DetectFileType();
        account_.Kind = kind_ == 4 ? RinexContent::Meteo : kind_ == 1 ? RinexContent::Observation : RinexContent::Navigation;
        if (kind_ == 1) {
            ImportObservations();
        } else {
            TQVX_RinexNavReader nav(FileName(), Database);
            // The other reader has its own state, so database, name, log sink and file ID must be
            // set before its Import call.
            nav.ParamDatabase = ParamDatabase;
            // its lines stamped and named once, as the import's own are
            nav.Name = Name;
            nav.SetLogSink(logSink_);
            nav.FileID = fileId_;
            nav.Import();
            if (kind_ != 4) {
                account_.NavigationRecords = nav.RecordsWritten();
                account_.Ionosphere = nav.Ionosphere().Describe();
                const std::string name = std::filesystem::path(HeaderFileName).filename().string();
                Log(FormatText("%s: navigation, %d records; ionosphere: %s", name, nav.RecordsWritten(), account_.Ionosphere));
            }
        }
    } catch (const ExcCancelledByUser&) {
        // A cancellation is passed on as it is: it gets no log line and no file name, and callers
        // can still tell it by its type.
        HeaderFileName.clear();
        throw;
    } catch (const std::exception& e) {
        // the message names the file: a refusal in a list of files says which
        const std::string name = std::filesystem::path(HeaderFileName).filename().string();
        const std::string text = e.what();
        HeaderFileName.clear();
        // A message that already names the file is rethrown unchanged, with its own exception
        // type. Otherwise the name is put in front and the error becomes an ExceptionQVX.
        if (text.find(name) != std::string::npos) {
            Log(text);
            throw;
        }
        Log(name + ": " + text);
        throw ExceptionQVX(name + ": " + text);
    }
    HeaderFileName.clear();
}

// --- header ----------------------------------------------------------------------

gnss::models::GpsTime TQVX_RinexReader::HeaderTime(const gnss::files::RinexHeaderItem& item) {
    // Converts a header time with the offset known at that moment. The time system may be settled
    // later in the header, in which case TakeTagTimeSystem moves the stored times. Too few fields
    // have a message of their own; other faults share the one for a bad date.
    if (item.TimeFault == gnss::files::RinexTimeFault::FewFields) throw ExceptionQVX(GetStr(147));
    if (item.TimeFault != gnss::files::RinexTimeFault::None) throw ExceptionQVX(GetStr(21));
    const gnss::files::RinexTime& r = item.Time;
    return EncodeGpsTime(r.Year, r.Month, r.Day, r.Hour, r.Minute, r.Second) - tagOffset_;
}

// The file's epoch tags to GPS time (the header's times read before it are
// moved with them): a GLONASS file's tags are UTC, a BeiDou file's BDT
// (RinexObsHeader::TagTimeSystem); a name of no time system is taken for GPS
// time, told. The leap seconds of UTC tags: LEAP SECONDS, else those at the first
// observation, else the latest of the program's table, told.
void TQVX_RinexReader::TakeTagTimeSystem(const gnss::files::RinexObsHeader& r) {
    // Runs once the file's header is complete, since the system name, the leap seconds and the
    // first observation may come in different lines. A negative leapSeconds_ means that no count
    // was given.
    const std::string system = r.TagTimeSystem();
    if (gnss::files::TrailsByLeapSeconds(system) && leapSeconds_ < 0) {
        // The table is asked for the date of the first observation; without one, a date in 2100
        // lies past its entries and so yields the latest count.
        leapSeconds_ = gnss::models::LeapSecondsAt(firstObs_ != 0 ? firstObs_ : EncodeGpsTime(2100, 1, 1, 0, 0, 0));
        if (firstObs_ == 0)
            Log(
                FormatText("%s time tags (UTC) without TIME OF FIRST OBS or LEAP SECONDS: %d leap seconds taken, the "
                           "latest count",
                           system, leapSeconds_));
    }
    double seconds = 0;
    if (!gnss::files::SecondsToGpsTime(system, leapSeconds_, seconds)) {
        seconds = 0;
        const std::string note =
            "TIME OF FIRST OBS names the time system '" + system + "', which RINEX does not give: its epochs taken for GPS time";
        Log(note);
        account_.Notes.push_back(note);
    }
    // The offset is subtracted from tags, hence the minus sign. If 18 seconds lead to GPS time,
    // tagOffset_ is -18 s in ticks, and tag - tagOffset_ lies 18 s later.
    const gnss::models::GpsTime offset = -std::llround(seconds * gnss::models::kTicksPerSecond);
    // HeaderTime took the offset known when it read them
    const gnss::models::GpsTime move = offset - tagOffset_;
    // Times read earlier were converted with the old offset, so they move by the difference alone.
    // From an old offset of 0 to -18 s, move is -18 s and the times become 18 s later. Zero means
    // a time that was not given and stays zero.
    tagOffset_ = offset;
    TQVX_FileHeader& h = *header_;
    if (firstObs_ != 0) firstObs_ = h.GPSTimeBeg = firstObs_ - move;
    if (lastObs_ != 0) lastObs_ = h.GPSTimeEnd = lastObs_ - move;
}

// Prepares the RINEX 2 list for FillSlot2. The place of a code in codes2_ is its column in the
// records, so an unknown code is kept as 0 and not dropped; dropping it would shift the columns
// after it. items2_ then gives the project's item directly for a system and a code.
void TQVX_RinexReader::ParseObsTypes2(const std::vector<std::string>& codes) {
    header_->NumObsTypes = static_cast<int32_t>(codes.size());
    codes2_.clear();
    headerItems_ = 0;
    for (const auto& c : codes) {
        const int index = gnss::models::RinexObsCodeIndex(c);
        codes2_.push_back(index >= 1 && index <= 42 ? index : 0);
        for (int sys : {1, 2, 3}) {
            const int item = Rinex2Item(versionCode_, sys, codes2_.back());
            if (item > 0) headerItems_ |= 1u << item;
        }
    }
    for (int sys = 0; sys < 9; ++sys)
        for (int code = 0; code < 43; ++code) items2_[sys][code] = Rinex2Item(versionCode_, sys, code);
    // C1 without P1: L1, D1 and S1 of GPS and GLONASS go with the C/A code
    if ((versionCode_ == 2 || versionCode_ == 3) && (headerItems_ & 2u) && !(headerItems_ & (1u << 4))) {
        // Only the tables of systems 1 and 2 are turned: items 5, 6 and 20 become 2, 3 and 19, so
        // their values are stored beside the C/A code from the start.
        for (int sys : {1, 2})
            for (int code = 1; code < 43; ++code) {
                int& item = items2_[sys][code];
                if (item == 5 && (headerItems_ & (1u << 5))) item = 2;
                if (item == 6 && (headerItems_ & (1u << 6))) item = 3;
                if (item == 20) item = 19;
            }
        // The header's bits follow the tables. With items 1 and 6 announced the mask is 2 + 64 =
        // 66; bit 6 goes, bit 3 comes, and 2 + 8 = 10 remains.
        if (headerItems_ & (1u << 5)) headerItems_ = (headerItems_ & ~(1u << 5)) | (1u << 2);
        if (headerItems_ & (1u << 6)) headerItems_ = (headerItems_ & ~(1u << 6)) | (1u << 3);
    }
    header_->ObsPresents |= headerItems_;
}

// Signals and texts keep the header's order, because FillSlot3 pairs the value at place k of a
// record with the signal at place k. A new list for a system, as an event may bring, replaces the
// old one.
void TQVX_RinexReader::ParseObsTypes3(int system, const std::vector<std::string>& v) {
    auto& list = codes3_[static_cast<size_t>(system)];
    auto& texts = codeTexts3_[static_cast<size_t>(system)];
    list.clear();
    texts = v;
    for (const auto& c : v) list.push_back(Rinex3ReadSignal(versionCode_, system, c));
}

// Names the tracking code of each band for the stored file. Only three-letter pseudorange codes
// with a known item count, and the first letter is cut off: C1C is kept as 1C. A lower rank is
// better, and of two equal ranks the one listed first stays.
SignalCodeMap TQVX_RinexReader::HeaderSignals() const {
    // each band by the best-ranked code of the header's list, which the slots take first
    SignalCodeMap out;
    std::map<std::pair<int, int>, int> ranks;
    for (int sys = 1; sys <= 8; ++sys) {
        const auto& list = codes3_[static_cast<size_t>(sys)];
        const auto& texts = codeTexts3_[static_cast<size_t>(sys)];
        for (size_t i = 0; i < list.size() && i < texts.size(); ++i) {
            const Rinex3Signal& s = list[i];
            if (s.item <= 0 || texts[i].size() != 3 || texts[i][0] != 'C') continue;
            const std::pair<int, int> key{sys, s.band};
            if (auto r = ranks.find(key); r != ranks.end() && r->second <= s.rank) continue;
            ranks[key] = s.rank;
            out[key] = texts[i].substr(1);
        }
    }
    return out;
}

// Rebuilds the item masks from the lists of the systems and runs again after an event changed
// them. ObsPresents starts from zero, while SatObs only gains bits. NumObsTypes counts distinct
// items, so an item shared by two systems counts once.
void TQVX_RinexReader::Rebuild3Items() {
    header_->ObsPresents = 0;
    std::set<int> distinct;
    for (int sys = 1; sys <= 8; ++sys)
        for (const Rinex3Signal& signal : codes3_[static_cast<size_t>(sys)]) {
            const int item = signal.item;
            if (item <= 0) continue;
            header_->ObsPresents |= 1u << item;
            header_->SatObs[static_cast<size_t>(sys)] |= 1u << item;
            distinct.insert(item);
        }
    header_->NumObsTypes = static_cast<int32_t>(distinct.size());
}

// Serves two callers. With null lines it reads the file's own header through NextLine up to its
// end line; with lines it applies those of an event in the middle of the file, numbered from
// firstLine. headerLines_ lives on between the calls, so an event's lines add to the header
// already known.
void TQVX_RinexReader::ReadObsHeader(const std::vector<std::string>* lines, int firstLine) {
    using Kind = gnss::files::RinexHeaderKind;
    if (!headerLines_) headerLines_ = std::make_unique<gnss::files::RinexObsReader>(std::string_view());
    const gnss::files::RinexObsHeader& r = headerLines_->Header();
    int glonassAnnounced = -1;
    // The count so far, taken before the loop. The header object adds up over calls, so only the
    // difference can be compared with what these lines announce.
    const int glonassListed = r.GlonassSlotsListed;
    gnss::files::RinexHeaderItem item;
    for (size_t n = 0; lines ? n < lines->size() : !Eof(); ++n) {
        const std::string& line = lines ? (*lines)[n] : NextLine();
        const int number = lines ? firstLine + static_cast<int>(n) : static_cast<int>(LineNumber());
        const Kind kind = gnss::files::HeaderKindOf(line);
        // a list of observation types goes on in the lines right after it
        if (pendingTypes_ && kind != pendingKind_) throw ExceptionQVX(GetStr(146));
        if (kind == Kind::End) break;
        TQVX_FileHeader& h = *header_;
        if (kind == Kind::Version) versionCode_ = RinexVersionCodeOf(line);
        std::string error;
        // On a line that cannot be applied, the kind decides: observation types stop the import
        // with their own message, antenna offsets may be ignored by the global switch, coordinates
        // quote the bad number, and other kinds pass on the error text.
        if (!headerLines_->ApplyHeaderLine(line, number, error, item)) {
            if (kind == Kind::ObsTypes2 || kind == Kind::ObsTypes3) throw ExceptionQVX(GetStr(146));
            if (kind == Kind::AntennaDelta && IgnoreAntennaOffsets) continue;
            if (kind == Kind::ApproxPosition || kind == Kind::AntennaDelta) RefuseFloat(item);
            throw ExceptionQVX(error);
        }
        switch (kind) {
            case Kind::Program:
                h.ExtraTexts[0] = text::DecodeEightBit(r.Program, 60);
                break;
            case Kind::Marker:
                h.MarkerName = text::DecodeEightBit(text::Trim(r.Marker), 60);
                break;
            case Kind::MarkerNumber:
                h.MarkerNumber = text::DecodeEightBit(r.MarkerNumber, 60);
                break;
            case Kind::Observer:
                h.ObserverName = text::DecodeEightBit(r.Observer, 60);
                h.ObserverAgency = text::DecodeEightBit(r.Agency, 60);
                break;
            case Kind::Receiver:
                h.Receiver.ReceiverNumber = text::DecodeEightBit(r.ReceiverNumber, 60);
                h.Receiver.ReceiverType = text::DecodeEightBit(r.ReceiverType, 60);
                h.Receiver.ReceiverFirmwareVersion = text::DecodeEightBit(r.ReceiverVersion, 100);
                break;
            case Kind::Antenna:
                h.Antenna->SetAntennaType(text::DecodeEightBit(r.AntennaTypeLine));
                h.Antenna->SerialNumber = text::DecodeEightBit(r.AntennaNumber, 60);
                break;
            case Kind::ApproxPosition:
                h.ApproxX = r.ApproxX;
                h.ApproxY = r.ApproxY;
                h.ApproxZ = r.ApproxZ;
                break;
            case Kind::AntennaDelta:
                h.Antenna->Height = IgnoreAntennaOffsets ? 0 : r.DeltaH;
                h.Antenna->DeltaE = IgnoreAntennaOffsets ? 0 : r.DeltaE;
                h.Antenna->DeltaN = IgnoreAntennaOffsets ? 0 : r.DeltaN;
                h.Antenna->Slant = false;
                break;
            case Kind::FirstObs:
                firstObs_ = h.GPSTimeBeg = HeaderTime(item);
                break;
            case Kind::LastObs:
                lastObs_ = h.GPSTimeEnd = HeaderTime(item);
                break;
            case Kind::Interval:
                // An unread item is refused only if its text is no number at all. An interval of
                // zero or less is passed over, so interval_ keeps its default of 1 second.
                if (!item.Read) RefuseNumber(item);
                if (r.Interval > 0) {
                    interval_ = h.ObsInterval = r.Interval;
                    grid_.SetInterval(r.Interval);
                }
                break;
            case Kind::Satellites:
                if (!item.Read) RefuseInteger(item);
                h.NumberOfSat = r.Satellites;
                break;
            case Kind::ObsTypes2:
                // The version decides which form of type list counts: codes up to 4 take this one,
                // codes from 5 on take the lists per system. The other form is ignored.
                if (versionCode_ > 4) break;
                if (r.TypesCount.at(' ') > 100) throw ExceptionQVX(GetStr(146));
                // A list that is not complete must go on in the next line. The flag and the kind
                // are kept so that the check at the top of the loop can refuse a line of another
                // kind in between.
                pendingTypes_ = !item.TypesWhole;
                pendingKind_ = kind;
                if (!pendingTypes_) ParseObsTypes2(r.Types2);
                break;
            case Kind::ObsTypes3: {
                if (versionCode_ < 5) break;
                const int system = gnss::models::SystemLetterToIndex(std::string(1, item.TypesSystem), false);
                if (system < 1 || system > 8) throw ExceptionQVX(GetStr(146));
                pendingTypes_ = !item.TypesWhole;
                pendingKind_ = kind;
                if (!pendingTypes_) ParseObsTypes3(system, r.Types3.at(item.TypesSystem));
                break;
            }
            case Kind::LeapSeconds:
                if (!item.Read) RefuseInteger(item);
                // A negative count is taken only if it was properly read, since below zero also
                // stands for a count not given.
                if (r.LeapSeconds >= 0 || item.Read) leapSeconds_ = r.LeapSeconds;
                break;
            case Kind::GlonassSlots:
                for (const std::string& p : item.GlonassProblems) Log(p);
                if (item.GlonassCount >= 0) glonassAnnounced = item.GlonassCount;
                // MakeSatNumber gives 0 for a slot it cannot number, and such a slot is left out
                // of the channel table.
                for (const auto& [slot, k] : r.GlonassChannels)
                    if (const gnss::models::SatNumber sat = gnss::models::MakeSatNumber(slot, 2))
                        glonassChannels_[sat] = static_cast<int8_t>(k);
                break;
            default:
                break;
        }
    }
    // The lines ended while a type list was still open, so the columns of the records would be
    // unknown.
    if (pendingTypes_) throw ExceptionQVX(GetStr(146));
    // Only for the file's own header: an event's lines must not move the time offset in the middle
    // of the epochs.
    if (!lines) TakeTagTimeSystem(r);
    const int listed = r.GlonassSlotsListed - glonassListed;
    if (glonassAnnounced >= 0 && glonassAnnounced != listed)
        Log(FormatText("%s: %d satellites announced, %d listed", std::string(gnss::files::LabelOf(Kind::GlonassSlots)),
                       glonassAnnounced, listed));
    // After the loop, because the masks need the complete lists of the systems.
    if (versionCode_ >= 5) Rebuild3Items();
}

// --- epochs ----------------------------------------------------------------------

void TQVX_RinexReader::ApplyFirstEpoch(gnss::models::GpsTime t) {
    // Times given in the header win over the first epoch. Without an end, 6048000000 ticks after
    // the beginning are assumed, and the range loaded reaches a further 864000000 ticks. The flag
    // is cleared last, so it stays set when loading throws. Runs on the writer's thread, since it
    // uses the database.
    if (firstObs_ == 0) firstObs_ = t;
    if (lastObs_ == 0) lastObs_ = firstObs_ + 6048000000;
    epoch_->LoadNavigation(firstObs_, lastObs_ + 864000000);
    firstEpoch_ = false;
}

// The exception is kept in navigationFailure_ instead of being thrown, because ReadEpoch turns
// exceptions into log lines and goes on. ProduceEpochs finds it after the record and ends the
// import with it.
bool TQVX_RinexReader::LoadFirstNavigation(gnss::models::GpsTime t) {
    // a project that cannot give its navigation fails the import, not the epoch
    try {
        OnWriterThread([this, t] { ApplyFirstEpoch(t); });
        return true;
    } catch (...) {
        navigationFailure_ = std::current_exception();
        return false;
    }
}

// The order matters. The header gives the version and type lists the epoch reader needs; the
// transaction opens before the header row, so that RefuseEmptyFile can remove the row as well; and
// the row is completed after the epochs, when the satellites and the last time are known.
void TQVX_RinexReader::ImportObservations() {
    StartReading();
    ReadObsHeader(nullptr, 0);
    if (versionCode_ == 0) throw ExceptionQVX::CreateFmt("Unsupportable rinex version %s", std::string());
    PositionByObservedSystems();
    OpenEpochReader();
    Progress(0);
    // the header row, the epochs and their slots go in together
    rinex::FileTransaction transaction(Database);
    WriteHeaderRow();
    StartEpochMapping();
    const int64_t refused = WriteEpochs();
    // a file whose every epoch the project refused (one read before) leaves
    // nothing, nor does one without epochs
    RefuseEmptyFile(transaction, refused);
    CompleteHeaderRow();
    WriteEvents();
}

// Makes new header and epoch objects and clears what an earlier import with this reader may have
// left. The value -128 in the channel table means that the header gave no channel; 0 could not
// serve, as it is a real channel.
void TQVX_RinexReader::StartReading() {
    header_ = std::make_unique<TQVX_FileHeader>(Database, ParamDatabase);
    header_->ObsPresents = 0;
    epoch_ = std::make_unique<TQVX_Epoch>(Database, ParamDatabase, true);
    epoch_->OnProgress = OnProgress;
    epoch_->SetLogSink([this](const std::string& l) { Log(l); });
    epoch_->Name = Name;
    epoch_->ApplySettings(PositionSettings{});
    epoch_->FixPhaseChannels = true;
    header_->OriginalFileName.clear();
    header_->OriginalFileSize = 0;
    header_->OriginalFileTime = 0;
    codes2_.clear();
    for (auto& c : codes3_) c.clear();
    // the epochs kept are this reading's (a cancelled one's are rolled back)
    tags_.clear();
    repeatedEpochs_ = 0;
    grid_ = TQVX_EpochGrid{};
    dosEnd_.clear();
    glonassChannels_.fill(-128);
    versionCode_ = 0;
    headerLines_.reset();
    pendingTypes_ = false;
}

void TQVX_RinexReader::PositionByObservedSystems() {
    // Epochs are positioned by GPS and GLONASS; a file of neither (a
    // Galileo-only or BeiDou-only receiver) by the systems it observed, else
    // it would have no position, no site and no vector.
    if (versionCode_ > 4 && codes3_[1].empty() && codes3_[2].empty()) {
        // One bit per system index among 3, 7 and 8: a file with lists for systems 3 and 8 gets 8
        // + 256 = 264. If none of them has a list, the default settings stay in force.
        PositionSettings own;
        own.Systems = 0;
        for (const int system : {3, 7, 8})
            if (!codes3_[static_cast<size_t>(system)].empty()) own.Systems = static_cast<uint16_t>(own.Systems | (1u << system));
        if (own.Systems != 0) epoch_->ApplySettings(own);
    }
}

void TQVX_RinexReader::OpenEpochReader() {
    // The epochs through the one RINEX observation reader, on the parsing
    // thread, from the lines the file reads ahead: it is handed the header
    // as read above (the worker keeps its own for the header events).
    obs_ = std::make_unique<gnss::files::RinexObsReader>(
        *headerLines_,
        [this](std::string_view& line) {
            // Feeds the observation reader one line at a time. The view points into line_ and
            // holds until the next line is taken. The first line of a record that is not blank is
            // copied to epochLine_, for messages that quote the start of the record.
            if (Eof()) return false;
            line = NextLine();
            if (recordStart_ && line.find_first_not_of(' ') != std::string_view::npos) {
                epochLine_ = line;
                recordStart_ = false;
            }
            return true;
        },
        static_cast<int>(LineNumber()));
}

// Saving the row yields the file ID, which the signal codes, epochs, occupations and events need,
// so nothing that refers to the file can be written earlier. The row is saved again at the end by
// CompleteHeaderRow.
void TQVX_RinexReader::WriteHeaderRow() {
    header_->FileName = HeaderFileName;
    header_->OrigFileTyp = 2;
    header_->OriginalFileVersion = OriginalFileVersionOf(versionCode_);
    if (!header_->Save(0, true)) throw ExceptionQVX("RinexFiles: the header row cannot be written");
    fileId_ = header_->FileID;
    SaveSignalCodes(*Database, fileId_, HeaderSignals());
    epoch_->FileID = fileId_;
    occupation_->FileID = fileId_;
    freeEvent_->FileID = fileId_;
    occupation_->FileBeg = header_->GPSTimeBeg;
    // A header without a last time gives the occupation a provisional end; WriteEpochs replaces it
    // with the time of the last epoch.
    occupation_->FileEnd = header_->GPSTimeEnd != 0 ? header_->GPSTimeEnd : header_->GPSTimeBeg + 86400000000;
    occupation_->Interval = static_cast<gnss::models::GpsTime>(std::nearbyint(interval_ * gnss::models::kTicksPerSecond));
    occupation_->BaseName = header_->MarkerName;
}

void TQVX_RinexReader::StartEpochMapping() {
    // Navigation is loaded at the first epoch only if positions are to be computed; otherwise the
    // flag starts cleared and the load never happens.
    firstEpoch_ = ComputePositions;
    positionedByIono_.fill(0);
    failures_.fill(0);
    withoutEphemeris_.reset();
    // Start value for a minimum: a smaller count from a failed epoch replaces it.
    fewestUsable_ = 255;
    StartProgress(GetFileSize64(FileName()));
    map_.epoch = epoch_.get();
    map_.sats.reset();
    map_.systemItems.fill(0);
    // the parsing thread maps records into an epoch of its own
    mapped_ = std::make_unique<TQVX_CustomEpoch>(Database, ParamDatabase, false);
    mapAhead_ = Mapping{};
    mapAhead_.epoch = mapped_.get();
    // Keeps ReadEpoch from loading navigation on the parsing thread. Separate Mapping and epoch
    // objects let both threads map records without locks; JoinMappedAhead adds the counts together
    // at the end.
    mapAhead_.onWorker = false;
    mapAheadOn_ = true;
}

// Sets up the threads, writes on the calling thread until the worker reports its end, and then
// closes the tables and the account. Returns the number of epochs the database refused, which
// RefuseEmptyFile needs.
int64_t TQVX_RinexReader::WriteEpochs() {
    // A worker reads and positions the epochs while this thread writes
    // them in the same order, each in its own step of the file's
    // transaction.
    writer_ = std::make_unique<TQVX_CustomEpoch>(Database, ParamDatabase, true);
    writer_->Name = Name;
    writer_->PrepareForWrite();
    phaseOffsets_.Open(Database, fileId_);
    // the observations of each epoch are packed on a thread of their own
    // between the worker and this one
    rinex::EpochHandOff handOff(kEpochsInFlight, [](rinex::EpochHandOff::Entry& e) {
        if (e.prepared) PackObservations(e.rows);
    });
    // a third thread reads the lines and their numbers ahead of the worker
    rinex::LinesAhead ahead(*this);
    // the worker is stopped and joined on every way out of here
    struct Producer {
        TQVX_RinexReader& reader;
        rinex::EpochHandOff& handOff;
        std::thread thread;
        ~Producer() {
            // Stop comes before join, since a worker waiting for room in the hand-off would
            // otherwise not end. The struct is declared after handOff and ahead, so it is
            // destroyed before them and the worker cannot outlive what it uses.
            handOff.Stop();
            if (thread.joinable()) thread.join();
            reader.handOff_ = nullptr;
            reader.ahead_ = nullptr;
            reader.epoch_->DatabaseStep = nullptr;
        }
    } producer{*this, handOff, {}};
    // Both pointers are set before the thread starts; from then on Log, NextLine and
    // OnWriterThread choose their path by them.
    handOff_ = &handOff;
    ahead_ = &ahead;
    // Lets the epoch run its own database work from the worker's thread by way of the writer.
    epoch_->DatabaseStep = [this](const std::function<void()>& step) { OnWriterThread(step); };
    producer.thread = std::thread([this, &handOff] { ProduceEpochs(handOff); });
    const int64_t refused = WriteHandedEpochs(handOff);
    // What follows reads counters and tables the worker changes, so it has to wait for this join.
    producer.thread.join();
    JoinMappedAhead();
    FinishAccount();
    writer_->FlushNewSatellites();
    writer_->EndWrite();
    phaseOffsets_.Close();
    SaveGivenPhaseChannels();
    LogReadingNotes();
    // The occupation's end becomes the time of the last epoch, whatever the header said, and is
    // used to close an occupation still open.
    occupation_->FileEnd = lastWritten_;
    occupation_->FinishAt(lastWritten_);
    return refused;
}

// Takes entries in the order the worker pushed them. An entry is the end, with or without an
// error, a database step the worker asked for, or an epoch. Its log lines come first, so the log
// reads as if one thread had done the work.
int64_t TQVX_RinexReader::WriteHandedEpochs(rinex::EpochHandOff& handOff) {
    int64_t refused = 0;
    for (;;) {
        std::unique_ptr<rinex::EpochHandOff::Entry> e = handOff.Pop();
        for (const std::string& line : e->logs) TQVX_TextFileReader::Log(line);
        using Kind = rinex::EpochHandOff::Entry::Kind;
        if (e->kind == Kind::End) {
            if (e->error) std::rethrow_exception(e->error);
            break;
        }
        if (e->kind == Kind::Step) {
            // A step's exception is not thrown here but handed back with StepDone, so that it
            // reaches the worker, which asked for the step.
            std::exception_ptr error;
            try {
                (*e->step)();
            } catch (...) {
                error = std::current_exception();
            }
            handOff.StepDone(error);
            handOff.Recycle(std::move(e));
            continue;
        }
        writer_->TakeRows(e->rows);
        // a refused epoch takes its slots with it
        Database->BeginTrans();
        try {
            // An epoch that failed in preparation on the worker takes the same way as a failed
            // write: rolled back, counted and logged, while the file goes on.
            if (e->error) std::rethrow_exception(e->error);
            if (e->prepared && writer_->SavePrepared()) {
                ++epochsWritten_;
                // Recorded with the epoch, then confirmed or dropped along with its transaction,
                // so the phase offsets match the epochs really stored.
                phaseOffsets_.Record(*writer_);
            }
            Database->CommitTrans();
            phaseOffsets_.Committed();
        } catch (const std::exception& ex) {
            // A failing disk is no refused epoch: the file goes as a whole.
            const bool storage = !e->error && Database->Database().StorageFailed();
            // The storage state is asked before this rollback. A real storage failure is thrown on
            // after it, other errors count as one refused epoch.
            Database->Rollback();
            phaseOffsets_.Discarded();
            if (storage) throw;
            ++refused;
            Log(FormatText("Epoch,Write: %s on time %19.4f", ex.what(),
                           static_cast<double>(writer_->GPSTime) / gnss::models::kTicksPerSecond));
        }
        ++epochsRead_;
        // Copied first, because Recycle takes the entry away and Progress needs the value
        // afterwards.
        const int64_t position = e->position;
        handOff.Recycle(std::move(e));
        Progress(position);
    }
    return refused;
}

// Both threads counted for themselves. Sets and masks are united and the ranges widened: skipped
// numbers 3 to 7 on one side and 5 to 12 on the other give 3 to 12. Must run after the worker has
// been joined.
void TQVX_RinexReader::JoinMappedAhead() {
    // what the parsing thread mapped joins the worker's
    map_.sats |= mapAhead_.sats;
    for (size_t s = 0; s < 9; ++s) {
        map_.systemItems[s] |= mapAhead_.systemItems[s];
        const Skipped& ahead = mapAhead_.skipped[s];
        Skipped& k = map_.skipped[s];
        if (ahead.satelliteEpochs == 0) continue;
        // A zero count means that first and last hold nothing yet, so the other side's values are
        // taken as they are. The count is added last because both tests depend on its old value.
        if (k.satelliteEpochs == 0 || ahead.first < k.first) k.first = ahead.first;
        if (k.satelliteEpochs == 0 || ahead.last > k.last) k.last = ahead.last;
        k.satelliteEpochs += ahead.satelliteEpochs;
    }
    for (const auto& [pair, epochs] : mapAhead_.copies) map_.copies[pair] += epochs;
}

void TQVX_RinexReader::SaveGivenPhaseChannels() {
    // a channel of the header or of an ephemeris is given; one taken as 0 is a stand-in
    std::set<gnss::models::SatNumber> given;
    const auto* store = dynamic_cast<const TQVX_EphemArray*>(epoch_->Ephemerides());
    for (const auto& [sat, k] : epoch_->PhaseChannels())
        if (glonassChannels_[sat] == k || (store && store->GlonassFrequency(sat) == k)) given.insert(sat);
    // The whole channel table is saved; the set tells which entries rest on the header or an
    // ephemeris.
    SavePhaseChannels(*Database, fileId_, epoch_->PhaseChannels(), given);
}

// Tells what was left out or changed while reading. Repeats, copies and the end-of-file mark also
// go into the account's notes; skipped systems and epochs off the grid are only logged.
void TQVX_RinexReader::LogReadingNotes() {
    LogSkipped();
    LogCopies();
    if (repeatedEpochs_ > 0) {
        const std::string line =
            repeatedEpochs_ == 1 ? std::string(
                                       "1 epoch repeated the time of an epoch before it (the file holds it twice): the repeat "
                                       "left out")
                                 : FormatText(
                                       "%s epochs repeated the times of epochs before them (the file holds them twice): the "
                                       "repeats left out",
                                       Thousands(repeatedEpochs_));
        Log(line);
        account_.Notes.push_back(line);
    }
    if (!dosEnd_.empty()) {
        Log(dosEnd_);
        account_.Notes.push_back(dosEnd_);
    }
    if (grid_.Unaligned() > 0)
        Log(
            FormatText("%s epochs kept at their measured time: neither navigation nor Doppler to move them onto the "
                       "interval grid",
                       Thousands(grid_.Unaligned())));
}

void TQVX_RinexReader::RefuseEmptyFile(rinex::FileTransaction& transaction, int64_t refused) {
    const std::string name = std::filesystem::path(HeaderFileName).filename().string();
    // Nothing written but something refused: the transaction is rolled back and the file ID
    // cleared, since its row is gone.
    if (epochsWritten_ == 0 && refused > 0) {
        transaction.Rollback();
        fileId_ = 0;
        throw ExceptionQVX::CreateFmt("%s: the project refused all %d epochs of the file; it was read before", name,
                                      static_cast<int>(refused));
    }
    // A file without epochs still counts if it brought occupations or camera events. With
    // StoreEpochs off nothing is written on purpose, so having read an epoch is enough.
    if (epochsWritten_ == 0 && !occupations_ && !eventsHeader_ && (StoreEpochs || epochsRead_ == 0)) {
        transaction.Rollback();
        fileId_ = 0;
        throw ExceptionQVX::CreateFmt("%s: the file holds no observation epoch", name);
    }
}

// Fills in what only the epochs could tell. A file with occupations that do not cover it whole is
// marked stop-and-go and gets a placeholder as marker name; otherwise the name of the last
// occupation replaces the header's. The end time becomes that of the last epoch, and SatObs joins
// the items announced with those found.
void TQVX_RinexReader::CompleteHeaderRow() {
    header_->StopAndGo = occupation_->NotWholeFile && occupations_;
    if (header_->StopAndGo)
        header_->MarkerName = "-Unknown-";
    else if (!occupation_->Last.Name.empty())
        header_->MarkerName = occupation_->Last.Name;
    header_->GPSTimeEnd = lastWritten_;
    if (const TQVX_EphemArray* store = dynamic_cast<TQVX_EphemArray*>(epoch_->Ephemerides()))
        header_->NumberLeapSec = store->GlonassLeapSeconds();
    header_->Antenna->Slant = false;
    header_->Antenna->SetHeightToARP(true);
    header_->Sats = map_.sats;
    header_->SatsValid = true;
    for (size_t s = 0; s < 9; ++s) header_->SatObs[s] |= map_.systemItems[s];
    header_->SatObsValid = true;
    header_->Save(fileId_, true);
}

void TQVX_RinexReader::WriteEvents() {
    // The header object exists only if WriteCameraEvent ran. The open recordset is released before
    // the header, whose end time grew with the events, is written.
    if (eventsHeader_) {
        eventsRows_.reset();
        eventsHeader_->Write();
        eventsHeader_.reset();
        cameraEvent_.reset();
    }
}

void TQVX_RinexReader::ProduceEpochs(rinex::EpochHandOff& handOff) {
    // Marks this thread as the worker. Log and OnWriterThread ask for it to decide between passing
    // on and acting directly, so it must come first.
    handOff.BindProducer();
    try {
        // the records are parsed on a thread of their own, the only one that
        // takes lines from here on
        rinex::RecordsAhead<rinex::ParsedRecord> records(kRecordsAhead, [this, ended = false](rinex::ParsedRecord& p) mutable {
            // The first End result sets ended, so later calls stop at once even if lines remain
            // after an end-of-file mark.
            if (ended || Eof()) return false;
            p.raised = nullptr;
            p.error.clear();
            // Set before the reader takes lines, so that the callback in OpenEpochReader captures
            // the first line of this record.
            recordStart_ = true;
            try {
                p.result = obs_->Next(p.record, p.error);
            } catch (...) {
                p.raised = std::current_exception();
            }
            // Noted right after the record was parsed; by the time the worker handles it, the
            // reader has moved on.
            p.lineNumber = LineNumber();
            p.position = LinePosition();
            try {
                p.epochLine = epochLine_;
                p.line = line_;
            } catch (...) {
                p.raised = std::current_exception();
            }
            // The observation reader ends the text at a DOS end-of-file mark
            // (Ctrl-Z); lines after it are told, not read.
            if (p.result == gnss::files::RinexObsReader::Result::End && !p.raised) {
                ended = true;
                if (!Eof())
                    p.error =
                        FormatText("line %d: the text ends at a DOS end-of-file mark (Ctrl-Z): the lines after it are not read",
                                   static_cast<int>(p.lineNumber));
            }
            MapAhead(p);
            return true;
        });
        while (!handOff.Stopped()) {
            std::unique_ptr<rinex::ParsedRecord> parsed = records.Next();
            if (!parsed) break;
            const bool read = parsed->mapped ? TakeMapped(*parsed) : ReadEpoch(*parsed, map_);
            // Rethrown outside ReadEpoch, where it ends the import. The exchange empties the
            // member, so a later import with this reader does not meet it again.
            if (navigationFailure_) std::rethrow_exception(std::exchange(navigationFailure_, nullptr));
            const int64_t position = parsed->position;
            records.Recycle(std::move(parsed));
            if (!read) continue;
            // An epoch written twice (a logger's reconnection or its buffer
            // sent again, files spliced with an overlap), right after itself
            // or further on: the repeat goes, the first is kept. Kept, the
            // two would differ by the first one's move onto the grid and cut
            // the record set there.
            if (!tags_.insert(epoch_->GPSTime).second) {
                // The set holds times as tagged, before Align may move them, so a repeat is found
                // whatever happened to the first. It is dropped before positioning and does not
                // enter the position counts.
                ++repeatedEpochs_;
                continue;
            }
            const bool positioned = ComputePositions && epoch_->TryComputePosition() && epoch_->Solution.X != 0;
            // without navigation the epochs are kept, without positions
            if (const TQVX_EphemArray* store = dynamic_cast<TQVX_EphemArray*>(epoch_->Ephemerides());
                ComputePositions && store && store->RecordCount() == 0 && !noNavigationLogged_) {
                Log(FormatText("No navigation data for %s. Please load navigation before", Name));
                noNavigationLogged_ = true;
            }
            // Follows positioning, whose outcome it takes as an argument, and comes before
            // lastWritten_ is set, so that the file's end is the aligned time.
            if (Alignment) grid_.Align(*epoch_, positioned, map_.tagRemainder);
            lastWritten_ = epoch_->GPSTime;
            anyWritten_ = true;
            if (ComputePositions) CountPosition();
            if (EpochObserver) EpochObserver(*epoch_);
            std::unique_ptr<rinex::EpochHandOff::Entry> e = handOff.Take();
            e->kind = rinex::EpochHandOff::Entry::Kind::Epoch;
            try {
                // Preparation is done here and the saving by SavePrepared on the writer's thread,
                // which keeps the writer's share small. With StoreEpochs off the entry still
                // travels, so progress and log lines go on.
                e->prepared = StoreEpochs && epoch_->NormaliseForSave();
            } catch (const std::exception&) {
                // refused as a failed write is, on the writer's thread
                e->error = std::current_exception();
            }
            epoch_->MoveRows(e->rows);
            e->position = position;
            // Lines logged since the last hand-over travel with this epoch and are written just
            // before it.
            e->logs = std::move(workerLines_);
            workerLines_.clear();
            // A false result means the writer has stopped taking entries, so there is no use in
            // reading on.
            if (!handOff.Push(std::move(e))) break;
        }
        handOff.Finish(nullptr, std::move(workerLines_));
    } catch (...) {
        handOff.Finish(std::current_exception(), std::move(workerLines_));
    }
}

// Runs a step that needs the database on the thread allowed to use it. Off the worker it is a
// plain call. On the worker the log lines collected so far go along, to appear before those of the
// step. Steps capture locals by reference, so they must have finished when RunStep returns.
void TQVX_RinexReader::OnWriterThread(const std::function<void()>& step) {
    if (!handOff_ || !handOff_->OnProducer()) return step();
    std::vector<std::string> lines = std::move(workerLines_);
    workerLines_.clear();
    handOff_->RunStep(step, std::move(lines));
}

// On the worker's thread lines are collected and leave with the next epoch, step or end; elsewhere
// they go straight to the log.
void TQVX_RinexReader::Log(std::string_view text) {
    if (handOff_ && handOff_->OnProducer()) {
        workerLines_.emplace_back(text);
        return;
    }
    TQVX_TextFileReader::Log(text);
}

// Counts an epoch either by the ionosphere mode of its position or by the reason it has none. X
// equal to 0 stands for no solution. The mode is clamped to the five counters, so an unexpected
// value cannot reach outside the array.
void TQVX_RinexReader::CountPosition() {
    const TQVX_CustomEpoch::PositionDiagnosis& d = epoch_->LastDiagnosis();
    if (epoch_->Solution.X != 0) {
        ++positionedByIono_[static_cast<size_t>(std::clamp(d.IonoMode, 0, 4))];
        return;
    }
    ++failures_[static_cast<size_t>(d.Failure)];
    withoutEphemeris_ |= d.WithoutEphemeris;
    fewestUsable_ = std::min(fewestUsable_, d.Usable);
}

// Sums up for the user how many epochs have positions, with which ionosphere, and why others have
// none. Uses the worker's counters, so it runs after the join.
void TQVX_RinexReader::FinishAccount() {
    RinexImportAccount& a = account_;
    a.Epochs = epochsWritten_;
    int64_t positioned = 0;
    for (int64_t n : positionedByIono_) positioned += n;
    // Positions are counted before writing, so epochs the database refused are among them; the
    // minimum keeps the figure from exceeding the epochs stored.
    a.Positioned = static_cast<int>(std::min<int64_t>(positioned, epochsWritten_));
    const std::string name = std::filesystem::path(HeaderFileName).filename().string();
    if (!ComputePositions) {
        a.WhyNoPositions = "positions are not computed by this import";
        return;
    }
    // which ionosphere the positions used, the most used first
    static const char* const kIono[] = {"none", "the ionosphere-free code", "none", "the broadcast model", "the broadcast model"};
    std::vector<std::pair<int64_t, std::string>> used;
    for (size_t m = 0; m < positionedByIono_.size(); ++m) {
        if (positionedByIono_[m] == 0) continue;
        const std::string what = kIono[m];
        // Modes with the same text are merged: 100 epochs of mode 3 and 20 of mode 4 become one
        // entry of 120 for the broadcast model.
        auto it = std::find_if(used.begin(), used.end(), [&](const auto& u) { return u.second == what; });
        if (it == used.end())
            used.emplace_back(positionedByIono_[m], what);
        else
            it->first += positionedByIono_[m];
    }
    std::sort(used.begin(), used.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    for (size_t i = 0; i < used.size(); ++i) {
        if (i > 0) a.PositionIonosphere += ", ";
        a.PositionIonosphere += used[i].second;
        // Counts are added only where more than one kind was used; a single kind needs no figure.
        if (used.size() > 1) a.PositionIonosphere += FormatText(" (%d epochs)", static_cast<int>(used[i].first));
    }
    // the broadcast model is what a file is expected to give: anything else is told
    if (!a.PositionIonosphere.empty() && positionedByIono_[3] + positionedByIono_[4] < positioned) {
        const std::string why = epoch_->NoBroadcastIonosphere() ? " (no broadcast ionosphere in the navigation)" : "";
        Log(FormatText("%s: positions with ionosphere: %s%s", name, a.PositionIonosphere, why));
    }
    if (a.Positioned >= a.Epochs) return;
    std::vector<std::string> why;
    const TQVX_EphemArray* store = dynamic_cast<TQVX_EphemArray*>(epoch_->Ephemerides());
    // An empty store explains the missing positions by itself, so the detailed reasons are looked
    // up only when there were ephemerides.
    if (store && store->RecordCount() == 0) {
        why.push_back("no navigation data for the file's time (import its navigation files with it)");
    } else {
        if (withoutEphemeris_.any()) {
            std::string list;
            int listed = 0;
            for (int sat = 1; sat < 256; ++sat) {
                if (!withoutEphemeris_.test(static_cast<size_t>(sat))) continue;
                // After sixteen satellites the list ends with dots, so that a long one does not
                // fill the message.
                if (listed == 16) {
                    list += " ...";
                    break;
                }
                list += (listed ? ", " : "") + gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(sat));
                ++listed;
            }
            why.push_back("no ephemeris for " + list);
        }
        using F = TQVX_CustomEpoch::PositionFailure;
        if (failures_[static_cast<size_t>(F::TooFewSatellites)] > 0)
            why.push_back(FormatText("%d satellites or fewer with ephemeris, code and elevation above the mask",
                                     std::max(fewestUsable_, 0)));
        if (failures_[static_cast<size_t>(F::NoSolution)] > 0) why.push_back("the solution failed its RMS test");
        if (why.empty()) why.push_back("no solution");
    }
    for (size_t i = 0; i < why.size(); ++i) a.WhyNoPositions += (i ? "; " : "") + why[i];
    Log(FormatText("%s: %d of %d epochs without positions: %s", name, a.Epochs - a.Positioned, a.Epochs, a.WhyNoPositions));
}

// Turns a parsed record into slots of m.epoch and tells whether an epoch with observations came
// out. Runs on the worker with map_ and on the parsing thread with mapAhead_, so what differs
// between them must come from m. Exceptions derived from std::exception end in a log line and
// false: one bad record costs that record, not the file.
bool TQVX_RinexReader::ReadEpoch(const rinex::ParsedRecord& parsed, Mapping& m) {
    m.epochItems = 0;
    m.timeRead = false;
    TQVX_CustomEpoch& e = *m.epoch;
    e.ClearSlots();
    e.EpochFlag = 0;
    e.FileID = fileId_;
    const gnss::files::RinexObsEpoch& r = parsed.record;
    try {
        // Thrown again inside the try, so a failure of the reading thread is logged with the
        // record's line like other errors.
        if (parsed.raised) std::rethrow_exception(parsed.raised);
        const std::string& error = parsed.error;
        const gnss::files::RinexObsReader::Result result = parsed.result;
        if (result == gnss::files::RinexObsReader::Result::End) {
            if (!error.empty()) dosEnd_ = error;  // told with the file's account
            return false;
        }
        // the project keeps no cycle-slip records: the whole record is passed
        // over, told by its epoch line
        if (r.Flag == 6) {
            MapLog(m, FormatText("ReadEpoch: %s in line %s # %d", GetStr(21), parsed.epochLine, r.Line));
            return false;
        }
        if (result == gnss::files::RinexObsReader::Result::Error)
            throw ExceptionQVX(error.substr(error.find(": ") != std::string::npos ? error.find(": ") + 2 : 0));
        // Flags 2 to 5 are events, not epochs. They write to the database or change the header, so
        // they run on the writer's thread, and the record itself yields nothing.
        if (r.Flag > 1) {
            OnWriterThread([&] { ReadEvent(r); });
            return false;
        }
        if (r.Sats.size() > 255) throw ExceptionQVX(GetStr(21));
        e.GPSTime = DateOf(r.Time) - tagOffset_;
        {
            // what the tick the time was rounded to left off, by the rounding EncodeGpsTime takes
            const long double ticks = static_cast<long double>(r.Time.Second) * gnss::models::kTicksPerSecond;
            // The part of a tick lost in rounding, kept for the alignment: 12.3 ticks round to 12
            // and leave 0.3; 12.7 round to 13 and leave -0.3. TimeTag holds the same in seconds.
            m.tagRemainder = static_cast<double>(ticks - static_cast<long double>(std::llrint(ticks)));
            e.TimeTag = m.tagRemainder / gnss::models::kTicksPerSecond;
        }
        e.EpochFlag = static_cast<uint8_t>(r.Flag);
        // the navigation before the first phases: a GLONASS phase is stored
        // with the channel of its satellite's ephemeris where there is one
        m.timeRead = true;
        // Left out on the parsing thread. There timeRead tells TakeMapped that the time was good,
        // and the worker loads the navigation then.
        if (m.onWorker && firstEpoch_ && !LoadFirstNavigation(e.GPSTime)) return false;
        if (versionCode_ <= 4) {
            // every satellite's number is checked before any slot is filled
            std::vector<gnss::models::SatNumber> sats;
            for (const gnss::files::RinexSatRecord& sr : r.Sats) sats.push_back(Satellite2(m, sr.Id));
            // Satellites that cannot be kept have the number 0 but still get a slot here, so that
            // k means the same satellite in both lists. The filter below removes them by that
            // number.
            for (size_t k = 0; k < sats.size(); ++k) FillSlot2(m, e.AddSlot(sats[k]), r.Sats[k]);
        } else {
            for (const gnss::files::RinexSatRecord& sr : r.Sats) FillSlot3(m, sr);
        }
        // keep the slots of the systems the project keeps, each satellite once
        thread_local std::vector<uint8_t> keep;
        thread_local std::vector<SlotRanges> ranges;
        // These buffers exist once per thread, because the worker and the parsing thread may both
        // be in this method; they are reused from epoch to epoch to avoid new allocations.
        keep.assign(static_cast<size_t>(e.SlotCount()), 0);
        ranges.resize(static_cast<size_t>(e.SlotCount()));
        for (int i = 0; i < e.SlotCount(); ++i) ranges[static_cast<size_t>(i)] = RangesOf(e.Slot(i));
        int kept = 0;
        gnss::models::SatSet seen;
        for (int i = 0; i < e.SlotCount(); ++i) {
            const ObsSlotRecord& s = e.Slot(i);
            static const int systems[] = {1, 2, 3, 4, 7, 8};
            if (s.Sat <= 0) continue;
            if (std::find(std::begin(systems), std::end(systems), s.System) == std::end(systems)) {
                CountSkipped(m, s.System, gnss::models::SatNumberToPrn(static_cast<gnss::models::SatNumber>(s.Sat)));
                continue;
            }
            // The first slot of a satellite wins; a later one is logged and left out.
            if (seen.test(static_cast<size_t>(s.Sat))) {
                MapLog(m, FormatText("Duplicate satellite %s in epoch %19.2f line # %d",
                                     gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(s.Sat)),
                                     static_cast<double>(e.GPSTime) / gnss::models::kTicksPerSecond, r.Line));
                continue;
            }
            // A satellite whose every range repeats another's of the epoch is a
            // copy (an editor's or converter's), not a signal: kept, it has no
            // orbit to move it onto the grid with the rest and cuts the record set.
            if (const int copied = CopiedSlot(ranges, i, keep); copied >= 0) {
                // copies: the slot's fields are packed
                ++m.copies[{int{s.Sat}, int{e.Slot(copied).Sat}}];
                continue;
            }
            seen.set(static_cast<size_t>(s.Sat));
            keep[static_cast<size_t>(i)] = 1;
            ++kept;
        }
        // Rebuilt only if something was dropped. The slots to keep are copied out first, and time
        // and tag are put back after ClearSlots.
        if (kept != e.SlotCount()) {
            std::vector<ObsSlotRecord> keptSlots;
            for (int i = 0; i < e.SlotCount(); ++i)
                if (keep[static_cast<size_t>(i)]) keptSlots.push_back(e.Slot(i));
            const gnss::models::GpsTime t = e.GPSTime;
            const double tag = e.TimeTag;
            e.ClearSlots();
            e.GPSTime = t;
            e.TimeTag = tag;
            for (const auto& s : keptSlots) e.Slot(e.AddSlot(static_cast<gnss::models::SatNumber>(s.Sat))) = s;
        }
        m.sats |= seen;
        e.SetEpochFlags(m.epochItems);
        // An epoch left without slots counts as not read, so it is neither positioned nor stored.
        return e.SlotCount() > 0;
    } catch (const std::exception& ex) {
        MapLog(m, FormatText("ReadEpoch: %s in line %s # %d", ex.what(), parsed.line, static_cast<int>(parsed.lineNumber)));
        return false;
    }
}

// Runs on the parsing thread and does the worker's mapping early where the result cannot depend on
// the worker's state. If it returns before the end, mapped stays false and the worker maps the
// record with ReadEpoch.
void TQVX_RinexReader::MapAhead(rinex::ParsedRecord& p) {
    p.mapped = false;
    if (!mapAheadOn_ || p.raised || p.result != gnss::files::RinexObsReader::Result::Epoch) return;
    const gnss::files::RinexObsEpoch& r = p.record;
    // an event may change the header's lists of observations: the worker maps
    // the rest of the file, after the writer applied it
    if (r.Flag > 1 && r.Flag != 6) mapAheadOn_ = false;
    if (r.Flag > 1) return;
    // Epochs with GLONASS satellites are left to the worker, because a GLONASS phase is stored
    // with a channel that may come from the navigation, which only the worker's epoch loads.
    for (const gnss::files::RinexSatRecord& sr : r.Sats)
        if (gnss::models::SystemLetterToIndex(std::string_view(sr.Id).substr(0, 1), false) == 2) return;
    p.logs.clear();
    // Collects the log lines in the record, as this thread must not write to the log; TakeMapped
    // passes them on in the right place.
    mapAhead_.lines = &p.logs;
    p.read = ReadEpoch(p, mapAhead_);
    mapAhead_.lines = nullptr;
    p.timeRead = mapAhead_.timeRead;
    TQVX_CustomEpoch& e = *mapped_;
    p.time = e.GPSTime;
    p.timeTag = e.TimeTag;
    p.flag = e.EpochFlag;
    p.epochItems = mapAhead_.epochItems;
    p.tagRemainder = mapAhead_.tagRemainder;
    // Exchanges the slots instead of copying them, after the epoch's other fields have been taken
    // out.
    e.SwapSlots(p.slotsMapped);
    p.mapped = true;
}

// Puts a record mapped ahead into the worker's epoch, leaving it as ReadEpoch would have. The log
// lines are passed on even when the mapping failed, since they hold the reason.
bool TQVX_RinexReader::TakeMapped(rinex::ParsedRecord& p) {
    TQVX_Epoch& e = *epoch_;
    e.ClearSlots();
    e.EpochFlag = 0;
    e.FileID = fileId_;
    // as ReadEpoch does before the first epoch's phases (a GLONASS one is not mapped ahead)
    if (p.timeRead && firstEpoch_ && !LoadFirstNavigation(p.time)) return false;
    for (const std::string& line : p.logs) Log(line);
    if (!p.read) return false;
    e.SwapSlots(p.slotsMapped);
    e.GPSTime = p.time;
    e.TimeTag = p.timeTag;
    e.EpochFlag = p.flag;
    e.SetEpochFlags(p.epochItems);
    map_.tagRemainder = p.tagRemainder;
    return true;
}

// Mapping code must log through here and not through Log: on the parsing thread the text has to
// stay with its record.
void TQVX_RinexReader::MapLog(Mapping& m, std::string_view text) {
    if (m.lines)
        m.lines->emplace_back(text);
    else
        Log(text);
}

TQVX_RinexReader::SlotRanges TQVX_RinexReader::RangesOf(const ObsSlotRecord& s) {
    SlotRanges r;
    // the slot's codes and phases by their Present bits, not every item in turn
    for (uint32_t bits = s.Present & kRangeItems; bits != 0; bits &= bits - 1) {
        const double v = s.Items[std::countr_zero(bits) - 1].value;
        if (v != 0) r.values[r.count++] = v;
    }
    // Sorted, so that two slots with the same numbers under different items still compare equal.
    std::sort(r.values.begin(), r.values.begin() + static_cast<std::ptrdiff_t>(r.count));
    return r;
}

// Returns the earlier slot whose ranges this one repeats, or -1. A single range is too little
// evidence, so two are required. Only slots already kept are compared, which makes the first of
// several equal satellites the original.
int TQVX_RinexReader::CopiedSlot(const std::vector<SlotRanges>& ranges, int slot, const std::vector<uint8_t>& kept) {
    const SlotRanges& mine = ranges[static_cast<size_t>(slot)];
    if (mine.count < 2) return -1;
    for (int j = 0; j < slot; ++j) {
        const SlotRanges& other = ranges[static_cast<size_t>(j)];
        // the smallest range tells almost every pair apart at once
        if (other.values[0] == mine.values[0] && kept[static_cast<size_t>(j)] && other == mine) return j;
    }
    return -1;
}

// Tells about satellites the grid could not move and about copies, one line per satellite or pair.
// Both also go into the account's notes.
void TQVX_RinexReader::LogCopies() {
    for (const auto& [sat, epochs] : grid_.Unmoved()) {
        const std::string line = FormatText(
            "%s left out of %s epochs: no navigation of its system nor Doppler to move it onto the interval grid with the "
            "other satellites (import its navigation with the file)",
            gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(sat)), Thousands(epochs));
        Log(line);
        account_.Notes.push_back(line);
    }
    for (const auto& [pair, epochs] : map_.copies) {
        const std::string copy = gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(pair.first));
        const std::string of = gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(pair.second));
        const std::string line =
            FormatText("%s repeats the observations of %s in %s epochs: left out as a copy", copy, of, Thousands(epochs));
        Log(line);
        account_.Notes.push_back(line);
    }
}

// The one place where a value enters a slot, so that the masks of epoch, system and slot stay in
// step with it. If SetObs refuses the value no mask changes. Items of 32 and above have no bit in
// a mask, and Present covers them up to 18.
void TQVX_RinexReader::StoreObs(Mapping& m, int slot, int item, const ObsValue& v) {
    ObsSlotRecord& s = m.epoch->Slot(slot);
    if (m.epoch->SetObs(slot, item, versionCode_, v) && item < 32) {
        m.epochItems |= 1u << item;
        if (s.System < 9) m.systemItems[s.System] |= 1u << item;
        if (item <= 18) s.Present |= 1u << item;
    }
}

// Entry 0 collects whatever is outside systems 1 to 8. The first skipped satellite sets both ends
// of the range, later ones widen it.
void TQVX_RinexReader::CountSkipped(Mapping& m, int system, int number) {
    Skipped& k = m.skipped[static_cast<size_t>(system >= 1 && system <= 8 ? system : 0)];
    if (k.satelliteEpochs == 0 || number < k.first) k.first = number;
    if (k.satelliteEpochs == 0 || number > k.last) k.last = number;
    ++k.satelliteEpochs;
}

void TQVX_RinexReader::LogSkipped() {
    for (int sys = 0; sys <= 8; ++sys) {
        const Skipped& k = map_.skipped[static_cast<size_t>(sys)];
        if (k.satelliteEpochs == 0) continue;
        if (gnss::SatSystemOf(sys) == gnss::SatSystem::None) {
            Log(FormatText("Satellites of unknown systems: %s satellite-epochs skipped", Thousands(k.satelliteEpochs)));
            continue;
        }
        const std::string letter = gnss::models::SystemIndexToLetter(sys);
        // One satellite is named alone, several as a range with two-digit numbers: first 3 and
        // last 9 appear as 03 and 09. The range gives the lowest and highest number, not a claim
        // that those between occurred.
        const std::string range = k.first == k.last ? FormatText("%s%2.2d", letter, k.first)
                                                    : FormatText("%s%2.2d to %s%2.2d", letter, k.first, letter, k.last);
        Log(FormatText("%s %s: %s satellite-epochs skipped", std::string(gnss::EnglishName(gnss::SatSystemOf(sys))), range,
                       Thousands(k.satelliteEpochs)));
    }
}

void TQVX_RinexReader::FinishSlot(Mapping& m, int slot) {
    ObsSlotRecord& s = m.epoch->Slot(slot);
    if (s.System >= 9) return;
    // RINEX 2's one type list stands for every system; a RINEX 3 system's
    // items are those its own slots stored (the epoch's would give GPS the
    // P-code phase of GLONASS)
    if (versionCode_ <= 4) m.systemItems[s.System] |= m.epochItems;
    // Bits 19 to 24 of the system's mask stand for a signal quality in bands 1 to 6. A band counts
    // if its code is present and the quality is neither 0 nor 255.
    for (int band = 1; band <= 6; ++band) {
        const int code = gnss::models::ObsSlotIndex(band, 1);
        const uint8_t q = s.Items[code - 1].quality;
        if (Present(s, code) && q != 0 && q != 255) m.systemItems[s.System] |= 1u << (18 + band);
    }
}

// Returns 0, after counting it, for a satellite the project cannot keep, and the caller goes on.
// An unreadable number throws instead and so refuses the whole epoch, as the list of satellites
// can no longer be relied on.
gnss::models::SatNumber TQVX_RinexReader::Satellite2(Mapping& m, const std::string& id) {
    // a blank letter is GPS; a system the project cannot keep gives no number
    const int system =
        id.empty() || id[0] == ' ' ? 1 : gnss::models::SystemLetterToIndex(std::string_view(id).substr(0, 1), false);
    const int prn = gnss::files::RinexSatelliteNumber(id);
    if (prn < 0) throw ExceptionQVX(GetStr(21));
    gnss::models::SatNumber sat = 0;
    if (gnss::SatSystemOf(system) != gnss::SatSystem::None && gnss::SatSystemOf(system) != gnss::SatSystem::Reserved)
        sat = gnss::models::MakeSatNumber(prn, system);
    if (!sat) CountSkipped(m, system, prn);
    if (sat) m.sats.set(sat);
    return sat;
}

// Fills one slot from a RINEX 2 record: place k of the values belongs to place k of the header's
// list. A record with fewer values than codes simply leaves the rest absent.
void TQVX_RinexReader::FillSlot2(Mapping& m, int slot, const gnss::files::RinexSatRecord& record) {
    ObsSlotRecord& s = m.epoch->Slot(slot);
    const int system = s.System;
    const size_t n = codes2_.size();
    if (n > 0) s.TimeOfWeek = static_cast<double>(gnss::models::GpsTimeOfWeek(m.epoch->GPSTime)) / gnss::models::kTicksPerSecond;
    for (size_t k = 0; k < n; ++k) {
        const int code = codes2_[k];
        const int item =
            system >= 0 && system < 9 && s.Sat > 0 ? items2_[static_cast<size_t>(system)][static_cast<size_t>(code)] : 0;
        ObsValue v;
        if (item > 0 && k < record.Values.size() && Kept(record.Values[k], v)) StoreObs(m, slot, item, v);
    }
    // Applies to what the epoch holds so far: item 1 and item 5 but no item 4. The phase then
    // moves to item 2, and the slot's mask goes with it: bits 1 and 5, 34, become bits 1 and 2, 6.
    if (versionCode_ <= 3 && (m.epochItems & 2u) && (m.epochItems & (1u << 5)) && !(m.epochItems & (1u << 4)) && Present(s, 5)) {
        s.Items[1] = s.Items[4];
        s.Present = (s.Present & ~(1u << 5)) | (1u << 2);
        m.epochItems = (m.epochItems & ~(1u << 5)) | (1u << 2);
    }
    FinishSlot(m, slot);
}

void TQVX_RinexReader::FillSlot3(Mapping& m, const gnss::files::RinexSatRecord& record) {
    const std::string_view id = record.Id;
    const int system = gnss::models::SystemLetterToIndex(id.substr(0, 1), false);
    const int prn = gnss::files::RinexSatelliteNumber(id);
    if (prn < 0) throw ExceptionQVX::CreateFmt("Unknown satellite %s", record.Id);
    // An unknown system comes back below 0; the maximum keeps the index valid until the test below
    // skips the satellite.
    const auto& codes = codes3_[static_cast<size_t>(std::max(system, 0))];
    // a satellite of an unknown system, of a system the header lists no
    // observations for, or beyond the numbering: the rest of the epoch stays
    const gnss::models::SatNumber sat = system >= 1 && system <= 8 ? gnss::models::MakeSatNumber(prn, system) : 0;
    if (system < 1 || system > 8 || codes.empty() || sat == 0) {
        CountSkipped(m, system, prn);
        return;
    }
    const int i = m.epoch->AddSlot(sat);
    // A reference into the epoch's slots, so no further slot may be added while it is in use.
    ObsSlotRecord& s = m.epoch->Slot(i);
    s.System = static_cast<uint8_t>(system);
    // the header's channel serves where no ephemeris gives one (wavelengths)
    if (const int8_t k = glonassChannels_[sat]; gnss::SatSystemOf(system) == gnss::SatSystem::Glonass && k != -128)
        s.GlonassK = k;
    s.TimeOfWeek = static_cast<double>(gnss::models::GpsTimeOfWeek(m.epoch->GPSTime)) / gnss::models::kTicksPerSecond;
    m.sats.set(sat);
    // one tracking attribute a band: the best that carries a code or phase,
    // else the best with anything
    constexpr int kNone = 1 << 20;
    // The best rank seen per band, where lower is better: one array for signals that gave a code
    // or phase, one for signals that gave anything at all.
    std::array<int, 7> withRange, withAny;
    withRange.fill(kNone);
    withAny.fill(kNone);
    thread_local std::vector<ObsValue> values;
    thread_local std::vector<uint8_t> valid;
    values.resize(codes.size());
    valid.assign(codes.size(), 0);
    for (size_t k = 0; k < codes.size(); ++k) {
        const Rinex3Signal& c = codes[k];
        if (c.item <= 0) continue;
        if (k >= record.Values.size() || !Kept(record.Values[k], values[k])) continue;
        valid[k] = 1;
        const auto band = static_cast<size_t>(c.band);
        withAny[band] = std::min(withAny[band], c.rank);
        // Kinds 1 and 2 are code and phase; Doppler and signal strength alone do not make a signal
        // preferred.
        if (gnss::models::ItemKind(c.item) == 1 || gnss::models::ItemKind(c.item) == 2)
            withRange[band] = std::min(withRange[band], c.rank);
    }
    for (size_t k = 0; k < codes.size(); ++k) {
        if (!valid[k]) continue;
        const Rinex3Signal& c = codes[k];
        const auto band = static_cast<size_t>(c.band);
        // Suppose a band has rank 0 with a signal strength only and rank 2 with a code. withAny is
        // then 0 and withRange 2, so rank 2 is stored. Mixing both would put values of two signals
        // into one band.
        const int chosen = withRange[band] != kNone ? withRange[band] : withAny[band];
        if (c.rank == chosen) StoreObs(m, i, c.item, values[k]);
    }
    FinishSlot(m, i);
}

// --- events ----------------------------------------------------------------------

void TQVX_RinexReader::ReadEvent(const gnss::files::RinexObsEpoch& record) {
    // Called on the writer's thread by way of OnWriterThread. Flag 4 sends its lines to
    // ReadObsHeader, numbered from the line after the epoch line.
    switch (record.Flag) {
        case 2:
        case 3:
            ReadOccupationEvent(record);
            break;
        case 4:
            ReadObsHeader(&record.EventLines, record.Line + 1);
            break;
        case 5:
            ReadExternalEvent(record);
            break;
        default:
            throw ExceptionQVX(GetStr(21));
    }
}

// Begins a new occupation and closes the one before. The record's items then fill in name,
// antenna, end time and comment, with a flag for most of them to tell which were given.
void TQVX_RinexReader::ReadOccupationEvent(const gnss::files::RinexObsEpoch& record) {
    gnss::models::GpsTime t;
    try {
        if (!record.HasTime) throw ExceptionQVX(GetStr(21));
        t = DateOf(record.Time) - tagOffset_;
    } catch (const std::exception&) {
        // An event without a usable time is placed 1000 ticks after the last epoch, so that it
        // still begins after the data before it.
        t = lastWritten_ + 1000;
    }
    TQVX_Occupation& o = *occupation_;
    // An occupation still open ends where the new one begins, unless it has an end of its own. It
    // must be written before Current is filled again.
    if (o.Current.BegTime != 0) {
        if (o.Current.EndTime == 0) o.Current.EndTime = t;
        o.WriteAndClear();
    }
    occupations_ = true;
    o.Current.Static = record.Flag == 3;
    o.Current.Flags |= ofDynamics;
    o.Current.BegTime = t;
    using Kind = gnss::files::RinexHeaderKind;
    for (const gnss::files::RinexHeaderItem& item : record.EventItems) {
        if (item.Kind == Kind::End) break;
        switch (item.Kind) {
            case Kind::Marker:
                o.Current.Name = text::DecodeEightBit(item.Text, 50);
                o.Current.Flags |= ofSite;
                break;
            case Kind::Antenna:
                o.Current.Antenna.AntennaType = text::DecodeEightBit(item.AntennaType);
                o.Current.Flags |= ofAntennaType;
                break;
            case Kind::AntennaDelta:
                if (!IgnoreAntennaOffsets && !item.Read) RefuseFloat(item);
                o.Current.Antenna.Height = IgnoreAntennaOffsets ? 0 : item.Values[0];
                o.Current.Antenna.Slant = false;
                o.Current.Antenna.ToARP = true;
                o.Current.Flags |= ofAntennaHeight;
                break;
            case Kind::LastObs:
                o.Current.EndTime = HeaderTime(item);
                break;
            case Kind::Comment:
                if (!item.Named) break;
                if (item.Name == "Description") {
                    o.Current.Comment = text::DecodeEightBit(item.Value);
                    o.Current.Flags |= ofDescription;
                } else if (item.Name == "VertexID") {
                    o.Current.VertexID = LeadingInteger(item.Value);
                    o.Current.Flags |= ofVertex;
                }
                break;
            default:
                break;
        }
    }
    // An event that names its end is complete and written now. Otherwise it stays open until the
    // next event or until FinishAt closes it after the last epoch.
    if (o.Current.EndTime != 0) o.WriteAndClear();
}

void TQVX_RinexReader::ReadExternalEvent(const gnss::files::RinexObsEpoch& record) {
    if (!record.HasTime) throw ExceptionQVX(GetStr(21));
    std::string name = "XA";
    // Kind 12 is the default. The name XB changes it to 13, while a name other than XA and XB
    // leaves the kind as it was. With several event items the last name counts.
    int kind = 12;
    for (const gnss::files::RinexHeaderItem& item : record.EventItems) {
        if (!item.ExternalEvent || item.EventName.empty()) continue;
        name = item.EventName;
        if (name == "XA") kind = 12;
        if (name == "XB") kind = 13;
    }
    const gnss::files::RinexTime& v = record.Time;
    // The minute is encoded first and the seconds added apart, so that s keeps the full fraction
    // of the file. For 10:15:30.25 t0 lies at 36900 s of the day and s is 36930.25.
    const gnss::models::GpsTime t0 = EncodeGpsTime(v.Year, v.Month, v.Day, v.Hour, v.Minute, 0);
    const double seconds = v.Second;
    if (!(seconds >= 0 && seconds < 61)) throw ExceptionQVX(GetStr(21));
    const double s = static_cast<double>(gnss::models::GpsTimeOfDay(t0)) / gnss::models::kTicksPerSecond + seconds;
    const gnss::models::GpsTime t =
        t0 + static_cast<gnss::models::GpsTime>(std::nearbyint(seconds * gnss::models::kTicksPerSecond));
    TQVX_FreeEvent& ev = *freeEvent_;
    ev.Time = t;
    ev.Kind = static_cast<uint8_t>(kind);
    // The text carries two times of day, s and s less the leap seconds: with 18 of them 36930.25
    // and 36912.25. Time is set again afterwards, so that parsing the text cannot leave another
    // value in it.
    ev.ParseText(FormatText("_%s=%20.9f,%20.9f", name, s, s - gnss::models::LeapSecondsAt(t)));
    ev.Time = t;
    ev.FileID = fileId_;
    ev.Write();
    char number[16];
    // Camera events are numbered through the file with at least five digits: 00000, 00001 and so
    // on.
    std::snprintf(number, sizeof number, "%5.5d", cameraEvents_++);
    WriteCameraEvent(number, s, ev.Time);
}
void TQVX_RinexReader::WriteCameraEvent(const std::string& name, double secondsOfDay, gnss::models::GpsTime t) {
    const auto wholeSeconds = [](gnss::models::GpsTime v) {
        // Integer division drops the part below a second, and the multiplication returns to ticks.
        return v / gnss::models::kTicksPerSecond * gnss::models::kTicksPerSecond;
    };
    // The header and the recordset are made at the first event, so a file without events gets
    // none. The beginning is set here once, slightly before the first event and on a whole second;
    // EventTime counts from it.
    if (!eventsHeader_) {
        eventsHeader_ = std::make_unique<TQVX_EventsHeader>(Database, ParamDatabase);
        cameraEvent_ = std::make_unique<TQVX_Event>(Database);
        eventsRows_ = Database->OpenRecordset("SELECT * FROM [Events];");
        eventsHeader_->FileID = fileId_;
        eventsHeader_->FileName = HeaderFileName;
        eventsHeader_->GPSTimeBeg = wholeSeconds(t - 1000000);
        eventsHeader_->GPSTimeEnd = 0;
    }
    // The maximum keeps the end at the latest event even if events come out of order.
    eventsHeader_->GPSTimeEnd = std::max(eventsHeader_->GPSTimeEnd, wholeSeconds(t + 1000000));
    TQVX_Event& e = *cameraEvent_;
    e.FileID = fileId_;
    e.GPSTime = t;
    // Whole seconds come from the ticks, the fraction from the seconds as read, which are finer
    // than a tick. Since the beginning is a whole second, both parts fit together.
    e.EventTime = static_cast<double>((t - eventsHeader_->GPSTimeBeg) / gnss::models::kTicksPerSecond) +
                  (secondsOfDay - std::floor(secondsOfDay));
    e.EventName = name;
    e.Insert(*eventsRows_);
}

}  // namespace qvx
