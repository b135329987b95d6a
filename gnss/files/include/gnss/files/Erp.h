// Earth rotation parameters in the IGS ERP layout (version 2): a "version 2"
// line, free text, a column header starting "MJD", its units line, then per
// day the MJD, x and y of the pole (1e-6 arcsec), UT1-UTC (or UT1-TAI;
// 1e-7 s) and LOD (1e-7 s/day), then sigmas and rates this reader does not
// need.
//
// Method: the rows after the "MJD" header are free-format numbers; x and y
// are interpolated linearly in time between the rows around an instant,
// and held at the first or last row's within a day beyond them.
// Limits: a row with fewer than three numbers, an MJD outside 40000-99999
// or not increasing, or a pole coordinate beyond 2 arcsec fails naming the
// row; an instant more than a day outside the rows gives no value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gnss::files {

struct ErpRow {
    double Mjd = 0;         // days
    double Xp = 0, Yp = 0;  // arcsec
};

bool LooksLikeErp(std::string_view text);

bool ParseErp(std::string_view text, std::vector<ErpRow>& out, std::string& error);

// The pole at a modified Julian date; false beyond a day outside the rows.
bool PoleAt(const std::vector<ErpRow>& rows, double mjd, double& xp, double& yp);

}  // namespace gnss::files
