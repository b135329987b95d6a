// The tables file of the HTDP crustal-motion model: region polygons, the
// earthquake and patch lists, the post-seismic grid and, when available, the
// velocity-grid values. Written at build time from the published tables and
// read once, on first use, from GeoData beside the library. A file whose
// counts differ from the model's is refused whole.
//
// Layout (text, numbers with '.', fields separated by blanks, lines starting
// with '#' and empty lines ignored):
//   HTDP-TABLES 1
//   REGIONS 17                      then for each region r = 1..17:
//   REGION r n                      and n lines "latitude east-longitude"
//                                   (degrees, east longitude; outlines
//                                   reach latitude +-91 and pass 0 and 360)
//   EVENTS 30 2195                  then 30 lines:
//   EVENT k latitude west-longitude radius day-minutes first-patch patches
//                                   (radians, metres, 1-based first patch)
//                                   and 2195 lines:
//   PATCH p strike half-length latitude west-longitude strike-slip dip-slip
//           dip depth width         (radians, metres)
//   POSTSEISMIC west east south north nx ny event-day-minutes
//                                   (degrees), then (nx+1)(ny+1) lines
//                                   "north east up" (mm), rows of latitude
//   VELOCITY-GRIDS 197262           optional: 65754 lines "north east up"
//                                   (mm/yr), grid after grid
//   END
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "geophysics/HtdpModel.h"

namespace SpacialReferencing {

inline constexpr int kHtdpRegionCount = 17;
inline constexpr int kHtdpGridCount = 10;
inline constexpr int kHtdpEventCount = 30;
inline constexpr int kHtdpPatchCount = 2195;
inline constexpr int kHtdpGridValueCount = 197262;
inline constexpr std::array<int, kHtdpRegionCount> kHtdpRegionVertices = {4, 4,    4,   4,    4,  4,   6,  4,  4,
                                                                          4, 1088, 188, 1219, 98, 167, 79, 234};
inline constexpr int kHtdpPostSeismicNx = 120;
inline constexpr int kHtdpPostSeismicNy = 48;

struct HtdpEvent {
    double lat, lonW, radius;
    int time, firstPatch, patchCount;  // day minutes; 0-based first patch
};

struct HtdpGridGeometry {
    double west, east, south, north;  // degrees, east longitude
    int nx, ny, base;
};
// The velocity grids of regions 1..10.
extern const std::array<HtdpGridGeometry, kHtdpGridCount> kHtdpGrids;

struct HtdpTables {
    // Vertices (latitude, east longitude) in radians.
    std::array<std::vector<std::array<double, 2>>, kHtdpRegionCount> regions;
    std::vector<HtdpEvent> events;
    std::vector<HtdpPatch> patches;
    HtdpGridGeometry postSeismic{};
    int postSeismicEventTime = 0;
    std::vector<double> postSeismicValues;  // mm
    std::vector<double> gridValues;         // mm/yr; empty when not available
};

// The tables of a file's text, or null with "line N: reason" in *error.
std::shared_ptr<const HtdpTables> htdpParseTables(std::string_view text, std::string* error);

// Reads a tables file; on refusal logs "HTDP tables file 'path' refused: ..."
// to standard error and returns null with the reason in *error.
std::shared_ptr<const HtdpTables> htdpReadTablesFile(const std::string& path, std::string* error);

// The tables in use: loaded on first use from htdpDefaultTablesPath(), or
// those installed by htdpUseTables; null when there are none.
std::shared_ptr<const HtdpTables> htdpTables();
void htdpUseTables(std::shared_ptr<const HtdpTables> tables);
// GeoData/HtdpTables.txt in the folder of the library.
std::string htdpDefaultTablesPath();

}  // namespace SpacialReferencing
