// Arbitrary bytes through the request guard's markup scan, whole and in
// pieces of a size the first byte chooses: the scan keeps its state across
// buffers, so both must end alike (the same result, at the same byte).
#include "../../platform/soapcore/src/RequestGuard.h"

#include <cstdint>
#include <cstdlib>

using corvane::settings::detail::MarkupScan;

namespace {
struct Outcome {
    MarkupScan::Result result = MarkupScan::Result::More;
    std::size_t at = 0;
};

Outcome Scan(const char* data, std::size_t size, std::size_t piece, const corvane::settings::Limits& limits) {
    MarkupScan scan;
    Outcome out;
    for (std::size_t done = 0; done < size;) {
        const std::size_t n = std::min(piece, size - done);
        std::size_t used = 0;
        out.result = scan.Feed(data + done, n, limits, used);
        if (out.result == MarkupScan::Result::EnvelopeEnd) {
            out.at = done + used;
            return out;
        }
        if (out.result != MarkupScan::Result::More) return out;
        done += n;
    }
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    corvane::settings::Limits limits;
    limits.maxAttributesPerElement = 4;
    limits.maxNamespaceDeclarations = 3;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const std::size_t n = size - 1;
    const Outcome whole = Scan(text, n, n ? n : 1, limits);
    const Outcome pieces = Scan(text, n, 1 + data[0] % 7, limits);
    if (whole.result != pieces.result || whole.at != pieces.at) std::abort();
    return 0;
}
