// The rename rule of the group rename of stops: add a prefix and suffix
// around each name (the formula's %SN% stands for the name) or take them
// off again.
#pragma once

#include <string>
#include <string_view>

namespace qvx {

std::string ApplyRenameFormula(std::string_view Name, std::string_view Formula, bool Add);

}  // namespace qvx
