// Millisecond tick count of a steady clock, wrapping at 2^32 like the
// device's tick counter; differences of two readings are exact across a wrap.
#pragma once

#include <cstdint>

namespace microutil {

std::uint32_t GetTickCount();

}  // namespace microutil
