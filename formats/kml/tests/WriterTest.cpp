// The KML writer's fragments, byte for byte: other programs open these files
// and the field software reads the exchange document's header.
#include "kml/Writer.h"

#include "mztest/IsolatedFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct FragmentCase {
    const char* what;
    std::string actual, expected;
};

// Expected texts are whole fragments except in two rows, which cut out the part of interest with
// substr; those offsets count the markup before it and must move when that markup changes.
TEST(KmlText, ColoursStylesAndPlacemarks) {
    // Colours go in with red in the lowest byte and come out as alpha, blue, green, red, so
    // 0x0000FF becomes FF0000FF behind an opaque FF. Icon scales are the pixel size over 16: 32
    // gives 2, 24 gives 1.5. Shape placemarks put l before the style number for a line and g for
    // an area, hence #l7 and #g7. In the ring case three vertices come back as four, the first
    // repeated last.
    const FragmentCase cases[] = {
        {"red", kml::KmlColor(0x0000FF), "<color>FF0000FF</color>"},
        {"blue", kml::KmlColor(0xFF0000), "<color>FFFF0000</color>"},
        {"line style", kml::KmlLineStyle("l3", 0x0000FF, 0xFFFFFF, 2),
         "<Style "
         "id=\"l3\"><LineStyle><color>FF0000FF</color><width>2</width></LineStyle><PolyStyle><color>FFFFFFFF</color></PolyStyle>"
         "</Style>"},
        {"icon style 32 px", kml::KmlIconStyle("p3", "C:\\P\\13.png", 32),
         "<Style "
         "id=\"p3\"><IconStyle><Icon><href>C:\\P\\13.png</href></Icon><scale>2</scale></IconStyle><LabelStyle><scale>0.7</scale>"
         "</LabelStyle></Style>"},
        {"icon style 24 px", kml::KmlIconStyle("p", "i.png", 24).substr(56, 18), "<scale>1.5</scale>"},
        {"a style without a picture names no icon", kml::KmlIconStyle("p0", "", 16),
         "<Style id=\"p0\"><IconStyle><scale>1</scale></IconStyle><LabelStyle><scale>0.7</scale></LabelStyle></Style>"},
        {"ten decimals, four for the height", kml::KmlCoordinate(37.61234567891, -12.5, 150.00004), "37.6123456789,-12.5,150"},
        {"& and < are escaped, never replaced", kml::KmlPlacemarkName("A&B<C"), "A&amp;B&lt;C"},
        {"no description without one or a sound", kml::KmlPointPlacemark("A&B", "p1", "", 1, 2, 3, ""),
         "<Placemark><name>A&amp;B</name><styleUrl>#p1</styleUrl><Point><coordinates>1,2,3</coordinates></Point></Placemark>"},
        {"sound link alone; its text keeps the ampersand", kml::KmlPointPlacemark("A&B", "p1", "", 1, 2, 3, "/s/a.wav"),
         "<Placemark><name>A&amp;B</name><description><![CDATA[<a href=\"/s/a.wav\">Sound "
         "A&amp;B</a>]]></description><styleUrl>#p1</styleUrl>"
         "<Point><coordinates>1,2,3</coordinates></Point></Placemark>"},
        {"no name element for an empty name", kml::KmlSegmentPlacemark("", "4", 1, 2, 3, 4, 5, 6),
         "<Placemark><styleUrl>#4</styleUrl><LineString><coordinates>1,2,3 4,5,6</coordinates></LineString></Placemark>"},
        {"line", kml::KmlShapePlacemark("L", "7", "1,2,3 4,5,6 ", "", "d", true),
         "<Placemark><name>L</name><description><![CDATA[d]]></description><styleUrl>#l7</styleUrl><LineString><coordinates>"
         "1,2,3 4,5,6 </coordinates></LineString></Placemark>"},
        {"area", kml::KmlShapePlacemark("", "7", "1,2,3 ", "", "", false),
         "<Placemark><styleUrl>#g7</styleUrl><Polygon><tessellate>1</tessellate><outerBoundaryIs><LinearRing><coordinates>1,2,3 "
         "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>"},
        {"an area's ring is closed", kml::KmlShapePlacemark("", "7", "1,2,3 4,5,6 7,8,9 ", "", "", false).substr(112, 30),
         "1,2,3 4,5,6 7,8,9 1,2,3 </coor"},
        {"a closed ring stays as it is", kml::ClosedRing("1,2,3 4,5,6 1,2,3"), "1,2,3 4,5,6 1,2,3"},
        {"a style reference keeps its own #", kml::KmlStyleUrl("#a"), "#a"},
        {"CDATA end in a description is split", kml::CDataText("a]]>b"), "a]]]]><![CDATA[>b"},
        // A file's bytes that no XML document may hold: controls as blanks,
        // bytes of no character as U+FFFD, in the name and the description alike.
        {"controls and stray bytes", kml::KmlPointPlacemark("A\x1b[2J\xff", "p1", "d\x07\x80", 1, 2, 3, ""),
         "<Placemark><name>A [2J\xef\xbf\xbd</name><description><![CDATA[d \xef\xbf\xbd]]></description><styleUrl>#p1</styleUrl>"
         "<Point><coordinates>1,2,3</coordinates></Point></Placemark>"},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run shows each
    // fragment that changed, named by its label.
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
    // The header ends inside the open Document element; styles, folders and placemarks follow it,
    // and the footer closes Document and kml.
    EXPECT_EQ(kml::GetKmlHeader(),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><kml xmlns=\"http://earth.google.com/kml/2.0\"><Document><name>Morvex "
              "Zava</name>"
              "<description> </description>");
    EXPECT_EQ(kml::GetKmlFooter(), "</Document></kml>");
}

TEST(KmlText, NumbersAndHeaders) {
    // Degrees round to ten decimals: -0.00000000004 rounds away and must print as 0, without a
    // minus sign. GpsSecondsText takes ten-thousandths of a second, so 1234567 reads 123.4567. The
    // widened 0.1f shows its float error because 15 digits are printed.
    const FragmentCase cases[] = {
        {"degrees: ten decimals, no trailing zeros", kml::KmlDegrees(-0.00000000004), "0"},
        {"whole degrees", kml::KmlDegrees(37.0), "37"},
        {"height: four decimals", kml::KmlHeight(-12.34567), "-12.3457"},
        {"general: 15 digits", kml::GeneralNumber(1.0 / 3), "0.333333333333333"},
        {"general: a float32 widened", kml::GeneralNumber(0.1f), "0.100000001490116"},
        {"general: small values in exponent form", kml::GeneralNumber(0.000001), "1E-6"},
        {"GPS seconds", kml::GpsSecondsText(1234567), "123.4567"},
        {"colour text", kml::KmlColorText(0x0080FF), "FF0080FF"},
        {"folder", kml::KmlFolderStart("A&B") + kml::KmlFolderEnd(), "<Folder><name>A&amp;B</name></Folder>"},
        {"exchange header", kml::GetKmlExchangeHeader(),
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><kml xmlns=\"http://earth.google.com/kml/2.0\">\r\n"
         "<Document id=\"YQV\" version=\"1.1\">\r\n\t<name>Morvex Zava</name>"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

// Runs a shell command and returns what it printed, with error output merged in, so that a
// complaint from the tool or the shell reaches the comparison. The exit status is not used.
std::string Command(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
        char buf[4096];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// A document of the fragments as the exports assemble it, read by xmllint
// and by GDAL's KML driver (ogrinfo, GDAL 3.6.2): the geometries come back
// as written.
TEST(KmlText, OtherProgramsReadTheDocument) {
    mztest::IsolatedFolder folder("kmlwriter-");
    const std::string path = (folder.Path() / "doc.kml").string();
    {
        // The stream lives in its own block: its destructor flushes and closes the file before the
        // two programs open it by path.
        std::ofstream o(path, std::ios::binary);
        // The texts carry characters that need care: angle brackets and & in the folder name, ]]>
        // in a description. The Field area gets three vertices, so the writer has to add the
        // fourth.
        o << kml::GetKmlHeader() << kml::KmlLineStyle("l1", 0x0000FF, 0xFFFFFF, 2) << kml::KmlFolderStart("Layer <1> & co")
          << kml::KmlPointPlacemark("P&1", "p1", "a ]]> b", 37.6173, 55.7558, 151.25, "")
          << kml::KmlShapePlacemark("Road", "1", kml::GeneralCoordinates({{37.61, 55.75, 140}, {37.62, 55.751, 141}}), "", "",
                                    true)
          << kml::KmlShapePlacemark("Field", "1", "37.6,55.74,130 37.61,55.74,131 37.61,55.745,132 ", "", "", false)
          << kml::KmlFolderEnd() << kml::GetKmlFooter();
    }
    // With --noout xmllint prints nothing for a well-formed document, so empty output is the pass;
    // a missing tool leaves the shell's message here and fails too.
    EXPECT_EQ(Command("xmllint --noout '" + path + "'"), "");
    const std::string info = Command("ogrinfo -ro -al -q '" + path + "'");
    // The driver offers the folder as a layer, and its name must come back unescaped, as it was
    // given to the writer.
    EXPECT_NE(info.find("Layer <1> & co"), std::string::npos) << info;
    EXPECT_NE(info.find("Name (String) = P&1"), std::string::npos) << info;
    // Longitude stands first, and the height survives as the third number of each vertex.
    EXPECT_NE(info.find("POINT Z (37.6173 55.7558 151.25)"), std::string::npos) << info;
    EXPECT_NE(info.find("LINESTRING Z (37.61 55.75 140,37.62 55.751 141)"), std::string::npos) << info;
    // The ring closed by the writer.
    EXPECT_NE(info.find("POLYGON Z ((37.6 55.74 130,37.61 55.74 131,37.61 55.745 132,37.6 55.74 130))"), std::string::npos)
        << info;
}

}  // namespace
