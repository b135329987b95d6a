#include "microutil/Utf8.h"

#include "utils/Text.h"

namespace microutil {

std::u16string FromUtf8(std::string_view text) { return text::Utf8ToUtf16(text); }

std::string ToUtf8(std::u16string_view text) { return text::Utf16ToUtf8(text); }

std::u16string FromLatin1(std::string_view text) {
    std::u16string r(text.size(), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) r[i] = static_cast<unsigned char>(text[i]);
    return r;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t n = maxBytes;
    // Step back over continuation bytes so that no character is split.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

}  // namespace microutil
