// Fans on the map: a station point with rays (azimuth in degrees from north, distance in metres),
// snapped to project points, oriented by rays aimed at known targets, and the points where
// rays of the same name meet.
#include "maps/Fans.h"
#include "utils/Text.h"

#include "coordsys/CoordDisplay.h"
#include "coordsys/AngleInput.h"
#include "coordsys/legacy/GeodesicProblems.h"
#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "core/MapCoordSys.h"
#include "core/Params.h"
#include "core/ProgramRecordset.h"
#include "core/Units.h"
#include "maps/DinLayers.h"
#include "maps/MapDrawing.h"
#include "processing/ProcessManager.h"
#include "project/Feature.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <numbers>

namespace qvx {
namespace {

// CreatePointsWhereRaysMeet also builds its intersection segments with this length, so a change
// here alters which crossings count there, not only how far an unmeasured ray is drawn.
constexpr double kDefaultRayLength = 1000;  // m: a ray without a measured distance is drawn this long

// Null comes back for an id of 0 or less, for no current process manager, for a kind other than
// reference point or site, and for a feature that is not a point. Callers take null as "not
// snapped" and need no checks of their own.
TQVX_Point* FindProjectPoint(int kind, int32_t id) {
    if (id <= 0) return nullptr;
    TQVX_ProcessManager* m = TQVX_ProcessManager::Current();
    if (!m) return nullptr;
    TQVX_Feature* f = nullptr;
    if (kind == kSnapReferencePoint)
        f = m->ReferencePoints().FindByID(id);
    else if (kind == kSnapSite)
        f = m->Sites().FindByID(id);
    return dynamic_cast<TQVX_Point*>(f);
}

// A NULL column reads as 0, which the snap code treats as no kind or no target.
int32_t ValueAsInt(TXNV_Database& db, const std::string& sql, int32_t id) {
    dao::Variant v;
    db.QueryValueBound(sql, {id}, 0, v);
    return v.IsNull() ? 0 : static_cast<int32_t>(v.AsDouble());
}

// (-180, 180]
double Wrap180(double a) {
    // fmod keeps the sign of its argument, so the value lies in (-360, 360) here and one turn at
    // most is needed. For example -340 becomes 20, 350 becomes -10, and -180 becomes 180, the end
    // of the range that is included.
    a = std::fmod(a, 360.0);
    if (a > 180)
        a -= 360;
    else if (a <= -180)
        a += 360;
    return a;
}

int UserLengthUnit() { return ProcessParams() ? ProcessParams()->UnitLength : ucMeter; }

// The ellipsoid of the program's settings: the geodesic problems on WGS 84.
const TQVX_CoordSys& SettingsCoordSys() {
    static const TQVX_CoordSys system;
    return system;
}

void InverseAzimuth(double lat1, double lon1, double h1, double lat2, double lon2, double h2, double& azimuth) {
    TQVX_Inverse inverse;
    inverse.Solve(SettingsCoordSys(), lat1, lon1, h1, lat2, lon2, h2);
    azimuth = inverse.Azimuth;
}

}  // namespace

// Angles strictly between 1e-10 and 3e-10 are the stored mark of a ray not yet measured.
bool AngleMeasured(double angle) { return !(angle > 1e-10 && angle < 3e-10); }

// ---- snap registrations ---------------------------------------------------

template <class T>
static void Register(T& self, TQVX_Point* target, TUpdateSnapFunList*& changed, TUpdateSnapFunList*& freed,
                     FunUpdateSnapRoutine onChanged, FunUpdateSnapRoutine onFreed) {
    // The two list pointers are overwritten, so an earlier registration must be dropped first. The
    // target keeps &self as a raw pointer, and self keeps raw pointers into the target's lists;
    // the freed callback exists so that self forgets them when the target goes first.
    changed = target->OnSnapChanged.get();
    freed = target->OnFreed.get();
    changed->Add(onChanged, &self);
    freed->Add(onFreed, &self);
}

// Undoes Register with the same callback and object pair. Both pointers end up null and null ones
// are skipped, so it may run repeatedly or on an object that was never registered.
template <class T>
static void Unregister(T& self, TUpdateSnapFunList*& changed, TUpdateSnapFunList*& freed, FunUpdateSnapRoutine onChanged,
                       FunUpdateSnapRoutine onFreed) {
    if (changed) changed->Remove(onChanged, &self);
    if (freed) freed->Remove(onFreed, &self);
    changed = freed = nullptr;
}

// ---- rays -----------------------------------------------------------------

TQMV_Ray::TQMV_Ray(TQMV_Fan* fan, TXNV_Database* database) : TQMV_ID(fan, database) {}

// The snapped point holds a raw pointer to this ray in its callback lists; without this call a
// later move of the point would call into a destroyed ray.
TQMV_Ray::~TQMV_Ray() { DropSnap(); }

// The cast is unchecked: it relies on Owner being the fan given to the constructor, or null.
TQMV_Fan* TQMV_Ray::Fan() const { return static_cast<TQMV_Fan*>(Owner); }

void TQMV_Ray::DropSnap() { Unregister(*this, changedList_, freedList_, &OnSnapChanged, &OnTargetFreed); }

void TQMV_Ray::OnSnapChanged(void* object, TUpdateSnapFunList& list) {
    auto* ray = static_cast<TQMV_Ray*>(object);
    // The list goes along so that a failing refresh can remove this callback from it instead of
    // failing again at each change of the point.
    ray->RefreshSnap(&list);
    RecalcOwners(ray);
}

void TQMV_Ray::OnTargetFreed(void* object, TUpdateSnapFunList& list) {
    auto* ray = static_cast<TQMV_Ray*>(object);
    // The dying point's lists are not touched again.
    if (ray->changedList_) ray->changedList_->Remove(&OnSnapChanged, ray);
    // The removal goes through the list that is making the call, then both pointers are cleared so
    // that the destructor's DropSnap finds nothing to do. With HasTargetPosition false, the ray is
    // drawn from its angle and distance once it is recalculated.
    list.Remove(&OnTargetFreed, ray);
    ray->changedList_ = ray->freedList_ = nullptr;
    ray->SnapTarget = nullptr;
    ray->HasTargetPosition = false;
    ray->RepaintNode();
}

// Rebuilds the snap from the ray's DrawFan row, not from the fields in memory, so a new snap must
// be written to the database before this is called. Without a database or a saved ID the ray ends
// up unsnapped. Exceptions stop here; caller is set only when the call comes from a point's change
// list.
void TQMV_Ray::RefreshSnap(TUpdateSnapFunList* caller) {
    try {
        // Kept before the reset below, because the comparison with the newly found point decides
        // whether the registration is renewed.
        TQVX_Point* previous = SnapTarget;
        TargetKind = 0;
        TargetID = 0;
        HasTargetPosition = false;
        SnapTarget = nullptr;
        if (Database && ID > 0) {
            // ActiveC is the snap kind (8 typed coordinates, 9 reference point, 10 site), SiteID its target's id.
            TargetKind = ValueAsInt(*Database, "SELECT ActiveC FROM DrawFan WHERE FanID=?", ID);
            TargetID = ValueAsInt(*Database, "SELECT SiteID FROM DrawFan WHERE FanID=?", ID);
        }
        TQVX_Point* target = nullptr;
        if (TargetKind == kSnapReferencePoint || TargetKind == kSnapSite) target = FindProjectPoint(TargetKind, TargetID);
        // A registration of the same point stays: re-adding it from its own
        // callback would run it again and again.
        if (target != previous || !changedList_) {
            DropSnap();
            if (target) Register(*this, target, changedList_, freedList_, &OnSnapChanged, &OnTargetFreed);
        }
        if (target) {
            SnapTarget = target;
            TargetPosition = {target->GetX(), target->GetY(), target->GetZ()};
            HasTargetPosition = true;
        } else if (TargetKind == kSnapOwnCoord && TargetID > 0 && Database) {
            // Typed coordinates: the Coords row the snap names.
            auto rs = Database->OpenRecordsetBound("SELECT X, Y, Z FROM Coords WHERE CoordID=?", {TargetID});
            // A missing row or a NULL X leaves HasTargetPosition false, so the ray falls back to
            // its angle and distance. Typed coordinates have no point to register with, so they
            // are read again only by a further refresh.
            if (!rs->Eof() && !rs->GetValue("X").IsNull()) {
                TargetPosition = {rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z")};
                HasTargetPosition = true;
            }
        }
        RepaintNode();
    } catch (const std::exception&) {
        if (caller) caller->Remove(&OnSnapChanged, this);
    }
}

void TQMV_Ray::RepaintNode() {
    if (TQMV_Fan* f = Fan(); f && f->OnRepaintNode) f->OnRepaintNode(*this);
}

void TQMV_Ray::Load(TXNV_Recordset& row) {
    // The ID must be set before RefreshSnap, which looks up the snap by it.
    ID = row.GetInteger("FanID");
    RefreshSnap();
    const std::string name = row.GetString("Name");
    Name = name.empty() ? std::to_string(ID) : name;
    Angle = row.GetDouble("Angle");
    Distance = row.GetDouble("Distance");
    // Load itself moves to the next row; the loop in TQMV_Fan::ReadFan has no MoveNext of its own
    // and would never end without this one.
    row.MoveNext();
}

// Writes name, angle, distance and owner, but not the snap columns, which SnapTo and
// TQMV_Fan::Duplicate update separately. A ray whose ID matches no row gets a new one.
void TQMV_Ray::Save() {
    if (!Database) return;
    auto rs = Database->OpenRecordsetBound("SELECT * FROM DrawFan WHERE FanID=?", {ID});
    if (rs->Eof())
        rs->AddNew();
    else
        rs->Edit();
    // For a new row this picks up the ID of the row being added, which later statements bound to
    // the ray's ID depend on.
    ID = rs->GetInteger("FanID");
    rs->SetValue("ObjectID", Fan() ? Fan()->ID : 0);
    rs->SetValue("Name", Name);
    rs->SetValue("Angle", Angle);
    rs->SetValue("Distance", Distance);
    rs->Update();
}

// The row is written first because RefreshSnap reads the kind and target back from it. Recalculate
// follows because the end of the ray may now be the target's position.
void TQMV_Ray::SnapTo(int kind, int32_t targetID) {
    if (Database) Database->ExecuteBound("UPDATE DrawFan SET ActiveC=?, SiteID=? WHERE FanID=?", {kind, targetID, ID});
    RefreshSnap();
    Recalculate();
}

void TQMV_Ray::ReloadSnap() {
    RefreshSnap();
    Recalculate();
}

void TQMV_Ray::GetName(std::string& out) const {
    // The angle as plain degrees, so that the text reads back (SetName).
    out = Name + " | " + FormatFloatPattern("0.0000", Angle) + " | " + FormatCoordValue(false, 2, "0.000", false, Distance);
}

// Takes the text that GetName builds: name, angle and distance separated by " | ". "A | 45.5 |
// 100" sets all three, while "A" alone changes the name and keeps the present angle and distance.
void TQMV_Ray::SetName(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(" | ", start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        // Skips the three characters of the separator.
        start = at + 3;
    }
    Name = parts[0];
    // Both numbers are parsed into locals first, so a distance that cannot be read does not leave
    // a new angle behind with the old distance.
    double angle = Angle, distance = Distance;
    if (parts.size() > 1 && !TryParseFloat(parts[1], angle)) throw ExceptionQVX("Not correct data");
    if (parts.size() > 2) {
        double typed = 0;
        if (!TryStrToFloatAnySep(parts[2], typed)) throw ExceptionQVX("Not correct data");
        // The distance is typed in the user's length unit but stored in metres.
        distance = ConvertUnits(UserLengthUnit(), ucMeter, typed);
    }
    Angle = angle;
    Distance = distance;
    RepaintNode();
}

TXNV_LayerProps* TQMV_Ray::GetStyle() const { return Fan() ? Fan()->GetStyle() : nullptr; }

// The station is a single point, so the minimum corner of its extent is the point itself, with
// latitude in Y and longitude in X. False means that the fan has no position yet, and the outputs
// are then unchanged.
bool TQMV_Fan::LatLon(double& lat, double& lon) const {
    if (!Coord) return false;
    lat = Coord->Extent.MinY;
    lon = Coord->Extent.MinX;
    return true;
}

// Gives the geographic end of the ray, or false if the fan is hidden or has no position. A known
// target takes precedence over angle and distance, so a snapped ray ends exactly at its target
// whatever was measured.
bool TQMV_Ray::EndLatLon(double& lat, double& lon) const {
    const TQMV_Fan* f = Fan();
    double flat = 0, flon = 0;
    if (!f || !f->GetVisible() || !f->LatLon(flat, flon)) return false;
    if (HasTargetPosition) {
        double h = 0;
        XYZToBLH(TargetPosition[0], TargetPosition[1], TargetPosition[2], &kWGS84, lat, lon, h);
        return true;
    }
    // A distance of 0 means none was measured. With Angle 30, Correction -2 and Distance 0, the
    // end lies 1000 m from the station at azimuth 28.
    const double length = Distance == 0 ? kDefaultRayLength : Distance;
    // Geodesic direct problem on WGS 84 from the station; the fan's orientation correction turns every ray.
    GeodDirectWGS84(flat, flon, length, Angle + f->Correction, lat, lon);
    return true;
}

// Bounds depend on the station, the target, the angle, the distance and the fan's correction, so
// this must run after a change to one of them. They stay invalid when the ray has no end, and
// UpdateScreenPosition and SelectInRect then pass over the ray.
void TQMV_Ray::Recalculate() {
    Bounds = TExtent3D{};
    const TQMV_Fan* f = Fan();
    double lat = 0, lon = 0, flat = 0, flon = 0;
    if (f && f->LatLon(flat, flon) && EndLatLon(lat, lon)) {
        Bounds.Extend(flon, flat, 0);
        Bounds.Extend(lon, lat, 0);
        Bounds.Valid = true;
    }
}

void TQMV_Ray::UpdateScreenPosition(TQVX_MapWindow& map) {
    EndOnScreen = false;
    const TQMV_Fan* f = Fan();
    double lat = 0, lon = 0;
    if (!Bounds.Valid || !f || !f->Coord || !EndLatLon(lat, lon)) return;
    double x1 = f->Coord->ScreenX, y1 = f->Coord->ScreenY;
    const QPointF end = map.LatLonToScreen(lat, lon);
    double x2 = end.x(), y2 = end.y();
    const QRect r = map.ClientRect();
    // Beyond the 32-bit range the point projected to infinity or not at all; clamp before clipping.
    constexpr double kIntMax = 2147483647.0;
    // Decided before clipping, because a clipped end lies on the window's edge and would look like
    // a real one. The range check also keeps the rounded values within int; a NaN fails the
    // comparison and leaves EndOnScreen false.
    if (std::fabs(x2) < kIntMax && std::fabs(y2) < kIntMax)
        EndOnScreen = r.contains(QPoint(static_cast<int>(std::lround(x2)), static_cast<int>(std::lround(y2))));
    const auto limit = [&](double& v) {
        // NaN and infinity are caught here too, and the sign bit chooses the side, so the line
        // still leaves the window in the right direction.
        if (!std::isfinite(v) || std::fabs(v) >= kIntMax) v = std::signbit(v) ? -(kIntMax - 1) : kIntMax - 1;
    };
    limit(x1), limit(y1), limit(x2), limit(y2);
    // A ray wholly outside the window shrinks to one point just off it. Its start and end are then
    // equal, which also makes Draw leave out the arrow head.
    if (!ClipSegmentToRect(x1, y1, x2, y2, r)) x1 = y1 = x2 = y2 = -1;
    StartX = static_cast<float>(x1);
    StartY = static_cast<float>(y1);
    EndX = static_cast<float>(x2);
    EndY = static_cast<float>(y2);
}

void TQMV_Ray::Draw(const QRect& clip, QImage& bmp, bool inverted) {
    const TXNV_LayerProps* s = GetStyle();
    const TQMV_Fan* f = Fan();
    if (!s || !s->LineVisible || !GetVisible() || !f || !f->GetVisible()) return;
    TPen32 pen{static_cast<uint32_t>(s->LineColor), s->LineWidth + 1};
    const bool look = inverted || Selected;
    DrawClippedLine(bmp, pen, clip, look, StartX, StartY, EndX, EndY);
    if (EndX != StartX || EndY != StartY) DrawArrowHead(bmp, pen, clip, look, QPointF(EndX, EndY), QPointF(StartX, StartY));
    // The circle marks the true end only; a ray cut off at the window's edge gets none.
    if (EndOnScreen) DrawEllipse32(bmp, false, 0, &pen, 0, 3, 3, EndX, EndY);
    if (!Name.empty()) {
        // Name along the ray, 6 px above it, kept upright.
        const double angle = std::atan2(EndY - StartY, EndX - StartX) * 180 / std::numbers::pi;
        // Half a turn is added for rays that point left on the screen. At 135 degrees the label is
        // turned to 315, the same as -45, so it lies along the same line without standing on its
        // head.
        const double up = angle > 90 || angle < -90 ? angle + 180 : angle;
        DrawRotatedLabel(bmp, *s, (StartX + EndX) / 2, (StartY + EndY) / 2 - 6, -up, Name, look);
    }
}

// Tests the clipped screen segment, so UpdateScreenPosition must have run for the current view.
// With keep, a ray already selected stays so; without deselect, a miss clears the selection. The
// result is true whenever the state changed, even to unselected, and otherwise the unchanged
// state. The list argument is ignored, since the fan manages the list.
bool TQMV_Ray::SelectInRect(TQMV_IDList*, const QRect& r, bool deselect, bool keep) {
    const TQMV_Fan* f = Fan();
    if (!f || !f->GetVisible() || !Bounds.Valid) return false;
    if (keep && Selected) return true;
    const bool before = Selected;
    const bool hit = SegmentHitsRect(QPointF(StartX, StartY), QPointF(EndX, EndY), QRectF(r));
    if (!deselect)
        Selected = hit;
    else if (hit)
        Selected = false;
    if (Selected == before) return before;
    if (f->Map) Draw(f->Map->ClientRect(), f->Map->Bitmap(), false);
    return true;
}

void TQMV_Ray::SetSelected(bool s) {
    Selected = s;
    TQMV_Fan* f = Fan();
    // The map's selection list receives the fan, not the ray, and only once even if several of its
    // rays are selected.
    if (s && f && f->Map && !f->Map->SelectionList().Contains(f)) f->Map->SelectionList().Add(f);
}

// The argument serves only as a flag: when it is null, the ray leaves the fan but its database row
// stays.
void TQMV_Ray::Delete(TQMV_ID* target) {
    TQMV_Fan* f = Fan();
    if (target && Database && ID) Database->ExecuteBound("DELETE FROM DrawFan WHERE FanID=?", {ID});
    // RemoveObject destroys this ray, so no member may be used after the call.
    if (f) f->RemoveObject(this);  // frees it
}

// ---- fans -----------------------------------------------------------------

TQMV_Fan::TQMV_Fan(TQMV_ID* layer, TXNV_Database* database) : TQMV_DinPoint(layer, database) {}

TQMV_Fan::~TQMV_Fan() {
    // The rays go first, while the fan that they refer to through Owner is still whole.
    Rays.clear();
    DropSnap();
}

void TQMV_Fan::DropSnap() { Unregister(*this, changedList_, freedList_, &OnSnapChanged, &OnTargetFreed); }

void TQMV_Fan::OnSnapChanged(void* object, TUpdateSnapFunList& list) {
    auto* fan = static_cast<TQMV_Fan*>(object);
    fan->RefreshSnap(&list);
}

void TQMV_Fan::OnTargetFreed(void* object, TUpdateSnapFunList& list) {
    auto* fan = static_cast<TQMV_Fan*>(object);
    if (fan->changedList_) fan->changedList_->Remove(&OnSnapChanged, fan);
    list.Remove(&OnTargetFreed, fan);
    fan->changedList_ = fan->freedList_ = nullptr;
    fan->SnapTarget = nullptr;
    fan->RepaintNode();
}

// Works like the ray's refresh, but a found target also moves the station, so the whole fan is
// recalculated. Without a target the present coordinates stay as they are; ReadPosition is what
// loads the fan's own ones.
void TQMV_Fan::RefreshSnap(TUpdateSnapFunList* caller) {
    try {
        TQVX_Point* previous = SnapTarget;
        SnapKind = 0;
        SnapID = 0;
        SnapTarget = nullptr;
        if (Database && ID > 0) {
            SnapKind = ValueAsInt(*Database, "SELECT ActiveC FROM Objects WHERE ObjectID=?", ID);
            if (SnapKind == kSnapReferencePoint || SnapKind == kSnapSite)
                SnapID = ValueAsInt(*Database, "SELECT SiteID FROM Objects WHERE ObjectID=?", ID);
        }
        TQVX_Point* target = FindProjectPoint(SnapKind, SnapID);
        // An unchanged target keeps its registration, since this method also runs from inside that
        // target's change callback.
        if (target != previous || !changedList_) {
            DropSnap();
            if (target) Register(*this, target, changedList_, freedList_, &OnSnapChanged, &OnTargetFreed);
        }
        SnapTarget = target;
        if (target) {
            SetXYZ(target->GetX(), target->GetY(), target->GetZ());
            Recalculate();
        }
        RepaintNode();
    } catch (const std::exception&) {
        if (caller) caller->Remove(&OnSnapChanged, this);
    }
}

void TQMV_Fan::RepaintNode() {
    if (OnRepaintNode) OnRepaintNode(*this);
}

void TQMV_Fan::SnapTo(int kind, int32_t targetID) {
    // The order of the steps matters: the refresh reads this row and moves the station, the
    // correction is computed from the new station, and the recalculation turns the rays by the new
    // correction.
    if (Database) Database->ExecuteBound("UPDATE Objects SET ActiveC=?, SiteID=? WHERE ObjectID=?", {kind, targetID, ID});
    RefreshSnap();
    Correction = AzimuthCorrection();
    Recalculate();
}

// Gives the fan a typed position and releases it from a snapped point. The database is written
// first: if that fails, the transaction is rolled back, the exception goes on to the caller, and
// the fan in memory keeps its old place and registration.
void TQMV_Fan::SetPosition(double x, double y, double z) {
    if (Database && ID > 0) {
        TXNV_Database& db = *Database;
        db.BeginTrans();
        try {
            // CoordType 4: the fan's own typed position (geocentric X, Y, Z), replaced in one transaction.
            db.ExecuteBound("DELETE FROM Coords WHERE ObjectID=? AND CoordType=4", {ID});
            db.ExecuteBound("INSERT INTO Coords (ObjectID, X, Y, Z, CoordType) VALUES (?, ?, ?, ?, 4)", {ID, x, y, z});
            db.ExecuteBound("UPDATE Objects SET ActiveC=4, SiteID=0 WHERE ObjectID=?", {ID});
            db.CommitTrans();
        } catch (...) {
            db.Rollback();
            throw;
        }
    }
    // Without this the former target would go on calling the fan whenever it moved.
    DropSnap();
    SnapTarget = nullptr;
    SnapKind = 4;
    SnapID = 0;
    SetXYZ(x, y, z);
    Recalculate();
}

// The returned ray belongs to Rays. Growth of the vector does not move it, but RemoveObject frees
// it, and so does ReadFan, which clears the list.
TQMV_Ray* TQMV_Fan::AddRay(const std::string& name, double angle) {
    auto ray = std::make_unique<TQMV_Ray>(this, Database);
    ray->Name = name;
    ray->Angle = angle;
    ray->Save();
    ray->Recalculate();
    Rays.push_back(std::move(ray));
    return Rays.back().get();
}

// Orientation correction (degrees): the mean difference between the geodesic azimuth to each
// known target and the angle measured to it.
double TQMV_Fan::AzimuthCorrection() const {
    // The measured angles and targets come from the database rather than from Rays, so changes to
    // a ray count only once they are saved. The station comes from memory and must be up to date
    // before the call.
    if (!Coord || !Database || ID <= 0) return 0;
    auto rs = Database->OpenRecordsetFmt(
        "SELECT DrawFan.Angle, DrawFan.ActiveC, DrawFan.SiteID, Coords.X AS X8, Coords.Y AS Y8, Coords.Z AS Z8, ReferencePoint.X "
        "AS X9, "
        "ReferencePoint.Y AS Y9, ReferencePoint.Z AS Z9, Site.X AS X10, Site.Y AS Y10, Site.Z AS Z10 FROM Objects INNER JOIN "
        "(((DrawFan LEFT JOIN Site ON DrawFan.SiteID = Site.SiteID) LEFT JOIN ReferencePoint ON DrawFan.SiteID = "
        "ReferencePoint.PointID) "
        "LEFT JOIN Coords ON DrawFan.SiteID = Coords.CoordID) ON Objects.ObjectID = DrawFan.ObjectID WHERE "
        "(((Objects.ObjectID)=%d)) "
        "ORDER BY Objects.ObjectID;",
        ID);
    double lat1 = 0, lon1 = 0, h1 = 0;
    XYZToBLH(Coord->X, Coord->Y, Coord->Z, &kWGS84, lat1, lon1, h1);
    // Each difference wrapped into (-180, 180], then the circular mean, so
    // that targets either side of north do not average to the south.
    double sumSin = 0, sumCos = 0;
    int count = 0;
    for (; !rs->Eof(); rs->MoveNext()) {
        const int kind = rs->GetInteger("ActiveC");
        if (kind != 8 && kind != 9 && kind != 10) continue;
        const std::string k = std::to_string(kind);
        const dao::Variant x = rs->GetValue("X" + k);
        // The joins are outer joins, so a ray whose target row does not exist still appears, with
        // NULL coordinates, and is passed over.
        if (x.IsNull()) continue;
        double lat2 = 0, lon2 = 0, h2 = 0;
        XYZToBLH(x.AsDouble(), rs->GetDouble("Y" + k), rs->GetDouble("Z" + k), &kWGS84, lat2, lon2, h2);
        double azimuth = 0;
        InverseAzimuth(lat1, lon1, h1, lat2, lon2, h2, azimuth);
        // An azimuth of 10 and a measured angle of 350 differ by -340, which wraps to 20: the ray
        // has to be turned 20 degrees clockwise.
        const double d = Wrap180(azimuth - rs->GetDouble("Angle")) * std::numbers::pi / 180;
        sumSin += std::sin(d);
        sumCos += std::cos(d);
        ++count;
    }
    // No target, or differences that cancel exactly: no correction.
    if (count == 0 || (std::fabs(sumSin) < 1e-15 && std::fabs(sumCos) < 1e-15)) return 0;
    return std::atan2(sumSin, sumCos) * 180 / std::numbers::pi;
}

void TQMV_Fan::ReloadSnap() {
    if (!Database || ID <= 0) return;
    // The position is read before the refresh, so that a fan without a snapped point also gets its
    // stored coordinates back before the correction is computed from them.
    ReadPosition();
    RefreshSnap();
    Correction = AzimuthCorrection();
    Recalculate();
}

// Loads the station's coordinates according to the fan's ActiveC. The caller must make sure that
// Database is set. The join gives one row for each Coords row of the fan, so for kinds 4 and 8 the
// loop runs on until CoordType matches; for kinds 9 and 10 the first row is enough.
void TQMV_Fan::ReadPosition() {
    TXNV_Database& db = *Database;
    auto row = db.OpenRecordsetFmt(
        "SELECT Objects.ObjectID AS PointID, Objects.ActiveC, Coords.CoordType, Coords.CoordID AS ID, Coords.X AS X4, Coords.Y "
        "AS Y4, "
        "Coords.Z AS Z4, ReferencePoint.X AS X9, ReferencePoint.Y AS Y9, ReferencePoint.Z AS Z9, Site.X AS X10, Site.Y AS Y10, "
        "Site.Z AS Z10 FROM ((Objects LEFT JOIN Site ON Objects.SiteID = Site.SiteID) LEFT JOIN ReferencePoint ON Objects.SiteID "
        "= "
        "ReferencePoint.PointID) LEFT JOIN Coords ON Objects.ObjectID = Coords.ObjectID WHERE (((Objects.ObjectID)=%d)) ORDER BY "
        "Objects.ObjectID, Coords.CoordType",
        ID);
    // If no usable coordinates turn up, Coord stays empty, LatLon returns false and the rays get
    // no bounds.
    Coord.reset();
    for (; !row->Eof(); row->MoveNext()) {
        const int kind = row->GetInteger("ActiveC");
        std::string k;
        // Snap kinds 9 and 10 take the target's coordinates; 4 and 8 the fan's own Coords row of that type.
        if (kind == 9 || kind == 10)
            k = std::to_string(kind);
        else if ((kind == 4 || kind == 8) && !row->GetValue("CoordType").IsNull() && row->GetInteger("CoordType") == kind)
            k = "4";
        else if (kind != 4 && kind != 8)
            break;
        else
            continue;
        // The suffix selects the aliased columns, so kind 9 reads X9, Y9 and Z9. Kinds 4 and 8
        // both read X4, because the query gives the fan's own Coords columns that one alias.
        const dao::Variant x = row->GetValue("X" + k);
        if (!x.IsNull()) SetXYZ(x.AsDouble(), row->GetDouble("Y" + k), row->GetDouble("Z" + k));
        break;
    }
}

void TQMV_Fan::ReadFan() {
    if (!Database || ID <= 0) return;
    TXNV_Database& db = *Database;
    ReadPosition();
    RefreshSnap();
    Correction = AzimuthCorrection();
    // Pointers to the old rays become invalid here. Position and correction are already settled,
    // so the closing Recalculate places the loaded rays in one pass.
    Rays.clear();
    auto rays = db.OpenRecordsetFmt("SELECT * FROM DrawFan WHERE DrawFan.ObjectID=%d ORDER BY DrawFan.FanID", ID);
    while (!rays->Eof()) {
        auto ray = std::make_unique<TQMV_Ray>(this, Database);
        ray->Load(*rays);
        Rays.push_back(std::move(ray));
    }
    Recalculate();
}

void TQMV_Fan::Reload() {
    if (!Database || ID <= 0) return;
    auto rs = Database->OpenRecordsetFmt(
        "SELECT Objects.ObjectType, Objects.ObjectName AS Name, Objects.LayerID FROM Objects WHERE Objects.ObjectID=%d", ID);
    if (rs->Eof()) return;
    // Object type 0 is a fan.
    if (rs->GetInteger("ObjectType") == 0) {
        Name = rs->GetString("Name");
        Label = Name;
        ReadFan();
    }
    Recalculate();
    if (auto* layer = dynamic_cast<TQMV_DrawLayers*>(Owner)) RecalcOwners(layer);
}

// Copies the fan through the database: the new rows are written first and the copy is then loaded
// from them. Null comes back if the fan is not in a fan layer or has no database.
TQMV_Fan* TQMV_Fan::Duplicate() {
    auto* layer = dynamic_cast<TQMV_DrawLayers*>(Owner);
    if (!layer || !Database) return nullptr;
    TQMV_Fan* copy = AddFan(*layer, Name);
    TXNV_Database& db = *Database;
    // A fan without a snap kind is copied as kind 4, a typed position.
    db.ExecuteBound("UPDATE Objects SET ActiveC=?, SiteID=? WHERE ObjectID=?", {SnapKind ? SnapKind : 4, SnapID, copy->ID});
    if (Coord && !SnapTarget)
        db.ExecuteBound("INSERT INTO Coords (ObjectID, X, Y, Z, CoordType) VALUES (?, ?, ?, ?, 4)",
                        {copy->ID, Coord->X, Coord->Y, Coord->Z});
    for (const auto& r : Rays) {
        TQMV_Ray* n = copy->AddRay(r->Name, r->Angle);
        // AddRay has already saved the ray, but without its distance, hence the second save. The
        // snap goes straight into the row and refers to the same target as the original ray.
        n->Distance = r->Distance;
        n->Save();
        if (r->TargetKind)
            db.ExecuteBound("UPDATE DrawFan SET ActiveC=?, SiteID=? WHERE FanID=?", {r->TargetKind, r->TargetID, n->ID});
    }
    // Replaces the rays added above with ones read from their rows, which brings in the snaps, the
    // position and the correction.
    copy->Reload();
    return copy;
}

void TQMV_Fan::SetVisible(bool shown) {
    // The extent's Valid flag holds the visibility, so a fan without a position can be neither
    // shown nor hidden, and a call that changes nothing skips the update of the owners.
    if (!Coord || Coord->Extent.Valid == shown) return;
    Coord->Extent.Valid = shown;
    for (auto& r : Rays) r->SetVisible(shown);
    RecalcOwners(Owner);
}

void TQMV_Fan::SetName(const std::string& n) {
    Name = n;
    Label = n;
    RepaintNode();
}

// The station comes first, because each ray starts from the position held in Coord.
void TQMV_Fan::Recalculate() {
    TQMV_DinPoint::Recalculate();
    for (auto& r : Rays) r->Recalculate();
    RepaintNode();
}

void TQMV_Fan::GetBounds(TExtent3D& e) const {
    TQMV_DinPoint::GetBounds(e);
    for (const auto& r : Rays)
        if (r->Bounds.Valid) e.Unite(r->Bounds);
}

void TQMV_Fan::LoadFromRecordset(TXNV_Recordset& rs) {
    TQMV_DinPoint::LoadFromRecordset(rs);
    Recalculate();
    Correction = AzimuthCorrection();
}

void TQMV_Fan::RemoveObject(TQMV_ID* ray) {
    // The selection list holds plain pointers, so the ray leaves it before the erase below frees
    // the ray.
    if (Map) Map->SelectionList().Remove(ray);
    Rays.erase(std::remove_if(Rays.begin(), Rays.end(), [&](const auto& r) { return r.get() == ray; }), Rays.end());
    Recalculate();
    RecalcOwners(Owner);
}

void TQMV_Fan::UpdateScreenPosition(TQVX_MapWindow& map) {
    TQMV_DinPoint::UpdateScreenPosition(map);
    // The rays take their start from the screen position in Coord, so the point's own update has
    // to precede this.
    for (auto& r : Rays) r->UpdateScreenPosition(map);
}

void TQMV_Fan::Draw(const QRect& clip, QImage& bmp, bool inverted) {
    TQMV_DinPoint::Draw(clip, bmp, inverted);
    for (auto& r : Rays) r->Draw(clip, bmp, inverted);
}

bool TQMV_Fan::SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) {
    const bool wasSelected = Selected;
    // The station and the rays get no list, so that only the fan itself is entered, once, however
    // many of its parts were hit.
    bool answer = TQMV_DinPoint::SelectInRect(nullptr, r, deselect, keep);
    bool anyRay = false;
    for (auto& ray : Rays) {
        if (ray->SelectInRect(nullptr, r, deselect, keep)) answer = true;
        if (ray->Selected) anyRay = true;
    }
    // A selected ray selects its fan even if the station's symbol was missed; after a deselection
    // the fan also stays selected as long as one ray does.
    if (anyRay) Selected = true;
    // The list changes only when the fan's state really changed during this call.
    if (list) {
        if (deselect && wasSelected && !Selected)
            list->Remove(this);
        else if (!deselect && !wasSelected && Selected && !list->Contains(this))
            list->Add(this);
    }
    return answer;
}

void TQMV_Fan::SetSelected(bool s) {
    Selected = s;
    // Sets the fields directly, because TQMV_Ray::SetSelected would also enter the fan in the
    // map's selection list.
    for (auto& r : Rays) r->Selected = s;
}

// ---- fan layers -----------------------------------------------------------

TQMV_DrawLayers::TQMV_DrawLayers(TQMV_ID* group, TXNV_Database* database, std::string name)
    : TQVX_ObjectListNew(group, database, std::move(name)) {
    LayerType = 4;
}

TQMV_DrawLayers::~TQMV_DrawLayers() {
    if (OnFreed) {
        // The callback is moved to a local first, so a handler that resets OnFreed does not
        // destroy the function while it runs.
        const auto freed = std::move(OnFreed);
        freed();
    }
}

void TQMV_DrawLayers::Delete(TQMV_ID* target) {
    // Listeners are told before the base class deletes, while the layer and its fans can still be
    // read.
    if (OnDeleting) OnDeleting(*this);
    TQVX_ObjectListNew::Delete(target);
}

bool TQMV_DrawLayers::SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) {
    const bool answer = TQVX_ObjectListNew::SelectInRect(list, r, deselect, keep);
    // Only the first entry of the list is reported. The list may hold other kinds of objects or
    // fans of other layers, hence the cast and the owner check. The ray passed on is the first
    // selected one, or null if only the station is selected.
    if (OnSelected && list && list->Count() > 0) {
        if (auto* fan = dynamic_cast<TQMV_Fan*>((*list)[0]); fan && fan->Selected && fan->Owner == this) {
            TQMV_Ray* chosen = nullptr;
            for (auto& ray : fan->Rays)
                if (ray->Selected) {
                    chosen = ray.get();
                    break;
                }
            OnSelected(*this, *fan, chosen);
        }
    }
    return answer;
}

// Reads the fans of one layer, passing over objects of other types. Each fan needs its ID before
// ReadFan, which returns at once for an ID of 0. The layer is recalculated once at the end rather
// than after each fan.
void LoadFanLayer(TQMV_DrawLayers& layer) {
    if (!layer.Database) return;
    auto rows = layer.Database->OpenRecordsetFmt(
        "SELECT Objects.ObjectType, Objects.ObjectName AS Name, Objects.ObjectID AS PointID, Objects._GUID FROM Objects WHERE "
        "(((Objects.LayerID)=%d)) ORDER BY Objects.ObjectID",
        layer.ID);
    progress::Report progress = ShowLoadProgress("Read Layer Process --- " + layer.Name, false);
    for (; !rows->Eof(); rows->MoveNext()) {
        if (rows->GetInteger("ObjectType") != 0) continue;
        auto fan = std::make_unique<TQMV_Fan>(&layer, layer.Database);
        fan->ID = rows->GetInteger("PointID");
        fan->Name = rows->GetString("Name");
        fan->Label = fan->Name;
        fan->Style = layer.Style;
        auto* raw = static_cast<TQMV_Fan*>(layer.Add(std::move(fan)));
        raw->ReadFan();
    }
    progress = nullptr;  // closes the window
    layer.Recalculate();
}

// The layer owns the new fan. Only this fan is saved, and Duplicate relies on its ID being set on
// return, since it binds that ID in its own statements.
TQMV_Fan* AddFan(TQMV_DrawLayers& layer, const std::string& name) {
    auto fan = std::make_unique<TQMV_Fan>(&layer, layer.Database);
    fan->Name = name;
    fan->Label = name;
    fan->Style = layer.Style;
    auto* raw = static_cast<TQMV_Fan*>(layer.Add(std::move(fan)));
    const std::vector<TQMV_ID*> one{raw};
    layer.SaveObjects(&one);
    return raw;
}

void RefreshLayerFans(TQMV_DrawLayers& layer) {
    for (size_t i = 0; i < layer.FanCount(); ++i) {
        TQMV_Fan* fan = layer.Fan(i);
        // Snaps of the fan and its rays are refreshed before the fan is recalculated, so the rays'
        // bounds are computed from the new station and the new targets together.
        fan->RefreshSnap();
        for (auto& r : fan->Rays) r->RefreshSnap();
        fan->Recalculate();
    }
    layer.Recalculate();
}

// Accepts both forms of sign without applying it twice: a value of 0.5 with sign -1 gives -0.5,
// and -12.5 gives -12.5 whether or not the sign is reported as well. On failure degrees keeps its
// old value.
bool ParseRayAngle(const std::string& text, double& degrees) {
    double v = 0;
    int sign = 1;
    if (!ParseAngleText(text, v, sign) || !std::isfinite(v)) return false;
    // A plain number comes signed, a degree text with its sign apart.
    // Degrees; a text in degrees-minutes-seconds reports its sign apart from the value.
    degrees = (sign < 0 || std::signbit(v) ? -1 : 1) * std::fabs(v);
    return true;
}

// Returns the lowest free number, so gaps are filled: with Fan0 and Fan2 present the result is
// Fan1. The comparison is case-sensitive. If the container for the kind is null, nothing counts as
// taken and the number is 0.
std::string NextFreeFanName(int kind, const TQMV_DrawLayers* layer, const TQMV_Fan* fan) {
    const std::string base = kind == 1 ? "Fan" : "Ray";
    const auto taken = [&](const std::string& name) {
        if (kind == 1 && layer) {
            for (size_t i = 0; i < layer->FanCount(); ++i)
                if (layer->Fan(i)->Name == name) return true;
        } else if (kind == 2 && fan) {
            for (const auto& r : fan->Rays)
                if (r->Name == name) return true;
        }
        return false;
    };
    for (int n = 0;; ++n)
        if (!taken(base + std::to_string(n))) return base + std::to_string(n);
}

namespace {}  // namespace

// Sets the flag of every ray in the layer, so rays with other names lose their selection.
// CreatePointsWhereRaysMeet works on these flags; the fans' own flags and the map's selection list
// are not touched.
void MarkRaysNamed(TQMV_DrawLayers& layer, const std::string& name) {
    const std::string key = text::ToUpperAscii(name);
    for (size_t i = 0; i < layer.FanCount(); ++i)
        for (auto& r : layer.Fan(i)->Rays) r->Selected = text::ToUpperAscii(r->Name) == key;
}

// Rays of one name (case aside) are sightings of one point: its position is the mean of the pairwise
// intersections and the measured ray ends.
std::vector<TQMV_DinPoint*> CreatePointsWhereRaysMeet(const std::vector<TQMV_DrawLayers*>& fanLayers,
                                                      TQVX_ObjectListNew& target) {
    // Only selected rays take part. The names are kept in upper case as keys, one for each group,
    // and each group yields at most one point.
    std::vector<TQMV_Ray*> rays;
    std::vector<std::string> names;
    TExtent3D box;
    for (TQMV_DrawLayers* layer : fanLayers)
        for (size_t i = 0; i < layer->FanCount(); ++i)
            for (auto& r : layer->Fan(i)->Rays)
                if (r->Selected) {
                    rays.push_back(r.get());
                    if (std::find(names.begin(), names.end(), text::ToUpperAscii(r->Name)) == names.end())
                        names.push_back(text::ToUpperAscii(r->Name));
                    if (r->Bounds.Valid) box.Unite(r->Bounds);
                }
    std::vector<TQMV_DinPoint*> made;
    if (rays.empty()) return made;
    // A local map plane at the centre of the rays' extent, so straight rays intersect as straight lines.
    TQVX_MapCoordSys plane;
    // The centre keeps the plane's origin close to all the stations. Rays without bounds do not
    // contribute to it.
    if (box.Valid) plane.SetOrigin((box.MinY + box.MaxY) / 2, (box.MinX + box.MaxX) / 2);
    struct Segment {
        bool valid = false;
        double n1 = 0, e1 = 0, n2 = 0, e2 = 0;
        bool hasEnd = false;
        double nEnd = 0, eEnd = 0;
    };
    const auto segmentOf = [&](const TQMV_Ray& r) {
        Segment s;
        double lat = 0, lon = 0;
        // A station without a position gives an invalid segment, and every pair that contains it
        // is skipped.
        if (!r.Fan() || !r.Fan()->LatLon(lat, lon)) return s;
        plane.ToMap(lat, lon, s.n1, s.e1);
        // The ray as drawn: its angle turned by the fan's orientation
        // correction, as a 1000 m segment from the station (north and east
        // components from the azimuth). Without the correction the point
        // would not lie where the rays on the map cross.
        const double a = (r.Angle + r.Fan()->Correction) * std::numbers::pi / 180;
        s.n2 = s.n1 + kDefaultRayLength * std::cos(a);
        s.e2 = s.e1 + kDefaultRayLength * std::sin(a);
        if (r.Distance != 0) {
            s.hasEnd = true;
            s.nEnd = s.n1 + r.Distance * std::cos(a);
            s.eEnd = s.e1 + r.Distance * std::sin(a);
        }
        s.valid = true;
        return s;
    };
    target.LoadStored();  // the new points follow every object of the layer
    // Marks where the new points begin, so that the save at the end writes only those.
    const size_t first = target.Objects.size();
    for (const std::string& name : names) {
        std::vector<std::pair<double, double>> points;
        for (size_t i = 0; i < rays.size(); ++i) {
            if (text::ToUpperAscii(rays[i]->Name) != name) continue;
            // Each pair is taken once. A name with a single ray forms no pair and so gives no
            // point, even if its distance was measured.
            for (size_t j = i + 1; j < rays.size(); ++j) {
                if (text::ToUpperAscii(rays[j]->Name) != name) continue;
                const Segment a = segmentOf(*rays[i]), b = segmentOf(*rays[j]);
                if (!a.valid || !b.valid) continue;
                // Measured ends enter the mean before the parallel test, so they count even if the
                // two rays never cross. An end is added for each pair its ray belongs to: with
                // three rays of one name, twice.
                if (a.hasEnd) points.emplace_back(a.nEnd, a.eEnd);
                if (b.hasEnd) points.emplace_back(b.nEnd, b.eEnd);
                const double dn1 = a.n2 - a.n1, de1 = a.e2 - a.e1, dn2 = b.n2 - b.n1, de2 = b.e2 - b.e1;
                const double den = dn1 * de2 - de1 * dn2;
                // Parallel rays do not meet.
                if (std::fabs(den) < 1e-12) continue;
                // t and u are the fractions along the first and second segment. Stations at (0, 0)
                // and 500 m east of it, with azimuths 45 and 315, give den = -1000000 and t = u =
                // 0.354, so the rays meet 250 m north and 250 m east of the first station.
                const double t = ((b.n1 - a.n1) * de2 - (b.e1 - a.e1) * dn2) / den;
                const double u = ((b.n1 - a.n1) * de1 - (b.e1 - a.e1) * dn1) / den;
                // Only intersections within both segments count.
                if (t >= 0 && t <= 1 && u >= 0 && u <= 1) points.emplace_back(a.n1 + t * dn1, a.e1 + t * de1);
            }
        }
        // Rays that neither cross nor have a measured distance leave no point for this name.
        if (points.empty()) continue;
        double sumLat = 0, sumLon = 0;
        for (auto [n, e] : points) {
            double lat = 0, lon = 0;
            plane.FromMap(n, e, lat, lon);
            sumLat += lat;
            sumLon += lon;
        }
        double x = 0, y = 0, z = 0;
        // Mean in latitude and longitude, on the ellipsoid (height 0).
        BLHToXYZ(sumLat / points.size(), sumLon / points.size(), 0, &kWGS84, x, y, z);
        // The key is in upper case, so the new point takes the spelling of the first selected ray
        // of that name.
        std::string shown = name;
        for (TQMV_Ray* r : rays)
            if (text::ToUpperAscii(r->Name) == name) {
                shown = r->Name;
                break;
            }
        made.push_back(target.AddPoint(shown, x, y, z, false));
    }
    target.SaveObjectsFrom(first);
    target.Recalculate();
    return made;
}

// The azimuth runs from p1 to p2, so the order of the arguments matters. Both points are
// geocentric X, Y, Z and are converted to geographic coordinates for the inverse problem.
double AzimuthBetween(const Vec3& p1, const Vec3& p2) {
    double lat1 = 0, lon1 = 0, h1 = 0, lat2 = 0, lon2 = 0, h2 = 0;
    XYZToBLH(p1[0], p1[1], p1[2], &kWGS84, lat1, lon1, h1);
    XYZToBLH(p2[0], p2[1], p2[2], &kWGS84, lat2, lon2, h2);
    double azimuth = 0;
    InverseAzimuth(lat1, lon1, h1, lat2, lon2, h2, azimuth);
    return azimuth;
}

// Fewer than two points give an empty text; points after the second are ignored.
std::string AzimuthOfFirstTwoText(const std::vector<Vec3>& points) {
    if (points.size() < 2) return {};
    return FormatFloatPattern("0.0000", AzimuthBetween(points[0], points[1]));
}

}  // namespace qvx
