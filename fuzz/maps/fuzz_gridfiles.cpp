// The grid-file names of a display coordinate system's TRANSFORM_LIST text,
// which the coverage layer reads from projects and parameter databases.
#include "maps/SpecialLayer.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const std::string& name : qvx::GridFileNames(text))
        if (name.size() > text.size()) __builtin_trap();
    return 0;
}
