// Translation files are installed beside the program but edited by hand;
// any bytes must read without harm.
#include "microutil/Translation.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CGetText::TCatalogue catalogue;
    CGetText::ParsePO(std::string_view(reinterpret_cast<const char*>(data), size), catalogue);
    for (const auto& [id, text] : catalogue) (void)(id.size() + text.size());
    return 0;
}
