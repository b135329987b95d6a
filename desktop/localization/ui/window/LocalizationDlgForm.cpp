// The localization window: control points with network coordinates (WGS 84 as XYZ, BLH or grid) and local
// coordinates (northing, easting, height in the reference grid); the fit of a plane transformation and/or a
// vertical adjustment from network to local, its residuals and statistics, and the result stored as a
// favourite system, a QCS file, a Pondera file or a text report. Ctrl held while opening gives the older layout.
#include "LocalizationDlgForm.h"

#include "LocalDatumList.h"
#include "LocalParamsDlgForm.h"
#include "LocalizationTableModel.h"
#include "LocalSystemDialogs.h"
#include "ProjectionPropsDlgForm.h"
#include "exDBGrid.h"

#include "coordsys/AngleInput.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/DefinitionText.h"
#include "coordsys/legacy/LegacyTables.h"
#include "core/ProgramDatabase.h"
#include "core/MessageDialog.h"
#include "importexport/OlderLocalizationReport.h"
#include "localization/GridHelpers.h"
#include "project/MapServices.h"
#include "project/ProjectProperties.h"

#include <platform/Process.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace qvx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// One localization window per program; the menu command and the text import find the open one.
QPointer<TQVX_LocalizationDlgForm>& Instance() {
    static QPointer<TQVX_LocalizationDlgForm> form;
    return form;
}

std::string Fixed4(double v) {
    char buf[64];
    // Sums and RMS to 0.1 mm, with '.' whatever the locale.
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

// The adapter through which the text imports type into the open window.
// The text import types row by row as a user would, so every value goes through the same checks as the grid's.
class TEntryForward : public IControlPointEntry {
public:
    explicit TEntryForward(TQVX_LocalizationDlgForm& form) : form_(form) {}
    void tbNewClick() override { form_.tbNewClick(); }
    bool SetFieldText(std::string_view field, std::string_view text) override {
        const bool ok = form_.Session().SetFieldText(field, text);
        form_.RefreshAll();
        return ok;
    }
    const TQVX_YQVCoordSys& ShownSystem() const override { return form_.Session().ShownSystem(); }

private:
    TQVX_LocalizationDlgForm& form_;
};

std::unique_ptr<TEntryForward>& Forward() {
    static std::unique_ptr<TEntryForward> f;
    return f;
}

void label(QWidget* parent, QHBoxLayout* l, const char* text) { l->addWidget(new QLabel(text, parent)); }

}  // namespace

TQVX_LocalizationDlgForm* TQVX_LocalizationDlgForm::OpenWindow(QWidget* owner) {
    QPointer<TQVX_LocalizationDlgForm>& form = Instance();
    if (!form) {
        const bool older = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
        form = new TQVX_LocalizationDlgForm(owner, older);
        form->setAttribute(Qt::WA_DeleteOnClose);
    }
    form->show();
    form->activateWindow();
    form->raise();
    return form.data();
}

TQVX_LocalizationDlgForm::TQVX_LocalizationDlgForm(QWidget* owner, bool olderLayout)
    : TQVX_WinMenu_Form(owner), session_(std::make_unique<TQVX_LocalizationSession>(olderLayout)), older_(olderLayout) {
    setObjectName("QVX_LocalizationDlgForm");
    setWindowTitle("Localization");
    resize(1180, 720);
    session_->Ask = [this](const std::string& q, bool cancel) { return AskUser(q, cancel); };
    session_->Message = [this](const std::string& m) { ShowError(m); };

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(2);
    MenuLocalization = new QMenuBar(this);
    MenuLocalization->setObjectName("MenuLocalization");
    root->setMenuBar(MenuLocalization);
    ControlBar = new QToolBar(this);
    ControlBar->setObjectName("ControlBar");
    root->addWidget(ControlBar);
    BuildMenus();
    BuildPanels();
    root->addWidget(pNewLocalizationProps);
    root->addWidget(pLocalizationProps);

    auto* split = new QSplitter(Qt::Vertical, this);
    auto* top = new QSplitter(Qt::Horizontal, split);
    BuildPointTable(top);
    BuildFitPanel(top);
    top->addWidget(Grid);
    top->addWidget(pProps);
    top->setStretchFactor(0, 3);
    top->setStretchFactor(1, 1);

    pChart = new QWidget(split);
    pChart->setObjectName("pChart");
    auto* cl = new QVBoxLayout(pChart);
    cl->setContentsMargins(0, 0, 0, 0);
    ChartView = new QChartView(new QChart(), pChart);
    ChartView->setMinimumHeight(160);
    cl->addWidget(ChartView);
    pChart->hide();
    split->addWidget(top);
    split->addWidget(pChart);
    root->addWidget(split, 1);
    root->addWidget(pStatus);

    CreateProjectionWindows();

    session_->Changed = [this] { RefreshAll(); };
    Forward() = std::make_unique<TEntryForward>(*this);
    // From here on the text import of the main window fills this window's table.
    SetOpenLocalizationEntry(Forward().get());
    cbTransformList->setCurrentIndex(0);
    // The older layout works in latitude/longitude; the newer one starts in ECEF X, Y, Z.
    ApplyNetworkType(older_ ? lntBLH : lntXYZ);
    FillReferenceList();
    FillNetworkList();
    ApplyFitType(0);
    FormCreated();
}

void TQVX_LocalizationDlgForm::BuildPointTable(QSplitter* top) {
    Grid = new TexDBGrid(top);
    Grid->setObjectName("LocalizationGrid");
    Model = new TLocalizationTableModel(*session_, this);
    Grid->setModel(Model);
    delegate_ = new TLocalizationCellDelegate(*session_, alignment_, Grid);
    Grid->setItemDelegate(delegate_);
    Grid->SetSubHeader(true);
    Grid->SetAllowColumnMoved(false);
    Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    // The group captions span the visible columns of their group only; which columns show depends on the fit type,
    // the RefSigma switch, the layout and whether the network is shown as ECEF.
    Grid->OnGetHeaderRect = [this](int column, int& start, int& count) {
        const auto visible = LocVisibleColumns(session_->FitType(), session_->RefSigma, older_, session_->ShownSystem().IsECEF());
        const auto it = std::find(visible.begin(), visible.end(), column);
        if (it == visible.end()) return;
        const TLocColumnGroup g = GetColumnGroup(visible, static_cast<int>(it - visible.begin()));
        if (g.Caption.empty() || g.Start + g.Span > static_cast<int>(visible.size())) return;
        start = visible[static_cast<size_t>(g.Start)];
        count = visible[static_cast<size_t>(g.Start + g.Span - 1)] - start + 1;
    };
    Grid->OnGetHeaderText = [this](int column, std::string& text) {
        const auto visible = LocVisibleColumns(session_->FitType(), session_->RefSigma, older_, session_->ShownSystem().IsECEF());
        const auto it = std::find(visible.begin(), visible.end(), column);
        if (it != visible.end()) text = GetColumnGroup(visible, static_cast<int>(it - visible.begin())).Caption;
    };
    // A click on a title sorts the points by that column.
    Grid->OnTitleClick = [this](TCustomVantorDBGrid*, int column) {
        session_->Table.SortBy(column);
        Model->Refresh();
    };
    connect(delegate_, &TLocalizationCellDelegate::Refused, this, [this](const QModelIndex& index, const QString& text) {
        // The refused text stays in a reopened editor.
        // Deferred: the editor that delivered the text is still closing when the delegate refuses it.
        QTimer::singleShot(0, this, [this, index, text] {
            Grid->setCurrentIndex(index);
            Grid->edit(index);
            if (auto* e = Grid->findChild<QLineEdit*>()) e->setText(text);
        });
    });
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (current.isValid()) session_->Table.SetRecNo(current.row());
    });
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // Double clicks toggle Enable (disabled points take no part in the fit) and choose the point's type
        // (plane and height, plane, height: which parts of the fit it enters).
        if (index.column() == lcEnable) {
            session_->Table.SetRecNo(index.row());
            session_->SetFieldValue(lcEnable, !session_->Table.Bool(index.row(), lcEnable));
            RefreshAll();
        } else if (index.column() == lcType) {
            QMenu menu(this);
            const char* names[] = {"Plane and Height", "Plane", "Height"};
            for (int t = 0; t < 3; ++t)
                if (t != session_->Table.Int(index.row(), lcType))
                    menu.addAction(names[t], this, [this, t, index] {
                        session_->Table.SetRecNo(index.row());
                        session_->SetFieldValue(lcType, t);
                        RefreshAll();
                    });
            menu.exec(QCursor::pos());
        }
    });
}

void TQVX_LocalizationDlgForm::BuildFitPanel(QSplitter* top) {
    pProps = new QWidget(top);
    pProps->setObjectName("pParams");
    auto* pv = new QVBoxLayout(pProps);
    Params = new TQVX_LocalParamsDlgForm(pProps);
    Params->setWindowFlags(Qt::Widget);
    Params->SetReadOnly(true);
    pv->addWidget(Params);
    auto* results = new QWidget(pProps);
    results->setObjectName("pProps");
    auto* rl = new QHBoxLayout(results);
    auto field = [&](const char* name, const char* caption) {
        rl->addWidget(new QLabel(caption, results));
        auto* e = new QLineEdit(results);
        e->setObjectName(name);
        e->setReadOnly(true);
        e->setMaximumWidth(110);
        rl->addWidget(e);
        return e;
    };
    // The central meridian the fit settled on when "Adjust CM" searched for it, as an angle.
    edAdjustedCM = field("edAdjustedCM", "Adjusted CM");
    // [VV], the sum of squared residuals (m²), and the RMS of the fit (m).
    edSummPV = field("edSummPV", "[ V2 ]");
    edRMS = field("edRMS", "RMS");
    pv->addWidget(results);
    pv->addStretch();
}

void TQVX_LocalizationDlgForm::CreateProjectionWindows() {
    ReferenceProjection = NetworkProjection = nullptr;
    if (TXNV_Database* db = Services().ParamDatabase ? Services().ParamDatabase() : nullptr) {
        NetworkProjection = new TQVX_ProjectionPropsDlgForm(db, this);
        NetworkProjection->setObjectName("NetworkProjection");
        // A grid network: the network coordinates are easting, northing, height of this system.
        NetworkProjection->SetKind(2);
        NetworkProjection->OnApply = [this](QObject*) {
            TQVX_YQVCoordSys* built = NetworkProjection->BuiltSystem();
            if (!built) return;
            auto cs = std::make_unique<TQVX_YQVCoordSys>();
            try {
                cs->LoadFromXml("GRID", built->Name, built->Definition);
                session_->SetNetworkSystem(std::move(cs));
                session_->Modified = true;
            } catch (const std::exception& e) {
                ShowError(e.what());
            }
        };
        ReferenceProjection = new TQVX_ProjectionPropsDlgForm(db, this);
        ReferenceProjection->setObjectName("ReferenceProjection");
        // Kind 2: a grid system; the local coordinates are always northing, easting, height.
        ReferenceProjection->SetKind(2);
        ReferenceProjection->OnApply = [this](QObject*) {
            if (ReferenceProjection->BuiltSystem()) {
                auto cs = std::make_unique<TQVX_YQVCoordSys>();
                try {
                    cs->LoadFromXml("GRID", ReferenceProjection->BuiltSystem()->Name,
                                    ReferenceProjection->BuiltSystem()->Definition);
                    session_->ReferenceIsNone = false;
                    session_->ReferenceName = cs->Name;
                    session_->SetReferenceSystem(std::move(cs));
                    session_->Modified = true;
                } catch (const std::exception& e) {
                    ShowError(e.what());
                }
            }
        };
    }
}

TQVX_LocalizationDlgForm::~TQVX_LocalizationDlgForm() {
    if (OpenLocalizationEntry() == Forward().get()) SetOpenLocalizationEntry(nullptr);
    session_->Changed = nullptr;
    // The grid reads the session while the dialog hides its children: it goes first.
    delete Grid;
    delete Model;
}

void TQVX_LocalizationDlgForm::BuildMenus() {
    auto add = [this](QMenu* menu, const char* name, const QString& caption, auto handler) {
        auto* a = menu->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    QMenu* file = MenuLocalization->addMenu("File");
    tbOpen = add(file, "mmiOpen", "Open", [this] { OpenClick(); });
    tbSave = add(file, "mmiSave", "Save", [this] { SaveClick(); });
    mmiSaveAs = add(file, "mmiSaveAs", "Save As...", [this] { SaveAsClick(); });
    file->addSeparator();
    mmiImportLoc = add(file, "mmiImportLoc", "Import", [this] { ImportLocClick(); });
    mmiExportLoc = add(file, "mmiExportLoc", "Export", [this] { ExportLocClick(); });
    mmiReport = add(file, "mmiReport", "Report", [this] { mmiReportClick(); });
    add(file, "mmiLocalDatumList", "Local Datum", [this] { ShowLocalDatumList(); });
    file->addSeparator();
    add(file, "mmiExit", "Exit", [this] { close(); });

    QMenu* points = MenuLocalization->addMenu("Points");
    tbNew = add(points, "mmiAdd", "Add", [this] { tbNewClick(); });
    tbDelete = add(points, "mmiDelete", "Delete Row   Del", [this] { tbDeleteClick(); });
    tbClear = add(points, "mmiClear", "Clear", [this] { tbClearClick(); });
    QMenu* imp = points->addMenu("Import");
    mmiTXT = imp->addAction("TXT");
    mmiTXT->setObjectName("mmiTXT");
    // The template import fills the window through its cell entry (Points > Import in the main window's text import).
    mmiTXT->setEnabled(false);
    mmiPondera = add(imp, "mmiPondera", "Pondera", [this] { ImportPonderaClick(); });
    QMenu* exp = points->addMenu("Export");
    mmiETXT = exp->addAction("TXT");
    mmiETXT->setObjectName("mmiETXT");
    mmiETXT->setEnabled(false);
    mmiEPondera = add(exp, "mmiEPondera", "Pondera", [this] { ExportPonderaClick(); });
    QMenu* swap = points->addMenu("Change XY");
    mmiEarth = add(swap, "mmiEarth", "Network", [this] {
        session_->SwapNetwork();
        RefreshAll();
    });
    // "Change XY" swaps the first two coordinates of every point, for files that give them the other way round.
    mmiLocal = add(swap, "mmiLocal", "Reference_", [this] {
        session_->SwapReference();
        RefreshAll();
    });

    QMenu* view = MenuLocalization->addMenu("View");
    tbTable = add(view, "mmiTable", "Table", [this] { Grid->setVisible(tbTable->isChecked()); });
    tbParams = add(view, "mmiParameters", "Parameters", [this] { pProps->setVisible(tbParams->isChecked()); });
    tbChart = add(view, "mmiChart", "Chart", [this] {
        pChart->setVisible(tbChart->isChecked());
        // Showing the chart runs the localization.
        if (tbChart->isChecked()) tbProcessClick();
    });
    for (QAction* a : {tbTable, tbParams, tbChart}) a->setCheckable(true);
    tbTable->setChecked(true);
    tbParams->setChecked(true);
    view->addSeparator();
    mmiAlignment = add(view, "mmiAlignment", "Alignment", [this] {
        const int c = Grid->currentIndex().column();
        if (c >= 0) Grid->resizeColumnToContents(c);
    });
    mmiAlignmentall = add(view, "mmiAlignmentall", "Alignment all", [this] { Grid->resizeColumnsToContents(); });
    mmiDefoultTableProps = add(view, "mmiDefoultTableProps", "Default table view properties", [this] {
        ApplyColumns();
        ApplyFitType(session_->FitType());
    });
    mmiReport->setShortcut(QKeySequence("Ctrl+R"));

    // The tool bar shares the menu's commands.
    ControlBar->addAction(tbOpen);
    ControlBar->addAction(tbSave);
    ControlBar->addSeparator();
    ControlBar->addAction(tbNew);
    ControlBar->addAction(tbDelete);
    ControlBar->addAction(tbClear);
    tbImport = ControlBar->addAction("Import", this, [this] { ImportPonderaClick(); });
    tbImport->setObjectName("tbImport");
    tbExport = ControlBar->addAction("Export", this, [this] { ExportPonderaClick(); });
    tbExport->setObjectName("tbExport");
    ControlBar->addSeparator();
    tbProcess = ControlBar->addAction("Process", this, [this] { tbProcessClick(); });
    tbProcess->setObjectName("tbProcess");
    tbRefSigma = ControlBar->addAction("RefSigma");
    tbRefSigma->setObjectName("tbRefSigma");
    tbRefSigma->setCheckable(true);
    connect(tbRefSigma, &QAction::toggled, this, [this](bool on) {
        session_->RefSigma = on;
        ApplyColumns();
    });
    ControlBar->addSeparator();
    ControlBar->addAction(tbTable);
    ControlBar->addAction(tbParams);
    ControlBar->addAction(tbChart);
    // The hidden "TypeLocalization" bar: the alignment way, offered when its fit is installed.
    tbOldLocalization = new QAction("Aligement", this);
    tbOldLocalization->setObjectName("tbOldLocalization");
    tbOldLocalization->setCheckable(true);
    tbOldLocalization->setEnabled(HasLocTransformationFit());
    connect(tbOldLocalization, &QAction::toggled, this, [this](bool on) {
        alignment_ = on;
        session_->Alignment = on;
        Grid->viewport()->update();
    });
    tbShowProjectionParams = new QAction("tbShowProjectionParams", this);
    tbShowProjectionParams->setObjectName("tbShowProjectionParams");
}

void TQVX_LocalizationDlgForm::BuildPanels() {
    pNewLocalizationProps = new QWidget(this);
    pNewLocalizationProps->setObjectName("pNewLocalizationProps");
    // Two rows, the network's settings over the reference's: in one they
    // would not fit a screen once a GRID network shows its system.
    auto* rows = new QVBoxLayout(pNewLocalizationProps);
    rows->setContentsMargins(4, 2, 4, 2);
    rows->setSpacing(2);
    BuildNetworkRow(rows);
    BuildReferenceRow(rows);
    BuildOlderLayoutPanel();
    BuildStatusPanel();

    // The older layout picks its network system from a list and shows sums in a status bar.
    pNewLocalizationProps->setVisible(!older_);
    pLocalizationProps->setVisible(older_);
    pStatus->setVisible(older_);

    ConnectPanels();
}

void TQVX_LocalizationDlgForm::BuildNetworkRow(QVBoxLayout* rows) {
    auto* nl = new QHBoxLayout();
    rows->addLayout(nl);
    cbTypeNetwork = new QComboBox(pNewLocalizationProps);
    cbTypeNetwork->setObjectName("cbTypeNetwork");
    cbTypeNetwork->addItem("XYZ", lntXYZ);
    cbTypeNetwork->addItem("BLH", lntBLH);
    cbTypeNetwork->addItem("GRID", lntGrid);
    label(pNewLocalizationProps, nl, "Network");
    nl->addWidget(cbTypeNetwork);
    // A GRID network's system: chosen from the list or typed in its projection window.
    lSelectNetwork = new QLabel("Network system", pNewLocalizationProps);
    lSelectNetwork->setObjectName("lSelectNetwork");
    nl->addWidget(lSelectNetwork);
    cbSelectNetwork = new QComboBox(pNewLocalizationProps);
    cbSelectNetwork->setObjectName("cbSelectNetwork");
    cbSelectNetwork->setMinimumWidth(180);
    nl->addWidget(cbSelectNetwork);
    btSelectNetwork = new QPushButton("Network projection parameters", pNewLocalizationProps);
    btSelectNetwork->setObjectName("btSelectNetwork");
    nl->addWidget(btSelectNetwork);
    connect(btSelectNetwork, &QPushButton::clicked, this, [this] {
        if (NetworkProjection) NetworkProjection->show();
    });
    cbTransformList = new QComboBox(this);
    cbTransformList->setObjectName("cbTransformList");
    // Fit types: the plane transformation only, the vertical adjustment only, both, or plane shifts without rotation and scale.
    cbTransformList->addItem("Grid_", lftGrid);
    cbTransformList->addItem("Height", lftHeight);
    cbTransformList->addItem("Grid+Height", lftGridHeight);
    cbTransformList->addItem("Shifts only", lftShiftsOnly);
    label(pNewLocalizationProps, nl, "Transformation");
    // The same list sits in the newer panel or in the older one, by layout.
    if (!older_) nl->addWidget(cbTransformList);
    nl->addStretch();
}

void TQVX_LocalizationDlgForm::BuildReferenceRow(QVBoxLayout* rows) {
    auto* nl = new QHBoxLayout();
    rows->addLayout(nl);
    label(pNewLocalizationProps, nl, "Reference");
    cbSelectReference = new QComboBox(pNewLocalizationProps);
    cbSelectReference->setObjectName("cbSelectReference");
    cbSelectReference->setMinimumWidth(180);
    nl->addWidget(cbSelectReference);
    auto* btRef = new QPushButton("Reference projection parameters", pNewLocalizationProps);
    btRef->setObjectName("btSelectReference");
    nl->addWidget(btRef);
    connect(btRef, &QPushButton::clicked, this, [this] {
        if (!ReferenceProjection) return;
        ReferenceProjection->SetGeoidFile(session_->Geoid);
        ReferenceProjection->show();
    });
    cbxFix = new QCheckBox("Adjust CM", pNewLocalizationProps);
    cbxFix->setObjectName("cbxFix");
    nl->addWidget(cbxFix);
    // "Adjust CM" lets the fit search the reference grid's central meridian instead of keeping it.
    connect(cbxFix, &QCheckBox::toggled, this, [this](bool on) { session_->AdjustCM = on; });
    label(pNewLocalizationProps, nl, "Interval for L");
    // The step of the central-meridian search (degrees minutes seconds; 10″ to start with), run from 3° west of
    // the points to 3° east of them.
    edIntervalL = new QLineEdit("0 0 10", pNewLocalizationProps);
    edIntervalL->setObjectName("edIntervalL");
    edIntervalL->setMaximumWidth(90);
    nl->addWidget(edIntervalL);
    connect(edIntervalL, &QLineEdit::editingFinished, this, [this] {
        double v = 0;
        int sign = 1;
        const std::string t = S(edIntervalL->text());
        if (t.empty()) return;
        if (!ParseAngleText(t, v, sign) || v * sign <= 0) {
            // A step of zero or below would never end the search.
            ShowError("Incorrect value");
            edIntervalL->setFocus();
            return;
        }
        session_->IntervalL = v * sign;
    });
    label(pNewLocalizationProps, nl, "Geoid");
    cbGeoid = new QComboBox(pNewLocalizationProps);
    cbGeoid->setObjectName("cbGeoid");
    cbGeoid->addItem("None");
    nl->addWidget(cbGeoid);
    cbCL = new QComboBox(pNewLocalizationProps);
    cbCL->setObjectName("cbCL");
    // Confidence level (%) of the fit's statistics, stored with the localization.
    cbCL->addItem("99%", 99);
    cbCL->addItem("95%", 95);
    nl->addWidget(cbCL);
    connect(cbCL, &QComboBox::currentIndexChanged, this, [this](int) { session_->Confidence = cbCL->currentData().toInt(); });
    nl->addStretch();
    lPointCount = new QLabel("= 0", pNewLocalizationProps);
    lPointCount->setObjectName("lPointCount");
    nl->addWidget(lPointCount);
}

void TQVX_LocalizationDlgForm::BuildOlderLayoutPanel() {
    pLocalizationProps = new QWidget(this);
    pLocalizationProps->setObjectName("pLocalizationProps");
    auto* ol = new QHBoxLayout(pLocalizationProps);
    ol->setContentsMargins(4, 2, 4, 2);
    label(pLocalizationProps, ol, "Coordinate system");
    cbCSList = new QComboBox(pLocalizationProps);
    cbCSList->setObjectName("cbCSList");
    cbCSList->setMinimumWidth(220);
    cbCSList->addItem("Select...");
    ol->addWidget(cbCSList);
    label(pLocalizationProps, ol, "Transformation");
    if (older_) ol->addWidget(cbTransformList);
    ol->addStretch();
}

void TQVX_LocalizationDlgForm::BuildStatusPanel() {
    pStatus = new QWidget(this);
    pStatus->setObjectName("pStatus");
    auto* sl = new QHBoxLayout(pStatus);
    sl->setContentsMargins(4, 1, 4, 1);
    stShowCoordSys = new QLabel(" No coordinates", pStatus);
    stShowCoordSys->setObjectName("stShowCoordSys");
    sl->addWidget(stShowCoordSys, 1);
    auto total = [&](const char* name, const char* caption) {
        sl->addWidget(new QLabel(caption, pStatus));
        auto* l = new QLabel("= 0", pStatus);
        l->setObjectName(name);
        sl->addWidget(l);
        return l;
    };
    lEnableValue = total("lEnableValue", "Enable");
    lSumPVXValue = total("lSumPVXValue", "[VN]");
    lSumPVYValue = total("lSumPVYValue", "[VE]");
    lSumPVZValue = total("lSumPVZValue", "[VU]");
    lSumPVRValue = total("lSumPVRValue", "[V]");
}

void TQVX_LocalizationDlgForm::ConnectPanels() {
    connect(cbTransformList, &QComboBox::currentIndexChanged, this,
            [this](int) { ApplyFitType(cbTransformList->currentData().toInt()); });
    connect(cbTypeNetwork, &QComboBox::activated, this, [this](int) {
        const int type = cbTypeNetwork->currentData().toInt();
        if (!session_->Table.IsEmpty()) {
            // The typed coordinates are in the old type's form: the rows go (after an optional export) before the type changes.
            const int answer = AskUser("Do you want to save the data?", true);
            if (answer == laCancel) {
                const int back = session_->NetworkType();
                cbTypeNetwork->setCurrentIndex(cbTypeNetwork->findData(back));
                return;
            }
            if (answer == laYes) ExportPonderaClick();
            session_->ClearAll();
        }
        ApplyNetworkType(type);
    });
    connect(cbSelectReference, &QComboBox::activated, this, [this](int index) { ReferenceSelected(index); });
    connect(cbSelectNetwork, &QComboBox::activated, this, [this](int index) { NetworkSelected(index); });
    connect(cbCSList, &QComboBox::activated, this, [this](int index) {
        if (index == cbCSList->count() - 1) {
            // "Select...": the systems of the project and the favourites come from the chooser.
            bool ok = false;
            const QString def =
                QInputDialog::getMultiLineText(this, "Select a coordinate system", "Definition (TRANSFORM_LIST)", {}, &ok);
            if (ok && !def.isEmpty()) {
                auto cs = std::make_unique<TQVX_YQVCoordSys>();
                try {
                    cs->LoadFromXml("", "", S(def));
                    session_->OfferBaseSystem(std::move(cs));
                } catch (const std::exception& e) {
                    ShowError(e.what());
                }
            } else {
                session_->SelectBase(-1);
            }
        } else {
            session_->SelectBase(index);
        }
        RefreshAll();
    });
}

int TQVX_LocalizationDlgForm::AskUser(const std::string& question, bool withCancel) {
    const MsgDlgButtons buttons = withCancel ? MsgDlgButtons{MsgDlgBtn::Yes, MsgDlgBtn::No, MsgDlgBtn::Cancel}
                                             : MsgDlgButtons{MsgDlgBtn::Yes, MsgDlgBtn::No};
    const int r = MessageBoxFmt("%s", {question}, MsgDlgType::Confirmation, buttons, 0, MsgDlgBtn::Yes);
    return r == mrYes ? laYes : (r == mrNo ? laNo : laCancel);
}

void TQVX_LocalizationDlgForm::ShowError(const std::string& text) {
    MessageBoxFmt("%s", {text}, MsgDlgType::Error, {MsgDlgBtn::OK});
}

void TQVX_LocalizationDlgForm::ApplyColumns() {
    const auto visible = LocVisibleColumns(session_->FitType(), session_->RefSigma, older_, session_->ShownSystem().IsECEF());
    for (int c = 0; c < kLocColumnCount; ++c) {
        const bool shown = std::find(visible.begin(), visible.end(), c) != visible.end();
        Grid->setColumnHidden(c, !shown);
        if (shown) {
            int w = 60;
            if (c == lcEnable || c == lcType) w = 28;
            if (c == lcName || c == lcEX || c == lcEY || c == lcEZ || c == lcN || c == lcE || c == lcU) w = 120;
            Grid->setColumnWidth(c, w);
        }
    }
    Grid->TitleRow()->viewport()->update();
}

void TQVX_LocalizationDlgForm::ApplyFitType(int type) {
    session_->SetFitType(type);
    if (cbTransformList->currentData().toInt() != type) cbTransformList->setCurrentIndex(cbTransformList->findData(type));
    // The parameter panel shows the groups the fit produces: plane, vertical or both.
    Params->SetVerticalVisible(type == lftHeight || type == lftGridHeight);
    Params->SetPlaneVisible(type != lftHeight);
    ApplyColumns();
}

void TQVX_LocalizationDlgForm::ApplyNetworkType(int type) {
    session_->SetNetworkType(type);
    cbTypeNetwork->setCurrentIndex(cbTypeNetwork->findData(type));
    // Another type has no network system: the list starts again from nothing chosen.
    if (type != lntGrid)
        cbSelectNetwork->setCurrentIndex(-1);
    else if (cbSelectNetwork->currentIndex() >= 0)
        NetworkSelected(cbSelectNetwork->currentIndex());
    ArrangeNetworkControls();
    ApplyColumns();
    RefreshAll();
}

void TQVX_LocalizationDlgForm::ArrangeNetworkControls() {
    const bool grid = !older_ && session_->NetworkType() == lntGrid;
    lSelectNetwork->setVisible(grid);
    cbSelectNetwork->setVisible(grid);
    btSelectNetwork->setVisible(grid && NetworkProjection);
}

void TQVX_LocalizationDlgForm::FillNetworkList() {
    const int previous = cbSelectNetwork->currentData().isValid() ? cbSelectNetwork->currentData().toInt() : -3;
    cbSelectNetwork->clear();
    // A system the session holds that no entry stands for (a document's own) keeps the top.
    const TQVX_YQVCoordSys* held = session_->NetworkSystem();
    if (held && previous < 0) cbSelectNetwork->addItem(Q(held->Name), -1);
    TXNV_Database* db = Services().ParamDatabase ? Services().ParamDatabase() : nullptr;
    if (db) {
        try {
            const bool russian = RussianInterface();
            // The projected systems of the projection types a network grid can use.
            auto rs = db->OpenRecordset("SELECT * FROM [CoordSys] WHERE ((ProjectionID) In (7,8,10,19,20,21,22,23,24,29,30))");
            for (; !rs->Eof(); rs->MoveNext())
                cbSelectNetwork->addItem(Q(rs->GetString(russian ? "NameRus" : "Name")), rs->GetInteger("ID"));
        } catch (const std::exception&) {
            // A parameter database without the legacy tables offers no list; the window can still build one.
        }
    }
    const int at = cbSelectNetwork->findData(held && previous < 0 ? -1 : previous);
    cbSelectNetwork->setCurrentIndex(at);
}

bool TQVX_LocalizationDlgForm::ApplyListedSystem(TQVX_ProjectionPropsDlgForm& window, int id) {
    TXNV_Database* db = Services().ParamDatabase ? Services().ParamDatabase() : nullptr;
    if (!db) return false;
    try {
        auto rs = db->OpenRecordsetBound(
            "SELECT Datum.*, CoordSys.* FROM CoordSys INNER JOIN Datum ON CoordSys.RegionID = Datum.DatumID WHERE "
            "(ID=?)",
            {id});
        // A row that is not there keeps the former parameters.
        if (rs->Eof()) return false;
        RProjectionParams p;
        p.Name = rs->GetString("Name");
        p.ProjTypeID = rs->GetInteger("ProjectionID");
        p.EllipsoidID = rs->GetInteger("EllipsoidID");
        auto num = [&](const char* f, double scale = 1) { return Number15(rs->GetDouble(f) * scale); };
        // The table holds rotations in arc seconds and the scale in ppm; the parameter window takes degrees and a bare
        // difference.
        p.RotX = num("RotateX", 1.0 / 3600), p.RotY = num("RotateY", 1.0 / 3600), p.RotZ = num("RotateZ", 1.0 / 3600);
        p.ShiftX = num("ShiftX"), p.ShiftY = num("ShiftY"), p.ShiftZ = num("ShiftZ");
        p.ScaleDifference = num("ScaleAdjust", 1e-6);
        p.Lat0 = num("LAT0"), p.L0 = num("L0"), p.ScaleFactor = num("ScaleFactor");
        p.FalseNorthing = num("FalseNorthing"), p.FalseEasting = num("FalseEasting");
        p.StandPar1 = num("StandardParallelOne"), p.StandPar2 = num("StandardParallelTwo"), p.Azimuth = num("Azimuth");
        window.LoadParams(p);
        // Built and applied at once, as if the user had pressed OK in the parameter window.
        if (!window.BuildCoordSys()) return false;
        if (window.OnApply) window.OnApply(this);
        return true;
    } catch (const std::exception& e) {
        ShowError(e.what());
        return false;
    }
}

void TQVX_LocalizationDlgForm::NetworkSelected(int index) {
    const int id = cbSelectNetwork->itemData(index).toInt();
    // The document's own system is already the session's.
    if (id < 0 || !NetworkProjection) return;
    ApplyListedSystem(*NetworkProjection, id);
}

void TQVX_LocalizationDlgForm::FillReferenceList() {
    cbSelectReference->clear();
    cbSelectReference->addItem("None", -2);
    TXNV_Database* db = Services().ParamDatabase ? Services().ParamDatabase() : nullptr;
    if (!db) return;
    try {
        auto rs = db->OpenRecordset(
            // The user's own projected systems of the projection types a reference grid can use.
            "SELECT * FROM [CoordSys] WHERE ((ProjectionID) In (7,8,10,19,20,21,22,23,24,29,30) AND "
            "(UserDefined=True))");
        for (; !rs->Eof(); rs->MoveNext()) cbSelectReference->addItem(Q(rs->GetString("Name")), rs->GetInteger("ID"));
    } catch (const std::exception&) {
        // A parameter database without the legacy tables offers only "None".
    }
    cbSelectReference->setCurrentIndex(0);
}

void TQVX_LocalizationDlgForm::ReferenceSelected(int index) {
    const int id = cbSelectReference->itemData(index).toInt();
    if (id == -2) {
        session_->ReferenceIsNone = true;
        session_->ReferenceName = "None";
        session_->SetReferenceSystem(nullptr);
        return;
    }
    if (ReferenceProjection) ApplyListedSystem(*ReferenceProjection, id);
}

void TQVX_LocalizationDlgForm::RefreshAll() {
    Model->Refresh();
    const TControlPointTable& t = session_->Table;
    if (t.RecNo() >= 0) {
        const int c = std::max(Grid->currentIndex().column(), static_cast<int>(lcName));
        Grid->selectionModel()->setCurrentIndex(Model->index(t.RecNo(), c), QItemSelectionModel::NoUpdate);
    }
    lPointCount->setText(Q("= " + std::to_string(t.RecordCount())));
    stShowCoordSys->setText(Q(" " + session_->ShownSystem().Name));
    cbCSList->clear();
    // The older layout's network systems, with "Select..." for one given by its definition.
    for (const auto& b : session_->BaseSystems()) cbCSList->addItem(Q(b->Name));
    cbCSList->addItem("Select...");
    cbCSList->setCurrentIndex(session_->BaseIndex());
    setWindowTitle(Q("Localization - " + session_->LocalizationName()));
    Grid->TitleRow()->viewport()->update();
}

void TQVX_LocalizationDlgForm::ShowResults() {
    Params->ShowParams(session_->Params, true);
    edSummPV->setText(Q(Fixed4(session_->PV)));
    edRMS->setText(Q(Fixed4(session_->RMS)));
    edAdjustedCM->setText(Q(session_->AdjustedCM));
    lEnableValue->setText(Q("= " + std::to_string(session_->EnabledCount)));
    lSumPVXValue->setText(Q("= " + Fixed4(session_->SumPVX)));
    lSumPVYValue->setText(Q("= " + Fixed4(session_->SumPVY)));
    lSumPVZValue->setText(Q("= " + Fixed4(session_->SumPVZ)));
    lSumPVRValue->setText(Q("= " + Fixed4(session_->SumPVR)));
}

// --- commands ----------------------------------------------------------------------

void TQVX_LocalizationDlgForm::tbNewClick() {
    session_->tbNewClick();
    RefreshAll();
}

void TQVX_LocalizationDlgForm::tbDeleteClick() {
    if (session_->Table.RecNo() < 0) return;
    if (AskUser("Delete ?", false) != laYes) return;
    session_->DeleteRow();
    RefreshAll();
}

void TQVX_LocalizationDlgForm::tbClearClick() {
    if (session_->Table.IsEmpty()) return;
    if (AskUser("Delete all ?", false) != laYes) return;
    session_->ClearAll();
    RefreshAll();
}

void TQVX_LocalizationDlgForm::tbProcessClick() {
    // An open cell editor closes as Esc closes it.
    // An open cell editor is cancelled, not committed: a half-typed value must not enter the fit.
    if (auto* e = Grid->findChild<QLineEdit*>(); e && e->isVisible()) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(e, &esc);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        session_->Run();
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        ShowError(e.what());
        RefreshAll();
        return;
    }
    QApplication::restoreOverrideCursor();
    ShowResults();
    RefreshAll();
    if (pChart->isVisible()) ShowChart();
}

void TQVX_LocalizationDlgForm::ShowChart() {
    QChart* chart = ChartView->chart();
    chart->removeAllSeries();
    // A removed axis is the caller's to free.
    for (QAbstractAxis* a : chart->axes()) {
        chart->removeAxis(a);
        delete a;
    }
    const TControlPointTable& t = session_->Table;
    const auto computed = session_->ComputedCoordinates();
    std::vector<int> rows;
    for (int r = 0; r < static_cast<int>(t.RecordCount()); ++r) {
        const int type = t.Int(r, lcType);
        // Enabled points with plane coordinates and residuals only (types 0 and 1).
        if (t.Bool(r, lcEnable) && !t.IsNull(r, lcVX) && !t.IsNull(r, lcN) && !t.IsNull(r, lcE) && (type == 0 || type == 1) &&
            !std::isnan(computed[static_cast<size_t>(r)][0]))
            rows.push_back(r);
    }
    auto* x = new QValueAxis;
    auto* y = new QValueAxis;
    y->setTitleText("Dist network - Dist reference, m");
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (int i : rows) {
        auto* series = new QLineSeries;
        series->setName(Q(t.Text(i, lcName)));
        const auto& pi = computed[static_cast<size_t>(i)];
        for (size_t k = 0; k < rows.size(); ++k) {
            const int j = rows[k];
            const auto& pj = computed[static_cast<size_t>(j)];
            // One series per point: its plane distance to every other point after the fit minus the same distance in
            // the local coordinates (m); a point with a blunder stands out in its own series.
            const double dp = std::hypot(pi[0] - pj[0], pi[1] - pj[1]);
            const double dr = std::hypot(t.Double(i, lcN) - t.Double(j, lcN), t.Double(i, lcE) - t.Double(j, lcE));
            series->append(j + 1, dp - dr);
        }
        chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
    }
}

std::string TQVX_LocalizationDlgForm::WriteReport(const std::string& folder) {
    const auto visible = LocVisibleColumns(session_->FitType(), session_->RefSigma, older_, session_->ShownSystem().IsECEF());
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    const TQVX_ProjectContext& ctx = ProjectContext();
    const std::string project =
        ctx.Properties && !ctx.Properties->ProjectName.empty() ? ctx.Properties->ProjectName : "Localization";
    const std::string path = TQVX_LocalizationSession::ReportFileName(folder, project, tm);
    const std::string text = session_->ReportText(
        visible, [this](int r, int c) { return session_->CellText(r, c); },
        [this](int c) { return S(Model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()); });
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw ExceptionWide(path);
    return path;
}

void TQVX_LocalizationDlgForm::mmiReportClick() {
    if (session_->Table.IsEmpty() || !session_->ReferenceSystem()) {
        // The older layout may report without a reference grid.
        if (older_ && !session_->Table.IsEmpty()) {
        } else {
            ShowError("No reference projection params");
            return;
        }
    }
    const TQVX_ProjectContext& ctx = ProjectContext();
    std::string folder = ctx.Properties && !ctx.Properties->ProjectFolder.empty()
                             ? ctx.Properties->ProjectFolder
                             : std::filesystem::temp_directory_path().string();
    try {
        const std::string path = WriteReport(folder);
        // Opened by the desktop's viewer, started directly (no shell).
        if (OpenReports && !platform::RunAndWaitW("xdg-open", {path}, 1)) ShowError(path);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

void TQVX_LocalizationDlgForm::SaveClick() {
    if (session_->UserName().empty()) {
        SaveAsClick();
        return;
    }
    try {
        session_->SaveToFavorites(session_->GroupId);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

bool TQVX_LocalizationDlgForm::SaveAsClick() {
    const auto name = AskTemplateName(this, session_->LocalizationName());
    if (!name) return false;
    session_->SetLocalizationName(*name);
    try {
        session_->SaveToFavorites(session_->GroupId);
    } catch (const std::exception& e) {
        ShowError(e.what());
        return false;
    }
    return true;
}

void TQVX_LocalizationDlgForm::OpenClick() {
    TXNV_Database* db = Services().ParamDatabase ? Services().ParamDatabase() : nullptr;
    if (!db) return;
    std::optional<TFavoriteChoice> choice;
    try {
        // Localizations are the favourites stored with type LOCAL.
        choice = ChooseFavoriteSystem(this, *db, "SELECT * FROM FavoritesCoordSys WHERE Type = 'LOCAL' ORDER BY Name", {});
    } catch (const std::exception& e) {
        ShowError(e.what());
        return;
    }
    if (!choice) return;
    const std::string& text = choice->Definition;
    // A damaged stored text opens nothing and keeps the table.
    TLocDocument probe;
    std::string error;
    if (!ParseLocalizationDocument(text, probe, error)) {
        ShowError("The stored localization cannot be read: " + error);
        return;
    }
    session_->Table.Clear();
    session_->GroupId = choice->GroupId;
    session_->SetLocalizationName(choice->Name);
    if (!session_->LoadDocument(text, error) || !error.empty()) ShowError(error);
    ShowResults();
    ApplyFitType(session_->FitType());
    tbRefSigma->setChecked(session_->RefSigma);
    // The stored document brings its own switches back into the panel.
    cbCL->setCurrentIndex(cbCL->findData(session_->Confidence));
    cbTypeNetwork->setCurrentIndex(cbTypeNetwork->findData(session_->NetworkType()));
    cbSelectNetwork->setCurrentIndex(-1);
    FillNetworkList();
    ArrangeNetworkControls();
    RefreshAll();
}

void TQVX_LocalizationDlgForm::ExportLocClick() {
    if (!session_->LocalSystem()) {
        ShowError("No tranformation localization");
        return;
    }
    QString file = QFileDialog::getSaveFileName(this, "Export", Q(session_->LocalizationName() + ".qcs"), "QCS files (*.qcs)");
    if (file.isEmpty()) return;
    if (!file.endsWith(".qcs", Qt::CaseInsensitive)) file += ".qcs";
    try {
        session_->ExportQcs(S(file));
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

void TQVX_LocalizationDlgForm::ImportLocClick() {
    const QString file = QFileDialog::getOpenFileName(this, "Import", {}, "QCS files (*.qcs)");
    if (file.isEmpty()) return;
    std::vector<std::pair<std::string, std::string>> found;
    try {
        found = TQVX_LocalizationSession::LocalizationsOfQcs(ReadWholeFile(S(file)));
    } catch (const std::exception& e) {
        ShowError(e.what());
        return;
    }
    if (found.empty()) {
        ShowError("No localization in " + S(file));
        return;
    }
    const auto* chosen = ChooseNamedText(this, found, "Localization");
    if (!chosen) return;
    const auto& pick = *chosen;
    session_->SetLocalizationName(pick.first);
    std::string error;
    if (!session_->LoadDocument(pick.second, error) || !error.empty()) ShowError(error);
    ShowResults();
    ApplyFitType(session_->FitType());
    RefreshAll();
}

void TQVX_LocalizationDlgForm::ExportPonderaClick() {
    const QString file = QFileDialog::getSaveFileName(this, "Export", Q(session_->LocalizationName() + ".txt"),
                                                      "Pondera localization files (*.txt)");
    if (file.isEmpty()) return;
    try {
        const auto lines = session_->PonderaLines();
        std::ofstream out(S(file), std::ios::binary | std::ios::trunc);
        for (const auto& l : lines) out << l << "\r\n";
        if (!out.flush()) throw ExceptionWide("Can't write file " + S(file));
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

void TQVX_LocalizationDlgForm::ImportPonderaClick() {
    const QString file =
        QFileDialog::getOpenFileName(this, "Open File - " + cbTypeNetwork->currentText(), {}, "Pondera Format (*.txt)");
    if (file.isEmpty()) return;
    TFilePonderaLocalization reader;
    reader.LoadFromText(S(file));
    // Network latitude and longitude are WGS 84 geodetic.
    ApplyNetworkType(lntBLH);
    for (const auto& p : reader.Points) {
        session_->tbNewClick();
        session_->SetFieldText("Name", p.Name);
        session_->SetFieldText("EX", Number15(p.Latitude));
        session_->SetFieldText("EY", Number15(p.Longitude));
        session_->SetFieldText("EZ", Number15(p.Height));
        if (p.HasLocal) {
            session_->SetFieldText("N", Number15(p.Northing));
            session_->SetFieldText("E", Number15(p.Easting));
            session_->SetFieldText("U", Number15(p.Up));
        }
    }
    if (!reader.Mismatches.empty()) {
        std::string list;
        for (const auto& m : reader.Mismatches) list += m + "\n";
        // Points of the file's network and local parts that found no partner by name.
        ShowError("Not paired:\n" + list);
    }
    RefreshAll();
}

void TQVX_LocalizationDlgForm::keyPressEvent(QKeyEvent* e) {
    const auto* editor = Grid->findChild<QLineEdit*>();
    if (e->key() == Qt::Key_Delete && !(editor && editor->isVisible())) {
        tbDeleteClick();
        return;
    }
    TQVX_WinMenu_Form::keyPressEvent(e);
}

void TQVX_LocalizationDlgForm::closeEvent(QCloseEvent* e) {
    if (!session_->Table.IsEmpty() && session_->Modified) {
        const int answer = AskUser("Save Localization ?", true);
        if (answer == laCancel) {
            e->ignore();
            return;
        }
        if (answer == laYes) {
            // A cancelled "Save As" keeps the window open, so nothing is lost.
            if (session_->UserName().empty() ? !SaveAsClick() : (SaveClick(), false)) {
                e->ignore();
                return;
            }
        }
    }
    TQVX_WinMenu_Form::closeEvent(e);
}

}  // namespace qvx
