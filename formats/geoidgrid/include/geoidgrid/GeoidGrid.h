// The one codec of the geoid grid files: GEOID 1.0/1.1 and TXGEO 1.2 (and
// the older TULGR header, read only to be turned into TXGEO). Two readings
// of the same bytes, each with its own interpolation:
// - the coordinate library's models (GeoidFlavour): the header checks of the
//   grid geoid (plane coordinates in the grid's unit) or the geographic 3D
//   geoid (latitude/longitude in radians) and the method the file names
//   (nearest node, bilinear, biquadratic, cubic Lagrange, bicubic patch);
// - the desktop's flat grid (TxgeoHeader, float nodes): the natural bicubic
//   spline of the point's 19 x 19 window, bilinear in the cell near an edge
//   or a gap (WindowSpline below).
// Heights in metres. The bytes are the whole file, mapped or in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace geoidgrid {

// --- the TXGEO header as the desktop reads and writes it ---------------------

inline constexpr std::size_t kTxgeoHeaderSize = 178;
inline constexpr std::size_t kTulgrHeaderSize = 181;
// Sample type of 32-bit float nodes, the only one the desktop writes.
inline constexpr std::int32_t kSampleFloat32 = 5;

// The 178 bytes field by field (little-endian). x is the longitude of the
// columns, y the latitude of the rows; dx and dy are signed steps.
struct TxgeoHeader {
    char Magic[5] = {'T', 'X', 'G', 'E', 'O'};
    char Version[3] = {'1', '0', '2'};
    std::uint16_t HeaderSize = kTxgeoHeaderSize;
    char Name[16] = {};
    char Region[30] = {};
    char DatumText[10] = {};
    double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0, DX = 0, DY = 0;
    std::int32_t Columns = 0, Rows = 0, One122 = 1, One126 = 1, Columns130 = 0, Rows134 = 0;
    // 146 is the interpolation code the coordinate library applies (1 bilinear).
    std::int32_t SampleType = kSampleFloat32, CoordKind = 2, One146 = 1;
    double Zero150 = 0, Scale = 1.0, Offset = 0.0;
    std::int32_t ValueSize = 0;

    std::array<std::uint8_t, kTxgeoHeaderSize> Serialize() const;
    static TxgeoHeader Parse(const std::uint8_t* bytes);
    // An old TULGR header (181 bytes) turned into a TXGEO one (its size stays 181).
    static TxgeoHeader ParseTulgr(const std::uint8_t* bytes);
    std::string GridName() const;
    // Columns, rows and the value size from the extents; the region text.
    void SetDimensions(std::int32_t columns, std::int32_t rows);
    void FormatRegion();
};

// --- the coordinate library's reading ------------------------------------------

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

// Bytes of a grid sample type: 0 u8, 1 i16, 2 i32, 3 u16, 4 u32, 5 f32, 6 f64; others 4.
int sampleSize(int sampleType);

// Reads the header of a geoid grid as the given model accepts it. False (and
// format -1) when the file is not a usable grid for that model, including one
// whose nodes would reach past its end.
bool readGeoidGridHeader(const std::uint8_t* data, std::uint64_t size, GeoidFlavour flavour, GeoidGridHeader* header);

// Geoid height N at (x, y), the point already inside the grid's edges, by the
// file's interpolation code; the undefined marker where the method gives no
// value or a node has no data.
double geoidGridHeight(const GeoidGridHeader& header, const std::uint8_t* data, GeoidFlavour flavour, double x, double y);

// --- the desktop's bicubic: the window spline ----------------------------------

// The natural cubic spline through 2h + 1 equally spaced values is linear in
// them: the four coefficients of its cubic on the middle interval (h, h + 1)
// are fixed weights w[power][node] of the nodes (h from 4 to 9).
using SplineWeights = std::array<std::array<double, 19>, 4>;
// A half size outside 4..9 is taken as the nearest of them.
int windowHalfSize(int halfSize);
const SplineWeights& windowSplineWeights(int halfSize);

// The 4 x 4 coefficients c[i][j] (fx^i fy^j) of the point's cell from its
// window of (2h + 1)^2 little-endian float nodes, row-major from firstNode
// with rowStride bytes between rows (a mapped file or a held window): along each row the spline gives the cubic of the cell in
// fx, each of its four coefficients is then splined across the rows. False when a node is NaN (a gap): the coefficients are then
// not usable.
bool windowSplineCoefficients(const void* firstNode, std::size_t rowStride, int halfSize, double c[4][4]);

// Sum of c[i][j] fx^i fy^j, rounded to float as the desktop stores heights.
double windowSplineValue(const double c[4][4], double fx, double fy);

// The bilinear coefficients of a cell from its corners A (the cell's node),
// B (next column), C (next row), D (both): a0 + a1 fx + a2 fy + a3 fx fy.
void cellCoefficients(double A, double B, double C, double D, double a[4]);
inline double cellValue(const double a[4], double fx, double fy) { return a[0] + a[1] * fx + a[2] * fy + a[3] * fx * fy; }

}  // namespace geoidgrid
