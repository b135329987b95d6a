// The map on paper: a sheet (A4 to A0, or the size of an area at a scale)
// with the map face above and the title block below it across the sheet
// (scale bar and north arrow, legend, title, scale and coordinate systems),
// so that nothing of the title block lies over the map; the scale that fits
// what is to be shown (places with the paper their symbols and names take)
// on the face; the pages of a print laid over the network and whether a
// page holds anything; the map picture resampled into a grid for a GeoTIFF.
// Sizes on paper come from the scale: one pixel is scale x 25.4 mm / dpi on
// the ground, measured in the plane the sheet is laid out in (the
// map-drawing plane, true to 1e-4 within 100 km of its origin, or a grid).
#pragma once

#include "maps/MapViewState.h"

#include <QImage>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace qvx {

// The largest sheet written: 16384 pixels a side and 40 million pixels
// (an A0 sheet at 150 dpi), a few hundred megabytes while it is drawn.
constexpr int kMapSheetMaxSide = 16384;
constexpr double kMapSheetMaxPixels = 40e6;

// The map's own drawing (symbols, lines and labels in pixels) is done at
// this density at most and enlarged for finer sheets, so that it keeps a
// size that reads on paper: a 16-pixel symbol is 2.7 mm.
constexpr double kMapPictureDpi = 150;

// Paper round the sheet and the title block's height below the face, mm.
constexpr double kMapSheetMarginMm = 10;
constexpr double kMapTitleBlockMm = 30;
// The narrowest title block: a face narrower than this is centred on a
// sheet this wide (plus the margins).
constexpr double kMapTitleBlockMinWidthMm = 170;
// The largest scale a fit proposes (a single point has no extent).
constexpr double kLeastFitScale = 100;
constexpr double kSinglePointScale = 1000;

struct TMapSheetSize {
    bool Valid = false;  // within the limits above
    int Width = 0, Height = 0;
    double MetresPerPixel = 0;
    double WidthMm = 0, HeightMm = 0;
};

// The pixels of a plane extent (metres) at 1:scale and dpi.
TMapSheetSize MapSheetSize(const TMapExtent& plane, double scaleDenominator, double dpi);
// The pixels of a sheet of paper at dpi, and whether it is within the limits.
TMapSheetSize PaperSize(double widthMm, double heightMm, double dpi);

// A scale among the usual ones (1, 2, 2.5 or 5 times a power of ten) near
// the one of the window: ground metres a screen pixel at the screen's dpi.
double RoundScaleDenominator(double metresPerPixel, double screenDpi);
// The smallest of the usual scale denominators not below the given one.
double RoundScaleUp(double denominator);

// The sheets offered, portrait and landscape.
struct TMapPaper {
    std::string Name;  // "A4 landscape"
    double WidthMm = 0, HeightMm = 0;
};
const std::vector<TMapPaper>& MapPapers();

// A sheet's parts in millimetres from its top left corner.
struct TMapSheetLayout {
    bool Valid = false;  // the face has room left
    double PaperWidthMm = 0, PaperHeightMm = 0;
    QRectF Face, TitleBlock;
};
// The face and the title block inside the margin of a sheet of paper.
TMapSheetLayout MapSheetLayout(double paperWidthMm, double paperHeightMm, double marginMm = kMapSheetMarginMm);
// The sheet made round a face of this size.
TMapSheetLayout MapSheetLayoutAroundFace(double faceWidthMm, double faceHeightMm);

// What a sheet shows, in the plane it is laid out in (metres): places
// (a point, or the box of an object) with the paper their symbol and name
// take round them, in millimetres, and the lines between places.
struct TSheetItem {
    double West = 0, East = 0, South = 0, North = 0;
    double LeftMm = 0, RightMm = 0, UpMm = 0, DownMm = 0;
};
struct TSheetLine {
    double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
};
struct TSheetContent {
    std::vector<TSheetItem> Items;
    std::vector<TSheetLine> Lines;
    bool Empty() const { return Items.empty() && Lines.empty(); }
};

// The plane box the content takes on paper at a scale (its places'
// symbols and names included); invalid for no content.
TMapExtent ContentExtent(const TSheetContent& content, double scaleDenominator);

// The largest usual scale at which the content with its symbols and names
// fits a face, and the plane point the face is centred on so that the
// content lies in its middle. None without content, or when the names
// alone take more paper than the face has.
struct TSheetFit {
    double Scale = 0;
    double CentreX = 0, CentreY = 0;
};
std::optional<TSheetFit> FitContent(const TSheetContent& content, double faceWidthMm, double faceHeightMm);
// The face's plane extent centred on a point at a scale.
TMapExtent FaceExtent(double centreX, double centreY, double faceWidthMm, double faceHeightMm, double scaleDenominator);

// The pages of a print at a scale: pages of the face's ground size in a
// block of columns and rows centred on the content (its box at the
// scale), the first page at the top left.
struct TPrintBlock {
    double Scale = 0;
    double PageWidth = 0, PageHeight = 0;  // plane metres
    double West = 0, North = 0;
    int Columns = 0, Rows = 0;
    TMapExtent Page(int column, int row) const;
};
// A print takes at most this many pages across and down.
constexpr int kMaxPrintColumns = 10, kMaxPrintRows = 10;
std::optional<TPrintBlock> PrintBlockFor(const TSheetContent& content, double scaleDenominator, double faceWidthMm,
                                         double faceHeightMm);
// Whether something of the content (a place with its symbol and name, or
// a line) lies on a page at the scale.
bool PageHoldsContent(const TSheetContent& content, const TMapExtent& page, double scaleDenominator);

// One entry of the legend: the layer's symbol, or its line when it has none.
struct TMapLegendEntry {
    std::string Name;
    QImage Symbol;
    uint32_t LineColor = 0;  // Windows colour 0x00BBGGRR
    int LineWidth = 1;
};

struct TMapSheet {
    TMapSheetLayout Layout;
    QImage Map;  // the picture of the face, one pixel a sheet pixel
    double ScaleDenominator = 0;
    double Dpi = 96;
    double MetresPerPixel = 0;
    // Degrees clockwise from the sheet's up to true north at its centre.
    double NorthAngle = 0;
    std::string Title, Subtitle;
    // The plane of the sheet and the project's own system, as lines of text.
    std::vector<std::string> Systems;
    std::vector<TMapLegendEntry> Legend;
};

// The sheet on a painter whose device pixels are the sheet's at its dpi,
// origin at the sheet's top left: the face's picture framed, the title
// block below it.
void DrawMapSheet(QPainter& painter, const TMapSheet& sheet);
// The title block alone into its rectangle (painter pixels at the sheet's dpi).
void DrawMapTitleBlock(QPainter& painter, const QRectF& block, const TMapSheet& sheet);
// The whole sheet as a picture.
QImage ComposeMapSheet(const TMapSheet& sheet);

// The plane of the map-drawing projection as PROJ writes it (the origin in degrees).
std::string MapDrawingProjDefinition(double originLatitude, double originLongitude);

// A picture of a plane extent resampled onto grid pixels: the centre of
// grid pixel (i, j), (west + (i + 0.5) pixel, north - (j + 0.5) pixel),
// taken to the plane by toPlane and read bilinearly from the picture
// (white outside it or where toPlane fails). toPlane runs at the corners
// of 16-pixel cells, the places within a cell are interpolated (well
// under a tenth of a pixel for any map projection over a sheet).
using TGridToPlane = std::function<bool(double easting, double northing, double& x, double& y)>;
QImage ResampleToGrid(const QImage& picture, const TMapExtent& plane, QSize size, double west, double north, double pixel,
                      const TGridToPlane& toPlane);
// The plane box of a grid rectangle, from points along its edges.
TMapExtent PlaneBoxOfGridRect(const TMapExtent& grid, const TGridToPlane& toPlane);

// The writers raise ExceptionQVX naming the file when it cannot be
// written; the file then is left as it was (written whole or not at all).
void WriteMapSheetPng(const TMapSheet& sheet, const std::string& path);
// One page of the sheet's paper: the map as a picture, the title block as
// text and lines.
void WriteMapSheetPdf(const TMapSheet& sheet, const std::string& path);
// The face's picture alone as an RGB GeoTIFF: upper left corner (x of the
// west edge, y of the north edge) and square pixels of the given size, in
// the system of the WKT (none written when it is empty); the title, scale
// and systems go into its description.
void WriteMapSheetGeoTiff(const TMapSheet& sheet, const std::string& path, double west, double north, double pixelSize,
                          const std::string& wkt);
// The WKT of a PROJ definition or an identity ("EPSG:6677"); empty when
// GDAL does not know it.
std::string SpatialReferenceWkt(const std::string& definition);

}  // namespace qvx
