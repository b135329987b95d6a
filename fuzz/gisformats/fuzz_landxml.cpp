// LandXML files come from road design programs: any bytes must read as a
// layer or be refused with the program's own exception.
#include "gisformats/LandXml.h"

#include "core/Exceptions.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvx::TLandXmlSystem system;
    system.ToXYZ = [](double a, double b, double c, double& x, double& y, double& z) { x = a, y = b, z = c; };
    qvx::TQVX_LandXMLFileManager layer(nullptr, nullptr);
    try {
        layer.ReadText(std::string(reinterpret_cast<const char*>(data), size), system, size % 2 == 0, size % 3 == 0);
    } catch (const qvx::ExceptionQVX&) {
    }
    return 0;
}
