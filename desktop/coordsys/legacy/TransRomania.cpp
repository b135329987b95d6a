/*
 * Converts between longitude, latitude and height h and Romanian plane coordinates with height H,
 * using binary grid files. Execute picks the direction: ToStereo projects, applies a plane Helmert
 * step and adds a grid shift, while FromStereo takes these back in reverse order. HeightStep comes
 * last, as it needs the final longitude and latitude. Load opens a grid, Locate caches the 16
 * nodes around a point, and RomanianBicubic interpolates them. Failures arrive as Error text or
 * exceptions, and Execute turns both into Error and restores the old values.
 */
#include "coordsys/legacy/TransRomania.h"

#include "coordsys/legacy/ProjectionManager.h"

#include "core/Folders.h"
#include "gnss/models/Geodesy.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>

namespace qvx {

namespace fs = std::filesystem;

namespace {

struct Helmert {
    double tE, tN, m, theta;
};
// tE, tN (m), scale (ppm), rotation (arc-seconds).
constexpr Helmert kSets[4] = {
    {119.7485, 31.7724, 0.13377635, -0.22050287},
    {-119.7485, -31.7724, -0.13377635, 0.22050287},
    {-32701.361, 13962.1632, 13.97707176, -1006.26886396},
    {32768.6284, -13802.2702, -13.97689927, 1006.26886393},
};

void Helmert2D(double& e, double& n, const Helmert& s) {
    // 648000 arc-seconds make half a turn, so -1006.27 is about -0.28 degrees. A scale of 13.977
    // ppm moves a point 500 km from the zero point by about 7 m.
    const double l = 1 + s.m * 1e-6, t = s.theta * M_PI / 648000.0;
    const double e2 = l * (e * std::cos(t) - n * std::sin(t)) + s.tE;
    const double n2 = l * (e * std::sin(t) + n * std::cos(t)) + s.tN;
    e = e2;
    n = n2;
}

const ObliqueStereographic& Stereo70() {
    // GRS 1980; the inverse to 1e-6 arc-second.
    static const ObliqueStereographic os(gnss::models::kGrs80SemiMajorAxis,
                                         gnss::models::kGrs80SemiMajorAxis * (1 - 1 / gnss::models::kGrs80InverseFlattening), 46,
                                         25, 0.99975, 500000, 500000, 1e-6 * M_PI / 648000.0);
    return os;
}

// Builds the value from the last byte down, so little-endian files read the same whatever the byte
// order of the machine.
double LeDouble(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return std::bit_cast<double>(v);
}

// Tries the exact name first and scans the folder only when that fails. An unreadable folder gives
// an empty string, as a missing file does, because the error_code forms do not throw.
std::string FindNoCase(const std::string& folder, const std::string& name) {
    std::error_code ec;
    if (fs::is_regular_file(fs::path(folder) / name, ec)) return (fs::path(folder) / name).string();
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    const std::string want = lower(name);
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (lower(it->path().filename().string()) == want) return it->path().string();
    return {};
}

struct GridError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace

// z holds four rows of four nodes from south to north, each row from west to east. The cell lies
// between Z(6), Z(7), Z(10) and Z(11), and x and y run from 0 to 1 across it; x = y = 0 returns
// Z(6) exactly.
double RomanianBicubic(const std::array<double, 16>& z, double x, double y) {
    auto Z = [&](int i) { return z[static_cast<size_t>(i - 1)]; };
    const double f00 = Z(6), f10 = Z(7), f01 = Z(10), f11 = Z(11);
    // One-sided three-point slopes per cell, so no grid step is needed. With 10, 20, 30, 40 in
    // Z(5) to Z(8), both fx00 and fx10 come to 10.
    const double fx00 = (4 * Z(7) - Z(8) - 3 * Z(6)) / 2, fx10 = (3 * Z(7) - 4 * Z(6) + Z(5)) / 2;
    const double fx01 = (4 * Z(11) - Z(12) - 3 * Z(10)) / 2, fx11 = (3 * Z(11) - 4 * Z(10) + Z(9)) / 2;
    const double fy00 = (4 * Z(10) - Z(14) - 3 * Z(6)) / 2, fy10 = (4 * Z(11) - Z(15) - 3 * Z(7)) / 2;
    const double fy01 = (3 * Z(10) - 4 * Z(6) + Z(2)) / 2, fy11 = (3 * Z(11) - 4 * Z(7) + Z(3)) / 2;
    // Central differences over the four diagonal neighbours of each corner; these span two cells
    // each way, hence the 4.
    const double fxy00 = (Z(1) + Z(11) - Z(3) - Z(9)) / 4, fxy10 = (Z(2) + Z(12) - Z(4) - Z(10)) / 4;
    const double fxy01 = (Z(5) + Z(15) - Z(7) - Z(13)) / 4, fxy11 = (Z(6) + Z(16) - Z(8) - Z(14)) / 4;
    // a = M·F·Mᵀ with the Hermite basis matrix M; F holds values, x slopes,
    // y slopes and cross slopes at the corners (x along E, y along N).
    const double F[4][4] = {
        {f00, f01, fy00, fy01}, {f10, f11, fy10, fy11}, {fx00, fx01, fxy00, fxy01}, {fx10, fx11, fxy10, fxy11}};
    const double M[4][4] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {-3, 3, -2, -1}, {2, -2, 1, 1}};
    double MF[4][4] = {}, A[4][4] = {};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) MF[i][j] += M[i][k] * F[k][j];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) A[i][j] += MF[i][k] * M[j][k];
    double result = 0, xi = 1;
    for (int i = 0; i < 4; ++i, xi *= x) {
        double yj = 1;
        for (int j = 0; j < 4; ++j, yj *= y) result += A[i][j] * xi * yj;
    }
    return result;
}

TQVX_TransRomania::TQVX_TransRomania(std::string folder) : folder_(std::move(folder)) {
    if (folder_.empty()) folder_ = Dirs().NadconDir;
}

void TQVX_TransRomania::Load(Grid& g, const std::string& name, int components) {
    if (g.name == name && g.file.is_open()) return;
    // The name is cleared here and set again only at the end, so after a failed load the next call
    // starts afresh. The key is dropped because the cached nodes belong to the previous file.
    g.name.clear();
    g.key = -1;
    g.file.close();
    g.file.clear();
    g.path = folder_.empty() ? std::string() : FindNoCase(folder_, name);
    if (g.path.empty()) throw GridError("File \"" + name + "\" not found");
    g.file.open(g.path, std::ios::binary);
    unsigned char b[48];
    if (!g.file.read(reinterpret_cast<char*>(b), 48)) throw GridError(g.path + ": too short for its header");
    g.minE = LeDouble(b);
    g.maxE = LeDouble(b + 8);
    g.minN = LeDouble(b + 16);
    g.maxN = LeDouble(b + 24);
    g.stepE = LeDouble(b + 32);
    g.stepN = LeDouble(b + 40);
    // A NaN step fails these comparisons too. The caps on the cell counts keep the cast to long
    // long below in range.
    const bool ok = std::isfinite(g.minE) && std::isfinite(g.maxE) && std::isfinite(g.minN) && std::isfinite(g.maxN) &&
                    g.stepE > 0 && g.stepN > 0 && g.maxE > g.minE && g.maxN > g.minN && (g.maxE - g.minE) / g.stepE < 1e7 &&
                    (g.maxN - g.minN) / g.stepN < 1e7;
    if (!ok) throw GridError(g.path + ": bad grid header");
    g.columns = static_cast<long long>(std::floor((g.maxE - g.minE) / g.stepE)) + 1;
    std::error_code ec;
    const auto size = static_cast<long long>(fs::file_size(g.path, ec));
    g.components = components;
    // The node count comes from the file size, not the header: 1648 bytes with two components give
    // 100 nodes. If the size cannot be read the count is 0, and Locate then refuses every node.
    g.nodes = ec ? 0 : (size - 48) / (8LL * components);
    g.name = name;
}

// One cell along each edge counts as outside, because the 4 by 4 window reaches one node beyond
// the cell on every side. The negation makes NaN coordinates count as outside.
bool TQVX_TransRomania::OutsideBorder(const Grid& g, double e, double n) const {
    return !(g.minE + g.stepE < e && e < g.maxE - g.stepE && g.minN + g.stepN < n && n < g.maxN - g.stepN);
}

bool TQVX_TransRomania::Locate(Grid& g, double e, double n, double& x, double& y) {
    const double fh = std::floor((e - g.minE) / g.stepE), fm = std::floor((n - g.minN) / g.stepN);
    if (!(std::fabs(fh) < 1e12 && std::fabs(fm) < 1e12)) {
        Error = "OutSide Grid";
        return false;
    }
    const long long h = static_cast<long long>(fh), m = static_cast<long long>(fm);
    x = (e - (g.minE + h * g.stepE)) / g.stepE;
    y = (n - (g.minN + m * g.stepN)) / g.stepN;
    // The key is the one-based number of the cell's south-west node. A second point in the same
    // cell only needs new x and y, which are already set, and reuses the cached nodes.
    const long long key = m * g.columns + h + 1;
    if (key == g.key) return true;
    g.key = -1;
    std::array<std::array<double, 16>, 2> z{};
    const size_t record = 8 * static_cast<size_t>(g.components);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const long long row = m - 1 + r, col = h - 1 + c;
            const long long node = row * g.columns + col + 1;
            // The column needs its own test, since a column past the end would otherwise yield the
            // number of a node in the next row.
            if (row < 0 || col < 0 || col >= g.columns || node < 1 || node > g.nodes) {
                Error = "OutSide Grid";
                return false;
            }
            unsigned char b[16];
            // A read that failed earlier leaves the stream in a state where seekg does nothing.
            g.file.clear();
            // Nodes are numbered from 1 and follow the 48-byte header. With 6 columns and two
            // components, row 1, column 0 is node 7 and starts at byte 144.
            g.file.seekg(48 + static_cast<std::streamoff>(record) * (node - 1));
            if (!g.file.read(reinterpret_cast<char*>(b), static_cast<std::streamsize>(record)))
                throw GridError(g.path + ": node past the end of the file");
            for (int k = 0; k < g.components; ++k) {
                const double v = LeDouble(b + 8 * k);
                // A value that rounds to 999 counts as no data, and one such node rejects the
                // whole window.
                if (!std::isfinite(v) || std::lround(v) == 999) {
                    Error = "OutSide Grid";
                    return false;
                }
                z[static_cast<size_t>(k)][static_cast<size_t>(r * 4 + c)] = v;
            }
        }
    ++NodeReads;
    // The cache is replaced only once all 16 nodes are read, so the key never names a half-filled
    // window.
    g.z = z;
    g.key = key;
    return true;
}

void TQVX_TransRomania::ToStereo() {
    double n, e;
    // The exception ends in Execute, which copies its text to Error. Note that the projection
    // returns the northing first.
    if (!Stereo70().Forward(Lat, Lon, n, e)) throw GridError("OutSide Border");
    Helmert2D(e, n, kSets[SecondVariant ? 0 : 2]);
    Load(shift_, SecondVariant ? "ETRS89_KRASOVSCHI42_2DJ.RGD" : "ETRS89_Stereo30_2DJ.RGD", 2);
    if (OutsideBorder(shift_, e, n)) {
        Error = "OutSide Border";
        return;
    }
    double x, y;
    if (!Locate(shift_, e, n, x, y)) return;
    E = e + RomanianBicubic(shift_.z[0], x, y);
    N = n + RomanianBicubic(shift_.z[1], x, y);
}

void TQVX_TransRomania::FromStereo() {
    Load(shift_, SecondVariant ? "ETRS89_KRASOVSCHI42_2DJ.RGD" : "ETRS89_Stereo30_2DJ.RGD", 2);
    if (OutsideBorder(shift_, E, N)) {
        Error = "OutSide Border";
        return;
    }
    double x, y;
    if (!Locate(shift_, E, N, x, y)) return;
    // The shift is looked up at the given E and N and subtracted once. It must come off before the
    // Helmert step, because ToStereo adds it last.
    double e = E - RomanianBicubic(shift_.z[0], x, y), n = N - RomanianBicubic(shift_.z[1], x, y);
    Helmert2D(e, n, kSets[SecondVariant ? 1 : 3]);
    double lat, lon;
    if (!Stereo70().Inverse(n, e, lat, lon)) {
        Error = "OutSide Border";
        return;
    }
    Lat = lat;
    Lon = lon;
}

void TQVX_TransRomania::HeightStep() {
    Load(height_, "EGG97_QGRJ.RGD", 1);
    if (OutsideBorder(height_, Lon, Lat)) {
        Error = "OutSide Border";
        return;
    }
    double x, y;
    if (!Locate(height_, Lon, Lat, x, y)) return;
    const double zeta = RomanianBicubic(height_.z[0], x, y);
    // H is h less the grid value: with h 100 and zeta 40, H is 60, and the other direction adds
    // the 40 back.
    if (Forward)
        H = h - zeta;
    else
        h = H + zeta;
}

void TQVX_TransRomania::Execute() {
    Error.clear();
    // The outputs change only when the whole road succeeds.
    const double lon = Lon, lat = Lat, hh = h, e = E, n = N, nh = H;
    try {
        // One sum tests all three inputs, since a NaN or an infinity in any of them makes it
        // non-finite.
        if (!std::isfinite(Forward ? Lon + Lat + h : E + N + H)) {
            Error = "OutSide Border";
        } else {
            if (Forward)
                ToStereo();
            else
                FromStereo();
            if (Error.empty()) HeightStep();
        }
    } catch (const std::exception& ex) {
        Error = ex.what();
    }
    // Needed because ToStereo and FromStereo have already stored their results when HeightStep
    // fails.
    if (!Error.empty()) {
        Lon = lon;
        Lat = lat;
        h = hh;
        E = e;
        N = n;
        H = nh;
    }
}

}  // namespace qvx
