// Turns one MPR_* element of a TRANSFORM_LIST document into its projection
// object: the element name picks the class (compared without regard to
// case), the PAR_* attributes (exact names) give its parameters in order.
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
TransPtr makeProjectionElement(std::string_view elementName,
                               const ElementAttributeLookup& attributes);

// The PAR_* attribute names of an element's constructor, in order; empty for
// an unknown element.
std::vector<std::string_view> projectionParameterNames(std::string_view elementName);

// A parameter text read as a C floating-point literal: leading blanks, then
// the longest leading number with '.' as separator; 0 when none.
double parseParameterNumber(std::string_view text);

}  // namespace SpacialReferencing
