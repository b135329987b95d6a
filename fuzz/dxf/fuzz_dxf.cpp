// DXF drawings from anywhere: the codec reading them, writing every version, and the CAD kit's DXB and preview.
#include "dxf/Dxf.h"
#include "cad/Dxb.h"
#include "cad/Preview.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const dxf::Drawing d = dxf::ReadDxf(std::string_view(reinterpret_cast<const char*>(data), size));
        try {
            (void)dxf::WriteDxf(d, dxf::DxfVersion::R12);
            (void)dxf::WriteDxf(d, dxf::DxfVersion::R2013);
        } catch (const dxf::DxfError&) {
        }
        (void)cad::WriteDxb(d);
        (void)cad::EncodeBmp24(cad::RenderPreview(d, 16, 12));
    } catch (const dxf::DxfError&) {
    }
    return 0;
}
