/*
 * Fills the lists of project objects from the database, joins the objects to one another by
 * pointer, and drives the progress window, the log window and the map redraw. The lists are owned
 * here and lent to the project objects through the shared project context, which the constructor
 * fills and the destructor empties. Loads look up each other's objects by ID, so order counts:
 * record sets, then vectors, solutions, single solutions, and after them sites and stops. Sites
 * that depend on other sites get their coordinates in a second pass once all are read. Long work
 * reports through the progress methods, which also carry the user's Cancel back.
 */
#include "processing/ProcessManager.h"

#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "core/ResStrings.h"
#include "processing/ProcessObjects.h"
#include "project/CameraEvents.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Stop.h"
#include "project/Vector.h"

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <set>

namespace qvx {

namespace {

// Not owned: SetCurrent only stores the pointer, and the destructor clears it if it still names
// the manager going away.
TQVX_ProcessManager* currentManager = nullptr;

// Takes a snapshot of the list's pointers without owning them. The cast is unchecked, so T must be
// the class that the list holds, and the result is stale as soon as the list is cleared.
template <class T>
std::vector<T*> Objects(const TQVX_ObjectList& list) {
    std::vector<T*> out;
    out.reserve(static_cast<size_t>(list.Count()));
    for (int i = 0; i < list.Count(); ++i) out.push_back(static_cast<T*>(list.Items(i)));
    return out;
}

// Begins with a comma and ends with a blank because it is spliced between "S.*" and "FROM". The
// aliases keep the node's coordinates apart from the X, Y and Z of the site or stop itself.
constexpr const char* kNodeColumns =
    ", N.NodeID, N.SubNetID, N.X AS NodeX, N.Y AS NodeY, N.Z AS NodeZ, N.SX, N.SY, N.SZ, N.CXY, N.CXZ, N.CYZ ";

// Widens an extent by another, longitudes taken across 180 degrees.
void WidenExtent(TBounds& extent, const TBounds& other) {
    // An extent that is not valid may hold any numbers, so it must neither widen the other nor
    // mark it valid.
    if (!other.Valid) return;
    extent.Valid = true;
    extent.MinLon = std::min(extent.MinLon, other.MinLon);
    extent.MaxLon = std::max(extent.MaxLon, other.MaxLon);
    extent.MinLat = std::min(extent.MinLat, other.MinLat);
    extent.MaxLat = std::max(extent.MaxLat, other.MaxLat);
    if (std::fabs(extent.MinLon - extent.MaxLon) > 180) {
        if (extent.MinLon > extent.MaxLon)
            extent.MinLon -= 360;
        else
            extent.MaxLon -= 360;
    }
}

}  // namespace

TQVX_ProcessManager* TQVX_ProcessManager::Current() { return currentManager; }
void TQVX_ProcessManager::SetCurrent(TQVX_ProcessManager* manager) { currentManager = manager; }

TQVX_ProcessManager::TQVX_ProcessManager(TXNV_Database* project, TXNV_Database* param, TQVX_ProjectProperties* properties,
                                         TQVX_ProcessHost* host)
    : project_(project), param_(param), properties_(properties), host_(host) {
    // A manager made without a host gets a plain one of its own, so the rest of the code calls
    // host_ without testing it.
    if (!host_) {
        ownHost_ = std::make_unique<TQVX_ProcessHost>();
        host_ = ownHost_.get();
    }
    for (int i = 0; i < kListCount; ++i) {
        lists_[static_cast<size_t>(i)] = TQVX_ObjectList::CreateForKind(i, param_);
        // The index is the object kind. The same number picks the layer in the project context and
        // the bit in the mask of InvalidateLayers.
        lists_[static_cast<size_t>(i)]->ObjectsDatabase = project_;
    }
    // This list stands outside lists_, so it is no layer in the context, and SetProject has to
    // hand it the new database separately.
    fieldObjectList_ = TQVX_ObjectList::CreateForExchange(param_);
    fieldObjectList_->ObjectsDatabase = project_;
    // The project objects find the lists, the properties and the parameter
    // database through the project context.
    TQVX_ProjectContext& c = ProjectContext();
    for (int i = 0; i < kListCount; ++i) c.Layers[static_cast<size_t>(i)] = lists_[static_cast<size_t>(i)].get();
    c.Properties = properties_;
    c.ParamDatabase = param_;
    c.ProjectOpen = project_ != nullptr;
}

TQVX_ProcessManager::~TQVX_ProcessManager() {
    if (currentManager == this) currentManager = nullptr;
    // The favourites are the user's settings: a failure to store them must
    // not end the program on its way out.
    try {
        SaveFavoriteCoordSystems();
    } catch (const std::exception&) {
    }
    ClearLayerProps();
    TQVX_ProjectContext& c = ProjectContext();
    // A manager made later may have put its own lists into the context; only entries that still
    // point to this one's lists are emptied.
    for (int i = 0; i < kListCount; ++i)
        if (c.Layers[static_cast<size_t>(i)] == lists_[static_cast<size_t>(i)].get()) c.Layers[static_cast<size_t>(i)] = nullptr;
    // Vectors and solutions point into the record set list: they go first.
    for (int i : {okSolution, okSngSolution, okVector, okTriangle, okLoop, okEdge, okStop, okSite, okRecordset})
        lists_[static_cast<size_t>(i)]->Clear();
}

// Moves the manager to another project, or to none when project is null. The parameter database
// stays the same.
void TQVX_ProcessManager::SetProject(TXNV_Database* project, TQVX_ProjectProperties* properties) {
    // Objects that point to others go before those they point to, with record sets last, as in the
    // destructor. The loop below then empties the remaining lists.
    for (int i : {okSolution, okSngSolution, okVector, okTriangle, okLoop, okEdge, okStop, okSite, okRecordset}) List(i).Clear();
    project_ = project;
    properties_ = properties;
    for (auto& l : lists_) {
        l->Clear();
        l->ObjectsDatabase = project_;
    }
    fieldObjectList_->ObjectsDatabase = project_;
    ProjectContext().Properties = properties_;
    ProjectContext().ProjectOpen = project_ != nullptr;
}

// ---- loads ---------------------------------------------------------------------

void TQVX_ProcessManager::LoadSites() {
    Sites().Clear();
    const std::vector<TQVX_Recordset*> recordsets = Objects<TQVX_Recordset>(Recordsets());
    // The IsStop test sits inside the subquery so that a site without a node still comes through
    // the LEFT JOIN. Without the test, a stop's node with the same number could be taken for the
    // site's.
    auto rs = project_->OpenRecordset(std::string("SELECT S.*") + kNodeColumns +
                                      "FROM [Site] S LEFT JOIN (SELECT * FROM [Node] WHERE IsStop = FALSE) N ON "
                                      "S.SiteID = N.NodeID ORDER BY S.SiteID");
    while (!rs->Eof()) {
        auto site = std::make_unique<TQVX_Site>(project_);
        // The loop has no MoveNext of its own: the object's load must move the record set on, or
        // the loop would not end. Several loads below work this way, while LoadSolutions moves on
        // itself.
        site->LoadFromRecordset(*rs, &recordsets);
        Sites().AddFeature(std::move(site));
    }
    // Needs the solutions to be loaded already. A site of snap type 2 whose solution is not in the
    // list loses its snap, and that is written.
    ResolveSitePositions();
    Sites().SortByID();
}

void TQVX_ProcessManager::LoadStops() {
    Stops().Clear();
    auto rs = project_->OpenRecordset(std::string("SELECT S.*") + kNodeColumns +
                                      "FROM [Stops] S LEFT JOIN (SELECT * FROM [Node] WHERE IsStop = TRUE) N ON "
                                      "S.StopID = N.NodeID");
    while (!rs->Eof()) {
        auto stop = std::make_unique<TQVX_Stop>(project_, param_);
        stop->LoadFields(*rs);
        // Such a stop hangs on a single solution, so LoadSngSolutions must have run. If the ID is
        // below 1 or finds nothing, the stop is kept but no longer snapped.
        if (stop->SnapType == 2) {
            auto* sng = stop->SnapID >= 1 ? static_cast<TQVX_SNG_Solution*>(SngSolutions().FindByID(stop->SnapID)) : nullptr;
            if (sng) {
                stop->Solution = sng;
            } else {
                stop->SetSnapped(0);
                stop->SnapID = 0;
            }
        }
        Stops().AddFeature(std::move(stop));
    }
}

void TQVX_ProcessManager::LoadEdges() {
    Edges().Clear();
    // The tests on IsStop also drop an edge that lacks a node at either end, because a missing
    // value does not equal False. Edges with a negative SubNetID stay out too.
    auto rs = project_->OpenRecordset(
        "SELECT E.*, N1.NodeID AS BegNodeID, N1.X AS BegNodeX, N1.Y AS BegNodeY, N1.Z AS BegNodeZ, N2.NodeID AS "
        "EndNodeID, N2.X AS EndNodeX, N2.Y AS EndNodeY, N2.Z AS EndNodeZ FROM ([Net] E LEFT JOIN [Node] N1 ON "
        "E.BegSiteID = N1.NodeID) LEFT JOIN [Node] N2 ON E.EndSiteID = N2.NodeID WHERE (N1.IsStop=False) AND "
        "(N2.IsStop=False) AND E.SubNetID >= 0");
    while (!rs->Eof()) {
        auto edge = std::make_unique<TQVX_Edge>(project_);
        edge->LoadFields(*rs);
        Edges().AddFeature(std::move(edge));
    }
}

void TQVX_ProcessManager::LoadLoops() {
    Loops().Clear();
    // A loop's edges are solutions; the adjusted network's edge of each
    // where there is one (a loop test alone clears the network and leaves
    // its loops without), its sites and vector from the solution.
    auto rs = project_->OpenRecordset(
        "SELECT L.*, LE.EdgeID AS SolutionID, LE.Sign, E.EdgeID, S.BegSiteID, S.EndSiteID, S.dX AS SolDX, S.dY AS "
        "SolDY, S.dZ AS SolDZ FROM (([Loop] L INNER JOIN [LoopEdges] LE ON L.LoopID = LE.LoopID) LEFT JOIN [Net] E ON "
        "LE.EdgeID = E.SolutionID) LEFT JOIN [Solution] S ON LE.EdgeID = S.SolutionID WHERE E.EdgeID IS NULL OR "
        "E.SubNetID >= 0 ORDER BY LE.ID");
    while (!rs->Eof()) {
        auto loop = std::make_unique<TQVX_Loop>(project_);
        loop->LoadFields(*rs);
        // The query gives one row per edge, and the load gathers the rows of a loop. A loop of
        // three with one edge in a negative subnet arrives with two and is left out.
        if (loop->Edges.size() >= 3) Loops().AddFeature(std::move(loop));
    }
}

void TQVX_ProcessManager::LoadSolutions() {
    // Clearing the list destroys the solution on display in the height profile, so its ID is noted
    // first and the new object is looked up at the end.
    const int32_t shown = host_->HeightProfileMode() == 1 ? host_->HeightProfileObjectID() : 0;
    Solutions().Clear();
    // The vectors hold bare pointers to the solutions just destroyed, so these must go before
    // anything reads them.
    for (TQVX_Vector* v : Objects<TQVX_Vector>(Vectors())) v->Solutions.clear();
    auto rs = project_->OpenRecordset("SELECT * FROM [Solution] ORDER BY VectorID");
    TQVX_Vector* vector = nullptr;
    int32_t vectorId = -1;
    while (!rs->Eof()) {
        const int32_t id = rs->GetInteger("VectorID");
        // Rows come ordered by VectorID, so the vector is looked up once for each run of rows.
        // Solutions whose vector is not loaded are skipped below.
        if (id != vectorId) {
            vectorId = id;
            vector = static_cast<TQVX_Vector*>(Vectors().FindByID(id));
        }
        if (!vector) {
            rs->MoveNext();
            continue;
        }
        try {
            auto solution = std::make_unique<TQVX_Solution>(project_, vector);
            solution->LoadFields(*rs);
            vector->Solutions.push_back(solution.get());
            Solutions().AddFeature(std::move(solution));
        } catch (const std::exception&) {
            // A row that fails is passed over. Resetting the remembered ID makes the next row look
            // its vector up afresh, so later solutions of the same vector still load.
            vector = nullptr;
            vectorId = -1;
        }
        rs->MoveNext();
    }
    Solutions().SortByID();
    if (shown > 0) {
        if (TQVX_Feature* s = Solutions().FindByID(shown))
            host_->ShowInHeightProfile(s);
        else
            host_->CloseHeightProfile();
    }
}

void TQVX_ProcessManager::LoadSngSolutions() {
    SngSolutions().Clear();
    auto rs = project_->OpenRecordset("SELECT * FROM [SNG_Solution]");
    while (!rs->Eof()) {
        auto s = std::make_unique<TQVX_SNG_Solution>(project_);
        s->LoadFields(*rs);
        // Both pointers are found by ID, so vectors and solutions must be loaded first.
        // LoadSolutions replaces its objects, after which the parent pointers taken here are out
        // of date.
        s->Vector = static_cast<TQVX_Vector*>(Vectors().FindByID(s->VectorID));
        s->ParentSolution = static_cast<TQVX_Solution*>(Solutions().FindByID(s->ParentSolutionID));
        SngSolutions().AddFeature(std::move(s));
    }
}

void TQVX_ProcessManager::LoadTriangles() {
    Triangles().Clear();
    for (TQVX_Recordset* r : Objects<TQVX_Recordset>(Recordsets())) {
        if (r->RecType == 0) continue;
        // Collects the distinct first record sets of vectors that end in this one, counting only
        // those with RTK results and a site.
        auto rs = project_->OpenRecordsetFmt(
            "SELECT DISTINCT V.RecID1 FROM ((([Solution] SO INNER JOIN [Vector] V  ON SO.VectorID = V.VectorID) INNER "
            "JOIN [RTK_Results] AS RR ON SO.SolutionID = RR.SolutionID) INNER JOIN [Recordset] R ON V.RecID1 = R.RecID) "
            "INNER JOIN [Site] S ON S.SiteID = R.SiteID WHERE V.RecID2 = %d",
            r->ID);
        std::vector<std::string> bases;
        for (; !rs->Eof(); rs->MoveNext()) bases.push_back(std::to_string(rs->GetInteger("RecID1")));
        // A triangle needs at least two bases; a record set tied to a single one gives none.
        if (bases.size() <= 1) continue;
        auto t = std::make_unique<TQVX_Triangle>(project_, r->ID, std::move(bases));
        // A triangle not stored yet is inserted here, so this load can also write to the project.
        if (!t->FindStored()) t->InsertNew();
        Triangles().AddFeature(std::move(t));
    }
}

void TQVX_ProcessManager::LoadEvents() {
    EventHeaders().Clear();
    // An event with a processed row takes its time from that row, counted from GPSTimeBeg; the
    // others keep their own GPSTime. The test on SolutionID sits in the subquery so that events
    // without such a row are not lost.
    auto rs = project_->OpenRecordset(
        "SELECT EH.*, E.EventID, E.EventTime, IIf (IsNull (PE.EventID), E.GPSTime, [GPSTimeBeg] + [PE].[EventTime]) AS "
        "GPSTime, E.EventName, E.Drift, E.Pitch, E.Roll, PE.X, PE.Y, PE.Z FROM ([EventsHeader] EH INNER JOIN [Events] E "
        "ON EH.FileID = E.FileID) LEFT JOIN (SELECT * FROM [ProcessedEvents] WHERE SolutionID = -1) PE ON E.EventID = "
        "PE.EventID ORDER BY EH.FileID");
    while (!rs->Eof()) {
        auto h = std::make_unique<TQVX_EventsHeader>(project_, param_);
        h->LoadFromRecordset(*rs, true);
        EventHeaders().AddFeature(std::move(h));
    }
}

void TQVX_ProcessManager::FetchPositions() {
    Positions().Clear();
    // The LEFT JOIN keeps positions whose receiver is unknown.
    auto rs = project_->OpenRecordset(
        "SELECT P.*, R.ReceiverNumber, R.SerialNumber, R.Board, R.ReceiverType, R.ReceiverFirmwareVersion, R.IsRover "
        "FROM [Position] P LEFT JOIN [Receiver] R ON P.ReceiverID = R.ReceiverID ORDER BY P.ReceiverID, P.GPSTimeBeg");
    while (!rs->Eof()) {
        auto p = std::make_unique<TQVX_Position>(project_);
        p->LoadFields(*rs);
        Positions().AddFeature(std::move(p));
    }
}

// Reads points from the project or from the parameter database, into the given list or, with a
// null target, the manager's own. Only a load from the project rebuilds ReferenceDatums, and
// presentIds counts only for the parameter database.
void TQVX_ProcessManager::LoadReferencePoints(bool fromProject, TQVX_ObjectList* target, const std::vector<int32_t>& presentIds) {
    TQVX_ObjectList& list = target ? *target : ReferencePoints();
    list.Clear();
    if (fromProject) ReferenceDatums.clear();
    TXNV_Database* db = fromProject ? project_ : param_;
    if (!db) return;
    try {
        std::string present = " , FALSE AS Present ";
        std::vector<dao::Variant> ids;
        if (fromProject) {
            present = ", TRUE AS Present ";
        } else if (!presentIds.empty()) {
            // The ids are bound, one mark each: never spliced as text.
            present = ", IIf (RP.PointID IN (";
            // Three IDs give "?, ?, ?", and the IDs are collected in the same order for binding.
            for (size_t i = 0; i < presentIds.size(); ++i) {
                present += i ? ", ?" : "?";
                ids.emplace_back(presentIds[i]);
            }
            present += "), 1, 0) AS Present ";
        }
        auto rs = db->OpenRecordsetBound("SELECT RP.*, RG.GroupName" + present +
                                             "FROM ([ReferencePoint] RP LEFT JOIN [ReferenceGroup] RG ON RP.GroupID = "
                                             "RG.GroupID) ORDER BY RP.CoordSysID",
                                         std::span<const dao::Variant>(ids));
        // The set answers whether a datum is known already, while ReferenceDatums keeps them in
        // the order they were first met.
        std::set<int32_t> datums(ReferenceDatums.begin(), ReferenceDatums.end());
        int32_t lastCoordSys = -1, lastCoordSysDatum = 0;
        while (!rs->Eof()) {
            auto p = std::make_unique<TQVX_Fiducial>(db);
            p->LoadFromRecordset(*rs);
            if (fromProject) {
                int32_t datum = 0;
                if (p->CoordSysID > 0) {
                    // The datum is queried only when the coordinate system changes, which works
                    // because the rows are ordered by CoordSysID: points with systems 5, 5, 5 and
                    // 8 need two queries.
                    if (p->CoordSysID != lastCoordSys && param_) {
                        lastCoordSys = p->CoordSysID;
                        dao::Variant v;
                        param_->QueryValueBound("SELECT DatumID FROM [CoordSys] WHERE CoordSysID = ?", {p->CoordSysID}, 0, v);
                        lastCoordSysDatum = v.IsNull() ? 0 : v.AsInt32();
                    }
                    datum = lastCoordSysDatum;
                } else if (p->DatumID > 0) {
                    // A point without a coordinate system falls back on the datum it names itself.
                    // If that is missing too, datum stays 0 and is not listed.
                    datum = p->DatumID;
                }
                if (datum > 0 && datums.insert(datum).second) ReferenceDatums.push_back(datum);
            }
            list.AddFeature(std::move(p));
        }
    } catch (const std::exception& e) {
        host_->ShowError(e.what());
    }
}

void TQVX_ProcessManager::ImportGnssStations(const std::string& path, int kind) {
    if (!Hooks.ImportStationList) {
        host_->ShowError("GNSS station lists cannot be imported here");
        return;
    }
    RunStationList([&](const progress::Report& progress) { Hooks.ImportStationList(path, kind, progress); });
}

void TQVX_ProcessManager::LoadGnssStations(const std::string& a, const std::string& b, const std::string& c) {
    if (!Hooks.LoadStationList) {
        host_->ShowError("GNSS station lists cannot be loaded here");
        return;
    }
    RunStationList([&](const progress::Report& progress) { Hooks.LoadStationList(a, b, c, progress); });
}

// Runs a station list job with a progress window around it. A failure is shown through the host
// and does not reach the caller.
void TQVX_ProcessManager::RunStationList(const std::function<void(const progress::Report&)>& run) {
    ShowProgress("Loading GNSS stations...");
    // The flag is shared with other readers, so its old value is put back on both ways out.
    const bool captions = ShowReaderCaptions;
    ShowReaderCaptions = true;
    TQVX_BaseObject sender;
    // The window's Cancel stops the list after the station it is at.
    const progress::Report progress = [&](double fraction, const std::string& text) {
        bool cancel = false;
        ReaderProgress(sender, text, cancel, progress::Percent(fraction));
        // Returning false is how the job learns that Cancel was pressed; nothing is raised here.
        return !cancel;
    };
    try {
        run(progress);
    } catch (const std::exception& e) {
        ShowReaderCaptions = captions;
        HideProgress();
        host_->ShowError(e.what());
        return;
    }
    ShowReaderCaptions = captions;
    HideProgress();
}

// ---- finders -------------------------------------------------------------------

TQVX_Recordset* TQVX_ProcessManager::RecordsetByID(int32_t id) const {
    return static_cast<TQVX_Recordset*>(Recordsets().FindByID(id));
}

TQVX_Recordset* TQVX_ProcessManager::RecordsetByName(const std::string& name) const {
    for (TQVX_Recordset* r : Objects<TQVX_Recordset>(Recordsets()))
        if (r->Name == name) return r;
    return nullptr;
}

TQVX_Site* TQVX_ProcessManager::SiteByID(int32_t id) const { return static_cast<TQVX_Site*>(Sites().FindByID(id)); }

TQVX_Layer* TQVX_ProcessManager::LayerByName(const std::string& name) const {
    for (const auto& l : lists_)
        if (l->Style && l->Style->LayerName == name) return l.get();
    return nullptr;
}

// Sets solution and fileId only when it returns true. A vector without a first record set gives
// file number 0.
bool TQVX_ProcessManager::SolutionByLayerName(const std::string& name, TQVX_Solution*& solution, int32_t& fileId) const {
    for (TQVX_Vector* v : Objects<TQVX_Vector>(Vectors()))
        for (TQVX_Solution* s : v->Solutions)
            if (s->OwnStyle && s->OwnStyle->LayerName == name) {
                solution = s;
                fileId = v->Rec1 ? v->Rec1->FileID : 0;
                return true;
            }
    return false;
}

bool TQVX_ProcessManager::HasSolutionLayer(const std::string& name) const {
    TQVX_Solution* s = nullptr;
    int32_t f = 0;
    return SolutionByLayerName(name, s, f);
}

bool TQVX_ProcessManager::EventHeaderByLayerName(const std::string& name, int32_t& id, bool& isFirst) const {
    // A header's two layers (navigation and averaged positions of its events)
    // are named after its file without folder and extension.
    for (int i = 0; i < EventHeaders().Count(); ++i) {
        const auto* h = static_cast<const TQVX_EventsHeader*>(EventHeaders().Items(i));
        // For "data/flight.obs" the names are "flight Navigation" and "flight Average". If two
        // files share a stem, the first header in the list answers.
        const std::string stem = std::filesystem::path(h->FileName).stem().string();
        const std::string first = stem + " Navigation";
        if (name == first || name == stem + " Average") {
            id = h->FileID;
            isFirst = name == first;
            return true;
        }
    }
    return false;
}

bool TQVX_ProcessManager::HasEventLayer(const std::string& name) const {
    int32_t id = 0;
    bool first = false;
    return EventHeaderByLayerName(name, id, first);
}

// Follows a site back through the solutions it is snapped to: if A hangs on B and B on C, which is
// not of snap type 2, the answer is C. Where a link is missing, the last site reached is returned,
// and a null site gives null.
TQVX_Site* TQVX_ProcessManager::RootSiteOfSolutionChain(TQVX_Site* site) const {
    std::set<const TQVX_Site*> seen;
    // The set of visited sites ends the walk when sites are snapped in a circle.
    while (site && site->SnapType == 2 && seen.insert(site).second) {
        auto* s = static_cast<TQVX_Solution*>(Solutions().FindByID(site->SnapID));
        if (!s || !s->Vector || !s->Vector->Rec1) return site;
        TQVX_Site* base = SiteByID(s->Vector->Rec1->SiteID);
        if (!base) return site;
        site = base;
    }
    return site;
}

// ---- progress and log ------------------------------------------------------------

void TQVX_ProcessManager::ShowProgress(const std::string& caption) {
    // An open window is reused and only gets the new caption, so nested steps of one job share it.
    if (!progress_) {
        progress_ = host_->CreateProgressWindow();
        if (progress_) progress_->Show();
    }
    if (progress_) progress_->SetCaption(caption);
    // This can raise at once if Cancel was already pressed in a window that is being reused.
    StepProgress(0);
}

void TQVX_ProcessManager::ShowLogWindow(const std::string& caption) {
    bool created = false;
    if (!log_) {
        log_ = host_->CreateLogWindow();
        created = log_ != nullptr;
    }
    if (log_) {
        log_->SetCaption(caption);
        log_->SetGauge(0);
        log_->ForwardProgress();
        log_->SetButtonCaption(GetStr(116));
        // A new window is shown only after its caption, gauge and button are set; one already open
        // is left as it stands.
        if (created) log_->Show();
    }
    host_->ProcessMessages();
}

void TQVX_ProcessManager::StepProgress(double fraction) {
    if (!progress_) return;
    // Cancel leaves by an exception, so code that calls this in a loop must be able to stop at
    // that point. Without a window the method does nothing.
    if (progress_->CancelPressed()) throw ExcCancelledByUser();
    // The fraction runs from 0 to 1 and the gauge in whole percent: 0.256 becomes 26.
    progress_->SetGauge(static_cast<int>(std::lround(fraction * 100)));
    progress_->ForwardProgress();
    host_->ProcessMessages();
}

void TQVX_ProcessManager::ShowProgressItems(const std::string& text) {
    if (!progress_) return;
    // The word "Hide" is a command here and not a text to show; the centered version below follows
    // the same rule.
    if (text == "Hide")
        progress_->HideItems();
    else
        progress_->ShowItems(text, false);
}

void TQVX_ProcessManager::ShowProgressItemsCentered(const std::string& text) {
    if (!progress_) return;
    if (text == "Hide")
        progress_->HideItems();
    else
        progress_->ShowItems(text, true);
}

void TQVX_ProcessManager::ResizeProgressWindow(bool larger) {
    if (progress_) progress_->Resize(larger);
}

void TQVX_ProcessManager::HideProgress() {
    progress_.reset();
    host_->ProcessMessages();
}

void TQVX_ProcessManager::HideLogWindow() {
    log_.reset();
    host_->ProcessMessages();
}

// Callback for readers. Unlike StepProgress it takes a percentage and hands Cancel back through
// the flag, without raising. The caption changes only while ShowReaderCaptions is set.
void TQVX_ProcessManager::ReaderProgress(TQVX_BaseObject&, const std::string& text, bool& cancel, int percent) {
    cancel = false;
    if (progress_) {
        progress_->SetGauge(percent);
        progress_->ForwardProgress();
        if (ShowReaderCaptions) progress_->SetCaption(text);
        cancel = progress_->CancelPressed();
    }
    host_->ProcessMessages();
}

void TQVX_ProcessManager::ReaderLogProgress(TQVX_BaseObject&, const std::string& text, bool& cancel, int percent) {
    cancel = false;
    if (log_) {
        log_->SetGauge(percent);
        log_->ForwardProgress();
        log_->SetCaption(text);
        cancel = log_->Cancelled();
    }
    host_->ProcessMessages();
}

// ---- site positions ------------------------------------------------------------

void TQVX_ProcessManager::ClearResolvedMarks() { resolved_.clear(); }

// The marks are pointers to sites, so those from an earlier load are dropped first. A site may be
// settled while another that depends on it is worked out; the mark keeps it from being done twice.
void TQVX_ProcessManager::ResolveSitePositions() {
    ClearResolvedMarks();
    for (TQVX_Site* s : Objects<TQVX_Site>(Sites())) {
        const int t = s->SnapType;
        if ((t == 2 || t == 3 || t == 6 || t == 7) && std::find(resolved_.begin(), resolved_.end(), s) == resolved_.end())
            ResolveSitePosition(s);
    }
}

void TQVX_ProcessManager::ResolveSitePosition(TQVX_Site* site) {
    if (!site || std::find(resolved_.begin(), resolved_.end(), site) != resolved_.end()) return;
    const int type = site->SnapType;
    if (type == 1 || type == 3 || type == 6 || type == 7) {
        // Coordinates from the node come before any other source for these snap types.
        if (site->HasNode) {
            site->X = site->Node.NodeX, site->Y = site->Node.NodeY, site->Z = site->Node.NodeZ;
        } else if (type == 3) {
            // Without a node a site of type 3 has nothing to hold on to, so it is released and
            // works out its position anew.
            site->SetSnapped(0);
            site->SnapID = 0;
            site->UpdatePosition();
        } else if ((type == 6 || type == 7) && ReferencePoints().Count() > 0) {
            // If the reference point is not in the list, the site keeps the coordinates it has.
            if (auto* p = static_cast<TQVX_Fiducial*>(ReferencePoints().FindByID(site->SnapID))) {
                site->X = p->X, site->Y = p->Y, site->Z = p->Z;
            }
        }
        site->UpdateLabel(*Sites().Style);
        site->Write();
        resolved_.push_back(site);
    } else if (type == 2) {
        auto* s = static_cast<TQVX_Solution*>(Solutions().FindByID(site->SnapID));
        // The solution is gone, so the site is released and written that way. It therefore matters
        // that solutions are loaded before this runs.
        if (!s) {
            site->SetSnapped(0);
            site->SnapID = 0;
            site->Write();
            return;
        }
        if (!s->Vector || !s->Vector->Rec1) return;
        TQVX_Site* base = SiteByID(s->Vector->Rec1->SiteID);
        if (!base) return;
        // Marked before the base is visited, so a circle of sites ends: if A hangs on B and B on
        // A, B finds A marked and uses the coordinates A has at that moment.
        resolved_.push_back(site);
        // The base must have its final position before the vector is added to it. With the base at
        // X 100 and dX 25, the site ends at 125.
        if (base->SnapType == 2 || base->SnapType == 3) ResolveSitePosition(base);
        site->X = base->X + s->dX;
        site->Y = base->Y + s->dY;
        site->Z = base->Z + s->dZ;
        site->UpdateLabel(*Sites().Style);
        site->Write();
    }
}

// ---- map -----------------------------------------------------------------------

void TQVX_ProcessManager::InvalidateLayers(uint16_t mask, bool redraw) {
    // Bit i stands for the list of kind i, so mask 5 marks lists 0 and 2. The lists are marked
    // first and the map is repainted once at the end.
    for (int i = 0; i < kListCount; ++i)
        if (mask & (1u << i)) List(i).RedrawAll(false);
    if (redraw) host_->RepaintMap();
}

void TQVX_ProcessManager::GetProjectExtent(TBounds& extent) {
    extent.Valid = false;
    // Starting from the far ends lets the first valid bounds replace both limits.
    extent.MinLon = extent.MinLat = 1.7e308;
    extent.MaxLon = extent.MaxLat = -1.7e308;
    for (const auto& l : lists_) {
        // Empty or hidden layers, and those without a style, do not count towards the extent.
        if (l->Count() == 0 || !l->Style || !l->Style->Visible) continue;
        TBounds b = l->GetBounds();
        // When the record sets give no bounds of their own, the position of the first one stands
        // in as a single point. An X of 0 means that it has no position.
        if (!b.Valid && l->Kind == okRecordset) {
            const auto* r = static_cast<const TQVX_Recordset*>(l->Items(0));
            if (r->X != 0) {
                double lat = 0, lon = 0, h = 0;
                XYZToBLH(r->X, r->Y, r->Z, nullptr, lat, lon, h);
                b.Valid = true;
                b.MinLon = b.MaxLon = lon;
                b.MinLat = b.MaxLat = lat;
            }
        }
        WidenExtent(extent, b);
    }
    for (const TBounds& b : host_->MapLayerBounds()) WidenExtent(extent, b);
    if (!extent.Valid) return;
    // A single longitude would give an extent without width, so half a degree is added on every
    // side: 10 becomes 9.5 to 10.5.
    if (extent.MinLon == extent.MaxLon) {
        extent.MinLon -= 0.5, extent.MaxLon += 0.5;
        extent.MinLat -= 0.5, extent.MaxLat += 0.5;
    }
    // An extent centred exactly on the zero meridian or the equator is shifted a little: -10 to 10
    // becomes -10 to 10.5. Both directions grow, even if only one was centred on zero.
    if (extent.MinLon + extent.MaxLon == 0 || extent.MinLat + extent.MaxLat == 0) {
        extent.MaxLon += 0.5;
        extent.MaxLat += 0.5;
    }
}

// ---- other operations -------------------------------------------------------------

namespace {
// The writer is created on first use, so SetVectorFileWriter may be called during program start
// without depending on the order in which globals are set up.
VectorFileWriter& InstalledVectorFileWriter() {
    static VectorFileWriter writer;
    return writer;
}
}  // namespace

void SetVectorFileWriter(VectorFileWriter writer) { InstalledVectorFileWriter() = std::move(writer); }

void TQVX_ProcessManager::ExportVectorFile(const std::string& folder) {
    // An empty writer would raise a bare library error when called; this gives the user a readable
    // text instead.
    if (!InstalledVectorFileWriter())
        throw ExceptionQVX("Vector files cannot be written here: the vector file writer is not part of this program");
    InstalledVectorFileWriter()(*this, folder);
}

// Compares two texts with blanks, tabs and line ends left out, so "a b" and "ab" followed by a
// line end count as the same. Case still matters.
bool TQVX_ProcessManager::SameTextIgnoringBlanks(const std::string& a, const std::string& b) {
    auto strip = [](const std::string& s) {
        std::string out;
        out.reserve(s.size());
        for (size_t i = 0; i < s.size(); ++i) {
            const char c = s[i];
            if (c == ' ' || c == '\t' || c == '\n') continue;
            // A carriage return is dropped only as part of a line end. One standing alone is kept
            // and makes the texts differ.
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
                ++i;
                continue;
            }
            out.push_back(c);
        }
        return out;
    };
    return strip(a) == strip(b);
}

// Orders by the first record set's ID, highest first: 7 against 3 gives -1. A vector without a
// first record set counts as 0 and so comes after those with positive IDs.
int TQVX_ProcessManager::CompareVectorsByFirstRecordset(const TQVX_Vector* a, const TQVX_Vector* b) {
    const int32_t ia = a->Rec1 ? a->Rec1->ID : 0, ib = b->Rec1 ? b->Rec1->ID : 0;
    return ia > ib ? -1 : (ia < ib ? 1 : 0);
}

}  // namespace qvx
