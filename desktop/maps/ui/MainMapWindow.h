// Creates the one main map window, docks it in the main window and makes it
// the program-wide main map.
#pragma once

#include "MapFreeForm.h"
#include "maps/SpecialLayer.h"

#include <optional>

class QMainWindow;
class QDockWidget;

namespace qvx {

struct TMainMapWindow {
    TQVX_MapFreeForm* Map = nullptr;
    QDockWidget* Dock = nullptr;
};

// manager and mainWindow stay owned by the caller and must outlive the map.
TMainMapWindow CreateMainMapWindow(QMainWindow& mainWindow, TQVX_MapProcessManager* manager, TQVX_MapMainWindow* buttons,
                                   const TQVX_MapCoordSys* projection);

// The extent of a grid file from its description (none when unreadable).
std::optional<TGridFileBounds> GridFileBoundsFromLibrary(const std::string& path);

}  // namespace qvx
