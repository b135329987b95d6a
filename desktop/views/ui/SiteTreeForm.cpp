#include "SiteTreeForm.h"
#include "HoldSiteForm.h"
#include "coordsys/CoordSysServices.h"

#include "AdjustPropsForms.h"
#include "AntennaForms.h"
#include "AntennaTreeForm.h"
#include "SitePropsForm.h"
#include "SmallDialogs.h"
#include "TreeWidgetFill.h"
#include "adjustment/KinematicAdjust.h"
#include "adjustment/LoopTest.h"
#include "adjustment/NetworkAdjustment.h"
#include "adjustment/NetworkCommands.h"
#include "core/Exceptions.h"
#include "core/Params.h"
#include "project/Vector.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "core/ProgramMessages.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "project/Line.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "views/RecordsetCommands.h"
#include "views/ViewCommands.h"
#include "project/Stop.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QInputDialog>
#include <QMenu>
#include <QPoint>
#include <QTreeWidget>

namespace qvx {

TQVX_SiteTreeForm::TQVX_SiteTreeForm(TQVX_ProcessManager& manager, QWidget* parent) : TQVX_NodeTreeForm(manager, parent) {
    setObjectName("QVX_SiteTreeForm");
    setWindowTitle("Sites");
    AskName = [this](const std::string& title, const std::string& prompt,
                     const std::string& current) -> std::optional<std::string> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, QString::fromStdString(title), QString::fromStdString(prompt),
                                                   QLineEdit::Normal, QString::fromStdString(current), &ok);
        if (!ok) return std::nullopt;
        return text.toStdString();
    };
    miRename = AddItem("miRename", "Rename", [this] {
        TQVX_TreeNode* n = SelectedNode();
        if (!n || !n->Object || (n->Role != NodeRole::Site && n->Role != NodeRole::Stop)) return;
        if (auto answer = AskName(GetStr(351), GetStr(347), n->Object->GetName()))
            if (RenameObject(*n->Object, *answer)) {
                Rebuild();
                // The other trees and the map show the name too.
                if (ProjectChanged) ProjectChanged();
            }
    });
    miDelete = AddItem("miDelete", "Delete", [this] {
        TQVX_TreeNode* n = SelectedNode();
        if (n && n->Object && DeleteObject(*n->Object)) Rebuild();
    });
    miProfile = AddItem("miProfile", "Profile", [this] {
        TQVX_TreeNode* n = SelectedNode();
        if (n && n->Object && (n->Role == NodeRole::SiteRecordset || n->Role == NodeRole::Triangle) && ProfileCommand)
            ProfileCommand(n->Object);
    });
    miMoveToNewSite = AddItem("miMoveToNewSite", "Move to new site", [this] {
        TQVX_TreeNode* n = SelectedNode();
        if (!n || n->Role != NodeRole::SiteRecordset) return;
        if (MoveToNewSite(manager_, *static_cast<TQVX_Recordset*>(n->Object), nullptr)) {
            Rebuild();
            if (ProjectChanged) ProjectChanged();
        }
    });
    miProperties = AddItem("miProperties", "Properties", [this] {
        TQVX_TreeNode* n = SelectedNode();
        if (n && n->Role == NodeRole::ReferencePoint && n->Object && ShowReferencePointProperties)
            ShowReferencePointProperties(*static_cast<TQVX_Fiducial*>(n->Object));
        else if (n && n->Object && (n->Role == NodeRole::Site || n->Role == NodeRole::Stop || n->Role == NodeRole::Position))
            Guarded([&] { PropertiesClick(*static_cast<TQVX_Point*>(n->Object)); });
    });
    miSnapTo = AddItem("miSnapTo", "Snap to...", [this] {
        TQVX_TreeNode* n = SelectedNode();
        if (n && n->Object && (n->Role == NodeRole::Site || n->Role == NodeRole::Stop))
            Guarded([&] {
                if (SnapToClick(*static_cast<TQVX_Point*>(n->Object))) AfterSnap();
            });
        else if (n && n->Object && n->Role == NodeRole::Recordset && n->Parent && n->Parent->Role == NodeRole::StopRoot)
            Guarded([&] {
                TQVX_RecAttachStopsForm form(manager_, *static_cast<TQVX_Recordset*>(n->Object), this);
                if (form.exec() == QDialog::Accepted && form.Changed) AfterSnap();
            });
    });
    miAntennas = AddItem("miAntennas", "Antennas", [this] { Guarded([&] { AntennasClick(); }); });
    miGroupRename = AddItem("miGroupRename", "Group rename", [this] { Guarded([&] { GroupRenameClick(); }); });
    RunGroupRename = [](TQVX_GroupRenameForm& form) { return form.exec() == QDialog::Accepted; };
    miMakeFiducial = AddItem("miMakeFiducial", "Make fiducial", [this] {
        TQVX_TreeNode* n = SelectedNode();
        if (!n || n->Role != NodeRole::Site || !n->Object) return;
        if (manager_.MakeReferencePointFromSite(static_cast<TQVX_Site*>(n->Object))) {
            manager_.InvalidateLayers((1u << okSite) | (1u << okReferencePoint), true);
            Rebuild();
            if (ProjectChanged) ProjectChanged();
        }
    });
    miHoldAtKnown = AddItem("miHoldAtKnownCoordinates", "Hold at known coordinates...", [this] {
        TQVX_TreeNode* n = SelectedNode();
        if (!n || n->Role != NodeRole::Site || !n->Object) return;
        auto& site = *static_cast<TQVX_Site*>(n->Object);
        Guarded([&] {
            TQVX_YQVCoordSys* system = Services().ProjectSystem ? Services().ProjectSystem() : nullptr;
            TQVX_HoldSiteForm form(manager_, site, system, this);
            if (RunHoldSite ? !RunHoldSite(form) : form.exec() != QDialog::Accepted) return;
            manager_.InvalidateLayers((1u << okSite) | (1u << okReferencePoint), true);
            Rebuild();
            if (ProjectChanged) ProjectChanged();
        });
    });
    miAdjustProps = AddItem("miAdjustProps", "Adjustment properties", [this] { miAdjustPropsClick(); });
    miAdjustment = AddItem("miAdjustment", "Adjust", [this] { miAdjustmentClick(); });
    miAdjustkinematic = AddItem("miAdjustkinematic", "Adjust", [this] { miAdjustkinematicClick(); });
    miLoopTest = AddItem("miLoopTest", "Loop test", [this] { miLoopTestClickCAD(); });
    miDisableBlunders = AddItem("miDisableBlunders", "Disable blunders", [this] { miDisableBlundersClick(); });
    miEnableAll = AddItem("miEnableAll", "Enable all", [this] { miEnableAllClick(); });
    miDeleteEdges = AddItem("miDeleteEdges", "Delete", [this] { miDeleteEdgesClick(); });
    miTableView = AddItem("miTableView", "Table view", [this] {
        if (OpenEdgeTable) OpenEdgeTable();
    });
    miReport = AddItem("miReport", "Report", [this] {
        const TreeReportRequest request = ReportRequest(SelectedNode());
        if (!request.empty() && ReportCommand) ReportCommand(request);
    });
    miSitesCsv = AddItem("miSitesCsv", "Sites csv", [this] {
        if (SitesCsvCommand) SitesCsvCommand();
    });
    miFilelist = AddItem("miFilelist", "File list", [this] {
        if (FileListCommand) FileListCommand();
    });
    miNGSOPUSReport = AddItem("miNGSOPUSReport", "Opvane", [this] { miNGSOPUSReportClick(); });
    FormCreated();
}

TreeReportRequest TQVX_SiteTreeForm::ReportRequest(const TQVX_TreeNode* n) const {
    if (!n) return {};
    auto all = [](const TQVX_ObjectList& l) {
        std::vector<TQVX_Feature*> v;
        for (int i = 0; i < l.Count(); ++i) v.push_back(l.Items(i));
        return v;
    };
    switch (n->Role) {
        case NodeRole::Root:
            if (manager_.Edges().Count() == 0 && manager_.Sites().Count() == 0) return {};
            return {{8, all(manager_.Sites())}, {11, all(manager_.Loops())}, {1, all(manager_.Edges())}};
        case NodeRole::StopRoot:
            return {{4, all(manager_.Stops())}};
        case NodeRole::KinematicRoot:
            return {{5, all(manager_.Triangles())}};
        case NodeRole::PositionsRoot:
            return {{6, all(manager_.Positions())}};
        case NodeRole::Triangle:
            if (n->Object) return {{5, {n->Object}}};
            return {};
        default:
            return {};
    }
}

namespace {

// The wait cursor, and the main window disabled, until the scope ends on any path.
class BusyNetwork {
public:
    explicit BusyNetwork(TQVX_ProcessManager& m, bool disable) : m_(m), disable_(disable) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (disable_) m_.Host().EnableMainWindows(false);
    }
    ~BusyNetwork() {
        if (disable_) m_.Host().EnableMainWindows(true);
        QApplication::restoreOverrideCursor();
    }

private:
    TQVX_ProcessManager& m_;
    bool disable_;
};

void FollowSolution(TQVX_ProcessManager& m, int32_t id, bool enabled) {
    TQVX_ObjectList& list = m.Solutions();
    for (int i = 0; i < list.Count(); ++i)
        if (list.Items(i)->ID == id)
            if (auto* s = dynamic_cast<TQVX_Solution*>(list.Items(i))) s->EnableForAdjust = enabled;
}

}  // namespace

void TQVX_SiteTreeForm::AfterNetworkChange() {
    manager_.LoadEdges();
    manager_.LoadLoops();
    manager_.LoadSites();
    manager_.ResolveSitePositions();
    manager_.InvalidateLayers((1u << okSite) | (1u << okEdge) | (1u << okSolution) | (1u << okVector) | (1u << okTriangle), true);
    Rebuild();
}

void TQVX_SiteTreeForm::miAdjustPropsClick() {
    const TQVX_TreeNode* n = SelectedNode();
    TQVX_ProjectProperties* props = manager_.Properties();
    if (!n || !props) return;
    if (n->Role == NodeRole::KinematicRoot) {
        TQVX_AdjustKinematicPropsForm form(*props, this);
        form.exec();
        return;
    }
    TQVX_AdjustPropsForm form(*props, this);
    if (form.exec() == QDialog::Accepted) props->SaveProject(0);
}

void TQVX_SiteTreeForm::miDeleteEdgesClick() {
    BusyNetwork busy(manager_, false);
    DeleteNetworkResults(*manager_.ProjectDatabase());
    AfterNetworkChange();
}

void TQVX_SiteTreeForm::miAdjustmentClick() {
    const TQVX_TreeNode* n = SelectedNode();
    if (!n || !manager_.Properties()) return;
    if (n->Role == NodeRole::Root || n->Role == NodeRole::StopRoot) {
        const int mode = n->Role == NodeRole::Root ? 0 : 2;
        // Said before anything is cleared: the user may rather hold the fiducial points.
        if (mode == 0)
            if (const std::string warning = FreeNetworkWarning(*manager_.ProjectDatabase(), *manager_.Properties());
                !warning.empty() && MessageBoxFmt("%s", {warning}, MsgDlgType::Warning, {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes)
                return;
        TNetworkAdjustmentResult r;
        {
            BusyNetwork busy(manager_, true);
            if (mode == 0)
                DeleteNetworkResults(*manager_.ProjectDatabase());
            else
                ReleaseStopsFromNodes(*manager_.ProjectDatabase());
            r = RunNetworkAdjustment(*manager_.ProjectDatabase(), *manager_.Properties(), mode);
            if (mode == 2) manager_.LoadStops();
            AfterNetworkChange();
        }
        if (!r.ok)
            MessageBoxFmt("%s", {r.error}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        else
            MessageBoxFmt("%s", {r.Summary(manager_.Properties()->Alpha)}, MsgDlgType::Information, {MsgDlgBtn::OK});
    }
    if (manager_.Hooks.PostToAllForms) manager_.Hooks.PostToAllForms(kMsgSolutionsChanged, 1, 0);
}

void TQVX_SiteTreeForm::miLoopTestClickCAD() {
    {
        TLoopTestResult r;
        {
            BusyNetwork busy(manager_, false);
            r = RunLoopTest(*manager_.ProjectDatabase(), manager_.ParamDatabase(), *manager_.Properties(),
                            [this](int32_t id, bool on) { FollowSolution(manager_, id, on); });
            AfterNetworkChange();
        }
        if (!r.error.empty())
            MessageBoxFmt("%s", {r.error}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        else
            MessageBoxFmt("%s", {r.Summary()}, MsgDlgType::Information, {MsgDlgBtn::OK});
    }
    if (manager_.Hooks.PostToAllForms) manager_.Hooks.PostToAllForms(kMsgSolutionsChanged, 1, 0);
}

void TQVX_SiteTreeForm::miDisableBlundersClick() {
    DisableBlunders(*manager_.ProjectDatabase(), [this](int32_t id, bool on) { FollowSolution(manager_, id, on); });
    manager_.InvalidateLayers(1u << okSolution, true);
    if (manager_.Hooks.PostToAllForms) manager_.Hooks.PostToAllForms(kMsgSolutionsChanged, 1, 0);
}

void TQVX_SiteTreeForm::miEnableAllClick() {
    EnableAllSolutionsForAdjust(*manager_.ProjectDatabase());
    TQVX_ObjectList& list = manager_.Solutions();
    for (int i = 0; i < list.Count(); ++i)
        if (auto* s = dynamic_cast<TQVX_Solution*>(list.Items(i)))
            if (s->VectorType == 0) s->EnableForAdjust = true;
    manager_.InvalidateLayers(1u << okSolution, true);
    if (manager_.Hooks.PostToAllForms) manager_.Hooks.PostToAllForms(kMsgSolutionsChanged, 1, 0);
}

void TQVX_SiteTreeForm::miAdjustkinematicClick() {
    const TQVX_TreeNode* n = SelectedNode();
    auto* triangle = n ? dynamic_cast<TQVX_Triangle*>(n->Object) : nullptr;
    if (!triangle || !manager_.Properties()) return;
    TQVX_AdjustKinematicManager m(manager_.ProjectDatabase());
    manager_.ShowProgress(GetStr(171));
    const bool useFixed = ProcessParams() ? ProcessParams()->AdjustKinematicUseFixed : true;
    const auto outcome =
        m.Run(triangle->ID, triangle->RoverRecID, manager_.Properties()->KinematicParams, useFixed, [this](double f) {
            try {
                manager_.StepProgress(f);
            } catch (const ExcCancelledByUser&) {
                return false;
            }
            return true;
        });
    manager_.HideProgress();
    // A cancel is the user's own choice: nothing to say.
    if (outcome == TQVX_AdjustKinematicManager::Outcome::Failed)
        MessageBoxFmt("The kinematic adjustment failed: %s", {m.Error}, MsgDlgType::Error, {MsgDlgBtn::OK});
    manager_.InvalidateLayers((1u << okSolution) | (1u << okTriangle), true);
    ATreeView->viewport()->update();
    if (manager_.Hooks.PostToAllForms) manager_.Hooks.PostToAllForms(kMsgFieldDataChanged, 1, 0);
}

bool TQVX_SiteTreeForm::DeleteObject(TQVX_Feature& object) {
    if (auto* stop = dynamic_cast<TQVX_Stop*>(&object)) {
        if (MessageBoxFmt("Are you sure you want to delete \"%s\" stop?", {stop->StopName}, MsgDlgType::Warning,
                          {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes)
            return false;
        manager_.DeleteStop(stop);
        manager_.InvalidateLayers(1u << okStop, true);
    } else if (auto* point = dynamic_cast<TQVX_Fiducial*>(&object)) {
        manager_.DeleteReferencePoint(point);
        manager_.ResolveSitePositions();
        manager_.InvalidateLayers((1u << okSite) | (1u << okSolution) | (1u << okVector), true);
    } else if (auto* position = dynamic_cast<TQVX_Position*>(&object)) {
        manager_.DeletePosition(position);
        manager_.InvalidateLayers(1u << okPosition, true);
    } else if (dynamic_cast<TQVX_Triangle*>(&object)) {
        DeleteTriangleAdjustment(*manager_.ProjectDatabase(), object.ID);
        manager_.InvalidateLayers((1u << okSolution) | (1u << okTriangle), true);
        if (manager_.Hooks.PostToAllForms) manager_.Hooks.PostToAllForms(kMsgFieldDataChanged, 1, 0);
    } else {
        return false;
    }
    return true;
}

void TQVX_SiteTreeForm::RefreshTree(bool compact, const std::string& caption, int part) {
    options_.Compact = compact;
    options_.Caption = caption;
    options_.Part = part;
    options_.TimeMode = ProjectTimeMode();
    ShowNodes(BuildSiteTree(manager_, options_));
}

void TQVX_SiteTreeForm::SelectSolution(const TQVX_Feature* object) {
    if (QTreeWidgetItem* item = FindTreeNode(*ATreeView, object)) ATreeView->setCurrentItem(item);
}

namespace {

// A stop as the group rename dialog renames it.
class TStopRenameItem : public IRenameItem {
public:
    explicit TStopRenameItem(TQVX_Stop& stop) : stop_(stop) {}
    bool IsStop() const override { return true; }
    std::string StopName() const override { return stop_.StopName; }
    void SetStopName(const std::string& name) override { stop_.StopName = name; }
    void Write() override { stop_.Write(); }

private:
    TQVX_Stop& stop_;
};

void CollectStops(const TQVX_TreeNode& node, std::vector<TQVX_Stop*>& stops) {
    for (const auto& c : node.Children) {
        if (c->Role == NodeRole::Stop)
            if (auto* stop = dynamic_cast<TQVX_Stop*>(c->Object)) stops.push_back(stop);
        CollectStops(*c, stops);
    }
}

}  // namespace

void TQVX_SiteTreeForm::GroupRenameClick() {
    TQVX_TreeNode* n = SelectedNode();
    const bool stopNode = n && (n->Role == NodeRole::StopRoot ||
                                (n->Role == NodeRole::Recordset && n->Parent && n->Parent->Role == NodeRole::StopRoot));
    if (!stopNode || !RunGroupRename) return;
    std::vector<TQVX_Stop*> stops;
    CollectStops(*n, stops);
    if (stops.empty()) return;
    std::vector<std::unique_ptr<TStopRenameItem>> items;
    std::vector<IRenameItem*> list;
    for (TQVX_Stop* s : stops) {
        items.push_back(std::make_unique<TStopRenameItem>(*s));
        list.push_back(items.back().get());
    }
    TQVX_GroupRenameForm form(this);
    // The sample: the first stop's caption.
    form.SetItems(stops.front()->StopName, list);
    bool renamed = false;
    form.OnRenamed = [&] { renamed = true; };
    RunGroupRename(form);
    if (!renamed) return;
    manager_.InvalidateLayers(1u << okStop, true);
    Rebuild();
    if (ProjectChanged) ProjectChanged();
}

bool TQVX_SiteTreeForm::RenameObject(TQVX_Feature& object, const std::string& text) {
    const auto b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return false;
    const std::string name = text.substr(b, text.find_last_not_of(" \t") - b + 1);
    if (name == object.GetName()) return false;
    TXNV_Database& db = *manager_.ProjectDatabase();
    dao::Variant taken;
    if (auto* site = dynamic_cast<TQVX_Site*>(&object)) {
        db.QueryValueBound("SELECT Count(*) FROM [Site] WHERE SiteName = ? AND SiteID <> ?", {name, site->ID}, 0, taken);
        if (!taken.IsNull() && taken.AsInt32() > 0) return false;
        site->SiteName = name;
        site->Write();
    } else if (auto* stop = dynamic_cast<TQVX_Stop*>(&object)) {
        db.QueryValueBound("SELECT Count(*) FROM [Stops] WHERE StopName = ? AND StopID <> ?", {name, stop->ID}, 0, taken);
        if (!taken.IsNull() && taken.AsInt32() > 0) return false;
        stop->StopName = name;
        stop->Write();
    } else {
        return false;
    }
    manager_.InvalidateLayers(dynamic_cast<TQVX_Site*>(&object) ? 1u << okSite : 1u << okStop, true);
    return true;
}

bool TQVX_SiteTreeForm::SnapToClick(TQVX_Point& object) {
    TQVX_RecAttachForm form(manager_, object, this);
    form.exec();
    return form.Changed;
}

void TQVX_SiteTreeForm::AfterSnap() {
    manager_.InvalidateLayers((1u << okSite) | (1u << okStop) | (1u << okVector), true);
    Rebuild();
    if (ProjectChanged) ProjectChanged();
}

void TQVX_SiteTreeForm::PropertiesClick(TQVX_Point& object) {
    TQVX_SitePropsForm form(manager_, object, this);
    bool snapped = false;
    form.SnapTo = [this, &snapped](TQVX_Point& p) { snapped = SnapToClick(p) || snapped; };
    if (form.exec() != QDialog::Accepted) {
        if (snapped) AfterSnap();
        return;
    }
    object.Comment = form.meComment->toPlainText().toStdString();
    object.Write();
    if (object.Kind == okStop && form.AntennaChanged() && form.AntennaCopy()) {
        auto& stop = static_cast<TQVX_Stop&>(object);
        const TQVX_Antenna old = stop.Antenna ? *stop.Antenna : TQVX_Antenna();
        form.AntennaFrame->ApplyTo(*stop.Antenna);
        stop.Write();
        manager_.ChangeStopAntenna(&stop, old);
    }
    // A new name is checked against the others' as "Rename" does.
    if (form.GetEditedName() != object.GetName() && object.Kind != okPosition) RenameObject(object, form.GetEditedName());
    AfterSnap();
}

void TQVX_SiteTreeForm::AntennasClick() {
    const TQVX_TreeNode* n = SelectedNode();
    std::vector<int32_t> recordsets;
    if (n && n->Role == NodeRole::Recordset && n->Object) recordsets.push_back(n->Object->ID);
    if (RunAntennaTable(manager_, AntennaTableMode::Stops, recordsets, this)) {
        manager_.LoadStops();
        AfterSnap();
    }
}

void TQVX_SiteTreeForm::NodeClicked(TQVX_TreeNode* n) {
    const RSiteTreeClick click = SiteTreeClick(*n);
    if (MapHighlight.Clear && MapHighlight.Add) {
        MapHighlight.Clear();
        for (TQVX_Feature* f : click.Highlight) MapHighlight.Add(f);
        if (MapHighlight.Repaint) MapHighlight.Repaint();
    }
    if (click.SourceRecordset) {
        // The source tree takes the record set over; nothing further here.
        if (SelectInSourceTree) SelectInSourceTree(n->Object);
        return;
    }
    if (ProfileFollow) ProfileFollow(click.Object && click.Object->Kind == okTriangle ? click.Object : nullptr);
}

bool TQVX_SiteTreeForm::MenuHandedOver(TQVX_TreeNode* n, bool right, const QPoint& at) {
    // A record set under a site is the source tree's: its menu pops up for it.
    if (!right || n->Role != NodeRole::SiteRecordset || !n->Object || !PopupRecordsetMenu) return false;
    PopupRecordsetMenu(*static_cast<TQVX_Recordset*>(n->Object), n->Parent && n->Parent->Count() > 1, at);
    return true;
}

void TQVX_SiteTreeForm::AddObjectCommands(const TQVX_Feature& object, QMenu& item) {
    TQVX_NodeTreeForm::AddObjectCommands(object, item);
    const auto* site = dynamic_cast<const TQVX_Site*>(&object);
    if (!site || !RecordsetMenuItem || site->Recordsets.empty()) return;
    item.addSeparator();
    const int count = static_cast<int>(site->Recordsets.size());
    for (TQVX_Recordset* r : site->Recordsets)
        if (r) RecordsetMenuItem(item, *r, count);
}

void TQVX_SiteTreeForm::UpdateMenu() {
    const TQVX_TreeNode* n = SelectedNode();
    miSnapTo->setVisible(n && n->Object &&
                         (n->Role == NodeRole::Site || n->Role == NodeRole::Stop ||
                          (n->Role == NodeRole::Recordset && n->Parent && n->Parent->Role == NodeRole::StopRoot)));
    miAntennas->setVisible(n && (n->Role == NodeRole::StopRoot ||
                                 (n->Role == NodeRole::Recordset && n->Parent && n->Parent->Role == NodeRole::StopRoot)));
    miRename->setVisible(n && (n->Role == NodeRole::Site || n->Role == NodeRole::Stop));
    miGroupRename->setVisible(miAntennas->isVisible());
    miGroupRename->setEnabled(n && n->Count() > 0);
    // A record set leaves a site that keeps others.
    miMoveToNewSite->setVisible(n && n->Role == NodeRole::SiteRecordset && n->Parent && n->Parent->Role == NodeRole::Site &&
                                n->Parent->Count() > 1);
    miProfile->setVisible(n && (n->Role == NodeRole::SiteRecordset || n->Role == NodeRole::Triangle));
    miProfile->setEnabled(static_cast<bool>(ProfileCommand));
    miProperties->setVisible(
        n && ((n->Role == NodeRole::ReferencePoint && ShowReferencePointProperties) ||
              (n->Object && (n->Role == NodeRole::Site || n->Role == NodeRole::Stop || n->Role == NodeRole::Position))));
    // A site not yet tied to a reference point becomes one.
    miMakeFiducial->setVisible(n && n->Role == NodeRole::Site && n->Object && static_cast<TQVX_Site*>(n->Object)->SnapType != 1 &&
                               static_cast<TQVX_Site*>(n->Object)->SnapType != 6 &&
                               static_cast<TQVX_Site*>(n->Object)->SnapType != 7);
    miHoldAtKnown->setVisible(n && n->Role == NodeRole::Site && n->Object);
    miDelete->setVisible(n && (n->Role == NodeRole::Stop || n->Role == NodeRole::ReferencePoint ||
                               n->Role == NodeRole::Position || n->Role == NodeRole::Triangle));
    const bool network = n && n->Role == NodeRole::Root;
    miAdjustProps->setVisible(network || (n && n->Role == NodeRole::KinematicRoot));
    miAdjustment->setVisible(network || (n && n->Role == NodeRole::StopRoot));
    miAdjustkinematic->setVisible(n && n->Role == NodeRole::Triangle);
    miLoopTest->setVisible(network);
    miDeleteEdges->setVisible(network);
    miEnableAll->setVisible(network);
    miDisableBlunders->setVisible(network || (n && n->Role == NodeRole::EdgesGroup));
    miTableView->setVisible(n && n->Role == NodeRole::EdgesGroup && OpenEdgeTable != nullptr);
    miReport->setVisible(ReportCommand != nullptr && !ReportRequest(n).empty());
    miSitesCsv->setVisible(network && SitesCsvCommand != nullptr);
    miFilelist->setVisible(network && FileListCommand != nullptr);
    miNGSOPUSReport->setVisible(OpusCommand != nullptr && (network || (n && n->Role == NodeRole::Site && n->Object)));
}

void TQVX_SiteTreeForm::miNGSOPUSReportClick() {
    const TQVX_TreeNode* n = SelectedNode();
    if (!OpusCommand || !n) return;
    OpusCommand(n->Role == NodeRole::Site ? n->Object : nullptr);
}

}  // namespace qvx
