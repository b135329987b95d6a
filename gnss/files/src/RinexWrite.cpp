#include "gnss/files/RinexWrite.h"

#include <charconv>
#include <cmath>

namespace gnss::files {

namespace {

// s cut or padded with blanks to n columns, left-aligned (%-N.Ns).
std::string Left(std::string_view s, size_t n) {
    std::string out(s.substr(0, n));
    out.resize(n, ' ');
    return out;
}

}  // namespace

std::string Integer(int v, int width, int digits) {
    std::string d = std::to_string(v < 0 ? -static_cast<long>(v) : v);
    if (static_cast<int>(d.size()) < digits) d.insert(0, static_cast<size_t>(digits) - d.size(), '0');
    if (v < 0) d.insert(0, 1, '-');
    if (static_cast<int>(d.size()) < width) d.insert(0, static_cast<size_t>(width) - d.size(), ' ');
    return d;
}

std::string RinexHeaderLine(std::string_view content, std::string_view label) {
    std::string line = Left(content, 60) + Left(label, 20);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

std::string Fixed(double v, int width, int decimals) {
    char b[400];
    const auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, decimals);
    std::string s(b, r.ec == std::errc() ? r.ptr : b);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
    return s;
}

std::string VersionContent(double version, bool whole, std::string_view fileType, std::string_view system) {
    const std::string v = whole ? Integer(static_cast<int>(version), 6) + std::string(14, ' ') : Fixed(version, 9, 2) + std::string(11, ' ');
    return v + Left(fileType, 20) + Left(system, 20);
}

std::string TripleContent(double a, double b, double c) { return Fixed(a, 14, 4) + Fixed(b, 14, 4) + Fixed(c, 14, 4); }

std::string TimeContent(int year, int month, int day, int hour, int minute, double seconds, std::string_view system) {
    std::string s(system.substr(0, 3));
    if (s.size() < 8) s.insert(0, 8 - s.size(), ' ');
    return Integer(year, 6) + Integer(month, 6) + Integer(day, 6) + Integer(hour, 6) + Integer(minute, 6) + Fixed(seconds, 13, 7) + s;
}

std::string IntervalContent(double seconds, bool whole) {
    return whole ? Integer(static_cast<int>(std::nearbyint(seconds)), 6) : Fixed(seconds, 10, 3);
}

std::string ObsEpochLine(int layout, int year, int month, int day, int hour, int minute, double seconds, int flag,
                         int count) {
    const std::string tail = Fixed(seconds, 11, 7) + Integer(flag, 3) + Integer(count, 3);
    if (layout == 2)
        return " " + Integer(year % 100, 2, 2) + Integer(month, 3) + Integer(day, 3) + Integer(hour, 3) + Integer(minute, 3) + tail;
    return ">" + Integer(year, 5, 4) + Integer(month, 3, 2) + Integer(day, 3, 2) + Integer(hour, 3, 2) + Integer(minute, 3, 2) + tail;
}

std::string WithClockOffset(int layout, const std::string& epochLine, double offset) {
    if (layout == 2) return Left(epochLine, 68) + Fixed(offset, 12, 9);
    return epochLine + Fixed(offset, 21, 12);
}

std::string SatelliteId(std::string_view letter, int number, bool leadingZeros) {
    std::string l(letter.substr(0, 1));
    if (l.empty()) l = " ";
    return l + Integer(number, 2, leadingZeros ? 2 : 1);
}

bool AppendObsField(std::string& line, double value, int lossOfLock, int strength) {
    char buf[40];
    size_t n = 0;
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
    line += (lossOfLock & 7) != 0 ? static_cast<char>('0' + (lossOfLock & 7)) : ' ';
    line += strength % 10 != 0 ? static_cast<char>('0' + strength % 10) : ' ';
    return true;
}

std::string NavNumber(double value, int digits, int width) {
    if (value == 0) value = 0.0;  // no "-0.000000000000D+00"
    char buf[48];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, digits - 1);
    std::string s(buf, r.ec == std::errc() ? r.ptr : buf);
    const size_t e = s.find('e');
    if (e != std::string::npos) {
        s[e] = 'D';
        // two exponent digits at least (to_chars already gives them)
        if (s.size() - e == 3) s.insert(e + 2, "0");
    }
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
    return s;
}

std::string NavOrbitLine(std::string_view indent, double a, double b, double c, double d) {
    std::string line = std::string(indent) + NavNumber(a);
    if (!std::isnan(b) || !std::isnan(c) || !std::isnan(d)) line += NavNumber(b);
    if (!std::isnan(c) || !std::isnan(d)) line += NavNumber(c);
    if (!std::isnan(d)) line += NavNumber(d);
    return line;
}

std::string NavFirstLine(NavEpochLayout layout, std::string_view letter, int prn, int year, int month, int day, int hour,
                         int minute, double seconds, double a, double b, double c) {
    std::string l(letter);
    if (l.empty()) l = " ";
    std::string line;
    switch (layout) {
        case NavEpochLayout::Rinex3:
            line = l + Integer(prn, 2, 2) + " " + Integer(year, 4) + Integer(month, 3, 2) + Integer(day, 3, 2) + Integer(hour, 3, 2) +
                   Integer(minute, 3, 2) + Integer(static_cast<int>(std::nearbyint(seconds)), 3, 2);
            break;
        case NavEpochLayout::Rinex2Letter:
            line = l + Integer(prn, 2, 2) + " " + Integer(year % 100, 2, 2) + Integer(month, 3) + Integer(day, 3) + Integer(hour, 3) +
                   Integer(minute, 3) + Fixed(seconds, 5, 1);
            break;
        case NavEpochLayout::Rinex2:
            line = Integer(prn, 2) + " " + Integer(year % 100, 2, 2) + Integer(month, 3) + Integer(day, 3) + Integer(hour, 3) +
                   Integer(minute, 3) + Fixed(seconds, 5, 1);
            break;
    }
    return line + NavNumber(a) + NavNumber(b) + NavNumber(c);
}

std::vector<std::string> MetTypeContents(const std::vector<std::string>& codes) {
    std::vector<std::string> lines;
    std::string line = Integer(static_cast<int>(codes.size()), 6);
    for (size_t i = 0; i < codes.size(); ++i) {
        if (i > 0 && i % 9 == 0) {
            lines.push_back(line);
            line = std::string(6, ' ');
        }
        line += "    " + codes[i];
    }
    lines.push_back(line);
    return lines;
}

std::string MetSensorContent(std::string_view model, std::string_view type, double accuracy, std::string_view code) {
    std::string c(code.substr(0, 2));
    if (c.size() < 2) c.insert(0, 2 - c.size(), ' ');
    return Left(model, 20) + Left(type, 20) + Fixed(accuracy, 13, 1) + "    " + c;
}

std::string MetPositionContent(double x, double y, double z, double h, std::string_view code) {
    std::string c(code.substr(0, 2));
    if (c.size() < 2) c.insert(0, 2 - c.size(), ' ');
    return TripleContent(x, y, z) + Fixed(h, 14, 4) + " " + c;
}

std::vector<std::string> MetRecordLines(int year, int month, int day, int hour, int minute, int second,
                                        const std::vector<double>& values) {
    std::vector<std::string> lines;
    std::string line = " " + Integer(year, 2, 2) + " " + Integer(month, 2) + " " + Integer(day, 2) + " " + Integer(hour, 2) + " " +
                       Integer(minute, 2) + " " + Integer(second, 2);
    // eight values on the record's line, then lines of ten after four blanks
    for (size_t i = 0; i < values.size(); ++i) {
        if (i == 8 || (i > 8 && (i - 8) % 10 == 0)) {
            lines.push_back(line);
            line = "    ";
        }
        line += std::isnan(values[i]) ? std::string(7, ' ') : Fixed(values[i], 7, 1);
    }
    lines.push_back(line);
    return lines;
}

}  // namespace gnss::files
