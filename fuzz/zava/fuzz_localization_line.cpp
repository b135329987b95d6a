// Lines of a localization point file, as the desktop's local import reads them.
#include "LocalImports.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zava::LocalizationLine line;
    zava::ParseLocalizationLine(std::string_view(reinterpret_cast<const char*>(data), size), line);
    return 0;
}
