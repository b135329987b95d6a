// A tree view with native check boxes that tells when the user changed a
// node's check state (space key or mouse).
#pragma once

#include <QTreeWidget>

#include <functional>

namespace qvx {

class TTntCheckedTreeViewFQ : public QTreeWidget {
    Q_OBJECT
public:
    using TTreeViewCheckedChangeEvent = std::function<void(TTntCheckedTreeViewFQ* Sender, QTreeWidgetItem* Node, bool NewState)>;

    explicit TTntCheckedTreeViewFQ(QWidget* parent = nullptr);
    bool GetChecked(const QTreeWidgetItem* node) const;
    void SetChecked(QTreeWidgetItem* node, bool state);
    bool CheckBox() const { return checkBox_; }
    void SetCheckBox(bool on);
    // Gives a new node its check box when check boxes are on.
    void Prepare(QTreeWidgetItem* node);

    TTreeViewCheckedChangeEvent OnNodeCheckedChanged;

private:
    bool checkBox_ = true;
    bool setting_ = false;
};

}  // namespace qvx
