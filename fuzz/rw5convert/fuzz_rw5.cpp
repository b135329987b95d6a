// RW5 text from a field controller: reading and building the MapData rows.
#include "rw5convert/Rw5.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto file = vqt::Trw5File::FromText(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)file.MapDataText("CS");
    return 0;
}
