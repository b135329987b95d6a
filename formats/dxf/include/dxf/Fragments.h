// The DXF fragments every drawing the program writes is made of: section
// openers, blocks and entities of an ASCII Release 12 drawing, as CR LF
// separated group-code and value lines. The writers take ready value texts
// (coordinates formatted by the caller) and write them exactly as given; a
// fragment has no line break after its last value, so the caller writes it
// as one line. Texts are UTF-8 here; EncodeDxfText turns a whole line into
// the drawing's 8-bit code page when it is written.
#pragma once

#include "dxf/CodePage.h"
#include "dxf/Groups.h"

#include <string>
#include <string_view>
#include <vector>

namespace dxf {

// The plan extent of a drawing: whether it holds anything, then minimum
// and maximum x and y.
struct TPlanExtent {
    bool Valid = false;
    double MinX = 1.7e308, MaxX = -1.7e308, MinY = 1.7e308, MaxY = -1.7e308;
    void Extend(double x, double y);
};

// The shortest general decimal form with at most 15 significant digits and
// '.' ("1", "0.5", "1e+20"); "0" for NaN and infinities.
std::string DxfNumber(double v);

// Values taken from objects with their line breaks made blanks, so that they
// cannot break the line pairs; table names (layers, blocks) also lose the
// characters no DXF reader takes in them ("0" for an empty name).
std::string DxfValue(std::string s);
std::string DxfTableName(const std::string& name);

std::string DxfCoords(const std::string& x, const std::string& y, const std::string& z);
std::string DxfZeroPoint();
std::string DxfPoint(const std::string& handle, const std::string& layer, const std::string& x, const std::string& y,
                     const std::string& z);
std::string DxfCircle(const std::string& handle, const std::string& layer, const std::string& x, const std::string& y,
                      const std::string& z, const std::string& radius);
std::string DxfArc(const std::string& handle, const std::string& layer, const std::string& x, const std::string& y,
                   const std::string& z, const std::string& radius, const std::string& startAngle, const std::string& endAngle);
std::string DxfText(const std::string& text, const std::string& layer, const std::string& x, const std::string& y,
                    const std::string& z, const std::string& height);
std::string DxfVertex(const std::string& layer, const std::string& x, const std::string& y, const std::string& z);
// Group 70 only when flags is not empty.
std::string DxfPolylineFlags(const std::string& layer, const std::string& flags);
// A 2-D polyline: flag 1 when closed, no group 70 when open.
std::string DxfPolyline(const std::string& layer, bool closed);
// A 3-D polyline: flag 9 when closed, 8 when open.
std::string Dxf3DPolyline(const std::string& layer, bool closed);
std::string DxfSeqEnd(const std::string& layer);
std::string DxfInsert(const std::string& layer, const std::string& x, const std::string& y, const std::string& z,
                      const std::string& blockName);
// Ends with CR LF: the caller appends entity texts, then DxfEndBlock.
std::string DxfBlockHeader(const std::string& layer, const std::string& blockName);
std::string DxfEndBlock(const std::string& layer);
// The body must end with CR LF.
std::string DxfBlock(const std::string& body, const std::string& layer, const std::string& blockName);
// A block of a point at the block's origin and a text at x, y, z.
std::string DxfLabelBlock(const std::string& layer, const std::string& text, const std::string& blockName, const std::string& x,
                          const std::string& y, const std::string& z, const std::string& height);
// An external reference to .\Symbols\<layer>.dwg beside the drawing.
std::string DxfXrefBlock(const std::string& layer, const std::string& blockName);
// An optional 999 comment line (what the coordinates are: system and
// unit), the HEADER ($ACADVER AC1009, $DWGCODEPAGE of the texts' code
// page, $EXTMIN and $EXTMAX of the extent, $HANDLING 0: the fragments
// carry no handles), the APPID and VPORT tables with the view of the
// extent, and the opening of the BLOCKS section.
std::string DxfHeader(const TPlanExtent& extent, const std::string& codePage = kDefaultDxfCodePage,
                      const std::string& comment = {});
std::string DxfBeginEntities();
std::string DxfEndOfFile();

}  // namespace dxf
