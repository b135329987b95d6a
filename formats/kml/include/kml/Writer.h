// The KML writer, over the one XML writer: the fragments of the program's globe-viewer exports, of
// the map and field exports and of the project exchange document (its text
// form, version 1.1): the document frame, folders, colours, line and icon
// styles and the placemarks. Each writer returns one fragment (no line break at its
// end); user texts are UTF-8 and are escaped, so any name gives a
// well-formed file. Coordinates are longitude, latitude (at most ten
// decimals) and height in metres (at most four), with '.'.
#pragma once

#include <cstdint>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace xml {
class Writer;
}

namespace kml {

// Starts a document on `w`: the XML declaration (UTF-8), a line break when
// asked, and the kml start tag (the KML 2.0 namespace), left open.
void StartKml(xml::Writer& w, bool breakAfterDeclaration = false);
// The Document start tag of the exchange document's text form, left open.
void StartExchangeDocument(xml::Writer& w);
// The start tag of an exchange-document placemark, left open: its kind
// ("Point", "Polyline" or "Polygon") and its guid as attributes.
void StartExchangePlacemark(xml::Writer& w, const std::string& kind, const std::string& guid);

// "0.##########" and "0.####": no trailing zeros, no point for whole numbers.
std::string KmlDegrees(double v);
std::string KmlHeight(double v);
// The general number form of the exchange document: plain decimal with '.',
// up to 15 significant digits, no trailing zeros and no point for whole
// numbers; exponent form (1E-6, 1.5E20) only below 0.00001 or beyond 15
// integer digits. A float32 value is widened first: 0.1f gives 0.100000001490116.
std::string GeneralNumber(double v);
inline std::string GeneralNumber(float v) { return GeneralNumber(static_cast<double>(v)); }
// A GPS time value (0.1 ms units) as seconds with at most 4 decimals.
std::string GpsSecondsText(int64_t ticks);
// "lon,lat,h".
std::string KmlCoordinate(double lon, double lat, double h);

// The XML declaration and the kml start tag (the KML 2.0 namespace) that
// open every document written, and the Document start tag of the exchange
// form; writers of other line endings build their headers from them.
std::string_view XmlDeclaration();
std::string_view KmlRootStart();
std::string_view ExchangeDocumentStart();
// The kml root with no namespace, as the classifier's KML form writes it, and
// the root's end.
std::string_view BareRootStart();
std::string_view RootEnd();
// A placemark's start tag without attributes, and its end tag.
std::string_view PlacemarkStart();
std::string_view PlacemarkEnd();
// The start tag of an exchange-document placemark: its kind ("Point",
// "Polyline" or "Polygon") and its guid, escaped, as attributes.
std::string ExchangePlacemarkStart(const std::string& kind, const std::string& guid);
// The declaration, the kml start tag and "<Document><name>Morvex Zava</name>
// <description> </description>" on one line.
std::string GetKmlHeader();
// The declaration and kml start tag, CR LF, the exchange Document start tag,
// CR LF, a tab and "<name>Morvex Zava</name>".
std::string GetKmlExchangeHeader();
std::string GetKmlFooter();
// "<Folder><name>" with the escaped name and "</name>": the line that opens
// a folder of the exports; "</Folder>" closes it.
std::string KmlFolderStart(const std::string& name);
inline std::string KmlFolderEnd() { return "</Folder>"; }
// A program colour (blue, green, red from the high byte down) as KML's
// aabbggrr with alpha FF: 0000FF (red) gives FF0000FF.
std::string KmlColor(uint32_t colour);
// The same colour as bare text: red 255, green 128, blue 0 gives FF0080FF.
std::string KmlColorText(uint32_t colour);
std::string KmlLineStyle(const std::string& id, uint32_t lineColour, uint32_t fillColour, int width);
// An icon style whose scale is the icon's width over 16 pixels, its label
// at 0.7. An empty icon path writes no Icon element (the viewer's own icon).
std::string KmlIconStyle(const std::string& id, const std::string& iconPath, int iconWidth);
// An icon style with the icon's and the label's scale given as text.
std::string KmlIconStyle(const std::string& id, const std::string& iconPath, const std::string& iconScale,
                         const std::string& labelScale);
// "<Point><coordinates>lon,lat,h</coordinates></Point>".
std::string KmlPointGeometry(double lon, double lat, double h);
// Text as one CDATA section (split where it holds "]]>").
std::string CDataSection(const std::string& text);
// The element text of a placemark name, escaped (never replaced).
std::string KmlPlacemarkName(const std::string& name);
// The text of a styleUrl: "#" before a bare style id of the document.
std::string KmlStyleUrl(const std::string& styleId);
// "lon,lat,h ..." coordinates of a ring with the first tuple repeated at
// the end, as KML's LinearRing requires, unless it is there already.
std::string ClosedRing(const std::string& coordinates);
std::string KmlPointPlacemark(const std::string& name, const std::string& styleId, const std::string& description, double lon,
                              double lat, double h, const std::string& soundLink);
std::string KmlSegmentPlacemark(const std::string& name, const std::string& styleId, double lon1, double lat1, double h1,
                                double lon2, double lat2, double h2);
// coordinates is the ready "lon,lat,h lon,lat,h " text (a polygon's ring is
// closed here); the style URL is "#l" or "#g" followed by the style number.
std::string KmlShapePlacemark(const std::string& name, const std::string& styleNumber, const std::string& coordinates,
                              const std::string& soundLink, const std::string& description, bool isLine);
// "lon,lat,h " for each tuple in the general number form (a value that is
// no finite number as 0), each tuple followed by a blank.
std::string GeneralCoordinates(const std::vector<std::array<double, 3>>& tuples);
// The geometry of a placemark of the exchange document's text form: its
// styleUrl ("p", "l" or "g" and the style number) and its Point (the first
// tuple, ten and four decimals), LineString or outer LinearRing of a
// Polygon; kind 0 point, 1 polyline, 2 polygon. Each line is indented by
// `indent` and a tab and ends in CR LF; the coordinates stand on a line of
// their own.
std::string ExchangeGeometry(int kind, const std::string& styleNumber, const std::vector<std::array<double, 3>>& tuples,
                             const std::string& indent);
// The same, written on `w` (a layout with CR LF line ends).
void ExchangeGeometry(xml::Writer& w, int kind, const std::string& styleNumber, const std::vector<std::array<double, 3>>& tuples,
                      const std::string& indent);
// Text inside <![CDATA[ ]]>: every "]]>" split across two sections.
std::string CDataText(const std::string& text);

}  // namespace kml
