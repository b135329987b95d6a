#include "core/VariantConversions.h"

#include "gnss/models/Calendar.h"
#include "core/Format.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <vector>

namespace qvx {
namespace {

std::string WithE(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c == 'D') c = 'E';
    return s;
}

bool ReadDouble(std::string_view text, double& v) { return TextToFloat(WithE(text), DecimalSeparator(), v); }

std::vector<std::string> SplitNumbers(std::string_view s, std::string_view seps) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : s) {
        if (seps.find(c) != std::string_view::npos) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    return parts;
}

bool ToInt(const std::string& s, int& v) {
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

bool EncodeDateTime(int y, int mo, int d, int h, int mi, int s, int ms, TDateTime& out) {
    if (y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > gnss::models::DaysInMonth(y, mo) || h < 0 || h > 23 || mi < 0 ||
        mi > 59 || s < 0 || s > 59 || ms < 0 || ms > 999)
        return false;
    double days = static_cast<double>(gnss::models::DaysFromCivil(y, mo, d));
    double frac = (h * 3600000.0 + mi * 60000.0 + s * 1000.0 + ms) / 86400000.0;
    // before the epoch the fraction counts forward from the (negative) day
    out = days >= 0 ? days + frac : days - frac;
    return true;
}

void DecodeDateTime(TDateTime v, int& y, int& mo, int& d, int& h, int& mi, int& s, int& ms) {
    double whole = std::trunc(v);
    double frac = std::fabs(v - whole);
    int64_t msDay = std::llround(frac * 86400000.0);
    if (msDay >= 86400000) msDay = 86399999;
    const gnss::models::CivilDate c = gnss::models::CivilFromDays(static_cast<int64_t>(whole));
    y = c.year;
    mo = c.month;
    d = c.day;
    h = static_cast<int>(msDay / 3600000);
    mi = static_cast<int>(msDay / 60000 % 60);
    s = static_cast<int>(msDay / 1000 % 60);
    ms = static_cast<int>(msDay % 1000);
}

HRESULT VarI4FromStr(std::string_view text, uint32_t lcid, uint32_t, int32_t& out) {
    if (lcid != LOCALE_USER_DEFAULT) return E_NOTIMPL;
    double v;
    if (!ReadDouble(text, v)) return E_INVALIDARG;
    double r = std::nearbyint(v);  // to nearest, halves to even
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return E_INVALIDARG;
    out = static_cast<int32_t>(r);
    return S_OK;
}

HRESULT VarR4FromStr(std::string_view text, uint32_t lcid, uint32_t, float& out) {
    if (lcid != LOCALE_USER_DEFAULT) return E_NOTIMPL;
    double v;
    if (!ReadDouble(text, v) || std::fabs(v) > 3.4028234663852886e38) return E_INVALIDARG;
    out = static_cast<float>(v);
    return S_OK;
}

HRESULT VarR8FromStr(std::string_view text, uint32_t lcid, uint32_t, double& out) {
    if (lcid != LOCALE_USER_DEFAULT) return E_NOTIMPL;
    double v;
    if (!ReadDouble(text, v) || !std::isfinite(v)) return E_INVALIDARG;
    out = v;
    return S_OK;
}

HRESULT VarDateFromStr(std::string_view text, uint32_t lcid, uint32_t, TDateTime& out) {
    if (lcid != LOCALE_USER_DEFAULT) return E_NOTIMPL;
    FormatSettings fs = CurrentFormatSettings();
    std::string s(text);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t b = 0;
    while (b < s.size() && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    s = s.substr(b);
    if (s.empty()) return E_INVALIDARG;
    // date part, then an optional time part after a blank or 'T'
    size_t cut = s.find_first_of(" T");
    std::string datePart = s.substr(0, cut);
    std::string timePart = cut == std::string::npos ? "" : s.substr(cut + 1);
    int y = 1899, mo = 12, d = 30, h = 0, mi = 0, sec = 0, ms = 0;
    bool hasDate = datePart.find(':') == std::string::npos;
    if (!hasDate) {
        timePart = s;
    } else {
        std::vector<std::string> p;
        std::string order;
        if (datePart.size() >= 10 && datePart[4] == '-') {  // ISO 8601
            p = SplitNumbers(datePart, "-");
            order = "ymd";
        } else {
            p = SplitNumbers(datePart, std::string(1, fs.dateSeparator) + "/");
            for (char c : fs.shortDateFormat)
                if ((c == 'd' || c == 'm' || c == 'y') && order.find(c) == std::string::npos) order += c;
        }
        if (p.size() != 3 || order.size() != 3) return E_INVALIDARG;
        for (int i = 0; i < 3; ++i) {
            int v;
            if (!ToInt(p[i], v)) return E_INVALIDARG;
            if (order[i] == 'd')
                d = v;
            else if (order[i] == 'm')
                mo = v;
            else {
                y = v;
                if (p[i].size() <= 2) y += y < 50 ? 2000 : 1900;
            }
        }
    }
    if (!timePart.empty()) {
        bool pm = false, am = false;
        for (std::string suffix : {"PM", "pm", "AM", "am"}) {
            if (timePart.size() > 2 && timePart.compare(timePart.size() - 2, 2, suffix) == 0) {
                (suffix[0] == 'P' || suffix[0] == 'p' ? pm : am) = true;
                timePart.resize(timePart.size() - 2);
                while (!timePart.empty() && timePart.back() == ' ') timePart.pop_back();
            }
        }
        auto t = SplitNumbers(timePart, std::string(1, fs.timeSeparator) + ":");
        if (t.size() < 2 || t.size() > 3 || !ToInt(t[0], h) || !ToInt(t[1], mi)) return E_INVALIDARG;
        if (t.size() == 3) {
            std::string secText = t[2];
            size_t dot = secText.find_first_of(".,");
            if (dot != std::string::npos) {
                std::string frac = secText.substr(dot + 1);
                secText.resize(dot);
                frac.resize(3, '0');
                if (!ToInt(frac, ms)) return E_INVALIDARG;
            }
            if (!ToInt(secText, sec)) return E_INVALIDARG;
        }
        if (pm || am) {
            if (h < 1 || h > 12) return E_INVALIDARG;
            h = h % 12 + (pm ? 12 : 0);
        }
    }
    return EncodeDateTime(y, mo, d, h, mi, sec, ms, out) ? S_OK : E_INVALIDARG;
}

HRESULT VarCyFromStr(std::string_view text, uint32_t lcid, uint32_t, Currency& out) {
    if (lcid != LOCALE_USER_DEFAULT) return E_NOTIMPL;
    // Exact decimal reading: the value in ten-thousandths, rounded half to even.
    std::string s = WithE(text);
    char sep = DecimalSeparator();
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    __int128 mant = 0;
    int scale = 0, digits = 0;
    bool dot = false, any = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            any = true;
            if (digits < 30) {
                mant = mant * 10 + (c - '0');
                if (mant != 0) ++digits;
                if (dot) ++scale;
            } else if (!dot) {
                --scale;  // beyond 30 digits only the magnitude counts
            }
        } else if (c == sep && !dot) {
            dot = true;
        } else {
            break;
        }
    }
    if (!any) return E_INVALIDARG;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        int e = 0;
        bool eneg = false;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) eneg = s[i++] == '-';
        size_t start = i;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
            if (e < 1000) e = e * 10 + (s[i] - '0');
        if (i == start) return E_INVALIDARG;
        scale += eneg ? e : -e;
    }
    while (i < s.size() && s[i] == ' ') ++i;
    if (i != s.size()) return E_INVALIDARG;
    // value = mant * 10^-scale; want mant * 10^(4-scale)
    int shift = 4 - scale;
    const __int128 limit = static_cast<__int128>(INT64_MAX);
    if (shift >= 0) {
        for (int k = 0; k < shift; ++k) {
            mant *= 10;
            if (mant > limit + 1) return E_INVALIDARG;
        }
    } else {
        __int128 rem = 0, div = 1;
        for (int k = 0; k < -shift && k < 40; ++k) div *= 10;
        if (-shift >= 40) {
            mant = 0;
        } else {
            rem = mant % div;
            mant /= div;
            __int128 twice = rem * 2;
            if (twice > div || (twice == div && (mant & 1))) ++mant;
        }
    }
    if (neg ? mant > limit + 1 : mant > limit) return E_INVALIDARG;
    out = neg ? static_cast<int64_t>(-mant) : static_cast<int64_t>(mant);
    return S_OK;
}

HRESULT VarBoolFromStr(std::string_view text, uint32_t lcid, uint32_t flags, int16_t& out) {
    if (lcid != LOCALE_USER_DEFAULT) return E_NOTIMPL;
    std::string s;
    for (char c : text)
        if (c != ' ') s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s == "true") {
        out = -1;
        return S_OK;
    }
    if (s == "false") {
        out = 0;
        return S_OK;
    }
    double v;
    if (!ReadDouble(text, v)) return E_INVALIDARG;
    out = v != 0 ? -1 : 0;
    return S_OK;
}

HRESULT VarBstrFromCy(Currency value, uint32_t lcid, uint32_t, std::string& out) {
    if (lcid != LOCALE_USER_DEFAULT) return E_NOTIMPL;
    uint64_t mag = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string s = value < 0 ? "-" : "";
    s += std::to_string(mag / 10000);
    std::string frac = std::to_string(mag % 10000);
    frac.insert(0, 4 - frac.size(), '0');
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    if (!frac.empty()) {
        s += DecimalSeparator();
        s += frac;
    }
    out = s;
    return S_OK;
}

}  // namespace qvx
