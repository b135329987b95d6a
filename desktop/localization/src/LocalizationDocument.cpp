/*
 * Turns the XML text of a localization or user datum into a TLocDocument, and supplies the number
 * text and the triple splitting used around it. One forward scanner runs through the whole
 * document: a reader gets the start part of its element and returns with the scanner behind the
 * matching end tag, so its caller can go on with the next sibling. Both public parsers go through
 * ParseDocumentRoot and differ in the root name they pass. Elements with other names are skipped
 * with all they contain.
 */
#include "localization/LocalizationDocument.h"
#include "utils/Text.h"

#include "coordsys/DefinitionText.h"
#include "coordsys/TransformListReaders.h"
#include "coordsys/XmlScanner.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qvx {

namespace {

// Reads leniently: blank or non-numeric text and a number beyond the range of int give 0, and
// anything behind the digits is ignored, so "12abc" gives 12. std::from_chars takes no leading
// plus sign, so "+1" gives 0 as well.
int IntOf(const std::string& text) {
    const std::string t = text::Trim(text);
    int v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return r.ec == std::errc() ? v : 0;
}

// The element's text parts up to its end tag; the scanner ends after it.
std::string ContentOf(XmlScanner& s, const XmlPart& start) {
    if (start.kind == XmlPart::EmptyTag) return {};
    std::string text;
    XmlReadContent(s, text);
    return text;
}

// The raw inner text of an element, untouched; the scanner ends after its end tag.
std::string RawInnerOf(XmlScanner& s, const XmlPart& start) {
    if (start.kind == XmlPart::EmptyTag) return {};
    const size_t from = start.end;
    // Counts open elements, beginning with the element itself, so the end tag of a nested element
    // cannot end the slice early. Empty tags open nothing and leave the count alone.
    int depth = 1;
    while (s.Scan()) {
        const XmlPart& p = s.Current();
        if (p.kind == XmlPart::StartTag) ++depth;
        // The line breaks the writer puts around the definition are not part of it.
        if (p.kind == XmlPart::EndTag && --depth == 0) return text::Trim(s.Source(from, p.start));
    }
    // Reached when the text ends before the element does; nothing of the unfinished element is
    // returned.
    return {};
}

// A CoordSys element: guid, name, type, the raw datum.
void ReadSystem(XmlScanner& s, const XmlPart& start, TLocDocSystem& sys) {
    sys.Present = true;
    sys.Guid = start.Attribute("guid");
    if (start.kind == XmlPart::EmptyTag) return;
    while (s.Scan()) {
        // A copy, because the part serves as the start part of the reader called below while that
        // reader moves the scanner on.
        const XmlPart p = s.Current();
        // Children are consumed together with their end tags, so an end tag met at this level
        // belongs to the CoordSys itself.
        if (p.kind == XmlPart::EndTag) return;
        if (p.kind != XmlPart::StartTag && p.kind != XmlPart::EmptyTag) continue;
        if (p.Is("name"))
            sys.Name = ContentOf(s, p);
        else if (p.Is("type")) {
            sys.Kind = ContentOf(s, p);
            // The kind names used in the code, such as GRID and LOCAL, are in capitals, so a type
            // in lower case is brought to the same form. The cast to unsigned char keeps
            // std::toupper defined for bytes above 127.
            for (char& c : sys.Kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        } else if (p.Is("datum"))
            sys.Definition = RawInnerOf(s, p);
        else if (p.kind == XmlPart::StartTag)
            XmlSkipElement(s);
    }
}

// The first CoordSys inside a wrapper element (CoordSysNetwork).
void ReadWrappedSystem(XmlScanner& s, const XmlPart& start, TLocDocSystem& sys) {
    if (start.kind == XmlPart::EmptyTag) return;
    while (s.Scan()) {
        const XmlPart p = s.Current();
        if (p.kind == XmlPart::EndTag) return;
        if (p.kind != XmlPart::StartTag && p.kind != XmlPart::EmptyTag) continue;
        if (p.Is("CoordSys"))
            ReadSystem(s, p, sys);
        else if (p.kind == XmlPart::StartTag)
            XmlSkipElement(s);
    }
}

void ReadReference(XmlScanner& s, const XmlPart& start, TLocDocument& doc) {
    doc.HasReference = true;
    if (start.kind == XmlPart::EmptyTag) return;
    while (s.Scan()) {
        const XmlPart p = s.Current();
        if (p.kind == XmlPart::EndTag) return;
        if (p.kind != XmlPart::StartTag && p.kind != XmlPart::EmptyTag) continue;
        if (p.Is("CLAlpha"))
            doc.CLAlpha = IntOf(ContentOf(s, p));
        else if (p.Is("Geoid")) {
            // Tells an empty Geoid element from an absent one: an empty name may replace the
            // current geoid, an absent element must not.
            doc.HasGeoid = true;
            doc.Geoid = ContentOf(s, p);
        } else if (p.Is("LonFix"))
            doc.LonFix = IntOf(ContentOf(s, p));
        else if (p.Is("CoordSys"))
            ReadSystem(s, p, doc.Reference);
        else if (p.kind == XmlPart::StartTag)
            XmlSkipElement(s);
    }
}

// Adds one point for each LocalPoint, even an empty one, so the points keep the number and order
// of the elements. The Has flags say that an element was there, though its parts may still be
// empty.
void ReadPoint(XmlScanner& s, const XmlPart& start, TLocDocument& doc) {
    TLocDocPoint pt;
    if (start.kind == XmlPart::StartTag) {
        while (s.Scan()) {
            const XmlPart p = s.Current();
            if (p.kind == XmlPart::EndTag) break;
            if (p.kind != XmlPart::StartTag && p.kind != XmlPart::EmptyTag) continue;
            if (p.Is("name"))
                pt.Name = ContentOf(s, p);
            else if (p.Is("datum"))
                pt.Datum = RawInnerOf(s, p);
            else if (p.Is("EXYZ")) {
                pt.HasEXYZ = true;
                pt.EXYZ = SplitLocTriple(ContentOf(s, p));
            } else if (p.Is("NEU")) {
                pt.HasNEU = true;
                pt.NEU = SplitLocTriple(ContentOf(s, p));
            } else if (p.Is("RefSigmaNEU")) {
                pt.HasRefSigma = true;
                pt.RefSigma = SplitLocTriple(ContentOf(s, p));
            } else if (p.Is("Enable"))
                pt.Enable = IntOf(ContentOf(s, p)) != 0 ? 1 : 0;
            else if (p.Is("Type"))
                pt.Type = IntOf(ContentOf(s, p));
            else if (p.kind == XmlPart::StartTag)
                XmlSkipElement(s);  // SigmaNEU among them: sigmas are results of the fit
        }
    }
    doc.Points.push_back(std::move(pt));
}

}  // namespace

// Cuts at semicolons and trims the parts: "1.5; 2;3" gives "1.5", "2", "3", while "5" gives "5"
// and two empty parts. A fourth field is ignored.
std::array<std::string, 3> SplitLocTriple(std::string_view text) {
    std::array<std::string, 3> parts;
    size_t i = 0;
    for (auto& part : parts) {
        if (i > text.size()) break;
        const size_t sep = text.find(';', i);
        part = text::Trim(text.substr(i, sep == std::string_view::npos ? std::string_view::npos : sep - i));
        if (sep == std::string_view::npos) break;
        i = sep + 1;
    }
    return parts;
}

// Gives up to 15 significant digits without trailing zeros. Below 1e-5 it writes a short exponent,
// 1.25e-7 as "1.25E-7"; a value that is not finite becomes "0".
std::string LocNumberText(double value) {
    if (!std::isfinite(value)) return "0";
    char buf[64];
    if (value != 0 && std::fabs(value) < 1e-5) {
        auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
        std::string s(buf, r.ptr);
        const size_t e = s.find('e');
        std::string mant = s.substr(0, e);
        if (mant.find('.') != std::string::npos) {
            while (!mant.empty() && mant.back() == '0') mant.pop_back();
            if (!mant.empty() && mant.back() == '.') mant.pop_back();
        }
        const int exp = std::atoi(s.c_str() + e + 1);
        return mant + "E" + std::to_string(exp);
    }
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string s(buf, r.ptr);
    if (s.find('e') != std::string::npos && std::fabs(value) < 1e15) {
        // Fixed form between 1e-5 and 1e15.
        const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
        // Keeps 15 significant digits in fixed form: 0.00005 has exponent -5, so 19 decimals are
        // written and the zeros at the end are cut, which leaves "0.00005".
        const int decimals = std::max(0, 14 - exponent);
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
        s.assign(buf, r.ptr);
        if (s.find('.') != std::string::npos) {
            while (s.back() == '0') s.pop_back();
            if (s.back() == '.') s.pop_back();
        }
    }
    return s;
}

namespace {

// A cheap test that spares loading texts without the root. It accepts any tag name that begins
// with the root name; the scanner's own name test decides later.
bool HasRootTag(std::string_view text, std::string_view root) {
    for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1))
        if (text.size() - at > root.size() && SameTextNoCase(text.substr(at + 1, root.size()), root)) return true;
    return false;
}

// Returns false just when the scanner cannot load the text. A text without the root is a success
// with Found left unset, so callers have to look at Found as well.
bool ParseDocumentRoot(std::string_view text, std::string_view root, TLocDocument& doc, std::string& error) {
    doc = {};
    error.clear();
    if (!HasRootTag(text, root)) return true;
    XmlScanner s;
    if (!s.Load(text)) {
        error = s.Error();
        return false;
    }
    // The first start tag of the root met is the outermost one.
    while (s.Scan()) {
        const XmlPart p = s.Current();
        if ((p.kind == XmlPart::StartTag || p.kind == XmlPart::EmptyTag) && p.Is(root)) {
            doc.Found = true;
            if (p.kind == XmlPart::EmptyTag) return true;
            while (s.Scan()) {
                const XmlPart c = s.Current();
                if (c.kind == XmlPart::EndTag) return true;
                if (c.kind != XmlPart::StartTag && c.kind != XmlPart::EmptyTag) continue;
                if (c.Is("CoordSys"))
                    ReadSystem(s, c, doc.Base);
                else if (c.Is("CoordSysShow"))
                    doc.CoordSysShow = IntOf(ContentOf(s, c));
                else if (c.Is("Parameters"))
                    doc.Parameters = IntOf(ContentOf(s, c));
                else if (c.Is("LocalPoint"))
                    ReadPoint(s, c, doc);
                else if (c.Is("CoordSysNetwork"))
                    ReadWrappedSystem(s, c, doc.Network);
                else if (c.Is("CoordSysReference"))
                    ReadReference(s, c, doc);
                else if (c.Is("RefSigma"))
                    doc.RefSigma = IntOf(ContentOf(s, c));
                else if (c.kind == XmlPart::StartTag)
                    XmlSkipElement(s);
            }
            // The text ended inside the root element; what was read up to there is kept and counts
            // as success.
            return true;
        }
    }
    return true;
}

}  // namespace

bool ParseLocalizationDocument(std::string_view text, TLocDocument& doc, std::string& error) {
    return ParseDocumentRoot(text, "Localization", doc, error);
}

bool ParseUserDatumDocument(std::string_view text, TLocDocument& doc, std::string& error) {
    return ParseDocumentRoot(text, "UserDatum", doc, error);
}

}  // namespace qvx
