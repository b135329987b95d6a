// Geoid adapter, Romanian quasigeoid, script model, and their elements in
// TRANSFORM_LIST documents.
#include <gtest/gtest.h>

#include "TransformListReader.h"
#include "grids/CSTransGeographic3dGeoid.h"
#include "grids/CSTransGeoidAdapter.h"
#include "grids/CSTransRomanianQgeoid.h"
#include "models_grid_writers.h"
#include "script/CSTransScript.h"

using namespace SpacialReferencing;
using namespace models_test;

namespace {

// A stand-in datum shift: latitude +0.01 rad and height +10 m forwards.
class ShiftDatum : public CSTransBaseExt {
public:
    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override {
        *ox = x + 0.01, *oy = y, *oz = z + 10;
        return true;
    }
    // Takes back the same shift, so a point sent forwards and then backwards returns to its start
    // within rounding.
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override {
        *ox = x - 0.01, *oy = y, *oz = z - 10;
        return true;
    }
    CSTransBase* clone() const override { return makeTrans<ShiftDatum>(*this); }
    CSTransBase* create() const override { return makeTrans<ShiftDatum>(); }
};

// Each test gets its own grid of 11 latitudes by 6 longitudes. The models open it by its bare
// name, not by a full path.
class AdapterTest : public DataFolderTest {
protected:
    // The base set-up has to run first; the grid is then written into the folder it owns.
    void SetUp() override {
        DataFolderTest::SetUp();
        // N = 10 + 100 latitude over latitudes 0.9 .. 1.0 rad.
        dir.write("geoid.bin", geoidFile(
                                   {1.0, 0.9, 0.01, 0.2, 0.25, 0.01}, [](double x, double) { return 10 + 100 * x; }, 1));
    }
};

// The same plane as the grid. Bilinear interpolation reproduces a plane, so the expected N needs
// no table: n(0.94) = 104. The nodes are 4-byte samples, hence tolerances of 1e-4.
double n(double latitude) { return 10 + 100 * latitude; }

}  // namespace

TEST_F(AdapterTest, HeightModelRunsAtTheTransformedPosition) {
    CSTransGeoidAdapter adapter;
    // Order matters: the first child is the datum shift, the second the height model. The flag
    // gives the direction in which a child is used, true meaning its own forward.
    adapter.addChild(std::make_unique<ShiftDatum>(), true);
    adapter.addChild(std::make_unique<CSTransGeographic3dGeoid>("geoid.bin"), true);
    double x, y, z;
    ASSERT_TRUE(adapter.forward(0.93, 0.22, 100, &x, &y, &z));
    // Only the height changes. The shifted latitude 0.94 serves the lookup and must not leak into
    // the result.
    EXPECT_EQ(x, 0.93);
    EXPECT_EQ(y, 0.22);
    // By numbers: 100 + 10 = 110 in the model's datum, N = 104 at latitude 0.94, so H = 6.
    EXPECT_NEAR(z, 110 - n(0.94), 1e-4) << "h taken into the model's datum, then H = h - N there";
    // Inverse: H at the shifted position becomes h there, then comes back.
    ASSERT_TRUE(adapter.inverse(0.93, 0.22, 50, &x, &y, &z));
    // 50 + 104 = 154 in the model's datum, less the 10 m shift gives 144. Looking N up at 0.93
    // instead would give 143.
    EXPECT_NEAR(z, 50 + n(0.94) - 10, 1e-4);

    // A height model marked backwards adds N in the forward direction.
    CSTransGeoidAdapter reversed;
    reversed.addChild(std::make_unique<ShiftDatum>(), true);
    reversed.addChild(std::make_unique<CSTransGeographic3dGeoid>("geoid.bin"), false);
    ASSERT_TRUE(reversed.forward(0.93, 0.22, 100, &x, &y, &z));
    EXPECT_NEAR(z, 110 + n(0.94), 1e-4);

    // A third child is held but never called.
    std::unique_ptr<CSTransBase> copy(adapter.clone());
    // Adding to the clone also shows that it carries its own working pair of children. Were the
    // extra shift applied, the height would no longer be 6.
    static_cast<CSTransGeoidAdapter&>(*copy).addChild(std::make_unique<ShiftDatum>(), true);
    ASSERT_TRUE(copy->forward(0.93, 0.22, 100, &x, &y, &z));
    EXPECT_NEAR(z, 110 - n(0.94), 1e-4);
}

TEST_F(AdapterTest, FailuresOfTheAdapter) {
    double x = 1, y = 2, z = 3;
    CSTransGeoidAdapter alone;
    alone.addChild(std::make_unique<CSTransGeographic3dGeoid>("geoid.bin"), true);
    // One child is not enough even though the point lies inside the grid. z turns from its preset
    // 3 into the input 100.
    EXPECT_FALSE(alone.forward(0.93, 0.22, 100, &x, &y, &z));
    EXPECT_EQ(z, 100) << "too few children: the inputs come back";

    CSTransGeoidAdapter outside;
    outside.addChild(std::make_unique<ShiftDatum>(), true);
    outside.addChild(std::make_unique<CSTransGeographic3dGeoid>("geoid.bin"), true);
    // 0.995 itself lies inside the grid, but 0.995 + 0.01 = 1.005 is past its edge at 1.0. Here
    // the outputs become undefined, unlike the case of too few children.
    EXPECT_FALSE(outside.forward(0.995, 0.22, 100, &x, &y, &z)) << "shifted out of the grid";
    EXPECT_TRUE(isUndefined(x) && isUndefined(y) && isUndefined(z));

    // A copy made after the pool was emptied holds an invalid model.
    DMFilePool::Clear();
    // The point is inside the grid, shift included, so the failure can come only from the model
    // held by the copy.
    std::unique_ptr<CSTransBase> late(outside.clone());
    x = 1, y = 2, z = 3;
    EXPECT_FALSE(late->forward(0.93, 0.22, 100, &x, &y, &z));
}

TEST_F(AdapterTest, RomanianQuasigeoid) {
    // Header: longitude min, max, latitude min, max, steps (degrees); nodes by
    // longitude fastest; zeta = 30 + 0.5 lon + 0.2 lat, one node without data.
    Bytes b;
    // 20 .. 30 and 43 .. 49 by 0.5 degree give 21 columns and 13 rows, which the loops below must
    // match. The gap at i = 18, j = 10 is longitude 29, latitude 48.
    b.put(20.0).put(30.0).put(43.0).put(49.0).put(0.5).put(0.5);
    for (int j = 0; j <= 12; ++j)
        for (int i = 0; i <= 20; ++i) b.put(i == 18 && j == 10 ? 999.0 : 30 + 0.5 * (20 + 0.5 * i) + 0.2 * (43 + 0.5 * j));
    dir.write("qgeoid.rgd", b.data);
    CSTransRomanianQgeoid model("qgeoid.rgd");
    ASSERT_TRUE(model.isValid());
    const double deg = 3.141592653589793 / 180;
    double x, y, z;
    // The model takes radians with latitude first, while the file holds degrees with longitude
    // first. Here zeta = 30 + 12.85 + 9.06 = 51.91, so z = 48.09.
    ASSERT_TRUE(model.forward(45.3 * deg, 25.7 * deg, 100, &x, &y, &z));
    EXPECT_NEAR(z, 100 - (30 + 0.5 * 25.7 + 0.2 * 45.3), 1e-9);
    ASSERT_TRUE(model.inverse(45.3 * deg, 25.7 * deg, z, &x, &y, &z));
    EXPECT_NEAR(z, 100, 1e-9);
    // The cell from 48 to 48.5 and 29 to 29.5 has the 999 node as a corner; it must fail the
    // point, not be blended in.
    EXPECT_FALSE(model.forward(48.1 * deg, 29.1 * deg, 100, &x, &y, &z)) << "next to a node without data";
    EXPECT_FALSE(model.forward(40 * deg, 25 * deg, 100, &x, &y, &z));
    EXPECT_EQ(z, 100) << "outside: inputs copied";
    std::unique_ptr<CSTransBase> copy(model.clone());
    ASSERT_TRUE(copy->forward(45.3 * deg, 25.7 * deg, 100, &x, &y, &z));

    CSTransRomanianQgeoid missing("none.rgd");
    // Presets that differ from the inputs tell untouched outputs from copied ones.
    x = 1, y = 2, z = 3;
    EXPECT_FALSE(missing.forward(45.3 * deg, 25.7 * deg, 100, &x, &y, &z));
    EXPECT_EQ(z, 3) << "an invalid model leaves the outputs alone";
}

TEST(ScriptModel, PassesCoordinatesThroughAndRejectsUndefinedHeights) {
    CSTransScript script("<JOINT_ADAPTER/>");
    double x, y, z;
    ASSERT_TRUE(script.forward(0.1, 0.2, 30, &x, &y, &z));
    EXPECT_EQ(z, 30);
    ASSERT_TRUE(script.inverse(0.1, 0.2, 30, &x, &y, &z));
    // The undefined marker in the height alone is enough to refuse the point, in both directions.
    EXPECT_FALSE(script.forward(0.1, 0.2, kUndefined, &x, &y, &z));
    EXPECT_FALSE(script.inverse(0.1, 0.2, kUndefined, &x, &y, &z));
    std::unique_ptr<CSTransBase> copy(script.clone());
    EXPECT_EQ(static_cast<CSTransScript&>(*copy).script(), "<JOINT_ADAPTER/>");
    std::unique_ptr<CSTransBase> made(script.create());
    EXPECT_EQ(static_cast<CSTransScript&>(*made).script(), "");
}

TEST_F(AdapterTest, ElementsInATransformList) {
    // The script text is escaped because it is itself markup inside an attribute. The adapter's
    // name is in lower case here and in upper case further down; both are accepted.
    const std::string text = R"(<TRANSFORM_LIST>
  <TRANSFORM NAME="geoid" selected="true">
    <MDL_SCRIPT PAR_SCRIPT="&lt;MDL_IDENTICAL/&gt;"/>
    <geoid_adapter>
      <MDL_IDENTICAL/>
      <MDL_GEOGRAPHIC3D_GEOID PAR_GEOID_MODEL_FILE="geoid.bin"/>
    </geoid_adapter>
  </TRANSFORM>
</TRANSFORM_LIST>)";
    TransPtr chain = readTransformList(text);
    ASSERT_TRUE(chain);
    double x, y, z;
    ASSERT_TRUE(chain->forward(0.93, 0.22, 100, &x, &y, &z));
    // With an identical first child there is no shift, so N is read at 0.93 itself: 100 - 103 =
    // -3.
    EXPECT_NEAR(z, 100 - n(0.93), 1e-4);
    ASSERT_TRUE(chain->inverse(0.93, 0.22, z, &x, &y, &z));
    EXPECT_NEAR(z, 100, 1e-4);

    // A missing file attribute gives an invalid model, and the chain fails.
    TransPtr broken = readTransformList(R"(<TRANSFORM_LIST><TRANSFORM><GEOID_ADAPTER><MDL_IDENTICAL/>
      <MDL_GRID_GEOID/></GEOID_ADAPTER></TRANSFORM></TRANSFORM_LIST>)");
    // Reading the list still succeeds, so a caller learns of the unusable model only from the
    // result of the transformation.
    ASSERT_TRUE(broken);
    EXPECT_FALSE(broken->forward(0.93, 0.22, 100, &x, &y, &z));
}
