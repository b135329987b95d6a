// A network's station list fetched from its coordinates server and
// imported: the default SiteSystemCoordinates row with each of its
// extensions, unpacked by the configured unpacker when compressed; and the
// processing manager's hooks for the station lists.
#pragma once

#include "receivers/StationImport.h"

#include <string>

namespace qvx {

class TQVX_ProcessManager;
class TXNV_Database;

// Downloads and imports the list of a system; returns the stations stored.
// A list that cannot be fetched is reported through progress and skipped;
// a caller that answers stop ends the load (the stations stored stay).
int LoadStationList(TXNV_Database& param, int sysId, const std::string& user, const std::string& password,
                    const progress::Report& progress = {});

// The unpacker named by a cutil column as a program of this system: one of
// gzip, gunzip, uncompress, unzip, bunzip2 (a ".exe" ending dropped); empty
// for any other name.
std::string UnpackerProgram(const std::string& cutil);

// Installs the station-list import and load on the processing manager.
void InstallStationLists(TQVX_ProcessManager& manager);

}  // namespace qvx
