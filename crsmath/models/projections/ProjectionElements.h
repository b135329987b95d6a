// Turns one MPR_* element of a TRANSFORM_LIST document into its projection
// object: the element name picks the class (compared without regard to
// case), the PAR_* attributes (exact names, read as C number literals) give
// its parameters in order. The TRANSFORM_LIST reader knows every element.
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

}  // namespace SpacialReferencing
