// The engine's readers take lines and fixed-column fields as gnss/files does.
#pragma once

#include "gnss/files/TextLines.h"

namespace mzb::detail {

using gnss::files::Field;
using gnss::files::Lines;

}  // namespace mzb::detail
