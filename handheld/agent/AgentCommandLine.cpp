/*
 * Cuts a raw UTF-16 command line into arguments in a single pass and converts one argument to an
 * int, with no state kept between calls.
 */
#include "AgentCommandLine.h"

#include <cerrno>
#include <cstdlib>

namespace zava {

namespace {
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }
}  // namespace

std::vector<std::u16string> SplitAgentCommandLine(const std::u16string& line) {
    std::vector<std::u16string> args;
    std::u16string current;
    bool quoted = false, inArg = false;
    for (char16_t c : line) {
        if (c == u'"') {
            quoted = !quoted;
            // Even an empty pair of quotes starts an argument, so 1 "" 2 gives three and later
            // positions do not shift.
            inArg = true;
        } else if (IsBlank(c) && !quoted) {
            if (inArg) args.push_back(current);
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    // Takes the last argument; after an unclosed quote it holds the whole rest, blanks included.
    if (inArg) args.push_back(current);
    return args;
}

std::optional<int> ReadAgentNumber(const std::u16string& text) {
    std::string narrow;
    for (char16_t c : text) {
        if (c > 0x7f) break;
        narrow += static_cast<char>(c);
    }
    const char* begin = narrow.c_str();
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(begin, &end, 0);
    if (end == begin) return std::nullopt;
    return static_cast<int>(v);
}

}  // namespace zava
