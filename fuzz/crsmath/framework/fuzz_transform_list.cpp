// Reads arbitrary text as a TRANSFORM_LIST document and converts a point
// through whatever chain comes out, both ways and across epochs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "TransformListReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace SpacialReferencing;
    TransPtr chain = readTransformList(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!chain) return 0;
    double x, y, z, in = 2005.5, out = 2020.0;
    chain->forward(0.8, 0.2, 100, &x, &y, &z);
    chain->inverse(4e6, 1e6, 4.8e6, &x, &y, &z);
    chain->forward_t(0.8, 0.2, 100, &in, &x, &y, &z, &out);
    TransPtr copy(chain->clone());
    if (copy) copy->inverse_t(0.8, 0.2, 100, &in, &x, &y, &z, &out);
    return 0;
}
