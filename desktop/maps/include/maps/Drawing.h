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

#include <cstdint>
#include <vector>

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
void DrawClippedLine(Bitmap32& bmp, const TPen32& pen, const QRect& clip, bool inverted, double x1, double y1, double x2, double y2);
// Wu's antialiased line of the pen's width.
void DrawLineAA(Bitmap32& bmp, const TPen32& pen, bool inverted, double x1, double y1, double x2, double y2);
// Two 10-pixel strokes at the tip; nothing for a segment under 10 pixels.
void DrawArrowHead(Bitmap32& bmp, const TPen32& pen, const QRect& clip, bool inverted, QPointF tip, QPointF from);

// Open or closed styled path through screen points.
void DrawStyledPath(const QRect& clip, Bitmap32& bmp, const std::vector<QPointF>& pts, bool inverted, bool closed, const TXNV_LayerProps& style);
// Open path drawn segment by segment after clipping.
void DrawClippedStyledPath(const QRect& clip, Bitmap32& bmp, const std::vector<QPointF>& pts, bool asSymbols, bool inverted, const TXNV_LayerProps& style);
// Rings begin at the given indices; inner parts are holes (odd-even rule).
void DrawPolygonWithHoles(Bitmap32& bmp, const std::vector<QPointF>& pts, const std::vector<int>& partStarts, bool inverted, const TXNV_LayerProps& style);
// The polygon of an ellipse: n = min(360, 2 round(max(a, b))) points.
std::vector<QPointF> EllipsePoints(double rotation, double a, double b, double cx, double cy);
void DrawEllipse32(Bitmap32& bmp, bool filled, uint32_t fillArgb, const TPen32* outline, double rotation, double a, double b, double cx, double cy);

// Circumcentre of three points.
QPointF CircleCentre(QPointF p1, QPointF p2, QPointF p3);
// The arc through three points, sampled every step radians, always through p2.
std::vector<QPointF> ArcPoints(double step, QPointF p1, QPointF p2, QPointF p3);
void DrawArc3Points(const QRect& clip, Bitmap32& bmp, const TXNV_LayerProps& style, bool inverted, QPointF p1, QPointF p2, QPointF p3);

// A label with box, shadow and halo from the style's label values; rotated
// about (cx, cy) by angle degrees when angle is not 0.
void DrawLabelText(Bitmap32& bmp, const std::string& text, double x, double y, bool inverted, const TXNV_LayerProps& style);
void DrawRotatedLabel(Bitmap32& bmp, const TXNV_LayerProps& style, double cx, double cy, double angleDeg, const std::string& text, bool inverted);

// Picture operations on ARGB32 pictures.
Bitmap32 InvertPng(const Bitmap32& src);
// Mode 0 swaps the 2nd and 3rd colour byte, 1 the 1st and 2nd, 2 and 3
// rotate them; other modes copy.
Bitmap32 SwapPngChannels(const Bitmap32& src, int mode);
void DrawPngAt(int x, int y, const Bitmap32& png, Bitmap32& bmp);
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

uint32_t SwapRedBlue(uint32_t c);
// (red, green, blue) as 0x00BBGGRR; 0 outside [0, 1].
uint32_t RainbowColor(double x);
uint32_t GetDistinctColor(int n);
double RoundHalfUp(double x);

}  // namespace bitmap32
}  // namespace qvx
