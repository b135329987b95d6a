/*
 * Passes one point between two coordinate systems and starts the batch conversion of a text file
 * from the left system to the right one. Each side pairs a drop-down list with an entry frame: a
 * list item carries a pointer to a system, systems_ owns that system, and the frame shows the
 * point in it. A listed system is chosen through ListChanged and a new one comes in through
 * AddSystem, which keep list, frame and owned systems in step. Transfer and Batch both need a
 * system on each side.
 */
#include "CoordCalculatorForm.h"

#include "YQVCoordSysForm.h"
#include "YQVCoordinatesForm.h"

#include "coordsys/YQVCoordSys.h"
#include "core/Folders.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "ProgressForm.h"

#include <platform/Process.h>
#include "project/MapServices.h"
#include "project/ProjectProperties.h"
#include "FormHelpers.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QProgressBar>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

namespace qvx {

namespace {

using formhelpers::Q;
// The address of a listed system sits under this role; the "Select..." item has none, so reading
// it there gives null.
constexpr int kSystemRole = Qt::UserRole + 1;
TQVX_CoordCalculatorForm* g_calculator = nullptr;
const char* const kSelect = "Select...";

}  // namespace

TQVX_CoordCalculatorForm::TemplateChooser& TQVX_CoordCalculatorForm::BatchTemplateHook() {
    static TemplateChooser hook;
    return hook;
}

TQVX_CoordCalculatorForm* TQVX_CoordCalculatorForm::Instance() { return g_calculator; }

TQVX_CoordCalculatorForm* TQVX_CoordCalculatorForm::ShowCalculator(QWidget* owner) {
    if (g_calculator) return g_calculator;
    auto* w = new TQVX_CoordCalculatorForm(owner);
    w->setAttribute(Qt::WA_DeleteOnClose);
    // Above the main window, as its tool; the main window's own dialogs still come to the front.
    if (owner) w->setWindowFlag(Qt::Tool, true);
    w->show();
    return w;
}

TQVX_CoordCalculatorForm::TQVX_CoordCalculatorForm(QWidget* owner) : TQVX_MLang_Form(owner) {
    setObjectName("QVX_CoordCalculatorForm");
    setWindowTitle("Coordinate calculator");
    resize(760, 330);
    g_calculator = this;
    auto* outer = new QVBoxLayout(this);
    auto* centre = new QWidget(this);
    centre->setObjectName("pLeftCentrRight");
    auto* cl = new QHBoxLayout(centre);
    cl->setContentsMargins(0, 0, 0, 0);
    const char* sideNames[2] = {"pLeft", "pRight"};
    const char* listNames[2] = {"cbLeftWGSCSList", "cbRightWGSCSList"};
    QGroupBox* sides[2];
    for (int s = 0; s < 2; ++s) {
        sides[s] = new QGroupBox(Q(GetStr(759)), centre);
        sides[s]->setObjectName(sideNames[s]);
        auto* sl = new QVBoxLayout(sides[s]);
        Lists[s] = new QComboBox(sides[s]);
        Lists[s]->setObjectName(listNames[s]);
        Lists[s]->addItem(kSelect);
        // A combo box makes its first item current by itself; -1 leaves the side blank until a
        // system is chosen.
        Lists[s]->setCurrentIndex(-1);
        sl->addWidget(Lists[s]);
        Frames[s] = new TQVX_YQVCoordinatesForm(nullptr, sides[s]);
        sl->addWidget(Frames[s]);
        sl->addStretch(1);
        Frames[s]->stTitle->hide();
        Frames[s]->SetSourceNone();
        Frames[s]->hide();
        Frames[s]->SetEditable(true);
        connect(Lists[s], &QComboBox::activated, this, [this, s](int index) { ListChanged(s, index); });
    }
    auto* arrows = new QWidget(centre);
    arrows->setObjectName("pCentr");
    auto* al = new QVBoxLayout(arrows);
    al->addStretch(1);
    sbRight = new QToolButton(arrows);
    sbRight->setObjectName("sbRight");
    sbRight->setArrowType(Qt::RightArrow);
    sbLeft = new QToolButton(arrows);
    sbLeft->setObjectName("sbLeft");
    sbLeft->setArrowType(Qt::LeftArrow);
    al->addWidget(sbRight);
    al->addWidget(sbLeft);
    al->addStretch(1);
    cl->addWidget(sides[0], 1);
    cl->addWidget(arrows);
    cl->addWidget(sides[1], 1);
    outer->addWidget(centre, 1);
    auto* bottom = new QWidget(this);
    bottom->setObjectName("BottomPanel");
    auto* bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(0, 0, 0, 0);
    sbBatch = new QPushButton("Batch processing", bottom);
    sbBatch->setObjectName("sbBatch");
    sbClose = new QPushButton("Close", bottom);
    sbClose->setObjectName("sbClose");
    bl->addWidget(sbBatch);
    bl->addStretch(1);
    bl->addWidget(sbClose);
    outer->addWidget(bottom);
    connect(sbRight, &QToolButton::clicked, this, [this] { Transfer(1); });
    connect(sbLeft, &QToolButton::clicked, this, [this] { Transfer(0); });
    // Batch lets conversion errors through; they are caught here because an exception must not
    // travel through Qt's event handling.
    connect(sbBatch, &QPushButton::clicked, this, [this] {
        try {
            Batch();
        } catch (const std::exception& e) {
            MessageBoxFmt("%s", {std::string(e.what())}, MsgDlgType::Error, {MsgDlgBtn::OK});
        }
    });
    connect(sbClose, &QPushButton::clicked, this, [this] { close(); });
    // Read once, while the window is built: a hook set later does not enable the button of an open
    // calculator.
    if (!BatchTemplateHook()) {
        sbBatch->setEnabled(false);
        sbBatch->setToolTip("Coordinate text templates are not available in this build");
    }
    ChooseSystem = [this] { return ChooseCoordSys(GetStr(759), 7, this); };
    SelectOpenFileName = [this](const std::string& filter) {
        return QFileDialog::getOpenFileName(this, {}, {}, Q(filter)).toStdString();
    };
    OpenLog = [](const std::string& path) { return platform::RunAndWaitW("xdg-open", {path}, 1); };
    FormCreated();
}

// A closed calculator may be destroyed after a new one has registered itself, so the pointer is
// cleared only while it is still this window's. systems_ is destroyed before the base class
// deletes the child frames, so the frames have to let go of their systems in this body.
TQVX_CoordCalculatorForm::~TQVX_CoordCalculatorForm() {
    if (g_calculator == this) g_calculator = nullptr;
    // The frames point at the systems: they go first.
    for (auto* f : Frames) f->SetSourceNone();
}

// Deletion on close waits for the event loop. Clearing the pointer already here lets
// ShowCalculator make a new window in the meantime instead of returning the one about to go.
void TQVX_CoordCalculatorForm::closeEvent(QCloseEvent* e) {
    if (g_calculator == this) g_calculator = nullptr;
    TQVX_MLang_Form::closeEvent(e);
}

TQVX_YQVCoordSys* TQVX_CoordCalculatorForm::SystemOf(int side) const {
    return side == 0 || side == 1 ? Frames[side]->CurrentSystem() : nullptr;
}

void TQVX_CoordCalculatorForm::ListChanged(int side, int index) {
    QComboBox* list = Lists[side];
    // "Select..." stays the last item: with two systems listed the count is 3 and index 2 opens
    // the choice. A null answer goes on to AddSystem, which clears the side.
    if (index == list->count() - 1) {
        AddSystem(side, ChooseSystem ? ChooseSystem() : nullptr);
        return;
    }
    auto* cs = reinterpret_cast<TQVX_YQVCoordSys*>(list->itemData(index, kSystemRole).value<quintptr>());
    Frames[side]->SetSource(cs);
    Frames[side]->setVisible(cs != nullptr);
}

// Takes ownership of the system. If the side already lists one with an equal definition, that one
// is shown at its present place and the new object is destroyed on return. Null blanks the side
// but keeps its listed systems.
void TQVX_CoordCalculatorForm::AddSystem(int side, std::unique_ptr<TQVX_YQVCoordSys> system) {
    QComboBox* list = Lists[side];
    TQVX_YQVCoordinatesForm* frame = Frames[side];
    frame->setVisible(system != nullptr);
    if (!system) {
        list->setCurrentIndex(-1);
        frame->SetSourceNone();
        return;
    }
    auto& owned = systems_[side];
    for (int i = 0; i < list->count() - 1; ++i) {
        auto* cs = reinterpret_cast<TQVX_YQVCoordSys*>(list->itemData(i, kSystemRole).value<quintptr>());
        if (cs && cs->GetDefinition() == system->GetDefinition()) {
            frame->SetSource(cs);
            list->setCurrentIndex(i);
            return;
        }
    }
    TQVX_YQVCoordSys* cs = system.get();
    owned.push_back(std::move(system));
    list->insertItem(0, Q(cs->DisplayName()));
    list->setItemData(0, QVariant::fromValue(reinterpret_cast<quintptr>(cs)), kSystemRole);
    frame->SetSource(cs);
    list->setCurrentIndex(0);
    // Seven systems at most, newest first.
    while (list->count() > 8) {
        // With eight systems and "Select..." the count is 9, so index 7 is the oldest system. Its
        // address is read before the item goes, and the frame already shows the new system when
        // the old one is destroyed.
        const int last = list->count() - 2;
        auto* old = reinterpret_cast<TQVX_YQVCoordSys*>(list->itemData(last, kSystemRole).value<quintptr>());
        list->removeItem(last);
        std::erase_if(owned, [&](const auto& p) { return p.get() == old; });
    }
}

// Clicking an arrow tool button does not take the keyboard focus, so a field being typed in would
// still have it when the point is read. Clearing the focus makes the field act as if the user had
// left it.
void TQVX_CoordCalculatorForm::ValidatePending() {
    // The leave rule of each frame's field being typed in.
    for (auto* f : Frames)
        if (QWidget* w = f->focusWidget()) w->clearFocus();
}

void TQVX_CoordCalculatorForm::Transfer(int toSide) {
    ValidatePending();
    if (!SystemOf(0)) {
        ShowMessageFmt("No select left a coordinate system");
        return;
    }
    if (!SystemOf(1)) {
        ShowMessageFmt("No select right a coordinate system");
        return;
    }
    const int from = toSide == 1 ? 0 : 1;
    double x, y, z;
    Frames[from]->GetXYZ(x, y, z);
    // One NaN is enough to stop, and the receiving side then keeps the point it shows.
    if (std::isnan(x) || std::isnan(y) || std::isnan(z)) {
        ShowMessageFmt(from == 0 ? "Left coordinate transformation cannot calculate correctly"
                                 : "Right coordinate transformation cannot calculate correctly");
        return;
    }
    Frames[toSide]->SetXYZ(x, y, z);
}

// The last result and log path are reset first, so a run that is cancelled or whose conversion
// throws leaves both empty. The systems, input file and template are checked in turn, and a
// missing one ends the run before anything is converted.
void TQVX_CoordCalculatorForm::Batch() {
    LastBatch = {};
    LastLogPath.clear();
    if (!SystemOf(0)) {
        ShowMessageFmt("No select left a coordinate system");
        return;
    }
    if (!SystemOf(1)) {
        ShowMessageFmt("No select right a coordinate system");
        return;
    }
    const std::string input =
        SelectOpenFileName ? SelectOpenFileName("Coordinate files (*.csv *.txt);;All files (*)") : std::string();
    if (input.empty()) return;
    auto& hook = BatchTemplateHook();
    if (!hook) return;
    const std::optional<RBatchTemplate> tmpl = hook(*SystemOf(0), input);
    if (!tmpl) return;
    const std::string output = TBatchConversion::OutputPathFor(input);
    TXNV_ProgressForm progress(this);
    progress.setWindowTitle(Q(GetStr(542)));
    progress.show();
    TBatchConversion batch(*SystemOf(0), *SystemOf(1), *tmpl);
    try {
        LastBatch = batch.Run(input, output, progress.Report());
    } catch (...) {
        progress.hide();
        throw;
    }
    progress.hide();
    if (!LastBatch.Log.empty()) {
        // The log goes to the open project's folder, else to the user data folder, else to the
        // system's temporary folder. An open project in /work/p gives /work/p/LogImportTxt.txt.
        const TQVX_ProjectProperties* p = ProjectContext().Properties;
        std::string folder =
            p && ProjectContext().ProjectOpen && !p->ProjectFolder.empty() ? p->ProjectFolder : Dirs().UserDataDir;
        if (folder.empty()) folder = std::filesystem::temp_directory_path().string();
        LastLogPath = (std::filesystem::path(folder) / "LogImportTxt.txt").string();
        WriteBatchLog(LastLogPath, LastBatch.Log);
        // The log has been written by now; if no viewer opens it, the user is told its path.
        if (!OpenLog || !OpenLog(LastLogPath))
            MessageBoxFmt("The log is saved in %s", {LastLogPath}, MsgDlgType::Error, {MsgDlgBtn::OK});
    }
}

}  // namespace qvx
