// Writes small grid files in the layouts the grid readers take, for tests:
// NTv2, NADCON, VERTCON, velocity grids, DGMDL models, US geoid grids and
// the TransDatRo correction grid. Little-endian throughout.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace crsmath_test {

class Bytes {
public:
    Bytes& raw(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        data.insert(data.end(), b, b + n);
        return *this;
    }
    // A text padded with spaces (or cut) to n bytes.
    Bytes& text(const std::string& s, std::size_t n) {
        std::string t = s;
        t.resize(n, ' ');
        return raw(t.data(), n);
    }
    Bytes& i32(std::int32_t v) { return raw(&v, 4); }
    Bytes& f32(float v) { return raw(&v, 4); }
    Bytes& f64(double v) { return raw(&v, 8); }
    Bytes& zeros(std::size_t n) {
        data.insert(data.end(), n, 0);
        return *this;
    }
    std::vector<unsigned char> data;
};

inline void writeFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A temporary data folder made the library's data path for one test.
class DataFolder {
public:
    DataFolder();
    ~DataFolder();
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }
    const std::filesystem::path& path() const { return dir_; }

private:
    std::filesystem::path dir_;
};

// One NTv2 sub-grid: bounds in seconds of arc (longitudes positive west, as
// the file stores them) and the shift of node (row, column) in seconds.
struct Ntv2Grid {
    std::string name = "SUB", parent = "NONE";
    double south, north, eastPosWest, westPosWest, latInc, lonInc;
    std::function<std::pair<float, float>(int row, int col)> shift;
    int countOverride = -1;
};
std::vector<unsigned char> ntv2File(const std::vector<Ntv2Grid>& grids);

// A NADCON file: degrees, cols x rows values (row 0 south) from value(row, col).
std::vector<unsigned char> nadconFile(int cols, int rows, float west, float lonStep, float south, float latStep,
                                      const std::function<float(int row, int col)>& value);

// A VERTCON file: degrees, nc x nr values in millimetres (row 0 south).
std::vector<unsigned char> vertconFile(int nc, int nr, float west, float lonStep, float south, float latStep,
                                       const std::function<float(int row, int col)>& value, const std::string& tag = "vertc2.0");

// A velocity grid with one or more sub-grids (bounds in seconds of arc,
// longitudes positive west); velocity(row, col) gives east, north, up.
struct VelocitySubGrid {
    std::string name = "SUB";
    double south, north, eastPosWest, westPosWest, latInc, lonInc;
    std::function<std::array<float, 3>(int row, int col)> velocity;
};
std::vector<unsigned char> velocityFile(const std::vector<VelocitySubGrid>& grids, const std::string& unit,
                                        double majorF = 6378137, double minorF = 6356752.314245, double majorT = 6378137,
                                        double minorT = 6356752.314245);

// A DGMDL file; corrections(row, col) for rows from xMax down, columns from yMin up (from 1).
std::vector<unsigned char> dgmdlFile(const std::string& id, int k, double xMax, double xMin, double dX, double yMin, double yMax,
                                     double dY, double r1, double r2,
                                     const std::function<std::pair<float, float>(int row, int col)>& corrections);

// A US geoid grid (degrees); height(row, col), row 0 south.
std::vector<unsigned char> usGeoidFile(double south, double west, double latStep, double lonStep, int rows, int cols, int kind,
                                       const std::function<float(int row, int col)>& height);

// A TransDatRo-style correction grid with k values a node from value(i, j, v).
std::vector<unsigned char> correctionGridFile(double xMin, double xMax, double yMin, double yMax, double xStep, double yStep,
                                              int k, const std::function<double(int i, int j, int v)>& value);

}  // namespace crsmath_test
