/*
 * Writes a GUID as upper-case hex in braces and reads it back, with or without the braces and in
 * either letter case.
 */
#include "utils/WindowsGuid.h"

#include <charconv>
#include <cstdio>

namespace Util {

std::string GuidToString(const GUID& g) {
    // The text takes 38 characters and the closing null, so 40 bytes hold it.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3, g.Data4[0],
                  g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

std::optional<GUID> GuidFromString(std::string_view t) {
    if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
    if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-') return std::nullopt;
    // Reads exactly len hex digits: from_chars stops at the first other character, so "12G4" ends
    // early and the pointer check refuses it.
    auto hex = [&](size_t pos, size_t len, auto& out) {
        uint64_t v = 0;
        auto r = std::from_chars(t.data() + pos, t.data() + pos + len, v, 16);
        if (r.ec != std::errc() || r.ptr != t.data() + pos + len) return false;
        out = static_cast<std::remove_reference_t<decltype(out)>>(v);
        return true;
    };
    GUID g;
    bool ok = hex(0, 8, g.Data1) && hex(9, 4, g.Data2) && hex(14, 4, g.Data3) && hex(19, 2, g.Data4[0]) && hex(21, 2, g.Data4[1]);
    // The last six bytes stand at 24, 26 and so on up to 34.
    for (int i = 0; ok && i < 6; ++i) ok = hex(24 + 2 * i, 2, g.Data4[2 + i]);
    if (!ok) return std::nullopt;
    return g;
}

}  // namespace Util
