// DXF drawings from anywhere: reading, writing every version and DXB, preview.
#include "cad/Dxf.h"
#include "cad/Preview.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Parses the bytes into one drawing, which then goes through the DXF writers, the DXB writer and a
// 16 by 12 preview.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const cad::Drawing d = cad::ReadDxf(std::string_view(reinterpret_cast<const char*>(data), size));
        // A refusal here still lets DXB and the preview run, though one from R12 skips R2013.
        try {
            (void)cad::WriteDxf(d, cad::DxfVersion::R12);
            (void)cad::WriteDxf(d, cad::DxfVersion::R2013);
        } catch (const cad::CadError&) {
        }
        (void)cad::WriteDxb(d);
        (void)cad::EncodeBmp24(cad::RenderPreview(d, 16, 12));
    } catch (const cad::CadError&) {
    }
    return 0;
}
