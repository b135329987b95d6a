// The map panel of the main window: draws the open project's object lists,
// each through its own screen-position, drawing and label passes, on a
// plain longitude and latitude view over the extent of the visible lists.
// It stands where the map window will be docked.
#pragma once

#include <QWidget>

namespace qvx {

class TQVX_ProjectLists;

class TQVX_MapPanel : public QWidget {
    Q_OBJECT
public:
    explicit TQVX_MapPanel(QWidget* parent = nullptr);
    // The lists to draw (none while no project is open).
    void SetLists(TQVX_ProjectLists* lists);
    // Fits the view to the visible lists again and repaints.
    void ZoomToAll();
    // The drawn extent in degrees: west, south, east, north (all 0 when empty).
    QRectF Extent() const { return extent_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TQVX_ProjectLists* lists_ = nullptr;
    QRectF extent_;
};

}  // namespace qvx
