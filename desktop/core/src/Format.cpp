#include "core/Format.h"

#include "core/Exceptions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <langinfo.h>
#include <limits>
#include <locale.h>
#include <mutex>
#include <vector>

namespace qvx {
namespace {

// The separator lock: every switch of the process number settings goes
// through it.
std::mutex& SeparatorLock() {
    static std::mutex m;
    return m;
}

FormatSettings& Settings() {
    static FormatSettings s = FormatSettingsFromEnvironment();
    return s;
}

[[noreturn]] void BadFormat(std::string_view format) {
    throw EConvertError("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

size_t CodePoints(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The first `count` code points of s.
std::string_view FirstCodePoints(std::string_view s, size_t count) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (n == count) return s.substr(0, i);
            ++n;
        }
    }
    return s;
}

// Significant decimal digits of |v| rounded to `sig` digits, with the decimal
// exponent of the first digit (v = 0.d1d2d3... * 10^(exp+1)).
struct Decimal {
    std::string digits;
    int exp = 0;
};

Decimal ToDecimal(double v, int sig) {
    sig = std::clamp(sig, 1, 17);
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, sig - 1);
    std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
    Decimal d;
    size_t e = s.find('e');
    for (size_t i = 0; i < e; ++i)
        if (s[i] != '.') d.digits += s[i];
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), d.exp);
    return d;
}

std::string Fixed(double v, int decimals, char sep) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, std::clamp(decimals, 0, 60));
    std::string s(buf, static_cast<size_t>(r.ptr - buf));
    if (sep != '.')
        for (char& c : s)
            if (c == '.') c = sep;
    return s;
}

bool AllZeroDigits(std::string_view s) {
    for (char c : s)
        if (c >= '1' && c <= '9') return false;
    return true;
}

std::string NonFinite(double v) {
    if (std::isnan(v)) return "NAN";
    return v < 0 ? "-INF" : "INF";
}

// -d.ddddE+ddd with `sig` significant digits and at least `expDigits` exponent digits.
std::string Scientific(double v, int sig, int expDigits, char sep) {
    Decimal d = ToDecimal(v, sig);
    std::string s = std::signbit(v) && !AllZeroDigits(d.digits) ? "-" : "";
    s += d.digits[0];
    if (d.digits.size() > 1) {
        s += sep;
        s.append(d.digits, 1);
    }
    int e = AllZeroDigits(d.digits) ? 0 : d.exp;
    s += e < 0 ? "E-" : "E+";
    std::string ed = std::to_string(std::abs(e));
    if (static_cast<int>(ed.size()) < expDigits) ed.insert(0, static_cast<size_t>(expDigits) - ed.size(), '0');
    return s + ed;
}

// Shortest of fixed and scientific with at most `prec` significant digits,
// trailing zeros removed.
std::string General(double v, int prec, char sep) {
    if (v == 0) return "0";
    Decimal d = ToDecimal(v, prec);
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    std::string s = std::signbit(v) ? "-" : "";
    int intDigits = d.exp + 1;
    if (intDigits <= prec && std::fabs(v) >= 0.00001) {
        if (intDigits <= 0) {
            s += '0';
            s += sep;
            s.append(static_cast<size_t>(-intDigits), '0');
            s += d.digits;
        } else if (static_cast<int>(d.digits.size()) <= intDigits) {
            s += d.digits;
            s.append(static_cast<size_t>(intDigits) - d.digits.size(), '0');
        } else {
            s.append(d.digits, 0, static_cast<size_t>(intDigits));
            s += sep;
            s.append(d.digits, static_cast<size_t>(intDigits));
        }
        return s;
    }
    s += d.digits[0];
    if (d.digits.size() > 1) {
        s += sep;
        s.append(d.digits, 1);
    }
    s += d.exp < 0 ? "E-" : "E+";
    return s + std::to_string(std::abs(d.exp));
}

std::string Grouped(double v, int decimals, const FormatSettings& fs) {
    std::string s = Fixed(v, decimals, '.');
    bool neg = !s.empty() && s[0] == '-';
    if (neg) s.erase(0, 1);
    if (neg && AllZeroDigits(s)) neg = false;
    size_t dot = s.find('.');
    std::string intPart = s.substr(0, dot);
    std::string frac = dot == std::string::npos ? "" : s.substr(dot + 1);
    std::string out;
    for (size_t i = 0; i < intPart.size(); ++i) {
        if (i > 0 && (intPart.size() - i) % 3 == 0) out += fs.thousandSeparator;
        out += intPart[i];
    }
    if (!frac.empty()) {
        out += fs.decimalSeparator;
        out += frac;
    }
    return neg ? "-" + out : out;
}

std::string Hex(uint64_t v, int minDigits) {
    static const char* h = "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), h[v & 15]);
        v >>= 4;
    } while (v);
    if (static_cast<int>(s.size()) < minDigits) s.insert(0, static_cast<size_t>(minDigits) - s.size(), '0');
    return s;
}

std::string MinDigits(std::string digits, bool neg, int prec) {
    if (prec > 0 && static_cast<int>(digits.size()) < prec) digits.insert(0, static_cast<size_t>(prec) - digits.size(), '0');
    return neg ? "-" + digits : digits;
}

}  // namespace

void KeepCLibraryNumbersInCLocale() { std::setlocale(LC_NUMERIC, "C"); }

FormatSettings FormatSettingsFromEnvironment() {
    FormatSettings fs;
    locale_t loc = newlocale(LC_NUMERIC_MASK | LC_MONETARY_MASK | LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (!loc) return fs;
    if (const char* r = nl_langinfo_l(RADIXCHAR, loc); r && r[0] && !r[1]) fs.decimalSeparator = r[0];
    if (const char* t = nl_langinfo_l(THOUSEP, loc); t) fs.thousandSeparator = t;
    if (const char* c = nl_langinfo_l(CRNCYSTR, loc); c && c[0]) fs.currencyString = c + 1;  // drop the placement mark
    if (const char* df = nl_langinfo_l(D_FMT, loc); df) {
        // "%d.%m.%Y" -> order and separator
        std::string order;
        for (const char* p = df; *p; ++p) {
            if (*p == '%' && p[1]) {
                ++p;
                if (*p == 'd' || *p == 'e')
                    order += 'd';
                else if (*p == 'm')
                    order += 'm';
                else if (*p == 'y' || *p == 'Y')
                    order += 'y';
                else if (*p == 'D')
                    order += "mdy";
                else if (*p == 'F')
                    order += "ymd";
            } else if (order.size() == 1 && (*p == '.' || *p == '/' || *p == '-')) {
                fs.dateSeparator = *p;
            }
        }
        if (order.size() == 3) {
            std::string f;
            for (char c : order) {
                if (!f.empty()) f += '/';
                f += c == 'y' ? "yyyy" : std::string(1, c);
            }
            fs.shortDateFormat = f;
        }
    }
    freelocale(loc);
    return fs;
}

FormatSettings CurrentFormatSettings() {
    std::lock_guard<std::mutex> lock(SeparatorLock());
    return Settings();
}

void SetFormatSettings(const FormatSettings& settings) {
    std::lock_guard<std::mutex> lock(SeparatorLock());
    Settings() = settings;
}

namespace {

// The arguments in their order; an "n:" index moves the next one to argument n.
struct ArgCursor {
    std::string_view format;
    FormatArgs args;
    size_t index = 0;

    const FormatArg& Next() {
        if (index >= args.size()) BadFormat(format);
        return args[index++];
    }
    // A width or precision given as "*".
    int64_t NextInt() {
        const FormatArg& a = Next();
        if (a.kind() == FormatArg::Kind::Int || a.kind() == FormatArg::Kind::Char) return a.i();
        if (a.kind() == FormatArg::Kind::UInt) return static_cast<int64_t>(a.u());
        BadFormat(format);
    }
};

// One conversion: "%[index:][flags][width][.precision][length]type".
struct Conversion {
    bool left = false, zero = false, plus = false, space = false;
    int width = 0;
    int prec = -1;
    char lower = 0;  // the type letter in lower case
};

// Reads the conversion that starts at format[i] (after the '%'), taking "*" widths and precisions from the
// arguments; i ends after the type letter.
Conversion ReadConversion(std::string_view format, size_t& i, ArgCursor& args) {
    Conversion c;
    // [index:] -- digits followed by ':'
    {
        size_t j = i;
        int n = 0;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9' && n <= 100000) n = n * 10 + (format[j++] - '0');
        if (j > i && j < format.size() && format[j] == ':') {
            args.index = static_cast<size_t>(n);
            i = j + 1;
        }
    }
    for (; i < format.size(); ++i) {
        char f = format[i];
        if (f == '-')
            c.left = true;
        else if (f == '0')
            c.zero = true;
        else if (f == '+')
            c.plus = true;
        else if (f == ' ')
            c.space = true;
        else if (f == '#') {
        } else
            break;
    }
    if (i < format.size() && format[i] == '*') {
        c.width = static_cast<int>(args.NextInt());
        if (c.width < 0) {
            c.left = true;
            c.width = -c.width;
        }
        ++i;
    } else {
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
            c.width = c.width * 10 + (format[i] - '0');
            if (c.width > 100000) BadFormat(format);
            ++i;
        }
    }
    if (i < format.size() && format[i] == '.') {
        ++i;
        c.prec = 0;
        if (i < format.size() && format[i] == '*') {
            c.prec = static_cast<int>(args.NextInt());
            ++i;
        } else {
            while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
                c.prec = c.prec * 10 + (format[i] - '0');
                if (c.prec > 100000) BadFormat(format);
                ++i;
            }
        }
    }
    // length modifiers of C format texts
    while (i < format.size()) {
        if (format.substr(i, 3) == "I64")
            i += 3;
        else if (std::strchr("hlLqjzt", format[i]) && format[i] != '\0')
            ++i;
        else
            break;
    }
    if (i >= format.size()) BadFormat(format);
    const char type = format[i++];
    c.lower = static_cast<char>(type >= 'A' && type <= 'Z' ? type - 'A' + 'a' : type);
    return c;
}

// The real number conversions f, e, g, n (grouped) and m (money).
std::string RealField(double v, const Conversion& c, const FormatSettings& fs) {
    if (!std::isfinite(v)) return NonFinite(v);
    const int prec = c.prec;
    std::string field;
    if (c.lower == 'f') {
        field = Fixed(v, prec < 0 ? 2 : prec, fs.decimalSeparator);
        if (field[0] == '-' && AllZeroDigits(field)) field.erase(0, 1);
    } else if (c.lower == 'e') {
        field = Scientific(v, prec < 0 ? 15 : std::max(prec, 1), 3, fs.decimalSeparator);
    } else if (c.lower == 'g') {
        field = General(v, prec < 0 ? 15 : std::clamp(prec, 1, 17), fs.decimalSeparator);
    } else if (c.lower == 'n') {
        field = Grouped(v, prec < 0 ? 2 : prec, fs);
    } else {
        field = Grouped(v, prec < 0 ? fs.currencyDecimals : prec, fs);
        if (!fs.currencyString.empty()) field += " " + fs.currencyString;
    }
    return field;
}

// The argument converted by its conversion's type, before sign and padding.
std::string Field(const FormatArg& a, const Conversion& c, const FormatSettings& fs, std::string_view format) {
    const int prec = c.prec;
    switch (c.lower) {
        case 'd':
        case 'i': {
            if (a.kind() == FormatArg::Kind::Int) {
                int64_t v = a.i();
                uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
                return MinDigits(std::to_string(mag), v < 0, prec);
            }
            if (a.kind() == FormatArg::Kind::UInt) return MinDigits(std::to_string(a.u()), false, prec);
            BadFormat(format);
        }
        case 'u': {
            if (a.kind() != FormatArg::Kind::Int && a.kind() != FormatArg::Kind::UInt) BadFormat(format);
            uint64_t v = a.kind() == FormatArg::Kind::Int && a.i() < 0 ? static_cast<uint32_t>(a.i()) : a.u();
            return MinDigits(std::to_string(v), false, prec);
        }
        case 'x': {
            if (a.kind() != FormatArg::Kind::Int && a.kind() != FormatArg::Kind::UInt) BadFormat(format);
            return Hex(a.u(), prec);
        }
        case 'p': {
            if (a.kind() != FormatArg::Kind::Pointer) BadFormat(format);
            return Hex(a.u(), 2 * static_cast<int>(sizeof(void*)));
        }
        case 'c': {
            if (a.kind() != FormatArg::Kind::Char && a.kind() != FormatArg::Kind::Int) BadFormat(format);
            return std::string(1, static_cast<char>(a.i()));
        }
        case 's': {
            std::string field;
            if (a.kind() == FormatArg::Kind::Text)
                field = std::string(a.s());
            else if (a.kind() == FormatArg::Kind::Char)
                field = std::string(1, static_cast<char>(a.i()));
            else
                BadFormat(format);
            if (prec >= 0) field = std::string(FirstCodePoints(field, static_cast<size_t>(prec)));
            return field;
        }
        case 'f':
        case 'e':
        case 'g':
        case 'n':
        case 'm': {
            switch (a.kind()) {
                case FormatArg::Kind::Float:
                    return RealField(a.d(), c, fs);
                case FormatArg::Kind::Int:
                    return RealField(static_cast<double>(a.i()), c, fs);
                case FormatArg::Kind::UInt:
                    return RealField(static_cast<double>(a.u()), c, fs);
                default:
                    BadFormat(format);
            }
        }
        default:
            BadFormat(format);
    }
}

// The sign flags and the width: spaces left or right, or zeros after the sign.
void SignAndPad(std::string& field, const Conversion& c) {
    const char lower = c.lower;
    if ((c.plus || c.space) && (lower == 'd' || lower == 'i' || lower == 'f' || lower == 'e' || lower == 'g') && !field.empty() &&
        field[0] != '-')
        field.insert(field.begin(), c.plus ? '+' : ' ');
    size_t len = CodePoints(field);
    if (static_cast<int>(len) < c.width) {
        size_t pad = static_cast<size_t>(c.width) - len;
        if (c.left) {
            field.append(pad, ' ');
        } else if (c.zero && lower != 's' && lower != 'c') {
            size_t at = !field.empty() && (field[0] == '-' || field[0] == '+' || field[0] == ' ') ? 1 : 0;
            field.insert(at, pad, '0');
        } else {
            field.insert(0, pad, ' ');
        }
    }
}

}  // namespace

std::string FormatWith(std::string_view format, FormatArgs args, const FormatSettings& fs) {
    std::string out;
    out.reserve(format.size() + 16);
    ArgCursor cursor{format, args};
    for (size_t i = 0; i < format.size();) {
        char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        const Conversion conversion = ReadConversion(format, i, cursor);
        std::string field = Field(cursor.Next(), conversion, fs, format);
        SignAndPad(field, conversion);
        out += field;
    }
    return out;
}

std::string Format(std::string_view format, FormatArgs args) { return FormatWith(format, args, CurrentFormatSettings()); }

std::string ReplaceEscapes(std::string_view format) {
    // \n first, then \t, then \r: each pass over the result of the one before
    auto replace = [](std::string s, std::string_view from, std::string_view to) {
        std::string out;
        out.reserve(s.size());
        for (size_t i = 0; i < s.size();) {
            if (s.compare(i, from.size(), from) == 0) {
                out += to;
                i += from.size();
            } else {
                out += s[i++];
            }
        }
        return out;
    };
    std::string s = replace(std::string(format), "\\n", "\r\n");
    s = replace(std::move(s), "\\t", "\t");
    return replace(std::move(s), "\\r", "\r");
}

namespace {
// Most format texts hold no escapes: format them as they are.
template <class F>
std::string WithEscapes(std::string_view format, F&& run) {
    if (format.find('\\') == std::string_view::npos) return run(format);
    std::string replaced = ReplaceEscapes(format);
    return run(std::string_view(replaced));
}
}  // namespace

std::string WideFormatEscV(std::string_view format, FormatArgs args) {
    return WithEscapes(format, [&](std::string_view f) { return Format(f, args); });
}

std::string WideFormatDotV(std::string_view format, FormatArgs args) {
    // A copy of the settings with '.': the output uses '.' whatever other
    // threads do with the process separator meanwhile, and threads writing
    // files at once do not wait on each other's formatting.
    FormatSettings fs = CurrentFormatSettings();
    fs.decimalSeparator = '.';
    return WithEscapes(format, [&](std::string_view f) { return FormatWith(f, args, fs); });
}

void SetDecimalSep(char separator) {
    std::lock_guard<std::mutex> lock(SeparatorLock());
    Settings().decimalSeparator = separator;
}

char SaveAndSetDotSep() {
    std::lock_guard<std::mutex> lock(SeparatorLock());
    char old = Settings().decimalSeparator;
    Settings().decimalSeparator = '.';
    return old;
}

void SaveDecimalSep(RDecSep& saved) { saved.Separator = SaveAndSetDotSep(); }
void RestoreDecimalSep(const RDecSep& saved) { SetDecimalSep(saved.Separator); }

char DecimalSeparator() {
    std::lock_guard<std::mutex> lock(SeparatorLock());
    return Settings().decimalSeparator;
}

std::string FloatToStrDot(double value, int decimals) {
    if (!std::isfinite(value)) return NonFinite(value);
    std::string s = Fixed(value, decimals < 0 ? 10 : decimals, '.');
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s[0] == '-' && AllZeroDigits(s)) s.erase(0, 1);
    return s;
}

namespace {

// Digits with at most one separator between digits and at most 15 digits in
// all: the quotient of two exact doubles, rounded once as the engine's
// reading of the decimal is. False leaves the text to the full reading.
bool ShortDecimal(std::string_view t, char sep, double& value) {
    static constexpr double kPowers[16] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    size_t i = 0;
    const bool negative = !t.empty() && t[0] == '-';
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) i = 1;
    uint64_t mantissa = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            if (++digits > 15) return false;
            mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
            if (point) ++decimals;
        } else if (c == sep && !point && digits > 0) {
            point = true;
        } else {
            return false;
        }
    }
    if (digits == 0 || (point && decimals == 0)) return false;
    const double v = static_cast<double>(mantissa) / kPowers[decimals];
    value = negative ? -v : v;
    return true;
}

}  // namespace

bool TextToFloat(std::string_view text, char sep, double& value) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    // the fixed-point numbers of the file formats, read without a copy
    if (ShortDecimal(text.substr(b, e - b), sep, value)) return true;
    std::string s(text.substr(b, e - b));
    if (s.empty()) return false;
    for (char& c : s) {
        if (c == sep)
            c = '.';
        else if (c == '.')
            return false;  // another separator than the process one
    }
    const char* p = s.data();
    if (*p == '+') {
        ++p;
        if (*p == '+' || *p == '-') return false;
    }
    // from_chars reads inf and nan; the program's texts have no such numbers
    for (const char* q = p; *q; ++q)
        if ((*q >= 'a' && *q <= 'z' && *q != 'e') || (*q >= 'A' && *q <= 'Z' && *q != 'E')) return false;
    auto r = std::from_chars(p, s.data() + s.size(), value);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

long double StrToFloatLocale(std::string_view text) {
    FormatSettings fs = CurrentFormatSettings();
    std::string s(text);
    auto erase = [&s](const std::string& what) {
        if (what.empty()) return;
        for (size_t p; (p = s.find(what)) != std::string::npos;) s.erase(p, what.size());
    };
    erase(fs.thousandSeparator);
    erase(fs.currencyString);
    double v = 0;
    if (!TextToFloat(s, fs.decimalSeparator, v))
        throw ExceptionQVX::CreateFmt("Conversion failure:\\n%s\\nDecSep: %s ThSep: %s CrSm %s", s,
                                      std::string(1, fs.decimalSeparator), fs.thousandSeparator, fs.currencyString);
    return v;
}

long double StrToFloatOtherSep(std::string_view text) {
    char sep = DecimalSeparator();
    char other = sep == '.' ? ',' : '.';
    std::string s(text);
    for (char& c : s)
        if (c == other) c = sep;
    double v = 0;
    if (!TextToFloat(s, sep, v)) return std::numeric_limits<long double>::quiet_NaN();
    return v;
}

int64_t HexToInt64(std::string_view text) {
    uint64_t v = 0;
    for (size_t i = 0; i < text.size() && i < 16; ++i) {
        char c = text[i];
        if (c < '0' || c > 'f') break;
        int digit;
        if (c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a')
            digit = c - 'a' + 10;
        else
            digit = -1;  // the signs between the digit ranges count as -1
        v = v * 16 + static_cast<uint64_t>(static_cast<int64_t>(digit));
    }
    return static_cast<int64_t>(v);
}

uint32_t ParseIPv4(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts.size() != 4) throw EBadIP::CreateFmt("Bad ip: %s", text);
    uint32_t r = 0;
    for (size_t i = 0; i < 4; ++i) {
        std::string_view p = parts[i];
        while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
        bool neg = false;
        if (!p.empty() && (p.front() == '-' || p.front() == '+')) {
            neg = p.front() == '-';
            p.remove_prefix(1);
        }
        int base = 10;
        if (!p.empty() && p.front() == '$') {
            base = 16;
            p.remove_prefix(1);
        } else if (p.size() > 1 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
            base = 16;
            p.remove_prefix(2);
        }
        int64_t v = 0;
        auto res = std::from_chars(p.data(), p.data() + p.size(), v, base);
        if (p.empty() || res.ec != std::errc() || res.ptr != p.data() + p.size() || v > INT32_MAX)
            throw EBadIP::CreateFmt("Bad ip: %s", text);
        if (neg) v = -v;
        r |= (static_cast<uint32_t>(v) & 0xFFu) << (8 * i);
    }
    return r;
}

}  // namespace qvx
