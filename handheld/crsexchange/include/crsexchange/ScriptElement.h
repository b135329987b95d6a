// The transform-script tree of the CRS exchange, over UTF-16 texts, with the
// datum record its side conversions read (see ScriptElementT.h): the kind of
// a system and its ellipsoid and prime meridian as a script holds them
// (metres, radians).
#pragma once

#include "crsexchange/ScriptElementT.h"

// The datum record is the coordinate library's own, so that a process holding
// both libraries has one SpacialReferencing::DatumInfo. Declared with default
// visibility: the exported instantiations below take the visibility of their
// argument.
#pragma GCC visibility push(default)
#include "framework/DatumInfo.h"
#pragma GCC visibility pop

namespace CoordinateSystemCommunication {

extern template struct BasicScriptElement<char16_t, SpacialReferencing::DatumInfo>;
using ScriptElement = BasicScriptElement<char16_t, SpacialReferencing::DatumInfo>;

}  // namespace CoordinateSystemCommunication
