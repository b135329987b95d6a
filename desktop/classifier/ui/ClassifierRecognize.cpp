// The classifier window: the folder tree of the project's code classifier (groups of Type 2) beside a grid of
// the codes of the chosen folder (scale, number, code, description, attributes, symbol picture), with in-place
// editing, symbol styles, pictures and drawing blocks, and the classifier's imports and exports.
#include "ClassifierRecognize.h"
#include "utils/Text.h"

#include "AttributesForm.h"
#include "FontStyleForm.h"
#include "FormHelpers.h"
#include "SelectImage.h"

#include "core/Exceptions.h"
#include "core/Folders.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "gisformats/DrawingConversion.h"
#include "gisformats/DxfImport.h"
#include "importexport/CoordTemplate.h"
#include "importexport/TextImport.h"
#include "maps/Styles.h"
#include "processing/ProcessManager.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace qvx {

using formhelpers::Q;
using formhelpers::S;

namespace {

// One classifier window per program: a second "Classifier" command raises the open one.
TQVX_ClassifierRecognizeForm* g_window = nullptr;
// Kept outside the window, so it outlives each one and can be set while none is open; the
// destructor calls it.
std::function<void()> g_closed;

// Tree nodes carry their GroupID: -1 "All" (the root), 0 "Default" (codes in no folder), >0 a folder row of Groups.
constexpr int kGroupRole = Qt::UserRole;
// The ID of the code, stored on the cell in column 0 of each grid row. RowID reads it back from
// there, so that cell must exist in every row.
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kFolderImage = 7;
// Indexed by grid column, so the order must stay that of the columns.
const char* const kHints[] = {"Scale", "Number", "Code", "Description", "Attributes", "Symbol"};

// Empty cells show their column's name in silver; the image column its thumbnail.
class HintDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The image column is painted entirely here. The other columns are drawn by the base class
    // first, and a hint goes on top where the text is empty.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.column() == TQVX_ClassifierRecognizeForm::colImage) {
            // Filling with the base colour and returning early also means that a selected image
            // cell shows no highlight over its thumbnail.
            p->fillRect(option.rect, option.palette.base());
            const QImage img = index.data(Qt::DecorationRole).value<QImage>();
            if (!img.isNull())
                // Thumbnails are at most 42 × 42 px (Thumbnail below) and centred in the 42 px cell.
                p->drawImage(option.rect.left() + (42 - img.width()) / 2, option.rect.top() + (42 - img.height()) / 2, img);
            else
                DrawHint(p, option, index);
            return;
        }
        QStyledItemDelegate::paint(p, option, index);
        if (index.data(Qt::DisplayRole).toString().isEmpty()) DrawHint(p, option, index);
    }
    // Saves and restores the painter, because the view goes on to paint other cells with it. Cells
    // of the attributes column are loaded with empty text, so they show their hint.
    static void DrawHint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) {
        p->save();
        p->setPen(QColor(192, 192, 192));
        p->drawText(option.rect.adjusted(1, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, kHints[index.column()]);
        p->restore();
    }
};

// Keeps the dot, as in "codes.dxf" to ".DXF", and gives an empty string for a name without an
// extension.
std::string UpperExt(const std::string& file) { return text::ToUpperAscii(fs::path(file).extension().string()); }

}  // namespace

// Creates the window on the first call and raises it on later ones. The arguments count only when
// no window is open: an open one stays on the database it was created with.
TQVX_ClassifierRecognizeForm* TQVX_ClassifierRecognizeForm::ShowClassifierWindow(TXNV_Database& db, QWidget* owner) {
    if (!g_window) g_window = new TQVX_ClassifierRecognizeForm(db, owner);
    g_window->show();
    g_window->raise();
    return g_window;
}

// g_window is not cleared here but in the destructor, which runs because the window deletes itself
// on closing.
void TQVX_ClassifierRecognizeForm::CloseClassifierWindow() {
    if (g_window) g_window->close();
}

TQVX_ClassifierRecognizeForm* TQVX_ClassifierRecognizeForm::Instance() { return g_window; }

// Replaces an earlier handler; an empty function turns the notice off.
void TQVX_ClassifierRecognizeForm::SetClosedHandler(std::function<void()> handler) { g_closed = std::move(handler); }

QImage TQVX_ClassifierRecognizeForm::Thumbnail(const QImage& picture) {
    // Smaller pictures are kept as they are; larger ones shrink to fit 42 × 42 with their aspect ratio kept.
    if (picture.isNull() || (picture.width() <= 42 && picture.height() <= 42)) return picture;
    // The smaller of the two ratios makes both sides fit. For 200 × 100 they are 0.21 and 0.42, so
    // the result is 42 × 21.
    const double k = std::min(42.0 / picture.width(), 42.0 / picture.height());
    // A very flat or narrow picture could round to 0 and become a null image: 1000 × 5 gives 42 ×
    // 0.21, which is raised to 42 × 1.
    const int w = std::max(1, static_cast<int>(std::lround(picture.width() * k)));
    const int h = std::max(1, static_cast<int>(std::lround(picture.height() * k)));
    return picture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

TQVX_ClassifierRecognizeForm::TQVX_ClassifierRecognizeForm(TXNV_Database& db, QWidget* owner)
    : TQVX_WinMenu_Form(owner, true), db_(db) {
    setObjectName("QVX_ClassifierRecognizeForm");
    setWindowTitle("Classificator");
    // The window owns itself: closing it destroys it, so callers must not delete it or keep the
    // pointer beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
    resize(900, 560);
    // Older project databases lack the DWGSymbol column (the symbol drawing); it is added before the first query.
    EnsureClassifierColumns(db_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    TntSplitter1 = formhelpers::Named(new QSplitter(Qt::Horizontal, this), "TntSplitter1");
    outer->addWidget(TntSplitter1);

    // Both sides must exist before the editor below, whose first parent is the grid's viewport,
    // and before ConnectCommands, which uses their widgets.
    BuildTreeSide();
    BuildGridSide();
    TntSplitter1->setStretchFactor(1, 3);
    TntSplitter1->setSizes({220, 680});

    BuildTreeMenu();

    // One line edit serves grid cells and tree nodes alike; the Open methods move it to the widget
    // being edited.
    InplaceEditor = formhelpers::Named(new QLineEdit(dbGridRecognize->viewport()), "InplaceEditor");
    InplaceEditor->setFrame(false);
    InplaceEditor->hide();
    InplaceEditor->installEventFilter(this);

    // The decoded form, shown by LoadGroup for codes without a readable picture; the encoded form
    // below is what gets stored.
    placeholder_.loadFromData(PlaceholderPng(), "PNG");
    // The picture a new or imported code gets until the user gives it one.
    workingPicture_ = PlaceholderPng();

    InstallAskers();
    ConnectCommands();
    // Loading "Default" before the tree is built sets shown_ to 0. When BuildTree then selects
    // that node, the selection handler finds its group already shown and does not load it again.
    LoadGroup(0);
    BuildTree();
    FormCreated();
}

// The left pane: a toolbar above the folder tree. Signals are connected later, in ConnectCommands,
// when the grid exists too.
void TQVX_ClassifierRecognizeForm::BuildTreeSide() {
    auto* left = new QWidget(TntSplitter1);
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    tbrTree = formhelpers::Named(new QToolBar(left), "tbrTree");
    tbImport = tbrTree->addAction("Import");
    tbImport->setObjectName("tbImport");
    tbExport = tbrTree->addAction("Export");
    tbExport->setObjectName("tbExport");
    ll->addWidget(tbrTree);
    tvClassificatorTree = formhelpers::Named(new QTreeWidget(left), "tvClassificatorTree");
    tvClassificatorTree->setHeaderHidden(true);
    tvClassificatorTree->setContextMenuPolicy(Qt::CustomContextMenu);
    ll->addWidget(tvClassificatorTree);
}

void TQVX_ClassifierRecognizeForm::BuildGridSide() {
    auto* right = new QWidget(TntSplitter1);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    tbrGrid = formhelpers::Named(new QToolBar(right), "tbrGrid");
    tbNew = tbrGrid->addAction("New point");
    tbNew->setObjectName("tbNew");
    tbDelete = tbrGrid->addAction("Delete point");
    tbDelete->setObjectName("tbDelete");
    rl->addWidget(tbrGrid);
    tbrGrid->installEventFilter(this);
    dbGridRecognize = formhelpers::Named(new QTableWidget(0, kColumns, right), "dbGridRecognize");
    dbGridRecognize->setHorizontalHeaderLabels({"Scale", "Number", "Code", "Description", "Attributes", "Image"});
    // The table's own editing is off, because changes must go through InplaceEditor and
    // CommitEditor to reach the database.
    dbGridRecognize->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbGridRecognize->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are as tall as the thumbnails.
    dbGridRecognize->verticalHeader()->setDefaultSectionSize(42);
    dbGridRecognize->setItemDelegate(new HintDelegate(dbGridRecognize));
    // Mouse events arrive at the viewport and key presses at the table itself, so eventFilter has
    // to watch both.
    dbGridRecognize->viewport()->installEventFilter(this);
    dbGridRecognize->installEventFilter(this);
    rl->addWidget(dbGridRecognize);
}

void TQVX_ClassifierRecognizeForm::BuildTreeMenu() {
    pmClassificator = formhelpers::Named(new QMenu(this), "pmClassificator");
    miAddFolder = pmClassificator->addAction("Add Folder");
    miAddFolder->setObjectName("miAddFolder");
    miDeleteSeleted = pmClassificator->addAction("Delete");
    miDeleteSeleted->setObjectName("miDeleteSeleted");
    miImport = pmClassificator->addAction("Import");
    miImport->setObjectName("miImport");
    miImportfolderdwg = pmClassificator->addAction("Import folder dwg");
    miImportfolderdwg->setObjectName("miImportfolderdwg");
    QMenu* exportMenu = pmClassificator->addMenu("Export");
    miExport = exportMenu->menuAction();
    miExport->setObjectName("miExport");
    miQCF = exportMenu->addAction("Morvex Classifier");
    miQCF->setObjectName("miQCF");
    miKml = exportMenu->addAction("KML");
    miKml->setObjectName("miKml");
    miTxt = exportMenu->addAction("Txt");
    miTxt->setObjectName("miTxt");
    miExportYQV = exportMenu->addAction("YQV");
    miExportYQV->setObjectName("miExportYQV");
    miYQVClassifier = exportMenu->addAction("YQV Classifier");
    miYQVClassifier->setObjectName("miYQVClassifier");
}

// Each question to the user is a replaceable function member, so the commands contain no dialog
// calls of their own. An empty string from a file or folder question means that the user
// cancelled.
void TQVX_ClassifierRecognizeForm::InstallAskers() {
    // Dialogs of a desktop program unless a test answers for them.
    AskOpenFileName = [this](const std::string& caption, const std::string& filter) {
        return S(QFileDialog::getOpenFileName(this, Q(caption), {}, formhelpers::QtFilter(filter)));
    };
    // The dialog's own overwrite question is switched off because miExportClick asks it after
    // adding a missing extension, when the final name is known.
    AskSaveFileName = [this](const std::string& filter, const std::string&) {
        return S(QFileDialog::getSaveFileName(this, {}, {}, formhelpers::QtFilter(filter), nullptr,
                                              QFileDialog::DontConfirmOverwrite));
    };
    AskPictureFile = [this](const std::string& filter) {
        QString chosen;
        const QString qtFilter = formhelpers::QtFilter(filter);
        const std::string file = S(QFileDialog::getOpenFileName(this, "Open picture", {}, qtFilter, &chosen));
        // Returns the file with the filter entry counted from 1; a filter that is not found gives
        // -1 + 1 = 0. SampleImageClick tells a whole drawing from a single block by this number.
        return std::make_pair(file, static_cast<int>(qtFilter.split(";;").indexOf(chosen)) + 1);
    };
    AskBlock = [this](const std::string& folder) {
        TSelectImage chooser(this);
        chooser.LoadFolder(folder);
        return chooser.exec() == QDialog::Accepted ? chooser.Selected() : std::string();
    };
    AskFolder = [this](const std::string& caption) { return S(QFileDialog::getExistingDirectory(this, Q(caption))); };
    AskYesNo = [](const std::string& q) {
        return MessageBoxFmt("%s", {q}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) == mrYes;
    };
    ShowMessage = [](const std::string& m) { ShowMessageFmt("%s", m); };
    AskSymbolStyle = [this](TXNV_LayerProps& style) {
        TQVX_FontStyleForm dialog(style, this);
        // On cancel the caller's style stays untouched.
        if (dialog.exec() != QDialog::Accepted) return false;
        style = dialog.Style();
        return true;
    };
}

void TQVX_ClassifierRecognizeForm::ConnectCommands() {
    connect(tvClassificatorTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
        // There is no current node while the tree is being cleared, for example by BuildTree.
        if (!node) return;
        const int32_t g = node->data(0, kGroupRole).toInt();
        // Selecting the folder already shown costs no query. Code that needs a reload sets shown_
        // to -2 first, which matches no node.
        if (g != shown_) LoadGroup(g);
        // "All" is no folder a new code could belong to.
        tbNew->setEnabled(g != -1);
    });
    // Expanding fills the grandchildren, so that each newly shown folder knows whether it has sub-folders.
    connect(tvClassificatorTree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        for (int i = 0; i < node->childCount(); ++i) FillTreeLevel(node->child(i));
        QApplication::restoreOverrideCursor();
    });
    connect(tvClassificatorTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* node) { OpenNodeEditor(node); });
    connect(tvClassificatorTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // A right click first selects the folder under the pointer, since the menu commands work
        // on the current node. A click beside the nodes keeps the selection.
        if (QTreeWidgetItem* n = tvClassificatorTree->itemAt(p)) tvClassificatorTree->setCurrentItem(n);
        pmClassificator->popup(tvClassificatorTree->viewport()->mapToGlobal(p));
    });
    connect(dbGridRecognize, &QTableWidget::cellDoubleClicked, this, [this](int r, int c) { OpenCellEditor(r, c); });
    // The signal comes on Enter and also when the editor loses focus, so clicking elsewhere saves
    // the edit. CommitEditor ignores the call when no edit is open.
    connect(InplaceEditor, &QLineEdit::editingFinished, this, [this] { CommitEditor(); });
    connect(TntSplitter1, &QSplitter::splitterMoved, this, [this] { LayoutColumns(); });
    connect(tbNew, &QAction::triggered, this, [this] { tbNewClick(); });
    connect(tbDelete, &QAction::triggered, this, [this] { tbDeleteClick(); });
    connect(tbImport, &QAction::triggered, this, [this] { tbImportClick(); });
    // No node and no name: the folder goes under the current node and gets a numbered name.
    connect(miAddFolder, &QAction::triggered, this, [this] { AddFolder(nullptr, {}); });
    connect(miDeleteSeleted, &QAction::triggered, this, [this] {
        if (QTreeWidgetItem* n = tvClassificatorTree->currentItem()) DeleteFolder(n);
    });
    connect(miImport, &QAction::triggered, this, [this] { miImportClick(); });
    connect(miImportfolderdwg, &QAction::triggered, this, [this] { miImportfolderdwgClick(); });
    connect(miQCF, &QAction::triggered, this, [this] { miExportClick(EClassifierExport::Package); });
    connect(miKml, &QAction::triggered, this, [this] { miExportClick(EClassifierExport::Kml); });
    connect(miTxt, &QAction::triggered, this, [this] { miExportClick(EClassifierExport::Text); });
    connect(miYQVClassifier, &QAction::triggered, this, [this] { miExportClick(EClassifierExport::Handheld); });
    // The device needs the pictures, so the transfer always exports them.
    connect(miExportYQV, &QAction::triggered, this, [this] {
        if (SendToDevice && tvClassificatorTree->currentItem()) {
            ExportPictures = true;
            SendToDevice(*this);
        }
    });
    // The device transfer is offered only where a device link is installed.
    miExportYQV->setVisible(false);
}

TQVX_ClassifierRecognizeForm::~TQVX_ClassifierRecognizeForm() {
    // Cleared before the handler runs, so a handler that asks Instance() already gets null and one
    // that shows the classifier again creates a new window.
    if (g_window == this) g_window = nullptr;
    if (g_closed) g_closed();
}

void TQVX_ClassifierRecognizeForm::BuildTree() {
    // Deletes every node, so pointers to tree items kept from before are dead afterwards. Callers
    // that want to find a folder again must remember its group number.
    tvClassificatorTree->clear();
    root_ = new QTreeWidgetItem(tvClassificatorTree, {Q(GetStr(446))});
    root_->setData(0, kGroupRole, -1);
    FillTreeLevel(root_);
    root_->setExpanded(true);
    for (int i = 0; i < root_->childCount(); ++i) FillTreeLevel(root_->child(i));
    // The window opens on "Default".
    tvClassificatorTree->setCurrentItem(root_->child(0));
}

// A node keeps one level more than is shown, so that folders with
// sub-folders show an expander.
void TQVX_ClassifierRecognizeForm::FillTreeLevel(QTreeWidgetItem* node) {
    const int32_t g = node->data(0, kGroupRole).toInt();
    // "Default" is not a folder row and has no sub-folders.
    if (g == 0) return;
    // "All" counts as filled from its second child on, because its first is "Default"; other nodes
    // from their first. A folder without sub-folders is asked again each time its parent is
    // expanded.
    if (node->childCount() > (g == -1 ? 1 : 0)) return;  // filled already
    // Created before the real folders, so it is child 0 of the root. BuildTree and DeleteFolder
    // rely on that position.
    if (g == -1 && node->childCount() == 0) {
        auto* def = new QTreeWidgetItem(node, {Q(GetStr(482))});
        def->setData(0, kGroupRole, 0);
    }
    AddChildFolders(node);
}

void TQVX_ClassifierRecognizeForm::AddChildFolders(QTreeWidgetItem* node) {
    // Works for the root as well, whose group number -1 is passed on as the parent of the
    // top-level folders.
    for (const RClassifierFolder& f : ClassifierSubfolders(db_, node->data(0, kGroupRole).toInt())) {
        auto* n = new QTreeWidgetItem(node, {Q(f.Name)});
        n->setData(0, kGroupRole, f.GroupID);
    }
}

// The folder for imports. "All" (-1) and a missing selection both become 0, so imported codes land
// in "Default".
int32_t TQVX_ClassifierRecognizeForm::SelectedGroup() const {
    const QTreeWidgetItem* n = tvClassificatorTree->currentItem();
    const int32_t g = n ? n->data(0, kGroupRole).toInt() : 0;
    return g < 0 ? 0 : g;
}

// Gives 0 when the row does not exist, for example -1 or any row of an empty grid.
int32_t TQVX_ClassifierRecognizeForm::RowID(int row) const {
    const QTableWidgetItem* it = dbGridRecognize->item(row, 0);
    return it ? it->data(kIdRole).toInt() : 0;
}

// Rebuilds the grid from the database. shown_ is the folder on display and newGroup_ the one that
// new codes go into; both change together here, except with -2.
void TQVX_ClassifierRecognizeForm::LoadGroup(int32_t group) {
    loaded_ = false;
    // -2 reloads the folder shown and keeps the group that new codes go into.
    if (group != -2) {
        shown_ = group;
        newGroup_ = group;
    }
    // The column name stands in brackets because GROUP is an SQL keyword. Ordering by ID puts the
    // newest code last, which tbNewClick needs to find it.
    const std::string sql = "SELECT ID, Scale, Number, Code, Description, Image FROM ClassifierRecognize" +
                            // "All" lists every code, also those of group -1 that no folder holds.
                            std::string(shown_ == -1 ? "" : " WHERE [Group] = ?") + " ORDER BY ID";
    // The group is bound only when the WHERE clause is there: for "All" the statement has no
    // placeholder.
    auto rs = shown_ == -1 ? db_.OpenRecordset(sql) : db_.OpenRecordsetBound(sql, {shown_});
    dbGridRecognize->setRowCount(0);
    for (int row = 0; !rs->Eof(); rs->MoveNext(), ++row) {
        dbGridRecognize->insertRow(row);
        // NULL becomes an empty text, for which HintDelegate then paints the column name.
        auto text = [&](const char* name) {
            dao::Variant v = rs->GetValue(name);
            if (v.IsNull()) return QString();
            // Scale denominators are shown with '.' in the shortest exact form, whatever the locale.
            if (std::string_view(name) == "Scale") return Q(FloatToStrDot(rs->GetDouble(name), -1));
            return Q(v.AsString());
        };
        const QString values[] = {text("Scale"), text("Number"), text("Code"), text("Description"), QString()};
        for (int c = 0; c < colImage; ++c) dbGridRecognize->setItem(row, c, new QTableWidgetItem(values[c]));
        dbGridRecognize->item(row, 0)->setData(kIdRole, rs->GetInteger("ID"));
        TArrayOfByte png;
        rs->GetBytes("Image", png);
        QImage img;
        // A missing picture and one that cannot be decoded are treated alike, so each row has
        // something to show.
        if (png.empty() || !img.loadFromData(png.data(), static_cast<int>(png.size()))) img = placeholder_;
        auto* pic = new QTableWidgetItem;
        // Only the reduced picture is kept in the grid; the stored one stays in the database.
        pic->setData(Qt::DecorationRole, Thumbnail(img));
        dbGridRecognize->setItem(row, colImage, pic);
    }
    LayoutColumns();
    loaded_ = true;
}

void TQVX_ClassifierRecognizeForm::LayoutColumns() {
    // An open editor was placed by the old column widths, so it is committed before the columns
    // move under it.
    if (InplaceEditor->isVisible()) CommitEditor();
    // The three short columns get an eighth of the width each, description and attributes share the rest,
    // the picture column stays 42 px; 90 px are left for the row header and the scroll bar.
    const int w = std::max(0, tbrGrid->width() - 90);
    const int eighth = w / 8;
    const int wide = (w - 3 * eighth) / 2;
    const int widths[] = {eighth, eighth, eighth, wide, wide, 42};
    for (int c = 0; c < kColumns; ++c) dbGridRecognize->setColumnWidth(c, widths[c]);
}

void TQVX_ClassifierRecognizeForm::resizeEvent(QResizeEvent* e) {
    TQVX_WinMenu_Form::resizeEvent(e);
    LayoutColumns();
}

QTreeWidgetItem* TQVX_ClassifierRecognizeForm::AddFolder(QTreeWidgetItem* node, const std::string& name) {
    // Without a given node the current one becomes the parent, and without a selection the root.
    if (!node) node = tvClassificatorTree->currentItem();
    if (!node) node = root_;
    // "Default" cannot hold folders: a folder added there goes under "All".
    if (node->data(0, kGroupRole).toInt() == 0 && node->parent()) node = node->parent();
    std::string folderName = name;
    if (folderName.empty()) {
        std::vector<std::string> taken;
        // Collects the names as shown under the parent, so the chosen number is free among the
        // siblings but may occur elsewhere in the tree.
        for (int i = 0; i < node->childCount(); ++i) taken.push_back(S(node->child(i)->text(0)));
        // UI text 155 ("Folder") with the first number its siblings do not use.
        folderName = NextFolderName(taken, GetStr(155));
    }
    // The row is written before the node is created: if the database refuses, the tree shows no
    // folder that does not exist.
    const int32_t id = AddClassifierFolderRow(db_, node->data(0, kGroupRole).toInt(), folderName);
    auto* n = new QTreeWidgetItem(node, {Q(folderName)});
    n->setData(0, kGroupRole, id);
    if (QTreeWidgetItem* cur = tvClassificatorTree->currentItem()) LoadGroup(cur->data(0, kGroupRole).toInt());
    return n;
}

// Removes a folder in the database first and then in the tree. For "Default" (0) no node is
// removed; the grid is just loaded again.
void TQVX_ClassifierRecognizeForm::DeleteFolder(QTreeWidgetItem* node) {
    const int32_t g = node->data(0, kGroupRole).toInt();
    // Deleting "All" removes every code: only after the user agrees.
    if (g == -1 && !AskYesNo("Delete every code of the classifier?")) return;
    // On a failure the method ends here, with tree and grid as they were.
    try {
        DeleteClassifierFolder(db_, g);
    } catch (const std::exception& e) {
        ShowError(e);
        return;
    }
    if (g == -1) {
        // Child 0 of "All" is "Default", which always stays.
        while (root_->childCount() > 1) delete root_->takeChild(1);
    } else if (g > 0) {
        // The selection moves to the parent before the node is freed, so the tree does not have to
        // choose a new current node during the deletion.
        tvClassificatorTree->setCurrentItem(node->parent());
        delete node;
    }
    // Forces the reload below even when the same group is selected again.
    shown_ = -2;
    if (QTreeWidgetItem* cur = tvClassificatorTree->currentItem()) LoadGroup(cur->data(0, kGroupRole).toInt());
}

// Fills the shared workingStyle_, draws its picture and stores it; the result is the ID of the
// stored style. As a side effect, the style dialog starts from this bullet afterwards for a code
// that has no style of its own.
int32_t TQVX_ClassifierRecognizeForm::DefaultCodeSymbol() {
    // The default symbol: a bold red bullet (character 149 of Tahoma, 14 pt; colour 255 is red in BGR order).
    workingStyle_.SymbolFontName = "Tahoma";
    workingStyle_.SymbolFontSize = 14.0;
    workingStyle_.SymbolColor = 255;
    workingStyle_.SymbolChar = 149;
    workingStyle_.FontBold = true;
    workingStyle_.FontItalic = false;
    workingStyle_.FontUnderline = false;
    workingStyle_.Halo = false;
    workingStyle_.FontShadow = false;
    MakeSymbolPicture(workingStyle_);
    // The picture has to be drawn before this call, since the style is stored together with what
    // MakeSymbolPicture has put into it.
    return StoreSymbolProps(db_, workingStyle_);
}

// Shows the result of an import. The group number is taken from the node first, because BuildTree
// deletes the node itself.
void TQVX_ClassifierRecognizeForm::RefreshAfterImport(QTreeWidgetItem* node) {
    // Rebuild the loaded tree below the node's parent, then show the node again.
    const int32_t g = node ? node->data(0, kGroupRole).toInt() : 0;
    BuildTree();
    // A depth-first search by group number through the nodes that BuildTree has loaded. The lambda
    // calls itself, which is why it is held in a std::function.
    std::function<QTreeWidgetItem*(QTreeWidgetItem*)> find = [&](QTreeWidgetItem* n) -> QTreeWidgetItem* {
        if (n->data(0, kGroupRole).toInt() == g) return n;
        for (int i = 0; i < n->childCount(); ++i)
            if (QTreeWidgetItem* f = find(n->child(i))) return f;
        return nullptr;
    };
    QTreeWidgetItem* again = find(root_);
    // Matches no group, so selecting the node loads its codes. The load at the end is still
    // needed: BuildTree leaves "Default" selected, and selecting it again raises no signal.
    shown_ = -2;
    if (again) {
        // Opens the whole chain of parents so that the node is visible; each expansion also fills
        // the next level through the itemExpanded handler.
        for (QTreeWidgetItem* p = again->parent(); p; p = p->parent()) p->setExpanded(true);
        tvClassificatorTree->setCurrentItem(again);
    }
    // A node that vanished with the import (its folder was replaced) falls back to "Default".
    LoadGroup(again ? g : 0);
}

void TQVX_ClassifierRecognizeForm::tbNewClick() {
    try {
        // Uses newGroup_ and not the tree selection, as it is the group LoadGroup set for the
        // codes on display.
        AppendClassifierCode(db_, newGroup_);
        const int row = dbGridRecognize->currentRow();
        LoadGroup(-2);
        // The new code is the last row (ordered by ID); the cursor keeps its column.
        dbGridRecognize->setCurrentCell(dbGridRecognize->rowCount() - 1, row < 0 ? 0 : dbGridRecognize->currentColumn());
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TQVX_ClassifierRecognizeForm::tbDeleteClick() {
    const int row = dbGridRecognize->currentRow();
    if (row < 0) return;
    try {
        DeleteClassifierCode(db_, RowID(row));
    } catch (const std::exception& e) {
        ShowError(e);
    }
    // The grid is loaded again after a failure too, so it shows what the database really holds.
    LoadGroup(shown_);
    // The cursor stays at its place, where the next code has moved up. After deleting row 4 of 0
    // to 4, min(4, 3) puts it on the new last row.
    if (dbGridRecognize->rowCount() > 0) dbGridRecognize->setCurrentCell(std::min(row, dbGridRecognize->rowCount() - 1), 0);
}

// A picture, style or attribute given on an empty grid creates the code it belongs to first.
int TQVX_ClassifierRecognizeForm::EnsureRow() {
    if (dbGridRecognize->rowCount() == 0) {
        AppendClassifierCode(db_, newGroup_);
        // The reload is what gives the new code a grid row; without it RowID would return 0 for
        // the row this method hands out.
        LoadGroup(-2);
        dbGridRecognize->setCurrentCell(0, 0);
    }
    // With codes in the grid but no current cell the first row is used.
    const int row = dbGridRecognize->currentRow();
    return row < 0 ? 0 : row;
}

void TQVX_ClassifierRecognizeForm::OpenCellEditor(int row, int column) {
    // Attributes and symbol are not plain text: eventFilter opens their own dialogs for them.
    if (column != colScale && column != colNumber && column != colCode && column != colDescription) return;
    // In an empty grid the current row is -1. The editor then opens for a row 0 that does not
    // exist yet, and CommitEditor creates the code once text was entered.
    if (row < 0) row = 0;
    editRow_ = row;
    editColumn_ = column;
    editNode_ = nullptr;
    QTableWidgetItem* it = dbGridRecognize->item(row, column);
    // Remembered to tell a real change from a mere visit of the cell, and to restore the text on
    // Escape.
    editOld_ = it ? S(it->text()) : std::string();
    QRect r = dbGridRecognize->visualRect(dbGridRecognize->model()->index(row, column));
    // A row that does not exist has no rectangle, so the editor is placed at the top left corner
    // of the grid.
    if (!r.isValid()) r = QRect(0, 0, dbGridRecognize->columnWidth(column), 20);
    // Qt hides a widget that gets a new parent, which is one reason for the show() call below.
    InplaceEditor->setParent(dbGridRecognize->viewport());
    InplaceEditor->setGeometry(r.adjusted(0, -2, 0, 2));
    InplaceEditor->setText(Q(editOld_));
    InplaceEditor->selectAll();
    editing_ = true;
    InplaceEditor->show();
    InplaceEditor->setFocus();
}

void TQVX_ClassifierRecognizeForm::OpenNodeEditor(QTreeWidgetItem* node) {
    // "All" and "Default" are fixed names; only real folders can be renamed.
    if (!node || node->data(0, kGroupRole).toInt() <= 0) return;
    editNode_ = node;
    // No grid cell belongs to this edit; CommitEditor tells the two kinds apart by editNode_.
    editRow_ = editColumn_ = -1;
    editOld_ = S(node->text(0));
    InplaceEditor->setParent(tvClassificatorTree->viewport());
    InplaceEditor->setGeometry(tvClassificatorTree->visualItemRect(node).adjusted(0, -2, 0, 2));
    InplaceEditor->setText(Q(editOld_));
    InplaceEditor->selectAll();
    editing_ = true;
    InplaceEditor->show();
    InplaceEditor->setFocus();
}

// Puts the old text back and takes the normal way out. CommitEditor then finds no change and
// writes nothing, but still hides the editor and returns the focus.
void TQVX_ClassifierRecognizeForm::CancelEditor() {
    InplaceEditor->setText(Q(editOld_));
    CommitEditor();
}

// Ends an edit of a tree node or grid cell: unchanged text is dropped, changed text is checked and
// written, and the grid is loaded again. Database errors are shown and not passed on, as this runs
// from signals and events.
void TQVX_ClassifierRecognizeForm::CommitEditor() {
    if (!editing_) return;
    // Cleared before hide(), because hiding takes the focus away and can raise editingFinished,
    // which calls this method again in the middle of the commit.
    editing_ = false;
    const std::string text = S(InplaceEditor->text());
    InplaceEditor->hide();
    try {
        if (editNode_) {
            if (text != editOld_) {
                // The label changes only after the database has accepted the new name, so on an
                // error the tree keeps the stored one.
                RenameClassifierFolder(db_, editNode_->data(0, kGroupRole).toInt(), text);
                editNode_->setText(0, Q(text));
            }
            editNode_ = nullptr;
            tvClassificatorTree->setFocus();
            return;
        }
        dbGridRecognize->setFocus();
        if (text == editOld_ || editColumn_ < 0) return;
        // An edit in an empty grid has no code to write to yet. EnsureRow appends one and returns
        // its row; otherwise the row remembered on opening is used.
        const bool wasEmpty = dbGridRecognize->rowCount() == 0;
        const int row = wasEmpty ? EnsureRow() : editRow_;
        const int32_t id = RowID(row);
        if (editColumn_ == colScale) {
            double scale = 0;
            // A scale that does not read as a number leaves the stored value unchanged.
            if (!EditedScale(text, scale)) return;
            SetClassifierCodeValue(db_, id, ClassifierCodeColumn::Scale, scale);
        } else {
            const std::string clean = CleanCodeText(text);
            dao::Variant value = clean;
            if (editColumn_ == colNumber) {
                // Text that is not a whole number leaves the method without writing, and the cell
                // keeps its old value.
                int64_t n = 0;
                // An empty number or code is stored as NULL, so that codes match by "Number IS NULL" in the exports.
                if (clean.empty())
                    value = nullptr;
                else if (ReadWholeNumber(clean, n))
                    value = n;
                else
                    return;
            } else if (clean.empty() && editColumn_ == colCode) {
                value = nullptr;
            }
            // The grid column is used directly as a ClassifierCodeColumn, so number, code and
            // description must have the same values in both. An emptied description is stored as
            // empty text, unlike number and code.
            SetClassifierCodeValue(db_, id, static_cast<ClassifierCodeColumn>(editColumn_), value);
        }
        LoadGroup(-2);
        // The reload has replaced every row, so the cursor is put back on the edited cell.
        dbGridRecognize->setCurrentCell(row, editColumn_);
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

// Handles the keys of the editor, the keys of the grid and mouse clicks in the grid. Returning
// true ends a key press here; clicks go on to the base class after they were handled.
bool TQVX_ClassifierRecognizeForm::eventFilter(QObject* o, QEvent* e) {
    // The columns follow the bar above the grid, which is laid out after the window.
    if (o == tbrGrid && e->type() == QEvent::Resize) LayoutColumns();
    if (o == InplaceEditor && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Must be caught here, because the line edit would otherwise pass Escape on and the edit
        // would not be undone.
        if (key == Qt::Key_Escape) {
            CancelEditor();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            CommitEditor();
            return true;
        }
    }
    if (o == dbGridRecognize && e->type() == QEvent::KeyPress && !InplaceEditor->isVisible()) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Gives -1 in an empty grid, which equals rowCount() - 1, so arrow down also creates the
        // first code.
        const int row = dbGridRecognize->currentRow();
        // Arrow down past the last row appends a code, as in a data grid.
        if (key == Qt::Key_Down && row == dbGridRecognize->rowCount() - 1) {
            tbNewClick();
            return true;
        }
        if (key == Qt::Key_Delete) {
            tbDeleteClick();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OpenCellEditor(row, dbGridRecognize->currentColumn());
            return true;
        }
    }
    if (o == dbGridRecognize->viewport() && e->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        const QModelIndex index = dbGridRecognize->indexAt(me->position().toPoint());
        // A click below the last row still finds its column by x. That way a click into the image
        // column of an empty grid reaches SampleImageClick, where EnsureRow creates the code.
        const int column = index.isValid() ? index.column() : dbGridRecognize->columnAt(me->position().toPoint().x());
        if (index.isValid()) dbGridRecognize->setCurrentCell(index.row(), index.column());
        if (column == colImage) {
            SampleImageClick(me->button());
            LayoutColumns();
        } else if (column == colAttributes) {
            EditAttributes();
        }
    }
    return TQVX_WinMenu_Form::eventFilter(o, e);
}

// Writes picture and drawing of a code in one call. Errors are thrown, and SampleImageClick
// reports them.
void TQVX_ClassifierRecognizeForm::StoreSample(int row, const std::string& drawingFile, const QByteArray& png) {
    std::string drawing;
    if (!drawingFile.empty()) {
        QFile f(Q(drawingFile));
        if (!f.open(QIODevice::ReadOnly)) throw ExceptionQVX("Can't read " + drawingFile);
        const QByteArray read = f.readAll();
        drawing.assign(read.constData(), static_cast<size_t>(read.size()));
    }
    // Copied with an explicit length, because PNG data contains zero bytes.
    const std::string picture(png.constData(), static_cast<size_t>(png.size()));
    // Without a drawing file a null pointer is passed and not an empty string, so "no drawing"
    // stays different from a drawing without content.
    StoreClassifierCodeSample(db_, RowID(row), drawingFile.empty() ? nullptr : &drawing, &picture);
}

void TQVX_ClassifierRecognizeForm::SampleImageClick(Qt::MouseButton button) {
    // Left button: a picture or drawing file becomes the symbol; right button: a font symbol style.
    if (button == Qt::MiddleButton) return;
    // Dialogs run their own event loop, so without this another click could start the method
    // again. Nothing below returns early, since the line that enables the grid again is at the
    // very end.
    dbGridRecognize->setEnabled(false);
    std::string tmp;
    try {
        // May create the code, so on an empty grid a code remains even if the user then cancels
        // the dialog.
        const int row = EnsureRow();
        const int32_t id = RowID(row);
        if (button == Qt::RightButton) {
            dao::Variant sp;
            db_.QueryValueBound("SELECT SymbolPropsID FROM ClassifierRecognize WHERE ID = ?", {id}, 0, sp);
            // The style dialog starts from the code's own style when it has one, else from the last one used.
            if (!sp.IsNull() && sp.AsInt64() != 0) LoadSymbolProps(db_, workingStyle_, static_cast<int32_t>(sp.AsInt64()));
            if (AskSymbolStyle && AskSymbolStyle(workingStyle_)) {
                // Draws the chosen style, then keeps the PNG in workingPicture_, which
                // ImportContext hands to later imports as the current picture.
                MakeSymbolPicture(workingStyle_);
                workingPicture_ = PngBytes(workingStyle_.Symbol);
                StoreClassifierCodeSymbol(
                    db_, id, workingStyle_,
                    std::string_view(workingPicture_.constData(), static_cast<size_t>(workingPicture_.size())));
            }
        } else {
            // The order of the entries matters: with BMP as 1, the whole drawing is 6 and the
            // single block 7, the number compared below.
            static const char* kFilter =
                "Bitmap images (*.bmp)|*.bmp|JPEG images (*.jpg, *.jpeg)|*.jpg;*.jpeg|PNG images (*.png)|*.png|TIFF images "
                "(*.tif)|*.tif|GIF images (*.gif)|*.gif|DWG,DXF-files (*.dwg, *.dxf)|*.dwg;*.dxf|Block in DWG,DXF-files "
                "(*.dwg, *.dxf)|*.dwg;*.dxf";
            const auto [file, entry] = AskPictureFile(kFilter);
            if (!file.empty()) {
                const std::string ext = UpperExt(file);
                // An ordinary image file is used as it is, with no drawing beside it.
                std::string picture = file;
                std::string drawingFile;
                if (ext == ".DWG" || ext == ".DXF") {
                    // File names are appended to this path directly, so it has to end with a
                    // separator.
                    tmp = CreateTempDir();
                    // From here on an empty picture means that nothing usable came out, and the
                    // store step below is skipped.
                    picture.clear();
                    // Filter entry 7 is "Block in DWG,DXF-files": the user picks one block of the drawing instead of the whole
                    // drawing.
                    if (entry == 7) {
                        // One block of the drawing: its preview is the picture, its drawing the symbol.
                        const std::string dxf = tmp + "conv.dxf";
                        std::error_code ec;
                        // Either way the drawing ends up as conv.dxf: a DXF is copied and a DWG
                        // converted, so the reader needs to know one format only.
                        const bool converted = ext == ".DXF" ? fs::copy_file(file, dxf, ec) : ConvertDwgToDxf(file, dxf);
                        if (!converted || !fs::exists(dxf, ec)) {
                            ShowMessage("Dwg file can't convert");
                        } else {
                            // The folder and both callbacks have to be set before ReadFile, which
                            // does the work and uses them.
                            TDXFImport reader(dxf, 1);
                            reader.SymbolFolder = ForceDir(tmp + "BLOCKS");
                            // Each block becomes a drawing of its own with a 42 × 42 px preview to choose from.
                            reader.ToDwg = [](const std::string& d, const std::string&) {
                                return ConvertSymbolDrawing(d, 42, 42);
                            };
                            reader.Message = ShowMessage;
                            reader.ReadFile();
                            const std::string chosen = AskBlock ? AskBlock(tmp + "BLOCKS/") : std::string();
                            if (!chosen.empty()) {
                                picture = chosen;
                                fs::path drawing = chosen;
                                // The drawing of a block lies beside its preview under the same
                                // base name. For a preview tree.bmp, tree.dwg is tried first and
                                // then tree.dxf; with neither, just the picture is stored.
                                drawing.replace_extension(".dwg");
                                if (!fs::exists(drawing)) drawing.replace_extension(".dxf");
                                if (fs::exists(drawing)) drawingFile = drawing.string();
                            }
                        }
                    } else {
                        // The drawing's preview is the picture; a DXF stays the symbol drawing where no DWG writer is at hand.
                        const std::string out = tmp + "conv.dxf";
                        if (!ConvertToDxfWithPreview(file, out, 42, 42) || !fs::exists(tmp + "conv.bmp")) {
                            ShowMessage("Can't read file");
                        } else {
                            picture = tmp + "conv.bmp";
                            // For a DWG the user's own file is stored as the symbol, for a DXF the
                            // converted copy. StoreSample reads it into memory before the
                            // temporary folder is deleted.
                            drawingFile = ext == ".DWG" ? file : out;
                        }
                    }
                }
                if (!picture.empty()) {
                    workingPicture_ = LoadImageAsPng(picture);
                    StoreSample(row, drawingFile, workingPicture_);
                }
            }
        }
        // Also reached after a cancelled dialog, so that a code created by EnsureRow becomes
        // visible.
        LoadGroup(-2);
        dbGridRecognize->setCurrentCell(row, colImage);
    } catch (const std::exception& e) {
        ShowError(e);
    }
    // The conversion folder goes also after a failure; the grid is enabled again in every case.
    if (!tmp.empty()) DeleteDirTree(tmp, true);
    dbGridRecognize->setEnabled(true);
}

void TQVX_ClassifierRecognizeForm::EditAttributes() {
    try {
        // Comes before the grid is disabled, because it may load the grid again and set the
        // cursor.
        const int row = EnsureRow();
        dbGridRecognize->setEnabled(false);
        TQVX_AttributesForm form(db_, RowID(row), kClassifierAttributeType, this);
        const bool ok = form.exec() == QDialog::Accepted;
        // Done before the reload, and once more in the handler below, so the grid does not stay
        // locked after an exception from the form.
        dbGridRecognize->setEnabled(true);
        if (ok) LoadGroup(shown_);
    } catch (const std::exception& e) {
        dbGridRecognize->setEnabled(true);
        ShowError(e);
    }
}

// Goes through the replaceable ShowMessage, so a test can catch error texts without a dialog.
void TQVX_ClassifierRecognizeForm::ShowError(const std::exception& e) { ShowMessage(e.what()); }

// Does nothing when the program has no process manager, so callers need no check. Each call is
// paired with StopProgress, which the commands reach after an error too, since they catch
// exceptions before it.
void TQVX_ClassifierRecognizeForm::StartProgress(const std::string& caption, bool cancellable) {
    if (TQVX_ProcessManager* m = TQVX_ProcessManager::Current()) {
        m->ShowProgress(caption);
        if (TQVX_ProgressWindow* w = m->ProgressWindow()) w->SetCancelEnabled(cancellable);
    }
}

void TQVX_ClassifierRecognizeForm::StopProgress() {
    if (TQVX_ProcessManager* m = TQVX_ProcessManager::Current()) m->HideProgress();
}

progress::Report TQVX_ClassifierRecognizeForm::Progress(bool) {
    // The manager is looked up on every report and nothing is captured, so the function does not
    // depend on this window or on a manager that has gone meanwhile.
    return [](double fraction, const std::string& item) {
        TQVX_ProcessManager* m = TQVX_ProcessManager::Current();
        if (!m) return;
        if (!item.empty()) m->ShowProgressItems(item);
        // A negative fraction only changes the item text; StepProgress throws the cancellation when Cancel was pressed.
        if (fraction >= 0) m->StepProgress(fraction);
    };
}

// More than a getter: DefaultCodeSymbol resets workingStyle_ and writes to the database. Callers
// therefore build the context inside their try block.
RClassifierImportContext TQVX_ClassifierRecognizeForm::ImportContext() {
    RClassifierImportContext c;
    c.Group = SelectedGroup();
    c.DefaultSymbolID = DefaultCodeSymbol();
    c.CurrentPicture = workingPicture_;
    return c;
}

void TQVX_ClassifierRecognizeForm::miImportClick() {
    QTreeWidgetItem* node = tvClassificatorTree->currentItem();
    // The imports need a node to come back to, so nothing happens without a selection.
    if (!node) return;
    static const char* kFilter =
        "QCL files (*.QCL)|*.QCL|Carlson Feature Code List (*.FCL)|*.FCL|Text Format (*.txt, All Files)|*.txt;*.*|Blocks "
        "in DWG,DXF-files (*.dwg, *.dxf)|*.dwg;*.dxf";
    loaded_ = false;
    const std::string file = AskOpenFileName("Open File", kFilter);
    if (!file.empty()) {
        // A single file is not cancellable half way; the folder imports below are.
        StartProgress("Import images", false);
        try {
            const std::string ext = UpperExt(file);
            // Built after the user has chosen a file, so a cancelled dialog leaves no stored
            // symbol style behind.
            RClassifierImportContext c = ImportContext();
            c.Progress = Progress(false);
            // The file kind comes from the extension: a package, a Carlson feature code list, drawing blocks, else delimited
            // text.
            if (ext == ".QCL") {
                ImportClassifierPackage(db_, c.Group, file, c.Progress);
            } else if (ext == ".FCL") {
                ImportCarlsonCodeList(db_, file, c);
            } else if (ext == ".DWG" || ext == ".DXF") {
                ImportDrawingBlocks(db_, file, c, ShowMessage);
            } else if (AskTemplate) {
                // Text needs a template that says how to read it. A null one means that the user
                // cancelled: nothing is imported, and the refresh below does no harm.
                if (std::unique_ptr<TQVX_CoordTemplate> t = AskTemplate(file)) {
                    TImportLog log;
                    ImportClassifierText(db_, *t, file, c, log);
                    FinishImportLog(log, ImportLogFolder(TQVX_ProcessManager::Current()));
                }
            }
        } catch (const std::exception& e) {
            ShowError(e);
        }
        // Runs after an error as well, so that whatever the import has written up to then is
        // shown.
        RefreshAfterImport(node);
        StopProgress();
    }
    loaded_ = true;
}

// The text import for rows that are already split into fields, with the template and captions
// given by the caller. Errors are shown here and do not reach the caller.
void TQVX_ClassifierRecognizeForm::ImportRows(const std::vector<std::vector<std::string>>& rows, const TQVX_CoordTemplate& tmpl,
                                              const std::vector<std::string>& captions) {
    QTreeWidgetItem* node = tvClassificatorTree->currentItem();
    loaded_ = false;
    try {
        TImportLog log;
        ImportClassifierRows(db_, rows, tmpl, captions, ImportContext(), log);
        // Reached only when the import did not throw; otherwise the log is dropped with the
        // exception.
        FinishImportLog(log, ImportLogFolder(TQVX_ProcessManager::Current()));
    } catch (const std::exception& e) {
        ShowError(e);
    }
    RefreshAfterImport(node);
    loaded_ = true;
}

void TQVX_ClassifierRecognizeForm::miImportfolderdwgClick() {
    QTreeWidgetItem* node = tvClassificatorTree->currentItem();
    if (!node) return;
    loaded_ = false;
    const std::string folder = AskFolder("Select folder for import classifier files");
    if (!folder.empty()) {
        StartProgress("Import images", true);
        try {
            // The context brings the target folder, default symbol and current picture; the
            // progress function is added separately because ImportRows has no use for it.
            RClassifierImportContext c = ImportContext();
            c.Progress = Progress(true);
            ImportDrawingFolder(db_, folder, c, ShowMessage);
        } catch (const std::exception& e) {
            ShowError(e);
        }
        StopProgress();
        RefreshAfterImport(node);
    }
    loaded_ = true;
}

void TQVX_ClassifierRecognizeForm::tbImportClick() {
    QTreeWidgetItem* node = tvClassificatorTree->currentItem();
    if (!node) return;
    const std::string folder = AskFolder("Select folder for import images");
    if (folder.empty()) return;
    StartProgress("Import images", true);
    try {
        // Needs only the target group and not a full context, so no default symbol is stored for a
        // picture import.
        ImportPictureFolder(db_, SelectedGroup(), folder, Progress(true));
    } catch (const std::exception& e) {
        ShowError(e);
    }
    StopProgress();
    RefreshAfterImport(node);
}

// Asks for the file, settles its name and an existing file, then writes the chosen format. All
// questions about the file come before the progress window opens.
void TQVX_ClassifierRecognizeForm::miExportClick(EClassifierExport form) {
    QTreeWidgetItem* node = tvClassificatorTree->currentItem();
    if (!node) return;
    struct Kind {
        const char* filter;
        const char* ext;
    };
    // Indexed by EClassifierExport: 0 KML, 1 package, 2 text, 3 handheld database.
    static const Kind kinds[] = {{"KML files (*.kml)|*.kml", ".kml"},
                                 {"QCL files (*.qcl)|*.qcl", ".qcl"},
                                 {"Txt files (*.txt)|*.txt", ".txt"},
                                 {"YQV Cassifier (*.sqlitedb)|*.sqlitedb", ".sqlitedb"}};
    const Kind& k = kinds[static_cast<int>(form)];
    std::string file = AskSaveFileName(k.filter, k.ext);
    if (file.empty()) return;
    // An extension is added only when there is none: "codes" becomes "codes.kml", while
    // "codes.old" stays as typed.
    if (fs::path(file).extension().empty()) file += k.ext;
    std::error_code ec;
    // The form with an error code does not throw, which matters because this line lies outside the
    // try block.
    if (fs::exists(file, ec)) {
        std::string q = GetStr(100);
        // UI text 100: 'File "%s" already exists. Replace?'.
        if (const size_t p = q.find("%s"); p != std::string::npos) q.replace(p, 2, file);
        if (!AskYesNo(q)) return;
    }
    const std::string nodeName = S(node->text(0));
    // Unlike SelectedGroup this keeps -1, so exporting "All" passes on the whole tree and not just
    // "Default".
    const int32_t group = node->data(0, kGroupRole).toInt();
    StartProgress("Export images", false);
    try {
        RClassifierExportOptions o;
        o.ExportPictures = ExportPictures;
        o.Progress = Progress(false);
        // Declared outside the switch because the options hold a plain pointer to the template,
        // which must live until the export has finished.
        std::unique_ptr<TQVX_CoordTemplate> tmpl;
        switch (form) {
            case EClassifierExport::Kml: {
                // The folder is named after the node; a name from an imported package never leaves the chosen folder.
                std::string folderName = nodeName;
                for (char& ch : folderName)
                    if (ch == '/' || ch == '\\' || ch == ':') ch = '_';
                if (folderName.empty() || folderName == "." || folderName == "..") folderName = "_";
                // The export goes into a folder beside the chosen name: /out/codes.kml for the
                // node "Trees" becomes /out/Trees/codes.kml. The file name is appended directly,
                // so ForceDir has to return a path ending with a separator.
                const std::string dir = ForceDir((fs::path(file).parent_path() / folderName).string());
                ExportClassifier(db_, nodeName, group, form, dir + fs::path(file).filename().string(), o);
                break;
            }
            case EClassifierExport::Package:
                ExportClassifierPackage(db_, nodeName, group, file, o);
                break;
            case EClassifierExport::Text:
                if (AskTemplate) tmpl = AskTemplate({});
                // A cancelled template dialog ends the export without writing a file.
                if (tmpl) {
                    o.Template = tmpl.get();
                    ExportClassifier(db_, nodeName, group, form, file, o);
                }
                break;
            case EClassifierExport::Handheld:
                ExportClassifier(db_, nodeName, group, form, file, o);
                break;
        }
    } catch (const std::exception& e) {
        ShowError(e);
    }
    StopProgress();
}

}  // namespace qvx
