// KML values read from element texts: coordinate tuples (longitude,
// latitude in degrees, height in metres, comma separated, tuples separated
// by blanks) and aabbggrr colours. Numbers are read with '.' in any locale.
#pragma once

#include "kml/Document.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kml {

using Tuple = std::array<double, 3>;  // longitude, latitude, height

// A day of 20 Hz positions: more tuples in one element are refused.
inline constexpr size_t kMaxCoordinates = 2'000'000;

// "lon,lat[,h] lon,lat[,h] ...": a missing height is 0 and values past the
// third are ignored; a tuple with fewer than two numbers or a value that is
// no finite number raises Error("Can't convert coordinates"), more than
// maxTuples tuples raise Error too.
std::vector<Tuple> ParseCoordinates(std::string_view text, size_t maxTuples = kMaxCoordinates);

// The first tuple of a text read leniently, as the field software does:
// three numbers separated by commas, blanks before each allowed, anything
// after the third ignored; false unless all three convert.
bool ParseTriple(std::string_view text, Tuple& tuple);

// "aabbggrr" (blanks ignored) to the program's colour 0x00BBGGRR: characters
// 3 to 8; false when they are no hexadecimal digits.
bool ParseColor(std::string_view text, uint32_t& colour);

}  // namespace kml
