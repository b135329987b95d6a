/*
 * Keeps a line's style and width in one fixed-size text, the style, a semicolon and the width, and
 * takes them apart again on each read. With style "Dash" and width 3 the text is "Dash;3".
 */
#include "records/MapStyle.h"

#include <cstdio>
#include <cstdlib>

namespace q7kdatabase {

void MapStyle::CopyText(Buffer& to, const char16_t* from) {
    // The zero fill removes the old text and ends the new one, which is cut to kTextUnits - 1
    // units.
    to.fill(0);
    if (!from) return;
    for (size_t i = 0; i + 1 < kTextUnits && from[i]; ++i) to[i] = from[i];
}

void MapStyle::SetLine(const char16_t* style, int width) {
    CopyText(Line, style);
    if (!style) return;
    size_t end = 0;
    while (end < kTextUnits && style[end]) ++end;
    // A style of 30 units or more is stored without a width.
    if (end >= 30) return;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%i", width);
    size_t at = end;
    Line[at++] = u';';
    for (const char* d = digits; *d && at + 1 < kTextUnits; ++d) Line[at++] = static_cast<char16_t>(*d);
    Line[at] = 0;
}

const char16_t* MapStyle::GetLineStyle() const {
    // The result lives in this buffer, so the next call on the same object overwrites it.
    LineStyle.fill(0);
    for (size_t i = 0; i < kTextUnits; ++i) {
        if (Line[i] == u';' || Line[i] == 0) return LineStyle.data();
        LineStyle[i] = Line[i];
    }
    return nullptr;
}

int MapStyle::GetLineWidth() const {
    for (size_t i = 0; i < kTextUnits && Line[i]; ++i) {
        if (Line[i] != u';') continue;
        char digits[kTextUnits + 1] = {};
        size_t n = 0;
        for (size_t j = i + 1; j < kTextUnits && Line[j] && Line[j] < 128; ++j) digits[n++] = static_cast<char>(Line[j]);
        int value = 0;
        return std::sscanf(digits, "%i", &value) == 1 ? value : 0;
    }
    return 0;
}

}  // namespace q7kdatabase
