// The central directory of an archive from outside, read before it is unpacked.
#include "processing/ZipDirectory.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<qvx::RZipEntry> entries;
    if (qvx::ReadZipDirectory(std::span<const uint8_t>(data, size), entries))
        for (const auto& e : entries) (void)qvx::ZipEntryLeavesFolder(e.Name);
    return 0;
}
