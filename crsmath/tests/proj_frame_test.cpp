// The projection frame: elements to objects, parameter reading, the common
// steps of forward and inverse (undefined marker, any NaN, height), clone,
// create and the time operations, over every reference definition.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <limits>
#include <typeinfo>

#include "proj_test_util.h"
#include "TransformListReader.h"
#include "projections/CSTransAlbersEqualArea.h"
#include "projections/CSTransTransverseMercator.h"

using namespace SpacialReferencing;
using namespace projtest;

namespace {

// Tests edit this list by position: entry 2 is the scale factor and entry 3 the false easting, so
// keep the order. Angles are radians written as text. The prime meridian is left out and therefore
// counts as zero.
const Attributes kUtm32 = {{"PAR_LATITUDE_OF_NATURAL_ORIGIN", "0"},
                           {"PAR_LONGITUDE_OF_NATURAL_ORIGIN", rad(9 * kDeg)},
                           {"PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN", "0.9996"},
                           {"PAR_FALSE_EASTING", "500000"},
                           {"PAR_FALSE_NORTHING", "0"},
                           {"PAR_SEMI_MAJOR_AXIS", "6378137"},
                           {"PAR_FLATTENING", "0.0033528106647474805"}};

// Two tests walk this list: one for recognition and one for create(). An element missing here is
// checked by neither of them, so a new element needs an entry.
const char* const kElementNames[] = {"MPR_TRANSVERSE_MERCATOR",
                                     "MPR_TRANSVERSE_MERCATOR_SOUTH_ORIENTATED",
                                     "MPR_TRANSVERSE_MERCATOR_MULTIZONE",
                                     "MPR_ALBERS_EQUAL_AREA",
                                     "MPR_OBLIQUE_STEREOGRAPHIC",
                                     "MPR_POLAR_STEREOGRAPHIC_VARIANT_A",
                                     "MPR_OBLIQUE_STEREOGRAPHIC_70",
                                     "MPR_STEREOGRAPHIC_LEBANON",
                                     "MPR_HOTINE_OBLIQUE_MERCATOR",
                                     "MPR_OBLIQUE_MERCATOR",
                                     "MPR_OBLIQUE_MERCATOR_2_POINTS",
                                     "MPR_SWISS_MAP_GRID",
                                     "MPR_LAMBERT_CONIC_CONFORMAL_1SP",
                                     "MPR_LAMBERT_CONIC_CONFORMAL_2SP",
                                     "MPR_LAMBERT_CONIC_CONFORMAL_WEST_ORIENTATED",
                                     "MPR_LAMBERT_CONIC_NEAR_CONFORMAL",
                                     "MPR_MERCATOR_1SP",
                                     "MPR_LAMBERT_AZIMUTHAL_EQUAL_AREA",
                                     "MPR_LAMBERT_AZIMUTHAL_EQUAL_AREA_SPHERICAL",
                                     "MPR_KROVAK_OBLIQUE_CONIC_CONFORMAL",
                                     "MPR_HUNGARIAN_EOV_PROJECTION",
                                     "MPR_CASSINI_SOLDNER",
                                     "MPR_HYPERBOLIC_CASSINI_SOLDNER",
                                     "MPR_STD_SPC83",
                                     "MPR_STD_SPC27",
                                     "MPR_STEREOGRAPHIC_NETHERLANDS",
                                     "MPR_DOUBLE_STEREOGRAPHIC",
                                     "MPR_LAMBERT_CONIC_CONFORMAL_2SP_BELGIUM",
                                     "MPR_KROVAK_OBLIQUE_CONIC_CONFORMAL_V2"};

// Compares representations, because == says a NaN differs from itself and that 0.0 equals -0.0.
// The tests need to see a changed NaN payload or a flipped sign of zero.
bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

TEST(ProjectionElements, KnowsTheTwentyNineElementsWithoutRegardToCase) {
    for (const char* name : kElementNames) {
        EXPECT_TRUE(isProjectionElement(name)) << name;
        std::string lower(name);
        // The cast to unsigned char comes first because std::tolower is undefined for negative
        // values other than EOF.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(isProjectionElement(lower)) << lower;
        // No attributes at all still gives an object. Being built and being valid are separate
        // matters: null means the name was not recognised, while unusable parameters show up in
        // isValidTrans.
        EXPECT_NE(build(name, {}), nullptr) << name;
    }
    EXPECT_FALSE(isProjectionElement("MDL_HELMERT"));
    // The trailing blank must make the name unknown: names are matched whole, without trimming.
    EXPECT_FALSE(isProjectionElement("MPR_TRANSVERSE_MERCATOR "));
    // The parameters are good ones, so the null can only come from the element name.
    EXPECT_EQ(build("MPR_UNKNOWN", kUtm32), nullptr);
    // Vector equality also fixes the order of the names, not just which ones are present.
    EXPECT_EQ(projectionParameterNames("MPR_STD_SPC83"),
              (std::vector<std::string_view>{"PAR_ZONEID", "PAR_SEMI_MAJOR_AXIS", "PAR_FLATTENING",
                                             "PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE"}));
}

// Three builds of one projection at 48 N 11 E: complete, without the false easting, and with it
// under a lower-case name. The first build spells its element in lower case, which shows that case
// is ignored for elements but not for attributes.
TEST(ProjectionElements, AttributesByExactNameMissingOnesCountAsZero) {
    const double lat = 48 * kDeg, lon = 11 * kDeg;
    double n1, e1, n2, e2, n3, e3, z;
    ASSERT_TRUE(build("mpr_transverse_mercator", kUtm32)->forward(lat, lon, 0, &n1, &e1, &z));
    Attributes noEasting = kUtm32;
    // Entry 3 of kUtm32 is PAR_FALSE_EASTING; reordering that list would silently drop another
    // parameter.
    noEasting.erase(noEasting.begin() + 3);
    ASSERT_TRUE(build("MPR_TRANSVERSE_MERCATOR", noEasting)->forward(lat, lon, 0, &n2, &e2, &z));
    Attributes lowerName = noEasting;
    lowerName.push_back({"par_false_easting", "500000"});
    ASSERT_TRUE(build("MPR_TRANSVERSE_MERCATOR", lowerName)->forward(lat, lon, 0, &n3, &e3, &z));
    EXPECT_EQ(n1, n2);
    // Exact equality works because the false easting is a plain final addition. The point lies 2
    // degrees east of the central meridian, so e2 is roughly 149 km and e1 roughly 649 km.
    EXPECT_EQ(e1, e2 + 500000);
    EXPECT_EQ(e3, e2);  // a lower-case attribute name is not recognised
}

// The document also leaves out PAR_FALSE_NORTHING, which counts as zero and so matches the "0" in
// kUtm32. The scale text " 0.9996xyz" must be read as exactly 0.9996, skipping the leading blank
// and stopping at the x; otherwise the exact comparisons with the directly built object fail.
TEST(ProjectionElements, TheTransformListReaderBuildsThemInItsChains) {
    // A UTM 32 step written as a TRANSFORM_LIST document, with a number text
    // that has trailing characters and an element name in lower case.
    const std::string document =
        "<TRANSFORM_LIST><TRANSFORM NAME=\"utm\" selected=\"true\"><mpr_transverse_mercator "
        "PAR_LATITUDE_OF_NATURAL_ORIGIN=\"0\" PAR_LONGITUDE_OF_NATURAL_ORIGIN=\"" +
        rad(9 * kDeg) +
        "\" PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN=\" 0.9996xyz\" PAR_FALSE_EASTING=\"500000\" "
        "PAR_SEMI_MAJOR_AXIS=\"6378137\" PAR_FLATTENING=\"0.0033528106647474805\"/>"
        "</TRANSFORM></TRANSFORM_LIST>";
    TransPtr chain = readTransformList(document);
    ASSERT_NE(chain, nullptr);
    TransPtr direct = build("MPR_TRANSVERSE_MERCATOR", kUtm32);
    double n1, e1, h1, n2, e2, h2;
    // The point is on the central meridian, so the easting is the false easting and the northing
    // is the scaled meridian arc. An error in reading the scale factor would therefore show fully
    // in n1.
    ASSERT_TRUE(chain->forward(48 * kDeg, 9 * kDeg, 0, &n1, &e1, &h1));
    ASSERT_TRUE(direct->forward(48 * kDeg, 9 * kDeg, 0, &n2, &e2, &h2));
    EXPECT_EQ(n1, n2);
    EXPECT_EQ(e1, e2);
    EXPECT_NEAR(n1, 5316300.224451, 1e-6);  // GeoConvert -u -z 32n -p 6 on 48 9
    EXPECT_TRUE(isTransformElementKnown("MPR_KROVAK_OBLIQUE_CONIC_CONFORMAL_V2"));
}

// Every definition of the reference tables, built once.
std::vector<TransPtr> allDefinitions() {
    // The result keeps the order of referenceTables(), and the tests rely on that: index i names
    // the same definition in both.
    std::vector<TransPtr> out;
    for (const auto& table : referenceTables()) out.push_back(build(table.element, table.attributes));
    return out;
}

TEST(ProjectionFrame, AnyNanInputFailsAtOnceWithTheInputsPassedOn) {
    // All five have every exponent bit set and a nonzero fraction, which makes them NaN in IEEE
    // 754. They differ in sign, in payload and in whether the quiet bit is set, so a test for one
    // particular NaN pattern would not catch them all.
    const std::uint64_t payloads[] = {0x7FF8000000000000ULL, 0xFFF8000000000000ULL, 0x7FF0000000000001ULL, 0x7FFFFFFFFFFFFFFFULL,
                                      0xFFF00000DEAD0000ULL};
    // The clock starts before the definitions are built, so construction counts towards the five
    // seconds here.
    const auto start = std::chrono::steady_clock::now();
    const auto definitions = allDefinitions();
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        SCOPED_TRACE(referenceTables()[i].label);
        // Each table must have at least one point. Its first one supplies the good coordinate that
        // accompanies the NaN.
        const auto& p = referenceTables()[i].points[0];
        for (std::uint64_t bits : payloads) {
            const double nan = std::bit_cast<double>(bits);
            for (bool fwd : {true, false}) {
                const double a = fwd ? p.latDeg * kDeg : p.north, b = fwd ? p.lonDeg * kDeg : p.east;
                // Only one coordinate is NaN at a time, so a check that looks at just the first or
                // just the second would be found out.
                for (int which = 0; which < 2; ++which) {
                    const double x = which == 0 ? nan : a, y = which == 1 ? nan : b;
                    // Left uninitialised on purpose of the check below: a valid object must write
                    // its outputs even when it refuses the input. An invalid object, in contrast,
                    // leaves them alone.
                    double ox, oy, oz;
                    const bool ok =
                        fwd ? definitions[i]->forward(x, y, 3, &ox, &oy, &oz) : definitions[i]->inverse(x, y, 3, &ox, &oy, &oz);
                    EXPECT_FALSE(ok);
                    // The inputs must come back unaltered. Arithmetic on a signalling NaN usually
                    // sets its quiet bit, so passing the value through a calculation would change
                    // the pattern.
                    EXPECT_TRUE(sameBits(ox, x) && sameBits(oy, y)) << std::hex << bits;
                    EXPECT_EQ(oz, 3);
                }
            }
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Only termination is tested. Each definition gets all 64 pairs of the eight inputs in both
// directions, and iterations that never converge on such values would exceed the limit.
TEST(ProjectionFrame, HopelessFiniteAndInfiniteInputsEndInBoundedTime) {
    const double inputs[] = {
        1e300, -1e300, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1e-300, 4, -4, 1e7};
    const auto definitions = allDefinitions();
    // Started after the definitions are built, so only the conversions are timed.
    const auto start = std::chrono::steady_clock::now();
    for (const auto& d : definitions)
        for (double x : inputs)
            for (double y : inputs) {
                double ox, oy, oz;
                // The return value is ignored because some pairs may be legitimate coordinates for
                // some definitions; 1e-300 with itself, for example, is practically latitude and
                // longitude zero.
                d->forward(x, y, 0, &ox, &oy, &oz);
                d->inverse(x, y, 0, &ox, &oy, &oz);
            }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(ProjectionFrame, ClonesGiveBitIdenticalResultsAndHeightPassesThrough) {
    const auto definitions = allDefinitions();
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        SCOPED_TRACE(referenceTables()[i].label);
        TransPtr copy(definitions[i]->clone());
        // A count of 0 is expected although copy already holds the object: a sole owner reads as
        // zero. The clone must start its own count and not take over that of its source.
        EXPECT_EQ(copy->refCount(), 0);
        // Cloning the clone finds state that a first clone uses correctly but does not hand on.
        TransPtr copyOfCopy(copy->clone());
        for (const auto& p : referenceTables()[i].points) {
            double a[3], b[3], c[3];
            ASSERT_TRUE(definitions[i]->forward(p.latDeg * kDeg, p.lonDeg * kDeg, 123.25, a, a + 1, a + 2));
            ASSERT_TRUE(copyOfCopy->forward(p.latDeg * kDeg, p.lonDeg * kDeg, 123.25, b, b + 1, b + 2));
            EXPECT_TRUE(sameBits(a[0], b[0]) && sameBits(a[1], b[1]));
            EXPECT_EQ(a[2], 123.25);
            ASSERT_TRUE(copy->inverse(p.north, p.east, -4.5, c, c + 1, c + 2));
            // b is reused here for the inverse result of the original; the forward values in it
            // have been compared by now.
            ASSERT_TRUE(definitions[i]->inverse(p.north, p.east, -4.5, b, b + 1, b + 2));
            EXPECT_TRUE(sameBits(c[0], b[0]) && sameBits(c[1], b[1]));
            EXPECT_EQ(c[2], -4.5);
        }
    }
}

// create() is the element with every numeric attribute 0 and every text
// empty: the same class, the same validity and the same answers bit for bit.
TEST(ProjectionFrame, CreateIsTheElementWithEveryParameterZero) {
    for (const char* name : kElementNames) {
        SCOPED_TRACE(name);
        TransPtr blank = build(name, {});
        ASSERT_NE(blank, nullptr);
        TransPtr fresh(blank->create());
        ASSERT_NE(fresh, nullptr);
        // Dereferencing makes typeid report the dynamic class, so create() returning a base or
        // sibling class fails here.
        EXPECT_EQ(typeid(*fresh), typeid(*blank));
        EXPECT_EQ(fresh->refCount(), 0);
        EXPECT_EQ(isValidTrans(fresh.get()), isValidTrans(blank.get()));
        for (const double x : {0.0, 0.5, -1.2}) {
            // Both arrays start with the same values. Where the object is invalid the outputs stay
            // untouched, and the bitwise comparison then sees 1, 2, 3 on both sides instead of
            // indeterminate memory.
            double a[3] = {1, 2, 3}, b[3] = {1, 2, 3};
            const bool okA = blank->forward(x, 0.25, 7, a, a + 1, a + 2);
            const bool okB = fresh->forward(x, 0.25, 7, b, b + 1, b + 2);
            EXPECT_EQ(okA, okB);
            EXPECT_TRUE(sameBits(a[0], b[0]) && sameBits(a[1], b[1]) && sameBits(a[2], b[2]));
        }
    }
}

TEST(ProjectionFrame, EpochsAreCopiedAndProjectionsAreNotTimeDependent) {
    TransPtr tm = build("MPR_TRANSVERSE_MERCATOR", kUtm32);
    double epochIn = 2015.5, epochOut = 0, n, e, h;
    EXPECT_TRUE(tm->forward_t(0.8, 0.16, 0, &epochIn, &n, &e, &h, &epochOut));
    EXPECT_EQ(epochOut, 2015.5);
    // Reset, so that the check after the inverse cannot pass on the value left by the forward
    // call.
    epochOut = 0;
    EXPECT_TRUE(tm->inverse_t(n, e, 0, &epochIn, &n, &e, &h, &epochOut));
    EXPECT_EQ(epochOut, 2015.5);
    EXPECT_EQ(tm->GetTimeAffinity(), 0);
    EXPECT_EQ(tm->GetDefaultTimeIn(), 0.0);
    EXPECT_EQ(tm->GetDefaultTimeOut(), 0.0);
}

TEST(ProjectionFrame, InvalidObjectsLeaveTheOutputsUntouched) {
    TransPtr tm = build("MPR_TRANSVERSE_MERCATOR", kUtm32);
    TransPtr blank(tm->create());  // radius 0: GeographicLib rejects it
    ASSERT_FALSE(isValidTrans(blank.get()));
    // Recognisable starting values: any write by a failing call, even of a zero, shows in the
    // comparisons below.
    double n = 7, e = 8, h = 9, epoch = 2000, epochOut = 1;
    EXPECT_FALSE(blank->forward(0.8, 0.16, 0, &n, &e, &h));
    EXPECT_FALSE(blank->inverse(0.8, 0.16, 0, &n, &e, &h));
    EXPECT_FALSE(blank->forward_t(0.8, 0.16, 0, &epoch, &n, &e, &h, &epochOut));
    EXPECT_EQ(n, 7);
    EXPECT_EQ(e, 8);
    EXPECT_EQ(h, 9);
    EXPECT_EQ(epochOut, 1);
    // Validity has to survive cloning: a clone of an unusable object must not pass as usable.
    TransPtr blankClone(blank->clone());
    EXPECT_FALSE(isValidTrans(blankClone.get()));
    // GeographicLib rejects a scale factor of zero: an invalid object as well.
    Attributes zeroScale = kUtm32;
    // Entry 2 of kUtm32 is the scale factor at the natural origin.
    zeroScale[2].second = "0";
    TransPtr flat = build("MPR_TRANSVERSE_MERCATOR", zeroScale);
    EXPECT_FALSE(isValidTrans(flat.get()));
    EXPECT_FALSE(flat->forward(0.8, 0.16, 1, &n, &e, &h));
    EXPECT_EQ(n, 7);
}

TEST(ProjectionFrame, AlbersAlsoTestsTheHeight) {
    TransPtr albers(
        makeTrans<CSTransAlbersEqualArea>(23 * kDeg, -96 * kDeg, 29.5 * kDeg, 45.5 * kDeg, 0, 0, 6378137, 1 / 298.257222101, 0));
    TransPtr tm = build("MPR_TRANSVERSE_MERCATOR", kUtm32);
    double n, e, h;
    // The latitude and longitude are ordinary, so the failure comes from the undefined height
    // alone. Transverse Mercator accepts the same height and returns it still undefined.
    EXPECT_FALSE(albers->forward(0.7, -1.6, kUndefined, &n, &e, &h));
    EXPECT_TRUE(tm->forward(0.7, 0.16, kUndefined, &n, &e, &h));
    EXPECT_TRUE(isUndefined(h));
}

}  // namespace

namespace {

// Parameters no projection can be built from give an invalid object whose
// every call fails; a degenerate cone (n = 0) is one of them.
TEST(ProjectionFrame, DegenerateParametersGiveInvalidObjects) {
    // Takes the list by value and returns the edited copy, so kUtm32 and lcc2sp stay as they are.
    // A name that is not in the list changes nothing and gives no error, so check the spelling
    // when adding a case.
    auto with = [](Attributes attributes, const std::string& name, const std::string& value) {
        for (auto& [n, v] : attributes)
            if (n == name) v = value;
        return attributes;
    };
    // Parallels at 30 N and 30 S have equal radii, so the logarithm of their ratio, the numerator
    // of the cone constant n, is zero. The radius formula divides by n.
    const Attributes lcc2sp = {{"PAR_LATITUDE_OF_FALSE_ORIGIN", rad(40 * kDeg)},
                               {"PAR_LONGITUDE_OF_FALSE_ORIGIN", rad(-74 * kDeg)},
                               {"PAR_LATITUDE_OF_1ST_STANDARD_PARALLEL", rad(30 * kDeg)},
                               {"PAR_LATITUDE_OF_2ND_STANDARD_PARALLEL", rad(-30 * kDeg)},
                               {"PAR_SEMI_MAJOR_AXIS", "6378137"},
                               {"PAR_FLATTENING", "0.0033528106647474805"}};
    // The 1SP case reuses kUtm32 because its latitude of origin is 0, and n = sin(0) = 0. One
    // parallel given twice makes the two-parallel formula 0/0, yet it is a proper cone with n =
    // sin(30 degrees) = 0.5 and has to stay valid.
    const struct {
        const char* label;
        const char* element;
        Attributes attributes;
        bool valid;
    } cases[] = {
        {"UTM 32 as given", "MPR_TRANSVERSE_MERCATOR", kUtm32, true},
        {"a = 0", "MPR_TRANSVERSE_MERCATOR", with(kUtm32, "PAR_SEMI_MAJOR_AXIS", "0"), false},
        {"a < 0", "MPR_TRANSVERSE_MERCATOR", with(kUtm32, "PAR_SEMI_MAJOR_AXIS", "-6378137"), false},
        {"f = 1", "MPR_TRANSVERSE_MERCATOR", with(kUtm32, "PAR_FLATTENING", "1"), false},
        {"1SP cone on the equator", "MPR_LAMBERT_CONIC_CONFORMAL_1SP", kUtm32, false},
        {"2SP parallels symmetric about the equator", "MPR_LAMBERT_CONIC_CONFORMAL_2SP", lcc2sp, false},
        {"2SP one parallel twice", "MPR_LAMBERT_CONIC_CONFORMAL_2SP",
         with(lcc2sp, "PAR_LATITUDE_OF_2ND_STANDARD_PARALLEL", rad(30 * kDeg)), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TransPtr object = build(c.element, c.attributes);
        // Bad parameters must give an object that reports itself invalid, not null, which is kept
        // for unknown elements.
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(isValidTrans(object.get()), c.valid);
        double n = 0, e = 0, h = 0;
        // The point is about 40.1 N 68.8 W, nearly 78 degrees from the UTM 32 central meridian.
        // The valid cases must still succeed there with finite results.
        EXPECT_EQ(object->forward(0.7, -1.2, 0, &n, &e, &h), c.valid);
        if (c.valid) {
            EXPECT_TRUE(std::isfinite(n) && std::isfinite(e));
        }
    }
}

// A pole written with fifteen digits (1.5707963267949, past the pole) is the
// pole: the Belgian Lambert 72 false origin gives cs2cs's grid.
// `echo 50.8 4.4 | cs2cs -d 4 EPSG:4313 EPSG:31370` gives 152292.1576 165444.4078.
TEST(ProjectionFrame, LatitudesWithinRoundingOfAPoleAreOnIt) {
    // The first text lies about 3.4e-15 rad beyond the pole, the second is the double nearest to
    // it, and the third falls about 6.6e-15 rad short. Beyond the pole the conformal radius
    // formula would raise a slightly negative number to a fractional power, which gives NaN.
    for (const char* pole : {"1.5707963267949", "1.5707963267948966", "1.57079632679489"}) {
        SCOPED_TRACE(pole);
        TransPtr lambert72 =
            build("MPR_LAMBERT_CONIC_CONFORMAL_2SP", {{"PAR_LATITUDE_OF_FALSE_ORIGIN", pole},
                                                      {"PAR_LONGITUDE_OF_FALSE_ORIGIN", rad(dms(4, 22, 2.952))},
                                                      {"PAR_LATITUDE_OF_1ST_STANDARD_PARALLEL", rad(dms(51, 10, 0.00204))},
                                                      {"PAR_LATITUDE_OF_2ND_STANDARD_PARALLEL", rad(dms(49, 50, 0.00204))},
                                                      {"PAR_EASTING_AT_FALSE_ORIGIN", "150000.013"},
                                                      {"PAR_NORTHING_AT_FALSE_ORIGIN", "5400088.438"},
                                                      {"PAR_SEMI_MAJOR_AXIS", "6378388"},
                                                      {"PAR_FLATTENING", rad(1 / 297.0)}});
        double n = 0, e = 0, h = 0;
        ASSERT_TRUE(lambert72->forward(50.8 * kDeg, 4.4 * kDeg, 0, &n, &e, &h));
        // cs2cs prints the easting first, while forward returns the northing first, so the two
        // figures are swapped here.
        EXPECT_NEAR(n, 165444.4078, 1e-3);
        EXPECT_NEAR(e, 152292.1576, 1e-3);
    }
}

}  // namespace
