// Text conversions of the utility stand-in read texts from files and
// devices: GUID texts, numbers and UTF-8/UTF-16 of any bytes.
#include "utils/WindowsGuid.h"
#include "utils/ValueConversion.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto g = Util::GuidFromString(text)) {
        if (Util::GuidFromString(Util::GuidToString(*g)) != g) __builtin_trap();
    }
    std::u16string wide = Util::Utf8ToUtf16(text);
    (void)Util::ConvertValueType(wide);
    std::string back = Util::Utf16ToUtf8(wide);
    if (Util::Utf8ToUtf16(back) != wide) __builtin_trap();  // well-formed after one pass
    return 0;
}
