/*
 * Formats the text lines of RINEX observation, navigation and meteorological files and returns
 * them as strings without line ends; writing them out is left to the caller. Header lines go
 * through RinexHeaderLine, which sets content and label in their columns, and lists that may need
 * several lines go through ListLines first. Fields are built with Integer, Fixed and NavNumber,
 * which pad to a width but never cut, so a value that is too wide moves what follows it. Nothing
 * is kept between calls, though a caller must emit the lines in the order the format asks for.
 */
#include "gnss/files/RinexWrite.h"
#include "utils/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace gnss::files {

namespace {

// s cut or padded with blanks to n columns, left-aligned (%-N.Ns); a
// UTF-8 character that would not fit whole is left out.
std::string Left(std::string_view s, size_t n) {
    // The prefix can be shorter than n, so the resize fills up the rest. The result is n bytes
    // long in every case, which the column sums below rely on.
    std::string out(text::Utf8Prefix(s, n));
    out.resize(n, ' ');
    return out;
}

// s right-aligned in n columns (%Ns).
std::string Right(std::string_view s, size_t n) {
    // Longer text is returned whole, so callers with a fixed column cut it first.
    std::string out(s);
    if (out.size() < n) out.insert(0, n - out.size(), ' ');
    return out;
}

// Fixed, without the sign of a value that rounds to zero (as the
// desktop's formatting always wrote these fields).
std::string FixedUnsignedZero(double v, int width, int decimals) {
    // With width 8 and 3 decimals, -0.0004 is first formatted as -0.000 after two blanks. It has
    // no digit from 1 to 9, so the minus goes and one blank is put in front to restore the width.
    std::string s = Fixed(v, width, decimals);
    const size_t minus = s.find('-');
    if (minus != std::string::npos && s.find_first_of("123456789") == std::string::npos) {
        s.erase(minus, 1);
        if (static_cast<int>(s.size()) < width) s.insert(0, 1, ' ');
    }
    return s;
}

// Lines of `label`: `first`, then `perLine` items a line, continuation
// lines starting with `indent`.
std::vector<std::string> ListLines(std::string first, const std::vector<std::string>& items, size_t perLine,
                                   const std::string& indent, std::string_view label) {
    // The parameter first doubles as the line being built. Indent plus perLine items must fit in
    // 60 columns, because RinexHeaderLine cuts the rest without notice.
    std::vector<std::string> lines;
    for (size_t i = 0; i < items.size(); ++i) {
        // The line is closed before an item is added, not after, so 18 items at 9 a line give two
        // lines and no empty third one.
        if (i > 0 && i % perLine == 0) {
            lines.push_back(RinexHeaderLine(first, label));
            first = indent;
        }
        first += items[i];
    }
    // Runs for an empty list too, so there is at least one line, carrying the count.
    lines.push_back(RinexHeaderLine(first, label));
    return lines;
}

}  // namespace

// The value v right-aligned in width columns, with zeros up to the given number of digits; the
// sign is not counted as a digit. Integer(5, 3, 2) gives 05 after one blank, and Integer(-5, 3, 2)
// gives -05.
std::string Integer(int v, int width, int digits) {
    std::string d = std::to_string(v < 0 ? -static_cast<long>(v) : v);
    if (static_cast<int>(d.size()) < digits) d.insert(0, static_cast<size_t>(digits) - d.size(), '0');
    if (v < 0) d.insert(0, 1, '-');
    if (static_cast<int>(d.size()) < width) d.insert(0, static_cast<size_t>(width) - d.size(), ' ');
    return d;
}

// Puts the label at column 61 by cutting or padding the content to 60. Trailing blanks are removed
// at the end, which cannot move the label.
std::string RinexHeaderLine(std::string_view content, std::string_view label) {
    std::string line = Left(content, 60) + Left(label, 20);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

std::string TextField(std::string_view text, size_t width) { return Left(text, width); }

// Three fields of 20 columns. The date takes 8 + 1 + 6 + 4 = 19 of them when the year has four
// digits.
std::string ProgramLine(std::string_view program, std::string_view runBy, int year, int month, int day, int hour, int minute,
                        int second) {
    const std::string date = Integer(year, 4, 4) + Integer(month, 2, 2) + Integer(day, 2, 2) + " " + Integer(hour, 2, 2) +
                             Integer(minute, 2, 2) + Integer(second, 2, 2) + " UTC";
    return RinexHeaderLine(Left(program, 20) + Left(runBy, 20) + Left(date, 20), "PGM / RUN BY / DATE");
}

std::string MarkerNameLine(std::string_view name) { return RinexHeaderLine(name, "MARKER NAME"); }
std::string MarkerNumberLine(std::string_view number) { return RinexHeaderLine(number, "MARKER NUMBER"); }
std::string ObserverLine(std::string_view observer, std::string_view agency) {
    return RinexHeaderLine(Left(observer, 20) + Left(agency, 40), "OBSERVER / AGENCY");
}
std::string ReceiverLine(std::string_view number, std::string_view type, std::string_view version) {
    return RinexHeaderLine(Left(number, 20) + Left(type, 20) + Left(version, 20), "REC # / TYPE / VERS");
}
std::string AntennaTypeLine(std::string_view number, std::string_view type) {
    return RinexHeaderLine(Left(number, 20) + Left(type, 20), "ANT # / TYPE");
}
std::string CommentLine(std::string_view text) { return RinexHeaderLine(text, "COMMENT"); }
std::string LeapSecondsLine(int seconds) { return RinexHeaderLine(Integer(seconds, 6), "LEAP SECONDS"); }
std::string EndOfHeaderLine() { return RinexHeaderLine("", "END OF HEADER"); }
std::string PositionLine(double x, double y, double z) { return RinexHeaderLine(TripleContent(x, y, z), "APPROX POSITION XYZ"); }
std::string AntennaDeltaLine(double h, double e, double n) {
    return RinexHeaderLine(TripleContent(h, e, n), "ANTENNA: DELTA H/E/N");
}
// The flag last changes the label only; both lines have the same content.
std::string ObsTimeLine(bool last, int year, int month, int day, int hour, int minute, double seconds, std::string_view system) {
    return RinexHeaderLine(TimeContent(year, month, day, hour, minute, seconds, system),
                           last ? "TIME OF LAST OBS" : "TIME OF FIRST OBS");
}
std::string IntervalLine(double seconds, bool whole) { return RinexHeaderLine(IntervalContent(seconds, whole), "INTERVAL"); }

std::string WavelengthFactorLine(int l1, int l2) {
    return RinexHeaderLine(Integer(l1, 6) + Integer(l2, 6), "WAVELENGTH FACT L1/2");
}

// Count and indent take 6 columns and each code 6 more, so nine codes fill the 60 exactly. Twelve
// codes give a first line with the count 12 and nine codes, then a line with three. The count
// covers the whole list and appears on the first line only.
std::vector<std::string> ObsTypeLines2(const std::vector<std::string>& codes) {
    std::vector<std::string> items;
    for (const auto& c : codes) items.push_back(Right(c, 6));
    return ListLines(Integer(static_cast<int>(codes.size()), 6), items, 9, std::string(6, ' '), "# / TYPES OF OBSERV");
}

// Letter and count take 1 + 5 columns, the same as the indent, so codes line up on continuation
// lines; 6 + 13 * 4 is 58.
std::vector<std::string> ObsTypeLines3(std::string_view letter, const std::vector<std::string>& codes) {
    std::vector<std::string> items;
    for (const auto& c : codes) items.push_back(" " + Right(c, 3));
    return ListLines(Left(letter, 1) + Integer(static_cast<int>(codes.size()), 5), items, 13, std::string(6, ' '),
                     "SYS / # / OBS TYPES");
}

std::string SatelliteCountLine(int count) { return RinexHeaderLine(Integer(count, 6), "# OF SATELLITES"); }

// The satellite must be three characters for the first line to match the indent of 6.
std::vector<std::string> PrnCountLines(std::string_view satellite, const std::vector<int>& counts) {
    std::vector<std::string> items;
    // The cap keeps a count to five digits, so at least one blank separates it from the field
    // before.
    for (const int n : counts) items.push_back(Integer(std::min(n, 99999), 6));
    return ListLines("   " + std::string(satellite), items, 9, std::string(6, ' '), "PRN / # OF OBS");
}

// Without a shift the line has only the letter and the code, and the satellites are ignored.
// Otherwise letter, code, shift and satellite count take 18 columns, which is why the continuation
// indent is 18.
std::vector<std::string> PhaseShiftLines(std::string_view letter, std::string_view code, std::optional<double> shift,
                                         const std::vector<std::string>& satellites) {
    const std::string head = Right(letter, 1) + " " + Left(code, 3);
    if (!shift) return {RinexHeaderLine(head, "SYS / PHASE SHIFT")};
    std::vector<std::string> items;
    for (const auto& s : satellites) items.push_back(" " + Right(s.substr(0, 3), 3));
    return ListLines(head + " " + FixedUnsignedZero(*shift, 8, 5) + "  " + Integer(static_cast<int>(satellites.size()), 2, 2),
                     items, 10, std::string(18, ' '), "SYS / PHASE SHIFT");
}

// Each item has 7 columns, such as R03 -5 and a blank, so eight of them after the 4 leading
// columns make 60. A one-digit negative channel still fits its two columns.
std::vector<std::string> GlonassSlotLines(const std::vector<std::pair<int, int>>& slotChannels) {
    std::vector<std::string> items;
    for (const auto& [slot, channel] : slotChannels) items.push_back("R" + Integer(slot, 2, 2) + " " + Integer(channel, 2) + " ");
    return ListLines(Integer(static_cast<int>(slotChannels.size()), 3) + " ", items, 8, std::string(4, ' '),
                     "GLONASS SLOT / FRQ #");
}

// Writes at most four biases of 13 columns each; later ones are dropped.
std::string GlonassBiasLine(const std::vector<std::pair<std::string, std::optional<double>>>& biases) {
    std::string content;
    for (size_t i = 0; i < biases.size() && i < 4; ++i) {
        const auto& [code, bias] = biases[i];
        content += " " + Left(code, 3) + " ";
        // A missing or non-finite bias becomes eight blanks, so the next code keeps its column.
        // The limit is where three decimals start to round up to 10000.000, nine characters for a
        // field of eight.
        content +=
            bias && std::isfinite(*bias) && std::fabs(*bias) < 9999.9995 ? FixedUnsignedZero(*bias, 8, 3) : std::string(8, ' ');
    }
    return RinexHeaderLine(content, "GLONASS COD/PHS/BIS");
}

// CommentLine keeps 60 columns, so a long name or value loses its end.
std::string FreeEventComment(int number, std::string_view name, std::string_view value) {
    return CommentLine("Free-form Event # " + std::to_string(number) + " " + std::string(name) + "=" + std::string(value));
}

std::vector<std::string> ExternalEventComments(std::string_view name, const EventStamp& gps, const EventStamp& receiver) {
    // One stamp has 28 columns, so two of them with the separator between take 58 and fit in a
    // comment line.
    auto stamp = [](const EventStamp& t) {
        return " " + Integer(t.year % 100, 2, 2) + Integer(t.month, 3) + Integer(t.day, 3) + Integer(t.hour, 3) +
               Integer(t.minute, 3) + FixedUnsignedZero(t.seconds, 13, 9);
    };
    return {CommentLine("       *** EXTERNAL EVENT " + std::string(name) + " in GPS time     ***"),
            CommentLine(stamp(gps) + ";U" + stamp(receiver))};
}

std::string AntennaNotFoundComment(std::string_view type) {
    return CommentLine("Antenna " + std::string(type) + " is not found in database");
}
// Width 0 means no padding, so the number follows the text directly.
std::string AntennaSlantComment(double height) {
    return CommentLine("Antenna is slant; Height = " + FixedUnsignedZero(height, 0, 6));
}
std::string AntennaToMarkerComment(double height) {
    return CommentLine("Antenna height to marker; Height = " + FixedUnsignedZero(height, 0, 6));
}
std::string AntennaNotReducedComment() { return CommentLine("Delta H as measured: no antenna geometry to the ARP"); }
std::string KinematicComment() { return CommentLine("            *** FROM NOW ON KINEMATIC DATA! ***"); }

// Both forms print four numbers of 12 columns per line; they differ in the text in front and the
// label. The array references fix the length at four at compile time.
std::vector<std::string> GpsIonoLines(bool rinex2, const double (&alpha)[4], const double (&beta)[4]) {
    auto coefficients = [](const double(&v)[4]) {
        std::string s;
        for (const double x : v) s += NavNumber(x, 5, 12);
        return s;
    };
    if (rinex2)
        return {RinexHeaderLine("  " + coefficients(alpha), "ION ALPHA"), RinexHeaderLine("  " + coefficients(beta), "ION BETA")};
    return {RinexHeaderLine("GPSA " + coefficients(alpha), "IONOSPHERIC CORR"),
            RinexHeaderLine("GPSB " + coefficients(beta), "IONOSPHERIC CORR")};
}

std::string GlonassTimeCorrectionLine(int year, int month, int day, double correction) {
    return RinexHeaderLine(Integer(year, 6) + Integer(month, 6) + Integer(day, 6) + "   " + Left(NavNumber(correction), 19),
                           "CORR TO SYSTEM TIME");
}

// Uses to_chars, which ignores the locale, so the decimal separator is always a point. The buffer
// has room for the 309 integer digits of the largest double. If the conversion fails, the result
// is only blanks.
std::string Fixed(double v, int width, int decimals) {
    char b[400];
    const auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, decimals);
    std::string s(b, r.ec == std::errc() ? r.ptr : b);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
    return s;
}

// Both forms of the version fill 20 columns, 6 + 14 or 9 + 11, so the file type starts at the same
// place. The whole form drops the fraction: 2.11 is written as 2.
std::string VersionContent(double version, bool whole, std::string_view fileType, std::string_view system) {
    const std::string v =
        whole ? Integer(static_cast<int>(version), 6) + std::string(14, ' ') : Fixed(version, 9, 2) + std::string(11, ' ');
    return v + Left(fileType, 20) + Left(system, 20);
}

std::string VersionLine(double version, bool whole, std::string_view fileType, std::string_view system) {
    return RinexHeaderLine(VersionContent(version, whole, fileType, system), "RINEX VERSION / TYPE");
}

std::string TripleContent(double a, double b, double c) { return Fixed(a, 14, 4) + Fixed(b, 14, 4) + Fixed(c, 14, 4); }

// The time takes 5 * 6 + 13 = 43 columns. The system is cut to three characters and right-aligned
// in 8, so a three-letter name ends at column 51.
std::string TimeContent(int year, int month, int day, int hour, int minute, double seconds, std::string_view system) {
    std::string s(system.substr(0, 3));
    if (s.size() < 8) s.insert(0, 8 - s.size(), ' ');
    return Integer(year, 6) + Integer(month, 6) + Integer(day, 6) + Integer(hour, 6) + Integer(minute, 6) +
           Fixed(seconds, 13, 7) + s;
}

// The whole form rounds before the cast, which would otherwise turn 29.9999 into 29.
std::string IntervalContent(double seconds, bool whole) {
    return whole ? Integer(static_cast<int>(std::nearbyint(seconds)), 6) : Fixed(seconds, 10, 3);
}

// Layout 2 has a two-digit year and blank-padded fields, 32 columns in all. Any other layout
// starts with > and has a four-digit year and zero-padded fields, 35 columns in all.
std::string ObsEpochLine(int layout, int year, int month, int day, int hour, int minute, double seconds, int flag, int count) {
    const std::string tail = Fixed(seconds, 11, 7) + Integer(flag, 3) + Integer(count, 3);
    if (layout == 2)
        return " " + Integer(year % 100, 2, 2) + Integer(month, 3) + Integer(day, 3) + Integer(hour, 3) + Integer(minute, 3) +
               tail;
    return ">" + Integer(year, 5, 4) + Integer(month, 3, 2) + Integer(day, 3, 2) + Integer(hour, 3, 2) + Integer(minute, 3, 2) +
           tail;
}

// For layout 2 the line is padded or cut to 68 columns, leaving room for the satellite list, and
// the offset ends at column 80. In the other layout nothing is padded, so the line must be as
// ObsEpochLine returned it: 35 + 21 puts the end at column 56.
std::string WithClockOffset(int layout, const std::string& epochLine, double offset) {
    if (layout == 2) return Left(epochLine, 68) + Fixed(offset, 12, 9);
    return epochLine + Fixed(offset, 21, 12);
}

// With leadingZeros satellite 5 of G is G05, otherwise G and 5 with a blank between. An empty
// letter becomes a blank to keep three columns.
std::string SatelliteId(std::string_view letter, int number, bool leadingZeros) {
    std::string l(letter.substr(0, 1));
    if (l.empty()) l = " ";
    return l + Integer(number, 2, leadingZeros ? 2 : 1);
}

// Appends 16 columns whatever the input: 14 for the value and one each for the two indicators.
// Returns false if it wrote blanks instead of a value, in which case both indicators are left out
// too.
bool AppendObsField(std::string& line, double value, int lossOfLock, int strength) {
    char buf[40];
    size_t n = 0;
    // Zero stands for a missing observation here. If the number does not fit in the buffer, n
    // stays 0 and the field is left blank as well.
    if (value != 0 && std::isfinite(value)) {
        const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 3);
        n = r.ec == std::errc() ? static_cast<size_t>(r.ptr - buf) : 0;
    }
    // a value too wide for its 14 columns would shift every later field
    if (n == 0 || n > 14) {
        line.append(16, ' ');
        return false;
    }
    line.append(14 - n, ' ');
    line.append(buf, n);
    // Only the low three bits are written, and 0 becomes a blank: 9 gives 1, and 8 gives a blank.
    // The strength works alike with its last decimal digit.
    line += (lossOfLock & 7) != 0 ? static_cast<char>('0' + (lossOfLock & 7)) : ' ';
    line += strength % 10 != 0 ? static_cast<char>('0' + strength % 10) : ' ';
    return true;
}

// Scientific notation with D as the exponent letter, as Fortran writes it. The argument digits
// counts the significant digits including the one before the point, so NavNumber(-0.000123, 5, 12)
// gives -1.2300D-04 after one blank.
std::string NavNumber(double value, int digits, int width) {
    if (value == 0) value = 0.0;  // no "-0.000000000000D+00"
    char buf[48];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, digits - 1);
    std::string s(buf, r.ec == std::errc() ? r.ptr : buf);
    const size_t e = s.find('e');
    // There is no e in the text when the value is not finite or the conversion failed, and s[e]
    // would then be out of range.
    if (e != std::string::npos) {
        s[e] = 'D';
        // two exponent digits at least (to_chars already gives them)
        if (s.size() - e == 3) s.insert(e + 2, "0");
    }
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
    return s;
}

// NaN marks a missing value. Trailing ones are left off, but one that stands before a present
// value still takes its field, since each test also looks at the values after it; otherwise c
// would slide into the column of b. The first value is always written.
std::string NavOrbitLine(std::string_view indent, double a, double b, double c, double d) {
    std::string line = std::string(indent) + NavNumber(a);
    if (!std::isnan(b) || !std::isnan(c) || !std::isnan(d)) line += NavNumber(b);
    if (!std::isnan(c) || !std::isnan(d)) line += NavNumber(c);
    if (!std::isnan(d)) line += NavNumber(d);
    return line;
}

// The epoch takes 23 columns in the two layouts with a letter and 22 in the one without; the three
// numbers follow directly. The letter is not cut, so it must be a single character to keep these
// columns.
std::string NavFirstLine(NavEpochLayout layout, std::string_view letter, int prn, int year, int month, int day, int hour,
                         int minute, double seconds, double a, double b, double c) {
    std::string l(letter);
    if (l.empty()) l = " ";
    std::string line;
    switch (layout) {
        case NavEpochLayout::Rinex3:
            // This layout has whole seconds, so they are rounded to the nearest, while the two
            // older ones keep one decimal.
            line = l + Integer(prn, 2, 2) + " " + Integer(year, 4) + Integer(month, 3, 2) + Integer(day, 3, 2) +
                   Integer(hour, 3, 2) + Integer(minute, 3, 2) + Integer(static_cast<int>(std::nearbyint(seconds)), 3, 2);
            break;
        case NavEpochLayout::Rinex2Letter:
            line = l + Integer(prn, 2, 2) + " " + Integer(year % 100, 2, 2) + Integer(month, 3) + Integer(day, 3) +
                   Integer(hour, 3) + Integer(minute, 3) + Fixed(seconds, 5, 1);
            break;
        case NavEpochLayout::Rinex2:
            line = Integer(prn, 2) + " " + Integer(year % 100, 2, 2) + Integer(month, 3) + Integer(day, 3) + Integer(hour, 3) +
                   Integer(minute, 3) + Fixed(seconds, 5, 1);
            break;
    }
    return line + NavNumber(a) + NavNumber(b) + NavNumber(c);
}

// The codes are not padded or cut: only two-character codes give items of 6 columns, nine of which
// fill the line.
std::vector<std::string> MetTypeLines(const std::vector<std::string>& codes) {
    std::vector<std::string> items;
    for (const auto& c : codes) items.push_back("    " + c);
    return ListLines(Integer(static_cast<int>(codes.size()), 6), items, 9, std::string(6, ' '), "# / TYPES OF OBSERV");
}

// The fields add up to 20 + 20 + 13 + 4 + 2 = 59 columns, so the code at the end is not cut off.
std::string MetSensorTypeLine(std::string_view model, std::string_view type, double accuracy, std::string_view code) {
    return RinexHeaderLine(Left(model, 20) + Left(type, 20) + Fixed(accuracy, 13, 1) + "    " + Right(code.substr(0, 2), 2),
                           "SENSOR MOD/TYPE/ACC");
}

std::string MetSensorPositionLine(double x, double y, double z, double h, std::string_view code) {
    return RinexHeaderLine(TripleContent(x, y, z) + Fixed(h, 14, 4) + " " + Right(code.substr(0, 2), 2), "SENSOR POS XYZ/H");
}

// The year is printed as passed, unlike in ObsEpochLine, which takes year % 100: 24 uses two
// columns, and 2024 uses four and moves the rest of the line two to the right.
std::vector<std::string> MetRecordLines(int year, int month, int day, int hour, int minute, int second,
                                        const std::vector<double>& values) {
    std::vector<std::string> lines;
    std::string line = " " + Integer(year, 2, 2) + " " + Integer(month, 2) + " " + Integer(day, 2) + " " + Integer(hour, 2) +
                       " " + Integer(minute, 2) + " " + Integer(second, 2);
    // eight values on the record's line, then lines of ten after four blanks
    for (size_t i = 0; i < values.size(); ++i) {
        // Breaks before values 8, 18, 28 and so on, counted from 0, so 18 values give two full
        // lines. The test i > 8 is needed because i - 8 is unsigned and would wrap for smaller i,
        // causing a break in the first line.
        if (i == 8 || (i > 8 && (i - 8) % 10 == 0)) {
            lines.push_back(line);
            line = "    ";
        }
        // A missing value leaves seven blanks, so the later ones stay under their types as listed
        // by MetTypeLines.
        line += std::isnan(values[i]) ? std::string(7, ' ') : Fixed(values[i], 7, 1);
    }
    lines.push_back(line);
    return lines;
}

}  // namespace gnss::files
