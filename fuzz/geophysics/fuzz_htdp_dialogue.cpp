// The htdp program answers whatever its standard input holds: any answers
// must end the session in bounded time without a crash.
#include <cstdint>
#include <sstream>
#include <string>

#include "HtdpDialogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream screen;
    htdp::runDialogue(in, screen, [](const std::string&) { return std::make_unique<std::ostringstream>(); });
    return 0;
}
