/*
 * Converts points between a coordinate system and longitude and latitude on a datum, through PROJ,
 * datum shifts by way of WGS 84 and national grid corrections. SetSystems must come first: it
 * fills the source and target packs and builds their PROJ handles. Forward and Inverse then run
 * the same Convert with the packs swapped: the source's own steps, the datums, the target's units
 * and steps, and last the corrections that rework the result. Steps fail by exception, which
 * Convert turns into false and LastError. Helpers and memoized axes are shared between points, so
 * one object must not serve two threads at once.
 */
#include "coordsys/legacy/CoordConverterNew.h"

#include "coordsys/legacy/NADConverter.h"
#include "coordsys/legacy/NTv2File.h"
#include "coordsys/legacy/ProjectionManager.h"
#include "coordsys/legacy/TransHelenic.h"
#include "coordsys/legacy/TransRomania.h"

#include "core/Exceptions.h"
#include "core/Folders.h"
#include "core/MessageDialog.h"
#include "core/Units.h"

#include "proj4/Proj4Api.h"

#include <cmath>

namespace qvx {

namespace {

constexpr double kD2R = M_PI / 180.0;
constexpr double kR2D = 180.0 / M_PI;
// These three are compared with datum IDs, those of the next line with a system's CatID.
constexpr int kPivot = 74, kHarn = 1017, kAts77 = 1018;
constexpr int kRomanian = 67, kGreek = 69, kStereographic = 21;

// Both ends count. Datum 72 is in the range but takes modes 3 and 2 of the NADCON converter where
// the others take 0 and 1.
bool IsNadcon(int id) { return id >= 62 && id <= 72; }

// Longitude comes first here and latitude first in BLHToXYZ; the angles are degrees.
Vec3 ToXYZ(const EllipsoidAxes& e, double lon, double lat, double h) {
    Vec3 v{};
    BLHToXYZ(lat, lon, h, &e, v[0], v[1], v[2]);
    return v;
}

Vec3 ToXYZ(const geodetic::ExtendedEllipsoid& e, double lon, double lat, double h) {
    Vec3 v{};
    BLHToXYZ(lat, lon, h, e, v[0], v[1], v[2]);
    return v;
}

Vec3 ToXYZ(const TQVX_Datum& d, double lon, double lat, double h) { return ToXYZ(d.Ellipsoid.Axes(), lon, lat, h); }

void FromXYZ(const geodetic::Ellipsoid& e, const Vec3& v, double& lon, double& lat, double& h) {
    XYZToBLH(v[0], v[1], v[2], e, lat, lon, h);
    // 350 becomes -10, while exactly 180 stays as it is.
    if (lon > 180) lon -= 360;  // the settings may ask for 0..360
}

void FromXYZ(const TQVX_Datum& d, const Vec3& v, double& lon, double& lat, double& h) {
    const EllipsoidAxes e = d.Ellipsoid.Axes();
    FromXYZ(geodetic::Ellipsoid::FromAxes(e.a, e.b), v, lon, lat, h);
}

// Shifts the point in place, in degrees; a failed shift becomes an exception that ends the whole
// conversion.
void NTv2(const std::string& folder, const char* from, const char* to, double& lon, double& lat) {
    std::string error;
    if (!NTv2ShiftPointIn(folder, from, to, lon, lat, &error)) throw ExceptionCoordSys(error);
}

}  // namespace

// The target becomes the current datum, so calls can be chained; SetDatum has to name the starting
// datum before the first of them.
void TQVX_DatumConverter::ConvertToDatum(Vec3& xyz, const TQVX_Datum& target) {
    xyz = target.FromWGS84(current_.ToWGS84(xyz));
    current_.Assign(target);
}

TQVX_CoordSysPack::TQVX_CoordSysPack() = default;
// The converter's destructor sets the handles of its own packs to null beforehand, so they are not
// freed a second time here.
TQVX_CoordSysPack::~TQVX_CoordSysPack() {
    proj4::pj_free(Projection);
    proj4::pj_free(LatLong);
}

// A plane similarity about the false origin: the local origin is taken off, the offset scaled and
// turned by the third rotation, and the false origin added back. With a false easting of 500000, a
// shift of 100, scale 1 and no rotation, x = 499950 gives u = 50 and becomes 500050. The first two
// rotations tilt the height by the scaled offsets. Without a local datum the point stays as it is.
void LocalToPlane(const TQVX_CoordSys& s, double& x, double& y, double& z) {
    const TQVX_Datum* l = s.LocalDatum();
    if (!l) return;
    const double sc = static_cast<double>(l->Scale), rx = l->RotationRad[0], ry = l->RotationRad[1], rz = l->RotationRad[2];
    const double u = (x - (s.FalseEasting - l->Shift[0])) * sc, v = (y - (s.FalseNorthing - l->Shift[1])) * sc;
    x = u * std::cos(rz) - v * std::sin(rz) + s.FalseEasting;
    y = u * std::sin(rz) + v * std::cos(rz) + s.FalseNorthing;
    z = z + l->Shift[2] + u * rx + v * ry;
}

// Undoes LocalToPlane step by step, with the transposed rotation; the scale is a divisor and must
// not be zero.
void PlaneToLocal(const TQVX_CoordSys& s, double& x, double& y, double& z) {
    const TQVX_Datum* l = s.LocalDatum();
    if (!l) return;
    const double sc = static_cast<double>(l->Scale), rx = l->RotationRad[0], ry = l->RotationRad[1], rz = l->RotationRad[2];
    const double u = (x - s.FalseEasting) / sc, v = (y - s.FalseNorthing) / sc;
    const double ox = s.FalseEasting - l->Shift[0], oy = s.FalseNorthing - l->Shift[1];
    x = u * std::cos(rz) + v * std::sin(rz) + ox;
    y = v * std::cos(rz) - u * std::sin(rz) + oy;
    // Has to follow the two lines above: x and y are local by now, and (x - ox) * sc is the same u
    // from which LocalToPlane worked out the tilt.
    z = z - l->Shift[2] - (x - ox) * sc * rx - (y - oy) * sc * ry;
}

// nadconDir is copied into nadconDir_ and then moved into nad_, so the class must declare
// nadconDir_ before nad_: members are initialized in declaration order, not in the order written
// here.
TQVX_CoordConverterNew::TQVX_CoordConverterNew(TXNV_Database* db, std::string nadconDir, std::string gridShiftDir)
    : db_(db),
      gridShiftDir_(gridShiftDir.empty() ? GetGridShiftDir() : std::move(gridShiftDir)),
      nadconDir_(nadconDir),
      ctx_(proj4::pj_ctx_alloc()),
      system_(db),
      nad_(std::make_unique<TQVX_NADConverter>(std::move(nadconDir))),
      defaultSystem_(db),
      pivot_(db) {
    // The pivot is the datum between the two sides of the NADCON and HARN roads; without a
    // database it is not loaded.
    if (db_) {
        defaultSystem_.Load(1276);
        pivot_.Load(kPivot, "Datum");
    }
}

TQVX_CoordConverterNew::~TQVX_CoordConverterNew() {
    // Handles before their context.
    proj4::pj_free(source_.Projection);
    proj4::pj_free(source_.LatLong);
    proj4::pj_free(target_.Projection);
    proj4::pj_free(target_.LatLong);
    // The packs are destroyed after this body and free their handles too; without the nulls each
    // handle would be freed twice, the second time after its context is gone.
    source_.Projection = source_.LatLong = target_.Projection = target_.LatLong = nullptr;
    proj4::pj_ctx_free(ctx_);
}

// An empty text leaves the slot as it was. Otherwise the old handle is freed first, and after a
// refusal the slot is null.
void TQVX_CoordConverterNew::InitProj(const std::string& text, proj4::ProjHandle*& slot) {
    if (text.empty()) return;
    proj4::pj_free(slot);
    slot = proj4::pj_init_plus_ctx(ctx_, text.c_str());
    if (!slot) throw ExceptionCoordSys("PROJ refused \"" + text + "\": " + proj4::pj_strerrno(proj4::pj_errno()));
}

void TQVX_CoordConverterNew::SetSystems(const TQVX_CoordSys& s, const TQVX_Datum& d) {
    LastError.clear();
    // Romanian systems give their plane coordinates to their own road,
    // which hands on ETRS89 latitude and longitude.
    const bool romanian = s.CatID == kRomanian;
    // A geographic pack exchanges degrees with the caller and radians with PROJ. A Romanian system
    // counts as one because RomanianStep has already turned its plane coordinates into longitude
    // and latitude.
    source_.Geographic = s.ProjectionID == 1 || romanian;
    source_.Local = s.Local;
    source_.System = std::make_unique<TQVX_CoordSys>(s);
    source_.Datum.Assign(s.Datum());
    target_.Geographic = true;
    target_.Local = false;
    target_.Datum.Assign(d);
    target_.System.reset();
    // Equal IDs select the single PROJ call in ThroughDatums, without NADCON or ShiftDatum.
    sameDatum_ = s.Datum().ID == d.ID;
    // A new pair of systems starts without the handles of the last one.
    for (proj4::ProjHandle** h : {&source_.Projection, &source_.LatLong, &target_.Projection}) {
        // The null matters: InitProj skips an empty text and a geographic source gets no LatLong,
        // so a handle of the previous pair would otherwise stay in use.
        proj4::pj_free(*h);
        *h = nullptr;
    }
    try {
        InitProj(romanian ? s.Datum().Proj4LatLongText() : s.Proj4Text(), source_.Projection);
        // A plane source needs its datum's latitude and longitude as a second handle, so that the
        // projection can be undone apart from the datum shift.
        if (!source_.Geographic) InitProj(s.Datum().Proj4LatLongText(), source_.LatLong);
        InitProj(d.Proj4LatLongText(), target_.Projection);
    } catch (const std::exception& e) {
        // A refused definition does not reach the caller as an exception. The handles not yet
        // built stay null, and the text stays in LastError until the next conversion clears it.
        LastError = e.what();
        if (!Quiet) ExceptionCoordSys(LastError).ShowMessage();
    }
    system_.Assign(s);
}

// Made on first need, so that other systems never pay for it; GreekFiles is a separate object used
// for system 1361.
TQVX_TransHelenic& TQVX_CoordConverterNew::GreekGrids() {
    if (!greekGrids_) greekGrids_ = std::make_unique<TQVX_TransHelenic>(true, nadconDir_, db_);
    return *greekGrids_;
}

TQVX_TransHelenic& TQVX_CoordConverterNew::GreekFiles() {
    if (!greekFiles_) greekFiles_ = std::make_unique<TQVX_TransHelenic>(false, nadconDir_, db_);
    return *greekFiles_;
}

// Creates the object if need be, so the guard can be set before any conversion.
void TQVX_CoordConverterNew::SetGreekGuard(bool on) { GreekFiles().Guard = on; }

// Forward: ETRS89 longitude, latitude, height to easting, northing, normal
// height; inverse the other way. System 1316 takes the second variant.
void TQVX_CoordConverterNew::RomanianStep(bool forward, int systemId, double& a, double& b, double& c) {
    TQVX_TransRomania& r = Romania();
    r.Forward = forward;
    r.SecondVariant = systemId == 1316;
    (forward ? r.Lon : r.E) = a;
    (forward ? r.Lat : r.N) = b;
    (forward ? r.h : r.H) = c;
    r.Execute();
    // Checked before a, b and c are written, so a failed step leaves them as they were.
    if (!r.Error.empty()) throw ExceptionCoordSys(r.Error);
    a = forward ? r.E : r.Lon;
    b = forward ? r.N : r.Lat;
    c = forward ? r.H : r.h;
}

TQVX_TransRomania& TQVX_CoordConverterNew::Romania() {
    if (!romania_) romania_ = std::make_unique<TQVX_TransRomania>(nadconDir_);
    return *romania_;
}

// One projection is kept, keyed by system ID; a call for another ID replaces it and ends the life
// of the reference returned earlier.
TQVX_ProjectionManager& TQVX_CoordConverterNew::Stereographic(const TQVX_CoordSys& s) {
    if (!stereo_ || stereo_->SystemID() != s.ID) stereo_ = std::make_unique<TQVX_ProjectionManager>(s);
    return *stereo_;
}

// Works in place on degrees and metres, and leaves datumConverter_ and its current datum alone.
void TQVX_CoordConverterNew::ShiftDatum(const TQVX_Datum& from, const TQVX_Datum& to, double& lon, double& lat, double& h) {
    // What the datum converter does, without copying both datums a point
    // or working out their semi-minor axes again.
    const Vec3 v = to.FromWGS84(from.ToWGS84(ToXYZ(AxesOf(from).Extended, lon, lat, h)));
    FromXYZ(AxesOf(to).Geodetic, v, lon, lat, h);
}

const TQVX_CoordConverterNew::AxesMemo& TQVX_CoordConverterNew::AxesOf(const TQVX_Datum& d) {
    // Checked against the ellipsoid each time: a datum may be changed in place.
    for (AxesMemo& m : axes_)
        if (m.Datum == &d && m.A == d.Ellipsoid.A && m.InvF == d.Ellipsoid.InvF) return m;
    // A miss refills the two slots in turn: as nextAxes_ goes 4, 5, 6 the slots are 0, 1, 0. A
    // later miss can overwrite the entry, so the reference must be used before the next calls.
    AxesMemo& m = axes_[nextAxes_++ % 2];
    const EllipsoidAxes axes = d.Ellipsoid.Axes();
    m = {&d,
         d.Ellipsoid.A,
         d.Ellipsoid.InvF,
         axes,
         geodetic::ExtendedEllipsoid(axes.a, axes.b),
         geodetic::Ellipsoid::FromAxes(axes.a, axes.b)};
    return m;
}

// Gives longitude and latitude in degrees and the height in metres, since SetSystems makes the
// target geographic.
bool TQVX_CoordConverterNew::Forward(double x, double y, double z, double& ox, double& oy, double& oz) {
    return Convert(source_, target_, x, y, z, ox, oy, oz);
}

// Takes longitude before latitude, in degrees, and returns the system's own coordinates.
bool TQVX_CoordConverterNew::Inverse(double x, double y, double z, double& ox, double& oy, double& oz) {
    return Convert(target_, source_, x, y, z, ox, oy, oz);
}

// Raises nothing derived from std::exception. On false the outputs may hold the values of a
// half-finished conversion and must not be used.
bool TQVX_CoordConverterNew::Convert(TQVX_CoordSysPack& p, TQVX_CoordSysPack& q, double X, double Y, double Z, double& OX,
                                     double& OY, double& OZ) {
    OX = OY = OZ = 0;
    LastError.clear();
    try {
        // The pair's datums as they are (a copy a point would build its
        // rotation matrices anew); the source becomes the pivot after NADCON.
        const TQVX_Datum* ds = &p.Datum;
        const TQVX_Datum* dt = &q.Datum;
        // Kept because SourceToPivotUnits changes X, Y and Z in place, while the Greek corrections
        // at the end need the point as the caller gave it.
        const double inX = X, inY = Y, inZ = Z;
        double x, y, zw;
        SourceToPivotUnits(p, ds, dt, X, Y, Z, x, y, zw);
        ThroughDatums(p, q, ds, dt, x, y, zw);
        PivotUnitsToTarget(q, ds, dt, x, y, zw, OX, OY, OZ);
        // Has to come last: the ATS77 road replaces the OX and OY worked out above and keeps their
        // OZ.
        AtsStereographicAndGreekSteps(p, q, ds, dt, X, Y, Z, inX, inY, inZ, OX, OY, OZ);
        // PROJ can mark a point it could not convert with HUGE_VAL while reporting no error, so
        // the values themselves are checked.
        if (!std::isfinite(OX) || !std::isfinite(OY) || !std::isfinite(OZ))
            throw ExceptionCoordSys("The conversion gave no number");
        return true;
    } catch (const std::exception& e) {
        LastError = e.what();
        return false;
    }
}

// The source's own steps (local plane, Romanian, HARN, stereographic, Greek grid), then its coordinates in
// radians or metres with the height in metres.
void TQVX_CoordConverterNew::SourceToPivotUnits(TQVX_CoordSysPack& p, const TQVX_Datum* ds, const TQVX_Datum* dt, double& X,
                                                double& Y, double& Z, double& x, double& y, double& zw) {
    const TQVX_CoordSys* ps = p.System.get();
    if (p.Local && ps) LocalToPlane(*ps, X, Y, Z);
    if (ps && ps->CatID == kRomanian) RomanianStep(false, ps->ID, X, Y, Z);
    if (ds->ID == kHarn) {
        // The grid gives a position that is taken as lying on the pivot. It is then carried by way
        // of dt to the source's own datum, because ThroughDatums starts its shift from ds. The
        // height is a copy, so Z keeps its value.
        NTv2(gridShiftDir_, "HARN", "NAD83", X, Y);
        double h = Z;
        Vec3 v = ToXYZ(pivot_, X, Y, h);
        datumConverter_.SetDatum(pivot_);
        datumConverter_.ConvertToDatum(v, *dt);
        datumConverter_.SetDatum(*dt);
        datumConverter_.ConvertToDatum(v, *ds);
        FromXYZ(*ds, v, X, Y, h);
    }
    if (ps && ps->CatID == kStereographic) {
        // Inverse receives northing and easting in the latitude and longitude arguments and
        // returns degrees. They are stored as radians because the plane branch below hands X and Y
        // on unchanged.
        double lat = Y, lon = X;
        if (!Stereographic(*ps).Inverse(lat, lon)) throw ExceptionCoordSys("Point outside the projection");
        Y = lat * kD2R;
        X = lon * kD2R;
    }
    // RemoveShift corrects X and Y inside the condition. Systems 1359 to 1361 are left out, and
    // 1361 gets its correction at the very end of the conversion.
    if (ps && ps->CatID == kGreek && (ps->ID < 1359 || ps->ID > 1361) && !GreekGrids().RemoveShift(X, Y))
        throw ExceptionCoordSys("The point lies outside the Greek grid corrections");
    if (p.Geographic) {
        x = X * kD2R;
        y = Y * kD2R;
        zw = Z;
    } else {
        x = X;
        y = Y;
        // Just the height is brought to metres; a height of 10 international feet becomes 3.048. x
        // and y go to PROJ in the projection's own unit.
        zw = ps ? ConvertUnits(ps->UnitID, 7, Z) : Z;
    }
}

// From the source's datum to the target's: one PROJ transformation on a shared datum, else through latitude
// and longitude, NADCON where a datum has its grids, and the datum shift; ds becomes the pivot after NADCON.
void TQVX_CoordConverterNew::ThroughDatums(TQVX_CoordSysPack& p, TQVX_CoordSysPack& q, const TQVX_Datum*& ds,
                                           const TQVX_Datum* dt, double& x, double& y, double& zw) {
    if (sameDatum_) {
        if (!p.Projection || !q.Projection) throw ExceptionCoordSys("No PROJ definition for the conversion");
        if (proj4::pj_transform(p.Projection, q.Projection, 1, 0, &x, &y, &zw) != 0)
            throw ExceptionCoordSys(proj4::pj_strerrno(proj4::pj_errno()));
    } else {
        // Without both handles the call is skipped, and x and y are then taken as radians, the
        // form the stereographic step leaves them in.
        if (!p.Geographic && p.Projection && p.LatLong && proj4::pj_transform(p.Projection, p.LatLong, 1, 0, &x, &y, &zw) != 0)
            throw ExceptionCoordSys(proj4::pj_strerrno(proj4::pj_errno()));
        // NADCON and ShiftDatum work in degrees; PROJ before and after them works in radians.
        x *= kR2D;
        y *= kR2D;
        if (IsNadcon(ds->ID)) {
            nad_->SetMode(ds->ID == 72 ? 3 : 0);
            nad_->Lat = y;
            nad_->Lon = x;
            if (nad_->Convert()) {
                x = nad_->Lon;
                y = nad_->Lat;
                // ds is a reference to the caller's pointer, so the later steps see the pivot as
                // well. When the grids do not cover the point, ds stays and the plain shift goes
                // all the way.
                ds = &pivot_;
            }
        }
        bool shifted = false;
        if (IsNadcon(dt->ID)) {
            // Outside the grids the point goes on from where it was.
            double lon = x, lat = y, h = zw;
            // NADCON starts from the pivot, so another datum is shifted there first. From datum 62
            // to 72 the source side runs mode 0 and makes ds the pivot, this shift is skipped, and
            // mode 2 finishes the road.
            if (ds->ID != kPivot) ShiftDatum(*ds, pivot_, lon, lat, h);
            nad_->SetMode(dt->ID == 72 ? 2 : 1);
            nad_->Lat = lat;
            nad_->Lon = lon;
            if (nad_->Convert()) {
                x = nad_->Lon;
                y = nad_->Lat;
                zw = h;
                shifted = true;
            }
        }
        // Also the fallback when the target's grids fail: x, y and zw are still untouched then, as
        // the attempt used copies.
        if (!shifted) ShiftDatum(*ds, *dt, x, y, zw);
        x *= kD2R;
        y *= kD2R;
        if (!q.Geographic && q.Projection && q.LatLong && proj4::pj_transform(q.LatLong, q.Projection, 1, 0, &x, &y, &zw) != 0)
            throw ExceptionCoordSys(proj4::pj_strerrno(proj4::pj_errno()));
    }
}

// The target's coordinates in its units, then its own steps (local plane, Romanian, HARN).
void TQVX_CoordConverterNew::PivotUnitsToTarget(TQVX_CoordSysPack& q, const TQVX_Datum* ds, const TQVX_Datum* dt, double x,
                                                double y, double zw, double& OX, double& OY, double& OZ) {
    const TQVX_CoordSys* qs = q.System.get();
    if (q.Geographic) {
        OX = x * kR2D;
        OY = y * kR2D;
        OZ = zw;
    } else {
        OX = x;
        OY = y;
        // The mirror of the source side: metres back to the system's unit, for the height alone.
        OZ = qs ? ConvertUnits(7, qs->UnitID, zw) : zw;
    }
    // These steps undo those of SourceToPivotUnits; a Romanian system is geographic here, so
    // RomanianStep receives degrees.
    if (q.Local && qs) PlaneToLocal(*qs, OX, OY, OZ);
    if (qs && qs->CatID == kRomanian) RomanianStep(true, qs->ID, OX, OY, OZ);
    if (dt->ID == kHarn) {
        // The HARN road backwards: from dt through ds to the pivot, then the grid. h is a copy, so
        // OZ is not changed by it.
        double h = OZ;
        Vec3 v = ToXYZ(*dt, OX, OY, h);
        datumConverter_.SetDatum(*dt);
        datumConverter_.ConvertToDatum(v, *ds);
        datumConverter_.SetDatum(*ds);
        datumConverter_.ConvertToDatum(v, pivot_);
        FromXYZ(pivot_, v, OX, OY, h);
        NTv2(gridShiftDir_, "NAD83", "HARN", OX, OY);
    }
}

// The ATS77 road of either side, the target's stereographic projection and the Greek grids of both sides.
void TQVX_CoordConverterNew::AtsStereographicAndGreekSteps(TQVX_CoordSysPack& p, TQVX_CoordSysPack& q, const TQVX_Datum* ds,
                                                           const TQVX_Datum* dt, double X, double Y, double Z, double inX,
                                                           double inY, double inZ, double& OX, double& OY, double& OZ) {
    const TQVX_CoordSys* ps = p.System.get();
    const TQVX_CoordSys* qs = q.System.get();
    if (ds->ID == kAts77) {
        // Starts again from the source's coordinates instead of the result so far; those of a
        // plane source are read as radians.
        double lon = X, lat = Y, h = Z;
        if (!p.Geographic) {
            lon *= kR2D;
            lat *= kR2D;
        }
        NTv2(gridShiftDir_, "NAD83", "ATS77", lon, lat);
        // Note the argument order: the height stands between longitude and latitude.
        Datum151Step(*dt, false, lon, h, lat);
        OX = lon;
        OY = lat;
    } else if (dt->ID == kAts77) {
        double lon = X, lat = Y, h = Z;
        // Reverse order of the branch above: the datum step first, then the grid.
        Datum151Step(*ds, true, lon, h, lat);
        NTv2(gridShiftDir_, "ATS77", "NAD83", lon, lat);
        OX = lon;
        OY = lat;
        if (!q.Geographic) {
            // Back to radians, which the stereographic step below expects of a plane target.
            OX *= kD2R;
            OY *= kD2R;
        }
    }
    if (qs && qs->CatID == kStereographic) {
        if (!q.Geographic) {
            OX *= kR2D;
            OY *= kR2D;
        }
        // Forward takes degrees and returns northing in lat and easting in lon.
        double lat = OY, lon = OX;
        if (!Stereographic(*qs).Forward(lat, lon)) throw ExceptionCoordSys("Point outside the projection");
        OY = lat;
        OX = lon;
    }
    // Systems 1359 and 1360 take no correction as a target; 1361 uses the file-based object and
    // the others the grids.
    if (qs && qs->CatID == kGreek && qs->ID != 1359 && qs->ID != 1360) {
        TQVX_TransHelenic& g = qs->ID == 1361 ? GreekFiles() : GreekGrids();
        if (!g.ApplyShift(OX, OY, inX, inY, inZ)) throw ExceptionCoordSys("The point lies outside the Greek grid corrections");
    }
    // The correction SourceToPivotUnits left out for 1361, applied to the finished result with the
    // caller's original easting and northing.
    if (ps && ps->CatID == kGreek && ps->ID == 1361 && !GreekFiles().SourceShift1361(OX, OY, OZ, inX, inY))
        throw ExceptionCoordSys("The point lies outside the Greek grid corrections");
}

}  // namespace qvx
