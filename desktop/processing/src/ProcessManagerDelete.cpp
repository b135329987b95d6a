// Deletion cascades of the processing manager: files, record sets, sites
// and solutions go with every row that depends on them. The project has no
// cascading deletes of its own, so the rows are removed here in a fixed
// order, each cascade inside one transaction: a failure half-way leaves the
// project as it was. Id lists are written from integers only.
#include "processing/ProcessManager.h"

#include "ManagerSql.h"

#include "core/Exceptions.h"
#include "core/ResStrings.h"
#include "core/ProgramMessages.h"
#include "processing/ProcessObjects.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Stop.h"
#include "project/Vector.h"

#include <algorithm>

namespace qvx {

namespace managersql {

// Joins the ids as text for an IN (...) condition, so {3, 7} gives "3, 7". An empty vector gives
// an empty string, which would make "IN ()", so callers here check for an empty list first.
std::string IdList(const std::vector<int32_t>& ids) {
    std::string text;
    for (const int32_t id : ids) {
        if (!text.empty()) text += ", ";
        text += std::to_string(id);
    }
    return text;
}

// Reads the first column of the result to its end before returning. Callers can therefore delete
// from the same tables while they walk the ids. NULL values are skipped; duplicates stay unless
// the SQL removes them.
std::vector<int32_t> QueryIds(TXNV_Database& db, std::string_view sql, std::initializer_list<dao::Variant> params) {
    std::vector<int32_t> ids;
    auto rs = db.OpenRecordsetBound(sql, params);
    while (!rs->Eof()) {
        dao::Variant v;
        rs->GetVal(0, v);
        if (!v.IsNull()) ids.push_back(v.AsInt32());
        rs->MoveNext();
    }
    return ids;
}

}  // namespace managersql

using managersql::IdList;
using managersql::QueryIds;
using managersql::Transaction;

namespace {

// The rows hanging on epochs, then the epochs, of the epochs a condition selects.
void DeleteEpochRows(TXNV_Database& db, const std::string& where) {
    // The four dependent tables are found through this subquery on Epochs, so the Epochs rows must
    // still be there when it runs and go last.
    const std::string epochs = "SELECT EpochID FROM [Epochs] WHERE " + where;
    for (const char* table : {"SatHeader", "Coordinates", "Velocities", "RotationMatrix"})
        db.Execute(std::string("DELETE FROM [") + table + "] WHERE EpochID IN (" + epochs + ")");
    db.Execute("DELETE FROM [Epochs] WHERE " + where);
}

// Solutions of the vectors a subquery selects (and of the record sets the
// other selects positioned alone), with what hangs on them.
void DeleteSolutionRows(TXNV_Database& db, const std::string& vectorQuery, const std::string& recIdQuery = {}) {
    // The vector argument is the inside of an IN (...): a SELECT or a plain id both work. With
    // "12" the condition is "VectorID IN (12)". A record set query of "5" widens it to "(VectorID
    // IN (12) OR (VectorID = 0 AND RecID IN (5)))".
    std::string where = "VectorID IN (" + vectorQuery + ")";
    if (!recIdQuery.empty()) where = "(" + where + " OR (VectorID = 0 AND RecID IN (" + recIdQuery + ")))";
    const std::string solutions = "SELECT SolutionID FROM [Solution] WHERE " + where;
    // Residual and ambiguity rows carry a ResultID, not a SolutionID, so they are reached through
    // RTK_Results. They must go before that table, and Solution must go last because every
    // statement above it selects from it.
    const std::string results = "SELECT ResultID FROM [RTK_Results] WHERE SolutionID IN (" + solutions + ")";
    db.Execute("DELETE FROM [SNG_Solution] WHERE VectorID IN (" + vectorQuery + ") OR ParentSolutionID IN (" + solutions + ")");
    db.Execute("DELETE FROM [ProcessedEvents] WHERE SolutionID IN (" + solutions + ")");
    db.Execute("DELETE FROM [RTK_Residuals] WHERE ResultID IN (" + results + ")");
    db.Execute("DELETE FROM [RTK_Ambig] WHERE ResultID IN (" + results + ")");
    db.Execute("DELETE FROM [RTK_Results] WHERE SolutionID IN (" + solutions + ")");
    db.Execute("DELETE FROM [Residuals] WHERE SolutionID IN (" + solutions + ")");
    db.Execute("DELETE FROM [Solution] WHERE " + where);
}

// Drops every occurrence of the pointer from the list and does nothing if it is absent. The object
// itself is not touched.
template <class T>
void Erase(std::vector<T*>& list, const T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

void TQVX_ProcessManager::DeleteOrphanEpochs() {
    // The count spares a project without orphans the five delete statements. No transaction is
    // opened here.
    if (processsql::QueryInt(*project_, "SELECT Count (EpochID) AS EpochCount FROM [Epochs] WHERE RecID = 0", {}) <= 0) return;
    // Every row that hangs on an orphan epoch goes with it.
    DeleteEpochRows(*project_, "RecID = 0");
}

void TQVX_ProcessManager::DeleteRecordsetSolutions(const std::string& recIdQuery) {
    // A vector belongs to a record set at either end, so both RecID1 and RecID2 are tested. The
    // Vector rows must still exist when this runs. Passing the record sets on as well catches
    // solutions positioned without a vector (VectorID = 0).
    const std::string vectors =
        "SELECT VectorID FROM [Vector] WHERE RecID1 IN (" + recIdQuery + ") OR RecID2 IN (" + recIdQuery + ")";
    DeleteSolutionRows(*project_, vectors, recIdQuery);
}

// Removes record sets with their dependent rows. The argument goes inside IN (...) and may be a
// list such as "10, 11" or a SELECT. Each statement evaluates it again, and DeleteFileData passes
// a SELECT on Recordset itself, so the Recordset rows have to go last. It opens no transaction;
// the callers here hold one.
void TQVX_ProcessManager::DeleteRecordsetRows(const std::string& recIdQuery) {
    TXNV_Database& db = *project_;
    DeleteEpochRows(db, "RecID IN (" + recIdQuery + ")");
    DeleteRecordsetSolutions(recIdQuery);
    db.Execute("DELETE FROM [Vector] WHERE RecID1 IN (" + recIdQuery + ") OR RecID2 IN (" + recIdQuery + ")");
    // The stop ids come from Stops, so the rows naming a stop are deleted before the Stops rows.
    // In Net a negative SubNetID marks a stop network, whose EndSiteID holds a StopID; without
    // that test, a site sharing the number would lose its edges.
    const std::string stops = "SELECT StopID FROM [Stops] WHERE StopRecID IN (" + recIdQuery + ")";
    db.Execute("DELETE FROM [SNG_Solution] WHERE StopID IN (" + stops + ")");
    db.Execute("DELETE FROM [Node] WHERE IsStop = TRUE AND NodeID IN (" + stops + ")");
    db.Execute("DELETE FROM [Net] WHERE SubNetID < 0 AND EndSiteID IN (" + stops + ")");
    db.Execute("DELETE FROM [Stops] WHERE StopRecID IN (" + recIdQuery + ")");
    db.Execute("DELETE FROM [RTK_Adjust] WHERE RecID IN (" + recIdQuery + ")");
    db.Execute("DELETE FROM [Triangle] WHERE RecID IN (" + recIdQuery + ")");
    db.Execute("DELETE FROM [Recordset] WHERE RecID IN (" + recIdQuery + ")");
}

// Removes the rows of whole files, including their record sets, but touches no list in memory. An
// empty vector returns before any SQL is built. DeleteRecordsetData calls this inside its own
// transaction, so transactions nest here.
void TQVX_ProcessManager::DeleteFileData(const std::vector<int32_t>& fileIds) {
    if (fileIds.empty()) return;
    TXNV_Database& db = *project_;
    Transaction transaction(db);
    const std::string files = IdList(fileIds);
    const std::string inFiles = "FileID IN (" + files + ")";
    DeleteEpochRows(db, inFiles);
    for (const char* table : {"Occupations", "RinexFiles", "EventsHeader"})
        db.Execute(std::string("DELETE FROM [") + table + "] WHERE " + inFiles);
    // Processed events are found through Events, so they have to go first.
    db.Execute("DELETE FROM [ProcessedEvents] WHERE EventID IN (SELECT EventID FROM [Events] WHERE " + inFiles + ")");
    db.Execute("DELETE FROM [Events] WHERE " + inFiles);
    db.Execute("DELETE FROM [SatArray] WHERE " + inFiles);
    // These two tables need not exist in a project, and a DELETE on an absent table would fail the
    // whole cascade.
    if (db.TableExists("PhaseOffsets")) db.Execute("DELETE FROM [PhaseOffsets] WHERE " + inFiles);
    if (db.TableExists("SignalCodes")) db.Execute("DELETE FROM [SignalCodes] WHERE " + inFiles);
    DeleteRecordsetRows("SELECT RecID FROM [Recordset] WHERE " + inFiles);
    db.Execute("DELETE FROM [FreeEvents] WHERE " + inFiles);
    db.Execute("DELETE FROM [MeteoHeader] WHERE " + inFiles);
    transaction.Commit();
}

// Splits the record sets into whole files and the rest, since a file's own rows may go only when
// none of its record sets stay. Example: file 1 holds 10 and 11, file 2 holds 20 and 21, and 10,
// 11 and 20 are given. F1 is {1, 2}, F2 is {2}, so file 1 goes whole and 20 goes alone. The
// closing site pass covers the whole project: any site without a record set is removed, not just
// those of the given ones.
void TQVX_ProcessManager::DeleteRecordsetData(const std::vector<int32_t>& recIds) {
    if (recIds.empty()) return;
    TXNV_Database& db = *project_;
    Transaction transaction(db);
    const std::string list = IdList(recIds);
    // files all of whose record sets are given go whole
    const std::string wholeFiles = "SELECT F1.FileID FROM (SELECT DISTINCT FileID FROM [Recordset] WHERE RecID IN (" + list +
                                   ")) F1 LEFT JOIN (SELECT DISTINCT FileID FROM [Recordset] WHERE RecID NOT IN (" + list +
                                   ")) F2 ON F1.FileID = F2.FileID WHERE F2.FileID IS NULL";
    const std::vector<int32_t> files = QueryIds(db, wholeFiles);
    // Both id lists are read before the first delete, because DeleteFileData removes the Recordset
    // rows that both queries depend on.
    const std::vector<int32_t> rest =
        QueryIds(db, "SELECT RecID FROM [Recordset] WHERE RecID IN (" + list + ") AND FileID NOT IN (" + wholeFiles + ")");
    DeleteFileData(files);
    if (!rest.empty()) DeleteRecordsetRows(IdList(rest));
    // sites left without record sets, with their edges, loops and nodes
    for (const int32_t site : QueryIds(db,
                                       "SELECT SiteID FROM [Site] WHERE SiteID NOT IN (SELECT DISTINCT S.SiteID "
                                       "FROM [Site] S INNER JOIN [Recordset] R ON S.SiteID = R.SiteID)"))
        DeleteSiteRows(site);
    transaction.Commit();
}

// Takes the record sets out of the lists in memory one by one, collecting their ids, then deletes
// the rows for all of them in one call. An outer transaction spans both halves, with those of the
// called methods nested inside. The progress display appears from six record sets on, with
// cancelling switched off.
void TQVX_ProcessManager::DeleteRecordsets(const std::vector<TQVX_Recordset*>& recordsets) {
    const bool withProgress = recordsets.size() > 5;
    if (withProgress) {
        ShowProgress(GetStr(548) + "...");
        if (progress_) progress_->SetCancelEnabled(false);
    }
    try {
        Transaction transaction(*project_);
        std::vector<int32_t> ids;
        size_t done = 0;
        for (TQVX_Recordset* rec : recordsets) {
            // The id is noted now because the rows are deleted after the loop, when the feature
            // has already left its list.
            ids.push_back(rec->ID);
            // A copy is walked so that changes to the record set's own vector list cannot disturb
            // the loop.
            const std::vector<TQVX_Vector*> vectors = rec->Vectors;
            for (TQVX_Vector* v : vectors) {
                // The vector also leaves the list of the record set at its other end. If both ends
                // are being deleted, the second one then no longer meets a vector that is already
                // gone.
                if (TQVX_Recordset* other = v->Rec1 == rec ? v->Rec2 : v->Rec1; other && other != rec) Erase(other->Vectors, v);
                DeleteVectorSolutions(v);
                if (host_->RunTimeVectorID() == v->ID) host_->CloseRunTime();
                Vectors().DeleteFeature(v);
            }
            rec->Vectors.clear();
            // The site is looked up by id when the pointer is not set. A site whose sole record
            // set is this one goes with it; otherwise the record set just leaves the site's list.
            TQVX_Site* site = rec->Site ? rec->Site : SiteByID(rec->SiteID);
            if (site && rec->RecType == 0) {
                if (site->Recordsets.size() == 1 && site->Recordsets.front() == rec)
                    DeleteSite(site);
                else
                    Erase(site->Recordsets, rec);
            }
            // In mode 2 the height profile's object id is a record set's; in mode 1, tested where
            // solutions are deleted, it is a solution's. The mode must be checked too, since the
            // two kinds of id can coincide.
            if (host_->HeightProfileMode() == 2 && host_->HeightProfileObjectID() == rec->ID) host_->CloseHeightProfile();
            Recordsets().DeleteFeature(rec);
            // The counter is raised before the division, so the third of twelve reports 0.25 and
            // the last reports 1.
            StepProgress(static_cast<double>(++done) / static_cast<double>(recordsets.size()));
        }
        DeleteRecordsetData(ids);
        transaction.Commit();
    } catch (...) {
        // The transaction is local to the try block, so it has already ended without a commit when
        // this runs. The progress display is taken down before the caller sees the exception.
        HideProgress();
        throw;
    }
    HideProgress();
}

// Deletes the site's row and its network rows, leaving its record sets alone. It opens no
// transaction and changes no list in memory; callers do both.
void TQVX_ProcessManager::DeleteSiteRows(int32_t siteId) {
    TXNV_Database& db = *project_;
    const dao::Variant id = siteId;
    // The site network's edges of the site; a stop network's rows end at a StopID.
    // A loop's edges are solutions (LoopEdges.EdgeID holds the SolutionID):
    // the loops through the site's network edges, and through its solutions
    // where a loop test alone left no network.
    const std::string loops =
        "SELECT DISTINCT LoopID FROM [LoopEdges] WHERE EdgeID IN (SELECT SolutionID FROM [Net] WHERE SubNetID >= 0 AND "
        "(BegSiteID = ? OR EndSiteID = ?)) OR EdgeID IN (SELECT SolutionID FROM [Solution] WHERE BegSiteID = ? OR "
        "EndSiteID = ?)";
    db.ExecuteBound("DELETE FROM [Site] WHERE SiteID = ?", {id});
    // The loop query has four placeholders, hence the id four times. It reads LoopEdges and Net,
    // so Loop goes first, then LoopEdges, and Net after both.
    db.ExecuteBound("DELETE FROM [Loop] WHERE LoopID IN (" + loops + ")", {id, id, id, id});
    db.ExecuteBound("DELETE FROM [LoopEdges] WHERE LoopID IN (" + loops + ")", {id, id, id, id});
    // For stop networks just the beginning is compared: their end is a StopID, and stop 7 must not
    // be taken for site 7.
    db.ExecuteBound(
        "DELETE FROM [Net] WHERE (SubNetID >= 0 AND (BegSiteID = ? OR EndSiteID = ?)) OR "
        "(SubNetID < 0 AND BegSiteID = ?)",
        {id, id, id});
    // NodeID holds either a site or a stop id, so IsStop is needed to leave a stop with the same
    // number in place.
    db.ExecuteBound("DELETE FROM [Node] WHERE NodeID = ? AND IsStop = FALSE", {id});
}

// The record sets outlive the site: they are detached in memory and in the table before the site's
// rows go. The edge, loop and site lists are changed after the commit, so an exception in the SQL
// leaves those lists as they were.
void TQVX_ProcessManager::DeleteSite(TQVX_Site* site) {
    if (!site) return;
    const int32_t id = site->ID;
    Transaction transaction(*project_);
    for (TQVX_Recordset* rec : site->Recordsets) {
        rec->SiteID = 0;
        rec->Site = nullptr;
    }
    project_->ExecuteBound("UPDATE [Recordset] SET SiteID = 0 WHERE SiteID = ?", {id});
    DeleteSiteRows(id);
    transaction.Commit();
    // the edges and loops through the site leave their lists with their rows
    std::vector<int32_t> goneEdges;
    // Walks backwards because a removal shifts just the items after it, which have already been
    // visited. The loop list below is walked the same way.
    for (int i = Edges().Count() - 1; i >= 0; --i) {
        auto* e = static_cast<TQVX_Edge*>(Edges().Items(i));
        if (e->BegSiteID != id && e->EndSiteID != id) continue;
        goneEdges.push_back(e->ID);
        Edges().DeleteFeature(e);
    }
    for (int i = Loops().Count() - 1; i >= 0; --i) {
        auto* loop = static_cast<TQVX_Loop*>(Loops().Items(i));
        // A loop goes if it uses one of the edges just removed or if one of its own edges touches
        // the site. The second test finds loops whose edges had no entry in the edge list.
        const bool through = std::any_of(loop->Edges.begin(), loop->Edges.end(), [&](const TQVX_Loop::Edge& e) {
            return std::find(goneEdges.begin(), goneEdges.end(), e.EdgeID) != goneEdges.end() || e.BegSiteID == id ||
                   e.EndSiteID == id;
        });
        if (through) Loops().DeleteFeature(loop);
    }
    Sites().DeleteFeature(site);
}

// Removes the record set's site if no other record set uses it, and tells whether it did. Null and
// RecType 0 give false. The given record set is left out of the count, so its row may still name
// the site. With record sets 9 and 12 on a site, asking for 9 counts one and returns false.
bool TQVX_ProcessManager::DeleteSiteIfEmpty(TQVX_Recordset* recordset) {
    if (!recordset || recordset->RecType == 0) return false;
    const int32_t siteId = recordset->SiteID;
    dao::Variant count;
    project_->QueryValueBound("SELECT Count (*) AS RecordsetInSite FROM [Recordset] WHERE SiteID = ? AND RecID <> ?",
                              {siteId, recordset->ID}, 0, count);
    if (!count.IsNull() && count.AsInt32() != 0) return false;
    // the whole site cascade, so no edge or node is left pointing at it
    Transaction transaction(*project_);
    DeleteSiteRows(siteId);
    transaction.Commit();
    if (TQVX_Site* site = SiteByID(siteId)) {
        for (TQVX_Recordset* rec : site->Recordsets) rec->Site = nullptr;
        Sites().DeleteFeature(site);
    }
    return true;
}

// Takes the matching entries out of the list in memory; their rows are left to the caller. Stops
// pointing at an entry are cleared first, or they would keep a pointer to a removed object.
void TQVX_ProcessManager::RemoveSngSolutions(const std::function<bool(const TQVX_SNG_Solution&)>& which) {
    for (int i = SngSolutions().Count() - 1; i >= 0; --i) {
        auto* sng = static_cast<TQVX_SNG_Solution*>(SngSolutions().Items(i));
        if (!which(*sng)) continue;
        for (int s = 0; s < Stops().Count(); ++s) {
            auto* stop = static_cast<TQVX_Stop*>(Stops().Items(s));
            if (stop->Solution == sng) stop->Solution = nullptr;
        }
        SngSolutions().DeleteFeature(sng);
    }
}

// Puts the vector back to its unprocessed state: satellites cleared and the time span reset to the
// common span of its ends. It writes the vector, so callers run it before their commit. An open
// run-time window is refreshed, not closed.
void TQVX_ProcessManager::ResetVectorProcessing(TQVX_Vector* vector) {
    if (vector->Satellites) vector->Satellites->Clear();
    vector->GPSTimeBeg = vector->CommonBeg;
    vector->GPSTimeEnd = vector->CommonEnd;
    vector->Write();
    if (host_->RunTimeVectorID() == vector->ID) host_->ShowInRunTime(vector);
}

void TQVX_ProcessManager::PostSolutionsChanged() {
    if (Hooks.PostToAllForms) Hooks.PostToAllForms(kMsgSolutionsChanged, 1, 0);
}

// Deletes the solutions a record set has without a vector. With none, nothing is deleted or
// reloaded.
void TQVX_ProcessManager::DeleteOwnSolutions(TQVX_Recordset& recordset) {
    if (SingleReceiverSolutions(*project_, recordset.ID).empty()) return;
    // The condition 1 = 0 selects no vector, so just the VectorID = 0 branch can match. An empty
    // string would not do, as it would leave "IN ()" in the SQL.
    DeleteSolutionRows(*project_, "SELECT VectorID FROM [Vector] WHERE 1 = 0", std::to_string(recordset.ID));
    // The track is reloaded only if points were already in memory.
    if (!recordset.Points.empty()) recordset.LoadTrack();
}

// Removes all solutions of a vector from the lists and the project. A null vector or one without
// solutions changes nothing, but the message is still posted.
void TQVX_ProcessManager::DeleteVectorSolutions(TQVX_Vector* vector) {
    if (vector && !vector->Solutions.empty()) {
        const int32_t vectorId = vector->ID;
        Transaction transaction(*project_);
        // Stops are released first: that step finds them through the SNG_Solution rows and the
        // stops' Solution pointers, and both are gone after the steps below.
        for (const int32_t id : QueryIds(*project_, "SELECT SolutionID FROM [Solution] WHERE VectorID = ?", {vectorId}))
            ReleaseStopsOfSolution(id);
        RemoveSngSolutions([&](const TQVX_SNG_Solution& s) { return s.VectorID == vectorId; });
        // The vector's list is emptied before its solutions are removed, so it never holds a
        // removed one; the copy keeps them reachable for the loop.
        const std::vector<TQVX_Solution*> solutions = vector->Solutions;
        vector->Solutions.clear();
        for (TQVX_Solution* s : solutions) {
            if (Hooks.RemoveMapLayer) Hooks.RemoveMapLayer(s->LayerName());
            if (host_->HeightProfileMode() == 1 && host_->HeightProfileObjectID() == s->ID) host_->CloseHeightProfile();
            Solutions().DeleteFeature(s);
        }
        DeleteSolutionRows(*project_, std::to_string(vectorId));
        ResetVectorProcessing(vector);
        transaction.Commit();
        host_->RefreshTrees(TQVX_ProcessHost::kEventFileList);
    }
    PostSolutionsChanged();
}

// Deletes one solution. Its id and vector are read up front, and the object stays until after the
// commit because the caller's pointer is used until then. Null is ignored.
void TQVX_ProcessManager::DeleteSolution(TQVX_Solution* solution) {
    if (!solution) return;
    const int32_t id = solution->ID;
    TQVX_Vector* vector = solution->Vector;
    Transaction transaction(*project_);
    if (vector) Erase(vector->Solutions, solution);
    if (host_->HeightProfileMode() == 1 && host_->HeightProfileObjectID() == id) host_->CloseHeightProfile();
    ReleaseStopsOfSolution(id);
    RemoveSngSolutions([&](const TQVX_SNG_Solution& s) { return s.ParentSolutionID == id; });
    TXNV_Database& db = *project_;
    db.ExecuteBound("DELETE FROM [SNG_Solution] WHERE ParentSolutionID = ?", {id});
    db.ExecuteBound("DELETE FROM [ProcessedEvents] WHERE SolutionID = ?", {id});
    db.ExecuteBound("DELETE FROM [Residuals] WHERE SolutionID = ?", {id});
    // Residuals and ambiguities are selected through RTK_Results, so they precede it.
    db.ExecuteBound("DELETE FROM [RTK_Residuals] WHERE ResultID IN (SELECT ResultID FROM [RTK_Results] WHERE SolutionID = ?)",
                    {id});
    db.ExecuteBound("DELETE FROM [RTK_Ambig] WHERE ResultID IN (SELECT ResultID FROM [RTK_Results] WHERE SolutionID = ?)", {id});
    db.ExecuteBound("DELETE FROM [RTK_Results] WHERE SolutionID = ?", {id});
    db.ExecuteBound("DELETE FROM [Solution] WHERE SolutionID = ?", {id});
    // Adjustment and triangle rows are keyed by record set, not by solution, so they are cleared
    // for the vector's second record set.
    if (vector && vector->Rec2) {
        db.ExecuteBound("DELETE FROM [RTK_Adjust] WHERE RecID = ?", {vector->Rec2->ID});
        db.ExecuteBound("DELETE FROM [Triangle] WHERE RecID = ?", {vector->Rec2->ID});
    }
    // The vector is reset once its last solution is gone; this relies on the solution having been
    // erased from its list above.
    if (vector && vector->Solutions.empty()) ResetVectorProcessing(vector);
    transaction.Commit();
    Solutions().DeleteFeature(solution);
    PostSolutionsChanged();
}

// Frees stops and sites whose position is tied to a solution about to be deleted. A stop's SnapID
// names an SNG_Solution row, so the solution is matched as that row's parent. A site's SnapID
// names the solution directly. The SNG_Solution rows and objects must therefore still exist.
void TQVX_ProcessManager::ReleaseStopsOfSolution(int32_t solutionId) {
    project_->ExecuteBound(
        "UPDATE [Stops] SET SnapID = 0 WHERE SnapedObjType = ? AND SnapID IN (SELECT SolutionID FROM [SNG_Solution] "
        "WHERE ParentSolutionID = ?)",
        {2, solutionId});
    for (int i = 0; i < Stops().Count(); ++i) {
        auto* stop = static_cast<TQVX_Stop*>(Stops().Items(i));
        if (stop->SnapType != 2 || !stop->Solution || stop->Solution->ParentSolutionID != solutionId) continue;
        stop->SnapType = 0;
        stop->SnapID = 0;
        stop->Solution = nullptr;
        Stops().RedrawFeature(stop);
    }
    bool replaced = false;
    for (int i = 0; i < Sites().Count(); ++i) {
        auto* site = static_cast<TQVX_Site*>(Sites().Items(i));
        if (site->SnapType != 2 || site->SnapID != solutionId) continue;
        int32_t replacement = 0;
        // Searches for another solution from a non-kinematic vector that ends at this site (Rec2),
        // and takes the first found. If solution 30 goes and such a vector also holds 31, the site
        // moves to 31. The id test matters because the solution being deleted may still be in its
        // vector's list.
        for (int v = 0; v < Vectors().Count() && replacement == 0; ++v) {
            auto* vector = static_cast<TQVX_Vector*>(Vectors().Items(v));
            if (vector->IsKinematic() != 0 || !vector->Rec2 || vector->Rec2->SiteID != site->ID) continue;
            for (const TQVX_Solution* s : vector->Solutions)
                if (s->ID != solutionId) {
                    replacement = s->ID;
                    break;
                }
        }
        if (replacement != 0) {
            site->SnapID = replacement;
            replaced = true;
        } else {
            // With no replacement the site loses its tie and recomputes its position alone.
            site->SnapType = 0;
            site->SnapID = 0;
            site->UpdatePosition();
        }
        site->Write();
        Sites().RedrawFeature(site);
    }
    // Sites moved to another solution are resolved together, once all of them hold their new
    // SnapID.
    if (replaced) ResolveSitePositions();
}

// Empties the listed tables whole, so no statement depends on rows of another. The lists in memory
// are cleared after the commit, apart from the reference points. On failure the error is shown,
// false is returned and, if the SQL failed, the lists keep their content.
bool TQVX_ProcessManager::ClearProjectData() {
    static const char* const kTables[] = {
        "SatHeader",  "Coordinates",  "Velocities",   "RotationMatrix",  "Epochs",      "Solution",    "Vector",    "Navigations",
        "RinexFiles", "Recordset",    "Residuals",    "RTK_Residuals",   "RTK_Results", "RTK_Ambig",   "Iono",      "Almanach",
        "Events",     "EventsHeader", "Site",         "ProcessedEvents", "Net",         "Loop",        "LoopEdges", "FreeEvents",
        "Node",       "Stops",        "SNG_Solution", "Position",        "Occupations", "MeteoHeader", "SatArray",  "TimeParams"};
    bool ok = true;
    // Both windows are closed before anything is deleted, as they may show objects that are about
    // to go.
    host_->CloseHeightProfile();
    host_->CloseRunTime();
    try {
        Transaction transaction(*project_);
        for (const char* table : kTables) project_->Execute(std::string("DELETE FROM [") + table + "]");
        if (project_->TableExists("PhaseOffsets")) project_->Execute("DELETE FROM [PhaseOffsets]");
        if (project_->TableExists("SignalCodes")) project_->Execute("DELETE FROM [SignalCodes]");
        transaction.Commit();
        for (int i = 0; i < kListCount; ++i)
            if (i != okReferencePoint) List(i).Clear();
        pending_.clear();
    } catch (const std::exception& e) {
        host_->ShowError(ExceptionWide::GetMessage(e));
        ok = false;
    }
    return ok;
}

}  // namespace qvx
