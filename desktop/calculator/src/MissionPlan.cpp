/*
 * Plans an observation session: where the satellites stand over time, which of them the points can
 * use, and how good the geometry is. SetFromObject or LoadFromDatabase fills points, time span and
 * cutoff. ComputeSatellitePositions then builds Epochs, ComputeAzEl derives directions from them,
 * and ComputeDOP selects satellites and rates them, so the three run in that order. A change of
 * cutoff, obstructions, exclusions or selected points needs ComputeDOP alone. Obstruction corners
 * are kept in radians but satellite directions in degrees; the two meet in pixels on a sky plot.
 */
#include "calculator/MissionPlan.h"

#include "core/GeoRoutines.h"
#include "gnss/Ephemeris.h"
#include "gnss/EphemerisStore.h"
#include "gnss/models/Constants.h"
#include "project/Line.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace qvx {

namespace {

constexpr double kDeg = std::numbers::pi / 180;
constexpr double kLight = gnss::kSpeedOfLight;
constexpr double kOmegaEarth = gnss::kGpsEarthRotation;
constexpr long double kPivotLimit = 1.0842021724855044e-19L;  // 2^-63
const double kNaN = std::numeric_limits<double>::quiet_NaN();

using ld = long double;

// Index of the largest absolute value of column c from row c down; the upper
// row wins a tie.
int LargestAbsIndex(const ld a[4][5], int c) {
    int best = c;
    for (int r = c + 1; r < 4; ++r)
        if (std::fabs(a[r][c]) > std::fabs(a[best][c])) best = r;
    return best;
}

// Solves n * q = e, where e is the unit vector with its 1 at the given column, so q is that column
// of the inverse. Returns false for a singular matrix, with q unwritten.
bool SolveLinear4(const double n[4][4], int column, ld q[4]) {
    ld a[4][5];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) a[r][c] = n[r][c];
        a[r][4] = r == column ? 1 : 0;
    }
    // Bringing the largest remaining value to the diagonal keeps the factors f at or below 1 in
    // size, which limits round-off. It also lets a solvable matrix with a zero on its diagonal
    // through.
    for (int c = 0; c < 3; ++c) {
        const int p = LargestAbsIndex(a, c);
        if (p != c)
            for (int k = 0; k < 5; ++k) std::swap(a[p][k], a[c][k]);
        if (std::fabs(a[c][c]) < kPivotLimit) return false;
        for (int r = c + 1; r < 4; ++r) {
            const ld f = a[r][c] / a[c][c];
            for (int k = c; k < 5; ++k) a[r][k] -= f * a[c][k];
        }
    }
    // The loop above stops at column 2, so the last pivot is tested here, before it is divided by.
    if (std::fabs(a[3][3]) < kPivotLimit) return false;
    // Back substitution runs upwards, as each row needs the q values of the rows below it.
    for (int r = 3; r >= 0; --r) {
        ld s = a[r][4];
        for (int k = r + 1; k < 4; ++k) s -= a[r][k] * q[k];
        q[r] = s / a[r][r];
    }
    return true;
}

// The pivots do not depend on the right-hand side, so a singular matrix already fails at column 0
// and q stays untouched.
bool Invert4(const double n[4][4], double q[4][4]) {
    for (int c = 0; c < 4; ++c) {
        ld col[4];
        if (!SolveLinear4(n, c, col)) return false;
        for (int r = 0; r < 4; ++r) q[r][c] = static_cast<double>(col[r]);
    }
    return true;
}

// The rows are the north, east and up directions in geocentric axes. At latitude 0 and longitude 0
// they are (0, 0, 1), (0, 1, 0) and (1, 0, 0).
void NeuRotation(double latDeg, double lonDeg, ld r[3][3]) {
    const ld phi = latDeg * kDeg, lam = lonDeg * kDeg;
    const ld sp = std::sin(phi), cp = std::cos(phi), sl = std::sin(lam), cl = std::cos(lam);
    r[0][0] = -sp * cl, r[0][1] = -sp * sl, r[0][2] = cp;
    r[1][0] = -sl, r[1][1] = cl, r[1][2] = 0;
    r[2][0] = cp * cl, r[2][1] = cp * sl, r[2][2] = sp;
}

}  // namespace

// Takes radians. The zenith lies at (R, R), the horizon on a circle of radius R - 10, and north
// points up. With R 110, azimuth 90 and elevation 45 degrees, z is 45, so x = 110 + 50 = 160 and y
// = 110.
void AzElToPixel(int R, double az, double el, int& x, int& y) {
    const double z = (std::numbers::pi / 2 - el) * 180 / std::numbers::pi;
    x = R + static_cast<int>(std::lround(std::sin(az) * z / 90 * (R - 10)));
    y = R - static_cast<int>(std::lround(std::cos(az) * z / 90 * (R - 10)));
}

// Undoes AzElToPixel apart from its rounding: (160, 110) with R 110 gives 90 and 45 degrees,
// returned in radians. Pixels beyond the horizon circle get a negative elevation. R must not be
// 10.
void PixelToAzEl(int R, double x, double y, double& az, double& el) {
    el = (1 - std::hypot(x - R, y - R) / (R - 10)) * 90 * kDeg;
    az = std::atan2(x - R, R - y);
    if (az < 0) az += 2 * std::numbers::pi;
}

// Flips inside at each edge crossed by a ray running from the point towards larger x; an odd
// number of crossings means inside. The last corner joins the first, and an empty polygon contains
// nothing.
bool PointInPolygon(const std::vector<TSinglePoint>& p, double x, double y) {
    bool inside = false;
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const double xi = p[i].X, yi = p[i].Y, xj = p[j].X, yj = p[j].Y;
        // The half-open y range keeps a ray through a corner from being miscounted. It also leaves
        // out horizontal edges, so yj - yi is not zero when it is divided by.
        if (y < std::max(yi, yj) && y >= std::min(yi, yj) && (y - yi) * (xj - xi) / (yj - yi) > x - xi) inside = !inside;
    }
    return inside;
}

// ---- obstructions

void TQVX_Obstruction::LoadFromRecordset(TXNV_Recordset& rs) {
    Vertices.clear();
    // Reads the consecutive rows of one ObstructionID and leaves the cursor on the first row of
    // the next, so the caller can loop without a MoveNext. The cursor has to be on a row at entry.
    const int id = rs.GetInteger("ObstructionID");
    while (!rs.Eof() && rs.GetInteger("ObstructionID") == id) {
        Vertices.push_back({static_cast<float>(rs.GetDouble("X")), static_cast<float>(rs.GetDouble("Y"))});
        rs.MoveNext();
    }
}

// Appends one row per corner and removes nothing; TQVX_MissionPoint::Save deletes the old rows
// beforehand.
void TQVX_Obstruction::Save(int32_t pointID, int32_t number) const {
    auto rs = Database->OpenRecordset("SELECT * FROM [Obstruction] WHERE ObstructionID = -1");
    for (const auto& v : Vertices) {
        rs->AddNew();
        rs->SetValue("PointID", int{pointID});
        rs->SetValue("ObstructionID", int{number});
        rs->SetValue("X", double{v.X});
        rs->SetValue("Y", double{v.Y});
        rs->Update();
    }
}

// X of a corner is the azimuth and Y the elevation, both in radians. A bad index throws from at().
void TQVX_Obstruction::VertexToPixel(int R, int index, int& x, int& y) const {
    const auto& v = Vertices.at(static_cast<size_t>(index));
    AzElToPixel(R, v.X, v.Y, x, y);
}

void TQVX_Obstruction::PixelToVertex(int R, int index, double x, double y) {
    double az = 0, el = 0;
    PixelToAzEl(R, x, y, az, el);
    Vertices.at(static_cast<size_t>(index)) = {static_cast<float>(az), static_cast<float>(el)};
}

// The pixels depend on R and on the corners, so this has to run again after either changes and
// before IsVisible reads PixelPolygon.
void TQVX_Obstruction::UpdatePixelPolygon(int R) {
    PixelPolygon.resize(Vertices.size());
    for (size_t i = 0; i < Vertices.size(); ++i) {
        int x = 0, y = 0;
        VertexToPixel(R, static_cast<int>(i), x, y);
        PixelPolygon[i] = {static_cast<float>(x), static_cast<float>(y)};
    }
}

// ---- points

void TQVX_MissionPoint::Assign(const TQVX_MissionPoint& o) {
    PointID = o.PointID;
    PointName = o.PointName;
    Lat = o.Lat;
    Lon = o.Lon;
    Alt = o.Alt;
    // Obstructions are copied into this point's own objects, so the two points share none. AzEl is
    // not copied; ComputeAzEl fills it.
    SetObstructionCount(o.ObstructionCount());
    for (size_t i = 0; i < obstructions_.size(); ++i) {
        obstructions_[i]->Assign(*o.obstructions_[i]);
        obstructions_[i]->PixelPolygon = o.obstructions_[i]->PixelPolygon;
    }
    LastObstructionClosed = true;
    Modified = false;
}

TQVX_Obstruction* TQVX_MissionPoint::Obstructions(int index) {
    if (index < 0 || index >= ObstructionCount()) return nullptr;
    return obstructions_[static_cast<size_t>(index)].get();
}

// Keeps existing obstructions up to n and adds empty ones where needed; a negative n counts as 0.
// resize leaves null pointers in new slots, which the loop replaces.
void TQVX_MissionPoint::SetObstructionCount(int n) {
    n = std::max(n, 0);
    obstructions_.resize(static_cast<size_t>(n));
    for (auto& o : obstructions_)
        if (!o) o = std::make_unique<TQVX_Obstruction>(Database);
}

// Takes the current row and moves rs on by one, which is why the loop in LoadFromDatabase has no
// MoveNext of its own.
void TQVX_MissionPoint::LoadFromRecordset(TXNV_Recordset& rs) {
    PointID = rs.GetInteger("PointID");
    PointName = rs.GetString("PointName");
    Lat = rs.GetDouble("Lat");
    Lon = rs.GetDouble("Lon");
    Alt = rs.GetDouble("Alt");
    LastObstructionClosed = true;
    Modified = false;
    rs.MoveNext();
    obstructions_.clear();
    // The corners of an obstruction are consecutive rows in the order saved.
    auto o = Database->OpenRecordsetBound("SELECT * FROM [Obstruction] WHERE PointID = ? ORDER BY ObstructionID",
                                          {dao::Variant(int{PointID})});
    while (!o->Eof()) {
        auto ob = std::make_unique<TQVX_Obstruction>(Database);
        ob->LoadFromRecordset(*o);
        obstructions_.push_back(std::move(ob));
    }
}

// Updates the row with this PointID, or inserts one if there is none, and then replaces the
// point's obstruction rows. SaveToDatabase supplies the transaction around these steps.
void TQVX_MissionPoint::Save() {
    auto rs = Database->OpenRecordsetBound("SELECT * FROM [MissionPoint] WHERE PointID = ?", {dao::Variant(int{PointID})});
    if (rs->Eof()) {
        rs->AddNew();
        // The new id is fetched at once because the obstruction rows written below refer to it.
        PointID = rs->GetInteger("PointID");
    } else {
        rs->Edit();
    }
    rs->SetValue("PointName", PointName);
    rs->SetValue("Lat", Lat);
    rs->SetValue("Lon", Lon);
    rs->SetValue("Alt", Alt);
    rs->Update();
    Database->ExecuteBound("DELETE FROM [Obstruction] WHERE PointID = ?", {dao::Variant(int{PointID})});
    // Obstructions are renumbered from 1 at each save, in list order.
    for (size_t i = 0; i < obstructions_.size(); ++i) obstructions_[i]->Save(PointID, static_cast<int32_t>(i + 1));
}

void TQVX_MissionPoint::UpdatePixelPolygons(int R) {
    for (auto& o : obstructions_) o->UpdatePixelPolygon(R);
}

// Takes degrees, elevation first. R must be the radius last given to UpdatePixelPolygons, because
// the test runs in pixels. With R 110, e 45 and a 90, f is 50 and the pixel tested is (160, 110),
// the same that AzElToPixel yields.
bool TQVX_MissionPoint::IsVisible(int R, double e, double a) const {
    if (obstructions_.empty()) return true;
    const double f = (R - 10) - e * 2 * (R - 10) / 180;
    const double gx = std::trunc(std::sin(a * kDeg) * f), gy = std::trunc(std::cos(a * kDeg) * f);
    for (const auto& o : obstructions_)
        if (PointInPolygon(o->PixelPolygon, R + gx, R - gy)) return false;
    return true;
}

void TQVX_MissionPoint::GeocentricXyz(double& x, double& y, double& z) const { BLHToXYZ(Lat, Lon, Alt, nullptr, x, y, z); }

// ---- free routines

namespace {

// The point's local frame: up along the geocentric radius, east (-Y, X, 0).
struct LocalFrame {
    double x = 0, y = 0, z = 0;
    double u[3]{}, e[3]{}, n[3]{};
    // Stays false near the Earth's axis; the three direction vectors are then zero and must not be
    // used.
    bool valid = false;
};

LocalFrame FrameOf(const TQVX_MissionPoint& point) {
    LocalFrame f;
    point.GeocentricXyz(f.x, f.y, f.z);
    const double h = std::hypot(f.x, f.y);
    // East has no direction on the axis itself, where h is 0 and the divisions below would fail.
    if (h < 1) return f;
    const double r = std::sqrt(h * h + f.z * f.z);
    f.u[0] = f.x / r, f.u[1] = f.y / r, f.u[2] = f.z / r;
    f.e[0] = -f.y / h, f.e[1] = f.x / h, f.e[2] = 0;
    // north = up x east
    f.n[0] = -f.u[2] * f.e[1], f.n[1] = f.u[2] * f.e[0], f.n[2] = f.u[0] * f.e[1] - f.u[1] * f.e[0];
    f.valid = true;
    return f;
}

// Returns degrees: azimuth from north through east, with negative angles raised by 360, and
// elevation from -90 to 90. Both are NaN without a valid frame or position.
void FrameAzEl(const LocalFrame& f, const Xyz& sat, double& az, double& el) {
    az = el = kNaN;
    if (!f.valid || std::isnan(sat.X) || std::isnan(sat.Y) || std::isnan(sat.Z)) return;
    const double d[3] = {sat.X - f.x, sat.Y - f.y, sat.Z - f.z};
    // The third term is missing because e[2] is zero.
    const double de = d[0] * f.e[0] + d[1] * f.e[1];
    const double dn = d[0] * f.n[0] + d[1] * f.n[1] + d[2] * f.n[2];
    const double du = d[0] * f.u[0] + d[1] * f.u[1] + d[2] * f.u[2];
    const double horizontal = std::hypot(de, dn);
    el = horizontal == 0 ? (du > 0 ? 90.0 : -90.0) : std::atan2(du, horizontal) / kDeg;
    double a = std::atan2(de, dn) / kDeg;
    if (a < 0) a += 360;
    az = a;
}

}  // namespace

// Builds the frame on each call; ComputeAzEl builds it once per point and reuses it for all
// satellites and epochs.
void PointAzEl(const TQVX_MissionPoint& point, const Xyz& sat, double& az, double& el) { FrameAzEl(FrameOf(point), sat, az, el); }

// Fills dop in the order position, vertical, horizontal, time, overall. Four satellites are the
// minimum for four unknowns, three coordinates and a clock. The values count when true is
// returned; the last check comes after dop has been written.
bool DilutionOfPrecision(const TQVX_MissionPoint& point, const Xyz* sats, int n, DopValues& dop) {
    if (n <= 3) return false;
    double x = 0, y = 0, z = 0;
    point.GeocentricXyz(x, y, z);
    double N[4][4] = {};
    for (int i = 0; i < n; ++i) {
        const ld ux = x - sats[i].X, uy = y - sats[i].Y, uz = z - sats[i].Z;
        const ld r = std::sqrt(ux * ux + uy * uy + uz * uz);
        if (!(r > 0)) return false;
        // One row of the design matrix: the unit vector between point and satellite, and 1 for the
        // clock. Its direction does not matter, as reversing it flips the signs of the terms
        // linking position and clock but not the variances. N sums the products of these rows.
        const ld g[4] = {ux / r, uy / r, uz / r, 1};
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b) N[a][b] += static_cast<double>(g[a] * g[b]);
    }
    double Q[4][4];
    if (!Invert4(N, Q)) return false;
    ld R[3][3];
    NeuRotation(point.Lat, point.Lon, R);
    ld Qp[3][3];
    // Turns the position block of the inverse into north, east and up, so that horizontal and
    // vertical parts can be separated.
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            ld s = 0;
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l) s += R[a][k] * Q[k][l] * R[b][l];
            Qp[a][b] = s;
        }
    const ld t = Qp[0][0] + Qp[1][1] + Qp[2][2];
    // Round-off on weak geometry can leave a negative variance. The negated comparisons refuse NaN
    // as well, before any square root is taken.
    if (!(t >= 0) || !(Qp[2][2] >= 0) || !(Qp[0][0] + Qp[1][1] >= 0) || !(Q[3][3] >= 0)) return false;
    // With variances of 1 north, 1 east, 4 up and 3 for the clock, the values are about 2.45, 2,
    // 1.41, 1.73 and 3.
    dop = {static_cast<double>(std::sqrt(t)), static_cast<double>(std::sqrt(Qp[2][2])),
           static_cast<double>(std::sqrt(Qp[0][0] + Qp[1][1])), std::sqrt(Q[3][3]), static_cast<double>(std::sqrt(t + Q[3][3]))};
    for (double v : dop)
        if (!std::isfinite(v)) return false;
    return true;
}

// Finds where the satellite was when the signal received at reception left it, expressed in the
// Earth-fixed axes of the reception time. result is written on success alone.
bool SatPositionForReceiver(TQVX_EphemArrayRT& store, const Xyz& receiver, gnss::models::SatNumber sat, double extraDelay,
                            double travelTime, gnss::models::GpsTime reception, Xyz& result) {
    TQVX_Ephem* e = nullptr;
    // Whatever EphemOf throws is taken as the satellite being unavailable, so one satellite does
    // not end the caller's loop.
    try {
        e = &store.EphemOf(sat);
    } catch (...) {
        return false;
    }
    // A record the satellite broadcasts as unhealthy places it nowhere: its
    // orbit may be under manoeuvre, and no receiver tracks it for a fix.
    if (e->Data.Health != 0) return false;
    const double T = static_cast<double>(gnss::models::GpsTimeOfWeek(reception)) / gnss::models::kTicksPerSecond;
    double tau = travelTime;
    Xyz p;
    // Position and travel time depend on each other. The first round uses the caller's guess, the
    // second the distance just found.
    for (int k = 0; k < 2; ++k) {
        const double t = T - tau - extraDelay;
        const double c = e->ClockCorrection(t - e->ClockCorrection(t));
        gnss::models::SatPosition s;
        e->SatPosition(s, t - c);
        if (std::isnan(s.X)) return false;
        tau = std::hypot(s.X - receiver.X, s.Y - receiver.Y, s.Z - receiver.Z) / kLight;
        // The Earth turns while the signal travels: for 0.07 s, w is about 5.1e-6 rad, more than
        // 100 m at the radius of a GPS orbit. Each round rotates the fresh s, so the turn is not
        // applied twice.
        const double w = kOmegaEarth * tau;
        p = {s.X * std::cos(w) + s.Y * std::sin(w), -s.X * std::sin(w) + s.Y * std::cos(w), s.Z};
    }
    if (std::isnan(p.X)) return false;
    result = p;
    return true;
}

// ---- the plan

TQVX_MissionPoints::TQVX_MissionPoints(TXNV_Database* database, bool useEphemerides)
    : Database(database), UseEphemerides(useEphemerides) {
    // Without a database Ephemerides stays null even when UseEphemerides is set, hence the paired
    // tests further down.
    if (useEphemerides && database) Ephemerides = std::make_unique<TQVX_EphemArray>(database, nullptr);
}

TQVX_MissionPoints::~TQVX_MissionPoints() = default;

// Keeps existing points and adds new ones as needed. The current point is pulled back into range,
// or to 0 for an empty list, and the first and last point follow it.
void TQVX_MissionPoints::SetCount(int n) {
    points_.resize(static_cast<size_t>(std::max(n, 0)));
    for (auto& p : points_)
        if (!p) p = std::make_unique<TQVX_MissionPoint>(Database);
    SetCurrentPoint(std::clamp(CurrentPoint, 0, std::max(Count() - 1, 0)));
}

TQVX_MissionPoint* TQVX_MissionPoints::Items(int index) {
    if (index < 0 || index >= Count()) return nullptr;
    return points_[static_cast<size_t>(index)].get();
}

int TQVX_MissionPoints::IndexOf(const TQVX_MissionPoint* point) const {
    for (size_t i = 0; i < points_.size(); ++i)
        if (points_[i].get() == point) return static_cast<int>(i);
    return -1;
}

// Contents move down one place and the last object is destroyed, so a pointer obtained earlier
// from Items may now show the next point's data.
void TQVX_MissionPoints::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    for (int i = index; i + 1 < Count(); ++i) points_[static_cast<size_t>(i)]->Assign(*points_[static_cast<size_t>(i + 1)]);
    SetCount(Count() - 1);
}

void TQVX_MissionPoints::SetAllPoints(bool flag) {
    AllPoints = flag;
    // Selecting the same point again rebuilds FirstPoint and LastPoint under the new flag.
    SetCurrentPoint(CurrentPoint);
}

// FirstPoint to LastPoint is the range that ComputeDOP covers. The index is not checked here;
// SetCount and LoadFromDatabase clamp it before calling.
void TQVX_MissionPoints::SetCurrentPoint(int index) {
    CurrentPoint = index;
    if (AllPoints) {
        FirstPoint = 0;
        LastPoint = std::max(Count() - 1, 0);
    } else {
        FirstPoint = LastPoint = index;
    }
}

// Both point tables are emptied and rewritten within one transaction, so a failure on the way
// rolls the stored plan back and the exception reaches the caller.
void TQVX_MissionPoints::SaveToDatabase() {
    Database->BeginTrans();
    try {
        Database->Execute("DELETE FROM [MissionPoint]");
        Database->Execute("DELETE FROM [Obstruction]");
        auto rs = Database->OpenRecordset("SELECT * FROM [MissionPlanning]");
        if (rs->Eof())
            rs->AddNew();
        else
            rs->Edit();
        rs->SetValue("GPSTimeBeg", dao::Currency{GPSTimeBeg});
        rs->SetValue("GPSTimeEnd", dao::Currency{GPSTimeEnd});
        rs->SetValue("CutOffAngle", int{std::clamp(CutOffAngle, 0, 90)});
        rs->Update();
        rs.reset();
        for (auto& p : points_) {
            p->PointID = 0;  // the rows are gone: every point takes a new id
            p->Save();
        }
        Database->CommitTrans();
    } catch (...) {
        Database->Rollback();
        throw;
    }
}

void TQVX_MissionPoints::LoadFromDatabase(int projectCutOff) {
    auto rs = Database->OpenRecordset("SELECT * FROM [MissionPlanning]");
    if (rs->Eof()) {
        // Without a settings row the plan covers one day from the start of the current one, with
        // the project's cutoff.
        const gnss::models::GpsTime today = gnss::models::GpsTimeDayStart(CurrentGpsTime());
        GPSTimeBeg = today;
        GPSTimeEnd = today + gnss::models::kTicksPerDay;
        CutOffAngle = projectCutOff;
    } else {
        GPSTimeBeg = rs->GetInt64("GPSTimeBeg");
        GPSTimeEnd = rs->GetInt64("GPSTimeEnd");
        CutOffAngle = rs->GetInteger("CutOffAngle");
    }
    rs.reset();
    points_.clear();
    auto p = Database->OpenRecordset("SELECT * FROM [MissionPoint] ORDER BY PointID");
    while (!p->Eof()) {
        auto point = std::make_unique<TQVX_MissionPoint>(Database);
        point->LoadFromRecordset(*p);
        points_.push_back(std::move(point));
    }
    CurrentTime = GPSTimeBeg;
    SetCurrentPoint(std::clamp(CurrentPoint, 0, std::max(Count() - 1, 0)));
    // Loading the ephemerides comes last, as it needs the time span read above.
    if (UseEphemerides && Ephemerides) Ephemerides->Load(GPSTimeBeg, GPSTimeEnd);
}

// Whatever can make this return false is checked while places is gathered, so a false return
// leaves the plan unchanged. A record set gives one point and a vector two; other kinds return
// true and change nothing.
bool TQVX_MissionPoints::SetFromObject(TQVX_Feature& object, int projectCutOff, std::string* reason) {
    auto fail = [&](const std::string& why) {
        if (reason) *reason = why;
        return false;
    };
    struct Place {
        std::string name;
        double x, y, z;
    };
    std::vector<Place> places;
    gnss::models::GpsTime begin = 0, end = 0;
    if (object.Kind == okRecordset) {
        auto& rec = static_cast<TQVX_Recordset&>(object);
        if (rec.X == 0 && rec.Y == 0 && rec.Z == 0) return fail("The record set " + rec.Name + " has no position");
        places.push_back({rec.Name, rec.X, rec.Y, rec.Z});
        begin = rec.GPSTimeBeg;
        end = rec.GPSTimeEnd;
    } else if (object.Kind == okVector) {
        auto& vec = static_cast<TQVX_Vector&>(object);
        for (TQVX_Recordset* rec : {vec.Rec1, vec.Rec2}) {
            // Both ends are needed: a missing record set or site is reported, not read.
            TQVX_Site* site = rec ? rec->GetSite() : nullptr;
            if (!site) return fail("The vector " + vec.GetName() + " has a record set without site");
            const std::string name = site->GetName();
            places.push_back({name.empty() ? rec->Name : name, site->GetX(), site->GetY(), site->GetZ()});
        }
        begin = vec.GPSTimeBeg;
        end = vec.GPSTimeEnd;
    } else {
        return true;
    }
    SetCount(static_cast<int>(places.size()));
    for (size_t i = 0; i < places.size(); ++i) {
        TQVX_MissionPoint& p = *points_[i];
        p.PointName = places[i].name;
        double lon = 0;
        XYZToBLH(places[i].x, places[i].y, places[i].z, nullptr, p.Lat, lon, p.Alt);
        // Brings longitudes above 180 into the western half: 200 becomes -160.
        p.Lon = lon > 180 ? lon - 360 : lon;
        p.SetObstructionCount(0);
    }
    GPSTimeBeg = begin;
    GPSTimeEnd = end;
    Satellites.Assign(object.GetSatellites());
    CurrentTime = GPSTimeBeg;
    TimeStep = 600000;
    CutOffAngle = projectCutOff;
    SetCurrentPoint(0);
    if (UseEphemerides && Ephemerides) Ephemerides->Load(GPSTimeBeg, GPSTimeEnd);
    return true;
}

// Fills Epochs with one position per satellite and step. The positions are computed for point 0
// and shared by all points; with ephemerides, the receiver enters through the signal's travel
// time.
void TQVX_MissionPoints::ComputeSatellitePositions() {
    Epochs.clear();
    if (points_.empty() || TimeStep <= 0) return;
    const int64_t d = (GPSTimeEnd - GPSTimeBeg + gnss::models::kTicksPerSecond) / gnss::models::kTicksPerSecond;
    if (d < 0) return;
    // A span of 3599 s with a step of 60 s gives d = 3600 and 60 + 1 = 61 epochs, the last one
    // 3600 s after the start.
    const int64_t count =
        static_cast<int64_t>(std::llround(static_cast<double>(d) * gnss::models::kTicksPerSecond / TimeStep)) + 1;
    Xyz receiver;
    points_[0]->GeocentricXyz(receiver.X, receiver.Y, receiver.Z);
    const int n = Satellites.Count();
    // Almanacs are read by satellite index, so they are used when there are as many of them as
    // satellites.
    const bool almanacs = Satellites.AlmanacCount() == n;
    Epochs.resize(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        TMP_Epoch& ep = Epochs[static_cast<size_t>(i)];
        ep.Time = GPSTimeBeg + i * TimeStep;
        ep.Positions.assign(static_cast<size_t>(n), Xyz{});
        if (UseEphemerides && Ephemerides) Ephemerides->SelectTime(ep.Time);
        for (int s = 0; s < n; ++s) {
            // Skipped satellites keep their place in Positions, so index s means the same
            // satellite here, in AzEl and in Satellites.
            if (!Satellites.Items(s).IsHealthy()) continue;
            Xyz& p = ep.Positions[static_cast<size_t>(s)];
            if (UseEphemerides) {
                if (!Ephemerides ||
                    !SatPositionForReceiver(*Ephemerides, receiver, Satellites.Items(s).Number, 0, 0.07, ep.Time, p))
                    p = Xyz{};
            } else if (almanacs) {
                if (!Satellites.Almanacs(s).SatPosition(ep.Time, p)) p = Xyz{};
            }
        }
    }
}

// Fills AzEl as [satellite][epoch]. It has to run again after Epochs or the satellite list
// changes; ComputeDOP compares the sizes with both.
void TQVX_MissionPoints::ComputeAzEl() {
    const int n = Satellites.Count();
    for (auto& point : points_) {
        const LocalFrame frame = FrameOf(*point);
        point->AzEl.assign(static_cast<size_t>(n), std::vector<TAzEl>(Epochs.size()));
        for (int s = 0; s < n; ++s) {
            if (!Satellites.Items(s).IsHealthy()) continue;
            auto& row = point->AzEl[static_cast<size_t>(s)];
            for (size_t e = 0; e < Epochs.size(); ++e) {
                const Xyz& p = Epochs[e].Positions[static_cast<size_t>(s)];
                FrameAzEl(frame, p, row[e].Az, row[e].El);
            }
        }
    }
}

// A satellite is used at an epoch when all selected points can use it: it is healthy, not
// excluded, behind no obstruction, and its lowest elevation reaches the cutoff. All points are
// thus rated with the same satellites.
void TQVX_MissionPoints::ComputeDOP() {
    if (points_.empty()) return;
    const int n = Satellites.Count();
    const int first = std::clamp(FirstPoint, 0, Count() - 1), last = std::clamp(LastPoint, 0, Count() - 1);
    // Obstructions are tested on a sky plot of fixed radius, whatever size
    // the windows draw theirs at.
    for (auto& p : points_) p->UpdatePixelPolygons(kDefaultSkyPlotRadius);
    std::vector<Xyz> used;
    for (size_t e = 0; e < Epochs.size(); ++e) {
        TMP_Epoch& ep = Epochs[e];
        used.clear();
        for (int s = 0; s < n; ++s) {
            const TQVX_SatNew& sat = Satellites.Items(s);
            if (!sat.IsHealthy() || sat.IsExcluded()) continue;
            bool visible = true;
            double minEl = std::numeric_limits<double>::infinity();
            for (int j = first; j <= last; ++j) {
                const auto& pt = *points_[static_cast<size_t>(j)];
                // Sizes that differ mean the directions do not belong to the present satellites
                // and epochs; the satellite is left out instead of reading beyond the vectors.
                if (pt.AzEl.size() != static_cast<size_t>(n) || pt.AzEl[static_cast<size_t>(s)].size() != Epochs.size()) {
                    visible = false;
                    break;
                }
                const TAzEl& ae = pt.AzEl[static_cast<size_t>(s)][e];
                // NaN is turned into -90 because std::min would otherwise keep the old minimum and
                // hide the missing direction.
                minEl = std::min(minEl, std::isnan(ae.El) ? -90.0 : ae.El);
                if (!pt.IsVisible(kDefaultSkyPlotRadius, ae.El, ae.Az)) visible = false;
            }
            // With elevations of 25 and 12 degrees at two points and a cutoff of 15, minEl is 12
            // and the satellite is dropped for both.
            if (visible && minEl >= CutOffAngle) used.push_back(ep.Positions[static_cast<size_t>(s)]);
        }
        ep.Used = static_cast<int>(used.size());
        // The largest of each value over the points (the current point among them).
        DopValues worst{};
        bool ok = true;
        for (int j = first; j <= last && ok; ++j) {
            DopValues d;
            ok = DilutionOfPrecision(*points_[static_cast<size_t>(j)], used.data(), ep.Used, d);
            // Each value is maximised by itself, so the five may come from different points: 2.1
            // and 1.8 at one, 1.9 and 2.0 at the other, give 2.1 and 2.0.
            for (size_t i = 0; ok && i < 5; ++i) worst[i] = j == first ? d[i] : std::max(worst[i], d[i]);
        }
        for (double& v : worst) v = std::min(v, kDopCeiling);
        // One point without a solution sets all five values of the epoch to the ceiling.
        ep.Dop = ok ? worst : DopValues{kDopCeiling, kDopCeiling, kDopCeiling, kDopCeiling, kDopCeiling};
    }
}

// Rates a single place and time from ephemerides, without obstructions and without Epochs. It
// overwrites the position of point 0, creating that point if needed, and moves the selected
// ephemeris time. dop starts at the ceiling, which is what a false return leaves in it.
bool TQVX_MissionPoints::ComputeDopAt(double lon, double lat, double height, gnss::models::GpsTime t, DopValues& dop) {
    dop = {kDopCeiling, kDopCeiling, kDopCeiling, kDopCeiling, kDopCeiling};
    if (points_.empty()) SetCount(1);
    if (!Ephemerides) return false;
    Ephemerides->SelectTime(t);
    TQVX_MissionPoint& p = *points_[0];
    p.Lon = lon;
    p.Lat = lat;
    p.Alt = height;
    Xyz receiver;
    p.GeocentricXyz(receiver.X, receiver.Y, receiver.Z);
    std::vector<Xyz> used;
    for (int s = 0; s < Satellites.Count(); ++s) {
        const TQVX_SatNew& sat = Satellites.Items(s);
        if (!sat.IsHealthy() || sat.IsExcluded()) continue;
        Xyz pos;
        if (!SatPositionForReceiver(*Ephemerides, receiver, sat.Number, 0, 0.07, t, pos)) continue;
        double az = 0, el = 0;
        PointAzEl(p, pos, az, el);
        // A NaN elevation fails this comparison, so a satellite without a direction is dropped.
        if (el >= CutOffAngle) used.push_back(pos);
    }
    DopValues d;
    if (!DilutionOfPrecision(p, used.data(), static_cast<int>(used.size()), d)) return false;
    for (double& v : d) v = std::min(v, kDopCeiling);
    dop = d;
    return true;
}

// Days between the plan's start and the nearest almanac of the given system, rounded: 36 hours
// give 2. Returns -1 when ephemerides are in use, when almanacs and satellites differ in number,
// or when the system has no almanac.
int TQVX_MissionPoints::AlmanacAgeDays(int system) const {
    if (UseEphemerides || Satellites.AlmanacCount() != Satellites.Count()) return -1;
    int64_t best = -1;
    for (int s = 0; s < Satellites.Count(); ++s) {
        const TQVX_Almanac& a = Satellites.Almanacs(s);
        const int sys = a.SatCode == 2 ? 2 : (a.SatCode == 1 ? 1 : a.SatCode);
        if (sys != system) continue;
        // The absolute difference lets almanacs dated after the start count as well as older ones.
        const int64_t d = std::llabs(GPSTimeBeg - a.GPSTime);
        if (best < 0 || d < best) best = d;
    }
    if (best < 0) return -1;
    return static_cast<int>(std::llround(static_cast<double>(best) / gnss::models::kTicksPerDay));
}

}  // namespace qvx
