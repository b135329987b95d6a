/*
 * Shifts a latitude and longitude between datums with NADCON grids, pairs of .las and .los files
 * that hold shifts in arc-seconds. SetMode picks the family of areas and checks their headers; the
 * node values of an area are loaded when a point first falls in it and stay cached until the areas
 * are reopened. Convert works in place on Lat and Lon: modes 0 and 3 apply the grid shift
 * directly, the other modes search for the point whose forward shift gives the input. Both ways go
 * through ForwardShift, which takes the first area that contains the point, so the order of the
 * area tables matters.
 */
#include "coordsys/legacy/NADConverter.h"

#include "core/Folders.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qvx {

namespace fs = std::filesystem;

namespace {

struct AreaName {
    const char* base;
    const char* name;
};

// Used for modes 0 and 1. An entry whose pair of files cannot be opened is left out of areas_, so
// an index into areas_ is not an index into this table.
const AreaName kDefaultAreas[] = {
    {"conus", "Conus"},
    {"hawaii", "Hawaii"},
    {"prvi", "P.R. and V.I."},
    {"stlrnc", "St. Laurence I."},
    {"stgeorge", "St. George I."},
    {"stpaul", "St. Paul I."},
    {"alaska", "Alaska"},
};

// Used for modes other than 0 and 1. OpenAreas appends HPGN to the base, so AL stands for
// ALHPGN.las and ALHPGN.los.
const AreaName kHpgnAreas[] = {
    {"AL", "Alabama"},
    {"AR", "Arkansas"},
    {"AZ", "Arizona"},
    {"CN", "California (Above 37 degrees latitude)"},
    {"CS", "California (Below 37 degrees latitude)"},
    {"CO", "Colorado"},
    {"FL", "Florida"},
    {"GA", "Georgia"},
    {"GU", "Guam"},
    {"HI", "Hawaii"},
    {"EM", "Idaho-Montana (East of 113 degrees longitude)"},
    {"WM", "Idaho-Montana (West of 113 degrees longitude)"},
    {"IA", "Iowa"},
    {"IL", "Illinois"},
    {"IN", "Indiana"},
    {"KS", "Kansas"},
    {"KY", "Kentucky"},
    {"LA", "Louisiana"},
    {"MD", "Maryland - Delaware"},
    {"ME", "Maine"},
    {"MI", "Michigan"},
    {"MN", "Minnesota"},
    {"MS", "Mississippi"},
    {"MO", "Missouri"},
    {"NB", "Nebraska"},
    {"NV", "Nevada"},
    {"NE", "New England (CT,MA,NH,RI,VT)"},
    {"NJ", "New Jersey"},
    {"NM", "New Mexico"},
    {"NY", "New York"},
    {"NC", "North Carolina"},
    {"ND", "North Dakota"},
    {"OH", "Ohio"},
    {"OK", "Oklahoma"},
    {"PA", "Pennsylvania"},
    {"PV", "Puerto Rico-Virgin Is"},
    {"ES", "Samoa (Eastern Islands)"},
    {"WS", "Samoa (Western Islands)"},
    {"SC", "South Carolina"},
    {"SD", "South Dakota"},
    {"TN", "Tennessee"},
    {"ET", "Texas (East of 100 degrees longitude)"},
    {"WT", "Texas (West of 100 degrees longitude)"},
    {"UT", "Utah"},
    {"VA", "Virginia"},
    {"WO", "Washington-Oregon"},
    {"WV", "West Virginia"},
    {"WI", "Wisconsin"},
    {"WY", "Wyoming"},
};

// Built byte by byte, so neither the host's byte order nor the alignment of p matters. The casts
// come before the shifts because a byte promoted to signed int could overflow at << 24. Bytes 1,
// 2, 0, 0 give 1 + 2 * 256 = 513.
int32_t LeInt(const unsigned char* p) {
    uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
                 static_cast<uint32_t>(p[3]) << 24;
    return static_cast<int32_t>(v);
}
float LeFloat(const unsigned char* p) { return std::bit_cast<float>(static_cast<uint32_t>(LeInt(p))); }

// The file of that name in the folder, letter case ignored (the published
// files come in either case).
std::string FindNoCase(const std::string& folder, const std::string& name) {
    std::error_code ec;
    // The exact spelling is tried first, which saves listing the folder. An empty result means
    // that no regular file matched or that the folder could not be listed.
    const fs::path exact = fs::path(folder) / name;
    if (fs::is_regular_file(exact, ec)) return exact.string();
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string n = it->path().filename().string();
        std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
        if (n == lower && it->is_regular_file(ec)) return it->path().string();
    }
    return {};
}

struct Header {
    int32_t nc, nr, nz;
    float xmin, dx, ymin, dy, angle;
    // The floats are compared by their bits, so the two files of a pair must store identical
    // values; there is no tolerance.
    bool operator==(const Header& o) const {
        return nc == o.nc && nr == o.nr && nz == o.nz && std::memcmp(&xmin, &o.xmin, 4) == 0 && std::memcmp(&dx, &o.dx, 4) == 0 &&
               std::memcmp(&ymin, &o.ymin, 4) == 0 && std::memcmp(&dy, &o.dy, 4) == 0 && std::memcmp(&angle, &o.angle, 4) == 0;
    }
};

// Checks everything that later code divides by or allocates from. A record has nc + 1 words of 4
// bytes, so the minimum of 23 columns gives (23 + 1) * 4 = 96 bytes, just enough for the header.
// The negated comparisons on dx and dy reject NaN as well as zero.
bool ReadHeader(const std::string& path, Header& h, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    unsigned char b[96];
    if (!in.read(reinterpret_cast<char*>(b), sizeof b)) {
        error = path + ": too short for a NADCON header";
        return false;
    }
    h = {LeInt(b + 64),   LeInt(b + 68),   LeInt(b + 72),   LeFloat(b + 76),
         LeFloat(b + 80), LeFloat(b + 84), LeFloat(b + 88), LeFloat(b + 92)};
    // Record 0 holds the 96-byte header, so a record is at least that long.
    if (h.nc < 23 || h.nr < 2 || h.nc > 100000 || h.nr > 100000 || !std::isfinite(h.xmin) || !std::isfinite(h.ymin) ||
        !(std::fabs(h.dx) > 0) || !(std::fabs(h.dy) > 0) || !std::isfinite(h.dx) || !std::isfinite(h.dy)) {
        error = path + ": bad NADCON header";
        return false;
    }
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    // Widened to 64 bits because the largest accepted grid needs about 40 GB, more than 32 bits
    // can count.
    const uint64_t need = static_cast<uint64_t>(h.nc + 1) * 4 * static_cast<uint64_t>(h.nr + 1);
    if (ec || size < need) {
        error = path + ": shorter than its grid";
        return false;
    }
    return true;
}

}  // namespace

struct TQVX_NADConverter::Grid {
    int nc = 0, nr = 0;
    std::vector<float> values;  // record r (1..nr), column c (1..nc): values[(r-1)*nc + c-1]
    // Row and column count from 1 and are not checked here; ForwardShift clamps them before the
    // call.
    float At(int row, int col) const {
        return values[static_cast<size_t>(row - 1) * static_cast<size_t>(nc) + static_cast<size_t>(col - 1)];
    }
};

// No grid file is touched here; that waits for SetMode or Convert. The messages pointer may be
// null, and otherwise the vector must outlive this object, since OpenArea appends to it.
TQVX_NADConverter::TQVX_NADConverter(std::string folder, std::vector<std::string>* messages)
    : folder_(std::move(folder)), messages_(messages) {
    if (folder_.empty()) folder_ = Dirs().NadconDir;
}

TQVX_NADConverter::~TQVX_NADConverter() = default;

void TQVX_NADConverter::SetMode(int mode) {
    // The test of opened_ makes the first call open the areas even if the mode equals the initial
    // one.
    if (mode != mode_ || !opened_) {
        mode_ = mode;
        OpenAreas();
    }
}

void TQVX_NADConverter::OpenAreas() {
    // Dropping the cached grids along with the areas is required, because las_ and los_ are
    // indexed like areas_. Pointers obtained from GridOf end their life here.
    areas_.clear();
    las_.clear();
    los_.clear();
    opened_ = true;
    if (mode_ == 0 || mode_ == 1) {
        for (const AreaName& a : kDefaultAreas) OpenArea(a.base, a.name);
    } else {
        for (const AreaName& a : kHpgnAreas) OpenArea(std::string(a.base) + "HPGN", a.name);
    }
    // One empty slot for each opened area; GridOf fills them on demand.
    las_.resize(areas_.size());
    los_.resize(areas_.size());
}

bool TQVX_NADConverter::OpenArea(const std::string& base, const std::string& name) {
    if (folder_.empty()) return false;
    const std::string las = FindNoCase(folder_, base + ".las"), los = FindNoCase(folder_, base + ".los");
    // An area that lacks either file is skipped without a message, while a file that is present
    // but unusable is reported.
    if (las.empty() || los.empty()) return false;
    Header a{}, b{};
    std::string error;
    if (!ReadHeader(las, a, error) || !ReadHeader(los, b, error)) {
        if (messages_) messages_->push_back(error);
        return false;
    }
    if (!(a == b)) {
        if (messages_) messages_->push_back(las + " and " + los + ": headers disagree");
        return false;
    }
    NADArea r;
    r.BaseName = base;
    r.DisplayName = name;
    r.XMin = a.xmin;
    r.YMin = a.ymin;
    // nc columns span nc - 1 intervals: xmin -100, dx 0.25 and nc 41 give -100 + 40 * 0.25 = -90.
    r.XMax = a.xmin + (a.nc - 1) * static_cast<double>(a.dx);
    r.YMax = a.ymin + (a.nr - 1) * static_cast<double>(a.dy);
    r.DX = std::fabs(a.dx);
    r.DY = std::fabs(a.dy);
    r.NC = a.nc;
    r.NR = a.nr;
    r.LasPath = las;
    r.LosPath = los;
    areas_.push_back(std::move(r));
    return true;
}

// Returns the cached grid, or reads the whole file on first use. The pointer stays owned by the
// slot. A failed read returns null and leaves the slot empty, so the next call tries again.
const TQVX_NADConverter::Grid* TQVX_NADConverter::GridOf(size_t area, bool las) {
    auto& slot = las ? las_[area] : los_[area];
    if (slot) return slot.get();
    const NADArea& a = areas_[area];
    std::ifstream in(las ? a.LasPath : a.LosPath, std::ios::binary);
    const size_t record = static_cast<size_t>(a.NC + 1) * 4;
    std::vector<unsigned char> bytes(record * static_cast<size_t>(a.NR + 1));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return nullptr;
    auto g = std::make_unique<Grid>();
    g->nc = a.NC;
    g->nr = a.NR;
    g->values.resize(static_cast<size_t>(a.NC) * static_cast<size_t>(a.NR));
    // Record 0 is the header and the first word of each row record is skipped, hence the 1-based r
    // and c in the byte offset. With 23 columns the first node lies at 1 * 96 + 1 * 4 = 100.
    for (int r = 1; r <= a.NR; ++r)
        for (int c = 1; c <= a.NC; ++c)
            g->values[static_cast<size_t>(r - 1) * static_cast<size_t>(a.NC) + static_cast<size_t>(c - 1)] =
                LeFloat(&bytes[static_cast<size_t>(r) * record + static_cast<size_t>(c) * 4]);
    slot = std::move(g);
    return slot.get();
}

bool TQVX_NADConverter::ForwardShift(double lat, double lon, double& outLat, double& outLon, double& dLat, double& dLon) {
    for (size_t i = 0; i < areas_.size(); ++i) {
        const NADArea& a = areas_[i];
        // The bounds are strict, so a point exactly on the edge of an area is not inside it.
        if (!(a.XMin < lon && lon < a.XMax && a.YMin < lat && lat < a.YMax)) continue;
        // Grid positions count from 1. With XMin -100 and DX 0.25, longitude -99.6 gives 0.4 /
        // 0.25 + 1 = 2.6, that is column 2 with fraction 0.6.
        const double xg = (lon - a.XMin) / a.DX + 1, yg = (lat - a.YMin) / a.DY + 1;
        // Stopping at NC - 1 and NR - 1 keeps the neighbours icol + 1 and irow + 1 inside the grid
        // even if rounding puts the position on the last node.
        const int icol = std::clamp(static_cast<int>(xg), 1, a.NC - 1);
        const int irow = std::clamp(static_cast<int>(yg), 1, a.NR - 1);
        const double fx = xg - icol, fy = yg - irow;
        double v[2];
        for (int k = 0; k < 2; ++k) {
            const Grid* g = GridOf(i, k == 0);
            // An unreadable grid ends the search; later areas that also contain the point are not
            // tried.
            if (!g) return false;
            // Bilinear interpolation: t1 and t2 are the lower row, t3 and t4 the row above it.
            const double t1 = g->At(irow, icol), t2 = g->At(irow, icol + 1), t3 = g->At(irow + 1, icol),
                         t4 = g->At(irow + 1, icol + 1);
            v[k] = t1 + (t2 - t1) * fx + (t3 - t1) * fy + (t4 - t3 - t2 + t1) * fx * fy;
        }
        dLat = v[0];
        dLon = v[1];
        outLat = lat + dLat / 3600.0;
        // The longitude shift counts positive to the west, so it is subtracted from an
        // east-positive longitude. A shift of 36 seconds moves the point 0.01 degree west.
        outLon = lon - dLon / 3600.0;
        return true;
    }
    return false;
}

// Lat and Lon change only on success. A non-finite input, a point outside the areas or a search
// that does not settle returns false and leaves them as they were.
bool TQVX_NADConverter::Convert() {
    if (!opened_) OpenAreas();
    if (!std::isfinite(Lat) || !std::isfinite(Lon)) return false;
    double lat = 0, lon = 0, dLat = 0, dLon = 0;
    if (mode_ == 0 || mode_ == 3) {
        if (!ForwardShift(Lat, Lon, lat, lon, dLat, dLon)) return false;
        Lat = lat;
        Lon = lon;
        return true;
    }
    constexpr double eps = 1e-9;
    const double lat0 = Lat, lon0 = Lon;
    double eLat = lat0, eLon = lon0;
    // Each pass shifts the estimate forward and compares the result with the input. An estimate
    // that leaves the areas on the way fails the whole conversion.
    for (int k = 1; k <= 9; ++k) {
        double fLat = 0, fLon = 0;
        if (!ForwardShift(eLat, eLon, fLat, fLon, dLat, dLon)) return false;
        const double dx = lon0 - fLon, dy = lat0 - fLat;
        if (std::fabs(dx) <= eps && std::fabs(dy) <= eps) {
            Lat = eLat;
            Lon = eLon;
            return true;
        }
        // The first estimate is the input itself, so undoing its shift is the same step as the one
        // below, which subtracts the remaining miss. Axes already within eps are left alone.
        if (k == 1) {
            if (std::fabs(dx) > eps) eLon = lon0 + dLon / 3600.0;
            if (std::fabs(dy) > eps) eLat = lat0 - dLat / 3600.0;
        } else {
            if (std::fabs(dx) > eps) eLon -= fLon - lon0;
            if (std::fabs(dy) > eps) eLat -= fLat - lat0;
        }
    }
    return false;
}

}  // namespace qvx
