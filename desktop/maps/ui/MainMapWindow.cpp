#include "MainMapWindow.h"

#include "coordsys/CSTrans.h"
#include "maps/SpecialLayer.h"

#include <QDockWidget>
#include <QMainWindow>

namespace qvx {

TMainMapWindow CreateMainMapWindow(QMainWindow& mainWindow, TQVX_MapProcessManager* manager, TQVX_MapMainWindow* buttons,
                                   const TQVX_MapCoordSys* projection) {
    TMainMapWindow out;
    out.Dock = new QDockWidget(&mainWindow);
    out.Dock->setObjectName("dockMap");
    out.Map = new TQVX_MapFreeForm(out.Dock, projection);
    out.Map->setWindowFlags(Qt::Widget);
    out.Map->Manager = manager;
    out.Map->MainWindow = buttons;
    out.Dock->setWidget(out.Map);
    out.Dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    out.Dock->setTitleBarWidget(new QWidget(out.Dock));
    mainWindow.addDockWidget(Qt::RightDockWidgetArea, out.Dock);
    TQVX_MapParentForm::SetMainMap(out.Map);
    // Grid coverage reads the files' descriptions through the coordinate library.
    TSpecialLayerServices& s = SpecialLayerServices();
    if (!s.FileBounds) s.FileBounds = GridFileBoundsFromLibrary;
    return out;
}

std::optional<TGridFileBounds> GridFileBoundsFromLibrary(const std::string& path) {
    TGeoFileInfo info;
    if (!CoordLibraryLoaded() || !GetGeoFileInfo(path, info)) return std::nullopt;
    return TGridFileBounds{info.West, info.South, info.East, info.North};
}

}  // namespace qvx
