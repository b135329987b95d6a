// Single objects that appear, change or go while a project is open:
// reference points, sites, positions, stops, record sets with their vectors
// and the rover flag of a receiver; the emulation of a receiver file from
// navigation data; and the import of every receiver file of a folder, with
// the ZIP archives in it.
#include "processing/ProcessManager.h"

#include "ManagerSql.h"

#include "core/Exceptions.h"
#include "core/Folders.h"
#include "core/GeoRoutines.h"
#include "gnss/models/Geodesy.h"
#include "gnss/CrdProvider.h"
#include "processing/ImportKinds.h"
#include "processing/ProcessObjects.h"
#include "project/Occupation.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Stop.h"
#include "project/Vector.h"

#include <algorithm>
#include <filesystem>

#include <fnmatch.h>

namespace qvx {

using managersql::QueryIds;
using managersql::Transaction;

namespace fs = std::filesystem;

namespace {

// SnapID is compared with a reference point only for snap types 1, 6 and 7; a site of another type
// is not bound, even if its number happens to be equal. SnapSiteToPoint sets the site to 1.
bool BoundToPoint(const TQVX_Site& site, int32_t pointId) {
    return (site.SnapType == 1 || site.SnapType == 6 || site.SnapType == 7) && site.SnapID == pointId;
}

// "?" one character, "*" any run, [0-9] one digit; without regard to case.
bool MatchesMask(const std::string& name, const std::string& mask) {
    // fnmatch returns 0 for a match. No path or period flags are given, so "*" also matches names
    // that begin with a dot. The callers pass the bare file name, without its folder.
    return fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

// The time of the last change as a day number with the time of day in the fraction. Noon on 2
// January 1970 UTC is 129600 seconds, so the result is 1.5 plus kUnixEpochDay.
double FileDate(const fs::path& file) {
    std::error_code ec;
    const auto t = fs::last_write_time(file, ec);
    // A file whose date cannot be read gets 0 and stays in the list; nothing is thrown.
    if (ec) return 0;
    // The file clock may count from another epoch than the system clock, so the time is converted
    // before its seconds are counted. Fractions of a second are dropped.
    const auto sys = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(t));
    return static_cast<double>(sys.time_since_epoch().count()) / 86400.0 + static_cast<double>(gnss::models::kUnixEpochDay);
}

}  // namespace

// ---- Reference points ----

bool TQVX_ProcessManager::IsProjectDatum(int32_t datumId) const {
    return std::find(ReferenceDatums.begin(), ReferenceDatums.end(), datumId) != ReferenceDatums.end();
}

void TQVX_ProcessManager::AddReferencePoint(int32_t pointId) {
    // A point already loaded is left as it is and not read again, so this call does not bring in
    // changes made to its row.
    if (ReferencePoints().FindByID(pointId)) return;
    // The left join keeps points that have no group. The constant Present column is there for
    // LoadFromRecordset, which reads it into the point's flag when the query has it.
    auto rs = project_->OpenRecordsetBound(
        "SELECT RP.*, RG.GroupName, TRUE AS Present FROM [ReferencePoint] RP LEFT JOIN [ReferenceGroup] RG "
        "ON RP.GroupID = RG.GroupID WHERE RP.PointID = ?",
        {pointId});
    if (rs->Eof()) return;
    auto point = std::make_unique<TQVX_Fiducial>(project_);
    point->LoadFromRecordset(*rs);
    ReferencePoints().AddFeature(std::move(point));
}

// The file is read into the database passed in, which need not be the open project. The list of
// loaded reference points is not refreshed here.
void TQVX_ProcessManager::ImportReferencePoints(const std::string& fileName, TXNV_Database* database) {
    if (!database) throw ExceptionQVX("No database for the reference points");
    if (!Hooks.ImportReferencePointFile) throw ExceptionQVX("Reference-point files are not available");
    Hooks.ImportReferencePointFile(fileName, *database);
}

void TQVX_ProcessManager::ExportReferencePoints(const std::string& fileName, const std::string& pointIds) {
    if (!Hooks.ExportReferencePointFile) throw ExceptionQVX("Reference-point files are not available");
    Hooks.ExportReferencePointFile(fileName, pointIds);
}

// Works from the database towards memory: the rows are changed and committed first, then the tree
// node goes, and the object itself goes last. After the call the pointer must not be used.
void TQVX_ProcessManager::DeleteReferencePoint(TQVX_Fiducial* point) {
    if (!point) return;
    const int32_t id = point->ID;
    {
        Transaction transaction(*project_);
        // These ids are kept for the hook that runs after the commit. In AldoraPoint the column
        // SiteID is matched here against the id of the reference point.
        const std::vector<int32_t> fieldPoints =
            QueryIds(*project_, "SELECT PointID FROM [AldoraPoint] WHERE SiteID = ? ORDER BY PointID", {id});
        project_->ExecuteBound("UPDATE [AldoraPoint] SET ActiveC = 4 WHERE SiteID = ?", {id});
        for (int i = 0; i < Sites().Count(); ++i) {
            auto* site = static_cast<TQVX_Site*>(Sites().Items(i));
            // Bound sites are released and written before the point's row is deleted, in the same
            // transaction, so no loaded site is stored as bound to a point that is gone.
            if (!BoundToPoint(*site, id)) continue;
            site->SetSnapped(0);
            site->Write();
        }
        project_->ExecuteBound("DELETE FROM [ReferencePoint] WHERE PointID = ?", {id});
        transaction.Commit();
        // Waits for the commit, so the field points are reloaded from the final state, and is
        // skipped when no field point used the reference point.
        if (!fieldPoints.empty() && Hooks.ReloadFieldPointCoordinates) Hooks.ReloadFieldPointCoordinates(fieldPoints);
    }
    if (Hooks.DeleteSiteTreeNode) Hooks.DeleteSiteTreeNode(*point);
    ReferencePoints().DeleteFeature(point);
}

// To be called after a reference point has changed: each loaded site bound to it is released,
// snapped again with the new values and stored. The release comes first, so the site does not
// carry over its former binding.
void TQVX_ProcessManager::UpdateReferencePointUsers(TQVX_Fiducial* point) {
    if (!point) return;
    for (int i = 0; i < Sites().Count(); ++i) {
        auto* site = static_cast<TQVX_Site*>(Sites().Items(i));
        if (!BoundToPoint(*site, point->ID)) continue;
        site->Unsnap();
        if (Hooks.AssignFiducialToPoint)
            Hooks.AssignFiducialToPoint(*site, *point);
        else
            SnapSiteToPoint(*site, *point);
        site->Write();
        // Positions are resolved before the redraw, so that the site is drawn at its new place.
        // The trees and the map are refreshed once, after the loop.
        ResolveSitePositions();
        Sites().RedrawFeature(site);
    }
    host_->RefreshTrees(TQVX_ProcessHost::kSiteTree);
    host_->RepaintMap();
}

// Changes the site in memory only; the callers write it afterwards. The coordinates are the
// point's stored X, Y and Z, not the values GetX, GetY and GetZ move to the project's reference
// epoch.
void TQVX_ProcessManager::SnapSiteToPoint(TQVX_Site& site, const TQVX_Fiducial& point) {
    site.X = point.X;
    site.Y = point.Y;
    site.Z = point.Z;
    site.SetSnapped(1);
    site.SnapID = point.ID;
    // The name, group, systems and deviations are copies, so a later change of the point reaches
    // the site only through UpdateReferencePointUsers.
    site.FiducialName = point.Name;
    site.FiducialGroupName = point.GroupName;
    site.FiducialCoordSysID = point.CoordSysID;
    site.FiducialDatumID = point.DatumID;
    site.FiducialSX = point.SX;
    site.FiducialSY = point.SY;
    site.FiducialSZ = point.SZ;
}

// ---- Positions and stops ----

void TQVX_ProcessManager::DeletePosition(TQVX_Position* position) {
    // The object is deleted last, since the tree hook and the statement still need it.
    if (!position) return;
    if (Hooks.DeleteSiteTreeNode) Hooks.DeleteSiteTreeNode(*position);
    project_->ExecuteBound("DELETE FROM [Position] WHERE PositionID = ?", {position->ID});
    Positions().DeleteFeature(position);
}

// Turns the static occupation of a stop back into movement and joins it with the moving
// occupations that touch it. With movement from 100 to 200, the stop from 200 to 300 and movement
// from 300 to 500, one unnamed dynamic occupation from 100 to 500 remains. If no occupation has
// exactly the stop's times, nothing changes.
void TQVX_ProcessManager::MergeStopOccupation(TQVX_Stop& stop) {
    TXNV_Database& db = *project_;
    // the occupations of the stop's own file: another receiver may have stopped at the same times
    const dao::Variant beg = dao::Currency{stop.GPSTimeBeg}, end = dao::Currency{stop.GPSTimeEnd};
    const dao::Variant file = dao::Variant(stop.StopRecID);
    const std::string ofFile = " AND FileID = (SELECT FileID FROM [Recordset] WHERE RecID = ?)";
    auto own = db.OpenRecordsetBound("SELECT * FROM [Occupations] WHERE BegTime = ? AND EndTime = ?" + ofFile, {beg, end, file});
    if (own->Eof()) return;
    TQVX_Occupation occupation(project_, param_);
    occupation.SetRecordset(own.get());
    occupation.Read();
    // Kept now, because the row read here has to be deleted by its id once the neighbours have
    // been merged.
    const int32_t ownId = occupation.OccupationID;
    occupation.Current.Name.clear();
    occupation.Current.Static = false;
    occupation.Current.Flags = ofDynamics;
    // Finds the occupation whose given column equals the shared border, takes over its far end and
    // deletes its row. A static neighbour, which may be another stop, is left alone, as is a
    // border that nothing touches.
    const auto neighbour = [&](const char* column, const dao::Variant& time, gnss::models::GpsTime& extend,
                               const char* takeColumn) {
        auto rs = db.OpenRecordsetBound(
            std::string("SELECT OccupationID, static, ") + takeColumn + " FROM [Occupations] WHERE " + column + " = ?" + ofFile,
            {time, file});
        if (rs->Eof() || rs->GetBoolean("static")) return;
        extend = rs->GetInt64(takeColumn);
        db.ExecuteBound("DELETE FROM [Occupations] WHERE OccupationID = ?", {rs->GetInteger("OccupationID")});
    };
    // Both searches use the stop's own times bound above, so the first call, which moves BegTime,
    // does not affect the second.
    neighbour("EndTime", beg, occupation.Current.BegTime, "BegTime");
    neighbour("BegTime", end, occupation.Current.EndTime, "EndTime");
    // The stop's row goes before the merged occupation is written, so the two do not stand side by
    // side in the table.
    db.ExecuteBound("DELETE FROM [Occupations] WHERE OccupationID = ?", {ownId});
    occupation.Write();
}

// Does the database part in one transaction and touches the loaded solutions, the tree and the
// list only after the commit. If a statement throws, the loaded stop is still there.
void TQVX_ProcessManager::DeleteStop(TQVX_Stop* stop) {
    if (!stop) return;
    const int32_t id = stop->ID;
    Transaction transaction(*project_);
    MergeStopOccupation(*stop);
    project_->ExecuteBound("DELETE FROM [SNG_Solution] WHERE StopID = ?", {id});
    // Sites and stops share the Node table and their ids can be equal, so IsStop is needed to
    // spare the node of a site with the same number.
    project_->ExecuteBound("DELETE FROM [Node] WHERE NodeID = ? AND IsStop = TRUE", {id});
    // Only rows with a negative SubNetID go; other rows of Net with the same EndSiteID stay.
    project_->ExecuteBound("DELETE FROM [Net] WHERE SubNetID < 0 AND EndSiteID = ?", {id});
    project_->ExecuteBound("DELETE FROM [Stops] WHERE StopID = ?", {id});
    transaction.Commit();
    RemoveSngSolutions([&](const TQVX_SNG_Solution& s) { return s.StopID == id; });
    if (Hooks.DeleteSiteTreeNode) Hooks.DeleteSiteTreeNode(*stop);
    Stops().DeleteFeature(stop);
}

// ---- Record sets and sites stored elsewhere ----

std::unique_ptr<TQVX_Site> TQVX_ProcessManager::LoadSiteRow(int32_t siteId) {
    // The IsStop condition stands inside the subquery on purpose. In the outer WHERE it would drop
    // sites that have no node, whose node columns are NULL; here such a site still gives its row.
    auto rs = project_->OpenRecordsetBound(
        "SELECT S.*, N.NodeID, N.SubNetID, N.X AS NodeX, N.Y AS NodeY, N.Z AS NodeZ, N.SX, N.SY, N.SZ, N.CXY, N.CXZ, "
        "N.CYZ FROM [Site] S LEFT JOIN (SELECT * FROM [Node] WHERE IsStop = FALSE) N ON S.SiteID = N.NodeID "
        "WHERE S.SiteID = ?",
        {siteId});
    if (rs->Eof()) return nullptr;
    // The site gets the record sets loaded so far, so those that belong to it should be in the
    // list before it is loaded.
    std::vector<TQVX_Recordset*> recordsets;
    for (int i = 0; i < Recordsets().Count(); ++i) recordsets.push_back(static_cast<TQVX_Recordset*>(Recordsets().Items(i)));
    auto site = std::make_unique<TQVX_Site>(project_);
    site->LoadFromRecordset(*rs, &recordsets);
    return site;
}

// Returns the loaded site, or loads it and adds it to the list, which then owns it. Null means the
// project has no such row.
TQVX_Site* TQVX_ProcessManager::FindOrLoadSite(int32_t siteId) {
    if (TQVX_Site* site = SiteByID(siteId)) return site;
    auto loaded = LoadSiteRow(siteId);
    if (!loaded) return nullptr;
    // The plain pointer is taken before the move, after which loaded is empty.
    TQVX_Site* site = loaded.get();
    Sites().AddFeature(std::move(loaded));
    return site;
}

// A record set already in the list is read again in place, so pointers held by vectors and sites
// stay good. A new one joins the list before its site is looked up, so that LoadSiteRow can hand
// it to the site.
void TQVX_ProcessManager::AddRecordset(int32_t recordsetId) {
    TQVX_Recordset* rec = RecordsetByID(recordsetId);
    if (!rec) {
        auto made = std::make_unique<TQVX_Recordset>(project_, param_);
        rec = made.get();
        Recordsets().AddFeature(std::move(made));
    }
    rec->LoadByID(recordsetId);
    TQVX_Site* site = rec->SiteID > 0 ? FindOrLoadSite(rec->SiteID) : nullptr;
    rec->Site = site;
    if (site) {
        // Loading the site may already have put the record set into its list, and this method may
        // be called again for the same id, so the search keeps it from being listed twice. Only
        // record sets of type 0 are entered.
        if (rec->RecType == 0 && std::find(site->Recordsets.begin(), site->Recordsets.end(), rec) == site->Recordsets.end())
            site->Recordsets.push_back(rec);
        Sites().RedrawFeature(site);
    }
    // Comes last, when the record set and its site are already linked.
    BuildVectors();
}

// Loads the site if need be and snaps it to the nearest reference point closer than three times
// MaxSiteRMS. The limit shrinks with each hit: with MaxSiteRMS 10 it starts at 30, a point at 25
// lowers it to 25, and one at 12 then wins. A point at exactly 30 is not taken.
void TQVX_ProcessManager::AddSite(int32_t siteId) {
    TQVX_Site* site = FindOrLoadSite(siteId);
    if (!site) return;
    double limit = 3 * properties_->MaxSiteRMS;
    const TQVX_Fiducial* nearest = nullptr;
    for (int i = 0; i < ReferencePoints().Count(); ++i) {
        const auto* point = static_cast<const TQVX_Fiducial*>(ReferencePoints().Items(i));
        const double d = HorizontalDistanceXYZ({site->X, site->Y, site->Z}, {point->X, point->Y, point->Z});
        if (d < limit) {
            nearest = point;
            limit = d;
        }
    }
    // With no point near enough the site stays as it was loaded and nothing is written.
    if (!nearest) return;
    SnapSiteToPoint(*site, *nearest);
    site->Write();
}

// Reads the record set again and recomputes the common time span of its vectors, which are then
// stored. The site is looked up only among the loaded ones, in contrast to AddRecordset, which
// loads a missing one.
void TQVX_ProcessManager::RefreshRecordsetVectors(TQVX_Recordset* recordset, bool refreshRunTimeWindow) {
    if (!recordset) return;
    recordset->LoadByID(recordset->ID);
    recordset->Site = recordset->SiteID > 0 ? SiteByID(recordset->SiteID) : nullptr;
    if (recordset->Satellites) recordset->Satellites->Clear();
    for (TQVX_Vector* v : recordset->Vectors) {
        // A vector that lacks one of its two record sets has no common span and is left alone. For
        // record sets from 100 to 500 and from 300 to 900 the span becomes 300 to 500.
        if (!v->Rec1 || !v->Rec2) continue;
        // the overlap may be empty: its begin then lies after its end
        v->CommonBeg = v->GPSTimeBeg = std::max(v->Rec1->GPSTimeBeg, v->Rec2->GPSTimeBeg);
        v->CommonEnd = v->GPSTimeEnd = std::min(v->Rec1->GPSTimeEnd, v->Rec2->GPSTimeEnd);
        if (v->Satellites) v->Satellites->Clear();
        v->Write();
        if (refreshRunTimeWindow && host_->RunTimeVectorID() == v->ID) host_->ShowInRunTime(v);
    }
}

// Changes the flag in the table and in the loaded file headers, then rebuilds the vectors from the
// new roles. The headers hold their own copy of the receiver, so the update of the table alone
// would not reach them.
void TQVX_ProcessManager::SetReceiverRover(int32_t receiverId, bool isRover) {
    project_->ExecuteBound("UPDATE [Receiver] SET IsRover = ? WHERE ReceiverID = ?", {isRover, receiverId});
    for (int i = 0; i < Recordsets().Count(); ++i) {
        auto* rec = static_cast<TQVX_Recordset*>(Recordsets().Items(i));
        if (rec->FileHeader && rec->FileHeader->Receiver.ReceiverID == receiverId) rec->FileHeader->Receiver.IsRover = isRover;
    }
    ShowProgress("Batch processing");
    ResizeProgressWindow(false);
    // The progress window has to be closed on failure too; the error then goes on to the caller.
    try {
        BuildVectors();
    } catch (...) {
        HideProgress();
        throw;
    }
    HideProgress();
    host_->RefreshTrees(TQVX_ProcessHost::kVectorTree);
    // The first argument is a mask with one bit for each object kind, here solutions and vectors.
    InvalidateLayers((1u << okSolution) | (1u << okVector), true);
}

// ---- Emulation ----

bool TQVX_ProcessManager::EmulateReceiverData(gnss::models::GpsTime time) {
    // A time of 0 means the start of the stored navigation data. Min over an empty table still
    // returns a row, with NULL in it, so the missing ephemerides are recognised by IsNull.
    if (time == 0) {
        dao::Variant first;
        project_->QueryValueBound("SELECT Min (GPSTime) FROM [Navigations]", {}, 0, first);
        if (first.IsNull()) throw ExceptionQVX("Ephemeris not found");
        time = first.AsCurrency().ticks;
    }
    TQVX_PointProvider provider(project_, param_);
    provider.SetupHeader(2817032.0, 2046694.0, 5325983.0, time, time + 36000000);
    // A missing dialog hook counts as a cancelled dialog. Both questions come before the first
    // change to the database, so a refusal leaves the project as it was.
    if (!Hooks.RecordsetPropertiesDialog || !Hooks.RecordsetPropertiesDialog(*provider.Header)) return false;
    if (!Hooks.EmulationParametersDialog || !Hooks.EmulationParametersDialog(provider)) return false;
    DeleteOrphanEpochs();
    // Follows the dialogs, so that the provider takes over the header as the user left it.
    provider.ReadFromHeader();
    int32_t fileId = 0;
    {
        Transaction transaction(*project_);
        // Saved first because the file id exists only afterwards, and the splitting into record
        // sets and the assignment of sites both need it. The site limit is the same as in AddSite,
        // three times MaxSiteRMS.
        if (!provider.Header->Save(0, false)) throw ExceptionQVX("Can't store the emulated file");
        fileId = provider.Header->FileID;
        provider.Run();
        SplitEpochsIntoRecordsets(fileId, false, 1);
        AssignSites(fileId, nullptr, 3 * properties_->MaxSiteRMS);
        transaction.Commit();
    }
    // The lists in memory are rebuilt only after the commit, from the stored rows.
    pending_.clear();
    ImportFileList(true);
    LoadSites();
    LoadTriangles();
    LoadStops();
    return true;
}

// ---- Folder import ----

void TQVX_ProcessManager::CollectFiles(const std::string& folder, const std::string& mask, ImportKind fileType,
                                       TFileInfoArray& list) {
    // Errors go into ec and are not thrown: a folder that cannot be opened adds nothing, and the
    // rest of the tree is still searched.
    std::error_code ec;
    std::vector<fs::directory_entry> files, folders;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Asks for the type of the entry itself, not of what a link points to. Symbolic links are
        // thus neither file nor folder here, and a link back to a parent folder cannot make the
        // recursion endless.
        const auto type = it->symlink_status(ec).type();
        if (type == fs::file_type::regular)
            files.push_back(*it);
        else if (type == fs::file_type::directory)
            folders.push_back(*it);
    }
    // the order of a listing is the file system's; by name it is the same on every machine
    const auto byName = [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); };
    std::sort(files.begin(), files.end(), byName);
    std::sort(folders.begin(), folders.end(), byName);
    for (const auto& f : files) {
        const std::string name = f.path().filename().string();
        // The mask is applied to files only; subfolders are entered whatever their names.
        if (!MatchesMask(name, mask)) continue;
        RFileInfo info;
        info.FileName = f.path().string();
        info.ShortName = name;
        // If the size cannot be read, file_size returns the largest unsigned value, which becomes
        // -1 here, and the file stays in the list.
        info.Size = static_cast<int64_t>(f.file_size(ec));
        info.FileTime = FileDate(f.path());
        info.Selected = 1;
        info.FileType = fileType;
        list.push_back(std::move(info));
    }
    // The files of a folder come before those of its subfolders: with b.obs beside a folder a that
    // holds c.obs, the order is b.obs, then c.obs.
    for (const auto& d : folders) CollectFiles(d.path().string(), mask, fileType, list);
}

void TQVX_ProcessManager::ImportFolder(const std::string& folder, bool unpackArchives) {
    if (folder.empty()) return;
    // Every file of the folder tree, each read as its content says (the
    // navigation files first, as the observations need their ephemerides),
    // its zip archives unpacked, or refused by name: nothing is left out in
    // silence.
    TFileInfoArray found;
    // Collected as Unknown because the kind is not judged by the name; only the paths are passed
    // on to the import.
    CollectFiles(folder, "*", ImportKind::Unknown, found);
    std::vector<std::string> paths;
    for (const RFileInfo& f : found) paths.push_back(f.FileName);
    // A tree without files does not start an import.
    if (!paths.empty()) ImportGnssFiles(paths, false, unpackArchives);
}

}  // namespace qvx
