// Edits that change several tables and object lists together: an antenna
// change carried into the solutions, single-point solutions and stops that
// depend on it (shifts in the local north/east/up frame at the base site,
// metres), recomputed epoch positions, a stop made a static record set of
// its own, fixed kinematic results cut into stops, a record set split at a
// time, and sites tied to reference points or made into new ones.
#include "processing/ProcessManager.h"

#include "ManagerSql.h"
#include "core/Wgs84Definitions.h"

#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "core/ResStrings.h"
#include "gnss/Antenna.h"
#include "gnss/Epoch.h"
#include "processing/ProcessObjects.h"
#include "project/Occupation.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Stop.h"
#include "project/Vector.h"
#include "utils/Text.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace qvx {

using managersql::QueryIds;
using managersql::Transaction;

namespace {

// Used in both directions: CheckReferencePointSnaps keeps a tie up to and including this distance,
// and MakeReferencePointFromSite reuses a point up to the same distance, so both agree at the
// edge.
constexpr double kSnapTolerance = 0.001;  // metres: a site on a reference point
constexpr uint8_t kRtkEngine = 1;

Vec3 Add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// Old antenna minus new: north, east and reference height.
Vec3 AntennaDelta(const TQVX_Antenna& oldAntenna, const TQVX_Antenna& newAntenna) {
    // Old minus new gives the movement of the marker when the antenna itself stays put. With the
    // height corrected from 1.5 to 1.6 the third component is -0.1: the marker lies 0.1 lower than
    // was thought.
    return {oldAntenna.DeltaN - newAntenna.DeltaN, oldAntenna.DeltaE - newAntenna.DeltaE,
            oldAntenna.VerticalHeight() - newAntenna.VerticalHeight()};
}

// Compares in steps of a tenth of a millimetre: a length of 0.00004 becomes 0.4 and rounds to 0,
// while 0.00006 becomes 0.6 and rounds to 1, so it still counts as a shift.
bool RoundsToZero(const Vec3& d) { return std::llround(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) * 1e4) == 0; }

Vec3 PositionOf(const TQVX_Site& site) { return {site.X, site.Y, site.Z}; }

// The linked site object comes first; the lookup by SiteID serves record sets whose pointer is not
// set. Null means there is no position at which to turn a local shift, and the callers then leave
// the vector's values alone.
TQVX_Site* BaseSite(TQVX_ProcessManager& m, const TQVX_Vector& v) {
    if (!v.Rec1) return nullptr;
    return v.Rec1->Site ? v.Rec1->Site : m.SiteByID(v.Rec1->SiteID);
}

// A solution moved by the antenna changes of its rover and base.
void ShiftSolution(TQVX_ProcessManager& m, TQVX_Solution& s, const Vec3& roverDelta, const Vec3& baseDelta) {
    // Without a base site neither shift can be turned into X, Y, Z, so the solution stays as it
    // is. Both shifts must be negligible for the early return; one real shift is enough to go on.
    const TQVX_Site* base = s.Vector ? BaseSite(m, *s.Vector) : nullptr;
    if (!base || (RoundsToZero(roverDelta) && RoundsToZero(baseDelta))) return;
    const Vec3 basePos = PositionOf(*base);
    const Vec3 v = NEUToXYZ(roverDelta, basePos);
    if (s.Vector->IsKinematic() == 0) {
        // The vector runs from base to rover, so a rover shift is added and a base shift
        // subtracted. If the base height goes from 1.5 to 1.6, baseDelta is -0.1 up, and
        // subtracting it makes the vector about 0.1 longer upwards.
        const Vec3 a = NEUToXYZ(baseDelta, Add(basePos, {s.dX, s.dY, s.dZ}));
        s.dX += v[0] - a[0];
        s.dY += v[1] - a[1];
        s.dZ += v[2] - a[2];
    }
    // The epoch rows are a second copy of the result and must move with it. For a kinematic vector
    // the block above is skipped, so these rows are all that changes here.
    const TQVX_ProcessSettings* settings = s.GetProcessSettings();
    if (!settings || settings->Engine != kRtkEngine) return;
    auto rs =
        m.ProjectDatabase()->OpenRecordsetBound("SELECT * FROM [RTK_Results] WHERE SolutionID = ? ORDER BY GPSTime", {s.ID});
    for (; !rs->Eof(); rs->MoveNext()) {
        const Vec3 row{rs->GetDouble("dX"), rs->GetDouble("dY"), rs->GetDouble("dZ")};
        // The base shift is turned anew for each row, since the direction of "up" depends on the
        // position the row gives; the rover part v is the same for all rows.
        const Vec3 a = NEUToXYZ(baseDelta, Add(basePos, row));
        // Rows are stored at once, while the solution's own dX, dY and dZ change in memory until
        // the caller writes them. Both belong in the caller's transaction, or rows and solution
        // could disagree.
        rs->Edit();
        rs->SetValue("dX", row[0] + v[0] - a[0]);
        rs->SetValue("dY", row[1] + v[1] - a[1]);
        rs->SetValue("dZ", row[2] + v[2] - a[2]);
        rs->Update();
    }
}

// The counterpart of ShiftSolution for a change at the base alone, hence the subtraction. A change
// of the stop's own antenna is handled in ChangeStopAntenna with the opposite sign. The caller has
// to write the solution.
void ShiftSingleSolution(const TQVX_Site& base, TQVX_SNG_Solution& s, const Vec3& baseDelta) {
    const Vec3 a = NEUToXYZ(baseDelta, Add(PositionOf(base), {s.dX, s.dY, s.dZ}));
    s.dX -= a[0];
    s.dY -= a[1];
    s.dZ -= a[2];
}

}  // namespace

// ---- Antenna changes ----

void TQVX_ProcessManager::ChangeRecordsetAntenna(TQVX_Recordset* recordset, const TQVX_Antenna& oldAntenna) {
    // The record set must already carry its new antenna; the caller passes a copy of the previous
    // one. Called with the same values on both sides, the shifts come out as zero, but the record
    // set's own solutions are still deleted.
    if (!recordset || !recordset->Antenna) return;
    Transaction transaction(*project_);
    const TQVX_Antenna& newAntenna = *recordset->Antenna;
    // a shift cannot carry a change of antenna model
    if (recordset->RecType == 0 && oldAntenna.ID != newAntenna.ID)
        for (TQVX_Vector* v : std::vector<TQVX_Vector*>(recordset->Vectors)) DeleteVectorSolutions(v);
    // A position of the receiver alone is of its marker through its antenna: any change makes it another.
    DeleteOwnSolutions(*recordset);
    // Stops hold an antenna of their own, so the new model has to be handed to each stop that
    // belongs to this record set.
    if (recordset->RecType == 2)
        for (int i = 0; i < Stops().Count(); ++i) {
            auto* stop = static_cast<TQVX_Stop*>(Stops().Items(i));
            if (stop->StopRecID != recordset->ID || !stop->Antenna) continue;
            TQVX_Antenna kept;
            // The copy must be taken before SetAntennaType, because ChangeStopAntenna compares the
            // antenna it is given with the one already on the stop. Copied afterwards, both would
            // be equal and nothing would shift.
            kept.Assign(stop->Antenna.get());
            stop->Antenna->SetAntennaType(newAntenna.ID);
            ChangeStopAntenna(stop, kept);
        }
    const Vec3 d = AntennaDelta(oldAntenna, newAntenna);
    for (TQVX_Vector* v : recordset->Vectors) {
        // Rec2 is the rover end and Rec1 the base end. The record set can play either part in
        // different vectors, so the same delta goes in as rover shift for one and base shift for
        // another.
        const bool isRover = v->Rec2 == recordset;
        for (TQVX_Solution* s : v->Solutions) {
            ShiftSolution(*this, *s, isRover ? d : Vec3{0, 0, 0}, isRover ? Vec3{0, 0, 0} : d);
            s->Write();
        }
        // Single-point solutions are measured from the base, so this change reaches them here just
        // where the record set is the base; the rover side was dealt with through the stops above.
        if (isRover) continue;
        const TQVX_Site* base = BaseSite(*this, *v);
        if (!base) continue;
        for (int i = 0; i < SngSolutions().Count(); ++i) {
            auto* sng = static_cast<TQVX_SNG_Solution*>(SngSolutions().Items(i));
            if (sng->VectorID != v->ID) continue;
            ShiftSingleSolution(*base, *sng, d);
            sng->Write();
        }
    }
    recordset->ComputeMeanPosition();
    recordset->Write();
    // A site with another SnapType is held by something else and keeps its position. The record
    // set's mean is renewed first, so that the site is not updated while the old one still stands.
    if (TQVX_Site* site = recordset->Site ? recordset->Site : SiteByID(recordset->SiteID); site && site->SnapType == 0)
        site->UpdatePosition();
    transaction.Commit();
    ResolveSitePositions();
}

// Expects the new antenna on the stop and the old one as argument. ChangeRecordsetAntenna calls it
// with its own transaction open, so the one started here is nested and the shift stands or falls
// with the outer change.
void TQVX_ProcessManager::ChangeStopAntenna(TQVX_Stop* stop, const TQVX_Antenna& oldAntenna) {
    if (!stop || !stop->Antenna) return;
    Transaction transaction(*project_);
    const Vec3 d = AntennaDelta(oldAntenna, *stop->Antenna);
    for (int i = 0; i < SngSolutions().Count(); ++i) {
        auto* sng = static_cast<TQVX_SNG_Solution*>(SngSolutions().Items(i));
        if (sng->StopID != stop->ID) continue;
        // The stop is the far end of the vector, so its shift is added, just as for a rover in
        // ShiftSolution. It must be computed before UpdatePosition below replaces the position
        // that defines the local frame.
        const Vec3 shift = NEUToXYZ(d, {stop->GetX(), stop->GetY(), stop->GetZ()});
        sng->dX += shift[0];
        sng->dY += shift[1];
        sng->dZ += shift[2];
        sng->Write();
        // One solution per stop is assumed: the first with this StopID is shifted and the search
        // ends.
        break;
    }
    stop->UpdatePosition();
    stop->Write();
    transaction.Commit();
}

// ---- Epoch positions ----

void TQVX_ProcessManager::RecomputeEpochCoordinates(TQVX_Recordset* recordset, const PositionSettings& settings) {
    // Two ways lead to new epoch positions: rows of clcType 1 already in Coordinates are copied,
    // or positions are computed from the satellites and stored as clcType 2. Both then go through
    // the same renewal of mean position, site and vectors.
    if (!recordset) return;
    ShowProgress(GetStr(171));
    try {
        TXNV_Database& db = *project_;
        const int32_t recId = recordset->ID;
        // Copies one kind of result from Coordinates into the epochs. The last condition restricts
        // it to epochs that have such a row; without it the subqueries would return nothing and
        // overwrite the others with NULL. Parameters go by position: eleven subqueries and clcType
        // take twelve times kind, then come recId and kind again, so a new column needs its own
        // kind before recId.
        const auto takeCoordinates = [&](int kind) {
            db.ExecuteBound(
                "UPDATE [Epochs] SET X = (SELECT C.X FROM [Coordinates] C WHERE C.EpochID = Epochs.EpochID AND "
                "C.clcType = ?), Y = (SELECT C.Y FROM [Coordinates] C WHERE C.EpochID = Epochs.EpochID AND C.clcType = ?), "
                "Z = (SELECT C.Z FROM [Coordinates] C WHERE C.EpochID = Epochs.EpochID AND C.clcType = ?), "
                "TOffset = (SELECT C.TOffset FROM [Coordinates] C WHERE C.EpochID = Epochs.EpochID AND C.clcType = ?), "
                "RMS = (SELECT C.rms FROM [Coordinates] C WHERE C.EpochID = Epochs.EpochID AND C.clcType = ?), "
                "pdop = (SELECT C.pdop FROM [Coordinates] C WHERE C.EpochID = Epochs.EpochID AND C.clcType = ?), "
                "talt = (SELECT C.talt FROM [Coordinates] C WHERE C.EpochID = Epochs.EpochID AND C.clcType = ?), "
                "SatUsed = (SELECT C.SatUsed FROM [Coordinates] C WHERE C.EpochID = Epochs.EpochID AND C.clcType = ?), "
                "hdop = (SELECT C.hdop FROM [Coordinates] C WHERE C.EpochID = Epochs.EpochID AND C.clcType = ?), "
                "tdop = (SELECT C.tdop FROM [Coordinates] C WHERE C.EpochID = Epochs.EpochID AND C.clcType = ?), "
                "SolutionType = (SELECT C.SolutionType FROM [Coordinates] C WHERE C.EpochID = Epochs.EpochID AND "
                "C.clcType = ?), clcType = ? WHERE RecID = ? AND EpochID IN (SELECT EpochID FROM [Coordinates] "
                "WHERE clcType = ?)",
                {kind, kind, kind, kind, kind, kind, kind, kind, kind, kind, kind, kind, recId, kind});
        };
        Transaction transaction(db);
        if (settings.UseStoredCoordinates) {
            takeCoordinates(1);
            // Covers the whole record set, including epochs the copy did not reach: whatever has
            // no X, or an X of 0, is switched off.
            db.ExecuteBound("UPDATE [Epochs] SET Enabled = NOT (X = 0 OR X IS NULL) WHERE RecID = ?", {recId});
        } else {
            // Earlier computed results go first. An epoch that now fails would otherwise keep its
            // old row, and takeCoordinates(2) would pick it up as new. Rows of clcType 1 are left
            // for a later run from stored coordinates.
            for (const char* table : {"Coordinates", "Velocities"})
                db.ExecuteBound(std::string("DELETE FROM [") + table +
                                    "] WHERE clcType = ? AND EpochID IN (SELECT EpochID FROM [Epochs] WHERE RecID = ?)",
                                {2, recId});
            TQVX_Epoch epoch(project_, param_, true);
            epoch.ApplySettings(settings);
            epoch.SetAntennaFromRecordset(recId);
            epoch.LoadNavigation(recordset->GPSTimeBeg, recordset->GPSTimeEnd);
            epoch.OpenResultTables();
            // At least 1, because the next line divides by it. A span of 3600 with an interval of
            // 10 gives 360 expected epochs; a span shorter than one interval divides to 0 and is
            // raised to 1.
            const gnss::models::GpsTime interval = std::max<gnss::models::GpsTime>(recordset->TimeInterval, 1);
            const double expected =
                std::max(1.0, static_cast<double>((recordset->GPSTimeEnd - recordset->GPSTimeBeg) / interval));
            // The join yields one row per satellite, so the order by time keeps the rows of an
            // epoch together. Epochs without satellites drop out and are not computed.
            epoch.SetRecordset(
                db.OpenRecordsetBound("SELECT E.*, S.* FROM [Epochs] E INNER JOIN [SatHeader] S ON E.EpochID = S.EpochID "
                                      "WHERE E.RecID = ? ORDER BY E.GPSTime, S.SatNum",
                                      {recId}),
                true);
            double done = 0;
            // Read returns true at the end of the data, hence the negation.
            while (!epoch.Read()) {
                try {
                    epoch.ComputePositionWith(settings.CodeItem);
                    // an epoch whose quality figure stays below 40 keeps its computed coordinates
                    if (epoch.Solution.X != 0 && epoch.Solution.Rms < 40.0f) {
                        // The mark 2 is what ties the steps together: the delete above and
                        // takeCoordinates(2) below find computed rows by it. A Velocity.Type of 0
                        // is left unchanged.
                        epoch.Coordinates = epoch.Solution;
                        epoch.Coordinates.clcType = 2;
                        if (epoch.Velocity.Type != 0) epoch.Velocity.Type = 2;
                        epoch.WriteResults();
                    }
                } catch (const ExcCancelledByUser&) {
                    // Stands before the general handler, which would otherwise take a cancel for
                    // one more failed epoch and carry on. Thrown on, it leaves the method before
                    // the commit.
                    throw;
                } catch (const std::exception&) {
                    // an epoch without a position keeps the others going
                }
                // Counted for failed epochs too. The cap is needed because the estimate can fall
                // short: a span of 360 intervals with both ends present has 361 epochs.
                StepProgress(std::min(1.0, ++done / expected));
            }
            // Without this setting the results stay in Coordinates, and the epochs keep their
            // values and flags.
            if (settings.StoreInEpochs) {
                takeCoordinates(2);
                // The limit is on the product of RMS and PDOP. With MaxRMS 10 it is 30: RMS 8 at
                // PDOP 3 gives 24 and stays on, at PDOP 4 it gives 32 and goes off. An RMS under
                // 0.001 is also refused.
                db.ExecuteBound(
                    "UPDATE [Epochs] SET Enabled = NOT (RMS < 0.001 OR RMS * PDOP > ? OR X = 0 OR X IS NULL) "
                    "WHERE RecID = ?",
                    {3 * properties_->MaxRMS, recId});
            }
        }
        recordset->ComputeMeanPosition();
        recordset->Write();
        Recordsets().RedrawFeature(recordset);
        TQVX_Site* site = recordset->Site ? recordset->Site : SiteByID(recordset->SiteID);
        if (site && site->SnapType == 0) {
            site->UpdatePosition();
            site->Write();
        }
        // Kept in a variable because the answer is needed again after the commit, when the reload
        // may have filled in SiteID. It concerns a static record set that had no position to place
        // it by, or no site yet.
        const bool needsSite = recordset->RecType == 0 && recordset->SiteID == 0;
        if (needsSite) AssignSites(recordset->FileID, nullptr, 3 * properties_->MaxSiteRMS);
        transaction.Commit();
        if (needsSite) {
            // Takes the site number from the stored row into this object; the links between site
            // and record set in memory are then made by hand.
            recordset->LoadByID(recordset->ID);
            if (TQVX_Site* s = SiteByID(recordset->SiteID)) {
                recordset->Site = s;
                // Guards against listing the record set twice at its site.
                if (std::find(s->Recordsets.begin(), s->Recordsets.end(), recordset) == s->Recordsets.end())
                    s->Recordsets.push_back(recordset);
                Sites().RedrawFeature(s);
            }
            BuildVectors();
        }
    } catch (...) {
        // The progress display has to be closed on the way out by an error as well as at the
        // normal end.
        HideProgress();
        throw;
    }
    HideProgress();
}

// ---- Stops and record sets ----

void TQVX_ProcessManager::RecordsetFromStop(TQVX_Stop* stop) {
    if (!stop) return;
    const TQVX_Recordset* parent = RecordsetByID(stop->StopRecID);
    if (!parent) throw ExceptionQVX("Can't find origional recordset. Please check that origional recordset is Stop&Go");
    for (int i = 0; i < Recordsets().Count(); ++i) {
        const auto* r = static_cast<const TQVX_Recordset*>(Recordsets().Items(i));
        // Same file and exactly the same begin and end mean that the work has been done before, so
        // a repeated call changes nothing.
        if (r->FileID == parent->FileID && r->GPSTimeBeg == stop->GPSTimeBeg && r->GPSTimeEnd == stop->GPSTimeEnd) return;
    }
    TXNV_Database& db = *project_;
    Transaction transaction(db);
    RQVX_Recordset description;
    description.FileID = parent->FileID;
    description.Name = stop->StopName;
    description.GPSTimeBeg = stop->GPSTimeBeg;
    description.GPSTimeEnd = stop->GPSTimeEnd;
    description.TimeInterval = parent->TimeInterval;
    description.RecType = 0;
    std::unique_ptr<TQVX_Recordset> made = CreateRecordset(description, true);
    // the stop's epochs with their satellites become epochs of the new record set; the parent keeps its own
    const dao::Variant beg = dao::Currency{stop->GPSTimeBeg}, end = dao::Currency{stop->GPSTimeEnd};
    // One string serves both the insert list and the select list, which keeps the two in the same
    // order. EpochID is left out because the copies need numbers of their own.
    const char* columns =
        "FileID, GPSTime, NumSat, X, Y, Z, TOffset, EpochFlag, talt, Enabled, SatUsed, clcType, pdop, "
        "rms, SolutionType, hdop, tdop, TimeTag";
    // Both ends of the stop are included. Epochs without satellites are not copied.
    db.ExecuteBound(std::string("INSERT INTO [Epochs] (RecID, ") + columns + ") SELECT ?, " + columns +
                        " FROM [Epochs] E WHERE E.RecID = ? AND E.GPSTime >= ? AND E.GPSTime <= ? AND EXISTS "
                        "(SELECT 1 FROM [SatHeader] S WHERE S.EpochID = E.EpochID)",
                    {made->ID, parent->ID, beg, end});
    // The copied epochs have new numbers, so old and new are matched by GPSTime. Both RecID
    // conditions are needed, since other record sets may have epochs at the same times; a time
    // occurring twice in the new record set would double its satellites.
    db.ExecuteBound(
        "INSERT INTO [SatHeader] (EpochID, SatNum, SatCode, Elevation, Azimuth, Obs) SELECT N.EpochID, S.SatNum, "
        "S.SatCode, S.Elevation, S.Azimuth, S.Obs FROM ([SatHeader] S INNER JOIN [Epochs] O ON S.EpochID = O.EpochID) "
        "INNER JOIN [Epochs] N ON N.GPSTime = O.GPSTime WHERE N.RecID = ? AND O.RecID = ? AND O.GPSTime >= ? AND "
        "O.GPSTime <= ?",
        {made->ID, parent->ID, beg, end});
    made->Comment = stop->Comment;
    if (stop->Antenna) made->Antenna->Assign(stop->Antenna.get());
    // Has to wait until the epochs have been copied, as the new record set has none before that.
    made->ComputeMeanPosition();
    made->Write();
    // the stop stands in for the site template: a new site inherits its comment, vertex and identifier
    TQVX_Site stopAsSite(project_);
    stopAsSite.Comment = stop->Comment;
    stopAsSite.VertexID = stop->VertexID;
    stopAsSite.GUID = stop->GUID;
    AssignSites(parent->FileID, &stopAsSite, 3 * properties_->MaxSiteRMS);
    transaction.Commit();
    // Unlike the second half in SplitRecordsetAt, this object is not added to the list; it is
    // dropped, and the lists are brought up to date after the commit.
    made.reset();
    pending_.clear();
    ImportFileList(true);
    LoadSites();
}

void TQVX_ProcessManager::MakeStopsFromSolution(TQVX_Solution* solution, int minEpochs, double maxDistance) {
    // Works in three passes: old stops and their solutions are cleared, fixed rows are grouped by
    // distance, and each group that is long enough goes to MakeStopFromGroup. Running it again
    // therefore replaces the stops instead of adding to them.
    if (!solution || !solution->Vector || !solution->Vector->Rec2) return;
    TQVX_Recordset* rover = solution->Vector->Rec2;
    const int32_t solutionId = solution->ID;
    TXNV_Database& db = *project_;
    Transaction transaction(db);
    db.ExecuteBound("DELETE FROM [Stops] WHERE StopRecID = ?", {rover->ID});
    db.ExecuteBound("DELETE FROM [SNG_Solution] WHERE ParentSolutionID = ?", {solutionId});
    RemoveSngSolutions([&](const TQVX_SNG_Solution& s) { return s.ParentSolutionID == solutionId; });
    // Runs from the end because deleting a feature moves the later ones down; counting upwards
    // would skip the neighbour of each deleted stop.
    for (int i = Stops().Count() - 1; i >= 0; --i)
        if (static_cast<TQVX_Stop*>(Stops().Items(i))->StopRecID == rover->ID) Stops().DeleteFeature(Stops().Items(i));

    struct Row {
        gnss::models::GpsTime time;
        Vec3 pos;
    };
    std::vector<Row> rows;
    {
        // The time order matters: a group is a run of consecutive rows, and its first and last row
        // supply the begin and end of the stop.
        auto rs = db.OpenRecordsetBound(
            "SELECT GPSTime, dX AS X, dY AS Y, dZ AS Z FROM [RTK_Results] WHERE SolutionID = ? "
            "AND Fix = 1 AND Enabled = TRUE ORDER BY GPSTime",
            {solutionId});
        for (; !rs->Eof(); rs->MoveNext())
            rows.push_back({rs->GetInt64("GPSTime"), {rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z")}});
    }
    // groups of rows near their running mean; one of more than minEpochs rows is a stop
    struct Group {
        gnss::models::GpsTime begin, end;
    };
    std::vector<Group> groups;
    size_t first = 0;
    while (first < rows.size()) {
        Vec3 mean = rows[first].pos;
        size_t last = first;
        bool eligible = false;
        for (size_t j = first + 1; j < rows.size(); ++j) {
            // Measured from the mean of the group so far, not from the previous row. A maxDistance
            // of 0 or less ends every group at its first row, so no stops result.
            if (DistanceXYZ(rows[j].pos, mean) >= maxDistance) break;
            const double i = static_cast<double>(j - first);
            // Updates the mean without keeping a sum; i is the number of rows already in it. After
            // 10.00 and 10.02 the mean is 10.01; a third value of 10.04 gives (10.04 + 2 * 10.01)
            // / 3 = 10.02.
            for (int k = 0; k < 3; ++k)
                mean[static_cast<size_t>(k)] = (rows[j].pos[static_cast<size_t>(k)] + i * mean[static_cast<size_t>(k)]) / (i + 1);
            // The difference counts steps, not rows: with minEpochs 10 the group qualifies at its
            // eleventh row. A negative minimum counts as 0, and even then two rows are needed,
            // since j starts one past first.
            if (j - first >= static_cast<size_t>(std::max(minEpochs, 0))) eligible = true;
            last = j;
        }
        if (eligible) groups.push_back({rows[first].time, rows[last].time});
        // The row that broke the group opens the next one. As last is never before first, the loop
        // moves on by at least one row.
        first = last + 1;
    }
    // Counts stops really made, so names run 1, 2, 3 without a gap even when a group yields none.
    int made = 0;
    for (const Group& g : groups)
        if (MakeStopFromGroup(*solution, std::to_string(made + 1), g.begin, g.end)) ++made;
    // The rover becomes a record set with stops once it has at least one; otherwise its type is
    // left alone.
    if (made > 0) {
        rover->RecType = 2;
        rover->Write();
    }
    transaction.Commit();
    if (made > 0)
        host_->RefreshTrees(TQVX_ProcessHost::kSourceTree | TQVX_ProcessHost::kSiteTree | TQVX_ProcessHost::kVectorTree);
}

// The caller guarantees a vector with a rover record set and an open transaction. False means that
// no stop was made and nothing was added to the lists.
bool TQVX_ProcessManager::MakeStopFromGroup(TQVX_Solution& solution, const std::string& name, gnss::models::GpsTime begin,
                                            gnss::models::GpsTime end) {
    TQVX_Vector& vector = *solution.Vector;
    TQVX_Recordset& rover = *vector.Rec2;
    // Uses the same filter as the grouping, so the averages cover the same rows. The deviations
    // are combined as a root mean square: 0.03 and 0.04 give the square root of 0.00125, about
    // 0.035.
    auto avg = project_->OpenRecordsetBound(
        "SELECT Avg (dX) AS X, Avg (dY) AS Y, Avg (dZ) AS Z, Sqr (Avg (SXX * SXX)) AS SX, Sqr (Avg (SYY * SYY)) AS SY, "
        "Sqr (Avg (SZZ * SZZ)) AS SZ FROM [RTK_Results] WHERE SolutionID = ? AND Fix = 1 AND Enabled = TRUE AND "
        "GPSTime >= ? AND GPSTime <= ?",
        {solution.ID, dao::Currency{begin}, dao::Currency{end}});
    // An aggregate query returns one row even when nothing matches, with NULL in it, so Eof alone
    // would not reveal an empty group.
    if (avg->Eof() || avg->GetValue("X").IsNull()) return false;
    TOccupationRecord occupation;
    occupation.Name = name;
    occupation.BegTime = begin;
    occupation.EndTime = end;
    occupation.Static = true;
    if (rover.Antenna) occupation.Antenna = OccupationAntennaOf(*rover.Antenna);
    std::unique_ptr<TQVX_Stop> stop = CreateStop(rover.ID, occupation, true, nullptr);
    if (!stop) return false;
    stop->GUID = TGUID{};
    stop->VertexID = 0;

    auto sng = std::make_unique<TQVX_SNG_Solution>(project_);
    sng->VectorID = vector.ID;
    sng->ParentSolutionID = solution.ID;
    sng->ParentSolution = &solution;
    sng->Vector = &vector;
    const TQVX_Site* base = BaseSite(*this, vector);
    sng->SiteID = base ? base->ID : 0;
    Vec3 xyz{avg->GetDouble("X"), avg->GetDouble("Y"), avg->GetDouble("Z")};
    // Adds the base antenna's offsets and takes away the stop's, each turned at its own end. With
    // 1.5 up at the base and 2.0 at the stop, a short vector loses about 0.5 upwards. If the site
    // or either antenna is missing, the plain average is used.
    if (base && vector.Rec1 && vector.Rec1->Antenna && stop->Antenna) {
        const AntennaOffsets b = vector.Rec1->Antenna->GetOffsets(), s = stop->Antenna->GetOffsets();
        xyz = Sub(Add(xyz, NEUToXYZ({b.North, b.East, b.Up}, PositionOf(*base))),
                  NEUToXYZ({s.North, s.East, s.Up}, {stop->X, stop->Y, stop->Z}));
    }
    sng->dX = xyz[0];
    sng->dY = xyz[1];
    sng->dZ = xyz[2];
    sng->SX = avg->GetDouble("SX");
    sng->SY = avg->GetDouble("SY");
    sng->SZ = avg->GetDouble("SZ");
    // Stop and solution refer to each other by ID. The solution is written first so that the stop
    // can store its number as SnapID, and written again below once StopID is set.
    sng->Write();
    stop->StopRMS = std::sqrt(sng->SX + sng->SY + sng->SZ);
    stop->SnapType = 2;
    stop->SnapID = sng->ID;
    // The plain pointer stays good after the solution is moved into the list: the ownership passes
    // on, the object stays where it is.
    stop->Solution = sng.get();
    stop->Write();
    sng->StopID = stop->ID;
    sng->Write();
    SngSolutions().AddFeature(std::move(sng));
    Stops().AddFeature(std::move(stop));
    return true;
}

void TQVX_ProcessManager::SplitRecordsetAt(TQVX_Recordset* recordset, gnss::models::GpsTime time) {
    if (!recordset) return;
    // The given time becomes the first epoch of the second part, so it must lie after the
    // beginning but may equal the end. With 0 to 100 at an interval of 10, a split at 50 leaves 0
    // to 40 and 50 to 100.
    if (time <= recordset->GPSTimeBeg || time > recordset->GPSTimeEnd)
        throw ExceptionQVX::CreateFmt("The time is outside the recordset %s", recordset->Name);
    {
        Transaction transaction(*project_);
        // The solutions were computed over the undivided span and fit neither half. The loop runs
        // over a copy of the list, which stays the same whatever the deletion does to the
        // original.
        for (TQVX_Vector* v : std::vector<TQVX_Vector*>(recordset->Vectors)) DeleteVectorSolutions(v);
        RQVX_Recordset description;
        description.FileID = recordset->FileID;
        description.Name = recordset->Name;
        description.GPSTimeBeg = time;
        description.GPSTimeEnd = recordset->GPSTimeEnd;
        description.TimeInterval = recordset->TimeInterval;
        description.RecType = recordset->RecType;
        std::unique_ptr<TQVX_Recordset> second = CreateRecordset(description, false);
        // The reload must come before the new end is set, as it would overwrite that with the
        // stored value.
        recordset->LoadByID(recordset->ID);
        recordset->GPSTimeEnd = time - recordset->TimeInterval;
        recordset->ComputeMeanPosition();
        recordset->Write();
        AssignSites(recordset->FileID, nullptr, 3 * properties_->MaxSiteRMS);
        transaction.Commit();
        // Handed to the list after the commit, so a failure before that leaves no second half in
        // memory.
        Recordsets().AddFeature(std::move(second));
    }
    pending_.clear();
    ImportFileList(true);
    LoadSites();
    LoadTriangles();
    host_->RefreshTrees(TQVX_ProcessHost::kSourceTree | TQVX_ProcessHost::kSiteTree | TQVX_ProcessHost::kVectorTree);
    InvalidateLayers(kMaskNetworkNoStops, true);
}

// ---- Reference points of sites ----

bool TQVX_ProcessManager::CheckReferencePointSnaps() {
    // Lets go of sites whose reference point is gone or has moved beyond the tolerance. The tie is
    // cleared before UpdatePosition, so that the site is placed as a free one. The result tells
    // the caller whether anything changed.
    bool changed = false;
    for (int i = 0; i < Sites().Count(); ++i) {
        auto* site = static_cast<TQVX_Site*>(Sites().Items(i));
        if (site->SnapType != 1) continue;
        const auto* point = static_cast<const TQVX_Fiducial*>(ReferencePoints().FindByID(site->SnapID));
        if (point && DistanceXYZ(PositionOf(*site), {point->X, point->Y, point->Z}) <= kSnapTolerance) continue;
        site->SetSnapped(0);
        site->SnapID = 0;
        site->UpdatePosition();
        site->Write();
        changed = true;
    }
    return changed;
}

bool TQVX_ProcessManager::MakeReferencePointFromSite(TQVX_Site* site) {
    if (!site || site->SnapType == 1 || site->SnapType == 6 || site->SnapType == 7) return false;
    for (int i = 0; i < ReferencePoints().Count(); ++i) {
        const auto* point = static_cast<const TQVX_Fiducial*>(ReferencePoints().Items(i));
        // The first point close enough is used: the site is tied to it and no second point is made
        // at the same spot.
        if (DistanceXYZ(PositionOf(*site), {point->X, point->Y, point->Z}) > kSnapTolerance) continue;
        SnapSiteToPoint(*site, *point);
        site->Write();
        return true;
    }
    TXNV_Database& db = *project_;
    Transaction transaction(db);
    auto point = std::make_unique<TQVX_Fiducial>(project_);
    point->X = site->X;
    point->Y = site->Y;
    point->Z = site->Z;
    point->GUID = NewTGUID();
    point->SX = site->Node.SX;
    point->SY = site->Node.SY;
    point->SZ = site->Node.SZ;
    point->Name = site->SiteName;
    // the group named like the project file
    if (properties_)
        point->GroupName = properties_->ProjectFile.empty() ? properties_->ProjectName
                                                            : std::filesystem::path(properties_->ProjectFile).stem().string();
    point->GroupID = TQVX_Fiducial::GetGroupID(&db, point->GroupName);
    // Multiplying by both deviations turns a correlation into a covariance: 0.5 with 0.02 and 0.01
    // gives 0.0001. SX, SY and SZ must be set before this.
    point->SXY = site->Node.CXY * point->SX * point->SY;
    point->SXZ = site->Node.CXZ * point->SX * point->SZ;
    point->SYZ = site->Node.CYZ * point->SY * point->SZ;
    point->SetCoordSysText(wgs84::GeographicDefinition());
    point->Write();
    SnapSiteToPoint(*site, *point);
    site->Write();
    transaction.Commit();
    ReferencePoints().AddFeature(std::move(point));
    return true;
}

// Takes over the point and returns a plain pointer to it, which the list of reference points owns
// from then on. The point must not be null.
TQVX_Fiducial* TQVX_ProcessManager::HoldSiteAt(TQVX_Site& site, std::unique_ptr<TQVX_Fiducial> point) {
    TXNV_Database& db = *project_;
    Transaction transaction(db);
    if (point->GroupName.empty() && point->GroupID > 0) {
        dao::Variant name;
        db.QueryValueBound("SELECT GroupName FROM [ReferenceGroup] WHERE GroupID = ?", {point->GroupID}, 0, name);
        if (!name.IsNull()) point->GroupName = name.AsString();
    }
    // the point of that name in that group is the one given now
    TQVX_Fiducial* kept = nullptr;
    // Both the group and the trimmed name must agree. There is no early exit, so with several
    // matches the last one is replaced.
    for (int i = 0; i < ReferencePoints().Count(); ++i) {
        auto* p = static_cast<TQVX_Fiducial*>(ReferencePoints().Items(i));
        if (p->GroupID == point->GroupID && text::Trim(p->Name) == text::Trim(point->Name)) kept = p;
    }
    // ID -1 makes Write insert a row
    point->ID = kept ? kept->ID : -1;
    // An identifier that came with the point wins, then that of the point it replaces; a new one
    // is made when there is neither.
    if (point->GUID == TGUID{}) point->GUID = kept ? kept->GUID : NewTGUID();
    point->Write();
    SnapSiteToPoint(site, *point);
    site.Write();
    transaction.Commit();
    // Taken before the move below, which leaves the smart pointer empty.
    TQVX_Fiducial* stored = point.get();
    // The old object goes after the commit, so an error before it leaves the list intact. The new
    // one is in the list before the other sites are brought up to date.
    if (kept) ReferencePoints().DeleteFeature(kept);
    ReferencePoints().AddFeature(std::move(point));
    // other sites on that point take its new values
    UpdateReferencePointUsers(stored);
    return stored;
}

// Returns -1 for no match, the ID that makes Write insert a row. Points without a group are not
// found, because the condition on GroupName rejects the NULL of the outer join.
int32_t TQVX_ProcessManager::FindReferencePointId(TXNV_Database& database, const TQVX_Fiducial& point) {
    auto rs = database.OpenRecordsetBound(
        "SELECT RP.*, RG.GroupName, TRUE AS Present FROM [ReferencePoint] RP LEFT JOIN [ReferenceGroup] RG "
        "ON RP.GroupID = RG.GroupID WHERE RP.Name = ? AND RG.GroupName = ?",
        {point.Name, point.GroupName});
    return rs->Eof() ? -1 : rs->GetInteger("PointID");
}

// Each axis is compared by itself, and the lowest number wins among several matches. With
// moveFound the row found takes the exact values given; otherwise it keeps its own.
int32_t TQVX_ProcessManager::FindOrAddBaseCoord(TXNV_Database& database, double x, double y, double z, bool moveFound) {
    dao::Variant found;
    database.QueryValueBound(
        "SELECT BCoordID FROM AldoraBaseCoord WHERE Abs(X - ?) < 0.000000009 AND Abs(Y - ?) < 0.000000009 "
        "AND Abs(Z - ?) < 0.000000009 ORDER BY BCoordID",
        {x, y, z}, 0, found);
    if (!found.IsNull()) {
        const int32_t id = found.AsInt32();
        if (moveFound) database.ExecuteBound("UPDATE AldoraBaseCoord SET X = ?, Y = ?, Z = ? WHERE BCoordID = ?", {x, y, z, id});
        return id;
    }
    // The condition is there to open the table without loading its rows, since the record set is
    // used just for adding.
    auto rs = database.OpenRecordset("SELECT * FROM AldoraBaseCoord WHERE BCoordID = 0");
    rs->AddNew();
    rs->SetValue("X", x);
    rs->SetValue("Y", y);
    rs->SetValue("Z", z);
    // Read between AddNew and Update: DAO has assigned the automatic number by then in a Jet
    // table, while after Update the new row is not the current one.
    const int32_t id = rs->GetInteger("BCoordID");
    rs->Update();
    return id;
}

// A negative group searches all groups; 0 is looked up like any other number. No match gives 0
// here, not -1 as in FindReferencePointId, so the two results need different tests.
int32_t TQVX_ProcessManager::FindReferencePointXYZ(TXNV_Database& database, int32_t groupID, double x, double y, double z) {
    dao::Variant found;
    if (groupID < 0)
        database.QueryValueBound(
            "SELECT PointID FROM ReferencePoint WHERE Abs(X - ?) < 0.00009 AND Abs(Y - ?) < 0.00009 AND "
            "Abs(Z - ?) < 0.00009 ORDER BY PointID",
            {x, y, z}, 0, found);
    else
        database.QueryValueBound(
            "SELECT PointID FROM ReferencePoint WHERE GroupID = ? AND Abs(X - ?) < 0.00009 AND "
            "Abs(Y - ?) < 0.00009 AND Abs(Z - ?) < 0.00009 ORDER BY PointID",
            {groupID, x, y, z}, 0, found);
    return found.IsNull() ? 0 : found.AsInt32();
}

}  // namespace qvx
