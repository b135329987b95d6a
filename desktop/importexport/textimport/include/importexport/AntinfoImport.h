// ANTINFO antenna calibration files (".pcv"): each block of the file becomes
// a user-defined antenna of the parameter database under an ID of its own,
// so an import never overwrites an antenna that is there.
#pragma once

#include <string>
#include <string_view>

namespace qvx {

class TXNV_Database;
class TQVX_Antenna;
class TQVX_TextFileReader;

// The first ID of candidate, "X", "X (1)", "X (2)", ... that no antenna of
// the database has (looked up as a bound value).
std::string UniqueAntennaID(TXNV_Database& database, const std::string& fileID);
// Reads the three lines of one frequency (offsets, 10 and 9 variations in
// millimetres) into slot of the calibration set kind (0 relative, 1 absolute).
// Raises "Reading after EOF" at a block cut short and EConvertError at a
// number that does not read.
void ReadAntinfoFrequency(TQVX_TextFileReader& reader, TQVX_Antenna& antenna, int kind, int slot);
// Imports every antenna of the file into the calibration set of the program
// setting CalibrType; the number of antennas added. Antennas saved before a
// fault stay; each is stored whole or not at all.
int ImportAntinfoFile(const std::string& fileName, TXNV_Database& paramDatabase);

}  // namespace qvx
