// The published tables are read as Fortran DATA statements at build time;
// any text must give values or a reason, never a crash.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "FortranData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto values = htdpdata::readFortranData(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (!values && error.rfind("line ", 0) != 0) std::abort();
    return 0;
}
