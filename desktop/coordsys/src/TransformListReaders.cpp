/*
 * Reads transformation definitions, XML texts built around a TRANSFORM_LIST, into localization
 * values, grid unit factors, datum parameters and the text slots of a projection. The definition
 * readers hand WalkSelected a visitor, which receives the steps of the one TRANSFORM that counts
 * and picks them by upper-case name. The XML helpers move a scanner shared with the caller: they
 * start on an element's start tag and finish on its end tag, except XmlReadName, which returns to
 * where it began. Projection reading also turns names and ellipsoid figures into ids through two
 * databases.
 */
#include "coordsys/TransformListReaders.h"

#include "coordsys/CSTrans.h"
#include "coordsys/CoordDisplay.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/DefinitionText.h"

#include "core/ProgramDatabase.h"
#include "core/Format.h"
#include "core/GeoRoutines.h"
#include "core/Units.h"

#include <sqlbridge/ReadOnlyFile.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace qvx {

namespace {

// Definitions hold angles in radians, while the projection slots are formatted from degrees.
constexpr double kRadToDeg = 57.295779513082320877;

// An empty tag is a kind of its own and has no end tag, so it must not be passed on as something
// to skip.
bool IsOpen(const XmlPart& p) { return p.kind == XmlPart::StartTag; }

// A number written with '.', the whole text; EConvertError otherwise.
double Number(const XmlPart& p, const char* attribute) {
    const std::string v = p.Attribute(attribute);
    double d = 0;
    const char* b = v.data();
    const char* e = v.data() + v.size();
    while (b < e && std::isspace(static_cast<unsigned char>(*b))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(e[-1]))) --e;
    // from_chars does not accept a leading plus sign, so it is stepped over by hand.
    if (b < e && *b == '+') ++b;
    auto r = std::from_chars(b, e, d);
    // An empty value throws, as does one with anything left over: "1,5" stops at the comma. The
    // finite test is needed because from_chars also accepts "inf" and "nan".
    if (b == e || r.ec != std::errc() || r.ptr != e || !std::isfinite(d))
        throw EConvertError("'" + v + "' is not a valid floating point value");
    return d;
}

// The TRANSFORM the library builds: the first whose selected is absent or true.
bool Selected(const XmlPart& p) {
    // The first attribute of that name decides, whatever its case. Any value other than true, even
    // "1", counts as not selected.
    for (const auto& [n, v] : p.attributes)
        if (SameTextNoCase(n, "selected")) return SameTextNoCase(v, "true");
    return true;
}

// Walks the first TRANSFORM_LIST of the scanner and calls visit for every
// empty-tag element of its built TRANSFORM; other TRANSFORMs are skipped whole.
template <class Visit, class OnTransform>
void WalkSelected(XmlScanner& s, Visit visit, OnTransform onTransform, bool standingAtList) {
    // A caller whose scanner already stands on the list's start tag skips this search; looking
    // further would miss that list.
    if (!standingAtList) {
        for (;;) {
            if (!s.Scan()) return;
            const XmlPart& p = s.Current();
            if (IsOpen(p) && SameTextNoCase(p.name, "TRANSFORM_LIST")) break;
            if (p.kind == XmlPart::EmptyTag && SameTextNoCase(p.name, "TRANSFORM_LIST")) return;
            // Skipping whole elements means a list nested inside some other element is not found.
            if (IsOpen(p)) XmlSkipElement(s);
        }
    }
    bool done = false;
    while (s.Scan()) {
        const XmlPart& p = s.Current();
        if (p.kind == XmlPart::EndTag) return;  // end of TRANSFORM_LIST
        if (!IsOpen(p)) continue;
        // After the chosen TRANSFORM the loop keeps skipping instead of returning, so the scanner
        // finishes on the end tag of the list and a caller sharing it can read on from there.
        if (!SameTextNoCase(p.name, "TRANSFORM") || done || !Selected(p)) {
            XmlSkipElement(s);
            continue;
        }
        done = true;
        onTransform(p);
        while (s.Scan()) {
            const XmlPart& c = s.Current();
            if (c.kind == XmlPart::EndTag) break;
            // Only steps written as empty tags are visited; a step with a separate end tag is
            // skipped, even if it has no content.
            if (c.kind == XmlPart::EmptyTag) {
                // Visitors compare with upper-case constants, so they get an upper-case copy; the
                // part itself keeps the spelling of the file.
                std::string upper = c.name;
                for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                visit(upper, c);
            } else if (c.kind == XmlPart::StartTag) {
                XmlSkipElement(s);
            }
        }
    }
}

// Puts the program's decimal separator in place of the point: 12.5 with four decimals becomes
// "12,5000" where the separator is a comma.
std::string Plain(std::string_view pattern, double value) {
    std::string t = FormatFloatPattern(pattern, value);
    const char sep = DecimalSeparator();
    if (sep != '.')
        for (char& c : t)
            if (c == '.') c = sep;
    return t;
}

}  // namespace

// Moves only when standing on a start tag, so calling it on an empty tag is harmless. Nested start
// tags raise the depth and end tags lower it, and the loop stops on the end tag that matches the
// first one, or when the text runs out.
void XmlSkipElement(XmlScanner& s) {
    if (s.Mark() == 0 || s.Current().kind != XmlPart::StartTag) return;
    int depth = 1;
    while (depth > 0 && s.Scan()) {
        const XmlPart& p = s.Current();
        if (p.kind == XmlPart::StartTag)
            ++depth;
        else if (p.kind == XmlPart::EndTag)
            --depth;
    }
}

namespace {
// The last part of the given kind directly inside the current element.
void ReadChildPart(XmlScanner& s, XmlPart::Kind kind, std::string& text) {
    // Text deeper than one level is ignored, and a later part replaces an earlier one: in
    // "a<b>x</b>c" the result is "c". If no such part turns up, the caller's string keeps what it
    // held.
    if (s.Mark() == 0 || s.Current().kind != XmlPart::StartTag) return;
    int depth = 1;
    while (depth > 0 && s.Scan()) {
        const XmlPart& p = s.Current();
        if (p.kind == XmlPart::StartTag)
            ++depth;
        else if (p.kind == XmlPart::EndTag)
            --depth;
        else if (p.kind == kind && depth == 1)
            text = p.text;
    }
}
}  // namespace

void XmlReadContent(XmlScanner& s, std::string& text) { ReadChildPart(s, XmlPart::Content, text); }

void XmlReadCData(XmlScanner& s, std::string& text) { ReadChildPart(s, XmlPart::CData, text); }

// Looks ahead for the first NAME directly inside the current element and then puts the scanner
// back, so the same element can still be read in full. The string is cleared first, which makes a
// missing name come out empty.
void XmlReadName(XmlScanner& s, std::string& text) {
    const size_t mark = s.Mark();
    text.clear();
    if (mark == 0 || s.Current().kind != XmlPart::StartTag) return;
    while (s.Scan()) {
        const XmlPart& p = s.Current();
        if (p.kind == XmlPart::EndTag) break;
        if (p.kind == XmlPart::StartTag) {
            if (SameTextNoCase(p.name, "NAME")) {
                XmlReadContent(s, text);
                break;
            }
            XmlSkipElement(s);
        }
    }
    s.Restore(mark);
}

void XmlReadTransformList(XmlScanner& s, bool embedded, std::string& text) {
    // In the unembedded form the whole definition is the element's CDATA.
    if (!embedded) {
        XmlReadCData(s, text);
        return;
    }
    if (s.Mark() == 0 || s.Current().kind != XmlPart::StartTag) return;
    while (s.Scan()) {
        const XmlPart& p = s.Current();
        if (p.kind == XmlPart::EndTag) break;
        if (p.kind == XmlPart::EmptyTag && SameTextNoCase(p.name, "TRANSFORM_LIST")) {
            // The list is copied as it stands in the source, not rebuilt from its parts. If there
            // are several, the last one wins.
            text = std::string(s.Source(p.start, p.end));
        } else if (p.kind == XmlPart::StartTag) {
            // The start offset and the name test are taken before the skip, which moves the
            // scanner to the end tag; the end of that tag then closes the copied range.
            const size_t start = p.start;
            const bool list = SameTextNoCase(p.name, "TRANSFORM_LIST");
            XmlSkipElement(s);
            if (list) text = std::string(s.Source(start, s.Current().end));
        }
    }
}

void ParseTransformList(std::string_view text, LocalizationRecord& record) {
    // Cleared before loading, so a text without the localization step gives nine zeros. The order
    // of the names below fixes which index of the record holds which value.
    record.fill(0);
    XmlScanner s;
    if (!s.Load(text)) throw EConvertError(s.Error());
    static const char* const kAttributes[9] = {"PAR_NORTHING_OFFSET",
                                               "PAR_EASTING_OFFSET",
                                               "PAR_ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES",
                                               "PAR_SCALE_DIFFERENCE",
                                               "PAR_VERTICAL_OFFSET",
                                               "PAR_INCLINATION_IN_NORTHING",
                                               "PAR_INCLINATION_IN_EASTING",
                                               "PAR_ORDINATE_1_OF_EVALUATION_POINT",
                                               "PAR_ORDINATE_2_OF_EVALUATION_POINT"};
    WalkSelected(
        s,
        [&](const std::string& name, const XmlPart& p) {
            if (name != "MDL_GRID_PLANE_AND_VERTICAL_LOCALIZATION") return;
            for (size_t i = 0; i < 9; ++i) {
                const double v = Number(p, kAttributes[i]);
                // A zero is not stored, so if the step occurs twice, a zero in the second leaves
                // the value of the first. All nine attributes still have to be numbers, or Number
                // throws.
                if (v != 0) record[i] = v;
            }
        },
        [](const XmlPart&) {}, false);
}

// Does not throw on unreadable text: it answers 1 for each axis, which means no unit change.
std::array<double, 3> ReadGridUnits(std::string_view text) {
    std::array<double, 3> factor{1, 1, 1};
    XmlScanner s;
    if (!s.Load(text)) return factor;
    WalkSelected(
        s,
        [&](const std::string& name, const XmlPart& p) {
            if (name.starts_with("MPR_")) {
                // A projection step starts the count afresh, so only unit steps after the last
                // projection affect the result.
                factor = {1, 1, 1};
                return;
            }
            if (name != "MDL_UNIT_OF_MEASURE") return;
            // Only an explicit "false" reverses the step; a missing attribute means forward.
            const bool forward = !SameTextNoCase(p.Attribute("forward"), "false");
            const char* keys[] = {"PAR_X_FACTOR", "PAR_Y_FACTOR", "PAR_Z_FACTOR"};
            for (size_t i = 0; i < 3; ++i) {
                double k = 0;
                if (!TextToFloat(p.Attribute(keys[i]), '.', k) || !std::isfinite(k) || k <= 0) continue;
                // Factors of successive steps multiply up. A reversed step divides: 0.3048 run
                // backwards gives 1 / 0.3048, about 3.28084 units per metre. A factor that is
                // unreadable, zero or negative was passed over above and leaves its axis alone.
                factor[i] = forward ? factor[i] * k : factor[i] / k;
            }
        },
        [](const XmlPart&) {}, false);
    return factor;
}

int UnitCodeOfFactor(double unitsPerMetre) {
    // Written as a negation so that NaN also falls back to metres, along with zero and negative
    // factors.
    if (!(unitsPerMetre > 0)) return ucMeter;
    const double metres = 1 / unitsPerMetre;  // metres of one unit
    const struct {
        int code;
        double metres;
    } units[] = {{ucFoot, 0.3048},  {ucSurveyFoot, 1200.0 / 3937}, {ucLink, 0.201168},   {ucChain, 20.1168},    {ucRod, 5.0292},
                 {ucYard, 0.9144},  {ucKilometer, 1000},           {ucCentimeter, 0.01}, {ucMillimeter, 0.001}, {ucInch, 0.0254},
                 {ucMile, 1609.344}};
    // The tolerance is relative and tight. The foot and the survey foot differ by about 2e-6, so
    // 1e-9 keeps them apart, but a factor rounded to 3.28084 is off by about 3e-8 and comes out as
    // metres.
    for (const auto& u : units)
        if (std::fabs(metres / u.metres - 1) < 1e-9) return u.code;
    return ucMeter;
}

void ReadDatumParams(DatumParams& datum, std::string_view text) {
    // Reset before loading, so a text that cannot be read throws with the datum at its defaults.
    datum = DatumParams{};
    XmlScanner s;
    if (!s.Load(text)) throw EConvertError(s.Error());
    WalkSelected(
        s,
        [&](const std::string& name, const XmlPart& p) {
            if (name != "MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION") return;
            // All seven values are read before the first is assigned, so a bad attribute cannot
            // leave the datum with half of this step.
            const double rx = Number(p, "PAR_X_AXIS_ROTATION"), ry = Number(p, "PAR_Y_AXIS_ROTATION"),
                         rz = Number(p, "PAR_Z_AXIS_ROTATION"), dx = Number(p, "PAR_X_AXIS_TRANSLATION"),
                         dy = Number(p, "PAR_Y_AXIS_TRANSLATION"), dz = Number(p, "PAR_Z_AXIS_TRANSLATION"),
                         ds = Number(p, "PAR_SCALE_DIFFERENCE");
            // Zeros leave the field as it was. The rotations stay in the unit of the text; unlike
            // the projection reader, nothing here converts them to degrees.
            if (rx != 0) datum.RX = rx;
            if (ry != 0) datum.RY = ry;
            if (rz != 0) datum.RZ = rz;
            if (dx != 0) datum.DX = dx;
            if (dy != 0) datum.DY = dy;
            if (dz != 0) datum.DZ = dz;
            // The text holds the difference from 1; the datum keeps the factor.
            if (ds != 0) datum.Scale = 1.0 + ds;
        },
        [](const XmlPart&) {}, false);
}

void ReadProjectionParamTexts(ProjectionParams& record, XmlScanner& s) {
    // Everything starts at zero, so slots 3 to 18 are rewritten on every call, whatever the text
    // contains. Slots 0 to 2 change only when a name, a projection or an ellipsoid is met.
    double rot[3] = {0, 0, 0}, shift[3] = {0, 0, 0}, scaleDiff = 0, lat0 = 0, lon0 = 0, k0 = 0, fn = 0, fe = 0;
    double sp1 = 0, sp2 = 0, azimuth = 0, skew = 0;
    // Lets a caller pass a scanner that has already reached the list; otherwise WalkSelected
    // searches for it from the current position.
    bool standing = s.Mark() > 0 && s.Current().kind == XmlPart::StartTag && SameTextNoCase(s.Current().name, "TRANSFORM_LIST");
    auto ellipsoid = [&](const XmlPart& p, const char* f, const char* a) {
        // Projection and datum steps both write this slot, so the later one in the text decides
        // the ellipsoid.
        record.Slots[2] = FindEllipsoidByParams(Number(p, f), Number(p, a));
    };
    WalkSelected(
        s,
        [&](const std::string& name, const XmlPart& p) {
            const bool natural =
                name == "MPR_TRANSVERSE_MERCATOR" || name == "MPR_MERCATOR_1SP" || name == "MPR_OBLIQUE_STEREOGRAPHIC";
            if (natural || name == "MPR_LAMBERT_AZIMUTHAL_EQUAL_AREA" || name == "MPR_CASSINI_SOLDNER") {
                lat0 = Number(p, "PAR_LATITUDE_OF_NATURAL_ORIGIN") * kRadToDeg;
                lon0 = Number(p, "PAR_LONGITUDE_OF_NATURAL_ORIGIN") * kRadToDeg;
                // The other two projections are not asked for a scale factor, since Number would
                // throw on an empty value.
                if (natural) k0 = Number(p, "PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN");
                fe = Number(p, "PAR_FALSE_EASTING");
                fn = Number(p, "PAR_FALSE_NORTHING");
            } else if (name == "MPR_LAMBERT_CONIC_CONFORMAL_2SP_BELGIUM") {
                lat0 = Number(p, "PAR_LATITUDE_OF_FALSE_ORIGIN") * kRadToDeg;
                lon0 = Number(p, "PAR_LONGITUDE_OF_FALSE_ORIGIN") * kRadToDeg;
                sp1 = Number(p, "PAR_LATITUDE_OF_1ST_STANDARD_PARALLEL") * kRadToDeg;
                sp2 = Number(p, "PAR_LATITUDE_OF_2ND_STANDARD_PARALLEL") * kRadToDeg;
                k0 = Number(p, "PAR_SCALE_FACTOR_ON_INITIAL_LINE");
                fe = Number(p, "PAR_EASTING_AT_FALSE_ORIGIN");
                fn = Number(p, "PAR_NORTHING_AT_FALSE_ORIGIN");
            } else if (name == "MPR_OBLIQUE_MERCATOR") {
                lat0 = Number(p, "PAR_LATITUDE_OF_PROJECTION_CENTRE") * kRadToDeg;
                lon0 = Number(p, "PAR_LONGITUDE_OF_PROJECTION_CENTRE") * kRadToDeg;
                // Both angles kept in their own slots, so a saved system keeps its azimuth.
                azimuth = Number(p, "PAR_AZIMUTH_OF_INITIAL_LINE") * kRadToDeg;
                skew = Number(p, "PAR_ANGLE_FROM_RECTIFIED_TO_SKEW_GRID") * kRadToDeg;
                k0 = Number(p, "PAR_SCALE_FACTOR_ON_INITIAL_LINE");
                fe = Number(p, "PAR_EASTING_AT_PROJECTION_CENTRE");
                fn = Number(p, "PAR_NORTHING_AT_PROJECTION_CENTRE");
            } else if (name == "MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION") {
                shift[0] = Number(p, "PAR_X_AXIS_TRANSLATION");
                shift[1] = Number(p, "PAR_Y_AXIS_TRANSLATION");
                shift[2] = Number(p, "PAR_Z_AXIS_TRANSLATION");
                rot[0] = Number(p, "PAR_X_AXIS_ROTATION") * kRadToDeg;
                rot[1] = Number(p, "PAR_Y_AXIS_ROTATION") * kRadToDeg;
                rot[2] = Number(p, "PAR_Z_AXIS_ROTATION") * kRadToDeg;
                scaleDiff = Number(p, "PAR_SCALE_DIFFERENCE");
                // The system's end of the step: its target when it runs forwards, its
                // source when backwards (as the desktop writes a datum: from the
                // system to WGS 84, run backwards).
                if (SameTextNoCase(p.Attribute("forward"), "false"))
                    ellipsoid(p, "PAR_FLATTENING_SOURCE", "PAR_SEMI_MAJOR_AXIS_SOURCE");
                else
                    ellipsoid(p, "PAR_FLATTENING_TARGET", "PAR_SEMI_MAJOR_AXIS_TARGET");
                // Returns before the common lines below: the ellipsoid is already set from this
                // step's own attributes, and a datum step has no projection type.
                return;
            } else {
                return;
            }
            ellipsoid(p, "PAR_FLATTENING", "PAR_SEMI_MAJOR_AXIS");
            // Looked up by the name as spelled in the text, not by the upper-case copy.
            record.Slots[1] = FindProjTypeByTransLib(p.name);
        },
        [&](const XmlPart& t) {
            const std::string n = t.Attribute("NAME");
            if (!n.empty()) record.Slots[0] = n;
        },
        standing);
    for (int i = 0; i < 3; ++i) {
        record.Slots[3 + i] = FormatAngleOrNumber(true, 0, "0.0000", rot[i]);
        record.Slots[6 + i] = Plain("0.0000", shift[i]);
    }
    // Eight decimals, because a scale difference is tiny: 0.0000012 would show as zero with the
    // four decimals used elsewhere.
    record.Slots[9] = Plain("0.00000000", scaleDiff);
    record.Slots[10] = FormatAngleOrNumber(true, 0, "0.0000", lat0);
    record.Slots[11] = FormatAngleOrNumber(true, 1, "0.0000", lon0);
    record.Slots[12] = Plain("0.0000", k0);
    // Northing goes before easting in the slots, although the steps above read easting first.
    record.Slots[13] = Plain("0.0000", fn);
    record.Slots[14] = Plain("0.0000", fe);
    record.Slots[15] = FormatAngleOrNumber(true, 0, "0.0000", sp1);
    record.Slots[16] = FormatAngleOrNumber(true, 0, "0.0000", sp2);
    record.Slots[17] = FormatAngleOrNumber(true, 2, "0.0000", azimuth);
    record.Slots[18] = FormatAngleOrNumber(true, 2, "0.0000", skew);
}

// The id is returned as text because the slots hold text. A missing database and an unknown name
// both give an empty string.
std::string FindProjTypeByTransLib(const std::string& elementName) {
    TXNV_Database* db = Services().ParamDatabase ? Services().ParamDatabase() : nullptr;
    if (!db) return {};
    auto rs = db->OpenRecordsetBound("SELECT ProjTypeID FROM ProjType WHERE TransLib = ?", {elementName});
    return rs->Eof() ? std::string() : std::to_string(rs->GetInteger("ProjTypeID"));
}

// Works in two steps: the nearest ellipsoid in the CRS database gives an id there, and the
// parameter database then maps that id through TransLib to its own. There is no limit on the
// distance, so any figures find some row if the table has one.
std::string FindEllipsoidByParams(double flattening, double semiMajorAxis) {
    std::string crsId;
    const sqlbridge::ReadOnlyFile file(CrsDatabasePath());
    if (sqlite3* crs = file.Handle()) {
        // The two differences are simply added, so the axis in metres dominates: 6378137 against
        // 6378388 counts 251, while flattenings differ by around 0.00001. Flattening decides only
        // between ellipsoids with practically the same axis.
        sqlbridge::Statement st(crs,
                                "SELECT EllipsoidID FROM Ellipsoids ORDER BY abs(Flattening - ?) + abs(SemiMajorAxis - ?) "
                                "LIMIT 1");
        st.BindDouble(1, flattening);
        st.BindDouble(2, semiMajorAxis);
        if (st.Row()) crsId = st.Text(0);
    }
    // Still empty when the CRS file gave no handle or its table no row; there is then nothing to
    // map.
    if (crsId.empty()) return {};
    TXNV_Database* db = Services().ParamDatabase ? Services().ParamDatabase() : nullptr;
    if (!db) return {};
    auto rs = db->OpenRecordsetBound("SELECT EllipsoidID FROM Ellipsoid WHERE TransLib = ?", {crsId});
    return rs->Eof() ? std::string() : std::to_string(rs->GetInteger("EllipsoidID"));
}

}  // namespace qvx
