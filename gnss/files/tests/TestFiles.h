// The test files the readers' tests read, and one-place edits of their text.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace gnss::files::test
