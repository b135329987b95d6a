// The tree view of the docked map trees: drags stay inside the tree and
// follow the owner's rule, and the mouse release, double-click and keys go
// to the owner's handlers.
#pragma once

#include <QTreeWidget>

#include <functional>

namespace qvx {

class TRuledTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TRuledTreeView(QWidget* parent);

    std::function<bool(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target)> CanDrop;
    std::function<void(QTreeWidgetItem* dragged, QTreeWidgetItem* target)> DropOn;
    std::function<void(QTreeWidgetItem* item, bool right, const QPoint& globalAt)> Released;
    std::function<void(QTreeWidgetItem* item)> DoubleClicked;
    // True when the key was taken.
    std::function<bool(int key)> KeyDown;
    std::function<void(int key)> KeyUp;

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    bool Allowed(const QTreeWidgetItem* target) const;
};

}  // namespace qvx
