// Installs what the raster layers ask of the program's windows: the
// coordinate-system dialogs of the georeference files, their messages, and
// the raster style window as the map windows' style dialog of rasters.
#pragma once

namespace qvx {

void InstallRasterWindows();

}  // namespace qvx
