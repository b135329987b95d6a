// KML and exchange documents come from other programs and field devices:
// any bytes must read or be refused with the program's own exception.
#include "gisformats/KmlFile.h"

#include "core/Exceptions.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        (void)qvx::kmlread::ReadFeatures(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const qvx::ExceptionQVX&) {
    }
    return 0;
}
