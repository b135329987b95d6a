/*
 * Lets the user set a start and a target point and moves objects by the vector between them. The
 * two coordinate frames hold the points; the differences and the length are derived from them.
 * Data runs both ways: FrameChanged turns the points into differences, and DifferenceEdited turns
 * typed differences into a new target. While the window exists it takes over the map's raster
 * click for picking points, and the destructor gives it back. MoveObjects passes the vector to
 * MoveDynamicObjects and closes the window, whether or not the move succeeded.
 */
#include "MoveParamsForm.h"

#include "MapFreeForm.h"
#include "YQVCoordinatesForm.h"
#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "core/Units.h"
#include "coordsys/AngleInput.h"
#include "coordsys/YQVCoordSys.h"
#include "utils/GccBugs.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace qvx {

namespace {

// The QPointer turns null when the window is deleted, so after closing, the next OpenMoveTool
// makes a new one.
QPointer<TMoveParamsForm>& Instance() {
    static QPointer<TMoveParamsForm> form;
    return form;
}

// Enter moves on, Escape puts the text back, leaving checks the value.
class DifferenceFilter : public QObject {
public:
    // The form is the parent, so it deletes the filter with itself and form_ needs no check.
    DifferenceFilter(TMoveParamsForm* form, int axis) : QObject(form), form_(form), axis_(axis) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        // The watched edit may be going with the window.
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (!edit) return false;
        // before_ is the text Escape returns to, and the text that tells on leaving whether
        // anything was typed.
        if (e->type() == QEvent::FocusIn) {
            before_ = edit->text();
        } else if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Escape) {
                edit->setText(before_);
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // before_ is taken after the check, which may have rewritten the text, for
                // instance an empty edit to 0. The focus change that follows then sees no
                // difference and does not check again.
                if (form_->DifferenceEdited(axis_)) {
                    before_ = edit->text();
                    // X → Y → Z → the window.
                    if (axis_ < 2)
                        form_->Differences[static_cast<size_t>(axis_ + 1)]->setFocus();
                    else
                        form_->setFocus();
                }
                // Enter is consumed even when the value is refused, so it is not passed on to the
                // window.
                return true;
            }
        } else if (e->type() == QEvent::FocusOut && edit->text() != before_) {
            // Passing through an unchanged edit does not recompute the target from its formatted
            // text.
            form_->DifferenceEdited(axis_);
        }
        return false;
    }

private:
    TMoveParamsForm* form_;
    int axis_;
    QString before_;
};

}  // namespace

TMoveParamsForm* TMoveParamsForm::Current() { return Instance(); }

// If the window is already open, map and owner are ignored and only the objects are replaced. The
// pointers are kept without ownership, so the objects and the layer must live until the window has
// closed.
TMoveParamsForm* TMoveParamsForm::OpenMoveTool(TQVX_MapFreeForm& map, QWidget* owner, std::vector<TQMV_ID*> objects,
                                               TQVX_ObjectListNew* layer) {
    if (!Instance()) Instance() = new TMoveParamsForm(map, owner);
    Instance()->SetObjects(std::move(objects), layer);
    Instance()->show();
    Instance()->raise();
    return Instance();
}

TMoveParamsForm::TMoveParamsForm(TQVX_MapFreeForm& map, QWidget* owner) : TQVX_MLang_Form(owner, true), map_(map) {
    setObjectName("MoveParamsForm");
    setWindowTitle("Move");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Tool);
    auto* layout = new QVBoxLayout(this);
    // Without this fallback system the window still opens; the methods that use a system test for
    // null.
    try {
        system_ = std::make_unique<TQVX_YQVCoordSys>();
    } catch (const std::exception&) {
        system_.reset();
    }
    auto frame = [&](TQVX_YQVCoordinatesForm*& f, const char* name, const char* caption) {
        auto* group = new QGroupBox(caption, this);
        group->setObjectName(name);
        layout->addWidget(group);
        f = new TQVX_YQVCoordinatesForm(nullptr, group);
        if (system_) f->SetCoordSys(system_.get(), false, false);
        f->EmbedInto(group, NAN, NAN, NAN);
        f->SetEditable(true);
        f->OnRefresh = [this] { FrameChanged(); };
    };
    frame(StartFrame, "gbStart", "From");
    frame(TargetFrame, "gbEnd", "To");
    auto* grid = new QGridLayout;
    const char* names[] = {"edX", "edY", "edZ"};
    const char* labels[] = {"lbX", "lbY", "lbZ"};
    for (int i = 0; i < 3; ++i) {
        Captions[static_cast<size_t>(i)] = new QLabel(this);
        Captions[static_cast<size_t>(i)]->setObjectName(labels[i]);
        Differences[static_cast<size_t>(i)] = new QLineEdit(this);
        Differences[static_cast<size_t>(i)]->setObjectName(names[i]);
        Differences[static_cast<size_t>(i)]->installEventFilter(new DifferenceFilter(this, i));
        grid->addWidget(Captions[static_cast<size_t>(i)], i, 0);
        grid->addWidget(Differences[static_cast<size_t>(i)], i, 1);
    }
    lbLength = new QLabel(QString::fromStdString(GetStr(207)), this);
    lbLength->setObjectName("lbLength");
    edLength = new QLineEdit(this);
    edLength->setObjectName("edLength");
    grid->addWidget(lbLength, 3, 0);
    grid->addWidget(edLength, 3, 1);
    layout->addLayout(grid);
    auto* tools = new QHBoxLayout;
    auto tool = [&](QToolButton*& b, const char* name, const char* hint) {
        b = new QToolButton(this);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setText(hint);
        tools->addWidget(b);
    };
    tool(tbGetCoordMap, "tbGetCoordMap", "Get from coordinates from the map");
    tool(tbGetCoordRast, "tbGetCoordRast", "Get to coordinates from the map");
    tool(tbShow, "tbShow", "Show point");
    tbGetCoordMap->setCheckable(true);
    tbGetCoordRast->setCheckable(true);
    layout->addLayout(tools);
    // Picking is 3 while the start is awaited and 2 for the target, so releasing this button goes
    // on to the target rather than ending the picking.
    connect(tbGetCoordMap, &QToolButton::toggled, this, [this](bool down) {
        Picking = down ? 3 : 2;
        map_.SetTool(TQVX_MapFreeForm::kRaster);
        map_.setFocus();
    });
    connect(tbGetCoordRast, &QToolButton::toggled, this, [this](bool down) {
        if (down) {
            // The start button goes up without running its own handler, which would set Picking
            // and the tool as well.
            const QSignalBlocker block(tbGetCoordMap);
            tbGetCoordMap->setChecked(false);
        }
        Picking = down ? 2 : 0;
        map_.SetTool(down ? uint16_t{TQVX_MapFreeForm::kRaster} : previousTool_);
        map_.setFocus();
    });
    connect(tbShow, &QToolButton::clicked, this, [this] {
        double lat1, lon1, h1, lat2, lon2, h2;
        const Vec3 a = StartXYZ(), b = TargetXYZ();
        if (std::isnan(a[0]) || std::isnan(b[0])) return;
        XYZToBLH(a[0], a[1], a[2], &kWGS84, lat1, lon1, h1);
        XYZToBLH(b[0], b[1], b[2], &kWGS84, lat2, lon2, h2);
        // Longitudes taken the short way across 180 degrees.
        if (lon2 - lon1 > 180) lon2 -= 360;
        // For longitudes 179 and -179 the difference is 358, so the second becomes 181 and the
        // view spans 179 to 181 instead of nearly the whole globe.
        if (lon1 - lon2 > 180) lon2 += 360;
        map_.ZoomWithMargin({true, true, std::min(lon1, lon2), std::max(lon1, lon2), std::min(lat1, lat2), std::max(lat1, lat2)});
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { MoveObjects(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    layout->addWidget(buttons);

    // Saved once, for the whole life of the window. The earlier handler is not called meanwhile;
    // clicks outside picking change no point.
    previousClick_ = map_.OnRasterClick;
    previousTool_ = map_.MapMode;
    map_.OnRasterClick = [this](int x, int y, Qt::MouseButton b) { OnMapClick(x, y, b); };
}

// The map's handler captures this window, so it must be replaced before the window is gone, and
// the map must outlive the window. The tool is reset only if it is still the raster one, which
// keeps a tool chosen in the meantime.
TMoveParamsForm::~TMoveParamsForm() {
    map_.OnRasterClick = previousClick_;
    if (map_.MapMode == TQVX_MapFreeForm::kRaster) map_.SetTool(previousTool_);
    if (Instance() == this) Instance() = nullptr;
}

// Needs the DisplayCoordSys hook to be set and does nothing without a system or when the target
// frame already has it. Both points are read as XYZ before the systems change and written back
// after; a point that is NaN is not written.
void TMoveParamsForm::UseDisplaySystem() {
    TQVX_YQVCoordSys* display = DisplayCoordSys ? DisplayCoordSys() : nullptr;
    if (!display || display == TargetFrame->CurrentSystem()) return;
    // The points stay where they are: only the frames' system changes.
    const Vec3 a = StartXYZ(), b = TargetXYZ();
    TargetFrame->SetCoordSys(display, false, false);
    StartFrame->SetCoordSys(display, false, false);
    if (!std::isnan(a[0])) SetStart(a[0], a[1], a[2]);
    if (!std::isnan(b[0])) SetTarget(b[0], b[1], b[2]);
    FrameChanged();
}

// A layer takes precedence: its bounds count, and the list of objects is not looked at for them.
// With no valid extent the two points stay as they were.
void TMoveParamsForm::SetObjects(std::vector<TQMV_ID*> objects, TQVX_ObjectListNew* layer) {
    objects_ = std::move(objects);
    layer_ = layer;
    TExtent3D e;
    if (layer_) {
        layer_->GetBounds(e);
    } else {
        for (TQMV_ID* o : objects_) {
            TExtent3D b;
            o->GetBounds(b);
            e.Unite(b);
        }
    }
    if (!e.Valid) return;
    double x, y, z;
    // Both points get the same place, so the move is zero until one of them is changed.
    BLHToXYZ(e.MinY, e.MinX, e.MaxZ, &kWGS84, x, y, z);
    SetStart(x, y, z);
    SetTarget(x, y, z);
    TargetSet = false;
}

void TMoveParamsForm::SetStart(double x, double y, double z) { StartFrame->SetXYZ(x, y, z); }
void TMoveParamsForm::SetTarget(double x, double y, double z) { TargetFrame->SetXYZ(x, y, z); }

Vec3 TMoveParamsForm::StartXYZ() const {
    Vec3 v{};
    StartFrame->GetXYZ(v[0], v[1], v[2]);
    return v;
}

Vec3 TMoveParamsForm::TargetXYZ() const {
    Vec3 v{};
    TargetFrame->GetXYZ(v[0], v[1], v[2]);
    return v;
}

// The result can still be null, when the frame has no system and the fallback could not be made.
TQVX_YQVCoordSys* TMoveParamsForm::System() const {
    TQVX_YQVCoordSys* s = TargetFrame->CurrentSystem();
    return s ? s : system_.get();
}

// Gives a point in the system's internal units, not in display units. False means that a, b and c
// must not be used.
bool TMoveParamsForm::SystemValues(const Vec3& xyz, double& a, double& b, double& c) const {
    TQVX_YQVCoordSys* s = System();
    if (!s || std::isnan(xyz[0])) return false;
    s->FromXYZ(xyz[0], xyz[1], xyz[2], a, b, c);
    return !std::isnan(a) && !std::isnan(b) && !std::isnan(c);
}

void TMoveParamsForm::FrameChanged() {
    // The frames are built before the edits, so a refresh during construction finds no edit yet
    // and is ignored.
    if (!Differences[0]) return;
    TQVX_YQVCoordSys* s = System();
    // The start frame follows the target's system, because values may only be subtracted within
    // one system.
    if (TargetFrame->CurrentSystem() && StartFrame->CurrentSystem() != TargetFrame->CurrentSystem())
        StartFrame->SetCoordSys(TargetFrame->CurrentSystem(), false, false);
    for (int i = 0; i < 3; ++i)
        Captions[static_cast<size_t>(i)]->setText(QString::fromStdString(TargetFrame->GetFieldCaption(i)));
    double a1, b1, c1, a2, b2, c2;
    // Stays false on the early returns below, which also leave the old texts in the edits.
    DeltasValid = false;
    if (!s || !SystemValues(StartXYZ(), a1, b1, c1) || !SystemValues(TargetXYZ(), a2, b2, c2)) return;
    // In a projected system a start of 100, 200, 10 and a target of 150, 180, 12 give 50, -20 and
    // 2.
    double d[3] = {a2 - a1, b2 - b1, c2 - c1};
    if (std::isnan(d[0]) || std::isnan(d[1]) || std::isnan(d[2])) return;
    const std::array<std::string, 3> text = s->FormatValues(d[0], d[1], d[2]);
    for (int i = 0; i < 3; ++i) {
        const QSignalBlocker block(Differences[static_cast<size_t>(i)]);
        Differences[static_cast<size_t>(i)]->setText(QString::fromStdString(text[static_cast<size_t>(i)]));
    }
    DeltasValid = true;
    UpdateLength();
    map_.Repaint();
}

void TMoveParamsForm::UpdateLength() {
    const Vec3 a = StartXYZ(), b = TargetXYZ();
    TQVX_YQVCoordSys* s = System();
    double metres = DistanceXYZ(a, b);
    double a1, b1, c1, a2, b2, c2;
    // In a system that is not geodetic the length comes from the system's own values, so it agrees
    // with the differences shown: 3, 4 and 0 give 5.0000. In a geodetic one the first two
    // differences are angles, and the distance between the XYZ points is used.
    if (s && !s->IsGeodetic() && SystemValues(a, a1, b1, c1) && SystemValues(b, a2, b2, c2))
        metres = std::sqrt((a2 - a1) * (a2 - a1) + (b2 - b1) * (b2 - b1) + (c2 - c1) * (c2 - c1));
    const int unit = ProcessParams() ? ProcessParams()->UnitLength : ucMeter;
    edLength->setText(QString::fromStdString(FormatFloatPattern("0.0000", ConvertUnits(ucMeter, unit, metres)) + " "));
}

// Keeps the start and recomputes the target from all three edits. False is returned only for text
// that cannot be read; the caller then leaves the focus where it is.
bool TMoveParamsForm::DifferenceEdited(int axis) {
    QLineEdit* edit = Differences[static_cast<size_t>(axis)];
    TQVX_YQVCoordSys* s = System();
    std::string text = edit->text().trimmed().toStdString();
    if (text.empty()) {
        MZ_GCC_BUG_IGNORE("-Wrestrict")  // GCC bug 105329: a short literal assigned to a std::string
        text = "0";
        MZ_GCC_BUG_END
        edit->setText("0");
    }
    double value = 0;
    // Only the first two values of a geodetic system are angles; the third is a length and goes
    // through the other parser.
    const bool angle = s && s->IsGeodetic() && axis < 2;
    if (!(angle ? TryParseFloat(text, value) : TryStrToFloatAnySep(text, value))) {
        MessageBoxFmt("Incorrect value", {}, MsgDlgType::Error, {MsgDlgBtn::OK});
        edit->setFocus();
        return false;
    }
    // With no system there is nothing to compute, so the text is accepted and the target stays.
    if (!s) return true;
    // All three differences from display into internal units.
    double d[3];
    for (int i = 0; i < 3; ++i) {
        double v = 0;
        const std::string t = Differences[static_cast<size_t>(i)]->text().trimmed().toStdString();
        // The edited axis uses the value parsed above. Text in another edit that cannot be read
        // counts as 0 and raises no message.
        if (i == axis)
            v = value;
        else if (!(s->IsGeodetic() && i < 2 ? TryParseFloat(t, v) : TryStrToFloatAnySep(t, v)))
            v = 0;
        d[i] = v;
    }
    s->FromDisplayUnits(d[0], d[1], d[2], true);
    double a, b, c;
    if (!SystemValues(StartXYZ(), a, b, c)) return true;
    double x, y, z;
    // The sum starts from the start point, not from the old target, so checking the same texts
    // twice gives the same target. A start of 100, 200, 10 with 50, -20, 2 gives 150, 180, 12,
    // which is then turned into XYZ.
    s->ToXYZ(a + d[0], b + d[1], c + d[2], x, y, z);
    SetTarget(x, y, z);
    return true;
}

void TMoveParamsForm::OnMapClick(int x, int y, Qt::MouseButton button) {
    if (button != Qt::LeftButton) {
        tbGetCoordMap->setChecked(false);
        tbGetCoordRast->setChecked(false);
        // Comes after the buttons, since unchecking the start button sets Picking to 2.
        Picking = 0;
        TargetSet = true;
        return;
    }
    Vec3 v{};
    // A snapped point brings its own height; a free click is taken at height 0. A click that has
    // no geographic position is ignored, and picking goes on.
    if (map_.SnapPoint.Found) {
        v = {map_.SnapPoint.X, map_.SnapPoint.Y, map_.SnapPoint.Z};
    } else {
        double lat, lon;
        if (!map_.ScreenToGeo(x, y, lat, lon)) return;
        BLHToXYZ(lat, lon, 0, &kWGS84, v[0], v[1], v[2]);
    }
    if (Picking == 2) {
        SetTarget(v[0], v[1], v[2]);
        // Releasing the button restores the earlier tool through its handler. Picking is still
        // cleared here, because the button may not have been down, and then no handler runs.
        tbGetCoordRast->setChecked(false);
        Picking = 0;
        TargetSet = true;
    } else if (Picking == 3) {
        SetStart(v[0], v[1], v[2]);
        // Checking this button also raises the start button, so the next left click sets the
        // target.
        tbGetCoordRast->setChecked(true);
        Picking = 2;
    }
}

// Errors thrown inside go to ShowError and make the result false. Recentring, redrawing and
// closing follow in either case, so a failed move has to be started anew from a new window.
bool TMoveParamsForm::MoveObjects() {
    const Vec3 a = StartXYZ(), b = TargetXYZ();
    hide();
    bool ok = false;
    try {
        if (std::isnan(a[0]) || std::isnan(b[0])) throw ExceptionWide("Incorrect value");
        TMoveRequest r;
        r.Objects = objects_;
        r.Layer = layer_;
        // The vector is the difference in XYZ, not the one shown in the edits, whose units depend
        // on the system.
        r.Vector = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        if (layer_)
            r.NewLayerName = NextMovedLayerName(
                layer_->Name, [this](const std::string& n) { return LayerNameExists ? LayerNameExists(n) : false; });
        // Without a layer the first object's database serves for the whole list; an empty list has
        // none and ends in the error below.
        TXNV_Database* db = layer_ ? layer_->Database : (objects_.empty() ? nullptr : objects_.front()->Database);
        if (!db) throw ExceptionWide("No project database");
        MoveDynamicObjects(*db, r);
        if (layer_ && LayersRenamed) LayersRenamed();
        ok = true;
    } catch (const std::exception& e) {
        if (ShowError) ShowError(ExceptionWide::GetMessage(e));
    }
    if (Recentre) Recentre();
    map_.Redraw();
    // The window is set to delete itself on closing, so nothing after this may rely on it; the
    // result is a local.
    close();
    return ok;
}

}  // namespace qvx
