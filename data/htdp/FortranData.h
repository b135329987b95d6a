// Takes the numbers out of fixed-form Fortran DATA statements: every
// "NAME(index)" or scalar "NAME" of a statement's name lists paired with the value that its
// slash-delimited list gives it. Other statements are skipped; the program
// text itself is never used.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace htdpdata {

// Values by (upper-case name, index); a scalar has index 0.
using DataValues = std::map<std::pair<std::string, long>, double>;

// The values of the text's DATA statements, or nothing with "line N: reason"
// in *error when a statement does not read as name lists and value lists of
// equal length, or gives one element twice.
std::optional<DataValues> readFortranData(std::string_view text, std::string* error);

}  // namespace htdpdata
