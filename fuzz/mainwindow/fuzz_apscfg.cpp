// The reference-station configuration a command-line run stores: any bytes
// are answered yes or no without a crash.
#include "mainwindow/MainFormRoutines.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvx::IsApsConfiguration(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
