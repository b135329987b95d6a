// Arbitrary bytes as a compact RINEX file: restored or refused, never a crash,
// and a refusal always names its line.
#include "gnss/files/CompactRinex.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    try {
        gnss::files::RestoreCompactRinex(in, out);
    } catch (const gnss::files::CompactRinexError& e) {
        if (e.Line() <= 0) std::abort();
    }
    return 0;
}
