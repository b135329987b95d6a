// Formatting of texts and numbers for the desktop program.
//
// Format texts follow the program's own rules (those of its original
// platform): %[index:][-][width][.precision]type with the types d u x e f g n
// m p s (and c); "%f" without a precision prints two decimals, %e and %g use
// 15 significant digits; "*" takes a width or precision from the arguments.
// C length modifiers (l, ll, h, I64, z) are accepted and ignored.
// Numbers are written with the process decimal separator, except by
// WideFormatDot and FormatSQL, which always write '.'. Nothing here reads
// or changes the C locale of the process.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace qvx {

// The platform's conversion error: a format that does not match its
// arguments, or a text that is not a number.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One argument of a format text. Text is viewed, not copied: arguments live
// for the call they are given to.
class FormatArg {
public:
    enum class Kind { Int, UInt, Float, Text, Pointer, Char };

    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>, int> = 0>
    FormatArg(T v) {  // NOLINT(google-explicit-constructor)
        if constexpr (std::is_signed_v<T>) {
            kind_ = Kind::Int;
            i_ = v;
        } else {
            kind_ = Kind::UInt;
            u_ = v;
        }
    }
    FormatArg(bool v) : kind_(Kind::Int), i_(v ? 1 : 0) {}                                  // NOLINT
    FormatArg(char c) : kind_(Kind::Char), i_(static_cast<unsigned char>(c)) {}             // NOLINT
    FormatArg(float v) : kind_(Kind::Float), d_(v) {}                                       // NOLINT
    FormatArg(double v) : kind_(Kind::Float), d_(v) {}                                      // NOLINT
    FormatArg(long double v) : kind_(Kind::Float), d_(static_cast<double>(v)) {}            // NOLINT
    FormatArg(const char* s) : kind_(Kind::Text), s_(s ? s : "") {}                         // NOLINT
    FormatArg(std::string_view s) : kind_(Kind::Text), s_(s) {}                             // NOLINT
    FormatArg(const std::string& s) : kind_(Kind::Text), s_(s) {}                           // NOLINT
    FormatArg(const void* p) : kind_(Kind::Pointer), u_(reinterpret_cast<uintptr_t>(p)) {}  // NOLINT

    Kind kind() const { return kind_; }
    int64_t i() const { return i_; }
    uint64_t u() const { return u_; }
    double d() const { return d_; }
    std::string_view s() const { return s_; }

private:
    Kind kind_;
    union {
        int64_t i_;
        uint64_t u_;
        double d_;
    };
    std::string_view s_;
};

using FormatArgs = std::span<const FormatArg>;

// The number conventions of the process (the user's locale at start-up).
struct FormatSettings {
    char decimalSeparator = '.';
    std::string thousandSeparator = ",";
    std::string currencyString = "$";
    int currencyDecimals = 2;
    std::string shortDateFormat = "m/d/yyyy";  // order of d, m and y; separator below
    char dateSeparator = '/';
    char timeSeparator = ':';
};

// A copy of the current settings (taken under the separator lock).
FormatSettings CurrentFormatSettings();
// Replaces the settings (tests, and start-up from the user's locale).
void SetFormatSettings(const FormatSettings& settings);
// Settings read from the environment's locale (LC_ALL, LC_NUMERIC, LANG).
FormatSettings FormatSettingsFromEnvironment();
// Puts the C library's number conversions (strtod, printf) back into the C
// locale after the window toolkit set them from the environment, so that
// every file read or written through them keeps its decimal point in any
// user's locale; the user's own settings are read apart, from the environment.
void KeepCLibraryNumbersInCLocale();

// Formats with the given decimal separator and no escape processing.
std::string FormatWith(std::string_view format, FormatArgs args, const FormatSettings& settings);
// Formats with the process settings, no escape processing.
std::string Format(std::string_view format, FormatArgs args);

// The two-character escapes \n, \t and \r turned into CR LF, TAB and CR.
std::string ReplaceEscapes(std::string_view format);

std::string WideFormatEscV(std::string_view format, FormatArgs args);
std::string WideFormatDotV(std::string_view format, FormatArgs args);

template <class... A>
std::string WideFormatEsc(std::string_view format, const A&... args) {
    const FormatArg list[sizeof...(A) + 1] = {FormatArg(args)..., FormatArg(0)};
    return WideFormatEscV(format, FormatArgs(list, sizeof...(A)));
}

// WideFormatEsc with '.' as decimal separator whatever the process uses.
template <class... A>
std::string WideFormatDot(std::string_view format, const A&... args) {
    const FormatArg list[sizeof...(A) + 1] = {FormatArg(args)..., FormatArg(0)};
    return WideFormatDotV(format, FormatArgs(list, sizeof...(A)));
}

// The name under which the database layer formats SQL texts. Outside text
// never goes into SQL this way: it is bound as a parameter.
template <class... A>
std::string FormatSQL(std::string_view format, const A&... args) {
    return WideFormatDot(format, args...);
}

template <class... A>
std::string FormatText(std::string_view format, const A&... args) {
    const FormatArg list[sizeof...(A) + 1] = {FormatArg(args)..., FormatArg(0)};
    return Format(format, FormatArgs(list, sizeof...(A)));
}

// --- the process decimal separator ---------------------------------------

struct RDecSep {
    std::string reserved1;
    std::string reserved2;
    char Separator = '.';
};

void SetDecimalSep(char separator);
char SaveAndSetDotSep();  // returns the separator it replaced by '.'
void SaveDecimalSep(RDecSep& saved);
void RestoreDecimalSep(const RDecSep& saved);
char DecimalSeparator();

// --- text and numbers -----------------------------------------------------

// "0.##########" (Decimals < 0) or "0." and Decimals '#': trailing zeros
// dropped, always '.'.
std::string FloatToStrDot(double value, int decimals);
// Removes thousand separators and the currency text, then reads the number
// with the process separator; raises ExceptionQVX "Conversion failure: ...".
long double StrToFloatLocale(std::string_view text);
// Accepts either separator; NaN when the text is no number.
long double StrToFloatOtherSep(std::string_view text);
// Reads a number written with the given separator (and only that one);
// surrounding blanks allowed. False when the text is no number.
bool TextToFloat(std::string_view text, char decimalSeparator, double& value);
int64_t HexToInt64(std::string_view text);
// "a.b.c.d" into a 32-bit value with a in the lowest byte; raises EBadIP.
uint32_t ParseIPv4(std::string_view text);

}  // namespace qvx
