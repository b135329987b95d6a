// The MDL_HTDP object (epochs, fallbacks, bad attributes, geodetic and
// Cartesian sides) and the crustal-motion tables file (its shipped contents
// and the refusal of damaged files).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>
#include <fstream>
#include <sstream>

#include "TransformListReader.h"
#include "geophysics/CSTransHTDP.h"
#include "geophysics/HtdpModel.h"
#include "geophysics/HtdpTables.h"
#include "geophysics_test_util.h"
#include "models_test_util.h"

namespace {

using namespace SpacialReferencing;
using geophysics_test::kShippedTables;
using geophysics_test::readText;

// Tests the HTDP element as callers meet it, built from attribute strings or read from a
// TRANSFORM_LIST, and the parser of the tables it depends on. The tables are one process-wide
// setting installed by htdpUseTables, so the fixture puts the shipped set back around its tests.
// Motion between two epochs needs those tables and a model covering the point, while a frame
// change at one epoch needs neither. Epochs come from the attributes or through pointers, where 0
// asks for the attribute's value. The engine's own results and published example runs serve as
// references.
constexpr double kDeg = M_PI / 180;

// Parses the file once, at the first call, and shares the result afterwards. A failed read is
// remembered as null, which the callers assert against.
std::shared_ptr<const HtdpTables> shipped() {
    static const auto tables = htdpReadTablesFile(kShippedTables, nullptr);
    return tables;
}

// Some tests install null tables, so TearDown restores the shipped set for whatever runs next in
// the process. The assertion in SetUp keeps a test body from running without tables.
class HtdpObject : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(shipped());
        htdpUseTables(shipped());
    }
    void TearDown() override { htdpUseTables(shipped()); }
};

// Passes attributes as text, as they would stand in the XML, so number parsing and defaults are
// exercised too. An attribute left out of the list is missing from the element.
TransPtr element(std::initializer_list<std::pair<const char*, const char*>> attributes) {
    ElementAttributes a;
    for (const auto& [name, value] : attributes) a.add(name, value);
    return makeHtdpElement(a);
}

// Geodetic on both sides, ITRF2008 to ITRF2008, epochs given.
TransPtr itrf2008(const char* sourceEpoch = "0", const char* targetEpoch = "0") {
    // Code 15 on both sides makes the frame change the identity, so what remains is motion between
    // epochs. The nonzero axes make both sides geodetic. Epochs "0" set no default.
    return element({{"PAR_REFERENCE_FRAME_SOURCE", "15"},
                    {"PAR_REFERENCE_FRAME_TARGET", "15"},
                    {"PAR_EPOCH_SOURCE", sourceEpoch},
                    {"PAR_EPOCH_TARGET", targetEpoch},
                    {"PAR_SEMI_MAJOR_AXIS_SOURCE", "6378137"},
                    {"PAR_SEMI_MAJOR_AXIS_TARGET", "6378137"}});
}

TEST_F(HtdpObject, FailsWhereTheProgramRefusesAndMovesWhereItAnswers) {
    // The HTDP program (ours, over the same engine) refuses these points: in
    // Europe no model covers them, in California the velocity grid's values are
    // missing. The object fails there between differing epochs, never a frame
    // change reported as success; at one epoch the frame change works everywhere.
    struct Refused {
        const char* where;
        double lat, lon;
    } refused[] = {{"Europe", 48.1, 11.5}, {"California", 37, -122}, {"California, 2010 to 2020", 34.05, -118.25}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.where);
        // This object has no epochs of its own and takes them from the pointers; the dated one
        // below has them as attributes, so that plain forward and inverse meet the same refusal.
        auto object = itrf2008();
        double in = 2010.0, out = 2020.0, x = 0, y = 0, z = 0;
        EXPECT_FALSE(object->forward_t(c.lat * kDeg, c.lon * kDeg, 0, &in, &x, &y, &z, &out));
        EXPECT_FALSE(object->inverse_t(c.lat * kDeg, c.lon * kDeg, 0, &in, &x, &y, &z, &out));
        auto dated = itrf2008("2010", "2020");
        EXPECT_FALSE(dated->forward(c.lat * kDeg, c.lon * kDeg, 0, &x, &y, &z));
        EXPECT_FALSE(dated->inverse(c.lat * kDeg, c.lon * kDeg, 0, &x, &y, &z));
        // One epoch: the frame change, here the identity.
        in = out = 2010.0;
        ASSERT_TRUE(object->forward_t(c.lat * kDeg, c.lon * kDeg, 520, &in, &x, &y, &z, &out));
        EXPECT_EQ(out, 2010.0);
        // One micrometre on the ground, divided by an earth radius of 6.4e6 m, gives the tolerance
        // in radians.
        EXPECT_NEAR(x, c.lat * kDeg, 1e-6 / 6.4e6);
        EXPECT_NEAR(y, c.lon * kDeg, 1e-6 / 6.4e6);
        EXPECT_NEAR(z, 520, 1e-6);
    }
    // A chain holding the object fails the same way, with NaN in its outputs.
    TransPtr chain = readTransformList(
        "<TRANSFORM_LIST><TRANSFORM><MDL_HTDP PAR_REFERENCE_FRAME_SOURCE=\"15\" PAR_REFERENCE_FRAME_TARGET=\"15\" "
        "PAR_EPOCH_SOURCE=\"2010\" PAR_EPOCH_TARGET=\"2020\" PAR_SEMI_MAJOR_AXIS_SOURCE=\"6378137\" "
        "PAR_SEMI_MAJOR_AXIS_TARGET=\"6378137\"/></TRANSFORM></TRANSFORM_LIST>");
    ASSERT_NE(chain, nullptr);
    // Zero epochs let the element's 2010 and 2020 apply, which makes this a motion at the refused
    // California point.
    double in = 0, out = 0, x, y, z;
    EXPECT_FALSE(chain->forward_t(37 * kDeg, -122 * kDeg, 0, &in, &x, &y, &z, &out));
    EXPECT_TRUE(std::isnan(x) && std::isnan(y) && std::isnan(z));

    // HTDP's example runs output_test_Pacific.out and output_test_Mariana.out
    // (NAD 83 (PA11) and (MA11) at 2010.0 to ITRF2014 at 2020.0, the ITRF2014
    // positions taken to ITRF2008 by `cct +init=ITRF2014:ITRF2008` at 2020.0),
    // through the element as a TRANSFORM_LIST names it. Tolerances as for the
    // engine's own test of these runs.
    struct Answered {
        const char* name;
        const char* frame;
        // Longitudes here are positive west and may pass 180: Guam's 215.3 W is 144.7 E. The
        // tolerance is in metres, 1e-4 being 0.1 mm.
        double lat, lonW, elat, elonW, eh, tolerance;
    } answered[] = {
        {"Hawaii", "12", 19.5, 155.5, 19.50001230916, 155.50003106355, 0.1741, 1e-4},
        {"American Samoa", "12", -14.3, 170.7, -14.29998420302, 170.70003467428, 0.3876, 1e-4},
        {"Guam", "13", 13.4, 215.3, 13.40000887212, 215.30000901256, 1.9779, 3e-4},
        {"Saipan", "13", 15.2, 214.25, 15.20000827018, 214.25000923519, 1.9619, 3e-4},
    };
    for (const auto& c : answered) {
        SCOPED_TRACE(c.name);
        auto object = element({{"PAR_REFERENCE_FRAME_SOURCE", c.frame},
                               {"PAR_REFERENCE_FRAME_TARGET", "15"},
                               {"PAR_EPOCH_SOURCE", "2010"},
                               {"PAR_EPOCH_TARGET", "2020"},
                               {"PAR_SEMI_MAJOR_AXIS_SOURCE", "6378137"},
                               {"PAR_SEMI_MAJOR_AXIS_TARGET", "6378137"}});
        double in = 0, out = 0, lat, lon, h;
        // The sign changes because the object takes east longitudes. The result comes back
        // wrapped, so Guam's 144.7 E reads as -144.7 W until 360 is added below.
        ASSERT_TRUE(object->forward_t(c.lat * kDeg, -c.lonW * kDeg, 0, &in, &lat, &lon, &h, &out));
        EXPECT_EQ(out, 2020.0);
        double lonW = -lon / kDeg;
        if (lonW < 0) lonW += 360;
        // Degrees become metres at 111000 per degree; for longitude the cosine of the latitude
        // shortens that.
        EXPECT_NEAR((lat / kDeg - c.elat) * 111000, 0, c.tolerance);
        EXPECT_NEAR((lonW - c.elonW) * 111000 * std::cos(c.lat * kDeg), 0, c.tolerance);
        // The reference heights are rounded to 1 mm, which alone accounts for up to 0.5 mm.
        EXPECT_NEAR(h, c.eh, 0.0006);
    }
}

TEST_F(HtdpObject, MovesPlatePointsBetweenEpochs) {
    // Hawaii from NAD 83 (PA11) at 2010 to ITRF2008 at 2020, as the engine.
    auto object = element({{"PAR_REFERENCE_FRAME_SOURCE", "12"},
                           {"PAR_REFERENCE_FRAME_TARGET", "15"},
                           {"PAR_EPOCH_SOURCE", "2010"},
                           {"PAR_EPOCH_TARGET", "2020"},
                           {"PAR_SEMI_MAJOR_AXIS_SOURCE", "6378137"},
                           {"PAR_SEMI_MAJOR_AXIS_TARGET", "6378137"}});
    const double lat = 19.5 * kDeg, lon = -155.5 * kDeg;
    double x, y, z, ex, ey, ez;
    const double t1 = 2010, t2 = 2020;
    // The two flags say that the input and the output are geodetic, matching an element with both
    // axes given.
    ASSERT_TRUE(htdpTransformPoint(&t1, 12, 15, true, lat, lon, 0, true, &ex, &ey, &ez, &t2));
    ASSERT_TRUE(object->forward(lat, lon, 0, &x, &y, &z));
    // Exact equality holds because the object is expected to hand the same numbers to the same
    // engine; a tolerance would hide a unit or epoch slip on the way.
    EXPECT_EQ(x, ex);
    EXPECT_EQ(y, ey);
    EXPECT_GT(std::fabs(y - lon) * 6e6, 0.5);  // ten years of Pacific plate motion
    double back[3];
    ASSERT_TRUE(object->inverse(x, y, z, &back[0], &back[1], &back[2]));
    // The way back takes the velocity at the moved point: 0.1 mm.
    EXPECT_NEAR(back[0], lat, 1.5e-11);
    // 3e-11 rad of longitude is about 0.18 mm on the ground at this latitude.
    EXPECT_NEAR(back[1], lon, 3e-11);
    // Epoch 0 takes the defaults; a negative epoch is today.
    double in = 0, out = 0;
    // The epochs used are written back through both pointers, so the caller learns which dates the
    // zeros stood for.
    ASSERT_TRUE(object->forward_t(lat, lon, 0, &in, &x, &y, &z, &out));
    EXPECT_EQ(in, 2010.0);
    EXPECT_EQ(out, 2020.0);
    in = -1;
    out = 2010;
    // The explicit 2010 overrides the target attribute 2020, and the -1 is replaced by the current
    // date as a decimal year.
    ASSERT_TRUE(object->forward_t(lat, lon, 0, &in, &x, &y, &z, &out));
    EXPECT_GT(in, 2020.0);
}

TEST_F(HtdpObject, EqualEpochsAreAFrameChangeWithoutTables) {
    // From here on the object has just the frame parameters to work with; TearDown puts the tables
    // back.
    htdpUseTables(nullptr);
    auto object = itrf2008();  // the predefined WGS 84 systems
    double x, y, z;
    // 3.5 rad lies past pi, so the longitude comes out as about -2.783 while latitude and height
    // stay bit for bit the same.
    ASSERT_TRUE(object->forward(0.7, 3.5, 100, &x, &y, &z));
    // One frame at one epoch leaves the point exactly as it was.
    EXPECT_EQ(x, 0.7);
    EXPECT_DOUBLE_EQ(y, 3.5 - 2 * M_PI);  // wrapped into [-pi, pi]
    EXPECT_EQ(z, 100);
    // NAD 83 and back with equal default epochs: the hub step is a first-order inverse.
    auto nad = element({{"PAR_REFERENCE_FRAME_SOURCE", "1"},
                        {"PAR_REFERENCE_FRAME_TARGET", "15"},
                        {"PAR_EPOCH_SOURCE", "2010"},
                        {"PAR_EPOCH_TARGET", "2010"}});
    double X[3], B[3];
    // The nad element has no semi-major axes, so both of its sides are Cartesian and the point is
    // prepared as X, Y, Z in metres.
    htdpGeodeticToCartesian(40 * kDeg, -100 * kDeg, 300, X[0], X[1], X[2]);
    ASSERT_TRUE(nad->forward(X[0], X[1], X[2], &x, &y, &z));
    ASSERT_TRUE(nad->inverse(x, y, z, &B[0], &B[1], &B[2]));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(B[i], X[i], 1e-5);
    // Without tables, motion between dates fails.
    auto dated = itrf2008("2005", "2015");
    // This Hawaiian position lies on a plate the model covers, so the refusal comes from the
    // missing tables and not from the place.
    EXPECT_FALSE(dated->forward(19.5 * kDeg, -155.5 * kDeg, 0, &x, &y, &z));
}

// The source axis acts as a switch: missing, empty or zero means Cartesian input, and the other
// values tried mean geodetic. Its size must not matter. 6378206.4 is 69.4 m longer than the
// target's axis, yet latitude and height have to come out unchanged, the height within 1e-6 m.
TEST_F(HtdpObject, SidesAreGeodeticOrCartesianBySemiMajorAxis) {
    struct Case {
        const char* axis;
        bool geodetic;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"6378137", true}, {"6378206.4", true}};
    double X[3];
    htdpGeodeticToCartesian(50 * kDeg, 20 * kDeg, 10, X[0], X[1], X[2]);
    for (const auto& c : cases) {
        ElementAttributes a;
        a.add("PAR_REFERENCE_FRAME_SOURCE", "15");
        a.add("PAR_REFERENCE_FRAME_TARGET", "15");
        a.add("PAR_SEMI_MAJOR_AXIS_TARGET", "6378137");
        // A null axis leaves the attribute out altogether, while an empty string adds it without a
        // value; both must read as Cartesian.
        if (c.axis) a.add("PAR_SEMI_MAJOR_AXIS_SOURCE", c.axis);
        auto object = makeHtdpElement(a);
        double x, y, z;
        if (c.geodetic)
            ASSERT_TRUE(object->forward(50 * kDeg, 20 * kDeg, 10, &x, &y, &z));  // always GRS80
        else
            ASSERT_TRUE(object->forward(X[0], X[1], X[2], &x, &y, &z));
        EXPECT_NEAR(x, 50 * kDeg, 1e-12) << (c.axis ? c.axis : "absent");
        EXPECT_NEAR(z, 10, 1e-6) << (c.axis ? c.axis : "absent");
    }
}

// A bad value does not stop the element from being built; the object exists and refuses each call
// instead. Codes must be whole numbers from 0 to 15, trailing characters spoil a number, and "nan"
// is refused although it can be read as one.
TEST_F(HtdpObject, BadAttributesGiveAnObjectThatFailsEveryCall) {
    const std::pair<const char*, const char*> cases[] = {
        {"PAR_REFERENCE_FRAME_SOURCE", "16"},  {"PAR_REFERENCE_FRAME_TARGET", "-1"},  {"PAR_REFERENCE_FRAME_SOURCE", "abc"},
        {"PAR_REFERENCE_FRAME_TARGET", "15x"}, {"PAR_REFERENCE_FRAME_SOURCE", "1.5"}, {"PAR_EPOCH_SOURCE", "20x5"},
        {"PAR_SEMI_MAJOR_AXIS_TARGET", "nan"}, {"PAR_FLATTENING_SOURCE", "--1"}};
    for (const auto& [name, value] : cases) {
        ElementAttributes a;
        a.add(name, value);
        // Fills in whichever frame codes are not under test, so that the bad value is the sole
        // reason to fail and no name is added twice.
        if (std::string(name) != "PAR_REFERENCE_FRAME_SOURCE") a.add("PAR_REFERENCE_FRAME_SOURCE", "15");
        if (std::string(name) != "PAR_REFERENCE_FRAME_TARGET") a.add("PAR_REFERENCE_FRAME_TARGET", "15");
        auto object = makeHtdpElement(a);
        // Marker values: a refused call must leave outputs and epochs as they were, unlike the
        // chain above, which fills its outputs with NaN.
        double x = 1, y = 2, z = 3, in = 2005, out = 2015;
        EXPECT_FALSE(object->forward(0.5, 0.5, 0, &x, &y, &z)) << name << "=" << value;
        EXPECT_FALSE(object->inverse(0.5, 0.5, 0, &x, &y, &z));
        EXPECT_FALSE(object->forward_t(0.5, 0.5, 0, &in, &x, &y, &z, &out));
        EXPECT_FALSE(object->inverse_t(0.5, 0.5, 0, &in, &x, &y, &z, &out));
        EXPECT_EQ(x, 1);
        EXPECT_EQ(z, 3);
        EXPECT_EQ(in, 2005);
        EXPECT_EQ(out, 2015);
    }
    // A missing or empty code reads as 0, which changes frames like code 1.
    auto defaulted = element({{"PAR_REFERENCE_FRAME_TARGET", "1"},
                              {"PAR_REFERENCE_FRAME_SOURCE", " "},
                              {"PAR_EPOCH_SOURCE", "2010"},
                              {"PAR_EPOCH_TARGET", "2010"}});
    double x, y, z;
    // Without axes both sides are Cartesian, and codes 0 and 1 at one epoch are the same frame, so
    // the point must not move.
    EXPECT_TRUE(defaulted->forward(4e6, 1e6, 4.7e6, &x, &y, &z));
    EXPECT_NEAR(x, 4e6, 1e-6);
}

TEST_F(HtdpObject, CloneCreateAndTheReaderKeepTheElement) {
    auto object = itrf2008("2003.5", "2011.25");
    // The raw pointer from clone goes straight into an owning TransPtr. A clone keeps the
    // attributes' epochs, while create starts an object without them.
    const TransPtr copy(object->clone());
    EXPECT_EQ(copy->GetDefaultTimeIn(), 2003.5);
    EXPECT_EQ(copy->GetDefaultTimeOut(), 2011.25);
    EXPECT_EQ(copy->GetTimeAffinity(), 2);
    const TransPtr fresh(object->create());
    EXPECT_EQ(fresh->GetDefaultTimeIn(), 0.0);
    // Through a chain the epochs pass through the joint adapter.
    const TransPtr chain = readTransformList(
        "<TRANSFORM_LIST><TRANSFORM selected=\"true\"><MDL_HTDP PAR_REFERENCE_FRAME_SOURCE=\"12\" "
        "PAR_REFERENCE_FRAME_TARGET=\"15\" PAR_SEMI_MAJOR_AXIS_SOURCE=\"6378137\" "
        "PAR_SEMI_MAJOR_AXIS_TARGET=\"6378137\"/></TRANSFORM></TRANSFORM_LIST>");
    ASSERT_TRUE(chain);
    double in = 2010, out = 2020, x, y, z;
    ASSERT_TRUE(chain->forward_t(19.5 * kDeg, -155.5 * kDeg, 0, &in, &x, &y, &z, &out));
    EXPECT_EQ(out, 2020.0);
}

TEST_F(HtdpObject, ThreadsShareOneObject) {
    auto object = element({{"PAR_REFERENCE_FRAME_SOURCE", "12"},
                           {"PAR_REFERENCE_FRAME_TARGET", "15"},
                           {"PAR_SEMI_MAJOR_AXIS_SOURCE", "6378137"},
                           {"PAR_SEMI_MAJOR_AXIS_TARGET", "6378137"}});
    // Spreads the calls over different points and dates so that results mixed up between threads
    // would differ: i = 0 goes from 2000 to 2021, i = 199 from 2019 to 2017. The epochs are locals
    // because forward_t writes to them.
    auto at = [&](int i, double out[3]) {
        double in = 2000 + i % 20, to = 2021 - i % 15;
        object->forward_t((15 + 0.01 * i) * kDeg, (-160 + 0.02 * i) * kDeg, 0, &in, &out[0], &out[1], &out[2], &to);
    };
    // The reference is filled before a thread starts and just read afterwards, so it needs no
    // lock.
    std::vector<std::array<double, 3>> serial(200);
    for (int i = 0; i < 200; ++i) at(i, serial[i].data());
    std::vector<std::thread> threads;
    // Eight threads may count at once, hence the atomic; the check waits until they have been
    // joined.
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                double out[3];
                at(i, out);
                // Compares exactly: the same inputs must give the same bits, whatever other
                // threads are doing.
                if (out[0] != serial[i][0] || out[1] != serial[i][1] || out[2] != serial[i][2]) ++mismatches;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// Checks rows of the parsed file against published numbers, in the published units and with rows
// counted from 1. The structures hold radians and count from 0, hence the divisions by kDeg and
// the shifts by one.
TEST(HtdpTablesFile, ShippedFileHoldsThePublishedTables) {
    const auto t = shipped();
    ASSERT_TRUE(t);
    struct EventRow {
        int row;
        double latDeg, lonWDeg, radius;
        // The patches of the events follow one another: event 29 starts at 916 with 911 patches,
        // so event 30 starts at 1827, and its 369 end at 2195, the total that the file announces.
        int first, count;
    } events[] = {{1, 32.7330, 115.5000, 200000, 1, 5},
                  {25, 60.0, 150.0, 1500000, 273, 68},
                  {29, 63.52, 147.53, 2000000, 916, 911},
                  {30, 32.13, 115.3, 500000, 1827, 369}};
    for (const auto& e : events) {
        const HtdpEvent& got = t->events[e.row - 1];
        EXPECT_NEAR(got.lat / kDeg, e.latDeg, 1e-6) << e.row;
        EXPECT_NEAR(got.lonW / kDeg, e.lonWDeg, 1e-6) << e.row;
        EXPECT_EQ(got.radius, e.radius);
        EXPECT_EQ(got.firstPatch + 1, e.first);
        EXPECT_EQ(got.patchCount, e.count);
    }
    EXPECT_EQ(t->events[0].time, htdpDayMinutes(1940.38));  // 1940-05-19
    // Minutes since modified Julian day 0: 52581 days times 1440.
    EXPECT_EQ(t->events[28].time, 75716640);                // 2002-11-03
    const HtdpPatch& p8 = t->patches[7];
    // The file gives this strike as 2.443460953 radians, which is 140 degrees.
    EXPECT_NEAR(p8.strike / kDeg, 140, 1e-6);
    EXPECT_EQ(p8.halfLength, 15000);
    EXPECT_NEAR(p8.lat / kDeg, 33.1358, 1e-4);
    EXPECT_NEAR(p8.lonW / kDeg, 116.0858, 1e-4);
    EXPECT_EQ(p8.strikeSlip, 0.893);
    EXPECT_NEAR(p8.dip / kDeg, 83, 1e-6);
    EXPECT_EQ(p8.depth, 1000);
    EXPECT_EQ(p8.width, 9000);
    EXPECT_EQ(t->postSeismicEventTime, 75716640);
    // The published grid spans 60 to 66 degrees north in 48 rows of 0.125
    // degrees, as square as its columns (210 to 225 east in 120).
    EXPECT_EQ(t->postSeismic.south, 60);
    EXPECT_EQ(t->postSeismic.north, 66);
    EXPECT_EQ(t->postSeismic.east - t->postSeismic.west, 15);
    EXPECT_EQ(t->postSeismicValues[0], 22.85);
    EXPECT_EQ(t->postSeismicValues[1], -21.68);
    EXPECT_EQ(t->postSeismicValues[2], 21.55);
    // Three values per node, and one node more than there are cells each way: 120 columns and 48
    // rows make 121 x 49 nodes.
    EXPECT_EQ(t->postSeismicValues.size(), 3u * 121 * 49);
    for (int r = 0; r < kHtdpRegionCount; ++r) EXPECT_EQ(t->regions[r].size(), std::size_t(kHtdpRegionVertices[r]));
    EXPECT_NEAR(t->regions[6][0][0] / kDeg, 56.3, 1e-9);  // region 7 starts at (56.3, 212)
    EXPECT_NEAR(t->regions[6][0][1] / kDeg, 212, 1e-9);
    // The shipped file has no velocity-grid section, which is why points in California are
    // refused.
    EXPECT_TRUE(t->gridValues.empty());
}

TEST(HtdpTablesFile, RefusesDamagedOrMiscountedFilesWhole) {
    const std::string good = readText(kShippedTables);
    // The undamaged text must parse first, or the refusals below would prove nothing.
    ASSERT_TRUE(htdpParseTables(good, nullptr));
    // Swaps the first occurrence in a copy of the good text. If the text isn't there, the
    // expectation reports it and the copy stays undamaged.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // Derives the expected line number by counting the line breaks before the text, so the cases
    // survive a table that grows or shrinks. The text must occur in the file, since its position
    // is added to an iterator.
    auto lineOf = [&](const std::string& what) {
        return "line " + std::to_string(1 + std::count(good.begin(), good.begin() + good.find(what), '\n')) + ":";
    };
    struct Case {
        // The error is a fragment to look for in the message, not the whole of it; for the halved
        // file it is just the word before a line number.
        std::string text, error;
    } cases[] = {
        {"", "line 1: expected \"HTDP-TABLES 1\""},
        {replaced("HTDP-TABLES 1", "HTDP-TABLES 2"), "line 1:"},
        {replaced("REGIONS 17", "REGIONS 16"), lineOf("REGIONS 17") + " expected \"REGIONS 17\""},
        {replaced("REGION 11 1088", "REGION 11 1087"), lineOf("REGION 11 1088") + " region 11 must have 1088"},
        {replaced("EVENTS 30 2195", "EVENTS 29 2195"), lineOf("EVENTS 30") + " expected \"EVENTS 30 2195\""},
        {replaced("PATCH 8 2.443460953", "PATCH 8 2.44x"), lineOf("PATCH 8 ") + " expected \"PATCH 8\""},
        {replaced("EVENT 2 ", "EVENT 3 "), lineOf("EVENT 2 ") + " expected \"EVENT 2\""},
        {replaced("POSTSEISMIC 210 225 60 66 120 48", "POSTSEISMIC 210 225 60 66 120 47"),
         lineOf("POSTSEISMIC") + " the post-seismic grid must have 121 x 49"},
        {replaced("\nEND\n", "\n"), "\"END\" is missing"},
        {good + "PATCH 1\n", "text after \"END\""},
        {replaced("\nEND\n", "\nVELOCITY-GRIDS 12\nEND\n"), "expected \"VELOCITY-GRIDS 197262\""},
        {good.substr(0, good.size() / 2), "line "},
    };
    for (const auto& c : cases) {
        std::string error;
        // A refused text yields a null pointer and never a half-filled set of tables, so a caller
        // can't install one by mistake.
        EXPECT_FALSE(htdpParseTables(c.text, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error << " / " << c.error;
    }
}

TEST_F(HtdpObject, RefusedFileLeavesFrameChangesWorking) {
    models_test::TempDir dir;
    // The stream is a temporary, destroyed at the end of the statement, so the text is flushed and
    // closed before the reader opens the file.
    std::ofstream(dir.file("HtdpTables.txt")) << "HTDP-TABLES 1\nREGIONS 3\n";
    std::string error;
    EXPECT_FALSE(htdpReadTablesFile(dir.file("HtdpTables.txt"), &error));
    EXPECT_EQ(error, "line 2: expected \"REGIONS 17\"");
    htdpUseTables(nullptr);
    const double t1 = 2010, t2 = 2020;
    double x, y, z;
    int status = 0;
    // Passing t1 for both dates asks for a pure change from code 12 to 15, which needs no tables.
    // The next call differs just in the second date and must fail, giving the reason through its
    // status.
    EXPECT_TRUE(htdpTransformPoint(&t1, 12, 15, true, 0.3, -2.7, 0, true, &x, &y, &z, &t1));
    EXPECT_FALSE(htdpTransformPoint(&t1, 12, 15, true, 0.3, -2.7, 0, true, &x, &y, &z, &t2, &status));
    EXPECT_EQ(status, kHtdpTablesMissing);
}

}  // namespace
