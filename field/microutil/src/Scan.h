// Number reading and writing with the rules of the C formats the field
// software's files use ("%d", "%u", "%X", "%lf" and their printf forms), but
// always with '.' as decimal separator, whatever the process locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace microutil::detail {

// Each reader skips leading white space and reads the longest number at the
// start of the text, as scanf does; nullopt when no number starts there.
std::optional<long long> ScanSigned(std::string_view text, std::size_t* used = nullptr);
std::optional<unsigned long long> ScanUnsigned(std::string_view text);  // "%u": a minus wraps
std::optional<unsigned long long> ScanHex(std::string_view text);       // "%X", "0x" accepted
std::optional<double> ScanDouble(std::string_view text, std::size_t* used = nullptr);

std::string FormatFixed(double value, int decimals);  // "%.*lf"
std::string FormatInt(long long value);
std::string FormatUnsigned(unsigned long long value);
std::string FormatHexUpper(unsigned long long value);  // "%X"

}  // namespace microutil::detail
