// The geoid the build ships in GeoData, read the way a TRANSFORM_LIST of the
// CRS database names it.
#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "grids/CSTransGeographic3dToGravityrelatedheightEgm.h"
#include "grids/DMFilePool.h"

using namespace SpacialReferencing;

namespace {

TEST(ShippedGeoData, Egm96GridNamedByTheDatabase) {
  const std::string geodata = std::string(MZ_BINARY_DIR) + "/bin/GeoData/";
  DMFilePool::Clear();
  CSTransBase::SetDataPathUtf8(geodata.c_str());
  {
    CSTransGeographic3dToGravityrelatedheightEgm egm("WW15MGH.DAC");
    ASSERT_TRUE(egm.isValid());
    EXPECT_EQ(egm.kind(), CSTransGeographic3dToGravityrelatedheightEgm::kGrid15);
    const double deg = std::numbers::pi / 180;
    // cct +proj=vgridshift +grids=egm96_15.gtx +multiplier=1, input "lon lat 0":
    // 10.3 47.7 -> 46.9340; -73.9 40.7 -> -32.6152 (bilinear between the same
    // nodes; the shipped grid holds whole centimetres)
    const struct {
      double lat, lon, n;
    } cases[] = {{47.7, 10.3, 46.9340}, {40.7, -73.9, -32.6152}, {0, 0, 17.1616}};
    for (const auto& c : cases) {
      double x, y, z;
      ASSERT_TRUE(egm.forward(c.lat * deg, c.lon * deg, 0, &x, &y, &z));
      EXPECT_NEAR(-z, c.n, 0.006) << c.lat << " " << c.lon;
    }
  }
  DMFilePool::Clear();
  CSTransBase::SetDataPathUtf8("");
}

}  // namespace
