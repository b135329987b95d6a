/*
 * Turns the text of a magnetic coefficient file into a checked model, and lays such a model out in
 * the order of the built-in tables. The parser goes line by line through three stages: a header,
 * coefficient lines in any order, and a closing line. It stops at the first problem and returns
 * nothing, so a caller never receives a partly filled model. The table writer relies on that
 * completeness and checks nothing itself.
 */
#include "geophysics/WmmCoefficientFile.h"

#include <vector>

#include "geophysics/TextFields.h"

namespace SpacialReferencing {

namespace {

// Four digits are the minimum, so a coefficient line of degree 9 is not mistaken for the end: "9"
// fails, "9999" passes.
bool isTerminator(std::string_view field) { return field.size() >= 4 && field.find_first_not_of('9') == std::string_view::npos; }

}  // namespace

std::optional<WmmCoefficients> parseWmmCoefficientFile(std::string_view text, std::string* error) {
    WmmCoefficients model;
    std::array<bool, kWmmTerms> seen{};
    int lineNumber = 0;
    bool header = false, closed = false;
    while (!text.empty() && !closed) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a newline is still read, since find then returns npos and substr
        // takes the rest.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        std::vector<std::string_view> f;
        splitFields(line, f);
        if (f.empty()) continue;
        if (!header) {
            if (f.size() < 2 || !fieldNumber(f[0], model.epoch)) {
                lineError(error, lineNumber, "expected the epoch and the model name");
                return std::nullopt;
            }
            model.name = std::string(f[1]);
            header = true;
            continue;
        }
        // Tested before the field count, so the closing line may have any number of fields. Text
        // after it is not read.
        if (isTerminator(f[0])) {
            closed = true;
            break;
        }
        int n = 0, m = 0;
        double g = 0, h = 0, gRate = 0, hRate = 0;
        if (f.size() != 6 || !fieldInteger(f[0], n) || !fieldInteger(f[1], m) || !fieldNumber(f[2], g) || !fieldNumber(f[3], h) ||
            !fieldNumber(f[4], gRate) || !fieldNumber(f[5], hRate)) {
            lineError(error, lineNumber, "expected n m g h g-rate h-rate");
            return std::nullopt;
        }
        // Must come before wmmIndex: the largest pair allowed, (12, 12), gives 78 + 12 = 90, the
        // last slot of the arrays.
        if (n < 1 || n > kWmmDegree || m < 0 || m > n) {
            lineError(error, lineNumber, "degree or order out of range");
            return std::nullopt;
        }
        // The built-in table order has no place for h(n, 0), so a value here would be lost
        // silently.
        if (m == 0 && (h != 0 || hRate != 0)) {
            lineError(error, lineNumber, "h of order 0 must be 0");
            return std::nullopt;
        }
        const int k = wmmIndex(n, m);
        if (seen[k]) {
            lineError(error, lineNumber, "degree and order repeated");
            return std::nullopt;
        }
        seen[k] = true;
        model.g[k] = g;
        model.h[k] = h;
        model.gRate[k] = gRate;
        model.hRate[k] = hRate;
    }
    if (!header) {
        lineError(error, lineNumber == 0 ? 1 : lineNumber, "no header line");
        return std::nullopt;
    }
    if (!closed) {
        lineError(error, lineNumber, "the closing line of 9s is missing");
        return std::nullopt;
    }
    // Duplicates were refused above, so this search for gaps completes the exactly-once rule.
    for (int n = 1; n <= kWmmDegree; ++n)
        for (int m = 0; m <= n; ++m)
            if (!seen[wmmIndex(n, m)]) {
                lineError(error, lineNumber,
                          "coefficients of degree " + std::to_string(n) + " order " + std::to_string(m) + " missing");
                return std::nullopt;
            }
    return model;
}

void wmmTablesFromCoefficients(const WmmCoefficients& model, std::array<double, kWmmTableSize>& mainField,
                               std::array<double, kWmmTableSize>& secularVariation) {
    // i advances with the second write of each pair, keeping both tables in step. Degree 1 fills
    // entries 0 to 2 and degree 2 entries 3 to 7, as g20, g21, h21, g22, h22; degree 12 ends at
    // entry 167.
    int i = 0;
    for (int n = 1; n <= kWmmDegree; ++n) {
        mainField[i] = model.g[wmmIndex(n, 0)];
        secularVariation[i++] = model.gRate[wmmIndex(n, 0)];
        for (int m = 1; m <= n; ++m) {
            mainField[i] = model.g[wmmIndex(n, m)];
            secularVariation[i++] = model.gRate[wmmIndex(n, m)];
            mainField[i] = model.h[wmmIndex(n, m)];
            secularVariation[i++] = model.hRate[wmmIndex(n, m)];
        }
    }
}

}  // namespace SpacialReferencing
