// Format texts come from the UI text table, which users can edit; any text
// must format or raise the conversion error, never crash.
#include "core/Format.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string format(reinterpret_cast<const char*>(data), size);
    try {
        (void)qvx::WideFormatDot(format, 42, -1.5, "text", 7u, 3);
    } catch (const qvx::EConvertError&) {
    }
    return 0;
}
