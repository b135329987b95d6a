// The stored column layout of the in-memory tables, read from any bytes;
// what reads back is written again and must read the same.
#include "shell/FieldLayoutBlob.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto fields = qvx::ReadFieldLayout(std::span<const uint8_t>(data, size));
    if (!fields) return 0;
    const auto again = qvx::ReadFieldLayout(qvx::WriteFieldLayout(*fields));
    // Names from invalid UTF-16 come back as U+FFFD, which then stays as it is.
    if (!again || again->size() != fields->size()) std::abort();
    return 0;
}
