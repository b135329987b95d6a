#include "dxf/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace dxf {

std::string DxfCodePageName(const std::string& codePage) {
    std::string up;
    for (char c : codePage) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const std::pair<const char*, const char*> kNamed[] = {
        {"SHIFT_JIS", "ANSI_932"}, {"SJIS", "ANSI_932"}, {"GBK", "ANSI_936"}, {"GB2312", "ANSI_936"},
        {"EUC-KR", "ANSI_949"},    {"BIG5", "ANSI_950"}, {"TIS-620", "ANSI_874"}};
    for (const auto& [name, dxf] : kNamed)
        if (up == name) return dxf;
    for (const char* prefix : {"WINDOWS-", "CP", "MS-ANSI", "ANSI_"}) {
        const std::string pre = prefix;
        if (up.rfind(pre, 0) != 0) continue;
        const std::string digits = up.substr(pre.size());
        if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) {
            static const char* const kKnown[] = {"874", "932", "936", "949", "950", "1250", "1251", "1252",
                                                 "1253", "1254", "1255", "1256", "1257", "1258"};
            for (const char* k : kKnown)
                if (digits == k) return "ANSI_" + digits;
        }
    }
    return "ANSI_1252";
}

namespace {

// The code point at i (advanced past it); 0xFFFFFFFF for a byte that starts
// no valid sequence (advanced by one).
uint32_t NextCodePoint(std::string_view s, size_t& i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
        ++i;
        return 0xFFFFFFFF;
    }
    uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) >> 6) != 2) {
            ++i;
            return 0xFFFFFFFF;
        }
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    i += n;
    return cp;
}

class Iconv {
public:
    explicit Iconv(const std::string& codePage) : cd_(iconv_open(codePage.c_str(), "UTF-8")) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::invalid_argument("Unknown code page " + codePage);
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    // One character's UTF-8 bytes into the code page; false when it lacks it.
    bool Convert(std::string_view utf8, std::string& out) {
        char in[8], res[16];
        std::copy(utf8.begin(), utf8.end(), in);
        char* ip = in;
        char* op = res;
        size_t il = utf8.size(), ol = sizeof res;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return false;
        out.append(res, static_cast<size_t>(op - res));
        return true;
    }

private:
    iconv_t cd_;
};

}  // namespace

std::string EncodeDxfText(std::string_view utf8, const std::string& codePage) {
    size_t i = 0;
    while (i < utf8.size() && static_cast<unsigned char>(utf8[i]) < 0x80) ++i;
    if (i == utf8.size()) return std::string(utf8);
    Iconv cv(codePage);
    std::string out(utf8.substr(0, i));
    while (i < utf8.size()) {
        const size_t from = i;
        const uint32_t cp = NextCodePoint(utf8, i);
        if (cp == 0xFFFFFFFF) {
            out += '?';
        } else if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (!cv.Convert(utf8.substr(from, i - from), out)) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\U+%04X", cp > 0xFFFF ? 0xFFFDu : cp);
            out += buf;
        }
    }
    return out;
}

bool DxfCodePageHolds(std::string_view utf8, const std::string& codePage) {
    size_t i = 0;
    while (i < utf8.size() && static_cast<unsigned char>(utf8[i]) < 0x80) ++i;
    if (i == utf8.size()) return true;
    Iconv cv(codePage);
    std::string sink;
    while (i < utf8.size()) {
        const size_t from = i;
        const uint32_t cp = NextCodePoint(utf8, i);
        if (cp == 0xFFFFFFFF) return false;
        if (cp >= 0x80 && !cv.Convert(utf8.substr(from, i - from), sink)) return false;
    }
    return true;
}

std::string DxfCodePageFor(const std::vector<std::string>& texts, const std::string& preferred) {
    const auto holdsAll = [&](const std::string& page) {
        try {
            for (const std::string& t : texts)
                if (!DxfCodePageHolds(t, page)) return false;
            return true;
        } catch (const std::invalid_argument&) {
            return false;
        }
    };
    if (holdsAll(preferred)) return preferred;
    static const char* const kPages[] = {"windows-1252", "windows-1250", "windows-1257", "windows-1251",
                                         "windows-1253", "windows-1254", "windows-1255", "windows-1256",
                                         "CP874",        "CP932",        "CP936",        "CP949",
                                         "CP950"};
    for (const char* page : kPages)
        if (holdsAll(page)) return page;
    return preferred;
}

std::string Utf8OrLatin1(const std::string& s) {
    size_t i = 0;
    bool valid = true;
    while (valid && i < s.size()) valid = NextCodePoint(s, i) != 0xFFFFFFFF;
    if (valid) return s;
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80) out += static_cast<char>(c);
        else out += static_cast<char>(0xC0 | (c >> 6)), out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

}  // namespace dxf
