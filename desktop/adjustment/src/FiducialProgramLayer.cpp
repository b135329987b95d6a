#include "adjustment/FiducialProgramLayer.h"

#include "core/ProgramDatabase.h"
#include "core/ResStrings.h"
#include "core/Transaction.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"

namespace qvx {

TQVX_FiducialProgramLayer::TQVX_FiducialProgramLayer(TXNV_Database* param) {
    SetName("ReferenceProgram");
    Kind = okReferencePoint;
    ParamDatabase = param;
    DisplayName = GetStr(172);
    Style = std::make_unique<TXNV_LayerProps>("ReferenceProgram");
    Style->GroupName = "ReferencePoint";
    if (param) Style->LoadByName(*param);
    Style->Visible = true;
    if (!param) return;
    auto rs = param->OpenRecordset(
        "SELECT ReferencePoint.*, ReferenceGroup.GroupName FROM ReferencePoint LEFT JOIN ReferenceGroup ON "
        "ReferencePoint.GroupID = ReferenceGroup.GroupID");
    while (!rs->Eof()) {
        auto p = std::make_unique<TQVX_Fiducial>(param);
        p->LoadFromRecordset(*rs);
        p->UpdateLabel(*Style);
        AddFeature(std::move(p));
    }
}

TQVX_FiducialProgramLayer::~TQVX_FiducialProgramLayer() { SetName("ReferenceProgram"); }

std::vector<TQVX_Fiducial*> TQVX_FiducialProgramLayer::SelectedPoints() const {
    std::vector<TQVX_Fiducial*> points;
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Selected) points.push_back(static_cast<TQVX_Fiducial*>(Items(i)));
    return points;
}

TQVX_Fiducial* TQVX_FiducialProgramLayer::AddPointToProject(TQVX_Fiducial& point, TQVX_ProcessManager& manager) {
    TXNV_Database* project = manager.ProjectDatabase();
    if (!project) return nullptr;
    TQVX_ObjectList& list = manager.ReferencePoints();
    for (int i = 0; i < list.Count(); ++i) {
        const auto* p = static_cast<const TQVX_Fiducial*>(list.Items(i));
        if (p->Name == point.Name && p->GroupName == point.GroupName) return nullptr;
    }
    auto copy = std::make_unique<TQVX_Fiducial>(project);
    copy->Assign(point);
    ScopedTransaction transaction(*project);
    copy->GroupID = TQVX_Fiducial::GetGroupID(project, copy->GroupName);
    // The library's PointID is no key in the project.
    copy->ID = -1;
    copy->Write();
    transaction.Commit();
    TQVX_Fiducial* added = copy.get();
    list.AddFeature(std::move(copy));
    return added;
}

int TQVX_FiducialProgramLayer::AddSelectedToProject(TQVX_ProcessManager& manager) {
    if (!Style->Visible) return 0;
    int added = 0;
    for (TQVX_Fiducial* p : SelectedPoints())
        if (AddPointToProject(*p, manager)) ++added;
    if (added) RefreshProject(manager);
    return added;
}

void TQVX_FiducialProgramLayer::RefreshProject(TQVX_ProcessManager& manager) {
    manager.InvalidateLayers(1u << okReferencePoint, true);
    manager.Host().RefreshTrees(TQVX_ProcessHost::kSiteTree);
}

}  // namespace qvx
