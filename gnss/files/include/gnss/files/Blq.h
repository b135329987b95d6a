// Ocean tide loading coefficients in the BLQ layout the loading services
// write (Scherneck and Bos): "$$" comment lines, then per station a name
// line and six lines of eleven values, for the constituents M2 S2 N2 K2 K1
// O1 P1 Q1 Mf Mm Ssa: amplitudes (m) of the radial, west and south
// displacements, then their Greenwich phase lags (degrees) in the same
// order.
//
// Method: a station starts at the first line that is neither a comment nor
// a row of eleven numbers; the six rows after it are read as free-format
// numbers. Limits: a station with fewer than six rows, a row with other
// than eleven values, an amplitude over 1 m or a phase beyond ±360° fails
// naming the station and the row; at most 100000 stations.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gnss::files {

inline constexpr int kBlqConstituents = 11;

struct BlqStation {
    std::string Name;  // as written, blanks trimmed
    // [0] radial (up), [1] west, [2] south
    double Amplitude[3][kBlqConstituents] = {};  // m
    double Phase[3][kBlqConstituents] = {};      // degrees, lag
};

// Whether a text is a BLQ file: its first line that is not blank is a "$$"
// comment or a station name, and six rows of eleven numbers follow a name.
bool LooksLikeBlq(std::string_view text);

// False with the reason (station and row named) when the text does not read.
bool ParseBlq(std::string_view text, std::vector<BlqStation>& out, std::string& error);

// The station of a marker: the name's first four characters against the
// station's, letter case aside; nullptr when none matches.
const BlqStation* FindBlqStation(const std::vector<BlqStation>& stations, std::string_view marker);

}  // namespace gnss::files
