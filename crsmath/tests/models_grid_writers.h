// Writers of test grids in the binary layouts the library reads: GEOID,
// TXGEO, DGMDL, GeMo, NADCON/VERTCON, NGS binary, BYN, ASCII and NTv2.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "models_test_util.h"

namespace models_test {

// A regular grid: rows from north southwards, columns from west eastwards.
struct GridSpec {
    // Tests fill this by position: north, south, stepNorth, west, east, stepEast. Steps are
    // positive and north is not below south, nor east below west, or the counts below come out
    // wrong.
    double north = 0, south = 0, stepNorth = 1;
    double west = 0, east = 0, stepEast = 1;
    // Adds 1 because both ends have a node, and 0.5 to round before the cast cuts. From 1.0 to 0.9
    // by 0.01 the quotient can fall just short of 10; adding 1.5 still gives 11 rows where adding
    // 1 would give 10.
    int rows() const { return static_cast<int>((north - south) / stepNorth + 1.5); }
    int columns() const { return static_cast<int>((east - west) / stepEast + 1.5); }
    double x(int row) const { return north - row * stepNorth; }  // row from 0
    double y(int column) const { return west + column * stepEast; }
};

using Surface = std::function<double(double x, double y)>;

// GEOID 1.1 (floats) or 1.0 (unsigned 16-bit, millimetres above offset, 0 = no data).
inline std::vector<std::uint8_t> geoidFile(const GridSpec& g, const Surface& f, int interpolation, bool version100 = false,
                                           double offset = 0) {
    Bytes b;
    b.text("GEOID").text(version100 ? "100" : "101").put<std::int32_t>(interpolation);
    // Seven doubles follow the 12 bytes of name, version and code, so the nodes start at byte 68.
    // The offset is written for both versions.
    b.put(g.north).put(g.south).put(g.stepNorth).put(g.west).put(g.east).put(g.stepEast).put(offset);
    for (int r = 0; r < g.rows(); ++r) {
        for (int c = 0; c < g.columns(); ++c) {
            const double v = f(g.x(r), g.y(c));
            if (version100) {
                // Stored 0 is kept for NaN, so heights start at 1: 30 m above an offset of 20 is
                // stored as 10001. A height must lie from offset to offset + 65.534 m, otherwise
                // the 16-bit value wraps or reads as no data.
                b.put<std::uint16_t>(std::isnan(v) ? 0 : static_cast<std::uint16_t>(std::lround((v - offset) * 1000) + 1));
            } else {
                // Version 1.1 stores the height itself; the offset is not subtracted.
                b.put<float>(static_cast<float>(v));
            }
        }
    }
    return b.data;
}

// Tests fill the first three fields by position, as in TxgeoSpec{6, 1, 1}, so their order matters.
// scale and offset go to the header alone; the caller must supply samples that already allow for
// them.
struct TxgeoSpec {
    int sampleType = 5;      // 0..6
    int coordinateKind = 3;  // 1 linear, 2 degrees, 3 radians
    int interpolation = 1;
    double scale = 1, offset = 0;
    std::string description = "test grid";
};

// The casts cut fractions, and the value must fit the chosen type, because converting an
// out-of-range double to an integer is undefined.
inline void putSample(Bytes& b, int type, double stored) {
    switch (type) {
        case 0:
            b.put<std::uint8_t>(static_cast<std::uint8_t>(stored));
            break;
        case 1:
            b.put<std::int16_t>(static_cast<std::int16_t>(stored));
            break;
        case 2:
            b.put<std::int32_t>(static_cast<std::int32_t>(stored));
            break;
        case 3:
            b.put<std::uint16_t>(static_cast<std::uint16_t>(stored));
            break;
        case 4:
            b.put<std::uint32_t>(static_cast<std::uint32_t>(stored));
            break;
        case 5:
            b.put<float>(static_cast<float>(stored));
            break;
        default:
            b.put<double>(stored);
            break;
    }
}

// The type indexes the table directly, so it must be 0..6. The widths must match what putSample
// writes, or the byte count in the TXGEO header is wrong.
inline int sampleBytes(int type) {
    static const int sizes[] = {1, 2, 4, 2, 4, 4, 8};
    return sizes[type];
}

// TXGEO 1.2; g's bounds are in the unit the coordinate kind names. stored(r, c)
// gives the raw stored value of node (r, c) from 0.
inline std::vector<std::uint8_t> txgeoFile(const GridSpec& g, const TxgeoSpec& s, const std::function<double(int, int)>& stored) {
    // The sum of the fields before the first sample: 10 + 56 + 48 + 24 + 12 + 8 + 16 + 4. A field
    // added or resized below must change it too.
    constexpr std::uint16_t kHeader = 178;
    Bytes b;
    b.text("TXGEO").text("102").put<std::uint16_t>(kHeader);
    std::string description = s.description;
    // Pads or cuts to 56 bytes so that the fields after it keep their places.
    description.resize(56, '\0');
    b.text(description);
    b.put(g.west).put(g.north).put(g.east).put(g.south).put(g.stepEast).put(g.stepNorth);
    const std::int32_t columns = g.columns(), rows = g.rows();
    b.put(columns).put(rows).put<std::int32_t>(1).put<std::int32_t>(1).put(columns).put(rows);
    b.put<std::int32_t>(s.sampleType).put<std::int32_t>(s.coordinateKind).put<std::int32_t>(s.interpolation);
    b.zeros(8).put(s.scale).put(s.offset);
    // Computed in 32 bits, which is ample for test grids: 11 * 6 doubles give 528.
    b.put<std::int32_t>(rows * columns * sampleBytes(s.sampleType));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) putSample(b, s.sampleType, stored(r, c));
    return b.data;
}

// NADCON (.las/.los) or VERTCON (.94) layout in degrees.
inline std::vector<std::uint8_t> nadconFile(const std::string& magic, int columns, int rows, float west, float stepEast,
                                            float south, float stepNorth) {
    Bytes b;
    std::string m = magic;
    m.resize(64, ' ');
    b.text(m).put<std::int32_t>(columns).put<std::int32_t>(rows).put<std::int32_t>(1);
    b.put(west).put(stepEast).put(south).put(stepNorth);
    // Each record is columns + 1 words long, the header takes the first and every row one more;
    // all shifts are zero. The header itself has 92 bytes, so it fits in one record from 22
    // columns upwards.
    b.data.resize(static_cast<std::size_t>(columns + 1) * 4 * (rows + 1), 0);
    return b.data;
}

// NTv2 with the given sub-grids (bounds in degrees, east-positive here; the
// file stores west-positive arc-seconds). shift(grid, lat, lon) gives the
// latitude and longitude shifts in arc-seconds (longitude positive west).
struct Ntv2SubGridSpec {
    // The bounds run south, north, west, east, another order than in GridSpec. Names longer than 8
    // characters are cut when written.
    std::string name, parent = "NONE";
    double south, north, west, east, latInc, lonInc;  // degrees
};

// Everything is a 16-byte record: 11 for the file, 11 for each sub-grid, one for each node and
// END. The first nodes thus start at byte 352, and after a 5 x 5 sub-grid the next header starts
// at 352 + 400 = 752.
inline std::vector<std::uint8_t> ntv2File(const std::vector<Ntv2SubGridSpec>& grids,
                                          const std::function<std::pair<float, float>(int, double, double)>& shift,
                                          const std::string& version = "NTv2.0") {
    Bytes b;
    auto key = [&](const std::string& k) {
        std::string s = k;
        s.resize(8, ' ');
        b.text(s);
    };
    auto intRec = [&](const std::string& k, std::int32_t v) {
        key(k);
        // The four zeros fill the record to 16 bytes after a 4-byte integer.
        b.put(v).zeros(4);
    };
    auto textRec = [&](const std::string& k, const std::string& v) {
        key(k);
        key(v);
    };
    auto realRec = [&](const std::string& k, double v) {
        key(k);
        b.put(v);
    };
    intRec("NUM_OREC", 11);
    intRec("NUM_SREC", 11);
    intRec("NUM_FILE", static_cast<std::int32_t>(grids.size()));
    textRec("GS_TYPE", "SECONDS");
    textRec("VERSION", version);
    textRec("SYSTEM_F", "FROM");
    textRec("SYSTEM_T", "TO");
    realRec("MAJOR_F", 6378137.0);
    realRec("MINOR_F", 6356752.314);
    realRec("MAJOR_T", 6378137.0);
    realRec("MINOR_T", 6356752.314);
    for (std::size_t g = 0; g < grids.size(); ++g) {
        const auto& s = grids[g];
        const int rows = static_cast<int>((s.north - s.south) / s.latInc + 1.5);
        const int columns = static_cast<int>((s.east - s.west) / s.lonInc + 1.5);
        textRec("SUB_NAME", s.name);
        textRec("PARENT", s.parent);
        textRec("CREATED", "20260101");
        textRec("UPDATED", "20260101");
        realRec("S_LAT", s.south * 3600);
        realRec("N_LAT", s.north * 3600);
        // Changing the sign turns the order round: for 0 to 4 degrees east the file holds E_LONG =
        // -14400 and W_LONG = 0, so the east limit is the smaller number.
        realRec("E_LONG", -s.east * 3600);
        realRec("W_LONG", -s.west * 3600);
        realRec("LAT_INC", s.latInc * 3600);
        realRec("LONG_INC", s.lonInc * 3600);
        intRec("GS_COUNT", rows * columns);
        // Rows from the south, each from the east edge westwards.
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                // The callback gets the position of the sub-grid in the list and east-positive
                // degrees; c = 0 is the east edge.
                const auto [dlat, dlon] = shift(static_cast<int>(g), s.south + r * s.latInc, s.east - c * s.lonInc);
                // The last two floats are the accuracies, which complete the 16 bytes of a node.
                b.put(dlat).put(dlon).put<float>(0.01f).put<float>(0.01f);
            }
        }
    }
    key("END");
    b.zeros(8);
    return b.data;
}

}  // namespace models_test
