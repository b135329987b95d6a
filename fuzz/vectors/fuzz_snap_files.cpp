// The SNAP station and vector files parsed as both kinds: every split,
// pairing and number comes from the input.
#include "importexport/SnapFiles.h"

#include "core/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t seen = 0;
    try {
        for (const auto& s : qvx::ParseSnapStations(text)) seen += s.Name.size();
    } catch (const qvx::ExceptionQVX&) {
    }
    try {
        for (const auto& v : qvx::ParseSnapVectors(text)) seen += v.P.size() + v.Q.size();
    } catch (const qvx::ExceptionQVX&) {
    }
    return seen == static_cast<size_t>(-1);
}
