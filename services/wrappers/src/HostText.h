// Error texts handed to hosts are UTF-8: valid UTF-8 passes unchanged, any
// other text is read in the host code page (a setting, CP1252 by default).
#pragma once

#include <string>
#include <string_view>

namespace exchangewrap {

// The code page of texts that are not UTF-8: $MZ_EXCHANGEWRAP_CHARSET, else "CP1252".
std::string HostCharset();
std::string ToUtf8(std::string_view text);

}  // namespace exchangewrap
