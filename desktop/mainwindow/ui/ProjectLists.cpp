#include "receivers/StationListLoader.h"
#include "ProjectLists.h"

#include "MLangForm.h"

#include "adjustment/ReferencePointFiles.h"

#include "coordsys/CoordSysServices.h"
#include "coordsys/CoordinateSystemDB.h"
#include "coordsys/YQVCoordSys.h"
#include "core/Exceptions.h"
#include "core/TextRoutines.h"
#include "fieldexchange/FieldImport.h"
#include "fieldexchange/FieldModelHost.h"
#include "maps/DinLayers.h"
#include "maps/Exports.h"
#include "maps/FieldObjectLayer.h"
#include "project/MapServices.h"
#include "processing/ProcessManager.h"
#include "project/ObservationRecordset.h"

namespace qvx {

namespace {

// The field coordinate systems of the manager are the coordinate-system
// engine's own objects; the engine in turn lists them as the project's.
void InstallFieldCoordSystems(TQVX_ProcessManager& manager) {
    auto& hooks = manager.CoordSysHooks;
    hooks.LoadProjectSystem = [](int32_t id) -> std::shared_ptr<TQVX_YQVCoordSys> {
        auto system = std::make_shared<TQVX_YQVCoordSys>();
        system->CoordSysID = id;
        try {
            system->LoadProjectRow();
        } catch (const ExceptionCoordSys&) {
            return nullptr;
        }
        return system;
    };
    hooks.Describe = [](const TQVX_YQVCoordSys& system) {
        return TQVX_ProcessManager::RCoordSysInfo{system.CoordSysID, system.Name, system.Kind, system.Definition, system.SysGuid};
    };
    hooks.SetGuid = [](TQVX_YQVCoordSys& system, const TGUID& guid) { system.SysGuid = guid; };
    hooks.ReleaseCachedTransformation = [] { ReleaseFactory(); };
    hooks.WriteRecord = [](TXNV_Recordset& row, const std::string& name, const std::string& definition, const std::string& kind) {
        WriteCoordSysRecord(row, name, definition, kind, true);
    };
    Services().ProjectCoordSystems = [&manager] {
        std::vector<TQVX_YQVCoordSys*> systems;
        for (const auto& system : manager.FieldCoordSystems) systems.push_back(system.get());
        return systems;
    };
    Services().CoordSysByID = [&manager](int id) { return manager.CoordSysByID(id); };
}

}  // namespace

TQVX_ProjectLists::TQVX_ProjectLists(TXNV_Database* paramDatabase, TQVX_ProjectProperties* properties, TQVX_ProcessHost* host)
    : manager_(std::make_unique<TQVX_ProcessManager>(nullptr, paramDatabase, properties, host)), param_(paramDatabase) {
    TQVX_ProcessManager::SetCurrent(manager_.get());
    // The user's GIS layers: the manager makes and loads their group with the project.
    InstallDinLayers(*manager_);
    // The field-object model: made and loaded with the project.
    InstallFieldObjects(*manager_, [](TQVX_ProcessManager& m) { return std::make_unique<TFieldExchangeHost>(m); });
    InstallFieldCoordSystems(*manager_);
    // The exchange text of the map exports lists those systems.
    InstallExchangeCoordSystems(*manager_);
    // Reference-point files and the coordinate systems of reference points.
    InstallReferencePoints(*manager_);
    InstallStationLists(*manager_);
    // What the manager changes, every open window hears of.
    manager_->Hooks.PostToAllForms = [](uint32_t message, intptr_t wParam, intptr_t lParam) {
        PostToAllForms(message, wParam, lParam);
    };
    Publish();
}

TQVX_ProjectLists::~TQVX_ProjectLists() {
    SetExchangeCoordSystemsWriter(nullptr);
    Services().ProjectCoordSystems = nullptr;
    Services().CoordSysByID = nullptr;
    for (auto& l : ProjectContext().Layers) l = nullptr;
    ProjectContext().EdgeStyleState3 = nullptr;
    ProjectContext().EdgeStyleState0 = nullptr;
    if (TQVX_ProcessManager::Current() == manager_.get()) TQVX_ProcessManager::SetCurrent(nullptr);
}

void TQVX_ProjectLists::Publish() {
    for (int k = 0; k < kLists; ++k) ProjectContext().Layers[static_cast<size_t>(k)] = List(k);
    ProjectContext().ParamDatabase = param_;
    LoadEdgeStyles();
    ProjectContext().EdgeStyleState3 = &blunderStyle_;
    ProjectContext().EdgeStyleState0 = &excludedStyle_;
}

void TQVX_ProjectLists::LoadEdgeStyles() {
    // Without a stored row a blunder is drawn red and an excluded edge grey,
    // so that both stand apart from the edge layer's own look.
    blunderStyle_ = TXNV_LayerProps("Blunder");
    blunderStyle_.LineColor = 0x0000FF;
    blunderStyle_.SymbolColor = 0x0000FF;
    blunderStyle_.LineWidth = 2;
    excludedStyle_ = TXNV_LayerProps("Excluded");
    excludedStyle_.LineColor = 0xA0A0A0;
    excludedStyle_.SymbolColor = 0xA0A0A0;
    if (!param_) return;
    try {
        blunderStyle_.LoadByName(*param_);
        excludedStyle_.LoadByName(*param_);
    } catch (const std::exception&) {
        // A damaged style row leaves the defaults.
    }
}

TQVX_ObjectList* TQVX_ProjectLists::List(int kind) const { return kind >= 0 && kind < kLists ? &manager_->List(kind) : nullptr; }

void TQVX_ProjectLists::SetDatabases(TXNV_Database* project, TXNV_Database* param, TQVX_ProjectProperties* properties) {
    project_ = project;
    param_ = param;
    manager_->SetProject(project, properties);
    for (int k = 0; k < kLists; ++k) {
        List(k)->ObjectsDatabase = k == 2 ? param : project;
        List(k)->ParamDatabase = param;
    }
    Publish();
}

void TQVX_ProjectLists::Clear() {
    for (int k = 0; k < kLists; ++k) List(k)->Clear();
    manager_->DinLayers.reset();
    manager_->FieldObjectLayer.reset();
}

TQVX_Recordset* TQVX_ProjectLists::RecordsetByID(int32_t id) const { return manager_->RecordsetByID(id); }

bool TQVX_ProjectLists::LoadRecordset(int32_t id) {
    if (!project_) return false;
    // A listed record set is read again in place: vectors and views point at it.
    if (UpdateRecordset(id)) return true;
    auto r = std::make_unique<TQVX_Recordset>(project_, param_);
    r->LoadByID(id);
    if (r->ID != id) return false;
    r->LoadTrack();
    List(3)->AddFeature(std::move(r));
    return true;
}

bool TQVX_ProjectLists::UpdateRecordset(int32_t id) {
    TQVX_Recordset* r = RecordsetByID(id);
    if (!r) return false;
    r->LoadByID(id);
    r->LoadTrack();
    return true;
}

void TQVX_ProjectLists::LoadTracks() {
    TQVX_ObjectList& list = *List(3);
    for (int i = 0; i < list.Count(); ++i)
        if (auto* r = dynamic_cast<TQVX_Recordset*>(list.Items(i)); r && r->Points.empty()) r->LoadTrack();
}

void TQVX_ProjectLists::LoadProject() {
    if (!project_) return;
    TQVX_ProcessManager& m = *manager_;
    // Sites snapped to reference points find them in the list.
    m.LoadReferencePoints(true, nullptr, {});
    m.LoadEdges();
    m.ImportFileList(false);  // the files left pending, then the file headers and record sets
    m.LoadSites();
    m.LoadLoops();
    m.LoadEvents();
    m.LoadSngSolutions();
    m.LoadStops();
    m.LoadTriangles();
    m.FetchPositions();
    // The project's coordinate systems, which the exports offer.
    m.LoadCoordSystems();
    m.CreateDinLayers();
    m.CreateFieldObjectLayer();
    LoadTracks();
}

void TQVX_ProjectLists::ImportFiles(const std::vector<std::string>& files) {
    if (!project_) return;
    TFileInfoArray list;
    for (const std::string& path : files) {
        RFileInfo info;
        info.FileName = path;
        info.ShortName = ExtractFileNameNoExt(path);
        info.FileType = gnss::files::ImportKind::NativeLog;
        list.push_back(info);
    }
    manager_->ImportFiles(list, true, true);
    LoadTracks();
}

void TQVX_ProjectLists::ImportGnssFiles(const std::vector<std::string>& files) {
    if (!project_) return;
    manager_->ImportGnssFiles(files, true);
    LoadTracks();
}

TBounds TQVX_ProjectLists::VisibleBounds() const {
    TBounds all;
    ResetExtent(all);
    for (int k = 0; k < kLists; ++k) {
        const TQVX_ObjectList* l = List(k);
        if (!l->Count() || !l->Style->Visible) continue;
        const TBounds b = l->GetBounds();
        if (b.Valid) ExtendExtent(all, b, false);
    }
    return all;
}

}  // namespace qvx
