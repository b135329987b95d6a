// Reads a World Magnetic Model coefficient file in NOAA's text layout (a
// header line with the epoch and the model name, then one line a degree and
// order: n m g h ġ ḣ in nT and nT/yr, closed by a line of 9s).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace SpacialReferencing {

inline constexpr int kWmmDegree = 12;
// Coefficients of degree n and order m sit at n(n+1)/2 + m (index 0 unused).
inline constexpr int kWmmTerms = (kWmmDegree + 1) * (kWmmDegree + 2) / 2;
// The built-in tables: per degree g(n,0), then g(n,m), h(n,m) for m = 1..n.
inline constexpr int kWmmTableSize = kWmmDegree * (kWmmDegree + 2);

constexpr int wmmIndex(int n, int m) { return n * (n + 1) / 2 + m; }

struct WmmCoefficients {
    double epoch = 0;
    std::string name;
    std::array<double, kWmmTerms> g{}, h{}, gRate{}, hRate{};
};

// The model of the file, or nothing with the reason (and line) in *error:
// every (n, m) of degrees 1 to 12 must appear exactly once, with finite values
// and h(n, 0) = 0.
std::optional<WmmCoefficients> parseWmmCoefficientFile(std::string_view text, std::string* error);

// The two built-in tables (main field, secular variation) in the order above.
void wmmTablesFromCoefficients(const WmmCoefficients& model, std::array<double, kWmmTableSize>& mainField,
                               std::array<double, kWmmTableSize>& secularVariation);

}  // namespace SpacialReferencing
