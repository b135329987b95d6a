#include "utils/NatCompare.h"

namespace Util {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Simple case folding of the Latin, Greek and Cyrillic letters that map one to one.
char16_t Fold(char16_t c) {
    if (c >= u'A' && c <= u'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

}  // namespace

int wcsnatcmpi(const char16_t* a, const char16_t* b) {
    if (!a) a = u"";
    if (!b) b = u"";
    // The texts are read as sequences of tokens, each a single folded
    // character or a whole run of digits; tokens have a total order (a run
    // ranks as its first digit would against a character), so the
    // lexicographic order of the sequences is a strict weak order.
    while (*a && *b) {
        if (IsDigit(*a) && IsDigit(*b)) {
            while (*a == u'0' && IsDigit(a[1])) ++a;
            while (*b == u'0' && IsDigit(b[1])) ++b;
            const char16_t* ea = a;
            const char16_t* eb = b;
            while (IsDigit(*ea)) ++ea;
            while (IsDigit(*eb)) ++eb;
            if (ea - a != eb - b) return ea - a < eb - b ? -1 : 1;
            for (; a != ea; ++a, ++b)
                if (*a != *b) return *a < *b ? -1 : 1;
            continue;
        }
        const char16_t ca = IsDigit(*a) ? u'0' : Fold(*a);
        const char16_t cb = IsDigit(*b) ? u'0' : Fold(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++a;
        ++b;
    }
    if (*a) return 1;
    if (*b) return -1;
    return 0;
}

void AppendNatSortKey(const char16_t* s, std::u16string& key) {
    if (!s) return;
    // A character token is its folded code, never '0' (digits come only in
    // runs); a run is '0', its length without leading zeros (one unit, or
    // 0xFFFF and two units past that) and its digits: so the first unit that
    // differs between two keys lies in the first token that differs, and
    // orders it as the comparison does; a text that is a prefix of another
    // in tokens has a key that is a prefix of the other's.
    while (*s) {
        if (!IsDigit(*s)) {
            key += Fold(*s++);
            continue;
        }
        while (*s == u'0' && IsDigit(s[1])) ++s;
        const char16_t* e = s;
        while (IsDigit(*e)) ++e;
        const size_t n = static_cast<size_t>(e - s);
        key += u'0';
        if (n < 0xFFFF) {
            key += static_cast<char16_t>(n);
        } else {
            key += char16_t{0xFFFF};
            key += static_cast<char16_t>(n >> 16);
            key += static_cast<char16_t>(n & 0xFFFF);
        }
        key.append(s, e);
        s = e;
    }
}

}  // namespace Util
