/*
 * Keeps the project's object lists in step with its databases and imports raw files. The process
 * manager owns the lists, while this class publishes plain pointers to them in the global project
 * context. SetDatabases has to supply a project before record sets can be loaded or files
 * imported. An import writes to the database first and then rebuilds list 3 from it.
 */
#include "ProjectLists.h"

#include "core/Exceptions.h"
#include "core/TextRoutines.h"
#include "gnss/FileHeader.h"
#include "project/MapServices.h"
#include "processing/ProcessManager.h"
#include "project/Recordset.h"
#include "rawfiles/NativeLogReader.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

namespace qvx {

namespace fs = std::filesystem;

TQVX_ProjectLists::TQVX_ProjectLists(TXNV_Database* paramDatabase, TQVX_ProjectProperties* properties)
    : manager_(std::make_unique<TQVX_ProcessManager>(nullptr, paramDatabase, properties)), param_(paramDatabase) {
    TQVX_ProcessManager::SetCurrent(manager_.get());
    Publish();
}

TQVX_ProjectLists::~TQVX_ProjectLists() {
    // The context holds plain pointers into the manager, which is destroyed right after this body.
    for (auto& l : ProjectContext().Layers) l = nullptr;
    // If another manager has become the current one, it stays so.
    if (TQVX_ProcessManager::Current() == manager_.get()) TQVX_ProcessManager::SetCurrent(nullptr);
}

void TQVX_ProjectLists::Publish() {
    for (int k = 0; k < kLists; ++k) ProjectContext().Layers[static_cast<size_t>(k)] = List(k);
    ProjectContext().ParamDatabase = param_;
}

TQVX_ObjectList* TQVX_ProjectLists::List(int kind) const {
    return kind >= 0 && kind < kLists ? &manager_->List(kind) : nullptr;
}

void TQVX_ProjectLists::SetDatabases(TXNV_Database* project, TXNV_Database* param, TQVX_ProjectProperties* properties) {
    project_ = project;
    param_ = param;
    manager_->SetProject(project, properties);
    for (int k = 0; k < kLists; ++k) {
        // List 2 takes its objects from the parameter database, the others from the project's.
        List(k)->ObjectsDatabase = k == 2 ? param : project;
        List(k)->ParamDatabase = param;
    }
    Publish();
}

void TQVX_ProjectLists::Clear() {
    for (int k = 0; k < kLists; ++k) List(k)->Clear();
}

void TQVX_ProjectLists::LoadRecordsets() {
    TQVX_ObjectList& list = *List(3);
    list.Clear();
    if (!project_) return;
    auto rs = project_->OpenRecordset("SELECT RecID FROM [Recordset] ORDER BY RecID");
    std::vector<int32_t> ids;
    for (; !rs->Eof(); rs->MoveNext()) ids.push_back(rs->GetInteger("RecID"));
    // The ids are collected and the query released before loading, since each load works on the
    // same database.
    rs.reset();
    for (int32_t id : ids) LoadRecordset(id);
}

TQVX_Recordset* TQVX_ProjectLists::RecordsetByID(int32_t id) const {
    return dynamic_cast<TQVX_Recordset*>(List(3)->FindByID(id));
}

bool TQVX_ProjectLists::LoadRecordset(int32_t id) {
    if (!project_) return false;
    auto r = std::make_unique<TQVX_Recordset>(project_, param_);
    r->LoadByID(id);
    // A load that did not find the record shows in an ID other than the one asked for.
    if (r->ID != id) return false;
    // The map draws a record set as its track.
    r->LoadTrack();
    // The old object goes only after the new one has loaded, so a failed load leaves the list as
    // it was. Pointers to the old object end here.
    if (TQVX_Recordset* old = RecordsetByID(id)) List(3)->DeleteFeature(old);
    List(3)->AddFeature(std::move(r));
    return true;
}

bool TQVX_ProjectLists::UpdateRecordset(int32_t id) {
    TQVX_Recordset* r = RecordsetByID(id);
    if (!r) return false;
    // Reloads the object in place, so pointers to it stay valid, unlike with LoadRecordset.
    r->LoadByID(id);
    r->LoadTrack();
    return true;
}

namespace {

std::string LowerExt(const std::string& path) {
    std::string e = fs::path(path).extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e;
}

}  // namespace

TQVX_ProjectLists::ImportResult TQVX_ProjectLists::ImportFiles(const std::vector<std::string>& files) {
    ImportResult result;
    if (!project_) return result;
    auto knownFiles = [&] {
        std::set<int32_t> ids;
        auto rs = project_->OpenRecordset("SELECT FileID FROM [RinexFiles]");
        for (; !rs->Eof(); rs->MoveNext()) ids.insert(rs->GetInteger("FileID"));
        return ids;
    };
    for (const std::string& path : files) {
        // New files are found by comparing the ids before and after: {1, 2} and then {1, 2, 3}
        // means that file 3 was stored.
        const std::set<int32_t> before = knownFiles();
        try {
            std::error_code ec;
            RFileInfo info;
            info.FileName = path;
            info.ShortName = fs::path(path).filename().string();
            info.Size = static_cast<int64_t>(fs::file_size(path, ec));
            // Exceptions in this block end up in the error list, and the loop goes on with the
            // next file.
            if (ec) throw ExceptionQVX("File " + path + " not exist");
            const std::string ext = LowerExt(path);
            if (ext != ".qrl") throw ExceptionQVX("Unknown file type " + path);
            info.FileType = 1;
            TQVX_QRL_Reader reader(info, param_, project_);
            reader.Init();
            reader.SetLogSink([](const std::string&) {});
            reader.Import();
        } catch (const std::exception& e) {
            result.errors.push_back(path + ": " + ExceptionWide::GetMessage(e));
        }
        // Every file the reader stored gets its record set, also after an
        // error late in the file.
        for (int32_t fileId : knownFiles()) {
            if (before.count(fileId)) continue;
            TQVX_FileHeader header(project_, param_);
            if (!header.LoadByFileID(fileId)) continue;
            TQVX_Recordset r(project_, param_);
            r.FileID = fileId;
            r.Name = header.MarkerName.empty() || header.MarkerName == "-Unknown-" ? ExtractFileNameNoExt(path)
                                                                                   : header.MarkerName;
            r.GPSTimeBeg = header.GPSTimeBeg;
            r.GPSTimeEnd = header.GPSTimeEnd;
            // Adding 0.5 rounds to the nearest unit instead of cutting off: an interval of 30
            // gives 300000, one of 0.05 gives 500.
            r.TimeInterval = static_cast<GpsTime>(header.ObsInterval * 10000.0 + 0.5);
            r.RecType = 0;
            r.X = header.ApproxX;
            r.Y = header.ApproxY;
            r.Z = header.ApproxZ;
            // The first write comes before the update because the epochs are tied to the record
            // set by its ID; the second one stores the position found afterwards.
            r.Write();
            project_->ExecuteBound("UPDATE [Epochs] SET RecID = ? WHERE FileID = ?", {r.ID, fileId});
            // The position of the epochs where they have one, else the file's approximate one.
            r.ComputeMeanPosition();
            // All three coordinates at zero count as no position.
            if (r.X == 0 && r.Y == 0 && r.Z == 0) r.X = header.ApproxX, r.Y = header.ApproxY, r.Z = header.ApproxZ;
            r.Write();
            ++result.files;
        }
    }
    LoadRecordsets();
    return result;
}

TBounds TQVX_ProjectLists::VisibleBounds() const {
    TBounds all;
    ResetExtent(all);
    for (int k = 0; k < kLists; ++k) {
        const TQVX_ObjectList* l = List(k);
        if (!l->Count() || !l->Style->Visible) continue;
        const TBounds b = l->GetBounds();
        // Lists without valid bounds are left out. If none contributes, the result stays as
        // ResetExtent set it, and ZoomToAll checks Valid before using it.
        if (b.Valid) ExtendExtent(all, b, false);
    }
    return all;
}

}  // namespace qvx
