// The registry file is read at every start; a damaged one must parse to
// something that writes back and reads again the same.
#include "platform/Registry.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::RegHive hive = platform::Registry::Parse(text);
    std::string again = platform::Registry::Serialize(hive);
    if (platform::Registry::Serialize(platform::Registry::Parse(again)) != again) std::abort();
    return 0;
}
