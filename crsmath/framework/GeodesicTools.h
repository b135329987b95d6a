// Geodesic intersection tools and the C geodesic functions of the flat
// interface, on GeographicLib: the crossing of two geodesics and the foot of
// a perpendicular geodesic, iterated in the ellipsoidal gnomonic projection
// to 1e-9 degrees. Declared for C callers in crsmath.h.
#pragma once

#include "crsmath.h"
