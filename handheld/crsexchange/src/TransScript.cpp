// The UTF-16 build of the transform-script tree and parser, exported by the library.
#include "crsexchange/TransScriptParser.h"

namespace CoordinateSystemCommunication {

template struct BasicScriptElement<char16_t, SpacialReferencing::DatumInfo>;
template class BasicTransScriptParser<char16_t, SpacialReferencing::DatumInfo>;

}  // namespace CoordinateSystemCommunication
