/*
 * Writes points, polylines, arcs and point blocks as a DXF drawing, turning Earth-centred
 * positions into the axes and units of a chosen coordinate system. WriteDXFDocument is the frame:
 * it opens two temporary files, lets a callback add fragments through Blocks and Entities, and
 * writes the header afterwards, because the extent and the code page depend on the objects. The
 * export functions share one RDXFParams, whose Extent and Counter grow from object to object and
 * whose writers are set only while the callback runs. TExportCoords does the conversion in steps:
 * system values, unit scale, then axis order and sign. The options are loaded from and saved to
 * the registry.
 */
#include "maps/DxfExport.h"

#include "core/Exceptions.h"
#include "core/FileIO.h"
#include "core/Folders.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/Params.h"
#include "core/RegistryValues.h"
#include "core/Units.h"
#include "maps/Exports.h"
#include "maps/Geometry.h"
#include "project/MapServices.h"
#include "utils/DurableReplace.h"

#include <charconv>
#include <cmath>
#include <algorithm>
#include <fstream>
#include <set>
#include <numbers>

namespace qvx {

namespace {

constexpr const char* kSection = "ExportParams\\DXF";
constexpr double kTwoPi = 2 * std::numbers::pi;

// Not owned here. While it is null, ChooseDXFParams answers false.
TDXFParamsChooser* g_chooser = nullptr;

// to_chars ignores the locale, so the decimal sign is a point whatever the user's settings are. A
// value that rounds to zero loses its minus: -0.00001 with four decimals comes out as -0.0000 and
// is returned as 0.0000.
std::string Fixed(double v, int decimals) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    std::string s(buf, r.ptr);
    if (s.starts_with('-') && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

using dxf::DxfTableName;
using dxf::DxfValue;

// No prefix and no leading zeros: 255 gives FF and 0 gives 0. to_chars writes lower-case letters,
// hence the second pass.
std::string Hex(uint64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
    std::string s(buf, r.ptr);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The one error for a position the system cannot express; it is raised when a conversion gives
// NaN.
[[noreturn]] void CantConvert() { throw ExceptionWide("Can't convert coordinates"); }

// Written values (already in the system's units) formatted by the kind of
// system: degrees with nine decimals, lengths with four.
std::array<std::string, 3> FormatValues(const TExportCoords& c, const Vec3& v) {
    // A billionth of a degree of latitude is about 0.1 mm on the ground, so angles and lengths are
    // written with about the same precision.
    if (c.Geodetic()) return {Fixed(v[0], 9), Fixed(v[1], 9), Fixed(v[2], 4)};
    return {Fixed(v[0], 4), Fixed(v[1], 4), Fixed(v[2], 4)};
}

// The system's values (metres) in its own units: plane values and heights
// in the system's linear unit, angles in degrees, Earth-centred metres.
Vec3 ToDisplay(const TExportCoords& c, Vec3 v) {
    // The scale is 1 for geodetic and Earth-centred systems, so only plane systems change. With a
    // unit of 0.3048 m, k is about 3.2808 and 100 m becomes 328.08.
    const double k = c.UnitScale();
    if (c.Geodetic()) return {v[0], v[1], v[2]};
    return {k * v[0], k * v[1], k * v[2]};
}

// Brings an angle into one positive turn. fmod keeps the sign of its argument, so -pi/2 stays
// negative and gets a turn added, which gives 3/2 pi.
double Angle01(double a) {
    a = std::fmod(a, kTwoPi);
    return a < 0 ? a + kTwoPi : a;
}

// The middle angle lies on the counterclockwise way from start to end.
bool Counterclockwise(double start, double middle, double end) {
    // If start is not above end, the way does not cross zero and a plain range test is enough.
    // Otherwise it wraps, and the middle is on it unless it lies between end and start: 350, 10,
    // 40 is counterclockwise, as 10 is not between 40 and 350. Degrees and radians both work, as
    // long as all three use the same unit.
    if (start <= end) return start < middle && middle < end;
    return !(middle >= end && middle <= start);
}

bool AnyNaN(const Vec3& v) { return std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2]); }

}  // namespace

// ---- coordinates ----

Vec3 TExportCoords::System(double X, double Y, double Z) const {
    // Without a system the values are latitude, longitude and height, in that order. Geodetic must
    // therefore answer true for a null CoordSys, or the angles would be treated as lengths.
    if (CoordSys) return CoordSys->FromXYZ(X, Y, Z);
    Vec3 c;
    XYZToBLH(X, Y, Z, nullptr, c[0], c[1], c[2]);
    return c;
}

// For geodetic and plane systems c1 is the latitude or northing and c2 the longitude or easting.
// By default c2 goes first: 50 and 20 are written as x 20, y 50. ToggleXY gives x 50, y 20, and
// Inverse negates both.
std::array<double, 2> TExportCoords::Written(double c1, double c2) const {
    const double s = Inverse ? -1 : 1;
    return ToggleXY ? std::array<double, 2>{s * c1, s * c2} : std::array<double, 2>{s * c2, s * c1};
}

// The height takes no part in the axis swap or the sign change. NaN passes through to the caller,
// which has to test for it as DXFCoordValues does.
Vec3 TExportCoords::Convert(double X, double Y, double Z) const {
    const Vec3 c = System(X, Y, Z);
    const double k = UnitScale();
    if (Geodetic()) {
        const auto w = Written(c[0], c[1]);
        return {w[0], w[1], c[2]};
    }
    const auto w = Written(k * c[0], k * c[1]);
    return {w[0], w[1], k * c[2]};
}

// The factor from metres to the system's unit. A unit size that is zero, negative, infinite or NaN
// falls back to 1, so the division cannot spoil the coordinates.
double TExportCoords::UnitScale() const {
    if (!CoordSys || Geodetic() || Ecef()) return 1.0;
    const double m = CoordSys->MetresPerUnit();
    return m > 0 && std::isfinite(m) ? 1 / m : 1.0;
}

bool TExportCoords::Geodetic() const { return !CoordSys || CoordSys->Kind() == 'G'; }
bool TExportCoords::Ecef() const { return CoordSys && CoordSys->Kind() == 'E'; }

// Throws instead of returning NaN, so functions that call it before writing add nothing to the
// drawing for a position that does not convert.
Vec3 DXFCoordValues(const RDXFParams& p, double X, double Y, double Z) {
    const Vec3 v = p.Coords().Convert(X, Y, Z);
    if (AnyNaN(v)) CantConvert();
    return v;
}

std::array<std::string, 3> DXFCoordTexts(const RDXFParams& p, double X, double Y, double Z) {
    return FormatValues(p.Coords(), DXFCoordValues(p, X, Y, Z));
}

// Subtracts converted values, not Earth-centred ones, so the axis order, sign and unit of the
// drawing are already in the difference. ExportDXFPointBlock uses it for positions inside a block.
std::array<std::string, 3> DXFDeltaTexts(const RDXFParams& p, const Vec3& a, const Vec3& b) {
    const Vec3 va = DXFCoordValues(p, a[0], a[1], a[2]), vb = DXFCoordValues(p, b[0], b[1], b[2]);
    return FormatValues(p.Coords(), {va[0] - vb[0], va[1] - vb[1], va[2] - vb[2]});
}

// ---- options ----

void InitDXFParams(RDXFParams& p) { p = RDXFParams{}; }

// Begins with the defaults and replaces one only where the stored value is usable. Without version
// 1 in the registry nothing else is read.
void LoadDXFParams(RDXFParams& p) {
    InitDXFParams(p);
    if (RegReadInt(kSection, "ver") != 1) return;
    // Only the low byte decides: 1 reads as true, 0x100 as false.
    p.ToggleXY = (RegReadInt(kSection, "XY") & 0xFF) != 0;
    p.Inverse = (RegReadInt(kSection, "Inverse") & 0xFF) != 0;
    // A number other than 1, 2 or 3 keeps the default mode, so the mode does not end up without a
    // dimension through a bad entry.
    switch (RegReadInt(kSection, "Mode")) {
        case 1:
            p.Mode = kDxfMode2D;
            break;
        case 2:
            p.Mode = kDxfMode3D;
            break;
        case 3:
            p.Mode = kDxfMode2D | kDxfMode3D;
            break;
        default:
            break;
    }
    // Zero is a real choice here, so a missing value has to be told apart by kRegMissingInt.
    if (const int32_t v = RegReadInt(kSection, "bCurveSegments"); v != kRegMissingInt) p.CurveSegments = v != 0;
    // Only a positive chord is taken. SegmentArc derives its step from it and reads -1 as a
    // request to use the step it was given instead.
    if (const double chord = RegReadFloat(kSection, "Hord"); std::isfinite(chord) && chord > 0) p.Chord = chord;
    // Zero lets a LayerName attribute choose the layer of a point in ExportDXFPoint; with 1 that
    // attribute is ignored. Other numbers keep the default.
    if (const int32_t v = RegReadInt(kSection, "TypeLayers"); v == 0 || v == 1) p.LayersBy = static_cast<uint8_t>(v);
    if (const int32_t v = RegReadInt(kSection, "FloatRound"); v != kRegMissingInt && v >= 0 && v <= 15) p.HeightDecimals = v;
    if (const std::string cp = RegReadStr(kSection, "CodePage"); !cp.empty()) p.CodePage = cp;
}

// The version entry is what makes LoadDXFParams read the rest. Mode is masked to its two flags, so
// that no other bit reaches the switch there.
void SaveDXFParams(const RDXFParams& p) {
    RegWriteInt(kSection, "ver", 1);
    RegWriteInt(kSection, "XY", p.ToggleXY ? 1 : 0);
    RegWriteInt(kSection, "Inverse", p.Inverse ? 1 : 0);
    RegWriteInt(kSection, "Mode", p.Mode & (kDxfMode2D | kDxfMode3D));
    RegWriteInt(kSection, "bCurveSegments", p.CurveSegments ? 1 : 0);
    RegWriteFloat(kSection, "Hord", p.Chord);
    RegWriteInt(kSection, "TypeLayers", p.LayersBy);
    RegWriteInt(kSection, "FloatRound", p.HeightDecimals);
}

void SetDXFParamsChooser(TDXFParamsChooser* chooser) { g_chooser = chooser; }

// With no chooser set the answer is false and p stays as it was.
bool ChooseDXFParams(RDXFParams& p, const TQVX_DisplayCoordSys* system) { return g_chooser && g_chooser->Choose(p, system); }

// ---- writing ----

// Fragments stay UTF-8 in the temporary files: the drawing's code page is
// chosen from all its texts when the drawing is assembled.
void RDXFParams::Blocks(const std::string& fragment) {
    // The writer exists only while WriteDXFDocument runs its callback. An object exported outside
    // that time ends here with an error instead of a null pointer.
    if (!BlocksWriter) throw ExceptionQVX("The DXF blocks file is not open");
    BlocksWriter->WriteStr(fragment);
}

void RDXFParams::Entities(const std::string& fragment) {
    if (!EntitiesWriter) throw ExceptionQVX("The DXF entities file is not open");
    EntitiesWriter->WriteStr(fragment);
}

// A point becomes a name label, a height label, a point for each mode and a circle. Both labels
// are blocks of their own, named B or D plus the counter in hexadecimal: with Counter at 9, the
// next point uses BA and DA. Counter rises once a point, which keeps the block names apart within
// a drawing. An empty name leaves out only the name label.
void ExportDXFPoint(RDXFParams& p, const std::string& name, const ARFieldNameAndValue* attributes, std::string layer, double X,
                    double Y, double Z) {
    const Vec3 v = DXFCoordValues(p, X, Y, Z);
    const auto [x, y, h] = FormatValues(p.Coords(), v);
    p.Extent.Extend(v[0], v[1]);
    const double S = p.LabelSize;
    const std::string n = Hex(static_cast<uint64_t>(++p.Counter));
    layer = DxfTableName(layer);
    if (attributes)
        for (const auto& a : *attributes) {
            // Attributes act in list order: a DWGSymbol after LayerName goes to the symbols layer
            // of that new name, one before it to that of the layer passed in.
            if (a.Name == "LayerName" && p.LayersBy == 0) {
                if (const std::string l = AttributeText(a.Value); !l.empty()) layer = DxfTableName(l);
            } else if (a.Name == "DWGSymbol") {
                if (const std::string block = AttributeText(a.Value); !block.empty())
                    p.Entities(dxf::DxfInsert(layer + "_symbols", x, y, h, DxfTableName(block)));
            }
        }
    // The sizes follow LabelSize: 2 gives offsets of 1, a text height of 1.75 and 0.25 for the
    // circle.
    const std::string half = dxf::DxfNumber(0.5 * S), textHeight = dxf::DxfNumber(0.875 * S);
    if (!name.empty()) {
        p.Blocks(dxf::DxfLabelBlock("LabelPoint", DxfValue(name), "B" + n, half, half, half, textHeight));
        p.Entities(dxf::DxfInsert("LabelPoint", x, y, h, "B" + n));
    }
    const Vec3 display = ToDisplay(p.Coords(), v);
    const double yNumber = v[1];
    p.Blocks(dxf::DxfLabelBlock("LabelPointHeight", Fixed(display[2], p.HeightDecimals), "D" + n, half, half, half, textHeight));
    // Set one LabelSize lower in y. Both label blocks are built with the same offsets and would
    // otherwise lie on each other.
    p.Entities(dxf::DxfInsert("LabelPointHeight", x, dxf::DxfNumber(yNumber - S), h, "D" + n));
    // With both modes on, the point is written twice: at height 0 on the _2D layer and with its
    // height on the plain one.
    if (p.Mode & kDxfMode2D) p.Entities(dxf::DxfPoint("", layer + "_2D", x, y, "0"));
    if (p.Mode & kDxfMode3D) p.Entities(dxf::DxfPoint("", layer, x, y, h));
    p.Entities(dxf::DxfCircle("", "Circle", x, y, h, dxf::DxfNumber(0.125 * S)));
}

void ExportDXFCoordPoint(RDXFParams& p, const TQMV_Coord& c, int32_t, const ARFieldNameAndValue* attributes,
                         const std::string& layer, const std::string& name) {
    ExportDXFPoint(p, name, attributes, layer, c.X, c.Y, c.Z);
}

// The layer is used as it comes, so the caller passes a finished table name with the _2D suffix
// already on it.
void ExportDXFVertex(RDXFParams& p, const std::string& layer, bool is3D, double X, double Y, double Z) {
    const Vec3 v = DXFCoordValues(p, X, Y, Z);
    const auto t = FormatValues(p.Coords(), v);
    p.Extent.Extend(v[0], v[1]);
    p.Entities(dxf::DxfVertex(layer, t[0], t[1], is3D ? t[2] : "0"));
}

void ExportDXFPolyline(RDXFParams& p, const std::vector<Vec3>& vertices, bool open, const std::string& layer, const std::string&,
                       int32_t) {
    if (vertices.empty()) return;
    // Every vertex converts before anything is written, so a failing
    // object leaves no unterminated polyline behind.
    for (const Vec3& v : vertices) DXFCoordValues(p, v[0], v[1], v[2]);
    const std::string l = DxfTableName(layer);
    if (p.Mode & kDxfMode2D) {
        // Header, vertices and sequence end form one object. Nothing else may go to Entities
        // between them.
        p.Entities(dxf::DxfPolyline(l + "_2D", !open));
        for (const Vec3& v : vertices) ExportDXFVertex(p, l + "_2D", false, v[0], v[1], v[2]);
        p.Entities(dxf::DxfSeqEnd(l + "_2D"));
    }
    if (p.Mode & kDxfMode3D) {
        p.Entities(dxf::Dxf3DPolyline(l, !open));
        for (const Vec3& v : vertices) ExportDXFVertex(p, l, true, v[0], v[1], v[2]);
        p.Entities(dxf::DxfSeqEnd(l));
    }
}

// Gathers a group of points into one block, placed relative to the first vertex, and inserts that
// block at the first vertex. The name is C plus the id in hexadecimal, so ids must differ within a
// drawing. The cast to 32 bits keeps a negative id short: -1 gives CFFFFFFFF.
void ExportDXFPointBlock(RDXFParams& p, const std::vector<Vec3>& vertices, const std::string& layer, const std::string&,
                         int32_t id) {
    if (vertices.empty()) return;
    const std::string l = DxfTableName(layer);
    const std::string block = "C" + Hex(static_cast<uint32_t>(id));
    // The block is collected in a string and written only after all its points have converted, so
    // a failing point leaves no half-written block.
    std::string text = dxf::DxfBlockHeader(l, block);
    for (const Vec3& v : vertices) {
        const auto d = DXFDeltaTexts(p, v, vertices[0]);
        text += dxf::DxfPoint("", l, d[0], d[1], d[2]) + "\r\n";
    }
    text += dxf::DxfEndBlock(l);
    const auto t = DXFCoordTexts(p, vertices[0][0], vertices[0][1], vertices[0][2]);
    const Vec3 v0 = DXFCoordValues(p, vertices[0][0], vertices[0][1], vertices[0][2]);
    p.Blocks(text);
    p.Extent.Extend(v0[0], v0[1]);
    p.Entities(dxf::DxfInsert(l, t[0], t[1], t[2], block));
}

// Centre of the circle through three plane points, false if they lie on a line. For (0,0), (1,1),
// (2,0): d is -4, b2 is 2, c2 is 4, and the centre comes out at (1,0).
bool ArcCentre(const std::array<double, 2>& a, const std::array<double, 2>& b, const std::array<double, 2>& c,
               std::array<double, 2>& centre) {
    // Relative to the first point, so that large plane coordinates keep
    // their digits.
    const double bx = b[0] - a[0], by = b[1] - a[1], cx = c[0] - a[0], cy = c[1] - a[1];
    const double d = 2 * (bx * cy - by * cx);
    // Comparing d with the square of the largest difference makes the test independent of the
    // arc's size. For three equal points both sides are 0 and the test fails, as it does for NaN,
    // because it asks for greater and negates the answer.
    const double scale = std::max({std::fabs(bx), std::fabs(by), std::fabs(cx), std::fabs(cy)});
    // Points off a line by less than a nanometre a metre are taken as on it.
    if (!(std::fabs(d) > 1e-9 * scale * scale)) return false;
    const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    centre = {a[0] + (cy * b2 - by * c2) / d, a[1] + (bx * c2 - cx * b2) / d};
    return std::isfinite(centre[0]) && std::isfinite(centre[1]);
}

// nearbyint follows the current rounding mode; by default ties go to the even number, so 2.5 gives
// 2 and 3.5 gives 4.
int64_t RoundHalfEven(double v) { return static_cast<int64_t>(std::nearbyint(v)); }

// Replaces the arc from p1 through p2 to p3 by vertices in the system's own axis order and display
// units; swapping and negating the axes is left to WriteChords. A chord of -1 means that step, in
// radians, is used as given. If no arc or step can be found the three points are returned, and the
// result is empty if the radius or the number of steps is zero.
std::vector<Vec3> SegmentArc(const TQVX_DisplayCoordSys* system, double chord, double step, const Vec3& p1, const Vec3& p2,
                             const Vec3& p3) {
    const TExportCoords c{system, false, false};
    const Vec3 s1 = c.System(p1[0], p1[1], p1[2]);
    if (AnyNaN(s1)) CantConvert();
    const Vec3 s2 = c.System(p2[0], p2[1], p2[2]), s3 = c.System(p3[0], p3[1], p3[2]);
    if (AnyNaN(s2) || AnyNaN(s3)) CantConvert();
    const Vec3 P1 = ToDisplay(c, s1), P2 = ToDisplay(c, s2), P3 = ToDisplay(c, s3);
    std::array<double, 2> centre;
    if (!ArcCentre({P1[0], P1[1]}, {P2[0], P2[1]}, {P3[0], P3[1]}, centre)) return {P1, P2, P3};
    const double A = centre[0], B = centre[1];
    const double r = std::hypot(P1[0] - A, P1[1] - B);
    if (r == 0) return {};
    const auto angle = [&](const Vec3& P) { return Angle01(std::atan2(P[1] - B, P[0] - A)); };
    const double a1 = angle(P1), a2 = angle(P2), a3 = angle(P3);
    const bool ccw = Counterclockwise(a1, a2, a3);
    double sweep;
    // The plain difference covers the way that does not cross zero. If the arc runs the other way,
    // the rest of the turn is taken: from 350 to 40 degrees counterclockwise is 360 - 310 = 50.
    if (a1 > a3) {
        sweep = a1 - a3;
        if (ccw) sweep = kTwoPi - sweep;
    } else {
        sweep = a3 - a1;
        if (!ccw) sweep = kTwoPi - sweep;
    }
    if (chord != -1) {
        // Half the chord over the radius is the sine of half the step: chord 1 and radius 10 give
        // 0.05 and a step of about 0.1 radian. A chord longer than the diameter has no such angle.
        const double ratio = chord * c.UnitScale() / (2 * r);
        if (!(ratio > 0) || ratio > 1) return {P1, P2, P3};
        step = 2 * std::asin(ratio);
    }
    if (!(step > 0)) return {P1, P2, P3};
    // The last step takes up what rounding leaves: a sweep of 1.0 with step 0.3 gives m = 3,
    // vertices at 0, 0.3 and 0.6, and then the end point itself.
    const int64_t m = RoundHalfEven(sweep / step);
    if (m <= 0) return {};
    // The vertices run counterclockwise in every case, so a clockwise arc comes back from P3 to
    // P1.
    const Vec3& first = ccw ? P1 : P3;
    const Vec3& last = ccw ? P3 : P1;
    double a = ccw ? a1 : a3;
    // The middle point along the running direction, unwrapped past the start.
    double middle = a2;
    while (middle < a) middle += kTwoPi;
    std::vector<Vec3> out;
    out.reserve(static_cast<size_t>(m) + 1);
    out.push_back(first);
    size_t k = 0;
    for (int64_t i = 1; i < m; ++i) {
        a += step;
        // The first computed vertex past the middle angle is replaced by P2 itself, so the chords
        // pass through the given point. k keeps its index; 0 means not placed yet, as index 0
        // belongs to the first point.
        if (k == 0 && a > middle) {
            out.push_back(P2);
            k = out.size() - 1;
        } else {
            out.push_back({A + r * std::cos(a), B + r * std::sin(a), 0});
        }
    }
    out.push_back(last);
    // Heights run linearly from the start to the middle point and on to the
    // end; without the middle point among the vertices, from start to end.
    const size_t n = out.size() - 1;
    if (k == 0) {
        for (size_t i = 1; i < n; ++i)
            out[i][2] = first[2] + (last[2] - first[2]) * static_cast<double>(i) / static_cast<double>(n);
    } else {
        // With k = 2, a first height of 10 and a middle height of 14, vertex 1 gets 12.
        for (size_t i = 1; i < k; ++i)
            out[i][2] = first[2] + (P2[2] - first[2]) * static_cast<double>(i) / static_cast<double>(k);
        for (size_t i = k + 1; i < n; ++i)
            out[i][2] = P2[2] + (last[2] - P2[2]) * static_cast<double>(i - k) / static_cast<double>(n - k);
    }
    return out;
}

namespace {

// The vertices are already in the system's units, so only the axis order and sign are applied
// here; converting them again would be wrong. An empty result of SegmentArc writes nothing.
void WriteChords(RDXFParams& p, const std::vector<Vec3>& vertices, const std::string& layer) {
    if (vertices.size() < 2) return;
    const TExportCoords c = p.Coords();
    if (p.Mode & kDxfMode2D) {
        p.Entities(dxf::DxfPolyline(layer + "_2D", false));
        for (const Vec3& v : vertices) {
            const auto w = c.Written(v[0], v[1]);
            p.Extent.Extend(w[0], w[1]);
            p.Entities(dxf::DxfVertex(layer + "_2D", dxf::DxfNumber(w[0]), dxf::DxfNumber(w[1]), "0"));
        }
        p.Entities(dxf::DxfSeqEnd(layer + "_2D"));
    }
    if (p.Mode & kDxfMode3D) {
        p.Entities(dxf::Dxf3DPolyline(layer, false));
        for (const Vec3& v : vertices) {
            const auto w = c.Written(v[0], v[1]);
            p.Extent.Extend(w[0], w[1]);
            p.Entities(dxf::DxfVertex(layer, dxf::DxfNumber(w[0]), dxf::DxfNumber(w[1]), dxf::DxfNumber(v[2])));
        }
        p.Entities(dxf::DxfSeqEnd(layer));
    }
}

}  // namespace

// Uses the first three points and ignores fewer. With CurveSegments the arc becomes a polyline of
// chords, otherwise a DXF arc entity. The three positions are converted and checked before
// anything is written.
void ExportDXFCurve(RDXFParams& p, const std::vector<Vec3>& points, const std::string& layer, const std::string& name) {
    if (points.size() < 3) return;
    const std::string l = DxfTableName(layer);
    if (p.CurveSegments) {
        WriteChords(p, SegmentArc(p.CoordSys, p.Chord, 0, points[0], points[1], points[2]), l);
        return;
    }
    const TExportCoords c = p.Coords();
    std::array<Vec3, 3> s;
    for (size_t i = 0; i < 3; ++i) {
        s[i] = c.System(points[i][0], points[i][1], points[i][2]);
        if (AnyNaN(s[i])) CantConvert();
    }
    std::array<double, 2> centre;
    // The fallback passes on the Earth-centred points, not the values in s, because
    // ExportDXFPolyline converts for itself.
    if (!ArcCentre({s[0][0], s[0][1]}, {s[1][0], s[1][1]}, {s[2][0], s[2][1]}, centre)) {
        // Three points on one line: the curve is the straight line through them.
        ExportDXFPolyline(p, {points[0], points[1], points[2]}, true, l, name, 0);
        return;
    }
    const double r = std::hypot(s[0][0] - centre[0], s[0][1] - centre[1]);
    std::string radius, start, end;
    // Angles in the written axes, signs included, so that the arc runs
    // through the written points with Inverse as well.
    const auto wc = c.Written(centre[0], centre[1]);
    if (r != 0) {
        radius = dxf::DxfNumber(r * c.UnitScale());
        std::array<double, 3> deg;
        for (size_t i = 0; i < 3; ++i) {
            const auto w = c.Written(s[i][0], s[i][1]);
            deg[i] = Angle01(std::atan2(w[1] - wc[1], w[0] - wc[0])) * 57.29577951308232;
            // A tiny negative angle plus a full turn can round to the full turn, so 360 is brought
            // back to 0.
            if (deg[i] >= 360) deg[i] = 0;
        }
        // A DXF arc runs counterclockwise from its start to its end, so a clockwise curve has its
        // ends exchanged: 90 over 45 to 0 is written as 0 to 90. The direction is judged on the
        // written angles because swapping x and y mirrors the curve.
        const bool ccw = Counterclockwise(deg[0], deg[1], deg[2]);
        start = dxf::DxfNumber(ccw ? deg[0] : deg[2]);
        end = dxf::DxfNumber(ccw ? deg[2] : deg[0]);
        for (const Vec3& v : s) {
            const auto w = c.Written(v[0], v[1]);
            p.Extent.Extend(w[0], w[1]);
        }
    }
    const auto t = FormatValues(c, {wc[0], wc[1], 0});
    p.Entities(dxf::DxfArc("", l, t[0], t[1], t[2], radius, start, end));
}

// ---- the dynamic layers' objects ----

void RDXFParams::Write(const TExportShape& s) {
    if (s.Xyz.empty()) return;
    // Kind is 0 for a point, 1 for an open polyline and 2 for a closed polygon, as ExportShapeOf
    // sets it. The Earth-centred Xyz is passed because the functions called convert it themselves.
    if (s.Kind == 0) {
        ExportDXFPoint(*this, s.Name, s.Attributes, s.Layer, s.Xyz[0][0], s.Xyz[0][1], s.Xyz[0][2]);
    } else {
        ExportDXFPolyline(*this, s.Xyz, s.Kind == 1, s.Layer, s.Name, s.ID);
    }
}

// ---- the drawing ----

std::string DxfSystemComment(const TExportCoords& c) {
    const TQVX_GeographicWGS84 wgs84;
    // A null system is described by the local WGS84 object, which lives as long as the reference
    // to it.
    const TQVX_DisplayCoordSys& cs = c.CoordSys ? *c.CoordSys : wgs84;
    std::string name = cs.SystemName();
    const std::string id = cs.CrsIdentifier();
    // A name Grid with the identifier X:1 gives Grid (X:1); without a name only (X:1) remains.
    if (!id.empty()) name += (name.empty() ? "" : " ") + ("(" + id + ")");
    if (name.empty()) name = "an unnamed system";
    std::string axes;
    if (c.Geodetic())
        axes = c.ToggleXY ? "x latitude, y longitude" : "x longitude, y latitude";
    else if (c.Ecef())
        axes = "Earth-centred X, Y, Z";
    else
        axes = c.ToggleXY ? "x northing, y easting" : "x easting, y northing";
    if (c.Inverse) axes += " (negated)";
    const std::string unit = c.Geodetic() ? "degrees, heights in metre" : c.Ecef() ? "metre" : cs.UnitName();
    return "Coordinates in " + name + ": " + axes + "; unit " + unit;
}

void WriteDXFDocument(const std::string& path, RDXFParams& p, const std::function<void(RDXFParams&)>& writeObjects) {
    const std::string folder = CreateTempDir();
    // Removes the folder on every way out, exceptions included. The writers and readers of its
    // files live in inner scopes and are closed by then.
    struct RemoveFolder {
        std::string path;
        ~RemoveFolder() { DeleteDirTree(path, true); }
    } guard{folder};
    const std::string blocksPath = folder + "blocks.dxf", entitiesPath = folder + "temp.dxf";
    {
        TQVX_TextFileWriter blocks(blocksPath), entities(entitiesPath);
        // The writers are local, so the pointers in p are cleared even if writeObjects throws.
        // Declared after the writers, this runs before they are destroyed.
        struct Detach {
            RDXFParams& p;
            ~Detach() { p.BlocksWriter = p.EntitiesWriter = nullptr; }
        } detach{p};
        p.BlocksWriter = &blocks;
        p.EntitiesWriter = &entities;
        writeObjects(p);
        // The end mark goes into the entities file because that file is appended last. Both files
        // are closed before they are read back below.
        entities.WriteStr(dxf::DxfEndOfFile());
        blocks.Close();
        entities.Close();
    }
    // The drawing's texts decide the code page; names it cannot hold are
    // written readable and the user is told.
    dxf::DxfPageEncoder encoder(p.CodePage);
    // Same files, same order and same line splitting as in the writing pass, so the encoder meets
    // the lines twice in one sequence. The files are opened as binary, hence the carriage return
    // to take off.
    for (const std::string& f : {blocksPath, entitiesPath}) {
        std::ifstream in(f, std::ios::binary);
        encoder.Restart();
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            encoder.See(line);
        }
        // The loop ends in the same way at the end of the file and on a read error; bad() tells
        // the error apart, so a cut-off drawing is not committed.
        if (in.bad()) throw ExceptionQVX("Can't read " + f);
    }
    encoder.Choose();
    const std::string codePage = encoder.CodePage();
    durable::Replacement target(path);
    {
        TQVX_TextFileWriter out(target.Path().string());
        out.WriteStr(dxf::DxfHeader(p.Extent, codePage, DxfSystemComment(p.Coords())));
        const auto append = [&](const std::string& f) {
            std::ifstream in(f, std::ios::binary);
            encoder.Restart();
            for (std::string line; std::getline(in, line);) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                out.WriteStr(encoder.Encode(line));
            }
            if (in.bad()) throw ExceptionQVX("Can't read " + f);
        };
        append(blocksPath);
        // The order is fixed: header, blocks, start of the entities, then the entities with the
        // end mark.
        out.WriteStr(dxf::DxfBeginEntities());
        append(entitiesPath);
        out.Close();
    }
    target.Commit();
    if (const auto renamed = encoder.Renamed(); !renamed.empty()) {
        std::string list;
        for (const auto& [from, to] : renamed) list += (list.empty() ? "" : ", ") + from + " as " + to;
        // The text is passed as an argument of %s, so a percent sign in a layer name is not read
        // as a format.
        MessageBoxFmt("%s",
                      {"The drawing's code page " + dxf::DxfCodePageName(codePage) + " cannot hold every letter of " +
                       std::to_string(renamed.size()) + (renamed.size() == 1 ? " name" : " names") +
                       " of layers or blocks: written instead " + list},
                      MsgDlgType::Warning, {MsgDlgBtn::OK});
    }
}

}  // namespace qvx
