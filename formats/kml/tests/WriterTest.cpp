// The KML writer's fragments, byte for byte: other programs open these files
// and the field software reads the exchange document's header.
#include "kml/Writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FragmentCase {
    const char* what;
    std::string actual, expected;
};

TEST(KmlText, ColoursStylesAndPlacemarks) {
    const FragmentCase cases[] = {
        {"red", kml::KmlColor(0x0000FF), "<color>FF0000FF</color>"},
        {"blue", kml::KmlColor(0xFF0000), "<color>FFFF0000</color>"},
        {"line style", kml::KmlLineStyle("l3", 0x0000FF, 0xFFFFFF, 2),
         "<Style id=\"l3\"><LineStyle><color>FF0000FF</color><width>2</width></LineStyle><PolyStyle><color>FFFFFFFF</color></PolyStyle>"
         "</Style>"},
        {"icon style 32 px", kml::KmlIconStyle("p3", "C:\\P\\13.png", 32),
         "<Style id=\"p3\"><IconStyle><Icon><href>C:\\P\\13.png</href></Icon><scale>2</scale></IconStyle><LabelStyle><scale>0.7</scale>"
         "</LabelStyle></Style>"},
        {"icon style 24 px", kml::KmlIconStyle("p", "i.png", 24).substr(56, 18), "<scale>1.5</scale>"},
        {"ten decimals, four for the height", kml::KmlCoordinate(37.61234567891, -12.5, 150.00004), "37.6123456789,-12.5,150"},
        {"& and < are escaped, never replaced", kml::KmlPlacemarkName("A&B<C"), "A&amp;B&lt;C"},
        {"no description without one or a sound",
         kml::KmlPointPlacemark("A&B", "p1", "", 1, 2, 3, ""),
         "<Placemark><name>A&amp;B</name><styleUrl>#p1</styleUrl><Point><coordinates>1,2,3</coordinates></Point></Placemark>"},
        {"sound link alone; its text keeps the ampersand",
         kml::KmlPointPlacemark("A&B", "p1", "", 1, 2, 3, "/s/a.wav"),
         "<Placemark><name>A&amp;B</name><description><![CDATA[<a href=\"/s/a.wav\">Sound A&amp;B</a>]]></description><styleUrl>#p1</styleUrl>"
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
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
    EXPECT_EQ(kml::GetKmlHeader(),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><kml xmlns=\"http://earth.google.com/kml/2.0\"><Document><name>Morvex Zava</name>"
              "<description> </description>");
    EXPECT_EQ(kml::GetKmlFooter(), "</Document></kml>");
}

TEST(KmlText, NumbersAndHeaders) {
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

}  // namespace
