// Antenna heights reduced to the vertical height of the RINEX headers
// (metres; slant heights by the antenna's radius), the calibration frequency
// codes, and the import of an antenna calibration database (an SQLite file)
// into the parameter database, replacing every antenna the user did not
// define in one transaction.
#pragma once

#include "utils/Progress.h"
#include "core/ProgramDatabase.h"

#include <functional>
#include <string>

namespace qvx {

struct AntennaHeightDesc {
    std::string TypeName;
    double Height = 0;  // metres as measured
    bool Slant = false;
    bool ToReferencePoint = false;  // measured to the antenna reference point
};

// Raises std::runtime_error naming the antenna when it is
// needed and not in the database.
double AntennaVerticalHeight(TXNV_Database& paramDatabase, const AntennaHeightDesc& antenna);
// Index 0..19 of a calibration frequency code; ExceptionQVX "Illegal
// frequency %d" below 1 or above 505, the lower listed code in between.
int FrequencyIndex(int code);
bool IsListedFrequency(int code);

// Reads and checks the whole source first; then, in one transaction,
// removes the antennas that did not come from the user and stores the new
// ones with their absolute calibrations. A damaged source leaves the
// catalogue as it was.
void ImportAntennaDatabase(TXNV_Database& database, const std::string& fileName, const progress::Report& progress = {});

}  // namespace qvx
