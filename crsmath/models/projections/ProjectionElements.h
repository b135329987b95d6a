// Turns one MPR_* element of a TRANSFORM_LIST document into its projection
// object: the element name picks the class (compared without regard to
// case), the PAR_* attributes (exact names, read as C number literals) give
// its parameters in order. The TRANSFORM_LIST reader knows every element.
// The elements, their classes and parameters are the methods of
// crsmath/ProjectionMethods.h.
//
// The parameter contract, from the CRS database through the listing's text
// to the classes:
// - numbers travel as the shortest text that reads back as the same double;
//   a latitude within 1e-12 rad of a pole (older fifteen-digit texts) is the
//   pole;
// - longitudes, the input's and the longitude of origin alike, count from
//   the prime meridian of the geodetic input (as EPSG's conversions give
//   them); PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE is stored, never applied;
//   every class takes longitude minus origin in [-pi, pi];
// - grid ordinates are metres in the method's own directions; a system in
//   another unit or with reversed axes adds a MDL_UNIT_OF_MEASURE step;
// - parameters no projection can use (not finite, a <= 0, f outside [0, 1),
//   a cone without a constant) make an invalid object; a point whose result
//   is not finite fails.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CSTransBase.h"

namespace SpacialReferencing {

// Text of an attribute of the element being built; nullopt when absent.
using ElementAttributeLookup = std::function<std::optional<std::string>(std::string_view name)>;

// True for the 29 MPR_* element names.
bool isProjectionElement(std::string_view elementName);

// The object an MPR_* element makes (reference count 0, owned by the caller);
// null for a name that is no projection element or when allocation fails.
TransPtr makeProjectionElement(std::string_view elementName, const ElementAttributeLookup& attributes);

// The PAR_* attribute names of an element's constructor, in order; empty for
// an unknown element.
std::vector<std::string_view> projectionParameterNames(std::string_view elementName);

}  // namespace SpacialReferencing
