/*
 * Carries out the commands on record sets: deleting, changing type, editing the antenna, moving to
 * another site and recomputing coordinates. The steps follow one pattern: the record set and its
 * project rows are changed first, then the process manager's lists are loaded again so that sites,
 * solutions, stops and triangles match the database. The batch and the properties command both
 * rely on the single type change and do the reloading themselves, because that function does not.
 */
#include "views/RecordsetCommands.h"

#include "gnss/Epoch.h"

#include "core/ResStrings.h"
#include "processing/ProcessManager.h"
#include "project/Line.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

namespace qvx {

// The constructor disables the main windows and the destructor enables them again, so they come
// back on an exception too. There is no nesting count: the first of two overlapping guards to end
// enables the windows.
TMainWindowDisabled::TMainWindowDisabled(TQVX_ProcessHost& host) : host_(host) { host_.EnableMainWindows(false); }
TMainWindowDisabled::~TMainWindowDisabled() { host_.EnableMainWindows(true); }

std::string DeleteRecordsetQuestion(const TQVX_Recordset& r) {
    std::string text = GetStr(131);
    // Only the first placeholder is replaced; a text without one is returned unchanged.
    if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, r.Name);
    return text;
}

// Asks about the candidates in order until an answer settles the rest. With answers Yes, No,
// YesToAll for five candidates, the first, third, fourth and fifth are returned and the last two
// are never asked about.
std::vector<TQVX_Recordset*> AskRecordsetsToDelete(const std::vector<TQVX_Recordset*>& candidates, const AskDeleteFn& ask) {
    std::vector<TQVX_Recordset*> chosen;
    bool all = false;
    for (TQVX_Recordset* r : candidates) {
        if (all) {
            chosen.push_back(r);
            continue;
        }
        const DeleteAnswer answer = ask(DeleteRecordsetQuestion(*r));
        // NoToAll ends the questions but keeps the record sets already accepted.
        if (answer == DeleteAnswer::NoToAll) break;
        if (answer == DeleteAnswer::No) continue;
        chosen.push_back(r);
        all = answer == DeleteAnswer::YesToAll;
    }
    return chosen;
}

namespace {

// Site positions and the lists that refer to record sets and sites.
void ReloadDependentLists(TQVX_ProcessManager& m) {
    m.ResolveSitePositions();
    m.LoadSites();
    m.LoadSngSolutions();
    m.LoadStops();
    m.LoadEdges();
    m.LoadLoops();
    m.LoadTriangles();
    m.LoadEvents();
}

}  // namespace

// The file list is read again before the lists that refer to its record sets.
void ReloadProjectLists(TQVX_ProcessManager& m) {
    m.PendingFiles().clear();
    m.ImportFileList(false);
    ReloadDependentLists(m);
}

bool DeleteRecordsetsAndReload(TQVX_ProcessManager& m, const std::vector<TQVX_Recordset*>& recordsets) {
    // Tested before the guard is made, so an empty choice neither touches the windows nor reloads
    // anything.
    if (recordsets.empty()) return false;
    TMainWindowDisabled off(m.Host());
    try {
        m.DeleteRecordsets(recordsets);
    } catch (...) {
        // The transaction was rolled back, but the lists had already let go.
        ReloadProjectLists(m);
        // The caller still sees the original exception, and unwinding enables the main windows.
        throw;
    }
    ReloadDependentLists(m);
    m.InvalidateLayers((1u << 1) | (1u << 4) | (1u << 7), true);
    return true;
}

// Also used with the type the record set already has, to evaluate it afresh. Solutions based on
// the old type are removed first; then type 0 gets a site assigned, while other types are taken
// off theirs.
void ChangeRecordsetType(TQVX_ProcessManager& m, TQVX_Recordset& r, uint8_t type) {
    r.SetRecType(type);
    if (type == 0) r.ComputeMeanPosition();
    for (TQVX_Vector* v : r.Vectors)
        if (!v->Solutions.empty()) m.DeleteVectorSolutions(v);
    m.DeleteOwnSolutions(r);
    if (type == 0) {
        r.Write();
        // Without project properties the limit passed on is 0; otherwise it is three times
        // MaxSiteRMS, so 0.02 gives 0.06.
        const TQVX_ProjectProperties* p = m.Properties();
        m.AssignSites(r.FileID, nullptr, 3 * (p ? p->MaxSiteRMS : 0));
        // AssignSites is given the file and not this object, so the record set is read back from
        // the database afterwards.
        r.LoadByID(r.ID);
    } else {
        // The pointer may be unset although SiteID is known, so the site is then looked up by its
        // ID.
        if (TQVX_Site* site = r.Site ? r.Site : m.SiteByID(r.SiteID)) {
            std::erase(site->Recordsets, &r);
            // A site left without record sets is deleted; otherwise its position is worked out
            // again from those that remain.
            if (site->Recordsets.empty()) {
                m.DeleteSite(site);
            } else {
                site->UpdatePosition();
                site->Write();
            }
        }
        r.SiteID = 0;
        // Cleared after the site has been handled, so the record set does not keep pointing at a
        // site that may just have been deleted.
        r.Site = nullptr;
        r.Write();
    }
    if (type == 2) {
        const std::string file = r.FileHeader ? r.FileHeader->FileName : std::string();
        m.MakeStopsFromOccupations(r.FileID, r.ID, file, r.GPSTimeBeg, r.GPSTimeEnd);
    } else {
        m.ProjectDatabase()->ExecuteBound("DELETE FROM [Stops] WHERE StopRecID = ?", {r.ID});
    }
}

void ChangeRecordsetTypes(TQVX_ProcessManager& m, const std::vector<TQVX_Recordset*>& recordsets, uint8_t type) {
    // Ties the progress window to this scope: it is hidden after the reloads below, or when a
    // change throws.
    struct BatchProgress {
        TQVX_ProcessManager& m;
        explicit BatchProgress(TQVX_ProcessManager& manager) : m(manager) {
            m.ShowProgress(GetStr(542));
            m.ResizeProgressWindow(false);
        }
        ~BatchProgress() { m.HideProgress(); }
    } progress(m);
    const size_t count = recordsets.size();
    for (size_t i = 0; i < count; ++i) {
        m.ShowProgressItemsCentered(std::to_string(i + 1) + " " + GetStr(404) + " " + std::to_string(count));
        // Record sets already of the wanted type are skipped but still advance the progress; the
        // second of four moves it to 0.5.
        if (recordsets[i]->RecType != type) ChangeRecordsetType(m, *recordsets[i], type);
        m.StepProgress(static_cast<double>(i + 1) / static_cast<double>(count));
    }
    // Done once after the loop, not for each record set.
    m.LoadSites();
    m.BuildVectors();
    m.LoadSngSolutions();
    m.LoadStops();
    m.LoadTriangles();
}

void ApplyRecordsetProperties(TQVX_ProcessManager& m, TQVX_Recordset& r, const TQVX_Antenna* editedAntenna, bool reevaluate) {
    if (editedAntenna && r.Antenna) {
        // Copied before the assignment overwrites it, because ChangeRecordsetAntenna needs the
        // previous antenna as well as the new one.
        const TQVX_Antenna old = *r.Antenna;
        *r.Antenna = *editedAntenna;
        r.Write();
        m.ChangeRecordsetAntenna(&r, old);
    }
    if (!reevaluate) return;
    ChangeRecordsetType(m, r, r.RecType);
    m.LoadSites();
    m.BuildVectors();
    m.LoadSngSolutions();
    m.LoadStops();
    m.LoadTriangles();
}

// Moves a record set of type 0 to the given site, or to a new one named after it when target is
// null. Returns false, with nothing changed, for other types and for a move to the site it already
// has.
bool MoveToNewSite(TQVX_ProcessManager& m, TQVX_Recordset& r, TQVX_Site* target) {
    if (r.RecType != 0) return false;
    TQVX_Site* old = r.Site ? r.Site : m.SiteByID(r.SiteID);
    if (target && target == old) return false;
    // Noted before any change, since it decides later whether the old site must take another name.
    const bool namedAfter = old && old->SiteName == r.Name;
    if (!target) {
        auto site = std::make_unique<TQVX_Site>(m.ProjectDatabase());
        site->SiteName = r.Name;
        site->Write();
        // The raw pointer is taken before ownership passes to the site list; after the move the
        // unique_ptr is empty.
        target = site.get();
        m.Sites().AddFeature(std::move(site));
    }
    r.SiteID = target->ID;
    r.Site = target;
    r.Write();
    for (TQVX_Vector* v : r.Vectors)
        for (TQVX_Solution* s : v->Solutions) s->Write();
    target->Recordsets.push_back(&r);
    target->UpdatePosition();
    target->Write();
    if (old) {
        std::erase(old->Recordsets, &r);
        if (old->Recordsets.empty()) {
            m.DeleteSite(old);
        } else if (namedAfter) {
            // The old site carried the name of the record set that left, so it takes that of the
            // first one remaining.
            old->SiteName = old->Recordsets.front()->Name;
            old->UpdatePosition();
            old->Write();
        }
    }
    m.PendingFiles().clear();
    m.ImportFileList(false);
    m.LoadSites();
    m.LoadSngSolutions();
    m.LoadStops();
    m.LoadTriangles();
    m.InvalidateLayers(
        (1u << okSite) | (1u << okStop) | (1u << okSolution) | (1u << okVector) | (1u << okTriangle) | (1u << okSngSolution),
        true);
    return true;
}

// A chosen record set is returned alone whatever its coordinates. Without one, those whose X, Y
// and Z are all exactly 0 are collected, which here marks coordinates not yet calculated.
std::vector<TQVX_Recordset*> RecordsetsToCalculate(TQVX_ProcessManager& m, TQVX_Recordset* chosen) {
    if (chosen) return {chosen};
    std::vector<TQVX_Recordset*> out;
    const TQVX_ObjectList& list = m.Recordsets();
    for (int i = 0; i < list.Count(); ++i)
        if (auto* r = dynamic_cast<TQVX_Recordset*>(list.Items(i)); r && r->X == 0 && r->Y == 0 && r->Z == 0) out.push_back(r);
    return out;
}

void CalculateRecordsetCoordinates(TQVX_ProcessManager& m, TQVX_Recordset& r, const PositionSettings& settings) {
    m.RecomputeEpochCoordinates(&r, settings);
    if (r.RecType == 2) {
        // Old stops go before new ones are made from the recomputed epochs, so that the two sets
        // do not mix.
        m.ProjectDatabase()->ExecuteBound("DELETE FROM [Stops] WHERE StopRecID = ?", {r.ID});
        const std::string file = r.FileHeader ? r.FileHeader->FileName : std::string();
        m.MakeStopsFromOccupations(r.FileID, r.ID, file, r.GPSTimeBeg, r.GPSTimeEnd);
    }
}

}  // namespace qvx
