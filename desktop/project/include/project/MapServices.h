// What the project objects need of the maps, coordinate-system and export
// layers that stand above them: the layer base and its style (stored in
// table LayerProps), the map view that turns longitude and latitude into
// pixels, the display coordinate system, the point exporters, and the
// registry through which objects reach the open project's object lists.
// The higher layers install the real ones; tests install doubles.
#pragma once

#include "core/ProgramDatabase.h"
#include "core/GeoRoutines.h"

#include <QImage>
#include <QRect>
#include <QPointF>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qvx {

class TQVX_Feature;
class TQVX_ObjectList;
class TQVX_ProjectProperties;
class TQVX_Recordset;
class TQVX_Solution;
class TQVX_EventsHeader;
struct TLinePoint;

// The style of a layer or of one object (one LayerProps row). Colours are
// Windows colour values 0x00BBGGRR.
class TXNV_LayerProps {
public:
    TXNV_LayerProps() = default;
    explicit TXNV_LayerProps(std::string layerName) : LayerName(std::move(layerName)) {}

    // The parameter database's row of LayerName; false when there is none.
    bool LoadByName(TXNV_Database& paramDatabase);
    // Stores the style under LayerName in the parameter database.
    void SaveByName(TXNV_Database& paramDatabase);
    // The project's row of StyleID.
    bool LoadByStyleID(TXNV_Database& projectDatabase, int32_t styleID);
    // Updates the row of StyleID or appends one and takes its id.
    void SaveByStyleID(TXNV_Database& projectDatabase);
    // The project's style of a processing mode.
    bool LoadByEngineMode(TXNV_Database& projectDatabase, int mode);
    // Updates the project's row of EngineMode (1..10) or appends one.
    void SaveByEngineMode(TXNV_Database& projectDatabase);

    std::string LayerName;
    std::string GroupName;
    int32_t StyleID = 0;
    int EngineMode = 0;
    bool Visible = true;
    bool LineVisible = true;
    uint32_t LineColor = 0x808080;
    int LineWidth = 1;
    bool DrawArrow = false;
    bool CharSymbol = false;
    int SymbolChar = 'o';
    std::string SymbolFontName = "Sans";
    double SymbolFontSize = 8;
    bool ColourByPrecision = false;
    uint32_t SymbolColor = 0x0000FF;
    uint32_t FloatColor = 0x00FFFF;
    bool Halo = false;
    uint32_t HaloColor = 0xFFFFFF;
    std::vector<int> LabelKinds;
    std::string Separator = " ";
    bool UpperCase = false;
    int LabelPosition = 5;
    int LabelOffset = 2;
    bool LabelVisible = false;
    bool LabelOutline = false;
    bool LabelShadow = false;
    std::string LabelFontName = "Sans";
    double LabelFontSize = 8;
    uint32_t LabelColor = 0;
    int TextHeight = 0;  // measured by the label pass
    int ImageIndex = -1;
    int LabelCoordMode = 0;
    uint32_t FillColor = 0xFFFFFF, FillBackColor = 0xFFFFFF;
    int FillPattern = 1;
    bool FillTransparent = true;
    // The border of filled regions; style 0 draws none.
    int RegionBorderStyle = 1;
    uint32_t RegionBorderColor = 0;
    int RegionBorderWidth = 1;
    int RegionBorderWidthUnit = 0;
    // Symbol values kept, compared and copied with the rest.
    int SymbolType = 0;
    int BitmapSize = 0;
    bool BitmapTransparent = false;
    std::string BitmapName;
    bool FontBold = false, FontItalic = false, FontUnderline = false, FontShadow = false;
    bool SymbolOpaque = false;  // not stored
    // Label font values beyond those above; TextBackColor is HaloColor.
    bool TextFontBold = false, TextFontItalic = false, TextFontUnderline = false;
    bool TextFontOpaque = false, TextFontDblSpace = false;
    int TextFontRotation = 0;
    // Label rules beyond those above.
    bool LabelDuplicate = false, LabelPartialObjects = false, LabelOverlap = false;
    int LabelMax = 0;
    QImage Symbol;  // the symbol picture; null when none

private:
    void ReadRow(TXNV_Recordset& rs);
    void WriteRow(TXNV_Recordset& rs, bool withName);
};

// LabelValues of a LayerProps row: one integer a line, each ended by CR LF.
std::string LabelValuesText(const std::vector<int>& kinds);
std::vector<int> ParseLabelValues(const std::string& text);

// The layer base of the object lists: a name and one owned style.
class TQVX_Layer {
public:
    explicit TQVX_Layer(std::string name = {}) : Style(std::make_unique<TXNV_LayerProps>(name)), name_(std::move(name)) {}
    virtual ~TQVX_Layer() = default;
    TQVX_Layer(const TQVX_Layer&) = delete;
    TQVX_Layer& operator=(const TQVX_Layer&) = delete;

    virtual std::string GetName() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    std::unique_ptr<TXNV_LayerProps> Style;

private:
    std::string name_;
};

// A display coordinate system: WGS 84 ECEF into its three coordinates
// (NaN when the conversion fails) and its kind ('G' geodetic, 'E' ECEF,
// otherwise grid).
class TQVX_DisplayCoordSys {
public:
    virtual ~TQVX_DisplayCoordSys() = default;
    virtual Vec3 FromXYZ(double x, double y, double z) const = 0;
    virtual char Kind() const = 0;
    // The system as PROJ knows it ("EPSG:32654"), for the files that name
    // their coordinate system; empty when it has no such identity (a local
    // or edited system).
    virtual std::string CrsIdentifier() const { return {}; }
    // Metres in one of the system's own length units (0.3048006096... for
    // US survey feet): FromXYZ gives metres, files take the system's unit.
    virtual double MetresPerUnit() const { return 1.0; }
    // The unit's name as PROJ gives it ("metre", "US survey foot").
    virtual std::string UnitName() const { return "metre"; }
    // The system's name for the people reading a file.
    virtual std::string SystemName() const { return {}; }
};

// Geographic WGS 84: latitude, longitude (degrees), ellipsoidal height.
class TQVX_GeographicWGS84 : public TQVX_DisplayCoordSys {
public:
    Vec3 FromXYZ(double x, double y, double z) const override;
    char Kind() const override { return 'G'; }
    std::string CrsIdentifier() const override { return "EPSG:4326"; }
    std::string SystemName() const override { return "WGS 84"; }
};

// A WGS 84 Earth-centred point as export files write it in the system: x,
// y and height. Plane values and heights are in the system's own unit with
// the easting as x, geographic values are degrees with the longitude as x
// and the ellipsoidal height in metres, Earth-centred metres stay as they
// are; NaN when the system cannot convert the point.
Vec3 FileCoordinates(const TQVX_DisplayCoordSys& system, double X, double Y, double Z);

// What PROJ says of a system identifier such as "EPSG:2263": its ESRI WKT
// (the .prj of shapefiles), its name and the metres of its linear unit
// with the unit's name (1 and "metre" for geographic systems). False when
// PROJ does not know it.
struct TCrsDescription {
    std::string EsriWkt, Name, UnitName = "metre";
    double MetresPerUnit = 1.0;
    bool Geographic = false;
};
bool DescribeCrs(const std::string& identifier, TCrsDescription& out);
// The .prj beside a shapefile base path (base + ".prj") of the system's
// identifier; nothing for a system without one. Raises naming the path
// when it cannot write.
void WriteShapePrj(const std::string& base, const TQVX_DisplayCoordSys* system);
// The charset of a MapInfo table of these (UTF-8) texts: the first of the
// charsets GDAL's MapInfo driver knows that holds every character (Windows
// code pages first, WindowsLatin1 for plain ASCII); when none does, UTF-8
// if utf8Allowed (the linked GDAL writes UTF-8 tables), else the one that
// holds most of the texts, with the characters it lacks in Missing.
struct TMapInfoCharset {
    std::string Encoding;  // iconv name, GDAL's ENCODING option
    std::string Charset;   // the table's Charset as MapInfo names it
    std::string Missing;   // the characters it lacks, each once (UTF-8)
};
TMapInfoCharset MapInfoCharsetFor(const std::vector<std::string>& texts, bool utf8Allowed);
// Whether a text has a byte beyond ASCII.
bool BeyondAscii(std::string_view text);
// The Charset a vector table (TAB or MIF) declares for its texts: Neutral
// where every text is ASCII, as GDAL writes a table of its own (every
// reader reads ASCII alike under any charset, and none then has to convert
// each text of each row: a million points read half as fast again
// otherwise), else MapInfoCharsetFor's. Only the texts beyond ASCII decide
// the charset, so a caller may give those alone.
TMapInfoCharset MapInfoTableCharsetFor(const std::vector<std::string>& texts, bool utf8Allowed);
// The text as the table takes it: each character the charset lacks as '?',
// so that a lost letter keeps its place instead of vanishing.
std::string MapInfoText(const std::string& text, const TMapInfoCharset& charset);
// The text in the charset's bytes (its own UTF-8 for UTF-8 and Neutral),
// as a hand-written MapInfo file holds it.
std::string MapInfoEncodeText(const std::string& utf8, const TMapInfoCharset& charset);
// Bytes of a MapInfo file in its charset (the header's name) as UTF-8; the
// bytes as they are for Neutral, a charset of no known code page, or bytes
// that are not of it.
std::string MapInfoDecodeText(const std::string& bytes, const std::string& charsetName);
// What the user is told of a table whose charset lacks characters of its
// texts; empty when it lacks none.
std::string MapInfoLossNotice(const std::string& table, const TMapInfoCharset& charset);
// Whether the linked GDAL's MapInfo driver writes UTF-8 tables (it names
// "UTF-8" among its charsets).
bool GdalMapInfoTakesUtf8();
// "CoordSys Earth Projection ..." of the system as GDAL's MapInfo driver
// writes it (units and false origins in the system's own unit); empty for
// a system without an identity GDAL knows.
std::string MapInfoCoordSysClause(const TQVX_DisplayCoordSys* system);
// The identity ("EPSG:2263") of the system GDAL writes this very clause for
// (numbers within 1e-9); empty when none.
std::string CrsIdentifierOfMapInfoClause(const std::string& clause);
// A GDAL spatial reference (OGRSpatialReferenceH) of the system for a
// MapInfo table, so that GDAL writes its CoordSys clause; WGS 84 for null;
// null for a system without an identity (the table is NonEarth). The caller
// releases it with OSRRelease.
void* NewMapInfoSrs(const TQVX_DisplayCoordSys* system);

// The map window as the objects use it.
class TQVX_MapView {
public:
    virtual ~TQVX_MapView() = default;
    virtual QPointF LonLatToScreen(double lon, double lat) const = 0;
    virtual QRect ViewRect() const = 0;
    virtual const TQVX_DisplayCoordSys* CoordSys() const { return nullptr; }
    // One selection list per object kind.
    std::vector<TQVX_Feature*>& Selection(int kind) { return selection_.at(static_cast<size_t>(kind) % 12); }

private:
    std::array<std::vector<TQVX_Feature*>, 12> selection_;
};

// A plain equirectangular view: a longitude and latitude window over a pixel
// rectangle (the map-drawing projection replaces it).
class TQVX_GeographicView : public TQVX_MapView {
public:
    TQVX_GeographicView(QRect view, double west, double south, double east, double north,
                        const TQVX_DisplayCoordSys* cs = nullptr)
        : view_(view), west_(west), south_(south), east_(east), north_(north), cs_(cs) {}
    QPointF LonLatToScreen(double lon, double lat) const override {
        return {view_.left() + (lon - west_) / (east_ - west_) * view_.width(),
                view_.top() + (north_ - lat) / (north_ - south_) * view_.height()};
    }
    QRect ViewRect() const override { return view_; }
    const TQVX_DisplayCoordSys* CoordSys() const override { return cs_; }

private:
    QRect view_;
    double west_, south_, east_, north_;
    const TQVX_DisplayCoordSys* cs_;
};

// Point exporters of the map layer: the shapefile, DXF and GIS text writers.
class TQVX_ShapePointExporter {
public:
    virtual ~TQVX_ShapePointExporter() = default;
    virtual void Point(int32_t id, const std::string& name, double x, double y, double z) = 0;
};

class TQVX_DxfExporter {
public:
    virtual ~TQVX_DxfExporter() = default;
    virtual void Point(int32_t id, const std::string& name, const std::string& layer, double x, double y, double z) = 0;
    // A line through WGS 84 Earth-centred vertices, open for a line.
    virtual void Polyline(int32_t id, const std::string& name, const std::string& layer, const std::vector<Vec3>& vertices,
                          bool open) = 0;
    virtual void ExportList(const std::vector<TQVX_Feature*>& objects) = 0;
};

class TQVX_GisTextExporter {
public:
    virtual ~TQVX_GisTextExporter() = default;
    // An empty name is replaced by the id; every point is counted.
    virtual void Point(int32_t id, const std::string& name, double x, double y, double z) = 0;
    int Count = 0;
};

// The labels drawn in the current paint, in cells of 64 pixels so that a
// collision test looks only at its neighbours. The map clears it before
// each paint; each label keeps the kind of its layer (-1 for the event and
// solution point layers, which every label respects).
class TLabelIndex {
public:
    // Empties the index for the next paint. The cells keep their storage,
    // since a paint's labels fill much the same cells as the last one's and
    // a redraw then allocates nothing; past 4,096 cells (a screen of
    // 3840 x 2160 has 2,040) they are let go.
    void Clear();
    void Add(const QRect& r, int kind);
    bool Collides(const QRect& r, int maxKind) const;

private:
    struct Item {
        QRect rect;
        int kind;
    };
    std::unordered_map<int64_t, std::vector<Item>> cells_;
};

// The open project as its objects reach it: the processing manager's
// object lists by kind, the project properties, the main map window, the
// solution reader's track and the project-open flag.
struct TQVX_ProjectContext {
    std::array<TQVX_ObjectList*, 12> Layers{};
    std::vector<TQVX_EventsHeader*> EventHeaders;
    std::vector<TQVX_ObjectList*> SolutionPointLayers;
    TQVX_ProjectProperties* Properties = nullptr;
    TQVX_MapView* MainMap = nullptr;
    TXNV_Database* ParamDatabase = nullptr;
    // The kinematic track of a solution whose record sets are both kinematic.
    std::function<void(TQVX_Solution&, std::vector<TLinePoint>&)> ReadTrack;
    bool ProjectOpen = false;
    // The name prefix of GIS text exports (program settings).
    std::string GisPrefix;
    // The program's styles of network edges in state 3 and state 0.
    TXNV_LayerProps* EdgeStyleState3 = nullptr;
    TXNV_LayerProps* EdgeStyleState0 = nullptr;
    TLabelIndex Labels;
    TQVX_ObjectList* Layer(int kind) const { return kind >= 0 && kind < 12 ? Layers[static_cast<size_t>(kind)] : nullptr; }
    TQVX_Recordset* RecordsetByID(int32_t id) const;
};
TQVX_ProjectContext& ProjectContext();

// The data module's 16-pixel picture lists; substitute pictures stand at
// the indexes the objects use until the program's own are installed.
QImage ObjectImage(int index);
QImage MenuImage(int index);

// QColor-free conversion of a Windows colour value.
inline uint32_t WinColorToRgb(uint32_t c) { return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

}  // namespace qvx
