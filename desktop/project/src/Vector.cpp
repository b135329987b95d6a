// Vectors (two record sets observed together) and their solutions: the Vector and Solution
// rows, the map geometry and the label texts.
#include "project/Vector.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "project/ObjectList.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Scenario.h"

#include <cmath>
#include <cstdio>
#include <numeric>

namespace qvx {

namespace {

Vec3 SiteXYZ(const TQVX_Site* s) { return {s->X, s->Y, s->Z}; }

// Passes a missing record set on as a missing site, so callers need a single null test for both
// cases.
TQVX_Site* SiteOf(TQVX_Recordset* r) { return r ? r->GetSite() : nullptr; }

// Can be null when no project properties are set; callers test it before use.
TQVX_ProjectProperties* Properties() { return ProjectContext().Properties; }

}  // namespace

// --- vector ---------------------------------------------------------------------------

TQVX_Vector::TQVX_Vector(TXNV_Database* database) : TQVX_Line(database) { Kind = okVector; }

// Returns false when either record set is not loaded; the other fields are filled in all the same.
// The recordset always ends on the following row, so callers can loop over it.
bool TQVX_Vector::ReadFields(TXNV_Recordset& rs) {
    ID = rs.GetInteger("VectorID");
    int32_t id1 = rs.GetInteger("RecID1"), id2 = rs.GetInteger("RecID2");
    Rec1 = ProjectContext().RecordsetByID(id1);
    Rec2 = ProjectContext().RecordsetByID(id2);
    EpochQuantity = rs.GetInteger("EpochQuantity");
    GPSTimeBeg = rs.GetInt64("GPSTimeBeg");
    GPSTimeEnd = rs.GetInt64("GPSTimeEnd");
    OFile = rs.GetBoolean("OFile");
    Visible = rs.GetBoolean("Visible");
    Satellites->LoadFromField(rs);
    // Record types: 0 static, 1 kinematic, 2 stop and go.
    if (Rec1 && Rec2 && Rec1->RecType != 0 && Rec2->RecType == 0) {
        // the static record set is always the base
        rs.Edit();
        // The corrected order is stored as well as used. If RecID1 is 7 (moving) and RecID2 is 3
        // (static), the row becomes 3, 7 and Rec1 is then the static side. This has to happen
        // before MoveNext, while the row is still current, and needs an updatable recordset.
        rs.SetValue("RecID1", id2);
        rs.SetValue("RecID2", id1);
        rs.Update();
        std::swap(id1, id2);
        Rec1 = ProjectContext().RecordsetByID(id1);
        Rec2 = ProjectContext().RecordsetByID(id2);
    }
    rs.MoveNext();
    return Rec1 && Rec2;
}

void TQVX_Vector::SaveFields(TXNV_Recordset& rs) {
    // A missing side is stored as 0. VectorID itself is not written, and the caller puts the row
    // in edit or add mode and commits it.
    rs.SetValue("RecID1", Rec1 ? Rec1->ID : 0);
    rs.SetValue("RecID2", Rec2 ? Rec2->ID : 0);
    rs.SetValue("GPSTimeBeg", dao::Currency{GPSTimeBeg});
    rs.SetValue("GPSTimeEnd", dao::Currency{GPSTimeEnd});
    rs.SetValue("EpochQuantity", EpochQuantity);
    rs.SetValue("OFile", OFile);
    rs.SetValue("Visible", Visible);
    Satellites->SaveToField(rs);
}

// Matches the pair in either order, so a vector is found whichever side was picked first. On a
// match the fields are replaced by the stored ones, and Rec1 and Rec2 may come back exchanged.
// With no match, ID becomes -1, which Write then treats as a new row as long as no row has that
// ID.
bool TQVX_Vector::FindByRecordsets() {
    const int32_t a = Rec1 ? Rec1->ID : 0, b = Rec2 ? Rec2->ID : 0;
    auto rs = Database->OpenRecordsetFmt(
        "SELECT * FROM [Vector] WHERE (RecID1 = %d AND RecID2 = %d) OR (RecID1 = %d AND RecID2 = %d)", a, b, b, a);
    if (rs->Eof()) {
        ID = -1;
        return false;
    }
    ReadFields(*rs);
    return true;
}

// Epochs count as common only when their GPS times are exactly equal. Times 0, 10, 20, 30 on one
// side and 0, 20, 40 on the other give 2.
void TQVX_Vector::CountCommonEpochs() {
    dao::Variant v;
    Database->QueryValue(
        "SELECT Count (E1.EpochID) FROM (SELECT * FROM [Epochs] WHERE RecID = %d) E1 INNER JOIN (SELECT * FROM [Epochs] "
        "WHERE RecID = %d) E2 ON E1.GPSTime = E2.GPSTime",
        {Rec1 ? Rec1->ID : 0, Rec2 ? Rec2->ID : 0}, 0, v);
    EpochQuantity = v.IsNull() ? 0 : v.AsInt32();
}

// Inserts or updates depending on whether a row with this ID exists. Only a new row gets its epoch
// count and time span worked out here; an existing one is saved with the values held in memory.
void TQVX_Vector::Write() {
    auto rs = Database->OpenRecordsetFmt("SELECT * FROM [Vector] WHERE VectorID = %d", ID);
    if (rs->Eof()) {
        rs->AddNew();
        CountCommonEpochs();
        GPSTimeBeg = CommonBeg;
        GPSTimeEnd = CommonEnd;
        // The ID is picked up from the freshly added row, so the object is tied to it for later
        // calls.
        ID = rs->GetInteger("VectorID");
    } else {
        rs->Edit();
    }
    SaveFields(*rs);
    rs->Update();
}

std::string TQVX_Vector::GetName() const {
    return (Rec1 ? Rec1->GetName() : std::string()) + " - " + (Rec2 ? Rec2->GetName() : std::string());
}

// 1 when either side is kinematic, 2 when either is stop and go (kinematic wins), 0 static.
int TQVX_Vector::IsKinematic() const {
    // An incomplete vector counts as static, so callers that go on to use the sites still need
    // their own null tests.
    if (!Rec1 || !Rec2) return 0;
    if (Rec1->RecType == 1 || Rec2->RecType == 1) return 1;
    if (Rec1->RecType == 2 || Rec2->RecType == 2) return 2;
    return 0;
}

void TQVX_Vector::RebuildSatellites() {
    if (!Rec1 || !Rec2) return;
    // Looks satellites up by file, not by record set, and limits them to the common span. Write
    // then stores the new list together with the other vector fields, inserting the row if it is
    // not there yet.
    Satellites->LoadCommonFromSatArray(*Database, Rec1->FileID, Rec2->FileID, CommonBeg, CommonEnd);
    Write();
}

gnss::models::GpsTime TQVX_Vector::CommonInterval() const {
    if (!Rec1 || !Rec2) return 0;
    // The coarser of the two recording intervals (0.1 ms ticks).
    return std::max(Rec1->TimeInterval, Rec2->TimeInterval);
}

// Satellite list step: a multiple of the common interval giving about 500 steps over the common span.
gnss::models::GpsTime TQVX_Vector::SatelliteStep() const {
    const gnss::models::GpsTime i = CommonInterval();
    // Keeps a zero interval, which CommonInterval also returns for a missing side, out of the
    // division below.
    if (i <= 0) return 0;
    // One hour at 1 s is 36,000,000 ticks over 10,000, or 3600 intervals; divided by 500 this is
    // 7.2, rounded to 7, so the step is 7 s. A span of 100 intervals rounds to 0 and is raised to
    // 1, so the step never falls below one interval.
    const double k = std::nearbyint(std::fabs(static_cast<double>(CommonEnd - CommonBeg)) / i / 500);
    return static_cast<gnss::models::GpsTime>(std::max(1.0, k)) * i;
}

// Epochs of both record sets coincide every lcm of their intervals (0.1 ms ticks).
gnss::models::GpsTime TQVX_Vector::CommonRecordingInterval() const {
    if (!Rec1 || !Rec2) return 0;
    const gnss::models::GpsTime a = Rec1->TimeInterval, b = Rec2->TimeInterval;
    if (a == b) return a;
    // A multiple cannot be formed with an unknown interval, so the larger value is used, which is
    // the known one if there is one.
    if (a <= 0 || b <= 0) return std::max(a, b);
    // Intervals of 2 s and 3 s (20,000 and 30,000 ticks) meet every 60,000 ticks, or 6 s.
    // CommonInterval would give 3 s for the same pair.
    return std::lcm(a, b);
}

TQVX_ProcessSettings* TQVX_Vector::GetProcessSettings() {
    // The last solution in the list decides which settings the vector shows; the project defaults
    // apply only while there is none. The pointer stays owned by the solution or the project, and
    // it is null without project properties.
    if (!Solutions.empty()) return Solutions.back()->GetProcessSettings();
    TQVX_ProjectProperties* p = Properties();
    if (!p) return nullptr;
    // Both kinematic and stop and go give a non-zero result and so share the kinematic settings.
    return IsKinematic() ? p->KinematicSettings.get() : p->StaticSettings.get();
}

void TQVX_Vector::Refresh(bool, const TXNV_LayerProps&) {
    // The old geometry goes first, so a vector that can no longer be drawn ends up with no points
    // instead of stale ones.
    Points.clear();
    if (IsKinematic()) {
        // The kinematic side's own positions draw the track; the static side is the base.
        TQVX_Recordset* r = Rec1 && Rec1->RecType != 0 ? Rec1 : (Rec2 && Rec2->RecType != 0 ? Rec2 : nullptr);
        // When both sides move, Rec1 supplies the track.
        if (!r) return;
        auto rs = Database->OpenRecordsetBound(
            "SELECT X, Y, Z, GPSTime FROM [Epochs] WHERE (RecID = ?) AND (GPSTime >= ?) AND (GPSTime <= ?) AND "
            // Epochs without a position are stored as 0, 0, 0.
            "(NOT (X = 0 AND Y = 0 AND Z = 0)) AND (Enabled) ORDER BY EpochID",
            {r->ID, dao::Currency{GPSTimeBeg}, dao::Currency{GPSTimeEnd}});
        for (size_t i = 0; !rs->Eof(); rs->MoveNext(), ++i)
            SetVertex(i, rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z"), rs->GetInt64("GPSTime"));
        return;
    }
    // A static vector is a two-point segment from Rec1's site to Rec2's site and needs both; the
    // points carry no time.
    TQVX_Site *a = SiteOf(Rec1), *b = SiteOf(Rec2);
    if (!a || !b) return;
    SetVertex(0, a->X, a->Y, a->Z, 0);
    SetVertex(1, b->X, b->Y, b->Z, 0);
}

std::string TQVX_Vector::GetVertexText(int index, int kind) const {
    // A negative index asks for the text of the vector as a whole, zero and above for a single
    // vertex. An index past the end gives an empty text.
    if (index >= 0) {
        if (static_cast<size_t>(index) >= Points.size()) return {};
        const TLinePoint& p = Points[static_cast<size_t>(index)];
        // Vertex kinds: 3 height, 4 time.
        if (kind == 3) return FormatFloatPattern("0.000", p.Height);
        if (kind == 4) return TQVX_Scenario::FormatTime(Properties() ? Properties()->TimeMode : 0, nullptr, true, p.Time);
        return {};
    }
    switch (kind) {
        case 0:
            return GetName();
        // Vector kinds: 0 name, 1 length between the record sets' positions (m), 2 common epochs.
        case 1:
            return Rec1 && Rec2 ? FormatGroupedNumber(DistanceXYZ({Rec1->X, Rec1->Y, Rec1->Z}, {Rec2->X, Rec2->Y, Rec2->Z}), 0, 3)
                                : "";
        case 2:
            return FormatGroupedNumber(EpochQuantity, 0, 3);
        default:
            return {};
    }
}

void TQVX_Vector::ExportMITAB(MapInfoLayer& layer, const TXNV_LayerProps&) {
    if (IsKinematic()) {
        ExportTrackMITAB(layer);
        return;
    }
    TQVX_Site *a = SiteOf(Rec1), *b = SiteOf(Rec2);
    if (!a || !b) return;
    ExportSegmentMITAB(layer, SiteXYZ(a), SiteXYZ(b));
}

bool TQVX_Vector::ExportShape(shape::ShapeWriter& shp, shape::TableWriter&, int) {
    if (IsKinematic()) {
        return ExportTrackShape(shp);
    }
    TQVX_Site *a = SiteOf(Rec1), *b = SiteOf(Rec2);
    if (!a || !b) return false;
    // The result tells the caller whether a shape was written; a static vector lacking a site
    // returns false above without writing anything.
    return ExportSegmentShape(shp, SiteXYZ(a), SiteXYZ(b));
}

// --- solution -------------------------------------------------------------------------

std::string SolutionModeName(int vectorType, int mode) {
    // Bit 7 of a static mode is a flag, not part of the engine mode.
    if (vectorType == 0) return StaticModeName(mode & 0x7F);
    // Both moving types use the same mode names, and here the mode is passed on unmasked.
    if (vectorType == 1 || vectorType == 2) return RTKModeName(mode);
    return {};
}

// With a vector, its type, time span and base position are copied at this moment, so later changes
// to the vector do not reach the solution by themselves. Without one, as for a single receiver,
// these fields are left for LoadFields.
TQVX_Solution::TQVX_Solution(TXNV_Database* database, TQVX_Vector* vector) : TQVX_CommonSolution(database) {
    Kind = okSolution;
    Vector = vector;
    if (vector) {
        SetKinematic(vector->IsKinematic());
        GPSTimeBeg = vector->GPSTimeBeg;
        GPSTimeEnd = vector->GPSTimeEnd;
        // Interval in seconds from 0.1 ms ticks.
        Interval = static_cast<double>(vector->CommonRecordingInterval()) / 10000;
        ProcessDateTime = gnss::models::GpsTimeToDateTime(CurrentGpsTime());
        // The base is Rec1's site, the same end Refresh starts the baseline from.
        if (TQVX_Site* s = SiteOf(vector->Rec1)) BaseX = s->X, BaseY = s->Y, BaseZ = s->Z;
    }
}

// Keeps VectorType, which is stored in the row, in step with the line's own kinematic state.
// Setting only one of them would make settings, drawing and export disagree.
void TQVX_Solution::SetKinematic(int type) {
    VectorType = static_cast<uint8_t>(type);
    TQVX_Line::SetKinematic(type);
}

void TQVX_Solution::SetSettingsID(int32_t id) {
    SettingsID = id;
    // Drops the cached settings so that the next GetProcessSettings loads those of the new ID. A
    // settings pointer obtained earlier must not be used after this call.
    Settings.reset();
}

TQVX_ProcessSettings* TQVX_Solution::GetProcessSettings() {
    // ID 0 means the solution has no settings of its own and follows the project defaults. Any
    // other ID is loaded on first use and then kept, so repeated calls cost no query.
    if (SettingsID != 0) {
        if (!Settings) {
            Settings = std::make_unique<TQVX_ProcessSettings>(Database);
            Settings->Load(SettingsID);
        }
        return Settings.get();
    }
    TQVX_ProjectProperties* p = Properties();
    if (!p) return nullptr;
    return VectorType ? p->KinematicSettings.get() : p->StaticSettings.get();
}

// Unlike the other loaders here, this one does not move to the next row:
// LoadSingleReceiverSolution still reads a joined column afterwards, and a loop over solutions has
// to advance by itself. The link to the vector is not set here either.
void TQVX_Solution::LoadFields(TXNV_Recordset& rs) {
    ID = rs.GetInteger("SolutionID");
    SetKinematic(rs.GetInteger("VectorType"));
    EnableForAdjust = rs.GetBoolean("EnableForAdjust");
    // Goes through the setter so that settings cached for an earlier ID are dropped on reload.
    SetSettingsID(rs.GetInteger("SettingsID"));
    Name = rs.GetString("Name");
    BaseX = rs.GetDouble("BaseX"), BaseY = rs.GetDouble("BaseY"), BaseZ = rs.GetDouble("BaseZ");
    NumMeas = rs.GetInteger("NumMeas"), NumUsed = rs.GetInteger("NumUsed");
    NumAmbig = rs.GetInteger("NumAmbig"), NumFixed = rs.GetInteger("NumFixed");
    ContrastRatio = static_cast<float>(rs.GetDouble("ContrastRatio"));
    RmsResID = static_cast<float>(rs.GetDouble("RmsResID"));
    dX = rs.GetDouble("dX"), dY = rs.GetDouble("dY"), dZ = rs.GetDouble("dZ");
    SX = static_cast<float>(rs.GetDouble("SX")), SY = static_cast<float>(rs.GetDouble("SY")),
    SZ = static_cast<float>(rs.GetDouble("SZ"));
    CXY = static_cast<float>(rs.GetDouble("CXY")), CXZ = static_cast<float>(rs.GetDouble("CXZ")),
    CYZ = static_cast<float>(rs.GetDouble("CYZ"));
    Interval = rs.GetDouble("Interval");
    const dao::Variant d = rs.GetValue("ProcessDateTime");
    // A null date is kept as 0.
    ProcessDateTime = d.IsNull() ? 0 : d.AsDouble();
    GPSTimeBeg = rs.GetInt64("GPSTimeBeg");
    GPSTimeEnd = rs.GetInt64("GPSTimeEnd");
    HasResiduals = rs.GetBoolean("HasResiduals");
    SatUsed = rs.GetInteger("SatUsed");
    EpochCount = rs.GetInteger("EpochCount");
    RefIDs = rs.GetString("RefIDs");
    // SetObs is a 16-bit Integer column: bits kept unsigned in memory, written back as signed 16 bits.
    SetObs = static_cast<uint32_t>(rs.GetInteger("SetObs")) & 0xFFFF;
    Contrast = rs.GetDouble("Contrast");
    RecID = rs.GetInteger("RecID");
    Frame = rs.GetString("Frame");
    Visible = rs.GetBoolean("Visible");
    Satellites->LoadFromField(rs);
    const int32_t style = rs.GetInteger("StyleID");
    // Only a positive StyleID gives the solution a style of its own. Otherwise the flag is just
    // switched off and a style object created earlier remains, so UseOwnStyle has to be tested,
    // not the pointer alone.
    if (style > 0) {
        if (!OwnStyle) OwnStyle = std::make_unique<TXNV_LayerProps>();
        OwnStyle->StyleID = style;
        OwnStyle->LoadByStyleID(*Database, style);
        UseOwnStyle = true;
    } else {
        UseOwnStyle = false;
    }
}

void TQVX_Solution::SaveFields(TXNV_Recordset& rs) {
    // NaN or infinity would not store in a Single column.
    const auto finite = [](float v) { return std::isfinite(v) ? static_cast<double>(v) : 0.0; };
    // VectorID 0 marks a single-receiver solution; SingleReceiverSolutions and
    // LoadSingleReceiverSolution select on exactly this value.
    rs.SetValue("VectorID", Vector ? Vector->ID : 0);
    rs.SetValue("BegSiteID", Vector && Vector->Rec1 ? Vector->Rec1->SiteID : 0);
    // A kinematic solution ends at no site.
    rs.SetValue("EndSiteID", Vector && Vector->Rec2 && !Vector->IsKinematic() ? Vector->Rec2->SiteID : 0);
    rs.SetValue("VectorType", static_cast<int>(VectorType));
    rs.SetValue("EnableForAdjust", EnableForAdjust);
    rs.SetValue("SettingsID", SettingsID);
    rs.SetValue("Name", Name);
    rs.SetValue("BaseX", BaseX), rs.SetValue("BaseY", BaseY), rs.SetValue("BaseZ", BaseZ);
    rs.SetValue("NumMeas", NumMeas), rs.SetValue("NumUsed", NumUsed);
    rs.SetValue("NumAmbig", NumAmbig), rs.SetValue("NumFixed", NumFixed);
    rs.SetValue("ContrastRatio", finite(ContrastRatio));
    rs.SetValue("RmsResID", finite(RmsResID));
    rs.SetValue("dX", dX), rs.SetValue("dY", dY), rs.SetValue("dZ", dZ);
    rs.SetValue("SX", double(SX)), rs.SetValue("SY", double(SY)), rs.SetValue("SZ", double(SZ));
    rs.SetValue("CXY", double(CXY)), rs.SetValue("CXZ", double(CXZ)), rs.SetValue("CYZ", double(CYZ));
    rs.SetValue("Interval", Interval);
    rs.SetValue("ProcessDateTime", dao::Date{ProcessDateTime});
    rs.SetValue("GPSTimeBeg", dao::Currency{GPSTimeBeg});
    rs.SetValue("GPSTimeEnd", dao::Currency{GPSTimeEnd});
    rs.SetValue("HasResiduals", HasResiduals);
    rs.SetValue("SatUsed", SatUsed);
    rs.SetValue("EpochCount", EpochCount);
    rs.SetValue("RefIDs", RefIDs);
    // The cast keeps the bit pattern within the signed range of the column. 0x8001 is 32769 in
    // memory, is stored as -32767, and becomes 0x8001 again through the mask in LoadFields.
    rs.SetValue("SetObs", static_cast<int>(static_cast<int16_t>(SetObs & 0xFFFF)));
    rs.SetValue("Contrast", Contrast);
    rs.SetValue("RecID", RecID);
    rs.SetValue("Frame", Frame);
    rs.SetValue("Visible", Visible);
    // Stores 0 when the own style is switched off, which LoadFields reads back as no own style.
    rs.SetValue("StyleID", UseOwnStyle && OwnStyle ? OwnStyle->StyleID : 0);
    Satellites->SaveToField(rs);
}

void TQVX_Solution::Reload() {
    auto rs = Database->OpenRecordsetFmt("SELECT * FROM [Solution] WHERE SolutionID = %d", ID);
    // If the row is gone, the object keeps its present values.
    if (!rs->Eof()) LoadFields(*rs);
}

std::string TQVX_Solution::GetName() const {
    // A solution with no vector but with a record set is a single-receiver one and is named after
    // its receiver.
    if (!Vector && RecID > 0) return ReceiverName + " (PPP)";
    const std::string v = Vector ? Vector->GetName() : std::string();
    // The number is the 1-based place in the vector's list, so the second solution ends in (2),
    // and it can change when the list changes. A solution not found in the list shows (0).
    int pos = 0;
    if (Vector)
        for (size_t i = 0; i < Vector->Solutions.size(); ++i)
            if (Vector->Solutions[i] == this) pos = static_cast<int>(i) + 1;
    return v + " (" + std::to_string(pos) + ")";
}

std::string TQVX_Solution::GetDisplayName(int number) const {
    // A name made only of blanks counts as no name; the caller's number then tells such solutions
    // apart.
    if (!text::Trim(Name).empty()) return Name;
    return GetStr(205) + " " + std::to_string(number);
}

void TQVX_Solution::Rename(const std::string& text) {
    if (text == Name) return;
    Name = text;
    // Writes just this one column, so other unsaved fields stay unsaved. The text is bound as a
    // parameter, so quotes in it need no escaping.
    Database->ExecuteBound("UPDATE [Solution] SET Name = ? WHERE SolutionID = ?", {text, ID});
}

std::string TQVX_Solution::EngineModeName() {
    // This call may load the settings from the database, which is why the method is not const.
    TQVX_ProcessSettings* s = GetProcessSettings();
    if (!s || !s->EngineSettings) return "Auto";
    // The concrete type of the engine settings decides which table of mode names applies; any
    // other type falls through to Auto.
    if (auto* r = dynamic_cast<TQVX_RTKSettings*>(s->EngineSettings.get())) return RTKModeName(r->Params.bMode);
    if (auto* st = dynamic_cast<TQVX_StaticSettings*>(s->EngineSettings.get())) return StaticModeName(st->EngineMode);
    return "Auto";
}

// Picks the project's style for the engine mode of a static solution and hands back the caller's
// style in every other case. The result is a reference to one of the two, so it must not be kept
// longer than its source.
const TXNV_LayerProps& TQVX_Solution::StyleForFrequencyMode(const TXNV_LayerProps& style) const {
    if (VectorType != 0 || !Properties()) return style;
    const TQVX_ProcessSettings* s = SettingsID ? Settings.get() : Properties()->StaticSettings.get();
    if (!s || s->Engine != 2 || !s->EngineSettings) return style;
    const auto* st = dynamic_cast<const TQVX_StaticSettings*>(s->EngineSettings.get());
    // The range test must come before the lookup, because the mode is used directly as an index
    // into EngineStyles.
    if (!st || st->EngineMode < 1 || st->EngineMode > 10) return style;
    const auto& e = Properties()->EngineStyles[st->EngineMode];
    return e ? *e : style;
}

void TQVX_Solution::Refresh(bool cascade, const TXNV_LayerProps&) {
    // Redrawing the snapped points below can lead back into this method; the Busy flag makes such
    // a nested call return at once. A solution without a vector has no geometry to build.
    if (Busy || !Vector) return;
    Busy = true;
    Points.clear();
    TQVX_Site* site = SiteOf(Vector->Rec1);
    if (Vector->IsKinematic()) {
        // Both sides kinematic: the track comes from the caller's reader; else the RTK results relative to the base site.
        if (Vector->Rec1 && Vector->Rec2 && Vector->Rec1->RecType == 1 && Vector->Rec2->RecType == 1) {
            // The reader fills Points directly; if none is set, the track stays empty.
            if (ProjectContext().ReadTrack) ProjectContext().ReadTrack(*this, Points);
        } else if (site) {
            // With this project option on, only results whose Fix column is 1 are drawn.
            const bool fixedOnly = Properties() && Properties()->FixedOnly;
            // Each RTK result is a baseline dx, dy, dz (m) from the base with its variances SXX, SYY, SZZ (m^2).
            auto rs =
                Database->OpenRecordsetFmt(std::string("SELECT * FROM RTK_Results WHERE SolutionID = %d AND Enabled = TRUE") +
                                               (fixedOnly ? " AND \rFix = 1\r" : "") + "\rORDER BY ResultID",
                                           ID);
            for (size_t i = 0; !rs->Eof(); rs->MoveNext(), ++i) {
                // Results are stored relative to the base, so the site's present coordinates are
                // added. Moving the site therefore moves the whole track on the next refresh.
                SetVertex(i, site->X + rs->GetDouble("dx"), site->Y + rs->GetDouble("dy"), site->Z + rs->GetDouble("dz"),
                          rs->GetInt64("GPSTime"));
                // The columns hold variances while the points hold deviations: 0.0004 m^2 becomes
                // 0.02 m. SetVertex has to come first, as it provides the element being filled.
                Points[i].SX = std::sqrt(rs->GetDouble("SXX"));
                Points[i].SY = std::sqrt(rs->GetDouble("SYY"));
                Points[i].SZ = std::sqrt(rs->GetDouble("SZZ"));
                Points[i].Fixed = rs->GetInteger("fix");
            }
        }
    } else if (site) {
        // Vertex 0 is the base and vertex 1 the rover, found by adding the solved baseline to the
        // base.
        SetVertex(0, site->X, site->Y, site->Z, 0);
        SetVertex(1, site->X + dX, site->Y + dY, site->Z + dZ, 0);
    }
    if (cascade) {
        // Points snapped to this solution (SnapType 2) are redrawn with it.
        for (int kind : {static_cast<int>(okSite), static_cast<int>(okStop)}) {
            // A static solution updates only the sites snapped to it; stops are looked at for
            // moving solutions alone.
            if (kind == okStop && VectorType == 0) continue;
            TQVX_ObjectList* l = ProjectContext().Layer(kind);
            if (!l) continue;
            for (int i = 0; i < l->Count(); ++i) {
                auto* p = static_cast<TQVX_Point*>(l->Items(i));
                if (p->SnapType == 2 && p->SnapID == ID) l->RedrawFeature(p);
            }
        }
    }
    // Cleared only after the redraws, so that the guard covers them too.
    Busy = false;
}

std::string TQVX_Solution::GetVertexText(int index, int kind) const {
    const auto num = [](double v) { return text::Trim(FormatGroupedNumber(v, 0, 3)); };
    if (index >= 0) {
        if (static_cast<size_t>(index) >= Points.size()) return {};
        const TLinePoint& p = Points[static_cast<size_t>(index)];
        // Vertex kind 6: 3-D standard deviation (m); 10: time.
        if (kind == 6) return FormatFloatPattern("0.0000", std::sqrt(p.SX * p.SX + p.SY * p.SY + p.SZ * p.SZ));
        if (kind == 10) return TQVX_Scenario::FormatTime(Properties() ? Properties()->TimeMode : 0, nullptr, true, p.Time);
        return {};
    }
    // Kinds: 1..3 baseline components, 4 length, 5 RMS of residuals, 6 3-D sigma (m), 7 ratio as a
    // percentage, 8 static engine mode, 9 base or rover height in the map's system, 10 start date.
    switch (kind) {
        case 0:
            return GetName();
        case 1:
            return num(dX);
        case 2:
            return num(dY);
        case 3:
            return num(dZ);
        case 4:
            return num(std::sqrt(dX * dX + dY * dY + dZ * dZ));
        case 5:
            return num(RmsResID);
        case 6:
            return num(std::sqrt(double(SX) * SX + double(SY) * SY + double(SZ) * SZ));
        case 7:
            // The ratio is held as a fraction: 0.95 is shown as 95%.
            return text::Trim(FormatFloatPattern("0", ContrastRatio * 100.0) + "%");
        case 8: {
            // The cast is needed because GetProcessSettings may load and cache the settings; the
            // values shown for the solution itself do not change.
            auto* settings = const_cast<TQVX_Solution*>(this)->GetProcessSettings();
            const auto* st = settings ? dynamic_cast<const TQVX_StaticSettings*>(settings->EngineSettings.get()) : nullptr;
            return st && settings->Engine == 2 ? StaticModeName(st->EngineMode) : "";
        }
        case 9: {
            const TQVX_MapView* map = ProjectContext().MainMap;
            const TQVX_ObjectList* layer = ProjectContext().Layer(okSolution);
            TQVX_Site* site = Vector ? SiteOf(Vector->Rec1) : nullptr;
            // The height needs a map with a coordinate system, the solution layer for its label
            // mode, and a base site. If one of them is missing the label stays empty.
            if (!map || !map->CoordSys() || !layer || !site) return {};
            const int mode = layer->Style->LabelCoordMode;
            // Label coordinate modes: 1, 4, 6 show the base; 3, 5, 8 the rover.
            const bool base = mode == 1 || mode == 4 || mode == 6, rover = mode == 3 || mode == 5 || mode == 8;
            if (!base && !rover) return {};
            // For the rover the baseline is added before the conversion, because it is given in
            // the same geocentric axes as the site; for the base zeros are added.
            const Vec3 c =
                map->CoordSys()->FromXYZ(site->X + (rover ? dX : 0), site->Y + (rover ? dY : 0), site->Z + (rover ? dZ : 0));
            // A conversion that yields NaN is shown as None, which keeps it apart from the empty
            // text given when there is nothing to convert.
            if (std::isnan(c[0]) || std::isnan(c[1]) || std::isnan(c[2])) return "None";
            return FormatFloatPattern("0.0000", c[2]);
        }
        case 10: {
            const int timeMode = Properties() ? Properties()->TimeMode : 0;
            // Time modes 3 and 4 are UTC and local time; others GPS time (scales 9, 10 and 1).
            const gnss::models::GpsCalendarTime c =
                gnss::models::DecodeGpsTime(ConvertTimeScale(1, timeMode == 3 ? 9 : (timeMode == 4 ? 10 : 1), GPSTimeBeg));
            char buf[40];
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
            return buf;
        }
        default:
            return {};
    }
}

void TQVX_Solution::ExportMITAB(MapInfoLayer& layer, const TXNV_LayerProps&) {
    // Moving solutions are written as a track; a static one needs only the base site, since the
    // other end follows from the baseline.
    if (IsKinematic()) {
        ExportTrackMITAB(layer);
        return;
    }
    TQVX_Site* s = Vector ? SiteOf(Vector->Rec1) : nullptr;
    if (!s) return;
    // The segment runs from the rover to the base.
    ExportSegmentMITAB(layer, {s->X + dX, s->Y + dY, s->Z + dZ}, SiteXYZ(s));
}

bool TQVX_Solution::ExportShape(shape::ShapeWriter& shp, shape::TableWriter&, int) {
    if (IsKinematic()) {
        return ExportTrackShape(shp);
    }
    TQVX_Site* s = Vector ? SiteOf(Vector->Rec1) : nullptr;
    // False reports that no shape was written for this solution.
    if (!s) return false;
    return ExportSegmentShape(shp, {s->X + dX, s->Y + dY, s->Z + dZ}, SiteXYZ(s));
}

// --- single-point solution --------------------------------------------------------------

void TQVX_SNG_Solution::LoadFields(TXNV_Recordset& rs) {
    // Only the IDs of the vector and parent solution are read; GetName uses the Vector and
    // ParentSolution pointers, which have to be set separately.
    ID = rs.GetInteger("SolutionID");
    ParentSolutionID = rs.GetInteger("ParentSolutionID");
    VectorID = rs.GetInteger("VectorID");
    SiteID = rs.GetInteger("SiteID");
    StopID = rs.GetInteger("StopID");
    dX = rs.GetDouble("dX"), dY = rs.GetDouble("dY"), dZ = rs.GetDouble("dZ");
    SX = rs.GetDouble("SX"), SY = rs.GetDouble("SY"), SZ = rs.GetDouble("SZ");
    CXY = rs.GetDouble("CXY"), CXZ = rs.GetDouble("CXZ"), CYZ = rs.GetDouble("CYZ");
    Visible = rs.GetBoolean("Visible");
    // Advances to the next row, unlike TQVX_Solution::LoadFields, so a loop around this call must
    // not advance again.
    rs.MoveNext();
}

// SolutionID is left out; the caller prepares the row and commits it.
void TQVX_SNG_Solution::SaveFields(TXNV_Recordset& rs) {
    rs.SetValue("ParentSolutionID", ParentSolutionID);
    rs.SetValue("VectorID", VectorID);
    rs.SetValue("SiteID", SiteID);
    rs.SetValue("StopID", StopID);
    rs.SetValue("dX", dX), rs.SetValue("dY", dY), rs.SetValue("dZ", dZ);
    rs.SetValue("SX", SX), rs.SetValue("SY", SY), rs.SetValue("SZ", SZ);
    rs.SetValue("CXY", CXY), rs.SetValue("CXZ", CXZ), rs.SetValue("CYZ", CYZ);
    rs.SetValue("Visible", Visible);
}

std::string TQVX_SNG_Solution::GetName() const {
    const std::string v = Vector ? Vector->GetName() : std::string();
    int pos = 0;
    // The number is the parent's place in the vector's list, so this solution ends in the same
    // number as its parent. It is 0 while either pointer is unset or the parent is not in the
    // list.
    if (Vector && ParentSolution)
        for (size_t i = 0; i < Vector->Solutions.size(); ++i)
            if (Vector->Solutions[i] == ParentSolution) pos = static_cast<int>(i) + 1;
    return v + " (" + std::to_string(pos) + ")";
}

// Returns the IDs with the highest first, or an empty list if the record set has no such
// solutions.
std::vector<int32_t> SingleReceiverSolutions(TXNV_Database& db, int32_t recID) {
    std::vector<int32_t> out;
    for (auto rs = db.OpenRecordsetBound(
             "SELECT SolutionID FROM [Solution] WHERE RecID = ? AND VectorID = 0 ORDER BY SolutionID DESC", {recID});
         !rs->Eof(); rs->MoveNext())
        out.push_back(rs->GetInteger("SolutionID"));
    return out;
}

std::unique_ptr<TQVX_Solution> LoadSingleReceiverSolution(TXNV_Database& db, int32_t solutionID) {
    // The receiver name needs an alias because the solution row has a Name column too. The inner
    // join also means that a solution whose record set row is missing is not found.
    auto rs = db.OpenRecordsetBound(
        "SELECT S.*, R.Name AS ReceiverName FROM [Solution] S INNER JOIN [Recordset] R ON S.RecID = R.RecID "
        "WHERE S.SolutionID = ? AND S.VectorID = 0",
        {solutionID});
    if (rs->Eof()) return nullptr;
    // Built with no vector, which makes GetName use the receiver name. The solution keeps using
    // the database passed in, so the database must outlive it.
    auto s = std::make_unique<TQVX_Solution>(&db, nullptr);
    s->LoadFields(*rs);
    // Works only because LoadFields leaves the recordset on the same row.
    s->ReceiverName = rs->GetString("ReceiverName");
    return s;
}

}  // namespace qvx
