// DXF export of map objects in a chosen coordinate system: the stored
// options, points with their name and height label blocks and symbol
// inserts, 2-D and 3-D polylines, point blocks of alignments, three-point
// curves as arcs or chords, and the driver that assembles one R12 drawing.
// Plan values and heights of plane systems are written in the system's own
// linear unit with four decimals, geodetic ones in degrees with nine.
#pragma once

#include "dxf/Fragments.h"
#include "maps/MapObject.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace qvx {

class TQVX_DisplayCoordSys;
class TQVX_TextFileWriter;
class TQMV_Coord;

// WGS 84 Earth-centred coordinates into the output system's plan pair and
// height: the system's first coordinate (latitude, northing) becomes y and
// the second x, unless ToggleXY; Inverse negates both plan coordinates,
// never the height. Values in the system's units (degrees for geodetic
// systems, metres otherwise).
struct TExportCoords {
    const TQVX_DisplayCoordSys* CoordSys = nullptr;  // geographic WGS 84 when null
    bool ToggleXY = false;
    bool Inverse = false;
    // The system's own three values; NaN when it cannot convert the point.
    Vec3 System(double X, double Y, double Z) const;
    // x, y, height as written: plane values and heights in the system's
    // own linear unit (US survey feet for a system in them), degrees with
    // ellipsoidal heights in metres, Earth-centred metres; NaN when the
    // system cannot convert the point.
    Vec3 Convert(double X, double Y, double Z) const;
    // System units per metre of plane values and heights (1 but for plane
    // systems in a unit other than the metre).
    double UnitScale() const;
    // The written x, y of the system's first and second values.
    std::array<double, 2> Written(double c1, double c2) const;
    bool Geodetic() const;
    bool Ecef() const;
};

enum : uint8_t { kDxfMode2D = 1, kDxfMode3D = 2 };

struct RDXFParams {
    bool ToggleXY = false;
    bool Inverse = false;
    const TQVX_DisplayCoordSys* CoordSys = nullptr;  // not owned; geographic WGS 84 when null
    // Drawing units per label unit (from the map scale).
    double LabelSize = 1.0;
    int HeightDecimals = 2;
    uint8_t Mode = kDxfMode3D;  // kDxfMode2D | kDxfMode3D
    uint8_t LayersBy = 0;       // 0 the "LayerName" attribute, 1 the field layer's name
    bool CurveSegments = false;
    double Chord = 1.0;  // metres
    int Counter = 0;     // points written so far (names the label blocks)
    TQVX_TextFileWriter* BlocksWriter = nullptr;
    TQVX_TextFileWriter* EntitiesWriter = nullptr;
    // The 8-bit code page of the texts (iconv name).
    std::string CodePage = dxf::kDefaultDxfCodePage;
    // The plan extent of what has been written, for the drawing's view.
    dxf::TPlanExtent Extent;

    TExportCoords Coords() const { return {CoordSys, ToggleXY, Inverse}; }
    // One map object (the dynamic layers' points, lines and areas).
    void Write(const struct TExportShape& shape);
    // One fragment as one line, in the code page.
    void Blocks(const std::string& fragment);
    void Entities(const std::string& fragment);
};

void InitDXFParams(RDXFParams& p);
// Defaults, then the options stored under ExportParams\DXF.
void LoadDXFParams(RDXFParams& p);
void SaveDXFParams(const RDXFParams& p);

// The export options dialog of DXF exports, installed by the windows; the
// system (or null) is preselected. True on OK with the options stored and
// CoordSys set to the chosen system, which the chooser keeps alive.
class TDXFParamsChooser {
public:
    virtual ~TDXFParamsChooser() = default;
    virtual bool Choose(RDXFParams& p, const TQVX_DisplayCoordSys* system) = 0;
};
void SetDXFParamsChooser(TDXFParamsChooser* chooser);
// False without an installed dialog.
bool ChooseDXFParams(RDXFParams& p, const TQVX_DisplayCoordSys* system);

// x, y, height; ExceptionWide "Can't convert coordinates" for NaN.
Vec3 DXFCoordValues(const RDXFParams& p, double X, double Y, double Z);
std::array<std::string, 3> DXFCoordTexts(const RDXFParams& p, double X, double Y, double Z);
std::array<std::string, 3> DXFDeltaTexts(const RDXFParams& p, const Vec3& first, const Vec3& second);

void ExportDXFPoint(RDXFParams& p, const std::string& name, const ARFieldNameAndValue* attributes, std::string layer, double X,
                    double Y, double Z);
void ExportDXFCoordPoint(RDXFParams& p, const TQMV_Coord& c, int32_t id, const ARFieldNameAndValue* attributes,
                         const std::string& layer, const std::string& name);
void ExportDXFVertex(RDXFParams& p, const std::string& layer, bool is3D, double X, double Y, double Z);
// Earth-centred vertices; open for a line, closed for an area.
void ExportDXFPolyline(RDXFParams& p, const std::vector<Vec3>& vertices, bool open, const std::string& layer,
                       const std::string& name, int32_t id);
void ExportDXFPointBlock(RDXFParams& p, const std::vector<Vec3>& vertices, const std::string& layer, const std::string& name,
                         int32_t id);
// Start, middle and end point of a curve.
void ExportDXFCurve(RDXFParams& p, const std::vector<Vec3>& points, const std::string& layer, const std::string& name);

// The centre of the circle through three plan points; false when they lie
// on one line (there is none).
bool ArcCentre(const std::array<double, 2>& p1, const std::array<double, 2>& p2, const std::array<double, 2>& p3,
               std::array<double, 2>& centre);
// The arc through three Earth-centred points as vertices (c1, c2, c3) in the
// system's display units, chords of the given length in metres (-1: use the
// step angle in radians). Collinear points and a chord longer than the
// diameter give the three points themselves: a straight line is the best
// the chord rule can do there.
std::vector<Vec3> SegmentArc(const TQVX_DisplayCoordSys* system, double chord, double step, const Vec3& p1, const Vec3& p2,
                             const Vec3& p3);
// Round half to even, as the chord counts are.
int64_t RoundHalfEven(double v);

// The drawing's 999 comment: the system with its identity, the axes and
// the unit the values are in.
std::string DxfSystemComment(const TExportCoords& coords);

// Writes one R12 drawing to path: the objects write their blocks and
// entities (to files in a private temporary folder), then the header with
// the extent of what they wrote, the blocks and the entities replace the
// target at once. The temporary folder goes on every path; a failure
// leaves the target as it was.
void WriteDXFDocument(const std::string& path, RDXFParams& p, const std::function<void(RDXFParams&)>& writeObjects);

}  // namespace qvx
