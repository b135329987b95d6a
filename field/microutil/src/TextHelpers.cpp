#include "microutil/TextHelpers.h"
#include "utils/Text.h"

#include "microutil/LogFile.h"
#include "microutil/Utf8.h"

#include "Scan.h"

#include <charconv>
#include <cmath>

namespace detail = microutil::detail;

namespace {

// --- printf-style pieces, always with '.' ---------------------------------

std::string Pad(std::string s, int width, bool zero) {
    if (width <= 0 || s.size() >= static_cast<std::size_t>(width)) return s;
    const std::size_t fill = static_cast<std::size_t>(width) - s.size();
    if (zero && !s.empty() && (s[0] == '-' || s[0] == '+')) return s.substr(0, 1) + std::string(fill, '0') + s.substr(1);
    return zero ? std::string(fill, '0') + s : std::string(fill, ' ') + s;
}

// "%W.Pf" and "%0W.Pf"
std::string F(double v, int width, int decimals, bool zero = false) {
    std::string s = detail::FormatFixed(v, decimals);
    return Pad(std::move(s), width, zero && std::isfinite(v));
}

// "%Wd" and "%0Wd"
std::string D(long long v, int width = 0, bool zero = false) { return Pad(detail::FormatInt(v), width, zero); }

// "%.Pg"
std::string G(double v, int precision) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision);
    return std::string(buf, r.ptr);
}

std::u16string W(const std::string& s) { return text::Utf8ToUtf16(s); }

double R5Scaled(double scaled) { return dNearInt(scaled) / 100000.0; }

double Convert(double x, double factor, bool rounded, bool mod360) {
    if (mod360) x = std::fmod(x, 360.0);
    const double scaled = (x * 100000.0) * factor;
    return rounded ? R5Scaled(scaled) : scaled / 100000.0;
}

double ConvertDiv(double x, double divisor, bool rounded, bool mod360) {
    if (mod360) x = std::fmod(x, 360.0);
    const double scaled = (x * 100000.0) / divisor;
    return rounded ? R5Scaled(scaled) : scaled / 100000.0;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string RemoveBlanks(const std::u16string& s) {
    std::u16string out;
    for (char16_t c : s)
        if (!IsBlank(c)) out += c;
    return out;
}

bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

std::u16string Trim(const std::u16string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b])) ++b;
    while (e > b && IsSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Printable graphic characters: no controls, blanks or invisible format marks.
bool IsGraphic(char16_t c) {
    if (c <= 0x20 || (c >= 0x7F && c <= 0xA0)) return false;
    if ((c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) || c == 0x3000 || c == 0xFEFF) return false;
    return true;
}

bool Contains(const std::u16string& s, char16_t c) { return s.find(c) != std::u16string::npos; }

std::string Narrow(const std::u16string& s) { return text::Utf16ToUtf8(s); }

// The decomposition of the DMS texts: degrees and minutes truncated, the rest in seconds.
void Decompose(double angle, double& d, double& m, double& s) {
    d = std::trunc(angle);
    m = std::trunc((angle - d) * 60.0);
    s = ((angle - d) - m / 60.0) * 3600.0;
}

// Seconds cut to that many decimals; the allowance keeps 45 from showing as
// 44 when the decomposition leaves 44.99999999.
double TruncSeconds(double s, int decimals) {
    const double p = std::pow(10.0, decimals);
    return std::trunc(s * p + 1e-6) / p;
}

std::u16string Dms(double degrees, int decimals) {
    const double a = std::fabs(degrees);
    double d, m, s;
    Decompose(a, d, m, s);
    check60round(d, m, s, 5);
    const bool minus = degrees < 0 && (d > 0 || m > 0 || s > 0.0001);
    std::string text =
        D(static_cast<long long>(d), 3) + "\xC2\xB0" + D(static_cast<long long>(m), 2, true) + "'" + F(s, 6, decimals) + "\"";
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return W((minus ? "-" : "") + out);
}

std::u16string LatLonDms(double value, bool high, bool latitude) {
    const double a = std::fabs(value);
    double d, m, s;
    Decompose(a, d, m, s);
    check60round(d, m, s, 5);
    const char hemisphere = latitude ? (value >= 0 ? 'N' : 'S') : (value >= 0 ? 'E' : 'W');
    const std::string deg = latitude ? D(static_cast<long long>(d), 2, true) : D(static_cast<long long>(d));
    const std::string sec = high ? F(s, 8, 5, true) : F(TruncSeconds(s, 1), 3, 1, true);
    return W(deg + "\xC2\xB0" + D(static_cast<long long>(m), 2, true) + "'" + sec + "\"" + hemisphere);
}

// The inner reading of an angle text (numbers, DMS groups, a final sign).
double ReadAngle(const std::u16string& text) {
    LOGMESSAGE(2, "StringToAngle2: s0=%s", Narrow(text).c_str());
    std::size_t b = 0, e = text.size();
    while (b < e && !IsGraphic(text[b])) ++b;
    while (e > b && !IsGraphic(text[e - 1])) --e;
    const std::u16string s = text.substr(b, e - b);

    bool plain = !s.empty();
    for (char16_t c : s)
        if (!((c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == u'e')) plain = false;
    if (plain) {
        if (auto v = detail::ScanDouble(Narrow(s))) return *v;
    }

    std::vector<std::string> groups;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] >= u'0' && s[i] <= u'9') {
            std::size_t j = i;
            while (j < s.size() && s[j] >= u'0' && s[j] <= u'9') ++j;
            groups.push_back(Narrow(s.substr(i, j - i)));
            i = j;
        } else {
            ++i;
        }
    }
    LOGMESSAGE(2, "StringToAngle2: nGroups=%d", static_cast<int>(groups.size()));
    if (groups.empty()) return 0.0;

    auto num = [](const std::string& t) { return detail::ScanDouble(t).value_or(0.0); };
    auto joined = [&](std::size_t i) { return num(groups[i] + "." + groups[i + 1]); };
    const bool hasDot = Contains(s, u'.');
    const bool hasMinuteMark = Contains(s, u'\'');
    const bool hasSecondMark = Contains(s, u'"');
    double deg = 0, min = 0, sec = 0;
    auto byMarks = [&](double v) {
        if (hasMinuteMark)
            min = v;
        else if (hasSecondMark)
            sec = v;
        else
            deg = v;
    };
    if (groups.size() == 1) {
        byMarks(num(groups[0]));
    } else if (groups.size() == 2) {
        if (!hasDot) {
            deg = num(groups[0]);
            min = num(groups[1]);
        } else {
            byMarks(joined(0));
        }
    } else if (groups.size() == 3) {
        if (!hasDot) {
            deg = num(groups[0]);
            min = num(groups[1]);
            sec = num(groups[2]);
        } else {
            // The first number of the text (digits and points) and the character after it.
            std::size_t i = 0;
            while (i < s.size() && !((s[i] >= u'0' && s[i] <= u'9') || s[i] == u'.')) ++i;
            std::size_t j = i;
            while (j < s.size() && ((s[j] >= u'0' && s[j] <= u'9') || s[j] == u'.')) ++j;
            const char16_t after = j < s.size() ? s[j] : u'\0';
            const bool dotInFirst = s.substr(i, j - i).find(u'.') != std::u16string::npos;
            if (dotInFirst) {
                if (after == u'\'') {
                    min = joined(0);
                    sec = num(groups[2]);
                } else {
                    deg = joined(0);
                    min = num(groups[2]);
                }
            } else if (after == u'\'') {
                min = num(groups[0]);
                sec = joined(1);
            } else {
                deg = num(groups[0]);
                min = joined(1);
            }
        }
    } else {
        deg = num(groups[0]);
        min = num(groups[1]);
        sec = joined(2);
    }
    double v = deg + min / 60.0 + sec / 3600.0;
    LOGMESSAGE(2, "StringToAngle2: v=%s", detail::FormatFixed(v, 6).c_str());
    if (Contains(s, u'-')) v = -v;
    return v;
}

// The leading integer of a text part, 0 when there is none.
long LeadingInt(const std::u16string& s) { return static_cast<long>(detail::ScanSigned(Narrow(s)).value_or(0)); }

double ReadFeetAndInches(const std::u16string& text) {
    if (text.empty()) return 0.0;
    const bool hasFoot = Contains(text, u'\''), hasInch = Contains(text, u'"');
    if (!hasFoot && !hasInch) return detail::ScanDouble(Narrow(RemoveBlanks(text))).value_or(0.0);
    const std::u16string t = Trim(text);
    const bool negative = !t.empty() && t[0] == u'-';
    double result;
    if (!hasInch) {
        result = detail::ScanDouble(Narrow(RemoveBlanks(text))).value_or(0.0);
        return negative ? -std::fabs(result) : result;
    }
    const std::size_t foot = text.find(u'\'');
    const std::size_t inch = text.find(u'"');
    const double feet = foot == std::u16string::npos ? 0.0 : std::fabs(double(LeadingInt(RemoveBlanks(text.substr(0, foot)))));
    const std::size_t from = foot == std::u16string::npos ? 0 : foot + 1;
    std::u16string inchPart = text.substr(from, inch > from ? inch - from : 0);
    // Blanks at the start belong to neither number.
    while (!inchPart.empty() && IsBlank(inchPart[0])) inchPart.erase(0, 1);
    const std::size_t blank = inchPart.find(u' ');
    const std::size_t slash = inchPart.find(u'/');
    double whole = 0, numerator = 0, denominator = 1;
    if (blank == std::u16string::npos && slash == std::u16string::npos) {
        whole = double(LeadingInt(RemoveBlanks(inchPart)));
    } else {
        const std::size_t wholeEnd = blank == std::u16string::npos ? 0 : blank;
        whole = double(LeadingInt(RemoveBlanks(inchPart.substr(0, wholeEnd))));
        const std::size_t numStart = blank == std::u16string::npos ? 0 : blank + 1;
        const std::size_t numEnd = slash == std::u16string::npos ? inchPart.size() : slash;
        numerator = double(LeadingInt(RemoveBlanks(inchPart.substr(numStart, numEnd > numStart ? numEnd - numStart : 0))));
        if (slash != std::u16string::npos) denominator = double(LeadingInt(RemoveBlanks(inchPart.substr(slash + 1))));
        if (denominator < 1) denominator = 1;
    }
    result = feet + (std::fabs(whole) + numerator / denominator) / 12.0;
    return negative ? -result : result;
}

std::u16string ToUpperAscii(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    return s;
}

}  // namespace

// --- Unit conversions -----------------------------------------------------

double IFeet2Meter(double feet) { return Convert(feet, 0.3048, false, false); }
double USFeet2Meter(double feet) { return Convert(feet, 0.3048006096012192, false, false); }
double Meter2IFeet(double metres) { return ConvertDiv(metres, 0.3048, true, false); }
double Meter2USFeet(double metres) { return Convert(metres, 3.2808333333333333, true, false); }
double Deg2Mil(double degrees) { return Convert(degrees, 17.77777777777778, true, true); }
double Mil2Deg(double mils) { return Convert(mils, 0.05625, false, false); }
double DegSec2GradCC(double seconds) {
    // Reduced by a full circle of seconds: a reduction by 360 would cut any
    // angle of six minutes or more.
    return Convert(std::fmod(seconds, 360.0 * 3600.0), 3.0864197530864197, true, false);
}
double GradCC2DegSec(double cc) { return Convert(cc, 0.324, false, false); }
double Deg2Grad(double degrees) { return ConvertDiv(degrees, 0.9, true, true); }
double Grad2Deg(double grads) { return Convert(grads, 0.9, false, false); }
double Deg2Rad(double degrees) { return Convert(degrees, 0.017453292519943295, true, true); }
double Rad2Deg(double radians) { return Convert(radians, 57.29577951308232, false, false); }

double Meter2FFFII(double metres, bool us) {
    const double feet = R5Scaled(metres * 100000.0 * (us ? 3.2808333333333333 : 3.280839895013123));
    const double a = std::fabs(feet);
    double whole = std::floor(a);
    const double inches = (a - whole) * 12.0;
    double wholeInches = std::floor(inches);
    double eighths = dNearInt((inches - wholeInches) * 8.0);
    if (eighths >= 8) {
        eighths -= 8;
        wholeInches += 1;
    }
    if (wholeInches >= 12) {
        wholeInches -= 12;
        whole += 1;
    }
    const double packed = whole + wholeInches / 100.0 + eighths / 1000.0;
    return metres < 0 ? -packed : packed;
}

double FFFII2Meter(double packed, bool us) {
    const double a = std::fabs(packed);
    double feet = std::floor(a);
    // A tiny allowance, so that 5.09 (stored as 5.0899999...) reads 9 inches.
    const double hundredths = (a - feet) * 100.0;
    double inches = std::floor(hundredths + 1e-7);
    double eighths = dNearInt((hundredths - inches) * 10.0);
    if (eighths >= 8) {
        eighths -= 8;
        inches += 1;
    }
    if (inches >= 12) {
        inches -= 12;
        feet += 1;
    }
    double total = feet + (inches + eighths / 8.0) / 12.0;
    if (packed < 0) total = -total;
    return (total * 100000.0 * (us ? 0.3048006096012192 : 0.3048)) / 100000.0;
}

std::u16string HeightToFeetAndInchesString(double feet, int denominator) {
    if (feet == 0) return u"0'0\"";
    std::string s;
    if (feet < 0) {
        s = "-";
        feet = -feet;
    }
    const long long whole = static_cast<long long>(feet);
    if (whole > 0) s += D(whole) + "'";
    const double inches = (feet - double(whole)) * 12.0;
    const long long wholeInches = static_cast<long long>(inches + 0.00005);
    const double rest = inches - double(wholeInches);
    long long num = static_cast<long long>(std::llround(denominator * rest));
    long long den = denominator;
    while (num > 0 && num % 2 == 0) {
        num /= 2;
        den /= 2;
    }
    if (num > 0 && den > 1) {
        if (wholeInches > 0) s += D(wholeInches) + " ";
        s += D(num) + "/" + D(den) + "\"";
    } else if (wholeInches > 0) {
        s += D(wholeInches) + "\"";
    }
    if (s == "-") return u"0'0\"";
    return W(s);
}

std::u16string HeightToDecimalString(double value, int decimals) { return W(F(value, 3, decimals)); }
std::u16string NorEToFeetAndInchesString(double value, int decimals) { return W(F(value, 3, decimals)); }
std::u16string NorEToDecimalString(double value, int decimals) { return W(F(value, 3, decimals)); }
double StringToHeight(const std::u16string& text) { return ReadFeetAndInches(text); }
double StringToNorE(const std::u16string& text) { return ReadFeetAndInches(text); }

// --- Angles ---------------------------------------------------------------

double ModDeg360(double angle, bool positive) {
    double r = std::fmod(angle, 360.0);
    if (positive && r < 0) r += 360.0;
    return r;
}

double Zenith2Level(double angle) { return ModDeg360(450.0 - angle, true); }
double Level2Zenith(double angle) { return ModDeg360(450.0 - angle, true); }
double HL2HR(double angle) { return angle == 0 ? 0.0 : ModDeg360(360.0 - angle, true); }
double HR2HL(double angle) { return angle == 0 ? 0.0 : ModDeg360(360.0 - angle, true); }

void CalcReverseAngles(double& azimuth, double& zenith) {
    azimuth = (azimuth >= 0 && azimuth < 180) ? azimuth + 180.0 : azimuth - 180.0;
    if (zenith > 0) zenith = 360.0 - zenith;
}

double MinimizeTurnAngle(double angle) {
    if (angle > 180) return angle - 360.0;
    if (angle <= -180) return angle + 360.0;
    return angle;
}

bool ShouldTurn(double angle) { return std::fabs(angle) > 0.5; }

double AngleToRad(const std::u16string& degrees, const std::u16string& minutes, const std::u16string& seconds) {
    return (StringToDouble(seconds) / 3600.0 + StringToDouble(minutes) / 60.0 + StringToDouble(degrees)) / 57.29577951308232;
}

double DDDMMSS2Deg(double packed) {
    const double rest = std::fmod(std::fabs(packed), 360.0);
    double degrees = std::floor(rest);
    const double m = (rest - degrees) * 100.0;
    double minutes = std::floor(m);
    double seconds;
    if (minutes + 1.0 - m < 1e-7) {
        minutes += 1.0;
        seconds = 0.0;
    } else {
        seconds = (m - minutes) * 100.0;
    }
    if (std::fabs(seconds - 60.0) < 0.00036) {
        seconds = 0.0;
        minutes += 1.0;
    }
    if (minutes > 59) {
        minutes = std::fmod(minutes, 60.0);
        degrees += 1.0;
    }
    if (degrees > 359) degrees -= 360.0;
    const double v = degrees + minutes / 60.0 + seconds / 3600.0;
    return packed < 0 ? -v : v;
}

double Deg2DDDMMSS(double degrees, int decimals) {
    const double a = std::fabs(std::fmod(degrees, 360.0));
    double d = std::floor(a);
    double minutesFull = (a - d) * 60.0;
    double m = std::floor(minutesFull);
    double s = (minutesFull - m) * 60.0;
    if (std::fabs(s - 60.0) < 6.0 / std::pow(10.0, decimals - 3)) {
        s = 0.0;
        m += 1.0;
    }
    if (m > 59) {
        m = std::fmod(m, 60.0);
        d += 1.0;
    }
    if (d > 359) d -= 360.0;
    const double v = m / 100.0 + d + s / 10000.0;
    return degrees < 0 ? -v : v;
}

double dNearInt(double x) {
    const double r = std::floor(std::fabs(x) + 0.5);
    return x < 0 ? -r : r;
}

double FormatFloat(double x, int n) {
    const double t = std::trunc(x);
    const double p = std::pow(10.0, n);
    return t + std::trunc((x - t) * p + 0.5) / p;
}

void check60round(double& degrees, double& minutes, double& seconds, int count) {
    if (seconds > 60.0 - std::pow(10.0, -count)) {
        seconds = 0.0;
        minutes += 1.0;
    }
    if (minutes >= 60.0) {
        minutes -= 60.0;
        degrees += degrees >= 0 ? 1.0 : -1.0;
    }
}

std::u16string AngleToDDDDString(double angle, bool high) { return W(F(angle, 3, high ? 10 : 5)); }
std::u16string LongitudeToDDDDString(double longitude, bool high) { return W(F(longitude, 0, high ? 8 : 6)); }
std::u16string LatitudeToDDDDString(double latitude, bool high) { return W(F(latitude, 2, high ? 7 : 5, true)); }
std::u16string DoubleToString(double value, int decimals) { return W(F(value, 3, decimals)); }
std::u16string DoubleToStringG(double value) { return W(std::fabs(value) < 0.001 ? G(value, 5) : F(value, 0, 8)); }
std::u16string IntToString(std::int32_t value) { return W(D(value)); }

std::u16string DDDMMSS2String(double dddmmss) {
    const long long v = static_cast<long long>(dddmmss);
    return W(D(v / 10000, 3) + "\xC2\xB0" + D((v / 100) % 100, 2) + "'" + D(v % 100, 2) + "\"");
}

std::u16string TimeToString(double hours) {
    const double h = std::trunc(hours);
    const double minutes = (hours - h) * 60.0;
    const double m = std::trunc(minutes);
    const double s = (minutes - m) * 60.0;
    return W(D(static_cast<long long>(h), 2) + ":" + D(static_cast<long long>(m), 2) + ":" + F(s, 5, 3));
}

std::u16string ShortAngleToString(double degrees) {
    double d, m, s;
    Decompose(degrees, d, m, s);
    check60round(d, m, s, 5);
    return W(D(static_cast<long long>(d), 3, true) + "\xC2\xB0" + D(static_cast<long long>(m), 2, true) + "'" +
             D(static_cast<long long>(TruncSeconds(s, 0))) + "\"");
}

std::u16string AngleToDDDMMSSSString(double degrees, bool) { return Dms(degrees, 4); }
std::u16string AngleToDDDMMSSSSSString(double degrees) { return Dms(degrees, 6); }

std::u16string AngleToDDDMMSSSStringWithRoombs(double azimuth, bool north, bool east, bool precision) {
    double q = north ? (east ? azimuth : 360.0 - azimuth) : (east ? 180.0 - azimuth : azimuth - 180.0);
    if (q > 360) q -= 360.0;
    if (q < 0) q += 360.0;
    return std::u16string(north ? u"N" : u"S") + AngleToDDDMMSSSString(q, precision) + (east ? u"E" : u"W");
}

std::u16string LongitudeToDDDMMSSSString(double longitude, bool high) { return LatLonDms(longitude, high, false); }
std::u16string LatitudeToDDDMMSSSString(double latitude, bool high) { return LatLonDms(latitude, high, true); }

// --- Reading texts --------------------------------------------------------

namespace {
template <class T, class Read>
int ReadNumber(const char16_t* text, T& value, Read read) {
    value = T{};
    if (!text || !*text) return 0;
    auto v = read(Narrow(text));
    if (!v) return 0;
    value = static_cast<T>(*v);
    return 1;
}
}  // namespace

int StringToShort(const char16_t* text, std::int16_t& value) {
    return ReadNumber(text, value, [](const std::string& s) { return detail::ScanSigned(s); });
}
int StringToUint(const char16_t* text, std::uint32_t& value) {
    return ReadNumber(text, value, [](const std::string& s) { return detail::ScanUnsigned(s); });
}
int StringToLong(const char16_t* text, long& value) {
    return ReadNumber(text, value, [](const std::string& s) { return detail::ScanSigned(s); });
}
int StringToInt(const char16_t* text, int& value) {
    return ReadNumber(text, value, [](const std::string& s) { return detail::ScanSigned(s); });
}
int StringToFloat(const char16_t* text, float& value) {
    return ReadNumber(text, value, [](const std::string& s) { return detail::ScanDouble(s); });
}
int StringToDouble(const char16_t* text, double& value) {
    return ReadNumber(text, value, [](const std::string& s) { return detail::ScanDouble(s); });
}

int StringToInt(const std::u16string& text) {
    return static_cast<int>(detail::ScanSigned(Narrow(RemoveBlanks(text))).value_or(0));
}
float StringToFloat(const std::u16string& text) {
    return static_cast<float>(detail::ScanDouble(Narrow(RemoveBlanks(text))).value_or(0.0));
}
double StringToDouble(const std::u16string& text) { return detail::ScanDouble(Narrow(RemoveBlanks(text))).value_or(0.0); }

double StringToAngle(const std::u16string& text) {
    const std::u16string t = Trim(text);
    if (t.empty()) return 0.0;
    if (t.size() > 3 && (t.front() == u'N' || t.front() == u'S') && (t.back() == u'E' || t.back() == u'W')) {
        const double angle = ReadAngle(t.substr(1, t.size() - 2));
        const bool north = t.front() == u'N', east = t.back() == u'E';
        double az = north ? (east ? angle : 360.0 - angle) : (east ? 180.0 - angle : angle + 180.0);
        if (az < 0) az += 360.0;
        if (az > 360) az -= 360.0;
        return az;
    }
    return ReadAngle(t);
}

double StringToLongitude(const std::u16string& text) {
    const double v = ReadAngle(text);
    return (Contains(text, u'W') || Contains(text, u'w')) ? -v : v;
}

double StringToLatitude(const std::u16string& text) {
    const double v = ReadAngle(text);
    return (Contains(text, u'S') || Contains(text, u's')) ? -v : v;
}

long DateToInt(const std::u16string& text) {
    const std::string s = Narrow(text);
    std::size_t pos = 0;
    auto number = [&](long& out) {
        std::size_t used = 0;
        auto v = detail::ScanSigned(std::string_view(s).substr(pos), &used);
        if (!v) return false;
        out = static_cast<long>(*v);
        pos += used;
        return true;
    };
    auto literal = [&](char c) {
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    };
    long day = 0, month = 0, year = 0, hour = 0, minute = 0;
    if (number(day) && literal('.') && number(month) && literal('.') && number(year)) {
        long h = 0, m = 0;
        if (literal(',') && number(h) && literal(':') && number(m)) {
            hour = h;
            minute = m;
        }
        if (year > 2000) year -= 2000;
        return year * 525600 + month * 43200 + day * 1440 + hour * 60 + minute;
    }
    // Not a date: a number of the first six characters' codes.
    static const long kWeights[] = {100000, 10000, 1000, 100, 10, 1};
    long v = 0;
    for (std::size_t i = 0; i < 6 && i < text.size(); ++i) v += long(text[i]) * kWeights[i];
    return v;
}

int StnFromString(const std::u16string& text, double& station, double interval) {
    const std::string s = Narrow(text);
    const std::size_t plus = s.find('+');
    if (plus == std::string::npos) {
        auto v = detail::ScanDouble(s);
        if (!v) return 0;
        station = *v;
        return 1;
    }
    std::size_t used = 0;
    auto whole = detail::ScanSigned(s, &used);
    if (!whole || used >= s.size() || s[used] != '+') return 0;
    auto rest = detail::ScanDouble(std::string_view(s).substr(used + 1));
    if (!rest) return 0;
    station = double(*whole) * interval + *rest;
    return 1;
}

std::u16string StnToString(double station, double interval) {
    const long long whole = static_cast<long long>(std::trunc(station / interval));
    const double rest = station - interval * double(whole);
    return W(D(whole) + "+" + F(rest, 0, 2));
}

bool CheckValidDMSVal(const std::u16string& text, const std::u16string& maxDegrees, bool maxAllowed) {
    std::u16string t = Trim(text);
    if (t.empty()) return false;
    if (t[0] == u'-') t.erase(0, 1);
    std::size_t dots = 0;
    for (char16_t c : t) {
        if (c == u'.')
            ++dots;
        else if (c < u'0' || c > u'9')
            return false;
    }
    if (dots > 1) return false;
    const std::size_t dot = t.find(u'.');
    std::u16string degrees = t.substr(0, dot);
    const std::u16string rest = dot == std::u16string::npos ? u"" : t.substr(dot + 1);
    const std::u16string max = ToUpperAscii(maxDegrees);
    if (degrees.size() > max.size()) return false;
    degrees = std::u16string(max.size() - degrees.size(), u' ') + ToUpperAscii(degrees);
    if (degrees > max) return false;
    std::u16string limit = u"59";
    if (degrees == max) {
        if (!maxAllowed) return false;
        limit = u"00";
    }
    auto pair = [&](std::size_t at) {
        std::u16string p = at < rest.size() ? rest.substr(at, 2) : u"";
        while (p.size() < 2) p += u'0';
        return p;
    };
    return pair(0) <= limit && pair(2) <= limit;
}

// --- Names and lists ------------------------------------------------------

bool IsAdmisibleCharacter(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

bool IsValidName(const std::u16string& text) {
    if (text.empty() || text.size() > 40) return false;
    for (char16_t c : text)
        if (!IsAdmisibleCharacter(c)) return false;
    return true;
}

bool IsValidFilename(const std::u16string& text) { return IsValidName(text); }

bool IsValidPointName(const std::u16string& text) {
    if (text.empty() || text.size() > 32) return false;
    for (char16_t c : text)
        if (c < 32 || c == u'"') return false;
    return true;
}

bool IsUIntInUIntArray(const std::vector<std::uint32_t>& array, std::uint32_t value) {
    for (auto v : array)
        if (v == value) return true;
    return false;
}

bool IsStringInStringArray(const std::vector<std::u16string>& array, const std::u16string& text) {
    for (const auto& s : array)
        if (s == text) return true;
    return false;
}

std::u16string StringArrayToString(const std::vector<std::u16string>& array) {
    std::u16string out;
    for (std::size_t i = 0; i < array.size(); ++i) {
        if (i) out += u',';
        out += array[i];
    }
    return out;
}

namespace {
template <class IsDelimiter, class Accept>
bool SplitValues(const std::u16string& text, std::vector<std::u16string>& out, IsDelimiter isDelimiter, Accept accept) {
    if (text.empty()) {
        out.push_back(u"");
        return true;
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && !isDelimiter(text[end])) ++end;
        std::u16string item;
        for (char16_t c : Trim(text.substr(pos, end - pos)))
            if (c != u'\r' && c != u'\n') item += c;
        if (!accept(item)) return false;
        out.push_back(std::move(item));
        pos = end + 1;
    }
    return true;
}
}  // namespace

bool ParseValues(const std::u16string& text, std::vector<std::u16string>& out, char delimiter, const std::u16string& forbidden) {
    const char16_t d = static_cast<unsigned char>(delimiter);
    return SplitValues(
        text, out, [d](char16_t c) { return c == d; },
        [&](const std::u16string& item) { return item.find_first_of(forbidden) == std::u16string::npos; });
}

bool ParseDelimitersValues(const std::u16string& text, std::vector<std::u16string>& out, const std::u16string& delimiters) {
    return SplitValues(
        text, out, [&](char16_t c) { return delimiters.find(c) != std::u16string::npos; },
        [](const std::u16string&) { return true; });
}

int replaceChars(const std::u16string& source, const std::u16string& chars, const std::u16string& replacement,
                 std::u16string& out) {
    out.clear();
    if (chars.empty()) return 0;
    int runs = 0;
    for (std::size_t i = 0; i < source.size();) {
        if (chars.find(source[i]) != std::u16string::npos) {
            while (i < source.size() && chars.find(source[i]) != std::u16string::npos) ++i;
            out += replacement;
            ++runs;
        } else {
            out += source[i++];
        }
    }
    return runs;
}

// --- Text and file conversions --------------------------------------------

void CString2ASCII(const std::u16string& text, char* out, std::size_t count) {
    if (!out) return;
    std::size_t n = 0;
    for (; n < count && n < text.size(); ++n) out[n] = static_cast<char>(text[n] & 0xFF);
    out[n] = '\0';
}

void ASCII2CString(const char* text, std::u16string& out) {
    out.clear();
    if (!text || !*text) return;
    if (!text::Utf8ToUtf16Strict(text, out)) out.clear();
}

bool WriteString(std::FILE* file, const std::u16string& text) {
    if (!file) return false;
    for (char16_t c : text)
        if (std::fputc(c & 0xFF, file) == EOF) return false;
    return true;
}

bool ReadLine(std::FILE* file, std::u16string& out) {
    out.clear();
    if (!file) return false;
    bool any = false;
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\r' || c == '\n') {
            // The run of line breaks belongs to this line; the next byte starts the next one.
            while ((c = std::fgetc(file)) != EOF && (c == '\r' || c == '\n')) {
            }
            if (c != EOF) std::ungetc(c, file);
            break;
        }
        out += static_cast<char16_t>(static_cast<unsigned char>(c));
    }
    bool blank = true;
    for (char16_t ch : out)
        if (!IsSpace(ch)) blank = false;
    if (blank) out.clear();
    return any;
}

// --- Correction-service texts ---------------------------------------------

std::u16string OmniStarHPSubscriptionToString(const std::u16string& text) {
    if (text.size() <= 18) return u"Expired";
    auto digit = [&](std::size_t i) { return static_cast<unsigned long>(long(text[i]) - long(u'0')); };
    const unsigned long year = digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3);
    const unsigned long month = digit(5) * 10 + digit(6);
    const unsigned long day = digit(8) * 10 + digit(9);
    return W(detail::FormatUnsigned(month) + "/" + detail::FormatUnsigned(day) + "/" + detail::FormatUnsigned(year));
}

OmnistarSats OmniStarSatNameToEnum(const std::u16string& name) {
    auto has = [&](const char16_t* s) { return name.find(s) != std::u16string::npos; };
    if (has(u"EMS")) return OMNISTAR_EMS;
    if (has(u"EA_SAT")) return OMNISTAR_EA_SAT;
    if (has(u"AP_SAT") || has(u"AM_SAT")) return OMNISTAR_AP_SAT;
    if (has(u"OPTUS")) return OMNISTAR_OPTUS;
    if (has(u"AMSC_EAST")) return OMNISTAR_AMSC_EAST;
    if (has(u"AMSC_CENTRE")) return OMNISTAR_AMSC_CENTRE;
    if (has(u"AMSC_WEST")) return OMNISTAR_AMSC_WEST;
    if (has(u"AF_SAT")) return OMNISTAR_AF_SAT;
    if (has(u"MSC_E")) return OMNISTAR_MSC_E;
    if (has(u"MSC_C")) return OMNISTAR_MSC_C;
    if (has(u"MSC_W")) return OMNISTAR_MSC_W;
    return OMNISTAR_EA_SAT;
}

std::u16string TolvarSubscriptionToString(std::int32_t seconds) {
    if (seconds <= 0) return u"Expired";
    const long long week = seconds / 604800;
    const long long msOfWeek = static_cast<long long>(seconds % 604800) * 1000;
    long long mjd = 44244 + 7 * week + msOfWeek / 86400000;
    // The end of the subscription is given 3 hours back from the time of day.
    if (msOfWeek % 86400000 - 10800000 < 0) mjd -= 1;
    // Calendar date in four-year cycles from 1 January 1980 (MJD 44239), a leap year first.
    long long days = mjd - 44239;
    long long year = 1980 + 4 * (days / 1461);
    days %= 1461;
    static const int kYearDays[] = {366, 365, 365, 365};
    for (int y = 0; y < 4 && days >= kYearDays[y]; ++y) {
        days -= kYearDays[y];
        ++year;
    }
    const bool leap = year % 4 == 0;
    const int monthDays[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    while (month < 11 && days >= monthDays[month]) days -= monthDays[month++];
    return W(D(month + 1) + "/" + D(days + 1) + "/" + D(year));
}
