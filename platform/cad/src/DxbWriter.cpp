/*
 * Writes a drawing as a DXB byte string and saves bytes to disk. WriteDxb takes the flattened
 * segments from ForEachSegment, so arcs and block contents arrive as short lines, and its output
 * is a header, a stream of records and a closing zero byte.
 */
#include "cad/Dxb.h"

#include "SegmentGeometry.h"
#include "utils/DurableReplace.h"

#include <cstring>

namespace cad {

using namespace dxf;

namespace {

void PutInt16(std::string& out, int v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void PutDouble(std::string& out, double v) {
    char b[8];
    std::memcpy(b, &v, 8);  // little-endian IEEE double
    out.append(b, 8);
}

}  // namespace

std::string WriteDxb(const Drawing& drawing) {
    // The length is given because the header ends in a zero byte, which a plain C string would
    // lose: 15 characters, CR, LF, 0x1A and 0 make 19.
    std::string out("AutoCAD DXB 1.0\r\n\x1a\0", 19);
    out += static_cast<char>(135);  // number mode: floating point
    PutInt16(out, 1);
    // Outside the colour index, so the first segment writes its colour.
    int color = -1;
    detail::ForEachSegment(drawing, [&](const detail::Segment& s) {
        if (s.color != color) {
            color = s.color;
            out += static_cast<char>(136);  // new colour, a 16-bit word
            PutInt16(out, color);
        }
        if (s.x0 == s.x1 && s.y0 == s.y1) {
            out += static_cast<char>(2);  // point
            PutDouble(out, s.x0);
            PutDouble(out, s.y0);
        } else {
            out += static_cast<char>(1);  // line
            PutDouble(out, s.x0);
            PutDouble(out, s.y0);
            PutDouble(out, s.x1);
            PutDouble(out, s.y1);
        }
    });
    out += '\0';  // end of file
    return out;
}

void WriteFileAtomically(const std::string& path, const std::string& bytes) {
    std::error_code ec;
    if (!durable::ReplaceFileContents(path, bytes, ec)) throw DxfError("Can't create file \"" + path + "\": " + ec.message());
}

}  // namespace cad
