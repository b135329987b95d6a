// The localization fits over the rows of a control-point table: a
// four-parameter similarity in the grid plane, an inclined height plane, and
// mean north and east shifts, each either solved directly (unweighted least
// squares) or, in the alignment way, handed to a weighted transformation fit
// with blunder detection that writes flags and residuals back. Metres and
// radians; no state between calls.
#pragma once

#include "localization/ControlPointTable.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TQVX_YQVCoordSys;

struct TLocPlaneParams {
    double NorthOffset = 0, EastOffset = 0, ScaleDifference = 0, Rotation = 0;
    bool TestPassed = false;
};
struct TLocVerticalParams {
    double InclinationN = 0, InclinationE = 0, VerticalOffset = 0;  // slopes per metre; metres
    bool TestPassed = false;
};

// --- the direct solutions ---------------------------------------------------
// Computed (N, E) of a point and its local (N', E'), and for heights its
// computed H and local U.
struct TLocPlanePair {
    double N = 0, E = 0, LocalN = 0, LocalE = 0;
};
struct TLocHeightPair {
    double N = 0, E = 0, H = 0, U = 0;
};
// N' = north offset + k(cos t N - sin t E), E' = east offset + k(sin t N + cos t E),
// k = 1 + scale difference. Both sides are centred on their means first, so
// coordinates of millions of metres keep their digits. False (zero result)
// below 2 pairs or for a singular normal matrix.
bool SolveSimilarity(const std::vector<TLocPlanePair>& pairs, TLocPlaneParams& result);
// Whether height points (N, E) carry an inclined plane over the area it is
// used in (the extent: the points' own box widened to every point given,
// e.g. the table's other rows): empty when they do, else why not. Refused
// are points nearly on one line (spread across it below 1 % of the spread
// along it) and a plane whose formal height sigma somewhere in the extent
// exceeds ten times that of one height point (sqrt(1/n + d' S^-1 d) > 10,
// S the points' centred scatter, d the offset from their centroid).
std::string HeightPlaneGeometry(const std::vector<std::array<double, 2>>& points,
                                const std::vector<std::array<double, 2>>& extent);
// U - H = a N + b E + c; false (zero result, the reason in why) below 3
// pairs or where HeightPlaneGeometry refuses them.
bool SolveHeightPlane(const std::vector<TLocHeightPair>& pairs, TLocVerticalParams& result,
                      const std::vector<std::array<double, 2>>& extent = {}, std::string* why = nullptr);

// --- the transformation fit of the alignment way ------------------------------
class ILocTransformationFit {
public:
    virtual ~ILocTransformationFit() = default;
    // 99 selects the stricter blunder threshold.
    virtual void SetConfidence(int code) = 0;
    virtual void SetWithoutReferenceSigmas(bool on) = 0;
    virtual void SetTest(bool on) = 0;
    virtual void Add(const std::array<double, 3>& source, const std::array<double, 3>& target,
                     const std::array<double, 3>& sourceSigma, const std::array<double, 3>& targetSigma) = 0;
    virtual bool Compute() = 0;
    virtual bool TestPassed() const = 0;
    // As the fit reports them: shifts, rotation, height shift and
    // inclinations negated, the scale inverted.
    virtual double NorthShift() const = 0;
    virtual double EastShift() const = 0;
    virtual double InverseScale() const = 0;
    virtual double Rotation() const = 0;
    virtual double HeightShift() const = 0;
    virtual double InclinationN() const = 0;
    virtual double InclinationE() const = 0;
    // Flags (1 blunder, 2 accepted) and residuals of the points, in the order added.
    virtual void WriteBlunders(TControlPointTable& table, const std::vector<int>& rows, bool horizontal) = 0;
    virtual void WriteResiduals(TControlPointTable& table, const std::vector<int>& rows, bool horizontal) = 0;
};
using LocTransformationFitFactory = std::function<std::unique_ptr<ILocTransformationFit>()>;
// The raster georeferencing library installs its fit here; without one the
// alignment way is not offered.
void SetLocTransformationFitFactory(LocTransformationFitFactory factory);
bool HasLocTransformationFit();

// --- over the table ------------------------------------------------------------
// Centre of the enabled rows with X, in WGS 84 degrees: their mean or the
// middle of their extent. Raises "Can't convert coordinates".
void GetControlPointCentre(TControlPointTable& table, bool useMean, double& latitude, double& longitude);

// The systems the measured points are projected through: none for a grid
// reference system; for a geodetic or earth-centred one an oblique
// stereographic plane about the points' mean position (an earth-centred
// one's values are first turned into WGS 84 latitude and longitude).
struct TLocProjection {
    std::unique_ptr<TQVX_YQVCoordSys> Local;
};
TLocProjection CreateLocalProjection(TControlPointTable& table, const TQVX_YQVCoordSys& reference);
// Computed N, E, H of a WGS 84 earth-centred point (NaN when it cannot be converted).
void ProjectControlPoint(const TLocProjection& projection, const TQVX_YQVCoordSys& reference, double x, double y, double z,
                         double& n, double& e, double& h);
// The earth-centred coordinates of a row: through the network system when
// one is given (an empty VZ as 0 when zMayBeEmpty), else X, Y, Z. False for
// NaN results.
bool RowEcef(const TControlPointTable& table, int row, const TQVX_YQVCoordSys* network, bool zMayBeEmpty,
             std::array<double, 3>& xyz);

// components: 0 and 3 the horizontal pair, 1 the height, 2 all three; the current row.
void SetBlunderFlags(TControlPointTable& table, int value, int components);
void ClearResiduals(TControlPointTable& table, int components);

bool FitPlaneParameters(const TQVX_YQVCoordSys& reference, const TQVX_YQVCoordSys* network, TControlPointTable& table,
                        int confidence, bool withoutReferenceSigmas, bool alignment, TLocPlaneParams& result);
bool FitVerticalParameters(const TQVX_YQVCoordSys& reference, const TQVX_YQVCoordSys* network, TControlPointTable& table,
                           int confidence, bool withoutReferenceSigmas, bool alignment, TLocVerticalParams& result,
                           std::string* why = nullptr);
// Mean local less computed N and E of the enabled plane rows (the sense the
// LOCAL system applies); every walked row gets BlunderX and BlunderY 3.
void FitMeanShift(const TQVX_YQVCoordSys& reference, const TQVX_YQVCoordSys* network, TControlPointTable& table,
                  double& northShift, double& eastShift);

}  // namespace qvx
