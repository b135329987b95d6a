// Stateless drawing routines of the map objects, layers, legends and style
// samples on 32-bit bitmaps (QImage ARGB32, alpha in the top byte): segment
// clipping, thick and antialiased lines, arrow heads, styled paths with holes,
// ellipses and arcs, label texts, picture and colour operations. Screen
// coordinates are float pixels, y downward. Inverted draws the complements of
// the style's colours: the selected look.
#pragma once

#include "project/MapServices.h"

#include <QImage>
#include <QPointF>
#include <QRect>

#include <QByteArray>
#include <QFont>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QPainter;

namespace qvx {
// Names of their own: the project objects have routines of the same names
// with other colour scales.
inline namespace bitmap32 {

using Bitmap32 = QImage;  // always Format_ARGB32
Bitmap32 MakeBitmap32(int width, int height, uint32_t argb = 0);

// The pen of the bitmap's canvas as the line routines use it.
struct TPen32 {
    uint32_t Color = 0;  // Windows colour 0x00BBGGRR
    int Width = 1;
};

// Windows colour -> opaque ARGB; inverted takes the complement first.
uint32_t Color32(uint32_t winColor, bool inverted = false);

// Cohen-Sutherland bits: 1 left, 2 right, 4 top, 8 bottom; 0 inside.
int OutCode(double x, double y, const QRectF& r);
bool ClipSegment(QPointF& a, QPointF& b, const QRectF& r);
// False (all four -2) when nothing of the segment lies in the rectangle.
bool ClipSegmentToRect(double& x1, double& y1, double& x2, double& y2, const QRect& r);
bool SegmentHitsRect(QPointF a, QPointF b, const QRectF& r);

void DrawThickLine32(Bitmap32& bmp, const TPen32& pen, bool inverted, double x1, double y1, double x2, double y2);
void DrawClippedLine(Bitmap32& bmp, const TPen32& pen, const QRect& clip, bool inverted, double x1, double y1, double x2,
                     double y2);
// Wu's antialiased line of the pen's width.
void DrawLineAA(Bitmap32& bmp, const TPen32& pen, bool inverted, double x1, double y1, double x2, double y2);
// Two 10-pixel strokes at the tip; nothing for a segment under 10 pixels.
void DrawArrowHead(Bitmap32& bmp, const TPen32& pen, const QRect& clip, bool inverted, QPointF tip, QPointF from);

// Open or closed styled path through screen points.
void DrawStyledPath(const QRect& clip, Bitmap32& bmp, const std::vector<QPointF>& pts, bool inverted, bool closed,
                    const TXNV_LayerProps& style);
// Open path drawn segment by segment after clipping.
void DrawClippedStyledPath(const QRect& clip, Bitmap32& bmp, const std::vector<QPointF>& pts, bool asSymbols, bool inverted,
                           const TXNV_LayerProps& style);
// Rings begin at the given indices; inner parts are holes (odd-even rule).
void DrawPolygonWithHoles(Bitmap32& bmp, const std::vector<QPointF>& pts, const std::vector<int>& partStarts, bool inverted,
                          const TXNV_LayerProps& style);
// The polygon of an ellipse: n = min(360, 2 round(max(a, b))) points.
std::vector<QPointF> EllipsePoints(double rotation, double a, double b, double cx, double cy);
void DrawEllipse32(Bitmap32& bmp, bool filled, uint32_t fillArgb, const TPen32* outline, double rotation, double a, double b,
                   double cx, double cy);
// A closed antialiased polygon: filled in the colour (with its alpha) when
// filled, outlined with the pen when one is given (nonzero rule).
void DrawPolygon32(Bitmap32& bmp, const std::vector<QPointF>& pts, bool filled, uint32_t fillArgb, const TPen32* outline);

// Circumcentre of three points.
QPointF CircleCentre(QPointF p1, QPointF p2, QPointF p3);
// The arc through three points, sampled every step radians, always through p2.
std::vector<QPointF> ArcPoints(double step, QPointF p1, QPointF p2, QPointF p3);
void DrawArc3Points(const QRect& clip, Bitmap32& bmp, const TXNV_LayerProps& style, bool inverted, QPointF p1, QPointF p2,
                    QPointF p3);

// A label with box, shadow and halo from the style's label values; rotated
// about (cx, cy) by angle degrees when angle is not 0.
void DrawLabelText(Bitmap32& bmp, const std::string& text, double x, double y, bool inverted, const TXNV_LayerProps& style);
void DrawRotatedLabel(Bitmap32& bmp, const TXNV_LayerProps& style, double cx, double cy, double angleDeg, const std::string& text,
                      bool inverted);

// Picture operations on ARGB32 pictures.
Bitmap32 InvertPng(const Bitmap32& src);
// Mode 0 swaps the 2nd and 3rd colour byte, 1 the 1st and 2nd, 2 and 3
// rotate them; other modes copy.
Bitmap32 SwapPngChannels(const Bitmap32& src, int mode);
void DrawPngAt(int x, int y, const Bitmap32& png, Bitmap32& bmp);
// The picture with its transparency as a bitmap of its size.
Bitmap32 PngToBitmap32(const QImage& png);
// The picture centred on (x, y) with its alpha.
void DrawPictureCentred(Bitmap32& bmp, const QImage& picture, double x, double y);

// Rotation about the centre into round(|cos|(w-1) + |sin|(h-1)) by
// round(|sin|(w-1) + |cos|(h-1)) pixels cleared to transparent white.
Bitmap32 RotateBitmap32(const Bitmap32& src, double angleDeg);
// A picture with alpha of the bitmap; invertAlpha stores 255 - alpha.
QImage Bitmap32ToPng(const Bitmap32& bmp, bool invertAlpha);
// As above, but pixels of alpha 0 become opaque.
QImage Bitmap32ToPngOpaque(const Bitmap32& bmp, bool invertAlpha);
// The first round(fraction x height) rows (vertical) or columns take the
// colour where the source is nearly transparent (alpha below 130).
QImage TintPng(const QImage& src, uint32_t argb, bool vertical, bool whole, double fraction);
// Pixels of the key colour get alpha 25 per neighbour of another colour.
void SoftenColourKey(QImage& png, uint32_t argb);
// A picture of the file by its extension (.jpg .jpeg .png .tif .tiff .gif
// .bmp); a null picture for other extensions, without opening the file.
QImage CreateGraphicForFile(const std::string& path, std::string* error = nullptr);

// Points for hit-testing a curve from its screen start, centre and end:
// n = round((round(r - c^2 / 2r) + 1) / 10) of them (r the radius, c the
// chord), the inner ones on the circle at even x steps (below the centre
// when clockwise, above otherwise).
std::vector<QPointF> ArcHitPoints(bool clockwise, QPointF start, QPointF centre, QPointF end);
// Several parts in one array (a part begins at each index). Closed: filled
// with the fill colour unless transparent, then outlined in the line colour
// (one outline a part when parts are given, else one for the whole path).
void DrawMultiPath(Bitmap32& bmp, const std::vector<QPointF>& pts, const std::vector<int>& partStarts, bool inverted, bool closed,
                   const TXNV_LayerProps& style);
// The points clipped segment by segment, each visible piece by DrawMultiPath.
void DrawClippedPolyline(const QRect& clip, Bitmap32& bmp, const std::vector<QPointF>& pts, bool inverted, bool closed,
                         const TXNV_LayerProps& style);
// The text as a coverage mask (measured with a trailing blank) in the colour,
// each pixel's coverage times the colour's alpha as its weight.
void DrawTextAlpha32(Bitmap32& bmp, double x, double y, uint32_t argb, const std::string& text, const QFont& font);
// The symbol text with the style's symbol font, colour, halo and shadow, its
// opaque box clamped to the bitmap.
void DrawSymbolText(Bitmap32& bmp, const std::string& text, double x, double y, bool inverted, const TXNV_LayerProps& style);
// Canvas texts in the painter's font and pen colour: a grey shadow at
// (+1, +1), or (+2, +2) with a halo; the halo at the four diagonal
// neighbours; then the text itself. y is the top of the text.
void DrawTextOutlined(QPainter& p, const std::string& text, double x, uint32_t haloWinColor, bool shadow, bool halo, double y);
// The same centred on x with a white halo.
void DrawTextCentredWhiteHalo(QPainter& p, const std::string& text, double x, bool shadow, bool halo, double y);
// The label text on a canvas: an opaque box in the halo colour when the
// style asks for one, then the outlined text in the label font and colour.
void DrawLabelTextCanvas(QPainter& p, const std::string& text, double x, double y, bool inverted, const TXNV_LayerProps& style);
// The label text centred on x.
void DrawLabelTextCentred(Bitmap32& bmp, const std::string& text, double x, double y, bool inverted,
                          const TXNV_LayerProps& style);
// The symbol text on a canvas, and on a bitmap with one halo copy whose
// font is e points larger at (x - e/3, y - e).
void DrawSymbolTextCanvas(QPainter& p, const std::string& text, double x, double y, bool inverted, const TXNV_LayerProps& style);
void DrawSymbolTextEnlargedHalo(Bitmap32& bmp, const std::string& text, double x, double e, double y, bool inverted,
                                const TXNV_LayerProps& style);

// Two 6-pixel strokes at (x2, y2) turned about 14.5 degrees from the segment.
void DrawCanvasArrowHead(QPainter& p, double x1, double y1, double x2, double y2);
// Menu and dialog samples in a 16 by 16 rectangle: the symbol six times
// along a curve; the line from the lower left to the upper right corner
// with an arrow head.
void DrawSymbolSample(QPainter& p, const QRect& r, const QImage& picture);
void DrawLineSampleCanvas(QPainter& p, const QRect& r, const TXNV_LayerProps& style);

// The picture format of a file name's extension, or null.
const char* GraphicFormatOf(const std::string& name);
// A picture from memory, its format from the name's extension.
QImage CreateGraphicForStream(const std::string& name, const QByteArray& data, std::string* error = nullptr);
// Writes the picture in the path's format (replacing the file); false for
// another extension or when the file cannot be written.
bool SaveGraphicToFile(const QImage& picture, const std::string& path);
// A chart's picture saved where the user chooses: the renderer draws the
// chart with its title shown; the chooser gets the filter and the default
// extension and returns a path (empty when cancelled).
bool SaveChartImage(const std::function<QImage()>& renderWithTitle,
                    const std::function<std::string(const std::string& filter, const std::string& defaultExt)>& choosePath);

uint32_t SwapRedBlue(uint32_t c);
// (red, green, blue) as 0x00BBGGRR; 0 outside [0, 1].
uint32_t RainbowColor(double x);
uint32_t GetDistinctColor(int n);
double RoundHalfUp(double x);

}  // namespace bitmap32
}  // namespace qvx
