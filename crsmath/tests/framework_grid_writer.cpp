/*
 * Builds whole grid files as byte vectors, so that a test can damage the bytes before writeFile
 * puts them on disk. The builders append to one Bytes buffer in file order: the header first, then
 * the nodes row by row, with values asked from the caller's function. Since the layouts are
 * packed, the order of the calls is the file format. DataFolder supplies the folder and points the
 * library's data path at it, so it has to exist before a model is opened by bare name.
 */
#include "framework_grid_writer.h"

#include <atomic>
#include <cmath>
#include <type_traits>
#include <unistd.h>

#include "CSTransBase.h"

namespace crsmath_test {

// The process id keeps test programs running side by side apart, and the counter keeps apart the
// folders made within one process, even from several threads.
DataFolder::DataFolder() {
    static std::atomic<int> counter{0};
    dir_ =
        std::filesystem::temp_directory_path() / ("crsmath_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(dir_);
    SpacialReferencing::CSTransBase::SetDataPathUtf8(dir_.string().c_str());
}

DataFolder::~DataFolder() {
    // With an error code remove_all reports a failure instead of throwing; an exception leaving a
    // destructor would end the process.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    SpacialReferencing::CSTransBase::SetDataPathUtf8("");
}

// Header entries are 16 bytes, an 8-byte key and an 8-byte value, with integers filled up by a
// zero i32. Eleven entries make 176 bytes for the file header and 176 again for a sub-grid header;
// the damage tests poke bytes at these offsets.
std::vector<unsigned char> ntv2File(const std::vector<Ntv2Grid>& grids) {
    Bytes b;
    b.text("NUM_OREC", 8).i32(11).i32(0);
    b.text("NUM_SREC", 8).i32(11).i32(0);
    b.text("NUM_FILE", 8).i32(static_cast<int>(grids.size())).i32(0);
    b.text("GS_TYPE", 8).text("SECONDS", 8);
    b.text("VERSION", 8).text("NTv2.0", 8);
    for (const char* k : {"SYSTEM_F", "SYSTEM_T", "MAJOR_F ", "MINOR_F ", "MAJOR_T ", "MINOR_T "}) b.text(k, 8).zeros(8);
    for (const auto& g : grids) {
        // The 1.5 is one for the closing node plus a half for rounding: 3600 / 600 + 1.5 = 7.5
        // gives 7 rows, even if the quotient comes out slightly below 6.
        const int rows = static_cast<int>(std::floor((g.north - g.south) / g.latInc + 1.5));
        const int cols = static_cast<int>(std::floor((g.westPosWest - g.eastPosWest) / g.lonInc + 1.5));
        b.text("SUB_NAME", 8).text(g.name, 8);
        b.text("PARENT", 8).text(g.parent, 8);
        b.text("CREATED", 8).text("", 8);
        b.text("UPDATED", 8).text("", 8);
        b.text("S_LAT", 8).f64(g.south);
        b.text("N_LAT", 8).f64(g.north);
        b.text("E_LONG", 8).f64(g.eastPosWest);
        b.text("W_LONG", 8).f64(g.westPosWest);
        b.text("LAT_INC", 8).f64(g.latInc);
        b.text("LONG_INC", 8).f64(g.lonInc);
        // The override changes only the count in the header; rows * cols nodes still follow, which
        // lets a test make the two disagree.
        b.text("GS_COUNT", 8).i32(g.countOverride >= 0 ? g.countOverride : rows * cols).i32(0);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                // Column 0 lies on the eastern bound and columns run west. The last two floats are
                // the node's accuracies, left at zero.
                const auto [dlat, dlon] = g.shift(r, c);
                b.f32(dlat).f32(dlon).f32(0).f32(0);
            }
    }
    b.text("END", 8).zeros(8);
    return b.data;
}

std::vector<unsigned char> nadconFile(int cols, int rows, float west, float lonStep, float south, float latStep,
                                      const std::function<float(int row, int col)>& value) {
    Bytes b;
    b.text("NADCON EXTRACTED REGION", 56).text("NADGRD", 8);
    b.i32(cols).i32(rows).i32(1).f32(west).f32(lonStep).f32(south).f32(latStep).f32(0);
    // A row takes 4 * (cols + 1) bytes, counting the float before its values, and the header fills
    // at least one such record: 30 columns need 124 bytes, so 28 zeros follow the 96 written. Up
    // to 23 columns nothing is added.
    if (4 * (cols + 1) > 96) b.zeros(4 * (cols + 1) - 96);
    for (int r = 0; r < rows; ++r) {
        b.f32(0);
        for (int c = 0; c < cols; ++c) b.f32(value(r, c));
    }
    return b.data;
}

// Same record layout as nadconFile, but the 8 bytes at offset 56 come from the caller, so a test
// can vary the tag.
std::vector<unsigned char> vertconFile(int nc, int nr, float west, float lonStep, float south, float latStep,
                                       const std::function<float(int row, int col)>& value, const std::string& tag) {
    Bytes b;
    b.text("vertCONw.94 test grid", 56).text(tag, 8);
    b.i32(nc).i32(nr).i32(1).f32(west).f32(lonStep).f32(south).f32(latStep).f32(0);
    if (4 * (nc + 1) > 96) b.zeros(4 * (nc + 1) - 96);
    for (int r = 0; r < nr; ++r) {
        b.f32(0);
        for (int c = 0; c < nc; ++c) b.f32(value(r, c));
    }
    return b.data;
}

namespace {
// Writes 24 bytes: key, value and 8 zeros. The branch is chosen at compile time by exact type, so
// a count must be cast to int first; string literals arrive as const char* and take the text
// branch.
void record(Bytes& b, const char* key, auto value) {
    b.text(key, 8);
    if constexpr (std::is_same_v<decltype(value), int>)
        b.i32(value).i32(0);
    else if constexpr (std::is_same_v<decltype(value), double>)
        b.f64(value);
    else
        b.text(value, 8);
    b.zeros(8);
}
}  // namespace

std::vector<unsigned char> velocityFile(const std::vector<VelocitySubGrid>& grids, const std::string& unit, double majorF,
                                        double minorF, double majorT, double minorT) {
    Bytes b;
    record(b, "NUM_OREC", 11);
    record(b, "NUM_SREC", 11);
    record(b, "NUM_FILE", static_cast<int>(grids.size()));
    record(b, "GS_TYPE", unit.c_str());
    record(b, "VERSION", "1.0");
    record(b, "DATUM_F", "ITRF");
    record(b, "DATUM_T", "ITRF");
    record(b, "MAJOR_F", majorF);
    record(b, "MINOR_F", minorF);
    record(b, "MAJOR_T", majorT);
    record(b, "MINOR_T", minorT);
    for (const auto& g : grids) {
        const int rows = static_cast<int>(std::floor((g.north - g.south) / g.latInc + 1.5));
        const int cols = static_cast<int>(std::floor((g.westPosWest - g.eastPosWest) / g.lonInc + 1.5));
        record(b, "SUB_NAME", g.name.c_str());
        record(b, "PARENT", "NONE");
        record(b, "CREATED", "");
        record(b, "UPDATED", "");
        record(b, "S_LAT", g.south);
        record(b, "N_LAT", g.north);
        record(b, "E_LON", g.eastPosWest);
        record(b, "W_LON", g.westPosWest);
        record(b, "LAT_INC", g.latInc);
        record(b, "LON_INC", g.lonInc);
        record(b, "GS_COUNT", rows * cols);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const auto v = g.velocity(r, c);
                b.f32(v[0]).f32(v[1]).f32(v[2]).f32(0).f32(0).f32(0);
            }
    }
    b.text("END", 8);
    return b.data;
}

std::vector<unsigned char> dgmdlFile(const std::string& id, int k, double xMax, double xMin, double dX, double yMin, double yMax,
                                     double dY, double r1, double r2,
                                     const std::function<std::pair<float, float>(int row, int col)>& corrections) {
    Bytes b;
    b.text(id, 8).i32(k).f64(xMax).f64(xMin).f64(dX).f64(yMin).f64(yMax).f64(dY).f64(r1).f64(r2);
    const int nr = static_cast<int>((xMax - xMin) / dX + 1.5);
    const int nc = static_cast<int>((yMax - yMin) / dY + 1.5);
    for (int r = 1; r <= nr; ++r)
        for (int c = 1; c <= nc; ++c) {
            const auto [a, v] = corrections(r, c);
            b.f32(a).f32(v);
        }
    return b.data;
}

std::vector<unsigned char> usGeoidFile(double south, double west, double latStep, double lonStep, int rows, int cols, int kind,
                                       const std::function<float(int row, int col)>& height) {
    Bytes b;
    // Rows come before columns here, the reverse of nadconFile, and the nodes follow the 44-byte
    // header without record padding.
    b.f64(south).f64(west).f64(latStep).f64(lonStep).i32(rows).i32(cols).i32(kind);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) b.f32(height(r, c));
    return b.data;
}

std::vector<unsigned char> correctionGridFile(double xMin, double xMax, double yMin, double yMax, double xStep, double yStep,
                                              int k, const std::function<double(int i, int j, int v)>& value) {
    Bytes b;
    b.f64(xMin).f64(xMax).f64(yMin).f64(yMax).f64(xStep).f64(yStep);
    const int nx = static_cast<int>(std::lround((xMax - xMin) / xStep + 1));
    const int ny = static_cast<int>(std::lround((yMax - yMin) / yStep + 1));
    // x runs fastest and the k values of a node lie together; k itself is not stored in the file.
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            for (int v = 0; v < k; ++v) b.f64(value(i, j, v));
    return b.data;
}

}  // namespace crsmath_test
