// Reading parameters out of TRANSFORM_LIST texts for display and editing:
// the localization parameters, the seven datum parameters and the projection
// record, all from the TRANSFORM the coordinate library builds (the first
// selected one), and the pull-scanner routines the program's XML readers share.
// Numbers are read with '.' whatever the locale; a missing or malformed
// number raises EConvertError.
#pragma once

#include "coordsys/XmlScanner.h"

#include <array>
#include <string>
#include <string_view>

namespace qvx {

// Each starts after the start tag of the current element and consumes it
// through its end tag (an empty tag has nothing to consume).
void XmlSkipElement(XmlScanner& scanner);
void XmlReadContent(XmlScanner& scanner, std::string& text);
void XmlReadCData(XmlScanner& scanner, std::string& text);
// The content of the first NAME child; the scanner is put back afterwards.
void XmlReadName(XmlScanner& scanner, std::string& text);
// embedded: the source text of the last TRANSFORM_LIST child, byte for byte;
// otherwise the element's CDATA content.
void XmlReadTransformList(XmlScanner& scanner, bool embedded, std::string& text);

// North and east offsets, rotation (rad), scale difference, vertical offset,
// inclinations in northing and easting (rad), north and east origin.
using LocalizationRecord = std::array<double, 9>;
void ParseTransformList(std::string_view text, LocalizationRecord& record);

// Units per metre of the three values a TRANSFORM_LIST's selected TRANSFORM
// produces: the unit-of-measure steps after its last projection (3.2808...
// for international feet); 1 for each when there are none.
std::array<double, 3> ReadGridUnits(std::string_view text);
// The unit code (ConvertUnits) of a number of units per metre: foot, US
// survey foot, link, chain, rod, yard, kilometre, centimetre, millimetre,
// inch, mile; metre (7) for 1 and for any factor that is none of them.
int UnitCodeOfFactor(double unitsPerMetre);

struct DatumParams {
    double DX = 0, DY = 0, DZ = 0;  // metres
    double RX = 0, RY = 0, RZ = 0;  // radians, as the text holds them
    double Scale = 1;               // a factor: 1 + the text's scale difference
};
void ReadDatumParams(DatumParams& datum, std::string_view text);

// Texts of the projection-parameters window: 0 transform name, 1 projection
// type id, 2 ellipsoid id, 3..5 rotations, 6..8 translations, 9 scale
// difference, 10 origin latitude, 11 origin longitude, 12 scale factor,
// 13 false northing, 14 false easting, 15 and 16 standard parallels,
// 17 azimuth of the initial line, 18 angle from the rectified to the skew grid.
struct ProjectionParams {
    std::array<std::string, 19> Slots;
};
// Fills the record from the TRANSFORM_LIST the scanner stands at (its start
// tag just scanned, or before it).
void ReadProjectionParamTexts(ProjectionParams& record, XmlScanner& scanner);

// The ProjType row whose TransLib is the element name; empty when none.
std::string FindProjTypeByTransLib(const std::string& elementName);
// The parameter database's Ellipsoid id of the CRS database's ellipsoid
// nearest to (f, a); empty when either lookup finds nothing.
std::string FindEllipsoidByParams(double flattening, double semiMajorAxis);

}  // namespace qvx
