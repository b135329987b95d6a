/*
 * Reads the pole coordinates from a version 2 ERP table and interpolates them to a wanted time.
 * ParseErp replaces the caller's rows and accepts them only in strictly rising MJD, and PoleAt
 * relies on that order for its search and its division.
 */
#include "gnss/files/Erp.h"

#include "gnss/files/TextLines.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace gnss::files {

namespace {

bool StartsNoCase(std::string_view s, std::string_view p) {
    if (s.size() < p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(p[i]))) return false;
    return true;
}

}  // namespace

bool LooksLikeErp(std::string_view text) {
    const size_t e = text.find('\n');
    const std::string_view first = TrimView(text.substr(0, e == std::string_view::npos ? text.size() : e));
    // The version line alone is too general a sign, so the column header must also appear near the
    // start.
    return StartsNoCase(first, "version 2") && text.substr(0, 8192).find("MJD") != std::string_view::npos;
}

bool ParseErp(std::string_view text, std::vector<ErpRow>& out, std::string& error) {
    out.clear();
    bool inRows = false;
    std::vector<double> v;
    size_t lineNo = 0;
    for (size_t p = 0; p < text.size();) {
        size_t e = text.find('\n', p);
        if (e == std::string_view::npos) e = text.size();
        const std::string_view l = TrimView(text.substr(p, e - p));
        p = e + 1;
        ++lineNo;
        if (!inRows) {
            // Whatever stands before the column header is passed over, and so is the header
            // itself.
            inRows = StartsNoCase(l, "MJD");
            continue;
        }
        if (l.empty()) continue;
        FreeNumbers(l, v);        // the leading numbers; a field that is none ends them
        if (v.empty()) continue;  // the units line under the header
        const std::string where = "line " + std::to_string(lineNo);
        if (v.size() < 3) {
            error = where + ": fewer than three numbers (MJD, x and y of the pole)";
            return false;
        }
        // The table counts in millionths of an arcsecond: 123456 becomes 0.123456 arcsec.
        ErpRow r{v[0], v[1] * 1e-6, v[2] * 1e-6};
        if (r.Mjd < 40000 || r.Mjd > 99999) {
            error = where + ": the MJD " + std::to_string(r.Mjd) + " is out of range";
            return false;
        }
        // Equal dates are refused as well, since PoleAt divides by the step between neighbours.
        if (!out.empty() && r.Mjd <= out.back().Mjd) {
            error = where + ": the MJD does not increase";
            return false;
        }
        if (std::fabs(r.Xp) > 2 || std::fabs(r.Yp) > 2) {
            error = where + ": a pole coordinate beyond 2 arcsec";
            return false;
        }
        out.push_back(r);
    }
    if (out.empty()) {
        // Tells a table without data from a text in which the header was never found.
        error = inRows ? "no rows under the MJD header" : "no MJD column header";
        return false;
    }
    return true;
}

bool PoleAt(const std::vector<ErpRow>& rows, double mjd, double& xp, double& yp) {
    // Up to one day outside the table is still answered, beyond that nothing. No rows also give
    // false.
    if (rows.empty() || mjd < rows.front().Mjd - 1 || mjd > rows.back().Mjd + 1) return false;
    // Beyond the rows the nearest row's pole: extrapolating from rows close
    // together would throw it anywhere.
    if (mjd <= rows.front().Mjd || mjd >= rows.back().Mjd) {
        const ErpRow& r = mjd <= rows.front().Mjd ? rows.front() : rows.back();
        xp = r.Xp, yp = r.Yp;
        return true;
    }
    // mjd now lies strictly between the first and last row, so there are at least two and the
    // search stops in time. Rows at 60000 and 60001 with 0.10 and 0.14 give 0.11 at 60000.25.
    size_t i = 1;
    while (rows[i].Mjd < mjd) ++i;
    const ErpRow &a = rows[i - 1], &b = rows[i];
    const double f = (mjd - a.Mjd) / (b.Mjd - a.Mjd);
    xp = a.Xp + f * (b.Xp - a.Xp), yp = a.Yp + f * (b.Yp - a.Yp);
    return true;
}

}  // namespace gnss::files
