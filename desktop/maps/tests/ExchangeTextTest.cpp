// The exchange document's attribute texts and placemarks, and the KML
// placemarks of map objects: well-formed whatever the texts hold (xmllint).
#include "maps/Exports.h"

#include "MapsTestHelpers.h"

#include "kml/Writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

// The same two attributes pass through both formatters: the element form escapes markup and splits
// the dictionary into rows, while the table form copies the texts raw.
TEST(ExchangeText, AttributeElementsAndDataLines) {
    // Two lines: the first with a field and a value, the second a field only.
    const ARFieldNameAndValue a = {{"GeodeticType", TAttributeValue{std::string("kerb <low>")}},
                                   {"DataDictionary", TAttributeValue{std::string("Material\tStone & lime\r\nWidth")}}};
    // The first argument is the indent, and each nested level adds one tab. CR LF separates the
    // dictionary's rows and a tab parts field from value, so "Width", which has no tab, gets no
    // Value element.
    EXPECT_EQ(AttributeElements("\t", a),
              "\t<GeodeticType>kerb &lt;low&gt;</GeodeticType>\r\n"
              "\t<DataDictionary>\r\n"
              "\t\t<DataLine>\r\n\t\t\t<Field>Material</Field>\r\n\t\t\t<Value>Stone &amp; lime</Value>\r\n\t\t</DataLine>\r\n"
              "\t\t<DataLine>\r\n\t\t\t<Field>Width</Field>\r\n\t\t</DataLine>\r\n"
              "\t</DataDictionary>\r\n");
    EXPECT_EQ(AttributesTable(a),
              "<TABLE cellPadding=4 cellSpacing=2><TR><TD>GeodeticType</TD><TD>DataDictionary</TD></TR><TR><TD>kerb <low>"
              "</TD><TD>Material\tStone & lime\r\nWidth</TD></TR></TABLE>");
}

TEST(ExchangeText, PlacemarksAreWellFormedWhateverTheNames) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("exchange_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // "]]>" would end a CDATA section early, and "9 bad name" cannot be an XML element name: it
    // starts with a digit and holds spaces.
    const ARFieldNameAndValue attributes = {{"Code", TAttributeValue{std::string("a]]>b")}},
                                            {"9 bad name", TAttributeValue{int64_t{7}}}};
    std::string doc = ExchangeHeader({}, "");
    std::vector<std::string> kmlLines{kml::GetKmlHeader()};
    int id = 1;
    for (int kind : {0, 1, 2}) {
        TExportShape s;
        s.Kind = kind;
        // Read back from the exchange document, the ampersand has become an underscore and the
        // rest is intact.
        s.Name = "A&B <C> \"q\" ]]>";
        s.ID = id++;
        s.StyleID = 5;
        s.Guid = "{00000000-0000-0000-0000-00000000000" + std::to_string(kind) + "}";
        // The shape holds only a pointer, so the list must outlive both Append calls.
        s.Attributes = &attributes;
        s.Geographic = {{15.123456789012, 52.1, 100.00004}, {15.2, 52.2, -12.5}, {15.3, 52.1, 0}};
        // A point keeps just the first vertex, whose rounding is checked below: 100.00004 at four
        // decimals becomes 100.
        if (kind == 0) s.Geographic.resize(1);
        AppendExchangePlacemark(doc, s, 1);
        AppendKmlPlacemark(kmlLines, s);
    }
    doc += ExchangeFooter();
    kmlLines.push_back(kml::GetKmlFooter());
    { std::ofstream(dir / "x.yqv", std::ios::binary) << doc; }
    {
        std::ofstream out(dir / "x.kml", std::ios::binary);
        for (const auto& l : kmlLines) out << l << "\r\n";
    }
    // With --noout xmllint prints no document, so a well-formed file leaves the output empty.
    EXPECT_EQ(Shell("xmllint --noout '" + (dir / "x.yqv").string() + "'"), "");
    EXPECT_EQ(Shell("xmllint --noout '" + (dir / "x.kml").string() + "'"), "");
    // The names as the field software reads them.
    EXPECT_EQ(Shell("xmllint --xpath 'string((//*[local-name()=\"Placemark\"])[1]/*[local-name()=\"name\"])' '" +
                    (dir / "x.yqv").string() + "'"),
              "A_B <C> \"q\" ]]>\n");
    // Ten decimals of degrees, four of the height, in the point's coordinates.
    EXPECT_NE(doc.find("\t\t\t<coordinates>\r\n15.123456789,52.1,100\r\n\t\t\t</coordinates>"), std::string::npos) << doc;
    // The letter follows the kind (0 p, 1 l, 2 g) and the number is StyleID.
    EXPECT_NE(doc.find("<styleUrl>p5</styleUrl>"), std::string::npos);
    EXPECT_NE(doc.find("<styleUrl>l5</styleUrl>"), std::string::npos);
    EXPECT_NE(doc.find("<styleUrl>g5</styleUrl>"), std::string::npos);
    // GDAL reads the three KML placemarks.
    EXPECT_NE(Shell("ogrinfo -ro -al -so '" + (dir / "x.kml").string() + "'").find("Feature Count: 3"), std::string::npos);
    // Removal waits until ogrinfo has read the file; failed EXPECT checks do not stop the test, so
    // it is still reached.
    fs::remove_all(dir);
}

}  // namespace
