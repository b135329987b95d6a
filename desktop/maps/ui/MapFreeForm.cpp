/*
 * Turns the mouse, wheel, key and resize events of the map window into changes of one view state,
 * view_, and into selections, measurements and menus. The paint box forwards its events to the
 * form, which converts pixels to latitude and longitude and acts by the current MapMode. A press
 * records the start of a drag, moves update a preview, and the release commits it. SetGeoExtent
 * and SetPlaneExtent then redraw if view_ accepts the new extent. Redraw renders the layers again,
 * while Repaint merely schedules a paint of the box. Selection state lives in the Selected flags
 * of the objects, from which TypeSelection is rebuilt.
 */
#include "MapFreeForm.h"
#include "MenuPopup.h"
#include "PolyInfoWindows.h"
#include "MapMeasuring.h"

#include "project/Line.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"
#include "core/Exceptions.h"
#include "core/MessageDialog.h"
#include "core/ProgramMessages.h"
#include "maps/FieldObjects.h"

#include <platform/WindowMessages.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace qvx {

TMapPaintBox::TMapPaintBox(TQVX_MapFreeForm* form) : QWidget(form), form_(form) {
    setObjectName("Map1");
    // Without tracking Qt reports moves just while a button is down, and the coordinate readout
    // has to follow the free mouse as well.
    setMouseTracking(true);
    // Qt does not clear the background of an opaque widget, so paintEvent must cover each pixel of
    // the area it is asked for.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(16, 16);
}

void TMapPaintBox::paintEvent(QPaintEvent* e) {
    // This comes before the picture is fetched, so that the drawing below sees what this call
    // leaves in it.
    form_->PaintMap(e->rect());
    QPainter p(this);
    const QImage& picture = form_->DisplayBitmap();
    // The box paints all of itself: what the picture does not cover is white.
    if (picture.isNull() || picture.size() != size()) p.fillRect(e->rect(), Qt::white);
    if (!picture.isNull()) p.drawImage(e->rect().topLeft(), picture, e->rect().intersected(picture.rect()));
}

void TMapPaintBox::mousePressEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    form_->Map1MouseDown(e->button(), e->modifiers(), p.x(), p.y());
}

void TMapPaintBox::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    form_->Map1MouseMove(e->buttons(), e->modifiers(), p.x(), p.y());
}

void TMapPaintBox::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    form_->Map1MouseUp(e->button(), e->modifiers(), p.x(), p.y());
}

void TMapPaintBox::wheelEvent(QWheelEvent* e) {
    // The position stays fractional here, while the button and move events round theirs to whole
    // pixels. A notch of a common wheel gives an angle of 120.
    const QPointF at = e->position();
    form_->MouseWheelHandler(e->angleDelta().y(), at.x(), at.y());
    e->accept();
}

// The resize is taken from the paint box and not from the form, since the view needs the size of
// the box without the status bar.
void TMapPaintBox::resizeEvent(QResizeEvent*) { form_->FormResize(); }

void TMapPaintBox::showEvent(QShowEvent*) { form_->MapShown(); }

// A null projection falls back to ownProjection_. That member is declared before view_, so it is
// already built when its address is taken here.
TQVX_MapFreeForm::TQVX_MapFreeForm(QWidget* owner, const TQVX_MapCoordSys* projection)
    : TQVX_AdvancedMapForm(owner), view_(projection ? projection : &ownProjection_) {
    setObjectName("QVX_MapFreeForm");
    setWindowTitle("QVX_MapFreeForm");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    Map1 = new TMapPaintBox(this);
    v->addWidget(Map1, 1);
    // The status bar: its controls stand at pixel places, moved by ShowThirdCoordinate.
    auto* status = new TStatusPanel(this);
    status->setObjectName("StatusPanel");
    status->setFixedHeight(kStatusHeight);
    StatusPanel = status;
    Image1 = new QLabel(status);
    Image1->setObjectName("Image1");
    // Takes the member pointer by reference, so that one call both creates the frame and stores
    // it. The status panel is the parent and frees it.
    auto bevel = [&](QFrame*& b, const char* name, QFrame::Shape shape) {
        b = new QFrame(status);
        b->setObjectName(name);
        b->setFrameShape(shape);
        b->setFrameShadow(QFrame::Sunken);
    };
    bevel(Bevel2, "Bevel2", QFrame::VLine);
    bevel(Bevel1, "Bevel1", QFrame::HLine);
    auto label = [&](QLabel*& l, const char* name) {
        l = new QLabel(status);
        l->setObjectName(name);
    };
    label(lbX, "lbX"), label(lbY, "lbY");
    bevel(Bevel3, "Bevel3", QFrame::VLine);
    label(lbZoom, "lbZoom");
    bevel(Bevel4, "Bevel4", QFrame::VLine);
    label(lbZ, "lbZ");
    bevel(Bevel6, "Bevel6", QFrame::VLine);
    // The measuring buttons start hidden. Their visibility is also state: SetTool and
    // EndMeasurement read a visible button as a measurement in hand.
    auto button = [&](QToolButton*& b, const char* name, const char* caption) {
        b = new QToolButton(status);
        b->setObjectName(name);
        b->setText(caption);
        b->setAutoRaise(true);
        b->hide();
    };
    button(bDistance, "bDistance", "Horizontal");
    button(bAzimuth, "bAzimuth", "Azimuth");
    connect(bDistance, &QToolButton::clicked, this, [this] { bDistanceClick(); });
    connect(bAzimuth, &QToolButton::clicked, this, [this] { bAzimuthClick(); });
    label(stActiveLayer, "stActiveLayer");
    label(stActiveCoordSys, "stActiveCoordSys");
    stActiveCoordSys->setText(" No coordinate system");
    stActiveLayer->setCursor(Qt::PointingHandCursor);
    stActiveCoordSys->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so the form watches the mouse events of both labels through
    // its event filter.
    stActiveLayer->installEventFilter(this);
    stActiveCoordSys->installEventFilter(this);
    // The third coordinate appears when ShowThirdCoordinate is called for a readout system of kind
    // 'E'.
    lbZ->hide(), Bevel6->hide();
    v->addWidget(status);
    // The raster pixel panel stands over the status bar's left part while a raster is picked.
    pPixCoord = new QFrame(this);
    pPixCoord->setObjectName("pPixCoord");
    pPixCoord->setFrameShape(QFrame::StyledPanel);
    pPixCoord->setAutoFillBackground(true);
    pPixCoord->setFixedHeight(kStatusHeight);
    lbXp = new QLabel(pPixCoord), lbYp = new QLabel(pPixCoord);
    lbXp->setObjectName("lbXp"), lbYp->setObjectName("lbYp");
    Bevel5 = new QFrame(pPixCoord);
    Bevel5->setObjectName("Bevel5");
    Bevel5->setFrameShape(QFrame::VLine);
    Bevel5->setFrameShadow(QFrame::Sunken);
    pPixCoord->hide();
    pmActiveLayer = new QMenu(this), pmMultiObject = new QMenu(this), pmFeatureGroup = new QMenu(this), pmGroup = new QMenu(this);
    pmActiveLayer->setObjectName("pmActiveLayer"), pmMultiObject->setObjectName("pmMultiObject");
    pmFeatureGroup->setObjectName("pmFeatureGroup"), pmGroup->setObjectName("pmGroup");
    pmMapCoordSys = new QMenu(this);
    pmMapCoordSys->setObjectName("pmMapCoordSys");
    BuildGroupCommands();
    // Key events reach a widget that has the focus; this policy lets the form take it by click and
    // by Tab.
    setFocusPolicy(Qt::StrongFocus);
    // Held as a replaceable function, so that ApplyTool can be run with an answer other than the
    // real state of the mouse.
    RightButtonDown = [] { return QGuiApplication::mouseButtons() & Qt::RightButton; };
    History.ProcessMessages = [] { QCoreApplication::processEvents(); };
    // Must come after the controls are made: SetTool reads both measuring buttons and sets the
    // cursor of Map1 and the visibility of the pixel panel.
    SetTool(kSelect);
    FormCreated();
}

TQVX_MapFreeForm::~TQVX_MapFreeForm() = default;

// Null returns to the form's own projection. No redraw is requested here, so a caller who wants
// the new projection on screen has to ask for one.
void TQVX_MapFreeForm::SetProjection(const TQVX_MapCoordSys* projection) {
    view_.SetProjection(projection ? projection : &ownProjection_);
}

// offscreen_ is valid just while RenderPlaneExtent draws, so code that asks for the map's size
// then gets the size of the picture instead of the window's.
QRect TQVX_MapFreeForm::GetMapRect() const { return offscreen_.isValid() ? offscreen_ : Map1->geometry(); }

// Returns a null image when the extent is invalid, the size is empty or the view refuses the
// extent. The view is borrowed for the drawing, so a copy of the whole state is kept and put back.
QImage TQVX_MapFreeForm::RenderPlaneExtent(const TMapExtent& plane, QSize size) {
    QImage out;
    if (!plane.Valid || size.isEmpty()) return out;
    // The layers draw through the window's view and size: both stand in for
    // the picture while it is drawn, and come back afterwards.
    const TMapViewState saved = view_;
    offscreen_ = QRect(QPoint(0, 0), size);
    view_.SetPixelSize(size.width(), size.height());
    if (view_.SetPlaneExtent(plane)) {
        RefreshLayers();
        RenderLayers();
        // The layer picture is laid over opaque white, so that areas without a layer come out as
        // blank paper.
        out = QImage(size, QImage::Format_RGB32);
        out.fill(Qt::white);
        QPainter p(&out);
        p.drawImage(0, 0, LayerBitmap);
    }
    // The rectangle and the view must both be back before the layers are refreshed, or they would
    // be laid out for the size of the picture instead of the window.
    offscreen_ = QRect();
    view_ = saved;
    RefreshLayers();
    RenderLayers();
    Map1->update();
    return out;
}

// Switches the tool and drops what belongs to the previous one: a measurement in hand and the
// offset of a pan. Choosing the same tool again also ends its measurement.
void TQVX_MapFreeForm::SetTool(uint16_t code) {
    if (!MeasureLine.empty() || bDistance->isVisible() || bAzimuth->isVisible()) ResetMeasurement();
    MapMode = code;
    // Pairs of tool code and cursor number. A code that is neither here nor in the crosshair test
    // below leaves the cursor as it was.
    static const std::pair<uint16_t, int> kCursors[] = {{kSelect, 104}, {kSelectByRect, 105}, {kRuler, 100},  {kAzimuth, 106},
                                                        {kMove, 103},   {kZoomIn, 101},       {kZoomOut, 102}};
    for (const auto& [tool, cursor] : kCursors)
        if (tool == code) Map1->setCursor(MapCursor(cursor));
    if (code == kRaster || code == kGetCoord) Map1->setCursor(Qt::CrossCursor);
    // The pixel panel shows while a raster's pixels are tracked.
    pPixCoord->setVisible(code == kRaster && OnRasterTrack);
    if (pPixCoord->isVisible()) {
        PlacePixelPanel();
        pPixCoord->raise();
    }
    // A pan offset left over would otherwise carry into the new tool.
    PointerX = PointerY = 0;
}

void TQVX_MapFreeForm::SetGeoExtent(const TMapExtent& record) {
    // The pixel size goes in first, because the extent is to be fitted to the present size of the
    // box.
    view_.SetPixelSize(Map1->width(), Map1->height());
    if (view_.SetGeoExtent(record)) Redraw();
}

// The record comes by value, so setting the margin does not touch the caller's copy. The zoom goes
// to the main map if that is a window of this class, and otherwise to this one.
void TQVX_MapFreeForm::ZoomWithMargin(TMapExtent record) {
    record.Margin = true;
    if (auto* main = dynamic_cast<TQVX_MapFreeForm*>(MainMap()))
        main->SetGeoExtent(record);
    else
        SetGeoExtent(record);
}

// Returns whether the view took the extent. An exception from the view state counts as a refusal,
// and then nothing is redrawn.
bool TQVX_MapFreeForm::SetPlaneExtent(const TMapExtent& record) {
    view_.SetPixelSize(Map1->width(), Map1->height());
    bool ok = false;
    try {
        ok = view_.SetPlaneExtent(record);
    } catch (...) {
        ok = false;  // the previous view stays
    }
    if (ok) Redraw();
    return ok;
}

void TQVX_MapFreeForm::ShowFragment(const TMapFragmItem& item) {
    // The limits in the braces go west, east, south, north: both x values come before the y
    // values.
    SetPlaneExtent({true, false, item.X1, item.X2, item.Y1, item.Y2});
}

bool TQVX_MapFreeForm::ScreenToGeo(double x, double y, double& latitude, double& longitude) const {
    return view_.ScreenToGeo(x, y, latitude, longitude);
}

bool TQVX_MapFreeForm::GeoToScreen(double latitude, double longitude, double& x, double& y) const {
    if (!view_.GeoToScreen(latitude, longitude, x, y)) return false;
    // Single precision, as the screen positions of the objects are kept.
    x = static_cast<float>(x), y = static_cast<float>(y);
    return true;
}

// Layers are refreshed even while the box is hidden, but the rendering waits. The flag makes any
// number of requests in that time end in one redraw when MapShown runs.
void TQVX_MapFreeForm::Redraw() {
    RefreshLayers();
    if (!Map1->isVisible()) {
        redrawPending_ = true;
        return;
    }
    redrawPending_ = false;
    const TMapExtent& p = view_.PlaneExtent();
    // Views enter the history when they are really drawn, so those set while the box was hidden
    // leave no entry of their own.
    if (p.Valid) History.AddView(p.West, p.South, p.East, p.North);
    RenderLayers();
    Map1->update();
}

void TQVX_MapFreeForm::Repaint() { Map1->update(); }

// The size test also catches a picture that was never drawn, or one that no longer fits because
// the box was resized.
void TQVX_MapFreeForm::MapShown() {
    if (redrawPending_ || DisplayBitmap().size() != Map1->size()) Redraw();
}

// Keeps the centre and the scale and lets the visible area grow or shrink. At 2 plane units per
// pixel a box 800 pixels wide reaches 800 * 2 / 2 = 800 units to either side of the centre.
// Without a valid view just the pixel size is stored.
void TQVX_MapFreeForm::FormResize() {
    view_.SetPixelSize(Map1->width(), Map1->height());
    if (view_.Valid()) {
        // The centre and the scale stay across the new size.
        const TMapExtent& p = view_.PlaneExtent();
        // These are taken as values, since p refers to the extent inside view_, which
        // SetPlaneExtent is about to replace.
        const double cx = (p.West + p.East) / 2, cy = (p.South + p.North) / 2, s = view_.Scale();
        const double hw = Map1->width() * s / 2, hh = Map1->height() * s / 2;
        SetPlaneExtent({true, false, cx - hw, cx + hw, cy - hh, cy + hh});
    }
}

void TQVX_MapFreeForm::MouseWheelHandler(int delta, double x, double y) {
    if (!view_.Valid()) return;
    // NaN is the default argument and stands for no mouse position; a box 800 pixels wide then
    // zooms about x = 400.
    if (std::isnan(x) || std::isnan(y)) x = Map1->width() / 2.0, y = Map1->height() / 2.0;
    const TMapExtent e = view_.WheelExtent(delta, x, y);
    // An extent that the wheel left unchanged would cost a full rendering and add a duplicate to
    // the history.
    if (e == view_.PlaneExtent()) return;
    SetPlaneExtent(e);
}

void TQVX_MapFreeForm::Map1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y) {
    const bool shift = mods & Qt::ShiftModifier, ctrl = mods & Qt::ControlModifier;
    // Starts a temporary pan from whatever tool is active. SetTool changes MapMode, so the switch
    // below runs its kMove case for this same press.
    if (button == Qt::MiddleButton || (SpaceHeld && (button == Qt::LeftButton || button == Qt::RightButton))) {
        // If the pan tool is already active PrevTool is left alone; otherwise a second press
        // during a pan would store kMove as the tool to return to.
        if (MapMode != kMove) PrevTool = MapMode;
        Panning = true;
        SetTool(kMove);
    }
    if ((mods & Qt::AltModifier) && button == Qt::LeftButton) {
        // The polygon library's information window for the point; nothing else.
        double la = 0, lo = 0;
        TXNV_Database* library = PolygonLibrary ? PolygonLibrary() : nullptr;
        if (library && view_.Valid() && ScreenToGeo(x, y, la, lo) && !std::isnan(lo)) {
            // Exceptions must not travel through Qt's event dispatch, so a failed lookup ends in a
            // message box.
            try {
                InfoWindow = ShowInfoPopup(*library, lo, la, Map1->mapToGlobal(QPoint(x, y)));
            } catch (const std::exception& e) {
                MessageBoxFmt("%s", {ExceptionWide::GetMessage(e)}, MsgDlgType::Error, {MsgDlgBtn::OK});
            }
        }
        return;
    }
    double lat = 0, lon = 0;
    switch (MapMode) {
        case kSelect:
            // The tool gets geographic coordinates instead of pixels, so the same code can be run
            // without a mouse event.
            if (ScreenToGeo(x, y, lat, lon)) ApplyTool(kSelect, shift, ctrl, lat, lon, 0, 0);
            break;
        case kSelectByRect:
        case kZoomIn:
            DragStart = {x, y};
            // This x marks that the drag has no end point yet; PaintTools draws nothing while it
            // stands.
            LastEnd = {2147483647, 0};
            rubber_ = false;
            break;
        case kRaster:
            if (OnRasterClick) OnRasterClick(x, y, button);
            break;
        case kGetCoord:
            // A conversion can succeed and still give a NaN longitude, so both are tested before
            // the point is handed out.
            if (OnCoordinatePick && view_.Valid() && ScreenToGeo(x, y, lat, lon) && !std::isnan(lon))
                OnCoordinatePick(button, lon, lat);
            break;
        case kMove:
            DragStart = {x, y};
            PointerX = PointerY = 0;
            // The deep copy holds the picture as it was at the press, independent of later changes
            // to display_.
            PanSnapshot = display_.isNull() ? QImage(Map1->size(), QImage::Format_ARGB32) : display_.copy();
            break;
        case kZoomOut:
            // Zooming out acts at the press, whereas zooming in waits for the release, because it
            // may turn into a rectangle.
            if (auto e = view_.ZoomAbout(x, y, kZoomOutFactor)) SetGeoExtent(*e);
            break;
        case kRuler:
        case kAzimuth:
            // The right button ends the measurement and any other button adds a point to it.
            if (button == Qt::RightButton)
                ResetMeasurement();
            else if (ScreenToGeo(x, y, lat, lon))
                ApplyTool(MapMode, shift, ctrl, lat, lon, 0, 0);
            break;
        default:
            break;
    }
}

void TQVX_MapFreeForm::Map1MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers, int x, int y) {
    if (!view_.Valid()) return;
    double lat = 0, lon = 0;
    if (!ScreenToGeo(x, y, lat, lon) || std::isnan(lon)) return;
    // During the drag just the offset from the start changes. The view stays as it is until the
    // release, so no layer is rendered while the mouse moves.
    if (MapMode == kMove) {
        if (buttons & (Qt::LeftButton | Qt::MiddleButton)) {
            PointerX = x - DragStart.x(), PointerY = y - DragStart.y();
            Map1->update();
        } else {
            PointerX = PointerY = 0;
        }
        return;
    }
    if (MapMode == kRaster && OnRasterTrack) OnRasterTrack(x, y);
    if (!ReadoutCoordSys) return;
    ShowThirdCoordinate(ReadoutCoordSys->Kind() == 'E');
    double X = 0, Y = 0, Z = 0;
    // The readout goes through earth-centred coordinates: the WGS84 position at height 0 becomes
    // X, Y, Z, and the readout system turns those into its own values.
    BLHToXYZ(lat, lon, 0, &kWGS84, X, Y, Z);
    const Vec3 c = ReadoutCoordSys->FromXYZ(X, Y, Z);
    // NaN in any of the three means that the system has no value for this point, so none of them
    // is shown.
    if (std::isnan(c[0]) || std::isnan(c[1]) || std::isnan(c[2])) {
        lbX->setText("None"), lbY->setText("None"), lbZ->setText("None");
    } else {
        // Degrees to 8 decimals (about a millimetre), lengths to the millimetre.
        const int places = ReadoutCoordSys->Kind() == 'G' ? 8 : 3;
        lbX->setText(QString::number(c[0], 'f', places)), lbY->setText(QString::number(c[1], 'f', places));
        lbZ->setText(ReadoutCoordSys->Kind() == 'E' ? QString::number(c[2], 'f', 3) : QString());
    }
    if (MapMode == kRuler || MapMode == kAzimuth) MeasureMove(x, y, lat, lon);
    // Comparing with LastEnd avoids a repaint when the mouse reports the same pixel again.
    if ((MapMode == kSelectByRect || MapMode == kZoomIn) && (buttons & Qt::LeftButton) && QPoint(x, y) != LastEnd) {
        LastEnd = {x, y};
        rubber_ = true;
        Map1->update();
    }
}

void TQVX_MapFreeForm::PaintTools(QImage& picture) {
    if (!rubber_ || LastEnd.x() == 2147483647) return;
    QPainter p(&picture);
    p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // Normalizing lets the drag run in any direction, such as from the lower right to the upper
    // left.
    p.drawRect(QRect(DragStart, LastEnd).normalized());
}

void TQVX_MapFreeForm::Map1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y) {
    // Takes the keyboard after a click, so that Space, Escape and Delete reach this form.
    setFocus();
    // The release that follows an Alt-click just closes the information window; the active tool
    // must not act on it.
    if (InfoWindow) {
        InfoWindow.reset();
        return;
    }
    const bool shift = mods & Qt::ShiftModifier, ctrl = mods & Qt::ControlModifier;
    rubber_ = false;
    switch (MapMode) {
        case kSelectByRect:
            if (button == Qt::LeftButton) {
                double lat0, lon0, lat1, lon1;
                if (!ScreenToGeo(DragStart.x(), DragStart.y(), lat0, lon0) || !ScreenToGeo(x, y, lat1, lon1)) break;
                // Passes two opposite corners. A drag over latitudes 10 to 12 and longitudes 20 to
                // 25 gives (10, 25) and (12, 20).
                ApplyTool(kSelectByRect, shift, ctrl, std::min(lat0, lat1), std::max(lon0, lon1), std::max(lat0, lat1),
                          std::min(lon0, lon1));
            } else if (button == Qt::RightButton) {
                // A right release opens the menu for the existing selection and leaves that
                // selection as it is.
                BuildGroupMenu(*pmFeatureGroup, pmGroup);
                if (ProfileHooks.Menu) ProfileHooks.Menu(*pmFeatureGroup);
                PopupMenu(*pmFeatureGroup, Map1->mapToGlobal(QPoint(x, y)));
            }
            break;
        case kMove: {
            // The offset and the snapshot are dropped before the new extent is drawn, or the fresh
            // picture would still be treated as a dragged one.
            PointerX = PointerY = 0;
            PanSnapshot.reset();
            if (auto e = view_.PanExtent(DragStart.x(), DragStart.y(), x, y, Long360)) SetGeoExtent(*e);
            break;
        }
        case kZoomIn:
            // A movement small enough to count as a click zooms about the point by a fixed factor;
            // a longer one zooms to the rectangle.
            if (!DragIsClick(x - DragStart.x(), y - DragStart.y())) {
                double lat0, lon0, lat1, lon1;
                if (ScreenToGeo(DragStart.x(), DragStart.y(), lat0, lon0) && ScreenToGeo(x, y, lat1, lon1))
                    SetGeoExtent(
                        {true, false, std::min(lon0, lon1), std::max(lon0, lon1), std::min(lat0, lat1), std::max(lat0, lat1)});
            } else if (auto e = view_.ZoomAbout(x, y, kZoomInFactor)) {
                SetGeoExtent(*e);
            }
            break;
        default:
            break;
    }
    Map1->update();
    // This stands after the switch, so that the pan is finished while MapMode is still kMove. The
    // test matches the one that started the pan.
    if (Panning && (button == Qt::MiddleButton || (SpaceHeld && (button == Qt::LeftButton || button == Qt::RightButton)))) {
        Panning = false;
        SetTool(PrevTool);
    }
}

// With multilayer selection every layer takes part, otherwise just the active one. Without a main
// window the active layer decides.
bool TQVX_MapFreeForm::UsesLayer(const TQVX_MapLayer* layer) const {
    return (MainWindow && MainWindow->MultilayerSelect()) || ActiveLayer == layer;
}

bool TQVX_MapFreeForm::UsesList(const TQVX_ObjectList* list) const {
    if (MainWindow && MainWindow->MultilayerSelect()) return true;
    // The cast gives null both for no active layer and for a layer that does not wrap a project
    // list; in either case the list is not used.
    const auto* p = dynamic_cast<const TQVX_ProjectListLayer*>(ActiveLayer);
    return p && p->List() == list;
}

// Derives the twelve selection vectors anew from the Selected flags. It must run after the flags
// change, since the vectors hold plain pointers and do not follow by themselves. A vector is
// emptied even if its list does not exist.
void TQVX_MapFreeForm::RebuildTypeSelection() {
    for (int k = 0; k < 12; ++k) {
        auto& sel = TypeSelection[static_cast<size_t>(k)];
        sel.clear();
        if (TQVX_ObjectList* list = ProjectList(k))
            for (int i = 0; i < list->Count(); ++i)
                if (list->Items(i)->Selected) sel.push_back(list->Items(i));
    }
}

// Applies one selection to the project lists and the other layers and returns whether anything
// changed. Lists 0 to 2 use the larger rectangle r9 if withRect9 is set. Lists that do not take
// part are deselected.
bool TQVX_MapFreeForm::SelectAll(const QRect& r9, const QRect& r7, bool shift, bool ctrl, bool withRect9) {
    bool changed = false;
    for (int k = 0; k < 12; ++k) {
        TQVX_ObjectList* list = ProjectList(k);
        if (!list) continue;
        if (UsesList(list)) {
            // The |= operator does not short-circuit, so the call runs for each list even after a
            // change was found.
            changed |= list->SelectInRect(withRect9 && k <= 2 ? r9 : r7, ctrl, shift);
        } else {
            changed |= list->DeselectAll(nullptr);
        }
    }
    for (TQVX_MapLayer* l : LayerList.Items()) {
        // Layers that show a project list are passed over, because the loop above has already
        // handled those lists.
        if (!l->Visible() || l->Role() == EMapLayerRole::ProjectList || !UsesLayer(l)) continue;
        changed |= l->SelectInRect(*this, r7, shift, ctrl);
    }
    RebuildTypeSelection();
    return changed;
}

// a1 and a2 are the latitude and longitude of the first point. a3 and a4 are those of the opposite
// corner and are read by kSelectByRect alone. A first point without a screen position ends the
// call for any tool.
void TQVX_MapFreeForm::ApplyTool(uint16_t tool, bool shift, bool ctrl, double a1, double a2, double a3, double a4) {
    double fx = 0, fy = 0;
    if (!GeoToScreen(a1, a2, fx, fy)) return;
    const int px = static_cast<int>(std::lround(fx)), py = static_cast<int>(std::lround(fy));
    if (tool == kSelect) {
        if (!ProjectIsOpen) return;
        // Right and bottom edges lie outside, as in a window rectangle.
        const QRect r9(px - 4, py - 4, 8, 8), r7(px - 3, py - 3, 6, 6);
        // A plain click starts a new selection; Shift and Ctrl work on the existing one, so it
        // must survive until SelectAll.
        if (!shift && !ctrl) {
            FieldSelection.Clear(), GISSelection.Clear(), LandXMLSelection.Clear();
            for (auto& t : TypeSelection) t.clear();
        }
        // For a click at pixel 100, r9 covers pixels 96 to 103 and r7 covers 97 to 102 in each
        // direction.
        const bool changed = SelectAll(r9, r7, shift, ctrl, true);
        if (changed) {
            RenderLayers();
            Repaint();
        }
        if (ProfileHooks.Point) ProfileHooks.Point(ctrl, shift, a1, a2);
        BuildMultiObjectMenu(*pmMultiObject);
        // The hook adds its commands to the menu just built, so it has to run after the build and
        // before the popup.
        if (ProfileHooks.Menu) ProfileHooks.Menu(*pmMultiObject);
        if (RightButtonDown && RightButtonDown()) PopupMenu(*pmMultiObject, Map1->mapToGlobal(QPoint(px, py)));
        // Posted even if the click changed nothing, so receivers cannot take it as proof of a
        // change.
        platform::PostToAllWindows(kMsgMapSelectionChanged, 1, 0);
    } else if (tool == kSelectByRect) {
        // With the right button down just the menu opens, and the selection stays.
        if (RightButtonDown && RightButtonDown()) {
            BuildGroupMenu(*pmFeatureGroup, pmGroup);
            if (ProfileHooks.Menu) ProfileHooks.Menu(*pmFeatureGroup);
            PopupMenu(*pmFeatureGroup, Map1->mapToGlobal(QPoint(px, py)));
            return;
        }
        double gx = 0, gy = 0;
        if (!GeoToScreen(a3, a4, gx, gy)) return;
        const int qx = static_cast<int>(std::lround(gx)), qy = static_cast<int>(std::lround(gy));
        // Minimum and absolute difference accept the corners in any order: x values of 140 and 100
        // give a left edge of 100 and a width of 40.
        const QRect r(std::min(px, qx), std::min(py, qy), std::abs(qx - px), std::abs(qy - py));
        if (!shift && !ctrl) {
            FieldSelection.Clear(), GISSelection.Clear();
            for (auto& t : TypeSelection) t.clear();
        }
        const bool changed = SelectAll(r, r, shift, ctrl, false);
        if (changed) {
            RenderLayers();
            Repaint();
        }
        if (ProfileHooks.Area) ProfileHooks.Area(ctrl, shift, a1, a2, a3, a4);
        BuildGroupMenu(*pmFeatureGroup, pmGroup);
        if (ProfileHooks.Menu) ProfileHooks.Menu(*pmFeatureGroup);
        platform::PostToAllWindows(kMsgMapSelectionChanged, 1, 0);
    } else if (tool == kRaster) {
        // Drops the snapped point, which would otherwise still replace the position of a later
        // measuring click.
        SnapPoint.Found = false;
        Repaint();
    } else if (tool == kRuler || tool == kAzimuth) {
        std::array<double, 3> v{};
        BLHToXYZ(a1, a2, 0, &kWGS84, v[0], v[1], v[2]);
        // A snapped object replaces the clicked position, which was taken at height 0, with its
        // own three coordinates.
        if (SnapPoint.Found) v = {SnapPoint.X, SnapPoint.Y, SnapPoint.Z};
        MeasureLine.push_back(v);
        // The azimuth tool is done at its second point: it copies the result and starts over. The
        // ruler keeps adding points until the measurement is reset.
        if (tool == kAzimuth && MeasureLine.size() >= 2) {
            // The clipboard always gets the geodetic azimuth, whatever the
            // button shows, as decimal degrees that paste into any program.
            TMeasureContext c;
            c.Ellipsoid = DefaultEllipsoid;
            const std::string text = FormatFloatPattern("0.0000", GeodeticAzimuth(c, MeasureLine[0], MeasureLine[1]));
            if (!text.empty() && CopyToClipboard) CopyToClipboard(text);
            ResetMeasurement();
        } else {
            Repaint();
        }
    }
}

// Runs at each key release that is not an auto-repeat. Delete asks separately for record sets and
// for field objects, so either can be refused alone; any key ends in a redraw.
void TQVX_MapFreeForm::FormKeyUp(int key) {
    if (key == Qt::Key_Delete) {
        // The pointers are gathered before the question, so that the message can give their number
        // and the deletion gets a list of its own.
        std::vector<TQVX_Recordset*> recordsets;
        if (TQVX_ObjectList* sites = ProjectList(0))
            for (int i = 0; i < sites->Count(); ++i)
                if (auto* s = dynamic_cast<TQVX_Site*>(sites->Items(i)); s && s->Selected)
                    recordsets.insert(recordsets.end(), s->Recordsets.begin(), s->Recordsets.end());
        // Record sets take their vectors and solutions with them: ask first.
        if (!recordsets.empty() && Manager && MainWindow &&
            MainWindow->Confirm("Delete " + std::to_string(recordsets.size()) +
                                " record sets of the selected sites with their vectors and solutions?")) {
            // The disabled window takes no mouse or key input while the objects it shows are being
            // deleted. It is enabled again on both paths, and a failure goes on to the caller
            // after the redraw.
            setEnabled(false);
            try {
                Manager->DeleteRecordsets(recordsets);
            } catch (...) {
                setEnabled(true);
                Redraw();
                throw;
            }
            setEnabled(true);
        }
        if (TQVX_ObjectList* vectors = ProjectList(6))
            for (int i = 0; i < vectors->Count(); ++i) vectors->Items(i)->Selected = false;
        // Brings TypeSelection in line with the flags cleared above and with the lists as they
        // stand after the deletion.
        RebuildTypeSelection();
        // Selected field objects leave the tables and the map together.
        TQMV_YQV* field = Manager ? Manager->FieldObjects() : nullptr;
        if (field && FieldSelection.Count() && MainWindow &&
            MainWindow->Confirm("Delete " + std::to_string(FieldSelection.Count()) + " selected field objects?")) {
            // The deletion works on the selection list held by the field objects, so the map's
            // selection is handed over first.
            field->SetSelectionList(&FieldSelection);
            field->DeleteSelected();
            platform::PostToAllWindows(kMsgFieldObjectsRebuilt, 0, 0);
        }
    }
    Redraw();
}

bool TQVX_MapFreeForm::EndMeasurement() {
    if (MapMode != kRuler && MapMode != kAzimuth) return false;
    // Read before the reset, which clears the state that this answer comes from.
    const bool measuring = !MeasureLine.empty() || bDistance->isVisible() || bAzimuth->isVisible();
    ResetMeasurement();
    return measuring;
}

void TQVX_MapFreeForm::keyPressEvent(QKeyEvent* e) {
    // Escape is consumed just when it ended a measurement; otherwise it goes on to the base class.
    if (e->key() == Qt::Key_Escape && EndMeasurement()) {
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat()) SpaceHeld = true;
    TQVX_AdvancedMapForm::keyPressEvent(e);
}

void TQVX_MapFreeForm::keyReleaseEvent(QKeyEvent* e) {
    // While a key is held Qt can send repeated release events. Acting on them would end the
    // space-bar pan too early and repeat the Delete question.
    if (e->isAutoRepeat()) return;
    if (e->key() == Qt::Key_Space) SpaceHeld = false;
    FormKeyUp(e->key());
}

}  // namespace qvx
