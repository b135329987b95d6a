// Map documents come from the desktop program and whatever wrote the file
// before it: the reader must collect any bytes without harm, and every
// object may only refer to points that exist.
#include "KMLReader.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<fieldlink::TKMLPoint> points;
    std::vector<fieldlink::TKMLObject> objects;
    std::vector<fieldlink::TKMLCoordSys> systems;
    fieldlink::CKMLReader reader(points, objects, systems);
    reader.ReadBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& o : objects) {
        if (o.kind != 5 && o.kind != 6) std::abort();
        for (int32_t i : o.pointIndexes)
            if (i < 0 || static_cast<std::size_t>(i) >= points.size()) std::abort();
    }
    return 0;
}
