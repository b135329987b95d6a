/*
 * Lets the user register a raster picture on the map by control points, each pairing a pixel with
 * a position on the earth. rows_ holds what the grid shows and may be incomplete, while the
 * control points of layer_ are what the fit uses. tbRefreshClick carries complete rows over to the
 * layer, adds provisional points with negative IDs while fewer than two rows are complete, refits
 * and fills the grid again. Map clicks arrive through hooks that the constructor sets and the
 * destructor clears. StartRegistration or BindLayer has to supply the layer first; until then most
 * commands return without doing anything.
 */
#include "RasterRegistrationForm.h"

#include "MapFreeForm.h"
#include "coordsys/YQVCoordSys.h"
#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "gisformats/TabFileManager.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>

namespace qvx {

namespace {

namespace fs = std::filesystem;

// The form that is open now, or null. It does not own the form: the constructor sets it, closing
// or destroying the form clears it.
TQVX_RasterZavaMapFreeForm* gCurrent = nullptr;

// The order has to match the captions in RefreshGrid. kColumns is the count and must stay last.
enum Column { kName, kEX, kEY, kPX, kPY, kError, kColumns };

// Three decimals, so 12.5 gives "12.500". A number too long for the buffer is cut, not written
// past its end.
std::string Fixed3(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

// "# ### ##0": whole number grouped by blanks in threes.
std::string GroupedScale(double s) {
    // The sign is dropped and the value rounded to a whole number before grouping.
    std::string digits = std::to_string(static_cast<long long>(std::llround(std::fabs(s))));
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A blank goes before a digit when the digits still to come, itself included, are a
        // multiple of three: in 25000 that happens at index 2, giving "25 000".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
        out += digits[i];
    }
    return out;
}

// Returns false for text that is no number and also for infinity or NaN. In the latter case v has
// already been overwritten, so callers must not use it after false.
bool ParseNumber(const std::string& text, double& v) {
    try {
        v = StrToFloatAnySep(text);
        return std::isfinite(v);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Null when no registration form is open, so callers have to check.
TQVX_RasterZavaMapFreeForm* TQVX_RasterZavaMapFreeForm::Current() { return gCurrent; }

// Saves the tool of the map before anything here can change it; the destructor gives it back. The
// map is held by reference and must outlive the form.
TQVX_RasterZavaMapFreeForm::TQVX_RasterZavaMapFreeForm(TQVX_MapFreeForm& map, QWidget* owner)
    : TQVX_MLang_Form(owner), map_(map), previousTool_(map.MapMode) {
    setObjectName("RasterZavaMapFreeForm");
    setWindowTitle("Raster registration");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    auto* bars = new QWidget(this);
    bars->setObjectName("ControlBar1");
    // Two rows of bars, so that they fit a page beside the map.
    auto* rowsLayout = new QVBoxLayout(bars);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    QHBoxLayout* rowLayouts[2] = {new QHBoxLayout, new QHBoxLayout};
    for (QHBoxLayout* l : rowLayouts) rowsLayout->addLayout(l);
    int barCount = 0;
    auto bar = [&](QToolBar*& b, const char* name, const char* caption) {
        b = new QToolBar(caption, bars);
        b->setObjectName(name);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The first two bars, Edit and Navigation, go to the upper row and the later ones to the
        // lower.
        rowLayouts[barCount++ < 2 ? 0 : 1]->addWidget(b);
    };
    auto button = [&](QToolBar* b, QToolButton*& t, const char* name, const char* caption, bool checkable) {
        t = new QToolButton(b);
        t->setObjectName(name);
        t->setText(caption);
        t->setToolTip(caption);
        t->setCheckable(checkable);
        b->addWidget(t);
    };
    bar(tbrEdit, "tbrEdit", "Edit");
    button(tbrEdit, tbNew, "tbNew", "New point", false);
    button(tbrEdit, tbDelete, "tbDelete", "Delete point", false);
    button(tbrEdit, tbClear, "tbClear", "Clear", false);
    bar(tbrNavigation, "tbrNavigation", "Navigation");
    button(tbrNavigation, tbGetCoordMap, "tbGetCoordMap", "Get the coordinates from the map", true);
    button(tbrNavigation, tbGetCoordRast, "tbGetCoordRast", "Get coordinates from a raster", true);
    // Short captions on the buttons, the whole texts as hints.
    tbGetCoordMap->setText("From map");
    tbGetCoordRast->setText("From raster");
    button(tbrNavigation, tbShow, "tbShow", "Show", false);
    tbShow->setToolTip("Show point");
    button(tbrNavigation, tbRefresh, "tbRefresh", "Refresh", false);
    tbRefresh->setToolTip("Refresh map");
    bar(tbrTools, "tbrTools", "Tools");
    button(tbrTools, tbSave, "tbSave", "Save", false);
    bar(tbrScale, "tbrScale", "Scale");
    lbScale = new QLabel("Scale", tbrScale);
    lbScale->setObjectName("lbScale");
    tbrScale->addWidget(lbScale);
    auto* one = new QLabel("1 :", tbrScale);
    one->setObjectName("TntLabel1");
    tbrScale->addWidget(one);
    cbScale = new QComboBox(tbrScale);
    cbScale->setObjectName("cbScale");
    cbScale->setEditable(true);
    // The blanks are for reading only; tbRefreshClick strips them before parsing.
    cbScale->addItem("100 000");
    cbScale->setMinimumWidth(100);
    tbrScale->addWidget(cbScale);
    for (QHBoxLayout* l : rowLayouts) l->addStretch();
    v->addWidget(bars);

    auto* source = new QWidget(this);
    source->setObjectName("pSource");
    auto* sv = new QVBoxLayout(source);
    sv->setContentsMargins(0, 0, 0, 0);
    dbgLeft = new QTableWidget(0, kColumns, source);
    dbgLeft->setObjectName("dbgLeft");
    dbgLeft->verticalHeader()->setDefaultSectionSize(20);
    for (int c = 0; c < kColumns; ++c) dbgLeft->setColumnWidth(c, 120);
    sv->addWidget(dbgLeft);
    v->addWidget(source, 1);

    connect(tbNew, &QToolButton::clicked, this, [this] { tbNewClick(); });
    connect(tbDelete, &QToolButton::clicked, this, [this] { tbDeleteClick(); });
    connect(tbClear, &QToolButton::clicked, this, [this] { tbClearClick(); });
    connect(tbGetCoordMap, &QToolButton::clicked, this, [this] { tbGetCoordMapClick(); });
    connect(tbGetCoordRast, &QToolButton::clicked, this, [this] { tbGetCoordRastClick(); });
    connect(tbShow, &QToolButton::clicked, this, [this] { tbShowClick(); });
    connect(tbRefresh, &QToolButton::clicked, this, [this] { tbRefreshClick(); });
    connect(tbSave, &QToolButton::clicked, this, [this] { tbSaveClick(); });
    // Qt sends this on Enter and also when the field loses focus, so leaving the field refreshes
    // as well.
    connect(cbScale->lineEdit(), &QLineEdit::editingFinished, this, [this] { tbRefreshClick(); });
    connect(dbgLeft, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // RefreshGrid sets items, which sends this signal again. Without the flag each of them
        // would go through SetCellText and back into RefreshGrid without end.
        if (filling_) return;
        // Row and column are copied first because SetCellText refills the grid, which replaces the
        // item.
        const int r = item->row(), c = item->column();
        const std::string text = item->text().trimmed().toStdString();
        if (!SetCellText(r, c, text)) {
            Message("Incorrect value");
            // The editor stays open on the cell with the text typed.
            QMetaObject::invokeMethod(
                this,
                [this, r, c] {
                    // The item is looked up again, since the grid may have been refilled before
                    // the queued call runs.
                    if (QTableWidgetItem* it = dbgLeft->item(r, c)) dbgLeft->editItem(it);
                },
                Qt::QueuedConnection);
        }
    });

    // Both hooks capture this form, so they must not stay on the map after it is gone.
    map_.OnRasterClick = [this](int x, int y, Qt::MouseButton b) { OnRasterClick(x, y, b); };
    map_.OnRasterTrack = [this](int x, int y) { OnRasterTrack(x, y); };
    gCurrent = this;
    // Captures nothing and reads gCurrent at the time of the call, so it may stay installed after
    // the form is destroyed.
    RasterHooks().RegistrationOpen = [] { return gCurrent != nullptr; };
    RefreshGrid();
}

TQVX_RasterZavaMapFreeForm::~TQVX_RasterZavaMapFreeForm() {
    // A newer form may have taken the place already; its entry must stay.
    if (gCurrent == this) gCurrent = nullptr;
    map_.OnRasterClick = nullptr;
    map_.OnRasterTrack = nullptr;
    // A saved tool below kSelect is not restored; the map then gets the selection tool instead.
    map_.SetTool(previousTool_ >= TQVX_MapFreeForm::kSelect ? previousTool_ : uint16_t{TQVX_MapFreeForm::kSelect});
    map_.Redraw();
}

// From here on the form counts as closed for Current and RegistrationOpen, even if the object
// lives on for a while.
void TQVX_RasterZavaMapFreeForm::closeEvent(QCloseEvent* e) {
    if (gCurrent == this) gCurrent = nullptr;
    TQVX_MLang_Form::closeEvent(e);
}

// The system the grid shows coordinates in: the one from the ReadoutCoordSys hook if it returns
// one, else a default system built on first use. The hook is asked on each call, so a change takes
// effect at the next refresh. The result may be null, and callers then work in WGS84 degrees.
TQVX_YQVCoordSys* TQVX_RasterZavaMapFreeForm::Readout() const {
    if (ReadoutCoordSys)
        if (TQVX_YQVCoordSys* s = ReadoutCoordSys()) return s;
    if (!wgs84Tried_) {
        // Set before the attempt, so a failed construction is not repeated for each cell of the
        // grid.
        wgs84Tried_ = true;
        try {
            wgs84_ = std::make_unique<TQVX_YQVCoordSys>();
        } catch (const std::exception&) {
            wgs84_.reset();
        }
    }
    return wgs84_.get();
}

void TQVX_RasterZavaMapFreeForm::Message(const std::string& text) {
    if (ShowMessage)
        ShowMessage(text);
    else
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(text));
}

void TQVX_RasterZavaMapFreeForm::Redraw() { map_.Redraw(); }

// --- opening -------------------------------------------------------------------

bool TQVX_RasterZavaMapFreeForm::OpenPicture() {
    std::string file;
    if (SelectPicture) {
        file = SelectPicture();
    } else {
        file = QFileDialog::getOpenFileName(this, "Open", {},
                                            "Bitmap images (*.bmp);;JPEG images (*.jpg *.jpeg);;PNG images (*.png);;"
                                            "TIFF images (*.tif);;GIF images (*.gif)")
                   .toStdString();
    }
    // An empty name means the user cancelled; nothing has changed up to here.
    if (file.empty()) return false;
    StartRegistration(file);
    tbRefreshClick();
    return true;
}

// Puts a picture in the middle of the map and pins its corners there as provisional points. A
// layer already bound is reused with the new picture; otherwise a new one is added to the map.
void TQVX_RasterZavaMapFreeForm::StartRegistration(const std::string& picture) {
    TQVX_TabFileManager* layer = layer_;
    if (!layer) {
        auto fresh = std::make_unique<TQVX_TabFileManager>();
        layer = fresh.get();
        // The map takes ownership, so only the plain pointer is kept from here on.
        map_.AddLayer(std::move(fresh), -1, true);
    }
    layer->ImageFileName = picture;
    layer->SetName(fs::path(picture).stem().string());
    // Marks the size as unknown, so that a failed load can be told by the negative width below.
    layer->ImageWidth = -1;
    layer->LoadImage();
    if (layer->ImageWidth < 0) Message("Can't read the picture " + picture);
    // A map without an extent gets a fixed one, so that the screen positions of the corners can be
    // turned into geographic ones.
    if (!map_.GetGeoExtent().Valid) map_.SetGeoExtent({true, false, 55, 56, 36, 38});
    const QRect r = map_.GetMapRect();
    const double Wv = r.width(), Hv = r.height();
    const double w = layer->ImageWidth, h = layer->ImageHeight;
    double left = 0, top = 0, right = 0, bottom = 0;
    // The picture keeps its proportions inside a margin of 20 pixels. On a map of 840 by 640 a
    // picture of 1600 by 800 is limited by the width: its box is 800 by 400 and runs from top 120
    // to bottom 520. A picture of unknown size fills the whole area within the margin.
    if (w <= 0 || h <= 0 || Hv / Wv >= h / w) {
        const double boxH = w > 0 ? std::round((Wv - 40) / w * h) : Hv - 40;
        left = 20, right = Wv - 20, top = std::round((Hv - boxH) / 2), bottom = top + boxH;
    } else {
        const double boxW = std::round((Hv - 40) / h * w);
        top = 20, bottom = Hv - 20, left = std::round((Wv - boxW) / 2), right = left + boxW;
    }
    // The rows still refer to the old points until BindLayer empties them, so nothing in between
    // may use rows_.
    layer->ClearControlPoints();
    // Pixels count from 0, so the last column is width - 1. The limit at 0 covers a picture that
    // could not be loaded.
    const double W1 = std::max(0.0, w - 1), H1 = std::max(0.0, h - 1);
    const struct {
        int id;
        double column, row, x, y;
    } corners[] = {{-1, 0, 0, left, top}, {-2, 0, H1, left, bottom}, {-3, W1, H1, right, bottom}, {-4, W1, 0, right, top}};
    for (const auto& c : corners) {
        double lat = 0, lon = 0;
        // Each corner pixel is tied to the place on the earth that now lies under its screen
        // position.
        map_.ScreenToGeo(c.x, c.y, lat, lon);
        layer->AddControlPoint(c.id, static_cast<int>(c.column), static_cast<int>(c.row), lat, lon);
    }
    BindLayer(layer);
    if (map_.MainWindow) map_.MainWindow->CenterDisplayProjection();
    Redraw();
    if (LayersChanged) LayersChanged();
}

// Rebuilds the rows from the layer's points. The fit has to come first, because ShowScale and
// ComputeErrors read it, and the errors must be ready before they are copied into the rows.
void TQVX_RasterZavaMapFreeForm::BindLayer(TQVX_TabFileManager* layer) {
    layer_ = layer;
    layer_->FitMap();
    rows_.clear();
    ShowScale();
    ComputeErrors();
    for (TQVX_MarkerPoint* p : layer_->ControlPoints) {
        // Provisional points take part in the fit but never become rows.
        if (p->ID < 0) continue;
        Row row;
        // A point without a label is named by its place in the list: after two rows it becomes
        // "Point 3".
        row.Name = p->Label.empty() ? "Point " + std::to_string(rows_.size() + 1) : p->Label;
        BLHToXYZ(p->Latitude, p->Longitude, 0, &kWGS84, row.X, row.Y, row.Z);
        row.HasXYZ = true;
        row.PX = p->Column, row.PY = p->Row, row.HasPX = row.HasPY = true;
        // The row only refers to the point; the layer's list holds it. Whoever removes the point
        // must also clear this pointer or drop the row.
        row.Point = p;
        row.Error = p->Error;
        rows_.push_back(row);
        // Called after the row is in the list, because it works by index. It throws when the
        // position can't be converted.
        RecomputeDisplay(static_cast<int>(rows_.size()) - 1);
    }
    RefreshGrid();
    tbRefreshClick();
}

// --- the grid ----------------------------------------------------------------------

int TQVX_RasterZavaMapFreeForm::CurrentRow() const { return dbgLeft->currentRow(); }

void TQVX_RasterZavaMapFreeForm::SetCurrentRow(int row) { dbgLeft->setCurrentCell(row, kName); }

// Gives the text of a cell from rows_, not from the widget. Rows or columns out of range and
// values not yet set give an empty text.
std::string TQVX_RasterZavaMapFreeForm::CellText(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
    const Row& r = rows_[static_cast<size_t>(row)];
    TQVX_YQVCoordSys* cs = Readout();
    switch (column) {
        case kName:
            return r.Name;
        case kEX:
        case kEY: {
            if (!cs) {
                const double v = column == kEX ? r.VX : r.VY;
                // Without a coordinate system the values are kept in radians and shown as degrees.
                return std::isnan(v) ? std::string() : FormatFloatPattern("0.000000000", v * 180.0 / M_PI);
            }
            if (r.HasXYZ) {
                // A known position is converted again on each call, so the text follows a change
                // of the readout system.
                double a = 0, b = 0, c = 0;
                cs->FromXYZ(r.X, r.Y, r.Z, a, b, c);
                return cs->FormatCoordinates(a, b, c, false, "0.0000")[column == kEX ? 0 : 1];
            }
            // With no valid position the single value is shown as entered, so a half-filled row
            // does not lose its first coordinate.
            const double v = column == kEX ? r.VX : r.VY;
            return std::isnan(v) ? std::string() : cs->FormatAxis(column == kEX ? "EX" : "EY", v);
        }
        case kPX:
            return r.HasPX ? Fixed3(r.PX) : std::string();
        case kPY:
            return r.HasPY ? Fixed3(r.PY) : std::string();
        case kError:
            // The error belongs to the control point, so a row without one shows nothing rather
            // than 0.
            return r.Point ? Fixed3(r.Error) : std::string();
        default:
            return {};
    }
}

void TQVX_RasterZavaMapFreeForm::RefreshGrid() {
    // Silences the itemChanged handler while the cells are set.
    filling_ = true;
    const bool geodetic = !Readout() || Readout()->IsGeodetic();
    dbgLeft->setHorizontalHeaderLabels(
        {" Name", geodetic ? "Latitude" : "North", geodetic ? "Longitude" : "East", "X, pixels", "Y, pixels", "Error"});
    const int current = dbgLeft->currentRow();
    dbgLeft->setRowCount(static_cast<int>(rows_.size()));
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r)
        for (int c = 0; c < kColumns; ++c) {
            auto* item = new QTableWidgetItem(QString::fromStdString(CellText(r, c)));
            // The error is computed, so its cell can't be edited.
            if (c == kError) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            dbgLeft->setItem(r, c, item);
        }
    // The current cell is restored only if its row still exists, as after a deletion the list may
    // be shorter.
    if (current >= 0 && current < dbgLeft->rowCount()) dbgLeft->setCurrentCell(current, dbgLeft->currentColumn());
    filling_ = false;
}

// Derives the two display values from the earth-centred position. Rows without a position are left
// as they are.
void TQVX_RasterZavaMapFreeForm::RecomputeDisplay(int row) {
    Row& r = rows_[static_cast<size_t>(row)];
    if (!r.HasXYZ) return;
    double a = 0, b = 0, c = 0;
    if (TQVX_YQVCoordSys* cs = Readout()) {
        cs->FromXYZ(r.X, r.Y, r.Z, a, b, c);
    } else {
        XYZToBLH(r.X, r.Y, r.Z, &kWGS84, a, b, c);
        // XYZToBLH gives degrees here, while VX and VY hold radians for geographic values.
        a *= M_PI / 180.0, b *= M_PI / 180.0;
    }
    // Thrown before the values are stored, so the row keeps its old ones.
    if (std::isnan(a) || std::isnan(b)) throw ExceptionWide("Can't convert coordinates");
    r.VX = a, r.VY = b;
}

// Takes over an edited cell. False means the row was out of range, the column can't be edited or
// the number was unreadable, and the row is then unchanged. True refills the grid but does not
// refit the picture: only tbRefreshClick carries the row to the layer.
bool TQVX_RasterZavaMapFreeForm::SetCellText(int row, int column, const std::string& text) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
    Row& r = rows_[static_cast<size_t>(row)];
    TQVX_YQVCoordSys* cs = Readout();
    switch (column) {
        case kName:
            r.Name = text;
            break;
        case kPX:
        case kPY: {
            double v = 0;
            if (text.empty()) {
                (column == kPX ? r.HasPX : r.HasPY) = false;
            } else if (!ParseNumber(text, v)) {
                return false;
            } else {
                (column == kPX ? r.PX : r.PY) = v;
                (column == kPX ? r.HasPX : r.HasPY) = true;
            }
            break;
        }
        case kEX:
        case kEY: {
            double& target = column == kEX ? r.VX : r.VY;
            if (text.empty()) {
                // NaN marks a coordinate as missing; it can't be mistaken for a real 0.
                target = std::numeric_limits<double>::quiet_NaN();
            } else {
                double v = 0;
                if (!ParseNumber(text, v)) return false;
                // Brings the typed number to the unit the row keeps. Without a system that means
                // degrees to radians, so 180 becomes pi.
                if (cs)
                    cs->ParseAxis(column == kEX ? "EX" : "EY", v);
                else
                    v *= M_PI / 180.0;
                target = v;
            }
            // The earth-centred position of the two values, checked by its way back.
            r.HasXYZ = false;
            // A position needs both values. With only one, HasXYZ stays false and the row counts
            // as incomplete.
            if (!std::isnan(r.VX) && !std::isnan(r.VY)) {
                double x = 0, y = 0, z = 0, a = 0, b = 0, c = 0;
                if (cs) {
                    cs->ToXYZ(r.VX, r.VY, 0, x, y, z);
                    cs->FromXYZ(x, y, z, a, b, c);
                } else {
                    BLHToXYZ(r.VX * 180.0 / M_PI, r.VY * 180.0 / M_PI, 0, &kWGS84, x, y, z);
                    // Without a system there is no projection to check, so only the test for
                    // finite values counts.
                    a = r.VX, b = r.VY;
                }
                const bool finite = std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(a) &&
                                    std::isfinite(b) && std::isfinite(c);
                // Projected values must come back within 10 units on each axis: a typed 6200000
                // that returns as 6200004 is accepted, one that returns as 6200012 is not.
                // Geodetic systems skip this comparison.
                const bool back =
                    !cs || cs->IsGeodetic() || (std::fabs(a - r.VX) < 10 && std::fabs(b - r.VY) < 10 && std::fabs(c) < 10);
                // Rejected values stay visible in the cells, but without HasXYZ the row gets no
                // control point.
                if (finite && back) r.X = x, r.Y = y, r.Z = z, r.HasXYZ = true;
            }
            break;
        }
        default:
            return false;
    }
    RefreshGrid();
    return true;
}

// Adds a row without position or pixel and makes it current. The layer learns of it only when both
// are filled in. Growing the list may move the rows, so no reference to a Row may be kept across
// this call.
void TQVX_RasterZavaMapFreeForm::AppendRow(const std::string& name) {
    Row r;
    r.Name = name;
    rows_.push_back(r);
    RefreshGrid();
    SetCurrentRow(static_cast<int>(rows_.size()) - 1);
}

// --- commands -------------------------------------------------------------------------

void TQVX_RasterZavaMapFreeForm::tbNewClick() {
    // The number comes from the current count, so names may repeat: after deleting the first of
    // three rows the next one is "Point 3" again.
    AppendRow("Point " + std::to_string(rows_.size() + 1));
    // setChecked does not send clicked, so the handler has to be called by hand.
    tbGetCoordMap->setChecked(true);
    tbGetCoordMapClick();
    // Tells OnRasterClick to go on to picking the pixel once the map position is taken.
    newPoint_ = true;
}

void TQVX_RasterZavaMapFreeForm::tbDeleteClick() {
    const int r = CurrentRow();
    if (rows_.empty() || r < 0) return;
    if (Confirm && !Confirm("Delete ?")) return;
    if (!Confirm && QMessageBox::question(this, windowTitle(), "Delete ?") != QMessageBox::Yes) return;
    // The point has to leave the layer before the row goes. Otherwise it would stay in the fit
    // with no row left to edit or remove it.
    if (layer_ && rows_[static_cast<size_t>(r)].Point) layer_->RemoveControlPoint(rows_[static_cast<size_t>(r)].Point);
    rows_.erase(rows_.begin() + r);
    RefreshGrid();
    tbRefreshClick();
}

void TQVX_RasterZavaMapFreeForm::tbClearClick() {
    if (rows_.empty()) return;
    if (Confirm && !Confirm("Delete all ?")) return;
    if (!Confirm && QMessageBox::question(this, windowTitle(), "Delete all ?") != QMessageBox::Yes) return;
    rows_.clear();
    if (layer_) {
        // The picture stays where the last map fit put it.
        std::vector<TQVX_MarkerPoint*> real;
        // The points are collected first, because removing them changes the list being walked.
        for (auto* p : layer_->ControlPoints)
            if (p->ID >= 0) real.push_back(p);
        for (auto* p : real) layer_->RemoveControlPoint(p);
    }
    RefreshGrid();
    // With no rows left the refresh pins the corners again, so the picture can still be drawn.
    tbRefreshClick();
}

// Clicks reach the form only with the raster tool, so it is active as long as one of the two pick
// buttons is down.
void TQVX_RasterZavaMapFreeForm::ApplyTool() {
    const bool picking = tbGetCoordMap->isChecked() || tbGetCoordRast->isChecked();
    map_.SetTool(picking ? TQVX_MapFreeForm::kRaster : TQVX_MapFreeForm::kSelect);
}

void TQVX_RasterZavaMapFreeForm::tbGetCoordMapClick() {
    if (tbGetCoordMap->isChecked()) tbGetCoordRast->setChecked(false);
    // The mode tells OnRasterClick what a click supplies: 3 the position on the earth, 2 the
    // pixel.
    pickMode_ = tbGetCoordMap->isChecked() ? 3 : 2;
    ApplyTool();
}

// Also used to end picking: with both buttons up the mode becomes 0 and the selection tool
// returns.
void TQVX_RasterZavaMapFreeForm::tbGetCoordRastClick() {
    tbGetCoordMap->setChecked(false);
    pickMode_ = tbGetCoordRast->isChecked() ? 2 : 0;
    ApplyTool();
}

// Handles a map click while picking. For a new point the first click gives the earth position and
// the second the pixel; for an existing row a single click replaces one of the two.
void TQVX_RasterZavaMapFreeForm::OnRasterClick(int x, int y, Qt::MouseButton button) {
    if (rows_.empty() || !layer_) return;
    // Any button but the left one cancels the picking. What has been entered so far stays in the
    // row.
    if (button != Qt::LeftButton) {
        tbGetCoordMap->setChecked(false);
        tbGetCoordRast->setChecked(false);
        tbGetCoordRastClick();
        newPoint_ = false;
        return;
    }
    int r = CurrentRow();
    // With no current row the last one is meant, which is where AppendRow puts a new point.
    if (r < 0) r = static_cast<int>(rows_.size()) - 1;
    Row& row = rows_[static_cast<size_t>(r)];
    if (pickMode_ == 2) {
        // Brings the screen fit up to date with the map view before the click is converted to a
        // pixel.
        layer_->FitScreen(map_);
        double pr = 0, pc = 0;
        layer_->ScreenToImage(x, y, pr, pc);
        // ScreenToImage gives the row first and the column second. A click selects a whole pixel,
        // so 120.6 becomes 121.
        row.PX = std::round(pc), row.PY = std::round(pr), row.HasPX = row.HasPY = true;
        if (layer_->RealPointCount() > 1)
            layer_->RemoveProvisionalPoints();
        else if (layer_->RealPointCount() == 1)
            FollowSinglePoint();
        tbGetCoordRast->setChecked(false);
        tbGetCoordRastClick();
        newPoint_ = false;
        RefreshGrid();
        tbRefreshClick();
    } else if (pickMode_ == 3) {
        if (map_.SnapPoint.Found) {
            // A snapped point wins over the bare click and keeps its own height; otherwise the
            // height is taken as 0.
            row.X = map_.SnapPoint.X, row.Y = map_.SnapPoint.Y, row.Z = map_.SnapPoint.Z;
        } else {
            double lat = 0, lon = 0;
            // A click that has no geographic position is ignored, and picking stays on.
            if (!map_.ScreenToGeo(x, y, lat, lon)) return;
            BLHToXYZ(lat, lon, 0, &kWGS84, row.X, row.Y, row.Z);
        }
        row.HasXYZ = true;
        RecomputeDisplay(r);
        RefreshGrid();
        // A new point goes straight on to the pixel; for an existing row this ends the picking.
        tbGetCoordRast->setChecked(newPoint_);
        tbGetCoordRastClick();
        // While the pixel is still to come the row is incomplete, so the refresh waits for the
        // second click.
        if (!tbGetCoordRast->isChecked()) tbRefreshClick();
    }
}

// Uses the screen fit as last computed and does not renew it on each mouse move. X is the column
// and Y the row of the nearest pixel.
void TQVX_RasterZavaMapFreeForm::OnRasterTrack(int x, int y) {
    if (!layer_) return;
    double r = 0, c = 0;
    layer_->ScreenToImage(x, y, r, c);
    map_.lbXp->setText(QString("X = %1").arg(std::lround(c)));
    map_.lbYp->setText(QString("Y = %1").arg(std::lround(r)));
}

// Zooms to the misfit of the current point: the extent runs between the place where the picture
// shows the pixel and the position given for it.
void TQVX_RasterZavaMapFreeForm::tbShowClick() {
    const int r = CurrentRow();
    if (!layer_ || r < 0 || r >= static_cast<int>(rows_.size()) || !rows_[static_cast<size_t>(r)].Point) return;
    const TQVX_MarkerPoint& p = *rows_[static_cast<size_t>(r)].Point;
    const QPointF s = layer_->ImageToScreen(p.Column, p.Row);
    double lat = 0, lon = 0;
    map_.ScreenToGeo(s.x(), s.y(), lat, lon);
    // Either place may lie further north or west, so the limits are sorted.
    map_.SetGeoExtent({true, true, std::min(lon, p.Longitude), std::max(lon, p.Longitude), std::min(lat, p.Latitude),
                       std::max(lat, p.Latitude)});
    Redraw();
}

// Brings layer, fit and grid into line with the rows. The order matters: points first, then
// provisional ones as needed, then the fit, and after it the errors and the scale, which are read
// from the fit.
void TQVX_RasterZavaMapFreeForm::tbRefreshClick() {
    if (!layer_) return;
    cbScale->setEnabled(false);
    int complete = 0;
    if (rows_.empty()) {
        PlaceCornersFromMap();
    } else {
        for (Row& row : rows_) {
            // All parts are needed; half a row would give the fit a false point.
            if (row.HasXYZ && row.HasPX && row.HasPY) {
                double lat = 0, lon = 0, h = 0;
                XYZToBLH(row.X, row.Y, row.Z, &kWGS84, lat, lon, h);
                if (!row.Point) {
                    // The count is never negative, so the new ID marks a real point. Fractions of
                    // a pixel are cut off: a typed 12.7 goes to the layer as 12.
                    row.Point = &layer_->AddControlPoint(static_cast<int>(layer_->ControlPoints.size()), static_cast<int>(row.PX),
                                                         static_cast<int>(row.PY), lat, lon);
                } else {
                    row.Point->Column = static_cast<int>(row.PX), row.Point->Row = static_cast<int>(row.PY);
                    row.Point->Latitude = lat, row.Point->Longitude = lon;
                }
                row.Point->Label = row.Name;
                ++complete;
            } else if (row.Point) {
                // A row that lost a value also loses its point, and the pointer is cleared because
                // the point no longer belongs to the layer.
                layer_->RemoveControlPoint(row.Point);
                row.Point = nullptr;
            }
        }
        // Two real points fix the picture: the provisional ones would only
        // pull the fit away from them.
        if (complete > 1) layer_->RemoveProvisionalPoints();
    }
    // The scale is an input only with exactly one complete row. With more points it follows from
    // the fit.
    cbScale->setEnabled(complete == 1);
    // Rows exist but none is complete, so the corners hold the picture, as with an empty list.
    if (!rows_.empty() && complete == 0) PlaceCornersFromMap();
    if (complete == 1) {
        std::string text;
        for (char c : cbScale->currentText().toStdString())
            if (c != ' ') text += c;
        double s = 0;
        // An unreadable scale, zero or a negative one places no new point, and the fit runs with
        // the points already there.
        if (ParseNumber(text, s) && s > 0) PlaceScalePoint(s);
    }
    layer_->FitMap();
    ComputeErrors();
    for (Row& row : rows_) row.Error = row.Point ? row.Point->Error : 0;
    RefreshGrid();
    ShowScale();
    Redraw();
    if (map_.MainWindow) map_.MainWindow->CenterDisplayProjection();
}

// Sets the error of each point to the distance in pixels between its own pixel and the one the fit
// gives for its position: 3 columns and 4 rows apart give 5. With three real points or fewer the
// errors stay 0.
void TQVX_RasterZavaMapFreeForm::ComputeErrors() {
    if (!layer_) return;
    for (auto* p : layer_->ControlPoints) p->Error = 0;
    if (layer_->RealPointCount() <= 3) return;
    layer_->FitScreen(map_);
    for (auto* p : layer_->ControlPoints) {
        double x = 0, y = 0, r = 0, c = 0;
        map_.GeoToScreen(p->Latitude, p->Longitude, x, y);
        layer_->ScreenToImage(x, y, r, c);
        p->Error = std::hypot(c - p->Column, r - p->Row);
    }
}

// Pins the four corners to the places the last map fit gives them, so the following fit leaves the
// picture where it is.
void TQVX_RasterZavaMapFreeForm::PlaceCornersFromMap() {
    layer_->RemoveProvisionalPoints();
    // Without a loaded picture there are no corners to place.
    if (layer_->ImageWidth <= 0) return;
    const int w1 = layer_->ImageWidth - 1, h1 = layer_->ImageHeight - 1;
    const struct { int id, column, row; } corners[] = {{-1, 0, 0}, {-2, 0, h1}, {-3, w1, h1}, {-4, w1, 0}};
    for (const auto& c : corners) {
        double lat = 0, lon = 0;
        layer_->ImageToGeo(c.column, c.row, lat, lon);
        // A corner that can't be converted is left out, as a value that is not finite would spoil
        // the whole fit.
        if (std::isfinite(lat) && std::isfinite(lon)) layer_->AddControlPoint(c.id, c.column, c.row, lat, lon);
    }
}

// Adds a second, provisional point at column 0 of the same row, so that one real point and a scale
// suffice for a fit. At 1:100000 a point in column 1000 is 12.7 cm of paper from the left edge, so
// the new point lies 12700 m to the west.
void TQVX_RasterZavaMapFreeForm::PlaceScalePoint(double scale) {
    layer_->RemoveProvisionalPoints();
    const TQVX_MarkerPoint* p = nullptr;
    for (auto* q : layer_->ControlPoints)
        if (q->ID >= 0) {
            p = q;
            break;
        }
    if (!p) return;
    // 200 dots per inch: a pixel is 2.54 / 200 cm of paper, a cm of paper
    // scale / 100 m of ground. The map fit centres its plane between the two
    // points, so the point is placed due west in that plane.
    const double dx = (0.0 - p->Column) / 200.0 * 2.54 * scale / 100.0;
    double lat = p->Latitude, lon = p->Longitude;
    // The origin of the plane depends on the midpoint and the midpoint on the point being placed,
    // so the position is improved in repeated passes. The first pass uses the origin as it stands.
    for (int pass = 0; pass < 3; ++pass) {
        if (pass > 0) layer_->MapProjection.SetOrigin((p->Latitude + lat) / 2, (p->Longitude + lon) / 2);
        double n0 = 0, e0 = 0;
        layer_->MapProjection.ToMap(p->Latitude, p->Longitude, n0, e0);
        layer_->MapProjection.FromMap(n0, e0 + dx, lat, lon);
    }
    // The negative ID keeps it out of the grid and lets RemoveProvisionalPoints take it away once
    // a second real point exists.
    layer_->AddControlPoint(-1, 0, p->Row, lat, lon);
}

// Works out the scale from the fit, the reverse of PlaceScalePoint: 12700 m on the ground over
// 12.7 cm of paper gives 100 000.
void TQVX_RasterZavaMapFreeForm::ShowScale() {
    if (!layer_) return;
    double s = 100000;
    const TQVX_MarkerPoint* chosen = nullptr;
    // With a single real point only that one is used, not the provisional point beside it. Column
    // 0 is passed over since its paper distance is 0.
    const bool one = layer_->RealPointCount() == 1;
    for (auto* p : layer_->ControlPoints)
        if ((!one || p->ID >= 0) && p->Column != 0) {
            chosen = p;
            break;
        }
    if (chosen && layer_->MapFit.k != 0) {
        const double xp = layer_->ImageToMapPlane(chosen->Column, chosen->Row).x();
        const double x0 = layer_->ImageToMapPlane(0, chosen->Row).x();
        s = std::fabs((xp - x0) * 100.0 / (chosen->Column / 200.0 * 2.54));
    }
    // A fit that gives no usable scale shows the default.
    if (!std::isfinite(s) || s <= 0) s = 100000;
    // Setting the text from code does not send editingFinished, so this does not start another
    // refresh.
    cbScale->setEditText(QString::fromStdString(GroupedScale(s)));
}

// Moves the provisional points along with the one real point, so the picture is shifted on screen
// and not stretched.
void TQVX_RasterZavaMapFreeForm::FollowSinglePoint() {
    const TQVX_MarkerPoint* real = nullptr;
    for (auto* p : layer_->ControlPoints)
        if (p->ID >= 0) real = p;
    if (!real) return;
    layer_->FitScreen(map_);
    double gx = 0, gy = 0;
    map_.GeoToScreen(real->Latitude, real->Longitude, gx, gy);
    const QPointF ip = layer_->ImageToScreen(real->Column, real->Row);
    // The offset from where the picture shows the pixel to where the point lies on the map: 300
    // against 280 moves the others 20 to the right.
    const double dx = gx - ip.x(), dy = gy - ip.y();
    for (auto* p : layer_->ControlPoints) {
        if (p->ID >= 0) continue;
        double x = 0, y = 0;
        map_.GeoToScreen(p->Latitude, p->Longitude, x, y);
        double lat = 0, lon = 0;
        // A point whose new place can't be converted keeps its old position.
        if (map_.ScreenToGeo(x + dx, y + dy, lat, lon)) p->Latitude = lat, p->Longitude = lon;
    }
}

void TQVX_RasterZavaMapFreeForm::tbSaveClick() {
    if (rows_.empty() || !layer_) return;
    // Suggests the TAB file already in use, else the name of the picture with the extension
    // changed.
    const std::string start = !layer_->TabFileName.empty()
                                  ? layer_->TabFileName
                                  : fs::path(layer_->GetImageFileName()).replace_extension(".TAB").string();
    // 0 stands for a TAB file and 1 for an Ozi map; the dialog or the hook sets it.
    int filter = 0;
    std::string file;
    if (SelectSaveFile) {
        file = SelectSaveFile(fs::path(start).replace_extension().string(), filter);
    } else {
        QString selected;
        file = QFileDialog::getSaveFileName(this, "Save", QString::fromStdString(fs::path(start).replace_extension().string()),
                                            "Tab files (*.tab);;Ozi files (*.map)", &selected)
                   .toStdString();
        filter = selected.startsWith("Ozi") ? 1 : 0;
    }
    if (file.empty()) return;
    // The chosen filter decides the extension, whatever was typed: "a.tab" with the Ozi filter
    // becomes "a.MAP".
    file = fs::path(file).replace_extension(filter == 1 ? ".MAP" : ".TAB").string();
    // Asked here because the extension may have changed since the name was chosen, so this can be
    // another file than the one selected.
    if (fs::exists(file)) {
        const std::string q = "File \"" + file + "\" already exists. Replace?";
        const bool yes =
            Confirm ? Confirm(q) : QMessageBox::question(this, windowTitle(), QString::fromStdString(q)) == QMessageBox::Yes;
        if (!yes) return;
    }
    // Provisional points are only an aid for the display and must not be written as control
    // points. They are not put back after saving; the next refresh places them again if needed.
    layer_->RemoveProvisionalPoints();
    try {
        if (filter == 1) {
            // SaveOziMap reports failure by its result and LastError, while exceptions are caught
            // below. Both ways end in a message to the user.
            if (!layer_->SaveOziMap(file)) Message(layer_->LastError);
        } else {
            layer_->SaveTab(file, nullptr);
        }
    } catch (const std::exception& e) {
        Message(e.what());
    }
    Redraw();
}

}  // namespace qvx
