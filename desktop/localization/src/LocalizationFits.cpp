/*
 * Computes the parameters that carry projected control points onto their local grid values: a
 * plane similarity, an inclined height plane or a mean shift. The functions over the table bring a
 * row to earth-centred coordinates with RowEcef and then to north, east and height with
 * ProjectControlPoint. The rows that survive go to a direct least squares solution or, for an
 * alignment, to a fit object from the registered factory. That factory is shared by the whole
 * process and has to be set before an alignment is asked for. Results are reset first, so a
 * refused fit leaves initial values and returns false.
 */
#include "localization/LocalizationFits.h"

#include "coordsys/YQVCoordSys.h"
#include "core/Exceptions.h"
#include "gnss/models/Geodesy.h"
#include "gnss/ModelNumerics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace qvx {

namespace {

// Preset into conversion results, so that a conversion which writes nothing is recognised as
// failed.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Pivot limit handed to MatInvertFlat; the solvers take its false result as singular equations.
constexpr double kPivot = 1e-15;
// Height points whose spread across their best line is below 1 % of the
// spread along it tilt the plane across the line by their heights' noise
// divided by a few centimetres: no inclined plane.
constexpr double kAcrossRatio = 1e-2;
// The plane's formal height sigma anywhere in its extent, in sigmas of one
// height point, above which it extrapolates rather than fits.
constexpr double kMagnification = 10;

// A local static is built at its first use, so a registration made during static initialisation
// does not meet an unconstructed object.
LocTransformationFitFactory& Factory() {
    static LocTransformationFitFactory f;
    return f;
}

bool AnyNaN(double a, double b, double c) { return std::isnan(a) || std::isnan(b) || std::isnan(c); }

// Gives degrees and metres on the WGS 84 ellipsoid, while the conversion underneath works in
// radians.
void Wgs84Blh(double x, double y, double z, double& lat, double& lon, double& h) {
    const gnss::models::GeodeticRadians g =
        gnss::models::EcefToGeodetic(gnss::models::kWgs84SemiMajorAxis, gnss::models::kWgs84SemiMinorAxis, x, y, z);
    lat = static_cast<double>(g.lat) * kRadToDeg;
    lon = static_cast<double>(g.lon) * kRadToDeg;
    h = static_cast<double>(g.h);
}

// Truncated toward zero, and rounded half to even, at 4 decimals.
double Trunc4(double v) { return std::trunc(v * 1e4) / 1e4; }
// std::nearbyint follows the current rounding mode; under the default one a scaled 12.5 gives 12
// and a scaled 13.5 gives 14.
double RoundEven4(double v) { return std::nearbyint(v * 1e4) / 1e4; }

// Length for a message: three decimals below 10, none from there on, so 0.25 gives "0.250" and
// 153.4 gives "153".
std::string Metres(double v) {
    char text[32];
    std::snprintf(text, sizeof text, v < 10 ? "%.3f" : "%.0f", v);
    return text;
}

// The three columns must be neighbours in the order of the components, with first as the leading
// one.
std::array<double, 3> Sigmas(const TControlPointTable& t, int row, int first) {
    return {t.Double(row, first), t.Double(row, first + 1), t.Double(row, first + 2)};
}

}  // namespace

// --- direct solutions --------------------------------------------------------

bool SolveSimilarity(const std::vector<TLocPlanePair>& pairs, TLocPlaneParams& result) {
    result = {};
    // Two points give four equations, just enough for two shifts, the rotation and the scale.
    if (pairs.size() < 2) return false;
    const double count = static_cast<double>(pairs.size());
    double cn = 0, ce = 0, ln = 0, le = 0;
    for (const auto& p : pairs) {
        cn += p.N, ce += p.E, ln += p.LocalN, le += p.LocalE;
    }
    cn /= count, ce /= count, ln /= count, le /= count;
    // Rows [1, 0, n, -e] and [0, 1, e, n] of the centred computed coordinates.
    double ata[16] = {};
    // With k cos(rotation) and k sin(rotation) as unknowns the problem is linear and needs no
    // iteration. About the centroid the sums of n and e vanish, so the normal matrix is diagonal
    // but for rounding: the count twice, then the sum of n² + e² twice. Points that all coincide
    // make that sum zero and leave the inversion without a pivot.
    double atl[4] = {};
    for (const auto& p : pairs) {
        const double n = p.N - cn, e = p.E - ce, dn = p.LocalN - ln, de = p.LocalE - le;
        const double r1[4] = {1, 0, n, -e}, r2[4] = {0, 1, e, n};
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) ata[i * 4 + j] += r1[i] * r1[j] + r2[i] * r2[j];
            atl[i] += r1[i] * dn + r2[i] * de;
        }
    }
    if (!MatInvertFlat(ata, 4, kPivot)) return false;
    double x[4] = {};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) x[i] += ata[i * 4 + j] * atl[j];
    // N' = ln + x0 + x2 (N - cn) - x3 (E - ce), E' = le + x1 + x3 (N - cn) + x2 (E - ce).
    result.NorthOffset = ln + x[0] - (x[2] * cn - x[3] * ce);
    // Moves the offsets from the centroid to the grid origin. Without rotation and at scale 1,
    // centroids at E 200 and E' 230 give an east offset of 230 - 200 = 30.
    result.EastOffset = le + x[1] - (x[3] * cn + x[2] * ce);
    // x[2] and x[3] are the cosine and sine parts of the rotation, both multiplied by the scale,
    // so their length is the scale itself. It is kept as the difference from 1: 1.0002 is stored
    // as 0.0002.
    result.ScaleDifference = std::hypot(x[2], x[3]) - 1;
    // The full circle: a rotation beyond a right angle keeps its quadrant.
    result.Rotation = std::atan2(x[3], x[2]);
    return true;
}

// Returns an empty text when the points determine a usable plane, otherwise the reason for the
// user. The direct and the alignment fit both ask here, so they refuse the same layouts. Points
// must be free of NaN; entries of extent that are not finite are skipped.
std::string HeightPlaneGeometry(const std::vector<std::array<double, 2>>& points,
                                const std::vector<std::array<double, 2>>& extent) {
    const size_t n = points.size();
    if (n < 3)
        return "an inclined plane needs 3 height points, there " + std::string(n == 1 ? "is " : "are ") + std::to_string(n);
    double cn = 0, ce = 0;
    for (const auto& p : points) cn += p[0], ce += p[1];
    cn /= static_cast<double>(n), ce /= static_cast<double>(n);
    double snn = 0, sne = 0, see = 0;
    // For points at (0, 0), (100, 0) and (0, 100) the sums are snn = see = 6667 and sne = -3333,
    // which gives a spread of 10000 along and 3333 across in squared metres.
    for (const auto& p : points) {
        const double dn = p[0] - cn, de = p[1] - ce;
        snn += dn * dn, sne += dn * de, see += de * de;
    }
    // Eigenvalues of the scatter: the spread along the best line and across it.
    const double half = (snn + see) / 2, root = std::hypot((snn - see) / 2, sne);
    // For points exactly on a line rounding can push the difference slightly below zero, and the
    // square root taken for the message would be NaN.
    const double along = half + root, across = std::max(half - root, 0.0);
    const double count = static_cast<double>(n);
    // The spreads are squares, so the ratio is squared too: 1000 m along the line ask for more
    // than 10 m across. The negated comparison also refuses coinciding points, where both spreads
    // are zero, and NaN.
    if (!(across > kAcrossRatio * kAcrossRatio * along))
        return "the height points lie nearly on one line (their spread across it is " + Metres(std::sqrt(across / count)) +
               " m against " + Metres(std::sqrt(along / count)) +
               " m along it), so the plane's tilt across the line is not determined; add a height point off the line";
    // The formal sigma of the plane's height at d from the centroid, in units
    // of one point's sigma, is largest at a corner of the extent's box.
    double minN = cn, maxN = cn, minE = ce, maxE = ce;
    // The box covers the height points as well as the extent, so the test still works with an
    // empty extent.
    for (const auto* list : {&points, &extent})
        for (const auto& p : *list) {
            if (!std::isfinite(p[0]) || !std::isfinite(p[1])) continue;
            minN = std::min(minN, p[0]), maxN = std::max(maxN, p[0]);
            minE = std::min(minE, p[1]), maxE = std::max(maxE, p[1]);
        }
    // Equals the product of the two spreads, which the test above has kept away from zero.
    const double det = snn * see - sne * sne;
    double worst = 0;
    for (double dn : {minN - cn, maxN - cn})
        for (double de : {minE - ce, maxE - ce}) {
            // Four points at ±100 m give snn = see = 40000 and sne = 0. At a corner of their own
            // box q is 0.5 and the factor sqrt(1/4 + 0.5) = 0.87. An extent of ±1000 m gives 7.1
            // and passes; ±2000 m gives 14.2 and is refused.
            const double q = (see * dn * dn - 2 * sne * dn * de + snn * de * de) / det;
            worst = std::max(worst, std::sqrt(1 / count + q));
        }
    if (worst > kMagnification) {
        char factor[32];
        std::snprintf(factor, sizeof factor, "%.0f", worst);
        return "the height points span too little of the area (" + Metres(maxN - minN) + " m by " + Metres(maxE - minE) +
               " m): at its edge the plane's height is " + factor +
               " times less certain than a point's; add height points towards the edge";
    }
    return {};
}

// Solves U - H = a N + b E + c by least squares. The text behind why may be null; otherwise it is
// emptied on success and holds the reason after a refusal, so no old reason survives a new call.
bool SolveHeightPlane(const std::vector<TLocHeightPair>& pairs, TLocVerticalParams& result,
                      const std::vector<std::array<double, 2>>& extent, std::string* why) {
    result = {};
    std::vector<std::array<double, 2>> points;
    for (const auto& p : pairs) points.push_back({p.N, p.E});
    const std::string fault = HeightPlaneGeometry(points, extent);
    if (why) *why = fault;
    if (!fault.empty()) return false;
    const double count = static_cast<double>(pairs.size());
    double cn = 0, ce = 0;
    for (const auto& p : pairs) cn += p.N, ce += p.E;
    cn /= count, ce /= count;
    // The rows [n, e, 1] about the centroid: the same plane, better digits.
    double m[9] = {};
    double r[3] = {};
    for (const auto& p : pairs) {
        const double row[3] = {p.N - cn, p.E - ce, 1};
        const double d = p.U - p.H;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) m[i * 3 + j] += row[i] * row[j];
            r[i] += row[i] * d;
        }
    }
    if (!MatInvertFlat(m, 3, kPivot)) {
        if (why) *why = "the normal equations of the plane are singular";
        return false;
    }
    double x[3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) x[i] += m[i * 3 + j] * r[j];
    // The inclinations are slopes, metres of height per metre of distance; the session turns them
    // into angles.
    result.InclinationN = x[0];
    result.InclinationE = x[1];
    // x[2] is the height difference at the centroid, and the offset belongs to N = E = 0. With 12
    // m at the centroid, cn = 5000 and a north slope of 0.001 the offset is 12 - 5 = 7 m.
    result.VerticalOffset = x[2] - x[0] * cn - x[1] * ce;
    return true;
}

// --- the transformation fit ------------------------------------------------------

void SetLocTransformationFitFactory(LocTransformationFitFactory factory) { Factory() = std::move(factory); }
// An empty factory counts as none: the alignment fits then return false before they write anything
// to the table.
bool HasLocTransformationFit() { return static_cast<bool>(Factory()); }

// --- over the table --------------------------------------------------------------

void GetControlPointCentre(TControlPointTable& table, bool useMean, double& latitude, double& longitude) {
    latitude = longitude = 0;
    TLocTableWalk walk(table);
    double minLat = 1.7e308, maxLat = -1.7e308, minLon = 1.7e308, maxLon = -1.7e308, sumLat = 0, sumLon = 0;
    int used = 0;
    for (int r = 0; r < static_cast<int>(table.RecordCount()); ++r) {
        // X stands for the whole triple, since the session sets and clears X, Y and Z together.
        if (!table.Bool(r, lcEnable) || table.IsNull(r, lcX)) continue;
        double lat, lon, h;
        Wgs84Blh(table.Double(r, lcX), table.Double(r, lcY), table.Double(r, lcZ), lat, lon, h);
        // One enabled point that cannot be converted ends the call with an exception; it is not
        // skipped, as the centre would shift unnoticed.
        if (AnyNaN(lat, lon, h)) throw ExceptionWide("Can't convert coordinates");
        minLat = std::min(minLat, lat), maxLat = std::max(maxLat, lat);
        minLon = std::min(minLon, lon), maxLon = std::max(maxLon, lon);
        sumLat += lat, sumLon += lon;
        ++used;
    }
    // Without usable rows the centre stays at latitude and longitude 0.
    if (used == 0) return;
    // The mean follows the bulk of the points, the middle follows their extent: longitudes 10, 10
    // and 16 give 12 and 13.
    if (useMean) {
        latitude = sumLat / used;
        longitude = sumLon / used;
    } else {
        latitude = (minLat + maxLat) / 2;
        longitude = (minLon + maxLon) / 2;
    }
}

// The fits need plane coordinates in metres. A plane reference supplies them itself, so Local
// stays null and ProjectControlPoint passes its values through; any other reference gets a
// stereographic projection about the mean of the enabled points. The centre depends on the table,
// so enabling or moving a point changes the projection.
TLocProjection CreateLocalProjection(TControlPointTable& table, const TQVX_YQVCoordSys& reference) {
    TLocProjection p;
    if (reference.IsPlane()) return p;
    double lat = 0, lon = 0;
    GetControlPointCentre(table, true, lat, lon);
    p.Local = std::make_unique<TQVX_YQVCoordSys>();
    p.Local->AssignObliqueStereographic(lat, lon);
    p.Local->Kind = "GRID";
    return p;
}

// Takes earth-centred metres through the reference and, where there is one, the local projection.
// A stage that fails leaves NaN, the next stages are not called with it, and the caller tests the
// results.
void ProjectControlPoint(const TLocProjection& projection, const TQVX_YQVCoordSys& reference, double x, double y, double z,
                         double& n, double& e, double& h) {
    double a = kNaN, b = kNaN, c = kNaN;
    reference.FromXYZ(x, y, z, a, b, c);
    // A geodetic reference answers in radians, while FromBLH takes degrees. The longitude is
    // brought down to 180 at most, so 190 becomes -170.
    if (reference.IsGeodetic()) {
        a *= kRadToDeg;
        b *= kRadToDeg;
        if (b > 180) b -= 360;
    } else if (reference.IsECEF()) {
        // The earth-centred reference systems are those of WGS 84.
        double lat = kNaN, lon = kNaN, hh = kNaN;
        if (!AnyNaN(a, b, c)) Wgs84Blh(a, b, c, lat, lon, hh);
        a = lat, b = lon, c = hh;
    }
    if (projection.Local) {
        double pn = kNaN, pe = kNaN, ph = kNaN;
        if (!AnyNaN(a, b, c)) projection.Local->FromBLH(a, b, c, pn, pe, ph);
        a = pn, b = pe, c = ph;
    }
    n = a, e = b, h = c;
}

// With a network system the typed values VX to VZ are converted, because X to Z may then hold mere
// zeros as marks; without one X to Z are used directly. zMayBeEmpty lets a plane fit accept rows
// without a network height. Returns false as well when the conversion gives NaN.
bool RowEcef(const TControlPointTable& table, int row, const TQVX_YQVCoordSys* network, bool zMayBeEmpty,
             std::array<double, 3>& xyz) {
    if (network) {
        if (table.IsNull(row, lcVX) || table.IsNull(row, lcVY)) return false;
        if (table.IsNull(row, lcVZ) && !zMayBeEmpty) return false;
        xyz = {kNaN, kNaN, kNaN};
        network->ToXYZ(table.Double(row, lcVX), table.Double(row, lcVY), table.Double(row, lcVZ), xyz[0], xyz[1], xyz[2]);
    } else {
        if (table.IsNull(row, lcX)) return false;
        xyz = {table.Double(row, lcX), table.Double(row, lcY), table.Double(row, lcZ)};
    }
    return !AnyNaN(xyz[0], xyz[1], xyz[2]);
}

namespace {

// Writes to the current row of the table, or nowhere when there is none. The component code
// selects the columns counted from first: 0 and 3 the leading two, 1 the third, 2 all three.
void WriteComponents(TControlPointTable& table, int first, int components, const TLocCell& value) {
    const int row = table.RecNo();
    if (row < 0) return;
    if (components == 0 || components == 3 || components == 2) {
        table.Set(row, first, value);
        table.Set(row, first + 1, value);
    }
    if (components == 1 || components == 2) table.Set(row, first + 2, value);
}

struct UsedRow {
    int row;
    double n, e, h;
};

}  // namespace

// Works on the current row, so a loop over the table has to call SetRecNo before it.
void SetBlunderFlags(TControlPointTable& table, int value, int components) {
    WriteComponents(table, lcBlunderX, components, value);
}

void ClearResiduals(TControlPointTable& table, int components) { WriteComponents(table, lcSX, components, 0.0); }

// The direct way solves from the pairs and writes nothing to the rows; the alignment way also
// writes flags and residuals. Points of type 0 serve the plane and the height fit, type 1 the
// plane alone, type 2 the height alone.
bool FitPlaneParameters(const TQVX_YQVCoordSys& reference, const TQVX_YQVCoordSys* network, TControlPointTable& table,
                        int confidence, bool withoutReferenceSigmas, bool alignment, TLocPlaneParams& result) {
    result = {};
    const TLocProjection projection = CreateLocalProjection(table, reference);
    TLocTableWalk walk(table);
    const int count = static_cast<int>(table.RecordCount());
    if (!alignment) {
        std::vector<TLocPlanePair> pairs;
        for (int r = 0; r < count; ++r) {
            const int type = table.Int(r, lcType);
            if (!table.Bool(r, lcEnable) || table.IsNull(r, lcX) || (type != 0 && type != 1) || table.IsNull(r, lcN) ||
                table.IsNull(r, lcE))
                continue;
            std::array<double, 3> xyz{};
            // A missing network height does not matter for the plane, hence true.
            if (!RowEcef(table, r, network, true, xyz)) continue;
            double n, e, h;
            ProjectControlPoint(projection, reference, xyz[0], xyz[1], xyz[2], n, e, h);
            if (AnyNaN(n, e, h)) continue;
            pairs.push_back({n, e, table.Double(r, lcN), table.Double(r, lcE)});
        }
        return SolveSimilarity(pairs, result);
    }
    if (!HasLocTransformationFit()) return false;
    std::unique_ptr<ILocTransformationFit> fit = Factory()();
    fit->SetConfidence(confidence);
    fit->SetWithoutReferenceSigmas(withoutReferenceSigmas);
    fit->SetTest(true);
    std::vector<int> rows;
    for (int r = 0; r < count; ++r) {
        // The flag and residual writers below act on the current row.
        table.SetRecNo(r);
        const int type = table.Int(r, lcType);
        bool use = table.Bool(r, lcEnable) && !table.IsNull(r, lcVX) && !table.IsNull(r, lcVY) && (type == 0 || type == 1) &&
                   !table.IsNull(r, lcN) && !table.IsNull(r, lcE);
        std::array<double, 3> xyz{};
        double n = kNaN, e = kNaN, h = kNaN;
        if (use) use = RowEcef(table, r, network, true, xyz);
        if (use) ProjectControlPoint(projection, reference, xyz[0], xyz[1], xyz[2], n, e, h);
        if (use) use = !AnyNaN(n, e, h);
        if (!use) {
            SetBlunderFlags(table, 3, 0);
            ClearResiduals(table, 0);
            continue;
        }
        // Holds the table row of each point in the order of the Add calls, so the fit can write
        // its results back to the right rows.
        rows.push_back(r);
        // The two sides are cut to 4 decimals in different ways: 12.34567 becomes 12.3456 as a
        // computed value and 12.3457 as a typed one. Heights are zero, as they take no part here.
        fit->Add({Trunc4(n), Trunc4(e), 0}, {RoundEven4(table.Double(r, lcN)), RoundEven4(table.Double(r, lcE)), 0},
                 Sigmas(table, r, lcSigmaX), Sigmas(table, r, lcRefSigmaX));
    }
    if (rows.size() < 2) return false;
    const bool ok = fit->Compute();
    // Written before the success of Compute is looked at, so the rows carry flags and residuals
    // after a failed fit too.
    fit->WriteBlunders(table, rows, true);
    fit->WriteResiduals(table, rows, true);
    if (ok) {
        result.NorthOffset = fit->NorthShift();
        result.EastOffset = fit->EastShift();
        // The fit gives the inverse scale: 0.9998 becomes 1 / 0.9998 - 1 = 0.00020004.
        result.ScaleDifference = 1 / fit->InverseScale() - 1;
        result.Rotation = fit->Rotation();
        result.TestPassed = fit->TestPassed();
    }
    return ok;
}

// Like the plane fit, but with heights and with a check of the geometry. The reason is cleared at
// the start and filled when the geometry refuses the points; it stays empty when no factory is set
// or when Compute fails.
bool FitVerticalParameters(const TQVX_YQVCoordSys& reference, const TQVX_YQVCoordSys* network, TControlPointTable& table,
                           int confidence, bool withoutReferenceSigmas, bool alignment, TLocVerticalParams& result,
                           std::string* why) {
    result = {};
    if (why) why->clear();
    const TLocProjection projection = CreateLocalProjection(table, reference);
    TLocTableWalk walk(table);
    const int count = static_cast<int>(table.RecordCount());
    // Where the plane will be used: every row the table can place.
    std::vector<std::array<double, 2>> extent;
    // Neither the enable mark nor the type is looked at here: a disabled row widens the extent
    // too, since the finished plane will be applied there as well.
    for (int r = 0; r < count; ++r) {
        std::array<double, 3> xyz{};
        if (network ? table.IsNull(r, lcVX) : table.IsNull(r, lcX)) continue;
        if (!RowEcef(table, r, network, true, xyz)) continue;
        double n, e, h;
        ProjectControlPoint(projection, reference, xyz[0], xyz[1], xyz[2], n, e, h);
        if (!std::isnan(n) && !std::isnan(e)) extent.push_back({n, e});
    }
    if (!alignment) {
        std::vector<TLocHeightPair> pairs;
        for (int r = 0; r < count; ++r) {
            const int type = table.Int(r, lcType);
            if (!table.Bool(r, lcEnable) || table.IsNull(r, lcX) || (type != 0 && type != 2) || table.IsNull(r, lcU)) continue;
            std::array<double, 3> xyz{};
            // The network height is the quantity being fitted, so unlike in the plane fit it must
            // be there.
            if (!RowEcef(table, r, network, false, xyz)) continue;
            double n, e, h;
            ProjectControlPoint(projection, reference, xyz[0], xyz[1], xyz[2], n, e, h);
            if (AnyNaN(n, e, h)) continue;
            pairs.push_back({n, e, h, table.Double(r, lcU)});
        }
        return SolveHeightPlane(pairs, result, extent, why);
    }
    if (!HasLocTransformationFit()) return false;
    std::unique_ptr<ILocTransformationFit> fit = Factory()();
    fit->SetConfidence(confidence);
    fit->SetWithoutReferenceSigmas(withoutReferenceSigmas);
    fit->SetTest(true);
    std::vector<int> rows;
    std::vector<std::array<double, 2>> plane;
    for (int r = 0; r < count; ++r) {
        table.SetRecNo(r);
        const int type = table.Int(r, lcType);
        // The same point tests as the plane fit, with the heights.
        bool use = table.Bool(r, lcEnable) && !table.IsNull(r, lcVX) && !table.IsNull(r, lcVY) && (type == 0 || type == 2) &&
                   !table.IsNull(r, lcU) && !table.IsNull(r, lcVZ);
        std::array<double, 3> xyz{};
        double n = kNaN, e = kNaN, h = kNaN;
        if (use) use = RowEcef(table, r, network, false, xyz);
        if (use) ProjectControlPoint(projection, reference, xyz[0], xyz[1], xyz[2], n, e, h);
        if (use) use = !AnyNaN(n, e, h);
        if (!use) {
            SetBlunderFlags(table, 3, 1);
            ClearResiduals(table, 1);
            continue;
        }
        rows.push_back(r);
        plane.push_back({n, e});
        // Both sides get the same north and east, so they differ in height alone and the fit has
        // nothing to explain in the plane.
        fit->Add({n, e, h}, {n, e, table.Double(r, lcU)}, Sigmas(table, r, lcSigmaX), Sigmas(table, r, lcRefSigmaX));
    }
    // Checked before Compute, and it covers fewer than three points too. The rows left out have
    // their flags and residuals set by now, even when the fit is refused.
    if (const std::string fault = HeightPlaneGeometry(plane, extent); !fault.empty()) {
        if (why) *why = fault;
        return false;
    }
    const bool ok = fit->Compute();
    fit->WriteBlunders(table, rows, false);
    fit->WriteResiduals(table, rows, false);
    if (ok) {
        result.InclinationN = fit->InclinationN();
        result.InclinationE = fit->InclinationE();
        result.VerticalOffset = fit->HeightShift();
        result.TestPassed = fit->TestPassed();
    }
    return ok;
}

// Averages the differences between local and projected values, without rotation or scale:
// differences of 1.0 and 1.2 give a shift of 1.1. One point is enough; with none both shifts stay
// zero.
void FitMeanShift(const TQVX_YQVCoordSys& reference, const TQVX_YQVCoordSys* network, TControlPointTable& table,
                  double& northShift, double& eastShift) {
    northShift = eastShift = 0;
    const TLocProjection projection = CreateLocalProjection(table, reference);
    TLocTableWalk walk(table);
    double sn = 0, se = 0;
    int used = 0;
    for (int r = 0; r < static_cast<int>(table.RecordCount()); ++r) {
        table.SetRecNo(r);
        // Set before the row is tested, so used and unused rows get the same flag.
        SetBlunderFlags(table, 3, 0);
        const int type = table.Int(r, lcType);
        const bool hasNetwork = network ? !table.IsNull(r, lcVX) : !table.IsNull(r, lcX);
        if (!table.Bool(r, lcEnable) || !hasNetwork || (type != 0 && type != 1) || table.IsNull(r, lcN) || table.IsNull(r, lcE))
            continue;
        std::array<double, 3> xyz{};
        if (!RowEcef(table, r, network, true, xyz)) continue;
        double n, e, h;
        ProjectControlPoint(projection, reference, xyz[0], xyz[1], xyz[2], n, e, h);
        // A missing height does no harm here, so north and east alone are tested.
        if (std::isnan(n) || std::isnan(e)) continue;
        sn += table.Double(r, lcN) - n;
        se += table.Double(r, lcE) - e;
        ++used;
    }
    if (used == 0) return;
    northShift = sn / used;
    eastShift = se / used;
}

}  // namespace qvx
