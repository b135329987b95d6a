// The kind under which the import reads a GNSS file (gnss::files::ImportKind),
// found from what the file holds (rawfiles/FileKinds.h), whatever its name:
// RINEX observation, navigation and meteo files, compact RINEX, SP3, native
// logs, RTCM 3, CMR and u-blox logs, SINEX and clock files, the processing's
// products (antenna calibrations, biases, ocean loading, ERP), plain or packed.
#pragma once

#include "gnss/files/FileKind.h"

#include <string>

namespace qvx {

using gnss::files::ImportKind;

// ImportKind::Unknown for a file the import does not read; why then says
// what it is ("not a file this program reads", "RINEX 3.04 clock: unpack it
// first"); for a zip archive of several files, what it holds.
ImportKind ImportFileTypeOf(const std::string& path, std::string* why = nullptr);

}  // namespace qvx
