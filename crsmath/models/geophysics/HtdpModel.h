// The HTDP crustal-motion engine (ITRF2008 generation): 15 reference frames
// related by 14-parameter Helmert transformations, the velocity model of 10
// grids and 7 rigid plates referred to ITRF2008, the displacements of 30
// earthquakes (Okada's rectangular dislocations) and the post-seismic motion
// after the 2002 Alaska event. Positions in metres and radians, velocities in
// mm/yr, epochs in decimal years. Every function works on its arguments and
// read-only tables, so any number of threads may call it.
#pragma once

#include <string>

namespace SpacialReferencing {

// Frame codes (PAR_REFERENCE_FRAME_SOURCE and _TARGET of MDL_HTDP).
enum HtdpFrame : int {
    kHtdpNad83 = 1,  // NAD 83 (CORS96/2007/2011), North America plate fixed
    kHtdpItrf88 = 2,
    kHtdpItrf89 = 3,
    kHtdpItrf90 = 4,
    kHtdpItrf91 = 5,
    kHtdpItrf92 = 6,
    kHtdpItrf93 = 7,
    kHtdpItrf94 = 8,  // the hub of the frame parameters; also ITRF96
    kHtdpItrf97 = 9,
    kHtdpWgs72 = 10,
    kHtdpItrf2000 = 11,
    kHtdpNad83Pacific = 12,  // NAD 83 (PACP00/PA11)
    kHtdpNad83Mariana = 13,  // NAD 83 (MARP00/MA11)
    kHtdpItrf2005 = 14,
    kHtdpItrf2008 = 15,  // the frame of the velocity model
};
inline constexpr int kHtdpFrameCount = 15;

// The frame's name ("ITRF2008"), or null for a code outside 1..15.
const char* htdpFrameName(int code);

// Status of the velocity and motion functions.
enum HtdpStatus : int {
    kHtdpOk = 0,
    kHtdpFailed = 1,         // a bad frame code or a conversion that did not converge
    kHtdpOutsideModel = 2,   // the point lies in no region of the velocity model
    kHtdpGridMissing = 3,    // a velocity-grid region whose values are not available
    kHtdpTablesMissing = 4,  // no usable tables file
};
// What a status means, as a sentence for the user.
std::string htdpStatusText(int status, int region = 0);

void htdpSetUpModel();

int htdpModifiedJulianDay(int month, int year, int day);
// Minutes from MJD 0 to the start of the epoch's calendar day; 0 before 1906
// and after kHtdpLatestEpoch, which the transformations refuse.
int htdpDayMinutes(double epoch);
inline constexpr double kHtdpLatestEpoch = 5000.0;
// Day minutes of 2010-01-01, the reference date of the velocity model.
inline constexpr int kHtdpReferenceDayMinutes = 79483680;

// Position conversions at an epoch between a frame and the hub (code 0 reads
// as code 1); false for a code outside 0..15.
bool htdpFrameToHub(int code, double x, double y, double z, double epoch, double& ox, double& oy, double& oz);
bool htdpHubToFrame(int code, double x, double y, double z, double epoch, double& ox, double& oy, double& oz);
// Converts a velocity (mm/yr, in place) of the point X, Y, Z between frames
// with the rates of the first parameter table; status 1 unless both codes are
// in 1..15.
int htdpConvertVelocity(double x, double y, double z, double& vx, double& vy, double& vz, int fromCode, int toCode);

// GRS80 geodetic (latitude, east longitude, height) and Cartesian positions.
void htdpGeodeticToCartesian(double lat, double lonE, double h, double& x, double& y, double& z);
bool htdpCartesianToGeodetic(double x, double y, double z, double& lat, double& lonE, double& h);
void htdpNeuToCartesian(double lat, double lonE, double vn, double ve, double vu, double& vx, double& vy, double& vz);
void htdpCartesianToNeu(double lat, double lonE, double vx, double vy, double vz, double& vn, double& ve, double& vu);

// Region 1..17 containing (latitude, west longitude), 0 for none; also 0 when
// no tables are loaded.
int htdpRegionOf(double lat, double lonW);
// ITRF2008 velocity in a region (status as above).
int htdpModelVelocity(double lat, double lonW, int region, double& vn, double& ve, double& vu);
// The velocity of a point given in a frame, in that frame.
int htdpVelocityAt(double lat, double lonW, double h, double epoch, int code, int& region, double& vn, double& ve, double& vu);

// Moves a point (in the frame of the velocity) from day minute t1 to t2.
void htdpDisplace(double lat, double lonW, double h, int t1, int t2, double vn, double ve, double vu, double& newLat,
                  double& newLonW, double& newH, double& dn, double& de, double& du);

// Counts an event at day minute eventTime in the displacement since the
// reference date at day minute t: +1, -1 or 0.
int htdpEventSign(int eventTime, int t);

// One dislocation patch (the columns of the patch table).
struct HtdpPatch {
    double strike, halfLength, lat, lonW, strikeSlip, dipSlip, dip, depth, width;
};
// The surface displacement (m, north, east, up) of a point at distances
// alongStrike and acrossStrike (m) from the patch's reference point.
void htdpPatchDisplacement(const HtdpPatch& patch, double alongStrike, double acrossStrike, double& ux, double& uy, double& uz);

// The transformation between one frame at one epoch, each side geodetic or
// each Cartesian: nothing moves, the latitude is limited to +-pi/2 and the
// longitude wrapped to +-pi. False when a coordinate is not finite.
bool htdpSameFrameAndEpoch(bool geodetic, double x, double y, double z, double* ox, double* oy, double* oz);

// Transforms one point from (inCode, epochIn) to (outCode, epochOut). Geodetic
// ordinates are latitude, east longitude (radians) and ellipsoidal height on
// GRS80; Cartesian ones ECEF X, Y, Z. Outputs are unwritten on failure; the
// reason is in *status when given.
bool htdpTransformPoint(const double* epochIn, int inCode, int outCode, bool inGeodetic, double x, double y, double z,
                        bool outGeodetic, double* ox, double* oy, double* oz, const double* epochOut, int* status = nullptr);

}  // namespace SpacialReferencing
