#include "VectorTreeForm.h"

#include "ProcessPropsForm.h"
#include "RecordsetPropsForm.h"
#include "ResidualsForm.h"
#include "SingleDiffForm.h"
#include "SolutionPropsForm.h"
#include "TreeWidgetFill.h"
#include "VectorPropertyForm.h"
#include "core/ExceptionHandler.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include <QKeyEvent>
#include <QTimer>
#include <QMenu>
#include <QTreeWidget>

namespace qvx {

TQVX_VectorTreeForm::TQVX_VectorTreeForm(TQVX_ProcessManager& manager, QWidget* parent) : TQVX_NodeTreeForm(manager, parent) {
    setObjectName("QVX_VectorTreeForm");
    setWindowTitle("Vectors");
    connect(ATreeView, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (DoubleClickToggles) Guarded([&] { ToggleVisibility(item); });
    });
    connect(ATreeView, &QTreeWidget::currentItemChanged, this, [this] {
        if (LineSelected) LineSelected(SelectedLine());
    });
    miDelete = AddItem("miDelete", "Delete", [this] { DeleteSelected(); });
    miReport = AddItem("miReport", "Report", [this] {
        const TQVX_TreeNode* n = SelectedNode();
        if (n && n->Role == NodeRole::Root && ReportCommand) ReportCommand(RootReportRequest());
    });
    miSolutionReport = pmTree->addMenu("Report");
    miSolutionReport->setObjectName("miSolutionReport");
    auto solutionReport = [this](const char* name, const char* caption, int kind) {
        return AddItem(
            name, caption,
            [this, kind] {
                const TQVX_TreeNode* n = SelectedNode();
                if (n && n->Role == NodeRole::Solution && SolutionReportCommand)
                    SolutionReportCommand(*static_cast<TQVX_Solution*>(n->Object), kind);
            },
            miSolutionReport);
    };
    miReportStandard = solutionReport("miReportStandard", "Standard", 0);
    miReportCFile = solutionReport("miReportCFile", "C-file", 7);
    miReportGGA = solutionReport("miReportGGA", "GGA", 10);
    miRMC = AddItem("miRMC", "RMC", [this] {
        const TQVX_TreeNode* n = SelectedNode();
        if (n && n->Role == NodeRole::Solution && RmcCommand) RmcCommand(*static_cast<TQVX_Solution*>(n->Object));
    });
    miSkyPlot = AddItem("miSkyPlot", "Sky plot", [this] {
        const TQVX_TreeNode* n = SelectedNode();
        if (n && n->Role == NodeRole::Vector && SkyPlotCommand) SkyPlotCommand(*static_cast<TQVX_Vector*>(n->Object));
    });
    miDifferences = AddItem("miDifferences", QString::fromStdString(GetStr(300)), [this] {
        const TQVX_TreeNode* n = SelectedNode();
        if (n && n->Role == NodeRole::Vector) DifferencesClick(*static_cast<TQVX_Vector*>(n->Object));
    });
    miResiduals = AddItem("miResiduals", "Residuals", [this] {
        const TQVX_TreeNode* n = SelectedNode();
        if (n && n->Role == NodeRole::Solution) ShowSolutionResiduals(manager_, *static_cast<TQVX_Solution*>(n->Object), this);
    });
    miProperties = AddItem("miProperties", "Properties", [this] {
        const TQVX_TreeNode* n = SelectedNode();
        if (n && n->Role == NodeRole::Vector)
            PropertiesClick(*static_cast<TQVX_Vector*>(n->Object));
        else if (n && n->Role == NodeRole::Solution)
            SolutionPropertiesClick(*static_cast<TQVX_Solution*>(n->Object), n->Caption);
    });
    miProfile = AddItem("miProfile", "Profile", [this] {
        const TQVX_TreeNode* n = SelectedNode();
        if (n && n->Role == NodeRole::Solution && ProfileCommand) ProfileCommand(static_cast<TQVX_Solution*>(n->Object));
    });
    miRuntimeSettings = AddItem("miRuntimeSettings", "Runtime settings", [this] {
        if (RuntimeCommand) RuntimeCommand();
    });
    miProcessProperties = AddItem("miProcessProperties", "Process properties", [this] {
        if (TQVX_ProjectProperties* p = manager_.Properties()) RunProcessProperties(*p, *manager_.ProjectDatabase(), this);
    });
    miCommonSatellites = AddItem("miCommonSatellites", "Common satellites", [this] {
        const TQVX_TreeNode* n = SelectedNode();
        if (n && n->Role == NodeRole::Vector) CommonSatellitesClick(*static_cast<TQVX_Vector*>(n->Object));
    });
    miExport = pmTree->addMenu("Export");
    miExport->setObjectName("miExport");
    auto exportItem = [this](const char* name, const char* caption, ExportKind kind) {
        return AddItem(
            name, caption,
            [this, kind] {
                const TQVX_TreeNode* n = SelectedNode();
                if (!n || !ExportCommand) return;
                if (n->Role == NodeRole::Solution)
                    ExportCommand(kind, static_cast<TQVX_Solution*>(n->Object));
                else if (n->Role == NodeRole::Root)
                    ExportCommand(kind, nullptr);
            },
            miExport);
    };
    miMSStarNet = exportItem("miMSStarNet", "MS STAR NET", kExportStarnet);
    miXML = exportItem("miXML", "XML", kExportXml);
    miExtended = exportItem("miExtended", "Extended", kExportExtended);
    FormCreated();
}

void TQVX_VectorTreeForm::PropertiesClick(TQVX_Vector& vector) {
    for (auto* w : findChildren<TQVX_VectorProperty*>())
        if (w->property("vectorID").toInt() == vector.ID && w->isVisible()) {
            w->raise();
            w->activateWindow();
            return;
        }
    auto* w = new TQVX_VectorProperty(manager_, vector, this);
    w->setProperty("vectorID", vector.ID);
    w->setWindowFlag(Qt::Window);
    w->ToggleVisible = [this](TQVX_Vector& v) {
        if (QTreeWidgetItem* item = FindVectorNode(v)) ToggleVisibility(item);
    };
    // Applying a record set's properties may rebuild the vectors, which
    // closes and frees the property window: the record set's window runs
    // from the tree, after the click has returned.
    w->ViewRecordset = [this](TQVX_Recordset& r) {
        QTimer::singleShot(0, this, [this, id = r.ID] {
            TQVX_Recordset* rec = manager_.RecordsetByID(id);
            if (!rec) return;
            bool applied = false;
            try {
                applied = RunRecordsetProperties(manager_, *rec, this);
            } catch (const std::exception&) {
                HandleApplicationException(std::current_exception());
            }
            if (!applied) return;
            if (RecordsetsChanged)
                RecordsetsChanged();
            else
                Rebuild();
        });
    };
    w->show();
}

TQVX_Vector* TQVX_VectorTreeForm::SelectedLine() const {
    const TQVX_TreeNode* n = SelectedNode();
    if (!n) return nullptr;
    if (n->Role == NodeRole::Vector) return static_cast<TQVX_Vector*>(n->Object);
    if (n->Role == NodeRole::Solution || n->Role == NodeRole::SngSolution)
        return static_cast<TQVX_CommonSolution*>(n->Object)->Vector;
    return nullptr;
}

void TQVX_VectorTreeForm::SolutionPropertiesClick(TQVX_Solution& solution, const std::string& caption) {
    // One property window a solution.
    for (auto* w : findChildren<TQVX_SolutionPropsForm*>())
        if (w->SolutionID() == solution.ID) {
            w->raise();
            w->activateWindow();
            return;
        }
    auto* w = new TQVX_SolutionPropsForm(manager_, solution, caption, this);
    w->setWindowFlag(Qt::Window);
    w->SolutionDeleted = [this] { QTimer::singleShot(0, this, [this] { Rebuild(); }); };
    w->show();
}

void TQVX_VectorTreeForm::DifferencesClick(TQVX_Vector& vector) {
    auto form = TQVX_SingleDiffForm::CreateOnVector(manager_, vector, this);
    form->exec();
}

void TQVX_VectorTreeForm::CommonSatellitesClick(TQVX_Vector& vector) {
    TQVX_CommonSatellitesForm form(manager_, vector, this);
    form.exec();
}

TreeReportRequest TQVX_VectorTreeForm::RootReportRequest() const {
    std::vector<TQVX_Feature*> statics, kinematics, moving;
    const TQVX_ObjectList& list = manager_.Solutions();
    for (int i = 0; i < list.Count(); ++i) {
        auto* s = dynamic_cast<TQVX_Solution*>(list.Items(i));
        if (!s) continue;
        if (s->VectorType == 0) {
            statics.push_back(s);
            continue;
        }
        const bool bothMoving =
            s->Vector && s->Vector->Rec1 && s->Vector->Rec2 && s->Vector->Rec1->RecType == 1 && s->Vector->Rec2->RecType == 1;
        (bothMoving ? moving : kinematics).push_back(s);
    }
    TreeReportRequest r{{2, statics}, {3, kinematics}};
    if (manager_.Properties() && manager_.Properties()->MovingBase) r.push_back({16, moving});
    return r;
}

void TQVX_VectorTreeForm::UpdateMenu() {
    const TQVX_TreeNode* n = SelectedNode();
    miReport->setVisible(n && n->Role == NodeRole::Root && ReportCommand != nullptr);
    const bool solution = n && n->Role == NodeRole::Solution;
    miSolutionReport->menuAction()->setVisible(solution && SolutionReportCommand != nullptr);
    miRMC->setVisible(solution && RmcCommand != nullptr);
    const bool solved = n && n->Role == NodeRole::Vector && !static_cast<TQVX_Vector*>(n->Object)->Solutions.empty();
    miDelete->setVisible(solution || solved);
    miDelete->setText(QString::fromStdString(GetStr(solution ? 259 : 350)));
    miSkyPlot->setVisible(n && n->Role == NodeRole::Vector);
    miSkyPlot->setEnabled(static_cast<bool>(SkyPlotCommand));
    miProperties->setVisible(n && (n->Role == NodeRole::Vector || n->Role == NodeRole::Solution));
    miDifferences->setVisible(n && n->Role == NodeRole::Vector);
    miResiduals->setVisible(solution);
    miProfile->setVisible(solution);
    miRuntimeSettings->setVisible(n && n->Role == NodeRole::Vector);
    miRuntimeSettings->setEnabled(static_cast<bool>(RuntimeCommand));
    miProfile->setEnabled(static_cast<bool>(ProfileCommand));
    miProcessProperties->setVisible(n && n->Role == NodeRole::Root);
    miCommonSatellites->setVisible(n && n->Role == NodeRole::Vector);
    // Static solutions go to the adjustment files, kinematic ones to the trajectory table.
    const bool root = n && n->Role == NodeRole::Root;
    const int type = solution ? static_cast<TQVX_Solution*>(n->Object)->VectorType : -1;
    miMSStarNet->setVisible(root || type == 0);
    miXML->setVisible(root || type == 0);
    miExtended->setVisible(root || type == 1);
    miExport->menuAction()->setVisible(root || type == 0 || type == 1);
    miExport->setEnabled(static_cast<bool>(ExportCommand));
}

void TQVX_VectorTreeForm::keyReleaseEvent(QKeyEvent* e) {
    const TQVX_TreeNode* n = SelectedNode();
    if (e->key() == Qt::Key_Delete && n && n->Role == NodeRole::Solution) miDelete->trigger();
    TQVX_NodeTreeForm::keyReleaseEvent(e);
}

bool TQVX_VectorTreeForm::DeleteSelected() {
    TQVX_TreeNode* n = SelectedNode();
    if (!n) return false;
    if (n->Role == NodeRole::Solution) {
        if (MessageBoxFmt("%s", {GetStr(128)}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes) return false;
        manager_.DeleteSolution(static_cast<TQVX_Solution*>(n->Object));
    } else if (n->Role == NodeRole::Vector) {
        auto* v = static_cast<TQVX_Vector*>(n->Object);
        if (v->Solutions.empty()) return false;
        const std::string question = GetStr(350) + " (" + std::to_string(v->Solutions.size()) + ")?";
        if (MessageBoxFmt("%s", {question}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes) return false;
        manager_.DeleteVectorSolutions(v);
    } else {
        return false;
    }
    // The remaining solutions are captioned with their new positions.
    Rebuild();
    return true;
}

void TQVX_VectorTreeForm::RefreshTree(bool solvedOnly, const std::string& caption, const TQVX_Feature* filter, int kindFilter) {
    options_.SolvedOnly = solvedOnly;
    options_.Caption = caption;
    options_.Filter = filter;
    options_.KindFilter = kindFilter;
    options_.TimeMode = ProjectTimeMode();
    ShowRoot(BuildVectorTree(manager_, options_));
}

QTreeWidgetItem* TQVX_VectorTreeForm::FindVectorNode(const TQVX_Vector& vector) const {
    TQVX_TreeNode* root = RootNode();
    return root ? ItemOfNode(*ATreeView, qvx::FindVectorNode(*root, vector)) : nullptr;
}

bool TQVX_VectorTreeForm::AddSolutionNode(TQVX_Vector& vector, TQVX_Solution& solution, const std::string& caption) {
    TQVX_TreeNode* root = RootNode();
    if (!root) return false;
    TQVX_TreeNode* made = qvx::AddSolutionNode(*root, manager_, options_, vector, solution, caption);
    if (!made) return false;
    if (!InsertNodeItem(*ATreeView, *made)) {
        Rebuild();  // its parent was not shown: the whole tree again
        return true;
    }
    if (QTreeWidgetItem* v = FindVectorNode(vector)) v->setExpanded(true);
    return true;
}

void TQVX_VectorTreeForm::SelectLine(const TQVX_Feature* object) {
    if (!object) return;
    QTreeWidgetItem* item = nullptr;
    if (object->Kind == okVector) {
        item = FindVectorNode(static_cast<const TQVX_Vector&>(*object));
    } else if (object->Kind == okSolution) {
        // Under its vector's node.
        const auto* s = static_cast<const TQVX_Solution*>(object);
        if (QTreeWidgetItem* v = s->Vector ? FindVectorNode(*s->Vector) : nullptr)
            for (int i = 0; i < v->childCount() && !item; ++i)
                if (NodeOfItem(v->child(i)) && NodeOfItem(v->child(i))->Object == object) item = v->child(i);
    }
    if (item) ATreeView->setCurrentItem(item);
}

void TQVX_VectorTreeForm::ToggleVisibility(QTreeWidgetItem* item) {
    TQVX_TreeNode* n = NodeOfItem(item);
    if (!n || (n->Role != NodeRole::Vector && n->Role != NodeRole::Solution && n->Role != NodeRole::SngSolution)) return;
    auto* line = static_cast<TQVX_Line*>(n->Object);
    line->Visible = !line->Visible;
    n->Image = line->Visible ? 2 : 1;
    // A vector takes its solutions along.
    if (n->Role == NodeRole::Vector)
        for (auto& c : n->Children) {
            static_cast<TQVX_Line*>(c->Object)->Visible = line->Visible;
            c->Image = n->Image;
        }
    manager_.InvalidateLayers(n->Role == NodeRole::Vector        ? 1u << 6
                              : n->Role == NodeRole::SngSolution ? 1u << 10
                                                                 : 1u << 5,
                              true);
}

}  // namespace qvx
