// Point lists, localization lists and FTP listings are outside text: each
// line parser must take any bytes, and accept only what it can stand behind.
#include "InputLines.h"
#include "utils/Text.h"

#include "microutil/Utf8.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string line = text::Utf8ToUtf16(bytes);
    fieldlink::TKMLPoint point;
    if (fieldlink::ParsePointListLine(line, point) && (point.name.empty() || std::isnan(point.lat) || std::isnan(point.lon)))
        std::abort();
    fieldlink::LocalizationPair pair;
    if (fieldlink::ParseLocalizationLine(line, pair) && pair.name.empty()) std::abort();
    fieldlink::FtpListEntry entry;
    if (fieldlink::ParseListLine(bytes, 1798761600, entry) && entry.name.empty()) std::abort();
    return 0;
}
