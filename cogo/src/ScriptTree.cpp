#include "ScriptTree.h"

#include "TransformListReader.h"

namespace CoordinateSystemCommunication {
template struct BasicScriptElement<char, SpacialReferencing::DatumInfo>;
template class BasicTransScriptParser<char, SpacialReferencing::DatumInfo>;
}  // namespace CoordinateSystemCommunication

namespace cogo_impl {

// The library reads scripts with the exchange's parser and builds them with
// the coordinate library's reader: one depth limit for both, so that a
// script one accepts the other does not refuse.
static_assert(TransScriptParser::kDefaultDepthLimit == SpacialReferencing::kMaxTransformListDepth);

bool ParseTree(const std::string& text, ScriptElement& tree) {
    TransScriptParser parser;
    const bool ok = parser.ParseScript(text.c_str());
    tree = parser.GetScriptTree();
    return ok;
}

std::string Attribute(const ScriptElement& e, const char* key) {
    auto it = e.attributes.find(std::string_view(key));
    return it == e.attributes.end() ? std::string() : it->second;
}

}  // namespace cogo_impl
