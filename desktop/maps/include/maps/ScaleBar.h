// The scale bar of a map window: a round ground step near a third of half
// the view width, drawn as alternating black and white cells at the bottom
// right with labels in metres, millimetres, centimetres or kilometres.
#pragma once

#include <QImage>

#include <functional>
#include <string>
#include <vector>

namespace qvx {

struct TScaleBarLayout {
    bool Visible = false;
    double Step = 0;  // metres a segment
    double PixelsPerStep = 0;
    int Segments = 0;
    int UnitCode = 7;      // 7 m, 5 mm, 6 cm, 1 km
    double LabelStep = 0;  // Step in that unit
    int X0 = 0;            // left end of the bar
    int Y1 = 0, Y2 = 0, Y3 = 0;
    std::vector<std::string> Labels;  // "0 m", "100", "200", ...
};

// groundWidth: the view's width in metres; width, height: the map area's pixels.
TScaleBarLayout ScaleBarLayout(double groundWidth, int width, int height, bool russian = false);
// The labels drawn, by index: those that keep a gap of pixels to the one
// before them (centred on their tick, width by textWidth), "0" always and
// the last one in place of the one before it when they would touch.
std::vector<size_t> ScaleBarLabelsShown(const TScaleBarLayout& bar, const std::function<int(const std::string&)>& textWidth,
                                        int gap = 6);
// Swallows nothing itself; draws nothing for an invisible layout.
void DrawScaleBar(QImage& canvas, const TScaleBarLayout& bar);

}  // namespace qvx
