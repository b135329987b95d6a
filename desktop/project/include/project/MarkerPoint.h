// One marker on a picture: a pixel of a raster tied to a place on the
// ground (WGS 84 degrees) and to its coordinates in the system of the
// georeference file. Parses MapInfo control-point lines and OziExplorer
// Point lines and writes the latter; the camera calibration keeps screen
// positions in Column and Row.
#pragma once

#include "project/Feature.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

// The coordinate system of a georeference file as the marker needs it:
// a pair (first, second) in the system's own units to WGS 84 degrees and
// back. Either result may be NaN when the position does not convert.
class TQVX_MarkerCoordSys {
public:
    virtual ~TQVX_MarkerCoordSys() = default;
    virtual void ToWgs84(double first, double second, double& latitude, double& longitude, double& height) const = 0;
    virtual void FromWgs84(double latitude, double longitude, double& first, double& second) const = 0;
    virtual bool IsGeodetic() const = 0;
};

class TQVX_MarkerPoint : public TQVX_Point {
public:
    // kind: the base's Kind, stored only.
    TQVX_MarkerPoint(uint8_t kind, bool owned);

    // The label trimmed of blanks.
    std::string GetName() const override;
    // Everything but the label, the number, Owned and Height.
    void Assign(const TQVX_MarkerPoint& other);

    // '(' second ',' first ')' '(' column ',' row ')' Label "name": false
    // for fewer than eight parts; ExceptionWide "Can't convert coordinates"
    // when the position does not convert; a column or row that is not a
    // whole number raises ExceptionQVX.
    bool ParseTabPoint(std::string_view line, const TQVX_MarkerCoordSys& system);
    // The comma-separated fields of an OziExplorer Point line; every error
    // gives false.
    bool ParseOziPoint(const std::vector<std::string>& fields, const TQVX_MarkerCoordSys& system);
    std::string FormatOziPoint(int index) const;

    std::string Label;
    bool Owned = false;
    int32_t Column = 0, Row = 0;
    double RasterX = 0, RasterY = 0;
    double SystemCoord1 = 0, SystemCoord2 = 0;
    double Latitude = 0, Longitude = 0;
    double Height = 0;
    double Error = 0;

private:
    void ConvertToWgs84(const TQVX_MarkerCoordSys& system);
};

}  // namespace qvx
