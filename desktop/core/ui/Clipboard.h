// Text on the system clipboard (UTF-8 at this interface). Needs a running
// Qt application.
#pragma once

#include <string>
#include <string_view>

namespace qvx {

// An empty text does nothing.
void ClipboardSetTextW(std::string_view text);
std::string ClipboardGetTextW();

}  // namespace qvx
