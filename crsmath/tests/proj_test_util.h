// Helpers of the projection tests: building an element from attribute pairs,
// degrees, and the reference definitions shared by several test files.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "projections/ProjectionElements.h"

namespace projtest {

using Attributes = std::vector<std::pair<std::string, std::string>>;

constexpr double kDeg = M_PI / 180;

inline double dms(double d, double m, double s) { return (std::fabs(d) + m / 60 + s / 3600) * (std::signbit(d) ? -1 : 1) * kDeg; }

inline std::string rad(double radians) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", radians);
    return buffer;
}

inline SpacialReferencing::TransPtr build(const std::string& element, const Attributes& attributes) {
    std::map<std::string, std::string> values(attributes.begin(), attributes.end());
    return SpacialReferencing::makeProjectionElement(element, [&](std::string_view name) -> std::optional<std::string> {
        const auto it = values.find(std::string(name));
        if (it == values.end()) return std::nullopt;
        return it->second;
    });
}

struct ReferencePoint {
    double latDeg, lonDeg;        // geodetic input of cct
    double north, east;           // cct forward, in our axis order
    double invLatDeg, invLonDeg;  // cct -I of the forward output
};

struct ReferenceTable {
    const char* label;
    const char* element;
    double gridTolerance;   // metres
    double angleTolerance;  // radians
    Attributes attributes;
    std::vector<ReferencePoint> points;
};

// Every projection definition of the PROJ reference tables.
const std::vector<ReferenceTable>& referenceTables();

}  // namespace projtest
