// Mission planner sky plot and playback: the polar plot of satellite tracks over the point's
// obstructions, the satellite panel and the playback clock.
#include "MissionSkyPlot.h"

#include "MissionForms.h"
#include "gnss/SatelliteSlots.h"
#include "project/ProjectProperties.h"
#include "project/Scenario.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace qvx {

namespace {

// The size is set in pixels, not points, so labels keep their place against the pixel offsets of
// the plot whatever the screen's resolution.
QFont PlotFont(int pixels, bool bold = false) {
    QFont f("DejaVu Sans");
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// The point given is the top left corner of the text, not its baseline; the offsets at the calls
// rely on that.
void Text(QPainter& p, double x, double y, const QString& s) {
    p.drawText(QRectF(x, y, 200, 40), Qt::AlignLeft | Qt::AlignTop, s);
}

// The systems accepted here are the ones SkyPlotSystemColor has a colour for. A system added to
// one must be added to the other, or its tracks and marks are skipped or drawn in a transparent
// colour.
bool DrawnSystem(int system) {
    const gnss::SatSystem s = gnss::SatSystemOf(system);
    return s == gnss::SatSystem::Gps || s == gnss::SatSystem::Glonass || s == gnss::SatSystem::Galileo ||
           s == gnss::SatSystem::Qzss || s == gnss::SatSystem::Beidou;
}

// Polar plot: zenith at the centre, the horizon at radius R - 10 px, radius linear in elevation
// (2 (R - 10) / 180 px a degree); azimuth clockwise from north at the top.
QPointF TrackPixel(int R, double azDeg, double elDeg) {
    // With R = 190 the horizon is at 180 px. A satellite at azimuth 90, elevation 30 gets r = 180
    // - 60 = 120 and lands at (310, 190), right of the centre; elevation 90 gives r = 0, the
    // centre itself.
    const double r = (R - 10) - elDeg * 2 * (R - 10) / 180.0;
    const double a = azDeg * std::numbers::pi / 180;
    // Pixel y grows downwards, so the cosine is subtracted to put north at the top.
    return {R + r * std::sin(a), R - r * std::cos(a)};
}

}  // namespace

uint32_t SkyPlotSystemColor(int system) {
    // System codes: 1 GPS green, 2 GLONASS red, 3 Galileo yellow, 7 QZSS purple, 8 BeiDou blue (ARGB).
    switch (system) {
        case 1:
            return 0xFF008000u;
        case 2:
            return 0xFFFF0000u;
        case 3:
            return 0xFFFFFF00u;
        case 7:
            return 0xFF800080u;
        case 8:
            return 0xFF0000FFu;
        // Fully transparent. Callers filter the systems before they ask for a colour, so this
        // value is not normally drawn.
        default:
            return 0;
    }
}

// Paints in layers, each covering part of the one before: background and outer labels, grey disc,
// white disc, then lines and inner labels. The bitmap is expected to be 2R on each side, and R
// must exceed 10 for the horizon to have a radius.
void DrawSkyPlotGrid(Bitmap32& bmp, int R, int cutOff) {
    bmp.fill(QColor::fromRgba(kButtonFaceArgb));
    const double h = R - 10;
    {
        // This painter lives in its own block so that it has ended before DrawEllipse32 works on
        // the same bitmap; the lines get a new painter afterwards.
        QPainter p(&bmp);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setFont(PlotFont(9));
        p.setPen(Qt::black);
        const QFontMetrics fm(p.font());
        Text(p, R - 2, 0, "0");
        Text(p, R - 6, 2 * R - 9, "180");
        for (int i = 0; i < 4; ++i) {
            const QString s = QString::number(90 * i + 45);
            // Azimuth labels 45, 135, 225, 315 sit outside the horizon on the diagonals.
            const double ang = (90.0 * i - 45) * std::numbers::pi / 180;
            // The angle is the azimuth less 90 degrees, since cosine and sine here count from the
            // right with y downwards. Label 45 has angle -45, which is up and to the right.
            double x = std::round(R + h * std::cos(ang)), y = std::round(R + h * std::sin(ang));
            // Text grows right and down from its anchor, so labels left of the centre are moved
            // back by their width and those above it by their height. Otherwise they would run
            // into the disc.
            if (x < R) x -= fm.horizontalAdvance(s);
            if (y < R) y -= fm.height();
            Text(p, x, y, s);
        }
    }
    DrawEllipse32(bmp, true, 0xFFC0C0C0u, nullptr, 0, h, h, R, R);
    // Below the cut-off angle the ring stays grey; the sky above it is white.
    const double white = h - 2.0 * cutOff * h / 180;
    if (white > 0) DrawEllipse32(bmp, true, 0xFFFFFFFFu, nullptr, 0, white, white, R, R);
    QPainter p(&bmp);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    // Elevation circles every 10 degrees, spokes every 45 degrees of azimuth.
    for (int i = 1; i <= 8; ++i) p.drawEllipse(QPointF(R, R), h * i / 9, h * i / 9);
    for (int i = 0; i < 8; ++i) {
        const double a = i * 45 * std::numbers::pi / 180;
        p.drawLine(QPointF(R, R), QPointF(R + h * std::sin(a), R - h * std::cos(a)));
    }
    p.setFont(PlotFont(9));
    // Circle i counts from the centre but label i from the horizon inwards. For R = 190 and i = 3
    // the label "30" starts at y = 58, just above the top of the 30 degree circle at y = 70.
    for (int i = 1; i <= 8; ++i) Text(p, R + 4, std::round(i * h / 9) - 2, QString::number(10 * i));
    Text(p, 15, R - 13, "270");
    Text(p, 2 * R - 24, R - 13, "90");
}

// Fills closed obstructions first, then covers whatever passed the horizon, and last adds the
// outline still being drawn. The mask must follow the fills. As a side effect the point's pixel
// polygons are left at radius R.
void DrawObstructions(Bitmap32& bmp, TQVX_MissionPoint& point, int R, uint32_t backgroundArgb) {
    const double h = R - 10;
    auto mask = [&] {
        // The background outside the horizon, so fills never pass it.
        QPainter p(&bmp);
        p.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath outside;
        outside.addRect(0, 0, bmp.width(), bmp.height());
        QPainterPath disc;
        disc.addEllipse(QPointF(R, R), h, h);
        p.fillPath(outside.subtracted(disc), QColor::fromRgba(backgroundArgb));
    };
    // PixelPolygon is read below in the coordinates of this plot, so it has to be brought to
    // radius R first; DrawSatellites switches the same polygons to another radius for a while.
    point.UpdatePixelPolygons(R);
    const int n = point.ObstructionCount();
    if (n == 0) {
        mask();
        QPainter p(&bmp);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(Qt::black, 1));
        p.drawEllipse(QPointF(R, R), h, h);
        // Leaving here also guarantees at least one obstruction further down, where index n - 1 is
        // used.
        return;
    }
    const TPen32 silver{0xC0C0C0u, 1};
    for (int i = 0; i < n; ++i) {
        const TQVX_Obstruction& o = *point.Obstructions(i);
        // An obstruction still being drawn (the last, not closed) is drawn as an open line below.
        if (o.Count() < 1 || (i == n - 1 && !point.LastObstructionClosed)) continue;
        std::vector<QPointF> pts;
        for (const TSinglePoint& v : o.PixelPolygon) pts.emplace_back(v.X, v.Y);
        // Obstructions in translucent grey (alpha 0xC8).
        DrawPolygon32(bmp, pts, true, 0xC8808080u, &silver);
    }
    mask();
    // Drawn after the mask, so an open outline is not cut off at the horizon while the user is
    // still placing its points.
    if (!point.LastObstructionClosed) {
        const TQVX_Obstruction& o = *point.Obstructions(n - 1);
        QPainter p(&bmp);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(QColor(192, 192, 192), 1));
        QPolygonF line;
        for (const TSinglePoint& v : o.PixelPolygon) line << QPointF(v.X, v.Y);
        p.drawPolyline(line);
    }
}

// Draws over the whole planned interval, independent of the current time, so the result can stay
// in the background picture while playback moves only the marks.
void DrawTracks(Bitmap32& bmp, TQVX_MissionPoints& plan, const TQVX_MissionPoint& point, int R) {
    QPainter p(&bmp);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Rows of AzEl run parallel to the satellite list by index. Taking the smaller count keeps the
    // loop inside both when the point's table is shorter than the list, for example before it is
    // computed.
    const int n = std::min(plan.Satellites.Count(), static_cast<int>(point.AzEl.size()));
    for (int s = 0; s < n; ++s) {
        const TQVX_SatNew& sat = plan.Satellites.Items(s);
        const int system = gnss::models::SatNumberToSystem(sat.Number);
        if (!DrawnSystem(system) || !sat.IsHealthy() || sat.IsExcluded()) continue;
        p.setPen(QPen(QColor::fromRgba(SkyPlotSystemColor(system)), 1));
        const auto& row = point.AzEl[static_cast<size_t>(s)];
        QPolygonF run;
        // Ends the current piece of track. A satellite that sets and rises again gets separate
        // polylines instead of a straight line joining the two passes; a piece of one point draws
        // nothing.
        auto flush = [&] {
            if (run.size() > 1) p.drawPolyline(run);
            run.clear();
        };
        for (const TAzEl& ae : row) {
            // Written as a negation so that a NaN elevation also fails the test and breaks the
            // track.
            if (!(ae.El >= plan.CutOffAngle)) {
                flush();
                continue;
            }
            const QPointF q = TrackPixel(R, ae.Az, ae.El);
            // Points closer than a pixel add nothing to the track.
            if (run.isEmpty() || std::hypot(q.x() - run.back().x(), q.y() - run.back().y()) > 1) run << q;
        }
        flush();
    }
}

// Collects the marks first and paints them afterwards, since the visibility test needs the
// polygons at one radius and the plot is drawn at another. Bits in visible are cleared for the
// plan's own satellites; others keep their value, so a caller who wants a fresh set resets it
// beforehand. Returns the PDOP text, empty when no satellite is marked.
std::string DrawSatellites(Bitmap32& bmp, TQVX_MissionPoints& plan, TQVX_MissionPoint& point, int R, std::bitset<256>& visible) {
    std::string pdop;
    const gnss::models::GpsTime t = plan.CurrentTime;
    // Behind an obstruction is decided on the sky plot of fixed radius, as
    // the DOP computation decides it.
    point.UpdatePixelPolygons(kDefaultSkyPlotRadius);
    struct Mark {
        QPointF at;
        int system, prn;
        bool rising;
    };
    std::vector<Mark> marks;
    const int n = std::min(plan.Satellites.Count(), static_cast<int>(point.AzEl.size()));
    const size_t epochs = plan.Epochs.size();
    for (int s = 0; s < plan.Satellites.Count(); ++s) {
        const TQVX_SatNew& sat = plan.Satellites.Items(s);
        // Cleared before the filters below, so a satellite that has been excluded or has become
        // unhealthy loses its flag too.
        if (sat.Number > 0 && sat.Number < 256) visible.reset(static_cast<size_t>(sat.Number));
        const int system = gnss::models::SatNumberToSystem(sat.Number);
        if (s >= n || !DrawnSystem(system) || !sat.IsHealthy() || sat.IsExcluded()) continue;
        const auto& row = point.AzEl[static_cast<size_t>(s)];
        for (size_t j = 0; j < epochs && j < row.size(); ++j) {
            // The epoch nearest the current time: within half a time step.
            if (std::llabs(plan.Epochs[j].Time - t) >= plan.TimeStep / 2.0) continue;
            const TAzEl& ae = row[j];
            // The cut-off is tested first, then the obstructions. A satellite failing either gets
            // no mark and no flag, though its track may still be seen in the background.
            if (!(ae.El >= plan.CutOffAngle) || !point.IsVisible(kDefaultSkyPlotRadius, ae.El, ae.Az)) continue;
            visible.set(static_cast<size_t>(sat.Number));
            // Rising when the elevation grows into this epoch or out of it.
            const bool rising = (j > 0 && ae.El > row[j - 1].El) || (j + 1 < row.size() && ae.El < row[j + 1].El);
            int sys = 0, prn = 0;
            gnss::models::SplitSatNumber(sat.Number, sys, prn);
            marks.push_back({TrackPixel(R, ae.Az, ae.El), system, prn, rising});
            const double v = plan.Epochs[j].Dop[0];
            // The ceiling value means the DOP could not be computed: no text.
            pdop = v == kDopCeiling ? std::string() : QString::number(v, 'f', 2).toStdString();
            // One mark a satellite: the search ends with the first epoch that is accepted.
            break;
        }
    }
    // Puts the polygons back to the radius of the drawn plot, undoing the switch made for the
    // visibility test.
    point.UpdatePixelPolygons(R);
    QPainter p(&bmp);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setFont(PlotFont(10));
    const QFontMetrics fm(p.font());
    for (const Mark& m : marks) {
        const QColor c = QColor::fromRgba(SkyPlotSystemColor(m.system));
        // A rising satellite: its system's colour with a white number; a
        // setting one: grey with the number in its system's colour.
        const QRectF icon(std::round(m.at.x()) - 8, std::round(m.at.y()) - 8, 16, 16);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(m.rising ? c : QColor(200, 200, 200));
        p.drawEllipse(icon.adjusted(0.5, 0.5, -0.5, -0.5));
        const QString prn = QString::number(m.prn);
        // Galileo's yellow is too light for a number on grey: darkened.
        p.setPen(m.rising ? QColor(Qt::white) : c.darker(gnss::SatSystemOf(m.system) == gnss::SatSystem::Galileo ? 160 : 100));
        // Drawing at a point places the baseline there, hence the ascent added to the icon's top;
        // half the leftover width centres the number in the 16 px icon.
        p.drawText(QPointF(icon.left() + (16 - fm.horizontalAdvance(prn)) / 2, icon.top() + 1 + fm.ascent()), prn);
    }
    return pdop;
}

// ---- sky plot view

TMP_SkyPlotForm::TMP_SkyPlotForm(TQVX_MissionPoints& plan, TMP_MainForm& main, QWidget* parent)
    : QWidget(parent), plan_(plan), main_(main) {
    setObjectName("TMP_SkyPlotForm");
    background_ = MakeBitmap32(380, 380, kButtonFaceArgb);
    working_ = background_;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    pbSky = new QWidget(this);
    pbSky->setObjectName("pbSky");
    // Without tracking, Qt reports mouse moves only while a button is held, and the azimuth and
    // elevation texts would not follow the pointer.
    pbSky->setMouseTracking(true);
    pbSky->setMinimumSize(200, 200);
    pbSky->installEventFilter(this);
    left->addWidget(pbSky, 1);
    auto* status = new QHBoxLayout;
    lbAzimuth = new QLabel("Azimuth", this);
    lbElevation = new QLabel("Elevation", this);
    status->addWidget(lbAzimuth);
    status->addWidget(lbElevation);
    status->addStretch();
    left->addLayout(status);
    row->addLayout(left, 1);
    auto* right = new QWidget(this);
    right->setFixedWidth(248);
    pbSats = new QWidget(right);
    pbSats->setObjectName("pbSats");
    pbSats->setGeometry(4, 0, 217, 529);
    pbSats->installEventFilter(this);
    auto box = [&](const char* name, int x, int y, int w) {
        auto* l = new QLabel(right);
        l->setObjectName(name);
        l->setGeometry(x, y, w, 17);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setAlignment(Qt::AlignCenter);
        l->setAutoFillBackground(true);
        l->setStyleSheet("background: white");
        return l;
    };
    // Created after pbSats under the same parent, so these boxes lie on top of the painted panel.
    stPDOP = box("stPDOP", 33, 18, 48);
    stGPSN = box("stGPSN", 33, 38, 28);
    stGLON = box("stGLON", 63, 38, 28);
    stGPSN->setToolTip("GPS");
    stGLON->setToolTip("GLONASS");
    row->addWidget(right);
    panel_ = MakeBitmap32(217, 529, kButtonFaceArgb);
    // The panel is otherwise redrawn only when the set of visible satellites changes, so its first
    // picture, with all markers grey, has to be made here.
    DrawSatellitePanel();
}

int TMP_SkyPlotForm::PlotRadius() const { return std::min(pbSky->width(), pbSky->height()) / 2; }

// Without a target it renews the screen background at the widget's present radius; with one it
// draws into that bitmap, as printing does, and leaves the screen pictures alone. Satellite marks
// are not part of it: the caller adds them with DrawSatellites.
void TMP_SkyPlotForm::RebuildBackground(Bitmap32* target, uint32_t backgroundArgb) {
    if (!point_) return;
    const int R = target ? std::min(target->width(), target->height()) / 2 : PlotRadius();
    // At 10 px or less the horizon has no radius left, so the previous picture is kept.
    if (R <= 10) return;
    Bitmap32 grid = MakeBitmap32(2 * R, 2 * R, backgroundArgb);
    DrawSkyPlotGrid(grid, R, plan_.CutOffAngle);
    if (backgroundArgb != kButtonFaceArgb) {
        // The grid's own background in the target's colour (white on paper).
        for (int y = 0; y < grid.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(grid.scanLine(y));
            for (int x = 0; x < grid.width(); ++x)
                if (line[x] == kButtonFaceArgb) line[x] = backgroundArgb;
        }
    }
    Bitmap32& out = target ? *target : background_;
    if (!target) {
        // The bitmap is replaced after out was bound to background_; the reference names the
        // member, so it sees the new one.
        background_ = MakeBitmap32(2 * R, 2 * R, backgroundArgb);
        working_ = background_;
    }
    // The temporary painter ends with this statement, which frees the bitmap for the painters of
    // the next two calls. Obstructions come last so that their translucent fill lies over the
    // tracks.
    QPainter(&out).drawImage(0, 0, grid);
    DrawTracks(out, plan_, *point_, R);
    DrawObstructions(out, *point_, R, backgroundArgb);
}

QImage TMP_SkyPlotForm::Picture() {
    // Starting from the background removes the marks of the previous time. VisibleFlags changes
    // here but LastVisibleSet does not, so the next UpdateVisibleSatellites still notices the
    // difference and redraws the panel.
    working_ = background_;
    if (point_) DrawSatellites(working_, plan_, *point_, std::min(working_.width(), working_.height()) / 2, VisibleFlags);
    return working_;
}

// The one step that brings plot, counters, PDOP and panel to plan_.CurrentTime; set that time
// before calling. With no point chosen the counts become 0 and the PDOP empty.
void TMP_SkyPlotForm::UpdateVisibleSatellites() {
    VisibleFlags.reset();
    std::string pdop;
    working_ = background_;
    if (point_) pdop = DrawSatellites(working_, plan_, *point_, std::min(working_.width(), working_.height()) / 2, VisibleFlags);
    pbSky->update();
    // By the satellite's system: numbers above 32 are not all GLONASS.
    int gps = 0, glo = 0;
    for (int n = 1; n < 256; ++n) {
        if (!VisibleFlags[static_cast<size_t>(n)]) continue;
        const int system = gnss::models::SatNumberToSystem(n);
        if (gnss::SatSystemOf(system) == gnss::SatSystem::Gps)
            ++gps;
        else if (gnss::SatSystemOf(system) == gnss::SatSystem::Glonass)
            ++glo;
    }
    stGPSN->setText(QString::number(gps));
    stGLON->setText(QString::number(glo));
    stPDOP->setText(QString::fromStdString(pdop));
    // Playback calls this at each tick, while the set changes more rarely; the comparison saves
    // redrawing the panel for nothing.
    if (VisibleFlags != LastVisibleSet) {
        DrawSatellitePanel();
        pbSats->update();
        LastVisibleSet = VisibleFlags;
    }
}

void TMP_SkyPlotForm::DrawSatellitePanel() {
    panel_.fill(QColor::fromRgba(kButtonFaceArgb));
    QPainter p(&panel_);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setFont(PlotFont(9));
    p.setPen(Qt::black);
    Text(p, 20, 2, "PDOP");
    struct Column {
        int system, text, icon;
    };
    // Panel columns by system: text x and marker x in pixels, 10 px a PRN row.
    const Column columns[] = {{1, 15, 7}, {2, 45, 37}, {3, 75, 67}, {8, 105, 97}, {7, 135, 127}};
    for (int n = 1; n < 256; ++n) {
        int system = 0, prn = 0;
        gnss::models::SplitSatNumber(n, system, prn);
        for (const Column& c : columns) {
            if (c.system != system || prn < 1) continue;
            const int y = 10 * prn + 47;
            // Rows that would reach the bottom edge are left out. In a panel 529 px high PRN 47
            // still fits at y = 517, and PRN 48 at 527 does not.
            if (y > panel_.height() - 10) continue;
            p.setPen(Qt::black);
            Text(p, c.text, y, QString::fromStdString(gnss::models::SatNumberToText(n)));
            const bool on = VisibleFlags[static_cast<size_t>(n)];
            p.setPen(Qt::NoPen);
            p.setBrush(on ? QColor::fromRgba(SkyPlotSystemColor(system)) : QColor(170, 170, 170));
            p.drawEllipse(QRectF(c.icon - 3, y + 3, 6, 6));
        }
    }
}

// The radius is kept in the main window because PrintSkyPlot uses it as well. The background must
// be rebuilt before the satellites are updated, since the update starts from a copy of it.
void TMP_SkyPlotForm::CheckRadius() {
    const int R = PlotRadius();
    if (R == main_.SkyPlotRadius) return;
    main_.SkyPlotRadius = R;
    RebuildBackground(nullptr, kButtonFaceArgb);
    UpdateVisibleSatellites();
}

void TMP_SkyPlotForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Sizes passed through while the widget is hidden are ignored, which avoids rebuilding for a
    // layout nobody sees.
    if (isVisible()) CheckRadius();
}

bool TMP_SkyPlotForm::eventFilter(QObject* o, QEvent* e) {
    if (o == pbSky && e->type() == QEvent::Paint) {
        QPainter(pbSky).drawImage(0, 0, working_);
        return true;
    }
    if (o == pbSats && e->type() == QEvent::Paint) {
        QPainter(pbSats).drawImage(0, 0, panel_);
        return true;
    }
    if (o == pbSky && e->type() == QEvent::MouseMove) {
        const QPoint m = static_cast<QMouseEvent*>(e)->position().toPoint();
        const int R = PlotRadius();
        // Guards the division by R - 10 below.
        if (R <= 10) return false;
        // The pointer's elevation and azimuth, inverting the plot's polar mapping.
        const int el = static_cast<int>(std::lround((1 - std::hypot(m.x() - R, m.y() - R) / (R - 10)) * 90));
        int az = static_cast<int>(std::lround(std::atan2(m.x() - R, R - m.y()) * 180 / std::numbers::pi));
        // atan2 gives -180 to 180; a pointer due west yields -90 and is shown as 270.
        if (az < 0) az += 360;
        QString e2 = QString::number(el);
        if (e2.size() == 1) e2 = "0" + e2;
        lbAzimuth->setText(QString("Azimuth: %1°").arg(az, 3, 10, QChar('0')));
        lbElevation->setText("Elevation >=: " + e2 + "°");
    }
    return QWidget::eventFilter(o, e);
}

void TMP_SkyPlotForm::PrintSkyPlot(QPrinter& printer) {
    QPainter p(&printer);
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const int W = page.width(), H = page.height();
    // 5 % margins; the plot is the largest square of the page.
    const int m = static_cast<int>(std::lround(0.05 * std::min(W, H)));
    // The square is pushed to the right end of a landscape page or the bottom of a portrait one.
    // On 1000 x 700 h is 150 and m 35, so the plot starts at x = 335 and the strip to its left
    // holds the header.
    const int h = std::abs(W - H) / 2;
    const QRect plot =
        W >= H ? QRect(QPoint(2 * h + m, m), QPoint(W - m, H - m)) : QRect(QPoint(m, 2 * h + m), QPoint(W - m, 2 * h + W - m));
    const Bitmap32 header = main_.DrawPrintHeader();
    // The header prints at half its size on screen.
    const double scale = printer.resolution() / 2.0 / std::max(1, logicalDpiX());
    p.drawImage(QRectF(m, m, header.width() * scale, header.height() * scale), header);
    // Drawn at the screen's radius and then stretched to the page, so lines and numbers keep the
    // proportions they have on screen.
    const int R = main_.SkyPlotRadius;
    Bitmap32 bmp = MakeBitmap32(2 * R, 2 * R, 0xFFFFFFFFu);
    RebuildBackground(&bmp, 0xFFFFFFFFu);
    // A separate set, so that printing does not disturb the flags behind the satellite panel.
    std::bitset<256> flags;
    if (point_) DrawSatellites(bmp, plan_, *point_, R, flags);
    p.drawImage(plot, bmp);
}

// ---- playback

// Slider steps for each playback speed (1..15); speed 1 moves a minute a step over a day (1440 steps).
int PlaybackMaximum(int speed) {
    static constexpr std::array<int, 15> kMax = {1440, 1080, 936, 720, 540, 468, 360, 270, 234, 180, 135, 117, 90, 68, 60};
    // Speeds outside the range take the nearest end. Over a day speed 4 has 720 steps of two
    // minutes and speed 15 has 60 steps of 24 minutes; at one step each 500 ms that is a run of
    // six minutes and of half a minute.
    return kMax[static_cast<size_t>(std::clamp(speed, 1, 15) - 1)];
}

TMP_PlaybackForm::TMP_PlaybackForm(TMP_SkyPlotForm& sky, TMP_MainForm& main, TQVX_MissionPoints& plan, QWidget* parent)
    : QWidget(parent), sky_(sky), main_(main), plan_(plan) {
    setObjectName("TMP_PlaybackForm");
    setFixedSize(304, 294);
    auto* caption = new QLabel(" Current time", this);
    caption->setGeometry(4, 0, 120, 16);
    stDate = new QLabel(this);
    stDate->setGeometry(4, 20, 60, 17);
    stCurrTime = new QLabel("00:00:00", this);
    stCurrTime->setGeometry(4, 40, 60, 17);
    for (QLabel* l : {stDate, stCurrTime}) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pbClock = new QWidget(this);
    pbClock->setGeometry(65, 18, 150, 150);
    pbClock->installEventFilter(this);
    sbRedraw = new QPushButton("Redraw", this);
    sbRedraw->setGeometry(222, 140, 76, 24);
    trbCurrTime = new QSlider(Qt::Horizontal, this);
    trbCurrTime->setGeometry(4, 172, 296, 28);
    // Matches the maximum for speed 1, the value the speed box starts with.
    trbCurrTime->setRange(0, 1440);
    trbCurrTime->setPageStep(60);
    trbCurrTime->setTickInterval(60);
    trbCurrTime->setTickPosition(QSlider::TicksBelow);
    auto* pcap = new QLabel(" Playback", this);
    pcap->setGeometry(4, 206, 120, 16);
    auto button = [&](const char* name, const char* hint, const char* text, int x) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setText(text);
        b->setGeometry(x, 226, 28, 24);
        return b;
    };
    tbBegin = button("tbBegin", "Show satellites movement from start time", "|<", 8);
    tbPause = button("tbPause", "Stop satellites movement", "||", 38);
    tbPlay = button("tbPlay", "Show satellites movement from current time", ">", 68);
    tbStop = button("tbStop", "Don't show satellites movement", "[]", 98);
    auto* sl = new QLabel("Speed", this);
    sl->setGeometry(150, 230, 40, 17);
    stSpeed = new QLabel("1", this);
    stSpeed->setGeometry(190, 230, 24, 17);
    stSpeed->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    udSpeed = new QSpinBox(this);
    udSpeed->setGeometry(216, 226, 48, 24);
    udSpeed->setRange(1, 15);
    // Stepping up from 15 returns to 1, and down from 1 goes to 15.
    udSpeed->setWrapping(true);
    ATimer = new QTimer(this);
    // One step every 500 ms.
    ATimer->setInterval(500);
    connect(tbBegin, &QToolButton::clicked, this, [this] { tbBeginClick(); });
    connect(tbPause, &QToolButton::clicked, this, [this] { tbPauseClick(); });
    connect(tbPlay, &QToolButton::clicked, this, [this] { tbPlayClick(); });
    connect(tbStop, &QToolButton::clicked, this, [this] { tbStopClick(); });
    connect(sbRedraw, &QPushButton::clicked, this, [this] { sbRedrawClick(); });
    connect(ATimer, &QTimer::timeout, this, [this] { ATimerTimer(); });
    connect(trbCurrTime, &QSlider::valueChanged, this, [this] {
        // quiet_ is set while code moves the slider itself; without the test each such move would
        // be handled as if the user had dragged it.
        if (!quiet_) trbCurrTimeChange();
    });
    connect(udSpeed, &QSpinBox::valueChanged, this, [this](int v) {
        stSpeed->setText(QString::number(v));
        SetSpeed(v);
    });
}

bool TMP_PlaybackForm::eventFilter(QObject* o, QEvent* e) {
    if (o == pbClock && e->type() == QEvent::Paint) {
        QPainter(pbClock).drawImage(0, 0, ClockPicture());
        return true;
    }
    return QWidget::eventFilter(o, e);
}

QImage TMP_PlaybackForm::ClockPicture() const {
    Bitmap32 face = MakeBitmap32(150, 150, kButtonFaceArgb);
    const uint32_t ink = enabled_ ? 0xFF000000u : 0xFF808080u;
    // The pen colour is written without an alpha byte, unlike the ink used for fills.
    const TPen32 pen{enabled_ ? 0u : 0x808080u, 1};
    // Clock face: 75 px centre, 65 px radius, a dot at each hour.
    DrawEllipse32(face, false, 0, &pen, 0, 65, 65, 75, 75);
    DrawEllipse32(face, true, ink, nullptr, 0, 2, 2, 75, 75);
    for (int i = 0; i < 12; ++i) {
        const double a = i * std::numbers::pi / 6;
        DrawEllipse32(face, true, ink, nullptr, 0, 2, 2, 75 + 65 * std::sin(a), 75 - 65 * std::cos(a));
    }
    QPainter p(&face);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setFont(PlotFont(9, true));
    p.setPen(QColor::fromRgba(ink));
    static const struct {
        const char* text;
        int x, y;
    } kNumerals[] = {{"XII", 72, 15}, {"I", 101, 23},   {"II", 118, 42},  {"III", 122, 70}, {"IV", 116, 97}, {"V", 101, 118},
                     {"VI", 71, 125}, {"VII", 44, 118}, {"VIII", 23, 97}, {"IX", 15, 70},   {"X", 24, 42},   {"XI", 44, 23}};
    for (const auto& n : kNumerals) {
        // The given places are the numerals' left edges; XII and VI stand centred.
        const QFontMetrics fm(p.font());
        // XII and VI are recognised by their x values, 72 and 71. Anyone moving one of these
        // numerals must change this test too, or the centring is lost.
        const double shift = (n.x == 72 || n.x == 71) ? fm.horizontalAdvance(n.text) / 2.0 - 3 : 0;
        Text(p, n.x - shift, n.y, n.text);
    }
    auto hand = [&](double angle, double length, int width) {
        p.setPen(QPen(QColor::fromRgba(ink), width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(74, 75), QPointF(74 + length * std::sin(angle), 75 - length * std::cos(angle)));
    };
    // Minute hand 6 degrees a minute; hour hand 30 degrees an hour plus the minutes.
    hand(ClockMinute * std::numbers::pi / 30, 50, 1);
    // The 24-hour value needs no reduction, as the sine and cosine repeat: 15:30 gives 465
    // degrees, which points the same way as 105, midway between III and IIII's place.
    hand((ClockHour + ClockMinute / 60.0) * std::numbers::pi / 6, 30, 3);
    return face;
}

void TMP_PlaybackForm::SetAllEnabled(bool enabled) {
    // findChildren descends through all levels, so the labels and the clock are switched along
    // with the buttons.
    for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(enabled);
    if (!enabled) ATimer->stop();
    enabled_ = enabled;
    pbClock->update();
}

// Stores the interval without moving the slider; its position now stands for another time until
// SetTrackTime or a step places it.
void TMP_PlaybackForm::SetTimeSpan(gnss::models::GpsTime begin, gnss::models::GpsTime end) {
    StartTime = begin;
    EndTime = end;
}

// Maps the slider linearly onto the interval: 0 is StartTime, the maximum EndTime, and 720 of 1440
// the middle. It also stores the result in TrackBarTime, which ShowTimeTexts uses for the date.
gnss::models::GpsTime TMP_PlaybackForm::TrackTime() {
    const int M = trbCurrTime->maximum();
    TrackBarTime =
        static_cast<gnss::models::GpsTime>(std::llround(static_cast<double>(EndTime - StartTime) / M * trbCurrTime->value())) +
        StartTime;
    return TrackBarTime;
}

// The inverse of TrackTime, rounded to the nearest step. Times outside the interval stop at the
// slider's ends.
void TMP_PlaybackForm::SetTrackTime(gnss::models::GpsTime t) {
    const int M = trbCurrTime->maximum();
    const double span = static_cast<double>(EndTime - StartTime) / M;
    // An interval without length has one position.
    const int pos = span > 0 ? static_cast<int>(std::lround((t - StartTime) / span)) : 0;
    quiet_ = true;
    trbCurrTime->setValue(std::clamp(pos, 0, M));
    quiet_ = false;
}

// Returns true, without moving, when the slider already stands at the end; that is the signal for
// ATimerTimer to stop.
bool TMP_PlaybackForm::StepForward() {
    if (trbCurrTime->value() >= trbCurrTime->maximum()) return true;
    quiet_ = true;
    trbCurrTime->setValue(trbCurrTime->value() + 1);
    quiet_ = false;
    return false;
}

void TMP_PlaybackForm::SetSpeed(int speed) {
    // Read before the maximum changes, because a slider value means a time only together with its
    // maximum. Going from 1440 to 720 steps at value 720, the time is the middle of the interval,
    // and SetTrackTime moves the slider to 360 to keep it there.
    const gnss::models::GpsTime t = TrackTime();
    quiet_ = true;
    trbCurrTime->setMaximum(PlaybackMaximum(speed));
    quiet_ = false;
    Speed = std::clamp(speed, 1, 15);
    SetTrackTime(t);
}

void TMP_PlaybackForm::SetClockFrom(gnss::models::GpsTime t) {
    const double dt = TQVX_Scenario::ToDateTime(main_.Properties.TimeMode, t);
    // Time of day from the fraction of the date-time value: 1440 minutes a day.
    const int minutes = static_cast<int>(std::lround((dt - std::floor(dt)) * 1440)) % 1440;
    ClockHour = minutes / 60;
    ClockMinute = minutes % 60;
}

// Shows stored values, so ClockHour, ClockMinute and TrackBarTime must be set before the call.
// Seconds are a fixed 00.
void TMP_PlaybackForm::ShowTimeTexts() {
    stCurrTime->setText(QString("%1:%2:00").arg(ClockHour, 2, 10, QChar('0')).arg(ClockMinute, 2, 10, QChar('0')));
    stDate->setText(QString::fromStdString(GpsTimeToDateStr(gnss::models::tsGPS, TrackBarTime)));
}

void TMP_PlaybackForm::tbPlayClick() {
    // The main window's controls stay off while the timer runs; pausing, stopping and reaching the
    // end each turn them on again, and a new way of ending playback must do so too.
    main_.SetControlsEnabled(false);
    sbRedraw->setEnabled(false);
    ATimer->start();
}

void TMP_PlaybackForm::tbPauseClick() {
    ATimer->stop();
    main_.SetControlsEnabled(true);
    sbRedraw->setEnabled(true);
}

void TMP_PlaybackForm::tbStopClick() {
    ATimer->stop();
    // The time has to be set before the clock and the satellites are refreshed, since both are
    // derived from it.
    plan_.CurrentTime = plan_.GPSTimeBeg;
    SetClockFrom(plan_.CurrentTime);
    pbClock->update();
    sky_.UpdateVisibleSatellites();
    main_.SetControlsEnabled(true);
    sbRedraw->setEnabled(true);
}

void TMP_PlaybackForm::tbBeginClick() {
    plan_.CurrentTime = plan_.GPSTimeBeg;
    SetClockFrom(plan_.CurrentTime);
    pbClock->update();
    sky_.UpdateVisibleSatellites();
}

void TMP_PlaybackForm::ATimerTimer() {
    // Drops a tick that arrives while the previous one is still being handled.
    if (inTimer_) return;
    inTimer_ = true;
    pbClock->update();
    ShowTimeTexts();
    // Draws first and advances afterwards, so a tick shows the time prepared by the one before it.
    // The last slider position is thus drawn before StepForward reports the end.
    sbRedrawClick();
    if (StepForward()) {
        plan_.CurrentTime = plan_.GPSTimeEnd;
        ATimer->stop();
        main_.SetControlsEnabled(true);
        sbRedraw->setEnabled(true);
        update();
    }
    plan_.CurrentTime = TrackTime();
    SetClockFrom(plan_.CurrentTime);
    inTimer_ = false;
}

// Runs when the user moves the slider. CurrentTime is set before the redraw because DrawSatellites
// picks its epoch by it.
void TMP_PlaybackForm::trbCurrTimeChange() {
    TrackBarTime = TrackTime();
    const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(TrackBarTime);
    ClockHour = c.hour;
    ClockMinute = c.minute;
    ShowTimeTexts();
    pbClock->update();
    plan_.CurrentTime = TrackBarTime;
    sbRedrawClick();
}

void TMP_PlaybackForm::sbRedrawClick() {
    sky_.UpdateVisibleSatellites();
    pbClock->update();
}

}  // namespace qvx
