/*
 * Turns placemarks, styles, geometry and numbers into KML text, either for the globe viewer or for
 * the tab-indented exchange document. The string functions run a lambda on a short-lived XML
 * writer through Fragment, while the functions that take a writer add to a document its caller is
 * already writing. Start and header functions leave their elements open on purpose, so a caller
 * streams the parts in order and ends with the matching end tags. Numbers go through the
 * formatters here, which fix the decimals and drop trailing zeros. The only state kept between
 * calls is the constant frame texts, each built on first use.
 */
#include "kml/Writer.h"

#include "utils/XmlWriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace kml {

namespace {

// The fragments are written with no layout, and an element with no text as
// a start and an end tag, as the globe viewer's files have them.
const xml::Layout kFragment{"", "\n", false, xml::EmptyElement::Pair};
// The exchange document's text form: tabs and CR LF, laid out by its writers.
const xml::Layout kExchange{"\t", "\r\n", false, xml::EmptyElement::Pair};

// The description of a placemark: its text and the link to its sound (an
// HTML anchor) in one CDATA section.
void Description(xml::Writer& w, const std::string& name, const std::string& description, const std::string& soundLink) {
    if (description.empty() && soundLink.empty()) return;
    std::string html = description;
    // The anchor gets a writer of its own that appends to html, so the name is escaped as text
    // there, while the description before it goes in as the caller gave it and may hold HTML.
    if (!soundLink.empty()) xml::Writer(html, kFragment).Start("a").Attribute("href", soundLink).Text("Sound " + name).End();
    w.Start("description").CData(html).End();
}

void NameElement(xml::Writer& w, const std::string& name) {
    if (!name.empty()) w.Element("name", name);
}

void PointGeometry(xml::Writer& w, double lon, double lat, double h) {
    w.Start("Point").Element("coordinates", KmlCoordinate(lon, lat, h)).End();
}

// Fixed with at most `decimals` decimals, trailing zeros and a bare point
// removed, "-0" written as "0"; "NAN", "INF" and "-INF" for the rest.
std::string FixedTrimmed(double v, int decimals) {
    if (!std::isfinite(v)) return std::isnan(v) ? "NAN" : v < 0 ? "-INF" : "INF";
    // The largest double has 309 digits before the point. With a sign, the point and 10 decimals
    // that makes 321 characters, so the result fits. More than 89 decimals would need a larger
    // buffer.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    std::string s(buf, static_cast<size_t>(r.ptr - buf));
    // Zeros are cut only behind a point. Without this test, 100 written with no decimals would
    // shrink to "1".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // A small negative value can round to zero: -0.00001 with 4 decimals gives "-0.0000", is
    // trimmed to "-0" and ends as "0".
    if (s[0] == '-' && s.find_first_of("123456789") == std::string::npos) s.erase(0, 1);
    return s;
}

}  // namespace

std::string KmlDegrees(double v) { return FixedTrimmed(v, 10); }
std::string KmlHeight(double v) { return FixedTrimmed(v, 4); }
// Up to 15 significant digits, in plain form for decimal exponents -5 to 14 and with "E" outside
// them: 0.00001234 stays as it is, 1.5e20 becomes "1.5E20" and 0.000001 becomes "1E-6". The
// exponent has no plus sign and no padding.
std::string GeneralNumber(double v) {
    if (v == 0 || !std::isfinite(v)) return v == 0 ? "0" : std::isnan(v) ? "NAN" : v > 0 ? "INF" : "-INF";
    char buf[40];
    // Rounding comes first, so the exponent read below already includes a carry: 999999999999999.9
    // becomes 1.00000000000000e+15 and is written as "1E15", not as sixteen plain digits.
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
    // The digits start right after the point at exponent -1, and each step down adds one zero:
    // 0.0025 has digits "25" and exponent -3, so two zeros go in front.
    if (exponent < 0) return out + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    const size_t whole = static_cast<size_t>(exponent) + 1;
    // Zeros trimmed from the digits are put back when they belong to the whole part: 1500 has
    // digits "15" and exponent 3, so whole is 4 and two zeros are added.
    if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0');
    return out + digits.substr(0, whole) + "." + digits.substr(whole);
}

// A tick is one ten-thousandth of the unit written. The split is done in integers, so no digit is
// lost to rounding: -12345 gives "-1.2345" and 20000 gives "2".
std::string GpsSecondsText(int64_t ticks) {
    const bool negative = ticks < 0;
    // Negating in unsigned arithmetic keeps the smallest int64_t valid, whose positive value does
    // not fit the signed type.
    const uint64_t t = negative ? 0 - static_cast<uint64_t>(ticks) : static_cast<uint64_t>(ticks);
    std::string out = (negative ? "-" : "") + std::to_string(t / 10000);
    if (const uint64_t frac = t % 10000) {
        std::string f = std::to_string(frac);
        // The leading zeros count: 10050 ticks leave frac 50, which must become "0050" and then
        // "005" for "1.005". As frac is not zero, the trimming loop stops at a digit.
        f = std::string(4 - f.size(), '0') + f;
        while (f.back() == '0') f.pop_back();
        out += "." + f;
    }
    return out;
}

// Longitude comes first, as KML wants it. The tuple holds no blank, because white space is what
// separates tuples in a coordinates element.
std::string KmlCoordinate(double lon, double lat, double h) {
    return KmlDegrees(lon) + "," + KmlDegrees(lat) + "," + KmlHeight(h);
}

std::string CDataText(const std::string& text) {
    // The sections the writer makes, without the first start and the last end.
    const std::string sections = CDataSection(text);
    // "<![CDATA[" has 9 characters and "]]>" has 3, hence 9 from the front and 12 in all. The
    // caller has to write these outer marks itself.
    return sections.substr(9, sections.size() - 12);
}

void StartKml(xml::Writer& w, bool breakAfterDeclaration) {
    w.Declaration();
    if (breakAfterDeclaration) w.Break();
    w.Start("kml").Attribute("xmlns", "http://earth.google.com/kml/2.0");
}
void StartExchangeDocument(xml::Writer& w) { w.Start("Document").Attribute("id", "YQV").Attribute("version", "1.1"); }

namespace {

// The bytes a writer leaves after `write`, its last start tag ended.
template <class F>
std::string Fragment(F write, const xml::Layout& layout = kFragment) {
    std::string out;
    xml::Writer w(out, layout);
    write(w);
    // Flush ends the last start tag but closes no element. The header and start functions rely on
    // this to return start tags without their end tags.
    w.Flush();
    return out;
}

// Element text as the writer gives it: escaped, controls as blanks,
// ill-formed UTF-8 as U+FFFD.
std::string Esc(const std::string& s) {
    return Fragment([&](xml::Writer& w) { w.Text(s); });
}

}  // namespace

std::string_view XmlDeclaration() {
    // The static string is built once and lives until the program ends, so the returned view stays
    // valid. The other frame functions do the same.
    static const std::string text = Fragment([](xml::Writer& w) { w.Declaration(); });
    return text;
}
std::string_view KmlRootStart() {
    // StartKml also writes the declaration, so its length is cut from the front. Both texts must
    // come from the same layout for the lengths to agree.
    static const std::string text = Fragment([](xml::Writer& w) { StartKml(w); }).substr(XmlDeclaration().size());
    return text;
}
std::string_view ExchangeDocumentStart() {
    static const std::string text = Fragment([](xml::Writer& w) { StartExchangeDocument(w); });
    return text;
}
std::string_view BareRootStart() {
    static const std::string text = Fragment([](xml::Writer& w) { w.Start("kml"); });
    return text;
}
// The end tags of the frames above, for writers that stream a document's
// parts from functions of their own.
std::string_view RootEnd() { return "</kml>"; }
std::string_view PlacemarkStart() {
    static const std::string text = Fragment([](xml::Writer& w) { w.Start("Placemark"); });
    return text;
}
std::string_view PlacemarkEnd() { return "</Placemark>"; }

void StartExchangePlacemark(xml::Writer& w, const std::string& kind, const std::string& guid) {
    w.Start("Placemark").Attribute("type", kind).Attribute("guid", guid);
}

std::string ExchangePlacemarkStart(const std::string& kind, const std::string& guid) {
    return Fragment([&](xml::Writer& w) { StartExchangePlacemark(w, kind, guid); });
}

// Leaves kml and Document open; GetKmlFooter closes both, in that nesting.
std::string GetKmlHeader() {
    return Fragment([](xml::Writer& w) {
        StartKml(w);
        w.Start("Document").Element("name", "Morvex Zava").Element("description", " ");
    });
}

std::string GetKmlExchangeHeader() {
    return Fragment(
        [](xml::Writer& w) {
            StartKml(w);
            w.Break();
            StartExchangeDocument(w);
            w.Break(1).Element("name", "Morvex Zava");
        },
        kExchange);
}

// The Folder stays open, and the caller writes its end tag after the placemarks.
std::string KmlFolderStart(const std::string& name) {
    return Fragment([&](xml::Writer& w) { w.Start("Folder").Element("name", name); });
}

std::string GetKmlFooter() { return "</Document></kml>"; }

std::string KmlColorText(uint32_t colour) {
    char buf[16];
    // KML colours read aabbggrr, so the low byte is red: 0x0000FF gives "FF0000FF". The alpha is
    // fixed at opaque, and the mask drops the caller's top byte, which would otherwise make the
    // text longer than eight digits.
    std::snprintf(buf, sizeof buf, "FF%06X", colour & 0xFFFFFFu);
    return buf;
}

std::string KmlColor(uint32_t colour) {
    return Fragment([&](xml::Writer& w) { w.Element("color", KmlColorText(colour)); });
}

std::string KmlLineStyle(const std::string& id, uint32_t lineColour, uint32_t fillColour, int width) {
    return Fragment([&](xml::Writer& w) {
        w.Start("Style").Attribute("id", id);
        w.Start("LineStyle").Element("color", KmlColorText(lineColour)).Element("width", std::to_string(width)).End();
        w.Start("PolyStyle").Element("color", KmlColorText(fillColour)).End();
        w.End();
    });
}

std::string KmlIconStyle(const std::string& id, const std::string& iconPath, const std::string& iconScale,
                         const std::string& labelScale) {
    return Fragment([&](xml::Writer& w) {
        w.Start("Style").Attribute("id", id);
        w.Start("IconStyle");
        // Without a picture no Icon element: viewers then show their own
        // placemark icon, where an empty href shows nothing.
        if (!iconPath.empty()) w.Start("Icon").Element("href", iconPath).End();
        w.Element("scale", iconScale).End();
        w.Start("LabelStyle").Element("scale", labelScale).End();
        w.End();
    });
}

std::string KmlIconStyle(const std::string& id, const std::string& iconPath, int iconWidth) {
    // A width of 16 is scale 1 and 24 gives "1.5". The divisor is a double because integer
    // division would lose the fraction.
    return KmlIconStyle(id, iconPath, FixedTrimmed(iconWidth / 16.0, 10), "0.7");
}

std::string KmlPointGeometry(double lon, double lat, double h) {
    return Fragment([&](xml::Writer& w) { PointGeometry(w, lon, lat, h); });
}

std::string CDataSection(const std::string& text) {
    // CDataText cuts fixed lengths off this result, so nothing may be written before or after the
    // sections.
    return Fragment([&](xml::Writer& w) { w.CData(text); });
}

std::string KmlPlacemarkName(const std::string& name) { return Esc(name); }

namespace {

// A bare id names a style of this document: "#id". Ids that already point
// somewhere ("#id", "other.kml#id", a URL) stay as they are.
std::string StyleUrlText(const std::string& styleId) {
    // An empty id stays empty instead of becoming a lone "#".
    if (styleId.empty() || styleId[0] == '#' || styleId.find('#') != std::string::npos) return styleId;
    return "#" + styleId;
}

}  // namespace

std::string KmlStyleUrl(const std::string& styleId) { return Esc(StyleUrlText(styleId)); }

// Works on the text and parses no numbers: "0,0 1,0 1,1" becomes "0,0 1,0 1,1 0,0 ". Tuples are
// compared as strings, so "1,2" and "1.0,2" count as different points.
std::string ClosedRing(const std::string& coordinates) {
    // The tuples are separated by white space; the first is repeated at the
    // end unless the ring already ends with it.
    std::vector<std::string> tuples;
    std::string current;
    for (char c : coordinates) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            // Runs of white space give no empty tuples, which would upset the comparison of first
            // and last.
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

std::string KmlPointPlacemark(const std::string& name, const std::string& styleId, const std::string& description, double lon,
                              double lat, double h, const std::string& soundLink) {
    return Fragment([&](xml::Writer& w) {
        w.Start("Placemark");
        NameElement(w, name);
        Description(w, name, description, soundLink);
        // Takes StyleUrlText and not KmlStyleUrl, whose result is already escaped and would be
        // escaped again by the writer.
        w.Element("styleUrl", StyleUrlText(styleId));
        PointGeometry(w, lon, lat, h);
        w.End();
    });
}

std::string KmlSegmentPlacemark(const std::string& name, const std::string& styleId, double lon1, double lat1, double h1,
                                double lon2, double lat2, double h2) {
    return Fragment([&](xml::Writer& w) {
        w.Start("Placemark");
        NameElement(w, name);
        w.Element("styleUrl", StyleUrlText(styleId));
        w.Start("LineString").Element("coordinates", KmlCoordinate(lon1, lat1, h1) + " " + KmlCoordinate(lon2, lat2, h2)).End();
        w.End();
    });
}

// soundLink comes before description here, the reverse of KmlPointPlacemark. Both are strings, so
// the compiler will not notice a swap.
std::string KmlShapePlacemark(const std::string& name, const std::string& styleNumber, const std::string& coordinates,
                              const std::string& soundLink, const std::string& description, bool isLine) {
    return Fragment([&](xml::Writer& w) {
        w.Start("Placemark");
        NameElement(w, name);
        Description(w, name, description, soundLink);
        if (isLine) {
            // Lines refer to styles "l" plus number and polygons to "g" plus number, so the
            // document's style ids have to follow the same scheme.
            w.Element("styleUrl", "#l" + styleNumber);
            w.Start("LineString").Element("coordinates", coordinates).End();
        } else {
            w.Element("styleUrl", "#g" + styleNumber);
            w.Start("Polygon").Element("tessellate", "1").Start("outerBoundaryIs").Start("LinearRing");
            w.Element("coordinates", ClosedRing(coordinates)).End().End().End();
        }
        w.End();
    });
}

std::string GeneralCoordinates(const std::vector<std::array<double, 3>>& tuples) {
    // NaN and infinities become "0" here, where GeneralNumber alone would write a word: {1, 2,
    // NaN} gives "1,2,0 ". Each tuple, the last too, ends with a blank.
    const auto number = [](double v) { return std::isfinite(v) ? GeneralNumber(v) : std::string("0"); };
    std::string out;
    for (const auto& v : tuples) out += number(v[0]) + "," + number(v[1]) + "," + number(v[2]) + " ";
    return out;
}

// Writes the style reference and the geometry line by line, with the indentation put in as text.
// Without tuples it writes nothing, not even the styleUrl.
void ExchangeGeometry(xml::Writer& w, int kind, const std::string& styleNumber, const std::vector<std::array<double, 3>>& tuples,
                      const std::string& indent) {
    if (tuples.empty()) return;
    // Each line: the caller's indentation and `tabs` tabs, CR LF at its end.
    const auto line = [&](int tabs) { w.Text(indent + std::string(static_cast<size_t>(tabs), '\t')); };
    const int form = kind == 0 ? 0 : kind == 1 ? 1 : 2;
    line(1);
    // Picks the letter by form: form 1 with number "3" gives "l3". Unlike in KmlShapePlacemark, no
    // "#" goes in front.
    w.Element("styleUrl", "plg"[form] + styleNumber).Break();
    static const std::vector<const char*> kPaths[] = {{"Point"}, {"LineString"}, {"Polygon", "outerBoundaryIs", "LinearRing"}};
    int tabs = 1;
    for (const char* name : kPaths[form]) {
        line(tabs++);
        w.Start(name).Break();
        // tabs is 2 here only just after the outermost start tag, so tessellate becomes the first
        // child of Polygon.
        if (form == 2 && tabs == 2) {
            line(tabs);
            w.Element("tessellate", "1").Break();
        }
    }
    const auto& g = tuples[0];
    // A point uses the first tuple alone, with fixed decimals. Lines and polygons write all tuples
    // as given; ClosedRing is not applied to them.
    const std::string coordinates = form == 0 ? KmlCoordinate(g[0], g[1], g[2]) : GeneralCoordinates(tuples);
    // The coordinates stand on a line of their own.
    line(tabs);
    w.Start("coordinates").Text("\r\n" + coordinates + "\r\n" + indent + std::string(static_cast<size_t>(tabs), '\t'));
    w.End().Break();
    // tabs is one more than the depth of the innermost open element, so stepping down first puts
    // each end tag under its start tag: 3, 2, 1 for a polygon and just 1 for a point or line.
    while (tabs > 1) {
        line(--tabs);
        w.End().Break();
    }
}

std::string ExchangeGeometry(int kind, const std::string& styleNumber, const std::vector<std::array<double, 3>>& tuples,
                             const std::string& indent) {
    return Fragment([&](xml::Writer& w) { ExchangeGeometry(w, kind, styleNumber, tuples, indent); }, kExchange);
}

}  // namespace kml
