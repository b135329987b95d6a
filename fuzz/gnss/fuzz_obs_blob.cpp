// Stored observation blobs come from project files that may be damaged: the
// reader accepts a blob exactly or rejects it, and what it accepts writes
// back to the same bytes.
#include "core/Exceptions.h"
#include "gnss/ObsBlob.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvx::ObsPacked packed;
    const int used = qvx::DeserializeObs(data, static_cast<int>(size > 4096 ? 4096 : size), packed);
    if (used < 0) return 0;
    qvx::ObsItemValue items[18]{};
    (void)qvx::UnpackObs(packed, items);
    const auto again = qvx::SerializeObs(packed);
    if (static_cast<int>(again.size()) != used || std::memcmp(again.data(), data, again.size()) != 0) std::abort();
    try {
        qvx::ObsItemValue out[18]{};
        (void)qvx::VariantToObs(dao::Variant(dao::Bytes(data, data + (size > 200 ? 200 : size))), out);
    } catch (const qvx::ExceptionQVX&) {
    }
    return 0;
}
