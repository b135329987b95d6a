// The calculator window: the engine over the project, its panes and charts,
// and the settings all charts share.
#include "CalcForms.h"

#include "AddMacroDlg.h"
#include "core/BaseObject.h"
#include "core/ExceptionHandler.h"
#include "core/RegistryValues.h"
#include "gnss/TropoCall.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace qvx {

namespace {

// The single calculator window. The guarded pointer turns null by itself when the window is
// destroyed, so callers never get a dangling address.
QPointer<TCLC_Form>& Instance() {
    static QPointer<TCLC_Form> form;
    return form;
}

}  // namespace

TCLC_Form* CalculatorForm() { return Instance().data(); }

// Returns null if either database is missing. While a window is open it is brought to the front
// and returned as it is, still working on the databases it was created with.
TCLC_Form* OpenCalculator(TXNV_Database* Project, TXNV_Database* Param, QWidget* Owner) {
    if (!Project || !Param) return nullptr;
    QPointer<TCLC_Form>& form = Instance();
    if (!form) {
        // "Add macro" and "Edit macro" open the macro dialog.
        InstallMacroDialogs();
        form = new TCLC_Form(Project, Param, Owner);
        // Closing deletes the window, and closeEvent relies on this attribute to decide whether to
        // release the engine.
        form->setAttribute(Qt::WA_DeleteOnClose);
    }
    form->show();
    form->activateWindow();
    form->raise();
    return form.data();
}

// The order of the build steps matters: menus and tool bar take the actions made first,
// CreateTrees needs the splitter panels, the check marks and the Windows menu, and SetTimeFormat
// needs the menu items from BuildMenus. MarkTime starts as NaN, which stands for no mark.
TCLC_Form::TCLC_Form(TXNV_Database* Project, TXNV_Database* Param, QWidget* Owner)
    : TQVX_WinMenu_Form(Owner), ProjectDatabase(Project), MarkTime(std::numeric_limits<double>::quiet_NaN()) {
    setObjectName("CLC_Form");
    setWindowTitle("Raw data center");
    resize(1200, 760);
    Engine = std::make_unique<TQVX_EpochCalc>(Project, Param);
    Engine->OnProgress = [this](double fraction, const std::string&) {
        Progress(progress::Percent(fraction), NowLocalDateTime() - Engine->StartTime);
    };

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    mmMain = new QMenuBar(this);
    mmMain->setObjectName("mmMain");
    root->setMenuBar(mmMain);

    CreateActions();
    BuildMenus();
    BuildToolBar(root);
    BuildPanes(root);
    BuildStatusBar(root);
    CreateTrees();

    connect(pcCharts, &QTabWidget::currentChanged, this, [this] {
        // Walks a copy of the list, so the loop stays valid if activating a chart changes Charts.
        for (TClcChartFrm* c : std::vector<TClcChartFrm*>(Charts)) c->ActivateIfCurrentPage();
    });
    NewChart();
    // A change of the function set refreshes both places that list functions: the function pane
    // and the menu of each chart.
    Engine->Evaluator->OnFunctionsChanged = [this] {
        FncTree->Fill();
        for (TClcChartFrm* c : Charts) c->BuildFunctionMenu();
    };
    // Text chosen in the function pane goes to the current chart; without one the request is
    // dropped.
    FncTree->OnInsert = [this] {
        if (current_) current_->InsertChosenText();
    };
    SetTimeFormat(StoredTimeFormat(RegReadInt("Calculator", "TimeFormat")));
    int counter = 0;
    std::string name, code;
    // Each entry carries its model index as item data, and the change handler passes that on to
    // the engine.
    for (int index = 0; gnss::models::NextTropoModelName(counter, name, code); ++index)
        cbTropoModel->addItem(QString::fromStdString(name), index);
    cbTropoModel->setCurrentIndex(0);
    // Set explicitly because the handler is connected only afterwards, so selecting entry 0 does
    // not reach the engine by itself.
    Engine->SetTropoModel(0);
    // The exception is handled inside the slot because Qt does not support exceptions thrown out
    // of a slot through its event loop.
    connect(cbTropoModel, &QComboBox::currentIndexChanged, this, [this] {
        try {
            Engine->SetTropoModel(cbTropoModel->currentData().toInt());
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
    });
    FormCreated();
}

void TCLC_Form::CreateActions() {
    // Wraps each command so that whatever it throws ends in the application's handler instead of
    // passing through Qt. The command is copied into the connection, so it may outlive this call.
    auto act = [this](const char* name, const QString& caption, std::function<void()> f, bool checkable = false) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        a->setCheckable(checkable);
        connect(a, &QAction::triggered, this, [f] {
            try {
                f();
            } catch (...) {
                HandleApplicationException(std::current_exception());
            }
        });
        addAction(a);
        return a;
    };
    // The box commands ask the pane for its state and reverse it. The check mark is set again from
    // the pane in CreateTrees' callback, so the pane and not the action decides what is shown.
    actRecBox = act(
        "actRecBox", "Recordsets box", [this] { RecTree->SetShown(!RecTree->IsShown()); }, true);
    actSatBox = act(
        "actSatBox", "Satellites box", [this] { SatTree->SetShown(!SatTree->IsShown()); }, true);
    actFncBox = act(
        "actFncBox", "Functions box", [this] { FncTree->SetShown(!FncTree->IsShown()); }, true);
    actAll = act(
        "actAll", "All",
        [this] {
            // Qt has already toggled the action when this runs, so isChecked gives the new state,
            // and all three panes follow it whatever each showed before.
            const bool on = actAll->isChecked();
            for (TCLC_TreeForm* p : {static_cast<TCLC_TreeForm*>(RecTree), static_cast<TCLC_TreeForm*>(SatTree),
                                     static_cast<TCLC_TreeForm*>(FncTree)})
                p->SetShown(on);
        },
        true);
    actAll->setChecked(true);
    // Docking goes through the pane's own action, so the command here and the one in the pane take
    // the same path. The Windows menu is rebuilt because a pane may have become a window or
    // stopped being one.
    auto dock = [this](TCLC_TreeForm* p) {
        p->actDockable->trigger();
        RebuildWindowsMenu();
    };
    actDockRec = act(
        "actDockRec", "Dock recordsets", [this, dock] { dock(RecTree); }, true);
    actDockSat = act(
        "actDockSat", "Dock satellites", [this, dock] { dock(SatTree); }, true);
    actDockFnc = act(
        "actDockFnc", "Dock functions", [this, dock] { dock(FncTree); }, true);
    actNewChart = act("actNewChart", "New chart", [this] { NewChart(); });
    actMark = act(
        "actMark", "Mark",
        [this] {
            // MarkMode is the state that counts and the check mark follows it. Leaving the mode
            // resets MarkTime to NaN, so the old mark does not come back when the mode is switched
            // on again.
            MarkMode = !MarkMode;
            actMark->setChecked(MarkMode);
            if (!MarkMode) MarkTime = std::numeric_limits<double>::quiet_NaN();
            RepaintCharts();
        },
        true);
    actInsertOnDoubleClick = act(
        "actInsertOnDoubleClick", "Let insert satellite on double click",
        [this] {
            InsertOnDoubleClick = !InsertOnDoubleClick;
            actInsertOnDoubleClick->setChecked(InsertOnDoubleClick);
        },
        true);
    actExportAll = act("actExportAll", "Export all...", [this] { ExportAll(); });
    // These act on the current chart.
    actPrint = act("actPrint", "Print", [this] { GetCurrentChart()->actPrint->trigger(); });
    actAddSeries = act("actAddSeries", "Add Series", [this] { GetCurrentChart()->actAddSeries->trigger(); });
    // Like the two commands above, this uses GetCurrentChart, which falls back to the first chart
    // or a new one when none is current.
    actClearSeries = act("actClearSeries", "Clear Series", [this] { GetCurrentChart()->ClearSeries(); });
}

void TCLC_Form::BuildMenus() {
    QMenu* file = mmMain->addMenu("File");
    file->setObjectName("miFile");
    file->addActions({actExportAll, actPrint});
    QMenu* edit = mmMain->addMenu("Edit");
    edit->setObjectName("miEdit");
    edit->addActions({actAddSeries, actClearSeries});
    QMenu* view = mmMain->addMenu("View");
    view->setObjectName("miView");
    view->addActions({actRecBox, actSatBox, actFncBox, actAll});
    view->addSeparator();
    view->addActions({actDockRec, actDockSat, actDockFnc});
    view->addSeparator();
    QMenu* formats = view->addMenu("Time format");
    formats->setObjectName("miTimeFormat");
    auto* group = new QActionGroup(this);
    const char* names[] = {"UTC", "Seconds of day", "Seconds of week", "Seconds from the begining", "Internal"};
    // The tag is at once the format number, the position in TimeFormatItems and the item data, so
    // the captions must keep their order: "Seconds of week" is 2. SetTimeFormat accepts exactly
    // the range 0 to 4.
    for (int tag = 0; tag < 5; ++tag) {
        QAction* a = formats->addAction(names[tag]);
        a->setObjectName(QString("miTimeFormat%1").arg(tag));
        a->setCheckable(true);
        a->setData(tag);
        // An action group is exclusive by default, so checking one format clears the previous one.
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, tag] {
            SetTimeFormat(tag);
            RepaintCharts();
        });
        TimeFormatItems.push_back(a);
    }
    QMenu* options = mmMain->addMenu("Options");
    options->setObjectName("miOptions");
    options->addActions({actMark, actInsertOnDoubleClick});
    miWindows = mmMain->addMenu("Windows");
    miWindows->setObjectName("miWindows");
}

void TCLC_Form::BuildToolBar(QVBoxLayout* root) {
    tbMain = new QToolBar(this);
    tbMain->setObjectName("tbMain");
    tbMain->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbMain->addActions({actRecBox, actSatBox, actFncBox, actAll});
    tbMain->addSeparator();
    tbMain->addActions({actDockRec, actDockSat, actDockFnc});
    tbMain->addSeparator();
    tbMain->addActions({actNewChart, actMark, actInsertOnDoubleClick});
    tbMain->addSeparator();
    cbUsePrecise = new QCheckBox("Use precise navigation", tbMain);
    cbUsePrecise->setObjectName("cbUsePrecise");
    tbMain->addWidget(cbUsePrecise);
    cbPhaseVariations = new QCheckBox("Use phase variations", tbMain);
    cbPhaseVariations->setObjectName("cbPhaseVariations");
    tbMain->addWidget(cbPhaseVariations);
    auto* tropoCaption = new QLabel(" Tropo model ", tbMain);
    tropoCaption->setObjectName("lbTropoModel");
    tbMain->addWidget(tropoCaption);
    cbTropoModel = new QComboBox(tbMain);
    cbTropoModel->setObjectName("cbTropoModel");
    tbMain->addWidget(cbTropoModel);
    root->addWidget(tbMain);
    // The toggled signal also fires when code changes the box, and SetUsePrecise depends on that
    // to take back a refused request.
    connect(cbUsePrecise, &QCheckBox::toggled, this, [this](bool on) {
        try {
            SetUsePrecise(on);
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
    });
}

void TCLC_Form::BuildPanes(QVBoxLayout* root) {
    spMain = new QSplitter(Qt::Horizontal, this);
    spMain->setObjectName("spMain");
    spMain->setHandleWidth(3);
    spMain->setChildrenCollapsible(false);
    root->addWidget(spMain, 1);
    // A splitter places its children in the order they are created, so this table fixes the
    // positions 0 to 2 and leaves position 3 to the charts. CreateTrees uses the same positions
    // for its widths.
    const std::pair<QWidget**, const char*> panels[] = {{&pnRec, "pnRec"}, {&pnSat, "pnSat"}, {&pnFnc, "pnFnc"}};
    for (const auto& [panel, name] : panels) {
        *panel = new QWidget(spMain);
        (*panel)->setObjectName(name);
    }
    pcCharts = new QTabWidget(spMain);
    pcCharts->setObjectName("pcCharts");
    pcCharts->setDocumentMode(true);
    spMain->setSizes({230, 210, 200, 560});
    // Only the charts get a stretch factor, so they take up the extra width when the window grows.
    spMain->setStretchFactor(3, 1);
}

void TCLC_Form::BuildStatusBar(QVBoxLayout* root) {
    sbMain = new QStatusBar(this);
    sbMain->setObjectName("sbMain");
    pbGauge = new QProgressBar(sbMain);
    pbGauge->setObjectName("pbGauge");
    pbGauge->setFixedWidth(150);
    // The range matches the percent values to which Progress limits its input.
    pbGauge->setRange(0, 100);
    pbGauge->setValue(0);
    lbElapsed = new QLabel(sbMain);
    lbElapsed->setObjectName("lbElapsed");
    lbElapsed->setMinimumWidth(50);
    sbMain->addWidget(pbGauge);
    sbMain->addWidget(lbElapsed);
    root->addWidget(sbMain);
}

void TCLC_Form::CreateTrees() {
    // Called by a pane about itself: the address tells which of the three it is, and its action
    // takes over the state the pane reports. Setting a check mark does not emit triggered, so this
    // cannot start the command again.
    auto showHide = [this](TCLC_TreeAbsForm& p) {
        QAction* a = &p == RecTree ? actRecBox : &p == SatTree ? actSatBox : actFncBox;
        a->setChecked(p.IsShown());
        LayoutPanes();
    };
    // Docking also decides which panes are windows of their own, so the Windows menu is rebuilt
    // here as well.
    auto dockChange = [this](TCLC_TreeAbsForm& p) {
        QAction* a = &p == RecTree ? actDockRec : &p == SatTree ? actDockSat : actDockFnc;
        a->setChecked(p.IsDocked());
        LayoutPanes();
        RebuildWindowsMenu();
    };
    // The callbacks are attached only after all three panes exist, because they compare against
    // the pane pointers.
    RecTree = new TRecTree_Form(this, spMain, pnRec);
    SatTree = new TSatTree_Form(this, spMain, pnSat);
    FncTree = new TFncTree_Form(this, spMain, pnFnc);
    for (TCLC_TreeForm* p :
         {static_cast<TCLC_TreeForm*>(RecTree), static_cast<TCLC_TreeForm*>(SatTree), static_cast<TCLC_TreeForm*>(FncTree)}) {
        p->OnShowHide = showHide;
        p->OnDockChange = dockChange;
    }
    for (QAction* a : {actRecBox, actSatBox, actFncBox, actDockRec, actDockSat, actDockFnc}) a->setChecked(true);
    // The design widths, unless a pane brought its stored one.
    QList<int> sizes = spMain->sizes();
    const int design[] = {250, 210, 200};
    for (int i = 0; i < 3; ++i) {
        const auto* pane = i == 0   ? static_cast<TCLC_TreeForm*>(RecTree)
                           : i == 1 ? static_cast<TCLC_TreeForm*>(SatTree)
                                    : static_cast<TCLC_TreeForm*>(FncTree);
        const int32_t stored = RegReadInt(pane->RegKey() + "\\fixed", "Width");
        sizes[i] = StoredPaneWidth(stored, design[i]);
    }
    // The charts get what the panes leave, but at least 300. With the design widths and the
    // initial window width this is 1200 - 250 - 210 - 200 = 540.
    sizes[3] = std::max(300, width() - sizes[0] - sizes[1] - sizes[2]);
    spMain->setSizes(sizes);
}
TCLC_Form::~TCLC_Form() {
    // Set before anything is torn down, so that it already holds while the charts are deleted.
    destroying_ = true;
    // Clears the entry only if it is still this window. After a close that cleared it, a new
    // calculator may have been registered before this one is destroyed.
    if (Instance() == this) Instance().clear();
    // The charts go before the engine they evaluate with.
    for (TClcChartFrm* c : findChildren<TClcChartFrm*>()) delete c;
    Charts.clear();
    current_ = nullptr;
    Engine.reset();
}

void TCLC_Form::closeEvent(QCloseEvent* e) {
    // The base class goes first because it may refuse the close, and then nothing below may run.
    TQVX_WinMenu_Form::closeEvent(e);
    // The project may close right after its windows: nothing of the
    // engine outlives the close.
    if (e->isAccepted() && testAttribute(Qt::WA_DeleteOnClose)) {
        destroying_ = true;
        // Deletion on close is deferred, so the window still exists for a while. Clearing the
        // entry now makes OpenCalculator create a new window instead of returning this one.
        if (Instance() == this) Instance().clear();
        // findChildren returns a list of its own, so charts that take themselves out of Charts
        // while being deleted do not disturb the loop. They must be gone before the engine is
        // released.
        for (TClcChartFrm* c : findChildren<TClcChartFrm*>()) delete c;
        Charts.clear();
        current_ = nullptr;
        if (FncTree) FncTree->OnInsert = nullptr;
        // The callbacks are cut while the engine still exists, since this one is reached through
        // it.
        Engine->Evaluator->OnFunctionsChanged = nullptr;
        Engine.reset();
        // Panes hold no engine state; a late event finds no window to act on.
        for (QWidget* p : {static_cast<QWidget*>(RecTree), static_cast<QWidget*>(SatTree), static_cast<QWidget*>(FncTree)})
            if (p) p->setEnabled(false);
    }
}

TClcChartFrm* TCLC_Form::NewChart() { return new TClcChartFrm(this); }

// With no current chart the first in the list is taken, and with an empty list a new one is made.
// NewChart does not set current_ itself, so in that case the result relies on the chart making
// itself current while it is constructed.
TClcChartFrm* TCLC_Form::GetCurrentChart() {
    if (!current_) {
        if (!Charts.empty())
            SetCurrentChart(Charts.front());
        else
            NewChart();
    }
    return current_;
}

// The returned number only goes up and is not reused: if the last one was 3, the next chart gets 4
// even after a chart was removed.
int TCLC_Form::AddChart(TClcChartFrm* Chart) {
    Charts.push_back(Chart);
    return ++ChartCounter;
}

void TCLC_Form::RemoveChart(TClcChartFrm* Chart) {
    // Does not delete the chart. If it was the current one, none is current until another is set
    // or GetCurrentChart picks one.
    std::erase(Charts, Chart);
    if (current_ == Chart) SetCurrentChart(nullptr);
}

void TCLC_Form::SetCurrentChart(TClcChartFrm* Chart) { current_ = Chart; }

// The mark is shared, so every chart is redrawn, not only the one where it was set.
void TCLC_Form::SetMark(double Time) {
    MarkTime = Time;
    RepaintCharts();
}

void TCLC_Form::RepaintCharts() {
    for (TClcChartFrm* c : Charts) c->RepaintChart();
}

// Values outside 0 to 4 become 0, so the index into TimeFormatItems stays valid, provided
// BuildMenus has run. The value is written to the registry on every call, but the charts are not
// redrawn; the menu handler does that itself.
void TCLC_Form::SetTimeFormat(int Value) {
    if (Value < 0 || Value > 4) Value = 0;
    TimeFormat = Value;
    TimeFormatItems[static_cast<size_t>(Value)]->setChecked(true);
    RegWriteInt("Calculator", "TimeFormat", Value);
}

void TCLC_Form::SetTimeFilter() {
    for (TClcChartFrm* c : Charts) c->SetTimeFilter();
}

void TCLC_Form::ClearRecordsets() {
    // The engine is emptied first, so that the satellite pane is refilled from the cleared state.
    Engine->Clear();
    RefreshSatellites();
}

void TCLC_Form::RefreshSatellites() {
    if (SatTree) SatTree->Fill();
}

void TCLC_Form::SetUsePrecise(bool Flag) {
    // The engine is already released if the box changes between the close and the deletion of the
    // window.
    if (!Engine) return;
    Engine->SetUsePrecise(Flag);
    if (!Flag) return;
    // Without loaded data or precise orbits for its interval the box goes off again.
    const bool available =
        Engine->EpochCount > 0 && Engine->EpochModel && Engine->EpochModel->LoadPreciseOrbits(Engine->BeginTime, Engine->EndTime);
    // Unchecking the box emits toggled, which calls this method again with false and so switches
    // the engine back too. The conditions above are tested in order, so the orbits are requested
    // only when epochs and a model exist.
    if (!available) cbUsePrecise->setChecked(false);
}

void TCLC_Form::ExportAll() {
    // Exports from the history of the current chart only, and unlike the print command does
    // nothing when no chart is current.
    if (current_) current_->History->ExportAll();
}

void TCLC_Form::LayoutPanes() {
    // The splitter keeps the panels in their order: record sets, satellites,
    // functions, then the charts; a hidden panel takes its handle with it.
    for (QWidget* p : {pnRec, pnSat, pnFnc})
        if (p->isVisible() && p->width() < kMinPaneWidth) p->resize(kMinPaneWidth, p->height());
}

void TCLC_Form::RebuildWindowsMenu() {
    miWindows->clear();
    for (QObject* o : children()) {
        auto* w = qobject_cast<TQVX_MLang_Form*>(o);
        // Lists only direct children that are visible windows of their own; a docked pane is part
        // of this window and is left out.
        if (!w || !w->isWindow() || !w->isVisible()) continue;
        QAction* a = miWindows->addAction(w->windowTitle());
        // A guarded pointer, because the listed window may be deleted while its menu entry is
        // still there.
        QPointer<QWidget> target = w;
        connect(a, &QAction::triggered, this, [target] {
            if (!target) return;
            target->raise();
            target->activateWindow();
        });
    }
}

void TCLC_Form::Progress(int Percent, double Elapsed) {
    pbGauge->setValue(std::clamp(Percent, 0, 100));
    lbElapsed->setText(QString::fromStdString(LocalTimeText(Elapsed)));
    // repaint draws at once instead of waiting for the event loop, so the gauge and the time move
    // on even while a calculation keeps the loop from running.
    pbGauge->repaint();
    lbElapsed->repaint();
}

}  // namespace qvx
