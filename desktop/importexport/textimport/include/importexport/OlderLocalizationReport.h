// The localization report the older post-processing product writes as text
// ("Pondera Format"): a left pane of control points in geodetic coordinates
// and a right pane of the same points in local coordinates.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qvx {

struct RPonderaLocalizationPoints {
    std::string Name;
    double Latitude = 0, Longitude = 0, Height = 0;  // degrees, the file's height
    double Northing = 0, Easting = 0, Up = 0;        // local
    bool HasLocal = false;
};

// 55°30'15.5: |degrees| + minutes / 60 + seconds / 3600, negative when the
// degrees carry a minus; seconds with ',' or '.'. Raises EConvertError for
// any other text.
double PonderaAngleToDegrees(std::string_view text);
// A number with ',' or '.'; raises EConvertError.
double PonderaTextToFloat(std::string_view text);

class TFilePonderaLocalization {
public:
    // Reads the report; true when the whole file was read. An error is shown
    // in an error box and gives false, the points read so far staying.
    // Right-pane rows pair with left-pane points by name; rows without a
    // point and points without a row are listed in Mismatches.
    bool LoadFromText(const std::string& fileName);
    // Adds a row of a pane (fewer than four blank-separated tokens: none).
    void PonderaAddRow(std::string_view row, bool rightPane);

    std::string GeodeticSystem, GeodeticUnit, LocalSystem, LocalUnit;
    std::vector<RPonderaLocalizationPoints> Points;
    std::vector<std::string> Mismatches;
    std::string Error;
};

}  // namespace qvx
