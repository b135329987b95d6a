// The text of RINEX files as the suite writes them: header lines (60
// columns of content, 20 of label, trailing blanks cut), fixed-point
// numbers in the format's widths, observation records' epoch lines and
// fields, navigation records' first and orbit lines, and the meteo file's type, sensor and
// record lines (2.11 tables A7-A8, as every version of the writer gives
// them: two-digit years, eight values on a record's line and ten on each
// line after, four blanks in). Numbers are written with '.' whatever the
// locale; a value too wide for its field widens it, as Fortran's writers
// do not but every reader here takes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gnss::files {

// A header line: content cut or padded to 60 columns, the label to 20.
std::string RinexHeaderLine(std::string_view content, std::string_view label);

// v in `width` columns with `decimals` decimals, right-aligned (C's %W.Df).
std::string Fixed(double v, int width, int decimals);

// v right-aligned in `width` columns, zero-padded to `digits` (C's %W.Dd).
std::string Integer(int v, int width, int digits = 1);
// The content of "RINEX VERSION / TYPE": the version (F9.2, or I6 where a
// writer gives a whole number), the file type and the system (A20 each).
std::string VersionContent(double version, bool whole, std::string_view fileType, std::string_view system);
// Three numbers F14.4 (APPROX POSITION XYZ, ANTENNA: DELTA H/E/N).
std::string TripleContent(double a, double b, double c);
// "TIME OF FIRST OBS" / "TIME OF LAST OBS": 5I6, F13.7, the time system A8.
std::string TimeContent(int year, int month, int day, int hour, int minute, double seconds, std::string_view system);
// "INTERVAL": F10.3, or I6 of the whole seconds.
std::string IntervalContent(double seconds, bool whole);

// An observation record's epoch line: RINEX 2 (layout 2: two-digit year,
// " yy mm dd hh mm ss.sssssss  f nn") or RINEX 3 and 4 (layout 3: "> yyyy
// mm dd hh mm ss.sssssss  f nn"); seconds F11.7.
std::string ObsEpochLine(int layout, int year, int month, int day, int hour, int minute, double seconds, int flag,
                         int count);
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

// The contents of the "# / TYPES OF OBSERV" lines: the count, then nine
// codes a line.
std::vector<std::string> MetTypeContents(const std::vector<std::string>& codes);
// "SENSOR MOD/TYPE/ACC": model and type (20 columns each), accuracy, code.
std::string MetSensorContent(std::string_view model, std::string_view type, double accuracy, std::string_view code);
// "SENSOR POS XYZ/H": X, Y, Z and H (m), code.
std::string MetPositionContent(double x, double y, double z, double h, std::string_view code);
// A record's lines: the time (year of two digits) and the values in the
// header's order, a NaN as a blank field.
std::vector<std::string> MetRecordLines(int year, int month, int day, int hour, int minute, int second,
                                        const std::vector<double>& values);

}  // namespace gnss::files
