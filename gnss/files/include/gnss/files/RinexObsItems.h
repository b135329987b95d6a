// Which item of the program's observation slots (gnss/models' slot
// numbering: a band's code, phase, Doppler and signal strength) a RINEX
// observation code fills, by the import's version code (RinexVersionCode in
// FileKind.h) and satellite system, for the import, the exports and any
// program that reads observation files into the slots' bands.
// Limits: systems 1 to 8; the codes of gnss/models' RINEX code list (1..42
// RINEX 2, 43..kRinexObsCodeCount RINEX 3); a code no slot keeps gives 0.
#pragma once

#include <string_view>

namespace gnss::files {

// The version codes of RINEX: 1 for 2.00 and 2.01, 2 to 4 for 2.10 to
// 2.12, 5 to 10 for 3.00 to 3.05.
inline constexpr int kRinexVersionCodes = 10;

// The item of a RINEX 2 code (1..42) or RINEX 3 code (43..kRinexObsCodeCount) for a version
// code 1..10 and a system 1..8; 0 when the file keeps no such observation.
int Rinex2Item(int versionCode, int system, int codeIndex);
int Rinex3Item(int versionCode, int system, int codeIndex);
// What the reader keeps of a RINEX 3 code (as in the file, "C1C", "L5Q"):
// the slot item, its band 1..6 and the code's rank among the tracking
// attributes that fill that band (0 best). Every tracking attribute of a
// band fills it, one a satellite and epoch; item 0 when no slot holds it.
// The writer keeps to Rinex3Item: a Galileo C1C read goes out as C1X.
struct Rinex3Signal {
    int item = 0;
    int band = 0;
    int rank = 0;
};
Rinex3Signal Rinex3ReadSignal(int versionCode, int system, std::string_view code);
// The number after a satellite id's system letter ("G05", " 5", "R 7"),
// blanks around it cut; -1 unless it is one or two digits (an id is three
// columns).
int RinexSatelliteNumber(std::string_view id);
// 200, 210, 211, 212, 300 .. 303 for version codes 1..9 (3.04 is kept as 303), 305 for 3.05.
int OriginalFileVersionOf(int versionCode);

}  // namespace gnss::files
