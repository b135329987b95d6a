/*
 * Wraps the library's text conversions for C callers: malformed text, lack of memory and
 * exceptions all come back as null, since no exception may cross the C boundary, and results come
 * from malloc because unicodeFree hands them to free.
 */
#include "grids/TextExports.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "TextConversion.h"

namespace {

template <class Char>
Char* heapCopy(const std::basic_string<Char>& text) {
    auto* copy = static_cast<Char*>(std::malloc((text.size() + 1) * sizeof(Char)));
    if (copy == nullptr) return nullptr;
    // The extra element is the terminator, which c_str() guarantees.
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(Char));
    return copy;
}

}  // namespace

extern "C" char16_t* utf8ToUnicode(const char* text) {
    if (text == nullptr) return nullptr;
    try {
        const auto wide = SpacialReferencing::utf8ToUtf16(text);
        return wide ? heapCopy(*wide) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

extern "C" char* unicodeToUtf8(const char16_t* text) {
    if (text == nullptr) return nullptr;
    try {
        const auto narrow = SpacialReferencing::utf16ToUtf8(text);
        return narrow ? heapCopy(*narrow) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

extern "C" void unicodeFree(void* text) { std::free(text); }
