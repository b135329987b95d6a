/*
 * Draws check marks as node icons and keeps parents and children in step. The state lives in
 * PictureRole, and the icon is made from it. SetNodeChecked calls itself downwards and upwards,
 * using UpdateParents and UpdateChildren as switches for the direction.
 */
#include "XNV_CheckTree.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace qvx {

namespace {

// Paints the current style's check box into an icon; a value other than 2 or 4 gives an empty box.
QIcon CheckIcon(int picture) {
    QPixmap p(13, 13);
    p.fill(Qt::transparent);
    QPainter g(&p);
    QStyleOptionButton o;
    o.rect = QRect(0, 0, 13, 13);
    o.state = QStyle::State_Enabled | (picture == 2   ? QStyle::State_On
                                       : picture == 4 ? QStyle::State_NoChange
                                                      : QStyle::State_Off);
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &o, &g);
    return QIcon(p);
}

}  // namespace

TXNV_CheckTree::TXNV_CheckTree(QWidget* parent) : QTreeWidget(parent) { setHeaderHidden(true); }

// A null node, or one never marked, counts as unchecked.
int TXNV_CheckTree::PictureOf(const QTreeWidgetItem* node) {
    const QVariant v = node ? node->data(0, PictureRole) : QVariant();
    return v.isValid() ? v.toInt() : Unchecked;
}

bool TXNV_CheckTree::IsNodeChecked(const QTreeWidgetItem* node) const {
    const int p = PictureOf(node);
    return p == Checked || p == PartlyChecked;
}

void TXNV_CheckTree::SetPicture(QTreeWidgetItem* node, int picture) {
    node->setData(0, PictureRole, picture);
    node->setIcon(0, CheckIcon(picture));
}

void TXNV_CheckTree::SetNodeChecked(QTreeWidgetItem* node, bool checked) {
    if (!node) return;
    if (UpdateChildren) {
        SetPicture(node, checked ? Checked : Unchecked);
        const bool saved = UpdateParents;
        // While descending, the children must not each recompute this node; its own parent is
        // updated once, below.
        UpdateParents = false;
        for (int i = 0; i < node->childCount(); ++i) SetNodeChecked(node->child(i), checked);
        UpdateParents = saved;
    }
    if (UpdateParents && node->parent()) {
        QTreeWidgetItem* parent = node->parent();
        bool anyUnchecked = false, anyOther = false;
        for (int i = 0; i < parent->childCount(); ++i) {
            if (PictureOf(parent->child(i)) == Unchecked)
                anyUnchecked = true;
            else
                anyOther = true;
        }
        bool parentChecked = checked;
        // Marks of both kinds among the children make the parent partly checked. With A checked
        // and B just unchecked it gets picture 4; when A is unchecked too, it gets 1.
        if (anyUnchecked && anyOther) {
            SetPicture(parent, PartlyChecked);
            parentChecked = true;
        } else {
            SetPicture(parent, checked ? Checked : Unchecked);
        }
        const bool saved = UpdateChildren;
        // Climbing must not descend again, or the parent's state would overwrite the node's
        // siblings.
        UpdateChildren = false;
        // The parent's own picture is set; climbing goes on from it.
        if (parent->parent()) {
            QTreeWidgetItem* grand = parent;
            SetNodeChecked(grand, parentChecked);
        }
        UpdateChildren = saved;
    }
}

void TXNV_CheckTree::mousePressEvent(QMouseEvent* e) {
    QTreeWidgetItem* node = itemAt(e->position().toPoint());
    // A press on the expand button only expands or collapses.
    const bool onButton = node && e->position().toPoint().x() < visualItemRect(node).left();
    if (node && !onButton && e->button() == Qt::LeftButton) {
        setCurrentItem(node);
        // A partly checked node counts as checked, so a click on it clears it.
        SetNodeChecked(node, !IsNodeChecked(node));
    }
    QTreeWidget::mousePressEvent(e);
}

}  // namespace qvx
