// A position: three components in one coordinate system, the epoch at which
// they hold and the time they were measured.
#pragma once

#include <cmath>
#include <limits>
#include <string>
#include <typeinfo>

#include "CalendarTime.h"
#include "DLLImplementation.h"
#include "Uuid.h"
#include "cogo/cogo.h"

namespace cogo_types {

// A calendar time with its ISO text, written when it is first asked for
// (conversions set times far more often than anyone reads them).
class TimeStamp {
public:
    // A copy leaves the text to be written again when asked for: copies are
    // made per point of every conversion and grid quantity, read rarely.
    TimeStamp() = default;
    TimeStamp(const TimeStamp& other) : time_(other.time_) {}
    TimeStamp& operator=(const TimeStamp& other) {
        if (this != &other) set(other.time_);
        return *this;
    }

    const CalendarTime& time() const { return time_; }
    void set(const CalendarTime& t) {
        time_ = t;
        text_.clear();
    }
    const std::string& text() const {
        if (text_.empty()) text_ = FormatIso(time_);
        return text_;
    }

private:
    CalendarTime time_;
    mutable std::string text_;
};

class BasicCoordinateImpl final : public cogo_impl::DLLImplementation<cogo::IPosition> {
public:
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

    BasicCoordinateImpl() = default;
    BasicCoordinateImpl(double c1, double c2, double c3, const cogo_impl::Uuid& system) : c_{c1, c2, c3} { system_ = system; }

    cogo::IPosition* clone() const override { return new BasicCoordinateImpl(*this); }
    void set_ref_time(const char* iso) override { refTime.set(ParseIso(iso)); }
    const char* ref_time() const override { return refTime.text().c_str(); }
    void set_acq_time(const char* iso) override { acqTime.set(ParseIso(iso)); }
    const char* acq_time() const override { return acqTime.text().c_str(); }
    bool position(double* c1, double* c2, double* c3) const override {
        if (c1) *c1 = c_[0];
        if (c2) *c2 = c_[1];
        if (c3) *c3 = c_[2];
        return finite();
    }
    void set_position(double c1, double c2, double c3) override {
        c_[0] = c1;
        c_[1] = c2;
        c_[2] = c3;
    }
    double x() const override { return c_[0]; }
    double y() const override { return c_[1]; }
    double z() const override { return c_[2]; }
    double north() const override { return c_[0]; }
    double east() const override { return c_[1]; }
    double up() const override { return c_[2]; }
    double latitude() const override { return c_[0]; }
    double longitude() const override { return c_[1]; }
    double altitude() const override { return c_[2]; }

    bool finite() const { return std::isfinite(c_[0]) && std::isfinite(c_[1]) && std::isfinite(c_[2]); }
    double& operator[](int i) { return c_[i]; }
    double operator[](int i) const { return c_[i]; }
    const double* components() const { return c_; }
    const cogo_impl::Uuid& system() const { return system_; }
    void set_system(const cogo_impl::Uuid& id) { system_ = id; }

    // What each conversion and geodetic problem reads, the components, the
    // system and the epoch, lie together at the front of the object: one or
    // two cache lines a position.
private:
    double c_[3] = {kNaN, kNaN, kNaN};
    cogo_impl::Uuid system_{};

public:
    TimeStamp refTime;
    TimeStamp acqTime;
};

// The library's own position behind an interface pointer; null for a position
// made elsewhere.
inline const BasicCoordinateImpl* AsPosition(const cogo::IPosition* p) {
    // The class is final: comparing the dynamic type is enough, and cheaper
    // than a search of the hierarchy on every call.
    return p && typeid(*p) == typeid(BasicCoordinateImpl) ? static_cast<const BasicCoordinateImpl*>(p) : nullptr;
}

}  // namespace cogo_types
