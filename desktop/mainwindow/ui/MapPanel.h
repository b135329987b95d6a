// The main window's map: the program's one main map window over the open
// project's object lists, fed through the main window's map commands. The
// map draws through the map-drawing projection of the program settings.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QAction;

namespace qvx {

class TQVX_MainMapLink;
class TQVX_MapCoordSys;
class TQVX_MapFreeForm;
class TQVX_ProjectLists;

class TQVX_MapPanel : public QWidget {
    Q_OBJECT
public:
    // action finds one of the main window's commands by its name.
    TQVX_MapPanel(QWidget* parent, std::function<QAction*(const char*)> action);
    ~TQVX_MapPanel() override;
    // The lists to show and the projection to draw them in (no lists while
    // no project is open); the view fits the visible lists.
    void SetLists(TQVX_ProjectLists* lists, const TQVX_MapCoordSys* projection);
    // Fits the view to the visible lists again and redraws.
    void ZoomToAll();
    // Draws the layers again (after their objects changed).
    void Refresh();
    // The map tool of the mouse (the map window's tool codes).
    void SetTool(uint16_t code);
    TQVX_MapFreeForm& Map() const { return *map_; }

private:
    std::function<QAction*(const char*)> action_;
    TQVX_MapFreeForm* map_ = nullptr;
    std::unique_ptr<TQVX_MainMapLink> link_;
    TQVX_ProjectLists* lists_ = nullptr;
};

}  // namespace qvx
