// The message box through which the job database asks and tells the user,
// set by the host program; without one, questions are answered Cancel.
#pragma once

#include <functional>
#include <string>

namespace storage {

// text, caption, style (buttons | icon as Windows takes them) -> button pressed
using MessageBoxFunction = std::function<int(const std::u16string&, const std::u16string&, int)>;

void SetMessageBoxHost(MessageBoxFunction host);

}  // namespace storage
