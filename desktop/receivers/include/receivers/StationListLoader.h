// A network's station list fetched from its coordinates server and
// imported: the default SiteSystemCoordinates row with each of its
// extensions, unpacked in this process when compressed (by its content:
// gzip, compress, bzip2 or zip; the cutil column's program is not run); and
// the processing manager's hooks for the station lists.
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

// Installs the station-list import and load on the processing manager.
void InstallStationLists(TQVX_ProcessManager& manager);

}  // namespace qvx
