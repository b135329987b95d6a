/*
 * Reports check changes made by the user and stays silent about those made by code. Each node
 * keeps a second copy of its state in a data role of its own; itemChanged compares the box with
 * it, and setting_ mutes the signal while the class itself writes.
 */
#include "TntCheckedTreeViewFQ.h"

#include <QTreeWidgetItemIterator>

namespace qvx {

TTntCheckedTreeViewFQ::TTntCheckedTreeViewFQ(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node, int column) {
        if (setting_ || column != 0 || !checkBox_) return;
        const bool state = node->checkState(0) == Qt::Checked;
        // itemChanged also fires for text, icon or flags, so only a difference from the copy
        // counts. The setData below fires it again, and that nested call ends here.
        if (node->data(0, Qt::UserRole + 30).toBool() == state) return;
        node->setData(0, Qt::UserRole + 30, state);
        if (OnNodeCheckedChanged) OnNodeCheckedChanged(this, node, state);
    });
}

bool TTntCheckedTreeViewFQ::GetChecked(const QTreeWidgetItem* node) const { return node && node->checkState(0) == Qt::Checked; }

void TTntCheckedTreeViewFQ::SetChecked(QTreeWidgetItem* node, bool state) {
    if (!node || GetChecked(node) == state) return;
    setting_ = true;
    node->setCheckState(0, state ? Qt::Checked : Qt::Unchecked);
    // The copy follows along, or the next unrelated change of the node would be reported as a
    // click.
    node->setData(0, Qt::UserRole + 30, state);
    setting_ = false;
}

void TTntCheckedTreeViewFQ::Prepare(QTreeWidgetItem* node) {
    setting_ = true;
    if (checkBox_) {
        node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
        // A node that already has a check state keeps it.
        if (node->data(0, Qt::CheckStateRole).isNull()) node->setCheckState(0, Qt::Unchecked);
    }
    setting_ = false;
}

// Switching off removes the boxes but leaves the copies, from which switching on restores the
// marks.
void TTntCheckedTreeViewFQ::SetCheckBox(bool on) {
    checkBox_ = on;
    setting_ = true;
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        if (on) {
            (*it)->setFlags((*it)->flags() | Qt::ItemIsUserCheckable);
            (*it)->setCheckState(0, (*it)->data(0, Qt::UserRole + 30).toBool() ? Qt::Checked : Qt::Unchecked);
        } else {
            (*it)->setData(0, Qt::CheckStateRole, QVariant());
        }
    }
    setting_ = false;
    viewport()->update();
}

}  // namespace qvx
