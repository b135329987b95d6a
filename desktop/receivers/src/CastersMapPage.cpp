/*
 * Builds an HTML page that shows mount points as markers on a web map. CastersMapPage expects as
 * its markers the script lines that MapMarkerBlock makes, and sets them inside the page's
 * initialize function, after the map they refer to. Names, the key and the script address each
 * pass through the escaping or check that suits their place in the page: script string, URL query
 * or HTML attribute. MapScriptAddress and MapKey read the matching settings of the current user.
 */
#include "receivers/CastersMapPage.h"
#include "utils/Text.h"

#include "core/Format.h"
#include "core/TextRoutines.h"
#include "platform/Registry.h"
#include "core/RegistryValues.h"

#include <charconv>
#include <cmath>

namespace qvx {

namespace {

// Two decimals with '.', independent of the process locale.
std::string Number2(double v) {
    // NaN and infinity would be written as words, which are no numbers in the script, so they
    // become 0.00.
    if (!std::isfinite(v)) v = 0;
    char b[64];
    const auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, 2);
    return std::string(b, r.ptr);
}

// A setting's address: http(s) only, without quotes or spaces that could leave the attribute.
std::string CleanAddress(std::string a) {
    a = text::Trim(a);
    while (!a.empty() && a.back() == '/') a.pop_back();
    const std::string lower = text::ToLowerAscii(a);
    if (lower.rfind("https://", 0) != 0 && lower.rfind("http://", 0) != 0) return {};
    for (char c : a)
        if (c == '"' || c == '\'' || c == '<' || c == '>' || c == ' ' || static_cast<unsigned char>(c) < 0x20) return {};
    return a;
}

// Works byte by byte: letters, digits and - _ . ~ stay, every other byte becomes % and two hex
// digits. A space gives %20, and a UTF-8 letter of two bytes gives two such groups.
std::string UrlEncode(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
            c == '~')
            out.push_back(static_cast<char>(c));
        else
            out += {'%', "0123456789ABCDEF"[c >> 4], "0123456789ABCDEF"[c & 15]};
    }
    return out;
}

}  // namespace

// Returns the text as a double-quoted script literal, quotes included, so callers add none of
// their own. Bytes from 0x80 up are copied as they are, which fits the UTF-8 charset the page
// declares.
std::string JavaScriptString(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\'':
                out += "\\u0027";
                break;
            // The HTML parser looks for the closing script tag even inside string literals.
            // Written as an escape, a name containing that tag cannot end the script block early.
            case '<':
                out += "\\u003C";
                break;
            case '>':
                out += "\\u003E";
                break;
            case '&':
                out += "\\u0026";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += {'\\', 'u', '0', '0', "0123456789ABCDEF"[c >> 4], "0123456789ABCDEF"[c & 15]};
                } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                           (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                    // The line and paragraph separators end a line in older script engines.
                    out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                    // The separator takes three bytes; the loop's own step passes the first and
                    // this passes the other two.
                    i += 2;
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    return out + "\"";
}

// The index makes the variable name, so index 3 declares marker3; give each entry its own. The
// lines use the variable map, which exists only inside the page's initialize function.
std::string MapMarkerBlock(const RNTRIPSourceData& e, int index) {
    const std::string n = std::to_string(index);
    return "  var marker" + n + " = new google.maps.Marker({position: new google.maps.LatLng(" + Number2(e.Lat) + ", " +
           Number2(e.Lon) + "), map: map});\n  marker" + n + ".setTitle(" + JavaScriptString(e.Mountpoint) + ");\n";
}

// The markers are inserted as script without escaping, so names in them must already have gone
// through JavaScriptString.
std::string CastersMapPage(const RNTRIPSourceData& center, const std::string& markers, const std::string& scriptAddress,
                           const std::string& key) {
    std::string page =
        "<!DOCTYPE html>\n<html>\n<head>\n"
        "<meta name=\"viewport\" content=\"initial-scale=1.0, user-scalable=no\" />\n"
        "<meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\" />\n"
        "<title>Google Maps JavaScript API v3 Example: Event Closure</title>\n";
    const std::string address = CleanAddress(scriptAddress);
    if (!address.empty()) {
        std::string src = address + "/maps/api/js?sensor=false";
        // Inside an HTML attribute the ampersand is written as &amp;, and the browser requests a
        // plain &. A key of blanks only adds no parameter.
        if (!text::Trim(key).empty()) src += "&amp;key=" + UrlEncode(text::Trim(key));
        page += "<script type=\"text/javascript\" src=\"" + src + "\"></script>\n";
    }
    // The body's onload calls initialize, so the map_canvas element exists by then although the
    // script stands in the head.
    page +=
        "<script type=\"text/javascript\">\nfunction initialize() {\n"
        // Without the map service's script (none set, or not reachable)
        // the page says so instead of staying blank.
        "  if (typeof google === \"undefined\") {\n"
        "    document.getElementById(\"map_canvas\").textContent = \"No map: the map service \" +\n"
        "      \"(setting NTRIP > MapScriptAddress) is not set or cannot be reached. The mount points are \" +\n"
        "      \"listed below.\";\n"
        "    return;\n"
        "  }\n"
        "  var center = new google.maps.LatLng(" +
        Number2(center.Lat) + ", " + Number2(center.Lon) +
        ");\n"
        "  var options = {zoom: 8, center: center, mapTypeId: google.maps.MapTypeId.ROADMAP};\n"
        "  var map = new google.maps.Map(document.getElementById(\"map_canvas\"), options);\n" +
        markers +
        "}\n</script>\n</head>\n"
        "<body style=\"margin:0px; padding:0px;\" onload=\"initialize()\">\n"
        "<div id=\"map_canvas\" style=\"width:100%; height:100%\"></div>\n</body>\n</html>\n";
    return page;
}

std::string MapScriptAddress() {
    return platform::Registry::CurrentUser().ReadString(std::string(kProgramRegKey) + "NTRIP", "MapScriptAddress", "");
}

std::string MapKey() { return platform::Registry::CurrentUser().ReadString(std::string(kProgramRegKey) + "NTRIP", "MapKey", ""); }

}  // namespace qvx
