// The description of one coordinate system of a transformer: its ids, names,
// TRANSFORM_LIST definition, the transformation the coordinate library built
// from it, the ellipsoid of its target datum and its epoch.
#pragma once

#include <cmath>
#include <string>

#include "CSTransBase.h"
#include "geophysics/CSTransHTDP.h"
#include "DLLImplementation.h"
#include "Uuid.h"
#include "Wgs84Constants.h"
#include "cogo/cogo.h"

namespace cogo_impl {

// Shares one transformation by its reference count.
class TransRef {
public:
    TransRef() = default;
    explicit TransRef(SpacialReferencing::CSTransBase* t) : t_(t) {
        if (t_) t_->AddRef();
    }
    TransRef(const TransRef& o) : TransRef(o.t_) {}
    TransRef& operator=(const TransRef& o) {
        TransRef copy(o);
        std::swap(t_, copy.t_);
        return *this;
    }
    ~TransRef() {
        if (t_) t_->Release();
    }
    SpacialReferencing::CSTransBase* get() const { return t_; }
    explicit operator bool() const { return t_ != nullptr; }

private:
    SpacialReferencing::CSTransBase* t_ = nullptr;
};

struct SystemTransform {
    TransRef transform;
    int kind = 0;  // CRSOutputType
    std::string name = "Unknown";
    Uuid id{};
    bool undefined = true;
    double epoch = 0;  // EPOCH of the definition's root, 0 when absent
    // Set when the chain is one HTDP step within one frame (the built-in WGS 84
    // systems): between equal epochs it only wraps the angles, and a
    // conversion into the system does that instead of running the chain.
    // Points into transform, which it shares.
    const SpacialReferencing::CSTransHTDP* sameFrameStep = nullptr;

    // GetDefaultTimeOut of the transformation; 0 when there is none or it throws.
    double DefaultTimeOut() const;
    // The epoch of the system's coordinates: the definition's, else the
    // transformation's default, else 0.
    double Epoch() const {
        if (epoch > 0) return epoch;
        return DefaultTimeOut();
    }
};

struct Definition {
    std::string name = "UNKNOWN";
    std::string text;
    bool fromText = false;
};

class CoordinateSystemInfoImpl final : public DLLImplementation<cogo::ICoordinateSystemInfo> {
public:
    CoordinateSystemInfoImpl();

    const char* id() const override { return id_.text.c_str(); }
    void set_id(const char* id) override { id_.set(ParseUuid(id)); }
    const char* csid() const override { return csid_.c_str(); }
    const char* cszn() const override { return cszn_.c_str(); }
    const char* vsid() const override { return vsid_.c_str(); }
    const char* vszn() const override { return vszn_.c_str(); }
    const char* name() const override { return name_.c_str(); }
    void set_name(const char* name) override { name_ = name ? name : ""; }
    int sys_type() const override { return sysType_; }
    double semi_major_axis() const override { return a_; }
    double flattening() const override { return f_; }
    double prime_meridian() const override { return primeMeridian_ * 180 / 3.14159265358979323846; }
    bool defined() const override { return defined_; }
    bool localizable() const override { return localizable_; }
    const char* epoch() const override { return epochText_.c_str(); }
    int time_affinity() const override;

    // Builds the description from a TRANSFORM_LIST text under the id; false
    // (and the description reset) when the coordinate library rejects it.
    bool Build(const std::string& definition, const Uuid& id);
    // A built-in WGS 84 system: kind 2 geodetic, 1 Earth-centred, at the epoch.
    bool BuildWgs84(int kind, double epoch, const Uuid& id);
    void Reset();

    const Uuid& uuid() const { return id_.id; }
    const SystemTransform& transform() const { return transform_; }
    const Definition& definition() const { return definition_; }
    // The prime meridian's longitude east of Greenwich in radians, as the script holds it.
    double PrimeMeridianRadians() const { return primeMeridian_; }
    // The epoch for new positions: the system's own, else now.
    double PointEpoch() const;
    // A companion made from another description by one step appended to its
    // chain: the other's id and that step alone. Between the two at one epoch
    // a conversion is the step (or its inverse), without the shared chain.
    void SetDerived(const Uuid& base, TransRef step) {
        derivedFrom_ = base;
        step_ = std::move(step);
    }
    const Uuid& derivedFrom() const { return derivedFrom_; }
    const TransRef& step() const { return step_; }
    // Grid units per metre of the three coordinates (the unit steps after the
    // projection: 3.2808... for a system in international feet); 1 elsewhere.
    double UnitsPerMetre(int axis) const { return axis >= 0 && axis < 3 ? unitsPerMetre_[axis] : 1; }

private:
    bool Finish(const std::string& definition, const Uuid& id, int kind, const std::string& name);

    UuidSlot id_;
    std::string csid_, cszn_, vsid_, vszn_, name_;
    Definition definition_;
    SystemTransform transform_;
    int sysType_ = 0;
    double a_ = SpacialReferencing::kWgs84SemiMajorAxis;
    double f_ = SpacialReferencing::kWgs84StoredFlattening;
    double primeMeridian_ = 0;
    double unitsPerMetre_[3] = {1, 1, 1};
    Uuid derivedFrom_{};
    TransRef step_;
    bool defined_ = false;
    bool localizable_ = false;
    std::string epochText_;
};

// Radius of the Gaussian sphere (1 - f) a / (1 - e^2 sin^2 phi) from
// sin(phi), for a caller that has it already.
inline double GaussianRadiusFromSine(double a, double f, double sinPhi) {
    const double e2 = f * (2 - f);
    return (1 - f) * a / (1 - e2 * sinPhi * sinPhi);
}
// The same at phi in radians.
inline double GaussianRadius(double a, double f, double phi) { return GaussianRadiusFromSine(a, f, std::sin(phi)); }

}  // namespace cogo_impl
