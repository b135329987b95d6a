// The text of RINEX files as the suite writes them, every line of it:
// header lines (60 columns of content, 20 of label, trailing blanks cut),
// whole, from plain values (the desktop's exports map their tables into
// these calls and format no RINEX text of their own), fixed-point
// numbers in the format's widths, observation records' epoch lines and
// fields, navigation records' first and orbit lines, and the meteo file's type, sensor and
// record lines (2.11 tables A7-A8, as every version of the writer gives
// them: two-digit years, eight values on a record's line and ten on each
// line after, four blanks in). Numbers are written with '.' whatever the
// locale; a value too wide for its field widens it, as Fortran's writers
// do not but every reader here takes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gnss::files {

// A header line: content cut or padded to 60 columns, the label to 20.
// Text is cut before a character (UTF-8) that would not fit whole, so that
// every later column stays where the format puts it.
std::string RinexHeaderLine(std::string_view content, std::string_view label);
// Text in `width` columns (A format): its whole characters that fit, then
// blanks.
std::string TextField(std::string_view text, size_t width);

// v in `width` columns with `decimals` decimals, right-aligned (C's %W.Df).
std::string Fixed(double v, int width, int decimals);

// v right-aligned in `width` columns, zero-padded to `digits` (C's %W.Dd).
std::string Integer(int v, int width, int digits = 1);
// The content of "RINEX VERSION / TYPE": the version (F9.2, or I6 where a
// writer gives a whole number), the file type and the system (A20 each).
std::string VersionContent(double version, bool whole, std::string_view fileType, std::string_view system);
std::string VersionLine(double version, bool whole, std::string_view fileType, std::string_view system);
// Three numbers F14.4 (APPROX POSITION XYZ, ANTENNA: DELTA H/E/N).
std::string TripleContent(double a, double b, double c);
// "TIME OF FIRST OBS" / "TIME OF LAST OBS": 5I6, F13.7, the time system A8.
std::string TimeContent(int year, int month, int day, int hour, int minute, double seconds, std::string_view system);
// "INTERVAL": F10.3, or I6 of the whole seconds.
std::string IntervalContent(double seconds, bool whole);

// Whole header lines of every RINEX file: "PGM / RUN BY / DATE" (A20 each,
// the date "yyyymmdd hhmmss UTC"), "MARKER NAME", "MARKER NUMBER",
// "OBSERVER / AGENCY" (A20, A40), "REC # / TYPE / VERS" (3A20),
// "ANT # / TYPE" (2A20), "COMMENT", "LEAP SECONDS" (I6), "END OF HEADER".
std::string ProgramLine(std::string_view program, std::string_view runBy, int year, int month, int day, int hour, int minute,
                        int second);
std::string MarkerNameLine(std::string_view name);
std::string MarkerNumberLine(std::string_view number);
std::string ObserverLine(std::string_view observer, std::string_view agency);
std::string ReceiverLine(std::string_view number, std::string_view type, std::string_view version);
std::string AntennaTypeLine(std::string_view number, std::string_view type);
std::string CommentLine(std::string_view text);
std::string LeapSecondsLine(int seconds);
std::string EndOfHeaderLine();
// "APPROX POSITION XYZ" and "ANTENNA: DELTA H/E/N" (3F14.4).
std::string PositionLine(double x, double y, double z);
std::string AntennaDeltaLine(double h, double e, double n);
// "TIME OF FIRST OBS" or "TIME OF LAST OBS" (`last`), see TimeContent.
std::string ObsTimeLine(bool last, int year, int month, int day, int hour, int minute, double seconds, std::string_view system);
// "INTERVAL", see IntervalContent.
std::string IntervalLine(double seconds, bool whole);

// The observation header's own lines. RINEX 2 "WAVELENGTH FACT L1/2"
// (2I6) and "# / TYPES OF OBSERV" (I6, then 9(4X,A2) a line, continuation
// lines after 6X); RINEX 3 "SYS / # / OBS TYPES" (A1,2X,I3, then 13(1X,A3)
// a line, continuation lines after 6X).
std::string WavelengthFactorLine(int l1, int l2);
std::vector<std::string> ObsTypeLines2(const std::vector<std::string>& codes);
std::vector<std::string> ObsTypeLines3(std::string_view letter, const std::vector<std::string>& codes);
// "# OF SATELLITES" (I6) and a satellite's "PRN / # OF OBS" lines (3X,A3,
// then 9I6 a line, continuation lines after 6X; counts above 99999 as
// 99999).
std::string SatelliteCountLine(int count);
std::vector<std::string> PrnCountLines(std::string_view satellite, const std::vector<int>& counts);
// "SYS / PHASE SHIFT" of one signal: A1,1X,A3,1X,F8.5,2X,I2.2 and 10(1X,A3)
// satellites a line, continuation lines after 18X; without a shift the
// system and code alone (phases as the receiver sent them).
std::vector<std::string> PhaseShiftLines(std::string_view letter, std::string_view code, std::optional<double> shift,
                                         const std::vector<std::string>& satellites);
// "GLONASS SLOT / FRQ #": the count I3,1X, then 8(A1,I2.2,1X,I2,1X) (slot,
// frequency number) a line, continuation lines after 4X.
std::vector<std::string> GlonassSlotLines(const std::vector<std::pair<int, int>>& slotChannels);
// "GLONASS COD/PHS/BIS": 4(1X,A3,1X,F8.3), an unknown or unwritable bias
// blank.
std::string GlonassBiasLine(const std::vector<std::pair<std::string, std::optional<double>>>& biases);

// The comments of event records (flag 5): a free-form event of the
// receiver's log, numbered, and an external event's two lines, the event's
// GPS time and the receiver's time (each 1X,I2.2,4I3,F13.9) after its
// name ("XA" or "XB").
std::string FreeEventComment(int number, std::string_view name, std::string_view value);
struct EventStamp {
    int year, month, day, hour, minute;
    double seconds;
};
std::vector<std::string> ExternalEventComments(std::string_view name, const EventStamp& gps, const EventStamp& receiver);
// The comments a writer adds about the antenna: not in the catalogue, a
// slant height, a height to the marker (F of six decimals).
std::string AntennaNotFoundComment(std::string_view type);
std::string AntennaSlantComment(double height);
std::string AntennaToMarkerComment(double height);
// An antenna the catalogue lacks, its height slant or to another mark: the
// delta H is that height, not reduced to the reference point.
std::string AntennaNotReducedComment();
// An event record's comment that the data after it are kinematic.
std::string KinematicComment();

// The navigation header's lines: GPS's ionosphere coefficients (RINEX 2
// "ION ALPHA"/"ION BETA", 2X,4D12.4; RINEX 3 "IONOSPHERIC CORR" after
// "GPSA "/"GPSB ") and RINEX 2 GLONASS "CORR TO SYSTEM TIME" (3I6,3X,D19.12).
std::vector<std::string> GpsIonoLines(bool rinex2, const double (&alpha)[4], const double (&beta)[4]);
std::string GlonassTimeCorrectionLine(int year, int month, int day, double correction);

// An observation record's epoch line: RINEX 2 (layout 2: two-digit year,
// " yy mm dd hh mm ss.sssssss  f nn") or RINEX 3 and 4 (layout 3: "> yyyy
// mm dd hh mm ss.sssssss  f nn"); seconds F11.7.
std::string ObsEpochLine(int layout, int year, int month, int day, int hour, int minute, double seconds, int flag, int count);
// The receiver clock offset (s) on an epoch line: RINEX 2 F12.9 in columns
// 69-80 (the line cut or padded to 68), RINEX 3 F21.12 after the count.
std::string WithClockOffset(int layout, const std::string& epochLine, double offset);
// A satellite as "G05", or "G 5" without leading zeros.
std::string SatelliteId(std::string_view letter, int number, bool leadingZeros = true);
// One observation's 16 columns: F14.3, then the loss-of-lock and signal-
// strength digits (blank for 0). A value of 0, not finite or too wide for
// 14 columns is written blank; true when a value was written.
bool AppendObsField(std::string& line, double value, int lossOfLock, int strength);

// A navigation number as Fortran's D19.12 writes it: `digits` significant
// digits, a D exponent of two digits at least, right-aligned in `width`
// columns; zero never negative.
std::string NavNumber(double value, int digits = 13, int width = 19);
// A navigation record's orbit line: the indent, then the values up to the
// last one given (trailing NaNs are left out; a NaN before a value is not).
std::string NavOrbitLine(std::string_view indent, double a, double b, double c, double d);
// The epoch layouts of a navigation record's first line: RINEX 3 (and
// RINEX 2's Galileo files: letter, four-digit year, whole seconds), RINEX
// 2 QZSS (letter, two-digit year, seconds F5.1) and RINEX 2 (number alone).
enum class NavEpochLayout { Rinex3, Rinex2Letter, Rinex2 };
// The first line: the satellite, the epoch (seconds rounded in Rinex3) and
// the three clock values.
std::string NavFirstLine(NavEpochLayout layout, std::string_view letter, int prn, int year, int month, int day, int hour,
                         int minute, double seconds, double a, double b, double c);

// The "# / TYPES OF OBSERV" lines: the count, then nine codes a line.
std::vector<std::string> MetTypeLines(const std::vector<std::string>& codes);
// "SENSOR MOD/TYPE/ACC": model and type (20 columns each), accuracy, code.
std::string MetSensorTypeLine(std::string_view model, std::string_view type, double accuracy, std::string_view code);
// "SENSOR POS XYZ/H": X, Y, Z and H (m), code.
std::string MetSensorPositionLine(double x, double y, double z, double h, std::string_view code);
// A record's lines: the time (year of two digits) and the values in the
// header's order, a NaN as a blank field.
std::vector<std::string> MetRecordLines(int year, int month, int day, int hour, int minute, int second,
                                        const std::vector<double>& values);

}  // namespace gnss::files
