// The DBGridProps blob of the column settings: whatever the bytes, the
// reader either refuses them or gives entries that write back to a blob
// it reads the same way.
#include "shell/FieldsVisibilityManager.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto list = qvx::ReadGridProps(std::span(data, size));
    if (!list) return 0;
    auto again = qvx::ReadGridProps(qvx::WriteGridProps(*list));
    if (!again || *again != *list) std::abort();
    return 0;
}
