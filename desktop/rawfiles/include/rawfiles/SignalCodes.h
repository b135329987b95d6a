// The signal each band of a file was read with, per system: the band digit
// and tracking attribute of its RINEX 3 codes ("1C" of C1C), kept beside the
// file so that an export writes the codes the receiver tracked. A project
// without the SignalCodes table (not yet upgraded) keeps none.
#pragma once

#include "core/ProgramDatabase.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace qvx {

// (system index 1..8, band 1..6) -> "1C"
using SignalCodeMap = std::map<std::pair<int, int>, std::string>;

// Replaces the file's rows.
void SaveSignalCodes(TXNV_Database& database, int32_t fileId, const SignalCodeMap& codes);
SignalCodeMap LoadSignalCodes(TXNV_Database& database, int32_t fileId);

}  // namespace qvx
