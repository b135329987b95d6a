/*
 * Shifts plane coordinates by northing and easting corrections interpolated from two text grids,
 * one per component. With the grids loaded by the constructor, ApplyShift and RemoveShift work
 * from memory; without them ApplyShift finds the position through system 1360 and reads the files
 * during the call. A failed load clears Enabled, and both methods then refuse. SourceShift1361
 * takes the shift off between systems 1360 and 1361 and returns longitude and latitude.
 */
#include "coordsys/legacy/TransHelenic.h"
#include "utils/Text.h"

#include "coordsys/legacy/CoordConverterNew.h"
#include "coordsys/legacy/LegacyDisplay.h"

#include "core/Exceptions.h"
#include "core/Folders.h"
#include "core/Params.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>

namespace qvx {

namespace {

constexpr const char* kDN = "dN_2km_V1-0.grd";
constexpr const char* kDE = "dE_2km_V1-0.grd";

// The whole text must be one finite number: an empty text, "12x" and "inf" all give nullopt.
// from_chars ignores the locale, so the decimal sign is always a point.
std::optional<double> Number(std::string_view t) {
    double v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

// g is cleared first and filled as the lines are read, so after a failure it may hold a header and
// some rows. Use it only when the result is true.
bool ReadHelenicGrid(const std::string& path, HelenicGrid& g, std::string& error) {
    g = HelenicGrid{};
    std::ifstream in(path);
    if (!in) {
        error = "Cannot open file " + path;
        return false;
    }
    std::string line;
    double header[5];
    for (double& h : header) {
        if (!std::getline(in, line)) {
            error = path + ": the header is short";
            return false;
        }
        const auto v = Number(text::Trim(line));
        if (!v) {
            error = path + ": '" + text::Trim(line) + "' is not a number";
            return false;
        }
        h = *v;
    }
    // The limits are tested while the sizes are still doubles, because casting an out-of-range
    // double to int is undefined. Two rows and two columns are the least that make one cell, and
    // the cap on the product bounds the reserve below.
    if (header[0] < 2 || header[1] < 2 || header[0] > 100000 || header[1] > 100000 || header[0] * header[1] > 5e7 ||
        header[0] != std::floor(header[0]) || header[1] != std::floor(header[1]) || !(header[2] > 0)) {
        error = path + ": bad grid size";
        return false;
    }
    g.Rows = static_cast<int>(header[0]);
    g.Columns = static_cast<int>(header[1]);
    g.Step = header[2];
    g.FirstNorthing = header[3];
    g.FirstEasting = header[4];
    g.Values.reserve(static_cast<size_t>(g.Rows) * static_cast<size_t>(g.Columns));
    for (int r = 0; r < g.Rows; ++r) {
        if (!std::getline(in, line)) {
            error = path + ": row " + std::to_string(r + 1) + " is missing";
            return false;
        }
        const std::string t = text::Trim(line);
        size_t pos = 0;
        int count = 0;
        while (pos < t.size()) {
            size_t end = t.find_first_of(" \t", pos);
            if (end == std::string::npos) end = t.size();
            if (end > pos) {
                const auto v = Number(std::string_view(t).substr(pos, end - pos));
                if (!v) {
                    error = path + ": row " + std::to_string(r + 1) + " holds a value that is not a number";
                    return false;
                }
                // The file holds hundredths, so 250 is stored as 2.5. Values beyond the column
                // count are dropped, yet they still have to be numbers. Skipping them keeps Values
                // in step with the row and column indices.
                if (count < g.Columns) g.Values.push_back(*v / 100);
                ++count;
            }
            pos = end + 1;
        }
        if (count < g.Columns) {
            error = path + ": row " + std::to_string(r + 1) + " is short";
            return false;
        }
    }
    return true;
}

TQVX_TransHelenic::TQVX_TransHelenic(bool loadGrids, std::string folder, TXNV_Database* db)
    : folder_(std::move(folder)), db_(db) {
    if (folder_.empty()) folder_ = Dirs().NadconDir;
    if (!loadGrids) return;
    std::string error;
    // The second file is read only if the first succeeded, so error names the file that failed
    // first.
    if (ReadHelenicGrid(folder_ + "/" + kDN, dN_, error) && ReadHelenicGrid(folder_ + "/" + kDE, dE_, error)) {
        loaded_ = true;
        return;
    }
    // Distinguishes a failed load from one that was not requested: ApplyShift tests Enabled first
    // and so does not fall back to reading the files.
    Enabled = false;
    Messages.push_back(error);
    ExceptionCoordSys(error).ShowMessage();
}

// The far edges are excluded so that Interpolate finds a neighbour at r + 1 and c + 1. With 3
// columns and a step of 2000, an offset of 3999 gives column 1 and neighbour 2, while 4000 is
// refused. Equal sizes are required because both grids are read with the same indices.
bool TQVX_TransHelenic::Inside(double e, double n) const {
    // Along a row the dN file's step, across rows the dE file's; the origin is the dE file's.
    return dE_.FirstEasting <= e && e < dE_.FirstEasting + (dN_.Columns - 1) * dN_.Step && dE_.FirstNorthing <= n &&
           n < dE_.FirstNorthing + (dN_.Rows - 1) * dE_.Step && dN_.Rows == dE_.Rows && dN_.Columns == dE_.Columns;
}

// Call it only after Inside has returned true, since the indices are not checked here.
double TQVX_TransHelenic::Interpolate(const HelenicGrid& g, double e, double n) const {
    // rowStep is the spacing along a row and so divides the easting; colStep is the spacing
    // between rows and divides the northing. Inside pairs them the same way, and the two must stay
    // in agreement.
    const double rowStep = dN_.Step, colStep = dE_.Step;
    const int c = static_cast<int>((e - dE_.FirstEasting) / rowStep);
    const int r = static_cast<int>((n - dE_.FirstNorthing) / colStep);
    // fx and fy are the position within the cell, from 0 to 1. For fx 0.25 and fy 0.5 the four
    // corners below weigh 0.375, 0.125, 0.375 and 0.125.
    const double fx = (e - dE_.FirstEasting - c * rowStep) / rowStep;
    const double fy = (n - dE_.FirstNorthing - r * colStep) / colStep;
    return g.At(r, c) * (1 - fx) * (1 - fy) + g.At(r, c + 1) * fx * (1 - fy) + g.At(r + 1, c) * (1 - fx) * fy +
           g.At(r + 1, c + 1) * fx * fy;
}

bool TQVX_TransHelenic::RemoveShift(double& e, double& n) {
    if (!Enabled || !loaded_ || !Inside(e, n)) return false;
    // Both shifts are taken before e or n changes, as each depends on both coordinates. The lookup
    // uses the coordinates as passed in and is not repeated for the corrected point.
    const double dn = Interpolate(dN_, e, n), de = Interpolate(dE_, e, n);
    n -= dn;
    e -= de;
    return true;
}

// x, y and z matter only when the grids are not in memory; they then serve to find the position in
// system 1360.
bool TQVX_TransHelenic::ApplyShift(double& e, double& n, double x, double y, double z) {
    if (!Enabled) return false;
    if (!loaded_) return ShiftViaSystem1360(e, n, x, y, z);
    if (!Inside(e, n)) return false;
    const double dn = Interpolate(dN_, e, n), de = Interpolate(dE_, e, n);
    n += dn;
    e += de;
    return true;
}

// Both files are read again on each call, and each grid is used with its own origin and step. dN
// and dE stay 0 on failure.
bool TQVX_TransHelenic::InterpolateFromFiles(double e, double n, double& dN, double& dE) {
    dN = dE = 0;
    HelenicGrid gn, ge;
    std::string error;
    if (!ReadHelenicGrid(folder_ + "/" + kDN, gn, error) || !ReadHelenicGrid(folder_ + "/" + kDE, ge, error)) {
        Messages.push_back(error);
        return false;
    }
    // The far edge counts as inside here, unlike in Inside. A point on it gets the last row or
    // column with a fraction of 0, so the corners that do not exist carry no weight.
    for (const HelenicGrid* g : {&gn, &ge})
        if (!(g->FirstEasting <= e && e <= g->FirstEasting + (g->Columns - 1) * g->Step && g->FirstNorthing <= n &&
              n <= g->FirstNorthing + (g->Rows - 1) * g->Step))
            return false;
    double out[2];
    int k = 0;
    for (const HelenicGrid* g : {&gn, &ge}) {
        const int r = static_cast<int>((n - g->FirstNorthing) / g->Step);
        const int c = static_cast<int>((e - g->FirstEasting) / g->Step);
        // The last row or column has no neighbour: its missing corners count 0.
        const auto v = [&](int rr, int cc) { return rr < g->Rows && cc < g->Columns ? g->At(rr, cc) : 0.0; };
        const double fx = (e - (g->FirstEasting + c * g->Step)) / g->Step;
        const double fy = (n - (g->FirstNorthing + r * g->Step)) / g->Step;
        out[k++] =
            v(r, c) * (1 - fx) * (1 - fy) + v(r, c + 1) * fx * (1 - fy) + v(r + 1, c) * (1 - fx) * fy + v(r + 1, c + 1) * fx * fy;
    }
    dN = out[0];
    dE = out[1];
    return true;
}

namespace {

// The settings' legacy system's datum, the target of the temporary converters.
bool SettingsDatum(TXNV_Database* db, TQVX_Datum& datum) {
    // The system in the settings is reused only if it belongs to the same database. Otherwise the
    // system is loaded by its ID, with 118 standing in when there are no parameters or the ID is
    // 0.
    if (const TQVX_CoordSys* s = SettingsLegacySystem(); s && s->Database() == db) {
        datum.Assign(s->Datum());
        return true;
    }
    const TQVX_Params* p = ProcessParams();
    TQVX_CoordSys cs(db);
    cs.Load(p && p->CoordSysID ? p->CoordSysID : 118);
    if (cs.ID == 0) return false;
    datum.Assign(cs.Datum());
    return true;
}

}  // namespace

bool TQVX_TransHelenic::ShiftViaSystem1360(double& e, double& n, double x, double y, double z) {
    if (!db_) return false;
    TQVX_CoordSys s1360(db_);
    s1360.Load(1360);
    TQVX_Datum target(db_);
    if (s1360.ID == 0 || !SettingsDatum(db_, target)) return false;
    TQVX_CoordConverterNew c(db_, folder_);
    c.SetSystems(s1360, target);
    double e1360, n1360, h;
    // The converted position only selects the place in the grids. The shift is added to the
    // caller's e and n, and the height is not used.
    if (!c.Inverse(x, y, z, e1360, n1360, h)) return false;
    double dN, dE;
    if (!InterpolateFromFiles(e1360, n1360, dN, dE)) return false;
    n += dN;
    e += dE;
    return true;
}

bool TQVX_TransHelenic::SourceShift1361(double& e, double& n, double& h, double x, double y) {
    // With Guard off there is nothing to do, which counts as success and leaves e and n as they
    // were.
    if (!Guard) return true;
    if (!db_) return false;
    TQVX_CoordSys s1360(db_), s1361(db_);
    s1360.Load(1360);
    s1361.Load(1361);
    TQVX_Datum target(db_);
    if (s1360.ID == 0 || s1361.ID == 0 || !SettingsDatum(db_, target)) return false;
    TQVX_CoordConverterNew c1360(db_, folder_);
    c1360.SetSystems(s1360, target);
    double e1360, n1360, h1360;
    if (!c1360.Inverse(e, n, h, e1360, n1360, h1360)) return false;
    double dN, dE;
    if (!InterpolateFromFiles(e1360, n1360, dN, dE)) return false;
    TQVX_CoordConverterNew c1361(db_, folder_);
    c1361.SetSystems(s1361, target);
    c1361.SetGreekGuard(false);
    double lon, lat, hh;
    // The shift is subtracted from x and y, not from e and n, which served only to find the grid
    // position. The height passed on is the one from system 1360; the resulting hh is dropped and
    // h keeps its value.
    if (!c1361.Forward(x - dE, y - dN, h1360, lon, lat, hh)) return false;
    e = lon;
    n = lat;
    return true;
}

}  // namespace qvx
