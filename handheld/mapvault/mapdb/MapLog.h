// One line of the map database's debug log, when the logger is enabled (internal).
#pragma once

#include <utils/Logger.h>

#include <sstream>
#include <string_view>

namespace q7kdatabase {

inline void LogMapLine(std::u16string_view text) {
    if (!Util::Logger::IsLoggerEnabled()) return;
    std::ostringstream line;
    Util::Logger::AddThreadId(line);
    Util::Logger::AddArg(line, text);
    Util::Logger::AddLineEnd(line, true);
    Util::Logger::WriteDebugOutput(line, 24);
}

}  // namespace q7kdatabase
