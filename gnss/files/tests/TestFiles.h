// The test files the readers' tests read, and one-place edits of their text.
#pragma once

#include <gtest/gtest.h>

#include "gnss/files/TextLines.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace gnss::files::test {

// A file under testdata/ as its bytes.
inline std::string Text(const std::string& name) {
    std::ifstream in(std::string(MZ_TESTDATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text with the first `from` made `to` (a test fails where there is none).
inline std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A header line: the content padded to 60 columns, the label as given.
inline std::string HeaderLine(std::string content, const std::string& label) {
    content.resize(60, ' ');
    return content + label + "\n";
}

// The lines of a text one a call, as the line-by-line readers take them (the
// text must outlive the source).
inline std::function<bool(std::string&)> LinesOf(std::string_view text) {
    return [lines = Lines{text}](std::string& l) mutable {
        std::string_view v;
        if (!lines.Next(v)) return false;
        l.assign(v);
        return true;
    };
}

}  // namespace gnss::files::test
