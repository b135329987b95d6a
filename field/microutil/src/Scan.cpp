#include "Scan.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace microutil::detail {
namespace {

std::size_t SkipSpace(std::string_view t, std::size_t i = 0) {
    while (i < t.size() && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r'))) ++i;
    return i;
}

}  // namespace

std::optional<long long> ScanSigned(std::string_view text, std::size_t* used) {
    std::size_t i = SkipSpace(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t digits = i;
    unsigned long long v = 0;
    bool overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (v > (~0ull - 9) / 10) overflow = true;
        v = v * 10 + unsigned(text[i] - '0');
    }
    if (i == digits) return std::nullopt;
    if (used) *used = i;
    // Out-of-range numbers saturate, as strtol does.
    if (overflow || v > 9223372036854775807ull) return negative ? INT64_MIN : INT64_MAX;
    return negative ? -static_cast<long long>(v) : static_cast<long long>(v);
}

std::optional<unsigned long long> ScanUnsigned(std::string_view text) {
    std::size_t i = SkipSpace(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t digits = i;
    unsigned long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10 + unsigned(text[i] - '0');
    if (i == digits) return std::nullopt;
    return negative ? 0ull - v : v;
}

static bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::optional<unsigned long long> ScanHex(std::string_view text) {
    std::size_t i = SkipSpace(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && IsHexDigit(text[i + 2])) i += 2;
    const std::size_t digits = i;
    unsigned long long v = 0;
    for (; i < text.size() && IsHexDigit(text[i]); ++i) {
        const char c = text[i];
        const int d = c <= '9' ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
        v = v * 16 + unsigned(d);
    }
    if (i == digits) return std::nullopt;
    return negative ? 0ull - v : v;
}

std::optional<double> ScanDouble(std::string_view text, std::size_t* used) {
    std::size_t i = SkipSpace(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) return std::nullopt;
    double v = 0;
    auto r = std::from_chars(text.data() + i, text.data() + text.size(), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond the range of a double: scanf gives infinity, or zero for a tiny number.
        const std::string_view number = text.substr(i, static_cast<std::size_t>(r.ptr - (text.data() + i)));
        const std::size_t e = number.find_first_of("eE");
        v = (e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-') ? 0.0 : HUGE_VAL;
    } else if (r.ec != std::errc()) {
        return std::nullopt;
    }
    if (used) *used = static_cast<std::size_t>(r.ptr - text.data());
    return negative ? -v : v;
}

std::string FormatFixed(double value, int decimals) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return {};
    return std::string(buf, r.ptr);
}

std::string FormatInt(long long value) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string FormatUnsigned(unsigned long long value) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string FormatHexUpper(unsigned long long value) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value, 16);
    std::string s(buf, r.ptr);
    for (char& c : s)
        if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
    return s;
}

}  // namespace microutil::detail
