// Voice notes come from field devices: any bytes must decode to 16 kHz mono
// or be refused with a reason, never crash.
#include "WavReader.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<int16_t> out;
    std::string error;
    if (!qvx::wav::DecodeMono16k(data, size, out, error) && error.empty()) __builtin_trap();
    return 0;
}
