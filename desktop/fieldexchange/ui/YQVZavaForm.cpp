/*
 * Runs the single project list window: device rows with their jobs below, a progress panel laid
 * over the running row, and the import and export commands. Rows hold only entry IDs; entries
 * register themselves in a shared map, through which the window and its row delegate find them. A
 * run is driven by messages: RunCheckedEntries starts one entry and returns, kMsgJobStepDone moves
 * CurrentIndex on and calls it again, and EndRun follows when no row is left. Device commands
 * start a single action and end with kMsgDeviceActionDone. CurrentIndex is negative while idle,
 * and completions that arrive then are dropped.
 */
#include "YQVZavaForm.h"

#include "CheckEditListBox.h"
#include "FormHelpers.h"
#include "core/Folders.h"
#include "core/MessageDialog.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "core/ProgramMessages.h"
#include "importexport/OlderLocalizationReport.h"
#include "importexport/PointListImports.h"
#include "CoordTemplateForm.h"
#include "coordsys/YQVCoordSys.h"
#include "importexport/CoordTemplate.h"
#include "project/MapServices.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <unordered_map>
#include <utility>

namespace qvx {

using formhelpers::Named;
using formhelpers::Q;
using formhelpers::QtFilter;
using formhelpers::S;

namespace {

// Rows store the entry's ID under this role, not its pointer, so a row whose entry has gone finds
// null instead of a dangling address.
constexpr int kEntryRole = Qt::UserRole + 1;

// Incremented before use, so the first ID is 1. A row without an entry reads as 0 and therefore
// matches nothing.
std::atomic<int32_t> g_nextID{0};
// Living entries by ID (main thread only).
std::unordered_map<int32_t, TYQVZavaBase*>& Entries() {
    // Created on first use, so an entry constructed during static initialization elsewhere still
    // finds a ready map.
    static std::unordered_map<int32_t, TYQVZavaBase*> m;
    return m;
}
QPointer<TQVX_YQVZavaForm>& TheForm() {
    static QPointer<TQVX_YQVZavaForm> f;
    return f;
}
TYQVZavaStarter& Starter() {
    static TYQVZavaStarter s;
    return s;
}

// The text left of the first c, or the whole text when c is absent: "Job\tDone" cut at the tab
// gives "Job".
QString Before(const QString& text, QChar c) {
    const int at = text.indexOf(c);
    return at < 0 ? text : text.left(at);
}

// Pads to two digits and does not cut longer numbers: 7 gives "07", 123 stays "123".
std::string TwoDigits(long long v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); }

}  // namespace

// --- entries ------------------------------------------------------------------------

TYQVZavaBase::TYQVZavaBase() : ID(++g_nextID) { Entries()[ID] = this; }

// The entry takes its own row away, so its owner need not touch the list. The map slot is erased
// only if it still points here: after ResetIDs a newer entry may hold the same number.
TYQVZavaBase::~TYQVZavaBase() {
    auto& m = Entries();
    if (auto it = m.find(ID); it != m.end() && it->second == this) m.erase(it);
    if (TQVX_YQVZavaForm* f = TheForm()) {
        const int row = f->RowOf(this);
        if (row >= 0) f->RemoveRow(row);
    }
}

// The states that make a row a device row. Such a row has no check box, passes its check on to the
// jobs below it and ends the job group of the device above.
bool TYQVZavaBase::IsDeviceState(int s) {
    return s == kDeviceReady || s == kHandheldWaiting || s == kDeviceUnknown || s == kFieldReady || s == kFieldWaiting;
}

// Shows a status behind the caption; a negative row means "look it up". The text is appended as it
// is, so it must bring its own tab: caption "Job" with "\t50%" becomes two columns, and PrepareRun
// later cuts the row back to "Job".
void TYQVZavaBase::SetStatus(const std::string& text, int row) {
    TQVX_YQVZavaForm* f = TheForm();
    if (!f) return;
    if (row < 0) row = f->RowOf(this);
    if (row < 0 || row >= f->RowCount()) return;
    f->SetRowText(row, Caption + text);
}

// Gives null for an ID that was not issued or whose entry has been destroyed, which callers use to
// detect rows and messages that outlived their entry.
TYQVZavaBase* TYQVZavaBase::FindByID(int32_t id) {
    auto& m = Entries();
    const auto it = m.find(id);
    return it == m.end() ? nullptr : it->second;
}

void TYQVZavaBase::ResetIDs() { g_nextID = 0; }

// One record of program hooks shared by all callers. Its slots may be empty, so test a slot before
// calling it, as the code below does.
TYQVZavaProgram& YQVZavaProgram() {
    static TYQVZavaProgram p;
    return p;
}

void SetYQVZavaStarter(TYQVZavaStarter starter) { Starter() = std::move(starter); }
// Does nothing until a starter has been set.
void StartYQVZava(TQVX_YQVZavaForm& form) {
    if (Starter()) Starter()(form);
}

// --- drawing ------------------------------------------------------------------------

// A row: its picture, then the tab-separated columns, the status column where
// the progress panel stands during a run; device rows show no check box.
class TYQVZavaRowDelegate : public QStyledItemDelegate {
public:
    explicit TYQVZavaRowDelegate(TQVX_YQVZavaForm& form) : QStyledItemDelegate(&form), form_(form) {}

    void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(o, index);
        TYQVZavaBase* e = TYQVZavaBase::FindByID(index.data(kEntryRole).toInt());
        // The text is blanked so that the style draws background, check box and picture only;
        // paint then writes the columns itself. Leaving it would draw the tabbed text twice.
        o->text.clear();
        if (!e || TYQVZavaBase::IsDeviceState(e->State)) o->features &= ~QStyleOptionViewItem::HasCheckIndicator;
        if (e) {
            QImage picture = MenuImage(e->State);
            // A state without a picture of its own falls back to picture 0, so the decoration is
            // still there as the click target of a device row.
            if (picture.isNull()) picture = MenuImage(0);
            o->icon = QIcon(QPixmap::fromImage(picture));
            o->decorationSize = QSize(16, 16);
            o->features |= QStyleOptionViewItem::HasDecoration;
        } else {
            o->icon = QIcon();
            o->features &= ~QStyleOptionViewItem::HasDecoration;
        }
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QWidget* w = o.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, p, w);
        // A row whose entry has gone keeps its background but shows no text.
        if (!TYQVZavaBase::FindByID(index.data(kEntryRole).toInt())) return;
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &o, w);
        const QStringList columns = index.data(Qt::DisplayRole).toString().split('\t');
        // Each column gets the same width, the room left of the progress panel, plus a gap of 3.
        // With a room of 476 the second column starts 479 pixels after the first, about where the
        // panel stands during a run.
        const int room = form_.StatusWidth();
        p->save();
        p->setPen(o.palette.color(o.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        int x = textRect.left() + 2;
        for (const QString& c : columns) {
            const QString shown = TQVX_YQVZavaForm::Shortened(c, room, o.fontMetrics);
            p->drawText(QRect(x, textRect.top(), room + 3, textRect.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
            x += room + 3;
        }
        p->restore();
    }

    // A device row has no box: a click on its picture checks it (and its jobs).
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        TYQVZavaBase* e = TYQVZavaBase::FindByID(index.data(kEntryRole).toInt());
        if (e && TYQVZavaBase::IsDeviceState(e->State) && event->type() == QEvent::MouseButtonRelease) {
            QStyleOptionViewItem o = option;
            // Built exactly as for painting, with the check box already removed, so the picture
            // rectangle is the one the user sees.
            initStyleOption(&o, index);
            const QWidget* w = o.widget;
            QStyle* style = w ? w->style() : QApplication::style();
            const QRect picture = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &o, w);
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // The picture is widened by 4 pixels sideways and 2 up and down to make it easier to
            // hit. Clicks elsewhere in the row go on to the default handling.
            if (mouse->button() == Qt::LeftButton && picture.adjusted(-4, -2, 4, 2).contains(mouse->position().toPoint())) {
                const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                // Setting the check through the model raises itemChanged, and ItemChanged then
                // carries the new state to the device's jobs.
                return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // At least 20 pixels, so that the 18 pixel high progress panel fits inside a row.
        s.setHeight(std::max(s.height(), 20));
        return s;
    }

private:
    TQVX_YQVZavaForm& form_;
};

// --- the window ---------------------------------------------------------------------

TQVX_YQVZavaForm* TQVX_YQVZavaForm::Instance() { return TheForm(); }

// Keeps to one window: while it is open, further calls bring it to the front and ignore their
// owner argument. As closing deletes the window, callers should ask Instance again instead of
// keeping the pointer.
TQVX_YQVZavaForm* TQVX_YQVZavaForm::ShowYQVZavaForm(QWidget* owner) {
    if (!TheForm()) {
        auto* f = new TQVX_YQVZavaForm(owner);
        f->setAttribute(Qt::WA_DeleteOnClose);
        TheForm() = f;
    }
    TQVX_YQVZavaForm* f = TheForm();
    f->show();
    f->raise();
    f->activateWindow();
    return f;
}

// The build order matters: the progress panel is a child of the list's viewport, so the list comes
// first, and ConnectCommands reaches the list, the buttons and the menu actions, so it follows all
// of them.
TQVX_YQVZavaForm::TQVX_YQVZavaForm(QWidget* owner) : TQVX_MLang_Form(owner, true) {
    setObjectName("QVX_YQVZavaForm");
    setWindowTitle("Project list");
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont font("Tahoma");
    font.setPixelSize(11);
    setFont(font);
    // The list owns its work folder: exchange files handed to the devices live
    // in it until the window goes.
    WorkFolder = CreateTempDir();

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    BuildEntryList();
    v->addWidget(VectorPanel, 1);

    BuildButtonPanel(v);
    BuildOthersMenu();

    QListWidget* list = EntryList->CheckListBox;
    BuildProgressPanel(list);

    // A view does not own its delegate; the form, passed as parent, deletes it.
    list->setItemDelegate(new TYQVZavaRowDelegate(*this));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows come from the link roads only: the list's own keys that add or
    // remove rows are taken away.
    list->installEventFilter(this);
    list->verticalScrollBar()->installEventFilter(this);
    // The progress panel is positioned by hand over the running row, so it has to be placed again
    // whenever the rows scroll.
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceProgressPanel(); });

    ConnectCommands();

    // Buttons as wide as their captions.
    int sum = 0;
    // Widens a button whose caption needs more room. Four buttons of 85 pixels sum to 4 * 91 =
    // 364, so the window stays 982 wide unless long captions push the sum beyond that.
    for (QPushButton* b : {bImport, bExoprt, bCancel, bNewMap}) {
        const int need = b->fontMetrics().horizontalAdvance(b->text()) + 10;
        if (b->width() < need) b->resize(need, b->height());
        sum += b->width() + 6;
    }
    resize(std::max(982, sum), 655);
    setMinimumSize(400, 150);
    if (QWidget* main = owner ? owner->window() : nullptr) {
        // The list stays smaller than the main window: a height of 800 allows 725. The thresholds
        // keep the maximum above the minimum size set before, since 225 - 75 = 150 and 421 - 21 =
        // 400.
        if (main->height() > 225) setMaximumHeight(main->height() - 75);
        if (main->width() > 421) setMaximumWidth(main->width() - 21);
        if (width() > maximumWidth()) resize(maximumWidth(), height());
        if (height() > maximumHeight()) resize(width(), maximumHeight());
    }
    if (width() < 700) resize(700, height());
    FormCreated();
}

void TQVX_YQVZavaForm::BuildEntryList() {
    VectorPanel = Named(new QWidget(this), "VectorPanel");
    auto* vl = new QVBoxLayout(VectorPanel);
    vl->setContentsMargins(8, 8, 8, 8);
    vl->setSpacing(0);
    EntryList = new TCheckEditListBox(VectorPanel);
    EntryList->setObjectName("EntryList");
    // Makes the edit list box a plain child widget, so it sits in the panel's layout and does not
    // open as a window of its own.
    EntryList->setWindowFlags(Qt::Widget);
    if (auto* l = EntryList->layout()) l->setContentsMargins(0, 0, 0, 0);
    vl->addWidget(EntryList, 1);
    StatusPanel = Named(new QWidget(VectorPanel), "StatusPanel");
    StatusPanel->setFixedHeight(16);
    auto* sl = new QHBoxLayout(StatusPanel);
    sl->setContentsMargins(0, 0, 0, 0);
    lbStatus = Named(new QLabel("Status", StatusPanel), "lbStatus");
    sl->addWidget(lbStatus);
    vl->addWidget(StatusPanel);
}

void TQVX_YQVZavaForm::BuildButtonPanel(QVBoxLayout* v) {
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    v->addWidget(bevel);
    ButtonPanel = Named(new QWidget(this), "ButtonPanel");
    ButtonPanel->setFixedHeight(46);
    v->addWidget(ButtonPanel);
    bCancel = Named(new QPushButton("Close", ButtonPanel), "bCancel");
    bExoprt = Named(new QPushButton("Export", ButtonPanel), "bExoprt");
    bImport = Named(new QPushButton("Import", ButtonPanel), "bImport");
    bNewMap = Named(new QPushButton("NewMap", ButtonPanel), "bNewMap");
    bOthers = Named(new QPushButton("Others", ButtonPanel), "bOthers");
    for (QPushButton* b : {bCancel, bExoprt, bImport, bNewMap, bOthers}) {
        b->resize(85, 26);
        b->setAutoDefault(false);
    }
    // The panel has no layout: the filter catches its resize events and ButtonPanelResize places
    // the buttons.
    ButtonPanel->installEventFilter(this);
}

void TQVX_YQVZavaForm::BuildOthersMenu() {
    pmOthers = new QMenu(this);
    pmOthers->setObjectName("pmOthers");
    miManStatCon = Named(pmOthers->addAction("Manager static connection"), "miManStatCon");
    miDownloadCSDB = Named(pmOthers->addAction("Import database of coordinate systems"), "miDownloadCSDB");
    miUploadCSDB = Named(pmOthers->addAction("Export a database of coordinate systems"), "miUploadCSDB");
    miExportmap = Named(pmOthers->addAction("Export project file"), "miExportmap");
    miLocalizationYqvTxt = pmOthers->addMenu("Export control points from");
    miLocalizationYqvTxt->setObjectName("miLocalizationYqvTxt");
    miStandard = Named(miLocalizationYqvTxt->addAction("Standard"), "miStandard");
    miTxt = Named(miLocalizationYqvTxt->addAction("Txt file"), "miTxt");
    miPondera = Named(miLocalizationYqvTxt->addAction("Pondera"), "miPondera");
}

void TQVX_YQVZavaForm::BuildProgressPanel(QListWidget* list) {
    // A child of the viewport shares the coordinates of visualItemRect, which PlaceProgressPanel
    // relies on, and is clipped to the row area.
    ProgressPanel = Named(new QFrame(list->viewport()), "ProgressPanel");
    ProgressPanel->resize(400, 18);
    ProgressPanel->setAutoFillBackground(true);
    Gauge = Named(new QProgressBar(ProgressPanel), "Gauge");
    Gauge->setGeometry(8, 0, 129, 17);
    Gauge->setRange(0, 100);
    Gauge->setTextVisible(false);
    ProgressLabel = Named(new QLabel(ProgressPanel), "ProgressLabel");
    ProgressLabel->setGeometry(160, 0, 240, 17);
    ProgressPanel->hide();
}

void TQVX_YQVZavaForm::ConnectCommands() {
    QListWidget* list = EntryList->CheckListBox;
    // The form's create event.
    Closing = false;
    connect(list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { ItemChanged(item); });
    // Editing is routed through RowDoubleClicked, so the rule about which captions may be changed
    // stands in one place for double click and F2.
    EntryList->SetEditStarter([this] { RowDoubleClicked(); });
    EntryList->OnItemEdited = [this](QLineEdit*) {
        const int row = EntryList->CheckListBox->currentRow();
        TYQVZavaBase* e = EntryAt(row);
        // The edited text has to reach the Caption too, because SetStatus rebuilds the row from it
        // and would bring the old name back.
        if (e && RowText(row) != e->Caption) e->Caption = RowText(row);
    };
    connect(bCancel, &QPushButton::clicked, this, [this] { close(); });
    ExportHandler = [this] { ExportClick(); };
    // Calls through the slot at click time, so OpenPresetExport can exchange the handler after the
    // button has been connected.
    connect(bExoprt, &QPushButton::clicked, this, [this] {
        if (ExportHandler) ExportHandler();
    });
    connect(bImport, &QPushButton::clicked, this, [this] { ImportClick(); });
    connect(bNewMap, &QPushButton::clicked, this, [this] { NewMapClick(); });
    bOthers->installEventFilter(this);
    connect(miDownloadCSDB, &QAction::triggered, this, [this] { ImportCoordSysDBClick(); });
    connect(miUploadCSDB, &QAction::triggered, this, [this] { ExportCoordSysDBClick(); });
    connect(miExportmap, &QAction::triggered, this, [this] { ExportMapClick(); });
    connect(miStandard, &QAction::triggered, this, [this] { ControlPointsStandard(); });
    connect(miTxt, &QAction::triggered, this, [this] { ControlPointsTxt(); });
    connect(miPondera, &QAction::triggered, this, [this] { ControlPointsPondera(); });
    // A slot that can be replaced, for example to choose a file without a dialog. An empty result
    // means cancelled, and callers must treat it so. The default extension passed as third
    // argument is not used here.
    SelectOpenFileName = [this](const std::string& title, const std::string& filter, const std::string&) {
        const TQVX_Params* params = ProcessParams();
        const QString start = params ? Q(params->LastFolder) : QString();
        return S(QFileDialog::getOpenFileName(this, Q(title), start, QtFilter(filter)));
    };
}
TQVX_YQVZavaForm::~TQVX_YQVZavaForm() {
    // Cleared first, so entries destroyed from here on do not reach for the dying window. The test
    // matters because a new window may have been opened between this one's close and its deletion.
    if (TheForm() == this) TheForm() = nullptr;
    // Rows no longer reach the entries: they belong to the link roads.
    EntryList->CheckListBox->clear();
    TYQVZavaBase::ResetIDs();
    // Exchange files in the folder go with it, so whoever reads them must be done by now;
    // closeEvent has already told the roads to stop.
    if (!WorkFolder.empty()) DeleteDirTree(WorkFolder, true);
    // Covers a window closed while a coordinate system database was being copied: the completion
    // message that would have reloaded the systems no longer arrives.
    if (YQVZavaProgram().ReloadCoordSystemsIfEmpty) YQVZavaProgram().ReloadCoordSystemsIfEmpty();
}

void TQVX_YQVZavaForm::closeEvent(QCloseEvent* e) {
    // Set before the roads are told, so that a step message handled meanwhile ends the run and
    // does not start the next entry.
    Closing = true;
    // The roads drop their entries (and rows) and stop their threads. A road
    // may free itself (and clear its slots) inside its handler: the handlers
    // are taken out of their slots first.
    const auto cable = std::exchange(OnCableZavaClose, nullptr);
    const auto web = std::exchange(OnWebZavaClose, nullptr);
    if (cable) cable(*this);
    if (web) web(*this);
    // With WA_DeleteOnClose the object lives on for a moment after closing. Clearing the pointer
    // now makes a new request build a new window instead of raising this one.
    if (TheForm() == this) TheForm() = nullptr;
    TQVX_MLang_Form::closeEvent(e);
}

void TQVX_YQVZavaForm::resizeEvent(QResizeEvent* e) {
    TQVX_MLang_Form::resizeEvent(e);
    PlaceProgressPanel();
    Redraw();
}

bool TQVX_YQVZavaForm::eventFilter(QObject* watched, QEvent* e) {
    QListWidget* list = EntryList->CheckListBox;
    // Does not return, so the panel still gets its own resize event.
    if (watched == ButtonPanel && e->type() == QEvent::Resize) ButtonPanelResize();
    // The menu opens on the press, not on the click. The press is swallowed, otherwise the button
    // could stay drawn as pressed while the menu takes the mouse.
    if (watched == bOthers && e->type() == QEvent::MouseButtonPress && bOthers->isEnabled()) {
        pmOthers->popup(bOthers->mapToGlobal(QPoint(0, -3)));
        return true;
    }
    if (watched == list && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Insert || key == Qt::Key_Delete || key == Qt::Key_PageUp || key == Qt::Key_PageDown) return true;
        if (key == Qt::Key_F2) {
            RowDoubleClicked();
            return true;
        }
    }
    return TQVX_MLang_Form::eventFilter(watched, e);
}

// Order from the left: Import, Export, Close, New map, Others. With both or neither of Import and
// Others shown Close is centred, otherwise the middle gap is. At width 982 with five 85 pixel
// buttons the left edges are 271, 360, 449, 538 and 627.
void TQVX_YQVZavaForm::ButtonPanelResize() {
    const int m = ButtonPanel->width() / 2;
    const int top = (ButtonPanel->height() - bCancel->height()) / 2;
    // Asks isHidden and not isVisible: before the window is shown isVisible is false for every
    // button, while isHidden already tells which ones were taken out.
    const bool others = !bOthers->isHidden(), import = !bImport->isHidden();
    auto place = [top](QPushButton* b, int left) { b->move(left, top); };
    if (others == import) {
        place(bCancel, m - bCancel->width() / 2);
        place(bExoprt, bCancel->x() - 4 - bExoprt->width());
        place(bNewMap, bCancel->x() + bCancel->width() + 4);
    } else if (others) {
        place(bCancel, m - 4 - bCancel->width());
        place(bExoprt, bCancel->x() - 4 - bExoprt->width());
        place(bNewMap, m + 4);
    } else {
        place(bExoprt, m - 4 - bExoprt->width());
        place(bCancel, m + 4);
        place(bNewMap, bCancel->x() + bCancel->width() + 4);
    }
    if (import) place(bImport, bExoprt->x() - 4 - bImport->width());
    if (others) place(bOthers, bNewMap->x() + bNewMap->width() + 4);
}

// --- rows ---------------------------------------------------------------------------

QListWidget* TQVX_YQVZavaForm::CheckList() const { return EntryList->CheckListBox; }
int TQVX_YQVZavaForm::RowCount() const { return EntryList->CheckListBox->count(); }

// Null for a row out of range, a row without an entry and a row whose entry has gone, so callers
// test one result for all three.
TYQVZavaBase* TQVX_YQVZavaForm::EntryAt(int row) const {
    QListWidgetItem* item = row >= 0 && row < RowCount() ? EntryList->CheckListBox->item(row) : nullptr;
    if (!item) return nullptr;
    const QVariant id = item->data(kEntryRole);
    return id.isValid() ? TYQVZavaBase::FindByID(id.toInt()) : nullptr;
}

// Compares IDs only, so it still works from the entry's destructor, after the entry has left the
// map. Returns -1 when the entry has no row.
int TQVX_YQVZavaForm::RowOf(const TYQVZavaBase* entry) const {
    if (!entry) return -1;
    QListWidget* list = EntryList->CheckListBox;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(kEntryRole).toInt() == entry->ID) return i;
    return -1;
}

// Stricter than FindByID: the entry must also have a row in this window.
TYQVZavaBase* TQVX_YQVZavaForm::FindEntryByID(int32_t id) const {
    TYQVZavaBase* e = TYQVZavaBase::FindByID(id);
    return e && RowOf(e) >= 0 ? e : nullptr;
}

void TQVX_YQVZavaForm::InsertRow(int row, const std::string& text, TYQVZavaBase* entry) {
    QListWidget* list = EntryList->CheckListBox;
    // A position outside the list is pulled to its nearest end: row 99 in a list of 3 rows appends
    // as row 3.
    row = std::clamp(row, 0, list->count());
    auto* item = new QListWidgetItem(Q(text));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    if (entry) item->setData(kEntryRole, entry->ID);
    propagating_ = true;
    list->insertItem(row, item);
    propagating_ = false;
    // The running row moves with the rows inserted before it.
    if (CurrentIndex >= row && CurrentIndex < kZavaCanceled) ++CurrentIndex;
    PlaceProgressPanel();
}

// Deletes the list item but not the entry.
void TQVX_YQVZavaForm::RemoveRow(int row) {
    QListWidget* list = EntryList->CheckListBox;
    if (row < 0 || row >= list->count()) return;
    delete list->takeItem(row);
    // A row removed above the running one pulls the index along: running row 5 becomes 4 when row
    // 2 goes. Values from kZavaCanceled up are not row numbers and stay as they are.
    if (CurrentIndex > row && CurrentIndex < kZavaCanceled) --CurrentIndex;
    PlaceProgressPanel();
}

std::string TQVX_YQVZavaForm::RowText(int row) const {
    QListWidgetItem* item = row >= 0 && row < RowCount() ? EntryList->CheckListBox->item(row) : nullptr;
    return item ? S(item->text()) : std::string();
}

void TQVX_YQVZavaForm::SetRowText(int row, const std::string& text) {
    if (QListWidgetItem* item = row >= 0 && row < RowCount() ? EntryList->CheckListBox->item(row) : nullptr) {
        // Changing the text raises itemChanged as well. Without the flag, a status written to a
        // device row would copy the device's check over the checks of its jobs.
        propagating_ = true;
        item->setText(Q(text));
        propagating_ = false;
    }
}

bool TQVX_YQVZavaForm::IsChecked(int row) const {
    QListWidgetItem* item = row >= 0 && row < RowCount() ? EntryList->CheckListBox->item(row) : nullptr;
    return item && item->checkState() == Qt::Checked;
}

// Left without the propagating_ flag on purpose of effect: checking a device row from code also
// checks its jobs, just as a click on it does.
void TQVX_YQVZavaForm::SetChecked(int row, bool checked) {
    if (QListWidgetItem* item = row >= 0 && row < RowCount() ? EntryList->CheckListBox->item(row) : nullptr)
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

bool TQVX_YQVZavaForm::IsDeviceRow(int row) const {
    TYQVZavaBase* e = EntryAt(row);
    return e && TYQVZavaBase::IsDeviceState(e->State);
}

void TQVX_YQVZavaForm::Redraw() {
    EntryList->CheckListBox->viewport()->update();
    PlaceProgressPanel();
}

// The width left of the progress panel, which is also the column width: a viewport of 900 gives
// 900 - 400 - 24 = 476. The floor of 40 keeps columns from vanishing in a narrow window.
int TQVX_YQVZavaForm::StatusWidth() const {
    return std::max(40, EntryList->CheckListBox->viewport()->width() - ProgressPanel->width() - 24);
}

// Drops characters from the end until the rest plus "..." fits. The 3 extra pixels match the gap
// that paint leaves between columns. When nothing fits, the result is just "...".
QString TQVX_YQVZavaForm::Shortened(const QString& text, int width, const QFontMetrics& metrics) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    QString t = text;
    while (!t.isEmpty() && metrics.horizontalAdvance(t + "...") > width + 3) t.chop(1);
    return t + "...";
}

void TQVX_YQVZavaForm::PlaceProgressPanel() {
    QListWidget* list = EntryList->CheckListBox;
    // Called from many places, so it has to do nothing when no row is running, when the index lies
    // past the end or when the panel is hidden.
    if (CurrentIndex < 0 || CurrentIndex >= list->count() || ProgressPanel->isHidden()) return;
    const QRect r = list->visualItemRect(list->item(CurrentIndex));
    // In a viewport of 900 the panel starts at 900 - 400 + 10 - 16 = 494 and ends 6 pixels before
    // the edge. In a 20 pixel row it sits 1 pixel below the row's top.
    ProgressPanel->move(std::max(0, list->viewport()->width() - ProgressPanel->width() + 10 - 16),
                        r.top() + std::max(0, (r.height() - ProgressPanel->height()) / 2));
    ProgressPanel->raise();
    // The panel covers part of the row, so it takes the row's colours, highlighted or plain, to
    // look like a piece of it.
    const bool selected = list->currentRow() == CurrentIndex;
    QPalette pal = ProgressPanel->palette();
    pal.setColor(QPalette::Window, selected ? list->palette().color(QPalette::Highlight) : list->palette().color(QPalette::Base));
    ProgressPanel->setPalette(pal);
    QPalette lp = ProgressLabel->palette();
    lp.setColor(QPalette::WindowText,
                selected ? list->palette().color(QPalette::HighlightedText) : list->palette().color(QPalette::Text));
    ProgressLabel->setPalette(lp);
}

void TQVX_YQVZavaForm::ItemChanged(QListWidgetItem* item) {
    if (propagating_) return;
    QListWidget* list = EntryList->CheckListBox;
    const int row = list->row(item);
    // A job's check stays its own: it does not change the device row above it.
    if (!IsDeviceRow(row)) return;
    // A device's check goes to its jobs, up to the next device.
    propagating_ = true;
    // With devices in rows 0 and 3, checking row 0 also checks rows 1 and 2 and stops before row
    // 3. The flag set above keeps these changes from re-entering this handler.
    for (int i = row + 1; i < list->count() && !IsDeviceRow(i); ++i) list->item(i)->setCheckState(item->checkState());
    propagating_ = false;
}

void TQVX_YQVZavaForm::RowDoubleClicked() {
    TYQVZavaBase* e = EntryAt(EntryList->CheckListBox->currentRow());
    if (e && e->State == TYQVZavaBase::kNewJob) EntryList->CheckListBoxDblClick();
}

// --- runs ---------------------------------------------------------------------------

void TQVX_YQVZavaForm::StartEntry(int row) {
    QListWidget* list = EntryList->CheckListBox;
    // A negative index means that StartRun did not begin this work, as with an action that marks
    // its row itself, so count and clock start here.
    if (CurrentIndex < 0) {
        RunCount = 0;
        RunStartTime = QDateTime::currentDateTime();
    }
    CurrentIndex = row;
    if (row >= 0 && row < list->count()) list->setCurrentRow(row);
    ProgressPanel->show();
    ++RunCount;
    // Counts every checked row, device rows included. RunCount also rises for checked rows that
    // have no action, so both numbers are on the same basis.
    int checked = 0;
    for (int i = 0; i < list->count(); ++i) checked += IsChecked(i) ? 1 : 0;
    std::string status = Before(Q(RowText(row)), '\t').toStdString() + " " + std::to_string(RunCount) + " " + GetStr(531) + " " +
                         std::to_string(checked);
    if (row > 0) {
        // Elapsed time as hours, minutes and seconds: 3725 s gives 01:02:05. The lower bound of 0
        // covers a clock set back during the run.
        const long long s = std::max<long long>(0, RunStartTime.secsTo(QDateTime::currentDateTime()));
        status += "  " + GetStr(689) + " " + TwoDigits(s / 3600) + ":" + TwoDigits(s % 3600 / 60) + ":" + TwoDigits(s % 60);
    }
    lbStatus->setText(Q(status));
    PlaceProgressPanel();
    Redraw();
}

void TQVX_YQVZavaForm::SetProgressText(const std::string& text) {
    // The panel's 400 pixels less the label's offset of 160 and a margin of 16 leave 224 for the
    // text; longer text is cut with "...".
    const int room = ProgressPanel->width() - ProgressLabel->x() - 16;
    ProgressLabel->setText(Shortened(Q(text), room, EntryList->CheckListBox->fontMetrics()));
    Redraw();
}

// QProgressBar ignores a value outside its range and would stay at the old one, so a percentage of
// 105 is brought to 100 first.
void TQVX_YQVZavaForm::SetProgress(int percent) { Gauge->setValue(std::clamp(percent, 0, 100)); }

void TQVX_YQVZavaForm::SetBusy(bool busy) {
    // Close is left out, so the window can still be closed while a run is going.
    for (QPushButton* b : {bImport, bExoprt, bNewMap, bOthers}) b->setEnabled(!busy);
}

// Removes the statuses of the previous run from all rows by cutting at the first tab, and tells
// whether anything is checked. Every checked-row command calls it first, so a run does not begin
// with an empty selection.
bool TQVX_YQVZavaForm::PrepareRun() {
    QListWidget* list = EntryList->CheckListBox;
    bool any = false;
    for (int i = 0; i < list->count(); ++i) {
        SetRowText(i, S(Before(list->item(i)->text(), '\t')));
        any = any || IsChecked(i);
    }
    Redraw();
    if (!any) MessageBoxFmt("No Selected Project", {}, MsgDlgType::Warning, {MsgDlgBtn::OK});
    return any;
}

void TQVX_YQVZavaForm::StartRun(int operation) {
    SetBusy(true);
    RunCount = 0;
    RunStartTime = QDateTime::currentDateTime();
    // Must be set before RunCheckedEntries, which treats a negative index as "no run". It also
    // keeps StartEntry from resetting count and clock again.
    CurrentIndex = 0;
    RunCheckedEntries(operation);
}

// Starts the next checked entry that has an action for the operation, and returns while it works.
// Say row 0 is a checked device without an action and rows 1 and 2 are checked jobs: row 0 is
// counted and passed, row 1 starts, its completion sets the index to 2 and row 2 starts, and the
// next one finds index 3 past the end and ends the run.
void TQVX_YQVZavaForm::RunCheckedEntries(int operation) {
    bool waiting = false;
    if (!Closing && CurrentIndex >= 0) {
        for (int row = CurrentIndex; row < RowCount(); ++row) {
            if (!IsChecked(row)) continue;
            // Comes before the action, because the completion message finds its entry through the
            // CurrentIndex set here.
            StartEntry(row);
            TYQVZavaBase* e = EntryAt(row);
            if (!e) continue;
            // Operation 0 is import, 1 is export and any other value the control points export.
            // The same number comes back in wParam of kMsgJobStepDone to continue the run.
            TYQVZavaBase::TAction& slot = operation == 0 ? e->OnImport : operation == 1 ? e->OnExport : e->OnExportControlPoints;
            if (slot) {
                // The entry posts its completion; the run goes on from there.
                // A copy: the entry may go while its action shows a dialog.
                waiting = true;
                const TYQVZavaBase::TAction action = slot;
                action(*this);
                break;
            }
        }
    }
    if (!waiting) EndRun(operation);
}

void TQVX_YQVZavaForm::EndRun(int operation) {
    CurrentIndex = -1;
    ProgressPanel->hide();
    SetBusy(false);
    if (operation == 0) {
        // Posted, so the main window handles the changed data after this function has returned.
        if (YQVZavaProgram().MainWindow) platform::PostMessage(YQVZavaProgram().MainWindow, kMsgFieldDataChanged, 1, 0);
    } else if (ClearFileAfterRun) {
        // Makes the next Export ask for a file again; otherwise it would send the previous one,
        // even a control points file. The Layers preset switches this off because its file stays
        // the same.
        ExchangeFile.clear();
    }
}

// Undoes RunDeviceCommand, wait cursor included, and unlike EndRun it neither notifies the main
// window nor forgets the exchange file.
void TQVX_YQVZavaForm::ToIdle() {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    CurrentIndex = -1;
    ProgressPanel->hide();
    SetBusy(false);
}

void TQVX_YQVZavaForm::WndProc(const platform::WindowMessage& m) {
    const int w = static_cast<int>(m.wParam), l = static_cast<int>(m.lParam);
    switch (m.id) {
        // Copies: a handler may install its slot anew while it runs.
        case kMsgCableZava:
            if (const auto handler = OnCableZavaMessage) handler(m.wParam, m.lParam);
            return;
        case kMsgWebZava:
            if (const auto handler = OnWebZavaMessage) handler(m.wParam, m.lParam);
            return;
        case kMsgJobStepDone:
            // A step of a run ended; a run that already ended (-1) is not restarted.
            if (CurrentIndex < 0) return;
            if (TYQVZavaBase* e = EntryAt(CurrentIndex)) {
                // An exception from Completed is dropped, so one failing entry does not keep the
                // remaining checked rows from running.
                try {
                    e->Completed(w, l);
                } catch (...) {
                }
            }
            ++CurrentIndex;
            RunCheckedEntries(w);
            return;
        case kMsgDeviceActionDone:
            // Handled only while a row is current. A device action therefore has to have set
            // CurrentIndex, as StartEntry does, before its completion arrives; otherwise ToIdle is
            // not reached and the buttons stay disabled.
            if (CurrentIndex < 0) return;
            if (TYQVZavaBase* e = EntryAt(CurrentIndex)) {
                try {
                    e->Completed(w, l);
                } catch (...) {
                }
            }
            // After these two results the coordinate systems that RunDeviceCommand cleared are
            // loaded again, before the buttons are enabled.
            if ((w == 3 || w == 4) && YQVZavaProgram().ReloadCoordSystemsIfEmpty) YQVZavaProgram().ReloadCoordSystemsIfEmpty();
            ToIdle();
            return;
        case kMsgZavaProgress:
            SetProgress(w);
            return;
        case kMsgEntryNotice:
            // The notice carries an ID, not a pointer, because the entry may go while the message
            // is queued; it is then dropped.
            if (TYQVZavaBase* e = FindEntryByID(w)) e->Notify(l);
            return;
        default:
            TQVX_MLang_Form::WndProc(m);
    }
}

// --- commands -----------------------------------------------------------------------

void TQVX_YQVZavaForm::ImportClick() {
    if (PrepareRun()) StartRun(0);
}

void TQVX_YQVZavaForm::ExportClick() {
    // Asks for a file only when none is set, so presets, which fill ExchangeFile beforehand, go
    // straight to the run. A file still empty afterwards means the dialog was cancelled.
    if (ExchangeFile.empty() && SelectOpenFileName)
        ExchangeFile = SelectOpenFileName(GetStr(162), "YQV files (*.yqv)|*.yqv", ".yqv");
    if (ExchangeFile.empty()) return;
    if (PrepareRun()) StartRun(1);
}

// Runs one command on the device of the current row. True means that the action was started, not
// that it succeeded; false means that nothing ran and no completion will come.
bool TQVX_YQVZavaForm::InvokeDeviceAction(int action) {
    QListWidget* list = EntryList->CheckListBox;
    int devices = 0;
    for (int i = 0; i < list->count(); ++i) devices += IsDeviceRow(i) ? 1 : 0;
    // With a single device the user need not select anything: row 0 is taken, whatever was current
    // before.
    if (devices == 1 && list->count() > 0) list->setCurrentRow(0);
    if (list->currentRow() < 0) {
        ShowMessageFmt("Not selected receiver");
        return false;
    }
    TYQVZavaBase* e = EntryAt(list->currentRow());
    // A selected job stands for its device, whose slots hold these commands. The null test below
    // covers both a row without an entry and a job without a device.
    if (e && e->IsJob()) e = e->GetDevice();
    if (!e) return false;
    TYQVZavaBase::TAction* slot = nullptr;
    switch (action) {
        case 0:
            slot = &e->OnNewMap;
            break;
        case 1:
            slot = &e->OnImportCoordSysDB;
            break;
        case 2:
            slot = &e->OnExportCoordSysDB;
            break;
        case 3:
            slot = &e->OnExportMap;
            break;
        case 4:
            slot = &e->OnExportClassifier;
            break;
        case 5:
            slot = &e->OnExportCoordSystem;
            break;
        default:
            return false;
    }
    if (!*slot) {
        ShowMessageFmt("Not supported");
        return false;
    }
    // Copied: the action may free or replace the entry's slots.
    TYQVZavaBase::TAction run = *slot;
    run(*this);
    return true;
}

// Does not go through RunDeviceCommand, so neither the wait cursor nor the disabled buttons are
// set here.
void TQVX_YQVZavaForm::NewMapClick() { InvokeDeviceAction(0); }

// Wraps a device action in the busy state. The numbers passed by the callers below are the cases
// of InvokeDeviceAction and have to stay in step with them.
void TQVX_YQVZavaForm::RunDeviceCommand(int action, bool needsExchangeFile, bool coordSystemDatabase) {
    if (needsExchangeFile && ExchangeFile.empty()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetBusy(true);
    // The processing manager lets go of the database file while it is copied.
    if (coordSystemDatabase && YQVZavaProgram().ClearCoordSystems) YQVZavaProgram().ClearCoordSystems();
    // Once the action has started, wait cursor and disabled buttons stay until
    // kMsgDeviceActionDone brings ToIdle.
    if (InvokeDeviceAction(action)) return;
    if (coordSystemDatabase && YQVZavaProgram().ReloadCoordSystemsIfEmpty) YQVZavaProgram().ReloadCoordSystemsIfEmpty();
    // Nothing started, so no completion will come: back to idle.
    ToIdle();
}

void TQVX_YQVZavaForm::ImportCoordSysDBClick() { RunDeviceCommand(1, false, true); }
void TQVX_YQVZavaForm::ExportCoordSysDBClick() { RunDeviceCommand(2, false, true); }
void TQVX_YQVZavaForm::ExportMapClick() { RunDeviceCommand(3, false, false); }
// This export and the next send ExchangeFile and do nothing while it is empty; OpenPresetExport
// sets it for them.
void TQVX_YQVZavaForm::ExportClassifierAction() { RunDeviceCommand(4, true, false); }
void TQVX_YQVZavaForm::ExportCoordSystemAction() { RunDeviceCommand(5, true, false); }

// Asks the entry of the current row itself and does not go on from a job to its device; without a
// handler the request is silently dropped.
void TQVX_YQVZavaForm::RequestGeoids(const std::vector<std::string>& names) {
    TYQVZavaBase* e = EntryAt(EntryList->CheckListBox->currentRow());
    if (e && e->OnRequestGeoids) e->OnRequestGeoids(*this, names);
}

// For files that hold both local and geodetic coordinates of the points. Callers have run
// PrepareRun before, since nothing here checks for a selection.
void TQVX_YQVZavaForm::RunControlPoints(const std::string& file) {
    HasLocalPoints = HasWgs84Points = true;
    ExchangeFile = file;
    StartRun(2);
}

void TQVX_YQVZavaForm::ControlPointsStandard() {
    // The selection is checked before the file dialog, so the user is not asked for a file that no
    // row would receive.
    if (!PrepareRun() || !SelectOpenFileName) return;
    const std::string file = SelectOpenFileName("Open File", "Standard Format (*.csv)|*.csv", "*.csv");
    if (!file.empty()) RunControlPoints(file);
}

void TQVX_YQVZavaForm::ControlPointsTxt() {
    if (!PrepareRun() || !SelectOpenFileName) return;
    const std::string file = SelectOpenFileName("Open File", "Text Format (*.txt, All Files)|*.txt;*.*", "*.txt");
    if (file.empty()) return;
    std::shared_ptr<TQVX_YQVCoordSys> none;
    std::unique_ptr<TQVX_CoordTemplate> tmpl = ChooseCoordTemplate(5, none, file, nullptr, this);
    if (!tmpl) return;
    // The text import writes loc.csv into the work folder and starts the run.
    class TLink : public TDeviceLocalizationLink {
    public:
        // The link lives on this function's stack, so SendLocalization has to be called before
        // WriteDeviceLocalizationFile returns.
        explicit TLink(TQVX_YQVZavaForm& f) : f_(f) {}
        std::string WorkFolder() override { return f_.WorkFolder; }
        void SendLocalization(bool local, bool geodetic, const std::string& path) override {
            // The flags come from the import, as a text file may hold just one kind of
            // coordinates. RunControlPoints would set both to true, so StartRun is called
            // directly.
            f_.HasLocalPoints = local;
            f_.HasWgs84Points = geodetic;
            f_.ExchangeFile = path;
            f_.StartRun(2);
        }
        // The list keeps its work folder until it goes.
        void ReleaseWorkFolder() override {}

    private:
        TQVX_YQVZavaForm& f_;
    } link(*this);
    WriteDeviceLocalizationFile(tmpl.get(), file, link, nullptr);
}

void TQVX_YQVZavaForm::ControlPointsPondera() {
    if (!PrepareRun() || !SelectOpenFileName) return;
    const std::string file = SelectOpenFileName("Open File", "Pondera Format (*.txt)|*.txt", "*.txt");
    if (file.empty()) return;
    TFilePonderaLocalization report;
    if (!report.LoadFromText(file)) return;
    // The name is appended without a separator, so WorkFolder has to end with one.
    const std::string out = WorkFolder + "loc.csv";
    std::string text;
    for (const RPonderaLocalizationPoints& p : report.Points) {
        const double local[3] = {p.Northing, p.Easting, p.Up};
        const double geodetic[3] = {p.Latitude, p.Longitude, p.Height};
        // A name with ';' gives no line: it would shift every field after it.
        std::string line;
        if (DeviceLocalizationLine(p.Name, true, local, true, geodetic, '.', line)) text += line + "\r\n";
    }
    {
        // The enclosing block closes the file before the run reads it. Binary mode keeps the
        // "\r\n" written above from being turned into "\r\r\n" on Windows.
        std::ofstream f(out, std::ios::binary | std::ios::trunc);
        f << text;
        // Pushes the buffered text out before the test, so that a full disk is noticed here; an
        // error at closing time would go unseen and a cut file would be sent.
        f.flush();
        if (!f) throw ExceptionQVX("Can't write " + out);
    }
    if (!report.Points.empty()) RunControlPoints(out);
}

// --- preset exports -----------------------------------------------------------------

TQVX_YQVZavaForm* OpenPresetExport(EYQVPreset preset, QWidget* owner) {
    // Reuses the window if it is already open, so the preset then changes that window.
    TQVX_YQVZavaForm* f = TQVX_YQVZavaForm::ShowYQVZavaForm(owner);
    switch (preset) {
        case EYQVPreset::Layers:
            f->ExchangeFile = f->WorkFolder + "yqv";
            // Export may be pressed several times for the same prepared file, so EndRun must not
            // forget its name.
            f->ClearFileAfterRun = false;
            f->bImport->hide();
            f->bOthers->hide();
            break;
        case EYQVPreset::Classifier:
            f->ExchangeFile = f->WorkFolder + "buf.zip";
            f->bImport->hide();
            f->bOthers->hide();
            f->bNewMap->hide();
            // Export now sends the file to the current row's device and does not run over the
            // checked rows. The window owns this handler, so the captured pointer does not outlive
            // it.
            f->ExportHandler = [f] { f->ExportClassifierAction(); };
            break;
        case EYQVPreset::CoordSystem:
            f->ExchangeFile = f->WorkFolder + "qcs";
            f->bImport->hide();
            f->bOthers->hide();
            f->bNewMap->hide();
            f->ExportHandler = [f] { f->ExportCoordSystemAction(); };
            break;
    }
    // Hiding buttons does not resize their panel, so the event filter would not place the
    // remaining ones anew.
    f->ButtonPanelResize();
    return f;
}

}  // namespace qvx
