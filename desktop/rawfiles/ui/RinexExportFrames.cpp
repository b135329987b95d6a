/*
 * Shows, per satellite system, the observation codes a RINEX version can write as a tree of check
 * boxes, and reads back the codes left unchecked. Rebuild fills the tree, storing the system index
 * on each group and the code on each entry under Qt::UserRole. UncheckedCodes relies on those
 * numbers alone, so the displayed texts can change freely.
 */
#include "RinexExportFrames.h"

#include "rawfiles/Rinex3Writer.h"
#include "rawfiles/RinexReader.h"
#include "rawfiles/RinexWriter.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qvx {

namespace {

// The parent owns both the layout and the tree through Qt's object tree, so callers never delete
// them.
QTreeWidget* MakeTree(QWidget* parent, const char* name) {
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(name);
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    layout->addWidget(tree);
    return tree;
}

QTreeWidgetItem* Group(QTreeWidget* tree, int system, const QString& text) {
    auto* g = new QTreeWidgetItem(tree, {text});
    g->setData(0, Qt::UserRole, system);
    // the group's box marks or clears all of its entries
    g->setFlags(g->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    g->setExpanded(true);
    return g;
}

QTreeWidgetItem* Entry(QTreeWidgetItem* group, const QString& text, int value, bool checked) {
    auto* i = new QTreeWidgetItem(group, {text});
    i->setData(0, Qt::UserRole, value);
    i->setFlags(i->flags() | Qt::ItemIsUserCheckable);
    i->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    return i;
}

}  // namespace

// The QWidget base is constructed before tree_, so MakeTree can already use this as a parent.
TFrmQVX_RnxObs::TFrmQVX_RnxObs(QWidget* parent) : QWidget(parent), tree_(MakeTree(this, "ObsTree")) {
    setObjectName("FrmQVX_RnxObs");
}

void TFrmQVX_RnxObs::Rebuild(int v, uint16_t systems, bool caPhase, const std::array<gnss::models::ObsSet, 9>& itemSets,
                             bool setsKnown) {
    // Clearing deletes the old items, so choices made by the user are lost and each box starts
    // again from the item set.
    tree_->clear();
    for (int system = 1; system <= 8; ++system) {
        // Bit n of systems stands for system index n: system 3 is tested with 1 << 3 = 8.
        if (!(systems & (1u << system))) continue;
        const gnss::models::ObsSet set = itemSets[static_cast<size_t>(system)];
        auto has = [set](int item) { return ItemInSet(item, set); };
        QTreeWidgetItem* group = Group(tree_, system, QString::fromStdString(SystemIndexToName(system)));
        if (v >= 5) {
            for (int item : kRinex3ListOrder) {
                const int code = Rinex3CodeForItem(v, system, item);
                if (code == 0) continue;
                QTreeWidgetItem* e = Entry(group, QString::fromStdString(gnss::models::RinexObsCode(code)), code, has(item));
                if (!has(item)) e->setDisabled(true);
            }
        } else {
            // The array is indexed by the code itself, hence 43 slots for codes 1 to 42; an item
            // of 0 gives no entry.
            const std::array<int, 43> items = Rinex2ExportItems(v, system, set, setsKnown, caPhase);
            for (int code = 1; code <= 42; ++code) {
                const int item = items[static_cast<size_t>(code)];
                if (!RinexVersionAllows(v, code) || item == 0) continue;
                QTreeWidgetItem* e = Entry(group, QString::fromStdString(gnss::models::RinexObsCode(code)), code, has(item));
                if (!has(item)) e->setDisabled(true);
            }
        }
        if (group->childCount() == 0) delete group;
    }
}

// Disabled entries start unchecked, so they count as left out too. A system without a group keeps
// an empty set, just like one with every box checked.
std::array<ObsCodeSet, 9> TFrmQVX_RnxObs::UncheckedCodes() const {
    std::array<ObsCodeSet, 9> out{};
    for (int g = 0; g < tree_->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = tree_->topLevelItem(g);
        const int system = group->data(0, Qt::UserRole).toInt();
        for (int i = 0; i < group->childCount(); ++i)
            if (group->child(i)->checkState(0) != Qt::Checked)
                out[static_cast<size_t>(system)].set(static_cast<size_t>(group->child(i)->data(0, Qt::UserRole).toInt()));
    }
    return out;
}

}  // namespace qvx
