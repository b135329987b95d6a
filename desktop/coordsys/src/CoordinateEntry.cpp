/*
 * Keeps three optional typed values and the XYZ point they stand for in the chosen system. Editing
 * a value or changing the system derives XYZ from the values, while SetPoint works the other way
 * and derives the values from XYZ. An empty XYZ means there is no usable point, and
 * CheckConversion turns that state into a message for the user.
 */
#include "coordsys/CoordinateEntry.h"

#include "coordsys/YQVCoordSys.h"

#include <cmath>

namespace qvx {

namespace {

// Plane values must come back within this (metres) to count as converted.
constexpr double kBackCheck = 0.01;

bool AnyNan(double a, double b, double c) { return std::isnan(a) || std::isnan(b) || std::isnan(c); }

}  // namespace

// The typed values stay and are read anew in the new system. The pointer is kept as given, so the
// system must stay alive while this entry refers to it.
void TCoordinateEntry::SetSystem(const TQVX_YQVCoordSys* system) {
    system_ = system;
    RecomputeXYZ();
}

void TCoordinateEntry::SetValue(int field, std::optional<double> value) {
    if (field < 0 || field > 2) return;
    values_[static_cast<size_t>(field)] = value;
    RecomputeXYZ();
}

void TCoordinateEntry::SetSystemValues(double first, double second, double third) {
    values_ = {first, second, third};
    RecomputeXYZ();
}

void TCoordinateEntry::SetXYZ(double x, double y, double z) {
    if (AnyNan(x, y, z))
        xyz_.reset();
    else
        xyz_ = std::array<double, 3>{x, y, z};
}

void TCoordinateEntry::SetPoint(double x, double y, double z) {
    SetXYZ(x, y, z);
    ShowFromXYZ();
}

void TCoordinateEntry::ShowFromXYZ() {
    // Clearing first means a missing point, a missing system or a failed conversion leaves empty
    // fields, not stale numbers.
    values_ = {};
    if (!xyz_ || !system_) return;
    double a = NAN, b = NAN, c = NAN;
    system_->FromXYZ((*xyz_)[0], (*xyz_)[1], (*xyz_)[2], a, b, c);
    ValuesDefinition = system_->GetDefinition();
    if (AnyNan(a, b, c)) return;
    values_ = {a, b, c};
}

void TCoordinateEntry::Clear() {
    values_ = {};
    xyz_.reset();
}

std::array<double, 3> TCoordinateEntry::XYZ() const { return xyz_ ? *xyz_ : std::array<double, 3>{NAN, NAN, NAN}; }

std::optional<std::array<double, 3>> TCoordinateEntry::SystemTriple() const {
    if (!xyz_ || !system_) return std::nullopt;
    std::array<double, 3> t{};
    system_->FromXYZ((*xyz_)[0], (*xyz_)[1], (*xyz_)[2], t[0], t[1], t[2]);
    return t;
}

bool TCoordinateEntry::InputsUsable() const {
    if (!system_) return false;
    if (system_->IsGeodetic() && values_[0] && values_[1]) return true;
    return values_[0] && values_[1] && values_[2];
}

void TCoordinateEntry::RecomputeXYZ() {
    xyz_.reset();
    if (!InputsUsable()) return;
    // A geodetic height may be left empty.
    const double a = *values_[0], b = *values_[1], c = values_[2].value_or(0.0);
    double x = NAN, y = NAN, z = NAN;
    system_->ToXYZ(a, b, c, x, y, z);
    if (AnyNan(x, y, z)) return;
    double ba = NAN, bb = NAN, bc = NAN;
    // The round trip catches points that convert to numbers but do not come back: a typed
    // 500000.00 returning as 500000.02 is off by 0.02 and leaves XYZ empty.
    system_->FromXYZ(x, y, z, ba, bb, bc);
    if (AnyNan(ba, bb, bc)) return;
    if (!system_->IsGeodetic() &&
        (std::fabs(ba - a) >= kBackCheck || std::fabs(bb - b) >= kBackCheck || std::fabs(bc - c) >= kBackCheck))
        return;
    xyz_ = std::array<double, 3>{x, y, z};
}

bool TCoordinateEntry::CheckInput(std::string& warning) const {
    if (!system_) {
        warning = "Not chosen coordinate system";
        return false;
    }
    if (system_->IsGeodetic() && values_[0] && values_[1]) return true;
    if (!(values_[0] && values_[1] && values_[2])) {
        warning = "Not enough data";
        return false;
    }
    return true;
}

bool TCoordinateEntry::CheckConversion(std::string& warning) const {
    if (!CheckInput(warning)) return false;
    if (xyz_) return true;
    // Converting again separates the two failures: NaN here means the forward step failed,
    // otherwise the way back did.
    double x = NAN, y = NAN, z = NAN;
    system_->ToXYZ(*values_[0], *values_[1], values_[2].value_or(0.0), x, y, z);
    warning = AnyNan(x, y, z) ? "Can't convert coordinates" : "Coordinate transformation cannot calculate correctly";
    return false;
}

}  // namespace qvx
