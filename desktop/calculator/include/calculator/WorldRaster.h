// The world picture of the mission planner registered by a MapInfo TAB
// file: its image file and control points "(lon,lat) (x,y)", longitude
// linear in the pixel column and latitude in the pixel row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qvx {

struct TRasterControlPoint {
    double Lon = 0, Lat = 0, X = 0, Y = 0;
};

struct TRasterTab {
    std::string ImageFile;  // as the file names it
    std::vector<TRasterControlPoint> Points;
};

// Lines it does not understand are skipped; values that are not finite
// numbers leave their control point out.
TRasterTab ParseRasterTab(std::string_view text);

// lon = a0 + a1 x, lat = b0 + b1 y by least squares; false without two
// control points apart in x and in y.
bool FitWorldRegistration(const std::vector<TRasterControlPoint>& points, double& a0, double& a1, double& b0, double& b1);

}  // namespace qvx
