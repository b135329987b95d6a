// The program's main map window: the paint box over the layer picture, the
// view kept as a plane extent of the map-drawing projection, the map tools
// (select by point and by rectangle, zoom in and out, pan, get coordinates)
// on the mouse, zoom by the wheel about the mouse, Escape that ends a
// measurement, and the Delete key.
#pragma once

#include "AdvancedMapForm.h"
#include "core/GeoRoutines.h"
#include "maps/MapViewState.h"

#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <limits>

namespace qvx {

class TQVX_MapFreeForm;

// The paint box Map1: shows the window picture and hands its mouse to the form.
class TMapPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TMapPaintBox(TQVX_MapFreeForm* form);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    TQVX_MapFreeForm* form_;
};

// The status bar: its controls are placed by the form when it resizes.
class TStatusPanel : public QWidget {
    Q_OBJECT
public:
    explicit TStatusPanel(TQVX_MapFreeForm* form);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    TQVX_MapFreeForm* form_;
};

// The cursors of the map tools, numbered 100 to 106.
QCursor MapCursor(int number);

class TQVX_MapFreeForm : public TQVX_AdvancedMapForm {
    Q_OBJECT
public:
    enum Tool : uint16_t {
        kSelect = 100,
        kSelectByRect = 101,
        kRuler = 102,
        kRaster = 103,
        kGetCoord = 104,
        kAzimuth = 105,
        kMove = 1001,
        kZoomIn = 1003,
        kZoomOut = 1004
    };

    explicit TQVX_MapFreeForm(QWidget* owner = nullptr, const TQVX_MapCoordSys* projection = nullptr);
    ~TQVX_MapFreeForm() override;

    void SetProjection(const TQVX_MapCoordSys* projection);
    const TQVX_MapCoordSys* Projection() const { return view_.Projection(); }

    QRect GetMapRect() const override;
    void SetTool(uint16_t code);
    TMapExtent GetGeoExtent() const override { return view_.GetGeoExtent(Long360); }
    void SetGeoExtent(const TMapExtent& record) override;
    void ZoomWithMargin(TMapExtent record);
    bool ScreenToGeo(double x, double y, double& latitude, double& longitude) const override;
    bool GeoToScreen(double latitude, double longitude, double& x, double& y) const override;
    void Redraw() override;
    void Repaint() override;
    void ShowFragment(const TMapFragmItem& item) override;
    TMapExtent GetPlaneExtent() const { return view_.PlaneExtent(); }
    // The layers of a plane extent drawn into a picture of that pixel size
    // (the map for paper), without selections or tools; the window keeps its view.
    QImage RenderPlaneExtent(const TMapExtent& plane, QSize size);
    bool SetPlaneExtent(const TMapExtent& record);
    const TMapViewState& View() const { return view_; }

    void ApplyTool(uint16_t tool, bool shift, bool ctrl, double a1, double a2, double a3, double a4);
    void Map1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void Map1MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y);
    void Map1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    // Zooms about the pixel under the mouse; NaN takes the centre.
    void MouseWheelHandler(int delta, double x = std::numeric_limits<double>::quiet_NaN(),
                           double y = std::numeric_limits<double>::quiet_NaN());
    void FormKeyUp(int key);
    void FormResize();
    // The paint box is on the screen again: a redraw asked for while it was
    // hidden runs now.
    void MapShown();

    // Measuring (tools 102 and 105).
    void ResetMeasurement();
    // Escape: the measurement in hand ends (the tool stays); false when there was none.
    bool EndMeasurement();
    void UpdateDistanceButton(bool advance);
    void UpdateAzimuthButton(bool advance);
    void bDistanceClick();
    void bAzimuthClick();
    void UpdateSnap(int x, int y, double latitude, double longitude);
    double SnapToleranceFromPixels(int x, int y, int range) const;
    // The readout system and the active layer of the status bar.
    void SetMapCoordSys(const TQVX_DisplayCoordSys* system, const std::string& name);
    void BuildCoordSysMenu();
    void BuildActiveLayerMenu() override;
    void SetActiveLayer(TQVX_MapLayer* layer);
    // The layer tree shows the new active layer by its name.
    std::function<void(const std::string& name)> ActiveLayerShown;
    void ProjectOpened() override;
    void ProjectClosed() override;
    // The status text shown in a static text, shortened with "..." to fit.
    static void FitStaticText(QLabel& control, const std::string& text);
    // The status bar's layout: lbZ and Bevel6 for an earth-centred readout,
    // the controls right of Bevel3 at their places from it.
    void ShowThirdCoordinate(bool show);
    // The raster pixel panel over the status bar, as wide as its left part.
    void PlacePixelPanel();
    // The background gradient and the places of the status bar's controls.
    void StatusPanelResize();
    void WndProc(const platform::WindowMessage& message) override;
    static constexpr int kStatusHeight = 22;

    TMapPaintBox* Map1;
    QLabel *lbX, *lbY, *lbZ, *lbZoom;
    QWidget* StatusPanel;
    QLabel* Image1;
    QFrame *Bevel1, *Bevel2, *Bevel3, *Bevel4, *Bevel6;
    // The raster pixel panel shown while a raster is picked (tool 103 with a track handler).
    QFrame *pPixCoord, *Bevel5;
    QLabel *lbXp, *lbYp;
    QToolButton *bDistance, *bAzimuth;
    QLabel *stActiveLayer, *stActiveCoordSys;
    QMenu* pmMapCoordSys;
    // The name of the readout system (its menu item after the systems are read again).
    std::string ReadoutName;
    uint8_t DistanceMode = 0, AzimuthMode = 0;
    // The project's systems offered for the readout: name and system.
    std::function<std::vector<std::pair<std::string, const TQVX_DisplayCoordSys*>>()> CoordSystems;
    // The place in CoordSystems() of the project's own system, which the
    // readout takes when a project opens; -1 (or unset) for the first one.
    std::function<int()> ProjectSystemIndex;
    // The readout takes the project's own system (the first without one).
    void ShowProjectSystem();
    // The nearest object within the tolerance (metres) of a point; false when
    // snapping is off or nothing is near.
    std::function<bool(double tolerance, double latitude, double longitude, TSnapResult&)> FindSnapPoint;
    // "Snap objects range" in pixels.
    int SnapRange = 5;
    // The ellipsoid of the default system's datum (geodesics of the tools).
    EllipsoidAxes DefaultEllipsoid = kWGS84;
    // Group commands (the items of pmGroup): SetGroupCommands shows those of a type.
    void BuildGroupCommands();
    void SetGroupCommands(int type) override;
    void DeleteGroup(int type);
    void GroupZoomTo();
    void GroupDelete();
    void GroupDeleteSolutions();
    void GroupInvert();
    void GroupFree();
    void GroupShowTrack();
    void GroupRemoveTrack();
    void GroupEnable();
    void GroupDisable();
    // What the group commands need of the processing manager (each optional).
    struct TGroupHooks {
        std::function<void(const std::vector<TQVX_Feature*>&)> DeleteReferencePoints, DeleteSolutions, DeleteVectorSolutions,
            FreeSites;
        // The vectors' ends swapped; their solutions deleted first when asked.
        std::function<void(const std::vector<TQVX_Feature*>&, bool deleteSolutions)> InvertVectors;
        std::function<void(const std::vector<TQVX_Feature*>&, bool enabled)> SetAdjustment;
    } GroupHooks;
    // "Set map position / size": the dialog on the view; on OK the map
    // shows the entered width around the entered centre.
    void SetMapPositionSize();
    // The dialog's run (tests answer it); true on OK.
    std::function<bool(class TQVX_SetMapPosForm&)> RunMapPosDialog;
    // Moves the map-drawing projection's origin (its owner does).
    std::function<void(double latitude, double longitude)> SetProjectionOrigin;
    // The clipboard of the azimuth tool (tests read it).
    std::function<void(const std::string&)> CopyToClipboard;
    QMenu *pmActiveLayer, *pmMultiObject, *pmFeatureGroup, *pmGroup;

    // The height-profile page, while open, takes the select tool's clicks
    // and rectangles with their flags (remove: Ctrl, add: Shift) and adds
    // its commands to the map's object menus.
    struct TProfileHooks {
        std::function<void(bool remove, bool add, double latitude, double longitude)> Point;
        std::function<void(bool remove, bool add, double lat1, double lon1, double lat2, double lon2)> Area;
        std::function<void(QMenu& menu)> Menu;
    } ProfileHooks;

    // Tool 103 and 104 handlers assigned by the windows that pick points.
    std::function<void(int x, int y, Qt::MouseButton)> OnRasterClick;
    // The mouse track of tool 103 (the raster registration shows pixel coordinates).
    std::function<void(int x, int y)> OnRasterTrack;
    std::function<void(Qt::MouseButton, double longitude, double latitude)> OnCoordinatePick;
    // The parameter database whose polygon library an Alt-click asks (none: no window).
    std::function<TXNV_Database*()> PolygonLibrary;
    // The information window of the last Alt-click, freed at the next mouse up.
    std::unique_ptr<QWidget> InfoWindow;
    // Whether the right button is down now (the popup rule of the select tool).
    std::function<bool()> RightButtonDown;
    // Whether the space bar is held (temporary pan).
    bool SpaceHeld = false;
    uint16_t PrevTool = kSelect;
    QPoint DragStart;
    QPoint LastEnd{2147483647, 0};
    bool Panning = false;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    // The status texts' mouse-downs open their menus.
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void PaintTools(QImage& picture) override;

private:
    std::vector<TQVX_Feature*> CommandGroup() const;
    void MeasureMove(int x, int y, double latitude, double longitude);
    bool UsesLayer(const TQVX_MapLayer* layer) const;
    bool UsesList(const TQVX_ObjectList* list) const;
    bool SelectAll(const QRect& r9, const QRect& r7, bool shift, bool ctrl, bool withRect9);
    void RebuildTypeSelection();

    TQVX_MapCoordSys ownProjection_;
    TMapViewState view_;
    // The picture's rectangle while RenderPlaneExtent draws; invalid otherwise.
    QRect offscreen_;
    bool rubber_ = false;
    bool redrawPending_ = false;
};

}  // namespace qvx
