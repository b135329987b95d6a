/*
 * Adds Jet's expression functions to an SQLite connection under jet_ names and replaces its NOCASE
 * collation. SQLite calls a handler with the argument values; the handler typically settles Null
 * first, converts through Number, Rounded or ValueText, and sets a result or an error on the
 * context. Functions that count or cut text work on code points, not bytes, by way of Decode and
 * Encode. LIKE, InStr, the case functions and the collation share the folding in Up and Low, so
 * these two must stay mirror images. Aggregates keep their state in memory that SQLite holds
 * between step and final.
 */
#include "jet/JetFunctions.h"
#include "utils/Text.h"

#include "jet/Variant.h"
#include "utils/CivilDays.h"

#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

namespace dao {
namespace {

// ---- UTF-8 code points ----
std::vector<char32_t> Decode(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte give the length: 110xxxxx starts two bytes, 1110xxxx
        // three, 11110xxx four. 0 marks a byte that cannot start a character.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            out.push_back(c);  // a stray byte stands for itself
            ++i;
            continue;
        }
        // The shift leaves just the payload bits of the lead byte, 0x1F for two bytes, 0x0F for
        // three, 0x07 for four. For C3 A9 that is 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
        char32_t cp = len == 1 ? c : c & (0x7F >> len);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (d & 0x3F);
        }
        if (!ok) {
            // Only the lead byte is used up, so the byte that broke the sequence is read afresh:
            // C3 41 gives 0xC3 and then 'A'.
            out.push_back(c);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

std::string Encode(const std::vector<char32_t>& v, size_t from = 0, size_t count = std::string::npos) {
    std::string o;
    // Running past the end of v is harmless: the loop stops at the last code point, which lets
    // Left and Mid pass counts and starts larger than the text.
    for (size_t i = from; i < v.size() && (count == std::string::npos || i < from + count); ++i) text::AppendUtf8(o, v[i]);
    return o;
}

// Maps one code point to one code point, so folding never changes the length or the positions in a
// text. Letters outside the ranges below come back unchanged.
char32_t Up(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c < 0x80) return c;
    // 0xF7 is the division sign, not a letter. 0xFF is left out because its capital does not lie
    // 0x20 below it.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
    // 0x3C2, the final sigma, has no capital 0x20 below it and stays as it is.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;  // Greek
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;                // Cyrillic
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

// The inverse of Up over the same ranges. CompareNoCase orders by it, so a change here also
// changes the order that existing NOCASE indexes were built in; they would need a REINDEX.
char32_t Low(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0x80) return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

// ---- values ----
bool IsNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

std::string Text(sqlite3_value* v) {
    const unsigned char* t = sqlite3_value_text(v);
    // sqlite3_value_text must run before sqlite3_value_bytes, since it may convert the value and
    // so change its byte count. Taking the length from SQLite keeps zero bytes inside the text.
    return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_value_bytes(v)) : std::string();
}

// A number by Jet's rules: texts that read as numbers count, others fail.
bool Number(sqlite3_value* v, double& d) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            d = static_cast<double>(sqlite3_value_int64(v));
            return true;
        case SQLITE_FLOAT:
            d = sqlite3_value_double(v);
            return true;
        case SQLITE_TEXT:
            return TextToDouble(Text(v), d);
        default:
            // Null and blobs end here. Callers that want Null to pass through or to raise its own
            // error must test IsNull before they call.
            return false;
    }
}

void ResultNumber(sqlite3_context* ctx, double d) {
    // Whole results go back as SQLite integers, so jet_int(2.7) is 2 and not 2.0. The bound lies
    // below 2^53 (about 9.007e15), where a double still holds each whole number exactly; larger
    // ones stay real.
    if (std::isfinite(d) && d == std::nearbyint(d) && std::fabs(d) < 9e15)
        sqlite3_result_int64(ctx, static_cast<int64_t>(d));
    else
        sqlite3_result_double(ctx, d);
}

void TypeMismatch(sqlite3_context* ctx) { sqlite3_result_error(ctx, "Data type mismatch in criteria expression.", -1); }

// Text of a value as Jet writes it: numbers with '.' and no trailing zeros.
std::string ValueText(sqlite3_value* v) {
    // SQLite's own text for the real 2.0 would be "2.0", which would show up in joined texts and
    // in lengths.
    if (sqlite3_value_type(v) == SQLITE_FLOAT) return DoubleToText(sqlite3_value_double(v));
    return Text(v);
}

// Shared body of the one-argument functions: Null gives Null, a value that is no number gives an
// error, and f gets the rest. The sqlite3_result calls return void, so "return
// sqlite3_result_null(ctx)" sets the result and leaves in one step.
template <class F>
void Numeric1(sqlite3_context* ctx, int, sqlite3_value** a, F f) {
    if (IsNull(a[0])) return sqlite3_result_null(ctx);
    double d = 0;
    if (!Number(a[0], d)) return TypeMismatch(ctx);
    ResultNumber(ctx, f(d));
}

// Defines a handler with the plain signature the Scalar table needs. The expression must name its
// argument x, the parameter of the lambda, which captures nothing.
#define JET_NUMERIC(name, expr)                                 \
    void name(sqlite3_context* ctx, int n, sqlite3_value** a) { \
        Numeric1(ctx, n, a, [](double x) { return (expr); });   \
    }

// Int goes down and Fix goes towards zero: -2.5 gives -3 here and -2 in FnFix.
JET_NUMERIC(FnInt, std::floor(x))
JET_NUMERIC(FnFix, std::trunc(x))
JET_NUMERIC(FnSgn, x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0)
JET_NUMERIC(FnExp, std::exp(x))
JET_NUMERIC(FnSin, std::sin(x))
JET_NUMERIC(FnCos, std::cos(x))
JET_NUMERIC(FnTan, std::tan(x))
JET_NUMERIC(FnAtn, std::atan(x))
JET_NUMERIC(FnCdbl, x)

void FnSqr(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (IsNull(a[0])) return sqlite3_result_null(ctx);
    double d = 0;
    if (!Number(a[0], d)) return TypeMismatch(ctx);
    if (d < 0) return sqlite3_result_error(ctx, "Invalid procedure call", -1);
    // Set directly as a real and not through ResultNumber, so the root of 4 is 2.0.
    sqlite3_result_double(ctx, std::sqrt(d));
}

void FnLog(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (IsNull(a[0])) return sqlite3_result_null(ctx);
    double d = 0;
    if (!Number(a[0], d)) return TypeMismatch(ctx);
    // Zero is refused along with the negatives, since the logarithm has no finite value there.
    if (d <= 0) return sqlite3_result_error(ctx, "Invalid procedure call", -1);
    sqlite3_result_double(ctx, std::log(d));
}

void FnPow(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (IsNull(a[0]) || IsNull(a[1])) return sqlite3_result_null(ctx);
    double x = 0, y = 0;
    if (!Number(a[0], x) || !Number(a[1], y)) return TypeMismatch(ctx);
    sqlite3_result_double(ctx, std::pow(x, y));
}

// Whole numbers by rounding half to even, as CLng, CInt, Mod and \ do.
bool Rounded(sqlite3_value* v, int64_t& r) {
    double d = 0;
    // The limit lies just under the largest int64_t (about 9.223e18), because casting a double
    // outside that range is undefined. Infinities and NaN are refused for the same reason.
    if (!Number(v, d) || !std::isfinite(d) || std::fabs(d) > 9.2e18) return false;
    // In the default rounding mode ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
    r = static_cast<int64_t>(std::nearbyint(d));
    return true;
}

void FnMod(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (IsNull(a[0]) || IsNull(a[1])) return sqlite3_result_null(ctx);
    int64_t x = 0, y = 0;
    if (!Rounded(a[0], x) || !Rounded(a[1], y)) return TypeMismatch(ctx);
    // Tested after rounding, so a divisor of 0.5, which becomes 0, is also a division by zero.
    if (y == 0) return sqlite3_result_error(ctx, "Division by zero", -1);
    // Both operands are rounded first: 7.5 Mod 3 is 8 % 3 = 2, and -7 Mod 3 is -1.
    sqlite3_result_int64(ctx, y == -1 ? 0 : x % y);  // the sign follows the dividend, as in Jet
}

void FnIdiv(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (IsNull(a[0]) || IsNull(a[1])) return sqlite3_result_null(ctx);
    int64_t x = 0, y = 0;
    if (!Rounded(a[0], x) || !Rounded(a[1], y)) return TypeMismatch(ctx);
    if (y == 0) return sqlite3_result_error(ctx, "Division by zero", -1);
    sqlite3_result_int64(ctx, y == -1 ? -x : x / y);
}

void FnClng(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (IsNull(a[0])) return sqlite3_result_error(ctx, "Invalid use of Null", -1);
    int64_t r = 0;
    if (!Rounded(a[0], r)) return TypeMismatch(ctx);
    // The range is tested on the rounded value, so 2147483647.4 still fits while 2147483647.5
    // rounds up and overflows.
    if (r < INT32_MIN || r > INT32_MAX) return sqlite3_result_error(ctx, "Overflow", -1);
    sqlite3_result_int64(ctx, r);
}

void FnCint(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (IsNull(a[0])) return sqlite3_result_error(ctx, "Invalid use of Null", -1);
    int64_t r = 0;
    if (!Rounded(a[0], r)) return TypeMismatch(ctx);
    if (r < -32768 || r > 32767) return sqlite3_result_error(ctx, "Overflow", -1);
    sqlite3_result_int64(ctx, r);
}

void FnCbool(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (IsNull(a[0])) return sqlite3_result_error(ctx, "Invalid use of Null", -1);
    double d = 0;
    if (!Number(a[0], d)) return TypeMismatch(ctx);
    // True is -1 here, with all bits set, whereas jet_like answers with 1. Code that compares
    // against a fixed true value must know which of the two it reads.
    sqlite3_result_int(ctx, d != 0 ? -1 : 0);
}

// Round(x[, decimals]) rounds half to even, as Jet does (SQLite's round does not).
void FnRound(sqlite3_context* ctx, int n, sqlite3_value** a) {
    if (IsNull(a[0])) return sqlite3_result_null(ctx);
    double d = 0;
    if (!Number(a[0], d)) return TypeMismatch(ctx);
    int64_t dec = 0;
    // Without a second argument dec stays 0. A Null second argument fails in Rounded and so is a
    // type mismatch, not a Null result.
    if (n > 1 && !Rounded(a[1], dec)) return TypeMismatch(ctx);
    if (dec < 0 || dec > 15) return sqlite3_result_error(ctx, "Invalid procedure call", -1);
    double scale = std::pow(10.0, static_cast<double>(dec));
    // The tie is judged on the scaled value: 0.125 to two places becomes 12.5, then 12, then 0.12.
    double r = std::nearbyint(d * scale) / scale;
    if (dec == 0)
        ResultNumber(ctx, r);
    else
        sqlite3_result_double(ctx, r);
}

void FnCstr(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (IsNull(a[0])) return sqlite3_result_error(ctx, "Invalid use of Null", -1);
    std::string s = ValueText(a[0]);
    sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Val reads the leading number of a text, skipping blanks; 0 when there is none.
// &H and &O prefixes read hexadecimal and octal whole numbers, 16 or 32
// bits wide with the sign in the top bit, as the engine's Val.
void FnVal(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (IsNull(a[0])) return sqlite3_result_error(ctx, "Invalid use of Null", -1);
    std::string s;
    // Blanks go everywhere, not just in front, so "1 234 m" is read as 1234.
    for (char c : Text(a[0]))
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') s += c;
    if (s.size() > 1 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
        const int base = s[1] == 'H' || s[1] == 'h' ? 16 : 8;
        uint64_t v = 0;
        for (size_t k = 2; k < s.size(); ++k) {
            // Letters count as digits in base 16 only, 'a' being 10. The 99 is above either base
            // and so ends the number at the first foreign character.
            const int d = std::isdigit(static_cast<unsigned char>(s[k])) ? s[k] - '0'
                          : base == 16 && std::isxdigit(static_cast<unsigned char>(s[k]))
                              ? std::tolower(static_cast<unsigned char>(s[k])) - 'a' + 10
                              : 99;
            if (d >= base) break;
            v = v * base + static_cast<uint64_t>(d);
            // Tested after each digit, so v never grows far beyond 32 bits and the 64-bit product
            // cannot wrap.
            if (v > 0xFFFFFFFFu) return sqlite3_result_error(ctx, "Overflow", -1);
        }
        int64_t r = static_cast<int64_t>(v);
        // Values that fit 16 bits take their sign from bit 15, larger ones from bit 31: &HFFFF is
        // 65535 - 65536 = -1, &H8000 is -32768, while &H10000 stays 65536.
        if (v <= 0xFFFF && v > 0x7FFF)
            r -= 0x10000;
        else if (v > 0x7FFFFFFF)
            r -= int64_t{1} << 32;
        return sqlite3_result_int64(ctx, r);
    }
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    }
    // No digit was read: the text holds at most a sign and a lone point. ".5" passes, since i then
    // stands two past digits.
    if (i == digits || (i == digits + 1 && s[digits] == '.')) return sqlite3_result_int(ctx, 0);
    size_t mant = i;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        size_t k = i + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        // The exponent counts only if a digit follows it. In "12e" or "3 days" the letter is left
        // out, which gives 12 and 3.
        if (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
            while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
            // An exponent may also be marked with d, as in "1d3"; it is rewritten as e before
            // TextToDouble reads it, giving 1000.
            s[i] = 'e';
            i = k;
        }
    }
    double d = 0;
    // If the text with its exponent cannot be converted, the mantissa alone is tried, and 0 is the
    // last resort.
    if (!TextToDouble(s.substr(0, i), d) && !TextToDouble(s.substr(0, mant), d)) d = 0;
    ResultNumber(ctx, d);
}

void FnLen(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (IsNull(a[0])) return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, static_cast<int64_t>(Decode(ValueText(a[0])).size()));
}

// Reads a length or position argument. On failure it has already set the error on ctx, so callers
// just return. Null fails in Rounded and is reported as a type mismatch.
bool Count(sqlite3_context* ctx, sqlite3_value* v, int64_t& n) {
    if (!Rounded(v, n)) {
        TypeMismatch(ctx);
        return false;
    }
    if (n < 0) {
        sqlite3_result_error(ctx, "Invalid procedure call", -1);
        return false;
    }
    return true;
}

void ResultText(sqlite3_context* ctx, const std::string& s) {
    // SQLITE_TRANSIENT makes SQLite take its own copy; callers pass temporaries that are gone once
    // the handler returns.
    sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void FnLeft(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (IsNull(a[0])) return sqlite3_result_null(ctx);
    int64_t n = 0;
    if (!Count(ctx, a[1], n)) return;
    ResultText(ctx, Encode(Decode(ValueText(a[0])), 0, static_cast<size_t>(n)));
}

void FnRight(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (IsNull(a[0])) return sqlite3_result_null(ctx);
    int64_t n = 0;
    if (!Count(ctx, a[1], n)) return;
    auto v = Decode(ValueText(a[0]));
    // Asking for more than there is starts at 0 and gives the whole text; the test also keeps the
    // unsigned subtraction from wrapping.
    size_t from = static_cast<size_t>(n) >= v.size() ? 0 : v.size() - static_cast<size_t>(n);
    ResultText(ctx, Encode(v, from));
}

void FnMid(sqlite3_context* ctx, int n, sqlite3_value** a) {
    if (IsNull(a[0])) return sqlite3_result_null(ctx);
    // -1 stands for "no length given". Count refuses negatives, so a caller's length can never be
    // taken for it.
    int64_t start = 0, len = -1;
    if (!Count(ctx, a[1], start)) return;
    if (start < 1) return sqlite3_result_error(ctx, "Invalid procedure call", -1);
    if (n > 2 && !Count(ctx, a[2], len)) return;
    auto v = Decode(ValueText(a[0]));
    // Positions count from 1 and the vector from 0: Mid("Haus", 2, 2) encodes from index 1 and
    // gives "au". A start past the end gives an empty text.
    ResultText(ctx, Encode(v, static_cast<size_t>(start - 1), len < 0 ? std::string::npos : static_cast<size_t>(len)));
}

// InStr([start,] text, sought): 1-based position compared without case, 0 when absent.
void FnInstr(sqlite3_context* ctx, int n, sqlite3_value** a) {
    int64_t start = 1;
    int k = 0;
    if (n == 3) {
        if (IsNull(a[0])) return sqlite3_result_error(ctx, "Invalid use of Null", -1);
        if (!Count(ctx, a[0], start)) return;
        if (start < 1) return sqlite3_result_error(ctx, "Invalid procedure call", -1);
        // With a start argument the two texts move up by one place; k is the index of the text
        // searched in.
        k = 1;
    }
    if (IsNull(a[k]) || IsNull(a[k + 1])) return sqlite3_result_null(ctx);
    auto h = Decode(ValueText(a[k]));
    auto s = Decode(ValueText(a[k + 1]));
    // The place just after the last character is still a valid start, but only an empty sought
    // text can be found there. Anything further gives 0.
    if (static_cast<size_t>(start) > h.size() + 1) return sqlite3_result_int(ctx, 0);
    if (s.empty()) return sqlite3_result_int64(ctx, start);
    for (size_t i = static_cast<size_t>(start - 1); i + s.size() <= h.size(); ++i) {
        bool eq = true;
        // Positions can be compared one by one because Up maps single code points, and the index
        // found is already a character position, not a byte offset.
        for (size_t j = 0; j < s.size() && eq; ++j) eq = Up(h[i + j]) == Up(s[j]);
        if (eq) return sqlite3_result_int64(ctx, static_cast<int64_t>(i + 1));
    }
    sqlite3_result_int(ctx, 0);
}

void FnUcase(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (IsNull(a[0])) return sqlite3_result_null(ctx);
    ResultText(ctx, UpperText(ValueText(a[0])));
}

void FnLcase(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (IsNull(a[0])) return sqlite3_result_null(ctx);
    ResultText(ctx, LowerText(ValueText(a[0])));
}

// a & b: texts joined, Null counting as empty unless both are Null.
void FnConcat(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (IsNull(a[0]) && IsNull(a[1])) return sqlite3_result_null(ctx);
    ResultText(ctx, (IsNull(a[0]) ? "" : ValueText(a[0])) + (IsNull(a[1]) ? "" : ValueText(a[1])));
}

// + on two texts joins them, as Jet's; on anything else it is the sum.
void FnAdd(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (IsNull(a[0]) || IsNull(a[1])) return sqlite3_result_null(ctx);
    // This must come before sqlite3_value_numeric_type, which may turn a text that reads as a
    // number into that number. So '3' + '4' is "34", but '3' + 4 is 7.
    if (sqlite3_value_type(a[0]) == SQLITE_TEXT && sqlite3_value_type(a[1]) == SQLITE_TEXT)
        return ResultText(ctx, Text(a[0]) + Text(a[1]));
    const int n0 = sqlite3_value_numeric_type(a[0]), n1 = sqlite3_value_numeric_type(a[1]);
    int64_t sum = 0;
    // Two integers add exactly in 64 bits. If the sum overflows, the test fails and the line below
    // adds them as reals.
    if (n0 == SQLITE_INTEGER && n1 == SQLITE_INTEGER &&
        !__builtin_add_overflow(sqlite3_value_int64(a[0]), sqlite3_value_int64(a[1]), &sum))
        return sqlite3_result_int64(ctx, sum);
    sqlite3_result_double(ctx, sqlite3_value_double(a[0]) + sqlite3_value_double(a[1]));
}

void FnLike(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (IsNull(a[0]) || IsNull(a[1])) return sqlite3_result_null(ctx);
    sqlite3_result_int(ctx, JetLike(ValueText(a[0]), ValueText(a[1])) ? 1 : 0);
}

// Format(value[, pattern]): the patterns with 0, # and one '.' the program
// uses for numbers; any other pattern gives the plain text of the value.
void FnFormat(sqlite3_context* ctx, int n, sqlite3_value** a) {
    if (IsNull(a[0])) return ResultText(ctx, "");
    double d = 0;
    // A value that is not a number is no error here; its text is returned unchanged.
    if (n < 2 || IsNull(a[1]) || !Number(a[0], d)) return ResultText(ctx, ValueText(a[0]));
    std::string pat = Text(a[1]);
    size_t dot = pat.find('.');
    bool plain = pat.find_first_not_of("0#.") == std::string::npos && !pat.empty();
    if (!plain) return ResultText(ctx, ValueText(a[0]));
    int decimals = dot == std::string::npos ? 0 : static_cast<int>(pat.size() - dot - 1);
    int minInt = 0;
    for (size_t i = 0; i < (dot == std::string::npos ? pat.size() : dot); ++i)
        if (pat[i] == '0') ++minInt;
    double scale = std::pow(10.0, decimals);
    // 0.125 with "0.00" becomes 12.5 and rounds to 13. The sign is dropped here and put back at
    // the end, so that the digits can be cut as plain text.
    double r = std::round(std::fabs(d) * scale);  // Format rounds half away from zero
    std::string digits = DoubleToText(r);
    // DoubleToText may write something other than bare digits, such as an exponent; that cannot be
    // split by position, so the plain text is given.
    if (digits.find_first_not_of("0123456789") != std::string::npos) return ResultText(ctx, ValueText(a[0]));
    while (static_cast<int>(digits.size()) < decimals + std::max(minInt, 0)) digits.insert(0, "0");
    // The loop above has padded the digits so that the cut cannot run short: "13" with two
    // decimals and one forced digit becomes "013", then "0" and "13", hence "0.13".
    std::string ip = digits.substr(0, digits.size() - decimals), fp = digits.substr(digits.size() - decimals);
    // Without a 0 before the point a zero whole part is not written: 0.125 with "#.00" gives
    // ".13".
    if (minInt == 0 && ip == std::string(ip.size(), '0')) ip.clear();
    // Testing r as well as d keeps a small negative that rounds to zero from being shown as
    // "-0.00".
    std::string out = (d < 0 && r != 0 ? "-" : "") + ip + (decimals ? "." + fp : "");
    ResultText(ctx, out);
}

void FnNow(sqlite3_context* ctx, int, sqlite3_value**) {
    std::time_t t = std::time(nullptr);
    std::tm lt{};
    localtime_r(&t, &lt);
    // A date is a count of days with the time as its fraction, so 06:00 adds 0.25. The offset of
    // the local zone goes in before the division, so the fraction is local time.
    double days = static_cast<double>(t + lt.tm_gmtoff) / 86400.0 + static_cast<double>(civil::kUnixEpochDateValue);
    sqlite3_result_double(ctx, days);
}

void DateParts(double days, int& y, int& m, int& d) {
    // The whole part is the day; subtracting the epoch's date value turns it into the days since
    // 1970 that CivilFromDays takes.
    const civil::Date c = civil::CivilFromDays(static_cast<int64_t>(std::floor(days)) - civil::kUnixEpochDateValue);
    y = c.year;
    m = c.month;
    d = c.day;
}

template <int Part>
void FnDatePart(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (IsNull(a[0])) return sqlite3_result_null(ctx);
    double d = 0;
    if (!Number(a[0], d)) return TypeMismatch(ctx);
    int y = 0, m = 0, day = 0;
    DateParts(d, y, m, day);
    sqlite3_result_int(ctx, Part == 0 ? y : Part == 1 ? m : day);
}

// ---- aggregates ----
struct Moments {
    int64_t n;
    double mean, m2;
};

void MomentsStep(sqlite3_context* ctx, int, sqlite3_value** a) {
    // Null rows are not counted. If a group has no other rows, no state is ever allocated.
    if (IsNull(a[0])) return;
    double x = 0;
    if (!Number(a[0], x)) return TypeMismatch(ctx);
    auto* m = static_cast<Moments*>(sqlite3_aggregate_context(ctx, sizeof(Moments)));
    if (!m) return sqlite3_result_error_nomem(ctx);
    // Welford's update keeps the spread exact for values far from zero (ECEF metres).
    ++m->n;
    double delta = x - m->mean;
    m->mean += delta / static_cast<double>(m->n);
    // Uses the distance to the old mean times that to the new one, so the mean must be updated in
    // between. For 2 and 4, delta is 2, the mean becomes 3 and m2 becomes 2 * 1 = 2.
    m->m2 += delta * (x - m->mean);
}

template <bool Sample, bool Root>
void MomentsFinal(sqlite3_context* ctx) {
    // Size 0 asks for existing state without creating any, so the pointer is null when no step
    // stored a value.
    auto* m = static_cast<Moments*>(sqlite3_aggregate_context(ctx, 0));
    int64_t n = m ? m->n : 0;
    // A sample needs two values, since it divides by n - 1; a population needs one. For 2 and 4,
    // where m2 is 2, the sample variance is 2 and the population variance 1.
    if (n < (Sample ? 2 : 1)) return sqlite3_result_null(ctx);
    double var = m->m2 / static_cast<double>(Sample ? n - 1 : n);
    sqlite3_result_double(ctx, Root ? std::sqrt(var) : var);
}

// Zeroed by SQLite like Moments. value is an owned duplicate, freed when it is replaced or in
// KeepFinal; set records that a row was seen, apart from whether the pointer is null.
struct Kept {
    sqlite3_value* value;
    bool set;
};

template <bool Last>
void KeepStep(sqlite3_context* ctx, int, sqlite3_value** a) {
    auto* k = static_cast<Kept*>(sqlite3_aggregate_context(ctx, sizeof(Kept)));
    if (!k) return sqlite3_result_error_nomem(ctx);
    if (k->set && !Last) return;
    if (k->value) sqlite3_value_free(k->value);
    // The argument belongs to SQLite and is valid only during this call, so it must be duplicated.
    // Null rows are kept like others: if the first row is Null, jet_first gives Null.
    k->value = sqlite3_value_dup(a[0]);
    k->set = true;
}

void KeepFinal(sqlite3_context* ctx) {
    auto* k = static_cast<Kept*>(sqlite3_aggregate_context(ctx, 0));
    if (!k || !k->value) return sqlite3_result_null(ctx);
    sqlite3_result_value(ctx, k->value);
    // sqlite3_result_value has copied the value by now, so the duplicate can go.
    sqlite3_value_free(k->value);
    k->value = nullptr;
}

struct Scalar {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
};

}  // namespace

std::string UpperText(std::string_view text) {
    auto v = Decode(text);
    for (auto& c : v) c = Up(c);
    return Encode(v);
}

std::string LowerText(std::string_view text) {
    auto v = Decode(text);
    for (auto& c : v) c = Low(c);
    return Encode(v);
}

// Matches the whole text against the pattern without regard to case: ? is one character, # a
// digit, [..] a list, * any run. It walks both once and, on a mismatch, returns to the last star
// only.
bool JetLike(std::string_view textIn, std::string_view patternIn) {
    const auto t = Decode(textIn);
    const auto p = Decode(patternIn);
    // One element of the pattern at p[i]: its length and whether it matches c.
    auto element = [&](size_t i, char32_t c, size_t& len) -> bool {
        char32_t pc = p[i];
        len = 1;
        if (pc == '?') return true;
        if (pc == '#') return c >= '0' && c <= '9';
        if (pc == '[') {
            size_t j = i + 1;
            bool neg = j < p.size() && p[j] == '!';
            if (neg) ++j;
            size_t start = j;
            while (j < p.size() && (p[j] != ']' || j == start)) ++j;
            if (j >= p.size()) return Up(c) == '[';  // an unclosed bracket is a plain character
            len = j - i + 1;
            bool in = false;
            for (size_t k = start; k < j; ++k) {
                // A range needs a character on both sides of the '-' inside the brackets; in
                // "[a-]" the '-' is an ordinary member.
                if (k + 2 < j && p[k + 1] == '-') {
                    char32_t lo = Up(p[k]), hi = Up(p[k + 2]), uc = Up(c);
                    // Both the folded and the raw bounds are tried. "[Z-a]" folds to Z..A, which
                    // holds nothing, but its raw bounds still match '_'.
                    if ((uc >= lo && uc <= hi) || (c >= p[k] && c <= p[k + 2])) in = true;
                    k += 2;
                } else if (Up(p[k]) == Up(c)) {
                    in = true;
                }
            }
            return in != neg;
        }
        return Up(pc) == Up(c);
    };
    size_t ti = 0, pi = 0, starP = std::string::npos, starT = 0;
    while (ti < t.size()) {
        size_t len = 1;
        if (pi < p.size() && p[pi] == '*') {
            // Remembers where the pattern goes on after the star and where the text stood. The
            // star first takes nothing; a later star replaces an earlier one, which never needs to
            // be revisited.
            starP = ++pi;
            starT = ti;
            continue;
        }
        if (pi < p.size() && element(pi, t[ti], len)) {
            pi += len;
            ++ti;
            continue;
        }
        if (starP != std::string::npos) {
            pi = starP;
            // The star takes one more character and the rest is tried again. For "abcbd" and
            // "*bd", the try at the first b fails on c, and the one at the second b succeeds.
            ti = ++starT;
            continue;
        }
        return false;
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // The text is used up, and only stars, which can match nothing, may be left in the pattern.
    return pi == p.size();
}

namespace {

// One code point of UTF-8 at s[i] (a stray byte stands for itself).
char32_t NextCodePoint(const unsigned char* s, int n, int& i) {
    const unsigned char c = s[i];
    const int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len <= 1 || i + len > n) {
        ++i;
        return c;
    }
    char32_t cp = c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) {
            ++i;
            return c;
        }
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    i += len;
    return cp;
}

// Text order without case for the letters LIKE folds; for ASCII it is the
// order of SQLite's own NOCASE, so that indexes stay in order.
int CompareNoCase(void*, int n1, const void* v1, int n2, const void* v2) {
    const auto* a = static_cast<const unsigned char*>(v1);
    const auto* b = static_cast<const unsigned char*>(v2);
    int i = 0, j = 0;
    while (i < n1 && j < n2) {
        char32_t x, y;
        // Plain ASCII on both sides skips the decoder. Low, not Up, sets the order: '_' sorts
        // before the letters because 'a' is 0x61, whereas 'A' is 0x41.
        if (a[i] < 0x80 && b[j] < 0x80) {
            x = Low(a[i++]);
            y = Low(b[j++]);
        } else {
            x = Low(NextCodePoint(a, n1, i));
            y = Low(NextCodePoint(b, n2, j));
        }
        if (x != y) return x < y ? -1 : 1;
    }
    // One text is used up. If the other has bytes left it is the greater: "ab" against "abc" gives
    // 0 - 1 = -1.
    return (i < n1) - (j < n2);
}

}  // namespace

// Must run on a connection before it uses NOCASE columns: their indexes are kept in this order,
// which differs from the built-in one for letters beyond ASCII.
void RegisterJetFunctions(sqlite3* db) {
    // NOCASE of the text columns, and of comparisons of texts, folds as LIKE does
    sqlite3_create_collation(db, "NOCASE", SQLITE_UTF8, nullptr, CompareNoCase);
    // SQLite picks an entry by name and argument count, so a function with an optional argument
    // has one entry per count, and its handler tells them apart by n.
    static const Scalar scalars[] = {
        {"jet_int", 1, FnInt},           {"jet_fix", 1, FnFix},         {"jet_sqr", 1, FnSqr},
        {"jet_sgn", 1, FnSgn},           {"jet_len", 1, FnLen},         {"jet_left", 2, FnLeft},
        {"jet_right", 2, FnRight},       {"jet_mid", 2, FnMid},         {"jet_mid", 3, FnMid},
        {"jet_instr", 2, FnInstr},       {"jet_instr", 3, FnInstr},     {"jet_ucase", 1, FnUcase},
        {"jet_lcase", 1, FnLcase},       {"jet_clng", 1, FnClng},       {"jet_cint", 1, FnCint},
        {"jet_cdbl", 1, FnCdbl},         {"jet_cstr", 1, FnCstr},       {"jet_cbool", 1, FnCbool},
        {"jet_val", 1, FnVal},           {"jet_format", 1, FnFormat},   {"jet_format", 2, FnFormat},
        {"jet_round", 1, FnRound},       {"jet_round", 2, FnRound},     {"jet_exp", 1, FnExp},
        {"jet_log", 1, FnLog},           {"jet_sin", 1, FnSin},         {"jet_cos", 1, FnCos},
        {"jet_tan", 1, FnTan},           {"jet_atn", 1, FnAtn},         {"jet_year", 1, FnDatePart<0>},
        {"jet_month", 1, FnDatePart<1>}, {"jet_day", 1, FnDatePart<2>}, {"jet_mod", 2, FnMod},
        {"jet_idiv", 2, FnIdiv},         {"jet_pow", 2, FnPow},         {"jet_concat", 2, FnConcat},
        {"jet_like", 2, FnLike},         {"jet_add", 2, FnAdd},
    };
    // The deterministic flag promises equal results for equal arguments and lets SQLite evaluate a
    // constant call just once.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    for (const Scalar& s : scalars) sqlite3_create_function(db, s.name, s.args, flags, nullptr, s.fn, nullptr, nullptr);
    // Registered without the deterministic flag, since the clock moves between calls.
    sqlite3_create_function(db, "jet_now", 0, SQLITE_UTF8, nullptr, FnNow, nullptr, nullptr);
    sqlite3_create_function(db, "jet_stdev", 1, flags, nullptr, nullptr, MomentsStep, MomentsFinal<true, true>);
    sqlite3_create_function(db, "jet_stdevp", 1, flags, nullptr, nullptr, MomentsStep, MomentsFinal<false, true>);
    sqlite3_create_function(db, "jet_var", 1, flags, nullptr, nullptr, MomentsStep, MomentsFinal<true, false>);
    sqlite3_create_function(db, "jet_varp", 1, flags, nullptr, nullptr, MomentsStep, MomentsFinal<false, false>);
    // The result depends on the order in which rows arrive, not on the values alone, so these two
    // are not marked deterministic either.
    sqlite3_create_function(db, "jet_first", 1, SQLITE_UTF8, nullptr, nullptr, KeepStep<false>, KeepFinal);
    sqlite3_create_function(db, "jet_last", 1, SQLITE_UTF8, nullptr, nullptr, KeepStep<true>, KeepFinal);
}

}  // namespace dao
