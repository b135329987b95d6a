// The typed binding of the exchange document: creation on reading, attribute
// order, lists, value forms, datum trees and saving, checked with xmllint.
#include "fieldexchange/ExchangeDocument.h"
#include "kml/Writer.h"
#include "mztest/Shell.h"
#include "mztest/IsolatedFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace yqvdoc;

namespace {

// Error output is merged into the result, so an empty string from xmllint means that it reported
// nothing at all.
std::string Shell(const std::string& command) { return mztest::Shell(command + " 2>&1"); }

// Binary mode keeps the bytes as saved, with no line-end translation, so the start of the file can
// be compared exactly.
std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Raw format adds no indentation or line breaks, which lets the tests compare whole subtrees with
// one literal.
std::string Raw(const pugi::xml_node& n) {
    std::ostringstream s;
    n.print(s, "", pugi::format_raw);
    return s.str();
}

}  // namespace

TEST(ExchangeDocument, GettersCreateWhatTheyReachAndAttributesKeepTheirOrder) {
    pugi::xml_document doc;
    TXMLIYQVDocument root = GetYQVDocument(doc);
    // On an empty document the root element is created without attributes; version and id appear
    // only once they are set, in the order of the calls.
    EXPECT_EQ(Raw(doc), "<Document/>");
    root.Setversion("1.2");
    root.Setid("YQV");
    // One statement builds Style/IconStyle/Icon/href.
    TXMLKMLStyle style = root.Style().Add();
    style.Setid("p1");
    style.IconStyle().Icon().Sethref("/p/p1.png");
    TXMLPlacemark pm = root.Folder().Add().Placemark().Add();
    // type is set before guid because attributes are written in the order they were first set, and
    // the expected text below relies on that.
    pm.Settype("Point");
    pm.Setguid("{A}");
    (void)pm.Point();  // reading adds an empty Point
    EXPECT_EQ(
        Raw(doc),
        "<Document version=\"1.2\" id=\"YQV\"><Style id=\"p1\"><IconStyle><Icon><href>/p/p1.png</href></Icon></IconStyle></Style>"
        "<Folder><Placemark type=\"Point\" guid=\"{A}\"><Point/></Placemark></Folder></Document>");
    // A Style added after the Folder goes last; the list sees both styles.
    root.Style().Add().Setid("l1");
    // The list goes by element name, not by adjacency: the two styles count as items 0 and 1
    // although a Folder stands between them.
    EXPECT_EQ(root.Style().Count(), 2);
    EXPECT_EQ(root.Style().Items(1).id(), "l1");
    EXPECT_EQ(std::string(doc.document_element().last_child().name()), "Style");
    // Indexes start at 0, so with two styles index 2 is the first one out of range; a list item is
    // not created on reading, unlike a single child.
    EXPECT_THROW(root.Style().Items(2), std::out_of_range);
    // Reading a missing attribute adds it empty.
    EXPECT_EQ(pm.Params().Coordinates().snap_guid(), "");
    EXPECT_TRUE(pm.Params().Coordinates().Node().attribute("snap_guid"));
}

TEST(ExchangeDocument, ListsOfTextAndInsertPositions) {
    pugi::xml_document doc;
    TXMLFolder f = GetYQVDocument(doc).Folder().Add();
    f.Settype("Receiver");
    f.name().Add("first");
    f.name().Add("second");
    EXPECT_EQ(f.name().Count(), 2);
    EXPECT_EQ(f.name().Items(1), "second");
    // Inserting at 0 puts the new element before the existing ones, so the order becomes zero,
    // first, second.
    f.name().Insert(0, "zero");
    EXPECT_EQ(f.name().Items(0), "zero");
    TXMLParams_Resources res = f.Placemark().Add().Params().Resources();
    res.Image().Add("/a/1.jpg");
    res.Audio().Add("/a/1.wav");
    EXPECT_EQ(res.Image().Count(), 1);
    EXPECT_EQ(res.Audio().Items(0), "/a/1.wav");
    // Items(0) returns the Placemark added above, so Attributes lands in the same Params element
    // as Resources.
    TXMLAttributes attrs = f.Placemark().Items(0).Params().Attributes();
    TXMLAttributes_Attribute a = attrs.Add();
    a.Setname("A");
    a.SetValue("1");
    // Value is never set here, so the second Attribute is expected with a name and no empty Value
    // element.
    attrs.Add().Setname("B");
    EXPECT_EQ(
        Raw(attrs.Node()),
        "<Attributes><Attribute><name>A</name><Value>1</Value></Attribute><Attribute><name>B</name></Attribute></Attributes>");
}

TEST(ExchangeDocument, ValueForms) {
    struct Case {
        double value;
        const char* text;
    };
    // Numbers carry up to 15 significant digits without trailing zeros. The limits of the plain
    // form are tested on both sides: 0.00001 is still plain while 5E-6 is not, and a 15-digit
    // integer is plain while 1E15 is not.
    const Case general[] = {{2, "2"},
                            {0.1, "0.1"},
                            {-0.5, "-0.5"},
                            {359.5, "359.5"},
                            {1e-5, "0.00001"},
                            {5e-6, "5E-6"},
                            {1.5e20, "1.5E20"},
                            {123456789012345.0, "123456789012345"},
                            {1e15, "1E15"},
                            {0, "0"},
                            {1.0 / 3, "0.333333333333333"}};
    for (const Case& c : general) EXPECT_EQ(kml::GeneralNumber(c.value), c.text) << c.value;
    // A float is widened to double before formatting, so the rounding error of the 32-bit value
    // shows up within the 15 digits.
    EXPECT_EQ(kml::GeneralNumber(0.1f), "0.100000001490116");
    EXPECT_EQ(kml::GeneralNumber(55.7558f), "55.7557983398438");
    // The integer counts ten-thousandths of a second: 15000 / 10000 gives 1.5, and trailing zeros
    // are dropped, so 10000 gives 1.
    EXPECT_EQ(kml::GpsSecondsText(12345678901234), "1234567890.1234");
    EXPECT_EQ(kml::GpsSecondsText(10000), "1");
    EXPECT_EQ(kml::GpsSecondsText(15000), "1.5");

    pugi::xml_document doc;
    TXMLPlacemark pm = GetYQVDocument(doc).Folder().Add().Placemark().Add();
    TXMLCoordinates_Coordinate c = pm.Params().Coordinates().Coordinate().Add();
    // Latitude and longitude keep their 64-bit value.
    c.SetX(55.7558);
    c.SetY(359.5);
    EXPECT_EQ(c.Node().attribute("X").value(), std::string("55.7558"));
    EXPECT_DOUBLE_EQ(c.X(), 55.7558);
    // Other float32 values are those of the 32-bit value.
    TXMLStatistics st = c.Statistics();
    st.SetHRMS(0.1f);
    EXPECT_EQ(st.Node().attribute("HRMS").value(), std::string("0.100000001490116"));
    EXPECT_EQ(st.HRMS(), 0.1f);
    // Unlike HRMS, the antenna height is not narrowed to 32 bits, so 0.1 is written as it stands.
    c.Antenna().SetHeight(0.1);
    EXPECT_EQ(c.Antenna().Node().attribute("Height").value(), std::string("0.1"));
    TXMLFile_ file = GetYQVDocument(doc).Folder().Items(0).Files().Add().Add();
    // The size is 5 * 2^30, beyond the 32-bit range; cut to 32 bits it would come out as
    // 1073741824.
    file.SetSize(5368709120LL);
    EXPECT_EQ(file.Node().attribute("Size").value(), std::string("5368709120"));
    EXPECT_EQ(file.Size(), 5368709120LL);
    // The input holds red in its lowest byte and green in the next, while the text runs alpha,
    // blue, green, red: red 255 and green 128 give FF, 00, 80, FF.
    EXPECT_EQ(kml::KmlColorText(255u | (128u << 8)), "FF0080FF");
}

TEST(ExchangeDocument, DatumTreesAndBadDefinitions) {
    pugi::xml_document doc;
    TXMLCoordSys cs = GetYQVDocument(doc).CoordinateSystems().CoordSys().Add();
    cs.Setguid("{09CD619C-407B-4E0E-B02E-195FC33C803D}");
    cs.Setname("WGS 84");
    cs.Settype("GEODETIC");
    // The datum is given as XML text and stored as child elements, not as escaped text; its XML
    // declaration is dropped, since one may not stand inside another document.
    cs.Setdatum(
        "<?xml version=\"1.0\"?><TRANSFORM_LIST SRC_ID=\"CSG_WGS_84\" TRG_ID=\"CSG_WGS_84\"><TRANSFORM "
        "NAME=\"x\"/></TRANSFORM_LIST>");
    EXPECT_EQ(
        Raw(cs.Node().child("datum")),
        "<datum><TRANSFORM_LIST SRC_ID=\"CSG_WGS_84\" TRG_ID=\"CSG_WGS_84\"><TRANSFORM NAME=\"x\"/></TRANSFORM_LIST></datum>");
    // Taken after the good datum is in place, so the last comparison shows that a failed Setdatum
    // neither removes it nor leaves part of the new one.
    const std::string before = Raw(doc);
    try {
        // The oops element is never closed, so parsing fails at the closing tag of the list.
        cs.Setdatum("<TRANSFORM_LIST><oops></TRANSFORM_LIST>");
        FAIL() << "no error";
    } catch (const TExchangeError& e) {
        EXPECT_NE(std::string(e.what()).find("mismatch"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Raw(doc), before);
}

TEST(ExchangeDocument, SavedFilePassesXmllintAndStartsWithTheRoot) {
    mztest::IsolatedFolder dir("yqvdoc");
    pugi::xml_document doc;
    // NewYQVDocument sets version and id itself, whereas GetYQVDocument above gave a bare root;
    // the file start checked below depends on this.
    TXMLIYQVDocument root = NewYQVDocument(doc);
    TXMLPlacemark pm = root.Folder().Add().Placemark().Add();
    pm.Settype("Point");
    // These texts hold markup characters that must be escaped on saving and come back unchanged
    // when xmllint evaluates the string.
    pm.Setname("a<b&\"c");
    pm.Setdescription("</TD><b>");
    const std::string path = (dir.Path() / "x y.yqv").string();
    SaveYQVDocument(doc, path);
    const std::string text = ReadAll(path);
    // Searching backwards from position 0 can match only at the very start, so a byte order mark
    // or a line break before the root would fail here.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?><Document version=\"1.2\" id=\"YQV\">", 0), 0u) << text;
    // The path is quoted because the file name contains a space.
    EXPECT_EQ(Shell("xmllint --noout '" + path + "'"), "");
    EXPECT_EQ(Shell("xmllint --xpath 'string(//Placemark/name)' '" + path + "'"), "a<b&\"c\n");
    EXPECT_EQ(Shell("xmllint --xpath 'string(//Placemark/description)' '" + path + "'"), "</TD><b>\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);  // no temporary beside it
    // A folder that cannot be written: an error and no file.
    EXPECT_THROW(SaveYQVDocument(doc, (dir.Path() / "missing" / "x.yqv").string()), TExchangeError);
    // Saving does not create the parent folder that it lacks.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing"));
}
