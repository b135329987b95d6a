// Embeddable coordinate entry frame: one point shown and edited as geocentric XYZ, latitude/longitude/height,
// grid northing/easting of a projected zone, non-Earth plane coordinates or a local system; other windows
// embed it and read the point back as WGS 84 latitude, longitude and height or as ECEF X, Y, Z.
#include "CoordinatesForm.h"

#include "coordsys/CoordSysServices.h"
#include "project/MapServices.h"
#include "project/ProjectProperties.h"

#include "LegacyFormSupport.h"

#include "coordsys/AngleInput.h"

#include "core/ProgramDatabase.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "core/Units.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace qvx {

using namespace legacyforms;

namespace {

// DatumID of WGS 84 in the parameter database's Datum table: the datum the frame opens on.
constexpr int kWgs84Datum = 104;
// Unit code of the metre in the Units table (unit 13 is the degree, the unit of geographic systems).
constexpr int kMetre = 7;

// The edits show thousands groups with spaces ("# ### ##0.0000") and accept either decimal separator; empty reads as 0.
double Number(const QLineEdit* e) {
    QString t = e->text();
    t.remove(' ');
    double v = 0;
    return TryStrToFloatAnySep(S(t), v) ? v : 0;
}

QString Fixed(double v, const char* pattern) { return Q(FormatFloatPattern(pattern, v)); }

// Zone names carry a qualifier after a backslash that the lists leave out.
std::string NameBefore(const std::string& name) { return name.substr(0, name.find('\\')); }

std::string UnitName(int code) {
    std::string s;
    UnitLongName(code, s);
    return s;
}

QLineEdit* NamedLine(const char* name) { return Named(new QLineEdit, name); }

}  // namespace

TQVX_CoordinatesForm::TQVX_CoordinatesForm(TXNV_Database* database, QWidget* parent, bool nonEarthOnly, bool listMode)
    : TQVX_MLang_Form(parent, false), db_(database), listMode_(listMode), point_(database), datum_(database), system_(database) {
    setObjectName("QVX_CoordinatesForm");
    if (parent) setWindowFlags(Qt::Widget);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    stTitle = Named(new QLabel, "stTitle");
    outer->addWidget(stTitle);
    pcCoordinates = Named(new QTabWidget, "pcCoordinates");
    outer->addWidget(pcCoordinates);
    // Page order equals the coordinate kind (0 XYZ, 1 BLH, 2 Grid, 3 Non-Earth, 4 Local): kind_ indexes the tabs.
    QGridLayout* xyz = AddPage(tsXYZ, "tsXYZ", "XYZ");
    xyz->addWidget(new QLabel("X, m"), 0, 0);
    xyz->addWidget(edX = NamedLine("edX"), 0, 1);
    xyz->addWidget(new QLabel("Y, m"), 1, 0);
    xyz->addWidget(edY = NamedLine("edY"), 1, 1);
    xyz->addWidget(new QLabel("Z, m"), 2, 0);
    xyz->addWidget(edZ = NamedLine("edZ"), 2, 1);

    BuildBLHPage();

    QGridLayout* grid = AddPage(tsGrid, "tsGrid", "Grid");
    grid->addWidget(new QLabel("System"), 0, 0);
    grid->addWidget(cbSystem = Named(new QComboBox, "cbSystem"), 0, 1);
    grid->addWidget(new QLabel("Zone"), 1, 0);
    grid->addWidget(cbZone = Named(new QComboBox, "cbZone"), 1, 1);
    QGridLayout* ne = AddPage(tsNonEarth, "tsNonEarth", "Non-Earth");
    ne->addWidget(new QLabel("Units"), 0, 0);
    ne->addWidget(cbNEZone = Named(new QComboBox, "cbNEZone"), 0, 1);
    QGridLayout* local = AddPage(tsLocal, "tsLocal", "Local");
    local->addWidget(cbLocalDatum = Named(new QComboBox, "cbLocalDatum"), 0, 0, 1, 2);

    outer->addLayout(BuildSharedRows());

    ConnectEdits();

    if (listMode_) {
        lbxDatum = AddListBox(cbDatum, "lbxDatum");
        lbxSystem = AddListBox(cbSystem, "lbxSystem");
        lbxZone = AddListBox(cbZone, "lbxZone");
        lbxNEZone = AddListBox(cbNEZone, "lbxNEZone");
        lbxLocalDatum = AddListBox(cbLocalDatum, "lbxLocalDatum");
    }

    FormCreated();
    SetEditable(false);
    // The lists are filled with filling_ set so that no zone change or edit mark runs before the frame is complete.
    SetDecimalDegrees(ProcessParams() && ProcessParams()->DecimalDegrees);
    filling_ = true;
    FillDatums();
    FillCategories();
    FillNonEarth();
    FillLocal();
    filling_ = false;
    SetNonEarth(nonEarthOnly);
    if (!nonEarthOnly) {
        // WGS 84 first, then the program's remembered coordinate system (setting CoordSysID) when one is set.
        SelectDatum(kWgs84Datum);
        const int id = ProcessParams() ? ProcessParams()->CoordSysID : 0;
        if (id > 0) SelectCoordSys(id);
    }
    {
        const QSignalBlocker b(pcCoordinates);
        pcCoordinates->setCurrentIndex(kind_);
    }
    // The frame starts on latitude 0, longitude 0, height 0 with nothing to commit.
    point_.SetBLH(0, 0, 0);
    ShowTab();
    changed_ = false;
}

void TQVX_CoordinatesForm::BuildBLHPage() {
    // Latitude and longitude as degree/minute/second spins or, in decimal-degrees mode, as one decimal edit in their place.
    QGridLayout* blh = AddPage(tsBLH, "tsBLH", "BLH");
    const auto dms = [&](int row, const char* label, QSpinBox*& d, const char* dn, QSpinBox*& m, const char* mn,
                         QDoubleSpinBox*& s, const char* sn, QLineEdit*& dec, const char* decn, int maxDeg) {
        blh->addWidget(new QLabel(label), row, 0);
        blh->addWidget(d = Named(new QSpinBox, dn), row, 1);
        d->setRange(0, maxDeg);
        blh->addWidget(m = Named(new QSpinBox, mn), row, 2);
        m->setRange(0, 59);
        blh->addWidget(s = Named(new QDoubleSpinBox, sn), row, 3);
        s->setLocale(QLocale::c());
        // Seconds to 1e-6″ (about 0.03 mm on the ground), the resolution DegToDMS rounds to below.
        s->setDecimals(6);
        s->setRange(0, 59.999999);
        blh->addWidget(dec = NamedLine(decn), row, 1, 1, 3);
    };
    dms(0, "Latitude", edLatDegree, "edLatDegree", edLatMin, "edLatMin", edLatSec, "edLatSec", edLat, "edLat", 90);
    dms(1, "Longitude", edLongDegree, "edLongDegree", edLongMin, "edLongMin", edLongSec, "edLongSec", edLon, "edLon", 180);
    blh->addWidget(rbN = Named(new QRadioButton("N"), "rbN"), 0, 4);
    blh->addWidget(rbS = Named(new QRadioButton("S"), "rbS"), 0, 5);
    blh->addWidget(rbE = Named(new QRadioButton("E"), "rbE"), 1, 4);
    blh->addWidget(rbW = Named(new QRadioButton("W"), "rbW"), 1, 5);
    auto* ns = new QButtonGroup(this);
    ns->addButton(rbN);
    ns->addButton(rbS);
    auto* ew = new QButtonGroup(this);
    ew->addButton(rbE);
    ew->addButton(rbW);
}

QGridLayout* TQVX_CoordinatesForm::BuildSharedRows() {
    // The rows every tab but XYZ shares, below the tabs.
    auto* shared = new QGridLayout;
    shared->addWidget(lbDatum = Named(new QLabel("Datum"), "lbDatum"), 0, 0);
    shared->addWidget(cbDatum = Named(new QComboBox, "cbDatum"), 0, 1, 1, 2);
    shared->addWidget(lbNorthing = Named(new QLabel("Northing"), "lbNorthing"), 1, 0);
    shared->addWidget(edNorthing = NamedLine("edNorthing"), 1, 1);
    shared->addWidget(lbUnitsNorthing = Named(new QLabel("meters"), "lbUnitsNorthing"), 1, 2);
    shared->addWidget(lbEasting = Named(new QLabel("Easting"), "lbEasting"), 2, 0);
    shared->addWidget(edEasting = NamedLine("edEasting"), 2, 1);
    shared->addWidget(lbUnitsEasting = Named(new QLabel("meters"), "lbUnitsEasting"), 2, 2);
    shared->addWidget(lbHeight = Named(new QLabel("Height"), "lbHeight"), 3, 0);
    shared->addWidget(edHeight = NamedLine("edHeight"), 3, 1);
    shared->addWidget(lbUnitsHeight = Named(new QLabel("meters"), "lbUnitsHeight"), 3, 2);
    return shared;
}

void TQVX_CoordinatesForm::ConnectEdits() {
    for (QLineEdit* e : {edX, edY, edZ, edLat, edLon, edNorthing, edEasting, edHeight})
        connect(e, &QLineEdit::textEdited, this, [this] { MarkChanged(); });
    for (QSpinBox* s : {edLatDegree, edLatMin, edLongDegree, edLongMin})
        connect(s, &QSpinBox::valueChanged, this, [this] { MarkChanged(); });
    for (QDoubleSpinBox* s : {edLatSec, edLongSec}) connect(s, &QDoubleSpinBox::valueChanged, this, [this] { MarkChanged(); });
    for (QRadioButton* r : {rbN, rbS, rbE, rbW}) connect(r, &QRadioButton::toggled, this, [this] { MarkChanged(); });
    connect(pcCoordinates, &QTabWidget::currentChanged, this, [this](int i) { pcCoordinatesChange(i); });
    // Pending edits are committed in the old datum before the new one is loaded, so the point itself does not move.
    connect(cbDatum, &QComboBox::activated, this, [this] {
        Commit();
        datum_.Load(DataOf(cbDatum));
        if (OnDatumChanged) OnDatumChanged();
        ShowTab();
    });
    connect(cbSystem, &QComboBox::activated, this, [this] {
        FillZones();
        if (OnCategoryChanged) OnCategoryChanged();
    });
    connect(cbZone, &QComboBox::activated, this, [this] { ZoneChange(cbZone); });
    connect(cbNEZone, &QComboBox::activated, this, [this] { ZoneChange(cbNEZone); });
    // Same order as the datum list: commit in the old local system, then load the new one.
    connect(cbLocalDatum, &QComboBox::activated, this, [this] {
        Commit();
        system_.Load(DataOf(cbLocalDatum));
        if (OnDatumChanged) OnDatumChanged();
        ShowTab();
    });
}
QGridLayout* TQVX_CoordinatesForm::AddPage(QWidget*& w, const char* name, const char* text) {
    w = Named(new QWidget, name);
    pcCoordinates->addTab(w, text);
    return new QGridLayout(w);
}

TQVX_CoordinatesForm::~TQVX_CoordinatesForm() = default;

void TQVX_CoordinatesForm::FillDatums() {
    const QSignalBlocker b(cbDatum);
    cbDatum->clear();
    if (!db_) return;
    const bool russian = RussianInterface();
    auto rs = db_->OpenRecordset(
        // Only datums that own a visible geographic system (unit 13) and lie on the Earth are offered.
        "SELECT * FROM [Datum] D WHERE D.DatumID IN (SELECT RegionID FROM [CoordSys] WHERE UnitID = 13 AND Visible = "
        "TRUE) AND D.NonEarth = FALSE");
    for (; !rs->Eof(); rs->MoveNext())
        cbDatum->addItem(Q(rs->GetString(russian ? "DatumNameRus" : "DatumName")), rs->GetInteger("DatumID"));
    if (cbDatum->count()) cbDatum->setCurrentIndex(0);
}

void TQVX_CoordinatesForm::FillCategories() {
    const QSignalBlocker b(cbSystem);
    cbSystem->clear();
    if (!db_) return;
    const bool russian = RussianInterface();
    auto rs = db_->OpenRecordset(
        // Categories that hold at least one projected, non-local system; grouping by CatID lists each once.
        "SELECT * FROM [ProjCat] WHERE CatID IN (SELECT CatID FROM [CoordSys] WHERE UnitID <> 13 AND ProjectionID > 0 "
        "AND Local = FALSE GROUP BY CatID)");
    for (; !rs->Eof(); rs->MoveNext())
        cbSystem->addItem(Q(rs->GetString(russian ? "CatNameRus" : "CatName")), static_cast<int>(rs->GetDouble("CatID")));
    if (cbSystem->count()) cbSystem->setCurrentIndex(0);
    FillZones();
}

void TQVX_CoordinatesForm::FillZones() {
    const QSignalBlocker b(cbZone);
    cbZone->clear();
    if (!db_ || cbSystem->currentIndex() < 0) return;
    const bool russian = RussianInterface();
    auto rs = db_->OpenRecordsetBound(
        "SELECT * FROM [CoordSys] WHERE CatID = ? AND UnitID <> 13 AND ProjectionID > 0 AND Local = FALSE", {DataOf(cbSystem)});
    for (; !rs->Eof(); rs->MoveNext())
        cbZone->addItem(Q(NameBefore(rs->GetString(russian ? "NameRus" : "Name"))), rs->GetInteger("ID"));
    SelectData(cbZone, system_.ID);
    if (cbZone->currentIndex() < 0 && cbZone->count()) cbZone->setCurrentIndex(0);
    if (!filling_) ZoneChange(cbZone);
}

void TQVX_CoordinatesForm::FillNonEarth() {
    const QSignalBlocker b(cbNEZone);
    cbNEZone->clear();
    if (!db_) return;
    const bool russian = RussianInterface();
    // Category 3 with projection 0: plane systems that are not tied to the Earth (no datum, no conversion).
    auto rs = db_->OpenRecordset("SELECT * FROM [CoordSys] WHERE CatID = 3 AND ProjectionID = 0");
    for (; !rs->Eof(); rs->MoveNext())
        cbNEZone->addItem(Q(NameBefore(rs->GetString(russian ? "NameRus" : "Name"))), rs->GetInteger("ID"));
    if (cbNEZone->count()) cbNEZone->setCurrentIndex(0);
}

void TQVX_CoordinatesForm::FillLocal() {
    const QSignalBlocker b(cbLocalDatum);
    cbLocalDatum->clear();
    if (!db_) return;
    const bool russian = RussianInterface();
    auto rs = db_->OpenRecordset("SELECT * FROM [CoordSys] WHERE Visible = TRUE AND Local = TRUE");
    for (; !rs->Eof(); rs->MoveNext())
        cbLocalDatum->addItem(Q(rs->GetString(russian ? "NameRus" : "Name")), rs->GetInteger("ID"));
    if (cbLocalDatum->count()) cbLocalDatum->setCurrentIndex(0);
    // The Local tab is offered only when the database defines a local system.
    pcCoordinates->setTabVisible(kLocal, cbLocalDatum->count() > 0);
}

void TQVX_CoordinatesForm::ZoneChange(QComboBox* list) {
    const int id = DataOf(list);
    // Commit in the old system before loading the new one, otherwise the edits would be read in the new zone.
    if (id != 0 && id != system_.ID) {
        Commit();
        system_.Load(id);
    }
    // Northing and easting are shown in the system's own length unit (metres, feet, ...).
    const QString unit = Q(UnitName(system_.UnitID));
    lbUnitsNorthing->setText(unit);
    lbUnitsEasting->setText(unit);
    if (list == cbZone && OnZoneChanged) OnZoneChanged();
    ShowTab();
}

void TQVX_CoordinatesForm::MarkChanged() {
    if (filling_) return;
    changed_ = true;
    emit Edited();
}

void TQVX_CoordinatesForm::ShowError() {
    MessageBoxFmt("%s", {point_.LastError().empty() ? std::string("The conversion failed") : point_.LastError()},
                  MsgDlgType::Warning, {MsgDlgBtn::OK});
}

void TQVX_CoordinatesForm::Commit() {
    // Only edited text is read back: re-reading the shown, rounded text would move the point by the display rounding.
    if (!changed_) return;
    changed_ = false;
    switch (kind_) {
        case kXYZ:
            // The XYZ edits are geocentric metres in the chosen datum; the point converts them into the program datum.
            point_.SetXYZInDatum(datum_, {Number(edX), Number(edY), Number(edZ)});
            break;
        case kBLH: {
            BLH b{};
            if (decimalDegrees_) {
                b.lat = Number(edLat);
                b.lon = Number(edLon);
            } else {
                // Sexagesimal to decimal degrees; the sign comes from the hemisphere buttons, the spins hold magnitudes.
                b.lat = edLatDegree->value() + edLatMin->value() / 60.0 + edLatSec->value() / 3600.0;
                b.lon = edLongDegree->value() + edLongMin->value() / 60.0 + edLongSec->value() / 3600.0;
            }
            if (rbS->isChecked()) b.lat = -b.lat;
            if (rbW->isChecked()) b.lon = -b.lon;
            b.h = Number(edHeight);
            if (!point_.SetBLHInDatum(datum_, b)) ShowError();
            break;
        }
        case kGrid:
        case kLocal:
            if (system_.ID != 0 && !point_.SetGridIn(system_, Number(edNorthing), Number(edEasting), Number(edHeight)))
                ShowError();
            break;
        // Non-Earth coordinates are not converted at all, only kept in metres (easting, northing, height).
        case kNonEarth:
            nonEarth_[0] = ConvertUnits(system_.UnitID, kMetre, Number(edEasting));
            nonEarth_[1] = ConvertUnits(system_.UnitID, kMetre, Number(edNorthing));
            nonEarth_[2] = ConvertUnits(system_.UnitID, kMetre, Number(edHeight));
            break;
    }
}

void TQVX_CoordinatesForm::ShowTab() {
    filling_ = true;
    switch (kind_) {
        case kXYZ: {
            const Vec3 p = point_.XYZInDatum(datum_);
            // Geocentric metres to 0.1 mm.
            edX->setText(Fixed(p[0], "0.0000"));
            edY->setText(Fixed(p[1], "0.0000"));
            edZ->setText(Fixed(p[2], "0.0000"));
            break;
        }
        case kBLH: {
            BLH b{};
            // When the datum conversion fails the WGS 84 values are shown rather than nothing.
            if (!point_.BLHInDatum(datum_, b)) b = point_.GetBLH();
            (b.lat >= 0 ? rbN : rbS)->setChecked(true);
            (b.lon >= 0 ? rbE : rbW)->setChecked(true);
            // Decimal degrees to 1e-9° (about 0.1 mm).
            edLat->setText(Fixed(std::fabs(b.lat), "0.000000000"));
            edLon->setText(Fixed(std::fabs(b.lon), "0.000000000"));
            const auto spins = [](double v, QSpinBox* d, QSpinBox* m, QDoubleSpinBox* s) {
                int dd = 0, mm = 0;
                double ss = 0;
                DegToDMS(std::fabs(v), 6, dd, mm, ss);
                d->setValue(dd);
                m->setValue(mm);
                s->setValue(ss);
            };
            spins(b.lat, edLatDegree, edLatMin, edLatSec);
            spins(b.lon, edLongDegree, edLongMin, edLongSec);
            edHeight->setText(Fixed(b.h, "0.0000"));
            edHeight->setEnabled(true);
            break;
        }
        case kGrid:
        case kLocal: {
            double n = 0, e = 0, h = 0;
            // Without a projected zone the plane edits are disabled and show zeros.
            const bool ok = system_.ID != 0 && !system_.IsGeographic() && point_.GridIn(system_, n, e, h);
            for (QLineEdit* x : {edNorthing, edEasting, edHeight}) x->setEnabled(system_.ID != 0);
            edNorthing->setText(Fixed(ok ? n : 0, "0.0000"));
            edEasting->setText(Fixed(ok ? e : 0, "0.0000"));
            edHeight->setText(Fixed(ok ? h : 0, "0.0000"));
            break;
        }
        case kNonEarth:
            // Stored metres back into the system's unit.
            edEasting->setText(Fixed(ConvertUnits(kMetre, system_.UnitID, nonEarth_[0]), "0.0000"));
            edNorthing->setText(Fixed(ConvertUnits(kMetre, system_.UnitID, nonEarth_[1]), "0.0000"));
            edHeight->setText(Fixed(ConvertUnits(kMetre, system_.UnitID, nonEarth_[2]), "0.0000"));
            break;
    }
    filling_ = false;
    Layout();
}

QListView* TQVX_CoordinatesForm::AddListBox(QComboBox* list, const char* name) {
    auto* box = Named(new QListView, name);
    box->setModel(list->model());
    box->setEditTriggers(QAbstractItemView::NoEditTriggers);
    box->setSelectionMode(QAbstractItemView::SingleSelection);
    // In the drop-down list's place in its grid; the list itself stays as the holder of the items.
    for (QGridLayout* grid : findChildren<QGridLayout*>()) {
        const int at = grid->indexOf(list);
        if (at < 0) continue;
        int row = 0, column = 0, rows = 1, columns = 1;
        grid->getItemPosition(at, &row, &column, &rows, &columns);
        grid->addWidget(box, row, column, rows, columns);
        break;
    }
    list->hide();
    box->setCurrentIndex(list->model()->index(list->currentIndex(), 0));
    connect(list, &QComboBox::currentIndexChanged, box, [box, list](int i) {
        const QSignalBlocker b(box->selectionModel());
        box->setCurrentIndex(list->model()->index(i, 0));
    });
    connect(box->selectionModel(), &QItemSelectionModel::currentChanged, list, [list](const QModelIndex& i) {
        if (!i.isValid() || i.row() == list->currentIndex()) return;
        list->setCurrentIndex(i.row());
        emit list->activated(i.row());
    });
    return box;
}

void TQVX_CoordinatesForm::SyncListBoxes() {
    // The lists are filled and chosen with their signals blocked: the boxes follow here.
    const std::pair<QListView*, QComboBox*> pairs[] = {
        {lbxDatum, cbDatum}, {lbxSystem, cbSystem}, {lbxZone, cbZone}, {lbxNEZone, cbNEZone}, {lbxLocalDatum, cbLocalDatum}};
    for (const auto& [box, list] : pairs) {
        if (!box || box->currentIndex().row() == list->currentIndex()) continue;
        const QSignalBlocker b(box->selectionModel());
        box->setCurrentIndex(list->model()->index(list->currentIndex(), 0));
    }
}

void TQVX_CoordinatesForm::Layout() {
    SyncListBoxes();
    const bool geodetic = kind_ == kXYZ || kind_ == kBLH;
    lbDatum->setVisible(geodetic || kind_ == kLocal);
    (lbxDatum ? static_cast<QWidget*>(lbxDatum) : cbDatum)->setVisible(geodetic);
    const bool plane = kind_ == kGrid || kind_ == kNonEarth || kind_ == kLocal;
    for (QWidget* w :
         std::initializer_list<QWidget*>{lbNorthing, edNorthing, lbUnitsNorthing, lbEasting, edEasting, lbUnitsEasting})
        w->setVisible(plane);
    for (QWidget* w : std::initializer_list<QWidget*>{lbHeight, edHeight, lbUnitsHeight}) w->setVisible(kind_ != kXYZ);
    lbUnitsHeight->setText(Q(UnitName(kind_ == kBLH ? kMetre : system_.UnitID)));
}

void TQVX_CoordinatesForm::pcCoordinatesChange(int index) {
    Commit();
    kind_ = index;
    if (kind_ == kGrid && cbSystem->currentIndex() >= 0 && cbZone->count() == 0) FillZones();
    if ((kind_ == kGrid && DataOf(cbZone) != system_.ID) || (kind_ == kNonEarth && DataOf(cbNEZone) != system_.ID) ||
        (kind_ == kLocal && DataOf(cbLocalDatum) != system_.ID)) {
        QComboBox* list = kind_ == kGrid ? cbZone : kind_ == kNonEarth ? cbNEZone : cbLocalDatum;
        if (DataOf(list)) system_.Load(DataOf(list));
    }
    if (kind_ == kBLH && DataOf(cbDatum) != datum_.ID && DataOf(cbDatum)) datum_.Load(DataOf(cbDatum));
    ShowTab();
    changed_ = false;
    if (OnPageChanged) OnPageChanged();
}

// Project mode: the frame works on a project database, whose points are kept in the project's user datum.
bool TQVX_CoordinatesForm::ProjectMode() const {
    TXNV_Database* param = Services().ParamDatabase ? Services().ParamDatabase() : nullptr;
    return db_ && db_ != param;
}

void TQVX_CoordinatesForm::SetXYZ(double x, double y, double z) {
    // The frame works in the program datum; a project's point comes from its user datum.
    if (ProjectMode())
        if (const TQVX_ProjectProperties* p = ProjectContext().Properties) p->UserToMapXYZ(x, y, z);
    point_.SetXYZ({x, y, z});
    changed_ = false;
    ShowTab();
}

void TQVX_CoordinatesForm::SetBLH(double lat, double lon, double h) {
    point_.SetBLH(lat, lon, h);
    changed_ = false;
    ShowTab();
}

void TQVX_CoordinatesForm::GetBLH(double& lat, double& lon, double& h) {
    Commit();
    const BLH b = point_.GetBLH();
    lat = b.lat;
    lon = b.lon;
    h = b.h;
}

void TQVX_CoordinatesForm::SetLatitude(double degrees) {
    Commit();
    const BLH b = point_.GetBLH();
    SetBLH(degrees, b.lon, b.h);
}

void TQVX_CoordinatesForm::SetLongitude(double degrees) {
    Commit();
    const BLH b = point_.GetBLH();
    SetBLH(b.lat, degrees, b.h);
}

void TQVX_CoordinatesForm::SetHeight(double metres) {
    Commit();
    const BLH b = point_.GetBLH();
    SetBLH(b.lat, b.lon, metres);
}

double TQVX_CoordinatesForm::Latitude() {
    Commit();
    return point_.GetBLH().lat;
}

double TQVX_CoordinatesForm::Longitude() {
    Commit();
    return point_.GetBLH().lon;
}

double TQVX_CoordinatesForm::Height() {
    Commit();
    return point_.GetBLH().h;
}

Vec3 TQVX_CoordinatesForm::GetXYZ() {
    Commit();
    Vec3 p = point_.XYZ();
    if (ProjectMode())
        if (const TQVX_ProjectProperties* props = ProjectContext().Properties) props->MapToUserXYZ(p[0], p[1], p[2]);
    return p;
}

// On the XYZ and BLH tabs the answer is the geographic system of the chosen datum, not the last projected zone.
const TQVX_CoordSys& TQVX_CoordinatesForm::GetCoordSys() {
    if (kind_ == kXYZ || kind_ == kBLH) {
        if (!system_.IsGeographic()) system_.SwitchToGeographic();
        if (system_.RegionID != datum_.ID && datum_.ID > 0) system_.LoadGeographicOfRegion(datum_.ID);
    }
    return system_;
}

void TQVX_CoordinatesForm::SelectDatum(int datumId) {
    if (!datum_.Load(datumId)) return;
    {
        const QSignalBlocker b(cbDatum);
        SelectData(cbDatum, datumId);
    }
    // The page change is silent here: a tab change would commit the edits of the page being left.
    const QSignalBlocker p(pcCoordinates);
    kind_ = kBLH;
    pcCoordinates->setCurrentIndex(kBLH);
    ShowTab();
}

void TQVX_CoordinatesForm::SelectCoordSys(int id) {
    const QSignalBlocker p(pcCoordinates);
    system_.Load(id);
    if (system_.ID == 0) {
        cbSystem->setCurrentIndex(-1);
        cbZone->clear();
        return;
    }
    if (system_.Local) {
        kind_ = kLocal;
        pcCoordinates->setCurrentIndex(kLocal);
        SelectData(cbLocalDatum, id);
        ShowTab();
    } else if (system_.ProjectionID == 0) {
        kind_ = kNonEarth;
        pcCoordinates->setCurrentIndex(kNonEarth);
        SelectData(cbNEZone, id);
        ZoneChange(cbNEZone);
        // A geographic system (unit degree) is shown on the BLH tab with its datum chosen.
    } else if (system_.UnitID == 13) {
        SelectDatum(system_.RegionID);
    } else {
        kind_ = kGrid;
        pcCoordinates->setCurrentIndex(kGrid);
        {
            const QSignalBlocker b(cbSystem);
            // The category first, then its zones, so the zone list holds the system being selected.
            SelectData(cbSystem, system_.CatID);
        }
        filling_ = true;
        FillZones();
        filling_ = false;
        SelectData(cbZone, id);
        ZoneChange(cbZone);
    }
}

QList<QWidget*> TQVX_CoordinatesForm::Edits() const {
    return {edX,       edY,       edZ,   edLatDegree, edLatMin,   edLatSec,  edLongDegree,
            edLongMin, edLongSec, edLat, edLon,       edNorthing, edEasting, edHeight};
}

void TQVX_CoordinatesForm::SetEditable(bool editable) {
    for (QLineEdit* e : {edX, edY, edZ, edLat, edLon, edNorthing, edEasting, edHeight}) e->setReadOnly(!editable);
    for (QSpinBox* s : {edLatDegree, edLatMin, edLongDegree, edLongMin}) s->setReadOnly(!editable);
    for (QDoubleSpinBox* s : {edLatSec, edLongSec}) s->setReadOnly(!editable);
    for (QRadioButton* r : {rbN, rbS, rbE, rbW}) r->setEnabled(editable);
}

void TQVX_CoordinatesForm::SetEditColor(const QColor& color) {
    // The button-face colour is the callers' way to say "disabled": the frame greys out with it.
    const bool enabled = color != palette().color(QPalette::Button);
    for (QWidget* w : Edits()) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, color);
        w->setPalette(p);
        w->setEnabled(enabled);
    }
    for (QRadioButton* r : {rbN, rbS, rbE, rbW}) r->setEnabled(enabled);
    for (QLabel* l : findChildren<QLabel*>()) l->setEnabled(enabled);
    if (enabled) SetEditable(true);
}

void TQVX_CoordinatesForm::SetTitle(const QString& text) { stTitle->setText(text); }

void TQVX_CoordinatesForm::SetNonEarth(bool on) {
    nonEarthOnly_ = on;
    for (int i = 0; i < pcCoordinates->count(); ++i)
        // Non-Earth-only mode hides every other tab; otherwise all tabs show, the Local one only when local systems exist.
        pcCoordinates->setTabVisible(i, on ? i == kNonEarth : (i != kNonEarth || true));
    if (on) {
        kind_ = kNonEarth;
        const QSignalBlocker p(pcCoordinates);
        pcCoordinates->setCurrentIndex(kNonEarth);
        if (DataOf(cbNEZone)) system_.Load(DataOf(cbNEZone));
    } else if (cbLocalDatum->count() == 0) {
        pcCoordinates->setTabVisible(kLocal, false);
    }
}

void TQVX_CoordinatesForm::SetDecimalDegrees(bool on) {
    decimalDegrees_ = on;
    edLat->setVisible(on);
    edLon->setVisible(on);
    for (QWidget* w : std::initializer_list<QWidget*>{edLatDegree, edLatMin, edLatSec, edLongDegree, edLongMin, edLongSec})
        w->setVisible(!on);
}

}  // namespace qvx
