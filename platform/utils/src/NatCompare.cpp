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

}  // namespace Util
