// A .qcs or .lp file read whole, and the CoordSys element reader.
#include "coordsys/QcsFiles.h"

#include "core/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const qvx::QcsDocument doc = qvx::ReadQcsDocument(text, "fuzz.qcs", "fuzz");
        (void)doc;
    } catch (const qvx::ExceptionQVX&) {
    }
    const qvx::CoordSysXml cs = qvx::ReadCoordSysXml(text);
    (void)cs;
    return 0;
}
