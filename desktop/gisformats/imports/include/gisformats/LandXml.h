// LandXML road designs as a GIS layer: each Alignment's straight lines and
// circular curves (their Start, Center and End points converted from a
// chosen coordinate system, northing before easting as the file gives them)
// and its vertical profile (stations, elevations and parabolic curve
// lengths as the file gives them). Lengths in US survey feet when the
// file's Units say so (1200/3937 m), else metres.
#pragma once

#include "maps/DynamicLayers.h"

#include <functional>
#include <string>
#include <vector>

namespace qvx {

class TQMV_Line;
class TQMV_Curve;

// Plane (or geodetic) values (first, second, height; lengths in metres) to
// WGS 84 X, Y, Z; NaN when they cannot be converted.
struct TLandXmlSystem {
    std::function<void(double a, double b, double c, double& x, double& y, double& z)> ToXYZ;
    // Plane systems take the file's length unit; geodetic ones only in the height.
    bool Plane = true;
};

struct TLandProfilePoint {
    double Station = 0, Elevation = 0, CurveLength = 0;
};

struct TLandAlignment {
    std::string Name;
    std::string Guid;
    std::vector<TQMV_ID*> Elements;  // owned by the layer, in file order
    std::vector<TLandProfilePoint> Profile;
};

class TQVX_LandXMLFileManager : public TQVX_ObjectListNew {
public:
    TQVX_LandXMLFileManager(TQMV_ID* group, TXNV_Database* database);

    // Reads the file; raises ExceptionQVX on damaged XML or a profile number
    // that does not read (nothing is kept then).
    bool Open(const std::string& fileName, const TLandXmlSystem& system, bool inverse, bool importXY);
    void ReadText(const std::string& text, const TLandXmlSystem& system, bool inverse, bool importXY);

    std::string Path;
    std::vector<TLandAlignment> Alignments;
    int FileUnit = 7;  // 7 metres, 8 US survey feet
};

}  // namespace qvx
