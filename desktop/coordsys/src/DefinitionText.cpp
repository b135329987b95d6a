/*
 * Reads, builds and compares the XML text that defines a coordinate system, and translates between
 * system ids, kind words and kind numbers. The kind numbers 0 to 4 follow one order throughout, so
 * the two tables, the id lookups and the image numbers have to change together. Some functions
 * walk the parsed tags, while others search the raw characters and so depend on the exact spelling
 * of the text. Apart from the one shared services object, nothing here keeps state between calls.
 */
#include "coordsys/DefinitionText.h"

#include "coordsys/CoordSysServices.h"
#include "coordsys/XmlScanner.h"
#include "utils/XmlWriter.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace qvx {

// The object is built on the first call and lives until the program ends. The language guards that
// first construction against concurrent callers, but not later use of the object.
CoordSysServices& Services() {
    static CoordSysServices services;
    return services;
}

namespace {

// Ids shorter than three characters come back whole, so they match none of the prefixes compared
// with the result.
std::string UpperPrefix(std::string_view id) {
    std::string p(id.substr(0, 3));
    // The cast to unsigned char matters because toupper is undefined for negative values, which
    // bytes above 0x7F can be.
    for (char& c : p) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return p;
}

}  // namespace

bool SameTextNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The unsigned comparison keeps UTF-8 bytes, which would be negative as signed chars and count as
// blanks. Text of blanks alone gives an empty string, since b runs up to e.
std::string TrimControls(std::string_view t) {
    size_t b = 0, e = t.size();
    while (b < e && static_cast<unsigned char>(t[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(t[e - 1]) <= ' ') --e;
    return std::string(t.substr(b, e - b));
}

// The position in this table is the kind number, and KindIdPrefixes has the same order: "CSP_" and
// "GRID" both stand at 2.
const char* const KindTexts[5] = {"ECEF", "GEODETIC", "GRID", "LOCAL", "VERTICAL"};
const char* const KindIdPrefixes[5] = {"CSE_", "CSG_", "CSP_", "CSL_", "CSV_"};

// Takes the ids from the first TRANSFORM_LIST tag and stops there. Text that fails to load, or has
// no such tag, gives the ids as default-constructed.
TargetIds ReadTargetIds(std::string_view definition) {
    TargetIds ids;
    XmlScanner s;
    if (!s.Load(definition)) return ids;
    while (s.Scan()) {
        const XmlPart& p = s.Current();
        if ((p.kind == XmlPart::StartTag || p.kind == XmlPart::EmptyTag) && p.Is("TRANSFORM_LIST")) {
            ids.Id = p.Attribute("TARGET_COORDINATE_SYSTEM_ID");
            ids.Zone = p.Attribute("TARGET_COORDINATE_SYSTEM_ZN");
            ids.VerticalId = p.Attribute("TARGET_VERTICAL_SYSTEM_ID");
            ids.VerticalZone = p.Attribute("TARGET_VERTICAL_SYSTEM_ZN");
            break;
        }
    }
    return ids;
}

std::string KindTextOfId(std::string_view id) {
    const std::string p = UpperPrefix(id);
    if (p == "CSP") return "GRID";
    if (p == "CSG") return "GEODETIC";
    if (p == "CSE") return "ECEF";
    if (p == "CSL") return "LOCAL";
    if (p == "CSV") return "VERTICAL";
    return {};
}

// Compares three characters in any case and leaves the underscore out, so "csp_x" gives 2. An
// unknown prefix gives -1.
int KindOfId(std::string_view id) {
    const std::string p = UpperPrefix(id);
    for (int k = 0; k < 5; ++k)
        if (p == std::string_view(KindIdPrefixes[k], 3)) return k;
    return -1;
}

// Folds an unknown prefix into 4, the number of the vertical kind. A caller that has to tell the
// two apart needs KindOfId.
int KindOfSystemId(std::string_view id) {
    const int k = KindOfId(id);
    return k < 0 ? 4 : k;
}

// The images form two runs, 0 to 4 for the first set and 13 to 17 for the second: "GRID" gives 2
// or 15. An unknown kind gives 17 in either set, the same number as a vertical system of the
// second set.
int ImageOfKind(std::string_view kind, bool firstSet) {
    int k = -1;
    if (SameTextNoCase(kind, "ECEF") || SameTextNoCase(kind, "GEOCENTRIC"))
        k = 0;
    else if (SameTextNoCase(kind, "GEODETIC"))
        k = 1;
    else if (SameTextNoCase(kind, "GRID"))
        k = 2;
    else if (SameTextNoCase(kind, "LOCAL"))
        k = 3;
    else if (SameTextNoCase(kind, "VERTICAL"))
        k = 4;
    if (k < 0) return 17;
    return firstSet ? k : 13 + k;
}

// The source side is fixed, and only the target varies. The name serves both the target system and
// its single TRANSFORM, which is written as selected so that SelectedTransformName picks it.
std::string BuildTransformListXml(std::string_view name, std::string_view targetId, std::string_view targetZone,
                                  std::string_view verticalId, std::string_view body) {
    // One attribute a line, CR LF between them, as the stored definitions have them.
    std::string t;
    xml::Writer w(t, {"", "\r\n"});
    w.Start("TRANSFORM_LIST");
    const std::pair<const char*, std::string_view> attributes[] = {{"SOURCE_COORDINATE_SYSTEM_NAME", "WGS 84"},
                                                                   {"SOURCE_COORDINATE_SYSTEM_ID", "CSG_WGS_84"},
                                                                   {"SOURCE_COORDINATE_SYSTEM_ZN", ""},
                                                                   {"SOURCE_VERTICAL_SYSTEM_ID", ""},
                                                                   {"SOURCE_VERTICAL_SYSTEM_ZN", ""},
                                                                   {"TARGET_COORDINATE_SYSTEM_NAME", name},
                                                                   {"TARGET_COORDINATE_SYSTEM_ID", targetId},
                                                                   {"TARGET_COORDINATE_SYSTEM_ZN", targetZone},
                                                                   {"TARGET_VERTICAL_SYSTEM_ID", verticalId},
                                                                   {"TARGET_VERTICAL_SYSTEM_ZN", ""},
                                                                   {"LANGUAGE_ID", "en-US"}};
    for (const auto& [key, value] : attributes) w.Attribute(key, value, " \r\n\t");
    w.Flush(" \r\n").Start("TRANSFORM").Attribute("NAME", name).Attribute("selected", "true").Flush().Break();
    w.Raw(body).Raw("\t").End().End();
    return t;
}

// Spaces, tabs and line feeds are dropped everywhere, inside quoted values too, and case is
// ignored, so "UTM 32" equals "utm32".
bool SameDefinitionText(std::string_view a, std::string_view b) {
    auto squeeze = [](std::string_view t) {
        std::string out;
        out.reserve(t.size());
        for (char c : t)
            if (c != ' ' && c != '\t' && c != '\n') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return out;
    };
    return squeeze(a) == squeeze(b);
}

// Searches the characters instead of parsing: after each "_FILE" the next quoted text is taken, so
// GRID_FILE="a.bin" yields a.bin. Values come in text order, with duplicates and empty ones kept
// and XML entities left undecoded. A missing quote ends the search with what was found so far.
std::vector<std::string> ListTransformFiles(std::string_view definition) {
    std::vector<std::string> files;
    std::string_view rest = definition;
    for (;;) {
        size_t p = rest.find("_FILE");
        if (p == std::string_view::npos) break;
        rest.remove_prefix(p + 5);
        size_t q = rest.find('"');
        if (q == std::string_view::npos) break;
        rest.remove_prefix(q + 1);
        size_t e = rest.find('"');
        if (e == std::string_view::npos) break;
        files.emplace_back(rest.substr(0, e));
        rest.remove_prefix(e + 1);
    }
    return files;
}

// Accepts a single name without any directory or drive part. The two dot names are refused because
// they denote directories, although they contain no separator.
bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

// Returns the first transform marked as selected. Since result is overwritten at each TRANSFORM, a
// definition with none marked gives the last one's name: A, B, C unmarked gives C.
std::string SelectedTransformName(std::string_view definition) {
    XmlScanner s;
    std::string result;
    if (!s.Load(definition)) return result;
    while (s.Scan()) {
        const XmlPart& p = s.Current();
        if ((p.kind == XmlPart::StartTag || p.kind == XmlPart::EmptyTag) && p.Is("TRANSFORM")) {
            result = p.Attribute("NAME");
            for (const auto& [n, v] : p.attributes)
                if (SameTextNoCase(n, "selected") && SameTextNoCase(v, "true")) return result;
        }
    }
    return result;
}

// Changes the first exact match only and leaves the text as it is when there is none.
void MarkTransformSelected(std::string& definition) {
    static constexpr std::string_view kFalse = "selected=\"false\"";
    const size_t p = definition.find(kFalse);
    if (p != std::string::npos) definition.replace(p, kFalse.size(), "selected=\"true\"");
}

// Without a precision, to_chars writes the fewest digits that read back as the same double,
// whatever the locale: 0.1 + 0.2 gives 0.30000000000000004.
std::string ShortestNumber(double value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// Fifteen significant digits hide binary rounding, so 0.1 + 0.2 gives 0.3. The text may therefore
// read back as a slightly different double; use ShortestNumber where the value must survive.
std::string Number15(double value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    return std::string(buf, r.ptr);
}

}  // namespace qvx
