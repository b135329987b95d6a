// Header reading and node decoding of GEOID 1.0/1.1 and TXGEO 1.2 geoid
// grids, shared by the grid geoid (plane coordinates in the grid's unit) and
// the geographic 3D geoid (latitude/longitude in radians). Heights in metres.
#pragma once

#include <cstdint>

namespace SpacialReferencing {

enum class GeoidFlavour { Grid, Geographic };

struct GeoidGridHeader {
  double north = 0, south = 0, stepNorth = 0;
  double west = 0, east = 0, stepEast = 0;
  int longitudeConvention = 0;  // geographic only: +1 for 0..2pi grids, -1 below -pi
  std::int32_t rows = 0, columns = 0;
  int format = -1;  // 100 GEOID 1.0, 101 GEOID 1.1, 102 TXGEO, -1 unusable
  std::uint16_t headerSize = 0;
  std::int32_t interpolation = 0, sampleType = 0, coordinateKind = 0;
  std::int32_t bytesPerSample = 0;
  double scale = 1, offset = 0;
};

// Reads the header of a mapped geoid grid as the given model accepts it.
// False (and format -1) when the file is not a usable grid for that model,
// including one whose nodes would reach past its end.
bool readGeoidGridHeader(const std::uint8_t* data, std::uint64_t size, GeoidFlavour flavour,
                         GeoidGridHeader* header);

// Geoid height N at (x, y), the point already inside the grid's edges; the
// undefined marker where the method gives no value or a node has no data.
double geoidGridHeight(const GeoidGridHeader& header, const std::uint8_t* data, GeoidFlavour flavour, double x,
                       double y);

}  // namespace SpacialReferencing
