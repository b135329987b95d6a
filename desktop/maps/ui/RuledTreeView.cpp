/*
 * Passes drops, mouse actions and keys of a tree to callbacks that its owner sets. An unset
 * callback is skipped, and without CanDrop no drop is allowed. During a drag the current item
 * counts as the dragged one, both for the rule and for DropOn.
 */
#include "RuledTreeView.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace qvx {

TRuledTreeView::TRuledTreeView(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDropIndicatorShown(true);
}

// The target is null over empty space, so CanDrop must cope with that.
bool TRuledTreeView::Allowed(const QTreeWidgetItem* target) const { return CanDrop && CanDrop(currentItem(), target); }

void TRuledTreeView::dragEnterEvent(QDragEnterEvent* e) {
    if (e->source() == this)
        e->acceptProposedAction();
    else
        e->ignore();
}

void TRuledTreeView::dragMoveEvent(QDragMoveEvent* e) {
    if (e->source() == this && Allowed(itemAt(e->position().toPoint())))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TRuledTreeView::dropEvent(QDropEvent* e) {
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    QTreeWidgetItem* dragged = currentItem();
    // The owner moves the nodes itself; Qt's own move stays out.
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
    if (e->source() == this && Allowed(target) && DropOn) DropOn(dragged, target);
}

void TRuledTreeView::mouseReleaseEvent(QMouseEvent* e) {
    QTreeWidget::mouseReleaseEvent(e);
    if (QTreeWidgetItem* item = itemAt(e->pos()); item && Released)
        Released(item, e->button() == Qt::RightButton, e->globalPosition().toPoint());
}

void TRuledTreeView::mouseDoubleClickEvent(QMouseEvent* e) {
    // The base handler is not called, so a double-click neither expands nor edits a node. The item
    // may be null.
    if (DoubleClicked) DoubleClicked(itemAt(e->pos()));
}

void TRuledTreeView::keyPressEvent(QKeyEvent* e) {
    // A key that KeyDown takes never reaches Qt's own navigation.
    if (!(KeyDown && KeyDown(e->key()))) QTreeWidget::keyPressEvent(e);
}

void TRuledTreeView::keyReleaseEvent(QKeyEvent* e) {
    if (KeyUp) KeyUp(e->key());
    QTreeWidget::keyReleaseEvent(e);
}

}  // namespace qvx
