// The diagnostic log of the handheld libraries: off unless the environment
// variable MZ_UTILS_LOG names a file (or "-" for standard error). Callers
// build a line on a string stream and hand it over whole.
#pragma once

#include <sstream>
#include <string_view>

namespace Util::Logger {

bool IsLoggerEnabled();
void AddThreadId(std::ostringstream& line);
void AddArg(std::ostringstream& line, std::string_view text);
void AddArg(std::ostringstream& line, std::u16string_view text);
void AddLineEnd(std::ostringstream& line, bool withTime);
// Writes the line and empties the stream; level is kept in the line.
void WriteDebugOutput(std::ostringstream& line, int level);

}  // namespace Util::Logger
