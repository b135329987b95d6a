/*
 * Offers projected systems in two lists, categories on the left and the systems of the chosen
 * category on the right, and keeps the id of the chosen system. The lists are filled from the
 * database, or from a host's tree once FilterByTree has been given one. A category click refills
 * the system list and then runs the system click, which stores the id. The lists react to
 * itemClicked, which selecting a row in code does not emit, so the methods here call the click
 * handlers themselves where the id has to follow.
 */
#include "CoordSysChoiceSmallForm.h"

#include "LegacyFormSupport.h"

#include "coordsys/legacy/LegacyTables.h"

#include "core/ProgramDatabase.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qvx {

using namespace legacyforms;

namespace {

// A system name is shown up to its first backslash.
QString SystemText(const std::string& name) { return Q(name.substr(0, name.find('\\'))); }

int ItemId(const QListWidgetItem* i) { return i ? i->data(Qt::UserRole).toInt() : 0; }

// An id that is not listed clears the current row, which callers test to choose a fallback.
void SelectId(QListWidget* list, int id) {
    for (int i = 0; i < list->count(); ++i)
        if (ItemId(list->item(i)) == id) {
            list->setCurrentRow(i);
            return;
        }
    list->setCurrentRow(-1);
}

bool Checked(const QTreeWidgetItem* n) { return n->checkState(0) == Qt::Checked; }
int NodeId(const QTreeWidgetItem* n) { return n->data(0, Qt::UserRole).toInt(); }

}  // namespace

TQVX_CoordSysChoiceSmallForm::TQVX_CoordSysChoiceSmallForm(TXNV_Database* database, QWidget* parent)
    : TQVX_MLang_Form(parent, false), db_(database) {
    setObjectName("QVX_CoordSysChoiceSmallForm");
    if (parent) setWindowFlags(Qt::Widget);
    auto* outer = new QVBoxLayout(this);
    auto* panel = Named(new QFrame, "SystemPanel");
    auto* g = new QGridLayout(panel);
    g->addWidget(Named(new QLabel("Coordinate system category"), "lbCategory"), 0, 0);
    g->addWidget(Named(new QLabel("Coordinate system"), "lbCoordSys"), 0, 1);
    g->addWidget(lbxSystem = Named(new QListWidget, "lbxSystem"), 1, 0);
    g->addWidget(lbxZone = Named(new QListWidget, "lbxZone"), 1, 1);
    outer->addWidget(panel);
    // Items are sorted as they are added, so row 0 is the first name in order, not the first
    // record read.
    lbxSystem->setSortingEnabled(true);
    connect(lbxSystem, &QListWidget::itemClicked, this, [this] { lbxSystemClick(); });
    connect(lbxZone, &QListWidget::itemClicked, this, [this] { lbxZoneClick(); });
    FormCreated();
    FillCategories();
}

int TQVX_CoordSysChoiceSmallForm::SelectedCategory() const { return ItemId(lbxSystem->currentItem()); }
int TQVX_CoordSysChoiceSmallForm::SelectedSystem() const { return ItemId(lbxZone->currentItem()); }

void TQVX_CoordSysChoiceSmallForm::FillCategories() {
    lbxSystem->clear();
    if (!db_) return;
    const bool russian = RussianInterface();
    auto rs = db_->OpenRecordset("SELECT * FROM [ProjCat] WHERE CatID IN (SELECT CatID FROM [CoordSys] WHERE ProjectionID > 0)");
    for (; !rs->Eof(); rs->MoveNext()) {
        auto* item = new QListWidgetItem(Q(rs->GetString(russian ? "CatNameRus" : "CatName")));
        item->setData(Qt::UserRole, static_cast<int>(rs->GetDouble("CatID")));
        lbxSystem->addItem(item);
    }
    if (lbxSystem->count() > 0) {
        lbxSystem->setCurrentRow(0);
        lbxSystemClick();
    }
}

void TQVX_CoordSysChoiceSmallForm::ListSystemsOf(int catId) {
    lbxZone->clear();
    if (!db_) return;
    const bool russian = RussianInterface();
    auto rs = db_->OpenRecordsetBound("SELECT * FROM [CoordSys] WHERE CatID = ? AND ProjectionID > 0", {catId});
    for (; !rs->Eof(); rs->MoveNext()) {
        auto* item = new QListWidgetItem(SystemText(rs->GetString(russian ? "NameRus" : "Name")));
        item->setData(Qt::UserRole, rs->GetInteger("ID"));
        lbxZone->addItem(item);
    }
    if (lbxZone->count() > 0 && !lbxZone->currentItem()) lbxZone->setCurrentRow(0);
}

void TQVX_CoordSysChoiceSmallForm::ListSystemsFromTree(int catId) {
    lbxZone->clear();
    if (!filter_ || filter_->topLevelItemCount() == 0) return;
    const QTreeWidgetItem* first = filter_->topLevelItem(0);
    for (int i = 0; i < first->childCount(); ++i) {
        const QTreeWidgetItem* cat = first->child(i);
        if (NodeId(cat) != catId) continue;
        for (int j = 0; j < cat->childCount(); ++j) {
            const QTreeWidgetItem* sys = cat->child(j);
            const int id = NodeId(sys);
            // An unchecked system 118 or 1276 is still listed; an unchecked 200 is left out.
            if (!Checked(sys) && id != 118 && id != 1276) continue;
            auto* item = new QListWidgetItem(sys->text(0));
            item->setData(Qt::UserRole, id);
            lbxZone->addItem(item);
        }
        break;
    }
    SelectId(lbxZone, rememberedSystem_);
    if (!lbxZone->currentItem() && lbxZone->count() > 0) lbxZone->setCurrentRow(0);
}

void TQVX_CoordSysChoiceSmallForm::lbxSystemClick() {
    if (filter_)
        ListSystemsFromTree(SelectedCategory());
    else
        ListSystemsOf(SelectedCategory());
    lbxZoneClick();
}

// With no current row the stored id keeps its former value.
void TQVX_CoordSysChoiceSmallForm::lbxZoneClick() {
    if (lbxZone->currentItem()) coordSysId_ = SelectedSystem();
}

// Shows a given system, taking its category from the database. The id is stored even if no such
// system loads; in that case no category is selected.
void TQVX_CoordSysChoiceSmallForm::SetCoordSys(int id) {
    coordSysId_ = id;
    TQVX_CoordSys cs(db_);
    if (db_) cs.Load(id);
    SelectId(lbxSystem, cs.ID ? cs.CatID : -1);
    ListSystemsOf(cs.ID ? cs.CatID : 0);
    // ListSystemsOf has already made the first row current, so the wanted system is selected after
    // it.
    SelectId(lbxZone, id);
}

// The tree is kept and read again at each category click, so it must live as long as it is the
// filter. The present choice is remembered before the lists are cleared, with category 1 and
// system 118 standing in when no system is selected.
void TQVX_CoordSysChoiceSmallForm::FilterByTree(QTreeWidget* tree) {
    filter_ = tree;
    rememberedCategory_ = lbxSystem->currentItem() ? SelectedCategory() : 1;
    rememberedSystem_ = SelectedSystem();
    if (!lbxZone->currentItem()) {
        rememberedCategory_ = 1;
        rememberedSystem_ = 118;
    }
    lbxSystem->clear();
    lbxZone->clear();
    if (!tree || tree->topLevelItemCount() == 0) return;
    const QTreeWidgetItem* first = tree->topLevelItem(0);
    for (int i = 0; i < first->childCount(); ++i) {
        const QTreeWidgetItem* cat = first->child(i);
        const int id = NodeId(cat);
        // Category 3 is left out even when checked, 1 and 6 are listed even when unchecked, and
        // the others need their check: an unchecked 4 is dropped.
        if (id == 3 || !(Checked(cat) || id == 1 || id == 6)) continue;
        auto* item = new QListWidgetItem(cat->text(0));
        item->setData(Qt::UserRole, id);
        lbxSystem->addItem(item);
    }
    if (lbxSystem->count() == 0) return;
    SelectId(lbxSystem, rememberedCategory_);
    if (!lbxSystem->currentItem()) lbxSystem->setCurrentRow(0);
    lbxSystemClick();
    // If the remembered system is still listed, the choice stands; otherwise it falls back to
    // category 1 and system 118.
    if (SelectedSystem() == rememberedSystem_) return;
    SelectId(lbxSystem, 1);
    // Set before the click, because ListSystemsFromTree selects this id while it fills the list.
    rememberedSystem_ = 118;
    lbxSystemClick();
    SelectId(lbxZone, 118);
    lbxZoneClick();
}

}  // namespace qvx
