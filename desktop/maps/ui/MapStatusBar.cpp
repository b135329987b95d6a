// The main map window's status bar: the readout system and active-layer
// texts with their menus, and the ruler and azimuth readouts with their
// mode buttons.
#include "MapFreeForm.h"
#include "MapMeasuring.h"
#include "SetMapPosForm.h"

#include "coordsys/CoordDisplay.h"
#include "core/ResStrings.h"
#include "core/Params.h"
#include "core/Units.h"
#include "core/ProgramMessages.h"
#include "maps/DynamicLayers.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <vector>
#include <cmath>

namespace qvx {

// Lays out and feeds the strip below the main map: coordinate labels, readout system, active
// layer, and the measuring text with its mode buttons. ShowThirdCoordinate is the central layout
// step; whatever changes a label's visibility, a button's width or the system's name calls it
// afterwards, because it reads those states back from the widgets. Mouse moves reach MeasureMove,
// which snaps, measures and writes into lbZoom, and ResetMeasurement undoes that. Choosing a
// system goes through SetMapCoordSys and a layer through SetActiveLayer, from the menus as well as
// from opening and closing a project.
void TQVX_MapFreeForm::FitStaticText(QLabel& control, const std::string& text) {
    const QFontMetrics fm(control.font());
    // The tooltip keeps the unshortened text, and ShowThirdCoordinate later takes the system's
    // name from there, so the two must be set together. The 5 pixels are spare room, and max keeps
    // a very narrow label from giving a negative width.
    control.setText(fm.elidedText(QString::fromStdString(text), Qt::ElideRight, std::max(0, control.width() - 5)));
    control.setToolTip(QString::fromStdString(text));
}

TStatusPanel::TStatusPanel(TQVX_MapFreeForm* form) : QWidget(form), form_(form) {}

// The form's handler moves the labels and bevels, so these must exist before the panel gets its
// first resize event.
void TStatusPanel::resizeEvent(QResizeEvent*) { form_->StatusPanelResize(); }

namespace {
// The places of the status bar's fixed part (pixels from its left).
constexpr int kTop = 2, kRowHeight = TQVX_MapFreeForm::kStatusHeight - 4, kLbX = 4, kCoordWidth = 110, kBevel2 = 116, kLbY = 120,
              kBevel6 = 232, kLbZ = 238;
}  // namespace

// Places everything right of the Y label, starting from the current x of Bevel6, which
// StatusPanelResize must have set. With Bevel6 at 232, Bevel3 lands at 404 when Z is shown and at
// 232 when it is not. To repeat the layout without changing the Z state, callers pass
// !lbZ->isHidden().
void TQVX_MapFreeForm::ShowThirdCoordinate(bool show) {
    lbZ->setVisible(show);
    Bevel6->setVisible(show);
    const int bevel3 = Bevel6->x() + (show ? 172 : 0);
    const int right = StatusPanel->width() - 4;
    // The system's whole name where it fits ("WGS 84 / UTM zone 32N"), 148 to 300 pixels.
    const QString name = stActiveCoordSys->toolTip().isEmpty() ? stActiveCoordSys->text() : stActiveCoordSys->toolTip();
    // The 8 extra pixels exceed the 5 that eliding holds back, so a name of up to 292 pixels is
    // shown whole; a longer one is cut at the 300 limit.
    const int w = std::clamp(QFontMetrics(stActiveCoordSys->font()).horizontalAdvance(name) + 8, 148, 300);
    Bevel3->setGeometry(bevel3, kTop, 2, kRowHeight);
    stActiveCoordSys->setGeometry(bevel3 + 7, kTop, w, kRowHeight);
    if (!stActiveCoordSys->toolTip().isEmpty()) {
        const QFontMetrics fm(stActiveCoordSys->font());
        stActiveCoordSys->setText(fm.elidedText(name, Qt::ElideRight, std::max(0, w - 5)));
    }
    // What the name takes beyond 148 pixels pushes all that follows to the right. For w = 200 and
    // Bevel3 at 232 the shift is 52: the name ends at 439, Bevel4 stands at 442 and lbZoom starts
    // at 452.
    const int shift = w - 148;
    Bevel4->setGeometry(bevel3 + 158 + shift, kTop, 2, kRowHeight);
    // The measuring mode buttons stand at the right end; the readout ends before them.
    int buttons = right;
    for (QToolButton* b : {bAzimuth, bDistance}) {
        // isHidden reads the widget's own flag. isVisible would also be false while the window
        // itself is not shown, and the buttons would then lose their place.
        if (b->isHidden()) continue;
        buttons -= b->width();
        b->setGeometry(buttons, kTop - 1, b->width(), kRowHeight + 2);
    }
    // With the active layer hidden, as during measuring, lbZoom runs up to the buttons. Otherwise
    // it gets 94 pixels (262 - 168) and the layer name takes the rest.
    const int zoomRight = stActiveLayer->isHidden() ? buttons : bevel3 + 262 + shift;
    lbZoom->setGeometry(bevel3 + 168 + shift, kTop, std::max(0, zoomRight - bevel3 - 168 - shift), kRowHeight);
    stActiveLayer->setGeometry(bevel3 + 264 + shift, kTop, std::max(0, buttons - bevel3 - 264 - shift), kRowHeight);
}

// Puts the pixel coordinate panel directly above the status bar, overlapping it by 4 pixels. Its
// width follows Bevel3, so it must run after ShowThirdCoordinate: Bevel3 at 232 gives 235 pixels,
// at 404 it gives 407.
void TQVX_MapFreeForm::PlacePixelPanel() {
    const int width = Bevel3->x() + 3;
    pPixCoord->setGeometry(0, StatusPanel->y() - pPixCoord->height() + 4, width, pPixCoord->height());
    lbXp->setGeometry(4, 2, width / 2 - 8, kRowHeight - 4);
    Bevel5->setGeometry(width / 2, 2, 2, kRowHeight - 4);
    lbYp->setGeometry(width / 2 + 6, 2, width / 2 - 8, kRowHeight - 4);
}

void TQVX_MapFreeForm::StatusPanelResize() {
    const QSize size = StatusPanel->size();
    Image1->setGeometry(0, 0, size.width(), size.height());
    // A pixmap without area is null and cannot be painted on, so the gradient is skipped for an
    // empty panel.
    if (size.width() > 0 && size.height() > 0) {
        QPixmap picture(size);
        QPainter p(&picture);
        QLinearGradient gradient(0, 0, 0, size.height());
        // From the button face to 16119026 (BGR F5F4F2).
        gradient.setColorAt(0, palette().color(QPalette::Button));
        // QColor takes red first, so the three BGR bytes appear here in reverse order.
        gradient.setColorAt(1, QColor(0xF2, 0xF4, 0xF5));
        p.fillRect(picture.rect(), gradient);
        p.end();
        Image1->setPixmap(picture);
    }
    // The picture covers the whole panel and has to stay beneath the labels and bevels.
    Image1->lower();
    Bevel1->setGeometry(0, 0, size.width(), 2);
    lbX->setGeometry(kLbX, kTop, kCoordWidth, kRowHeight);
    Bevel2->setGeometry(kBevel2, kTop, 2, kRowHeight);
    lbY->setGeometry(kLbY, kTop, kCoordWidth, kRowHeight);
    Bevel6->setGeometry(kBevel6, kTop, 2, kRowHeight);
    lbZ->setGeometry(kLbZ, kTop, 160, kRowHeight);
    // Must follow the placing of Bevel6, from whose x it starts, and precede PlacePixelPanel,
    // which needs the new place of Bevel3.
    ShowThirdCoordinate(!lbZ->isHidden());
    PlacePixelPanel();
}

void TQVX_MapFreeForm::WndProc(const platform::WindowMessage& message) {
    if (message.id == kMsgDisplaySettingsChanged) lbZoom->setText(QString::fromStdString(GetStr(133)));
    TQVX_AdvancedMapForm::WndProc(message);
}

bool TQVX_MapFreeForm::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress) {
        // The cast is unchecked: this filter may be installed on widgets only.
        const QPoint at = static_cast<QWidget*>(watched)->mapToGlobal(QPoint(0, 0));
        if (watched == stActiveLayer) {
            // The menu is rebuilt at each press, so it shows the layers and check marks of this
            // moment. The press counts as handled even if the menu stays empty and nothing pops
            // up.
            BuildActiveLayerMenu();
            if (!pmActiveLayer->isEmpty()) pmActiveLayer->popup(at);
            return true;
        }
        if (watched == stActiveCoordSys) {
            BuildCoordSysMenu();
            if (!pmMapCoordSys->isEmpty()) pmMapCoordSys->popup(at);
            return true;
        }
    }
    return TQVX_AdvancedMapForm::eventFilter(watched, e);
}

// Ends a measurement and gives lbZoom and the active layer their normal places back. The
// visibility changes come before ShowThirdCoordinate, which divides the space by them.
void TQVX_MapFreeForm::ResetMeasurement() {
    MeasureLine.clear();
    bDistance->hide();
    bAzimuth->hide();
    const bool shown = ProjectIsOpen && ActiveLayer;
    stActiveLayer->setVisible(shown);
    lbZoom->setVisible(shown);
    lbZoom->setText(QString::fromStdString(GetStr(133)));
    lbZoom->setToolTip({});
    SnapPoint.Found = false;
    // The largest int as x means that no position has been measured; both mode button handlers
    // test for it.
    LastEnd = {2147483647, 0};
    ShowThirdCoordinate(!lbZ->isHidden());
    Repaint();
}

// Without advance only the caption and width are refreshed. The width is fitted here because
// ShowThirdCoordinate uses it to place the button and to end the readout before it.
void TQVX_MapFreeForm::UpdateDistanceButton(bool advance) {
    if (advance) DistanceMode = static_cast<uint8_t>((DistanceMode + 1) % kDistanceModes);
    bDistance->setText(QString::fromStdString(DistanceButtonCaption(DistanceMode)));
    bDistance->setFixedWidth(QFontMetrics(bDistance->font()).horizontalAdvance(bDistance->text()) + 6);
}

void TQVX_MapFreeForm::UpdateAzimuthButton(bool advance) {
    // Steps 0, 1, 2 and back to 0.
    if (advance) AzimuthMode = static_cast<uint8_t>((AzimuthMode + 1) % 3);
    bAzimuth->setText(QString::fromStdString(AzimuthButtonCaption(AzimuthMode)));
    bAzimuth->setFixedWidth(QFontMetrics(bAzimuth->font()).horizontalAdvance(bAzimuth->text()) + 6);
}

void TQVX_MapFreeForm::bDistanceClick() {
    UpdateDistanceButton(true);
    // Passes the last measured position in again as a move with the left button down, so that the
    // new mode can be shown without the mouse moving.
    if (LastEnd.x() != 2147483647) Map1MouseMove(Qt::LeftButton, {}, LastEnd.x(), LastEnd.y());
}

void TQVX_MapFreeForm::bAzimuthClick() {
    UpdateAzimuthButton(true);
    if (LastEnd.x() != 2147483647) Map1MouseMove(Qt::LeftButton, {}, LastEnd.x(), LastEnd.y());
}

// Turns a pixel range into a ground distance at this spot of the map. The second point is offset
// in both directions, so a range of 10 measures a diagonal of about 14 pixels. If either point has
// no geographic position the tolerance is 0.
double TQVX_MapFreeForm::SnapToleranceFromPixels(int x, int y, int range) const {
    double lat0, lon0, lat1, lon1;
    if (!ScreenToGeo(x, y, lat0, lon0) || !ScreenToGeo(x + range, y + range, lat1, lon1)) return 0;
    return SurfaceChordDistance(lat0, lon0, lat1, lon1);
}

void TQVX_MapFreeForm::UpdateSnap(int x, int y, double latitude, double longitude) {
    // The earlier state is kept so that losing a snap point also repaints; otherwise its mark
    // would stay on the map. Moves with no snap before or after cause no repaint here.
    const bool before = SnapPoint.Found;
    SnapPoint.Found = false;
    if (FindSnapPoint) {
        TSnapResult found;
        if (FindSnapPoint(SnapToleranceFromPixels(x, y, SnapRange), latitude, longitude, found) && found.Found) SnapPoint = found;
    }
    if (SnapPoint.Found) PointerX = x, PointerY = y;
    if (before || SnapPoint.Found) Repaint();
}

// Snapping runs on every call, even before a line is begun; the readout needs at least one point
// in MeasureLine.
void TQVX_MapFreeForm::MeasureMove(int x, int y, double latitude, double longitude) {
    UpdateSnap(x, y, latitude, longitude);
    if (MeasureLine.empty()) return;
    TMeasureContext c;
    c.ViewValid = view_.Valid();
    c.Readout = ReadoutCoordSys;
    if (const TQVX_MapCoordSys* p = view_.Projection())
        c.OriginLatitude = p->OriginLatitude(), c.OriginLongitude = p->OriginLongitude();
    c.Ellipsoid = DefaultEllipsoid;
    double total = 0;
    // Sums the finished segments only. With points A, B and C the total is AB + BC, and C to the
    // cursor is the separate live segment; a single point gives 0.
    for (size_t i = 1; i < MeasureLine.size(); ++i) total += MeasureDistance(c, DistanceMode, MeasureLine[i - 1], MeasureLine[i]);
    std::array<double, 3> cursor{};
    // The cursor becomes geocentric X, Y, Z at height 0 on WGS 84, the form in which it is
    // measured against the points of the line.
    BLHToXYZ(latitude, longitude, 0, &kWGS84, cursor[0], cursor[1], cursor[2]);
    const double segment = MeasureDistance(c, DistanceMode, cursor, MeasureLine.back());
    // The readout repeats the mode button's caption before the figures. Where
    // the window is too narrow, the caption goes first (the button still names
    // the mode), then the units shrink to their symbols, and last the live
    // segment goes: the total stays whole (the hint holds everything).
    std::vector<QString> choices;
    if (MapMode == kAzimuth) {
        // The azimuth runs from the first point of the line, not the last, to the snapped point if
        // there is one, else to the cursor.
        const std::array<double, 3> target =
            SnapPoint.Found ? std::array<double, 3>{SnapPoint.X, SnapPoint.Y, SnapPoint.Z} : cursor;
        const std::string azimuth =
            FormatCoordValue(true, 2, "0.0000", false, MeasureAzimuth(c, AzimuthMode, MeasureLine.front(), target));
        bAzimuth->show();
        UpdateAzimuthButton(false);
        choices = {bAzimuth->text() + "  " + QString::fromStdString(azimuth), QString::fromStdString(azimuth)};
    } else {
        // Distances are computed in metres and converted only for display; without process
        // parameters they stay in metres.
        const int unit = ProcessParams() ? ProcessParams()->UnitLength : ucMeter;
        std::string unitName, symbol;
        UnitLongName(unit, unitName);
        UnitAbbrev(unit, symbol);
        auto in = [unit](double metres, const std::string& name) {
            return FormatFloatPattern("0.0000", ConvertUnits(ucMeter, unit, metres)) + " " + name;
        };
        auto text = [&](double metres) { return in(metres, unitName); };
        bDistance->show();
        UpdateDistanceButton(false);
        const QString figures = QString::fromStdString(text(total) + " + " + text(segment));
        // Ordered from longest to shortest, since the search below takes the first that fits.
        choices = {bDistance->text() + "  " + figures, figures,
                   QString::fromStdString(in(total, symbol) + " + " + in(segment, symbol)),
                   QString::fromStdString(in(total, symbol))};
        // Every kind of distance of the line so far with the live segment;
        // the button steps the one shown.
        std::string all;
        for (int mode = 0; mode < kDistanceModes; ++mode) {
            double t = 0;
            for (size_t i = 1; i < MeasureLine.size(); ++i) t += MeasureDistance(c, mode, MeasureLine[i - 1], MeasureLine[i]);
            all += (mode ? "\n" : "") + DistanceModeName(mode) + ": " + text(t) + " + " +
                   text(MeasureDistance(c, mode, cursor, MeasureLine.back()));
        }
        lbZoom->setToolTip(QString::fromStdString(all));
        bDistance->setToolTip(QString::fromStdString(all + "\n(click for the next kind)"));
    }
    lbZoom->show();
    stActiveLayer->hide();
    // Must come after the buttons are sized and the layer is hidden, and before the fitting below,
    // which relies on the new width of lbZoom.
    ShowThirdCoordinate(!lbZ->isHidden());
    const QFontMetrics metrics(lbZoom->font());
    const auto fits = std::find_if(choices.begin(), choices.end(),
                                   [&](const QString& t) { return metrics.horizontalAdvance(t) <= lbZoom->width(); });
    lbZoom->setText(fits != choices.end() ? *fits : choices.back());
    // A mode button click repeats the same position, so only the text changes and the map is not
    // updated again.
    if (QPoint(x, y) != LastEnd) {
        LastEnd = {x, y};
        Map1->update();
    }
}

// Lets the user enter a centre and a ground width, then turns them into a geographic extent
// through the projection.
void TQVX_MapFreeForm::SetMapPositionSize() {
    const TMapExtent geo = GetGeoExtent(), plane = view_.PlaneExtent();
    const TQVX_MapCoordSys* projection = view_.Projection();
    if (!geo.Valid || geo.East == geo.West || !projection || Map1->width() <= 0) return;
    const double w = plane.East - plane.West;
    // Plane units per centimetre of screen: a width of 1000 over 800 pixels at 96 dpi gives 1.25 *
    // 96 / 2.54, about 47.2.
    const double scale = w / Map1->width() * logicalDpiX() / 2.54;
    TQVX_SetMapPosForm dialog(scale, w, (geo.South + geo.North) / 2, (geo.West + geo.East) / 2, this);
    const bool ok = RunMapPosDialog ? RunMapPosDialog(dialog) : dialog.exec() == QDialog::Accepted;
    double lat, lon, h;
    const double width = dialog.GetZoom();
    // Written as !(width > 0) so that NaN is refused along with zero and negative widths.
    if (!ok || !dialog.GetCentre(lat, lon, h) || !(width > 0)) return;
    // Comes before the corners are computed, so that they are projected with the origin this call
    // sets.
    if (SetProjectionOrigin) SetProjectionOrigin(lat, lon);
    const double hw = width / 2;
    double n, e, lat1, lon1, lat2, lon2;
    projection->ToMap(lat, lon, n, e);
    // Only the width is asked for, so the extent is a strip: a width of 500 reaches 250 to each
    // side of the centre but just 0.0001 north and south.
    projection->FromMap(n - 0.0001, e - hw, lat1, lon1);
    projection->FromMap(n + 0.0001, e + hw, lat2, lon2);
    SetGeoExtent({true, false, lon1, lon2, lat1, lat2});
}

void TQVX_MapFreeForm::BuildCoordSysMenu() {
    pmMapCoordSys->clear();
    if (!CoordSystems) return;
    const auto systems = CoordSystems();
    // The readout stays on its system when the project still has it, else on
    // the one of its name, else the first.
    const bool present =
        std::any_of(systems.begin(), systems.end(), [this](const auto& s) { return s.second == ReadoutCoordSys; });
    if (!present && !systems.empty()) {
        auto named = std::find_if(systems.begin(), systems.end(), [this](const auto& s) { return s.first == ReadoutName; });
        const auto& chosen = named != systems.end() ? *named : systems.front();
        SetMapCoordSys(chosen.second, chosen.first);
    } else if (!present) {
        SetMapCoordSys(nullptr, {});
    }
    // A name that comes twice is one entry for systems of one kind (the
    // project's rows of both tables), else it tells the kinds apart.
    std::vector<std::pair<std::string, char>> shown;
    for (const auto& entry : systems) {
        // plain names, not structured bindings: clang 14 cannot capture those in a lambda
        const std::string& name = entry.first;
        const auto* const system = entry.second;
        const char kind = system ? system->Kind() : ' ';
        // True if another system has this name but a different kind. A geographic and a geocentric
        // "A" become "A (latitude, longitude)" and "A (X, Y, Z)", while two geographic ones share
        // the entry "A".
        const bool twice = std::any_of(systems.begin(), systems.end(), [&](const auto& o) {
            return o.first == name && o.second != system && o.second && o.second->Kind() != kind;
        });
        if (std::find(shown.begin(), shown.end(), std::pair{name, kind}) != shown.end()) {
            if (system == ReadoutCoordSys)
                for (QAction* earlier : pmMapCoordSys->actions())
                    if (earlier->text().toStdString() == name) earlier->setChecked(true);
            continue;
        }
        shown.emplace_back(name, kind);
        const std::string caption = twice ? name + (kind == 'E'   ? " (X, Y, Z)"
                                                    : kind == 'G' ? " (latitude, longitude)"
                                                                  : " (plane)")
                                          : name;
        QAction* a = pmMapCoordSys->addAction(QString::fromStdString(caption));
        a->setCheckable(true);
        a->setChecked(system == ReadoutCoordSys);
        // The action keeps its own copy of the pointer and name, as the list is local to this
        // call. The system itself must live as long as the menu entry.
        const TQVX_DisplayCoordSys* s = system;
        const std::string n = name;
        connect(a, &QAction::triggered, this, [this, s, n] { SetMapCoordSys(s, n); });
    }
}

void TQVX_MapFreeForm::SetMapCoordSys(const TQVX_DisplayCoordSys* system, const std::string& name) {
    ReadoutCoordSys = system;
    // The name outlives the pointer's usefulness: BuildCoordSysMenu uses it to find the same
    // system again in a new list.
    ReadoutName = system ? name : std::string();
    // Kind 'E' is the one shown with a third coordinate. The layout runs twice: here for the Z
    // column, and again after FitStaticText, because the label's width depends on the new name.
    ShowThirdCoordinate(system && system->Kind() == 'E');
    FitStaticText(*stActiveCoordSys, system ? " " + name : " No coordinate system");
    ShowThirdCoordinate(!lbZ->isHidden());
    if (!system) lbX->clear(), lbY->clear(), lbZ->clear();
    // Showing or hiding Z has moved Bevel3, which sets this panel's width.
    PlacePixelPanel();
}

void TQVX_MapFreeForm::BuildActiveLayerMenu() {
    pmActiveLayer->clear();
    if (!ProjectIsOpen) return;
    // With "Multilayer select" down selections reach every layer.
    if (MainWindow && MainWindow->MultilayerSelect()) {
        QAction* all = pmActiveLayer->addAction("All");
        all->setCheckable(true);
        all->setChecked(true);
        stActiveLayer->setText(" All");
        return;
    }
    for (TQVX_MapLayer* l : LayerList.Items()) {
        // Layers of other roles are not offered as active.
        if (l->Role() != EMapLayerRole::ProjectList && l->Role() != EMapLayerRole::Dynamic) continue;
        QAction* a = pmActiveLayer->addAction(QString::fromStdString(l->Name()));
        a->setCheckable(true);
        a->setChecked(l == ActiveLayer);
        connect(a, &QAction::triggered, this, [this, l] { SetActiveLayer(l); });
    }
}

void TQVX_MapFreeForm::SetActiveLayer(TQVX_MapLayer* layer) {
    if (MainWindow && MainWindow->MultilayerSelect()) {
        // Every layer takes part: the selection stays as it is.
        stActiveLayer->setText(" All");
        return;
    }
    // A menu action may hold a layer that has since left the list. The pointer is looked up before
    // use, and an unknown one counts as no layer.
    ActiveLayer = LayerList.IndexOf(layer) >= 0 ? layer : nullptr;
    if (ActiveLayer && ActiveLayerShown) ActiveLayerShown(ActiveLayer->Name());
    FitStaticText(*stActiveLayer, ActiveLayer ? " " + ActiveLayer->Name() : std::string());
    stActiveLayer->setVisible(ActiveLayer != nullptr);
    lbZoom->setVisible(ActiveLayer != nullptr);
    lbZoom->setText(QString::fromStdString(GetStr(133)));
    ShowThirdCoordinate(!lbZ->isHidden());
}

void TQVX_MapFreeForm::ShowProjectSystem() {
    if (!CoordSystems) return;
    const auto systems = CoordSystems();
    if (systems.empty()) return;
    const int i = ProjectSystemIndex ? ProjectSystemIndex() : -1;
    // A missing callback, a negative index or one past the end all lead to the first system. The
    // sign is tested before the cast, which would turn -1 into a huge number.
    const auto& chosen = i >= 0 && static_cast<size_t>(i) < systems.size() ? systems[static_cast<size_t>(i)] : systems.front();
    SetMapCoordSys(chosen.second, chosen.first);
}

void TQVX_MapFreeForm::ProjectOpened() {
    TQVX_AdvancedMapForm::ProjectOpened();
    // Drops the previous project's system first. If the new project has none, ShowProjectSystem
    // returns early and BuildCoordSysMenu then clears the readout.
    ReadoutCoordSys = nullptr;
    ShowProjectSystem();
    BuildCoordSysMenu();
    BuildActiveLayerMenu();
}

void TQVX_MapFreeForm::ProjectClosed() {
    TQVX_AdvancedMapForm::ProjectClosed();
    SetMapCoordSys(nullptr, {});
    pmMapCoordSys->clear();
    // Cleared directly because SetActiveLayer returns early under multilayer select and would keep
    // the old pointer. It also comes before ResetMeasurement, which shows the layer label only if
    // a layer is active.
    ActiveLayer = nullptr;
    ResetMeasurement();
    // Nothing of the closed project stays: no view (so no scale bar), no
    // read-outs, no active layer, an empty picture.
    view_.Invalidate();
    History.Clear();
    SetActiveLayer(nullptr);
    // Comes last, so the picture is drawn from the view already invalidated.
    Redraw();
}

}  // namespace qvx
