// Number and column texts the localization reports and tables share.
#pragma once

#include "core/Params.h"
#include "core/Units.h"

#include <cstddef>
#include <cstdio>
#include <string>

namespace qvx::loctext {

// The length unit the user works in (metres without parameters).
inline int UserUnit() {
    const TQVX_Params* p = ProcessParams();
    return p ? p->UnitLength : ucMeter;
}

// Fixed decimals with a point whatever the locale.
inline std::string Fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    for (char& c : s)
        if (c == ',') c = '.';
    return s;
}

// Up to three decimals, trailing zeros dropped.
inline std::string Up3(double v) {
    std::string s = Fixed(v, 3);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

// Characters of a UTF-8 text.
inline size_t Chars(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

inline std::string PadRight(std::string s, size_t width) {
    const size_t n = Chars(s);
    if (n < width) s.append(width - n, ' ');
    return s;
}

}  // namespace qvx::loctext
