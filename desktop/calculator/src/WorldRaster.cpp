/*
 * Reads a raster's registration text and derives from it how pixels map to longitude and latitude.
 * ParseRasterTab goes line by line and collects the image name and the control points, silently
 * passing over lines it doesn't recognise. FitWorldRegistration then fits one straight line per
 * axis through those points, and its result tells whether they were good enough.
 */
#include "calculator/WorldRaster.h"

#include <charconv>
#include <cctype>
#include <cmath>

namespace qvx {

namespace {

void SkipBlanks(std::string_view s, size_t& i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
}

// Takes the longest run of number characters and requires from_chars to use all of it, so "1-2" is
// refused rather than read as 1. On failure i has moved past blanks only.
bool Number(std::string_view s, size_t& i, double& v) {
    SkipBlanks(s, i);
    size_t j = i;
    while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '-' || s[j] == '+' || s[j] == '.' ||
                            s[j] == 'e' || s[j] == 'E'))
        ++j;
    if (j == i) return false;
    const auto r = std::from_chars(s.data() + i, s.data() + j, v);
    if (r.ec != std::errc() || r.ptr != s.data() + j || !std::isfinite(v)) return false;
    i = j;
    return true;
}

// "(a,b)" from position i.
bool Pair(std::string_view s, size_t& i, double& a, double& b) {
    SkipBlanks(s, i);
    if (i >= s.size() || s[i] != '(') return false;
    ++i;
    if (!Number(s, i, a)) return false;
    SkipBlanks(s, i);
    if (i >= s.size() || s[i] != ',') return false;
    ++i;
    if (!Number(s, i, b)) return false;
    SkipBlanks(s, i);
    if (i >= s.size() || s[i] != ')') return false;
    ++i;
    return true;
}

// The word must be given in lower case, as only s is lowered. A blank or the end of s must follow
// it, so "files" doesn't match "file".
bool StartsWithWord(std::string_view s, std::string_view word) {
    if (s.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != word[i]) return false;
    return s.size() == word.size() || s[word.size()] == ' ' || s[word.size()] == '\t';
}

}  // namespace

TRasterTab ParseRasterTab(std::string_view text) {
    TRasterTab tab;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Lines ending in CR LF lose the CR here, which would otherwise hide a word at the line's
        // end.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        size_t i = 0;
        SkipBlanks(line, i);
        line.remove_prefix(i);
        if (StartsWithWord(line, "file")) {
            const size_t q1 = line.find('"');
            const size_t q2 = q1 == std::string_view::npos ? q1 : line.find('"', q1 + 1);
            // Without two quotes the earlier name stays; a later complete file line replaces it.
            if (q2 != std::string_view::npos) tab.ImageFile = std::string(line.substr(q1 + 1, q2 - q1 - 1));
            continue;
        }
        TRasterControlPoint p;
        size_t k = 0;
        // A point counts only if both pairs parse, as in "(10,50) (0,0)"; what follows the second
        // pair is ignored.
        if (Pair(line, k, p.Lon, p.Lat) && Pair(line, k, p.X, p.Y)) tab.Points.push_back(p);
    }
    return tab;
}

// Least squares for Lon = a0 + a1 * X and Lat = b0 + b1 * Y, with no rotation term. X 0 and 100
// with Lon 10 and 12 give d = 10000, a1 = 200 / 10000 = 0.02 and a0 = (22 - 2) / 2 = 10.
bool FitWorldRegistration(const std::vector<TRasterControlPoint>& points, double& a0, double& a1, double& b0, double& b1) {
    auto fit = [&](auto pixel, auto value, double& c0, double& c1) {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const TRasterControlPoint& p : points) {
            const double x = pixel(p), y = value(p);
            n += 1;
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
        }
        // Zero when all pixels share one coordinate: X = 5 twice gives 2 * 50 - 100. The negated
        // comparison below also rejects NaN.
        const double d = n * sxx - sx * sx;
        // Two columns (rows) at least: the spread of the pixels is not nothing.
        if (n < 2 || !(std::abs(d) > 1e-9 * std::max(1.0, n * sxx))) return false;
        c1 = (n * sxy - sx * sy) / d;
        c0 = (sy - c1 * sx) / n;
        // A zero slope would put every pixel at one coordinate, so it counts as a failure.
        return std::isfinite(c0) && std::isfinite(c1) && c1 != 0;
    };
    double c0, c1, e0, e1;
    if (!fit([](const TRasterControlPoint& p) { return p.X; }, [](const TRasterControlPoint& p) { return p.Lon; }, c0, c1) ||
        !fit([](const TRasterControlPoint& p) { return p.Y; }, [](const TRasterControlPoint& p) { return p.Lat; }, e0, e1))
        return false;
    // Assigned only after both fits succeed, so the caller's values survive a failure.
    a0 = c0, a1 = c1, b0 = e0, b1 = e1;
    return true;
}

}  // namespace qvx
