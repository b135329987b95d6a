// Broadcast navigation in RINEX 2.x, 3.x and 4.00 (2.11, tables A3-A4 and
// A11; 3.05, tables A6-A14; 4.00, tables A5-A33): the header (version, kind,
// leap seconds, every system's ionosphere lines, the time-system
// corrections) and each record's satellite, epoch and broadcast values in
// file order.
//
// Method: one pass over the lines. A record's first line is split into its
// words (writers shift the epoch's columns), the broadcast values are read
// in the format's 19-column fields; a record's length is its system's
// (GLONASS 3 orbit lines, 4 in 3.05 and 4.00; SBAS 3; GPS, Galileo, BeiDou,
// QZSS and NavIC 7). RINEX 4's "> EPH" records of the legacy messages (GPS,
// QZSS and NavIC LNAV, Galileo INAV and FNAV, BeiDou D1 and D2, GLONASS FDMA,
// SBAS) are handed on with their message; its "> ION" records join the
// header's ionosphere, "> STO" records its time-system corrections; EOP
// records are passed over by name, the other EPH messages (CNAV, CNV2, ...)
// too and counted.
// Limits: versions 2 to 4.x; numbers as the format writes them (a D or E
// exponent, no other letters, 15 significant digits read exactly); an
// orbit line's blank field reads 0 and is marked; a bad record costs that
// record, the reader going on with the next line.
// Accuracy: as the file (Fortran D19.12: 12 digits).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gnss::files {

// The Klobuchar coefficients of one system (alpha 0-3, beta 0-3).
struct Klobuchar {
    std::array<double, 4> alpha{}, beta{};
    bool haveAlpha = false, haveBeta = false;
    bool Complete() const { return haveAlpha && haveBeta; }
};

// The broadcast ionosphere a navigation file gives, by its source: the
// Klobuchar coefficients of GPS, QZSS, BeiDou and NavIC and Galileo's
// NeQuick effective-ionisation coefficients (ai0-ai2).
struct NavIonosphere {
    Klobuchar gps, qzss, beidou, navic;
    std::optional<std::array<double, 3>> galileo;
    // The one Klobuchar set a position can use: GPS, else QZSS, else
    // BeiDou, else NavIC, each only when whole; none without.
    const Klobuchar* Chosen() const;
    // What the positions can use: "GPS broadcast (Klobuchar)", "BeiDou
    // broadcast (BDSA/BDSB in the Klobuchar model)", or why there is none
    // ("none: Galileo NeQuick coefficients only, ..."; "none in the file").
    std::string Describe() const;
    // Takes the sets of another file where this one has none.
    void Merge(const NavIonosphere& other);
};

// One "ION ALPHA", "ION BETA" (RINEX 2) or "IONOSPHERIC CORR" (RINEX 3, with
// or without the time mark and satellite of 3.04 on) line into the sets;
// the first set of a kind counts. False when the line gives nothing usable.
bool ReadIonosphereLine(std::string_view line, NavIonosphere& iono);
// A RINEX 4 ION record: its "> ION" line and the lines that follow it;
// false when the record gives nothing usable.
bool ReadIonosphereRecord(std::string_view head, const std::vector<std::string>& body, NavIonosphere& iono);

// A time-system correction: RINEX 3's "TIME SYSTEM CORR" (GPUT, GAUT, GLUT,
// GLGP, GPGA, GAGP, BDUT, QZUT, QZGP, IRUT, IRGP, SBUT), RINEX 2's
// "DELTA-UTC: A0,A1,T,W" (kind "GPUT") and RINEX 4's STO records (kind as
// the record names it). Seconds = A0 + A1 (t - Reference).
struct TimeCorrection {
    std::string Kind;
    double A0 = 0, A1 = 0;
    double Reference = 0;  // seconds of the week
    int Week = 0;          // the reference's week in the system's own count; 0 when not given
    std::string Source;    // RINEX 3: the satellite or "UTC(...)" column; RINEX 4: the message
};

struct NavHeader {
    double Version = 2;       // as written; 0 when it does not read as a number
    std::string VersionText;  // columns 1-20, trimmed
    char Kind = 'N';          // column 21 as written: N navigation (RINEX 2: GPS), G GLONASS, H SBAS, L Galileo; ' ' blank
    char System = ' ';        // column 41 in RINEX 3 (M mixed)
    bool HasVersion = false;
    bool Ended = false;  // "END OF HEADER" read
    // GPS - UTC, s (the first number of "LEAP SECONDS", within ±999)
    int LeapSeconds = -1;
    bool LeapSet = false;
    // RINEX 2 GLONASS "CORR TO SYSTEM TIME": the reference date and -TauC
    int CorrectionYear = 0, CorrectionMonth = 0, CorrectionDay = 0;
    double GlonassCorrection = 0;
    bool CorrectionSet = false;
    NavIonosphere Iono;
    std::vector<TimeCorrection> TimeCorrections;
    std::vector<std::string> Notes;  // header lines not used (ionosphere lines that give nothing), for a log
};

// What a record's first line says, then its values as the caller asks for them.
struct NavRecord {
    char System = 'G';    // the letter; in RINEX 2 the file kind's (N G, G R, H S, L E)
    int Number = 0;       // within the system
    std::string Message;  // RINEX 4: the message of the record ("LNAV", "INAV", "FDMA", ...); empty before
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0;  // as written (RINEX 2: two-digit years)
    double Second = 0;                                       // the epoch in the system's own time
    // The three clock values of the first line, then four values an orbit
    // line (blank fields 0), filled by ReadRinexNav. Kepler systems' lines
    // 1-7: IODE (Galileo IODnav, BeiDou AODE), Crs, dn, M0; Cuc, e, Cus,
    // sqrt(A); toe, Cic, Omega0, Cis; i0, Crc, omega, Omega dot; IDOT, L2
    // codes (Galileo data sources), week, L2P flag; accuracy (Galileo SISA),
    // health, TGD, IODC (Galileo BGD E5b/E1); transmission time, fit
    // interval. GLONASS: X, X dot, X acc, health; Y..., frequency number;
    // Z..., age (and 3.05's fourth line); SBAS: X..., health; Y..., URA;
    // Z..., IODN.
    double Values[32] = {};
    bool Damaged = false;  // a value did not read: the record is the caller's to drop
    int Line = 0;          // the record's first line
};

// Why a record did not read: a line that is no record's (the caller's own
// wording), the file ending inside a record, or a field that is no number
// or out of range (Text says which).
// OtherJoinedFile: the header of a file joined end to end (files put
// together with cat) of another version or kind, whose records this one's
// layout does not read.
struct NavProblem {
    enum Kind { None, Malformed, CutShort, Field, OtherJoinedFile } What = None;
    std::string Text;
};

// Reads navigation line by line from `next` (false at the end of the data).
class RinexNavReader {
public:
    explicit RinexNavReader(std::function<bool(std::string&)> next);

    // The header up to "END OF HEADER" or the end of the data; `accept` is
    // asked at the version line (a false stops, the caller's error
    // standing) and may throw. False with `error` when there is no version line.
    bool ReadHeader(NavHeader& header, const std::function<bool(const NavHeader&)>& accept, std::string& error);

    enum class Step { Record, Skip, Problem, End };
    // The next record's first line. Skip: a blank line, a RINEX 4 record of
    // another kind (ION records join Ionosphere()), 3.05's fourth GLONASS
    // orbit line where its writer left it out... Problem: see Problem().
    // After a Record (satellite and message filled) the caller asks for its
    // epoch and values in the file's order, or for none, and ends it.
    Step Next(NavRecord& head);
    // The epoch's fields (the first five whole, within 2e9).
    bool Epoch(NavRecord& head);
    // The three values of the first line (blank 0).
    bool FirstValues(std::array<double, 3>& v);
    // The next orbit line's four values (blank 0, bit k of `blank` set).
    bool OrbitLine(std::array<double, 4>& v, unsigned& blank);
    // The next line passed over unread; false at the end of the data.
    bool PassLine();
    // The record read whole: in 3.05 a GLONASS record's fourth orbit line,
    // where the writer gave one, is passed over with the next Next.
    void EndRecord(const NavRecord& head);

    const NavProblem& Problem() const { return problem_; }
    // The line last read (the one a problem is in).
    const std::string& Line() const { return line_; }
    int LineNumber() const { return number_; }
    // The header's ionosphere with the RINEX 4 ION records read so far.
    const NavIonosphere& Ionosphere() const { return header_.Iono; }
    const std::vector<TimeCorrection>& TimeCorrections() const { return header_.TimeCorrections; }
    // RINEX 4 EPH records of other messages and ION records that gave nothing.
    int PassedOver() const { return passedOver_; }
    // Headers of files joined end to end passed over among the records (the
    // first file's header holds).
    int JoinedHeaders() const { return joinedHeaders_; }
    // The orbit lines of a record of the system (after its first line).
    int OrbitLines(char system) const;

private:
    bool NextLine(std::string& line);
    std::vector<std::string> LinesToNextRecord();
    Step Head(NavRecord& head);
    Step MessageRecord(NavRecord& head);
    Step JoinedHeader();
    Step Fail(NavProblem::Kind kind, std::string text = {});

    std::function<bool(std::string&)> next_;
    NavHeader header_;
    bool rinex3_ = false, glonassFourth_ = false, fourthLineDue_ = false, inMessage_ = false;
    int number_ = 0;
    int passedOver_ = 0;
    int joinedHeaders_ = 0;
    std::string line_, first_;
    size_t split_ = 22;
    std::vector<std::string> words_;  // of the record's first line
    std::optional<std::string> pending_;
    NavProblem problem_;
};

// The whole text at once, for the engine: fills `header` and hands each
// record of the systems `wanted` takes (all when it is empty), its values
// read, on to `record`; `accept` judges the version line (Version 0 when it
// does not read as a number; by default versions 2 to 3.x of any kind). A
// false from `accept` or `record` stops the reading, the caller's error
// standing. False with a message naming the line when the text is not
// RINEX navigation, a record's first line is malformed, a GPS number is
// above 32 or a record is cut short.
bool ReadRinexNav(std::string_view text, NavHeader& header, const std::function<bool(const NavHeader&, int line)>& accept,
                  const std::function<bool(char system)>& wanted, const std::function<bool(const NavRecord&)>& record,
                  std::string& error);

}  // namespace gnss::files
