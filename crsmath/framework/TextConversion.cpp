#include "TextConversion.h"

#include "utils/Text.h"

namespace SpacialReferencing {

std::optional<std::string> utf16ToUtf8(std::u16string_view text) {
    std::string out;
    if (!text::Utf16ToUtf8Strict(text, out)) return std::nullopt;
    return out;
}

std::optional<std::u16string> utf8ToUtf16(std::string_view text) {
    std::u16string out;
    if (!text::Utf8ToUtf16Strict(text, out)) return std::nullopt;
    return out;
}

}  // namespace SpacialReferencing
