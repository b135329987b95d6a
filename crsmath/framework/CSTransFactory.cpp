/*
 * Passes a list text to readTransformList, a UTF-16 one by way of UTF-8, and gives up ownership
 * with release, so the caller holds a bare pointer and ends it with destroy.
 */
#include "CSTransFactory.h"

#include <string_view>

#include "TextConversion.h"
#include "TransformListReader.h"

namespace SpacialReferencing {

CSTransBase* CSTransFactory::createUtf8(const char* text) noexcept {
    if (!text) return nullptr;
    return readTransformList(text).release();
}

CSTransBase* CSTransFactory::create(const char16_t* text) noexcept {
    if (!text) return nullptr;
    try {
        const auto utf8 = utf16ToUtf8(text);
        return utf8 ? readTransformList(*utf8).release() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

void CSTransFactory::destroy(CSTransBase* object) noexcept { delete object; }

}  // namespace SpacialReferencing
