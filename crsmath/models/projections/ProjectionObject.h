// The frame every map projection shares: the common steps of forward and
// inverse (validity, pass-through of the height, undefined and NaN inputs),
// clone and create, the bases that keep the shared parameter sets, cores and
// State Plane zones, and the latitude refinements. Angles are radians;
// lengths are in the unit of the semi-major axis. Objects are immutable and
// thread-safe.
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "CSTransBase.h"
#include "NumericRoutines.h"

namespace SpacialReferencing {

// Bound of every iterative refinement whose published form has none: far
// more than any point inside a projection's domain needs, small enough that
// a hopeless input costs microseconds.
inline constexpr int kMaxProjectionIterations = 50;

// Every class keeps its construction parameters, also those it stores and
// does not apply (the prime meridian of most classes); those are marked
// [[maybe_unused]].
//
// Derived is a concrete projection class with:
//   bool parametersUsable() const;                      // class guard, before the NaN test
//   bool project(double lat, double lon, double& north, double& east) const;
//   bool unproject(double north, double east, double& lat, double& lon) const;
// and its one constructor taking the element's parameters in order; create()
// builds it with every numeric one 0 and every text one empty.
// Any NaN input (the library's undefined marker or any other pattern) fails
// with the outputs equal to the inputs, so no NaN reaches an iteration; so
// does a result that is not finite. Inverse longitudes come out in [-pi, pi]
// (the parameter contract is in ProjectionElements.h).
template <class Derived>
class ProjectionObject : public CSTransBaseExt {
public:
    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override {
        return self().run(x, y, z, ox, oy, oz, true);
    }
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override {
        return self().run(x, y, z, ox, oy, oz, false);
    }
    CSTransBase* clone() const override { return makeTrans<Derived>(self()); }
    // Every parameter 0 is no ellipsoid: invalid like the element without
    // attributes, unless the class has a fixed ellipsoid of its own.
    CSTransBase* create() const override {
        CSTransBase* blank = makeDefault(std::make_index_sequence<0>{});
        if (Derived::kUsesEllipsoid) static_cast<Derived*>(blank)->markInvalid();
        return blank;
    }

    // Defaults of the hooks a class may replace.
    bool parametersUsable() const { return true; }
    static constexpr bool kTestsHeight = false;
    static constexpr bool kUsesEllipsoid = true;

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }

    // A constructor argument that is 0 as a number and empty as text.
    struct Blank {
        operator double() const { return 0.0; }
        operator std::string() const { return {}; }
    };
    template <std::size_t>
    using BlankFor = Blank;

    // The constructor with the fewest parameters that blanks can fill.
    template <std::size_t... I>
    static CSTransBase* makeDefault(std::index_sequence<I...>) {
        if constexpr (std::is_constructible_v<Derived, BlankFor<I>...>) {
            return makeTrans<Derived>(BlankFor<I>{}...);
        } else {
            static_assert(sizeof...(I) < 16, "no constructor takes only numbers and text");
            return makeDefault(std::make_index_sequence<sizeof...(I) + 1>{});
        }
    }

    // The common steps; a family with steps of its own declares its own run.
    bool run(double x, double y, double z, double* ox, double* oy, double* oz, bool fwd) const {
        if (!valid) return false;
        *ox = x;
        *oy = y;
        *oz = z;
        const Derived& self = this->self();
        if (!self.parametersUsable()) return false;
        if (std::isnan(x) || std::isnan(y)) return false;
        if (Derived::kTestsHeight && std::isnan(z)) return false;
        double a = 0, b = 0;
        try {
            if (!(fwd ? self.project(x, y, a, b) : self.unproject(x, y, a, b))) return false;
        } catch (...) {
            return false;
        }
        // A point the formulas cannot carry says so instead of passing NaN on.
        if (!std::isfinite(a) || !std::isfinite(b)) return false;
        *ox = a;
        *oy = fwd ? b : normalizeAngle(b);
        return true;
    }
};

// A class whose formulas live in a core it shares with a sibling class. It
// keeps the core and the stored prime meridian; project, unproject and the
// parameter guard are the core's unless the class declares its own.
template <class Derived, class Core>
class CoreProjection : public ProjectionObject<Derived> {
public:
    bool parametersUsable() const {
        if constexpr (requires(const Core& c) { c.parametersUsable(); }) {
            return core_.parametersUsable();
        } else {
            return true;
        }
    }
    bool project(double lat, double lon, double& north, double& east) const { return core_.project(lat, lon, north, east); }
    bool unproject(double north, double east, double& lat, double& lon) const { return core_.unproject(north, east, lat, lon); }

protected:
    template <class... CoreArgs>
    explicit CoreProjection(double primeMeridian, CoreArgs&&... coreArgs)
        : core_(std::forward<CoreArgs>(coreArgs)...), pm_(primeMeridian) {}

    Core core_;
    [[maybe_unused]] double pm_;
};

// The frame of the State Plane classes: a zone named by its identifier (text)
// and looked up at each call, the ellipsoid stored. Derived provides
//   static std::optional<Zone> lookupZone(const std::string& zoneId);
//   void convertInZone(const Zone& zone, double x, double y, double& outX,
//                      double& outY, bool forward) const;
// An unknown zone fails with both ordinates undefined; a NaN input fails
// first, with the outputs equal to the inputs.
template <class Derived, class Zone>
class StatePlaneProjection : public ProjectionObject<Derived> {
public:
    StatePlaneProjection(std::string zoneId, double a, double f, double primeMeridian)
        : zoneId_(std::move(zoneId)), a_(a), f_(f), pm_(primeMeridian) {}
    const std::string& zoneId() const { return zoneId_; }
    static constexpr bool kUsesEllipsoid = false;  // the zone tables fix it

protected:
    std::string zoneId_;
    [[maybe_unused]] double a_, f_, pm_;

private:
    friend class ProjectionObject<Derived>;

    bool run(double x, double y, double z, double* ox, double* oy, double* oz, bool fwd) const {
        if (!this->valid) return false;
        *ox = x;
        *oy = y;
        *oz = z;
        if (std::isnan(x) || std::isnan(y)) return false;
        try {
            const std::optional<Zone> zone = Derived::lookupZone(zoneId_);
            if (!zone) {
                *ox = *oy = kUndefined;
                return false;
            }
            double a = 0, b = 0;
            static_cast<const Derived&>(*this).convertInZone(*zone, x, y, a, b, fwd);
            if (!std::isfinite(a) || !std::isfinite(b)) return false;
            *ox = a;
            *oy = b;
            return true;
        } catch (...) {
            *ox = x;
            *oy = y;
            return false;
        }
    }
};

namespace projmath {

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kHalfPi = std::numbers::pi / 2;
inline constexpr double kQuarterPi = std::numbers::pi / 4;
inline constexpr double kDegree = std::numbers::pi / 180;

// Squared first eccentricity from the flattening.
inline double eccentricitySquared(double f) { return f * (2 - f); }

// The fixed-point refinement of the latitude formulas: phi = step(phi) until
// a step changes it by no more than tolerance (or by NaN), at most
// maxIterations steps.
template <class Step>
double refineLatitude(double phi, double tolerance, int maxIterations, Step step) {
    for (int i = 0; i < maxIterations; ++i) {
        const double next = step(phi);
        const double change = std::fabs(next - phi);
        phi = next;
        if (!(change > tolerance)) break;
    }
    return phi;
}

// One step towards the latitude whose t-function is t:
// pi/2 - 2 atan(t ((1 - e sin phi)/(1 + e sin phi))^(e/2)).
inline double latitudeStepFromT(double e, double t, double phi) {
    const double s = e * std::sin(phi);
    return kHalfPi - 2 * std::atan(t * std::pow((1 - s) / (1 + s), e / 2));
}

// Latitude whose t-function is t, to a tolerance of the caller's; false when
// the refinement has not settled after maxIterations steps (a NaN change
// does not settle it).
inline bool latitudeFromT(double e, double t, double tolerance, int maxIterations, double& phi) {
    phi = kHalfPi - 2 * std::atan(t);
    for (int i = 0; i < maxIterations; ++i) {
        const double next = latitudeStepFromT(e, t, phi);
        const double change = std::fabs(next - phi);
        phi = next;
        if (change <= tolerance) return true;
    }
    return false;
}

// Geodetic latitude from the conformal latitude chi by the fixed-point form
// phi = 2 atan(tan(pi/4 + chi/2) ((1 + e sin phi)/(1 - e sin phi))^(e/2)) - pi/2.
inline double latitudeFromConformal(double e, double chi, double tolerance) {
    const double tc = std::tan(kQuarterPi + chi / 2);
    return refineLatitude(chi, tolerance, kMaxProjectionIterations, [&](double phi) {
        const double s = e * std::sin(phi);
        return 2 * std::atan(tc * std::pow((1 + s) / (1 - s), e / 2)) - kHalfPi;
    });
}

// Geodetic latitude from the conformal latitude by the series in the third
// flattening n to order 6 (error of order n^7: 1e-17 rad for the Earth's
// ellipsoids). The same root as the fixed-point refinement, in one step;
// flattenings beyond 1/100 fall back to the refinement.
class ConformalLatitudeSeries {
public:
    explicit ConformalLatitudeSeries(double f) {
        const double n = f / (2 - f), n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n, n6 = n5 * n;
        usable_ = f >= 0 && f <= 0.01;
        e_ = std::sqrt(f * (2 - f));
        d_[0] = 2 * n - 2 * n2 / 3 - 2 * n3 + 116 * n4 / 45 + 26 * n5 / 45 - 2854 * n6 / 675;
        d_[1] = 7 * n2 / 3 - 8 * n3 / 5 - 227 * n4 / 45 + 2704 * n5 / 315 + 2323 * n6 / 945;
        d_[2] = 56 * n3 / 15 - 136 * n4 / 35 - 1262 * n5 / 105 + 73814 * n6 / 2835;
        d_[3] = 4279 * n4 / 630 - 332 * n5 / 35 - 399572 * n6 / 14175;
        d_[4] = 4174 * n5 / 315 - 144838 * n6 / 6237;
        d_[5] = 601676 * n6 / 22275;
    }
    // Latitude whose conformal t-function is t (t = tan(pi/4 - chi/2)).
    double latitudeFromT(double t, double tolerance) const {
        const double chi = kHalfPi - 2 * std::atan(t);
        if (!usable_) return latitudeFromConformal(e_, chi, tolerance);
        // Clenshaw summation of sum d_k sin(2 k chi).
        const double x = 2 * chi, c2 = 2 * std::cos(x);
        double b1 = 0, b2 = 0;
        for (int k = 5; k >= 0; --k) {
            const double b0 = d_[k] + c2 * b1 - b2;
            b2 = b1;
            b1 = b0;
        }
        return chi + b1 * std::sin(x);
    }

private:
    double d_[6];
    double e_;
    bool usable_;
};

// m(phi) = cos phi / sqrt(1 - e^2 sin^2 phi).
inline double parallelRadiusRatio(double e2, double phi) {
    const double s = std::sin(phi);
    return std::cos(phi) / std::sqrt(1 - e2 * s * s);
}

// Newton steps that make an approximate inverse (lat, lon) the exact inverse
// of a series forward: each step solves the forward's local Jacobian (from
// differences over 1e-7 rad) for the remaining grid offset. Steps that would
// not be finite are not taken.
template <class Forward>
void refineInverse(Forward forward, double north, double east, int steps, double& lat, double& lon) {
    constexpr double h = 1e-7;
    for (int i = 0; i < steps; ++i) {
        double n0, e0, n1, e1, n2, e2;
        forward(lat, lon, n0, e0);
        const double dn = north - n0, de = east - e0;
        if (dn == 0 && de == 0) return;
        forward(lat + h, lon, n1, e1);
        forward(lat, lon + h, n2, e2);
        const double j00 = (n1 - n0) / h, j01 = (n2 - n0) / h, j10 = (e1 - e0) / h, j11 = (e2 - e0) / h;
        const double det = j00 * j11 - j01 * j10;
        const double dLat = (j11 * dn - j01 * de) / det, dLon = (j00 * de - j10 * dn) / det;
        if (!std::isfinite(dLat) || !std::isfinite(dLon)) return;
        lat += dLat;
        lon += dLon;
    }
}

// A value clamped into [-1, 1] (asin and acos arguments that round past 1).
inline double clampUnit(double v) { return v > 1 ? 1 : (v < -1 ? -1 : v); }

}  // namespace projmath

// The parameters of a projection from its natural origin on an ellipsoid, in
// the element's order, and the ellipsoid's first eccentricity.
template <class Derived>
class NaturalOriginProjection : public ProjectionObject<Derived> {
protected:
    NaturalOriginProjection(double lat0, double lon0, double k0, double falseEasting, double falseNorthing, double a, double f,
                            double primeMeridian)
        : lat0_(lat0),
          lon0_(lon0),
          k0_(k0),
          fe_(falseEasting),
          fn_(falseNorthing),
          a_(a),
          f_(f),
          pm_(primeMeridian),
          e2_(projmath::eccentricitySquared(f)),
          e_(std::sqrt(e2_)) {}

    [[maybe_unused]] double lat0_, lon0_, k0_, fe_, fn_, a_, f_, pm_;
    double e2_, e_;
};

// The same for a projection from a false origin with two standard parallels.
template <class Derived>
class FalseOriginProjection : public ProjectionObject<Derived> {
protected:
    FalseOriginProjection(double latFalseOrigin, double lonFalseOrigin, double lat1, double lat2, double eastingFalseOrigin,
                          double northingFalseOrigin, double a, double f, double primeMeridian)
        : latF_(latFalseOrigin),
          lonF_(lonFalseOrigin),
          lat1_(lat1),
          lat2_(lat2),
          ef_(eastingFalseOrigin),
          nf_(northingFalseOrigin),
          a_(a),
          f_(f),
          pm_(primeMeridian),
          e2_(projmath::eccentricitySquared(f)),
          e_(std::sqrt(e2_)) {}

    // Grid point of a conic: radius r from the apex at longitude lon, for the
    // cone constant n and the radius rF of the false origin.
    void coneToGrid(double r, double n, double rF, double lon, double& north, double& east) const {
        const double theta = n * normalizeAngle(lon - lonF_);
        north = nf_ + rF - r * std::cos(theta);
        east = ef_ + r * std::sin(theta);
    }

    [[maybe_unused]] double latF_, lonF_, lat1_, lat2_, ef_, nf_, a_, f_, pm_;
    double e2_, e_;
};
}  // namespace SpacialReferencing
