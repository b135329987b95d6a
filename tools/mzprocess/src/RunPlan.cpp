#include "RunPlan.h"

#include "project/Line.h"
#include "project/ProcessSettings.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"
#include "SettingsOptions.h"

#include <cmath>
#include <set>

using namespace qvx;

namespace mzp {

namespace {

double Distance(const TQVX_Site* a, const TQVX_Site* b) {
    return std::sqrt(std::pow(a->GetX() - b->GetX(), 2) + std::pow(a->GetY() - b->GetY(), 2) +
                     std::pow(a->GetZ() - b->GetZ(), 2));
}

}  // namespace

void RunPlan::Make() {
    ListVectors();
    ListUnformedVectors();
    ListSinglePoints();
    // The engine: the command line's choice, else the processing settings'; the own engine
    // unless rnx2rtkp is named (it takes static, kinematic and stop-and-go vectors).
    ownChosen_ = req_.EngineKind.empty() ? p_.Props->StaticEngine != kRtklibStaticEngine : req_.EngineKind == "own";
    for (VectorRun& run : runs_) DecideRun(run);
}

void RunPlan::ListVectors() {
    TQVX_ProcessManager& m = *p_.Manager;
    for (int i = 0; i < m.Vectors().Count(); ++i) {
        auto* v = static_cast<TQVX_Vector*>(m.Vectors().Items(i));
        VectorRun run;
        run.Vector = v;
        run.Name = v->GetName();
        run.Kind = v->IsKinematic();
        runs_.push_back(std::move(run));
    }
}

// Stored vectors the project no longer forms (its length limits) are told too.
void RunPlan::ListUnformedVectors() {
    TQVX_ProcessManager& m = *p_.Manager;
    std::vector<std::pair<int32_t, int32_t>> stored;
    auto rs = p_.Db->OpenRecordset("SELECT VectorID, RecID1, RecID2 FROM [Vector] ORDER BY VectorID");
    while (!rs->Eof()) {
        const int32_t id = rs->GetInteger("VectorID");
        if (!m.Vectors().FindByID(id)) stored.emplace_back(rs->GetInteger("RecID1"), rs->GetInteger("RecID2"));
        rs->MoveNext();
    }
    for (const auto& [a, b] : stored) {
        TQVX_Recordset* r1 = m.RecordsetByID(a);
        TQVX_Recordset* r2 = m.RecordsetByID(b);
        if (!r1 || !r2) continue;
        VectorRun run;
        run.Name = r1->Name + " - " + r2->Name;
        const TQVX_Site* s1 = r1->GetSite();
        const TQVX_Site* s2 = r2->GetSite();
        run.Failure = s1 && s2 && !p_.Props->VectorLengthAccepted(Distance(s1, s2)) ? "outside the vector-length limits"
                                                                                    : "not formed by the project";
        run.LeftOut = true;
        runs_.push_back(std::move(run));
    }
}

// Each engine is checked once, when a vector first needs it.
bool RunPlan::Usable(const BaselineEngine& e) {
    Checked& c = &e == &rtklib_ ? rtklibCheck_ : ownCheck_;
    if (!c.done) c.ok = e.Check(c.why), c.done = true;
    return c.ok;
}

// Whether the vector is run, with which settings and engine; otherwise why not.
void RunPlan::DecideRun(VectorRun& run) {
    TQVX_ProjectProperties& props = *p_.Props;
    TQVX_Vector* v = run.Vector;
    if (!v) return;
    if (!v->Rec1 || !v->Rec2) {
        run.Failure = "its record sets are missing";
        return;
    }
    TQVX_Site* baseSite = v->Rec1->GetSite();
    TQVX_Site* roverSite = v->Rec2->GetSite();
    if (!baseSite) {
        run.Failure = "the base record set has no site";
        return;
    }
    if (run.Kind == 0 && roverSite && !props.VectorLengthAccepted(Distance(baseSite, roverSite))) {
        run.Failure = "outside the vector-length limits";
        run.LeftOut = true;
        return;
    }
    TQVX_ProcessSettings* settings = v->GetProcessSettings();
    run.SettingsRow = settings ? settings->ID : 0;
    if (run.SettingsRow < 0) run.SettingsRow = 0;
    // A resend: a solution over the same span with the same settings is current.
    bool current = false;
    for (TQVX_Solution* s : v->Solutions)
        if (s->GPSTimeBeg == v->GPSTimeBeg && s->GPSTimeEnd == v->GPSTimeEnd && s->SettingsID == run.SettingsRow &&
            (s->NumMeas > 0 || s->NumFixed > 0 || s->EpochCount > 0))
            current = true;
    if (current) {
        run.Failure = "skipped: its solution is current";
        ++skippedCount_;
        return;
    }
    v->CountCommonEpochs();
    if (v->EpochQuantity <= 0 || v->GPSTimeEnd <= v->GPSTimeBeg) {
        run.Failure = "no common epochs";
        return;
    }
    run.Settings = RunFromSettings(settings, run.Kind, props, run.Notes);
    run.PreciseOrbits = PreciseOrbitsAsked(settings);
    if (run.Kind == 0 && !req_.ArMode.empty()) {
        run.Settings.Options.FixAmbiguities = true;
        run.Settings.FixAndHold = req_.ArMode == "fix-and-hold";
    }
    run.Engine = &rtklib_;
    if (ownChosen_) {
        if (OwnEngine::Handles(run.Settings, run.Notes)) {
            run.Engine = &own_;
            run.Notes.push_back("processed by the program's own engine");
        } else
            run.Notes.push_back("the own engine processes carrier-phase vectors from a fixed base only; rnx2rtkp used");
    }
    if (run.Engine == &rtklib_) RtklibEngine::Adapt(run.Settings, run.Notes);
    if (!Usable(*run.Engine)) {
        run.Failure = "engine missing";
        const std::string& why = run.Engine == &rtklib_ ? rtklibCheck_.why : ownCheck_.why;
        if (engineWhy_.find(why) == std::string::npos) engineWhy_ += (engineWhy_.empty() ? "" : "; ") + why;
        return;
    }
    run.Decided = true;
}

// The record sets of no vector: one receiver without a base, positioned
// alone by the own engine (precise point positioning), static or kinematic.
void RunPlan::ListSinglePoints() {
    std::set<int32_t> paired;
    for (auto rs = p_.Db->OpenRecordset("SELECT RecID1, RecID2 FROM [Vector]"); !rs->Eof(); rs->MoveNext())
        paired.insert(rs->GetInteger("RecID1")), paired.insert(rs->GetInteger("RecID2"));
    TQVX_ProcessManager& m = *p_.Manager;
    for (int i = 0; i < m.Recordsets().Count(); ++i) {
        auto* r = static_cast<TQVX_Recordset*>(m.Recordsets().Items(i));
        if (paired.count(r->ID)) continue;
        PointRun run;
        run.Rec = r;
        run.Name = r->Name;
        run.Kinematic = r->RecType == 1;
        if (r->RecType == 2)
            run.Failure = "a stop-and-go receiver without a base is not positioned alone";
        else if (!run.Kinematic && !r->GetSite())
            run.Failure = "its record set has no site";
        else if (r->GPSTimeEnd <= r->GPSTimeBeg)
            run.Failure = "no epochs";
        points_.push_back(std::move(run));
    }
}

// Whether the own engine can position single receivers; where it cannot,
// those to be positioned fail with why.
bool RunPlan::PppReady() {
    bool any = false;
    for (const PointRun& run : points_) any = any || run.Failure.empty();
    if (!any) return false;
    std::string why;
    if (!Usable(own_) || !own_.CheckPpp(why)) {
        if (why.empty()) why = ownCheck_.why;
        for (PointRun& run : points_)
            if (run.Failure.empty()) run.Failure = "engine missing";
        if (engineWhy_.find(why) == std::string::npos) engineWhy_ += (engineWhy_.empty() ? "" : "; ") + why;
        return false;
    }
    return true;
}
}  // namespace mzp
