// A position in a global frame at an epoch (a precise point position: the
// frame of its orbits, at the data's epoch) taken to the frame of a
// national datum by the frames' published transformations (EPSG's, through
// PROJ, time-dependent at the epoch), never by a null shift: ETRS89 and its
// national realisations as ETRF2000 at the epoch (EUREF's recommendation for
// ETRS89), NAD 83 (2011) by its 14 parameters, any other datum where PROJ
// holds a transformation for the point that is no ballpark one; where none
// is, the road is refused by name. Accuracy: the transformations' own (a
// millimetre for the ITRF to ETRF and NAD 83 ones).
#pragma once

#include <string>

namespace qvx {

class TQVX_YQVCoordSys;

struct TFrameRoad {
    bool Ok = false;
    std::string Error;
    double Epoch = 0;                // decimal year of the position and of the transformation
    double X = 0, Y = 0, Z = 0;      // in the target frame, m
    double Lat = 0, Lon = 0, H = 0;  // its geodetic coordinates on the target's ellipsoid, degrees and m
    std::string From;                // "IGb14 (ITRF2014)"
    std::string To;                  // "ETRF2000", the frame the datum's coordinates are given in
    std::string Datum;               // the national datum: "ETRS89", "ETRF2000-PL", "NAD83(2011)"
    std::string Transformation;      // PROJ's name of the operation, "ITRF2014 to ETRF2000 (1)"
    // "IGb14 (ITRF2014) at 2020.4836 to ETRF2000 (ETRS89) by ITRF2014 to ETRF2000 (1)"
    std::string Text() const;
};

// The ITRF realisation a global frame's name stands for ("ITRF2014" for
// IGb14, IGS14 and ITRF2014; "ITRF2020" for IGS20, IGb20, ITRF2020; down to
// ITRF96), empty for a name that is none of them.
std::string ItrfOfFrame(const std::string& frame);

// The position (x, y, z in `frame` at `epoch`) in the frame of the datum of
// a CRS given by its identity ("EPSG:25832", "EPSG:4258", "EPSG:6318").
TFrameRoad FrameToDatum(const std::string& frame, double epoch, double x, double y, double z, const std::string& crsIdentifier);

// The position's three values in a system of the CRS database (northing,
// easting, height of a plane system; latitude, longitude in radians and
// height of a geodetic one, as TQVX_YQVCoordSys::FromXYZ gives them) through
// the road to the system's datum: the system applied to the datum frame's
// coordinates, its plane ones PROJ's conversion of the datum's where the
// program's definition of the system holds a shift of its own from WGS 84.
// False with road.Error when the system has no EPSG identity or the road
// is refused.
bool NationalThroughFrame(const TQVX_YQVCoordSys& system, const std::string& frame, double epoch, double x, double y, double z,
                          double out[3], TFrameRoad& road);

}  // namespace qvx
