// Adjusted grid-to-ground systems: a grid system's projection followed by one
// plane-and-vertical localization element, read from and written into the
// definition with every other part of it kept.
#pragma once

#include "coordsys/TransformListReaders.h"

#include <string>
#include <string_view>

namespace qvx {

// The definition with its target id's four-character prefix made "CSP_"
// (plain) or "CSL_", and the first TRANSFORM's localization element removed
// (plain) or set to the record's nine values (appended when missing).
// Raises ExceptionCoordSys "Can't create local system" without a
// TRANSFORM_LIST root or a TRANSFORM.
std::string BuildAdjustedDefinition(std::string_view definition, bool plain, const LocalizationRecord& record);

}  // namespace qvx
