/*
 * Builds the description of a coordinate system, either from a transformation script or from a
 * built-in WGS 84 definition. Both ways pass through Finish, which makes the transformation and
 * stores it with the epoch text, id and name only once it exists. The builder then adds the system
 * codes, the ellipsoid and its flags. If a step fails, Reset returns the object to its defaults
 * and the builder reports false, so callers must check the result before using the object.
 */
#include "CoordinateSystemInfoImpl.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "CSTransFactory.h"
#include "CSTransJointAdapter.h"
#include "CalendarTime.h"
#include "ScriptTree.h"

namespace cogo_impl {
namespace {

using SpacialReferencing::kWgs84FlatteningText;
using SpacialReferencing::kWgs84SemiMajorAxisText;

// Fifteen significant digits return any decimal of that length unchanged, so 2010.5 is written as
// "2010.5". For a four-digit year this leaves 11 decimals, steps of about 0.3 milliseconds.
std::string Number15(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// A decimal number of a script attribute, '.' whatever the locale; 0 when it is none.
double ScriptNumber(const std::string& text) {
    if (text.empty()) return 0;
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod follows the C locale, which this library never changes.
    const double v = std::strtod(begin, &end);
    // Text after the number is ignored, so "12abc" reads as 12. Infinity and NaN become 0 like a
    // missing number, which is why callers take only values above 0 as given.
    return end == begin || !std::isfinite(v) ? 0 : v;
}

ScriptElement Element(const char* name, std::initializer_list<std::pair<const char*, std::string>> attributes) {
    ScriptElement e;
    e.name = name;
    // A name given twice keeps its last value.
    for (const auto& [k, v] : attributes) e.attributes.insert_or_assign(k, v);
    return e;
}

// The built-in WGS 84 definitions: HTDP in ITRF2008 at the epoch, and for the
// Earth-centred system the geodetic-to-Cartesian step before it.
std::string Wgs84Definition(int kind, double epoch) {
    // Kind 1 is the Earth-centred system; any other value yields the geodetic one.
    const bool cartesian = kind == 1;
    const std::string targetId = cartesian ? "CSE_WGS_84" : "CSG_WGS_84";
    const std::string targetName = cartesian ? "ITRF2008" : "WGS84(ITRF2008)";
    // The bounds are in radians, pi and half pi either way, and so cover the whole Earth.
    ScriptElement root = Element("TRANSFORM_LIST", {{"EAST_BOUND_LON", "3.14159265358979"},
                                                    {"EPOCH", Number15(epoch)},
                                                    {"LANGUAGE_ID", "en-US"},
                                                    {"NORTH_BOUND_LAT", "1.5707963267949"},
                                                    {"SOURCE_COORDINATE_SYSTEM_ID", "CSG_WGS_84"},
                                                    {"SOURCE_COORDINATE_SYSTEM_NAME", "WGS84(ITRF2008)"},
                                                    {"SOURCE_COORDINATE_SYSTEM_ZN", ""},
                                                    {"SOURCE_VERTICAL_SYSTEM_ID", ""},
                                                    {"SOURCE_VERTICAL_SYSTEM_ZN", ""},
                                                    {"SOUTH_BOUND_LAT", "-1.5707963267949"},
                                                    {"TARGET_COORDINATE_SYSTEM_ID", targetId},
                                                    {"TARGET_COORDINATE_SYSTEM_NAME", targetName},
                                                    {"TARGET_COORDINATE_SYSTEM_ZN", ""},
                                                    {"TARGET_VERTICAL_SYSTEM_ID", ""},
                                                    {"TARGET_VERTICAL_SYSTEM_ZN", ""},
                                                    {"WEST_BOUND_LON", "-3.14159265358979"}});
    ScriptElement transform = Element("TRANSFORM", {{"EAST_BOUND_LON", "3.14159265358979"},
                                                    {"NAME", cartesian ? "ITRF2008 / HTDP ITRF2008" : "HTDP WGS84(ITRF2008)"},
                                                    {"NORTH_BOUND_LAT", "1.5707963267949"},
                                                    {"SOUTH_BOUND_LAT", "-1.5707963267949"},
                                                    {"WEST_BOUND_LON", "-3.14159265358979"},
                                                    {"selected", "true"}});
    // Cartesian coordinates need no ellipsoid or prime meridian, so the HTDP step leaves them
    // empty. In that case the geodetic step carries them.
    const std::string f = cartesian ? "" : kWgs84FlatteningText;
    const std::string pm = cartesian ? "" : "0";
    const std::string a = cartesian ? "" : kWgs84SemiMajorAxisText;
    // Children run in the order they are added, so this step must come before HTDP. Its "forward"
    // of "false" selects the direction from geodetic to Cartesian.
    if (cartesian)
        transform.children.push_back(Element("MDL_GEODETIC", {{"PAR_FLATTENING", kWgs84FlatteningText},
                                                              {"PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE", "0"},
                                                              {"PAR_SEMI_MAJOR_AXIS", kWgs84SemiMajorAxisText},
                                                              {"forward", "false"}}));
    // Source and target name the same reference frame, so the step changes the epoch handling but
    // not the frame.
    transform.children.push_back(Element("MDL_HTDP", {{"PAR_EPOCH_SOURCE", "0"},
                                                      {"PAR_EPOCH_TARGET", "0"},
                                                      {"PAR_FLATTENING_SOURCE", f},
                                                      {"PAR_FLATTENING_TARGET", f},
                                                      {"PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE", pm},
                                                      {"PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET", pm},
                                                      {"PAR_REFERENCE_FRAME_SOURCE", "15"},
                                                      {"PAR_REFERENCE_FRAME_TARGET", "15"},
                                                      {"PAR_SEMI_MAJOR_AXIS_SOURCE", a},
                                                      {"PAR_SEMI_MAJOR_AXIS_TARGET", a},
                                                      {"forward", "true"}}));
    root.children.push_back(std::move(transform));
    return root.ToString();
}

// The HTDP step a chain (or nested chains) of one valid step each comes
// down to, when it stays within one frame; null otherwise.
const SpacialReferencing::CSTransHTDP* SoleSameFrameStep(const SpacialReferencing::CSTransBase* t) {
    using namespace SpacialReferencing;
    // The walk goes down at most eight levels, which bounds the work on deeply nested chains.
    for (int depth = 0; t && isValidTrans(t) && depth < 8; ++depth) {
        if (const auto* htdp = dynamic_cast<const CSTransHTDP*>(t)) return htdp->sameFrame() ? htdp : nullptr;
        const auto* chain = dynamic_cast<const CSTransJointAdapter*>(t);
        // Two or more children mean further work besides the HTDP step, so such a chain gives
        // null, as does a single child that is not valid.
        if (!chain || chain->children().size() != 1 || !chain->children()[0].isValid()) return nullptr;
        t = chain->children()[0].step();
    }
    return nullptr;
}

}  // namespace

// Gives 0 both when there is no transformation and when asking it throws, so callers need no
// handler of their own.
double SystemTransform::DefaultTimeOut() const {
    if (!transform) return 0;
    try {
        return transform.get()->GetDefaultTimeOut();
    } catch (...) {
        return 0;
    }
}

// A new object is dated at the current time until Finish replaces the text with the system's
// epoch.
CoordinateSystemInfoImpl::CoordinateSystemInfoImpl()
    : epochText_(cogo_types::FormatIso(cogo_types::FromDecimalYear(cogo_types::NowDecimalYear()))) {}

void CoordinateSystemInfoImpl::Reset() {
    // The text is taken out first because assigning a fresh object would overwrite it with the
    // current time. It is the one member that survives a failed build.
    std::string epoch = std::move(epochText_);
    *this = CoordinateSystemInfoImpl();
    epochText_ = std::move(epoch);
}

int CoordinateSystemInfoImpl::time_affinity() const {
    if (!transform_.transform) return 0;
    try {
        return transform_.transform.get()->GetTimeAffinity();
    } catch (...) {
        return 0;
    }
}

// A system without an epoch follows the clock, so two calls can give slightly different values.
// Code that needs one epoch for several points should ask once and keep it.
double CoordinateSystemInfoImpl::PointEpoch() const {
    const double e = transform_.Epoch();
    return e > 0 ? e : cogo_types::NowDecimalYear();
}

bool CoordinateSystemInfoImpl::Finish(const std::string& definition, const Uuid& id, int kind, const std::string& name) {
    ScriptElement tree;
    ParseTree(definition, tree);
    SystemTransform st;
    // A missing or unreadable epoch becomes 0, the value treated as no epoch further down.
    st.epoch = ScriptNumber(Attribute(tree, "EPOCH"));
    st.kind = kind;
    st.name = name;
    st.id = id;
    st.undefined = !tree.isTransformationDefined();
    st.transform = TransRef(SpacialReferencing::CSTransFactory::createUtf8(definition.c_str()));
    // Everything so far went into a local object, so on this return the stored transformation,
    // epoch text, id and name are still the old ones. The callers then call Reset.
    if (!st.transform) return false;
    // This pointer leads into the transformation just made and does not own it. Both are stored in
    // the same structure so that they stay together.
    st.sameFrameStep = SoleSameFrameStep(st.transform.get());
    transform_ = st;
    const double epoch = transform_.Epoch();
    // The text falls back to the current time once, here, and then stays fixed, unlike PointEpoch,
    // which reads the clock at each call.
    epochText_ = cogo_types::FormatIso(cogo_types::FromDecimalYear(epoch > 0 ? epoch : cogo_types::NowDecimalYear()));
    id_.set(id);
    name_ = name;
    return true;
}

namespace {

// Grid units per metre of each coordinate: the unit-of-measure steps at the
// target end of the selected chain, up to the projection.
void GridUnits(const ScriptElement& tree, double factor[3]) {
    // A factor of 1 means metres and stays for each axis that no unit step changes.
    factor[0] = factor[1] = factor[2] = 1;
    for (const auto& transform : tree.children) {
        if (transform.name != "TRANSFORM" || Attribute(transform, "selected") != "true") continue;
        // Steps are read backwards from the target because only those after the projection act on
        // grid coordinates. Units before the projection belong to other quantities and must not
        // count.
        for (auto it = transform.children.rbegin(); it != transform.children.rend(); ++it) {
            if (it->name.starts_with("MPR_")) break;
            if (it->name != "MDL_UNIT_OF_MEASURE") continue;
            const bool forward = Attribute(*it, "forward") != "false";
            const char* keys[] = {"PAR_X_FACTOR", "PAR_Y_FACTOR", "PAR_Z_FACTOR"};
            for (int i = 0; i < 3; ++i) {
                const double k = ScriptNumber(Attribute(*it, keys[i]));
                // A forward step multiplies and a reversed one divides: 0.3048 with "forward" set
                // to "false" gives 1 / 0.3048 = 3.2808 feet per metre. Several steps accumulate. A
                // missing, zero or negative factor is skipped, which also avoids dividing by zero.
                if (std::isfinite(k) && k > 0) factor[i] = forward ? factor[i] * k : factor[i] / k;
            }
        }
        // Only the first selected transformation counts.
        return;
    }
}

// The CRS database of the data folders (a ';'-separated list, searched in
// order): CoordinateSystemDB.db3 in a folder or in its GeoData folder; empty
// when none holds one.
std::string CatalogueFile() {
    const char* text = SpacialReferencing::CSTransBase::GetDataPathUtf8();
    const std::string folders = text ? text : "";
    // The start moves one past each separator, so the last folder needs no ';' behind it: for
    // "a;b" it goes 0, 2, 4 and stops. An empty list runs once and finds nothing.
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(';', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty()) continue;
        // Folders may be written with backslashes; they are turned round because the file test
        // below needs '/' as separator.
        std::replace(folder.begin(), folder.end(), '\\', '/');
        if (folder.back() != '/') folder += '/';
        for (const char* name : {"CoordinateSystemDB.db3", "GeoData/CoordinateSystemDB.db3"})
            if (::access((folder + name).c_str(), R_OK) == 0) return folder + name;
    }
    return {};
}

// The catalogue's datum of a system. Opened only when a chain leaves its
// system's ellipsoid unnamed.
bool CatalogueDatum(const std::string& id, const std::string& zone, SpacialReferencing::DatumInfo& info) {
    const std::string file = CatalogueFile();
    if (file.empty()) return false;
    // The catalogue is a local object made for this one lookup, so the path is searched again each
    // time and a changed data folder takes effect at once.
    SpacialReferencing::CSTransFactory catalogue(file.c_str());
    return catalogue.findDatumInfo(id.c_str(), zone.c_str(), info);
}

}  // namespace

bool CoordinateSystemInfoImpl::Build(const std::string& text, const Uuid& id) {
    ScriptElement tree;
    if (!ParseTree(text, tree)) {
        Reset();
        return false;
    }
    const std::string targetName = Attribute(tree, "TARGET_COORDINATE_SYSTEM_NAME");
    const std::string targetId = Attribute(tree, "TARGET_COORDINATE_SYSTEM_ID");
    // The trimmed tree is written back as the stored definition, and the same text goes to Finish,
    // so the text kept and the transformation in use describe the same chain.
    tree.RemoveAllButSelected(true);
    definition_.text = tree.ToString();
    definition_.name = targetName;
    definition_.fromText = true;
    const int kind = ScriptElement::CsIdToType(targetId);
    // Reset also drops the definition stored just above, so a failed build leaves no text without
    // a transformation.
    if (!Finish(definition_.text, id, kind, targetName)) {
        Reset();
        return false;
    }
    // These are filled only after Finish has succeeded, since it sets none of them itself.
    csid_ = targetId;
    cszn_ = Attribute(tree, "TARGET_COORDINATE_SYSTEM_ZN");
    vsid_ = Attribute(tree, "TARGET_VERTICAL_SYSTEM_ID");
    vszn_ = Attribute(tree, "TARGET_VERTICAL_SYSTEM_ZN");
    // The system's own ellipsoid: the chain's, else the catalogue's (a datum
    // reached by a grid shift names none), never WGS 84 in their place.
    const SpacialReferencing::DatumInfo datum = tree.GetDatumInfo(true, CatalogueDatum);
    sysType_ = datum.SystemType;
    a_ = datum.SemiMajorAxis;
    f_ = datum.Flattening;
    primeMeridian_ = datum.GreenwichLongitude;
    // Kinds other than these two skip the unit search and keep the factors they have.
    if (kind == 3 || kind == 4) GridUnits(tree, unitsPerMetre_);
    defined_ = tree.isTransformationDefined();
    localizable_ = tree.isTransformationLocalizable();
    return true;
}

bool CoordinateSystemInfoImpl::BuildWgs84(int kind, double epoch, const Uuid& id) {
    const std::string text = Wgs84Definition(kind, epoch);
    const std::string name = kind == 1 ? "ITRF2008" : "WGS84(ITRF2008)";
    // The built-in text is stored in the same form as a script given by the caller, so later
    // readers need not tell them apart.
    definition_ = {name, text, true};
    if (!Finish(text, id, kind, name)) {
        Reset();
        return false;
    }
    csid_ = kind == 1 ? "CSE_WGS_84" : "CSG_WGS_84";
    sysType_ = kind;
    // The ellipsoid is set from constants, with no search of the tree or the catalogue, so WGS 84
    // works without any data folder for its datum.
    a_ = SpacialReferencing::kWgs84SemiMajorAxis;
    f_ = SpacialReferencing::kWgs84StoredFlattening;
    primeMeridian_ = 0;
    defined_ = true;
    localizable_ = false;
    return true;
}

}  // namespace cogo_impl
