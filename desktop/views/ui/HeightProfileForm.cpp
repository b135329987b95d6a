/*
 * Shows the rows of one map object as a table and a scatter chart, kept in step with each other
 * and with the track on the map. SetProfileObject describes the object in source_, OpenData loads
 * rows_ and fills the table, DrawChart plots the enabled rows, and RefreshSelection paints the
 * selected ones red and reports the track; after a change of rows they run in that order.
 * Selections are passed around as row keys instead of row numbers. While filling_ is set, signals
 * caused by the code's own filling are ignored. Commands that change data write it first and then
 * run the same chain again.
 */
#include "HeightProfileForm.h"
#include "WaitCursor.h"
#include "utils/Text.h"

#include "ChartSupport.h"
#include "SitePropsForm.h"
#include "TablePropertiesForm.h"
#include "core/ExceptionHandler.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "gnss/SatelliteSlots.h"
#include "processing/ProcessManager.h"
#include "project/MapServices.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Scenario.h"
#include "project/Stop.h"
#include "project/Vector.h"
#include "shell/FieldsVisibilityManager.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScatterSeries>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace qvx {

namespace {

constexpr const char* kNoOccupationForStop = "No stop made: no occupation of the record set's file covers the selected epochs.";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Column titles with the field name of each column kept in its title item.
void SetHeads(QTableWidget& grid, const std::vector<std::pair<const char*, QString>>& heads) {
    grid.setColumnCount(static_cast<int>(heads.size()));
    for (size_t i = 0; i < heads.size(); ++i) {
        auto* h = new QTableWidgetItem(heads[i].second);
        // The title item carries three roles: UserRole the field name, UserRole + 1 the stored
        // column width, UserRole + 2 whether the caption is the user's own. Setting the column
        // count to 0 discards the items and all three with them.
        h->setData(Qt::UserRole, QString(heads[i].first));
        grid.setHorizontalHeaderItem(static_cast<int>(i), h);
    }
}

// Wraps the work of the slots, since an exception must not travel through Qt's signal code.
// Exceptions derived from std::exception are handed to the application's handler; others pass
// through.
template <class F>
void Guarded(F&& f) {
    try {
        f();
    } catch (const std::exception&) {
        HandleApplicationException(std::current_exception());
    }
}

}  // namespace

TQVX_HeightProfileForm::TQVX_HeightProfileForm(TQVX_ProcessManager& manager, QWidget* parent)
    : TQVX_MLang_Form(parent), manager_(manager) {
    // The order below matters: the tool bar and the panels create the widgets that
    // ConnectSatelliteTables and BuildGridMenu connect, and FillModes needs cbMode. Calling one of
    // the last three earlier would use pointers not yet set.
    setObjectName("QVX_HeightProfileForm");
    setWindowTitle("Height profile");
    auto* top = new QVBoxLayout(this);
    top->addLayout(BuildToolBar());
    auto* vertical = vertical_ = new QSplitter(Qt::Vertical);
    auto* split = split_ = new QSplitter;
    split->addWidget(BuildTablePanel());
    split->addWidget(BuildChartPanel());
    split->setStretchFactor(1, 2);
    vertical->addWidget(split);
    BuildSatellitePanel();
    vertical->addWidget(bottomPanel_);
    bottomPanel_->hide();
    top->addWidget(vertical);
    ConnectSatelliteTables();
    BuildGridMenu();
    // The two dialogs are run through replaceable functions; by default they run modally and count
    // only Accepted as consent.
    RunStopDialog = [](TQVX_SitePropsForm& f) { return f.exec() == QDialog::Accepted; };
    RunTablePropsDialog = [](QDialog& d) { return d.exec() == QDialog::Accepted; };
    FillModes();
}

QHBoxLayout* TQVX_HeightProfileForm::BuildToolBar() {
    auto* tools = new QHBoxLayout;
    auto tool = [&](const char* name, const char* text, bool checkable) {
        auto* b = new QToolButton;
        b->setObjectName(name);
        b->setText(text);
        b->setCheckable(checkable);
        // The button gets its parent widget when this layout is added to the form's own layout.
        tools->addWidget(b);
        return b;
    };
    tbPrint = tool("tbPrint", "Print", false);
    connect(tbPrint, &QToolButton::clicked, this, [this] {
        QPrinter printer;
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() != QDialog::Accepted) return;
        // The window title becomes the chart title just for the print-out and is cleared again, so
        // the chart on screen keeps its full height.
        AChart->setTitle(windowTitle());
        QPainter painter(&printer);
        ChartView->render(&painter);
        AChart->setTitle({});
    });
    tbSave = tool("tbSave", "Save image", false);
    connect(tbSave, &QToolButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(
            this, "Save image", {}, "PNG image (*.png);;JPEG image (*.jpg);;BMP image (*.bmp);;TIFF image (*.tif)");
        if (!path.isEmpty() && !SaveChartImage(*ChartView, path))
            MessageBoxFmt("Cannot write %s", {path.toStdString()}, MsgDlgType::Error, {MsgDlgBtn::OK});
    });
    tbGrid = tool("tbGrid", "Show table", true);
    tbGrid->setChecked(true);
    // The handler hangs on clicked, which setChecked does not emit. That lets tbGridClick and
    // tbChartClick press each other's button without running the other handler.
    connect(tbGrid, &QToolButton::clicked, this, [this] { Guarded([&] { tbGridClick(); }); });
    tbChart = tool("tbChart", "Show chart", true);
    tbChart->setChecked(true);
    connect(tbChart, &QToolButton::clicked, this, [this] { Guarded([&] { tbChartClick(); }); });
    tbSatellites = tool("tbSatellites", "Satellites", true);
    tbSatellites->setEnabled(false);
    tbShowTrack = tool("tbShowTrack", "Show track", true);
    tbShowTrack->setEnabled(false);
    connect(tbShowTrack, &QToolButton::clicked, this, [this](bool on) { Guarded([&] { tbShowTrackClick(on); }); });
    tbShowSelectionOnMap = tool("tbShowSelectionOnMap", "Zoom selection", false);
    tbShowSelectionOnMap->setEnabled(false);
    connect(tbShowSelectionOnMap, &QToolButton::clicked, this, [this] { Guarded([&] { tbShowSelectionOnMapClick(); }); });
    tbClose = tool("tbClose", "Close", false);
    tbClose->hide();
    connect(tbClose, &QToolButton::clicked, this, &QWidget::close);
    tools->addStretch();
    return tools;
}

QWidget* TQVX_HeightProfileForm::BuildTablePanel() {
    ViewDBGrid = new QTableWidget;
    ViewDBGrid->setObjectName("ViewDBGrid");
    ViewDBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ViewDBGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ViewDBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ViewDBGrid->verticalHeader()->hide();
    ViewDBGrid->setWordWrap(false);
    ViewDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ViewDBGrid, &QTableWidget::itemSelectionChanged, this, [this] {
        // FillTable and SetSelection change the selection with filling_ set, and SetSelection then
        // calls RefreshSelection once itself. Without the test each intermediate state would
        // rebuild the red points and the track.
        if (!filling_) Guarded([&] { RefreshSelection(); });
    });
    auto* left = leftPanel_ = new QWidget;
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addWidget(ViewDBGrid, 1);
    lbStatus = new QLabel;
    ll->addWidget(lbStatus);
    return left;
}

QWidget* TQVX_HeightProfileForm::BuildChartPanel() {
    auto* right = rightPanel_ = new QWidget;
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    cbMode = new QComboBox;
    cbMode->setObjectName("cbMode");
    // activated comes from the user's choice and not from setCurrentIndex, so SetMode can move the
    // combo box without calling itself. The mode number is read from the item's data, as the list
    // index differs from it.
    connect(cbMode, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { Guarded([&] { SetMode(cbMode->itemData(i).toInt()); }); });
    cbInvers = new QCheckBox("Switch axes");
    cbInvers->setObjectName("cbInvers");
    connect(cbInvers, &QCheckBox::toggled, this, [this] {
        Guarded([&] {
            // DrawChart makes new series, the selected one empty, so the selection has to be
            // painted again afterwards.
            DrawChart();
            RefreshSelection();
        });
    });
    row->addWidget(cbMode);
    row->addWidget(cbInvers);
    row->addStretch();
    rl->addLayout(row);
    AChart = new QChart;
    AChart->legend()->hide();
    ChartView = new QChartView(AChart);
    ChartView->setObjectName("ChartView");
    ChartView->setRubberBand(QChartView::RectangleRubberBand);
    // With mouse tracking on, moves arrive without a pressed button, which the readout under the
    // chart needs. They are delivered to the viewport, so the event filter sits there and not on
    // the view.
    ChartView->setMouseTracking(true);
    ChartView->viewport()->setMouseTracking(true);
    ChartView->viewport()->installEventFilter(this);
    rl->addWidget(ChartView, 1);
    // The cursor readout under the chart: the time and the value of the point there.
    auto* readout = new QHBoxLayout;
    lbX = new QLabel;
    lbX->setObjectName("lbX");
    lbY = new QLabel;
    lbY->setObjectName("lbY");
    readout->addWidget(lbX);
    readout->addSpacing(24);
    readout->addWidget(lbY);
    readout->addStretch();
    rl->addLayout(readout);
    // The current row's marker follows its point as the chart moves.
    connect(AChart, &QChart::plotAreaChanged, this, [this] { DrawCurrentMarker(); });
    return right;
}

void TQVX_HeightProfileForm::BuildSatellitePanel() {
    bottomPanel_ = new QWidget;
    bottomPanel_->setMinimumHeight(100);
    auto* bl = new QHBoxLayout(bottomPanel_);
    bl->setContentsMargins(0, 0, 0, 0);
    auto grid = [](const char* name, const std::vector<std::pair<const char*, QString>>& heads) {
        auto* g = new QTableWidget;
        g->setObjectName(name);
        SetHeads(*g, heads);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->verticalHeader()->hide();
        return g;
    };
    SatDBGrid = grid(
        "SatDBGrid",
        {{"SatCode", "System"}, {"SatNum", "Satellite"}, {"Azimuth", Q(GetStr(433))}, {"Elevation", Q(text::Trim(GetStr(268)))}});
    ObsDBGrid = grid("ObsDBGrid",
                     {{"ObsType", "ObsType"}, {"Observation", "Observation"}, {"LLI", "LLI"}, {"SigStrength", "SigStrength"}});
    bl->addWidget(SatDBGrid, 1);
    bl->addWidget(ObsDBGrid, 1);
}

void TQVX_HeightProfileForm::ConnectSatelliteTables() {
    // Two signals share the work of this button: toggled follows every change of state, also from
    // code, and shows or hides the panel; clicked below means the user's own choice and is the one
    // that gets stored.
    connect(tbSatellites, &QToolButton::toggled, this, [this](bool on) {
        bottomPanel_->setVisible(on && source_.View == pvRecordset);
        if (on) Guarded([&] { ShowSatellites(); });
    });
    // The user's choice is the project's: the next record set opens the same way.
    connect(tbSatellites, &QToolButton::clicked, this, [this](bool on) {
        TQVX_ProjectProperties* props = manager_.Properties();
        // An unchanged choice returns here and so saves nothing.
        if (!props || props->ShowSatellites == on) return;
        props->ShowSatellites = on;
        Guarded([&] {
            // Without an open project database the choice is kept in the properties object alone.
            if (props->Database) props->SaveProject(0);
        });
    });
    connect(ViewDBGrid, &QTableWidget::currentCellChanged, this, [this] {
        // The satellites are read from the database for each new current row, so this is left out
        // while the panel is hidden; showing the panel reads them then.
        if (!filling_ && bottomPanel_->isVisible()) Guarded([&] { ShowSatellites(); });
        UpdateStatus();
        DrawCurrentMarker();
    });
    connect(SatDBGrid, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (filling_ || row < 0) return;
        // The satellite number stored with the first column is remembered apart from the row, so
        // that ShowSatellites can find the same satellite again in another epoch.
        currentSat_ = SatDBGrid->item(row, 0)->data(Qt::UserRole).toInt();
        Guarded([&] { ShowObservations(); });
    });
}

void TQVX_HeightProfileForm::BuildGridMenu() {
    pmGrid = new QMenu(this);
    miTableProps = pmGrid->addAction("Table view properties");
    miTableProps->setObjectName("miTableProps");
    miEnable = pmGrid->addAction("Enable", this, [this] { Guarded([&] { miEnableClick(true); }); });
    miEnable->setObjectName("miEnable");
    miDisable = pmGrid->addAction("Disable", this, [this] { Guarded([&] { miEnableClick(false); }); });
    miDisable->setObjectName("miDisable");
    pmGrid->addAction("Select all", this, [this] { Guarded([&] { miSelectAllClick(); }); })->setShortcut(QKeySequence("Ctrl+A"));
    pmGrid->addAction("Deselect all", this, [this] { Guarded([&] { miDeselectAllClick(); }); })
        ->setShortcut(QKeySequence("Ctrl+D"));
    pmGrid->addAction("Invert selection", this, [this] { Guarded([&] { miInvertSelectionClick(); }); })
        ->setShortcut(QKeySequence("Ctrl+I"));
    miZoomSelection = pmGrid->addAction("Zoom selection", this, [this] { Guarded([&] { tbShowSelectionOnMapClick(); }); });
    miZoomSelection->setObjectName("miZoomSelection");
    miZoomSelection->setShortcut(QKeySequence("Ctrl+Z"));
    miSplit = pmGrid->addAction("Split by current record", this, [this] { Guarded([&] { miSplitClick(); }); });
    miSplit->setObjectName("miSplit");
    miMakeStop = pmGrid->addAction("Make stop", this, [this] { Guarded([&] { miMakeStopClick(); }); });
    miMakeStop->setObjectName("miMakeStop");
    // Stays hidden until SetProfileObject or the opening of the menu finds a record set with
    // RecType 2.
    miMakeStop->setVisible(false);
    // One menu for the three grids: the row commands only on the view grid.
    for (QTableWidget* g : {ViewDBGrid, SatDBGrid, ObsDBGrid}) {
        g->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(g, &QWidget::customContextMenuRequested, this, [this, g](const QPoint& p) {
            const bool view = g == ViewDBGrid;
            const bool selected = view && !ViewDBGrid->selectionModel()->selectedRows().isEmpty();
            // Visibility is worked out each time the menu opens, because it depends on the grid
            // clicked, on the selection and on the kind of object shown.
            miEnable->setVisible(selected);
            miDisable->setVisible(selected);
            miZoomSelection->setVisible(selected);
            for (QAction* a : pmGrid->actions())
                if (a != miTableProps && a != miEnable && a != miDisable && a != miZoomSelection && a != miSplit &&
                    a != miMakeStop)
                    a->setVisible(view);
            // These two need more than the right grid. For the stop command the view is tested
            // before the cast, since object_ is a TQVX_Recordset only when the view is
            // pvRecordset.
            miSplit->setVisible(view && source_.View == pvRecordset);
            miMakeStop->setVisible(view && source_.View == pvRecordset && object_ &&
                                   static_cast<TQVX_Recordset*>(object_)->RecType == 2);
            QAction* chosen = pmGrid->exec(g->viewport()->mapToGlobal(p));
            // The table properties need to know which of the three grids was clicked, so this
            // entry is acted on through the result of exec; it has no triggered handler as the
            // others do.
            if (chosen == miTableProps) Guarded([&] { miTablePropsClick(*g); });
        });
    }
    // The menu's shortcuts work in the table without the menu open.
    for (QAction* a : pmGrid->actions())
        if (!a->shortcut().isEmpty()) {
            // This context limits the keys to the time when the focus is in the table or a child
            // of it, so Ctrl+A or Ctrl+D pressed elsewhere in the window is left alone.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            ViewDBGrid->addAction(a);
        }
}

TQVX_HeightProfileForm::~TQVX_HeightProfileForm() {
    // An empty track tells the listener to drop the points this window had reported.
    if (TrackChanged) TrackChanged({});
}

void TQVX_HeightProfileForm::closeEvent(QCloseEvent* e) {
    // Guarded on its own, so that a failure to store the columns is reported but does not keep the
    // window from closing.
    Guarded([&] { StoreColumns(); });
    // The table's width beside the chart and the satellites' height come back next time.
    if (leftPanel_->isVisible() && rightPanel_->isVisible()) SavePanelWidth(*leftPanel_);
    // A hidden panel is passed over, as its size is not one the user set.
    if (bottomPanel_->isVisible()) SavePanelHeight(*bottomPanel_);
    TQVX_MLang_Form::closeEvent(e);
}

void TQVX_HeightProfileForm::showEvent(QShowEvent* e) {
    TQVX_MLang_Form::showEvent(e);
    // The stored sizes are applied at the first showing only; on later ones the user's own
    // splitter positions stay.
    if (panelsRestored_ || !PositionManager()) return;
    panelsRestored_ = true;
    // Once the page has its size.
    QTimer::singleShot(0, this, [this] {
        int32_t w = 0, h = 0;
        const int total = split_->width(), high = vertical_->height();
        // A stored size is used only if it leaves more than 20 pixels for the other side. With a
        // total width of 900, a table width of 879 is accepted and 880 is ignored. The height must
        // also reach the satellite panel's minimum of 100.
        if (PositionManager()->GetHorzSplitter(w) && w > 0 && w < total - 20) split_->setSizes({w, total - w});
        if (PositionManager()->GetVertSplitter(h) && h >= 100 && h < high - 20) vertical_->setSizes({high - h, h});
    });
}

// Gives the name under which the view grid's column settings are stored. With no object it is
// empty, and saving, applying and the properties command all do nothing for an empty name.
std::string TQVX_HeightProfileForm::TableName() const {
    switch (source_.View) {
        case pvSolution:
            return "Solution";
        case pvRecordset:
            return "Epochs";
        case pvTriangle:
            return "Triangle";
        default:
            return {};
    }
}

void TQVX_HeightProfileForm::StoreColumns() {
    // Saves under appliedTable_, the name the present columns were set up for. TableName would be
    // wrong here: SetProfileObject has already changed source_ to the new object when OpenData
    // calls this.
    if (!appliedTable_.empty()) SaveGridColumns(*ViewDBGrid, appliedTable_);
    if (appliedTable_ == "Epochs") {
        SaveGridColumns(*SatDBGrid, "SatHeader");
        // The observation columns are skipped while that grid has no rows.
        if (ObsDBGrid->rowCount() > 0) SaveGridColumns(*ObsDBGrid, "ObservSlot");
    }
}

void TQVX_HeightProfileForm::SaveGridColumns(QTableWidget& grid, const std::string& table) {
    TXNV_Database* param = manager_.ParamDatabase();
    if (!param || table.empty() || grid.columnCount() == 0) return;
    TXNV_FieldsVisibilityManager m(0, table, param);
    // The list is built anew from the grid, so a field that is no longer a column does not linger
    // in the stored settings.
    m.Entries().clear();
    QHeaderView* h = grid.horizontalHeader();
    for (int c = 0; c < grid.columnCount(); ++c) {
        const QTableWidgetItem* head = grid.horizontalHeaderItem(c);
        if (!head) continue;
        const std::string field = head->data(Qt::UserRole).toString().toStdString();
        // A hidden column keeps the width it had when shown.
        const int width = grid.isColumnHidden(c) ? head->data(Qt::UserRole + 1).toInt() : grid.columnWidth(c);
        // The visual index is stored as the order, since the user may have dragged columns while
        // their logical index stays the same.
        m.AddOrUpdate(field, head->text().toStdString(), h->visualIndex(c), true, !grid.isColumnHidden(c), std::max(width, 0),
                      "");
    }
    m.SetLoaded(true);
    m.Save();
}

void TQVX_HeightProfileForm::ApplyGridColumns(QTableWidget& grid, const std::string& table) {
    TXNV_Database* param = manager_.ParamDatabase();
    if (!param || table.empty()) return;
    // Read only: the settings manager would write its row back when it goes.
    std::optional<std::vector<TRecFieldsParameters>> stored;
    try {
        auto rs = param->OpenRecordsetBound("SELECT DBGridProps FROM TableProps WHERE OperatorID = 0 AND TableName = ?", {table});
        // No row for this table leaves the columns as built.
        if (rs->Eof()) return;
        TArrayOfByte bytes;
        rs->GetBytes("DBGridProps", bytes);
        stored = ReadGridProps(bytes);
    } catch (const std::exception&) {
        return;  // the settings are a convenience: the columns stay as built
    }
    // Nothing stored (or a damaged row): every column as built.
    if (!stored || stored->empty()) return;
    std::vector<TRecFieldsParameters> entries = *stored;
    // The entries have to be taken in their stored order, because the columns are then moved into
    // place one by one from the left.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.Order < b.Order; });
    QHeaderView* h = grid.horizontalHeader();
    int place = 0;
    for (const TRecFieldsParameters& e : entries) {
        for (int c = 0; c < grid.columnCount(); ++c) {
            QTableWidgetItem* head = grid.horizontalHeaderItem(c);
            // Columns are matched by field name and not by caption, as captions depend on the
            // coordinate system and on the user. A stored field with no column in this grid
            // matches nothing and is dropped.
            if (!head || head->data(Qt::UserRole).toString().toStdString() != e.FieldName) continue;
            if (!e.Caption.empty()) {
                // A caption of the user's own, not one of the coordinate titles, stays over refills.
                static const std::set<std::string> titles = {"X", "Y", "Z", "Latitude", "Longitude", "Height", "North", "East"};
                // The flag tells FillTable not to overwrite this caption with the title of the
                // current coordinate kind.
                head->setData(Qt::UserRole + 2, !titles.count(e.Caption));
                // Columns 2 to 4 are the coordinates. A stored caption such as Latitude is not put
                // back there, since the project may meanwhile show North; FillTable has already
                // set the fitting title. Other columns take any stored caption.
                if (!titles.count(e.Caption) || c < 2 || c > 4) head->setText(Q(e.Caption));
            }
            if (e.Width > 0) grid.setColumnWidth(c, e.Width);
            // Kept so that SaveGridColumns can write the width back while the column is hidden.
            head->setData(Qt::UserRole + 1, e.Width);
            grid.setColumnHidden(c, !e.Visible);
            // place counts the matched entries only, so a dropped field leaves no gap. If X is
            // stored first and GPSTime second, X moves from position 2 to 0, which pushes GPSTime
            // to 1, where the next step finds it already in place. Columns placed earlier lie to
            // the left and are not disturbed.
            h->moveSection(h->visualIndex(c), std::min(place, grid.columnCount() - 1));
            ++place;
            break;
        }
    }
}

void TQVX_HeightProfileForm::miTablePropsClick(QTableWidget& grid) {
    const std::string table = &grid == ViewDBGrid ? TableName() : &grid == SatDBGrid ? "SatHeader" : "ObservSlot";
    if (table.empty() || (&grid != ViewDBGrid && source_.View != pvRecordset) || !manager_.ParamDatabase()) return;
    // The grid's present state is stored first, so the dialog starts from the widths and order on
    // screen instead of those saved last time.
    SaveGridColumns(grid, table);
    bool accepted = false;
    {
        // The settings object and the dialog live in this inner block, so both are destroyed
        // before ApplyGridColumns reads the stored settings again.
        TXNV_FieldsVisibilityManager m(0, table, manager_.ParamDatabase());
        TXNV_TablePropertiesForm dialog(this, m);
        accepted = RunTablePropsDialog(dialog);
        if (accepted) dialog.OKBtnClick();
    }
    if (accepted) ApplyGridColumns(grid, table);
}

std::string TQVX_HeightProfileForm::TimeText(gnss::models::GpsTime t) const {
    // Without project properties the time is shown in mode 0.
    return TQVX_Scenario::FormatTime(manager_.Properties() ? manager_.Properties()->TimeMode : 0, "", true, t);
}

void TQVX_HeightProfileForm::FillModes() {
    cbMode->clear();
    // Each item carries its mode number as data, since the offered modes and so their positions
    // differ from view to view.
    for (int m : ProfileModes(source_.View)) cbMode->addItem(Q(m == 3 ? text::Trim(GetStr(108)) : ProfileModeName(m)), m);
    cbMode->setEnabled(source_.View == pvSolution || source_.View == pvRecordset);
    const int i = cbMode->findData(3);
    cbMode->setCurrentIndex(i);
    // Set back to 3 together with the list, as the former mode need not be among those of the new
    // view.
    mode_ = 3;
}

void TQVX_HeightProfileForm::SetProfileObject(TQVX_Feature* object) {
    // The same pointer means nothing to do. A caller that changed the object itself must clear
    // object_ first to force a reload, as miSplitClick does.
    if (object == object_) return;
    WaitCursor wait;
    const ProfileView before = source_.View;
    object_ = object;
    // Starts from defaults, so no antenna offset, base position or flag of the former object is
    // left in the new description.
    source_ = {};
    source_.View = object ? ProfileViewOfType(object->Kind) : pvNone;
    source_.ObjectID = object ? object->ID : 0;
    miMakeStop->setVisible(false);
    if (source_.View == pvRecordset) {
        // The view was derived from the object's kind just above, and every cast of object_ in
        // this class relies on that pairing.
        auto* r = static_cast<TQVX_Recordset*>(object);
        if (r->Antenna) {
            const AntennaOffsets o = r->Antenna->GetOffsets();
            source_.AntennaNEU = {o.North, o.East, o.Up};
        }
        // Marks a static record set, RecType 0. TrackOnMap reads the flag, as such a set appears
        // on the map only with its track loaded.
        source_.StaticAt = r->RecType == 0;
        source_.ApproximatePosition = {r->X, r->Y, r->Z};
        miMakeStop->setVisible(r->RecType == 2);
    } else if (source_.View == pvSolution) {
        auto* s = static_cast<TQVX_Solution*>(object);
        // The base position comes from the site of the vector's first record set. If any link of
        // that chain is missing, HasBase stays at its default.
        if (s->Vector && s->Vector->Rec1)
            if (TQVX_Site* site = s->Vector->Rec1->GetSite()) {
                source_.BasePosition = {site->GetX(), site->GetY(), site->GetZ()};
                source_.HasBase = true;
            }
        // Holds when both ends of the vector have RecType 1. It also decides whether OpenData and
        // FillTable give the solution an RMS column.
        source_.MovingBase =
            s->Vector && s->Vector->Rec1 && s->Vector->Rec2 && s->Vector->Rec1->RecType == 1 && s->Vector->Rec2->RecType == 1;
    }
    // A static record set draws no track of its own unless the user shows it.
    const auto* shownSet = source_.View == pvRecordset ? static_cast<TQVX_Recordset*>(object) : nullptr;
    tbShowTrack->setVisible(shownSet != nullptr);
    tbShowTrack->setEnabled(shownSet && shownSet->RecType == 0);
    tbShowTrack->setChecked(shownSet && shownSet->TrackLoaded);
    // Going from one object to another of the same kind keeps the chosen mode; the list is rebuilt
    // only when the view changes.
    if (before != source_.View) FillModes();
    tbSatellites->setEnabled(source_.View == pvRecordset);
    {
        // A record set opens with the satellites as the project remembers them.
        const TQVX_ProjectProperties* props = manager_.Properties();
        // Without the blocker the toggled signal would call ShowSatellites here, while rows_ still
        // belongs to the former object. ArrangePanels and the call at the end do that work once
        // the rows are loaded.
        const QSignalBlocker quiet(tbSatellites);
        tbSatellites->setChecked(source_.View == pvRecordset && props && props->ShowSatellites);
    }
    // From here the order is fixed: OpenData replaces rows_, DrawChart indexes them, and
    // RefreshSelection combines the table's selection with the new series.
    ArrangePanels();
    OpenData();
    DrawChart();
    RefreshSelection();
    if (tbSatellites->isChecked() && source_.View == pvRecordset) Guarded([&] { ShowSatellites(); });
}

void TQVX_HeightProfileForm::OpenData() {
    // The columns as the user left them go with the rows' table name.
    StoreColumns();
    rows_ = source_.View == pvNone ? std::vector<RProfileRow>{} : LoadProfileRows(*manager_.ProjectDatabase(), source_);
    const std::string table = TableName();
    const bool withRms = source_.View == pvRecordset || (source_.View == pvSolution && source_.MovingBase);
    // The table has seven fixed columns and an eighth for RMS, so a count above 7 tells whether
    // the RMS column is there. If the name or this differs from what is needed, the columns are
    // removed, FillTable builds them anew, and the emptied appliedTable_ makes the stored settings
    // apply again below.
    if (table != appliedTable_ || (ViewDBGrid->columnCount() > 7) != withRms) {
        appliedTable_.clear();
        ViewDBGrid->setColumnCount(0);
    }
    FillTable();
    // Unequal after a rebuild, as appliedTable_ was emptied; on a plain reload the names match and
    // the user's current widths and order are not touched.
    if (table != appliedTable_) {
        ApplyGridColumns(*ViewDBGrid, table);
        if (source_.View == pvRecordset) {
            ApplyGridColumns(*SatDBGrid, "SatHeader");
            ApplyGridColumns(*ObsDBGrid, "ObservSlot");
        }
        appliedTable_ = table;
    }
}

void TQVX_HeightProfileForm::FillTable() {
    const std::vector<int32_t> keep = Selection();
    filling_ = true;
    ViewDBGrid->setUpdatesEnabled(false);
    ViewDBGrid->clearContents();
    // Epochs and moving-base results carry their RMS too.
    const bool withRms = source_.View == pvRecordset || (source_.View == pvSolution && source_.MovingBase);
    // The titles are made only for a grid without columns, so a reload keeps the title items with
    // their captions and flags.
    if (ViewDBGrid->columnCount() == 0) {
        std::vector<std::pair<const char*, QString>> heads = {{"GPSTime", Q(text::Trim(GetStr(75)))},
                                                              {"Enabled", "Enabled"},
                                                              {"X", "X"},
                                                              {"Y", "Y"},
                                                              {"Z", "Z"},
                                                              {"PDOP", "PDOP"},
                                                              {"SatUsed", "Satellites"}};
        if (withRms) heads.push_back({"RMS", Q(text::Trim(GetStr(227)))});
        SetHeads(*ViewDBGrid, heads);
    }
    ViewDBGrid->setRowCount(static_cast<int>(rows_.size()));
    const TQVX_ProjectProperties* props = manager_.Properties();
    // X, Y, Z titled by the kind of the display coordinates.
    {
        static const char* const titles[3][3] = {
            {"X", "Y", "Z"}, {"Latitude", "Longitude", "Height"}, {"North", "East", "Height"}};
        // The kind is an index into the three rows of titles, hence the clamp. Without project
        // properties the titles are X, Y and Z.
        const int kind = props ? std::clamp(props->DisplayCoordKind(), 0, 2) : 0;
        for (int c = 0; c < 3; ++c)
            if (QTableWidgetItem* h = ViewDBGrid->horizontalHeaderItem(2 + c);
                h && h->data(Qt::UserRole + 2).toBool() == false)  // a caption the user gave stays
                h->setText(titles[kind][c]);
    }
    for (size_t i = 0; i < rows_.size(); ++i) {
        const RProfileRow& r = rows_[i];
        const int row = static_cast<int>(i);
        auto* t = new QTableWidgetItem(Q(TimeText(r.Time)));
        // The row key travels with the time cell.
        t->setData(Qt::UserRole, r.Key);
        ViewDBGrid->setItem(row, 0, t);
        ViewDBGrid->setItem(row, 1, new QTableWidgetItem(r.Enabled ? "Yes" : "No"));
        // The position in the project's display system: north (or X, latitude), east, height.
        std::array<std::string, 3> xyz;
        // A row without a position keeps empty coordinate cells, not zeros that would look like a
        // real place.
        if (r.HasPosition) {
            if (props) {
                // The first text returned is the east or longitude, which belongs in the second
                // column; that is why xyz[1] comes before xyz[0].
                props->FormatDisplayCoordinates(xyz[1], xyz[0], " ", false, xyz[2], r.Position[0], r.Position[1], r.Position[2]);
            } else {
                for (size_t c = 0; c < 3; ++c) xyz[c] = QString::number(r.Position[c], 'f', 4).toStdString();
            }
        }
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(Q(xyz[static_cast<size_t>(c)]));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            ViewDBGrid->setItem(row, 2 + c, item);
        }
        ViewDBGrid->setItem(row, 5, new QTableWidgetItem(QString::number(r.Pdop, 'f', 1)));
        ViewDBGrid->setItem(row, 6, new QTableWidgetItem(QString::number(r.SatUsed)));
        if (ViewDBGrid->columnCount() > 7) {
            auto* rms = new QTableWidgetItem(
                r.HasPosition ? Q(FormatFloatPattern("0.000", props ? props->DisplayLength(r.Rms) : r.Rms)) : QString());
            rms->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            ViewDBGrid->setItem(row, 7, rms);
        }
    }
    // An empty appliedTable_ means the columns were just built and have no widths worth keeping.
    // Otherwise fitting them to the contents would undo the user's widths at each reload.
    if (appliedTable_.empty()) ViewDBGrid->resizeColumnsToContents();
    ViewDBGrid->setUpdatesEnabled(true);
    filling_ = false;
    SetSelection(keep);
}

std::vector<int32_t> TQVX_HeightProfileForm::Selection() const {
    std::vector<int32_t> keys;
    // The bounds test matters during a reload: OpenData replaces rows_ before the table gets its
    // new row count, so a selected row can lie past the end of rows_.
    for (const QModelIndex& i : ViewDBGrid->selectionModel()->selectedRows())
        if (static_cast<size_t>(i.row()) < rows_.size()) keys.push_back(rows_[static_cast<size_t>(i.row())].Key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

void TQVX_HeightProfileForm::SetSelection(const std::vector<int32_t>& keys) {
    // Keys that are not among the rows are ignored, and an empty list clears the selection. The
    // current row is not moved, so the marker and the satellites shown stay with their epoch.
    const std::set<int32_t> wanted(keys.begin(), keys.end());
    filling_ = true;
    ViewDBGrid->setUpdatesEnabled(false);
    ViewDBGrid->clearSelection();
    QItemSelection sel;
    int last = -1;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (wanted.count(rows_[i].Key)) {
            const int r = static_cast<int>(i);
            // The ranges are gathered and applied in one call below, which spares the table a
            // selection change for every row.
            sel.select(ViewDBGrid->model()->index(r, 0), ViewDBGrid->model()->index(r, ViewDBGrid->columnCount() - 1));
            last = r;
        }
    ViewDBGrid->selectionModel()->select(sel, QItemSelectionModel::Select);
    // Brings the last selected row into view.
    if (last >= 0) ViewDBGrid->scrollToItem(ViewDBGrid->item(last, 0));
    ViewDBGrid->setUpdatesEnabled(true);
    filling_ = false;
    // The selection signals were muted by filling_, so the chart, the track and the status are
    // updated here, once for the whole change.
    RefreshSelection();
}

void TQVX_HeightProfileForm::SetMode(int mode) {
    mode_ = mode;
    const int i = cbMode->findData(mode);
    // A mode the list does not offer leaves the combo box alone but is still used for the chart.
    if (i >= 0) cbMode->setCurrentIndex(i);
    DrawChart();
    RefreshSelection();
}

void TQVX_HeightProfileForm::DrawChart() {
    ClearChart(*AChart);
    // points_, pointRows_ and the plotted list are filled in step: index i means the same point in
    // all three, and pointRows_ leads back to rows_. With rows 0, 1 and 2 and row 1 disabled,
    // pointRows_ is 0, 2. Adding to one without the others would select the wrong rows.
    points_.clear();
    pointRows_.clear();
    enabledSeries_ = new QScatterSeries;
    selectedSeries_ = new QScatterSeries;
    for (QScatterSeries* s : {enabledSeries_, selectedSeries_}) {
        s->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
        s->setMarkerSize(4);
        s->setPen(Qt::NoPen);
    }
    enabledSeries_->setColor(QColor(0, 128, 0));
    selectedSeries_->setColor(QColor(255, 0, 0));
    TQVX_ProjectProperties* p = manager_.Properties();
    const DisplayHeightFn height =
        p ? DisplayHeightFn([p](double x, double y, double z) { return p->DisplayHeight(x, y, z); }) : DisplayHeightFn();
    // A triangle is drawn in mode 3 whatever mode_ says.
    const int mode = source_.View == pvTriangle ? 3 : mode_;
    const int timeMode = p ? p->TimeMode : 0;
    const bool inv = cbInvers->isChecked();
    QList<QPointF> list;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const RProfileRow& r = rows_[i];
        // Disabled rows and rows without a value in this mode get no point, so the chart usually
        // has fewer points than the table has rows.
        if (!r.Enabled) continue;
        const auto v = ProfileValue(mode, r, height);
        if (!v) continue;
        const double t = static_cast<double>(r.Time) / gnss::models::kTicksPerSecond;
        // points_ holds time in seconds and the value, whichever way the axes are turned. The
        // plotted list below holds chart coordinates instead, which are swapped with the axes and
        // may be dates.
        points_.push_back({t, *v});
        pointRows_.push_back(i);
        // Time runs along the bottom in the project's time mode (date axes for 2 to 4).
        list.append(inv ? QPointF(*v, t) : QPointF(ChartTimeX(timeMode, r.Time), *v));
    }
    enabledSeries_->replace(list);
    AChart->addSeries(enabledSeries_);
    AChart->addSeries(selectedSeries_);
    // With the axes switched, the bottom axis carries the values and the time runs up the side in
    // plain seconds, so no date axis is made.
    QAbstractAxis* x = inv ? new QValueAxis : MakeTimeAxis(timeMode);
    auto* y = new QValueAxis;
    std::string modeTitle = ProfileModeName(mode);
    if (mode == 1 || mode == 2 || mode == 6 || mode == 7) modeTitle += ",°";
    std::string timeTitle;
    TimeModeName(timeMode, timeTitle);
    x->setTitleText(Q(inv ? modeTitle : timeTitle));
    y->setTitleText(Q(inv ? GetStr(216) : modeTitle));
    if (auto* v = qobject_cast<QValueAxis*>(x)) v->setLabelFormat(inv ? "%.4f" : "%.0f");
    y->setLabelFormat(inv ? "%.0f" : "%.4f");
    AChart->addAxis(x, Qt::AlignBottom);
    AChart->addAxis(y, Qt::AlignLeft);
    for (QScatterSeries* s : {enabledSeries_, selectedSeries_}) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    // A rubber-band zoom selects the rows it encloses (once both axes moved),
    // compared in the chart's own coordinates.
    auto range = [](QAbstractAxis* a) -> std::pair<double, double> {
        // Brings both kinds of axis to plain numbers; a date axis answers in milliseconds since
        // the epoch, the unit in which its range is set further down.
        if (auto* v = qobject_cast<QValueAxis*>(a)) return {v->min(), v->max()};
        auto* d = static_cast<QDateTimeAxis*>(a);
        return {static_cast<double>(d->min().toMSecsSinceEpoch()), static_cast<double>(d->max().toMSecsSinceEpoch())};
    };
    auto zoomed = [this, x, y, range] {
        if (zoomBusy_ || filling_) return;
        // A zoom changes both axes and so emits two signals. The first one starts a zero timer and
        // the second is dropped, so the selection is made once, when both ranges are final.
        zoomBusy_ = true;
        QTimer::singleShot(0, this, [this, x, y, range] {
            zoomBusy_ = false;
            // Resetting the zoom also moves the axes, but leaves the selection as it is.
            if (!AChart->isZoomed()) return;
            const std::pair<double, double> xs = range(x);
            Guarded([&] { SelectInPlotWindow(xs.first, xs.second, y->min(), y->max()); });
        });
    };
    if (auto* v = qobject_cast<QValueAxis*>(x)) connect(v, &QValueAxis::rangeChanged, this, zoomed);
    if (auto* d = qobject_cast<QDateTimeAxis*>(x)) connect(d, &QDateTimeAxis::rangeChanged, this, zoomed);
    connect(y, &QValueAxis::rangeChanged, this, zoomed);
    // Keeps the first setting of the ranges from being taken for a zoom by the user.
    filling_ = true;
    if (!list.isEmpty()) {
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        for (const QPointF& q : list)
            x0 = std::min(x0, q.x()), x1 = std::max(x1, q.x()), y0 = std::min(y0, q.y()), y1 = std::max(y1, q.y());
        // Leaves a margin of 2 percent along the bottom and 5 percent up the side: heights from
        // 100 to 110 get an axis from 99.5 to 110.5. The floor of 1e-6 gives a single point, or
        // equal values, a range that is not empty.
        const double dx = std::max(1e-6, (x1 - x0) * 0.02), dy = std::max(1e-6, (y1 - y0) * 0.05);
        if (auto* v = qobject_cast<QValueAxis*>(x))
            v->setRange(x0 - dx, x1 + dx);
        else
            static_cast<QDateTimeAxis*>(x)->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(x0 - dx)),
                                                     QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(x1 + dx)));
        y->setRange(y0 - dy, y1 + dy);
    }
    filling_ = false;
    // The points have new places, so the marker must be put on its point again.
    DrawCurrentMarker();
}

int TQVX_HeightProfileForm::CurrentEpochRow() const {
    // A table just opened stands on its first epoch.
    return ViewDBGrid->currentRow() < 0 && !rows_.empty() ? 0 : ViewDBGrid->currentRow();
}

void TQVX_HeightProfileForm::ShowSatellites() {
    const int row = CurrentEpochRow();
    // Emptying the table changes its current cell; with filling_ set, the handler does not take
    // that for a choice of another satellite, and currentSat_ survives.
    filling_ = true;
    SatDBGrid->setRowCount(0);
    ObsDBGrid->setRowCount(0);
    filling_ = false;
    // The tables are cleared before this test, so an object without epochs does not keep showing
    // the satellites of the former one.
    if (source_.View != pvRecordset || row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
    const auto sats = EpochSatellites(*manager_.ProjectDatabase(), rows_[static_cast<size_t>(row)].Key);
    filling_ = true;
    SatDBGrid->setRowCount(static_cast<int>(sats.size()));
    // Falls back to the first satellite if the remembered one is not seen in this epoch; -1 means
    // there is none at all.
    int keep = sats.empty() ? -1 : 0;
    for (size_t i = 0; i < sats.size(); ++i) {
        int system = 0, number = 0;
        // The stored number combines system and satellite. It is split for display only; the
        // combined number stays in the item's data for the lookup of the observations.
        gnss::models::SplitSatNumber(static_cast<gnss::models::SatNumber>(sats[i].SatNum), system, number);
        auto* first = new QTableWidgetItem(Q(SystemIndexToName(system)));
        first->setData(Qt::UserRole, sats[i].SatNum);
        const int r = static_cast<int>(i);
        SatDBGrid->setItem(r, 0, first);
        SatDBGrid->setItem(r, 1, new QTableWidgetItem(QString::number(number)));
        SatDBGrid->setItem(r, 2, new QTableWidgetItem(QString::number(sats[i].Azimuth, 'f', 1)));
        SatDBGrid->setItem(r, 3, new QTableWidgetItem(QString::number(sats[i].Elevation, 'f', 1)));
        if (sats[i].SatNum == currentSat_) keep = r;  // the satellite stays while the epoch changes
    }
    filling_ = false;
    if (keep >= 0) {
        SatDBGrid->setCurrentCell(keep, 0);
        currentSat_ = sats[static_cast<size_t>(keep)].SatNum;
        ShowObservations();
    }
}

void TQVX_HeightProfileForm::ShowObservations() {
    ObsDBGrid->setRowCount(0);
    const int row = CurrentEpochRow();
    // A currentSat_ of 0 means that no satellite has been chosen yet, and the table stays empty.
    if (row < 0 || static_cast<size_t>(row) >= rows_.size() || currentSat_ == 0) return;
    const auto obs = EpochObservations(*manager_.ProjectDatabase(), manager_.ParamDatabase(), rows_[static_cast<size_t>(row)].Key,
                                       currentSat_);
    ObsDBGrid->setRowCount(static_cast<int>(obs.size()));
    for (size_t i = 0; i < obs.size(); ++i) {
        const int r = static_cast<int>(i);
        ObsDBGrid->setItem(r, 0, new QTableWidgetItem(Q(obs[i].Type)));
        ObsDBGrid->setItem(r, 1, new QTableWidgetItem(QString::number(obs[i].Value, 'f', 3)));
        ObsDBGrid->setItem(r, 2, new QTableWidgetItem(QString::number(obs[i].LLI)));
        ObsDBGrid->setItem(r, 3, new QTableWidgetItem(QString::number(obs[i].SigStrength)));
    }
}

void TQVX_HeightProfileForm::SelectInPlotWindow(double x1, double x2, double y1, double y2) {
    std::vector<int32_t> keys;
    // Works on the plotted points, so the limits are in the units of the axes as they lie, also
    // with switched or date axes. This is the form in which a zoom delivers them.
    const QList<QPointF> plotted = enabledSeries_ ? enabledSeries_->points() : QList<QPointF>{};
    for (size_t i = 0; i < pointRows_.size() && i < static_cast<size_t>(plotted.size()); ++i) {
        const QPointF& q = plotted[static_cast<qsizetype>(i)];
        if (q.x() >= x1 && q.x() <= x2 && q.y() >= y1 && q.y() <= y2) keys.push_back(rows_[pointRows_[i]].Key);
    }
    SetSelection(keys);
}

void TQVX_HeightProfileForm::SelectInChartWindow(double t1, double t2, double v1, double v2) {
    std::vector<int32_t> keys;
    // Takes time in seconds and the value in the current mode and compares them with points_, so
    // the result does not depend on how the axes are drawn. A point exactly on a limit is
    // included.
    for (size_t i = 0; i < points_.size(); ++i) {
        const auto& [t, v] = points_[i];
        if (t >= t1 && t <= t2 && v >= v1 && v <= v2) keys.push_back(rows_[pointRows_[i]].Key);
    }
    SetSelection(keys);
}

void TQVX_HeightProfileForm::RefreshSelection() {
    const std::vector<int32_t> keys = Selection();
    const std::set<int32_t> chosen(keys.begin(), keys.end());
    std::vector<std::pair<double, double>> track;
    QList<QPointF> red;
    if (selectedSeries_ && enabledSeries_) {
        // The red points are copies of the plotted ones, so they fall exactly on them in any time
        // mode and with switched axes. A selected row that is disabled has no plotted point and
        // gets no red one.
        const QList<QPointF> all = enabledSeries_->points();
        for (size_t i = 0; i < pointRows_.size() && i < static_cast<size_t>(all.size()); ++i) {
            const RProfileRow& r = rows_[pointRows_[i]];
            if (!chosen.count(r.Key)) continue;
            red.append(all[static_cast<qsizetype>(i)]);
        }
        selectedSeries_->replace(red);
    }
    const bool trackShown = TrackOnMap();
    const bool long360 = MapLink.Long360 && MapLink.Long360();
    for (const RProfileRow& r : rows_) {
        double lat = 0, lon = 0;
        // The track holds longitude first, then latitude. On a map running from 0 to 360 degrees a
        // longitude of -10 is passed on as 350, to land on the same side as the rest of the map.
        if (chosen.count(r.Key) && r.Enabled && trackShown && RowLatLon(r, lat, lon))
            track.push_back({long360 && lon < 0 ? lon + 360 : lon, lat});
    }
    tbShowSelectionOnMap->setEnabled(!keys.empty());
    UpdateStatus();
    // Reported even when empty, so the listener removes the former selection.
    if (TrackChanged) TrackChanged(track);
}

bool TQVX_HeightProfileForm::TrackOnMap() const {
    if (source_.View == pvNone) return false;
    if (source_.View != pvRecordset) return true;
    // A record set that is not static always counts as shown; a static one only while its track is
    // loaded. Without a track shown, RefreshSelection reports no points and SelectInMapArea does
    // nothing.
    return !source_.StaticAt || static_cast<const TQVX_Recordset*>(object_)->TrackLoaded;
}

void TQVX_HeightProfileForm::tbShowSelectionOnMapClick() {
    if (MapLink.ZoomToTrackSelection) MapLink.ZoomToTrackSelection();
}

void TQVX_HeightProfileForm::tbShowTrackClick(bool shown) {
    if (source_.View != pvRecordset) return;
    WaitCursor wait;
    auto* r = static_cast<TQVX_Recordset*>(object_);
    r->SetTrackLoaded(shown);
    // The button follows the state the record set really has after the call, which need not be the
    // one asked for.
    tbShowTrack->setChecked(r->TrackLoaded);
    RefreshSelection();
    // Showing zooms to the track; hiding redraws.
    const TBounds b = r->TrackLoaded ? r->GetBounds() : TBounds{};
    // A shown track without valid bounds, or a map without a zoom function, ends in the plain
    // redraw.
    if (b.Valid && MapLink.ZoomTo)
        MapLink.ZoomTo(b.MinLon, b.MaxLon, b.MinLat, b.MaxLat);
    else if (MapLink.Redraw)
        MapLink.Redraw();
}

void TQVX_HeightProfileForm::ArrangePanels() {
    leftPanel_->setVisible(tbGrid->isChecked());
    rightPanel_->setVisible(tbChart->isChecked());
    // Printing and saving take the picture from the chart view, so they are offered only while it
    // is on show.
    tbPrint->setEnabled(tbChart->isChecked());
    tbSave->setEnabled(tbChart->isChecked());
    // The button may stay pressed while the object is no record set, hence the second condition.
    bottomPanel_->setVisible(tbSatellites->isChecked() && source_.View == pvRecordset);
}

void TQVX_HeightProfileForm::tbGridClick() {
    // At least one of table and chart stays.
    if (!tbGrid->isChecked() && !tbChart->isChecked()) tbChart->setChecked(true);
    ArrangePanels();
}

void TQVX_HeightProfileForm::tbChartClick() {
    if (!tbChart->isChecked() && !tbGrid->isChecked()) tbGrid->setChecked(true);
    ArrangePanels();
    if (tbChart->isChecked()) {
        // Drawn again when the chart comes back, followed by the selection, since the new series
        // starts without red points.
        DrawChart();
        RefreshSelection();
    }
}

void TQVX_HeightProfileForm::AddProfileMenuToMapMenu(QMenu& menu) {
    if (source_.View == pvNone) return;
    QMenu* sub = menu.addMenu(windowTitle());
    // The map empties its menu before each build: the sub-menu goes with its item.
    connect(sub->menuAction(), &QObject::destroyed, sub, &QObject::deleteLater);
    sub->setIcon(QIcon(QPixmap::fromImage(MenuImage(58))));
    const bool selected = !Selection().empty();
    for (QAction* a : pmGrid->actions()) {
        // Left out because it belongs to a grid and has no triggered handler, so an entry on the
        // map would do nothing.
        if (a == miTableProps) continue;
        // The conditions are worked out from the present state, as the visibility of the original
        // actions is brought up to date only when the grid's own menu opens.
        if (!selected && (a == miEnable || a == miDisable || a == miZoomSelection)) continue;
        if (a == miSplit && source_.View != pvRecordset) continue;
        if (a == miMakeStop && !(source_.View == pvRecordset && static_cast<TQVX_Recordset*>(object_)->RecType == 2)) continue;
        QAction* copy = sub->addAction(a->text());
        copy->setObjectName(a->objectName());
        // The entry on the map triggers the original action, so each command has one handler for
        // both menus.
        connect(copy, &QAction::triggered, a, &QAction::trigger);
    }
}

void TQVX_HeightProfileForm::UpdateStatus() {
    if (rows_.empty()) {
        lbStatus->setText(Q(GetStr(157)));
        return;
    }
    // Counted from 1 for the user. Without a current row it shows 1, in line with CurrentEpochRow,
    // which then takes the first epoch.
    const int current = std::max(0, ViewDBGrid->currentRow()) + 1;
    lbStatus->setText(Q(GetStr(368) + " " + FormatCount(current) + " " + GetStr(531) + " " +
                        FormatCount(static_cast<int64_t>(rows_.size())) + " (" +
                        FormatCount(static_cast<int64_t>(Selection().size())) + ")"));
}

std::string FormatCount(int64_t n) {
    // "# ##0": thousands grouped by blanks from 1000 on.
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A blank goes in where the digits still to come are a multiple of three: for 12345 that
        // is at i = 2, giving 12 345. Without the test of i, 123 would begin with a blank.
        if (i && (digits.size() - i) % 3 == 0) out += ' ';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

bool TQVX_HeightProfileForm::eventFilter(QObject* watched, QEvent* e) {
    if (watched == ChartView->viewport() && e->type() == QEvent::MouseMove) {
        try {
            ChartMouseMove(static_cast<QMouseEvent*>(e)->position());
        } catch (...) {
            // The readout is a help only.
        }
    }
    // The move is only watched and not consumed, so the rubber band of the chart view still
    // receives it.
    return TQVX_MLang_Form::eventFilter(watched, e);
}

void TQVX_HeightProfileForm::ChartMouseMove(const QPointF& at) {
    if (!enabledSeries_ || pointRows_.empty()) return;
    // Goes from viewport pixels through the scene to chart values; the series tells the chart
    // which axes to use.
    const QPointF value = AChart->mapToValue(ChartView->mapToScene(at.toPoint()), enabledSeries_);
    // Time runs along the bottom, or up the side with the axes switched.
    const bool inv = cbInvers->isChecked();
    const double t = inv ? value.y() : value.x();
    const QList<QPointF> plotted = enabledSeries_->points();
    size_t found = pointRows_.size();
    for (size_t i = 0; i < pointRows_.size() && i < static_cast<size_t>(plotted.size()); ++i) {
        const QPointF& q = plotted[static_cast<qsizetype>(i)];
        // Takes the first point not earlier than the cursor: with points at 10, 20 and 30 and the
        // cursor at 12, it is the one at 20. The scan counts on rows_ being in time order.
        if ((inv ? q.y() : q.x()) >= t) {
            found = i;
            break;
        }
    }
    // Past the last point there is nothing to read out, so both labels are emptied.
    if (found == pointRows_.size()) {
        lbX->clear();
        lbY->clear();
        return;
    }
    const RProfileRow& r = rows_[pointRows_[found]];
    lbX->setText(Q(text::Trim(GetStr(75)) + ": " + TimeText(r.Time)));
    // Read from points_, where the value is in the same place with or without switched axes.
    const double v = points_[found].second;
    const int mode = source_.View == pvTriangle ? 3 : mode_;
    switch (mode) {
        case 3:
            lbY->setText(Q(text::Trim(GetStr(108)) + ": " + FormatFloatPattern("0.000", v)));
            break;
        case 4:
            lbY->setText(Q("PDOP: " + FormatFloatPattern("0.000", v)));
            break;
        case 6:
            lbY->setText(Q("Heading: " + FormatFloatPattern("0.0000", v)));
            break;
        case 7:
            lbY->setText(Q("Pitch: " + FormatFloatPattern("0.0000", v)));
            break;
        default:
            break;
    }
}

void TQVX_HeightProfileForm::DrawCurrentMarker() {
    // Without a scene there is nowhere to put the marker yet.
    if (!AChart->scene()) return;
    if (!marker_) {
        // Made once and given to the scene itself, not to a series, so it outlasts the redrawing
        // of the chart. The high z value keeps it above the points.
        marker_ = new QGraphicsPixmapItem(QPixmap::fromImage(MenuImage(47)));
        marker_->setZValue(100);
        AChart->scene()->addItem(marker_);
    }
    // Hidden and reset first, so that each early return below leaves no marker at an old place.
    marker_->hide();
    markerPoint_.reset();
    const int row = ViewDBGrid->currentRow();
    if (!enabledSeries_ || row < 0 || static_cast<size_t>(row) >= rows_.size() || !rows_[static_cast<size_t>(row)].Enabled)
        return;
    // Finds the plotted point of the current table row; a row that has no value in this mode is
    // not in the list and gets no marker.
    const auto it = std::find(pointRows_.begin(), pointRows_.end(), static_cast<size_t>(row));
    if (it == pointRows_.end()) return;
    const QList<QPointF> plotted = enabledSeries_->points();
    const auto i = static_cast<qsizetype>(it - pointRows_.begin());
    if (i >= plotted.size()) return;
    const QPointF at = AChart->mapToPosition(plotted[i], enabledSeries_);
    // While zoomed in, the point can lie outside the plot area, where the marker would cover
    // titles or labels.
    if (!AChart->plotArea().contains(at)) return;
    markerPoint_ = plotted[i];
    const QSizeF size = marker_->pixmap().size();
    // Shifted by half its size, so the middle of the picture and not its corner sits on the point.
    marker_->setPos(at - QPointF(size.width() / 2, size.height() / 2));
    marker_->show();
}

void TQVX_HeightProfileForm::miEnableClick(bool enable) {
    // The keys are kept here because OpenData refills the table; they are set again once the new
    // rows are there.
    const std::vector<int32_t> keys = Selection();
    if (keys.empty() || source_.View == pvNone) return;
    WaitCursor wait;
    ChartView->setEnabled(false);
    SetProfileRowsEnabled(*manager_.ProjectDatabase(), source_, keys, enable);
    if (source_.View == pvRecordset) {
        auto* r = static_cast<TQVX_Recordset*>(object_);
        // The rows are already changed in the database at this point. A failure while updating the
        // record set or its site is therefore reported here, and the table and chart are still
        // reloaded to show what was stored.
        try {
            // The track shown follows the enabled epochs; the mean position and its site follow too.
            if (r->TrackLoaded) r->LoadTrack();
            r->ComputeMeanPosition();
            r->Write();
            // The record set is computed and written before its site is updated.
            if (TQVX_Site* site = r->GetSite()) {
                site->UpdatePosition();
                site->Write();
            }
        } catch (const std::exception&) {
            HandleApplicationException(std::current_exception());
        }
    }
    OpenData();
    DrawChart();
    SetSelection(keys);
    ChartView->setEnabled(true);
    // The mask marks the map layers to draw again: 32 for a solution, 8 + 1 for a record set, 128
    // for any other view, pvNone having returned at the start.
    manager_.InvalidateLayers(source_.View == pvSolution    ? 1u << 5
                              : source_.View == pvRecordset ? (1u << 3) | (1u << 0)
                                                            : 1u << 7,
                              true);
}

void TQVX_HeightProfileForm::miSelectAllClick() {
    std::vector<int32_t> keys;
    for (const RProfileRow& r : rows_) keys.push_back(r.Key);
    SetSelection(keys);
}

void TQVX_HeightProfileForm::miDeselectAllClick() { SetSelection({}); }

void TQVX_HeightProfileForm::miInvertSelectionClick() {
    const std::vector<int32_t> now = Selection();
    // With nothing selected, the inversion is the whole table.
    if (now.empty()) return miSelectAllClick();
    const std::set<int32_t> chosen(now.begin(), now.end());
    std::vector<int32_t> keys;
    for (const RProfileRow& r : rows_)
        if (!chosen.count(r.Key)) keys.push_back(r.Key);
    SetSelection(keys);
}

void TQVX_HeightProfileForm::SelectAtMapPoint(bool remove, bool add, double lat, double lon) {
    if (!MapLink.GeoToScreen || !MapLink.ScreenToGeo) return;
    double x = 0, y = 0, lat1 = 0, lon1 = 0, lat2 = 0, lon2 = 0;
    // Works in screen pixels, so the reach of a click is the same at any zoom. A click at 100, 50
    // covers 96 to 104 by 46 to 54. If a point cannot be converted, nothing is selected or
    // cleared.
    if (!MapLink.GeoToScreen(lat, lon, x, y)) return;
    // The square 4 pixels around the click.
    if (!MapLink.ScreenToGeo(x - 4, y - 4, lat1, lon1) || !MapLink.ScreenToGeo(x + 4, y + 4, lat2, lon2)) return;
    SelectInMapArea(remove, add, lat1, lon1, lat2, lon2);
}

void TQVX_HeightProfileForm::SelectInMapArea(bool remove, bool add, double lat1, double lon1, double lat2, double lon2) {
    if (!TrackOnMap()) return;  // a static record set without its track: nothing of it on the map
    WaitCursor wait;
    // A solution's disabled rows are not on the map; a record set's and a triangle's all are.
    const std::vector<int32_t> keys =
        MapAreaSelection(rows_, Selection(), remove, add, lat1, lon1, lat2, lon2, source_.View == pvSolution);
    // The present selection went into the call together with the remove and add flags, so the
    // result is the complete new selection and simply replaces the old one.
    SetSelection(keys);
}

void TQVX_HeightProfileForm::SelectStopRowsInProfile() {
    if (source_.View != pvSolution && source_.View != pvRecordset) return;
    std::vector<std::pair<gnss::models::GpsTime, gnss::models::GpsTime>> windows;
    const TQVX_ObjectList& stops = manager_.Stops();
    for (int i = 0; i < stops.Count(); ++i) {
        auto* stop = dynamic_cast<TQVX_Stop*>(stops.Items(i));
        // Only the stops selected in the project count, and of these only the ones that belong to
        // the object shown here.
        if (!stop || !stop->Selected) continue;
        const bool ours = source_.View == pvSolution
                              // A stop placed by a single-point solution of the shown solution.
                              ? stop->SnapType == 2 && stop->Solution && stop->Solution->ParentSolutionID == source_.ObjectID
                              : stop->StopRecID == source_.ObjectID;
        if (ours) windows.push_back({stop->GPSTimeBeg, stop->GPSTimeEnd});
    }
    // With no such stop, and likewise with no row inside the time windows, the user's selection is
    // left as it was.
    if (windows.empty()) return;
    WaitCursor wait;
    const std::vector<int32_t> keys = RowsInTimeWindows(*manager_.ProjectDatabase(), source_, windows);
    if (!keys.empty()) SetSelection(keys);
}

void TQVX_HeightProfileForm::miSplitClick() {
    if (source_.View != pvRecordset) return;
    const int row = ViewDBGrid->currentRow();
    if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
    auto* r = static_cast<TQVX_Recordset*>(object_);
    // The ID is taken before the split and the record set looked up by it afterwards, so the old
    // pointer is not used once the split has run.
    const int32_t id = r->ID;
    setEnabled(false);
    struct Enable {
        QWidget* w;
        // Enables the window again on every way out, also when the split throws; otherwise it
        // would stay locked.
        ~Enable() { w->setEnabled(true); }
    } enable{this};
    manager_.SplitRecordsetAt(r, rows_[static_cast<size_t>(row)].Time);
    // Without this SetProfileObject would return at once if the lookup yields the same pointer,
    // and the table would still show the rows from before the split.
    object_ = nullptr;
    SetProfileObject(manager_.RecordsetByID(id));
    if (ObjectsChanged) ObjectsChanged();
}

void TQVX_HeightProfileForm::miMakeStopClick() {
    if (source_.View != pvRecordset) return;
    // Three checks come before anything is built: rows must be selected, the span must contain
    // selected epochs, and an occupation must cover it. Each failure ends with a message and
    // changes nothing.
    const std::vector<int32_t> keys = Selection();
    if (keys.empty()) {
        MessageBoxFmt("%s", {std::string("No select epoch")}, MsgDlgType::Information, {MsgDlgBtn::OK});
        return;
    }
    auto* r = static_cast<TQVX_Recordset*>(object_);
    const RMakeStopSpan span = MakeStopSpan(*manager_.ProjectDatabase(), r->ID, keys);
    if (span.Selected == 0) {
        MessageBoxFmt("%s", {std::string("No select epoch")}, MsgDlgType::Information, {MsgDlgBtn::OK});
        return;
    }
    if (!span.Covered) {
        MessageBoxFmt("%s", {std::string(kNoOccupationForStop)}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return;
    }
    TOccupationRecord record;
    record.BegTime = span.Begin;
    record.EndTime = span.End;
    record.Static = true;
    // The stop's occupation gets an identifier of its own.
    record.GUID = NewTGUID();
    if (r->Antenna) record.Antenna = OccupationAntennaOf(*r->Antenna);
    // A temporary stop that gives the dialog something to edit. It is owned here and goes when the
    // function ends; the stop that stays is made from the record further down.
    std::unique_ptr<TQVX_Stop> temporary = manager_.CreateStop(r->ID, record, true, nullptr);
    if (!temporary) return;
    TQVX_SitePropsForm dialog(manager_, *temporary, this);
    dialog.setWindowTitle("Create stop");
    dialog.pnCoordinates->hide();
    dialog.sbSnapTo->hide();
    // Owned by the panel it is created on, so it goes with the dialog.
    dialog.MakeStopParams = new TQVX_MakeStopParamsForm(dialog.pnMakeStop);
    dialog.pnMakeStop->layout()->addWidget(dialog.MakeStopParams);
    // The third number is the epochs inside the span that were not selected: 120 in all with 100
    // selected leaves 20.
    dialog.MakeStopParams->SetCounts(span.All, span.Selected, span.All - span.Selected, span.Intersections);
    dialog.pnMakeStop->show();
    // Cancelling leaves here, before any overlapped stop is deleted or an occupation is split.
    if (!RunStopDialog(dialog)) return;
    // The edits are in the dialog, so name, comment and antenna are copied into the record before
    // it is used for the split.
    record.Name = dialog.GetEditedName();
    record.Comment = dialog.meComment->toPlainText().toStdString();
    if (const TQVX_Antenna* a = dialog.AntennaCopy()) record.Antenna = OccupationAntennaOf(*a);
    // The stops the new one overlaps go first (their occupations merge back).
    for (int32_t id : span.IntersectingStops) {
        const TQVX_ObjectList& stops = manager_.Stops();
        for (int i = 0; i < stops.Count(); ++i)
            if (stops.Items(i)->ID == id) {
                // The list is fetched and searched anew for each ID, and the search ends right
                // after the deletion, because deleting a stop changes the list being walked.
                manager_.DeleteStop(static_cast<TQVX_Stop*>(stops.Items(i)));
                break;
            }
    }
    // Comes after the deletions, so the split finds the occupations as they are without the
    // overlapped stops.
    const auto made = SplitOccupationForStop(*manager_.ProjectDatabase(), r->ID, keys, span, record);
    if (made) manager_.CreateStop(r->ID, *made, false, nullptr);
    // Runs whether or not a stop was made, since the deletions alone may have changed what is
    // shown.
    OpenData();
    DrawChart();
    RefreshSelection();
    manager_.InvalidateLayers(1u << 2, true);
    if (ObjectsChanged) ObjectsChanged();
    // The overlapped stops are gone by now; say why none took their place.
    if (!made) MessageBoxFmt("%s", {std::string(kNoOccupationForStop)}, MsgDlgType::Warning, {MsgDlgBtn::OK});
}

}  // namespace qvx
