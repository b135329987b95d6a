// The base name of a RINEX export in a folder: station part from the
// record set's name (letters and digits only, so the name cannot leave the
// folder), day of year and the first sequence letter a to z whose
// navigation file is not there yet, then ".YY".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qvx {

// folder + station + DDD + letter + "." + YY; none when every letter is taken.
std::optional<std::string> RinexBaseName(const std::string& folder, const std::string& recordsetName, int64_t gpsTimeBeg);

}  // namespace qvx
