// The values behind the coordinate entry frame: a point typed in one
// system's three fields and its WGS 84 X, Y, Z. Typed values are kept in the
// system's internal units (radians, metres); X, Y, Z is known only when the
// typed values convert and, for a plane system, convert back within 0.01 m.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace qvx {

class TQVX_YQVCoordSys;

class TCoordinateEntry {
public:
    // The system the fields are typed in (not owned); the typed values stay.
    void SetSystem(const TQVX_YQVCoordSys* system);
    const TQVX_YQVCoordSys* System() const { return system_; }

    // One field (0, 1, 2) typed or cleared (nullopt), in internal units.
    void SetValue(int field, std::optional<double> value);
    void SetSystemValues(double first, double second, double third);
    void SetXYZ(double x, double y, double z);
    void Clear();
    // Another system is chosen: X, Y, Z stays; the values typed in the old one are kept until
    // ShowFromXYZ or a new value replaces them.
    void SelectSystem(const TQVX_YQVCoordSys* system) { system_ = system; }
    // A point given from outside: X, Y, Z and its values in the current system.
    void SetPoint(double x, double y, double z);
    // The values become the point's in the current system (cleared when X, Y, Z is unknown).
    void ShowFromXYZ();
    // The definition of the system the values were typed or computed in.
    std::string ValuesDefinition;

    const std::array<std::optional<double>, 3>& Values() const { return values_; }
    bool XyzKnown() const { return xyz_.has_value(); }
    std::array<double, 3> XYZ() const;  // NaN when unknown
    // The point in the current system, recomputed from X, Y, Z; nullopt when X, Y, Z is unknown.
    std::optional<std::array<double, 3>> SystemTriple() const;

    // False with the warning when no system is chosen or too few values are typed.
    bool CheckInput(std::string& warning) const;
    // True only when X, Y, Z is known. A point that converts but does not
    // convert back within tolerance is refused too, with its own warning: the
    // coordinates would not be the ones typed.
    bool CheckConversion(std::string& warning) const;

private:
    void RecomputeXYZ();
    bool InputsUsable() const;

    const TQVX_YQVCoordSys* system_ = nullptr;
    std::array<std::optional<double>, 3> values_;
    std::optional<std::array<double, 3>> xyz_;
};

}  // namespace qvx
