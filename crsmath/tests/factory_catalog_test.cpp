// The factory's catalogue over a small database written by the test: the
// query classes, the element writers, the candidate listing, the geoid list
// and the datum information.
#include <gtest/gtest.h>

#include "xml/XmlEvents.h"

#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <numbers>

#include "CSTransFactory.h"
#include "CrsDatabaseAdapters.h"
#include "ElementWriters.h"
#include "TransListWriter.h"
#include "factory_test_util.h"

using namespace SpacialReferencing;
using namespace CrsAdapters;
using factory_test::entries;
using factory_test::listing;
using factory_test::take;
using factory_test::TempDir;

namespace {

class Catalog : public ::testing::Test {
protected:
    void SetUp() override {
        path = factory_test::writeFixture(dir);
        db = std::make_shared<sqdb::Db>(path);
        CSTransFactory::SetTransformationEpoch(0);
    }
    void TearDown() override { CSTransFactory::SetTransformationEpoch(0); }
    TempDir dir;
    std::string path;
    Connection db;
};

struct EpochReset {
    explicit EpochReset(double e) { CSTransFactory::SetTransformationEpoch(e); }
    ~EpochReset() { CSTransFactory::SetTransformationEpoch(0); }
};

TEST_F(Catalog, SystemsReadWithNormalisedAreasAndNullsAsEmpty) {
    struct Case {
        const char* id;
        AreaBounds expected;
    } cases[] = {
        {"CSG_A", {0.6, 1.2, -0.2, 0.6}},
        {"CSG_NOAREA",
         {-std::numbers::pi / 2, std::numbers::pi / 2, -std::numbers::pi, std::numbers::pi}},  // no area row: whole world
        {"CSG_ANTI", {0.1, 0.2, 3.0, -3.0 + 2 * std::numbers::pi}},                            // across the antimeridian
        {"CSG_FLAT",
         {-std::numbers::pi / 2, std::numbers::pi / 2, -std::numbers::pi, std::numbers::pi}},  // zero width: whole world
    };
    for (const auto& c : cases) {
        const CoordinateSystemRow row = readSystem(db, c.id, "");
        EXPECT_EQ(row.CoordinateSystemID, c.id);
        EXPECT_DOUBLE_EQ(row.bounds.south, c.expected.south) << c.id;
        EXPECT_DOUBLE_EQ(row.bounds.north, c.expected.north) << c.id;
        EXPECT_DOUBLE_EQ(row.bounds.west, c.expected.west) << c.id;
        EXPECT_DOUBLE_EQ(row.bounds.east, c.expected.east) << c.id;
    }
    EXPECT_EQ(readSystem(db, "CSG_A", "").Remarks, "");  // NULL column
    EXPECT_TRUE(readSystem(db, "CSG_A", "Z9").CoordinateSystemID.empty());

    TransformationValueByParameterID values(db);
    values.bind("TRN_A_TO_C_GRID", "MDL_NTV2", "PAR_LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE");
    TransformationValueRow v;
    ASSERT_TRUE(values.next(v));
    EXPECT_EQ(v.DoubleValue, 0.0);  // NULL real
    EXPECT_FALSE(v.Editable);
}

// Runs statements on the fixture database, each binding the given numbers.
void updateFixture(const std::string& path, const char* sql, std::initializer_list<double> numbers = {},
                   const std::string& text = "") {
    sqlite3* handle = nullptr;
    sqlite3_open(path.c_str(), &handle);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlbridge::PrepareHandle(handle, sql, &st), SQLITE_OK) << sql;
    int i = 1;
    for (const double v : numbers) sqlite3_bind_double(st, i++, v);
    if (!text.empty()) sqlite3_bind_text(st, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << sql;
    sqlite3_finalize(st);
    sqlite3_close(handle);
}

// Bounds that are no area are refused with the area named; longitudes of a
// turn or two too far are brought back by whole turns (expected values by
// hand: x − 2πk).
TEST_F(Catalog, AreasBeyondTheWorldAreRefusedOrNormalised) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        AreaBounds stored, expected;
        const char* error;  // empty: accepted
    } cases[] = {
        {"a turn east", {0.8, 0.9, 2 * std::numbers::pi + 0.1, 2 * std::numbers::pi + 0.2}, {0.8, 0.9, 0.1, 0.2}, ""},
        {"one and a half turns west",
         {0.8, 0.9, -3 * std::numbers::pi + 0.1, -3 * std::numbers::pi + 0.3},
         {0.8, 0.9, -std::numbers::pi + 0.1, -std::numbers::pi + 0.3},
         ""},
        {"east a turn past west", {0.8, 0.9, 0.1, 0.2 + 2 * std::numbers::pi}, {0.8, 0.9, 0.1, 0.1 + 2 * std::numbers::pi}, ""},
        {"pole rounded up", {0.8, 1.5707963267949, 0.1, 0.2}, {0.8, std::numbers::pi / 2, 0.1, 0.2}, ""},
        {"west 1e300", {0.8, 0.9, 1e300, 0.2}, {}, "area AR_SMALL: west 1.0000000000000001e+300 is beyond ±4π\n"},
        {"west 7π", {0.8, 0.9, 7 * std::numbers::pi, 0.2}, {}, "area AR_SMALL: west 21.991148575128552 is beyond ±4π\n"},
        {"east +inf", {0.8, 0.9, 0.1, inf}, {}, "area AR_SMALL: east inf is not a finite longitude\n"},
        {"west -inf", {0.8, 0.9, -inf, 0.2}, {}, "area AR_SMALL: west -inf is not a finite longitude\n"},
        {"north +inf", {0, inf, inf, inf}, {}, "area AR_SMALL: north inf is not a finite latitude\n"},
        // SQLite stores a NaN as NULL.
        {"west NaN", {0.8, 0.9, nan, 0.2}, {}, "area AR_SMALL: a bound is missing\n"},
        {"north beyond the pole", {0.8, 2.0, 0.1, 0.2}, {}, "area AR_SMALL: north 2 is beyond ±π/2\n"},
    };
    for (const auto& c : cases) {
        updateFixture(path,
                      "UPDATE GeographicAreas SET SouthBoundLat=?1, NorthBoundLat=?2, WestBoundLon=?3, "
                      "EastBoundLon=?4 WHERE AreaID='AR_SMALL'",
                      {c.stored.south, c.stored.north, c.stored.west, c.stored.east});
        clearAreaErrors();
        const CoordinateSystemRow row = readSystem(db, "CSG_B", "");
        EXPECT_EQ(lastAreaErrors(), c.error) << c.what;
        EXPECT_NEAR(row.bounds.south, c.expected.south, 1e-12) << c.what;
        EXPECT_NEAR(row.bounds.north, c.expected.north, 1e-12) << c.what;
        EXPECT_NEAR(row.bounds.west, c.expected.west, 1e-12) << c.what;
        EXPECT_NEAR(row.bounds.east, c.expected.east, 1e-12) << c.what;
        // The listing over the area ends and stays a document with one choice.
        CSTransFactory factory(path.c_str());
        const auto list = entries(listing(factory, "CSP_A", "Z1", "CSP_B", "Z1"));
        EXPECT_FALSE(list.empty()) << c.what;
    }
}

// A catalogue whose far system lost its id and whose grid names a projection
// that is not stored, over an area with infinite bounds: the listing ends.
TEST_F(Catalog, ListingOverABrokenCatalogueEnds) {
    const double inf = std::numeric_limits<double>::infinity();
    updateFixture(path, "UPDATE CoordinateSystems SET ProjectionID=?1 WHERE CoordinateSystemID='CSP_B'", {},
                  "CSP" + std::string(15, '\xFF'));
    updateFixture(path, "UPDATE CoordinateSystems SET CoordinateSystemID=?1 WHERE CoordinateSystemID='CSG_FAR'", {}, "");
    updateFixture(path,
                  "UPDATE GeographicAreas SET SouthBoundLat=?1, NorthBoundLat=?2, WestBoundLon=?3, "
                  "EastBoundLon=?4 WHERE AreaID='AR_SMALL'",
                  {0, inf, inf, inf});
    CSTransFactory factory(path.c_str());
    const std::string doc = listing(factory, "CSP_A", "Z1", "CSP_B", "Z1");
    EXPECT_NE(doc.find("</TRANSFORM_LIST>\n"), std::string::npos);
    EXPECT_EQ(lastAreaErrors(), "area AR_SMALL: north inf is not a finite latitude\n");
    const AreaBounds a{0.6, 1.2, -0.2, 0.6}, b{0, inf, inf, inf};
    const AreaBounds r = intersectBounds(a, b);
    EXPECT_TRUE(r.south == 0 && r.north == 0 && r.west == 0 && r.east == 0);
}

// Twelve local systems each linked to every other (66 stored steps) hold
// billions of simple chains; the search stops at its bound and the listing
// ends with the direct step and what it found before.
TEST_F(Catalog, DenselyLinkedLocalSystemsListInBoundedTime) {
    constexpr int kSystems = 12;
    const auto id = [](int i) { return std::string(i < 10 ? "CSL_0" : "CSL_") + std::to_string(i); };
    for (int i = 0; i < kSystems; ++i)
        updateFixture(path,
                      "INSERT INTO CoordinateSystems VALUES (?1, '', '', '', 'LOCAL', '', '', '', '', '', 'AR_EU', 0, "
                      "'', '', '')",
                      {}, id(i));
    for (int i = 0; i < kSystems; ++i)
        for (int j = i + 1; j < kSystems; ++j)
            updateFixture(path,
                          "INSERT INTO Transformations VALUES (?1, 'MDL_HELMERT', substr(?1, 5, 6), '', '', '', "
                          "substr(?1, 12, 6), '', '', '', 'AR_EU', 0, 1, '', '', '')",
                          {}, "TRN_" + id(i) + "_" + id(j));
    CSTransFactory factory(path.c_str());
    const auto list = entries(listing(factory, "CSL_00", "", "CSL_01", ""));
    EXPECT_FALSE(list.empty());
    EXPECT_TRUE(std::any_of(list.begin(), list.end(),
                            [](const std::string& e) { return e.find("NAME=\"TRN_CSL_00_CSL_01\"") != std::string::npos; }));
}

TEST_F(Catalog, QueriesRebindAndOrderByPreferenceThenRevision) {
    TransformationFrom from(db);
    TransformationRow row;
    from.bind("CSE_A", "", "", "");
    std::vector<std::string> ids;
    while (from.next(row)) ids.push_back(row.TransformationID);
    EXPECT_EQ(ids, (std::vector<std::string>{"TRN_A_TO_B", "TRN_A_TO_B_OLD", "TRN_A_TO_FAR", "TRN_A_TO_B_RARE"}));
    // Read part of another system's rows, then bind again: it starts afresh.
    from.bind("CSG_A", "", "", "");
    ASSERT_TRUE(from.next(row));
    from.bind("CSE_A", "", "", "");
    ASSERT_TRUE(from.next(row));
    EXPECT_EQ(row.TransformationID, "TRN_A_TO_B");

    LocalizedNames names(db);
    EXPECT_EQ(names.lookup("TRN_A_TO_B", "de-DE"), "A nach B");
    EXPECT_EQ(names.lookup("TRN_A_TO_B", "fr-FR"), "A to B");
    EXPECT_EQ(names.lookup("TRN_A_TO_C", "de-DE"), "TRN_A_TO_C");
}

TEST(CatalogClosed, MissingFileGivesEmptyStatements) {
    const Connection db = std::make_shared<sqdb::Db>("/nonexistent/CoordinateSystemDB.db3");
    EXPECT_FALSE(db->isOpen());
    CoordinateSystemByID query(db);
    CoordinateSystemRow row;
    EXPECT_FALSE(query.bind("CSG_A", ""));
    EXPECT_FALSE(query.next(row));
    GeoidsAll geoids(db);
    EXPECT_FALSE(geoids.bind());
}

TEST_F(Catalog, ParameterValuesCarriedToTheEpoch) {
    const ElementWriter writer(db);
    TransformationByID byId(db);
    auto element = [&](const char* id, bool forward) {
        TransformationRow row;
        byId.bind(id);
        byId.next(row);
        return writer.modelElement(row, forward);
    };
    // Stored 1.5 at 2000 with 0.1 a year; no ellipsoid on the ECEF source.
    EXPECT_EQ(element("TRN_A_TO_B", true),
              "\t\t<MDL_HELMERT PAR_SEMI_MAJOR_AXIS_SOURCE=\"\" PAR_X_AXIS_TRANSLATION=\"1.5\" "
              "PAR_X_AXIS_TRANSLATION_EPOCH=\"2000\" PAR_X_AXIS_TRANSLATION_RATE=\"0.1\" forward=\"true\"/>\n");
    {
        EpochReset epoch(2010.0);
        EXPECT_EQ(element("TRN_A_TO_B", false),
                  "\t\t<MDL_HELMERT PAR_SEMI_MAJOR_AXIS_SOURCE=\"\" PAR_X_AXIS_TRANSLATION=\"2.5\" "
                  "PAR_X_AXIS_TRANSLATION_EPOCH=\"2010\" PAR_X_AXIS_TRANSLATION_RATE=\"0.1\" forward=\"false\"/>\n");
        // Epoch year 0: a constant, whatever the rate.
        EXPECT_EQ(element("TRN_A_TO_B_OLD", true),
                  "\t\t<MDL_HELMERT PAR_SEMI_MAJOR_AXIS_SOURCE=\"\" PAR_X_AXIS_TRANSLATION=\"7\" forward=\"true\"/>\n");
    }
    // Ellipsoid and meridian values the model takes from the systems it joins.
    EXPECT_EQ(element("TRN_A_TO_C", true),
              "\t\t<MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET=\""
              "0.04079234433\" PAR_SEMI_MAJOR_AXIS_SOURCE=\"6378137\" PAR_SEMI_MAJOR_AXIS_TARGET=\"6377397.155\" "
              "PAR_X_AXIS_TRANSLATION=\"100\" forward=\"true\"/>\n");
    EXPECT_EQ(element("TRN_A_TO_C_GRID", true),
              "\t\t<MDL_NTV2 PAR_LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE=\"a&lt;b&gt;&amp;&quot;c&apos;.gsb\" "
              "forward=\"true\"/>\n");
}

TEST(ElementWriterText, NumbersAndEscaping) {
    EXPECT_EQ(formatNumber(2010.0), "2010");
    EXPECT_EQ(formatNumber(6378137.0), "6378137");
    EXPECT_EQ(formatNumber(0.00335281066474748), "0.00335281066474748");
    EXPECT_EQ(formatNumber(2.5e-9), "2.5e-09");
    EXPECT_EQ(xmlEscape("<\"a\" & 'b'>\xC3\xA9"), "&lt;&quot;a&quot; &amp; &apos;b&apos;&gt;\xC3\xA9");
    // Bytes an XML document cannot hold: a cut sequence, a stray continuation
    // byte, a surrogate and a control character.
    EXPECT_EQ(xmlEscape("a\xC3 b\x80 \xED\xA0\x80\x01\tz"),
              "a\xEF\xBF\xBD b\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\tz");
}

// An XML parser folds a raw tab or line end inside an attribute value into a
// blank (XML 1.0, 3.3.3), so names written as attributes must carry them as
// references to read back as they were stored.
TEST(ElementWriters, AttributeValuesSurviveAParser) {
    const std::string name = "Zone\t12\r\nNorth & \"old\"";
    const std::string document = "<T NAME=\"" + xmlEscapeAttribute(name) + "\"/>";
    xml::EventReader reader;
    ASSERT_TRUE(reader.Load(document)) << reader.Error();
    const std::string read = reader.Events().front().node.attribute("NAME").value();
    EXPECT_EQ(read, name);
}

TEST(IntersectBounds, Cases) {
    struct Case {
        const char* what;
        AreaBounds a, b, expected;
    } cases[] = {
        {"overlap", {0, 1, 0, 1}, {0.5, 2, 0.5, 2}, {0.5, 1, 0.5, 1}},
        {"inner inside outer", {-1, 1, -3, 3}, {0, 0.5, 1, 2}, {0, 0.5, 1, 2}},
        {"disjoint latitudes", {0, 1, 0, 1}, {2, 3, 0, 1}, {0, 0, 0, 0}},
        {"disjoint longitudes", {0, 1, 0, 1}, {0, 1, 2, 3}, {0, 0, 0, 0}},
        {"empty box", {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 0, 0}},
        {"across the antimeridian", {0, 1, 3.0, -3.0 + 2 * std::numbers::pi}, {0, 1, -3.1, -2.9}, {0, 1, -3.1, -3.0}},
    };
    for (const auto& c : cases) {
        const AreaBounds r = intersectBounds(c.a, c.b);
        EXPECT_NEAR(r.south, c.expected.south, 1e-12) << c.what;
        EXPECT_NEAR(r.north, c.expected.north, 1e-12) << c.what;
        EXPECT_NEAR(r.west, c.expected.west, 1e-12) << c.what;
        EXPECT_NEAR(r.east, c.expected.east, 1e-12) << c.what;
    }
}

TEST_F(Catalog, GridToGridThroughTheStoredHelmert) {
    CSTransFactory factory(path.c_str());
    const std::string doc = listing(factory, "CSP_A", "Z1", "CSP_B", "Z1");
    const auto list = entries(doc);
    ASSERT_GE(list.size(), 3u);
    // Sorted by bytes, without duplicates, one selected.
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    EXPECT_EQ(std::adjacent_find(list.begin(), list.end()), list.end());
    EXPECT_EQ(std::count_if(list.begin(), list.end(),
                            [](const std::string& e) { return e.find("selected=\"true\"") != std::string::npos; }),
              1);
    const auto selected = std::find_if(list.begin(), list.end(),
                                       [](const std::string& e) { return e.find("selected=\"true\"") != std::string::npos; });
    EXPECT_EQ(selected->substr(0, selected->find(" \n")), "\t<TRANSFORM NAME=\"TM 9 / A (ECEF) / A to B / B (ECEF) / TM 9\"");
    // Projection inverse, geodetic inverse, the stored step, geodetic, projection.
    std::vector<std::string> steps;
    for (std::size_t at = selected->find("\t\t<"); at != std::string::npos; at = selected->find("\t\t<", at + 1))
        steps.push_back(selected->substr(at + 3, selected->find(' ', at) - at - 3));
    EXPECT_EQ(steps, (std::vector<std::string>{"MPR_TRANSVERSE_MERCATOR", "MDL_GEODETIC", "MDL_HELMERT", "MDL_GEODETIC",
                                               "MPR_TRANSVERSE_MERCATOR"}));
    EXPECT_NE(selected->find("forward=\"false\"/>\n\t\t<MDL_GEODETIC"), std::string::npos);
    // The candidate's area is the small area of the Helmert and of datum B.
    EXPECT_NE(selected->find("SOUTH_BOUND_LAT=\"0.8\""), std::string::npos);
    EXPECT_NE(doc.find("SOURCE_COORDINATE_SYSTEM_NAME=\"CSP_A / Zone 1\""), std::string::npos);
    EXPECT_NE(doc.find("GENERATOR=\"CRSMATH 2.6.3.61111\""), std::string::npos);
    EXPECT_NE(doc.find("EPOCH=\"0\""), std::string::npos);
    bool ran = false;
    EXPECT_TRUE(factory_test::xmllintAccepts(dir, doc, &ran));

    // The selected chain can be built from the document.
    CSTransBase* chain = CSTransFactory::createUtf8(doc.c_str());
    EXPECT_NE(chain, nullptr);
    CSTransFactory::destroy(chain);
}

TEST_F(Catalog, EcefSystemsOfferTheSevenParameterRowOfTheirGeodeticSystems) {
    CSTransFactory factory(path.c_str());
    const auto list = entries(listing(factory, "CSE_A", "", "CSE_C", ""));
    // The row between CSG_A and CSG_C, ellipsoids taken from the ECEF systems
    // (which have none); the NTv2 row between them is not offered this way.
    const auto pv = std::find_if(list.begin(), list.end(),
                                 [](const std::string& e) { return e.find("NAME=\"TRN_A_TO_C\"") != std::string::npos; });
    ASSERT_NE(pv, list.end());
    EXPECT_NE(pv->find("PAR_SEMI_MAJOR_AXIS_SOURCE=\"\" PAR_SEMI_MAJOR_AXIS_TARGET=\"\""), std::string::npos);
    EXPECT_TRUE(std::none_of(list.begin(), list.end(),
                             [](const std::string& e) { return e.find("NAME=\"TRN_A_TO_C_GRID\"") != std::string::npos; }));
}

TEST_F(Catalog, ListingEdgeCases) {
    CSTransFactory factory(path.c_str());
    const std::string noTransformation =
        "\t<TRANSFORM NAME=\"No transformation\" selected=\"true\">\n\t\t<MDL_NONE />\n\t</TRANSFORM>\n";
    // A source that is not stored; its id still reaches the head, escaped.
    const std::string unknown = listing(factory, "CSG_\"<&>", "", "CSG_A", "");
    EXPECT_EQ(entries(unknown), std::vector<std::string>{noTransformation});
    EXPECT_NE(unknown.find("\tSOURCE_COORDINATE_SYSTEM_ID=\"CSG_&quot;&lt;&amp;&gt;\" \n"), std::string::npos);
    bool ran = false;
    EXPECT_TRUE(factory_test::xmllintAccepts(dir, unknown, &ran));
    // A target vertical system without a geoid: nothing reaches it.
    EXPECT_EQ(entries(listing(factory, "CSG_A", "", "CSG_A", "", "CSV_H")), std::vector<std::string>{noTransformation});
    // Areas that do not meet: all four bounds 0.
    const auto far = entries(listing(factory, "CSG_A", "", "CSG_FAR", ""));
    ASSERT_FALSE(far.empty());
    EXPECT_NE(far[0].find("SOUTH_BOUND_LAT=\"0\" \n\tNORTH_BOUND_LAT=\"0\" \n\tWEST_BOUND_LON=\"0\" \n\tEAST_BOUND_LON=\"0\""),
              std::string::npos);

    // The same system: the identity over the system's area.
    const auto same = entries(listing(factory, "CSG_A", "", "CSG_A", ""));
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same[0],
              "\t<TRANSFORM NAME=\"Identical Transformation\" \n\tSOUTH_BOUND_LAT=\"0.6\" \n\tNORTH_BOUND_LAT=\"1.2\" "
              "\n\tWEST_BOUND_LON=\"-0.2\" \n\tEAST_BOUND_LON=\"0.6\" \n\tselected=\"true\">\n\t\t<MDL_IDENTICAL />\n"
              "\t</TRANSFORM>\n");

    EpochReset epoch(2010.0);
    EXPECT_NE(listing(factory, "CSG_A", "", "CSG_A", "").find("\tEPOCH=\"2010\" \n"), std::string::npos);
}

TEST_F(Catalog, GeoidStepToATargetVerticalSystem) {
    CSTransFactory factory(path.c_str());
    const auto list = entries(listing(factory, "CSG_A", "", "CSG_A", "", "CSV_H", "TRN_GEOID_A"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].substr(0, list[0].find(" \n")), "\t<TRANSFORM NAME=\"Heights H\"");
    EXPECT_EQ(list[0].find("GEOID_JOINT_ADAPTER"), std::string::npos);
    // The geoid is defined on the step's own system: the stand-by adapter is the identity.
    EXPECT_NE(list[0].find("\t\t<GEOID_ADAPTER forward=\"true\">\n\t\t\t<JOINT_ADAPTER forward=\"true\">\n"
                           "\t\t\t\t<MDL_IDENTICAL />\n\t\t\t</JOINT_ADAPTER>\n\t\t\t<JOINT_ADAPTER forward=\"true\">\n"
                           "\t\t\t\t<MDL_GEOGRAPHIC3D_TO_GRAVITYRELATEDHEIGHT_EGM PAR_GEOID_MODEL_FILE=\"egm96_15.gtx\""),
              std::string::npos);
}

TEST_F(Catalog, GeoidAdapterAcrossPrimeMeridians) {
    const ElementWriter writer(db);
    // Heights on datum C (Paris) from a geoid defined on datum A (Greenwich).
    const GeoidAdapterText t =
        writer.geoidAdapter(readSystem(db, "CSG_C", ""), readSystem(db, "CSV_H", ""), "TRN_GEOID_A", false);
    EXPECT_EQ(t.base.CoordinateSystemID, "CSG_A");
    EXPECT_EQ(t.standBy,
              "\t\t\t<JOINT_ADAPTER forward=\"true\">\n\t\t\t\t<MDL_LONGITUDE_ROTATION PAR_LONGITUDE_OFFSET=\""
              "0.04079234433\" forward=\"true\" />\n\t\t\t</JOINT_ADAPTER>\n");
    // A vertical system the geoid does not reach: no adapter.
    EXPECT_TRUE(
        writer.geoidAdapter(readSystem(db, "CSG_A", ""), readSystem(db, "CSV_OTHER", ""), "TRN_GEOID_A", true).element.empty());
    EXPECT_TRUE(writer.geoidAdapter(readSystem(db, "CSG_A", ""), readSystem(db, "CSV_H", ""), "TRN_NONE", true).element.empty());
}

TEST_F(Catalog, GeoidList) {
    CSTransFactory factory(path.c_str());
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<GEOID_LIST>\n";
    const std::string item =
        "<Transformations TransformationName=\"TRN_GEOID_A\"><TransformationID>TRN_GEOID_A</TransformationID>"
        "<TransformationModelID>MDL_GEOGRAPHIC3D_TO_GRAVITYRELATEDHEIGHT_EGM</TransformationModelID>"
        "<SourceCoordinateSystemID>CSG_A</SourceCoordinateSystemID><SourceCoordinateSystemZN></SourceCoordinateSystemZN>"
        "<SourceVerticalSystemID></SourceVerticalSystemID><SourceVerticalSystemZN></SourceVerticalSystemZN>"
        "<TargetCoordinateSystemID></TargetCoordinateSystemID><TargetCoordinateSystemZN></TargetCoordinateSystemZN>"
        "<TargetVerticalSystemID>CSV_H</TargetVerticalSystemID><TargetVerticalSystemZN></TargetVerticalSystemZN>"
        "<AreaID>AR_EU</AreaID><Editable>0</Editable><Preferable>1</Preferable>"
        "<InformationSource>x &amp; y</InformationSource><Remarks></Remarks><RevisionDate></RevisionDate>"
        "<SouthBoundLat>0.6</SouthBoundLat><NorthBoundLat>1.2</NorthBoundLat><WestBoundLon>-0.2</WestBoundLon>"
        "<EastBoundLon>0.6</EastBoundLon></Transformations>\n";
    EXPECT_EQ(take(factory.fetchGeoidsUtf8("", "", "en-US")), head + item + "</GEOID_LIST>\n");
    EXPECT_EQ(take(factory.fetchGeoidsUtf8("CSV_H", "", "en-US")), head + item + "</GEOID_LIST>\n");
    EXPECT_EQ(take(factory.fetchGeoidsUtf8("CSV_OTHER", "", "en-US")), head + "</GEOID_LIST>\n");
}

TEST_F(Catalog, DatumInformation) {
    CSTransFactory factory(path.c_str());
    const double bessel = 0.00334277318217481, grs80 = 0.00335281068118232, wgs84 = 0.00335281066474748;
    struct Case {
        const char* id;
        const char* zone;
        int type;
        double a, f, pm;
        bool found;  // findDatumInfo: the catalogue holds the ellipsoid
    } cases[] = {
        {"CSP_A", "Z1", 3, 6378137, grs80, 0, true},                   // grid on a geodetic system
        {"CSP_AA", "Z2", 3, 6378137, grs80, 0, true},                  // grid on a grid on a geodetic system
        {"CSP_AAA", "Z3", 3, 6378137, wgs84, 0, false},                // three levels: defaults
        {"CSE_C", "ZC", 1, 6377397.155, bessel, 0.04079234433, true},  // through CSG_C with an empty zone
        {"CSE_A", "", 1, 6378137, grs80, 0, true},
        {"CSG_B", "", 2, 6377397.155, bessel, 0, true},
        {"CSV_H", "", 5, 6378137, wgs84, 0, false},
        {"CSG_NONE", "", 0, 6378137, wgs84, 0, false},
    };
    for (const auto& c : cases) {
        const DatumInfo info = factory.getDatumInfo(c.id, c.zone);
        EXPECT_EQ(info.SystemType, c.type) << c.id;
        EXPECT_EQ(info.SemiMajorAxis, c.a) << c.id;
        EXPECT_EQ(info.Flattening, c.f) << c.id;
        EXPECT_EQ(info.GreenwichLongitude, c.pm) << c.id;
        // The same record when found; else the caller's, untouched.
        DatumInfo kept{9, 1, 0.5, 2};
        EXPECT_EQ(factory.findDatumInfo(c.id, c.zone, kept), c.found) << c.id;
        EXPECT_EQ(kept.SystemType, c.found ? c.type : 9) << c.id;
        EXPECT_EQ(kept.SemiMajorAxis, c.found ? c.a : 1) << c.id;
        EXPECT_EQ(kept.GreenwichLongitude, c.found ? c.pm : 2) << c.id;
    }
    const DatumInfo wide = factory.getDatumInfo(u"CSG_B", u"");
    EXPECT_EQ(wide.SemiMajorAxis, 6377397.155);
}

TEST(FactoryWithoutDatabase, AnswersWithTheDefaults) {
    CSTransFactory factory("/nonexistent/CoordinateSystemDB.db3");
    const std::string doc = listing(factory, "CSG_WGS_84", "", "CSG_ETRS89", "");
    EXPECT_EQ(entries(doc), std::vector<std::string>{"\t<TRANSFORM NAME=\"No transformation\" selected=\"true\">\n"
                                                     "\t\t<MDL_NONE />\n\t</TRANSFORM>\n"});
    EXPECT_NE(doc.find("SOURCE_COORDINATE_SYSTEM_NAME=\"CSG_WGS_84\""), std::string::npos);
    const DatumInfo info = factory.getDatumInfo("CSG_WGS_84", "");
    EXPECT_EQ(info.SystemType, 0);
    EXPECT_EQ(info.SemiMajorAxis, 6378137.0);
    EXPECT_EQ(info.Flattening, 0.00335281066474748);
    EXPECT_EQ(info.GreenwichLongitude, 0.0);
    DatumInfo kept{9, 1, 0.5, 2};
    EXPECT_FALSE(factory.findDatumInfo("CSG_WGS_84", "", kept));
    EXPECT_EQ(kept.SemiMajorAxis, 1);
    EXPECT_EQ(take(factory.fetchGeoidsUtf8("", "", "en-US")),
              "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<GEOID_LIST>\n</GEOID_LIST>\n");
    // The "No transformation" document builds a chain that fails every point.
    CSTransBase* chain = CSTransFactory::createUtf8(doc.c_str());
    ASSERT_NE(chain, nullptr);
    double x, y, z;
    EXPECT_FALSE(chain->forward(0.1, 0.2, 0, &x, &y, &z));
    CSTransFactory::destroy(chain);
}

TEST(FactoryTexts, ConversionsAndWideTwins) {
    EXPECT_EQ(CSTransFactory::GetTransformationEpoch(), 0.0);
    char16_t* empty16 = CSTransFactory::utf8ToUnicode("");
    ASSERT_NE(empty16, nullptr);
    EXPECT_EQ(empty16[0], u'\0');
    CSTransFactory::freeString(empty16);
    char* empty8 = CSTransFactory::unicodeToUtf8(u"");
    ASSERT_NE(empty8, nullptr);
    EXPECT_EQ(empty8[0], '\0');
    CSTransFactory::freeString(empty8);
    const char* text = "Gau\xC3\x9F-Kr\xC3\xBCger \xE2\x82\xAC \xF0\x9D\x84\x9E";
    char16_t* wide = CSTransFactory::utf8ToUnicode(text);
    EXPECT_EQ(take(CSTransFactory::unicodeToUtf8(wide)), text);
    CSTransFactory::freeString(wide);
    // A lone surrogate cannot be converted: a new empty text.
    const char16_t broken[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(take(CSTransFactory::unicodeToUtf8(broken)), "");
    CSTransFactory::freeString(nullptr);
    CSTransFactory::destroy(nullptr);
}

TEST_F(Catalog, WideListingIsTheNarrowOneInUtf16) {
    CSTransFactory factory(path.c_str());
    std::u16string widePath(path.begin(), path.end());
    CSTransFactory factory16(widePath.c_str());
    char16_t* wide = factory16.fetchTransList(u"CSP_A", u"Z1", u"", u"", u"", u"CSP_B", u"Z1", u"", u"", u"", u"en-US");
    EXPECT_EQ(take(CSTransFactory::unicodeToUtf8(wide)), listing(factory, "CSP_A", "Z1", "CSP_B", "Z1"));
    CSTransFactory::freeString(wide);
}

TEST(Reader, HtdpBuildsAChain) {
    const TransPtr chain(
        CSTransFactory::createUtf8("<TRANSFORM_LIST><TRANSFORM><MDL_IDENTICAL/><MDL_HTDP PAR_X=\"1\"/>"
                                   "</TRANSFORM></TRANSFORM_LIST>"));
    EXPECT_NE(chain, nullptr);
}

}  // namespace

namespace {

// The rotation the geoid adapters write between prime meridians is evaluated
// when the document is read back.
TEST(Reader, LongitudeRotationBetweenPrimeMeridians) {
    struct Case {
        double offset, lon, expected;
    } cases[] = {
        {0.04079234433, 0.1, 0.14079234433},     // Paris to Greenwich
        {-0.04079234433, 0.1, 0.05920765567},    // and back
        {0.1, 3.1, 3.2 - 2 * std::numbers::pi},  // across the antimeridian
    };
    for (const auto& c : cases) {
        const std::string text = "<TRANSFORM_LIST><TRANSFORM><MDL_LONGITUDE_ROTATION PAR_LONGITUDE_OFFSET=\"" +
                                 formatNumber(c.offset) + "\" forward=\"true\" /></TRANSFORM></TRANSFORM_LIST>";
        CSTransBase* chain = CSTransFactory::createUtf8(text.c_str());
        ASSERT_NE(chain, nullptr);
        double lat, lon, h, blat, blon, bh;
        ASSERT_TRUE(chain->forward(0.8, c.lon, 12.5, &lat, &lon, &h));
        EXPECT_EQ(lat, 0.8);
        EXPECT_NEAR(lon, c.expected, 1e-15);
        EXPECT_EQ(h, 12.5);
        ASSERT_TRUE(chain->inverse(lat, lon, h, &blat, &blon, &bh));
        EXPECT_NEAR(blon, c.lon, 1e-15);
        CSTransFactory::destroy(chain);
    }
}

}  // namespace
