// The agent's command line: split at white space outside double quotes
// (quotes removed wherever they stand, no escape), and numbers read as the
// C conversion "%i" reads them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zava {

std::vector<std::u16string> SplitAgentCommandLine(const std::u16string& line);
// Leading blanks, a sign, then decimal, 0x hexadecimal or 0 octal digits;
// nothing when the text does not begin with a number.
std::optional<int> ReadAgentNumber(const std::u16string& text);

}  // namespace zava
