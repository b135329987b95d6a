// The writers the map objects export through: MapInfo (TAB or MIF, through
// GDAL), ESRI shapefiles with their DBF tables (formats/shape), DXF R12 text,
// KML lines, the project exchange document and PNEZD text. Numbers are
// always written with '.' whatever the locale.
#pragma once

#include "maps/DxfExport.h"
#include "maps/MapObject.h"

#include <array>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace shape {
class ShapeWriter;
class TableWriter;
}  // namespace shape

namespace qvx {

class TQVX_CoordTemplate;

// One exported object as the writers see it: its plan coordinates and
// heights in the output system (one for a point), its name, id, GUID text,
// StyleID, attributes and whether the shape is closed.
struct TExportShape {
    int Kind = 0;  // 0 point, 1 polyline, 2 polygon
    std::vector<Vec3> Vertices;
    // The same vertices WGS 84 Earth-centred (DXF converts them itself).
    std::vector<Vec3> Xyz;
    // The same vertices in WGS 84 longitude, latitude, height (KML).
    std::vector<Vec3> Geographic;
    std::string Name, Guid, Layer;
    int32_t ID = 0, StyleID = 0;
    const ARFieldNameAndValue* Attributes = nullptr;
    const TXNV_LayerProps* Style = nullptr;
};

// Text of an attribute value ("" for Null).
std::string AttributeText(const TAttributeValue& v);
// A "Time" attribute's text (a GPS time in ticks) in a time display mode,
// rounded to whole ticks, with the date before the time in modes 2 to 4;
// empty stays empty and a text that is no number is kept as it is.
std::string TimeAttributeText(const std::string& raw, int timeMode);
// '.'-separated decimal text of a number with that many decimals.
std::string DotNumber(double v, int decimals);
// XML text with &, <, >, " and ' escaped.
std::string XmlEscape(const std::string& s);

// One MapInfo table of mixed points, polylines and regions (GDAL's MapInfo
// driver) with the text columns ID, Caption, Comment, CommentData,
// RecognizeText, Time, CodeNum and Code, each feature styled after its
// object's style. The table's CoordSys is the export system's (WGS 84 for
// geographic values; NonEarth only for a system without an identity) and
// its Charset one that holds all its texts (MapInfoCharsetFor). The
// features are gathered and the files written on Close, under temporary
// names that replace older files (of either case) at the end.
struct RTABHandls {
    // path + ".tab" or ".mif" (format "tab" or "mif"); raises naming the
    // path when it cannot. The system is the one Coords convert into
    // (geographic WGS 84 when null); addSystemInfo is kept for the callers
    // that name it: every table is georeferenced. Bounds (west or minimum
    // x, south, east, north) fix the table's coordinate precision; a little
    // margin is added.
    RTABHandls(const std::string& pathWithoutExtension, const std::string& format, bool addSystemInfo,
               const std::array<double, 4>& bounds, const TQVX_DisplayCoordSys* system = nullptr);
    ~RTABHandls();
    RTABHandls(const RTABHandls&) = delete;
    RTABHandls& operator=(const RTABHandls&) = delete;
    void Write(const TExportShape& shape);
    void Close();

    TExportCoords Coords;
    std::string FileName;

private:
    struct Feature {
        int Kind = 0;
        std::vector<Vec3> Vertices;
        std::array<std::string, 8> Values;
        std::string Style;
    };
    void Release();
    void* dataset_ = nullptr;
    void* layer_ = nullptr;
    std::string base_, temp_;
    bool tab_ = true, done_ = false;
    std::array<double, 4> bounds_{};
    const TQVX_DisplayCoordSys* system_ = nullptr;
    std::vector<Feature> features_;
};

// The OGR style string of a MapInfo feature of the style: pen (width,
// pattern 2, colour), brush (border and back colours, pattern), symbol 34
// of size 12 in colour 255; of a point (kind 0) its symbol alone, of a
// polyline (1) its pen, of a region (2) its pen and brush, all three for
// another kind.
std::string MapInfoStyle(const TXNV_LayerProps& style, int kind = -1);

// Three shapefiles beside each other: base + "_Point" (type 11),
// "_Polyline" (13) and "_Polygon" (15), each with its DBF table of the
// text columns ID, Caption, Comment, CommentData, RecognizeText, CodeNum
// and Code (cut to ten characters, as DBF keeps them) in UTF-8, which the
// .cpg beside it names. The files are written under temporary names and
// take their names only on Close, so a failed export leaves older files
// as they were. A table stops at dBASE's 2 GB (1,207,129 objects of a
// kind): the export is then refused with the count, nothing replaced.
struct RSHPHandls {
    explicit RSHPHandls(const std::string& base);
    ~RSHPHandls();
    RSHPHandls(const RSHPHandls&) = delete;
    RSHPHandls& operator=(const RSHPHandls&) = delete;
    void Write(const TExportShape& shape);
    void Close();
    // A lower limit of each table than dBASE's 2 GB (tests).
    void SetTableByteLimit(int64_t bytes);

    TExportCoords Coords;
    std::string Base;
    // Records written to the point, line and polygon files.
    std::array<int, 3> Counters{};

private:
    struct File {
        std::unique_ptr<shape::ShapeWriter> shp;
        std::unique_ptr<shape::TableWriter> dbf;
    };
    void Release();
    std::array<File, 3> files_;  // the writers are empty until opened
    std::string temp_;
    bool done_ = false;
};

// A coordinate text file, one line a point or vertex. Without a template
// a line is the counter, the three coordinates and the name in double
// quotes, comma-separated; with one, each field of the template in order
// gives its value followed by the template's separator (name, coordinates,
// minutes and seconds of geodetic angles by the template's angle forms,
// counter, comment, recognized text, attributes, code, time, number code),
// numbers with the template's decimal separator. Coordinates are the
// system's values with four decimals in the user's linear unit, degrees
// with nine. The file replaces an older one only on Close.
struct RTXTFile {
    explicit RTXTFile(const std::string& path, const TQVX_CoordTemplate* tmpl = nullptr);
    ~RTXTFile();
    RTXTFile(const RTXTFile&) = delete;
    RTXTFile& operator=(const RTXTFile&) = delete;
    // Every vertex; the name, or the id when the object has none.
    void Write(const TExportShape& shape);
    // One line; ExceptionWide "Can't convert coordinates" for NaN.
    void ExportTextLine(const std::string& name, const TExportShape& shape, double X, double Y, double Z);
    void Close();

    TExportCoords Coords;
    const TQVX_CoordTemplate* Template = nullptr;
    // Lines written so far minus one: the first line says 1 when the
    // export starts it at -1.
    int Counter = -1;

private:
    std::string text_;
    std::string path_;
    bool closed_ = false;
};

// The KML placemark of one object: points refer to the style "p", lines
// to "l" and areas to "g" followed by the object's StyleID.
void AppendKmlPlacemark(std::vector<std::string>& lines, const TExportShape& shape);
// The three styles a StyleID stands for ("p" icon, "l" line, "g" area).
// The icon is the style's symbol picture fitted into 32 x 32 pixels, saved
// as "1" + StyleID + ".png" in iconFolder (the document's own folder) and
// named by that relative name; without a picture the icon style names no
// file.
std::vector<std::string> KmlStyleFragments(const TXNV_LayerProps& style, const std::string& iconFolder);

// Styles for every "#p", "#l" and "#g" style the placemarks of the lines
// refer to but no <Style> defines (objects without a style of their own
// refer to style 0): the default style's, inserted before line `at`, by
// default the last line (the document's footer).
void AppendMissingKmlStyles(std::vector<std::string>& lines, size_t at = std::string::npos);

// The attributes as an HTML table (the placemark description).
std::string AttributesTable(const ARFieldNameAndValue& attributes);
// One element a attribute, "DataDictionary" as DataLine elements of its
// tab-separated lines; each line ended with CR LF; texts escaped.
std::string AttributeElements(const std::string& indent, const ARFieldNameAndValue& attributes);
// A placemark of the project exchange document at the given depth.
void AppendExchangePlacemark(std::string& out, const TExportShape& shape, int depth);
// A folder of the exchange document's text form at `level` tabs: its start
// tag with the attributes in the order given and its name, each on a line,
// then what `children` appends to `out`, then its end tag.
void AppendExchangeFolder(std::string& out, int level, const std::vector<std::pair<std::string, std::string>>& attributes,
                          const std::string& name, const std::function<void()>& children);
// The lines of the exchange document's coordinate-system block; the
// coordinate-system layer installs the writer of the project's systems,
// without one the block is empty.
using ExchangeCoordSystemsWriter = std::function<std::vector<std::string>()>;
void SetExchangeCoordSystemsWriter(ExchangeCoordSystemsWriter writer);
// The exchange document's header: the document start, the styles of the
// objects (three fragments each, icons in iconFolder) and the
// coordinate-system block, each line ended by CR LF; and its footer.
std::string ExchangeHeader(const std::vector<const TXNV_LayerProps*>& styles, const std::string& iconFolder);
std::string ExchangeFooter();

// Writes lines to a file with CR LF; raises naming the path on failure.
void WriteTextLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace qvx
