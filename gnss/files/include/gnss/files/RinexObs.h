// RINEX observation files, versions 2.10/2.11, 3.00-3.05 and 4.00, read
// once for every program of the suite: the header's fields and then the
// epochs, handed on one at a time with their flags, events, receiver clock
// offset and per satellite each observation's value, loss-of-lock and
// signal-strength digits. What the values mean (bands, codes, units) is the
// caller's: the reader keeps them as the file has them.
//
// Method: line by line from a source the caller gives (a text in memory or
// any reader of lines, so a file need not be held whole), in the fixed
// columns of RINEX 2.11 and 3.05 (4.00 keeps the 3.05 record layout).
// Header values that some writers shift a column (the approximate position,
// the antenna's delta H/E/N, observation type lists) fall back to blank-
// separated words. Labels are read by HeaderLabel; unknown labels are kept
// only as text (Lines). A caller that maps the header line by line (the
// import) takes each line's values as a RinexHeaderItem, and an event
// record's lines come with theirs (site, antenna, end of an occupation,
// external event names, new type lists). A compact (Hatanaka)
// or gzip file is restored before it reaches the reader (platform/crx2rnx,
// zlib).
// Limits: 200 observation types a system, 999 satellites an epoch (the
// three digits of the count), 10000 lines an event record; a value field
// that is no number is handed on as Unreadable for the caller to refuse
// or skip; a header line or epoch line that cannot be read is refused with
// a message naming its line.
// Accuracy: as the file (F14.3 values, F12.9 / F15.12 clock offsets); times
// are the file's own calendar fields, in its time system.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace gnss::files {

struct RinexTime {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0;
    double Second = 0;
};

// "SYS / PHASE SHIFT": the system, its code, the shift (cycles) and the
// satellites it applies to (none: all of the system).
struct RinexPhaseShift {
    char System = ' ';
    std::string Code;
    double Cycles = 0;
    std::vector<std::string> Satellites;
};

// SYS / SCALE FACTOR (RINEX 3) and OBS SCALE FACTOR (RINEX 2.20): the
// factor a system's stored values of the listed types (of every type where
// none is listed) were multiplied by before they were written.
struct RinexScaleFactor {
    char System = ' ';  // ' ' in RINEX 2: every satellite
    int Factor = 1;     // 1, 10, 100 or 1000
    int Count = 0;      // the types the line announces, 0 for all
    std::vector<std::string> Types;
};

struct RinexObsHeader {
    double Version = 0;                            // as written: 2.11, 3.04, 4.00
    char FileType = ' ';                           // column 21: 'O'
    char System = ' ';                             // column 41: G R E C J S I M, ' ' for GPS in RINEX 2
    std::string Program, RunBy, Date;              // PGM / RUN BY / DATE
    std::string Marker, MarkerNumber, MarkerType;  // trimmed
    std::string Observer, Agency;
    std::string ReceiverNumber, ReceiverType, ReceiverVersion;
    std::string AntennaNumber;
    std::string AntennaType;      // columns 21-40 with the radome, trailing blanks cut
    std::string AntennaTypeLine;  // columns 21-60 trimmed, as some writers run on past 40
    bool HasApprox = false, HasDelta = false;
    double ApproxX = 0, ApproxY = 0, ApproxZ = 0;  // m
    double DeltaH = 0, DeltaE = 0, DeltaN = 0;     // m
    // RINEX 2: one list for every system; RINEX 3/4: a list per system letter.
    std::vector<std::string> Types2;
    std::map<char, std::vector<std::string>> Types3;
    std::map<char, int> TypesLine;   // the first line of each list (' ': RINEX 2)
    std::map<char, int> TypesCount;  // the count each list announces
    double Interval = 0;             // s, 0 when not given
    bool HasFirst = false, HasLast = false;
    RinexTime FirstObs, LastObs;
    std::string TimeSystem;                        // of TIME OF FIRST OBS (GPS, GLO, GAL, BDT, ...), blank when not given
    int LeapSeconds = -1;                          // -1 when not given
    int Satellites = -1;                           // # OF SATELLITES, -1 when not given
    int GlonassSlotCount = -1;                     // the count the record announces
    int GlonassSlotCountLine = 0;                  // the line that gave it
    std::map<int, int> GlonassChannels;            // slot -> frequency channel (-7..24)
    int GlonassSlotsListed = 0;                    // the entries read, repeated ones too
    std::vector<std::string> GlonassSlotProblems;  // entries that were no slot and channel
    std::vector<RinexPhaseShift> PhaseShifts;
    std::vector<RinexScaleFactor> ScaleFactors;
    std::vector<std::string> Comments;  // content columns, trailing blanks cut
    // Lines read past rather than refused ("line N: bad INTERVAL"): a
    // stricter caller refuses the file on them.
    std::vector<std::string> Problems;
    // Every header line as label and content (columns 1-60), in order.
    std::vector<std::pair<std::string, std::string>> Lines;
    int VersionLine = 0;
    // The record layout: 2 for 2.xx, 3 for 3.xx and 4.xx.
    int Layout() const { return Version < 3 ? 2 : 3; }
    // The observation types of a system's satellites ('G', 'R', ...): in
    // RINEX 2 the one list whatever the letter.
    const std::vector<std::string>& TypesOf(char system) const;
    // What a system's stored values of a type are divided by (1 where no
    // scale factor names it; a later line over an earlier one).
    int ScaleOf(char system, std::string_view type) const;
    // The time system of the epochs' tags: TIME OF FIRST OBS's, else the one
    // a file of one system is tagged in (RINEX 2.11 table A1, RINEX 3.05
    // table A2: GLO for GLONASS, GAL, QZS, BDT for BeiDou, IRN), else GPS.
    // SecondsToGpsTime (TimeSystem.h) takes them to GPS time.
    std::string TagTimeSystem() const;
};

// What a header line holds, by its label (HeaderLabel).
enum class RinexHeaderKind : uint8_t {
    Other,
    Version,
    Program,
    Marker,
    MarkerNumber,
    MarkerType,
    Observer,
    Receiver,
    Antenna,
    ApproxPosition,
    AntennaDelta,
    ObsTypes2,
    ObsTypes3,
    Interval,
    FirstObs,
    LastObs,
    LeapSeconds,
    Satellites,
    PhaseShift,
    GlonassSlots,
    ScaleFactor,
    Comment,
    End
};
RinexHeaderKind HeaderKindOf(std::string_view line);
// The label a kind is written with ("RINEX VERSION / TYPE"); empty for Other.
std::string_view LabelOf(RinexHeaderKind kind);

// A number line that did not read in its columns, as its text (columns
// 1-60) reads as a whole: blank, a whole number within +-2e9, another plain
// decimal (E exponent, no D), or no number.
enum class RinexLooseNumber : uint8_t { Blank, Integer, Fraction, NoNumber };
// Why a header time did not read: fewer than six fields, or no date and time.
enum class RinexTimeFault : uint8_t { None, FewFields, BadTime };

// One header line's values, for a caller that maps a header line by line
// (the header, and the header lines of an event record) and words its own
// refusals. Only the members of the line's kind are set.
struct RinexHeaderItem {
    RinexHeaderKind Kind = RinexHeaderKind::Other;
    std::string Label;  // as HeaderLabel reads it
    std::string Text;   // columns 1-60 without the blanks and control bytes around, for messages
    // false: the value did not read in its columns (the line was refused or read past)
    bool Read = true;
    // ANT # / TYPE: columns 21-60 so trimmed, as some writers run the type on past 40
    std::string AntennaType;
    // APPROX POSITION XYZ (X, Y, Z), ANTENNA: DELTA H/E/N (H, E, N), m
    double Values[3] = {};
    // INTERVAL, LEAP SECONDS, # OF SATELLITES that did not read
    RinexLooseNumber Loose = RinexLooseNumber::Blank;
    // TIME OF FIRST OBS, TIME OF LAST OBS; the time system the word after the seconds
    // names, else column 49's
    RinexTime Time;
    RinexTimeFault TimeFault = RinexTimeFault::None;
    std::string TimeSystem;
    // type lists: the system whose list the line adds to (' ' in RINEX 2) and
    // whether that list now holds as many types as its count announces
    char TypesSystem = ' ';
    bool TypesWhole = true;
    // GLONASS SLOT / FRQ #: the count the line announces (-1 none) and its
    // entries that were no slot and channel, as log lines
    int GlonassCount = -1;
    std::vector<std::string> GlonassProblems;
    // COMMENT: the text before and after its first colon, trimmed
    // ("Description: ...", "VertexID: 12"); Named false without a colon
    bool Named = false;
    std::string Name, Value;
    // COMMENT of an event record: the name of an external event ("XA", empty
    // where blank) of an "*** EXTERNAL EVENT" line; the line after it is the
    // event's own text and names none
    bool ExternalEvent = false;
    std::string EventName;
};

// A header line's values without a reader's state (the type lists, phase
// shifts and GLONASS slots of a line need the lines before it: a reader's
// ApplyHeaderLine gives them).
RinexHeaderItem ReadHeaderItem(std::string_view line);

struct RinexObsValue {
    enum State : uint8_t { Blank, Number, Unreadable };
    double Value = 0;  // 0 unless Number
    State Is = Blank;
    uint8_t Lli = 0;  // the loss-of-lock digit, 0 when blank
    uint8_t Ssi = 0;  // the signal-strength digit, 0 when blank
};

struct RinexSatRecord {
    std::string Id;                     // as in the file: "G05", " 5", "R12" (may be shorter on a short line)
    char System = ' ';                  // Id[0], ' ' for a RINEX 2 GPS satellite without its letter
    int Number = -1;                    // within the system; -1 when no number
    int Line = 0;                       // the line of its first observation
    std::vector<RinexObsValue> Values;  // one a type of its system, in the header's order
};

struct RinexObsEpoch {
    RinexTime Time;  // blank fields of an event record read as 0
    bool HasTime = false;
    int Flag = 0;   // 0 OK, 1 power failure, 2-5 events, 6 cycle slips
    int Count = 0;  // satellites, or lines of an event record
    bool HasClock = false;
    double ClockOffset = 0;                   // s
    int Line = 0;                             // the epoch line
    std::vector<RinexSatRecord> Sats;         // flags 0, 1 and 6
    std::vector<std::string> EventLines;      // flags 2 to 5: the record's lines
    std::vector<RinexHeaderItem> EventItems;  // and their values, one a line
};

// Three numbers of 14 columns (APPROX POSITION XYZ, ANTENNA: DELTA H/E/N),
// or three blank-separated ones where a writer shifted them.
bool ReadRinexTriple(std::string_view content, double& a, double& b, double& c);
// A header time, "yyyy mm dd hh mm ss.sssssss" (TIME OF FIRST OBS).
bool ReadRinexHeaderTime(std::string_view content, RinexTime& t);

// The lines of an observation file for RinexObsReader, where files joined
// end to end (hourly files put together with cat) hold their next headers
// among the epochs: a header that lists the first one's observation types
// passes as blank lines (the line numbers stay the file's); at one with
// other types the lines end, the rest being another file's (OtherTypes).
class RinexJoinedFiles {
public:
    explicit RinexJoinedFiles(std::string_view text) : text_(text) {}
    bool Line(std::string_view& line);
    // The line of a header with other observation types, 0 for none.
    int OtherTypes() const { return otherTypes_; }

private:
    std::string_view text_;
    size_t at_ = 0;
    int number_ = 0, start_ = 0, otherTypes_ = 0;
    bool first_ = true, inner_ = false;
    std::vector<std::string> firstTypes_, innerTypes_;
};

class RinexObsReader {
public:
    // Gives the next line without its line end; false at the end. The
    // view must stay valid until the next call.
    using LineSource = std::function<bool(std::string_view& line)>;

    // versionBelow: versions from it on are refused (a caller that knows
    // only RINEX 2 and 3 gives 4).
    explicit RinexObsReader(LineSource source, double versionBelow = 5);
    explicit RinexObsReader(std::string_view text, double versionBelow = 5);
    // The epochs after a header that `header` took line by line
    // (ApplyHeaderLine): its header and type lists handed on as they stand,
    // not read again; the lines of source numbered on from linesRead.
    RinexObsReader(const RinexObsReader& header, LineSource source, int linesRead);

    // False with "line N: ..." when the header cannot be read: no version
    // line of an observation file, a version outside 2 to 4 (or below
    // versionBelow), a bad type count or position, no END OF HEADER.
    bool ReadHeader(RinexObsHeader& header, std::string& error);

    enum class Result { Epoch, End, Error };
    // The next epoch record (blank lines between records are passed over).
    // Error with "line N: ..." for an epoch line that is no epoch line
    // ("bad epoch line"), impossible times ("bad epoch time"), a list of
    // satellites or observations that the file ends or shortens ("cut
    // short"); the epoch then holds what was read before. Reading may go
    // on after an error from the line that follows. An event of flag 4
    // also updates the header (new observation types change the layout).
    Result Next(RinexObsEpoch& epoch, std::string& error);

    // One header line, numbered as the caller counts, applied to Header():
    // for a caller that reads the lines itself (and header events).
    bool ApplyHeaderLine(std::string_view line, int number, std::string& error);
    // As above, with the line's values (kept where the line is refused).
    bool ApplyHeaderLine(std::string_view line, int number, std::string& error, RinexHeaderItem& item);

    const RinexObsHeader& Header() const { return header_; }
    int Line() const { return line_; }

private:
    bool NextLine(std::string_view& line);
    bool HeaderLine(std::string_view line, std::string& error, RinexHeaderItem& item);
    // The steps of a header line, by its label: each takes its fields into
    // header_ and is false with error set where the line is refused.
    bool VersionLine(std::string_view line, std::string& error);
    // The station's texts (program, marker, observer, receiver, antenna,
    // comments); false where the label is none of them.
    bool StationLine(const std::string& label, std::string_view line);
    // The position, antenna offsets, interval, times and counts.
    bool MeasuredLine(const RinexHeaderItem& item, std::string& error);
    bool TypesLine2(std::string_view line, std::string& error, RinexHeaderItem& item);
    bool TypesLine3(std::string_view line, std::string& error, RinexHeaderItem& item);
    // The line's codes added to a RINEX 3 type list of declared_ at most.
    bool AddTypes(std::string_view line, std::vector<std::string>& types, std::string& error);
    void PhaseShiftLine(std::string_view line);
    bool ScaleFactorLine(std::string_view line, const std::string& label, std::string& error);
    void GlonassSlotLine(std::string_view line, RinexHeaderItem& item);
    static bool GlonassSlotEntry(std::string_view list, size_t& i, int& slot, int& k);
    // A header value kept with "line N: what" among the header's problems.
    void Problem(const char* what);
    Result Next2(std::string_view line, RinexObsEpoch& e, std::string& error);
    Result Next3(std::string_view line, RinexObsEpoch& e, std::string& error);
    void Event(RinexObsEpoch& e);
    // An epoch emptied for the next record, and a satellite record taking
    // a value list an earlier epoch left.
    void Reset(RinexObsEpoch& e);
    RinexSatRecord NewSatellite(std::string_view id);
    // The divisors of a system's types in their order (its scale factors),
    // null where every one is 1.
    const std::vector<double>* Divisors(char system);
    // The checks after an epoch line's fields and the event records both
    // layouts share; false when the record ends there (result says how).
    bool EpochHead(bool read, std::string_view date, std::string_view clock, RinexObsEpoch& e, std::string& error,
                   Result& result);

    LineSource source_;
    std::string_view text_;
    size_t at_ = 0;
    int line_ = 0;
    bool ended_ = false;  // a DOS end-of-file mark was met
    double versionBelow_;
    RinexObsHeader header_;
    // RINEX 3 type lists still wanting continuation lines
    char collecting_ = 0;
    int declared_ = 0;
    int declared2_ = -1;
    std::vector<std::vector<RinexObsValue>> spare_;
    std::vector<std::string> ids_;                  // a RINEX 2 epoch line's satellites
    std::map<char, std::vector<double>> divisors_;  // by system, made anew after a header line
};

}  // namespace gnss::files
