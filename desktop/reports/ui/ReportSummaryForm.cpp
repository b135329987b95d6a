/*
 * Lets the user pick project objects page by page and has TQVX_ReportManager write a report of
 * them. A page pairs a tree of what is available with a tree of what goes into the report. Apart
 * from the GIS page, the content lives in node trees, availableRoots_ and reportRoots_, and the
 * widgets are redrawn from them; the GIS page works on the widget items themselves. Go copies the
 * settings of the tabs into the manager, which empties its lists, fills them from the current page
 * and then calls WriteReportKind.
 */
#include "ReportSummaryForm.h"

#include "GPSTimeForm.h"
#include "GisTree.h"
#include "TablePropertiesForm.h"
#include "TreeWidgetFill.h"
#include "YQVCoordSysTabsForm.h"

#include "core/MemTable.h"
#include "core/MessageDialog.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "gnss/Vocabulary.h"
#include "maps/FieldObjects.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"
#include "reports/ReportManager.h"
#include "shell/FieldsVisibilityManager.h"
#include "views/SiteTreeBuilder.h"
#include "views/SourceTreeBuilder.h"
#include "views/VectorTreeBuilder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qvx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Blocks the form and shows the wait cursor for as long as the object lives. The destructor also
// runs when an exception leaves btnGoClick, before the handler's message appears, so the form is
// usable again by then. Override cursors are stacked, so each one set needs its own restore.
struct WaitCursor {
    explicit WaitCursor(QWidget* w) : w_(w) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        w_->setEnabled(false);
    }
    ~WaitCursor() {
        w_->setEnabled(true);
        QApplication::restoreOverrideCursor();
    }
    QWidget* w_;
};

// The copy of a node without its children.
TQVX_TreeNode& AddCopy(TQVX_TreeNode& parent, const TQVX_TreeNode& n) {
    TQVX_TreeNode& c = parent.Add(n.Caption, n.Image, n.Role);
    c.StateImage = n.StateImage;
    c.Data = n.Data;
    // The pointer is shared with the available tree, and SameChild and FindTreeNode recognise an
    // object by it; the copy must point to the same object.
    c.Object = n.Object;
    c.Header = n.Header;
    c.Expanded = true;
    return c;
}

// The child standing for the same object (or, for a group, the same caption and role).
TQVX_TreeNode* SameChild(TQVX_TreeNode& parent, const TQVX_TreeNode& n) {
    for (auto& c : parent.Children) {
        if (n.Object ? c->Object == n.Object : (!c->Object && c->Role == n.Role && c->Caption == n.Caption)) return c.get();
    }
    return nullptr;
}

// The node and its subtree merged under parent: an object already there is not added twice.
void MergeInto(TQVX_TreeNode& parent, const TQVX_TreeNode& n, TQVX_TreeNode& root) {
    // A node already under parent is reused and just its children are merged, so adding a group
    // twice completes it instead of doubling it.
    TQVX_TreeNode* c = SameChild(parent, n);
    if (!c) {
        // The object stands elsewhere in the report tree: it is left there, and the children of
        // this node are not looked at either.
        if (n.Object && FindTreeNode(root, n.Object)) return;
        c = &AddCopy(parent, n);
    }
    for (const auto& child : n.Children) MergeInto(*c, *child, root);
}

// False for a null object too, as a dynamic_cast of null gives null.
bool IsFieldPointObject(const TQMV_ID* o) { return dynamic_cast<const TYQVElementData*>(o) != nullptr; }

constexpr int kMaxGisLevel = 5;

// Counts the steps up to the top: a top-level item is 0, its child 1. A null item also gives 0.
int Level(const QTreeWidgetItem* i) {
    int l = 0;
    for (; i && i->parent(); i = i->parent()) ++l;
    return l;
}

}  // namespace

// ---- the trees ------------------------------------------------------------------

TSummaryTree::TSummaryTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Copy is the default so that a drag doesn't ask for the dragged items to be removed from
    // their tree.
    setDefaultDropAction(Qt::CopyAction);
}

// Takes drags from the paired tree alone, so neither another page nor the tree itself can drop
// here. Without a Partner everything is refused.
void TSummaryTree::dragEnterEvent(QDragEnterEvent* e) {
    if (Partner && e->source() == Partner)
        e->acceptProposedAction();
    else
        e->ignore();
}

void TSummaryTree::dragMoveEvent(QDragMoveEvent* e) {
    if (Partner && e->source() == Partner)
        e->acceptProposedAction();
    else
        e->ignore();
}

void TSummaryTree::dropEvent(QDropEvent* e) {
    if (!Partner || e->source() != Partner) return e->ignore();
    // Qt is told that nothing was moved, so it leaves the rows of the source alone, and the base
    // class's own drop is not called. Dropped then does the work on the partner's current item;
    // the dragged data is not read.
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
    if (Dropped) Dropped();
}

// ---- the dialog -----------------------------------------------------------------

// The tabs of the report's source, its coordinate system and its time.
void TQVX_ReportSummaryForm::BuildTabs(QVBoxLayout* main, TXNV_Database* project) {
    pcMain = new QTabWidget(this);
    pcMain->setObjectName("pcMain");
    main->addWidget(pcMain, 1);
    auto* tsSource = new QWidget(pcMain);
    tsSource->setObjectName("tsSource");
    pcMain->addTab(tsSource, "Source");
    auto* sourceLayout = new QVBoxLayout(tsSource);
    pcSource = new QTabWidget(tsSource);
    pcSource->setObjectName("pcSource");
    sourceLayout->addWidget(pcSource);

    auto* tsCoordSys = new QWidget(pcMain);
    tsCoordSys->setObjectName("tsCoordSys");
    // ApplyReportStyle hides this tab and the time tab by their positions 1 and 2, so the order in
    // which the tabs are added matters.
    pcMain->addTab(tsCoordSys, "Coordinate system");
    auto* csLayout = new QVBoxLayout(tsCoordSys);
    CoordSysTabs = new TQVX_YQVCoordSysTabsForm(project, true, tsCoordSys);
    // As a plain widget the form sits inside the tab instead of opening as a window. Changing the
    // flags hides it, hence the show() after it has been put in the layout.
    CoordSysTabs->setWindowFlags(Qt::Widget);
    csLayout->addWidget(CoordSysTabs);
    CoordSysTabs->show();
    // Starts with the system the map is showing; with no map callback or no system the tabs keep
    // their own choice.
    if (ReportServices().MapDisplayCoordSys)
        if (TQVX_YQVCoordSys* shown = ReportServices().MapDisplayCoordSys()) CoordSysTabs->SelectCoordSys(shown);

    auto* tsTime = new QWidget(pcMain);
    tsTime->setObjectName("tsTime");
    pcMain->addTab(tsTime, "Time");
    auto* timeLayout = new QVBoxLayout(tsTime);
    TimeFrame = new TQVX_TimeForm(tsTime);
    timeLayout->addWidget(TimeFrame);
    timeLayout->addStretch();
    if (manager_.Properties()) TimeFrame->SetTimeMode(manager_.Properties()->TimeMode);
}

// The bottom panel: title and map image, Go and Close, the UTM zone.
void TQVX_ReportSummaryForm::BuildButtonPanel(QVBoxLayout* main) {
    auto* bottom = new QWidget(this);
    bottom->setObjectName("ButtonPanel");
    auto* bl = new QHBoxLayout(bottom);
    cbAddTitle = new QCheckBox("Add title", bottom);
    cbAddTitle->setObjectName("cbAddTitle");
    cbAddTitle->setChecked(true);
    cbAddImage = new QCheckBox("Add image map", bottom);
    cbAddImage->setObjectName("cbAddImage");
    cbAddImage->setChecked(true);
    btnGo = new QPushButton("Go", bottom);
    btnGo->setObjectName("btnGo");
    btnClose = new QPushButton("Close", bottom);
    btnClose->setObjectName("btnClose");
    // Radio buttons with the same parent exclude one another. The panel gives the zone buttons a
    // parent of their own, apart from rbText and rbAdvanced, which belong to the bottom panel.
    pnlZone = new QWidget(bottom);
    pnlZone->setObjectName("pnlZone");
    auto* zl = new QHBoxLayout(pnlZone);
    zl->setContentsMargins(0, 0, 0, 0);
    rbUtm33 = new QRadioButton("UTM 33", pnlZone);
    rbUtm33->setObjectName("rbUtm33");
    rbUtm32 = new QRadioButton("UTM 32", pnlZone);
    rbUtm32->setObjectName("rbUtm32");
    zl->addWidget(rbUtm33);
    zl->addWidget(rbUtm32);
    rbText = new QRadioButton("Text", bottom);
    rbText->setObjectName("rbText");
    rbAdvanced = new QRadioButton("Advanced", bottom);
    rbAdvanced->setObjectName("rbAdvanced");
    rbText->hide();
    rbAdvanced->hide();
    bl->addWidget(cbAddTitle);
    bl->addWidget(cbAddImage);
    bl->addStretch();
    bl->addWidget(btnGo);
    bl->addWidget(btnClose);
    bl->addSpacing(30);
    bl->addWidget(pnlZone);
    bl->addStretch();
    main->addWidget(bottom);
    // An exception must not leave a slot and pass through Qt's event loop, so it ends here as a
    // message.
    connect(btnGo, &QPushButton::clicked, this, [this] {
        // The manager shows the failures of a report; anything else is said here.
        try {
            btnGoClick();
        } catch (const std::exception& e) {
            if (ReportServices().ShowError)
                ReportServices().ShowError(e.what());
            else
                MessageBoxFmt("%s", {std::string(e.what())}, MsgDlgType::Error, {MsgDlgBtn::OK});
        }
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QDialog::reject);
}

// The settings of the report style and file type: the tabs, table settings
// and zone choice each style shows.
void TQVX_ReportSummaryForm::ApplyReportStyle() {
    TQVX_Params* params = ProcessParams();
    // Without parameters the style is 0, which hides no tab and no column button.
    const int style = params ? params->FReport : 0;
    // Styles 1 to 4 leave just the source tab and take away both column buttons; 5 and 6 below
    // take away the buttons but keep the tabs.
    if (style >= 1 && style <= 4) {
        pcMain->setTabVisible(1, false);
        pcMain->setTabVisible(2, false);
        sbTableProps->hide();
        sbTableProps2->hide();
    }
    if (style == 5 || style == 6) {
        sbTableProps->hide();
        sbTableProps2->hide();
    }
    // BuildGisConditions reads the zone under the same condition, style 1, so a hidden choice is
    // not passed on.
    pnlZone->setVisible(style == 1);
    rbUtm32->setChecked(true);
    // File type 0 is the text report. Hiding the box leaves its tick as it is, and
    // SetManagerFromPages goes on reading it.
    if (params && params->FTReport == 0) cbAddImage->hide();
}

TQVX_ReportSummaryForm::TQVX_ReportSummaryForm(TQVX_ProcessManager& manager, TXNV_Database* project, const QTreeWidget* gisTree,
                                               const std::vector<TQVX_Recordset*>& gridSelection, QWidget* parent)
    : TQVX_MLang_Form(parent),
      manager_(manager),
      project_(project),
      reports_(std::make_unique<TQVX_ReportManager>(project, &manager)) {
    setObjectName("QVX_ReportSummaryForm");
    setWindowTitle("Report");
    resize(720, 560);
    // Go and the column buttons call these two members and not the manager or the settings dialog
    // directly, so both must be set before a click can arrive.
    WriteReportKind = [](TQVX_ReportManager& m, int kind) { return m.WriteReport(kind); };
    ShowColumnSettings = [this](const std::string& key, int kind) {
        TXNV_FieldsVisibilityManager settings(0, key, manager_.ParamDatabase());
        TXNV_TablePropertiesForm form(this, settings);
        // The handler keeps references to settings and form, which is sound because exec() returns
        // before either goes out of scope.
        form.SetDefaultHandler([&] {
            // For the GIS kinds the defaults go into the grid first. StoreFromStringGrid reads the
            // grid back into the settings, so an old grid would overwrite the defaults just set.
            if (kind >= 12 && kind <= 15) {
                settings.SetGisDefaults();
                FillStringGrid(settings, *form.SG);
            }
            StoreFromStringGrid(settings, *form.SG);
            settings.Save();
            FillStringGrid(settings, *form.SG);
        });
        form.exec();
    };

    auto* main = new QVBoxLayout(this);
    BuildTabs(main, project);

    BuildButtonPanel(main);

    BuildPages();
    // Puts the record sets selected in the grid into the navigation report from the start. This
    // needs the available tree that BuildPages has filled; null entries and sets not found in that
    // tree are passed over.
    for (const TQVX_Recordset* r : gridSelection)
        if (r && !availableRoots_[kNavigation].empty())
            if (const TQVX_TreeNode* n = FindTreeNode(*availableRoots_[kNavigation][0], r)) AddNode(kNavigation, n);
    ShowReportTree(kNavigation);
    if (gisTree) {
        QTreeWidget* a = Available[kGis];
        // An item can belong to one tree widget only, so the branches are cloned and the main GIS
        // tree stays as it was.
        for (int i = 0; i < gisTree->topLevelItemCount(); ++i) a->topLevelItem(0)->addChild(gisTree->topLevelItem(i)->clone());
        a->topLevelItem(0)->setExpanded(true);
    }

    // Comes after BuildPages, which makes the column buttons that this call may hide.
    ApplyReportStyle();
    // Connected before the page is chosen, so that the switch to the GIS page already moves the
    // column button there.
    connect(pcSource, &QTabWidget::currentChanged, this, [this] { pcSourceChange(); });
    pcSource->setCurrentIndex(kGis);
    FormCreated();
}

// Defined here, where TQVX_ReportManager is a complete type, as destroying the unique_ptr in
// reports_ requires.
TQVX_ReportSummaryForm::~TQVX_ReportSummaryForm() = default;

void TQVX_ReportSummaryForm::BuildPages() {
    const char* names[kPageCount] = {"Navigation",         "Network",   "Static", "Kinematic", "Stops",
                                     "Adjusted kinematic", "Positions", "  Gis"};
    const char* objects[kPageCount] = {"tsNavigation", "tsNetwork",  "tsStatic",    "tsKinematic",
                                       "tsStops",      "tsAdjusted", "tsPositions", "tsGis"};
    // The pages are added in the order of their constants, so a tab's index is its page number.
    // btnGoClick depends on this, and outside the GIS page it also uses that number as the kind of
    // report.
    for (int p = 0; p < kPageCount; ++p) {
        auto* page = new QWidget(pcSource);
        page->setObjectName(objects[p]);
        auto* l = new QHBoxLayout(page);
        auto* left = new QWidget(page);
        auto* ll = new QVBoxLayout(left);
        ll->setContentsMargins(0, 0, 0, 0);
        Available[p] = new TSummaryTree(left);
        Available[p]->setObjectName(QString("tvAvailable%1").arg(p));
        ll->addWidget(Available[p]);
        if (p == kNavigation) {
            auto* box = new QGroupBox("Report type", left);
            auto* bl = new QHBoxLayout(box);
            cbReportType = new QComboBox(box);
            cbReportType->setObjectName("cbReportType");
            cbReportType->addItems({Q(GetStr(518)), Q(GetStr(519)), "GGA"});
            bl->addWidget(cbReportType);
            ll->addWidget(box);
        }
        auto* right = new QWidget(page);
        right->setObjectName(QString("pnlRight%1").arg(p));
        auto* rl = new QHBoxLayout(right);
        rl->setContentsMargins(0, 0, 0, 0);
        auto* buttons = new QWidget(right);
        buttons->setFixedWidth(32);
        auto* btl = new QVBoxLayout(buttons);
        btl->setContentsMargins(2, 0, 2, 0);
        AddButtons[p] = new QToolButton(buttons);
        AddButtons[p]->setObjectName(QString("sbAdd%1").arg(p));
        AddButtons[p]->setText(">");
        AddButtons[p]->setToolTip("Add selected to report");
        DeleteButtons[p] = new QToolButton(buttons);
        DeleteButtons[p]->setObjectName(QString("sbDelete%1").arg(p));
        DeleteButtons[p]->setText("<");
        DeleteButtons[p]->setToolTip("Delete selected from report");
        btl->addStretch();
        btl->addWidget(AddButtons[p]);
        btl->addWidget(DeleteButtons[p]);
        // Made once, on this page, and moved by pcSourceChange to whichever page is active. The
        // second button below stays on the network page, since it stands for the table of sites.
        if (p == kNavigation) {
            sbTableProps = new QToolButton(buttons);
            sbTableProps->setObjectName("sbTableProps");
            sbTableProps->setText("...");
            sbTableProps->setToolTip("Table view properties");
            btl->addSpacing(22);
            btl->addWidget(sbTableProps);
            connect(sbTableProps, &QToolButton::clicked, this, [this] { sbTablePropsClick(false); });
        }
        if (p == kNetwork) {
            sbTableProps2 = new QToolButton(buttons);
            sbTableProps2->setObjectName("sbTableProps2");
            sbTableProps2->setText("S");
            sbTableProps2->setToolTip("Table view properties of the sites");
            btl->addSpacing(22);
            btl->addWidget(sbTableProps2);
            connect(sbTableProps2, &QToolButton::clicked, this, [this] { sbTablePropsClick(true); });
        }
        btl->addStretch();
        rl->addWidget(buttons);
        ReportTrees[p] = new TSummaryTree(right);
        ReportTrees[p]->setObjectName(QString("tvReport%1").arg(p));
        rl->addWidget(ReportTrees[p]);
        l->addWidget(left, 1);
        l->addWidget(right, 1);
        // The trees must know each other, because a drop is accepted only from the partner.
        // Dropping on the right adds and dropping on the left removes, through the same methods as
        // the two buttons.
        Available[p]->Partner = ReportTrees[p];
        ReportTrees[p]->Partner = Available[p];
        ReportTrees[p]->Dropped = [this, p] { AddSelected(p); };
        Available[p]->Dropped = [this, p] { DeleteSelected(p); };
        connect(AddButtons[p], &QToolButton::clicked, this, [this, p] { AddSelected(p); });
        connect(DeleteButtons[p], &QToolButton::clicked, this, [this, p] { DeleteSelected(p); });
        pcSource->addTab(page, names[p]);
        reportRoots_[p] = std::make_unique<TQVX_TreeNode>();
        reportRoots_[p]->Caption = GetStr(299);
        reportRoots_[p]->Expanded = true;
        if (p == kGis) {
            // Both GIS trees get one root item at once; the constructor and AddGisSelected take
            // topLevelItem(0) without looking whether it is there.
            auto* root = new QTreeWidgetItem(Available[p], {Q(GetStr(398))});
            (void)root;
            new QTreeWidgetItem(ReportTrees[p], {Q(GetStr(299))});
            // A right click on the GIS trees selects the node and opens the column settings.
            for (QTreeWidget* t : {static_cast<QTreeWidget*>(Available[p]), static_cast<QTreeWidget*>(ReportTrees[p])}) {
                t->setContextMenuPolicy(Qt::CustomContextMenu);
                connect(t, &QTreeWidget::customContextMenuRequested, this, [this, t](const QPoint& at) {
                    // A click beside the items leaves the current one as it was, and the settings
                    // open for that.
                    if (QTreeWidgetItem* i = t->itemAt(at)) t->setCurrentItem(i);
                    sbTablePropsClick(false);
                });
            }
        } else {
            FillAvailable(p);
            ShowReportTree(p);
        }
    }
}

void TQVX_ReportSummaryForm::FillAvailable(int page) {
    const int mode = manager_.Properties() ? manager_.Properties()->TimeMode : 0;
    const std::string caption = GetStr(398);
    std::vector<std::unique_ptr<TQVX_TreeNode>> roots;
    switch (page) {
        case kNavigation:
        // Both pages use the source tree; for the stops it is narrowed by StopAndGoOnly.
        case kStops: {
            RSourceTreeOptions o;
            o.StopAndGoOnly = page == kStops;
            o.Caption = caption;
            o.TimeMode = mode;
            if (auto r = BuildSourceTree(manager_, o)) roots.push_back(std::move(r));
            break;
        }
        case kNetwork:
        case kAdjusted:
        case kPositions: {
            RSiteTreeOptions o;
            o.Part = page == kNetwork ? 4 : page == kAdjusted ? 7 : 11;
            o.Caption = caption;
            o.TimeMode = mode;
            roots = BuildSiteTree(manager_, o);
            break;
        }
        case kStatic:
        case kKinematic: {
            RVectorTreeOptions o;
            o.SolvedOnly = true;
            // Static and kinematic share the vector tree and differ in the filter, 1 or 2; vectors
            // without a solution are left out by SolvedOnly.
            o.KindFilter = page == kStatic ? 1 : 2;
            o.Caption = caption;
            o.TimeMode = mode;
            if (auto r = BuildVectorTree(manager_, o)) roots.push_back(std::move(r));
            break;
        }
        default:
            break;
    }
    // A page with nothing to offer still gets a root with the caption, so there is at least one
    // root to show.
    if (roots.empty()) {
        auto empty = std::make_unique<TQVX_TreeNode>();
        empty->Caption = caption;
        roots.push_back(std::move(empty));
    }
    for (auto& r : roots) {
        r->Expanded = true;
        // Edges show their vector, signed.
        if (page == kNetwork)
            r->ForEach([](TQVX_TreeNode& n) {
                // The format has one part for positive and one for negative numbers: 12.5 becomes
                // +12.5000 and -0.25 becomes -0.2500. Nodes of another role keep their caption.
                if (auto* e = n.Role == NodeRole::Edge ? dynamic_cast<TQVX_Edge*>(n.Object) : nullptr)
                    n.Caption = e->GetName() + " (" + FormatPicture("+0.0000;-0.0000", e->dX) + ", " +
                                FormatPicture("+0.0000;-0.0000", e->dY) + ", " + FormatPicture("+0.0000;-0.0000", e->dZ) + ")";
            });
    }
    // The former nodes are freed here while the widget's items still stand for them, so the clear
    // and refill below must follow before any item is used.
    availableRoots_[static_cast<size_t>(page)] = std::move(roots);
    std::vector<TQVX_TreeNode*> shown;
    for (auto& r : availableRoots_[static_cast<size_t>(page)]) shown.push_back(r.get());
    Available[page]->clear();
    FillTreeWidget(*Available[page], shown);
}

void TQVX_ReportSummaryForm::ShowReportTree(int page) {
    // A whole network is drawn once, when it is all there.
    ReportTrees[page]->setUpdatesEnabled(false);
    // The widget is a picture of reportRoots_ and is rebuilt in full, so a change has to be made
    // in the nodes first and shown afterwards.
    ReportTrees[page]->clear();
    FillTreeWidget(*ReportTrees[page], {reportRoots_[static_cast<size_t>(page)].get()});
    ReportTrees[page]->expandAll();
    ReportTrees[page]->setUpdatesEnabled(true);
}

void TQVX_ReportSummaryForm::AddSelected(int page) {
    if (page == kGis) return AddGisSelected();
    // The current item is what counts, and with none nothing is added.
    if (const TQVX_TreeNode* n = NodeOfItem(Available[page]->currentItem())) AddNode(page, n);
}

void TQVX_ReportSummaryForm::AddNode(int page, const TQVX_TreeNode* n) {
    TQVX_TreeNode& root = *reportRoots_[static_cast<size_t>(page)];
    // The node's ancestors below its root, found or made in the report tree.
    std::vector<const TQVX_TreeNode*> chain;
    // Walks up and puts each ancestor in front, so the chain reads from the top down. The root is
    // left out, as it has no parent: for root > A > B > n the chain is A, B.
    for (const TQVX_TreeNode* a = n->Parent; a && a->Parent; a = a->Parent) chain.insert(chain.begin(), a);
    TQVX_TreeNode* at = &root;
    for (const TQVX_TreeNode* a : chain) {
        TQVX_TreeNode* c = SameChild(*at, *a);
        at = c ? c : &AddCopy(*at, *a);
    }
    // The root itself was chosen: its children are merged straight under the report's own root,
    // which keeps its caption.
    if (!n->Parent) {
        for (const auto& c : n->Children) MergeInto(root, *c, root);
    } else {
        MergeInto(*at, *n, root);
    }
    // Empty ancestors made for an object that was there already go again.
    for (TQVX_TreeNode* e = at; e && e != &root && e->Children.empty() && !e->Object;) {
        // Taken before Remove, as e is no longer usable after it. The climb ends at the root or at
        // the first node that has children or an object.
        TQVX_TreeNode* up = e->Parent;
        up->Remove(e);
        e = up;
    }
    // These three pages are sorted again after an addition; the others keep the order in which
    // things were added.
    if (page == kNavigation || page == kStops || page == kPositions) root.SortChildren();
    ShowReportTree(page);
}

void TQVX_ReportSummaryForm::DeleteSelected(int page) {
    if (page == kGis) return DeleteGisSelected();
    TQVX_TreeNode* n = NodeOfItem(ReportTrees[page]->currentItem());
    if (!n) return;
    TQVX_TreeNode& root = *reportRoots_[static_cast<size_t>(page)];
    // Removing the root empties the report but keeps the root node, which the next addition needs.
    if (n == &root) {
        root.Children.clear();
    } else {
        TQVX_TreeNode* parent = n->Parent;
        parent->Remove(n);
        // Ancestors left without children go as well, up to the root. Unlike in AddNode, this
        // includes those that stand for an object.
        while (parent && parent != &root && parent->Children.empty()) {
            TQVX_TreeNode* up = parent->Parent;
            up->Remove(parent);
            parent = up;
        }
    }
    ShowReportTree(page);
}

// ---- the GIS page ---------------------------------------------------------------

void TQVX_ReportSummaryForm::AddGisSelected() {
    QTreeWidgetItem* n = Available[kGis]->currentItem();
    QTreeWidget* report = ReportTrees[kGis];
    // Items deeper than level 5 can't be added on their own; they come along when an item above
    // them is added.
    if (!n || Level(n) > kMaxGisLevel) return;
    QTreeWidgetItem* root = report->topLevelItem(0);
    if (!n->parent()) {
        // The whole tree below the root, in place of an earlier copy.
        qDeleteAll(root->takeChildren());
        for (int i = 0; i < n->childCount(); ++i) root->addChild(n->child(i)->clone());
        root->setExpanded(true);
        return;
    }
    std::vector<QTreeWidgetItem*> chain;
    for (QTreeWidgetItem* a = n->parent(); a && a->parent(); a = a->parent()) chain.insert(chain.begin(), a);
    QTreeWidgetItem* at = root;
    // Items are matched by the object they carry and not by their text.
    const auto objectOf = [](const QTreeWidgetItem* i) { return i->data(0, TQVX_GisTreeForm::kObjectRole); };
    for (QTreeWidgetItem* a : chain) {
        QTreeWidgetItem* found = nullptr;
        for (int i = 0; i < at->childCount() && !found; ++i)
            if (objectOf(at->child(i)) == objectOf(a)) found = at->child(i);
        // A missing ancestor is made without its other children. Its object has to be copied too,
        // or the next addition below it would not find it and would make a second one.
        if (!found) {
            found = new QTreeWidgetItem(at, {a->text(0)});
            found->setData(0, TQVX_GisTreeForm::kObjectRole, objectOf(a));
            found->setData(0, TQVX_GisTreeForm::kImageRole, a->data(0, TQVX_GisTreeForm::kImageRole));
            found->setIcon(0, a->icon(0));
        }
        at = found;
    }
    // An earlier copy of the same node is replaced by a complete new one, so parts deleted from it
    // before come back. The loop ends after the removal, since the indices behind it have shifted.
    for (int i = 0; i < at->childCount(); ++i)
        if (objectOf(at->child(i)) == objectOf(n)) {
            delete at->takeChild(i);
            break;
        }
    at->addChild(n->clone());
    report->expandAll();
}

void TQVX_ReportSummaryForm::DeleteGisSelected() {
    QTreeWidget* report = ReportTrees[kGis];
    QTreeWidgetItem* n = report->currentItem();
    if (!n) return;
    // The root stays and just loses its children, because AddGisSelected needs it.
    if (!n->parent()) {
        qDeleteAll(n->takeChildren());
        return;
    }
    // The parent is read before the item is deleted. Ancestors that become empty are deleted too,
    // and the loop ends at the root, which has no parent.
    QTreeWidgetItem* parent = n->parent();
    delete n;
    while (parent->parent() && parent->childCount() == 0) {
        QTreeWidgetItem* up = parent->parent();
        delete parent;
        parent = up;
    }
}

// The kind follows the current item of the available tree, not the content of the report tree: 13
// for points, 14 for polylines, 15 for polygons. A TQMV_YQVObject goes by its Type, 5 as 14, 6 as
// 15 and others as 13. With no item it is 13, and an item with some other object or none gives 12.
int TQVX_ReportSummaryForm::GisKind() const {
    const QTreeWidgetItem* n = Available[kGis]->currentItem();
    if (!n) return 13;
    const TQMV_ID* o = TQVX_GisTreeForm::ObjectOf(n);
    if (dynamic_cast<const TQMV_YQVPoint*>(o)) return 13;
    if (dynamic_cast<const TQMV_YQVPolyline*>(o)) return 14;
    if (dynamic_cast<const TQMV_YQVPolygon*>(o)) return 15;
    if (auto* object = dynamic_cast<const TQMV_YQVObject*>(o)) return object->Type == 5 ? 14 : object->Type == 6 ? 15 : 13;
    return 12;
}

void TQVX_ReportSummaryForm::BuildGisConditions() {
    TQVX_ReportManager& m = *reports_;
    // Emptied first, as the clauses are appended below and a second Go would otherwise repeat
    // those of the first.
    m.GisWhereClauses.clear();
    m.GisPointFilter.clear();
    std::string all;
    const QTreeWidgetItem* root = ReportTrees[kGis]->topLevelItem(0);
    const std::function<void(const QTreeWidgetItem*, int, std::vector<const QTreeWidgetItem*>&)> atLevel =
        [&](const QTreeWidgetItem* i, int level, std::vector<const QTreeWidgetItem*>& out) {
            // The root is level 0, and each item three levels below it becomes a group with a
            // clause of its own. A branch that ends sooner gives no group.
            if (level == 3) return out.push_back(i);
            for (int c = 0; c < i->childCount(); ++c) atLevel(i->child(c), level + 1, out);
        };
    std::vector<const QTreeWidgetItem*> groups;
    if (root) atLevel(root, 0, groups);
    for (const QTreeWidgetItem* g : groups) {
        std::string ids;
        // Gathers the IDs of the field points in a group, separated by commas. It goes no deeper
        // below a point. Points 4 and 7 end up as "in (4,7)" in the clause.
        const std::function<void(const QTreeWidgetItem*)> collect = [&](const QTreeWidgetItem* i) {
            const TQMV_ID* o = TQVX_GisTreeForm::ObjectOf(i);
            if (IsFieldPointObject(o)) {
                ids += (ids.empty() ? "" : ",") + std::to_string(o->ID);
                return;
            }
            for (int c = 0; c < i->childCount(); ++c) collect(i->child(c));
        };
        collect(g);
        // A group without points gets no clause, since an empty "in ()" is not valid in standard
        // SQL.
        if (ids.empty()) continue;
        m.GisWhereClauses.push_back(" WHERE (((AldoraPoint.PointID) in (" + ids + ")))");
        all += (all.empty() ? "" : ",") + ids;
    }
    // One condition over the points of all groups. With no points the list is 0, which keeps the
    // condition well formed.
    m.GisPointFilter = "((AldoraPoint.PointID) in (" + (all.empty() ? std::string("0") : all) + "))";
    TQVX_Params* params = ProcessParams();
    if (params && params->FReport == 1) m.Utm32 = rbUtm32->isChecked();
}

// ---- Go and the column settings -------------------------------------------------

void TQVX_ReportSummaryForm::SetManagerFromPages() {
    TQVX_ReportManager& m = *reports_;
    // Null when the tabs offer no system; btnGoClick then goes on only if the map has one.
    m.CoordSys = CoordSysTabs->HasItems() ? CoordSysTabs->GetSelectedCoordSys() : nullptr;
    m.CoordKind = static_cast<uint8_t>(CoordSysTabs->GetKindCode());
    m.TimeMode = static_cast<uint8_t>(TimeFrame->GetTimeMode());
    m.WithHeader = cbAddTitle->isChecked();
    m.WithMapImage = cbAddImage->isChecked();
    // The lists must be empty before btnGoClick fills them, or objects from the last report would
    // appear again.
    m.ClearLists();
}

void TQVX_ReportSummaryForm::btnGoClick() {
    WaitCursor wait(this);
    SetManagerFromPages();
    TQVX_ReportManager& m = *reports_;
    const int page = pcSource->currentIndex();
    int kind = page;
    if (page == kGis) kind = GisKind();
    if (page != kGis) {
        // Visits the whole report tree of the page. Group nodes carry no object and are skipped,
        // and of the others just the roles that belong to the page go into a list, so a site above
        // a solution is not reported by itself.
        reportRoots_[static_cast<size_t>(page)]->ForEach([&](TQVX_TreeNode& n) {
            if (!n.Object) return;
            switch (page) {
                case kNavigation:
                    if (n.Role == NodeRole::Recordset) m.Items(0).push_back(n.Object);
                    break;
                case kNetwork:
                    // A site goes into two lists, 8 and 9, while the edges go into list 1, the one
                    // of the page's own kind.
                    if (n.Role == NodeRole::Site)
                        m.Items(8).push_back(n.Object), m.Items(9).push_back(n.Object);
                    else if (n.Role == NodeRole::Edge)
                        m.Items(1).push_back(n.Object);
                    break;
                case kStatic:
                    if (n.Role == NodeRole::Solution) m.Items(2).push_back(n.Object);
                    break;
                case kKinematic:
                    if (n.Role == NodeRole::Solution) {
                        auto* s = dynamic_cast<TQVX_Solution*>(n.Object);
                        // Both ends have record type 1, so the base moves too and the solution
                        // goes to list 16. If a link to the record sets is missing, it counts as
                        // an ordinary kinematic solution in list 3.
                        const bool moving = s && s->Vector && s->Vector->Rec1 && s->Vector->Rec2 &&
                                            s->Vector->Rec1->RecType == 1 && s->Vector->Rec2->RecType == 1;
                        m.Items(moving ? 16 : 3).push_back(n.Object);
                    }
                    break;
                case kStops:
                    if (n.Role == NodeRole::Stop) m.Items(4).push_back(n.Object);
                    break;
                case kAdjusted:
                    if (n.Role == NodeRole::Triangle) m.Items(5).push_back(n.Object);
                    break;
                case kPositions:
                    if (n.Role == NodeRole::Position) m.Items(6).push_back(n.Object);
                    break;
                default:
                    break;
            }
        });
    } else {
        BuildGisConditions();
    }
    // No system chosen and none on the map: nothing is written.
    if (!m.CoordSys && !(ReportServices().MapDisplayCoordSys && ReportServices().MapDisplayCoordSys())) return;
    // With solutions of the moving kind alone, just report 16 is written, without an empty report
    // 3 before it. With both kinds, say three ordinary and one moving, report 3 is written first
    // and 16 follows at the end.
    if (page == kKinematic && m.Items(3).empty() && !m.Items(16).empty()) {
        WriteReportKind(m, 16);
        return;
    }
    WriteReportKind(m, kind);
    if (kind == 3 && !m.Items(16).empty()) WriteReportKind(m, 16);
}

void TQVX_ReportSummaryForm::sbTablePropsClick(bool sitesTable) {
    // The manager gets the choices of the tabs before it defines the columns, so they are made
    // under the current settings. This also empties its lists, which Go fills anew.
    SetManagerFromPages();
    const int page = pcSource->currentIndex();
    // The kind is also the index into ReportKindNames below, so it must be one that has a name
    // there.
    const int kind = sitesTable ? 8 : page == kGis ? GisKind() : page;
    TQVX_MemTable table;
    reports_->DefineTableColumns(kind, table, true, false);
    const std::string key(ReportKindNames()[static_cast<size_t>(kind)]);
    {
        // The key's settings exist before the dialog opens.
        TXNV_FieldsVisibilityManager settings(0, key, manager_.ParamDatabase());
        // Columns are entered just when the key has none stored, so settings the user has saved
        // are kept. The block ends before the dialog opens, so this settings object is gone by the
        // time the dialog makes its own for the same key.
        if (!settings.Loaded() || settings.Count() == 0) {
            for (int i = 0; i < table.FieldCount(); ++i) {
                const TMemField& f = table.Field(i);
                settings.AddOrUpdate(f.Name, f.Caption(), i, false, f.Visible, f.DisplayWidth, f.DisplayFormat);
            }
        }
    }
    ShowColumnSettings(key, kind);
}

// ---- layout ---------------------------------------------------------------------

void TQVX_ReportSummaryForm::pcSourceChange() {
    // The column-settings button of the first kind follows the active page.
    const int page = pcSource->currentIndex();
    // The index is -1 when there is no page, and it must not reach AddButtons.
    if (page < 0 || !sbTableProps) return;
    QWidget* buttons = AddButtons[page]->parentWidget();
    if (sbTableProps->parentWidget() != buttons) {
        // Read before setParent, which hides the widget. Restoring it afterwards shows the button
        // again on the new page but keeps it hidden where the report style has hidden it.
        const bool visible = !sbTableProps->isHidden();
        sbTableProps->setParent(buttons);
        if (auto* l = qobject_cast<QVBoxLayout*>(buttons->layout()))
            l->insertWidget(l->indexOf(DeleteButtons[page]) + 1, sbTableProps);
        sbTableProps->setVisible(visible);
    }
}

void TQVX_ReportSummaryForm::resizeEvent(QResizeEvent* e) { TQVX_MLang_Form::resizeEvent(e); }

void TQVX_ReportSummaryForm::showEvent(QShowEvent* e) {
    TQVX_MLang_Form::showEvent(e);
    // Run again on showing, so the button is in place even if no change of page came before; on
    // the right page already, the call changes nothing.
    pcSourceChange();
}

}  // namespace qvx
