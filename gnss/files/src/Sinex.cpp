/*
 * Parses SINEX text in one pass: the header line first, then the lines of the blocks, sent by
 * block title to a handler that fills the caller's SinexFile. The first failure ends the run and
 * leaves its message in the error string. Estimates have to precede the matrix, because matrix
 * rows name parameters by number and are resolved through them; the first matrix row also freezes
 * the estimates into stations. Matrix values are gathered in the form the file uses and become
 * covariances only when their block ends. After the parse, the result can be asked for a site or
 * for the name of its reference frame.
 */
#include "gnss/files/Sinex.h"

#include "gnss/models/SymmetricInverse.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>

namespace gnss::files {

namespace {

constexpr int kMaxLines = 10000000;
// The error messages spell these limits out as text, so a changed limit needs its message changed
// too.
constexpr size_t kMaxEstimates = 100000;
// A matrix kept whole is square and dense: 3000 parameters take 3000 x 3000 x 8 bytes, 72 MB. The
// limit for inversion is lower because that work grows with the cube of the size.
constexpr size_t kMaxWholeMatrix = 3000;
constexpr size_t kMaxInformation = 1000;

// The order matters: an index below 3 is a position axis and k - 3 is the matching velocity axis,
// a split that the code below relies on throughout.
const char* const kAxes[6] = {"STAX", "STAY", "STAZ", "VELX", "VELY", "VELZ"};

int AxisOf(const std::string& type) {
    for (int k = 0; k < 6; ++k)
        if (type == kAxes[k]) return k;
    return -1;
}

// "DDD MM SS.S" with the sign on the degrees (or on a "-0").
bool Angle(std::string_view f, double& deg) {
    // A blank field counts as zero and succeeds, so a site without an approximate position is
    // still read.
    const std::vector<std::string> w = Words(f);
    if (w.empty()) return deg = 0, true;
    double v[3] = {0, 0, 0};
    for (size_t k = 0; k < w.size() && k < 3; ++k)
        if (!FortranNumber(w[k], v[k])) return false;
    // Minutes must stay below 60, but seconds may be exactly 60, which a writer's rounding can
    // produce.
    if (w.size() > 3 || std::fabs(v[0]) > 360 || v[1] < 0 || v[1] >= 60 || v[2] < 0 || v[2] > 60) return false;
    deg = std::fabs(v[0]) + v[1] / 60 + v[2] / 3600;
    // The sign is taken from the text because a parsed -0 does not compare below zero: "-0 30
    // 00.0" gives 0 + 30/60 = 0.5 and becomes -0.5 only here.
    if (w[0][0] == '-') deg = -deg;
    return true;
}

// Only a field made up of dashes alone comes back empty; a dash inside a value, as in "A-1", is
// kept.
std::string Text(std::string_view line, size_t at, size_t width) {
    std::string s = Trim(Field(line, at, width));
    // "-" fills a field the writer had nothing for
    return s.find_first_not_of('-') == std::string::npos ? std::string() : s;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Tells frame names from ordinary words by the digits that must follow: "ITRF2014", "IGb14" and
// "GDA94" pass, while a bare "ITRF" or "IGS" does not. The IGS names take exactly two digits, so
// "IGS2020" fails.
bool FrameWord(const std::string& word) {
    const std::string w = Upper(word);
    const auto digitsFrom = [&](size_t at, size_t least) {
        if (w.size() < at + least) return false;
        for (size_t i = at; i < w.size(); ++i)
            if (!std::isdigit(static_cast<unsigned char>(w[i]))) return false;
        return true;
    };
    return ((w.starts_with("ITRF") || w.starts_with("ETRF")) && digitsFrom(4, 2)) ||
           ((w.starts_with("IGS") || w.starts_with("IGB")) && w.size() == 5 && digitsFrom(3, 2)) ||
           (w.starts_with("GDA") && digitsFrom(3, 2)) || w == "NAD83";
}

// The state of one parse. It refers to the caller's objects instead of owning them, so it must not
// outlive the call that made it.
struct Reader {
    Reader(SinexFile& o, std::string& e, const SinexOptions& op) : out(o), error(e), options(op) {}
    SinexFile& out;
    std::string& error;
    const SinexOptions& options;
    // Parameter numbers need not be consecutive or in order, so matrix rows and columns go through
    // this map. The vectors slot, axis and diagonal are indexed by the estimate's place, not by
    // its number.
    std::map<int, size_t> position;  // parameter number -> estimate
    std::map<std::string, size_t> stationOf;
    std::vector<int> slot, axis;  // of each estimate: station and axis, -1 none
    // Once set, no estimate may be added, because slot and axis have been sized to the list.
    bool built = false;
    // the matrix
    char triangle = 0;
    std::string form;
    bool inMatrix = false, matrixDone = false;
    // A second block of the same matrix in the other triangle (a writer's L
    // and U both): read against the first, every value it shares with what
    // was kept compared.
    bool comparing = false;
    int lastRow = 0;  // the line of the matrix's last row, named for what the whole matrix is
    // dense is filled only for an information matrix or when the whole matrix is wanted; elsewhere
    // its being empty is the test for that. diagonal is kept for every form.
    std::vector<double> dense, diagonal;
    // One 3 x 3 position block per station, in the order of out.Stations. It holds values as the
    // file gives them, so correlations stay correlations here.
    std::vector<std::array<std::array<double, 3>, 3>> blocks;
    struct Epochs {
        SinexEpoch Start, End, Mean;
    };
    // Kept by key because the stations are made only in Build, which then copies the entries whose
    // key matches.
    std::map<std::string, Epochs> epochs;

    bool Fail(int line, const std::string& what) {
        error = AtLine(line, what);
        return false;
    }

    // The separators keep the parts apart: without them "AB" with "C" and "A" with "BC" would
    // share a key.
    static std::string Key(const std::string& code, const std::string& point, const std::string& soln) {
        return code + '|' + point + '|' + soln;
    }

    // Finds the site or appends a new one, so the SITE blocks can come in any order and still fill
    // the same entry. The reference is good only until the next call, since appending may move the
    // vector's elements.
    SinexSite& SiteOf(const std::string& code, const std::string& point) {
        for (SinexSite& s : out.Sites)
            if (s.Code == code && s.Point == point) return s;
        out.Sites.emplace_back();
        out.Sites.back().Code = code, out.Sites.back().Point = point;
        return out.Sites.back();
    }

    bool Header(std::string_view l) {
        const std::vector<std::string> w = Words(l);
        SinexHeader& h = out.Header;
        h.Kind = SinexKindOf(l);
        if (h.Kind != "SNX") return Fail(1, "not a SINEX file (no %=SNX header)");
        if (w.size() > 1) h.Version = w[1];
        if (w.size() > 2) h.Agency = w[2];
        if (w.size() > 4) h.DataAgency = w[4];
        SinexEpoch* times[3] = {&h.Created, &h.Start, &h.End};
        // These are word positions: word 4, between the creation time and the start, is the data
        // agency. Words missing from the end leave their fields at the defaults.
        const size_t at[3] = {3, 5, 6};
        for (int k = 0; k < 3; ++k)
            if (w.size() > at[k] && !ReadSinexEpoch(w[at[k]], *times[k]))
                return Fail(1, "bad time '" + w[at[k]] + "' in the header line");
        if (w.size() > 7) h.Technique = w[7][0];
        if (w.size() > 8 && !WholeNumber(w[8], h.Parameters)) return Fail(1, "bad number of parameters in the header line");
        if (w.size() > 9) h.Constraint = w[9][0];
        for (size_t k = 10; k < w.size(); ++k) h.Contents += (h.Contents.empty() ? "" : " ") + w[k];
        return true;
    }

    bool SiteId(std::string_view l, int n) {
        // Offsets count from zero, so 1 is the second column; the first is the blank that leads a
        // data line.
        const std::string code = Trim(Field(l, 1, 4));
        if (code.empty()) return Fail(n, "a site without a code");
        SinexSite& s = SiteOf(code, Trim(Field(l, 6, 2)));
        s.Domes = Text(l, 9, 9);
        s.Technique = l.size() > 19 ? l[19] : ' ';
        s.Description = Text(l, 21, 22);
        if (!Angle(Field(l, 44, 11), s.Longitude) || !Angle(Field(l, 56, 11), s.Latitude) ||
            !NumberOr(Field(l, 68, 7), s.Height, 0))
            return Fail(n, "bad approximate position of " + code);
        return true;
    }

    // The time fields from column 17 on, each of 12 columns or, with a
    // four-digit year, 14 (the later columns move with them); `shift`
    // gives the columns they moved.
    bool Times(std::string_view l, int n, SinexEpoch* t, int count, size_t& shift) {
        shift = 0;
        for (int k = 0; k < count; ++k) {
            const size_t at = 16 + 13 * static_cast<size_t>(k) + shift;
            // A colon four places in means a four-digit year: "2020:123:45678" has one there,
            // "20:123:45678" has a digit. With short years the fields start at 16, 29 and 42; if
            // the first is long, the second starts at 31.
            const size_t width = Field(l, at + 4, 1) == ":" ? 14 : 12;
            if (!ReadSinexEpoch(Field(l, at, width), t[k])) return Fail(n, "bad time window");
            shift += width - 12;
        }
        return true;
    }

    bool SiteLine(const std::string& block, std::string_view l, int n) {
        const std::string code = Trim(Field(l, 1, 4));
        if (code.empty()) return Fail(n, "a site without a code");
        SinexEpoch window[2];
        size_t d = 0;
        // The window is read to validate it and to learn d, by which the later columns moved. Its
        // times are not stored, so when a site has several lines in a block the last one wins.
        if (!Times(l, n, window, 2, d)) return false;
        SinexSite& s = SiteOf(code, Trim(Field(l, 6, 2)));
        if (block == "SITE/RECEIVER") {
            s.Receiver = Text(l, 42 + d, 20), s.ReceiverSerial = Text(l, 63 + d, 5), s.Firmware = Text(l, 69 + d, 11);
        } else if (block == "SITE/ANTENNA") {
            s.Antenna = Trim(Field(l, 42 + d, 20)), s.AntennaSerial = Text(l, 63 + d, 5);
        } else {
            s.EccentricityAxes = Trim(Field(l, 42 + d, 3));
            std::vector<double> v;
            if (s.EccentricityAxes != "UNE" && s.EccentricityAxes != "XYZ")
                return Fail(n, "eccentricity axes '" + s.EccentricityAxes + "' (UNE or XYZ)");
            // The size test comes first because substr throws when its start lies past the end of
            // the line; a short line then fails for lack of three numbers.
            if (!FreeNumbers(l.size() > 45 + d ? l.substr(45 + d) : std::string_view{}, v) || v.size() != 3 ||
                std::any_of(v.begin(), v.end(), [](double x) { return std::fabs(x) > 1000; }))
                return Fail(n, "bad eccentricity of " + code);
            std::copy(v.begin(), v.end(), s.Eccentricity);
        }
        return true;
    }

    bool EpochLine(std::string_view l, int n) {
        SinexEpoch t[3];
        size_t d = 0;
        if (!Times(l, n, t, 3, d)) return false;
        const Epochs e{t[0], t[1], t[2]};
        // A later line with the same key replaces the earlier one.
        epochs[Key(Trim(Field(l, 1, 4)), Trim(Field(l, 6, 2)), Trim(Field(l, 9, 4)))] = e;
        return true;
    }

    bool Estimate(std::string_view l, int n) {
        // Its index would lie past the end of slot, axis and diagonal, which were sized when the
        // stations were built.
        if (built) return Fail(n, "an estimate after the matrix");
        if (out.Estimates.size() >= kMaxEstimates) return Fail(n, "more than 100000 estimates");
        SinexEstimate e;
        e.Line = n;
        if (!WholeNumber(Field(l, 1, 5), e.Index) || e.Index < 1) return Fail(n, "bad parameter number");
        // The size before the push is the index this estimate will get, which holds because any
        // failure in between ends the parse.
        if (!position.emplace(e.Index, out.Estimates.size()).second)
            return Fail(n, "parameter " + std::to_string(e.Index) + " estimated twice");
        e.Type = Trim(Field(l, 7, 6)), e.Code = Trim(Field(l, 14, 4)), e.Point = Trim(Field(l, 19, 2));
        e.Solution = Trim(Field(l, 22, 4));
        // epoch, unit, constraint, value, sigma: by words, the epoch of 12
        // columns or (four-digit years) 14, the value's width the writer's
        const std::vector<std::string> w = Words(l.size() > 26 ? l.substr(26) : std::string_view{});
        if (w.size() < 4 || !ReadSinexEpoch(w[0], e.Epoch)) return Fail(n, "bad reference epoch");
        e.Unit = w[1];
        e.Constraint = w[2].size() == 1 ? w[2][0] : ' ';
        double value = 0, sigma = 0;
        // A line of four words has no sigma, which then stays 0. The one-character test also
        // catches a missing constraint code, since the value then moves into its place.
        if (w[2].size() != 1 || w.size() > 5 || !FortranNumber(w[3], value) || (w.size() == 5 && !FortranNumber(w[4], sigma)))
            return Fail(n, "bad estimated value or sigma");
        e.Value = value, e.Sigma = sigma;
        const int k = AxisOf(e.Type);
        // Only positions and velocities are checked further. Other types are kept too, because
        // they own rows and columns of the matrix and their numbers must be found there.
        if (k >= 0) {
            if (e.Code.empty()) return Fail(n, e.Type + " of no site");
            if (e.Unit != (k < 3 ? "m" : "m/y") && !(k >= 3 && e.Unit == "m/yr"))
                return Fail(n, "unit '" + e.Unit + "' of " + e.Type + (k < 3 ? " (m)" : " (m/y)"));
            if (!e.Epoch.Set()) return Fail(n, e.Type + " without a reference epoch");
            if (e.Sigma < 0) return Fail(n, "a negative sigma");
        }
        out.Estimates.push_back(std::move(e));
        return true;
    }

    // The stations of the estimates, once: every site's solution with all
    // three of STAX/STAY/STAZ, and VELX/VELY/VELZ all or none.
    bool Build() {
        // Called at the start of the matrix and again at the end of the run; the second call has
        // nothing left to do.
        if (built) return true;
        built = true;
        // -1 remains for parameters that are neither position nor velocity, and the matrix code
        // skips them by it.
        slot.assign(out.Estimates.size(), -1), axis.assign(out.Estimates.size(), -1);
        // The line of each station's first estimate, which the messages about missing components
        // name.
        std::vector<int> firstLine;
        for (size_t i = 0; i < out.Estimates.size(); ++i) {
            const SinexEstimate& e = out.Estimates[i];
            const int k = AxisOf(e.Type);
            if (k < 0) continue;
            // For a known key emplace changes nothing and returns the existing index. The solution
            // is part of the key, so one site with two solutions becomes two stations.
            const auto [it, fresh] = stationOf.emplace(Key(e.Code, e.Point, e.Solution), out.Stations.size());
            if (fresh) {
                out.Stations.emplace_back();
                SinexStation& s = out.Stations.back();
                s.Code = e.Code, s.Point = e.Point, s.Solution = e.Solution;
                firstLine.push_back(e.Line);
            }
            SinexStation& s = out.Stations[it->second];
            // 0 can mean "not seen yet" because Estimate accepts only parameter numbers from 1 up.
            if (s.Index[k] != 0) return Fail(e.Line, e.Type + " of " + e.Code + " twice");
            s.Index[k] = e.Index;
            slot[i] = static_cast<int>(it->second), axis[i] = k;
            if (k < 3) {
                s.X[k] = e.Value, s.Sigma[k] = e.Sigma;
                // STAX decides the epoch and constraint whatever the order: if STAY comes first
                // its values serve for the moment, and STAX then overwrites them.
                if (k == 0 || !s.Epoch.Set()) s.Epoch = e.Epoch, s.Constraint = e.Constraint;
            } else {
                s.V[k - 3] = e.Value, s.SigmaV[k - 3] = e.Sigma;
            }
        }
        for (size_t i = 0; i < out.Stations.size(); ++i) {
            SinexStation& s = out.Stations[i];
            const bool position = s.Index[0] && s.Index[1] && s.Index[2];
            const int velocities = (s.Index[3] != 0) + (s.Index[4] != 0) + (s.Index[5] != 0);
            // Indices are never negative, so a sum of zero means that no position component was
            // given at all, which gets its own message.
            if (!position && s.Index[0] + s.Index[1] + s.Index[2] == 0)
                return Fail(firstLine[i], "velocities of " + s.Code + " without its position");
            if (!position) return Fail(firstLine[i], s.Code + " lacks one of STAX, STAY, STAZ");
            if (velocities != 0 && velocities != 3) return Fail(firstLine[i], s.Code + " lacks one of VELX, VELY, VELZ");
            s.HasVelocity = velocities == 3;
            // Stands for stations the matrix does not cover; MatrixEnd replaces the whole 3 x 3
            // block for the others.
            for (int k = 0; k < 3; ++k) s.Covariance[k][k] = s.Sigma[k] * s.Sigma[k];
            const auto e = epochs.find(Key(s.Code, s.Point, s.Solution));
            if (e != epochs.end()) s.DataStart = e->second.Start, s.DataEnd = e->second.End, s.Mean = e->second.Mean;
        }
        return true;
    }

    bool MatrixStart(const std::string& title, int n) {
        const std::vector<std::string> w = Words(title);
        if (w.size() != 3 || (w[1] != "L" && w[1] != "U") || (w[2] != "COVA" && w[2] != "CORR" && w[2] != "INFO"))
            return Fail(n, "matrix block '" + title + "' (L or U, COVA, CORR or INFO)");
        if (out.Estimates.empty()) return Fail(n, "the matrix comes before SOLUTION/ESTIMATE");
        if (!Build()) return false;
        triangle = w[1][0], form = w[2];
        out.MatrixForm = w[1] + " " + w[2];
        const size_t m = out.Estimates.size();
        if (form == "INFO" && m > kMaxInformation)
            return Fail(n, "an information matrix of " + std::to_string(m) + " parameters (at most 1000 are inverted)");
        if (options.WholeMatrix && m > kMaxWholeMatrix)
            return Fail(n, "a matrix of " + std::to_string(m) + " parameters (at most 3000 are kept whole)");
        // An inversion needs every element at once. Starting from zeros also means that elements
        // the file leaves out count as zero.
        if (form == "INFO" || options.WholeMatrix) dense.assign(m * m, 0.0);
        diagonal.assign(m, 0.0);
        blocks.assign(out.Stations.size(), {});
        return inMatrix = true;
    }

    // Whether a second block restates the first: the same form, the other triangle.
    bool CompareStart(const std::string& title) {
        const std::vector<std::string> w = Words(title);
        // (an information matrix is inverted once read: its other triangle has nothing kept to meet)
        return comparing = w.size() == 3 && w[2] == form && form != "INFO" && !w[1].empty() && w[1][0] != triangle &&
                           (w[1] == "L" || w[1] == "U");
    }

    // The tolerance is relative, to allow for rounding in the printed digits: 1 and 1.0000000005
    // agree, 1 and 1.00000001 do not.
    static bool Agree(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)) + 1e-300; }

    // A row of the other triangle: its elements where the first block's are
    // kept (the whole matrix, the diagonal, the stations' blocks) must be
    // the same values.
    bool CompareLine(std::string_view l, int n) {
        const char other = triangle == 'L' ? 'U' : 'L';
        size_t row = 0;
        long rowNumber = 0;
        if (!MatrixRow(l, n, other, row, rowNumber)) return false;
        for (const Cell& c : cells) {
            // NaN marks an element with nothing kept to compare, such as one joining two stations
            // when no whole matrix is at hand; it passes.
            double kept = NAN;
            const size_t m = out.Estimates.size();
            if (!dense.empty() && form == "COVA")
                kept = dense[row * m + c.col];
            else if (row == c.col)
                kept = diagonal[row];
            else if (slot[row] >= 0 && slot[row] == slot[c.col] && axis[row] < 3 && axis[c.col] < 3)
                kept = blocks[static_cast<size_t>(slot[row])][static_cast<size_t>(axis[row])][static_cast<size_t>(axis[c.col])];
            if (!std::isnan(kept) && !Agree(kept, c.value))
                return Fail(n, "the " + std::string(1, other) + " and " + std::string(1, triangle) +
                                   " blocks of the matrix disagree at parameters " + std::to_string(rowNumber) + " and " +
                                   std::to_string(c.number) + " (" + Number(c.value) + " and " + Number(kept) + ")");
        }
        return true;
    }

    // A row of a block of triangle tri: the estimate of its row (its
    // parameter number) and, in cells, each value with its column's.
    struct Cell {
        // col is a place in out.Estimates, while number is the parameter number of the file, kept
        // for messages.
        size_t col;
        long number;
        double value;
    };
    std::vector<Cell> cells;
    bool MatrixRow(std::string_view l, int n, char tri, size_t& row, long& rowNumber) {
        std::vector<double> v;
        if (!FreeNumbers(l, v) || v.size() < 3 || v.size() > 5) return Fail(n, "a matrix row of no two numbers and 1-3 values");
        const auto index = [&](double x, size_t& p) {
            // These tests must precede the cast, since converting a double outside the range of
            // int is undefined. A NaN fails the first one because it is unequal to itself.
            if (x != std::floor(x) || x < 1 || x > 1e6) return false;
            const auto it = position.find(static_cast<int>(x));
            if (it == position.end()) return false;
            p = it->second;
            return true;
        };
        if (!index(v[0], row)) return Fail(n, "a matrix row of no estimated parameter");
        rowNumber = static_cast<long>(v[0]);
        cells.clear();
        for (size_t k = 2; k < v.size(); ++k) {
            // The second number is the column of the first value and the others follow it: "5 3 a
            // b" gives columns 3 and 4. In a lower triangle "5 4 a b c" fails, as c would fall in
            // column 6 of row 5.
            const double j = v[1] + static_cast<double>(k - 2);
            size_t col = 0;
            if ((tri == 'L' ? j > v[0] : j < v[0]) || !index(j, col))
                return Fail(n, "a matrix element outside its triangle or of no estimated parameter");
            cells.push_back({col, static_cast<long>(j), v[k]});
        }
        return true;
    }

    static std::string Number(double x) {
        char b[32];
        std::snprintf(b, sizeof b, "%.14g", x);
        return b;
    }

    // Whether the symmetric matrix a (k x k, row-major) is positive definite (Cholesky).
    static bool PositiveDefinite(std::vector<double> a, size_t k) {
        // Works on its own copy, taken by value, and reads only the lower triangle, which it
        // overwrites with the factor.
        for (size_t j = 0; j < k; ++j) {
            double d = a[j * k + j];
            for (size_t q = 0; q < j; ++q) d -= a[j * k + q] * a[j * k + q];
            // Written as a negation so that NaN fails too. With variances of 1 and a covariance of
            // 2 the second pivot is 1 - 4 = -3, and the matrix is refused.
            if (!(d > 0) || !std::isfinite(d)) return false;
            d = std::sqrt(d);
            a[j * k + j] = d;
            for (size_t i = j + 1; i < k; ++i) {
                double x = a[i * k + j];
                for (size_t q = 0; q < j; ++q) x -= a[i * k + q] * a[j * k + q];
                a[i * k + j] = x / d;
            }
        }
        return true;
    }

    bool MatrixLine(std::string_view l, int n) {
        // The checks on the finished matrix run only after its last row, when the reader may
        // already be in another block; this keeps a line to name.
        lastRow = n;
        size_t row = 0;
        long rowNumber = 0;
        if (!MatrixRow(l, n, triangle, row, rowNumber)) return false;
        for (const Cell& c : cells) {
            const size_t col = c.col;
            const double x = c.value;
            if (!dense.empty()) {
                const size_t m = out.Estimates.size();
                dense[row * m + col] = dense[col * m + row] = x;
            }
            if (row == col) diagonal[row] = x;
            // Elements of an information matrix are not covariances, so their cross terms are
            // counted after the inversion in MatrixEnd.
            if (form != "INFO") Cross(row, col, x);
            if (slot[row] >= 0 && slot[row] == slot[col] && axis[row] < 3 && axis[col] < 3) {
                auto& b = blocks[static_cast<size_t>(slot[row])];
                b[static_cast<size_t>(axis[row])][static_cast<size_t>(axis[col])] = x;
                b[static_cast<size_t>(axis[col])][static_cast<size_t>(axis[row])] = x;
                out.Stations[static_cast<size_t>(slot[row])].HasMatrix = true;
            }
        }
        return true;
    }

    // An element joining two stations' positions: counted, its correlation
    // (the element itself in the correlation form) kept where it is the largest.
    void Cross(size_t row, size_t col, double x) {
        if (x == 0 || slot[row] < 0 || slot[col] < 0 || slot[row] == slot[col] || axis[row] >= 3 || axis[col] >= 3) return;
        ++out.CrossElements;
        const double a = out.Estimates[row].Sigma, b = out.Estimates[col].Sigma;
        // A covariance of 2e-6 between sigmas of 0.002 and 0.004 gives 2e-6 / 8e-6 = 0.25. Without
        // both sigmas the element is still counted but gives 0.
        const double r = form == "CORR" ? x : a > 0 && b > 0 ? x / (a * b) : 0;
        // Compared by size but stored with its sign; on a tie the first pair stays.
        if (std::fabs(r) <= std::fabs(out.CrossCorrelation)) return;
        out.CrossCorrelation = r;
        out.CrossPair[0] = out.Stations[static_cast<size_t>(slot[row])].Code;
        out.CrossPair[1] = out.Stations[static_cast<size_t>(slot[col])].Code;
    }

    // The matrix as covariances: a correlation scaled by the sigmas, an
    // information matrix inverted.
    bool MatrixEnd(int n) {
        inMatrix = false, matrixDone = true;
        const size_t m = out.Estimates.size();
        // A correlation matrix's diagonal holds the sigmas, more digits of
        // them than the estimates give; a diagonal of ones (a writer's
        // plain correlations) leaves the estimates' sigmas.
        const auto sigma = [&](size_t p) {
            // With an estimate's sigma of 0.002, a diagonal of 0.00213 is used as it is, while a
            // diagonal of 1 or a missing one (0) falls back to 0.002. A diagonal of 1 does serve
            // when the estimate has no sigma.
            const double s = out.Estimates[p].Sigma;
            return diagonal[p] > 0 && !(diagonal[p] == 1 && s > 0 && s != 1) ? diagonal[p] : s;
        };
        // The covariance of estimates p and q of correlation c: the sigmas'
        // product first, the same in either order, so the matrix stays
        // symmetric to the bit.
        const auto covariance = [&](size_t p, size_t q, double c) {
            // The diagonal ignores c, which may hold a sigma and not a correlation. Elsewhere a
            // correlation of 0.5 with sigmas 0.002 and 0.004 gives 4e-6.
            return p == q ? sigma(p) * sigma(p) : c * (sigma(p) * sigma(q));
        };
        if (form == "INFO") {
            // The inverse replaces dense in place, so from here on it holds covariances.
            if (!gnss::models::InvertSymmetricPositiveDefinite(dense, m))
                return Fail(n, "the information matrix cannot be inverted");
            // Running q below p visits each pair once; the full square would count every cross
            // element twice.
            for (size_t p = 0; p < m; ++p)
                for (size_t q = 0; q < p; ++q) Cross(p, q, dense[p * m + q]);
            // The blocks still hold information values from the rows and are refilled from the
            // inverse.
            for (size_t p = 0; p < m; ++p)
                for (size_t q = 0; q < m; ++q)
                    if (slot[p] >= 0 && slot[p] == slot[q] && axis[p] < 3 && axis[q] < 3)
                        blocks[static_cast<size_t>(slot[p])][static_cast<size_t>(axis[p])][static_cast<size_t>(axis[q])] =
                            dense[p * m + q];
        } else if (form == "CORR") {
            for (size_t p = 0; p < m && !dense.empty(); ++p)
                for (size_t q = 0; q < m; ++q) dense[p * m + q] = covariance(p, q, dense[p * m + q]);
        }
        for (size_t s = 0; s < out.Stations.size(); ++s) {
            SinexStation& st = out.Stations[s];
            // A station with no position element in the matrix keeps the variances made from its
            // sigmas. An inverted matrix covers every station.
            if (!st.HasMatrix && form != "INFO") continue;
            st.HasMatrix = true;
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) {
                    const double c = blocks[s][static_cast<size_t>(a)][static_cast<size_t>(b)];
                    // operator[] would insert a missing number, but Build has made sure that all
                    // three position parameters exist.
                    st.Covariance[a][b] = form == "CORR" ? covariance(position[st.Index[a]], position[st.Index[b]], c) : c;
                }
            // The negated comparison also catches NaN.
            for (int a = 0; a < 3; ++a)
                if (!(st.Covariance[a][a] >= 0) || !std::isfinite(st.Covariance[a][a]))
                    return Fail(n, "a negative or unreadable variance of " + st.Code);
            // no position's covariance can hold correlations past one
            std::vector<double> c;
            for (const auto& r : st.Covariance) c.insert(c.end(), std::begin(r), std::end(r));
            if (!PositiveDefinite(c, 3))
                return Fail(lastRow, "the covariance of " + st.Code + "'s position is not positive definite");
        }
        // the whole matrix kept, up to the size a check takes in a moment
        if (!dense.empty() && form != "INFO" && m <= kMaxInformation && !PositiveDefinite(dense, m))
            return Fail(lastRow, "the matrix is not positive definite");
        // For an information matrix dense may have been filled for the inversion alone, so it is
        // handed out only on request.
        if (options.WholeMatrix) out.Covariance = std::move(dense);
        return true;
    }

    bool Run(std::string_view text) {
        SinexBlocks b(text);
        if (!Header(b.Header())) return false;
        std::string_view title, l;
        std::string open;  // the block of the last line
        while (b.Next(title, l)) {
            const int n = b.Number();
            if (n > kMaxLines) return Fail(n, "more than 10000000 lines");
            // The end of the matrix shows only as a line under another title, so it is finished
            // here before that line is handled.
            if (inMatrix && title != open && !MatrixEnd(n)) return false;
            if (comparing && title != open) comparing = false;
            open = std::string(title);
            if (title == "FILE/REFERENCE") {
                out.Reference.emplace_back(Trim(Field(l, 1, 18)), Trim(Field(l, 20, 60)));
            } else if (title == "FILE/COMMENT") {
                out.Comments.push_back(Trim(l));
            } else if (title == "SITE/ID") {
                if (!SiteId(l, n)) return false;
            } else if (title == "SITE/RECEIVER" || title == "SITE/ANTENNA" || title == "SITE/ECCENTRICITY") {
                if (!SiteLine(open, l, n)) return false;
            } else if (title == "SOLUTION/EPOCHS") {
                if (!EpochLine(l, n)) return false;
            } else if (title == "SOLUTION/ESTIMATE") {
                if (!Estimate(l, n)) return false;
            } else if (title.starts_with("SOLUTION/MATRIX_ESTIMATE")) {
                // the first matrix of the estimates serves; the same one in the
                // other triangle must agree with it, another is passed over
                if (matrixDone) {
                    // A block that does not restate the first matrix leaves comparing false, so
                    // each of its lines is tested and passed over.
                    if (!comparing && !CompareStart(open)) continue;
                    if (!CompareLine(l, n)) return false;
                    continue;
                }
                if (!inMatrix && !MatrixStart(open, n)) return false;
                if (!MatrixLine(l, n)) return false;
            }
        }
        // The loop also stops when the block reader fails, so its error is reported before an
        // unfinished matrix is judged.
        if (!b.Error().empty()) return error = b.Error(), false;
        // A matrix in the last block has no later line to close it.
        if (inMatrix && !MatrixEnd(b.Number())) return false;
        // Makes the stations of a file without a matrix.
        return Build();
    }
};

}  // namespace

std::string SinexKindOf(std::string_view firstLine) {
    if (firstLine.size() < 5 || firstLine[0] != '%' || firstLine[1] != '=') return {};
    for (size_t i = 2; i < 5; ++i)
        if (!std::isupper(static_cast<unsigned char>(firstLine[i]))) return {};
    // The kind must end after three letters: "%=SNX 2.02" gives "SNX", "%=SNXA" gives an empty
    // string.
    if (firstLine.size() > 5 && firstLine[5] != ' ') return {};
    return std::string(firstLine.substr(2, 3));
}

// An empty point matches the first site with that code. The pointer leads into Sites and holds
// only while that list is unchanged; null means no match.
const SinexSite* SinexFile::Site(const std::string& code, const std::string& point) const {
    for (const SinexSite& s : Sites)
        if (s.Code == code && (s.Point == point || point.empty())) return &s;
    return nullptr;
}

// The FILE/REFERENCE entries are searched before the comments, and the first frame name wins,
// returned in the file's own letter case. The result is empty if none is found.
std::string SinexFile::Frame() const {
    const auto look = [](const std::string& text) {
        std::string word;
        // Runs one step past the end, where a made-up blank closes the last word; otherwise a name
        // at the very end of the text would be missed.
        for (size_t i = 0; i <= text.size(); ++i) {
            const char c = i < text.size() ? text[i] : ' ';
            if (std::isalnum(static_cast<unsigned char>(c))) {
                word += c;
                continue;
            }
            if (FrameWord(word)) return word;
            word.clear();
        }
        return std::string();
    };
    for (const auto& [type, info] : Reference)
        if (std::string f = look(info); !f.empty()) return f;
    for (const std::string& c : Comments)
        if (std::string f = look(c); !f.empty()) return f;
    return {};
}

bool ParseSinex(std::string_view text, SinexFile& out, std::string& error, const SinexOptions& options) {
    // The result is filled as lines are read, so after a failure it holds whatever came before the
    // bad line.
    out = SinexFile{};
    Reader r(out, error, options);
    return r.Run(text);
}

}  // namespace gnss::files
