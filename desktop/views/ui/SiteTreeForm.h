// The docked site tree: the network (sites with their record sets,
// reference points, edges by status, loops), the stop-and-go record sets
// with their stops, kinematic triangles and positions; sites and stops are
// renamed here, with names checked against the others' in bound SQL.
#pragma once

#include "NodeTreeForm.h"
#include "views/SiteTreeBuilder.h"

#include <functional>
#include <string>

namespace qvx {

class TQVX_Fiducial;
class TQVX_Point;
class TQVX_Recordset;

class TQVX_SiteTreeForm : public TQVX_NodeTreeForm {
    Q_OBJECT
public:
    explicit TQVX_SiteTreeForm(TQVX_ProcessManager& manager, QWidget* parent = nullptr);

    void RefreshTree(bool compact = false, const std::string& caption = {}, int part = 0);
    void SelectSolution(const TQVX_Feature* object);
    // Renames a site or stop to the trimmed text; an empty, unchanged or
    // taken name changes nothing. True when renamed.
    bool RenameObject(TQVX_Feature& object, const std::string& text);
    // "Delete" of a stop (asked first), reference point, position or triangle's
    // adjustment results; true when something went.
    bool DeleteObject(TQVX_Feature& object);
    // Reached from the site tree; the source tree and others follow through this.
    std::function<void()> ProjectChanged;
    // "Group rename" at the "Stop" root or a record set under it: the stops
    // under the node renamed by a formula; the dialog runs modally (tests answer it).
    void GroupRenameClick();
    std::function<bool(class TQVX_GroupRenameForm&)> RunGroupRename;
    // The network commands: results cleared, network or stops adjusted, the
    // loop test, blunders disabled, every static solution enabled again.
    void miDeleteEdgesClick();
    void miAdjustmentClick();
    void miAdjustPropsClick();
    void miLoopTestClickCAD();
    void miDisableBlundersClick();
    void miEnableAllClick();
    void miAdjustkinematicClick();
    // "Sites csv" and "File list" on the root; set by the main window.
    std::function<void()> SitesCsvCommand, FileListCommand;
    QAction *miSitesCsv = nullptr, *miFilelist = nullptr;
    // "Report" on the root (the network report: sites, edges and loops), on
    // the stops, triangles or positions group and on one triangle; set by the main window.
    TreeReportCommand ReportCommand;
    // The request of "Report" on a node: on the root kinds 8 (sites), 11
    // (loops) and 1 (edges); kind 4, 5 or 6 over a group's objects; none elsewhere.
    TreeReportRequest ReportRequest(const TQVX_TreeNode* node) const;
    // "Opvane" on the root and on a site: the site report in NAD 83 of the
    // selected site, or of every site (no object); set by the main window.
    std::function<void(TQVX_Feature* object)> OpusCommand;
    QAction* miNGSOPUSReport = nullptr;
    void miNGSOPUSReportClick();
    // Opens the edge table page ("Table view"); set by the main window.
    std::function<void()> OpenEdgeTable;
    // The rename dialog (title, prompt, current name); none after Cancel.
    std::function<std::optional<std::string>(const std::string&, const std::string&, const std::string&)> AskName;
    // "Properties" of a site, stop or position, "Snap to..." of a site or
    // stop (true when it was snapped), "Antennas" of the stops.
    void PropertiesClick(TQVX_Point& object);
    bool SnapToClick(TQVX_Point& object);
    void AntennasClick();
    // The map window's highlight (clear, add one object, repaint); the main
    // window sets it. Clicks on nodes highlight their objects.
    struct RMapHighlight {
        std::function<void()> Clear;
        std::function<void(TQVX_Feature*)> Add;
        std::function<void()> Repaint;
    } MapHighlight;
    // Selects a record set in the source tree (a record set under a site).
    std::function<void(const TQVX_Feature*)> SelectInSourceTree;
    // The height-profile page, when it exists, after a click: a triangle
    // clicked is shown by it, and it selects the rows of the stops now
    // highlighted on the map.
    std::function<void(TQVX_Feature* object)> ProfileFollow;
    // The properties window of a reference point (the reference-point windows install it).
    std::function<void(TQVX_Fiducial& point)> ShowReferencePointProperties;
    // Runs the "Hold at known coordinates" dialog (tests answer it): true when it was accepted.
    std::function<bool(class TQVX_HoldSiteForm& form)> RunHoldSite;
    // The source tree's record-set menu: appended to another menu as one
    // item (menu, record set, the site's record-set count), and popped up
    // for a record set under a site (record set, "Move to new site" shown,
    // global position). The main window sets both.
    std::function<void(QMenu& menu, TQVX_Recordset& recordset, int count)> RecordsetMenuItem;
    std::function<void(TQVX_Recordset& recordset, bool moveToNewSite, const QPoint& at)> PopupRecordsetMenu;
    // A site's commands end with one item a record set of the site.
    void AddObjectCommands(const TQVX_Feature& object, QMenu& item) override;

protected:
    void UpdateMenu() override;
    void NodeClicked(TQVX_TreeNode* node) override;
    bool MenuHandedOver(TQVX_TreeNode* node, bool right, const QPoint& at) override;
    void Rebuild() override { RefreshTree(options_.Compact, options_.Caption, options_.Part); }

private:
    RSiteTreeOptions options_;
    void AfterNetworkChange();
    void AfterSnap();
    QAction *miRename, *miDelete, *miMoveToNewSite, *miProfile, *miProperties, *miMakeFiducial, *miSnapTo, *miAntennas,
        *miGroupRename;
    QAction* miHoldAtKnown;
    QAction *miAdjustProps, *miDeleteEdges, *miAdjustment, *miLoopTest, *miDisableBlunders, *miEnableAll, *miAdjustkinematic,
        *miTableView, *miReport;
};

}  // namespace qvx
