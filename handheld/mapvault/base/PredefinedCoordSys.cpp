// The seven predefined coordinate systems with their TRANSFORM_LIST texts.
// The texts are stored and compared as text: every character counts.
#include "base/DBBase.h"
#include "base/Wgs84Text.h"

#include <dbschema/SchemaConstants.h>
#include <utils/ValueConversion.h>

#include <charconv>
#include <cmath>

namespace q7kdatabase {
namespace {

using Text = std::u16string;

struct Bounds {
    const char16_t *west, *east, *south, *north;
};

const Bounds kGlobal{u"-3.14159265358979", u"3.14159265358979", u"-1.5707963267949", u"1.5707963267949"};
const Bounds kNad83{u"3.00196631343025", u"5.37561409614254", u"0.248709418409192", u"1.45211393765928"};
const Bounds kCsrsRoot{u"-2.46353223919", u"-0.838805238508475", u"0.727453232231237", u"1.48440252882118"};
const Bounds kMa11{u"2.48285303400957", u"2.58057401882874", u"0.191986217719376", u"0.425699767195433"};
const Bounds kPa11{u"2.41482009976683", u"4.50178009954653", u"-1.15476568365551", u"1.05531333221837"};
const Bounds kEtrs{u"-0.186226631187795", u"0.550651379004211", u"0.602138591938044", u"1.24005643354197"};

const char16_t* const kWgsFlattening = wgs84::kFlatteningText;
const char16_t* const kWgsAxis = wgs84::kSemiMajorAxisText;
const char16_t* const kGrsFlattening = u"0.00335281068118232";

Text Attr(const char16_t* name, const Text& value) { return Text(name) + u"=\"" + value + u"\""; }

// The TRANSFORM_LIST root (no indent) with its attributes in alphabetical order.
Text Root(const Bounds& b, const Text& sys, const Text& name) {
    return u"<TRANSFORM_LIST " + Attr(u"EAST_BOUND_LON", b.east) + u" " + Attr(u"EPOCH", u"%1$.15lg") + u" " +
           Attr(u"LANGUAGE_ID", u"en-US") + u" " + Attr(u"NORTH_BOUND_LAT", b.north) + u" " +
           Attr(u"SOURCE_COORDINATE_SYSTEM_ID", u"CSG_WGS_84") + u" " +
           Attr(u"SOURCE_COORDINATE_SYSTEM_NAME", u"WGS84(ITRF2008)") + u" " + Attr(u"SOURCE_COORDINATE_SYSTEM_ZN", u"") + u" " +
           Attr(u"SOURCE_VERTICAL_SYSTEM_ID", u"") + u" " + Attr(u"SOURCE_VERTICAL_SYSTEM_ZN", u"") + u" " +
           Attr(u"SOUTH_BOUND_LAT", b.south) + u" " + Attr(u"TARGET_COORDINATE_SYSTEM_ID", sys) + u" " +
           Attr(u"TARGET_COORDINATE_SYSTEM_NAME", name) + u" " + Attr(u"TARGET_COORDINATE_SYSTEM_ZN", u"") + u" " +
           Attr(u"TARGET_VERTICAL_SYSTEM_ID", u"") + u" " + Attr(u"TARGET_VERTICAL_SYSTEM_ZN", u"") + u" " +
           Attr(u"WEST_BOUND_LON", b.west) + u">\n";
}

Text TransformOpen(const Bounds& b, const Text& name) {
    return u"\t<TRANSFORM " + Attr(u"EAST_BOUND_LON", b.east) + u" " + Attr(u"NAME", name) + u" " +
           Attr(u"NORTH_BOUND_LAT", b.north) + u" " + Attr(u"SOUTH_BOUND_LAT", b.south) + u" " + Attr(u"WEST_BOUND_LON", b.west) +
           u" " + Attr(u"selected", u"true") + u">\n";
}

const Text kClose = u"\t</TRANSFORM>\n</TRANSFORM_LIST>\n";

Text Htdp(const Text& indent, const Text& flatSource, const Text& flatTarget, const Text& meridian, const Text& axis,
          const Text& frameTarget) {
    return indent + u"<MDL_HTDP " + Attr(u"PAR_EPOCH_SOURCE", u"0") + u" " + Attr(u"PAR_EPOCH_TARGET", u"0") + u" " +
           Attr(u"PAR_FLATTENING_SOURCE", flatSource) + u" " + Attr(u"PAR_FLATTENING_TARGET", flatTarget) + u" " +
           Attr(u"PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE", meridian) + u" " +
           Attr(u"PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET", meridian) + u" " + Attr(u"PAR_REFERENCE_FRAME_SOURCE", u"15") +
           u" " + Attr(u"PAR_REFERENCE_FRAME_TARGET", frameTarget) + u" " + Attr(u"PAR_SEMI_MAJOR_AXIS_SOURCE", axis) + u" " +
           Attr(u"PAR_SEMI_MAJOR_AXIS_TARGET", axis) + u" " + Attr(u"forward", u"true") + u"/>\n";
}

// Template A: a geodetic system through the HTDP model.
Text TemplateA(const Bounds& b, const Text& sys, const Text& name, const Text& transformName, const Text& flatTarget,
               const Text& frameTarget) {
    return Root(b, sys, name) + TransformOpen(b, transformName) +
           Htdp(u"\t\t", kWgsFlattening, flatTarget, u"0", kWgsAxis, frameTarget) + kClose;
}

// Template B: the earth-centred ITRF2008.
Text TemplateB() {
    return Root(kGlobal, u"CSE_WGS_84", u"ITRF2008") + TransformOpen(kGlobal, u"ITRF2008 / HTDP ITRF2008") +
           u"\t\t<MDL_GEODETIC " + Attr(u"PAR_FLATTENING", kWgsFlattening) + u" " +
           Attr(u"PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE", u"0") + u" " + Attr(u"PAR_SEMI_MAJOR_AXIS", kWgsAxis) + u" " +
           Attr(u"forward", u"false") + u"/>\n" + Htdp(u"\t\t", u"", u"", u"", u"", u"15") + kClose;
}

// Template C: NAD83(CSRS) by a time-dependent 7-parameter transformation and the velocity grid.
Text TemplateC() {
    static const char16_t* const kParams[7] = {u"PAR_X_AXIS_TRANSLATION", u"PAR_Y_AXIS_TRANSLATION", u"PAR_Z_AXIS_TRANSLATION",
                                               u"PAR_X_AXIS_ROTATION",    u"PAR_Y_AXIS_ROTATION",    u"PAR_Z_AXIS_ROTATION",
                                               u"PAR_SCALE_DIFFERENCE"};
    Text seven = u"\t\t\t<MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION \n";
    seven += u"\t\t\t\t" + Attr(u"PAR_FLATTENING_SOURCE", kWgsFlattening) + u" " +
             Attr(u"PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE", u"0") + u" " + Attr(u"PAR_SEMI_MAJOR_AXIS_SOURCE", kWgsAxis) +
             u" \n";
    seven += u"\t\t\t\t" + Attr(u"PAR_FLATTENING_TARGET", kGrsFlattening) + u" " +
             Attr(u"PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET", u"0") + u" " + Attr(u"PAR_SEMI_MAJOR_AXIS_TARGET", kWgsAxis) +
             u" \n";
    for (int i = 0; i < 7; ++i) {
        const Text value = u"%" + Util::Utf8ToUtf16(std::to_string(2 + 2 * i)) + u"$.15lg";
        const Text rate = u"%" + Util::Utf8ToUtf16(std::to_string(3 + 2 * i)) + u"$.15lg";
        seven += u"\t\t\t\t" + Attr(kParams[i], value) + u" " + Attr((Text(kParams[i]) + u"_EPOCH").c_str(), u"%1$.15lg") + u" " +
                 Attr((Text(kParams[i]) + u"_RATE").c_str(), rate) + u" \n";
    }
    seven += u"\t\t\t\tforward=\"true\"/> \n";
    const Text grid =
        u"\t\t\t<MDL_VELOCITY_GRID " + Attr(u"PAR_EPOCH_SOURCE", u"0") + u" " + Attr(u"PAR_EPOCH_TARGET", u"0") + u" " +
        Attr(u"PAR_FLATTENING_SOURCE", kGrsFlattening) + u" " + Attr(u"PAR_FLATTENING_TARGET", kGrsFlattening) + u" " +
        Attr(u"PAR_LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE", u"NAD83v6VG.gvb") + u" " +
        Attr(u"PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE", u"0") + u" " +
        Attr(u"PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET", u"0") + u" " + Attr(u"PAR_SEMI_MAJOR_AXIS_SOURCE", kWgsAxis) +
        u" " + Attr(u"PAR_SEMI_MAJOR_AXIS_TARGET", kWgsAxis) + u" " + Attr(u"forward", u"true") + u"/>\n";
    return Root(kCsrsRoot, u"CSG_NAD83_CSRS", u"NAD83(CSRS)") +
           TransformOpen(kNad83, u"WGS84(ITRF2008) to NAD83(CSRS) / Velocity Grid") + u"\t\t<JOINT_ADAPTER " +
           Attr(u"forward", u"true") + u">\n" + seven + grid + u"\t\t</JOINT_ADAPTER>\n" + kClose;
}

// Template D: ETRS89, one line, no placeholders.
Text TemplateD() {
    const Bounds& b = kEtrs;
    return u"<TRANSFORM_LIST " + Attr(u"SOURCE_COORDINATE_SYSTEM_NAME", u"WGS 84") + u" " +
           Attr(u"TARGET_COORDINATE_SYSTEM_NAME", u"ETRS89") + u" " + Attr(u"SOURCE_COORDINATE_SYSTEM_ID", u"CSG_WGS_84") + u" " +
           Attr(u"TARGET_COORDINATE_SYSTEM_ID", u"CSG_ETRS89") + u" " + Attr(u"SOURCE_COORDINATE_SYSTEM_ZN", u"") + u" " +
           Attr(u"TARGET_COORDINATE_SYSTEM_ZN", u"") + u" " + Attr(u"SOURCE_VERTICAL_SYSTEM_ID", u"") + u" " +
           Attr(u"TARGET_VERTICAL_SYSTEM_ID", u"") + u" " + Attr(u"SOURCE_VERTICAL_SYSTEM_ZN", u"") + u" " +
           Attr(u"TARGET_VERTICAL_SYSTEM_ZN", u"") + u" " + Attr(u"SOUTH_BOUND_LAT", b.south) + u" " +
           Attr(u"NORTH_BOUND_LAT", b.north) + u" " + Attr(u"WEST_BOUND_LON", b.west) + u" " + Attr(u"EAST_BOUND_LON", b.east) +
           u" " + Attr(u"EPOCH", u"2014") + u" " + Attr(u"LANGUAGE_ID", u"en-US") + u"><TRANSFORM " +
           Attr(u"EAST_BOUND_LON", b.east) + u" " + Attr(u"NAME", u"ETRS89 to WGS 84 (1) / EPSG-eur") + u" " +
           Attr(u"NORTH_BOUND_LAT", b.north) + u" " + Attr(u"SOUTH_BOUND_LAT", b.south) + u" " + Attr(u"WEST_BOUND_LON", b.west) +
           u" " + Attr(u"selected", u"true") + u"><MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION " +
           Attr(u"PAR_FLATTENING_SOURCE", kGrsFlattening) + u" " + Attr(u"PAR_FLATTENING_TARGET", kWgsFlattening) + u" " +
           Attr(u"PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE", u"0") + u" " +
           Attr(u"PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET", u"0") + u" " + Attr(u"PAR_SCALE_DIFFERENCE", u"0") + u" " +
           Attr(u"PAR_SEMI_MAJOR_AXIS_SOURCE", kWgsAxis) + u" " + Attr(u"PAR_SEMI_MAJOR_AXIS_TARGET", kWgsAxis) + u" " +
           Attr(u"PAR_X_AXIS_ROTATION", u"0") + u" " + Attr(u"PAR_X_AXIS_TRANSLATION", u"0") + u" " +
           Attr(u"PAR_Y_AXIS_ROTATION", u"0") + u" " + Attr(u"PAR_Y_AXIS_TRANSLATION", u"0") + u" " +
           Attr(u"PAR_Z_AXIS_ROTATION", u"0") + u" " + Attr(u"PAR_Z_AXIS_TRANSLATION", u"0") + u" " + Attr(u"forward", u"false") +
           u"/></TRANSFORM></TRANSFORM_LIST>";
}

// Replaces each "%N$.15lg" with values[N-1] printed as printf's "%.15g" would, with '.' always.
Text FormatTemplate(const Text& text, const double* values, size_t count) {
    static const Text kSpec = u"$.15lg";
    Text out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] == u'%') {
            size_t j = i + 1;
            size_t n = 0;
            while (j < text.size() && text[j] >= u'0' && text[j] <= u'9') n = n * 10 + (text[j++] - u'0');
            if (j > i + 1 && text.compare(j, kSpec.size(), kSpec) == 0 && n >= 1 && n <= count) {
                char buf[40];
                auto r = std::to_chars(buf, buf + sizeof buf, values[n - 1], std::chars_format::general, 15);
                out.append(buf, r.ptr);
                i = j + kSpec.size();
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

Text TemplateWgs84() {
    return TemplateA(kGlobal, u"CSG_WGS_84", u"WGS84(ITRF2008)", u"HTDP WGS84(ITRF2008)", kWgsFlattening, u"15");
}

struct Predefined {
    const GUID* guid;
    const char16_t* name;
    const char16_t* sys;
    dbschema::ECoordSysType type;
    double defaultEpoch;  // 0: the whole current decimal year plus 0.5
    Text (*make)();
};

const Predefined kSystems[7] = {
    {&dbschema::UUID_CSG_WGS_84, u"WGS84(ITRF2008)", u"CSG_WGS_84", dbschema::CoordSysGeodetic, 0.0, TemplateWgs84},
    {&dbschema::UUID_CSE_WGS_84, u"ITRF2008", u"CSE_WGS_84", dbschema::CoordSysEarthCentred, 0.0, TemplateB},
    {&dbschema::UUID_CSG_NAD83_2011, u"NAD83(2011)", u"CSG_NAD83_2011", dbschema::CoordSysGeodetic, 2010.0,
     [] {
         return TemplateA(kNad83, u"CSG_NAD83_2011", u"NAD83(2011)", u"HTDP WGS84(ITRF2008) to NAD83(2011)", kGrsFlattening,
                          u"1");
     }},
    {&dbschema::UUID_CSG_NAD83_CSRS, u"NAD83(CSRS)", u"CSG_NAD83_CSRS", dbschema::CoordSysGeodetic, 1997.0, TemplateC},
    {&dbschema::UUID_CSG_NAD83_MA11, u"NAD83(MA11)", u"CSG_NAD83_MA11", dbschema::CoordSysGeodetic, 2010.0,
     [] {
         return TemplateA(kMa11, u"CSG_NAD83_MA11", u"NAD83(MA11)", u"HTDP WGS84(ITRF2008) to NAD83(MA11)", kGrsFlattening,
                          u"13");
     }},
    {&dbschema::UUID_CSG_NAD83_PA11, u"NAD83(PA11)", u"CSG_NAD83_PA11", dbschema::CoordSysGeodetic, 2010.0,
     [] {
         return TemplateA(kPa11, u"CSG_NAD83_PA11", u"NAD83(PA11)", u"HTDP WGS84(ITRF2008) to NAD83(PA11)", kGrsFlattening,
                          u"12");
     }},
    {&dbschema::UUID_CSG_ETRS89, u"ETRS89", u"CSG_ETRS89", dbschema::CoordSysGeodetic, 1989.0, TemplateD},
};

}  // namespace

const char16_t* const str_CSG_WGS_84 = u"CSG_WGS_84";
const char16_t* const str_CSE_WGS_84 = u"CSE_WGS_84";
const std::u16string fmt_CSG_WGS_84_DATUM = TemplateWgs84();
const std::u16string fmt_CSE_WGS_84_DATUM = TemplateB();

const std::vector<boost::uuids::uuid>& PredefinedCoordSysIds() {
    static const std::vector<boost::uuids::uuid> ids = [] {
        std::vector<boost::uuids::uuid> v;
        for (const auto& s : kSystems) v.push_back(Util::ConvertValueType(*s.guid));
        return v;
    }();
    return ids;
}

bool IsPredefinedCoordSys(const boost::uuids::uuid& id) {
    for (const auto& p : PredefinedCoordSysIds())
        if (p == id) return true;
    return false;
}

DBRes SetDefinedCoordSys(CoordSys& record, const boost::uuids::uuid& id, double epoch) {
    const auto& ids = PredefinedCoordSysIds();
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] != id) continue;
        const Predefined& p = kSystems[i];
        if (epoch == 0.0) epoch = p.defaultEpoch != 0.0 ? p.defaultEpoch : std::floor(CurrentDecimalYear()) + 0.5;
        const double d = epoch - 1997.0;
        // NAD83(CSRS) parameters at the epoch: values at 1997.0 with yearly rates.
        const double values[15] = {epoch,        0.99343 + 0.00079 * d,       0.00079,     -1.90331 - 0.0006 * d,
                                   -0.0006,      -0.52655 - 0.00134 * d,      -0.00134,    1.25638e-7 + 3.23225e-10 * d,
                                   3.23225e-10,  4.57007e-8 - 3.67217e-9 * d, -3.67217e-9, 5.62352e-8 - 2.48855e-10 * d,
                                   -2.48855e-10, 1.71504e-9 - 1.0201e-10 * d, -1.0201e-10};
        const Text text = p.make == TemplateD ? p.make() : FormatTemplate(p.make(), values, 15);
        record.SetID(id);
        record.SetName(p.name);
        return record.SetCoordSys(p.sys, u"", u"", u"", text.c_str(), p.type);
    }
    return dbres::NotFound;
}

}  // namespace q7kdatabase
