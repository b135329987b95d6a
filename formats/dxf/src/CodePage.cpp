/*
 * Translates code page names in both directions, converts texts with iconv, and picks the page for
 * a drawing. Encoding goes character by character, so that one the page lacks can be replaced
 * without losing its neighbours. DxfPageEncoder needs two passes over the same lines: See collects
 * names and texts, Choose fixes the page and the replacement names, and Encode then writes each
 * line. Both passes rely on Step to tell group code lines from value lines, so lines must come
 * strictly in turn, starting with a code.
 */
#include "dxf/CodePage.h"

#include "utils/Transliteration.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace dxf {

// Compares in upper case, first with whole names, then as a prefix followed by digits alone:
// "cp1250" leaves "1250", a known number, and gives "ANSI_1250". A number outside the list falls
// through to the default.
std::string DxfCodePageName(const std::string& codePage) {
    std::string up;
    for (char c : codePage) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const std::pair<const char*, const char*> kNamed[] = {
        {"SHIFT_JIS", "ANSI_932"}, {"SJIS", "ANSI_932"}, {"GBK", "ANSI_936"},    {"GB2312", "ANSI_936"},
        {"EUC-KR", "ANSI_949"},    {"BIG5", "ANSI_950"}, {"TIS-620", "ANSI_874"}};
    for (const auto& [name, dxf] : kNamed)
        if (up == name) return dxf;
    for (const char* prefix : {"WINDOWS-", "CP", "MS-ANSI", "ANSI_"}) {
        const std::string pre = prefix;
        if (up.rfind(pre, 0) != 0) continue;
        const std::string digits = up.substr(pre.size());
        if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) {
            static const char* const kKnown[] = {"874",  "932",  "936",  "949",  "950",  "1250", "1251",
                                                 "1252", "1253", "1254", "1255", "1256", "1257", "1258"};
            for (const char* k : kKnown)
                if (digits == k) return "ANSI_" + digits;
        }
    }
    return "ANSI_1252";
}

std::string IconvCodePage(const std::string& dwg) {
    std::string up;
    for (char c : dwg) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (up.rfind("ANSI_", 0) == 0) {
        const std::string digits = up.substr(5);
        for (const char* k : {"874", "932", "936", "949", "950"})
            if (digits == k) return "CP" + digits;
        for (const char* k : {"1250", "1251", "1252", "1253", "1254", "1255", "1256", "1257", "1258"})
            if (digits == k) return "windows-" + digits;
    }
    return "windows-1252";
}

std::string DecodeDxfText(std::string_view bytes, const std::string& codePage) {
    const iconv_t cd = iconv_open("UTF-8", codePage.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::invalid_argument("Unknown code page " + codePage);
    std::string out;
    std::string in(bytes);
    char* ip = in.data();
    size_t il = in.size();
    char buf[256];
    while (il > 0) {
        char* op = buf;
        size_t ol = sizeof buf;
        const size_t r = iconv(cd, &ip, &il, &op, &ol);
        out.append(buf, static_cast<size_t>(op - buf));
        // E2BIG only means that buf is full: iconv has moved ip and il on, and the next round
        // continues from there. Other errors, including a sequence cut off at the end, drop one
        // byte, so the loop always advances.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // a byte of no character: U+FFFD, and on
            out += "\xEF\xBF\xBD";
            ++ip, --il;
            // Puts the converter back into its initial state before it goes on after the bad byte.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

namespace {

// The code point at i (advanced past it); 0xFFFFFFFF for a byte that starts
// no valid sequence (advanced by one).
uint32_t NextCodePoint(std::string_view s, size_t& i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    // The lead byte's high bits give the length: 0xD0 >> 5 is 6, so two bytes. 0 marks a
    // continuation byte or an impossible lead.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
        ++i;
        return 0xFFFFFFFF;
    }
    uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < n; ++k) {
        // Only the lead byte is skipped when a continuation byte is missing, so D0 41 yields one
        // invalid byte and then 'A'.
        if ((b(i + k) >> 6) != 2) {
            ++i;
            return 0xFFFFFFFF;
        }
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    i += n;
    return cp;
}

// Owns one iconv descriptor for many conversions; it is not copyable, since two owners would close
// the same descriptor twice.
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
        // Callers pass one sequence found by NextCodePoint, at most four bytes, which is why the
        // copy needs no length check.
        char in[8], res[16];
        std::copy(utf8.begin(), utf8.end(), in);
        char* ip = in;
        char* op = res;
        size_t il = utf8.size(), ol = sizeof res;
        // Each character starts from the initial state, whatever a failed conversion before it
        // left behind.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return false;
        out.append(res, static_cast<size_t>(op - res));
        return true;
    }

private:
    iconv_t cd_;
};

}  // namespace

// Pure ASCII text returns before iconv is opened, so an unknown code page throws only when the
// text has a byte of 0x80 or above.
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
            // The escape has four hex digits: U+041C becomes \U+041C, while a character above
            // U+FFFF, such as U+1F600, is written as \U+FFFD.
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
        // Invalid UTF-8 counts as not held by any page, so a name with such bytes is replaced in
        // DxfPageEncoder::Choose.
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
            // A page that iconv does not know is passed over like one that lacks a letter.
            return false;
        }
    };
    if (holdsAll(preferred)) return preferred;
    // The order decides between pages that all fit: Russian text is also held by CP932, but
    // windows-1251 comes first.
    static const char* const kPages[] = {"windows-1252", "windows-1250", "windows-1257", "windows-1251", "windows-1253",
                                         "windows-1254", "windows-1255", "windows-1256", "CP874",        "CP932",
                                         "CP936",        "CP949",        "CP950"};
    for (const char* page : kPages)
        if (holdsAll(page)) return page;
    // none holds them all: the one that holds the most of their letters
    const auto held = [&](const std::string& page) {
        // Counts occurrences, not distinct letters; ASCII and invalid bytes add nothing.
        size_t n = 0;
        try {
            Iconv cv(page);
            std::string sink;
            for (const std::string& t : texts)
                for (size_t i = 0; i < t.size();) {
                    const size_t from = i;
                    const uint32_t cp = NextCodePoint(t, i);
                    if (cp != 0xFFFFFFFF && cp >= 0x80 && cv.Convert(std::string_view(t).substr(from, i - from), sink)) ++n;
                }
        } catch (const std::invalid_argument&) {
        }
        return n;
    };
    std::string best = preferred;
    size_t most = held(preferred);
    for (const char* page : kPages)
        if (const size_t n = held(page); n > most) most = n, best = page;
    return best;
}

namespace {

bool NonAscii(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Serves as a key for comparing names without case; the names written keep their own case.
std::string Folded(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

bool DxfPageEncoder::NameGroup() const { return group_ == 2 || group_ == 3 || group_ == 6 || group_ == 7 || group_ == 8; }

// On entry value_ tells whether this line is a value; on return it is flipped, so true means a
// group code was just read. A code that is no whole number sets group_ to -1, which matches no
// name group.
void DxfPageEncoder::Step(std::string_view line) {
    if (!value_) {
        std::string_view t = line;
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
        while (!t.empty() && (t.back() == ' ' || t.back() == '\r')) t.remove_suffix(1);
        int g = -1;
        const auto r = std::from_chars(t.data(), t.data() + t.size(), g);
        group_ = r.ec == std::errc() && r.ptr == t.data() + t.size() ? g : -1;
    }
    value_ = !value_;
}

void DxfPageEncoder::See(std::string_view line) {
    Step(line);
    if (value_) return;  // a group code line
    const std::string v(line);
    // ASCII names are kept too, because a replacement name must not meet one of them.
    if (NameGroup()) names_.insert(v);
    // Each distinct text is stored once, so repeats do not weigh in the choice of page.
    if (NonAscii(v) && seenTexts_.insert(v).second) texts_.push_back(v);
}

void DxfPageEncoder::Choose() {
    page_ = DxfCodePageFor(texts_, preferred_);
    renamed_.clear();
    std::set<std::string> taken;
    // Names that stay as they are must all be taken before any replacement is made, or a new name
    // could equal one met later.
    for (const std::string& n : names_)
        if (DxfCodePageHolds(n, page_)) taken.insert(Folded(n));
    for (const std::string& n : names_) {
        if (DxfCodePageHolds(n, page_)) continue;
        // romanised whole: a name of one script reads as one word
        std::string readable = text::AsciiTransliteration(n);
        if (readable.empty()) readable = "_";
        std::string unique = readable;
        // If the page lacks Cyrillic and the drawing also has "MOSKVA", then 'Москва' gives
        // "Moskva", whose folded form is taken, and becomes "Moskva_2".
        for (int k = 2; taken.count(Folded(unique)); ++k) unique = readable + "_" + std::to_string(k);
        taken.insert(Folded(unique));
        renamed_[n] = unique;
    }
    // Encode reads the lines again from the start, so the first one must count as a group code.
    value_ = false;
    group_ = -1;
}

// Needs Choose to have run, which sets page_ and renamed_. After Step a false value_ means this
// line was a value. The lookup is exact, so the line must have the same bytes as in See.
std::string DxfPageEncoder::Encode(std::string_view line) {
    Step(line);
    if (!value_ && NameGroup())
        if (const auto it = renamed_.find(std::string(line)); it != renamed_.end()) return EncodeDxfText(it->second, page_);
    return EncodeDxfText(line, page_);
}

std::vector<std::pair<std::string, std::string>> DxfPageEncoder::Renamed() const { return {renamed_.begin(), renamed_.end()}; }

// A single invalid sequence makes the whole string count as Latin-1, where each byte is its own
// code point: E9 becomes C3 A9.
std::string Utf8OrLatin1(const std::string& s) {
    size_t i = 0;
    bool valid = true;
    while (valid && i < s.size()) valid = NextCodePoint(s, i) != 0xFFFFFFFF;
    if (valid) return s;
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80)
            out += static_cast<char>(c);
        else
            out += static_cast<char>(0xC0 | (c >> 6)), out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

}  // namespace dxf
