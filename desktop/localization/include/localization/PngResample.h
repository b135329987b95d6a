// Bringing small pictures (grid symbols, KML icons, classifier pictures, map
// tiles) to a given pixel size: blank images, rectangle copies, box
// resampling in which neighbouring boxes share their border row and column,
// centring without enlargement, and the fit that chooses between them. The
// images are 32-bit ARGB (colour with alpha); the invert flag writes alpha
// complemented (255 - value) for callers that keep it inverted.
#pragma once

#include <QImage>
#include <QRect>

namespace qvx {

// The whole part of x plus 1 when its fraction is at least 0.5 (non-negative x).
int RoundHalfUp(float x);

// A width x height image of colour with alpha, every pixel white with alpha 255.
void CreateBlankPng(int width, int height, QImage& out);
// Copies the source rectangle (right and bottom edges excluded) to the
// target at the position; pixels outside either image are skipped.
void CopyPngRect(const QImage& source, const QRect& sourceRect, QImage& target, bool invert, int targetX, int targetY);
// Box resampling to width x height (with keepAspect the other side follows the source's aspect).
void ResamplePng(const QImage& source, QImage& target, int width, bool invert, bool keepAspect, int height);
// The source centred in a width x height image, cut where it is larger; the
// margin is white, with alpha 255 with the invert flag and 0 without it.
void CenterPng(const QImage& source, QImage& target, int width, bool invert, int height);
// Centred when both requested sides exceed the source (never enlarged), else resampled.
void StretchPng(const QImage& source, QImage& target, int width, bool invert, bool keepAspect, int height);

}  // namespace qvx
