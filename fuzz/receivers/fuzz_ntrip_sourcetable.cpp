// A caster's source table is outside input: any text gives records or the
// conversion error, never a read past a line.
#include "receivers/SourceTable.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qvx;
    try {
        ParseSourceTable(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const EConvertError&) {
    }
    return 0;
}
