// Helpers of the transform-script tests: trees from XML texts, readable
// UTF-16, and xmllint on printed texts.
#pragma once

#include "crsexchange/TransScriptParser.h"
#include "utils/ValueConversion.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace scripttest {

using CoordinateSystemCommunication::ScriptElement;
using CoordinateSystemCommunication::TransScriptParser;

inline std::u16string W(std::string_view utf8) { return Util::Utf8ToUtf16(utf8); }
inline std::string N(std::u16string_view wide) { return Util::Utf16ToUtf8(wide); }

// The tree of a well-formed text.
inline ScriptElement Tree(std::string_view xml) {
    TransScriptParser parser;
    const std::u16string text = W(xml);
    EXPECT_TRUE(parser.ParseScript(text.c_str())) << xml;
    return parser.GetScriptTree();
}

inline ScriptElement Element(std::u16string name, std::initializer_list<std::pair<std::u16string, std::u16string>> attrs = {},
                             std::initializer_list<ScriptElement> children = {}) {
    ScriptElement e;
    e.name = std::move(name);
    for (const auto& [k, v] : attrs) e.attributes[k] = v;
    for (const auto& c : children) e.children.push_back(c);
    return e;
}

// xmllint --noout on the text written as UTF-8; its messages when it refuses.
inline std::string XmlLintErrors(const std::u16string& text) {
    namespace fs = std::filesystem;
    const fs::path file = fs::temp_directory_path() / ("crsexchange_lint_" + std::to_string(::getpid()) + ".xml");
    {
        std::ofstream out(file, std::ios::binary);
        out << N(text);
    }
    const fs::path log = file.string() + ".log";
    const std::string cmd = "xmllint --noout '" + file.string() + "' 2>'" + log.string() + "'";
    const int rc = std::system(cmd.c_str());
    std::ifstream in(log);
    std::string messages((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(file);
    fs::remove(log);
    return rc == 0 ? std::string() : "xmllint: " + messages;
}

}  // namespace scripttest
