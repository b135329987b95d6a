// The report summary dialog "Report": the user moves the project's objects
// of one kind from an "Available" tree into a "Report" tree, page by page
// (record sets, network, static and kinematic solutions, stops, kinematic
// triangles, positions, field points of the GIS tree), chooses the
// coordinate system, the time mode, the title and the map picture, and Go
// writes the page's report through the dialog's own report manager.
#pragma once

#include "MLangForm.h"
#include "views/TreeNode.h"

#include <QTreeWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

namespace qvx {

class TQVX_ProcessManager;
class TQVX_Recordset;
class TQVX_ReportManager;
class TQVX_TimeForm;
class TQVX_YQVCoordSys;
class TQVX_YQVCoordSysTabsForm;
class TXNV_Database;

// A tree of the dialog that takes drops only from its partner tree.
class TSummaryTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TSummaryTree(QWidget* parent);
    QTreeWidget* Partner = nullptr;
    std::function<void()> Dropped;

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
};

class TQVX_ReportSummaryForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    enum Page { kNavigation, kNetwork, kStatic, kKinematic, kStops, kAdjusted, kPositions, kGis, kPageCount };

    // gisTree: the main window's GIS tree, copied with its objects (none:
    // an empty page); gridSelection: the record sets selected in the source
    // tree's grid, put into the "Navigation" report tree.
    TQVX_ReportSummaryForm(TQVX_ProcessManager& manager, TXNV_Database* project, const QTreeWidget* gisTree,
                           const std::vector<TQVX_Recordset*>& gridSelection, QWidget* parent = nullptr);
    ~TQVX_ReportSummaryForm() override;

    TQVX_ReportManager& Reports() { return *reports_; }

    // Handlers (also driven by tests).
    void AddSelected(int page);
    void DeleteSelected(int page);
    void btnGoClick();
    void sbTablePropsClick(bool sitesTable);
    void pcSourceChange();
    // The kind Go writes on the "  Gis" page for the node selected in its "Available" tree.
    int GisKind() const;
    // Builds GisWhereClauses and GisPointFilter from the "  Gis" report tree.
    void BuildGisConditions();

    // Writes one report kind (the manager's WriteReport; tests record it).
    std::function<std::string(TQVX_ReportManager&, int kind)> WriteReportKind;
    // The column settings dialog of a settings key (modal; tests replace it).
    std::function<void(const std::string& key, int kind)> ShowColumnSettings;

    QTabWidget* pcMain;
    QTabWidget* pcSource;
    std::array<TSummaryTree*, kPageCount> Available{};
    std::array<TSummaryTree*, kPageCount> ReportTrees{};
    std::array<QToolButton*, kPageCount> AddButtons{};
    std::array<QToolButton*, kPageCount> DeleteButtons{};
    QPushButton *btnGo, *btnClose;
    QCheckBox *cbAddTitle, *cbAddImage;
    QWidget* pnlZone;
    QRadioButton *rbUtm33, *rbUtm32, *rbText, *rbAdvanced;
    QComboBox* cbReportType;
    QToolButton *sbTableProps, *sbTableProps2;
    TQVX_YQVCoordSysTabsForm* CoordSysTabs;
    TQVX_TimeForm* TimeFrame;

    // The node of a non-GIS page's report tree (the model behind the items).
    TQVX_TreeNode& ReportRoot(int page) { return *reportRoots_[static_cast<size_t>(page)]; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void BuildPages();
    void BuildTabs(QVBoxLayout* main, TXNV_Database* project);
    void BuildButtonPanel(QVBoxLayout* main);
    void ApplyReportStyle();
    void FillAvailable(int page);
    void ShowReportTree(int page);
    // A node of the "Available" tree with its subtree, under copies of its ancestors.
    void AddNode(int page, const TQVX_TreeNode* node);
    void AddGisSelected();
    void DeleteGisSelected();
    void SetManagerFromPages();

    TQVX_ProcessManager& manager_;
    TXNV_Database* project_;
    std::unique_ptr<TQVX_ReportManager> reports_;
    std::array<std::vector<std::unique_ptr<TQVX_TreeNode>>, kPageCount> availableRoots_;
    std::array<std::unique_ptr<TQVX_TreeNode>, kPageCount> reportRoots_;
};

}  // namespace qvx
