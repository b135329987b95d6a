// The transform-script parser of the CRS exchange, over UTF-16 texts (see
// TransScriptParserT.h).
#pragma once

#include "crsexchange/ScriptElement.h"
#include "crsexchange/TransScriptParserT.h"

namespace CoordinateSystemCommunication {

extern template class BasicTransScriptParser<char16_t, SpacialReferencing::DatumInfo>;
using TransScriptParser = BasicTransScriptParser<char16_t, SpacialReferencing::DatumInfo>;

}  // namespace CoordinateSystemCommunication
