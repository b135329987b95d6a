// Start-up wiring of the coordinate-system engine into the data module: the
// LoadCoordinateLibrary hook and the databases the engine reads.
#pragma once

namespace qvx {

class TQVX_DataForm;

void InstallCoordSysServices(TQVX_DataForm& form);

}  // namespace qvx
