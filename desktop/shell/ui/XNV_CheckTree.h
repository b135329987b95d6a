// A tree whose node pictures are tri-state check marks: 1 unchecked,
// 2 checked, 4 partly checked (some children checked). Checking a node
// checks its children and updates its parents up to the root.
#pragma once

#include <QTreeWidget>

namespace qvx {

class TXNV_CheckTree : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int PictureRole = Qt::UserRole + 20;
    enum Picture : int { Unchecked = 1, Checked = 2, PartlyChecked = 4 };

    explicit TXNV_CheckTree(QWidget* parent = nullptr);
    static int PictureOf(const QTreeWidgetItem* node);
    bool IsNodeChecked(const QTreeWidgetItem* node) const;
    void SetNodeChecked(QTreeWidgetItem* node, bool checked);

    bool UpdateParents = true;
    bool UpdateChildren = true;

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    void SetPicture(QTreeWidgetItem* node, int picture);
};

}  // namespace qvx
