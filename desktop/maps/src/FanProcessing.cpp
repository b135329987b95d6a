/*
 * Computes survey positions from fans, which are bundles of rays with angles and optional
 * distances taken from a station. Given one fan, it treats the targets as fixed and solves for the
 * station; given none, it holds the stations fixed and solves for the targets shared by the fans
 * of the layer. Both paths project geographic coordinates onto a local plane, build approximate
 * starting positions, refine them by iterated least squares, and convert the result back to XYZ.
 * The solved points go into a new layer, and the fan or fans are updated and recalculated. The
 * work runs inside the TQVX_ProcessFans constructor, which hands itself to Run so that Solved, Rms
 * and LastMessage are filled in on the way.
 */
#include "maps/FanProcessing.h"
#include "utils/Text.h"

#include "core/Format.h"
#include "core/GeoRoutines.h"
#include "core/MapCoordSys.h"
#include "core/MessageDialog.h"
#include "core/ProgramRecordset.h"
#include "core/ResStrings.h"
#include "gnss/ModelNumerics.h"
#include "maps/DinLayers.h"
#include "maps/Fans.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <vector>
#include <numbers>

namespace qvx {

// ---- settings -------------------------------------------------------------

TQVX_FanSettings::TQVX_FanSettings(TXNV_Database* database, int32_t elementID) : ElementID(elementID), db_(database) { Load(); }

// Without a database or a row for this ElementID the fields keep the values they already had, so a
// layer that was never saved runs on the defaults.
void TQVX_FanSettings::Load() {
    if (!db_) return;
    auto rs = db_->OpenRecordsetBound("SELECT * FROM DrawFanSettings WHERE ElementID=?", {ElementID});
    if (rs->Eof()) return;
    SettingsID = rs->GetInteger("SettingsID");
    AccAngle = rs->GetDouble("AccAngle");
    AccDistance = rs->GetDouble("AccDistance");
    Tolerance = rs->GetDouble("Tolerance");
}

// Keeps one row per ElementID by looking first: an existing row is edited, otherwise a new one is
// added. SettingsID is only read from the recordset here and never written to it.
void TQVX_FanSettings::Save() {
    if (!db_) return;
    auto rs = db_->OpenRecordsetBound("SELECT * FROM DrawFanSettings WHERE ElementID=?", {ElementID});
    if (rs->Eof())
        rs->AddNew();
    else
        rs->Edit();
    SettingsID = rs->GetInteger("SettingsID");
    rs->SetValue("ElementID", ElementID);
    rs->SetValue("AccAngle", AccAngle);
    rs->SetValue("AccDistance", AccDistance);
    rs->SetValue("Tolerance", Tolerance);
    rs->Update();
}

// ---- the run --------------------------------------------------------------

namespace {

// Degrees to radians by multiplying, radians to degrees by dividing. Angles and orientations are
// held in degrees, while the least-squares rows use radians.
constexpr double kRad = std::numbers::pi / 180;
// Taken off the easting in ToPlane and put back in ToXYZ. The two must stay paired, or every
// result shifts east or west by this amount.
constexpr double kFalseEasting = 50000;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Cap on the refinement passes of both SolveFan and Adjust; reaching it counts as not converged.
constexpr int kMaxIterations = 21;

// Working copy of one ray, so the solvers can run repeatedly without touching the TQMV_Ray.
// Distance 0 means not measured and TargetIndex -1 means no target. N, E and X, Y, Z describe the
// target and are filled only for a single fan; in a network the target coordinates live in a
// separate TargetPoint list.
struct RayWork {
    int32_t RayId = 0;
    double N = 0, E = 0;
    double X = 0, Y = 0, Z = 0;
    int TargetIndex = -1;
    std::string Name;
    double Angle = 0;
    double Distance = 0;
    double Oriented = 0;  // azimuth once the fan is oriented
};

// Station with its rays. For a single fan N, E and Orientation are the unknowns; in a network N
// and E stay fixed. Orientation is the azimuth of the fan's zero direction in degrees, so azimuth
// = Orientation + Angle. Fan is a borrowed pointer that survives copying, which lets a solved copy
// write back to its source.
struct FanWork {
    int32_t Id = -1;
    TQMV_Fan* Fan = nullptr;
    double Orientation = 0;
    double N = 0, E = 0;
    double Rms = 0;
    bool Oriented = false;
    std::vector<RayWork> Rays;
};

// NaN in either coordinate marks a target that has no approximate position yet.
struct TargetPoint {
    double N = kNaN, E = kNaN;
    bool Known() const { return !std::isnan(N) && !std::isnan(E); }
};

// Adds a single turn at most: -30 becomes 330, but -400 becomes -40 and 360 stays 360.
double To360(double a) { return a < 0 ? a + 360 : a; }

// (-180, 180]
double Wrap180(double a) {
    while (a > 180) a -= 360;
    while (a <= -180) a += 360;
    return a;
}

// Azimuth in degrees [0, 360), clockwise from north.
double Azimuth(double n1, double e1, double n2, double e2) { return To360(std::atan2(e2 - e1, n2 - n1) / kRad); }

// Gives each distinct name, ignoring ASCII case, a dense index in order of first appearance. "P1"
// and "p1" are therefore the same target, and so are all rays with an empty name. The index
// addresses the target lists and, in the network, the matrix columns.
int NameIndex(std::vector<std::string>& names, const std::string& name) {
    const std::string key = text::ToLowerAscii(name);
    const auto it = std::find(names.begin(), names.end(), key);
    if (it != names.end()) return static_cast<int>(it - names.begin());
    names.push_back(key);
    return static_cast<int>(names.size()) - 1;
}

// Shared step 2: two oriented rays.
bool IntersectDirections(double nA, double eA, double tA, double nB, double eB, double tB, double& n, double& e) {
    // Solves the triangle A, B, target by the law of sines. With A at (0, 0), B 100 m due east, tA
    // = 45 and tB = 315, aAB is 90, both interior angles are 45 and the angle at the target is 90,
    // so d = 100 * sin 45 = 70.71 and the result is N 50, E 50.
    const double aAB = Azimuth(nA, eA, nB, eB);
    const double b = std::hypot(nB - nA, eB - eA);
    const auto range = [](double a) {
        if (a < 0) a += 360;
        if (a > 360) a -= 360;
        return a;
    };
    const double atB = range(tB - aAB - 180), atA = range(aAB - tA);
    const double s = std::sin((180 - atB - atA) * kRad);
    // A zero sine at the target means parallel rays or rays along the line A to B, which have no
    // single crossing point.
    if (std::fabs(s) < 1e-12) return false;
    const double d = b * std::sin(atB * kRad) / s;
    n = nA + d * std::cos(tA * kRad);
    e = eA + d * std::sin(tA * kRad);
    return std::isfinite(n) && std::isfinite(e);
}

// Law of cosines: the angle in radians between sides c and b, opposite side a; sides 3, 4, 5 give
// a right angle. When the lengths cannot close a triangle the cosine leaves [-1, 1], and the clamp
// returns 0 or pi instead of NaN. Neither c nor b may be zero.
double InteriorAngle(double c, double b, double a) {
    const double v = (c * c + b * b - a * a) / (2 * c * b);
    if (v > 1) return 0;
    if (v < -1) return std::numbers::pi;
    return std::acos(v);
}

// Shared step 3: two distances, the solution on the left of A to B.
bool IntersectDistances(double nA, double eA, double dA, double nB, double eB, double dB, double& n, double& e) {
    const double b = std::hypot(nB - nA, eB - eA);
    if (b <= 0 || dA <= 0 || dB <= 0) return false;
    const double A = InteriorAngle(dA, b, dB), B = InteriorAngle(dB, b, dA);
    // A tangent near zero means the target lies almost on the line A to B, or the circles do not
    // meet and InteriorAngle was clamped. The cotangents below would blow up in both cases.
    if (std::fabs(std::tan(A)) < 0.001 || std::fabs(std::tan(B)) < 0.001) return false;
    const double cotA = 1 / std::tan(A), cotB = 1 / std::tan(B);
    // With A at (0, 0), B 100 m due east and both distances 70.71, both cotangents are 1, so n =
    // (0 + 0 + 100 - 0) / 2 = 50 and e = (0 + 100 + 0 - 0) / 2 = 50. That is north of an eastward
    // base line, its left side.
    n = (nA * cotB + nB * cotA + eB - eA) / (cotA + cotB);
    e = (eA * cotB + eB * cotA + nA - nB) / (cotA + cotB);
    return std::isfinite(n) && std::isfinite(e);
}

// One processing run over a layer. SetOrigin must be called on plane_ before ToPlane or ToXYZ is
// used, and Single and Network each do so once their averages are known. Layer and result are held
// by reference and must outlive the run.
class Run {
public:
    Run(TQMV_DrawLayers& layer, TQVX_ProcessFans& result) : layer_(layer), result_(result) {
        TQVX_FanSettings settings(layer.Database, layer.ID);
        tolerance_ = settings.Tolerance;
    }

    void Single(TQMV_Fan& fan);
    void Network();

private:
    // Each message replaces the one before in LastMessage, so the caller sees the last one shown.
    // The text is passed as an argument of "%s" so that a percent sign in it is not read as a
    // format.
    void Say(const std::string& text) {
        result_.LastMessage = text;
        MessageBoxFmt("%s", {text}, MsgDlgType::Warning, {MsgDlgBtn::OK});
    }
    void ToPlane(double lat, double lon, double& n, double& e) const {
        plane_.ToMap(lat, lon, n, e);
        e -= kFalseEasting;
    }
    Vec3 ToXYZ(double n, double e) const {
        double lat = 0, lon = 0, x = 0, y = 0, z = 0;
        plane_.FromMap(n, e + kFalseEasting, lat, lon);
        BLHToXYZ(lat, lon, 0, &kWGS84, x, y, z);
        return {x, y, z};
    }
    // A new layer named "Layer" and the smallest free number, with the points.
    void CreatePoints(const std::vector<std::pair<std::string, Vec3>>& points);
    bool SolveFan(FanWork& w, double& rms);
    bool Propagate(std::vector<FanWork>& fans, std::vector<TargetPoint>& targets, bool orientAll);
    // One start of the network adjustment: 1 converged, 0 not, -1 singular
    // or diverged.
    int Adjust(std::vector<FanWork>& fans, std::vector<TargetPoint>& targets, double& rms, bool& reachedRms);

    TQMV_DrawLayers& layer_;
    TQVX_ProcessFans& result_;
    TQVX_MapCoordSys plane_;
    double tolerance_ = 0.1;
};

void Run::CreatePoints(const std::vector<std::pair<std::string, Vec3>>& points) {
    auto* group = dynamic_cast<TQMV_DinLayers*>(layer_.Owner);
    // Only a layer owned by a TQMV_DinLayers group can get a sibling layer. Otherwise nothing is
    // created and the caller carries on.
    if (!group) return;
    const std::string base = GetStr(706).empty() ? std::string("Layer") : GetStr(706);
    // If numbers 0 and 1 are taken, the new layer gets 2; a gap left by a missing number is filled
    // first.
    int number = 0;
    while (group->FindLayer(base + std::to_string(number))) ++number;
    TQVX_ObjectListNew* target = group->GetLayer(base + std::to_string(number), false);
    target->LoadStored();  // the new points follow every object of the layer
    // Marks where the new points begin, so it has to be taken after loading and before adding.
    // SaveObjectsFrom then starts at them.
    const size_t first = target->Objects.size();
    for (const auto& [name, xyz] : points) target->AddPoint(name, xyz[0], xyz[1], xyz[2], false);
    target->SaveObjectsFrom(first);
    target->Recalculate();
    group->Recalculate();
}

// ---- single fan -------------------------------------------------------------

bool Run::SolveFan(FanWork& w, double& rms) {
    // Gauss-Newton on three unknowns: north, east and orientation, the last in radians. Each pass
    // sums rows of partial derivatives into the normal matrix N and the vector U, solves for a
    // correction and adds it to w. On failure w may already have been moved, so callers pass a
    // copy.
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        double N[9] = {}, U[3] = {}, vtpv = 0;
        int observations = 0;
        const auto addRow = [&](const double(&a)[3], double l) {
            for (int i = 0; i < 3; ++i) {
                U[i] += a[i] * l;
                for (int j = 0; j < 3; ++j) N[i * 3 + j] += a[i] * a[j];
            }
            vtpv += l * l;
            ++observations;
        };
        for (const RayWork& r : w.Rays) {
            if (r.TargetIndex < 0) continue;
            const double dN = r.N - w.N, dE = r.E - w.E;
            const double d = std::hypot(dN, dE);
            // A target on top of the station has no direction, and the rows below would divide by
            // zero.
            if (d < 1e-9) continue;
            // Moving the station towards the target shortens the distance, hence the negative unit
            // vector. A distance does not depend on the orientation, so its third coefficient is
            // 0.
            if (r.Distance > 1e-12) addRow({-dN / d, -dE / d, 0}, r.Distance - d);
            if (AngleMeasured(r.Angle)) {
                // Model: azimuth(station, target) - orientation = angle.
                const double az = std::atan2(dE, dN) / kRad;
                // Wrapping keeps a reading near north from looking like a full turn of error: 1
                // measured against 359 computed gives 2, not -358.
                const double l = Wrap180(r.Angle - (az - w.Orientation)) * kRad;
                addRow({dE / (d * d), -dN / (d * d), -1}, l);
            }
        }
        if (observations == 0) return false;
        // With distances only, nothing observes the orientation and its diagonal is 0. The tiny
        // value keeps the matrix invertible, and since U[2] is also 0 the orientation correction
        // stays 0.
        if (N[8] < 1e-9) N[8] = 1e-9;
        if (!MatInvertFlat(N, 3, 1e-15)) return false;
        double x[3] = {};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) x[i] += N[i * 3 + j] * U[j];
        double s0;
        if (std::fabs(vtpv) < 0.001)
            s0 = 0;
        else if (vtpv <= -0.001)
            s0 = 1e9;
        else
            s0 = std::sqrt(vtpv / observations);
        // Gives up on a start that has run away. The value tested comes from the residuals before
        // this pass's correction is applied.
        if (std::isnan(s0) || s0 > 100000) return false;
        w.N += x[0];
        w.E += x[1];
        w.Orientation += x[2] / kRad;
        w.Rms = s0;
        // The tolerance is compared with the length of the position step in metres; the
        // orientation step plays no part.
        if (std::hypot(x[0], x[1]) < tolerance_) {
            // The RMS of the solved position.
            double sum = 0;
            int n = 0;
            for (const RayWork& r : w.Rays) {
                const double dN = r.N - w.N, dE = r.E - w.E, d = std::hypot(dN, dE);
                if (r.Distance > 1e-12) sum += (r.Distance - d) * (r.Distance - d), ++n;
                if (AngleMeasured(r.Angle)) {
                    // Multiplying the angular error by the distance turns it into metres across
                    // the line of sight, so it can be summed with distance errors: 0.1 degree at
                    // 1000 m counts as 1.745 m.
                    const double l = Wrap180(r.Angle - (std::atan2(dE, dN) / kRad - w.Orientation)) * kRad * d;
                    sum += l * l, ++n;
                }
            }
            rms = n ? std::sqrt(sum / n) : 0;
            w.Rms = rms;
            return true;
        }
    }
    return false;
}

void Run::Single(TQMV_Fan& fan) {
    // Cleared before anything can fail, so the early returns below leave the fan with a zero
    // Correction.
    fan.Correction = 0;
    FanWork base;
    double fanLat = 0, fanLon = 0;
    const bool hasPosition = fan.LatLon(fanLat, fanLon);
    base.Id = hasPosition ? fan.ID : -1;
    std::vector<std::string> names;
    int observations = 0;
    for (size_t i = 0; i < fan.RayCount(); ++i) {
        const TQMV_Ray& ray = *fan.Ray(i);
        // The station is found from its targets, so a ray without a target position adds nothing.
        if (!ray.HasTargetPosition) continue;
        RayWork r;
        r.RayId = ray.ID;
        r.X = ray.TargetPosition[0];
        r.Y = ray.TargetPosition[1];
        r.Z = ray.TargetPosition[2];
        r.Angle = To360(ray.Angle);
        r.Distance = ray.Distance > 1e-6 ? ray.Distance : 0;
        r.Name = ray.Name;
        r.TargetIndex = NameIndex(names, ray.Name);
        // An angle and a distance on the same ray count as two observations. The total later tells
        // whether a two-distance case has anything else to decide between its two solutions.
        if (AngleMeasured(r.Angle)) ++observations;
        if (r.Distance > 1e-6) ++observations;
        base.Rays.push_back(r);
    }
    if (base.Rays.size() < 2) {
        Say("Snapped rays = " + std::to_string(base.Rays.size()) + "\r\r" + "Minimum = 2" + "\r\r" + "Fan process skipped.");
        return;
    }
    double sumLat = 0, sumLon = 0;
    // Runs parallel to base.Rays. The projection has to wait until the mean of all targets is
    // known, because that mean becomes the origin.
    std::vector<std::pair<double, double>> geodetic;
    for (const RayWork& r : base.Rays) {
        double lat = 0, lon = 0, h = 0;
        XYZToBLH(r.X, r.Y, r.Z, &kWGS84, lat, lon, h);
        geodetic.emplace_back(lat, lon);
        sumLat += lat;
        sumLon += lon;
    }
    plane_.SetOrigin(sumLat / base.Rays.size(), sumLon / base.Rays.size());
    if (hasPosition) ToPlane(fanLat, fanLon, base.N, base.E);
    for (size_t i = 0; i < base.Rays.size(); ++i) ToPlane(geodetic[i].first, geodetic[i].second, base.Rays[i].N, base.Rays[i].E);

    // Starting positions from distances.
    double cand[2][2] = {{kNaN, kNaN}, {kNaN, kNaN}};
    // Holds the first three rays with a usable distance, at most. The pointers refer into
    // base.Rays, which must not grow from here on.
    std::vector<const RayWork*> withDistance;
    for (const RayWork& r : base.Rays)
        if (r.Distance > 0.001 && withDistance.size() < 3) withDistance.push_back(&r);
    if (withDistance.size() >= 2) {
        const RayWork &p1 = *withDistance[0], &p2 = *withDistance[1];
        const double a12 = std::atan2(p2.E - p1.E, p2.N - p1.N);
        const double b = std::hypot(p2.N - p1.N, p2.E - p1.E);
        // The two distance circles meet on either side of the line p1 to p2. Candidate 0 is on the
        // left and candidate 1 on the right, and each is built once from p1 and once from p2.
        const double angle1 = InteriorAngle(p1.Distance, b, p2.Distance), angle2 = InteriorAngle(p2.Distance, b, p1.Distance);
        const auto at = [](const RayWork& p, double azimuth, double d, double& n, double& e) {
            n = p.N + d * std::cos(azimuth);
            e = p.E + d * std::sin(azimuth);
        };
        double n1, e1, n2, e2;
        at(p1, a12 - angle1, p1.Distance, n1, e1);
        at(p2, a12 + std::numbers::pi + angle2, p2.Distance, n2, e2);
        // The two constructions agree when the circles meet. When they do not, the mean gives a
        // compromise: for targets 100 m apart with distances 40 and 50, both angles are clamped to
        // 0, the points fall 40 m and 50 m along the line, and the start is at 45 m.
        cand[0][0] = (n1 + n2) / 2, cand[0][1] = (e1 + e2) / 2;
        at(p1, a12 + angle1, p1.Distance, n1, e1);
        at(p2, a12 + std::numbers::pi - angle2, p2.Distance, n2, e2);
        cand[1][0] = (n1 + n2) / 2, cand[1][1] = (e1 + e2) / 2;
        if (withDistance.size() == 3) {
            const RayWork& p3 = *withDistance[2];
            // A third distance settles the side: the candidate whose distance to p3 differs more
            // from the measured one is dropped, and a tie drops candidate 0.
            const double m1 = std::fabs(std::hypot(cand[0][0] - p3.N, cand[0][1] - p3.E) - p3.Distance);
            const double m2 = std::fabs(std::hypot(cand[1][0] - p3.N, cand[1][1] - p3.E) - p3.Distance);
            if (m1 >= m2)
                cand[0][0] = cand[0][1] = kNaN;
            else
                cand[1][0] = cand[1][1] = kNaN;
        } else if (observations == 2) {
            Say("The case yields 2 solutions");
        }
    }
    const auto known = [](const double(&c)[2]) { return !std::isnan(c[0]) && !std::isnan(c[1]); };
    if (!known(cand[0]) && !known(cand[1]) && base.Rays.size() > 2) {
        // Three-direction resection from the first three rays.
        const RayWork &t0 = base.Rays[0], &t1 = base.Rays[1], &t2 = base.Rays[2];
        // Angles are taken relative to the first ray, so the unknown orientation cancels out.
        const double a1 = To360(t1.Angle - t0.Angle) * kRad, a2 = To360(t2.Angle - t0.Angle) * kRad;
        const double P = (t1.E - t0.E) / std::tan(a1) + (t0.E - t2.E) / std::tan(a2) + (t2.N - t1.N);
        const double Q = (t1.N - t0.N) / std::tan(a1) + (t0.N - t2.N) / std::tan(a2) - (t2.E - t1.E);
        // f is the azimuth from the station to t0, up to a half turn. That ambiguity does no harm
        // because only tangents follow: the position is where the line through t0 with slope
        // tan(f) crosses the line through t2 with slope tan(f + a2).
        const double f = std::atan(P / Q);
        const double n = (std::tan(f) * (t0.N - t2.N) - (t0.E - t2.E)) / (std::tan(f) - std::tan(f + a2)) + t2.N;
        const double e = std::tan(f + a2) * (n - t2.N) + t2.E;
        // Degenerate geometry yields huge values or NaN. NaN fails these comparisons too, so the
        // candidate stays unknown and the run ends without a solution.
        if (std::fabs(n) < 1000000 && std::fabs(e) < 1000000) cand[0][0] = n, cand[0][1] = e;
    }
    struct Kept {
        int number;
        FanWork work;
        double rms;
    };
    std::vector<Kept> kept;
    for (int c = 0; c < 2; ++c) {
        if (!known(cand[c])) continue;
        // Each candidate is refined on its own copy, so one that fails cannot disturb the other.
        FanWork w = base;
        w.Id = c + 1;
        w.N = cand[c][0];
        w.E = cand[c][1];
        w.Orientation = 0;
        double rms = 0;
        if (SolveFan(w, rms)) kept.push_back({c + 1, w, rms});
    }
    if (kept.empty()) {
        Say("No Solution ");
        return;
    }
    // Each surviving solution goes into a layer of its own, as a point named 1 or 2 after its
    // candidate. The fan itself moves to the first survivor, which is candidate 2 if candidate 1
    // did not converge.
    for (const Kept& k : kept) CreatePoints({{std::to_string(k.number), ToXYZ(k.work.N, k.work.E)}});
    const Vec3 xyz = ToXYZ(kept[0].work.N, kept[0].work.E);
    fan.SetPosition(xyz[0], xyz[1], xyz[2]);
    // The rays keep their measured angles and distances.
    for (size_t i = 0; i < fan.RayCount(); ++i)
        if (fan.Ray(i)->HasTargetPosition && fan.Ray(i)->Visible) fan.Ray(i)->Save();
    fan.Correction = 0;
    fan.Recalculate();
    result_.Solved = true;
    result_.Rms = kept[0].rms;
    Say(FormatText("Done. \r\nRMS = %.3f meters.", kept[0].rms));
}

// ---- network ----------------------------------------------------------------

bool Run::Propagate(std::vector<FanWork>& fans, std::vector<TargetPoint>& targets, bool orientAll) {
    const auto orient = [&](FanWork& f) {
        for (const RayWork& r : f.Rays)
            if (r.TargetIndex >= 0 && targets[static_cast<size_t>(r.TargetIndex)].Known()) {
                const TargetPoint& t = targets[static_cast<size_t>(r.TargetIndex)];
                // One known target fixes the whole fan. If its azimuth is 100 and its ray reads
                // 30, the offset is 70, and a ray reading 310 becomes 380 and then 20.
                const double offset = Azimuth(f.N, f.E, t.N, t.E) - r.Angle;
                for (RayWork& o : f.Rays) {
                    double a = o.Angle + offset;
                    if (std::fabs(a) > 360) a -= std::copysign(360.0, a);
                    if (a < 0) a += 360;
                    o.Oriented = a;
                }
                f.Oriented = true;
                return;
            }
    };
    // Alternates two steps: fans that see a known target are oriented, then unknown targets seen
    // from two oriented fans are intersected. A target found in one pass can orient further fans
    // in the next. A pass that adds no target ends the loop with failure, so it cannot run
    // forever.
    for (;;) {
        for (FanWork& f : fans)
            if (!f.Oriented) orient(f);
        bool added = false;
        for (size_t t = 0; t < targets.size(); ++t) {
            if (targets[t].Known()) continue;
            const RayWork* first = nullptr;
            const FanWork* firstFan = nullptr;
            for (const FanWork& f : fans) {
                if (!f.Oriented) continue;
                for (const RayWork& r : f.Rays) {
                    if (r.TargetIndex != static_cast<int>(t)) continue;
                    if (!first) {
                        first = &r, firstFan = &f;
                    } else if (&f != firstFan) {
                        double n, e;
                        // Later fans are paired with the first oriented fan that sees the target.
                        // If that pair has no crossing point, the next fan is tried.
                        if (IntersectDirections(firstFan->N, firstFan->E, first->Oriented, f.N, f.E, r.Oriented, n, e)) {
                            targets[t].N = n, targets[t].E = e;
                            added = true;
                        }
                    }
                    // Only the first ray to this target counts in each fan, since two rays from
                    // one station cannot intersect away from it.
                    break;
                }
                if (targets[t].Known()) break;
            }
        }
        const bool all = std::all_of(targets.begin(), targets.end(), [](const TargetPoint& p) { return p.Known(); });
        if (all) {
            // Fans that see only targets found in the last pass have not been oriented yet.
            if (orientAll)
                for (FanWork& f : fans)
                    if (!f.Oriented) orient(f);
            return true;
        }
        if (!added) return false;
    }
}

int Run::Adjust(std::vector<FanWork>& fans, std::vector<TargetPoint>& targets, double& rms, bool& reachedRms) {
    // Two unknowns per target, east at 2t and north at 2t + 1. Every row and the update below must
    // keep this order. Stations are fixed and orientations are not unknowns.
    const size_t u = targets.size() * 2;
    double previous = 1000000;
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        std::vector<double> Nm(u * u, 0), U(u, 0);
        const auto addRow = [&](const std::vector<std::pair<size_t, double>>& a, double l, double p) {
            for (const auto& [i, ai] : a) {
                U[i] += ai * p * l;
                for (const auto& [j, aj] : a) Nm[i * u + j] += ai * p * aj;
            }
        };
        for (const FanWork& f : fans) {
            if (f.Rays.size() < 2) continue;
            // The first ray with a target is the reference of its fan. Using the other angles as
            // differences from it cancels the orientation.
            const RayWork* g = nullptr;
            for (const RayWork& r : f.Rays)
                if (r.TargetIndex >= 0) {
                    g = &r;
                    break;
                }
            if (!g) continue;
            const auto geometry = [&](const RayWork& r, double& az, double& d, double& dN, double& dE) {
                const TargetPoint& t = targets[static_cast<size_t>(r.TargetIndex)];
                dN = t.N - f.N, dE = t.E - f.E;
                d = std::hypot(dN, dE);
                az = std::atan2(dE, dN) / kRad;
            };
            const auto distanceRow = [&](const RayWork& r) {
                double az, d, dN, dE;
                geometry(r, az, d, dN, dE);
                if (d < 1e-9) return;
                const size_t c = static_cast<size_t>(r.TargetIndex) * 2;
                // Distance rows carry weight 10 against 1 for angle rows, whose residuals are in
                // radians.
                addRow({{c, dE / d}, {c + 1, dN / d}}, r.Distance - d, 10);
            };
            if (g->Distance > 1e-12) distanceRow(*g);
            double azG, dG, dNG, dEG;
            geometry(*g, azG, dG, dNG, dEG);
            for (const RayWork& h : f.Rays) {
                // A second ray to the reference target would give an angle difference with no
                // geometry in it, so it is skipped together with its distance.
                if (&h == g || h.TargetIndex < 0 || h.TargetIndex == g->TargetIndex) continue;
                double azH, dH, dNH, dEH;
                geometry(h, azH, dH, dNH, dEH);
                if (dG < 1e-9 || dH < 1e-9) continue;
                const double l = Wrap180((h.Angle - g->Angle) - (azH - azG)) * kRad;
                const size_t ch = static_cast<size_t>(h.TargetIndex) * 2, cg = static_cast<size_t>(g->TargetIndex) * 2;
                // d(azimuth)/dE = dN/d^2, d(azimuth)/dN = -dE/d^2, in radians per metre.
                addRow({{ch, dNH / (dH * dH)}, {ch + 1, -dEH / (dH * dH)}, {cg, -dNG / (dG * dG)}, {cg + 1, dEG / (dG * dG)}}, l,
                       1);
                if (h.Distance > 1e-12) distanceRow(h);
            }
        }
        // A coordinate that no row touches would make the matrix singular. With the small diagonal
        // it simply receives a zero correction.
        for (size_t i = 0; i < u; ++i)
            if (Nm[i * u + i] < 1e-12) Nm[i * u + i] = 1e-12;
        if (!MatInvertFlat(Nm.data(), u, 1e-15)) return -1;
        std::vector<double> x(u, 0);
        for (size_t i = 0; i < u; ++i)
            for (size_t j = 0; j < u; ++j) x[i] += Nm[i * u + j] * U[j];
        double c = 0;
        for (double v : x) c += v * v;
        c = std::sqrt(c);
        // c is the length of the correction over all targets together. The test comes before the
        // update, so a diverging step is not applied.
        if (!std::isfinite(c) || c > 1000) return -1;
        for (size_t t = 0; t < targets.size(); ++t) {
            targets[t].E += x[t * 2];
            targets[t].N += x[t * 2 + 1];
        }
        // The RMS is worth computing only once the step is below 1 m. reachedRms is never cleared,
        // so it records whether any start came this close.
        if (c < 1) {
            reachedRms = true;
            double sum = 0;
            int count = 0;
            for (FanWork& f : fans) {
                double mean = 0, first = 0;
                int n = 0;
                for (const RayWork& r : f.Rays) {
                    if (r.TargetIndex < 0) continue;
                    const TargetPoint& t = targets[static_cast<size_t>(r.TargetIndex)];
                    double v = Azimuth(f.N, f.E, t.N, t.E) - r.Angle;
                    // Brings each value to within half a turn of the first before averaging: 359
                    // and 1 become 359 and 361, with mean 360 rather than 180.
                    if (n == 0)
                        first = v;
                    else if (v - first > 180)
                        v -= 360;
                    else if (first - v > 180)
                        v += 360;
                    mean += v;
                    ++n;
                }
                if (n) f.Orientation = mean / n;
                for (const RayWork& r : f.Rays) {
                    if (r.TargetIndex < 0) continue;
                    const TargetPoint& t = targets[static_cast<size_t>(r.TargetIndex)];
                    const double computed = std::hypot(t.N - f.N, t.E - f.E);
                    // Without a measured distance the computed one is used, which leaves only the
                    // error across the line of sight.
                    const double d = r.Distance < 0.01 ? computed : r.Distance;
                    const double a = (f.Orientation + r.Angle) * kRad;
                    const double res = std::hypot(f.N + d * std::cos(a) - t.N, f.E + d * std::sin(a) - t.E);
                    sum += res * res;
                    ++count;
                }
            }
            rms = count ? std::sqrt(sum / count) : 0;
            // Accepts either an RMS below the tolerance or a step length that has stopped
            // changing. The large starting value of previous rules out the second test on the
            // first comparison.
            const bool converged = rms < tolerance_ || std::fabs(c - previous) < 0.001;
            previous = c;
            if (converged) return 1;
        }
    }
    return 0;
}

void Run::Network() {
    std::vector<FanWork> fans;
    std::vector<std::string> names;
    int m = 0;
    for (size_t i = 0; i < layer_.FanCount(); ++i) {
        TQMV_Fan* fan = layer_.Fan(i);
        double lat = 0, lon = 0;
        if (!fan->LatLon(lat, lon) || fan->RayCount() <= 1 || fan->ID == -1) continue;
        FanWork w;
        w.Id = fan->ID;
        w.Fan = fan;
        // N and E hold latitude and longitude until the origin is known; the loop after SetOrigin
        // replaces them with plane coordinates.
        w.N = lat;
        w.E = lon;
        for (size_t k = 0; k < fan->RayCount(); ++k) {
            const TQMV_Ray& ray = *fan->Ray(k);
            if (!ray.Visible) continue;
            RayWork r;
            r.RayId = ray.ID;
            r.Angle = To360(ray.Angle);
            r.Distance = ray.Distance > 0.01 ? ray.Distance : 0;
            r.Name = ray.Name;
            r.TargetIndex = NameIndex(names, ray.Name);
            w.Rays.push_back(r);
        }
        // One ray of each fan is used up by its unknown orientation, so n rays give n - 1 usable
        // angles.
        if (!w.Rays.empty()) m += static_cast<int>(w.Rays.size()) - 1;
        fans.push_back(std::move(w));
    }
    const int u = static_cast<int>(names.size()) * 2;
    if (m == 0) {
        Say("No Angular Data\r\rFan process skipped.");
        return;
    }
    // Only angles are counted, not distances. With three targets there are 6 unknowns: three fans
    // that each see all three give 3 * 2 = 6 and pass, while two fans give 4 and are refused.
    if (m < u) {
        Say("Unknown parameters = " + std::to_string(u) + "\r\r" + "Angle measured = " + std::to_string(m) + "\r\r" +
            "Number of degrees of freedom (NDF): " + std::to_string(m) + " - " + std::to_string(u) + " = " +
            std::to_string(m - u) + " is negative." + "\r\r" + "Fans process skipped.");
        return;
    }
    double sumLat = 0, sumLon = 0;
    for (const FanWork& f : fans) sumLat += f.N, sumLon += f.E;
    // At least one fan exists here, because m would otherwise have been 0.
    plane_.SetOrigin(sumLat / fans.size(), sumLon / fans.size());
    for (FanWork& f : fans) {
        const double lat = f.N, lon = f.E;
        ToPlane(lat, lon, f.N, f.E);
    }
    const size_t targetCount = names.size();
    std::vector<TargetPoint> start(targetCount);
    // Two-distance positions.
    for (size_t t = 0; t < targetCount; ++t) {
        const FanWork* a = nullptr;
        const RayWork* ra = nullptr;
        for (const FanWork& f : fans) {
            for (const RayWork& r : f.Rays) {
                if (r.TargetIndex != static_cast<int>(t) || r.Distance <= 0.001) continue;
                // The first fan with a distance to this target is paired with later ones until a
                // pair intersects. Only the solution on the left of that pair is formed, so it is
                // an approximate start and not a result.
                if (!a) {
                    a = &f, ra = &r;
                } else if (&f != a) {
                    double n, e;
                    if (IntersectDistances(a->N, a->E, ra->Distance, f.N, f.E, r.Distance, n, e)) start[t].N = n, start[t].E = e;
                }
                break;
            }
            if (start[t].Known()) break;
        }
    }
    double rms = 0;
    bool reachedRms = false, solved = false;
    std::vector<FanWork> solvedFans;
    std::vector<TargetPoint> solvedTargets;
    // Arguments are taken by value so that Adjust can move them freely. Only a converged start
    // replaces the stored solution.
    const auto tryStart = [&](std::vector<FanWork> f, std::vector<TargetPoint> t) {
        if (Adjust(f, t, rms, reachedRms) == 1) {
            solved = true;
            solvedFans = std::move(f);
            solvedTargets = std::move(t);
        }
    };
    bool usedPropagation = false;
    if (std::any_of(start.begin(), start.end(), [](const TargetPoint& p) { return p.Known(); })) {
        // Only the first target with a two-distance position is used as the seed; Propagate
        // derives the others from angles, so all starting positions fit together.
        std::vector<TargetPoint> targets(targetCount);
        for (size_t t = 0; t < targetCount; ++t)
            if (start[t].Known()) {
                targets[t] = start[t];
                break;
            }
        std::vector<FanWork> f = fans;
        if (!Propagate(f, targets, true)) {
            Say("Fan system is not consistent");
            return;
        }
        usedPropagation = true;
        tryStart(f, targets);
    }
    if (!solved) {
        // The fan with the most rays with a target seeds its first target.
        size_t best = 0, bestCount = 0;
        // On equal counts the earlier fan is kept.
        for (size_t i = 0; i < fans.size(); ++i) {
            const size_t n = static_cast<size_t>(
                std::count_if(fans[i].Rays.begin(), fans[i].Rays.end(), [](const RayWork& r) { return r.TargetIndex >= 0; }));
            if (n > bestCount) best = i, bestCount = n;
        }
        int seedTarget = -1;
        for (const RayWork& r : fans[best].Rays)
            if (r.TargetIndex >= 0) {
                seedTarget = r.TargetIndex;
                break;
            }
        // With no usable start, the seed target is tried on a 1 m grid from -50 to 50 in both
        // plane directions, up to 101 * 101 = 10201 starts. The search stops at the first one that
        // converges. Each try copies fans and targets, because Propagate skips those already
        // marked oriented or known.
        for (int sn = -50; sn <= 50 && !solved && seedTarget >= 0; ++sn)
            for (int se = -50; se <= 50 && !solved; ++se) {
                if (usedPropagation && sn == -50 && se == -50) continue;
                std::vector<TargetPoint> targets(targetCount);
                targets[static_cast<size_t>(seedTarget)].N = sn;
                targets[static_cast<size_t>(seedTarget)].E = se;
                std::vector<FanWork> f = fans;
                if (!Propagate(f, targets, true)) continue;
                tryStart(f, targets);
            }
    }
    if (!solved) {
        Say(std::string("No Solution. ") + (reachedRms ? " Increase tolerance." : ""));
        return;
    }
    for (const FanWork& w : solvedFans)
        if (w.Fan && w.Fan->ID == w.Id) {
            // The mean of azimuth minus measured angle, as averaged in Adjust, becomes the fan's
            // correction in degrees.
            w.Fan->Correction = w.Orientation;
            w.Fan->Recalculate();
        }
    std::vector<bool> referenced(targetCount, false);
    for (const FanWork& w : solvedFans)
        for (const RayWork& r : w.Rays)
            if (r.TargetIndex >= 0) referenced[static_cast<size_t>(r.TargetIndex)] = true;
    std::vector<std::pair<std::string, Vec3>> points;
    // Points are named by target index and not by ray name, so the first distinct name met becomes
    // point 0. They all go into one new layer.
    for (size_t t = 0; t < targetCount; ++t)
        if (referenced[t]) points.emplace_back(std::to_string(t), ToXYZ(solvedTargets[t].N, solvedTargets[t].E));
    CreatePoints(points);
    layer_.Recalculate();
    result_.Solved = true;
    result_.Rms = rms;
    Say(FormatText("Done. \r\nRMS = %.3f meters.", rms));
}

}  // namespace

// A null fan selects the network adjustment over the whole layer. The run is finished when the
// constructor returns; Solved is set only after a solution has been stored, so callers should test
// it before using Rms.
TQVX_ProcessFans::TQVX_ProcessFans(TQMV_DrawLayers& layer, TQMV_Fan* fan) {
    Run run(layer, *this);
    if (fan)
        run.Single(*fan);
    else
        run.Network();
}

}  // namespace qvx
