// NGS ANTINFO antenna calibrations (".pcv"): the fields of an entry, read
// once for every program of the suite. An entry is a type line (antenna and
// radome in columns 1-20, a description in 21-61) and per band, L1 then L2,
// an offsets line (north, east, up of the mean phase centre from the antenna
// reference point, mm, three fields of 10 columns) and two lines of phase
// variations by zenith angle 0° to 90° in 5° steps (mm, 10 then 9 fields of
// 6 columns). Values are returned in metres.
//
// Method: fixed columns as the NGS layout gives them; a field's blanks
// around the number are passed over, text beyond the last field is ignored.
// Limits: a field that is empty or no finite decimal number, or over 10 m,
// fails with its text named; no azimuth-dependent tables (ANTINFO has none).
// An entry is found by its type alone (as AntennaTypeColumns gives it); an
// entry cut short by the end of the text is malformed.
// Accuracy: as the file (0.1 mm).
#pragma once

#include <string>
#include <string_view>

namespace gnss::files {

inline constexpr int kNgsZenithValues = 19;  // 0° to 90° by 5°

struct NgsBand {
    double North = 0, East = 0, Up = 0;    // m
    double Zenith[kNgsZenithValues] = {};  // m, from zenith 0°
};

// An antenna type as ANTEX and ANTINFO files name it, the antenna's code in
// columns 1-16 and the radome's in 17-20: from a type whose two words stand
// anywhere ("ASH701945E_M SCIS", as some writers close them up), and "NONE"
// for a type without its radome. IGS codes hold no blank: a type of other
// words (a code over 16 columns, a radome not of 4) is given back trimmed.
std::string AntennaTypeColumns(std::string_view type);

// The type (columns 1-20) and the description (columns 21-61) of an entry's
// first line, blanks trimmed.
void ParseNgsTypeLine(std::string_view line, std::string& type, std::string& description);

// One band's three lines; false with "'TEXT' is not a valid floating point
// value" naming the first field that does not read.
bool ParseNgsBand(std::string_view offsets, std::string_view first, std::string_view second, NgsBand& out, std::string& error);

struct NgsEntry {
    std::string Type, Description;
    NgsBand Bands[2];  // L1, L2
};

// The first entry of `type` (AntennaTypeColumns) in an ANTINFO text;
// false with "no calibration of TYPE" or "the calibration of TYPE is
// malformed: WHY".
bool FindNgsEntry(std::string_view text, std::string_view type, NgsEntry& out, std::string& error);

}  // namespace gnss::files
