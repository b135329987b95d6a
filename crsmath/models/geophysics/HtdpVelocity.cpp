// The velocity model: region lookup, grid and plate velocities in ITRF2008,
// and the velocity of a point in any frame.
#include <algorithm>
#include <cmath>

#include "geophysics/HtdpInternal.h"
#include "geophysics/HtdpTables.h"

namespace SpacialReferencing {

namespace {

constexpr double kTwoPi = 2 * M_PI;

// Angular velocities (rad/yr) of the plates of regions 11..17.
constexpr double kPlateRotation[7][3] = {
    {0.170e-9, -3.209e-9, -0.485e-9},    // North America
    {0.238e-9, -5.275e-9, 3.219e-9},     // Caribbean
    {-1.993e-9, 5.023e-9, -10.501e-9},   // Pacific
    {6.626e-9, 11.708e-9, -10.615e-9},   // Juan de Fuca
    {-10.390e-9, -14.954e-9, 9.148e-9},  // Cocos
    {-0.097e-9, 0.509e-9, -1.682e-9},    // Mariana
    {-0.841e-9, 3.989e-9, -10.626e-9},   // Philippine Sea
};
// Region r of 11 to 17 uses row r - 11 of the table above, so 16 is row 5.
constexpr int kMarianaRegion = 16;

// Even-odd rule on (latitude, east longitude); a point on an edge or a
// vertex is inside.
bool insidePolygon(const std::vector<std::array<double, 2>>& polygon, double lat, double lonE) {
    constexpr double kOnEdge = 1e-12;  // radians, a few micrometres
    bool inside = false;
    const std::size_t n = polygon.size();
    // j trails i by one, starting at the last vertex, so the outline closes without repeating its
    // first point. An empty polygon never enters the loop and contains nothing.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const double y1 = polygon[j][0], x1 = polygon[j][1], y2 = polygon[i][0], x2 = polygon[i][1];
        const double cross = (x2 - x1) * (lat - y1) - (y2 - y1) * (lonE - x1);
        const double length = std::hypot(x2 - x1, y2 - y1);
        // cross divided by length is the distance to the infinite line through the edge, so the
        // box test is needed to keep only the stretch between the two vertices.
        if (std::fabs(cross) <= kOnEdge * std::max(length, 1e-300) && lonE >= std::min(x1, x2) - kOnEdge &&
            lonE <= std::max(x1, x2) + kOnEdge && lat >= std::min(y1, y2) - kOnEdge && lat <= std::max(y1, y2) + kOnEdge)
            return true;
        // An edge from latitude 0.2 to 0.5 counts for a point at 0.2 but not at 0.5, so a vertex
        // shared by two rising edges flips the state once. Edges of constant latitude fail the
        // first test, which keeps y2 - y1 from being zero in the division.
        if ((y1 > lat) != (y2 > lat) && lonE < x1 + (lat - y1) * (x2 - x1) / (y2 - y1)) inside = !inside;
    }
    return inside;
}

}  // namespace

std::string htdpStatusText(int status, int region) {
    switch (status) {
        case kHtdpOk:
            return "";
        case kHtdpOutsideModel:
            return "the point lies outside the modeled region";
        case kHtdpGridMissing:
            return "the velocity grid of region " + std::to_string(region) +
                   " is not available: no crustal motion for this point";
        case kHtdpTablesMissing:
            return "the crustal-motion tables file is not available";
        default:
            return "the crustal-motion computation failed";
    }
}

// The first region in table order that holds the point wins, so a shared border belongs to the
// lower number. 0 means no region but also no tables; htdpVelocityAt checks the tables beforehand
// to tell the two apart.
int htdpRegionOf(double lat, double lonW) {
    const auto tables = htdpTables();
    if (!tables) return 0;
    // 100° west becomes 260° east, matching outlines that run from 0 to 360. At most one turn is
    // added, so lonW is expected between 0 and 4π.
    double lonE = kTwoPi - lonW;
    if (lonE < 0) lonE += kTwoPi;
    for (int r = 0; r < kHtdpRegionCount; ++r)
        if (insidePolygon(tables->regions[r], lat, lonE)) return r + 1;
    return 0;
}

// Writes vn, ve and vu, in mm/yr, only when it returns kHtdpOk. Regions 1 to 10 interpolate a
// grid; 11 to 17 rotate a rigid plate and need no tables.
int htdpModelVelocity(double lat, double lonW, int region, double& vn, double& ve, double& vu) {
    if (region >= 1 && region <= kHtdpGridCount) {
        const auto tables = htdpTables();
        if (!tables) return kHtdpTablesMissing;
        if (tables->gridValues.empty()) return kHtdpGridMissing;
        const HtdpGridGeometry& g = kHtdpGrids[region - 1];
        double x = (kTwoPi - lonW) * 180 / M_PI;
        if (x < 0) x += 360;
        const double y = lat * 180 / M_PI;
        const double dx = (g.east - g.west) / g.nx, dy = (g.north - g.south) / g.ny;
        // A point on the east or north bound uses the last cell.
        const int i = std::clamp(static_cast<int>(std::trunc((x - g.west) / dx)), 0, g.nx - 1);
        // Clamping to ny - 1 keeps row j + 1 inside the grid.
        const int j = std::clamp(static_cast<int>(std::trunc((y - g.south) / dy)), 0, g.ny - 1);
        const double x0 = g.west + i * dx, y0 = g.south + j * dy;
        // Bilinear weights, which sum to 1. A point a quarter of the way east and halfway north in
        // its cell gets w00 = w01 = 0.375 and w10 = w11 = 0.125.
        const double w00 = (x0 + dx - x) * (y0 + dy - y) / (dx * dy), w10 = (x - x0) * (y0 + dy - y) / (dx * dy);
        const double w01 = (x0 + dx - x) * (y - y0) / (dx * dy), w11 = (x - x0) * (y - y0) / (dx * dy);
        double v[3];
        for (int c = 0; c < 3; ++c) {
            // Nodes run west to east within rows of latitude, nx + 1 to a row and three values
            // each; base counts values, not nodes. With nx = 120, node (2, 1) starts at base + 3 *
            // (121 + 2) = base + 369.
            auto node = [&](int ii, int jj) { return tables->gridValues[g.base + 3 * ((g.nx + 1) * jj + ii) + c]; };
            v[c] = w00 * node(i, j) + w10 * node(i + 1, j) + w01 * node(i, j + 1) + w11 * node(i + 1, j + 1);
        }
        vn = v[0];
        ve = v[1];
        vu = region >= 7 ? 0.0 : v[2];  // the Alaska grids carry no vertical motion
        return kHtdpOk;
    }
    if (region >= 11 && region <= 17) {
        const double* w = kPlateRotation[region - 11];
        const double lonE = -lonW;
        double x, y, z;
        htdpGeodeticToCartesian(lat, lonE, 0, x, y, z);
        // The cross product of rotation and position gives m/yr, and the factor 1000 turns it into
        // mm/yr: 1e-9 rad/yr at 6,378,137 m from the axis is about 6.4 mm/yr.
        double v[3] = {(w[1] * z - w[2] * y) * 1000, (w[2] * x - w[0] * z) * 1000, (w[0] * y - w[1] * x) * 1000};
        if (region == kMarianaRegion) {
            htdpConvertVelocity(x, y, z, v[0], v[1], v[2], kHtdpItrf2000, kHtdpItrf2008);
        } else {
            // This constant shift is along the geocentric axes, so it has to be added before the
            // turn to north, east and up.
            v[0] += 0.41;
            v[1] += 0.22;
            v[2] += 0.41;
        }
        htdpCartesianToNeu(lat, lonE, v[0], v[1], v[2], vn, ve, vu);
        return kHtdpOk;
    }
    return kHtdpFailed;
}

// Finds the region from the point's ITRF2008 position, takes the model velocity there and converts
// it to the frame of code. The velocities are meaningful only with kHtdpOk, but region stays set
// when a grid is missing, so that htdpStatusText can name it.
int htdpVelocityAt(double lat, double lonW, double h, double epoch, int code, int& region, double& vn, double& ve, double& vu) {
    region = 0;
    vn = ve = vu = 0;
    if (code < 0 || code > kHtdpFrameCount) return kHtdpFailed;
    if (!htdpTables()) return kHtdpTablesMissing;
    // Locate the point in ITRF2008.
    double lat08 = lat, lonW08 = lonW, x = 0, y = 0, z = 0;
    if (code != kHtdpItrf2008) {
        htdpGeodeticToCartesian(lat, -lonW, h, x, y, z);
        double hx, hy, hz, x08, y08, z08;
        // Both parameter sets must come from the same table, because the hub between them cancels
        // only then.
        const bool second = code != kHtdpNad83 && code != 0;
        const HtdpParameters& from = *htdpParameters(code, second);
        const HtdpParameters& to = *htdpParameters(kHtdpItrf2008, second);
        // Frame to hub, hub to ITRF2008 with the chosen table.
        auto toHub = [](const HtdpParameters& p, double X, double Y, double Z, double& ox, double& oy, double& oz) {
            // The same formula as fromHub with the sign of each parameter reversed, an inverse to
            // first order. For a scale of 1e-9 the round trip leaves a factor of 1 - 1e-18.
            ox = (1 - p.s) * X - p.t[0] - p.r[2] * Y + p.r[1] * Z;
            oy = -p.t[1] + p.r[2] * X + (1 - p.s) * Y - p.r[0] * Z;
            oz = -p.t[2] - p.r[1] * X + p.r[0] * Y + (1 - p.s) * Z;
        };
        auto fromHub = [](const HtdpParameters& p, double X, double Y, double Z, double& ox, double& oy, double& oz) {
            ox = p.t[0] + (1 + p.s) * X + p.r[2] * Y - p.r[1] * Z;
            oy = p.t[1] - p.r[2] * X + (1 + p.s) * Y + p.r[0] * Z;
            oz = p.t[2] + p.r[1] * X - p.r[0] * Y + (1 + p.s) * Z;
        };
        toHub(from.at(epoch), x, y, z, hx, hy, hz);
        fromHub(to.at(epoch), hx, hy, hz, x08, y08, z08);
        double lonE08, h08;
        if (!htdpCartesianToGeodetic(x08, y08, z08, lat08, lonE08, h08)) return kHtdpFailed;
        lonW08 = -lonE08;
        while (lonW08 < 0) lonW08 += kTwoPi;
    }
    region = htdpRegionOf(lat08, lonW08);
    if (region == 0) return kHtdpOutsideModel;
    const int status = htdpModelVelocity(lat08, lonW08, region, vn, ve, vu);
    if (status != kHtdpOk) return status;
    if (code != kHtdpItrf2008) {
        double vx, vy, vz;
        // Frame conversion works on geocentric components, so the velocity leaves and re-enters
        // the local axes at the same lat and lonW.
        htdpNeuToCartesian(lat, -lonW, vn, ve, vu, vx, vy, vz);
        const bool second = code != kHtdpNad83;
        if (htdpConvertVelocityWith(second, x, y, z, vx, vy, vz, kHtdpItrf2008, code) != kHtdpOk) return kHtdpFailed;
        htdpCartesianToNeu(lat, -lonW, vx, vy, vz, vn, ve, vu);
    }
    return kHtdpOk;
}

}  // namespace SpacialReferencing
