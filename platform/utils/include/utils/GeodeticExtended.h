// The closed form of utils/Geodetic.h from latitude, longitude and height to
// X, Y, Z in extended precision, rounded once at the end: the components
// come out correctly rounded, so a point taken to X, Y, Z and back keeps its
// last digits (the desktop's exports and fan adjustments rely on it).
// Ellipsoid by its semi-axes a and b; angles in radians, lengths in metres.
//
// The result is, bit for bit, that of the formula evaluated with the C
// library's extended sine and cosine (sinl, cosl): stored coordinates were
// made that way. The C library reduces every angle above 45 degrees in
// multiple precision, so the answer is first sought without it. Where the
// processor has FMA, the components are worked out as sums of two doubles
// from a table of sines and a short series, far closer to the exact values
// than the library form's own error, which is bounded; where every number
// within that bound rounds to the same double, that is the answer, and the
// library's functions are called only for a component left (about three
// points in a hundred have one). Without FMA the sines and cosines are
// bracketed by a bound wider than any extended library sine's error and the
// formula evaluated in extended precision on both ends; where both ends
// round to the same doubles that is the answer, otherwise (two or three
// points in a hundred) the library's functions decide.
#pragma once

#include "utils/Geodetic.h"

namespace geodetic {

// An ellipsoid's constants for the closed form, worked out once from its
// semi-axes: a and the first eccentricity squared 2 f - f^2, f = (a - b) / a,
// in extended precision.
struct ExtendedEllipsoid {
    ExtendedEllipsoid(long double a, long double b);
    long double a, e2;
    bool bracketed;  // finite semi-axes, 0 < b <= a: the brackets apply
    // a, e2 and 1 - e2 (rounded as the closed form rounds it) each as the
    // exact sum of two doubles, for the double-word form; doubleWord when
    // that form applies (1 m <= a <= 1e9 m, e2 <= 1/64).
    double aHi, aLo, e2Hi, e2Lo, kHi, kLo;
    bool doubleWord;
};

Cartesian GeodeticToEcefExtended(long double a, long double b, long double lat, long double lon, long double h);
Cartesian GeodeticToEcefExtended(const ExtendedEllipsoid& e, long double lat, long double lon, long double h);

}  // namespace geodetic
