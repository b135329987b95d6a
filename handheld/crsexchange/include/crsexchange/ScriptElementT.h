// The element tree of a transform script (a TRANSFORM_LIST document, or an
// MSHIFT document), its XML printing, its queries and its rewrites: pruning to
// the selected transformation, unwinding of joint adapters, conversion of one
// side between grid, geodetic, ECEF and a local stereographic grid, and the
// ellipsoid of a side. Written once for both character types: UTF-16
// (char16_t) in the CRS exchange, UTF-8 (char) in the coordinate-geometry
// library. Angles in the scripts are radians, lengths metres; numbers are
// written with 15 significant digits, '.' whatever the locale.
#pragma once

#include "utils/ValueConversion.h"
#include "utils/XmlEscape.h"
#include "framework/Wgs84Constants.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>

#define CRSEXCHANGE_API __attribute__((visibility("default")))

namespace CoordinateSystemCommunication {
namespace detail {

template <class Char>
constexpr std::basic_string_view<Char> Pick(std::string_view narrow, std::u16string_view wide) {
    if constexpr (std::is_same_v<Char, char>)
        return narrow;
    else
        return wide;
}

}  // namespace detail

// A fixed ASCII text in the tree's character type, without allocation.
#define CSC_TEXT(s) ::CoordinateSystemCommunication::detail::Pick<Char>(s, u##s)

// Info is the record of DatumInfo: SystemType, SemiMajorAxis, Flattening,
// GreenwichLongitude.
template <class Char, class Info>
struct CRSEXCHANGE_API BasicScriptElement {
    using String = std::basic_string<Char>;
    using View = std::basic_string_view<Char>;
    using Attributes = std::map<String, String, std::less<>>;
    using Children = std::list<BasicScriptElement>;
    // The ellipsoid and prime meridian of a coordinate system as the CRS
    // catalogue defines it, by the system's id and zone (an Earth-centred or
    // grid system: of the geodetic system under it); false, leaving info
    // alone, when the catalogue does not know the system.
    using CatalogueDatum = std::function<bool(const String& id, const String& zone, Info& info)>;

    // Scripts nest at most this deep (the root is level 1): the parser refuses
    // deeper texts and the printer writes no deeper tree, so that whatever is
    // printed parses again.
    static constexpr size_t kDepthLimit = 256;

    String name;
    Attributes attributes;  // by code-unit order of the names
    Children children;      // in document order

    // The XML text: indent tabs before this element's lines; skipLevels tree
    // levels written as their children only (2 or more: the first child only).
    // Characters XML cannot carry are written as U+FFFD, so the text parses.
    // A tree deeper than kDepthLimit prints as the empty text.
    String ToString(int indent = 0, int skipLevels = 0) const {
        String out;
        if (DeeperThan(kDepthLimit)) return out;
        Print(out, indent, skipLevels, true);
        return out;
    }
    bool operator==(const BasicScriptElement& other) const { return Text() == other.Text(); }
    bool operator!=(const BasicScriptElement& other) const { return !(*this == other); }

    // The five XML special characters as entities; everything else unchanged.
    static String XmlSafeStr(const String& text) {
        String out;
        AppendEscaped(out, text, false, false);
        return out;
    }
    // The CRSOutputType named by the id's prefix: 2 CSG_, 3 CSP_, 4 CSL_, 1 CSE_, else 0.
    static int CsIdToType(const String& id) {
        const View v(id);
        if (v.starts_with(CSC_TEXT("CSG_"))) return 2;
        if (v.starts_with(CSC_TEXT("CSP_"))) return 3;
        if (v.starts_with(CSC_TEXT("CSL_"))) return 4;
        if (v.starts_with(CSC_TEXT("CSE_"))) return 1;
        return 0;
    }

    // A TRANSFORM_LIST with a selected TRANSFORM and no MDL_NONE directly in any selected one.
    bool isTransformationDefined() const {
        bool found = false, undefined = false;
        if (!IsList()) return false;
        ScanSelected(found, undefined);
        return found && !undefined;
    }
    // Localizable: a LOCALIZATION_PROJECT child, or a selected TRANSFORM that is MDL_NONE.
    bool isTransformationLocalizable() const {
        if (!IsList()) return false;
        bool found = false, undefined = false, localization = false;
        ScanSelected(found, undefined);
        for (const auto& c : children)
            if (c.name == CSC_TEXT("LOCALIZATION_PROJECT")) localization = true;
        return localization || (found && undefined);
    }
    // Matching pairs used as horizontal or vertical control in version 1.0 projects.
    unsigned int getLocalizationCount() const {
        if (!IsList()) return 0;
        unsigned int count = 0;
        for (const auto& project : children) {
            if (project.name != CSC_TEXT("LOCALIZATION_PROJECT") || !project.Has(CSC_TEXT("VERSION"), CSC_TEXT("1.0"))) continue;
            for (const auto& pairs : project.children) {
                if (pairs.name != CSC_TEXT("MATCHING_PAIRS")) continue;
                for (const auto& pair : pairs.children)
                    if (pair.name == CSC_TEXT("MATCHING_PAIR") && (pair.Has(CSC_TEXT("HORIZONTAL_CONTROL"), CSC_TEXT("1")) ||
                                                                   pair.Has(CSC_TEXT("VERTICAL_CONTROL"), CSC_TEXT("1"))))
                        ++count;
            }
        }
        return count;
    }

    // Keeps only the selected TRANSFORMs (and LOCALIZATION_PROJECTs when asked);
    // true when a selected TRANSFORM remains.
    bool RemoveAllButSelected(bool keepLocalization) {
        if (!IsList()) return false;
        bool selected = false;
        for (auto it = children.begin(); it != children.end();) {
            if (it->IsSelectedTransform()) {
                selected = true;
                ++it;
            } else if (keepLocalization && it->name == CSC_TEXT("LOCALIZATION_PROJECT")) {
                ++it;
            } else {
                it = children.erase(it);
            }
        }
        return selected;
    }
    // Replaces each JOINT_ADAPTER of the selected TRANSFORMs by its children
    // (reversed, with their directions inverted, when the adapter runs
    // backwards); one level a call.
    bool UnwindJointAdapter() {
        if (!IsList()) return false;
        for (auto& transform : children) {
            if (!transform.IsSelectedTransform()) continue;
            auto& chain = transform.children;
            for (auto it = chain.begin(); it != chain.end();) {
                if (it->name != CSC_TEXT("JOINT_ADAPTER")) {
                    ++it;
                    continue;
                }
                auto dir = it->attributes.find(CSC_TEXT("forward"));
                const bool reverse = dir != it->attributes.end() && dir->second != CSC_TEXT("true");
                if (!reverse) {
                    chain.splice(it, it->children);
                } else {
                    while (!it->children.empty()) {
                        auto last = std::prev(it->children.end());
                        auto f = last->attributes.find(CSC_TEXT("forward"));
                        const bool wasForward = f == last->attributes.end() || f->second == CSC_TEXT("true");
                        last->attributes.insert_or_assign(String(CSC_TEXT("forward")),
                                                          String(wasForward ? CSC_TEXT("false") : CSC_TEXT("true")));
                        chain.splice(it, it->children, last);
                    }
                }
                it = chain.erase(it);
            }
        }
        return true;
    }

    // The side (true: target, false: source) becomes the geodetic system under
    // its projection: the projection and the elements beside it are removed
    // from that end of the chain. The latitudes and longitudes left are on the
    // projection's ellipsoid; when what remains names no ellipsoid or another
    // one (a grid shift such as NTv2 names none), an identity step carrying
    // the projection's ellipsoid ends the side, so the geodetic system keeps
    // its datum's ellipsoid rather than falling to WGS 84.
    bool GridToGeo(bool target, const String& id) {
        BasicScriptElement* transform = PrepareSide();
        if (!transform) return false;
        auto& chain = transform->children;
        Info before{};
        const bool named = GetDatumInfo(chain, target, before);
        while (!chain.empty() && IsGridElement(target ? chain.back().name : chain.front().name)) {
            if (target)
                chain.pop_back();
            else
                chain.pop_front();
        }
        Info after{};
        if (named && (!GetDatumInfo(chain, target, after) || after.SemiMajorAxis != before.SemiMajorAxis ||
                      after.Flattening != before.Flattening || after.GreenwichLongitude != before.GreenwichLongitude)) {
            BasicScriptElement e;
            e.name = CSC_TEXT("MDL_IDENTICAL");
            e.SetNumber(CSC_TEXT("PAR_SEMI_MAJOR_AXIS"), before.SemiMajorAxis);
            e.SetNumber(CSC_TEXT("PAR_FLATTENING"), before.Flattening);
            e.SetNumber(CSC_TEXT("PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE"), before.GreenwichLongitude);
            Attach(*transform, std::move(e), target);
        }
        SetSideIds(target, id);
        return true;
    }
    // The geodetic side becomes the Earth-centred Cartesian system on its
    // ellipsoid (GetDatumInfo's, with the catalogue given).
    bool GeoToEcef(bool target, const String& id, const CatalogueDatum& catalogue = {}) {
        BasicScriptElement* transform = PrepareSide();
        if (!transform) return false;
        const Info datum = GetDatumInfo(target, catalogue);
        if (!IsGeodeticOrUnknown(datum.SystemType)) return false;
        BasicScriptElement e;
        e.name = CSC_TEXT("MDL_GEODETIC");
        e.SetNumber(CSC_TEXT("PAR_SEMI_MAJOR_AXIS"), datum.SemiMajorAxis);
        e.SetNumber(CSC_TEXT("PAR_FLATTENING"), datum.Flattening);
        e.SetNumber(CSC_TEXT("PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE"), datum.GreenwichLongitude);
        e.Set(CSC_TEXT("forward"), target ? CSC_TEXT("false") : CSC_TEXT("true"));
        Attach(*transform, std::move(e), target);
        SetSideIds(target, id);
        return true;
    }
    // The geodetic side becomes an oblique stereographic grid centred on the
    // point (degrees) and scaled to the ground at its height (metres), on the
    // side's ellipsoid (GetDatumInfo's, with the catalogue given).
    bool GeoToGrid(double latitude, double longitude, double height, bool target, const String& id,
                   const CatalogueDatum& catalogue = {}) {
        BasicScriptElement* transform = PrepareSide();
        if (!transform) return false;
        const Info datum = GetDatumInfo(target, catalogue);
        if (!IsGeodeticOrUnknown(datum.SystemType)) return false;
        constexpr double kPi = 3.141592653589793;
        const double phi = latitude * kPi / 180, lambda = longitude * kPi / 180;
        const double a = datum.SemiMajorAxis, f = datum.Flattening;
        const double e2 = f * (2 - f);
        const double s = std::sin(phi);
        const double gaussRadius = (1 - f) * a / (1 - s * (e2 * s));
        const double k = height / gaussRadius + 1;
        BasicScriptElement e;
        e.name = CSC_TEXT("MPR_OBLIQUE_STEREOGRAPHIC");
        e.SetNumber(CSC_TEXT("PAR_LATITUDE_OF_NATURAL_ORIGIN"), phi);
        e.SetNumber(CSC_TEXT("PAR_LONGITUDE_OF_NATURAL_ORIGIN"), lambda);
        e.SetNumber(CSC_TEXT("PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN"), k);
        e.SetNumber(CSC_TEXT("PAR_SEMI_MAJOR_AXIS"), a);
        e.SetNumber(CSC_TEXT("PAR_FLATTENING"), f);
        e.SetNumber(CSC_TEXT("PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE"), datum.GreenwichLongitude);
        e.Set(CSC_TEXT("forward"), target ? CSC_TEXT("true") : CSC_TEXT("false"));
        Attach(*transform, std::move(e), target);
        SetSideIds(target, id);
        return true;
    }

    // The kind and ellipsoid of one side of a TRANSFORM_LIST document. The
    // ellipsoid is the one the side's end of the selected chain names (the
    // latitudes and longitudes the chain gives are on it); when the chain
    // names none there (a grid shift such as NTv2 or NADCON carries the
    // latitudes and longitudes of one datum to another's without naming
    // either ellipsoid), the catalogue's definition of the side's system;
    // WGS 84 on Greenwich only when neither knows it.
    Info GetDatumInfo(bool target, const CatalogueDatum& catalogue = {}) const {
        Info info{};
        info.SystemType = 0;
        info.SemiMajorAxis = SpacialReferencing::kWgs84SemiMajorAxis;
        info.Flattening = SpacialReferencing::kWgs84StoredFlattening;
        info.GreenwichLongitude = 0.0;
        if (!IsList()) return info;
        const String* id = Value(target ? CSC_TEXT("TARGET_COORDINATE_SYSTEM_ID") : CSC_TEXT("SOURCE_COORDINATE_SYSTEM_ID"));
        if (id) info.SystemType = CsIdToType(*id);
        bool named = false;
        for (const auto& c : children)
            if (c.IsSelectedTransform() && GetDatumInfo(c.children, target, info)) named = true;
        if (!named && id && catalogue) {
            const String* zone =
                Value(target ? CSC_TEXT("TARGET_COORDINATE_SYSTEM_ZN") : CSC_TEXT("SOURCE_COORDINATE_SYSTEM_ZN"));
            Info found = info;
            if (catalogue(*id, zone ? *zone : String(), found)) {
                info.SemiMajorAxis = found.SemiMajorAxis;
                info.Flattening = found.Flattening;
                info.GreenwichLongitude = found.GreenwichLongitude;
            }
        }
        return info;
    }
    // Searches a chain from the end of the side for the first element that
    // names an ellipsoid; writes info only when it returns true. A grid shift
    // that names none ends the search unanswered: the ellipsoids named beyond
    // it are another datum's.
    static bool GetDatumInfo(const Children& chain, bool target, Info& info) {
        auto visit = [&](const BasicScriptElement& e, bool& result) {
            if (e.Ellipsoid(CSC_TEXT(""), info)) return result = true;
            const String* forward = e.Value(CSC_TEXT("forward"));
            const View nearEnd = target ? CSC_TEXT("_TARGET") : CSC_TEXT("_SOURCE");
            const View farEnd = target ? CSC_TEXT("_SOURCE") : CSC_TEXT("_TARGET");
            if (forward && *forward == CSC_TEXT("true") && e.Ellipsoid(nearEnd, info)) return result = true;
            if (forward && *forward == CSC_TEXT("false") && e.Ellipsoid(farEnd, info)) return result = true;
            if (IsDatumShift(e.name)) return true;  // result stays false
            auto dir = e.attributes.find(CSC_TEXT("forward"));
            if (e.name == CSC_TEXT("JOINT_ADAPTER") && dir != e.attributes.end()) {
                // The adapter's own chain is searched from its far end when it runs backwards.
                const bool inner = dir->second == (target ? CSC_TEXT("true") : CSC_TEXT("false"));
                result = GetDatumInfo(e.children, inner, info);
                return true;
            }
            return false;
        };
        bool result = false;
        if (target) {
            for (auto it = chain.rbegin(); it != chain.rend(); ++it)
                if (visit(*it, result)) return result;
        } else {
            for (const auto& e : chain)
                if (visit(e, result)) return result;
        }
        return false;
    }

private:
    // Whether the tree has more than limit levels, without recursion deeper than limit.
    bool DeeperThan(size_t limit) const {
        if (limit == 0) return true;
        for (const auto& c : children)
            if (c.DeeperThan(limit - 1)) return true;
        return false;
    }
    bool IsList() const { return name == CSC_TEXT("TRANSFORM_LIST"); }
    bool Has(View key, View value) const {
        auto it = attributes.find(key);
        return it != attributes.end() && it->second == value;
    }
    bool IsSelectedTransform() const { return name == CSC_TEXT("TRANSFORM") && Has(CSC_TEXT("selected"), CSC_TEXT("true")); }
    // A value that is present and not empty, else null.
    const String* Value(View key) const {
        auto it = attributes.find(key);
        return it == attributes.end() || it->second.empty() ? nullptr : &it->second;
    }
    void Set(View key, View value) { attributes.insert_or_assign(String(key), String(value)); }
    void SetNumber(View key, double value) {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
        Set(key, String(buf, r.ptr));
    }
    static double Number(const String& text) {
        if constexpr (std::is_same_v<Char, char16_t>) {
            return Util::ConvertValueType(text);
        } else {
            std::u16string wide;
            for (Char c : text) wide += static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : u'\uFFFD';
            return Util::ConvertValueType(wide);
        }
    }
    // The ellipsoid given by the attributes ending in suffix ("" for the plain ones).
    bool Ellipsoid(View suffix, Info& info) const {
        auto key = [&](View base) {
            String k(base);
            k += suffix;
            return k;
        };
        const String* a = Value(key(CSC_TEXT("PAR_SEMI_MAJOR_AXIS")));
        const String* f = Value(key(CSC_TEXT("PAR_FLATTENING")));
        if (!a || !f) return false;
        const String* pm = Value(key(CSC_TEXT("PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE")));
        info.SemiMajorAxis = Number(*a);
        info.Flattening = Number(*f);
        info.GreenwichLongitude = pm ? Number(*pm) : 0.0;
        return true;
    }
    void ScanSelected(bool& found, bool& undefined) const {
        for (const auto& c : children) {
            if (!c.IsSelectedTransform()) continue;
            found = true;
            for (const auto& m : c.children)
                if (m.name == CSC_TEXT("MDL_NONE")) undefined = true;
        }
    }
    // The common start of the side conversions: pruning and one level of
    // unwinding; the first selected TRANSFORM, or null.
    BasicScriptElement* PrepareSide() {
        if (!IsList() || !RemoveAllButSelected(false) || !UnwindJointAdapter()) return nullptr;
        for (auto& c : children)
            if (c.IsSelectedTransform()) return &c;
        return nullptr;
    }
    // Only a geodetic side, or one whose id names no kind, is converted: an
    // ECEF, grid or local side would get a chain that means nothing.
    static bool IsGeodeticOrUnknown(int type) { return type == 0 || type == 2; }
    static void Attach(BasicScriptElement& transform, BasicScriptElement&& e, bool target) {
        if (target)
            transform.children.push_back(std::move(e));
        else
            transform.children.push_front(std::move(e));
    }
    // The steps that carry latitudes and longitudes from one datum to another
    // by a grid of differences, naming neither ellipsoid.
    static bool IsDatumShift(const String& n) { return n == CSC_TEXT("MDL_NTV2") || n == CSC_TEXT("MDL_NADCON"); }
    static bool IsGridElement(const String& n) {
        if (View(n).starts_with(CSC_TEXT("MPR_"))) return true;
        for (View s : {CSC_TEXT("GEOID_ADAPTER"), CSC_TEXT("MDL_IDENTICAL"), CSC_TEXT("MDL_UNIT_OF_MEASURE"),
                       CSC_TEXT("MDL_GRID_2D_DIGITAL_MODEL"), CSC_TEXT("MDL_GRID_PLANE_AND_VERTICAL_LOCALIZATION"),
                       CSC_TEXT("MDL_GRID_PLANE_LOCALIZATION"), CSC_TEXT("MDL_TRANS_DAT_RO"), CSC_TEXT("MDL_VERTCON"),
                       CSC_TEXT("MDL_VERTICAL_OFFSET")})
            if (n == s) return true;
        return false;
    }
    void SetSideIds(bool target, const String& id) {
        const String side(target ? CSC_TEXT("TARGET_") : CSC_TEXT("SOURCE_"));
        attributes.insert_or_assign(side + String(CSC_TEXT("COORDINATE_SYSTEM_NAME")), id);
        attributes.insert_or_assign(side + String(CSC_TEXT("COORDINATE_SYSTEM_ID")), id);
        for (View key : {CSC_TEXT("COORDINATE_SYSTEM_ZN"), CSC_TEXT("VERTICAL_SYSTEM_ID"), CSC_TEXT("VERTICAL_SYSTEM_ZN")})
            attributes.insert_or_assign(side + String(key), String());
    }

    String Text() const {
        String out;
        Print(out, 0, 0, false);
        return out;
    }
    void Print(String& out, int indent, int skipLevels, bool clean) const {
        if (skipLevels >= 2) {
            if (!children.empty()) children.front().Print(out, indent + 1, skipLevels - 1, clean);
            return;
        }
        if (skipLevels == 1) {
            for (const auto& c : children) c.Print(out, indent + 1, 0, clean);
            return;
        }
        // An element without a name (the tree of a text refused before its
        // first element) has no XML form.
        if (name.empty()) return;
        const String tabs(indent > 0 ? indent : 0, Char('\t'));
        out += tabs;
        out += Char('<');
        AppendText(out, name, clean);
        for (const auto& [key, value] : attributes) {
            out += Char(' ');
            AppendText(out, key, clean);
            out += CSC_TEXT("=\"");
            AppendEscaped(out, value, clean, true);
            out += Char('"');
        }
        if (children.empty()) {
            out += CSC_TEXT(" />\n");
            return;
        }
        out += CSC_TEXT(">\n");
        for (const auto& c : children) c.Print(out, indent + 1, 0, clean);
        out += tabs;
        out += CSC_TEXT("</");
        AppendText(out, name, clean);
        out += CSC_TEXT(">\n");
    }
    // The five special characters as entities; in an attribute value also
    // tab, line feed and carriage return, which a parser would otherwise
    // normalise to spaces. Clean text is cleaned first, so the escaper sees
    // no control units; the raw form (XmlSafeStr, the comparison text) keeps
    // them as they are, so they are passed around the escaper.
    static void AppendEscaped(String& out, View text, bool clean, bool attribute) {
        const xml::Context context = attribute ? xml::Context::Attribute : xml::Context::Text;
        if (clean) {
            String cleaned;
            AppendText(cleaned, text, true);
            out += xml::Escape<Char>(cleaned, context);
            return;
        }
        size_t start = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<std::make_unsigned_t<Char>>(text[i]);
            if (c >= 0x20 || c == 0x09 || c == 0x0A || c == 0x0D) continue;
            out += xml::Escape<Char>(text.substr(start, i - start), context);
            out += text[i];
            start = i + 1;
        }
        out += xml::Escape<Char>(text.substr(start), context);
    }
    // Copies the text; with clean, every unit XML 1.0 cannot carry (C0
    // controls but tab, LF and CR, lone surrogates or broken UTF-8, U+FFFE,
    // U+FFFF) becomes U+FFFD.
    static void AppendText(String& out, View text, bool clean);
};

template <class Char, class Info>
void BasicScriptElement<Char, Info>::AppendText(String& out, View text, bool clean) {
    if (!clean) {
        out += text;
        return;
    }
    auto control = [](char32_t c) { return c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D; };
    if constexpr (std::is_same_v<Char, char16_t>) {
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
                out += c;
                out += text[++i];
            } else if ((c >= 0xD800 && c < 0xE000) || control(c) || c == 0xFFFE || c == 0xFFFF) {
                out += u'\uFFFD';
            } else {
                out += c;
            }
        }
    } else {
        static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
        for (size_t i = 0; i < text.size();) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
            char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
            bool ok = n != 0 && i + n <= text.size();
            for (size_t k = 1; ok && k < n; ++k) {
                const unsigned char cc = static_cast<unsigned char>(text[i + k]);
                ok = (cc >> 6) == 2;
                cp = (cp << 6) | (cc & 0x3F);
            }
            static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
            ok = ok && cp >= kMin[n] && !(cp >= 0xD800 && cp < 0xE000) && cp <= 0x10FFFF && !control(cp) && cp != 0xFFFE &&
                 cp != 0xFFFF;
            if (!ok) {
                out += kReplacement;
                ++i;
                continue;
            }
            out.append(text.substr(i, n));
            i += n;
        }
    }
}

}  // namespace CoordinateSystemCommunication

#undef CSC_TEXT
