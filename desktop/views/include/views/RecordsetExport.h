// The exports of a record set: RINEX and the native receiver log.
// The base name of a RINEX export in a folder: station part from the
// record set's name (letters and digits only, so the name cannot leave the
// folder), day of year and the first sequence letter a to z whose
// navigation file is not there yet, then ".YY".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qvx {

class TQVX_ProcessManager;
struct RRnxWriterSettings;
struct RRnxTimeWindow;

// folder + station + DDD + letter + "." + YY; none when every letter is taken.
std::optional<std::string> RinexBaseName(const std::string& folder, const std::string& recordsetName, int64_t gpsTimeBeg);

// Writes the record set as RINEX into the folder (trimmed; it must exist)
// with the writer of the version code (1 to 4 RINEX 2, 5 to 9 RINEX 3),
// under the manager's progress window, which is closed again also after a
// failure. Returns the base name written; empty, writing nothing, when the
// folder is empty or missing. Raises "Unknown rinex version" for another
// code and a message naming the record set when no free name is left.
// Writes the record set as a native receiver log (.qrl) with its free events
// interleaved by time, under the manager's progress window (closed again
// also after a failure).
void ExportRecordsetToQrl(TQVX_ProcessManager& manager, int32_t recID, const std::string& path);

std::string ExportRecordsetToRinexFolder(TQVX_ProcessManager& manager, int32_t recID, const std::string& folder,
                                         const RRnxWriterSettings& settings, const RRnxTimeWindow& window);

}  // namespace qvx
