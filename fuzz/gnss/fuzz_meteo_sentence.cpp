// Weather sentences come from receiver logs: any text parses, is ignored or
// raises the conversion error; never a crash.
#include "core/Format.h"
#include "gnss/Meteo.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    qvx::MeteoSentence s;
    try {
        (void)qvx::ParseMeteoSentence(text, s);
    } catch (const qvx::EConvertError&) {
    }
    return 0;
}
