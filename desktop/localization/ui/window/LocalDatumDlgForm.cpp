// The local datum window ("Local Datum", also "Datum calculator"): a table of control points with network
// coordinates (WGS 84, as XYZ, BLH or grid) and reference coordinates (the same points in the local system),
// the fit of a seven-parameter local datum to them (shift, rotation, scale, each group optional), the residuals,
// and the storage of the result as a favourite system, a QCS file or reference points.
#include "LocalDatumDlgForm.h"

#include "LocalDatumList.h"
#include "LocalParamsDlgForm.h"
#include "ObjectTreeSelectForm.h"
#include "ProjectionPropsDlgForm.h"
#include "FormHelpers.h"
#include "LocalSystemDialogs.h"
#include "exDBGrid.h"

#include "coordsys/AngleInput.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/XmlScanner.h"
#include "coordsys/DefinitionText.h"
#include "coordsys/TransformListReaders.h"
#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/Folders.h"
#include "core/MessageDialog.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "core/Units.h"
#include "importexport/CoordTemplate.h"
#include "importexport/OlderLocalizationReport.h"
#include "importexport/TextImport.h"
#include "CoordTemplateForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qvx {

namespace {

using formhelpers::Q;
using formhelpers::S;

// One local datum window per program: the text import and the menu command both find the open one.
QPointer<TQVX_LocalDatumDlgForm>& Instance() {
    static QPointer<TQVX_LocalDatumDlgForm> form;
    return form;
}

TXNV_Database* ParamDb() { return Services().ParamDatabase ? Services().ParamDatabase() : nullptr; }
TXNV_Database* ProjectDb() { return Services().ProjectDatabase ? Services().ProjectDatabase() : nullptr; }

std::string Fixed4(double v) {
    char buf[64];
    // Sums and RMS in the length unit to 0.1 mm, with '.' whatever the locale.
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

// ", m" (or the user's unit) after a caption whose column holds a length.
std::string UnitSuffix() {
    const TQVX_Params* p = ProcessParams();
    std::string u;
    UnitShortAbbrev(p ? p->UnitLength : ucMeter, u);
    return u.empty() ? std::string() : ", " + u;
}

std::vector<int> IdsOf(const std::string& list) {
    std::vector<int> out;
    std::stringstream s(list);
    std::string part;
    while (std::getline(s, part, ',')) {
        try {
            if (!part.empty()) out.push_back(std::stoi(part));
        } catch (const std::exception&) {
        }
    }
    return out;
}

// A file name without the characters file names may not hold.
std::string FileNameOf(std::string name) {
    for (char& c : name)
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
    return name;
}

constexpr int kTypeXYZ = dctXYZ, kTypeBLH = dctBLH, kTypeGRID = dctGRID;

}  // namespace

// --- the grid's model -----------------------------------------------------------------

TLocalDatumTableModel::TLocalDatumTableModel(TQVX_LocalDatumSession& session, QObject* parent)
    : QAbstractTableModel(parent), session_(session) {}

int TLocalDatumTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(session_.Table.RecordCount());
}

int TLocalDatumTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kLocColumnCount; }

QString TLocalDatumTableModel::Caption(int column) const {
    auto axes = [](int type, int k) -> std::string {
        static const char* xyz[] = {"X", "Y", "Z"};
        static const char* blh[] = {"Latitude", "Longitude", " Height"};
        static const char* grid[] = {"Northing", "Easting", " Height"};
        return type == kTypeXYZ ? xyz[k] : (type == kTypeBLH ? blh[k] : grid[k]);
    };
    const std::string unit = UnitSuffix();
    switch (column) {
        case lcEnable:
            return "Enable";
        case lcType:
            return "Type ";
        case lcName:
            return " Name";
        case lcEX:
        case lcEY:
        case lcEZ: {
            const int k = column - lcEX;
            // Latitude and longitude are angles; the height and every XYZ or grid axis is a length.
            const bool length = k == 2 || session_.NetworkType() != kTypeBLH;
            return Q(axes(session_.NetworkType(), k) + (length ? unit : ""));
        }
        case lcN:
        case lcE:
        case lcU: {
            const int k = column - lcN;
            const bool length = k == 2 || session_.ReferenceType() != kTypeBLH;
            return Q(axes(session_.ReferenceType(), k) + (length ? unit : ""));
        }
        // A priori sigmas of the reference coordinates (north, east, up); used as weights when RefSigma is on.
        case lcRefSigmaX:
            return Q("Sigma N" + unit);
        case lcRefSigmaY:
            return Q("Sigma E" + unit);
        case lcRefSigmaZ:
            return Q("Sigma U" + unit);
        // Residuals of the fit in the reference frame.
        case lcSX:
            return Q("Northing" + unit);
        case lcSY:
            return Q("Easting" + unit);
        case lcSZ:
            return Q(" Height" + unit);
        default:
            return Q(std::string(LocColumnName(column)) +
                     (column == lcEZO || (column >= lcSigmaX && column <= lcSigmaZ) ? unit : ""));
    }
}

QVariant TLocalDatumTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int r = index.row(), c = index.column();
    if (role == Qt::DisplayRole) {
        if (c == lcType) {
            static const char* names[] = {"Plane and Height", "Plane", "Height"};
            const int t = session_.Table.Int(r, lcType);
            return t >= 0 && t <= 2 ? QString(names[t]) : QString();
        }
        return Q(session_.CellText(r, c));
    }
    if (role == Qt::EditRole) return Q(session_.EditText(r, c));
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    // Disabled points stay in the table but take no part in the fit: greyed.
    if (role == Qt::ForegroundRole && !session_.Table.Bool(r, lcEnable)) return QColor(Qt::darkGray);
    if (role == Qt::BackgroundRole && !session_.Table.Bool(r, lcEnable)) return QColor(0xC0, 0xC0, 0xC0);
    return {};
}

QVariant TLocalDatumTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return Caption(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TLocalDatumTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only the name, both coordinate triples and the reference sigmas are typed; residuals and the rest are computed.
    static constexpr int kEditable[] = {lcName, lcEX, lcEY, lcEZ, lcN, lcE, lcU, lcRefSigmaX, lcRefSigmaY, lcRefSigmaZ};
    if (std::find(std::begin(kEditable), std::end(kEditable), index.column()) != std::end(kEditable)) f |= Qt::ItemIsEditable;
    return f;
}

bool TLocalDatumTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid()) return false;
    const QString text = value.toString();
    if (text == Q(session_.EditText(index.row(), index.column()))) return true;  // nothing changed
    session_.Table.SetRecNo(index.row());
    // The session parses the text in the column's unit and form (angles as the column shows them) and refuses what does not read.
    const bool ok = session_.SetFieldText(LocColumnName(index.column()), S(text));
    Refresh();
    if (!ok && Refused) Refused(index, text);
    return ok;
}

void TLocalDatumTableModel::Refresh() {
    beginResetModel();
    endResetModel();
}

// --- the window -----------------------------------------------------------------------

TQVX_LocalDatumDlgForm* TQVX_LocalDatumDlgForm::OpenWindow(QWidget* owner, const QString& caption) {
    QPointer<TQVX_LocalDatumDlgForm>& form = Instance();
    if (!form) {
        // Ctrl held while opening selects the legacy reference mode: the reference is picked from the older
        // coordinate-system list (or a TRANSFORM_LIST definition) instead of projection parameters.
        const bool legacy = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
        form = new TQVX_LocalDatumDlgForm(owner, legacy);
        form->setAttribute(Qt::WA_DeleteOnClose);
    }
    if (!caption.isEmpty()) form->setWindowTitle(caption);
    form->show();
    form->activateWindow();
    form->raise();
    return form.data();
}

TQVX_LocalDatumDlgForm::TQVX_LocalDatumDlgForm(QWidget* owner, bool legacyReference)
    : TQVX_WinMenu_Form(owner), session_(std::make_unique<TQVX_LocalDatumSession>(legacyReference)) {
    setObjectName("QVX_LocalDatumDlgForm");
    setWindowTitle("Local Datum");
    resize(1200, 700);
    session_->Ask = [this](const std::string& q, bool cancel) { return AskUser(q, cancel); };
    session_->AskAll = [this](const std::string& q) { return AskAll(q); };
    session_->Message = [this](const std::string& m) { ShowError(m); };

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(2);
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName("MainMenu");
    root->setMenuBar(MainMenu);
    ControlBar = new QToolBar(this);
    ControlBar->setObjectName("ControlBar1");
    root->addWidget(ControlBar);
    BuildMenus();
    root->addWidget(TypeLocalization);
    BuildPanels();
    root->addWidget(pParams);

    auto* split = new QSplitter(Qt::Horizontal, this);
    BuildPointTable(split);
    split->addWidget(pTable);
    split->addWidget(BuildFitPanel(split));
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    auto* vertical = new QSplitter(Qt::Vertical, this);
    vertical->addWidget(split);
    pChart = new QWidget(vertical);
    pChart->setObjectName("pChart");
    auto* cl = new QVBoxLayout(pChart);
    cl->setContentsMargins(0, 0, 0, 0);
    ChartView = new QChartView(new QChart(), pChart);
    ChartView->setMinimumHeight(160);
    cl->addWidget(ChartView);
    vertical->addWidget(pChart);
    pChart->hide();
    root->addWidget(vertical, 1);

    CreateReferenceProjection();

    session_->Changed = [this] { RefreshAll(); };
    // The reference starts as latitude/longitude/height; the network type stays BLH.
    cbTypeReference->setCurrentIndex(kTypeBLH);
    FillGeoidList();
    FillReferenceList();
    ApplyColumns();
    RefreshAll();
    FormCreated();
}

void TQVX_LocalDatumDlgForm::BuildPointTable(QSplitter* split) {
    pTable = new QWidget(split);
    pTable->setObjectName("pTable");
    auto* tl = new QVBoxLayout(pTable);
    tl->setContentsMargins(0, 0, 0, 0);
    Grid = new TexDBGrid(pTable);
    Grid->setObjectName("LocalizationGrid");
    Model = new TLocalDatumTableModel(*session_, this);
    Grid->setModel(Model);
    // The cells come from the model (the grid's own painter reads record sets).
    Grid->setItemDelegate(new QStyledItemDelegate(Grid));
    // Two title rows: the group captions (Network, Reference, Residuals) above the field captions.
    Grid->SetSubHeader(true);
    Grid->SetAllowColumnMoved(false);
    Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    auto groupOf = [](int column, int& start, int& count, std::string& caption) {
        if (column >= lcEX && column <= lcEZO)
            start = lcEX, count = lcEZO - lcEX + 1, caption = "Network";
        else if (column >= lcN && column <= lcRefSigmaZ)
            start = lcN, count = lcRefSigmaZ - lcN + 1, caption = "Reference";
        else if (column >= lcSX && column <= lcV)
            start = lcSX, count = lcV - lcSX + 1, caption = "Residuals";
    };
    Grid->OnGetHeaderRect = [groupOf](int column, int& start, int& count) {
        std::string caption;
        groupOf(column, start, count, caption);
    };
    Grid->OnGetHeaderText = [groupOf](int column, std::string& text) {
        int start = 0, count = 0;
        groupOf(column, start, count, text);
    };
    // A click on a title sorts the points by that column.
    Grid->OnTitleClick = [this](TCustomVantorDBGrid*, int column) {
        session_->Table.SortBy(column);
        Model->Refresh();
    };
    Model->Refused = [this](const QModelIndex& index, const QString& text) {
        // The refused text stays in a reopened editor.
        // Deferred: the editor that delivered the text is still closing when setData returns.
        QTimer::singleShot(0, this, [this, index, text] {
            Grid->setCurrentIndex(Model->index(index.row(), index.column()));
            Grid->edit(Model->index(index.row(), index.column()));
            if (auto* e = Grid->findChild<QLineEdit*>()) e->setText(text);
        });
    };
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (current.isValid()) session_->Table.SetRecNo(current.row());
    });
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        TControlPointTable& t = session_->Table;
        // Double clicks toggle Enable and choose the point's type (plane and height, plane, height) from a menu.
        if (index.column() == lcEnable) {
            t.Set(index.row(), lcEnable, !t.Bool(index.row(), lcEnable));
            session_->Modified = true;
            RefreshAll();
        } else if (index.column() == lcType) {
            QMenu menu(this);
            const char* names[] = {"Plane and Height", "Plane", "Height"};
            const char* objects[] = {"miPlaneAndHeight", "miPlane", "miHeight"};
            for (int type = 0; type < 3; ++type)
                if (type != t.Int(index.row(), lcType)) {
                    QAction* a = menu.addAction(names[type], this, [this, type, index] {
                        session_->Table.Set(index.row(), lcType, type);
                        session_->Modified = true;
                        RefreshAll();
                    });
                    a->setObjectName(objects[type]);
                }
            menu.exec(QCursor::pos());
        }
    });
    tl->addWidget(Grid);
}

QWidget* TQVX_LocalDatumDlgForm::BuildFitPanel(QSplitter* split) {
    auto* side = new QWidget(split);
    side->setObjectName("pNewLocalizationProps");
    auto* sv = new QVBoxLayout(side);
    Params = new TQVX_LocalParamsDlgForm(side);
    Params->setWindowFlags(Qt::Widget);
    // The panel shows the fitted datum; it is never edited here.
    Params->SetReadOnly(true);
    // Only the datum's page: the plane and vertical groups belong to the localization window.
    Params->SetPlaneVisible(false);
    Params->SetVerticalVisible(false);
    sv->addWidget(Params);
    auto* results = new QWidget(side);
    auto* rl = new QHBoxLayout(results);
    auto box = [&](const char* name, const char* caption) {
        rl->addWidget(new QLabel(caption, results));
        auto* e = new QLineEdit(results);
        e->setObjectName(name);
        e->setReadOnly(true);
        e->setMaximumWidth(110);
        rl->addWidget(e);
        return e;
    };
    // [VV], the sum of squared residuals (m²), and the RMS of the fit (m).
    edSummPV = box("edSummPV", "[ V2 ]");
    edRMS = box("edRMS", "RMS");
    sv->addWidget(results);
    auto* sums = new QWidget(side);
    auto* ul = new QHBoxLayout(sums);
    auto total = [&](const char* name, const char* caption) {
        ul->addWidget(new QLabel(caption, sums));
        auto* l = new QLabel("= 0", sums);
        l->setObjectName(name);
        ul->addWidget(l);
        return l;
    };
    lEnableValue = total("lEnableValue", "Enable");
    // Sums of the residuals per axis and of their lengths: near 0 for a balanced fit.
    lSumPVXValue = total("lSumPVXValue", "[VX]");
    lSumPVYValue = total("lSumPVYValue", "[VY]");
    lSumPVZValue = total("lSumPVZValue", "[VZ]");
    lSumPVRValue = total("lSumPVRValue", "[V]");
    sv->addWidget(sums);
    sv->addStretch();
    return side;
}

void TQVX_LocalDatumDlgForm::CreateReferenceProjection() {
    ReferenceProjection = nullptr;
    // The reference projection window needs the parameter database's projection and ellipsoid tables.
    if (TXNV_Database* db = ParamDb()) {
        ReferenceProjection = new TQVX_ProjectionPropsDlgForm(db, this);
        ReferenceProjection->setObjectName("ReferenceProjection");
        ReferenceProjection->SetKind(session_->ReferenceType());
        ReferenceProjection->OnApply = [this](QObject*) {
            const TQVX_YQVCoordSys* built = ReferenceProjection->BuiltSystem();
            if (!built) return;
            // The typed parameters become the reference's; the fit keeps its datum apart.
            ProjectionParams pp;
            XmlScanner s;
            if (s.Load(built->Definition)) {
                try {
                    ReadProjectionParamTexts(pp, s);
                } catch (const std::exception&) {
                }
            }
            UserProjectionInput& in = session_->ReferenceProjection.Input;
            in.ProjTypeID = ReferenceProjection->ProjectionTypeID();
            in.EllipsoidID = ReferenceProjection->EllipsoidID();
            auto num = [](const std::string& t) {
                double v = 0;
                return TryStrToFloatAnySep(t, v) ? v : 0.0;
            };
            constexpr double kDeg = 0.017453292519943295;
            // Slots of the projection texts: 10 origin latitude, 11 central meridian, 12 scale factor, 13 and 14 false
            // northing and easting (m), 15 and 16 standard parallels, 17 azimuth; angles in degrees, kept in radians.
            in.Lat0 = num(pp.Slots[10]) * kDeg, in.L0 = num(pp.Slots[11]) * kDeg;
            in.ScaleFactor = pp.Slots[12].empty() ? 1 : num(pp.Slots[12]);
            in.FalseNorthing = num(pp.Slots[13]), in.FalseEasting = num(pp.Slots[14]);
            in.StandPar1 = num(pp.Slots[15]) * kDeg, in.StandPar2 = num(pp.Slots[16]) * kDeg;
            in.Azimuth = num(pp.Slots[17]) * kDeg;
            session_->ReferenceProjection.Defined = true;
            // "Fix" is the stored LonFix switch of the reference: the central meridian stays as typed.
            session_->ReferenceProjection.LonFix = ReferenceProjection->FixChecked();
            session_->ReferenceIsNone = false;
            session_->ReferenceName = built->Name;
            session_->BuildReferenceSystem();
            session_->Modified = true;
            RefreshAll();
        };
    }
}

TQVX_LocalDatumDlgForm::~TQVX_LocalDatumDlgForm() {
    session_->Changed = nullptr;
    // The grid and model go before the session they read from, whatever Qt's child order would do.
    delete Grid;
    delete Model;
}

void TQVX_LocalDatumDlgForm::BuildMenus() {
    auto add = [this](QMenu* menu, const char* name, const QString& caption, auto handler) {
        auto* a = menu->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    QMenu* file = MainMenu->addMenu("File");
    tbOpen = add(file, "mmiOpen", "Open", [this] { tbOpenClick(); });
    tbSave = add(file, "mmiSave", "Save", [this] { tbSaveClick(); });
    mmiSaveAs = add(file, "mmiSaveAs", "Save As...", [this] { mmiSaveAsClick(); });
    file->addSeparator();
    mmiImportLoc = add(file, "mmiImportLoc", "Import", [this] { mmiQCSClick(); });
    mmiExportLoc = add(file, "mmiExportLoc", "Export", [this] { mmiEQCSClick(); });
    mmiCreateReferencePoints =
        add(file, "mmiCreateReferencePoints", "Create reference points", [this] { mmiCreateReferencePointsClick(); });
    mmiLocalDatumList = add(file, "mmiLocalDatumList", "Local Datum", [this] { mmiLocalDatumListClick(); });
    mmiReport = add(file, "mmiReport", "Report", [] {});
    file->addSeparator();
    mmiExit = add(file, "mmiExit", "Exit", [this] { close(); });

    QMenu* points = MainMenu->addMenu("Points");
    points->setObjectName("mmiPoints");
    tbNew = add(points, "mmiAdd", "Add", [this] { tbNewClick(); });
    tbDelete = add(points, "mmiDelete", "Delete", [this] { miDeleteClick(); });
    tbClear = add(points, "mmiClear", "Clear", [this] { miClearClick(); });
    QMenu* imp = points->addMenu("Import");
    mmiTXT = add(imp, "mmiTXT", "TXT", [this] { ImportTxt(); });
    mmiPondera = add(imp, "mmiPondera", "Pondera", [this] { ImportPondera(); });
    mmiSites = add(imp, "mmiSites", "Sites", [this] { ImportSites(false); });
    mmiReferencePoint = add(imp, "mmiReferencePoint", "Reference Point", [this] { ImportSites(true); });
    QMenu* exp = points->addMenu("Export");
    mmiETXT = add(exp, "mmiETXT", "TXT", [this] { ExportPoints(false); });
    mmiEPondera = add(exp, "mmiEPondera", "Pondera", [this] { ExportPoints(true); });
    QMenu* swap = points->addMenu("Change XY");
    // "Change XY" swaps the first two coordinates of every point, for files that give them the other way round.
    mmiEarth = add(swap, "mmiEarth", Q(GetStr(345).empty() ? "Network" : GetStr(345)), [this] {
        session_->SwapNetwork();
        RefreshAll();
    });
    mmiLocal = add(swap, "mmiLocal", "Reference", [this] {
        session_->SwapReference();
        RefreshAll();
    });
    // "Sites" only while a project is open.
    connect(points, &QMenu::aboutToShow, this, [this] { mmiSites->setEnabled(ProjectDb() != nullptr); });

    QMenu* view = MainMenu->addMenu("View");
    tbTable = add(view, "mmiTable", "Table", [this] { pTable->setVisible(tbTable->isChecked()); });
    tbParams = add(view, "mmiParameters", "Parameters", [this] { Params->parentWidget()->setVisible(tbParams->isChecked()); });
    for (QAction* a : {tbTable, tbParams}) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    tbChart = add(view, "mmiChart", "Chart", [this] {
        pChart->setVisible(tbChart->isChecked());
        // Showing the chart runs the fit.
        if (tbChart->isChecked()) tbProcessClick();
    });
    tbChart->setCheckable(true);
    tbMap = add(view, "mmiMap", "Map", [] {});
    tbMap->setCheckable(true);
    tbMap->setEnabled(false);
    view->addSeparator();
    mmiAlignment = add(view, "mmiAlignment", "Alignment", [this] {
        const int c = Grid->currentIndex().column();
        if (c >= 0) Grid->resizeColumnToContents(c);
    });
    mmiAlignmentall = add(view, "mmiAlignmentall", "Alignment all", [this] { Grid->resizeColumnsToContents(); });
    mmiDefoultTableProps = add(view, "mmiDefoultTableProps", "Default table view properties", [this] { ApplyColumns(); });

    ControlBar->addAction(tbOpen);
    ControlBar->addAction(tbSave);
    ControlBar->addSeparator();
    ControlBar->addAction(tbNew);
    ControlBar->addAction(tbDelete);
    ControlBar->addAction(tbClear);
    tbImport = ControlBar->addAction("Import", this, [this] { ImportTxt(); });
    tbImport->setObjectName("tbImport");
    tbExport = ControlBar->addAction("Export", this, [this] { ExportPoints(false); });
    tbExport->setObjectName("tbExport");
    ControlBar->addSeparator();
    tbProcess = ControlBar->addAction("Process", this, [this] { tbProcessClick(); });
    tbProcess->setObjectName("tbProcess");
    ControlBar->addSeparator();
    ControlBar->addAction(tbTable);
    ControlBar->addAction(tbParams);
    TypeLocalization = new QToolBar("TypeLocalization", this);
    TypeLocalization->setObjectName("TypeLocalization");
    tbVisibleOrtometric = TypeLocalization->addAction("Visible Ortometric");
    tbVisibleOrtometric->setObjectName("tbVisibleOrtometric");
    tbVisibleSigma = TypeLocalization->addAction("Visible Sigma");
    tbVisibleSigma->setObjectName("tbVisibleSigma");
    for (QAction* a : {tbVisibleOrtometric, tbVisibleSigma}) {
        a->setCheckable(true);
        connect(a, &QAction::toggled, this, [this] {
            if (tbVisibleOrtometric->isChecked()) {
                try {
                    session_->UpdateOrthometricColumn();
                } catch (const std::exception& e) {
                    ShowError(e.what());
                }
            }
            ApplyColumns();
            RefreshAll();
        });
    }
    TypeLocalization->hide();
    ControlBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ControlBar, &QWidget::customContextMenuRequested, this, [this](const QPoint&) {
        const Qt::KeyboardModifiers all = Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier;
        // Shift+Alt+Ctrl with a right click shows the service tool bar (orthometric heights, sigmas).
        if ((QGuiApplication::keyboardModifiers() & all) == all) TypeLocalization->setVisible(!TypeLocalization->isVisible());
    });
    tbRefSigma = new QAction("RefSigma", this);
    tbRefSigma->setObjectName("tbRefSigma");
    tbRefSigma->setCheckable(true);
    connect(tbRefSigma, &QAction::toggled, this, [this](bool on) {
        session_->RefSigma = on;
        ApplyColumns();
    });
    view->addAction(tbRefSigma);
}

void TQVX_LocalDatumDlgForm::BuildPanels() {
    pParams = new QWidget(this);
    pParams->setObjectName("pLocalizationProps");
    auto* l = new QHBoxLayout(pParams);
    l->setContentsMargins(4, 2, 4, 2);
    l->addWidget(new QLabel("Reference", pParams));
    cbTypeReference = new QComboBox(pParams);
    cbTypeReference->setObjectName("cbTypeReference");
    cbTypeReference->addItems({"XYZ", "BLH", "GRID"});
    l->addWidget(cbTypeReference);
    lReference = new QLabel("Coordinate system", pParams);
    l->addWidget(lReference);
    cbSelectReference = new QComboBox(pParams);
    cbSelectReference->setObjectName("cbSelectReference");
    cbSelectReference->setMinimumWidth(200);
    l->addWidget(cbSelectReference);
    cbCSList = new QComboBox(pParams);
    cbCSList->setObjectName("cbCSList");
    cbCSList->setMinimumWidth(200);
    cbCSList->addItem("Select...");
    l->addWidget(cbCSList);
    auto* btRef = new QPushButton("Reference projection parameters", pParams);
    btRef->setObjectName("btSelectReference");
    l->addWidget(btRef);
    l->addWidget(new QLabel("Geoid", pParams));
    cbGeoid = new QComboBox(pParams);
    cbGeoid->setObjectName("cbGeoid");
    l->addWidget(cbGeoid);
    cbShift = new QCheckBox("Shift", pParams);
    cbRotate = new QCheckBox("Rotate", pParams);
    cbScale = new QCheckBox("Scale", pParams);
    cbShift->setObjectName("cbShift");
    cbRotate->setObjectName("cbRotate");
    cbScale->setObjectName("cbScale");
    for (QCheckBox* c : {cbShift, cbRotate, cbScale}) {
        c->setChecked(true);
        l->addWidget(c);
        connect(c, &QCheckBox::toggled, this, [this] {
            // The fitted groups of the seven parameters: three shifts (m), three rotations, the scale; unchecked ones stay 0
            // (scale 1).
            session_->FitGroups = (cbShift->isChecked() ? dfgShift : 0) | (cbRotate->isChecked() ? dfgRotate : 0) |
                                  (cbScale->isChecked() ? dfgScale : 0);
        });
    }
    l->addStretch();
    l->addWidget(new QLabel("Points count", pParams));
    lPointsCount = new QLabel("= 0", pParams);
    lPointsCount->setObjectName("lPointsCount");
    l->addWidget(lPointsCount);

    connect(cbTypeReference, &QComboBox::activated, this, [this](int index) {
        // A refused change (the user kept the rows) puts the box back on the type the rows are in.
        if (!ChangeReferenceType(index)) cbTypeReference->setCurrentIndex(session_->ReferenceType());
    });
    connect(cbSelectReference, &QComboBox::activated, this, [this](int index) { ReferenceChosen(index); });
    connect(cbGeoid, &QComboBox::activated, this, [this](int index) { GeoidChosen(index); });
    connect(btRef, &QPushButton::clicked, this, [this] {
        if (!ReferenceProjection) return;
        GeoidChosen(cbGeoid->currentIndex());
        ReferenceProjection->SetKind(session_->ReferenceType());
        ReferenceProjection->SetGeoidFile(session_->Geoid);
        ReferenceProjection->SetOfferFix(true);
        // The window shows the reference's parameters as they stand (the fitted datum included).
        const UserProjectionInput& in = session_->ReferenceProjection.Input;
        // Degrees per radian: the window edits degrees, the session keeps radians.
        constexpr double kDeg = 57.29577951308232;
        RProjectionParams p;
        p.Name = session_->ReferenceName;
        // Projection type 20 when none was set, the default of a new reference.
        p.ProjTypeID = in.ProjTypeID > 0 ? in.ProjTypeID : 20;
        p.EllipsoidID = in.EllipsoidID;
        p.RotX = Number15(in.Rotation[0] * kDeg), p.RotY = Number15(in.Rotation[1] * kDeg),
        p.RotZ = Number15(in.Rotation[2] * kDeg);
        p.ShiftX = Number15(in.Shift[0]), p.ShiftY = Number15(in.Shift[1]), p.ShiftZ = Number15(in.Shift[2]);
        p.ScaleDifference = Number15(in.ScaleDifference);
        p.Lat0 = Number15(in.Lat0 * kDeg), p.L0 = Number15(in.L0 * kDeg), p.ScaleFactor = Number15(in.ScaleFactor);
        p.FalseNorthing = Number15(in.FalseNorthing), p.FalseEasting = Number15(in.FalseEasting);
        p.StandPar1 = Number15(in.StandPar1 * kDeg), p.StandPar2 = Number15(in.StandPar2 * kDeg);
        p.Azimuth = Number15(in.Azimuth * kDeg);
        if (ReferenceProjection->cbProjection->count() == 0) ReferenceProjection->FillProjectionTypes();
        if (ReferenceProjection->cbEllipsoid->count() == 0) ReferenceProjection->FillEllipsoids();
        ReferenceProjection->LoadParams(p);
        ReferenceProjection->show();
    });
    connect(cbCSList, &QComboBox::activated, this, [this](int index) {
        if (index != cbCSList->count() - 1) return;
        // "Select...": a system given by its definition.
        bool ok = false;
        const QString def =
            QInputDialog::getMultiLineText(this, "Select a coordinate system", "Definition (TRANSFORM_LIST)", {}, &ok);
        if (!ok || def.isEmpty()) return;
        auto cs = std::make_unique<TQVX_YQVCoordSys>();
        try {
            cs->LoadFromXml("", "", S(def));
            const QString name = Q(cs->Name);
            session_->SetLegacySystem(std::move(cs));
            cbCSList->insertItem(0, name);
            // The list keeps the eight latest systems and "Select..." last.
            while (cbCSList->count() > 9) cbCSList->removeItem(cbCSList->count() - 2);
            cbCSList->setCurrentIndex(0);
        } catch (const std::exception& e) {
            ShowError(e.what());
        }
    });
}

int TQVX_LocalDatumDlgForm::AskUser(const std::string& question, bool withCancel) {
    const MsgDlgButtons buttons = withCancel ? MsgDlgButtons{MsgDlgBtn::Yes, MsgDlgBtn::No, MsgDlgBtn::Cancel}
                                             : MsgDlgButtons{MsgDlgBtn::Yes, MsgDlgBtn::No};
    const int r = MessageBoxFmt("%s", {question}, MsgDlgType::Confirmation, buttons, 0, MsgDlgBtn::Yes);
    return r == mrYes ? laYes : (r == mrNo ? laNo : laCancel);
}

int TQVX_LocalDatumDlgForm::AskAll(const std::string& question) {
    const int r = MessageBoxFmt("%s", {question}, MsgDlgType::Confirmation,
                                {MsgDlgBtn::Yes, MsgDlgBtn::No, MsgDlgBtn::NoToAll, MsgDlgBtn::YesToAll}, 0, MsgDlgBtn::Yes);
    switch (r) {
        case mrYes:
            return laYes;
        case mrNoToAll:
            return laNoToAll;
        case mrYesToAll:
            return laYesToAll;
        default:
            return laNo;
    }
}

void TQVX_LocalDatumDlgForm::ShowError(const std::string& text) {
    MessageBoxFmt("%s", {text}, MsgDlgType::Error, {MsgDlgBtn::OK});
}

std::string TQVX_LocalDatumDlgForm::PickFile(const std::string& caption, const std::string& filter, bool save,
                                             const std::string& suggested) {
    if (ChooseFile) return ChooseFile(caption, filter, save, suggested);
    const QString f = save ? QFileDialog::getSaveFileName(this, Q(caption), Q(suggested), Q(filter))
                           : QFileDialog::getOpenFileName(this, Q(caption), {}, Q(filter));
    return S(f);
}

void TQVX_LocalDatumDlgForm::ApplyColumns() {
    // The default columns; sigmas, orthometric heights and reference sigmas only when their switch is on.
    static constexpr int kShown[] = {lcEnable, lcName, lcEX, lcEY, lcEZ, lcN, lcE, lcU, lcSX, lcSY, lcSZ, lcV};
    for (int c = 0; c < kLocColumnCount; ++c) {
        bool shown = std::find(std::begin(kShown), std::end(kShown), c) != std::end(kShown);
        if (session_->RefSigma && (c == lcRefSigmaX || c == lcRefSigmaY || c == lcRefSigmaZ)) shown = true;
        if (tbVisibleOrtometric && tbVisibleOrtometric->isChecked() && c == lcEZO) shown = true;
        if (tbVisibleSigma && tbVisibleSigma->isChecked() && (c == lcSigmaX || c == lcSigmaY || c == lcSigmaZ)) shown = true;
        Grid->setColumnHidden(c, !shown);
        if (!shown) continue;
        int w = 60;
        if (c == lcEnable || c == lcType) w = 48;
        if (c == lcName || c == lcEX || c == lcEY || c == lcEZ || c == lcN || c == lcE || c == lcU) w = 120;
        Grid->setColumnWidth(c, w);
    }
    Grid->TitleRow()->viewport()->update();
}

void TQVX_LocalDatumDlgForm::RefreshAll() {
    Model->Refresh();
    const TControlPointTable& t = session_->Table;
    if (t.RecNo() >= 0) {
        const int c = std::max(Grid->currentIndex().column(), static_cast<int>(lcName));
        Grid->selectionModel()->setCurrentIndex(Model->index(t.RecNo(), c), QItemSelectionModel::NoUpdate);
    }
    lPointsCount->setText(Q("= " + std::to_string(t.RecordCount())));
    const bool grid = session_->ReferenceType() == kTypeGRID;
    const bool legacy = session_->LegacyReference();
    lReference->setVisible(grid || legacy);
    cbSelectReference->setVisible(grid && !legacy);
    cbCSList->setVisible(legacy);
    cbTypeReference->setCurrentIndex(session_->ReferenceType());
    // The caption is the window's own title, then " - " and the name the datum was saved under.
    const std::string base = windowTitle().section(" - ", 0, 0).toStdString();
    setWindowTitle(Q(session_->GivenName().empty() ? base : base + " - " + session_->GivenName()));
    Grid->TitleRow()->viewport()->update();
}

void TQVX_LocalDatumDlgForm::ShowResults() {
    lEnableValue->setText(Q("= " + std::to_string(session_->EnabledCount)));
    lSumPVXValue->setText(Q("= " + Fixed4(session_->SumPVX)));
    lSumPVYValue->setText(Q("= " + Fixed4(session_->SumPVY)));
    lSumPVZValue->setText(Q("= " + Fixed4(session_->SumPVZ)));
    lSumPVRValue->setText(Q("= " + Fixed4(session_->SumPVR)));
    edSummPV->setText(Q(Fixed4(session_->V2)));
    edRMS->setText(Q(Fixed4(session_->RMS)));
    if (const TQVX_Datum* d = session_->Datum()) {
        DatumParams p;
        p.DX = d->Shift[0], p.DY = d->Shift[1], p.DZ = d->Shift[2];
        // Rotations in radians and the scale as a factor, the forms the panel converts for display.
        p.RX = d->RotationRad[0], p.RY = d->RotationRad[1], p.RZ = d->RotationRad[2];
        p.Scale = static_cast<double>(d->Scale);
        Params->ShowDatum(p);
    }
}

// --- commands -------------------------------------------------------------------------

void TQVX_LocalDatumDlgForm::tbNewClick() {
    session_->tbNewClick();
    RefreshAll();
}

void TQVX_LocalDatumDlgForm::miDeleteClick() {
    if (session_->Table.RecNo() < 0) return;
    if (AskUser("Delete ?", false) != laYes) return;
    session_->DeleteRow();
    RefreshAll();
}

void TQVX_LocalDatumDlgForm::miClearClick() {
    if (!session_->Table.IsEmpty() && AskUser("Delete all ?", false) != laYes) return;
    session_->ClearAll();
    RefreshAll();
}

void TQVX_LocalDatumDlgForm::tbProcessClick() {
    // An open cell editor would write its text after the fit and leave the results stale.
    if (auto* e = Grid->findChild<QLineEdit*>()) e->hide();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        session_->Process();
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        ShowError(e.what());
        RefreshAll();
        return;
    }
    QApplication::restoreOverrideCursor();
    ShowResults();
    if (pChart->isVisible()) ShowChart();
    RefreshAll();
}

void TQVX_LocalDatumDlgForm::ShowChart() {
    QChart* chart = ChartView->chart();
    chart->removeAllSeries();
    // A removed axis is the caller's to free.
    for (QAbstractAxis* a : chart->axes()) {
        chart->removeAxis(a);
        delete a;
    }
    // Per enabled point, its distance from the centroid in the network minus the same in the reference (m): a
    // scale error shows as a trend, a blunder as one outlier.
    const auto values = session_->DistanceDifferences();
    auto* series = new QLineSeries(chart);
    series->setPointsVisible(true);
    double low = 0, high = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        series->append(static_cast<double>(i + 1), values[i].second);
        low = std::min(low, values[i].second), high = std::max(high, values[i].second);
    }
    chart->addSeries(series);
    auto* x = new QValueAxis(chart);
    x->setRange(0, static_cast<double>(values.size() + 1));
    x->setLabelFormat("%d");
    x->setTickCount(static_cast<int>(values.size()) + 2);
    x->setTitleText("Point");
    auto* y = new QValueAxis(chart);
    // Ten per cent headroom, and at least 0.1 mm so a flat line still gets an axis.
    const double pad = std::max(1e-4, (high - low) * 0.1);
    y->setRange(low - pad, high + pad);
    y->setTitleText("Dist network - Dist reference, m");
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    chart->legend()->hide();
}

void TQVX_LocalDatumDlgForm::tbSaveClick() {
    if (session_->GivenName().empty()) {
        mmiSaveAsClick();
        return;
    }
    try {
        session_->SaveToFavorites(session_->GroupId);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

bool TQVX_LocalDatumDlgForm::mmiSaveAsClick() {
    const auto name = AskTemplateName(this, session_->GetLocalSystemName());
    if (!name) return false;
    session_->SetLocalSystemName(*name);
    try {
        session_->SaveToFavorites(session_->GroupId);
    } catch (const std::exception& e) {
        ShowError(e.what());
        return false;
    }
    return true;
}

void TQVX_LocalDatumDlgForm::tbOpenClick() {
    TXNV_Database* db = ParamDb();
    if (!db) return;
    std::optional<TFavoriteChoice> choice;
    try {
        choice = ChooseFavoriteSystem(this, *db, "SELECT * FROM FavoritesCoordSys ORDER BY Name",
                                      // Only favourites that carry a local datum (a UserDatum element) are offered.
                                      [](const std::string& def) { return def.find("<UserDatum") != std::string::npos; });
    } catch (const std::exception& e) {
        ShowError(e.what());
        return;
    }
    if (!choice) return;
    const std::string& text = choice->Definition;
    // A damaged stored text opens nothing and keeps the table.
    TLocDocument probe;
    std::string error;
    if (!ParseUserDatumDocument(text, probe, error) || !probe.Found) {
        ShowError("The stored local datum cannot be read: " + error);
        return;
    }
    session_->Table.Clear();
    session_->GroupId = choice->GroupId;
    session_->SetLocalSystemName(choice->Name);
    if (!session_->ReadUserDatumXml(text, error)) ShowError(error);
    ApplyDocumentGeoid();
    FillReferenceList();
    session_->Modified = false;
    ShowResults();
    RefreshAll();
}

void TQVX_LocalDatumDlgForm::mmiQCSClick() {
    const std::string file = PickFile("Import", "QCS files (*.qcs)", false, {});
    if (file.empty()) return;
    std::vector<std::pair<std::string, std::string>> found;
    try {
        found = TQVX_LocalDatumSession::LocalDatumsOfQcs(ReadWholeFile(file));
    } catch (const std::exception& e) {
        ShowError(e.what());
        return;
    }
    if (found.empty()) {
        ShowError("No localizations");
        return;
    }
    const auto* chosen = ChooseNamedText(this, found, "Local datum");
    if (!chosen) return;
    const auto& pick = *chosen;
    session_->SetLocalSystemName(pick.first);
    std::string error;
    if (!session_->ReadUserDatumXml(pick.second, error)) ShowError(error);
    ApplyDocumentGeoid();
    FillReferenceList();
    ShowResults();
    RefreshAll();
}

void TQVX_LocalDatumDlgForm::mmiEQCSClick() {
    session_->BuildLocalCoordSys();
    if (!session_->LocalSystem()) {
        ShowError("No tranformation localization");
        return;
    }
    std::string file = PickFile("Export", "QCS files (*.qcs)", true, FileNameOf(session_->GetLocalSystemName()) + ".qcs");
    if (file.empty()) return;
    if (file.size() < 4 || file.substr(file.size() - 4) != ".qcs") file += ".qcs";
    try {
        session_->ExportQcs(file);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

void TQVX_LocalDatumDlgForm::mmiCreateReferencePointsClick() {
    if (!session_->LocalSystem()) {
        ShowError("No tranformation localization");
        return;
    }
    TQVX_ObjectTreeSelectForm select(ParamDb(), ProjectDb(), ProjectDb() != nullptr, this);
    select.setWindowTitle("Select group reference points");
    select.FillReferenceGroups();
    if (select.exec() != QDialog::Accepted) return;
    TXNV_Database* db = select.GetSelectedGroupDatabase();
    if (!db) return;
    try {
        session_->CreateReferencePoints(*db, select.GetSelectedText());
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

void TQVX_LocalDatumDlgForm::mmiLocalDatumListClick() { ShowLocalDatumList(); }

void TQVX_LocalDatumDlgForm::ImportTxt() {
    const std::string file =
        PickFile("Open File Network coordinates - " + S(cbTypeReference->currentText()), "Text Format (*.txt *.*)", false, {});
    if (file.empty()) return;
    std::shared_ptr<TQVX_YQVCoordSys> network;
    auto tmpl = ChooseCoordTemplate(6, network, file, session_->ReferenceSystem(), this);
    if (!tmpl) return;
    try {
        TTemplateLineReader reader(file, true);
        std::string line;
        while (reader.Next(line)) {
            const auto cells = SplitLineByChars(line, *tmpl);
            bool any = false;
            std::vector<std::pair<int, std::string>> entries;
            for (const auto& f : tmpl->Fields) {
                const size_t at = static_cast<size_t>(f.SourceNo - 1);
                if (f.SourceNo < 1 || at >= cells.size()) continue;
                // Template field kinds 1..7: name, the three network and the three reference coordinates.
                static const int kColumn[] = {-1, lcName, lcEX, lcEY, lcEZ, lcN, lcE, lcU};
                if (f.DestID < 1 || f.DestID > 7) continue;
                std::string cell = cells[at];
                // The session reads numbers with '.'; the name is taken as it is.
                if (f.DestID != 1 && tmpl->DecimalSeparator != '.')
                    std::replace(cell.begin(), cell.end(), tmpl->DecimalSeparator, '.');
                entries.emplace_back(kColumn[f.DestID], f.DestID == 1 ? ImportPointName(cell, *tmpl, reader.LineNumber()) : cell);
                any = true;
            }
            if (!any) continue;
            session_->tbNewClick();
            for (const auto& [column, text] : entries) session_->SetFieldText(LocColumnName(column), text);
        }
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    RefreshAll();
}

void TQVX_LocalDatumDlgForm::ImportPondera() {
    const std::string file = PickFile("Open File Network coordinates", "Pondera Format (*.txt)", false, {});
    if (file.empty()) return;
    TFilePonderaLocalization reader;
    try {
        reader.LoadFromText(file);
    } catch (const std::exception& e) {
        ShowError(e.what());
        return;
    }
    for (const auto& p : reader.Points) {
        session_->tbNewClick();
        session_->SetFieldText("Name", p.Name);
        // Pondera files give latitude and longitude in degrees and heights in metres, written with 15 digits.
        session_->SetFieldText("EX", Number15(p.Latitude));
        session_->SetFieldText("EY", Number15(p.Longitude));
        session_->SetFieldText("EZ", Number15(p.Height));
        if (p.HasLocal) {
            session_->SetFieldText("N", Number15(p.Northing));
            session_->SetFieldText("E", Number15(p.Easting));
            session_->SetFieldText("U", Number15(p.Up));
        }
    }
    RefreshAll();
}

void TQVX_LocalDatumDlgForm::ImportSites(bool referencePoints) {
    TQVX_ObjectTreeSelectForm select(ParamDb(), ProjectDb(), ProjectDb() != nullptr, this);
    select.setWindowTitle(referencePoints ? "Select Reference points" : "Select Sites");
    if (referencePoints)
        select.FillReferencePoints();
    else
        select.FillSites();
    if (select.exec() != QDialog::Accepted) return;
    try {
        if (referencePoints) {
            // Reference points may come from the program's library and from the open project at once.
            if (TXNV_Database* p = ParamDb()) session_->AddReferencePoints(*p, IdsOf(select.GetCheckedProgramPointIDs()));
            if (TXNV_Database* p = ProjectDb()) session_->AddReferencePoints(*p, IdsOf(select.GetCheckedProjectPointIDs()));
        } else if (TXNV_Database* p = ProjectDb()) {
            session_->AddSites(*p, IdsOf(select.GetCheckedSiteIDs()));
        }
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    RefreshAll();
}

bool TQVX_LocalDatumDlgForm::ExportPoints(bool pondera) {
    const std::string filter = pondera ? "Pondera localization files (*.txt)" : "Coordinate files (*.csv *.txt)";
    const std::string file = PickFile("Export", filter, true, FileNameOf(session_->GetLocalSystemName()) + ".txt");
    if (file.empty()) return false;
    try {
        std::vector<std::string> lines;
        if (pondera) {
            lines = session_->PonderaLines();
        } else {
            std::shared_ptr<TQVX_YQVCoordSys> wgs = std::make_shared<TQVX_YQVCoordSys>();
            auto tmpl = ChooseCoordTemplate(2, wgs, {}, nullptr, this);
            if (!tmpl) return true;
            std::vector<TQVX_FiducialFieldRec> fields = tmpl->Fields;
            // Columns are written in the template's column order, whatever order its fields were defined in.
            std::sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.SourceNo < b.SourceNo; });
            std::vector<int> codes;
            for (const auto& f : fields) codes.push_back(f.DestID);
            lines = session_->TemplateLines(codes, tmpl->Separator.empty() ? std::string(",") : tmpl->Separator.substr(0, 1),
                                            tmpl->LatitudeForm, tmpl->LongitudeForm);
            // The lines are built with '.'; the template's separator replaces it afterwards.
            if (tmpl->DecimalSeparator != '.')
                for (auto& l : lines)
                    for (char& c : l)
                        if (c == '.') c = tmpl->DecimalSeparator;
        }
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        for (const auto& l : lines) out << l << "\r\n";
        if (!out.flush()) throw ExceptionWide("Can't write file " + file);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    return true;
}

bool TQVX_LocalDatumDlgForm::ChangeReferenceType(int type) {
    if (type == session_->ReferenceType()) return true;
    if (!session_->Table.IsEmpty()) {
        const int answer = AskUser("Do you want to save the data?", true);
        // Cancel keeps the rows and the type: the values stay in the units they were typed in.
        if (answer == laCancel) return false;
        if (answer == laYes && !ExportPoints(false)) return false;
        session_->ClearAll();
    }
    session_->SetReferenceType(type);
    if (ReferenceProjection) ReferenceProjection->SetKind(type);
    RefreshAll();
    return true;
}

void TQVX_LocalDatumDlgForm::FillReferenceList() {
    const int previous = cbSelectReference->currentData().toInt();
    cbSelectReference->clear();
    cbSelectReference->addItem("None", -2);
    if (!session_->ReferenceIsNone && !session_->ReferenceName.empty())
        cbSelectReference->addItem(Q(session_->ReferenceName), -1);
    if (TXNV_Database* db = ParamDb()) {
        try {
            const bool russian = RussianInterface();
            auto rs = db->OpenRecordset(
                // The projection types a reference grid can use, on datum row 5004 only:
                // the fitted datum takes that datum's place.
                "SELECT * FROM [CoordSys] WHERE ProjectionID In (7,8,10,19,20,21,22,23,24,29,30) AND RegionID = 5004");
            for (; !rs->Eof(); rs->MoveNext())
                cbSelectReference->addItem(Q(rs->GetString(russian ? "NameRus" : "Name")), rs->GetInteger("ID"));
        } catch (const std::exception&) {
            // A parameter database without the legacy tables offers only "None".
        }
    }
    // Ids: -2 "None", -1 the system read from a document, others CoordSys rows.
    int at = session_->ReferenceIsNone ? 0 : cbSelectReference->findData(previous);
    if (!session_->ReferenceIsNone && (at <= 0 || previous == -2)) at = cbSelectReference->findData(-1);
    cbSelectReference->setCurrentIndex(at >= 0 ? at : 0);
}

void TQVX_LocalDatumDlgForm::ReferenceChosen(int index) {
    const int id = cbSelectReference->itemData(index).toInt();
    if (id == -2) {
        session_->LoadNoneReference();
        RefreshAll();
        return;
    }
    if (id == -1) return;  // the system read from a document
    TXNV_Database* db = ParamDb();
    if (!db) return;
    try {
        auto rs = db->OpenRecordsetBound(
            "SELECT Datum.*, CoordSys.* FROM CoordSys INNER JOIN Datum ON CoordSys.RegionID = Datum.DatumID WHERE ID = ?", {id});
        if (rs->Eof()) return;
        UserProjectionInput in;
        constexpr double kDeg = 0.017453292519943295;
        in.Name = rs->GetString("Name");
        in.ProjTypeID = rs->GetInteger("ProjectionID");
        in.EllipsoidID = rs->GetInteger("EllipsoidID");
        // The table holds degrees; the projection input takes radians.
        in.Lat0 = rs->GetDouble("LAT0") * kDeg, in.L0 = rs->GetDouble("L0") * kDeg;
        in.ScaleFactor = rs->GetDouble("ScaleFactor");
        in.FalseNorthing = rs->GetDouble("FalseNorthing"), in.FalseEasting = rs->GetDouble("FalseEasting");
        in.StandPar1 = rs->GetDouble("StandardParallelOne") * kDeg;
        in.StandPar2 = rs->GetDouble("StandardParallelTwo") * kDeg;
        in.Azimuth = rs->GetDouble("Azimuth") * kDeg;
        session_->ReferenceProjection.Input = in;
        session_->ReferenceProjection.Defined = true;
        session_->ReferenceIsNone = false;
        session_->ReferenceName = in.Name;
        session_->BuildReferenceSystem();
        session_->Modified = true;
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    RefreshAll();
}

void TQVX_LocalDatumDlgForm::FillGeoidList() {
    const QString previous = cbGeoid->currentText();
    cbGeoid->clear();
    cbGeoid->addItem("None");
    // Geoids are the .bin and .grd files of the geodata folder; "None" first, "Add geoid" last.
    const std::string dir = GetGeoDataDir();
    std::vector<std::string> bins, grds;
    std::error_code ec;
    if (!dir.empty())
        for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
            const std::string ext = e.path().extension().string();
            if (ext == ".bin") bins.push_back(e.path().filename().string());
            if (ext == ".grd") grds.push_back(e.path().filename().string());
        }
    std::sort(bins.begin(), bins.end());
    std::sort(grds.begin(), grds.end());
    for (const auto& b : bins) cbGeoid->addItem(Q(b));
    for (const auto& g : grds) cbGeoid->addItem(Q(g));
    cbGeoid->addItem("Add geoid");
    const int at = cbGeoid->findText(previous);
    cbGeoid->setCurrentIndex(at >= 0 ? at : 0);
}

void TQVX_LocalDatumDlgForm::ApplyDocumentGeoid() {
    FillGeoidList();
    const std::string name = session_->Geoid;
    if (name.empty()) {
        cbGeoid->setCurrentIndex(0);
        return;
    }
    const int at = cbGeoid->findText(Q(name));
    if (at >= 0) {
        cbGeoid->setCurrentIndex(at);
        return;
    }
    // The document names a geoid this installation does not have.
    // A bare geoid name means the .bin form.
    const std::string file = name.find('.') == std::string::npos ? name + ".bin" : name;
    if (AskUser("Geoid file \"" + file + "\" not found. Do you have add?", false) == laYes) {
        cbGeoid->setCurrentIndex(cbGeoid->count() - 1);
        GeoidChosen(cbGeoid->count() - 1);
    } else {
        cbGeoid->setCurrentIndex(0);
        session_->Geoid.clear();
        session_->BuildReferenceSystem();
    }
}

void TQVX_LocalDatumDlgForm::GeoidChosen(int index) {
    if (index == cbGeoid->count() - 1) {
        const std::string file = PickFile("Add geoid", "Geoid files (*.bin *.grd)", false, {});
        if (file.empty()) {
            cbGeoid->setCurrentIndex(0);
        } else {
            const std::filesystem::path target = std::filesystem::path(GetGeoDataDir()) / std::filesystem::path(file).filename();
            std::error_code ec;
            // A file of that name already in the folder is kept.
            if (!std::filesystem::exists(target)) std::filesystem::copy_file(file, target, ec);
            if (ec) ShowError("Can't copy file " + file);
            FillGeoidList();
            cbGeoid->setCurrentIndex(std::max(0, cbGeoid->findText(Q(target.filename().string()))));
        }
    }
    const int at = cbGeoid->currentIndex();
    // The geoid goes into the reference system, so reference heights are orthometric; "None" keeps ellipsoidal ones.
    session_->Geoid = at <= 0 || at == cbGeoid->count() - 1 ? std::string() : S(cbGeoid->currentText());
    session_->BuildReferenceSystem();
    if (tbVisibleOrtometric->isChecked()) {
        try {
            session_->UpdateOrthometricColumn();
        } catch (const std::exception& e) {
            ShowError(e.what());
        }
    }
    RefreshAll();
}

void TQVX_LocalDatumDlgForm::keyPressEvent(QKeyEvent* e) {
    const auto* editor = Grid->findChild<QLineEdit*>();
    const bool editing = editor && editor->isVisible();
    if (e->key() == Qt::Key_Delete && !editing) {
        miDeleteClick();
        return;
    }
    // Arrow down past the last row appends a point, as in a data grid.
    if (e->key() == Qt::Key_Down && !editing && session_->Table.RecNo() == static_cast<int>(session_->Table.RecordCount()) - 1) {
        tbNewClick();
        return;
    }
    TQVX_WinMenu_Form::keyPressEvent(e);
}

void TQVX_LocalDatumDlgForm::closeEvent(QCloseEvent* e) {
    if (!session_->Table.IsEmpty() && session_->Modified) {
        const int answer = AskUser("Save Datum ?", true);
        if (answer == laCancel) {
            e->ignore();
            return;
        }
        if (answer == laYes) {
            if (session_->GivenName().empty()) {
                if (!mmiSaveAsClick()) {
                    e->ignore();
                    return;
                }
            } else {
                tbSaveClick();
            }
        }
    }
    TQVX_WinMenu_Form::closeEvent(e);
}

}  // namespace qvx
