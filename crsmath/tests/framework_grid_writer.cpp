#include "framework_grid_writer.h"

#include <atomic>
#include <cmath>
#include <unistd.h>

#include "CSTransBase.h"

namespace crsmath_test {

DataFolder::DataFolder() {
  static std::atomic<int> counter{0};
  dir_ = std::filesystem::temp_directory_path() /
         ("crsmath_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  std::filesystem::create_directories(dir_);
  SpacialReferencing::CSTransBase::SetDataPathUtf8(dir_.string().c_str());
}

DataFolder::~DataFolder() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
  SpacialReferencing::CSTransBase::SetDataPathUtf8("");
}

std::vector<unsigned char> ntv2File(const std::vector<Ntv2Grid>& grids) {
  Bytes b;
  b.text("NUM_OREC", 8).i32(11).i32(0);
  b.text("NUM_SREC", 8).i32(11).i32(0);
  b.text("NUM_FILE", 8).i32(static_cast<int>(grids.size())).i32(0);
  b.text("GS_TYPE", 8).text("SECONDS", 8);
  b.text("VERSION", 8).text("NTv2.0", 8);
  for (const char* k : {"SYSTEM_F", "SYSTEM_T", "MAJOR_F ", "MINOR_F ", "MAJOR_T ", "MINOR_T "})
    b.text(k, 8).zeros(8);
  for (const auto& g : grids) {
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
    b.text("GS_COUNT", 8).i32(g.countOverride >= 0 ? g.countOverride : rows * cols).i32(0);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const auto [dlat, dlon] = g.shift(r, c);
        b.f32(dlat).f32(dlon).f32(0).f32(0);
      }
  }
  b.text("END", 8).zeros(8);
  return b.data;
}

std::vector<unsigned char> nadconFile(int cols, int rows, float west, float lonStep, float south,
                                      float latStep,
                                      const std::function<float(int row, int col)>& value) {
  Bytes b;
  b.text("NADCON EXTRACTED REGION", 56).text("NADGRD", 8);
  b.i32(cols).i32(rows).i32(1).f32(west).f32(lonStep).f32(south).f32(latStep).f32(0);
  if (4 * (cols + 1) > 96) b.zeros(4 * (cols + 1) - 96);
  for (int r = 0; r < rows; ++r) {
    b.f32(0);
    for (int c = 0; c < cols; ++c) b.f32(value(r, c));
  }
  return b.data;
}

}  // namespace crsmath_test
