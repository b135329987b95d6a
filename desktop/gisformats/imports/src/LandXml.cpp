/*
 * Reads LandXML text into line and curve objects plus alignment records that carry a name, a GUID,
 * elements and profile points. Open loads a file and hands its text to ReadText, which walks the
 * XML once, front to back, through nested lambdas sharing one scanner. ForChildren drives each
 * level and ContentText collects an element's text, which Numbers turns into values. Because it is
 * a single pass, the unit found under Units affects only coordinates that come after it. Results
 * sit in local vectors until the walk ends.
 */
#include "gisformats/LandXml.h"
#include "utils/Text.h"

#include "coordsys/AngleInput.h"
#include "coordsys/TransformListReaders.h"
#include "coordsys/XmlScanner.h"
#include "core/Exceptions.h"
#include "core/TextRoutines.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace qvx {

namespace {

bool IsOpen(const XmlPart& p) { return p.kind == XmlPart::StartTag || p.kind == XmlPart::EmptyTag; }

// Calls visit for each direct child, with its name upper-cased so tag matching ignores case. The
// scanner must stand on a start tag; an empty tag returns at once, without scanning.
template <class F>
void ForChildren(XmlScanner& s, F&& visit) {
    if (s.Mark() == 0 || s.Current().kind != XmlPart::StartTag) return;
    while (s.Scan()) {
        const XmlPart& p = s.Current();
        if (p.kind == XmlPart::EndTag) return;
        if (!IsOpen(p)) continue;
        const size_t at = s.Mark();
        visit(text::ToUpperAscii(p.name), p);
        // An unchanged mark means the visitor read nothing, so the child is skipped here.
        // Otherwise its descendants would be taken for siblings, and its end tag would finish the
        // loop early.
        if (s.Mark() == at) XmlSkipElement(s);
    }
}

// Consumes the element through its matching end tag, nested text included. Each piece gets a
// leading space, so numbers split by a child tag don't fuse: 12<a/>34 yields " 12 34".
std::string ContentText(XmlScanner& s) {
    if (s.Mark() == 0 || s.Current().kind != XmlPart::StartTag) return {};
    std::string text;
    int depth = 1;
    while (depth > 0 && s.Scan()) {
        const XmlPart& p = s.Current();
        if (p.kind == XmlPart::StartTag)
            ++depth;
        else if (p.kind == XmlPart::EndTag)
            --depth;
        else if (p.kind == XmlPart::Content || p.kind == XmlPart::CData)
            text += " " + p.text;
    }
    return text;
}

// Strict mode throws on a bad or non-finite token; otherwise the token is dropped and later values
// move up, so "10 x 20" gives {10, 20}.
std::vector<double> Numbers(const std::string& text, bool strict) {
    std::vector<double> out;
    std::istringstream in(text);
    std::string t;
    while (in >> t) {
        double v = 0;
        if (!TryStrToFloatAnySep(t, v) || !std::isfinite(v)) {
            if (strict) throw ExceptionQVX("'" + t + "' is not a valid floating point value");
            continue;
        }
        out.push_back(v);
    }
    return out;
}

// Metres per US survey foot, about 0.3048006.
constexpr double kUsSurveyFoot = 1200.0 / 3937.0;

}  // namespace

TQVX_LandXMLFileManager::TQVX_LandXMLFileManager(TQMV_ID* group, TXNV_Database* database) : TQVX_ObjectListNew(group, database) {
    OwnStyle->LayerName = "LandXML";
    Style = OwnStyle.get();
}

bool TQVX_LandXMLFileManager::Open(const std::string& fileName, const TLandXmlSystem& system, bool inverse, bool importXY) {
    Name = fs::path(fileName).stem().string();
    std::ifstream in(fileName, std::ios::binary);
    // False means only that the file could not be opened; malformed content surfaces as an
    // exception from ReadText.
    if (!in) return false;
    std::ostringstream o;
    o << in.rdbuf();
    Path = fileName;
    ReadText(o.str(), system, inverse, importXY);
    return true;
}

void TQVX_LandXMLFileManager::ReadText(const std::string& text, const TLandXmlSystem& system, bool inverse, bool importXY) {
    XmlScanner s;
    const std::string_view body = text::WithoutUtf8Bom(text);
    if (!s.Load(body)) throw ExceptionQVX("LandXML: " + s.Error() + " at byte " + std::to_string(s.ErrorPosition()));
    // Owns the new elements while alignments hold raw pointers to them; an exception during the
    // walk frees them before any reach the list.
    std::vector<std::unique_ptr<TQMV_ID>> made;
    std::vector<TLandAlignment> alignments;
    FileUnit = 7;
    const double sign = inverse ? -1 : 1;

    auto coordinate = [&](XmlScanner& sc, TQMV_PathBase& path, TQMV_Curve* curve) {
        const std::vector<double> v = Numbers(ContentText(sc), false);
        if (v.size() < 2) return;  // no reading defined: skipped
        // Text order is second axis first unless importXY is set. With inverse and no importXY,
        // "100 200 5" gives c1 = -200, c2 = -100, h = 5; height never changes sign.
        double c1 = importXY ? sign * v[0] : sign * v[1];
        double c2 = importXY ? sign * v[1] : sign * v[0];
        double h = v.size() >= 3 ? v[2] : 0;
        const double unit = FileUnit == 8 ? kUsSurveyFoot : 1.0;
        // Only plane systems have c1 and c2 in length units; height is scaled either way.
        if (system.Plane) c1 *= unit, c2 *= unit;
        h *= unit;
        // Starting from NaN makes a missing converter, or one that leaves an output unset, fail
        // the check below.
        double x = NAN, y = NAN, z = NAN;
        if (system.ToXYZ) system.ToXYZ(c1, c2, h, x, y, z);
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) throw ExceptionQVX("Can't convert coordinates");
        path.AddVertex(x, y, z);
        if (curve) curve->DefiningPoints.push_back({c1, c2, h});
    };

    auto element = [&](XmlScanner& sc, const XmlPart& p, bool isCurve, TLandAlignment& a) {
        const std::string n = std::to_string(a.Elements.size());
        std::unique_ptr<TQMV_PathBase> e;
        TQMV_Curve* curve = nullptr;
        if (isCurve) {
            auto c = std::make_unique<TQMV_Curve>(this, Database);
            c->Name = n + " - Curve";
            // Anything but the exact value "ccw" counts as clockwise.
            c->Clockwise = p.Attribute("rot") != "ccw";
            curve = c.get();
            e = std::move(c);
        } else {
            auto l = std::make_unique<TQMV_Line>(this, Database);
            l->Name = n + " - Line";
            e = std::move(l);
        }
        e->Style = Style;
        ForChildren(sc, [&](const std::string& m, const XmlPart&) {
            if (m == "START" || m == "CENTER" || m == "END") coordinate(sc, *e, curve);
        });
        // Runs once the vertices are in, which follow the order of the tags in the file.
        e->Recalculate();
        a.Elements.push_back(e.get());
        made.push_back(std::move(e));
    };

    auto profilePoint = [&](XmlScanner& sc, const XmlPart& p, bool para, TLandAlignment& a) {
        TLandProfilePoint pt;
        double length = 0;
        if (para && TryStrToFloatAnySep(p.Attribute("length"), length) && std::isfinite(length)) pt.CurveLength = length;
        // Strict here: a bad number aborts the whole import, whereas an unreadable length
        // attribute is ignored. Text "500 20.5" gives Station 500 and Elevation 20.5; absent
        // values keep the defaults.
        const std::vector<double> v = Numbers(p.kind == XmlPart::StartTag ? ContentText(sc) : std::string(), true);
        if (v.size() >= 1) pt.Station = v[0];
        if (v.size() >= 2) pt.Elevation = v[1];
        a.Profile.push_back(pt);
    };

    auto alignment = [&](XmlScanner& sc, const XmlPart& p) {
        TLandAlignment a;
        a.Name = p.Attribute("name");
        a.Guid = GuidToText(NewGUID());
        ForChildren(sc, [&](const std::string& n, const XmlPart&) {
            if (n == "COORDGEOM") {
                ForChildren(sc, [&](const std::string& m, const XmlPart& q) {
                    if (m == "LINE")
                        element(sc, q, false, a);
                    else if (m == "CURVE")
                        element(sc, q, true, a);
                });
            } else if (n == "PROFILE") {
                ForChildren(sc, [&](const std::string& m, const XmlPart&) {
                    if (m != "PROFALIGN") return;
                    ForChildren(sc, [&](const std::string& k, const XmlPart& q) {
                        if (k == "PVI")
                            profilePoint(sc, q, false, a);
                        else if (k == "PARACURVE")
                            profilePoint(sc, q, true, a);
                    });
                });
            }
        });
        alignments.push_back(std::move(a));
    };

    while (s.Scan()) {
        const XmlPart& p = s.Current();
        if (p.kind == XmlPart::EndTag) break;
        if (p.kind != XmlPart::StartTag) continue;
        if (text::ToUpperAscii(p.name) != "LANDXML") {
            XmlSkipElement(s);
            continue;
        }
        ForChildren(s, [&](const std::string& n, const XmlPart&) {
            if (n == "UNITS") {
                ForChildren(s, [&](const std::string&, const XmlPart& u) {
                    // The child's own name is not checked, only its linearUnit attribute.
                    if (u.kind == XmlPart::EmptyTag && u.Attribute("linearUnit") == "USSurveyFoot") FileUnit = 8;
                });
            } else if (n == "ALIGNMENTS") {
                ForChildren(s, [&](const std::string& m, const XmlPart& q) {
                    if (m == "ALIGNMENT") alignment(s, q);
                });
            }
        });
    }
    // Only a whole file is kept.
    for (auto& e : made) Add(std::move(e));
    // Moving the unique_ptrs above left the objects where they were, so the pointers in Elements
    // still match. Alignments are appended to those already held.
    for (auto& a : alignments) Alignments.push_back(std::move(a));
    Recalculate();
}

}  // namespace qvx
