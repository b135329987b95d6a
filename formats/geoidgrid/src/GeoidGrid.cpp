#include "geoidgrid/GeoidGrid.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "geoidgrid/GridInterpolation.h"

namespace geoidgrid {

namespace {

constexpr double kDegree = 0.017453292519943295;

template <class T>
T get(const std::uint8_t* data, std::size_t offset) {
    T value;
    std::memcpy(&value, data + offset, sizeof value);
    return value;
}

std::int64_t nodes(double extent, double step) {
    const double n = extent / step + 1.5;
    if (!(n >= 1) || n > 2e9) return -1;
    return static_cast<std::int64_t>(n);
}

bool readGeoid(const std::uint8_t* data, std::uint64_t size, GeoidGridHeader* h) {
    if (size < 68) return false;
    h->format = data[7] == '0' ? 100 : 101;
    h->interpolation = get<std::int32_t>(data, 8);
    h->north = get<double>(data, 12);
    h->south = get<double>(data, 20);
    h->stepNorth = get<double>(data, 28);
    h->west = get<double>(data, 36);
    h->east = get<double>(data, 44);
    h->stepEast = get<double>(data, 52);
    if (!(h->stepNorth > 0) || !(h->stepEast > 0)) return false;
    const std::int64_t rows = nodes(h->north - h->south, h->stepNorth);
    const std::int64_t columns = nodes(h->east - h->west, h->stepEast);
    if (rows < 1 || columns < 1) return false;
    h->rows = static_cast<std::int32_t>(rows);
    h->columns = static_cast<std::int32_t>(columns);
    if (h->format == 100) {
        h->bytesPerSample = 2;
        h->offset = get<double>(data, 60);
        h->scale = 1000;
        h->sampleType = 3;
    } else {
        h->bytesPerSample = 4;
        h->offset = 0;
        h->scale = 1;
        h->sampleType = 5;
    }
    h->headerSize = 68;
    // The format states no file size; a short file must still not be read past its end.
    return 68 + static_cast<std::uint64_t>(rows) * columns * h->bytesPerSample <= size;
}

bool readTxgeo(const std::uint8_t* data, std::uint64_t size, GeoidFlavour flavour, GeoidGridHeader* h) {
    if (size < kTxgeoHeaderSize) return false;
    h->format = 102;
    const TxgeoHeader t = TxgeoHeader::Parse(data);
    // The coordinate library reads the header size as a signed number.
    const auto headerSize = static_cast<std::int16_t>(t.HeaderSize);
    const std::int32_t columns = t.Columns, rows = t.Rows;
    if (t.One122 != 1 || t.One126 != 1) return false;
    if (columns != t.Columns130 || rows != t.Rows134) return false;
    h->sampleType = t.SampleType;
    h->coordinateKind = t.CoordKind;
    h->interpolation = t.One146;
    h->scale = t.Scale;
    h->offset = t.Offset;
    const std::int32_t dataSize = t.ValueSize;
    const bool grid = flavour == GeoidFlavour::Grid;
    if (h->sampleType < (grid ? 0 : 1) || h->sampleType > 6) return false;
    if (h->interpolation < 0 || h->interpolation > (grid ? 3 : 4)) return false;
    if (grid ? h->coordinateKind != 1 : (h->coordinateKind != 2 && h->coordinateKind != 3)) return false;
    if (!grid && h->scale == 0) return false;
    h->bytesPerSample = sampleSize(h->sampleType);
    if (headerSize < 0 || static_cast<std::int64_t>(headerSize) + dataSize != static_cast<std::int64_t>(size)) {
        return false;
    }
    if (rows < 1 || columns < 1 || headerSize + static_cast<std::uint64_t>(rows) * columns * h->bytesPerSample != size) {
        return false;
    }
    h->headerSize = static_cast<std::uint16_t>(headerSize);
    const double factor = !grid && h->coordinateKind == 2 ? kDegree : 1.0;
    h->north = t.Y0 * factor;
    h->south = t.Y1 * factor;
    h->stepNorth = t.DY * factor;
    h->west = t.X0 * factor;
    h->east = t.X1 * factor;
    h->stepEast = t.DX * factor;
    if (!(h->stepNorth != 0) || !(h->stepEast != 0)) return false;
    if (h->stepNorth < 0) {
        h->stepNorth = -h->stepNorth;
        // The geographic model keeps offset 74 as its north edge.
        if (grid) std::swap(h->north, h->south);
    }
    if (h->stepEast < 0) {
        h->stepEast = -h->stepEast;
        std::swap(h->west, h->east);
    }
    if (nodes(h->north - h->south, h->stepNorth) != rows || nodes(h->east - h->west, h->stepEast) != columns) {
        return false;
    }
    h->rows = rows;
    h->columns = columns;
    return true;
}

double readSample(const std::uint8_t* p, int type) {
    switch (type) {
        case 0:
            return p[0];
        case 1:
            return get<std::int16_t>(p, 0);
        case 2:
            return get<std::int32_t>(p, 0);
        case 3:
            return get<std::uint16_t>(p, 0);
        case 4:
            return get<std::uint32_t>(p, 0);
        case 5:
            return get<float>(p, 0);
        case 6:
            return get<double>(p, 0);
        default:
            return kUndefined;
    }
}

// A stored sample as a height; false for a node without data.
bool decode(const GeoidGridHeader& h, GeoidFlavour flavour, int method, double r, double* value) {
    const bool grid = flavour == GeoidFlavour::Grid;
    switch (h.format) {
        case 100:
            if (r == 0) return false;
            *value = (r - 1) / 1000 + h.offset;
            return true;
        case 101:
            if ((grid || method == kBicubicPatch) && r > 900) return false;
            *value = r;
            return true;
        default:
            break;
    }
    if (h.sampleType == 3 || h.sampleType == 4) {
        if (r == 0 || (grid && h.scale == 0)) return false;
        *value = (r - 1) / h.scale + h.offset;
        return true;
    }
    if (isUndefined(r)) {
        *value = r;
        return true;
    }
    if (grid) {
        *value = r / h.scale + h.offset;
        return true;
    }
    if (h.offset != 0 && r < 0) return false;
    const double v = r / h.scale + h.offset;
    if (std::fabs(v) > 150) return false;
    *value = v;
    return true;
}

}  // namespace

int sampleSize(int sampleType) {
    switch (sampleType) {
        case 0:
            return 1;
        case 1:
            return 2;
        case 2:
            return 4;
        case 3:
            return 2;
        case 4:
            return 4;
        case 5:
            return 4;
        case 6:
            return 8;
        default:
            return 4;
    }
}

bool readGeoidGridHeader(const std::uint8_t* data, std::uint64_t size, GeoidFlavour flavour, GeoidGridHeader* header) {
    GeoidGridHeader h;
    bool ok = false;
    if (data != nullptr && size >= 8) {
        if (std::memcmp(data, "GEOID", 5) == 0 &&
            (std::memcmp(data + 5, "100", 3) == 0 || std::memcmp(data + 5, "101", 3) == 0)) {
            ok = readGeoid(data, size, &h);
        } else if (std::memcmp(data, "TXGEO", 5) == 0) {
            ok = readTxgeo(data, size, flavour, &h);
        }
    }
    if (ok && flavour == GeoidFlavour::Geographic) {
        constexpr double kPi = std::numbers::pi;
        if (h.west > kPi || h.east > kPi) h.longitudeConvention = 1;
        if (h.format == 102 && (h.west < -kPi || h.east < -kPi)) h.longitudeConvention = -1;
    }
    if (!ok) h.format = -1;
    *header = h;
    return ok;
}

double geoidGridHeight(const GeoidGridHeader& h, const std::uint8_t* data, GeoidFlavour flavour, double x, double y) {
    const int method = h.interpolation;
    if (flavour == GeoidFlavour::Grid ? (method < kBilinear || method > kBicubicLagrange)
                                      : (method < kNearestNode || method > kBicubicPatch)) {
        return kUndefined;
    }
    // Only the geographic model reads the sample types it accepts (1 to 6).
    if (h.sampleType < (flavour == GeoidFlavour::Grid ? 0 : 1) || h.sampleType > 6) return kUndefined;
    const GridGeometry geometry{h.north, h.stepNorth, h.west, h.stepEast, h.rows, h.columns};
    const std::uint8_t* nodes = data + h.headerSize;
    return interpolateGrid(method, geometry, x, y, [&](int row, int column, double& value) {
        if (row < 1 || row > h.rows || column < 1 || column > h.columns) return false;
        const std::size_t index = (static_cast<std::size_t>(row - 1) * h.columns + (column - 1)) * h.bytesPerSample;
        return decode(h, flavour, method, readSample(nodes + index, h.sampleType), &value);
    });
}

}  // namespace geoidgrid
