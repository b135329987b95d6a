// Layer style files come from users and other installations: any text must
// read as a style (bad keys as defaults), never crash, and write again.
#include "maps/Styles.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvx::TXNV_LayerProps style;
    qvx::LoadFromIniText(style, std::string(reinterpret_cast<const char*>(data), size));
    (void)qvx::SaveToIniText(style);
    return 0;
}
