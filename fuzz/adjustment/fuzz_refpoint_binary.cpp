// A binary reference-point file read record by record, without a store:
// every length and count comes from the input.
#include "adjustment/ReferencePointFiles.h"

#include "core/Exceptions.h"
#include "processing/ProcessObjects.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    size_t seen = 0;
    try {
        qvx::ParseReferencePointBinary(bytes, "fuzz.qvx", nullptr,
                                       [&](qvx::TQVX_Fiducial& p) { seen += p.Name.size() + p.GroupName.size(); });
    } catch (const qvx::ExceptionQVX&) {
    }
    return seen == static_cast<size_t>(-1);
}
