#include "VectorTreeForm.h"

#include "TreeWidgetFill.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "project/Vector.h"

#include <QTreeWidget>

namespace qvx {

TQVX_VectorTreeForm::TQVX_VectorTreeForm(TQVX_ProcessManager& manager, QWidget* parent)
    : TQVX_NodeTreeForm(manager, parent) {
    setObjectName("QVX_VectorTreeForm");
    setWindowTitle("Vectors");
    connect(ATreeView, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { Guarded([&] { ToggleVisibility(item); }); });
    FormCreated();
}

void TQVX_VectorTreeForm::RefreshTree(bool solvedOnly, const std::string& caption, int kindFilter) {
    options_.SolvedOnly = solvedOnly;
    options_.Caption = caption;
    options_.KindFilter = kindFilter;
    options_.TimeMode = ProjectTimeMode();
    ShowRoot(BuildVectorTree(manager_, options_));
}

void TQVX_VectorTreeForm::SelectLine(const TQVX_Feature* object) {
    if (QTreeWidgetItem* item = FindTreeNode(*ATreeView, object)) ATreeView->setCurrentItem(item);
}

void TQVX_VectorTreeForm::ToggleVisibility(QTreeWidgetItem* item) {
    TQVX_TreeNode* n = NodeOfItem(item);
    if (!n || (n->Role != NodeRole::Vector && n->Role != NodeRole::Solution)) return;
    auto* line = static_cast<TQVX_Line*>(n->Object);
    line->Visible = !line->Visible;
    n->Image = line->Visible ? 2 : 1;
    manager_.InvalidateLayers(n->Role == NodeRole::Vector ? 1u << 6 : 1u << 5, true);
}

}  // namespace qvx
