// Writes small NTv2 files for the tests: sub-grids whose node shifts come
// from a function, in either byte order, and byte-swapped copies of real files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace qvx::test {

// The limits are node positions, so both edges carry nodes. With west positive, wLong is the
// larger longitude, and the increments must be above zero because MakeNTv2 divides by them.
struct GridSpec {
    std::string name, parent;
    double sLat, nLat, eLong, wLong, latInc, longInc;  // arc-seconds, west positive
    // Shifts of a node at (lat, lonW) in arc-seconds.
    std::function<void(double lat, double lonW, float& dLat, float& dLon)> shifts;
};

// Appends one 16-byte record: a label padded with blanks to 8 bytes, then an 8-byte value field
// filled from the front. n must be at most 8. Only the first n bytes are reversed, so a swapped
// 4-byte integer keeps its zero padding behind it: 0B 00 00 00 becomes 00 00 00 0B.
inline void PutRecord(std::vector<unsigned char>& out, const char* label, const void* value, size_t n, bool swap) {
    char l[8];
    std::memset(l, ' ', 8);
    std::memcpy(l, label, std::min<size_t>(8, std::strlen(label)));
    out.insert(out.end(), l, l + 8);
    unsigned char v[8] = {};
    std::memcpy(v, value, n);
    if (swap) std::reverse(v, v + n);
    out.insert(out.end(), v, v + 8);
}
inline void PutInt(std::vector<unsigned char>& o, const char* l, int32_t v, bool s) { PutRecord(o, l, &v, 4, s); }
inline void PutDouble(std::vector<unsigned char>& o, const char* l, double v, bool s) { PutRecord(o, l, &v, 8, s); }
inline void PutText(std::vector<unsigned char>& o, const char* l, const std::string& t) {
    char v[8];
    std::memset(v, ' ', 8);
    std::memcpy(v, t.data(), std::min<size_t>(8, t.size()));
    PutRecord(o, l, v, 8, false);
}

// swap means the reverse of the running machine's byte order, not a fixed one. The file header
// takes 176 bytes; each sub-grid adds 176 more and 16 bytes a node.
inline std::vector<unsigned char> MakeNTv2(const std::string& from, const std::string& to, const std::vector<GridSpec>& grids,
                                           bool swap = false) {
    std::vector<unsigned char> o;
    PutInt(o, "NUM_OREC", 11, swap);
    PutInt(o, "NUM_SREC", 11, swap);
    PutInt(o, "NUM_FILE", static_cast<int32_t>(grids.size()), swap);
    PutText(o, "GS_TYPE", "SECONDS");
    PutText(o, "VERSION", "NTv2.0");
    PutText(o, "SYSTEM_F", from);
    PutText(o, "SYSTEM_T", to);
    PutDouble(o, "MAJOR_F", 6378137.0, swap);
    PutDouble(o, "MINOR_F", 6356752.314, swap);
    PutDouble(o, "MAJOR_T", 6378137.0, swap);
    PutDouble(o, "MINOR_T", 6356752.314, swap);
    for (const GridSpec& g : grids) {
        // Adding 0.5 before the cut rounds the quotient, so 5.9999 intervals don't lose a column;
        // the + 1 counts the node on the far edge. A width of 3600 with a step of 600 gives 7
        // columns.
        const int cols = static_cast<int>((g.wLong - g.eLong) / g.longInc + 0.5) + 1;
        const int rows = static_cast<int>((g.nLat - g.sLat) / g.latInc + 0.5) + 1;
        PutText(o, "SUB_NAME", g.name);
        PutText(o, "PARENT", g.parent.empty() ? "NONE" : g.parent);
        PutText(o, "CREATED", "20260101");
        PutText(o, "UPDATED", "20260101");
        PutDouble(o, "S_LAT", g.sLat, swap);
        PutDouble(o, "N_LAT", g.nLat, swap);
        PutDouble(o, "E_LONG", g.eLong, swap);
        PutDouble(o, "W_LONG", g.wLong, swap);
        PutDouble(o, "LAT_INC", g.latInc, swap);
        PutDouble(o, "LONG_INC", g.longInc, swap);
        PutInt(o, "GS_COUNT", rows * cols, swap);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                float v[4] = {0, 0, 0.01f, 0.01f};
                // Nodes start at the south-east corner and run westwards along a row, then north,
                // since longitude grows to the west.
                g.shifts(g.sLat + r * g.latInc, g.eLong + c * g.longInc, v[0], v[1]);
                for (float f : v) {
                    unsigned char b[4];
                    std::memcpy(b, &f, 4);
                    if (swap) std::reverse(b, b + 4);
                    o.insert(o.end(), b, b + 4);
                }
            }
    }
    return o;
}

inline std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The same file in the other byte order: every number of the headers and nodes reversed.
inline std::vector<unsigned char> SwapNTv2(std::vector<unsigned char> b) {
    auto rev = [&](size_t at, size_t n) { std::reverse(b.begin() + at, b.begin() + at + n); };
    int32_t numFile;
    // NUM_FILE is record 2, at 2 * 16 + 8 = 40, and is read before its bytes are reversed. The
    // input must therefore be in the machine's own byte order.
    std::memcpy(&numFile, &b[40], 4);
    for (int r : {0, 1, 2}) rev(r * 16 + 8, 4);
    for (int r : {7, 8, 9, 10}) rev(r * 16 + 8, 8);
    size_t pos = 176;
    for (int g = 0; g < numFile; ++g) {
        int32_t count;
        // The node count has to be read before its reversal below, as it sets how many floats
        // follow and where the next sub-grid starts: 42 nodes are 168 floats, or 672 bytes.
        std::memcpy(&count, &b[pos + 168], 4);
        for (int r = 4; r <= 9; ++r) rev(pos + r * 16 + 8, 8);
        rev(pos + 168, 4);
        pos += 176;
        for (int32_t k = 0; k < count * 4; ++k) rev(pos + static_cast<size_t>(k) * 4, 4);
        pos += static_cast<size_t>(count) * 16;
    }
    return b;
}

}  // namespace qvx::test
