// Rewrites of a transform script: pruning, unwinding of joint adapters, the
// side conversions and the datum of a side; the rewritten scripts run through
// the coordinate library's own reader against PROJ's cs2cs and cct.
#include "ScriptTestSupport.h"

#include "crsmath.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

using namespace scripttest;
using SpacialReferencing::DatumInfo;

// Pruning and unwinding: the tree after one call, and the call's result.
TEST(ScriptPruning, RemoveAllButSelectedAndUnwind) {
    // This text is used as a printf format, with %s taking the adapter's own attributes. Its three
    // children cover the direction cases: true, absent and false.
    const std::string adapter = "<JOINT_ADAPTER %s><P forward=\"true\"/><Q/><R forward=\"false\"/></JOINT_ADAPTER>";
    auto with = [&](const char* attr) {
        char buf[256];
        std::snprintf(buf, sizeof buf, adapter.c_str(), attr);
        return "<TRANSFORM_LIST><TRANSFORM selected=\"true\"><M1/>" + std::string(buf) + "<M2/></TRANSFORM></TRANSFORM_LIST>";
    };
    // A forward adapter is replaced by its children in place: their order and their flags stay,
    // and Q does not gain a forward attribute.
    const std::string straight =
        "<TRANSFORM_LIST><TRANSFORM selected=\"true\"><M1/><P forward=\"true\"/><Q/>"
        "<R forward=\"false\"/><M2/></TRANSFORM></TRANSFORM_LIST>";
    // A reverse adapter turns the order round and flips each direction, with a missing one counted
    // as forward. P true, Q, R false thus becomes R true, Q false, P false, still between M1 and
    // M2.
    const std::string reversed =
        "<TRANSFORM_LIST><TRANSFORM selected=\"true\"><M1/><R forward=\"true\"/>"
        "<Q forward=\"false\"/><P forward=\"false\"/><M2/></TRANSFORM></TRANSFORM_LIST>";
    // Holds one child of each sort, so the two pruning modes differ just in the
    // LOCALIZATION_PROJECT. The root attribute X must outlive both.
    const std::string mixed =
        "<TRANSFORM_LIST X=\"1\"><TRANSFORM selected=\"false\"/><TRANSFORM selected=\"true\"/>"
        "<LOCALIZATION_PROJECT/><OTHER/></TRANSFORM_LIST>";
    // kPruneKeep is pruning with the flag that retains LOCALIZATION_PROJECT; kPrune passes false.
    enum Op { kPrune, kPruneKeep, kUnwind };
    struct Case {
        const char* what;
        Op op;
        std::string before, after;
        bool result;
    } cases[] = {
        {"not a list", kPrune, "<TRANSFORM selected=\"true\"><A/></TRANSFORM>", "<TRANSFORM selected=\"true\"><A/></TRANSFORM>",
         false},
        {"not a list", kUnwind, "<TRANSFORM><JOINT_ADAPTER/></TRANSFORM>", "<TRANSFORM><JOINT_ADAPTER/></TRANSFORM>", false},
        {"only the selected one", kPrune, mixed, "<TRANSFORM_LIST X=\"1\"><TRANSFORM selected=\"true\"/></TRANSFORM_LIST>", true},
        {"selected and localization", kPruneKeep, mixed,
         "<TRANSFORM_LIST X=\"1\"><TRANSFORM selected=\"true\"/><LOCALIZATION_PROJECT/></TRANSFORM_LIST>", true},
        {"nothing selected", kPrune,
         "<TRANSFORM_LIST><TRANSFORM/><TRANSFORM selected=\"TRUE\"/><LOCALIZATION_PROJECT/></TRANSFORM_LIST>",
         "<TRANSFORM_LIST/>", false},
        {"nothing selected, localization kept", kPruneKeep,
         "<TRANSFORM_LIST><TRANSFORM/><LOCALIZATION_PROJECT/></TRANSFORM_LIST>",
         "<TRANSFORM_LIST><LOCALIZATION_PROJECT/></TRANSFORM_LIST>", false},
        {"two selected both stay", kPrune,
         "<TRANSFORM_LIST><TRANSFORM selected=\"true\" n=\"1\"/><TRANSFORM selected=\"true\" n=\"2\"/></TRANSFORM_LIST>",
         "<TRANSFORM_LIST><TRANSFORM selected=\"true\" n=\"1\"/><TRANSFORM selected=\"true\" n=\"2\"/></TRANSFORM_LIST>", true},
        {"reverse adapter", kUnwind, with("forward=\"false\""), reversed, true},
        {"reverse adapter FALSE", kUnwind, with("forward=\"FALSE\""), reversed, true},
        {"reverse adapter 0", kUnwind, with("forward=\"0\""), reversed, true},
        {"straight adapter, no direction", kUnwind, with(""), straight, true},
        {"straight adapter, forward", kUnwind, with("forward=\"true\""), straight, true},
        {"empty adapter removed", kUnwind,
         "<TRANSFORM_LIST><TRANSFORM selected=\"true\"><A/><JOINT_ADAPTER/><B/></TRANSFORM></TRANSFORM_LIST>",
         "<TRANSFORM_LIST><TRANSFORM selected=\"true\"><A/><B/></TRANSFORM></TRANSFORM_LIST>", true},
        {"one level a call", kUnwind,
         "<TRANSFORM_LIST><TRANSFORM selected=\"true\"><JOINT_ADAPTER forward=\"false\"><A/>"
         "<JOINT_ADAPTER forward=\"true\"><B/></JOINT_ADAPTER></JOINT_ADAPTER></TRANSFORM></TRANSFORM_LIST>",
         "<TRANSFORM_LIST><TRANSFORM selected=\"true\"><JOINT_ADAPTER forward=\"false\"><B/></JOINT_ADAPTER>"
         "<A forward=\"false\"/></TRANSFORM></TRANSFORM_LIST>",
         true},
        {"adapters outside selected transforms untouched", kUnwind,
         "<TRANSFORM_LIST><TRANSFORM><JOINT_ADAPTER><A/></JOINT_ADAPTER></TRANSFORM></TRANSFORM_LIST>",
         "<TRANSFORM_LIST><TRANSFORM><JOINT_ADAPTER><A/></JOINT_ADAPTER></TRANSFORM></TRANSFORM_LIST>", true},
    };
    for (const auto& c : cases) {
        ScriptElement t = Tree(c.before);
        // The result is no sign of whether the tree changed. Pruning with nothing selected empties
        // the list and returns false, while unwinding a list that has nothing to unwind returns
        // true.
        const bool r = c.op == kUnwind ? t.UnwindJointAdapter() : t.RemoveAllButSelected(c.op == kPruneKeep);
        EXPECT_EQ(r, c.result) << c.what;
        // Trees are compared rather than texts, so the expected scripts need not follow the
        // printer's layout or attribute order.
        EXPECT_EQ(t, Tree(c.after)) << c.what << "\n" << N(t.ToString());
    }
    // A second call flattens the inner adapter.
    ScriptElement nested = Tree(cases[13].after);
    // The index 13 picks the row "one level a call" by its position, so a row inserted above it
    // shifts the index. That row leaves a reverse adapter around B; this call replaces it by B
    // with forward="false" and does not touch A, which was already flipped.
    EXPECT_TRUE(nested.UnwindJointAdapter());
    EXPECT_EQ(nested, Tree("<TRANSFORM_LIST><TRANSFORM selected=\"true\"><B forward=\"false\"/><A forward=\"false\"/>"
                           "</TRANSFORM></TRANSFORM_LIST>"));
}

// The source is geodetic (CSG_) and the target a grid (CSP_) with zone and vertical ids, which
// gives the conversions something to overwrite on each side. rootAttrs is pasted directly behind
// OTHER="o", so it has to begin with a space.
std::string Selected(const std::string& children, const std::string& rootAttrs = "") {
    return "<TRANSFORM_LIST SOURCE_COORDINATE_SYSTEM_ID=\"CSG_S\" SOURCE_COORDINATE_SYSTEM_ZN=\"z\" "
           "TARGET_COORDINATE_SYSTEM_ID=\"CSP_T\" TARGET_COORDINATE_SYSTEM_ZN=\"ZNA_T\" "
           "TARGET_VERTICAL_SYSTEM_ID=\"CSV_T\" OTHER=\"o\"" +
           rootAttrs + "><TRANSFORM selected=\"true\">" + children + "</TRANSFORM></TRANSFORM_LIST>";
}

// Lists the child names of the first TRANSFORM, each followed by a space, which is why the
// expected strings end in one. The tree must have at least one child, since front() on an empty
// vector is undefined.
std::string Children(const ScriptElement& t) {
    std::string out;
    for (const auto& c : t.children.front().children) out += N(c.name) + " ";
    return out;
}

TEST(ScriptConversion, GridToGeoStripsOneEnd) {
    // The target side is stripped from the back and the source side from the front, up to the
    // first element that is not of a grid or vertical kind. In the third row MDL_IDENTICAL goes, M
    // stops the walk, and the MPR_X before it survives.
    struct Case {
        bool target;
        std::string children, left;
    } cases[] = {
        {true, "<M/><MPR_X/><GEOID_ADAPTER/>", "M "},
        {false, "<MDL_UNIT_OF_MEASURE/><MPR_X/><M/><MDL_VERTCON/>", "M MDL_VERTCON "},
        {true, "<MPR_X/><M/><MDL_IDENTICAL/>", "MPR_X M "},
        {true, "<MPR_X/><MDL_GRID_PLANE_LOCALIZATION/><MDL_VERTICAL_OFFSET/>", ""},
        {true, "<M/><XMPR_A/>", "M XMPR_A "},  // MPR_ only as a prefix
        {false, "<mpr_a/><M/>", "mpr_a M "},   // and in upper case
        {true, "<M/><MDL_TRANS_DAT_RO/><MDL_GRID_2D_DIGITAL_MODEL/><MDL_GRID_PLANE_AND_VERTICAL_LOCALIZATION/>", "M "},
    };
    for (const auto& c : cases) {
        ScriptElement t = Tree(Selected(c.children));
        // The call succeeds whether it strips nothing, as with XMPR_A, or the whole chain, as in
        // the fourth row.
        EXPECT_TRUE(t.GridToGeo(c.target, u"CSG_NEW")) << c.children;
        EXPECT_EQ(Children(t), c.left) << c.children;
    }
    ScriptElement t = Tree(Selected("<M/><MPR_X/>"));
    ASSERT_TRUE(t.GridToGeo(true, u"CSG_NEW"));
    // The new id is also written as the name, which the script did not have before. Zone and
    // vertical attributes are set to empty instead of being removed, a vertical zone is added, and
    // the source side and OTHER stay as they were.
    const std::map<std::u16string, std::u16string, std::less<>> expected = {{u"OTHER", u"o"},
                                                                            {u"SOURCE_COORDINATE_SYSTEM_ID", u"CSG_S"},
                                                                            {u"SOURCE_COORDINATE_SYSTEM_ZN", u"z"},
                                                                            {u"TARGET_COORDINATE_SYSTEM_ID", u"CSG_NEW"},
                                                                            {u"TARGET_COORDINATE_SYSTEM_NAME", u"CSG_NEW"},
                                                                            {u"TARGET_COORDINATE_SYSTEM_ZN", u""},
                                                                            {u"TARGET_VERTICAL_SYSTEM_ID", u""},
                                                                            {u"TARGET_VERTICAL_SYSTEM_ZN", u""}};
    EXPECT_EQ(t.attributes, expected);
}

TEST(ScriptConversion, GridToGeoKeepsTheProjectionsEllipsoid) {
    // The catalogue's DHDN Soldner chain from WGS 84: an NTv2 shift, which
    // names no ellipsoid, then the projection on Bessel's.
    const std::string bessel = "PAR_SEMI_MAJOR_AXIS=\"6377397.155\" PAR_FLATTENING=\"0.003342773182174806\"";
    ScriptElement ntv2 =
        Tree(Selected("<MDL_NTV2 PAR_LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE=\"BETA2007.gsb\" "
                      "forward=\"false\"/><MPR_CASSINI_SOLDNER " +
                      bessel + " PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE=\"0\" forward=\"true\"/>"));
    // Stripping the projection would take away the chain's one mention of Bessel's ellipsoid, and
    // the side would then read as WGS 84. An MDL_IDENTICAL that carries the ellipsoid takes its
    // place.
    ASSERT_TRUE(ntv2.GridToGeo(true, u"CSG_NEW"));
    EXPECT_EQ(Children(ntv2), "MDL_NTV2 MDL_IDENTICAL ");
    // Reads the side back through the datum search, which shows that the added element is found
    // there and not just present in the list.
    const DatumInfo datum = ntv2.GetDatumInfo(true);
    EXPECT_EQ(datum.SemiMajorAxis, 6377397.155);
    EXPECT_NEAR(datum.Flattening, 0.003342773182174806, 1e-17);
    // The type comes from the new id: CSG_NEW has the geodetic prefix, while CSP_T, which it
    // replaced, would give 3.
    EXPECT_EQ(datum.SystemType, 2);
    // A chain whose geodetic step already names the projection's ellipsoid is left as it is.
    ScriptElement helmert = Tree(Selected("<MDL_HELMERT/><MDL_GEODETIC " + bessel +
                                          " forward=\"true\"/>"
                                          "<MPR_CASSINI_SOLDNER " +
                                          bessel + " forward=\"true\"/>"));
    ASSERT_TRUE(helmert.GridToGeo(true, u"CSG_NEW"));
    EXPECT_EQ(Children(helmert), "MDL_HELMERT MDL_GEODETIC ");
    // And a chain that names no ellipsoid at all stays without one.
    ScriptElement bare = Tree(Selected("<M/><MPR_X/>"));
    ASSERT_TRUE(bare.GridToGeo(true, u"CSG_NEW"));
    EXPECT_EQ(Children(bare), "M ");
}

TEST(ScriptConversion, GeoToGridAndGeoToEcefElements) {
    // Texts of "%.15g" of the values, as C's printf gives them.
    ScriptElement grid = Tree("<TRANSFORM_LIST><TRANSFORM selected=\"true\"><M/></TRANSFORM></TRANSFORM_LIST>");
    // Angles go in as degrees and are written as radians: 45 becomes 0.785398163397448. The scale
    // is 1 + h/R with the Gaussian mean radius at the latitude, about 6378101.03 m at 45 degrees,
    // so 1000 m gives 1.00015678647849. M names no ellipsoid, so that of WGS 84 is written.
    ASSERT_TRUE(grid.GeoToGrid(45, 10, 1000, true, u"CSP_X"));
    // On the target side the new element is the last of the chain and runs forward, from geodetic
    // to grid.
    const ScriptElement& stereo = grid.children.front().children.back();
    EXPECT_EQ(stereo.name, u"MPR_OBLIQUE_STEREOGRAPHIC");
    const std::map<std::u16string, std::u16string, std::less<>> expected = {
        {u"PAR_LATITUDE_OF_NATURAL_ORIGIN", u"0.785398163397448"},
        {u"PAR_LONGITUDE_OF_NATURAL_ORIGIN", u"0.174532925199433"},
        {u"PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN", u"1.00015678647849"},
        {u"PAR_SEMI_MAJOR_AXIS", u"6378137"},
        {u"PAR_FLATTENING", u"0.00335281066474748"},
        {u"PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE", u"0"},
        {u"forward", u"true"}};
    EXPECT_EQ(stereo.attributes, expected);
    EXPECT_EQ(grid.attributes.at(u"TARGET_COORDINATE_SYSTEM_ID"), u"CSP_X");

    ScriptElement flat = Tree(Selected("<M/>", " SOURCE_COORDINATE_SYSTEM_NAME=\"n\""));
    // On the source side the projection is put in front and runs backwards, since the chain now
    // starts from grid coordinates. Height 0 leaves the scale at exactly 1. The target is already
    // a grid here, which does not matter for a change of the source.
    ASSERT_TRUE(flat.GeoToGrid(0, 0, 0, false, u"CSP_Y"));
    EXPECT_EQ(flat.children.front().children.front().attributes.at(u"PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN"), u"1");
    EXPECT_EQ(flat.children.front().children.front().attributes.at(u"forward"), u"false");

    ScriptElement ecef = Tree("<TRANSFORM_LIST><TRANSFORM selected=\"true\"><M/></TRANSFORM></TRANSFORM_LIST>");
    // MDL_GEODETIC has the opposite sense to the projection: forward means from ECEF to geodetic.
    // At the target end it is therefore written with forward="false", and at the source end below
    // with "true".
    ASSERT_TRUE(ecef.GeoToEcef(true, u"CSE_X"));
    EXPECT_EQ(N(ecef.children.front().children.back().ToString()),
              "<MDL_GEODETIC PAR_FLATTENING=\"0.00335281066474748\" PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE=\"0\" "
              "PAR_SEMI_MAJOR_AXIS=\"6378137\" forward=\"false\" />\n");
    ScriptElement source = Tree(
        "<TRANSFORM_LIST><TRANSFORM selected=\"true\"><M PAR_SEMI_MAJOR_AXIS=\"6378245\" "
        "PAR_FLATTENING=\"0.0033523298692591\" PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE=\"0.5\"/>"
        "</TRANSFORM></TRANSFORM_LIST>");
    // The ellipsoid and prime meridian are taken over from the chain's own M. The printout lists
    // attributes in name order, which the expected text relies on.
    ASSERT_TRUE(source.GeoToEcef(false, u"CSE_Y"));
    EXPECT_EQ(N(source.children.front().children.front().ToString()),
              "<MDL_GEODETIC PAR_FLATTENING=\"0.0033523298692591\" PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE=\"0.5\" "
              "PAR_SEMI_MAJOR_AXIS=\"6378245\" forward=\"true\" />\n");

    // Two selected: both pruned and unwound, the element goes to the first,
    // the ellipsoid comes from the last that names one.
    ScriptElement two = Tree(
        "<TRANSFORM_LIST><TRANSFORM selected=\"true\"><JOINT_ADAPTER><A/></JOINT_ADAPTER>"
        "</TRANSFORM><TRANSFORM selected=\"true\"><JOINT_ADAPTER><P PAR_SEMI_MAJOR_AXIS=\"7\" "
        "PAR_FLATTENING=\"0.5\"/></JOINT_ADAPTER></TRANSFORM></TRANSFORM_LIST>");
    // Both transforms lose their adapters, so the conversion includes one unwinding. The axis 7
    // and flattening 0.5 are found in the second transform although the new element is appended to
    // the first.
    ASSERT_TRUE(two.GeoToEcef(true, u"CSE_Z"));
    EXPECT_EQ(two, Tree("<TRANSFORM_LIST TARGET_COORDINATE_SYSTEM_ID=\"CSE_Z\" TARGET_COORDINATE_SYSTEM_NAME=\"CSE_Z\" "
                        "TARGET_COORDINATE_SYSTEM_ZN=\"\" TARGET_VERTICAL_SYSTEM_ID=\"\" TARGET_VERTICAL_SYSTEM_ZN=\"\">"
                        "<TRANSFORM selected=\"true\"><A/><MDL_GEODETIC PAR_FLATTENING=\"0.5\" "
                        "PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE=\"0\" PAR_SEMI_MAJOR_AXIS=\"7\" forward=\"false\"/>"
                        "</TRANSFORM><TRANSFORM selected=\"true\"><P PAR_SEMI_MAJOR_AXIS=\"7\" PAR_FLATTENING=\"0.5\"/>"
                        "</TRANSFORM></TRANSFORM_LIST>"));
}

TEST(ScriptConversion, RefusedScriptsAndSides) {
    const std::string selected = "<TRANSFORM selected=\"true\"><M/></TRANSFORM><LOCALIZATION_PROJECT/>";
    // The prefix of the id on the converted side decides: CSP_, CSE_ and CSL_ are refused, while
    // CSG_, CSV_, an empty id and a missing one are accepted. The id of the other side has no say,
    // as the row with a grid source and a geodetic target shows.
    struct Case {
        const char* what;
        std::string text;
        bool target;
        bool result;  // of each of GeoToEcef and GeoToGrid
    } cases[] = {
        {"not a list", "<TRANSFORM selected=\"true\"/>", true, false},
        {"no selected TRANSFORM", "<TRANSFORM_LIST><TRANSFORM/><LOCALIZATION_PROJECT/></TRANSFORM_LIST>", true, false},
        {"grid side", "<TRANSFORM_LIST TARGET_COORDINATE_SYSTEM_ID=\"CSP_A\">" + selected + "</TRANSFORM_LIST>", true, false},
        {"ECEF side", "<TRANSFORM_LIST SOURCE_COORDINATE_SYSTEM_ID=\"CSE_A\">" + selected + "</TRANSFORM_LIST>", false, false},
        {"local side", "<TRANSFORM_LIST TARGET_COORDINATE_SYSTEM_ID=\"CSL_A\">" + selected + "</TRANSFORM_LIST>", true, false},
        {"geodetic side", "<TRANSFORM_LIST TARGET_COORDINATE_SYSTEM_ID=\"CSG_A\">" + selected + "</TRANSFORM_LIST>", true, true},
        {"grid source, geodetic target",
         "<TRANSFORM_LIST SOURCE_COORDINATE_SYSTEM_ID=\"CSP_A\">" + selected + "</TRANSFORM_LIST>", true, true},
        {"vertical id names no kind", "<TRANSFORM_LIST TARGET_COORDINATE_SYSTEM_ID=\"CSV_A\">" + selected + "</TRANSFORM_LIST>",
         true, true},
        {"empty id", "<TRANSFORM_LIST TARGET_COORDINATE_SYSTEM_ID=\"\">" + selected + "</TRANSFORM_LIST>", true, true},
    };
    for (const auto& c : cases) {
        // The conversions change the tree in place, even when they refuse. Hence one copy for each
        // method and a third that is merely pruned for comparison.
        ScriptElement a = Tree(c.text), b = a, g = a;
        EXPECT_EQ(a.GeoToEcef(c.target, u"CSE_N"), c.result) << c.what;
        EXPECT_EQ(b.GeoToGrid(1, 2, 3, c.target, u"CSP_N"), c.result) << c.what;
        // A tree that is no list is left out here, since pruning refuses it without changing it.
        if (!c.result && g.name == u"TRANSFORM_LIST") {
            // Refused after the pruning: no localization and no unselected TRANSFORM survive.
            g.RemoveAllButSelected(false);
            EXPECT_EQ(a, g) << c.what;
            EXPECT_EQ(b, g) << c.what;
        }
    }
    ScriptElement notList = Tree("<MSHIFT/>");
    EXPECT_FALSE(notList.GridToGeo(true, u"CSG_A"));
}

TEST(ScriptDatum, SidesOfAChain) {
    // The transform carries a separate ellipsoid for each of its ends, and the %s direction says
    // which end faces which side of the chain. Just the target end has a prime meridian, so 0.25
    // in a result shows which pair was read.
    const std::string a =
        "<A forward=\"%s\" PAR_SEMI_MAJOR_AXIS_SOURCE=\"6378245\" "
        "PAR_FLATTENING_SOURCE=\"0.0033523298692591\" PAR_SEMI_MAJOR_AXIS_TARGET=\"6378137\" "
        "PAR_FLATTENING_TARGET=\"0.0033528106811823\" PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET=\"0.25\"/>";
    auto withA = [&](const char* forward, const std::string& rest) {
        char buf[512];
        std::snprintf(buf, sizeof buf, a.c_str(), forward);
        return Selected(buf + rest);
    };
    const std::string p = "<P PAR_SEMI_MAJOR_AXIS=\"6378137\" PAR_FLATTENING=\"0.0033528106811823\"/>";
    // The empty prime meridian must read as 0 without making the ellipsoid itself unusable.
    const std::string k =
        "<K PAR_SEMI_MAJOR_AXIS=\"6378245\" PAR_FLATTENING=\"0.0033523298692591\" "
        "PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE=\"\"/>";
    // a, f and pm are the expected semi-major axis, flattening and Greenwich longitude of the side
    // that target names.
    struct Case {
        const char* what;
        std::string text;
        bool target;
        double a, f, pm;
    } cases[] = {
        {"[A, P] source: A's source pair", withA("true", p), false, 6378245, 0.0033523298692591, 0},
        {"[A, P] target: P", withA("true", p), true, 6378137, 0.0033528106811823, 0},
        {"A backwards, source: its target pair", withA("false", p), false, 6378137, 0.0033528106811823, 0.25},
        {"A without direction is passed over", Selected("<A PAR_SEMI_MAJOR_AXIS_SOURCE=\"1\" PAR_FLATTENING_SOURCE=\"1\"/>" + p),
         false, 6378137, 0.0033528106811823, 0},
        {"no ellipsoid: WGS 84", Selected("<M/>"), false, 6378137, 0.00335281066474748, 0},
        {"empty prime meridian reads 0", Selected(k), true, 6378245, 0.0033523298692591, 0},
        {"axis without flattening falls through",
         Selected(p + "<B PAR_SEMI_MAJOR_AXIS=\"1\" PAR_FLATTENING=\"\" forward=\"true\"/>"), true, 6378137, 0.0033528106811823,
         0},
        {"reverse adapter ends the search at its level",
         Selected("<JOINT_ADAPTER forward=\"false\"><B/><C/></JOINT_ADAPTER>" + p), false, 6378137, 0.00335281066474748, 0},
        {"adapter searched from its far end",
         Selected("<JOINT_ADAPTER forward=\"false\">" + k +
                  "<C forward=\"true\" PAR_SEMI_MAJOR_AXIS_TARGET=\"9\" "
                  "PAR_FLATTENING_TARGET=\"0.1\"/></JOINT_ADAPTER>"),
         false, 9, 0.1, 0},
        {"adapter without direction is passed over", Selected("<JOINT_ADAPTER/>" + k), false, 6378245, 0.0033523298692591, 0},
    };
    for (const auto& c : cases) {
        // The source side is searched from the front of the chain and the target side from the
        // back; the first usable ellipsoid wins. For a paired element the direction picks the
        // pair: A forward at the source gives its source pair, 6378245, and A backwards gives its
        // target pair, 6378137. Inside a reverse adapter both turn round, so the search starts at
        // C and takes its target axis, 9.
        const DatumInfo d = Tree(c.text).GetDatumInfo(c.target);
        // Exact comparison holds because the expected values are the same decimals as in the
        // script text, and both convert to the same double.
        EXPECT_EQ(d.SemiMajorAxis, c.a) << c.what;
        EXPECT_EQ(d.Flattening, c.f) << c.what;
        EXPECT_EQ(d.GreenwichLongitude, c.pm) << c.what;
    }
    EXPECT_EQ(Tree(Selected("<M/>")).GetDatumInfo(false).SystemType, 2);  // CSG_S
    EXPECT_EQ(Tree(Selected("<M/>")).GetDatumInfo(true).SystemType, 3);   // CSP_T
    // With an empty id and no transforms the type is 0.
    EXPECT_EQ(Tree("<TRANSFORM_LIST SOURCE_COORDINATE_SYSTEM_ID=\"\"/>").GetDatumInfo(false).SystemType, 0);
    // A tree that is not a transform list still yields a complete record: type 0 with the WGS 84
    // ellipsoid, so callers get no uninitialised values.
    const DatumInfo none = Tree("<MSHIFT/>").GetDatumInfo(true);
    EXPECT_EQ(none.SystemType, 0);
    EXPECT_EQ(none.SemiMajorAxis, 6378137.0);
    EXPECT_EQ(none.Flattening, 0.00335281066474748);
    // Two selected transforms that both name ellipsoids: the second decides.
    const ScriptElement two = Tree("<TRANSFORM_LIST><TRANSFORM selected=\"true\">" + p +
                                   "</TRANSFORM>"
                                   "<TRANSFORM selected=\"true\">" +
                                   k + "</TRANSFORM></TRANSFORM_LIST>");
    // The first transform would give 6378137, so this value can only come from the second.
    EXPECT_EQ(two.GetDatumInfo(true).SemiMajorAxis, 6378245);
    // The static form on an empty chain leaves the record alone.
    DatumInfo untouched{7, 1, 2, 3};
    // The record starts with values no search would produce, type 7 and axis 1, so a default
    // written by the static form would be seen. The WGS 84 fallback must therefore come from the
    // member form.
    EXPECT_FALSE(ScriptElement::GetDatumInfo({}, true, untouched));
    EXPECT_EQ(untouched.SemiMajorAxis, 1);
    EXPECT_EQ(untouched.SystemType, 7);
}

// Runs a PROJ tool on lines of input and returns its output lines.
std::vector<std::string> RunTool(const std::string& command, const std::string& input) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test programs that run side by side from overwriting each
    // other's files. Calls within one process share the name and have to follow one another.
    const fs::path in = fs::temp_directory_path() / ("crsexchange_tool_" + std::to_string(::getpid()) + ".txt");
    const fs::path out = in.string() + ".out";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the shell opens it.
    std::ofstream(in) << input;
    // The quotes let the temporary directory contain spaces. A failed tool is reported without
    // ending the function, so callers have to check the number of lines before they index them.
    EXPECT_EQ(std::system((command + " <'" + in.string() + "' >'" + out.string() + "'").c_str()), 0) << command;
    std::ifstream result(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(result, line);) lines.push_back(line);
    fs::remove(in);
    fs::remove(out);
    return lines;
}

// The library takes radians and the PROJ tools are given degrees, so test points are kept in
// degrees and multiplied by this on the library's side.
constexpr double kDeg = 3.141592653589793 / 180;
// Both ids are geodetic, so either conversion accepts either side. The single MDL_IDENTICAL names
// no ellipsoid, so the new element takes that of WGS 84, the same one the PROJ commands use.
const char* const kGeodeticList =
    "<TRANSFORM_LIST SOURCE_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\" TARGET_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\">"
    "<TRANSFORM selected=\"true\"><MDL_IDENTICAL/></TRANSFORM></TRANSFORM_LIST>";

// Passes the script to the library as 8-bit text. The caller owns the returned chain and releases
// it with CSharp_CSTransFactory_destroy. It must also test for null itself, because a gtest ASSERT
// cannot be used in a function that returns a value.
void* Build(const ScriptElement& script) {
    void* chain = CSharp_CSTransFactory_create(N(script.ToString()).c_str());
    EXPECT_NE(chain, nullptr) << N(script.ToString());
    return chain;
}

// The coordinate library reads MPR_OBLIQUE_STEREOGRAPHIC as the stereographic
// on the conformal latitude, PROJ's stere (its sterea, the Gaussian-sphere
// form, is MPR_OBLIQUE_STEREOGRAPHIC_70 there and differs by 0.2 m at 20 km).
TEST(ScriptConversionAgainstProj, LocalStereographicGridMatchesCs2cs) {
    ScriptElement script = Tree(kGeodeticList);
    // Latitude 45 and height 1000 give the scale 1.00015678647849, which the cs2cs command repeats
    // as k_0. A change to these arguments has to be carried over there.
    ASSERT_TRUE(script.GeoToGrid(45, 10, 1000, true, u"CSP_LOCAL"));
    void* chain = Build(script);
    ASSERT_NE(chain, nullptr);
    double x, y, z;
    // The arguments are latitude, longitude and height. The projection's origin has to land on 0,
    // 0, which also shows that no false easting or northing is added.
    ASSERT_NE(CSharp_CSTransBase_forward(chain, 45 * kDeg, 10 * kDeg, 0, &x, &y, &z), 0);
    EXPECT_NEAR(x, 0, 1e-6);
    EXPECT_NEAR(y, 0, 1e-6);

    std::ostringstream input;
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            // Spans 44.82 to 45.18 degrees of latitude and 9.75 to 10.2495 of longitude, so the
            // points lie on all sides of the origin and a swapped or mirrored axis cannot pass.
            const double lat = 45 - 0.18 + 0.04 * i, lon = 10 - 0.25 + 0.0555 * j;  // within 20 km
            points.emplace_back(lat, lon);
            // The stream's default of six significant digits is few for coordinates compared to a
            // millimetre; twelve write these degrees out in full.
            input.precision(12);
            // PROJ's longlat expects longitude first, the reverse of the library's order.
            input << lon << ' ' << lat << '\n';
        }
    const auto lines =
        RunTool("cs2cs -f %.6f +proj=longlat +ellps=WGS84 +to +proj=stere +lat_0=45 +lon_0=10 +k_0=1.00015678647849 +ellps=WGS84",
                input.str());
    // Output line i belongs to point i, so a count that differs has to stop the test before the
    // loop indexes past the end.
    ASSERT_EQ(lines.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        double e, n;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "%lf %lf", &e, &n), 2) << lines[i];
        ASSERT_NE(CSharp_CSTransBase_forward(chain, points[i].first * kDeg, points[i].second * kDeg, 0, &x, &y, &z), 0);
        // The library returns the northing as x and the easting as y, while cs2cs prints the
        // easting first; hence the crossed comparison. The tolerance is one millimetre.
        EXPECT_NEAR(x, n, 1e-3) << lines[i];
        EXPECT_NEAR(y, e, 1e-3) << lines[i];
    }
    CSharp_CSTransFactory_destroy(chain);
}

TEST(ScriptConversionAgainstProj, EcefMatchesCct) {
    ScriptElement script = Tree(kGeodeticList);
    // Appends the geodetic step at the target end, so that the chain's forward call turns
    // latitude, longitude and height into geocentric coordinates.
    ASSERT_TRUE(script.GeoToEcef(true, u"CSE_WGS_84"));
    void* chain = Build(script);
    ASSERT_NE(chain, nullptr);
    // Latitude, longitude and height. The points take in both hemispheres, the neighbourhood of
    // the pole and of the 180 degree meridian, the equator at longitude 0, and a negative height.
    const double points[][3] = {{45, 10, 1000}, {-33.9, 151.2, 30}, {89.9, -179, 0}, {0, 0, -100}, {-60, -70, 5000}};
    std::ostringstream input;
    input.precision(12);
    // cct is given longitude first, as cs2cs is, hence the index order 1, 0, 2.
    for (const auto& p : points) input << p[1] << ' ' << p[0] << ' ' << p[2] << '\n';
    const auto lines = RunTool("cct -d 6 +proj=cart +ellps=WGS84", input.str());
    ASSERT_EQ(lines.size(), std::size(points));
    for (size_t i = 0; i < lines.size(); ++i) {
        double ex, ey, ez, x, y, z;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "%lf %lf %lf", &ex, &ey, &ez), 3) << lines[i];
        ASSERT_NE(CSharp_CSTransBase_forward(chain, points[i][0] * kDeg, points[i][1] * kDeg, points[i][2], &x, &y, &z), 0);
        // Geocentric axes have the same order in both programs, so nothing is crossed here. The
        // tolerance of 1e-6 matches the six decimals that -d 6 prints.
        EXPECT_NEAR(x, ex, 1e-6) << lines[i];
        EXPECT_NEAR(y, ey, 1e-6) << lines[i];
        EXPECT_NEAR(z, ez, 1e-6) << lines[i];
    }
    CSharp_CSTransFactory_destroy(chain);
}

TEST(ScriptConversionAgainstProj, RewrittenTextsStayWellFormed) {
    ScriptElement script = Tree(kGeodeticList);
    // Apart from the markup characters the id holds two control characters, which XML 1.0 does not
    // allow even as character references. Escaping alone would thus not keep the printed text well
    // formed.
    const std::u16string id = u"CSG_<&\"'>\x01\x1F";
    ASSERT_TRUE(script.GeoToGrid(45, 10, 0, false, id));
    EXPECT_EQ(XmlLintErrors(script.ToString()), "");
    // Converts the other end of the same tree, so both the source and the target attributes now
    // carry the awkward id when it is printed.
    ASSERT_TRUE(script.GridToGeo(true, id));
    EXPECT_EQ(XmlLintErrors(script.ToString()), "");
    // The tree keeps the id unaltered, control characters included; what XML cannot hold is dealt
    // with in printing.
    EXPECT_EQ(script.attributes.at(u"TARGET_COORDINATE_SYSTEM_ID"), id);
}

}  // namespace
