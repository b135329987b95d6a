#include "kml/Writer.h"

#include "utils/XmlEscape.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace kml {

namespace {

std::string Esc(const std::string& s) { return xml::Escape<char>(s); }
std::string Attr(const std::string& s) { return xml::Escape<char>(s, xml::Context::Attribute); }

std::string Description(const std::string& name, const std::string& description, const std::string& soundLink) {
    if (description.empty() && soundLink.empty()) return {};
    std::string out = "<description><![CDATA[" + CDataText(description);
    if (!soundLink.empty())
        out += CDataText("<a href=\"" + Attr(soundLink) + "\">Sound " + Esc(name) + "</a>");
    return out + "]]></description>";
}

std::string NameElement(const std::string& name) {
    return name.empty() ? std::string() : "<name>" + KmlPlacemarkName(name) + "</name>";
}

// Fixed with at most `decimals` decimals, trailing zeros and a bare point
// removed, "-0" written as "0"; "NAN", "INF" and "-INF" for the rest.
std::string FixedTrimmed(double v, int decimals) {
    if (!std::isfinite(v)) return std::isnan(v) ? "NAN" : v < 0 ? "-INF" : "INF";
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    std::string s(buf, static_cast<size_t>(r.ptr - buf));
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s[0] == '-' && s.find_first_of("123456789") == std::string::npos) s.erase(0, 1);
    return s;
}

}  // namespace

std::string KmlDegrees(double v) { return FixedTrimmed(v, 10); }
std::string KmlHeight(double v) { return FixedTrimmed(v, 4); }
std::string GeneralNumber(double v) {
    if (v == 0 || !std::isfinite(v)) return v == 0 ? "0" : std::isnan(v) ? "NAN" : v > 0 ? "INF" : "-INF";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", v);  // [-]d.dddddddddddddde[+-]xx
    const std::string text = buf;
    const bool negative = text[0] == '-';
    const size_t e = text.find('e');
    std::string digits = text.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
    digits.erase(1, 1);  // the point
    const int exponent = std::stoi(text.substr(e + 1));
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = negative ? "-" : "";
    if (exponent < -5 || exponent >= 15) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        return out + "E" + std::to_string(exponent);
    }
    if (exponent < 0) return out + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    const size_t whole = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0');
    return out + digits.substr(0, whole) + "." + digits.substr(whole);
}

std::string GpsSecondsText(int64_t ticks) {
    const bool negative = ticks < 0;
    const uint64_t t = negative ? 0 - static_cast<uint64_t>(ticks) : static_cast<uint64_t>(ticks);
    std::string out = (negative ? "-" : "") + std::to_string(t / 10000);
    if (const uint64_t frac = t % 10000) {
        std::string f = std::to_string(frac);
        f = std::string(4 - f.size(), '0') + f;
        while (f.back() == '0') f.pop_back();
        out += "." + f;
    }
    return out;
}

std::string KmlCoordinate(double lon, double lat, double h) {
    return KmlDegrees(lon) + "," + KmlDegrees(lat) + "," + KmlHeight(h);
}

std::string CDataText(const std::string& text) {
    std::string out;
    size_t from = 0;
    for (size_t at; (at = text.find("]]>", from)) != std::string::npos; from = at + 2)
        out += text.substr(from, at + 2 - from) + "]]><![CDATA[";
    return out + text.substr(from);
}

std::string_view XmlDeclaration() { return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"; }
std::string_view KmlRootStart() { return "<kml xmlns=\"http://earth.google.com/kml/2.0\">"; }
std::string_view ExchangeDocumentStart() { return "<Document id=\"YQV\" version=\"1.1\">"; }
std::string_view BareRootStart() { return "<kml>"; }
std::string_view RootEnd() { return "</kml>"; }
std::string_view PlacemarkStart() { return "<Placemark>"; }
std::string_view PlacemarkEnd() { return "</Placemark>"; }

std::string ExchangePlacemarkStart(const std::string& kind, const std::string& guid) {
    return "<Placemark type=\"" + Esc(kind) + "\" guid=\"" + Esc(guid) + "\">";
}

std::string GetKmlHeader() {
    return std::string(XmlDeclaration()) + std::string(KmlRootStart()) +
           "<Document><name>Morvex Zava</name><description> </description>";
}

std::string GetKmlExchangeHeader() {
    return std::string(XmlDeclaration()) + std::string(KmlRootStart()) + "\r\n" + std::string(ExchangeDocumentStart()) +
           "\r\n\t<name>Morvex Zava</name>";
}

std::string KmlFolderStart(const std::string& name) { return "<Folder><name>" + Esc(name) + "</name>"; }

std::string GetKmlFooter() { return "</Document></kml>"; }

std::string KmlColorText(uint32_t colour) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "FF%06X", colour & 0xFFFFFFu);
    return buf;
}

std::string KmlColor(uint32_t colour) { return "<color>" + KmlColorText(colour) + "</color>"; }

std::string KmlLineStyle(const std::string& id, uint32_t lineColour, uint32_t fillColour, int width) {
    return "<Style id=\"" + Attr(id) + "\"><LineStyle>" + KmlColor(lineColour) + "<width>" + std::to_string(width) +
           "</width></LineStyle><PolyStyle>" + KmlColor(fillColour) + "</PolyStyle></Style>";
}

std::string KmlIconStyle(const std::string& id, const std::string& iconPath, const std::string& iconScale,
                         const std::string& labelScale) {
    return "<Style id=\"" + Attr(id) + "\"><IconStyle><Icon><href>" + Esc(iconPath) + "</href></Icon><scale>" + Esc(iconScale) +
           "</scale></IconStyle><LabelStyle><scale>" + Esc(labelScale) + "</scale></LabelStyle></Style>";
}

std::string KmlIconStyle(const std::string& id, const std::string& iconPath, int iconWidth) {
    return KmlIconStyle(id, iconPath, FixedTrimmed(iconWidth / 16.0, 10), "0.7");
}

std::string KmlPointGeometry(double lon, double lat, double h) {
    return "<Point><coordinates>" + KmlCoordinate(lon, lat, h) + "</coordinates></Point>";
}

std::string CDataSection(const std::string& text) { return "<![CDATA[" + CDataText(text) + "]]>"; }

std::string KmlPlacemarkName(const std::string& name) { return Esc(name); }

std::string KmlStyleUrl(const std::string& styleId) {
    // A bare id names a style of this document: "#id". Ids that already
    // point somewhere ("#id", "other.kml#id", a URL) stay as they are.
    if (styleId.empty() || styleId[0] == '#' || styleId.find('#') != std::string::npos) return Esc(styleId);
    return "#" + Esc(styleId);
}

std::string ClosedRing(const std::string& coordinates) {
    // The tuples are separated by white space; the first is repeated at the
    // end unless the ring already ends with it.
    std::vector<std::string> tuples;
    std::string current;
    for (char c : coordinates) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!current.empty()) tuples.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) tuples.push_back(current);
    if (tuples.size() < 2 || tuples.front() == tuples.back()) return coordinates;
    std::string out = coordinates;
    if (!out.empty() && out.back() != ' ') out += ' ';
    return out + tuples.front() + " ";
}

std::string KmlPointPlacemark(const std::string& name, const std::string& styleId, const std::string& description,
                              double lon, double lat, double h, const std::string& soundLink) {
    return "<Placemark>" + NameElement(name) + Description(name, description, soundLink) + "<styleUrl>" + KmlStyleUrl(styleId) +
           "</styleUrl>" + KmlPointGeometry(lon, lat, h) + "</Placemark>";
}

std::string KmlSegmentPlacemark(const std::string& name, const std::string& styleId, double lon1, double lat1, double h1,
                                double lon2, double lat2, double h2) {
    return "<Placemark>" + NameElement(name) + "<styleUrl>" + KmlStyleUrl(styleId) + "</styleUrl><LineString><coordinates>" +
           KmlCoordinate(lon1, lat1, h1) + " " + KmlCoordinate(lon2, lat2, h2) + "</coordinates></LineString></Placemark>";
}

std::string KmlShapePlacemark(const std::string& name, const std::string& styleNumber, const std::string& coordinates,
                              const std::string& soundLink, const std::string& description, bool isLine) {
    std::string out = "<Placemark>" + NameElement(name) + Description(name, description, soundLink);
    if (isLine)
        return out + "<styleUrl>#l" + Esc(styleNumber) + "</styleUrl><LineString><coordinates>" + coordinates +
               "</coordinates></LineString></Placemark>";
    return out + "<styleUrl>#g" + Esc(styleNumber) +
           "</styleUrl><Polygon><tessellate>1</tessellate><outerBoundaryIs><LinearRing><coordinates>" + ClosedRing(coordinates) +
           "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>";
}

std::string GeneralCoordinates(const std::vector<std::array<double, 3>>& tuples) {
    const auto number = [](double v) { return std::isfinite(v) ? GeneralNumber(v) : std::string("0"); };
    std::string out;
    for (const auto& v : tuples) out += number(v[0]) + "," + number(v[1]) + "," + number(v[2]) + " ";
    return out;
}

std::string ExchangeGeometry(int kind, const std::string& styleNumber, const std::vector<std::array<double, 3>>& tuples,
                             const std::string& indent) {
    if (tuples.empty()) return {};
    const std::string& L = indent;
    const std::string eol = "\r\n", style = Esc(styleNumber);
    if (kind == 0) {
        const auto& g = tuples[0];
        return L + "\t<styleUrl>p" + style + "</styleUrl>" + eol + L + "\t<Point>" + eol + L + "\t\t<coordinates>" + eol +
               KmlCoordinate(g[0], g[1], g[2]) + eol + L + "\t\t</coordinates>" + eol + L + "\t</Point>" + eol;
    }
    if (kind == 1)
        return L + "\t<styleUrl>l" + style + "</styleUrl>" + eol + L + "\t<LineString>" + eol + L + "\t\t<coordinates>" + eol +
               GeneralCoordinates(tuples) + eol + L + "\t\t</coordinates>" + eol + L + "\t</LineString>" + eol;
    return L + "\t<styleUrl>g" + style + "</styleUrl>" + eol + L + "\t<Polygon>" + eol + L + "\t\t<tessellate>1</tessellate>" + eol +
           L + "\t\t<outerBoundaryIs>" + eol + L + "\t\t\t<LinearRing>" + eol + L + "\t\t\t\t<coordinates>" + eol +
           GeneralCoordinates(tuples) + eol + L + "\t\t\t\t</coordinates>" + eol + L + "\t\t\t</LinearRing>" + eol + L +
           "\t\t</outerBoundaryIs>" + eol + L + "\t</Polygon>" + eol;
}

}  // namespace kml
