#include "ScriptTree.h"

namespace CoordinateSystemCommunication {
template struct BasicScriptElement<char, SpacialReferencing::DatumInfo>;
template class BasicTransScriptParser<char, SpacialReferencing::DatumInfo>;
}  // namespace CoordinateSystemCommunication

namespace cogo_impl {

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
