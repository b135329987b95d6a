/*
 * Builds the text of a Release 12 drawing from fragments that the caller joins. A drawing starts
 * with the header fragment, which leaves the BLOCKS section open for block fragments; the entities
 * fragment closes that section and opens the next, and the end fragment closes the last one. Every
 * fragment but the bare block header stops without a line end, so the caller has to put CR LF
 * between two pieces. Coordinates and names are written as they arrive, so numbers and free text
 * should pass through the formatting helpers here first.
 */
#include "dxf/Fragments.h"

#include <algorithm>
#include <cctype>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace dxf {

namespace {

constexpr const char* kEol = "\r\n";

// With last set the value line stays open: G(out, 0, "EOF", true) appends "  0", CR LF and "EOF".
// No pair may follow directly, as its code would run on into the value.
void G(std::string& out, int code, std::string_view value, bool last = false) { AppendPair(out, code, value, kEol, !last); }

// A value the writers supply themselves, right-aligned in six characters.
std::string Fixed6(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%6d", v);
    return buf;
}

// Release 12 drawings carry no handles ($HANDLING 0): a handle is written
// only when the caller gives one, and then it must be unique in the drawing.
void Handle(std::string& out, const std::string& handle) {
    if (!handle.empty()) G(out, 5, handle);
}

void Triple(std::string& out, const std::string& x, const std::string& y, const std::string& z, bool last = false) {
    G(out, 10, x);
    G(out, 20, y);
    G(out, 30, z, last);
}

// The result ends with a line end, because entities or ENDBLK must follow before the block is
// complete. The name goes under both codes 2 and 3. The base point is the origin, so coordinates
// inside the block are offsets from the point where it is inserted.
std::string BlockOpening(const std::string& layer, const std::string& blockName, const std::string& flags,
                         const std::string& path) {
    std::string out;
    G(out, 0, "BLOCK");
    G(out, 8, layer);
    G(out, 2, blockName);
    G(out, 70, flags);
    Triple(out, "0", "0", "0");
    G(out, 3, blockName);
    G(out, 1, path);
    return out;
}

}  // namespace

void TPlanExtent::Extend(double x, double y) {
    // A point counts only as a whole: (3, NaN) leaves X alone too. Without this check an infinity
    // would stay in the extent for good, and Valid could be set with no usable point behind it.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    Valid = true;
    MinX = std::min(MinX, x);
    MaxX = std::max(MaxX, x);
    MinY = std::min(MinY, y);
    MaxY = std::max(MaxY, y);
}

// Fifteen significant digits hide binary rounding noise, so 0.1 + 0.2 comes out as 0.3 and not
// 0.30000000000000004. std::to_chars ignores the locale, so the decimal separator is a point.
// Large or tiny values get an exponent, as in 1e+20. NaN and infinities become 0.
std::string DxfNumber(double v) {
    if (!std::isfinite(v)) return "0";
    if (v == 0) return "0";  // never "-0"
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    return std::string(buf, r.ptr);
}

// A pair is exactly two lines, so a line break inside a value would make a reader take the rest of
// it for a group code. CR and LF are replaced one by one, so CR LF leaves two blanks.
std::string DxfValue(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

// Line breaks become blanks first, then other control characters and the listed punctuation become
// underscores: "A/B" gives "A_B". Different names can end up equal, as "A/B" and "A:B" do. An
// empty name becomes "0", the layer every drawing has.
std::string DxfTableName(const std::string& name) {
    std::string s = DxfValue(name);
    // The cast keeps UTF-8 bytes from 0x80 up out of the control range where char is signed.
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>/\\\":;?*|=`").find(c) != std::string_view::npos) c = '_';
    return s.empty() ? std::string("0") : s;
}

std::string DxfCoords(const std::string& x, const std::string& y, const std::string& z) {
    std::string out;
    Triple(out, x, y, z, true);
    return out;
}

std::string DxfZeroPoint() { return DxfCoords("0", "0", "0"); }

std::string DxfPoint(const std::string& handle, const std::string& layer, const std::string& x, const std::string& y,
                     const std::string& z) {
    std::string out;
    G(out, 0, "POINT");
    Handle(out, handle);
    G(out, 8, layer);
    Triple(out, x, y, z, true);
    return out;
}

std::string DxfCircle(const std::string& handle, const std::string& layer, const std::string& x, const std::string& y,
                      const std::string& z, const std::string& radius) {
    std::string out;
    G(out, 0, "CIRCLE");
    Handle(out, handle);
    G(out, 8, layer);
    Triple(out, x, y, z);
    G(out, 40, radius, true);
    return out;
}

std::string DxfArc(const std::string& handle, const std::string& layer, const std::string& x, const std::string& y,
                   const std::string& z, const std::string& radius, const std::string& startAngle, const std::string& endAngle) {
    std::string out;
    G(out, 0, "ARC");
    Handle(out, handle);
    G(out, 8, layer);
    G(out, 6, "CONTINUOUS");
    Triple(out, x, y, z);
    G(out, 40, radius);
    G(out, 50, startAngle);
    G(out, 51, endAngle, true);
    return out;
}

std::string DxfText(const std::string& text, const std::string& layer, const std::string& x, const std::string& y,
                    const std::string& z, const std::string& height) {
    std::string out;
    G(out, 0, "TEXT");
    G(out, 8, layer);
    G(out, 6, "CONTINUOUS");
    Triple(out, x, y, z);
    G(out, 40, height);
    G(out, 1, text, true);
    return out;
}

std::string DxfVertex(const std::string& layer, const std::string& x, const std::string& y, const std::string& z) {
    std::string out;
    G(out, 0, "VERTEX");
    G(out, 8, layer);
    G(out, 6, "CONTINUOUS");
    Triple(out, x, y, z, true);
    return out;
}

// Only starts a polyline: DxfVertex fragments have to follow, and DxfSeqEnd ends the list. Code 66
// with the value 1 announces them. The point is a dummy, as the real coordinates are in the
// vertices.
std::string DxfPolylineFlags(const std::string& layer, const std::string& flags) {
    std::string out;
    G(out, 0, "POLYLINE");
    G(out, 8, layer);
    G(out, 6, "CONTINUOUS");
    G(out, 66, Fixed6(1));
    // The five blanks bring a one-digit flag to the width of Fixed6. An empty flag leaves the pair
    // out, which is how an open 2D polyline is written.
    if (!flags.empty()) G(out, 70, "     " + flags);
    Triple(out, "0", "0", "0", true);
    return out;
}

std::string DxfPolyline(const std::string& layer, bool closed) { return DxfPolylineFlags(layer, closed ? "1" : ""); }

// Closing adds 1 to the 8 that marks a 3D polyline, hence 9.
std::string Dxf3DPolyline(const std::string& layer, bool closed) { return DxfPolylineFlags(layer, closed ? "9" : "8"); }

std::string DxfSeqEnd(const std::string& layer) {
    std::string out;
    G(out, 0, "SEQEND");
    G(out, 8, layer);
    G(out, 6, "CONTINUOUS", true);
    return out;
}

std::string DxfInsert(const std::string& layer, const std::string& x, const std::string& y, const std::string& z,
                      const std::string& blockName) {
    std::string out;
    G(out, 0, "INSERT");
    G(out, 8, layer);
    G(out, 2, blockName);
    Triple(out, x, y, z, true);
    return out;
}

// For a caller that writes the block's entities itself: they are appended directly, with a line
// end after each, and DxfEndBlock closes the block.
std::string DxfBlockHeader(const std::string& layer, const std::string& blockName) {
    return BlockOpening(layer, blockName, Fixed6(2), "");
}

std::string DxfEndBlock(const std::string& layer) {
    std::string out;
    G(out, 0, "ENDBLK");
    G(out, 8, layer, true);
    return out;
}

// The body is put in unchanged and has to end with a line end unless it is empty. Without one the
// "  0" of ENDBLK would run on into the last value.
std::string DxfBlock(const std::string& body, const std::string& layer, const std::string& blockName) {
    return BlockOpening(layer, blockName, Fixed6(2), "") + body + DxfEndBlock(layer);
}

std::string DxfLabelBlock(const std::string& layer, const std::string& text, const std::string& blockName, const std::string& x,
                          const std::string& y, const std::string& z, const std::string& height) {
    // The point marks the block's origin, and the text sits at x, y, z relative to it. The empty
    // handle leaves code 5 out. DxfPoint and DxfText stop without a line end, hence the two kEol.
    return BlockOpening(layer, blockName, Fixed6(2), "") + DxfPoint("", layer, "0", "0", "0") + kEol +
           DxfText(text, layer, x, y, z, height) + kEol + DxfEndBlock(layer);
}

// The path is made from the layer, not from the block name: layer "TREE" gives .\Symbols\TREE.dwg.
// The block holds no entities of its own.
std::string DxfXrefBlock(const std::string& layer, const std::string& blockName) {
    // The one flag value written in seven characters.
    return BlockOpening(layer, blockName, "     36", ".\\Symbols\\" + layer + ".dwg") + DxfEndBlock(layer);
}

std::string DxfHeader(const TPlanExtent& e, const std::string& codePage, const std::string& comment) {
    const double cx = (e.MinX + e.MaxX) / 2, cy = (e.MinY + e.MaxY) / 2;
    double height = 1, aspect = 1;
    if (e.Valid) {
        const double w = std::fabs(e.MinX - e.MaxX), h = std::fabs(e.MinY - e.MaxY);
        if (w > h) {
            height = w;
            // A side of length 0, as with points on one line parallel to an axis, leaves aspect at
            // 1 instead of dividing by zero.
            if (h != 0) aspect = w / h;
        } else {
            height = h;
            if (w != 0) aspect = h / w;
        }
    }
    static const char* const kAppIds[] = {"ACAD",
                                          "ACADANNOPO",
                                          "ACADANNOTATIVE",
                                          "ACAD_DSTYLE_DIMJAG",
                                          "ACAD_DSTYLE_DIMTALN",
                                          "ACAD_MLEADERVER",
                                          "ACMAPDMDISPLAYSTYLEREGAPP",
                                          "ADE",
                                          "MAPGWS",
                                          "DCO15",
                                          "ACAUTHENVIRON",
                                          "ACAD_EXEMPT_FROM_CAD_STANDARDS",
                                          "ACDBDYNAMICBLOCKTRUENAME",
                                          "ACDBDYNAMICBLOCKGUID",
                                          "ACDBBLOCKREPETAG",
                                          "ACDBATTR",
                                          "CONTENTBLOCKICON"};
    std::string out;
    if (!comment.empty()) {
        std::string line = comment;
        for (char& c : line)
            if (c == '\r' || c == '\n') c = ' ';
        G(out, 999, line);
    }
    G(out, 0, "SECTION");
    G(out, 2, "HEADER");
    G(out, 9, "$ACADVER");
    G(out, 1, "AC1009");
    G(out, 9, "$DWGCODEPAGE");
    G(out, 3, DxfCodePageName(codePage));
    G(out, 9, "$INSBASE");
    Triple(out, "0.0", "0.0", "0.0");
    G(out, 9, "$EXTMIN");
    // Without a valid extent both corners are written as the origin, whatever the bounds hold.
    Triple(out, e.Valid ? DxfNumber(e.MinX) : "0.0", e.Valid ? DxfNumber(e.MinY) : "0.0", "0.0");
    G(out, 9, "$EXTMAX");
    Triple(out, e.Valid ? DxfNumber(e.MaxX) : "0.0", e.Valid ? DxfNumber(e.MaxY) : "0.0", "0.0");
    // No entity carries a handle.
    G(out, 9, "$HANDLING");
    G(out, 70, Fixed6(0));
    G(out, 0, "ENDSEC");
    G(out, 0, "SECTION");
    G(out, 2, "TABLES");
    G(out, 0, "TABLE");
    G(out, 2, "APPID");
    // The number of entries in kAppIds; the two have to be changed together.
    G(out, 70, Fixed6(17));
    for (const char* name : kAppIds) {
        G(out, 0, "APPID");
        G(out, 2, name);
        G(out, 70, Fixed6(0));
    }
    G(out, 0, "ENDTAB");
    G(out, 0, "TABLE");
    G(out, 2, "VPORT");
    G(out, 70, Fixed6(1));
    G(out, 0, "VPORT");
    G(out, 2, "*ACTIVE");
    G(out, 70, Fixed6(0));
    const std::pair<int, std::string> view[] = {{10, "0.0"},
                                                {20, "0.0"},
                                                {11, "1.0"},
                                                {21, "1.0"},
                                                {12, DxfNumber(cx)},
                                                {22, DxfNumber(cy)},
                                                {13, "0.0"},
                                                {23, "0.0"},
                                                {14, "10.0"},
                                                {24, "10.0"},
                                                {15, "10.0"},
                                                {25, "10.0"},
                                                {16, "0.0"},
                                                {26, "0.0"},
                                                {36, "1.0"},
                                                {17, "0.0"},
                                                {27, "0.0"},
                                                {37, "0.0"},
                                                {40, DxfNumber(height)},
                                                {41, DxfNumber(aspect)},
                                                {42, "50.0"},
                                                {43, "0.0"},
                                                {44, "0.0"},
                                                {50, "0.0"},
                                                {51, "0.0"},
                                                {71, Fixed6(0)},
                                                {72, Fixed6(100)},
                                                {73, Fixed6(1)},
                                                {74, Fixed6(1)},
                                                {75, Fixed6(0)},
                                                {76, Fixed6(0)},
                                                {77, Fixed6(0)},
                                                {78, Fixed6(0)}};
    for (const auto& [code, value] : view) G(out, code, value);
    G(out, 0, "ENDTAB");
    G(out, 0, "ENDSEC");
    G(out, 0, "SECTION");
    // DxfBeginEntities has to follow even in a drawing without blocks, since it writes the ENDSEC
    // for this section.
    G(out, 2, "BLOCKS", true);
    return out;
}

std::string DxfBeginEntities() {
    std::string out;
    G(out, 0, "ENDSEC");
    G(out, 0, "SECTION");
    G(out, 2, "ENTITIES", true);
    return out;
}

std::string DxfEndOfFile() {
    std::string out;
    G(out, 0, "ENDSEC");
    G(out, 0, "EOF", true);
    return out;
}

}  // namespace dxf
