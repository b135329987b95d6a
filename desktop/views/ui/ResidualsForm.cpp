/*
 * Charts the residuals of one solution in a window that stays on top, and opens or raises that
 * window on request. The constructor already runs Refill, so ShowSolutionResiduals can ask HasData
 * whether to show the form at all. Refill reads the chosen carrier from the project database into
 * fill_ and makes chart series and list rows of it. Row i of the list, series_[i] and
 * fill_.Entries[i] belong together; check boxes, highlighting and statistics rely on that shared
 * index.
 */
#include "ResidualsForm.h"
#include "WaitCursor.h"

#include "ChartSupport.h"
#include "SmallDialogs.h"
#include "core/ExceptionHandler.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "processing/ProcessManager.h"
#include "project/ProcessSettings.h"
#include "project/ProjectProperties.h"
#include "project/Vector.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QScatterSeries>
#include <QToolButton>
#include <QVBoxLayout>

#include <fstream>

namespace qvx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Keeps the solution's ID and not the solution, so later refills and exports go to the database by
// that ID. WA_DeleteOnClose makes close() end the form's life, shown or not, so its pointer must
// not be used afterwards.
TQVX_ResidualsForm::TQVX_ResidualsForm(TQVX_ProcessManager& manager, TQVX_Solution& solution, QWidget* owner)
    : TQVX_MLang_Form(owner), manager_(manager), solutionID_(solution.ID) {
    setObjectName("QVX_ResidualsForm");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setMinimumSize(770, 512);
    setWindowTitle(Q("Residuals: " + solution.GetName()));
    TQVX_ProcessSettings* settings = nullptr;
    try {
        settings = solution.GetProcessSettings();
    } catch (const std::exception&) {
    }
    // Settings that are missing or fail to load leave the pointer null; the solution is then read
    // as a static one with value title 375. Title 222 needs static settings whose EngineMode is 8.
    rtk_ = settings && settings->Engine == 1;
    auto* stat = settings ? dynamic_cast<TQVX_StaticSettings*>(settings->EngineSettings.get()) : nullptr;
    valueTitle_ = Q(GetStr(stat && stat->EngineMode == 8 ? 222 : 375));

    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* tools = new QHBoxLayout;
    auto tool = [&](const char* name, const char* text, auto f) {
        auto* b = new QToolButton;
        b->setObjectName(name);
        b->setText(text);
        connect(b, &QToolButton::clicked, this, f);
        tools->addWidget(b);
    };
    tool("tbPrint", "Print", [this] { Print(); });
    tool("tbSave", "Save image", [this] {
        const QString path = QFileDialog::getSaveFileName(this, "Save image", {}, "PNG image (*.png);;JPEG image (*.jpg)");
        if (!path.isEmpty()) SaveChartImage(*ChartView, path);
    });
    tool("tbExportTXT", "Export to TXT", [this] {
        QString path = QFileDialog::getSaveFileName(this, "Export to TXT", {}, "CSV files (*.csv)");
        if (path.isEmpty()) return;
        if (!path.endsWith(".csv", Qt::CaseInsensitive)) path += ".csv";
        try {
            if (!ExportTo(path.toStdString()))
                MessageBoxFmt("Cannot write %s", {path.toStdString()}, MsgDlgType::Error, {MsgDlgBtn::OK});
        } catch (const std::exception&) {
            HandleApplicationException(std::current_exception());
        }
    });
    tools->addStretch();
    left->addLayout(tools);
    AChart = new QChart;
    AChart->legend()->hide();
    ChartView = new QChartView(AChart);
    ChartView->setObjectName("ChartView");
    ChartView->setRubberBand(QChartView::RectangleRubberBand);
    left->addWidget(ChartView, 1);
    top->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* carriers = new QHBoxLayout;
    rbL1 = new QRadioButton("L1");
    rbL1->setObjectName("rbL1");
    rbL1->setChecked(true);
    rbL2 = new QRadioButton("L2");
    rbL2->setObjectName("rbL2");
    carriers->addWidget(rbL1);
    carriers->addWidget(rbL2);
    right->addLayout(carriers);
    connect(rbL1, &QRadioButton::clicked, this, [this] { rbL1Click(true); });
    connect(rbL2, &QRadioButton::clicked, this, [this] { rbL1Click(false); });
    clbSat = new QListWidget;
    clbSat->setObjectName("clbSat");
    clbSat->setFixedWidth(200);
    clbSat->setSelectionMode(QAbstractItemView::ExtendedSelection);
    clbSat->setStyleSheet("QListWidget::item:selected { background: navy; color: white; }");
    clbSat->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(clbSat, &QListWidget::itemChanged, this, [this](QListWidgetItem* it) {
        const int row = clbSat->row(it);
        if (row >= 0 && static_cast<size_t>(row) < series_.size())
            series_[static_cast<size_t>(row)]->setVisible(it->checkState() == Qt::Checked);
    });
    connect(clbSat, &QListWidget::itemPressed, this, [this](QListWidgetItem* it) { SetCurrent(clbSat->row(it)); });
    auto* menu = new QMenu(this);
    menu->setObjectName("XNV_PopupMenu1");
    auto* all = menu->addAction("Select all", this, [this] { SelectAll(true); });
    all->setObjectName("miSelectAll");
    all->setShortcut(QKeySequence("Ctrl+A"));
    auto* none = menu->addAction("Deselect all", this, [this] { SelectAll(false); });
    none->setObjectName("miDeselectAll");
    none->setShortcut(QKeySequence("Ctrl+D"));
    menu->addAction("Statistics", this, [this] { miStatusClick(); })->setObjectName("miStatus");
    connect(clbSat, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& p) { menu->popup(clbSat->mapToGlobal(p)); });
    right->addWidget(clbSat, 1);
    top->addLayout(right);
    resize(900, 560);
    // Comes last because Refill reads rbL1, rtk_ and valueTitle_ and fills AChart and clbSat.
    Refill();
}

TQVX_ResidualsForm::~TQVX_ResidualsForm() = default;

bool TQVX_ResidualsForm::SeriesVisible(size_t i) const { return i < series_.size() && series_[i]->isVisible(); }

void TQVX_ResidualsForm::Refill() {
    const WaitCursor wait;
    // The old index would point into series that are about to be replaced, so nothing is
    // highlighted until the next press.
    current_ = -1;
    TXNV_Database& db = *manager_.ProjectDatabase();
    // The same button state goes out in two forms: the RTK reader takes a carrier index, 0 for L1
    // and 1 for L2, the static reader a flag that is true for L1.
    fill_ = rtk_ ? FillRtkResiduals(db, solutionID_, rbL1->isChecked() ? 0 : 1)
                 : FillStaticResiduals(db, solutionID_, rbL1->isChecked());
    std::vector<const RObsSeries*> shown;
    // These point into fill_.Entries, so fill_ must stay unchanged until the chart is filled.
    for (const RResidualEntry& e : fill_.Entries) shown.push_back(&e.Series);
    const int mode = manager_.Properties() ? manager_.Properties()->TimeMode : 0;
    std::string modeName;
    TimeModeName(mode, modeName);
    series_ = FillPointSeriesChart(*AChart, *clbSat, shown, {}, mode, Q(modeName), valueTitle_, 4,
                                   QScatterSeries::MarkerShapeRectangle);
    // One epoch: a second either side of it.
    if (!rtk_ && fill_.EpochCount == 1 && !AChart->axes(Qt::Horizontal).isEmpty()) {
        QAbstractAxis* x = AChart->axes(Qt::Horizontal).front();
        // With a single epoch LastTime is that epoch, so the axis spans two seconds around the
        // point. From mode 2 on the values are taken as milliseconds since 1970 and set as dates;
        // below that they are plain numbers.
        const double a = ChartTimeX(mode, fill_.LastTime - gnss::models::kTicksPerSecond),
                     b = ChartTimeX(mode, fill_.LastTime + gnss::models::kTicksPerSecond);
        if (mode >= 2)
            x->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(a)),
                        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(b)));
        else
            x->setRange(a, b);
    }
}

// Sets both buttons so that a call from code leaves the same state as a click. setChecked does not
// emit clicked, so this does not call itself again. Refill comes after, because it reads rbL1.
void TQVX_ResidualsForm::rbL1Click(bool l1) {
    rbL1->setChecked(l1);
    rbL2->setChecked(!l1);
    Refill();
}

// Works on the check marks, not on the selected rows that StatisticsText reads. A changed mark
// emits itemChanged, whose handler shows or hides the series.
void TQVX_ResidualsForm::SelectAll(bool checked) {
    for (int i = 0; i < clbSat->count(); ++i) clbSat->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Gives the previous series back the size 4 rectangle that Refill draws with, then marks the new
// one with a larger rotated rectangle. A row outside the series, such as -1, just clears the
// highlight.
void TQVX_ResidualsForm::SetCurrent(int row) {
    if (current_ >= 0 && static_cast<size_t>(current_) < series_.size()) {
        series_[static_cast<size_t>(current_)]->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
        series_[static_cast<size_t>(current_)]->setMarkerSize(4);
    }
    current_ = row >= 0 && static_cast<size_t>(row) < series_.size() ? row : -1;
    if (current_ >= 0) {
        series_[static_cast<size_t>(current_)]->setMarkerShape(QScatterSeries::MarkerShapeRotatedRectangle);
        series_[static_cast<size_t>(current_)]->setMarkerSize(7);
    }
}

std::string TQVX_ResidualsForm::StatisticsText() const {
    std::string text;
    for (int i = 0; i < clbSat->count(); ++i) {
        if (!clbSat->item(i)->isSelected() || static_cast<size_t>(i) >= fill_.Entries.size()) continue;
        // Two lookups: if row 2 is selected and Entries[2].Record is 5, the block comes from
        // Records[5]. A record with a Count of zero adds nothing.
        const RResidualRecord& r = fill_.Records[fill_.Entries[static_cast<size_t>(i)].Record];
        if (r.Count > 0) text += ResidualStatisticsBlock(r);
    }
    return text;
}

void TQVX_ResidualsForm::miStatusClick() {
    if (TfrmInfoBySQL* info = ShowInfoBySQL()) info->AddText(true, StatisticsText());
}

// Exports by solution ID alone, whatever carrier or check marks the window shows. The lines are
// built before the file is opened, so an exception while reading leaves an existing file
// untouched.
bool TQVX_ResidualsForm::ExportTo(const std::string& path) {
    const auto lines = ResidualCsvLines(*manager_.ProjectDatabase(), solutionID_);
    // Binary mode keeps the line ends as written; text mode on Windows would put a second "\r"
    // before each "\n".
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (const std::string& line : lines) out << line << "\r\n";
    return static_cast<bool>(out);
}

void TQVX_ResidualsForm::Print() {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // The window caption is not part of the chart, so the chart carries it as a title just for the
    // print.
    AChart->setTitle(windowTitle());
    QPainter painter(&printer);
    ChartView->render(&painter);
    AChart->setTitle({});
}

// Brings forward a window of the same solution found below the owner's top-level window, without
// refilling it. Without an owner nothing is searched and each call makes a new form.
void ShowSolutionResiduals(TQVX_ProcessManager& manager, TQVX_Solution& solution, QWidget* owner) {
    QWidget* top = owner ? owner->window() : nullptr;
    if (top)
        for (auto* w : top->findChildren<TQVX_ResidualsForm*>())
            if (w->SolutionID() == solution.ID) {
                w->show();
                w->raise();
                w->activateWindow();
                return;
            }
    auto* form = new TQVX_ResidualsForm(manager, solution, top);
    form->setWindowFlag(Qt::Window);
    if (!form->HasData()) {
        form->close();
        MessageBoxFmt("%s", {GetStr(516)}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return;
    }
    form->show();
    form->raise();
}

}  // namespace qvx
