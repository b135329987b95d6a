// The transform-script tree of the CRS exchange built over UTF-8 texts, with
// the ellipsoid record of the coordinate library.
#pragma once

#include "DatumInfo.h"
#include "crsexchange/ScriptElementT.h"
#include "crsexchange/TransScriptParserT.h"

namespace cogo_impl {

using ScriptElement = CoordinateSystemCommunication::BasicScriptElement<char, SpacialReferencing::DatumInfo>;
using TransScriptParser = CoordinateSystemCommunication::BasicTransScriptParser<char, SpacialReferencing::DatumInfo>;

// The parsed tree of a text; false when the text did not parse.
bool ParseTree(const std::string& text, ScriptElement& tree);
// An attribute of the element, empty when absent.
std::string Attribute(const ScriptElement& e, const char* key);

}  // namespace cogo_impl

namespace CoordinateSystemCommunication {
extern template struct BasicScriptElement<char, SpacialReferencing::DatumInfo>;
extern template class BasicTransScriptParser<char, SpacialReferencing::DatumInfo>;
}  // namespace CoordinateSystemCommunication
