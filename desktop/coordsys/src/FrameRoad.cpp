/*
 * Takes an earth-centred position from a global frame at an epoch into the datum of a national
 * coordinate system, using PROJ's database. The frame name is first reduced to an ITRF
 * realisation, then a geocentric target is chosen for the datum, and the first usable operation
 * between the two is applied. NationalThroughFrame builds on this and turns the result into the
 * system's own coordinates, checking plane ones against PROJ. The road record carries the result,
 * the names for the report and the reason for a failure.
 */
#include "coordsys/FrameRoad.h"

#include "coordsys/ExportCoordSys.h"
#include "coordsys/YQVCoordSys.h"
#include "project/ProjHandles.h"

#include <proj.h>
#include <proj_experimental.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>

namespace qvx {

namespace {

using proj::Pj;

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The EPSG geocentric CRS of an ITRF realisation.
const char* GeocentricOf(const std::string& itrf) {
    // The match is exact, so names must come in the form ItrfOfFrame returns. Anything else, the
    // empty string included, gives nullptr.
    static const struct {
        const char *name, *code;
    } kFrames[] = {{"ITRF2020", "EPSG:9988"}, {"ITRF2014", "EPSG:7789"}, {"ITRF2008", "EPSG:5332"}, {"ITRF2005", "EPSG:4896"},
                   {"ITRF2000", "EPSG:4919"}, {"ITRF97", "EPSG:4918"},   {"ITRF96", "EPSG:4917"}};
    for (const auto& f : kFrames)
        if (itrf == f.name) return f.code;
    return nullptr;
}

// Geodetic coordinates (degrees, m) of an earth-centred position on an
// ellipsoid (a, f), iterated to well below a micrometre.
void Geodetic(double x, double y, double z, double a, double f, double& lat, double& lon, double& h) {
    // The squared eccentricity from the flattening; with f = 0 it is 0 and the formulas hold for a
    // sphere.
    const double e2 = f * (2 - f);
    const double p = std::hypot(x, y);
    lon = std::atan2(y, x) * 180 / M_PI;
    // This start value is already exact for a point on the ellipsoid, so the rounds below only
    // have to correct for the height.
    double phi = std::atan2(z, p * (1 - e2));
    h = 0;
    for (int i = 0; i < 10; ++i) {
        const double n = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
        h = p / std::cos(phi) - n;
        phi = std::atan2(z, p * (1 - e2 * n / (n + h)));
    }
    lat = phi * 180 / M_PI;
}

// The earth-centred CRS of a geodetic CRS's datum from the database
// (NAD83(2011): EPSG:6317), else the CRS itself made three-dimensional.
Pj GeocentricTwin(PJ_CONTEXT* ctx, PJ* geodetic) {
    // PROJ gives no datum for a CRS based on a datum ensemble, which then takes the promotion at
    // the end.
    Pj datum(proj_crs_get_datum(ctx, geodetic));
    if (datum) {
        const char* auth = proj_get_id_auth_name(datum.get(), 0);
        const char* code = proj_get_id_code(datum.get(), 0);
        if (auth && code) {
            // The authority is passed twice: once for the CRSs to search, once for the datum whose
            // code follows. Of several matches the first is taken.
            proj::List list(proj_query_geodetic_crs_from_datum(ctx, auth, auth, code, "geocentric"));
            if (list && proj_list_get_count(list.get()) > 0) return Pj(proj_list_get(ctx, list.get(), 0));
        }
    }
    return Pj(proj_crs_promote_to_3D(ctx, nullptr, geodetic));
}

std::string Decimal(double v, int digits) {
    char b[32];
    std::snprintf(b, sizeof b, "%.*f", digits, v);
    return b;
}

}  // namespace

// The datum appears in brackets only when it is known and differs from the target's name.
std::string TFrameRoad::Text() const {
    return From + " at " + Decimal(Epoch, 4) + " to " + To + (Datum.empty() || Datum == To ? "" : " (" + Datum + ")") + " by " +
           Transformation;
}

// Maps a frame name in any case to its ITRF realisation: "igs14" gives "ITRF2014". An unknown name
// gives an empty string.
std::string ItrfOfFrame(const std::string& frame) {
    const std::string f = Upper(frame);
    static const struct {
        const char* names[4];
        const char* itrf;
    } kAliases[] = {{{"ITRF2020", "IGS20", "IGB20", "ITRF20"}, "ITRF2020"},
                    {{"ITRF2014", "IGS14", "IGB14", "ITRF14"}, "ITRF2014"},
                    {{"ITRF2008", "IGS08", "IGB08", "ITRF08"}, "ITRF2008"},
                    {{"ITRF2005", "IGS05", "IGB05", "ITRF05"}, "ITRF2005"},
                    {{"ITRF2000", "IGS00", "IGB00", "ITRF00"}, "ITRF2000"},
                    {{"ITRF97", "IGS97", "", ""}, "ITRF97"},
                    {{"ITRF96", "IGS96", "", ""}, "ITRF96"}};
    // The shorter rows are padded with empty names. Skipping them keeps an empty frame from
    // matching ITRF97.
    for (const auto& a : kAliases)
        for (const char* n : a.names)
            if (*n && f == n) return a.itrf;
    return {};
}

// Ok is set only at the very end, and each earlier return leaves a text in Error. Callers must
// test Ok before using the coordinates; From and Epoch are filled in even on failure.
TFrameRoad FrameToDatum(const std::string& frame, double epoch, double x, double y, double z, const std::string& crsIdentifier) {
    TFrameRoad road;
    road.Epoch = epoch;
    const std::string itrf = ItrfOfFrame(frame);
    // The realisation is added only where it tells more than the name: "IGS14" becomes "IGS14
    // (ITRF2014)", while "itrf2014" stays as given.
    road.From = itrf.empty() || itrf == Upper(frame) ? frame : frame + " (" + itrf + ")";
    const char* source = GeocentricOf(itrf);
    if (!source) {
        road.Error = "the frame " + (frame.empty() ? std::string("(none named)") : frame) +
                     " is none of the ITRF realisations the program takes national coordinates from";
        return road;
    }
    // The context has to outlive the PROJ objects made with it; being declared before them, it is
    // destroyed after them.
    proj::Context holder(proj_context_create());
    PJ_CONTEXT* ctx = holder.get();
    proj_log_level(ctx, PJ_LOG_NONE);
    Pj src(proj_create(ctx, source));
    Pj crs(proj_create(ctx, crsIdentifier.c_str()));
    // proj_create also accepts operations and other objects, hence the test that this one is a
    // CRS.
    if (!src || !crs || !proj_is_crs(crs.get())) {
        road.Error = "the coordinate system " + crsIdentifier + " is not in PROJ's database";
        return road;
    }
    Pj geodetic(proj_crs_get_geodetic_crs(ctx, crs.get()));
    if (!geodetic) {
        road.Error = "the coordinate system " + crsIdentifier + " has no geodetic datum";
        return road;
    }
    road.Datum = proj_get_name(geodetic.get()) ? proj_get_name(geodetic.get()) : "";
    // ETRS89 and its national realisations: ETRF2000 at the epoch, as EUREF
    // recommends; a named ETRF as itself.
    const std::string datum = Upper(road.Datum);
    Pj target;
    // The exact name is tested first, because the "ETRF" prefix below would catch it too.
    if (datum == "ETRF2014")
        target.reset(proj_create(ctx, "EPSG:8401"));
    else if (datum.rfind("ETRS89", 0) == 0 || datum.rfind("ETRF", 0) == 0)
        target.reset(proj_create(ctx, "EPSG:7930"));
    else
        target = GeocentricTwin(ctx, geodetic.get());
    if (!target) {
        road.Error = "the datum " + road.Datum + " of " + crsIdentifier + " cannot be built in PROJ";
        return road;
    }
    road.To = proj_get_name(target.get()) ? proj_get_name(target.get()) : road.Datum;

    double lat = 0, lon = 0, h = 0;
    // This position only places the search box below, so one fixed ellipsoid is near enough. The
    // final latitude and longitude are computed anew on the target's ellipsoid.
    Geodetic(x, y, z, 6378137.0, 1 / 298.257222101, lat, lon, h);
    proj::OperationFactory factory(proj_create_operation_factory_context(ctx, nullptr));
    proj_operation_factory_context_set_spatial_criterion(ctx, factory.get(), PROJ_SPATIAL_CRITERION_PARTIAL_INTERSECTION);
    // Operations whose grid files are not installed are dropped here, so they cannot be picked in
    // the loop below.
    proj_operation_factory_context_set_grid_availability_use(ctx, factory.get(),
                                                             PROJ_GRID_AVAILABILITY_DISCARD_OPERATION_IF_MISSING_GRID);
    // A box about the point: PROJ finds no intersection with a box of no size.
    proj_operation_factory_context_set_area_of_interest(ctx, factory.get(), lon - 0.001, lat - 0.001, lon + 0.001, lat + 0.001);
    proj_operation_factory_context_set_allow_ballpark_transformations(ctx, factory.get(), 0);
    proj::List ops(proj_create_operations(ctx, src.get(), target.get(), factory.get()));
    Pj op;
    // PROJ lists the operations in its order of preference, so the first usable one wins. A null
    // list skips the loop and ends in the error below.
    for (int i = 0; ops && i < proj_list_get_count(ops.get()); ++i) {
        Pj candidate(proj_list_get(ctx, ops.get(), i));
        if (!candidate || proj_coordoperation_has_ballpark_transformation(ctx, candidate.get()) ||
            !proj_coordoperation_is_instantiable(ctx, candidate.get()))
            continue;
        op = std::move(candidate);
        break;
    }
    if (!op) {
        road.Error = "no transformation from " + itrf + " to " + road.To +
                     " for this point in PROJ's database (only a "
                     "null shift, which would take " +
                     frame + " for " + road.Datum + "): no coordinates in " + road.Datum;
        return road;
    }
    road.Transformation = proj_get_name(op.get()) ? proj_get_name(op.get()) : "";
    // The epoch travels as the fourth coordinate; time-dependent transformations need it to apply
    // their yearly rates.
    PJ_COORD c = proj_coord(x, y, z, epoch);
    c = proj_trans(op.get(), PJ_FWD, c);
    // PROJ signals a failed point with HUGE_VAL. Where that is infinity isfinite already catches
    // it, and the last comparison covers platforms where it is finite.
    if (!std::isfinite(c.xyzt.x) || !std::isfinite(c.xyzt.y) || !std::isfinite(c.xyzt.z) || c.xyzt.x == HUGE_VAL) {
        road.Error = "the transformation " + road.Transformation + " failed for this point";
        return road;
    }
    road.X = c.xyzt.x, road.Y = c.xyzt.y, road.Z = c.xyzt.z;
    // Its geodetic coordinates on the datum's ellipsoid.
    Pj ellipsoid(proj_get_ellipsoid(ctx, target.get()));
    // The defaults stay in force if the target has no ellipsoid. PROJ reports a sphere with an
    // inverse flattening of 0, which the call below turns into f = 0 instead of dividing by it.
    double a = 6378137.0, b = 0, invf = 298.257222101;
    int computed = 0;
    if (ellipsoid) proj_ellipsoid_get_parameters(ctx, ellipsoid.get(), &a, &b, &computed, &invf);
    Geodetic(road.X, road.Y, road.Z, a, invf > 0 ? 1 / invf : 0, road.Lat, road.Lon, road.H);
    road.Ok = true;
    return road;
}

// On success out holds latitude and longitude in radians for a geodetic system, or north and east
// for a plane one. On failure it returns false, leaves out untouched and gives the reason in
// road.Error.
bool NationalThroughFrame(const TQVX_YQVCoordSys& system, const std::string& frame, double epoch, double x, double y, double z,
                          double out[3], TFrameRoad& road) {
    const std::string id = TQVX_ExportCoordSys(system).CrsIdentifier();
    if (id.empty()) {
        // The caller's record may hold an earlier result, so it is cleared before the error is
        // entered.
        road = {};
        road.Epoch = epoch;
        road.Error = "the coordinate system " + system.DisplayName() +
                     " has no EPSG identity in the coordinate database: its datum's frame is not known";
        return false;
    }
    road = FrameToDatum(frame, epoch, x, y, z, id);
    if (!road.Ok) return false;
    // The system's own conversion fills all three values first. Later steps replace at most the
    // first two, so out[2] always comes from here.
    system.FromXYZ(road.X, road.Y, road.Z, out[0], out[1], out[2]);
    if (system.IsGeodetic()) {
        out[0] = road.Lat * M_PI / 180, out[1] = road.Lon * M_PI / 180;
        return true;
    }
    if (!system.IsPlane()) return true;
    // The program's definition runs from WGS 84: where it shifts WGS 84 to the
    // datum (anything but a null shift) PROJ's conversion of the datum's
    // coordinates gives the grid instead.
    proj::Context holder(proj_context_create());
    PJ_CONTEXT* ctx = holder.get();
    proj_log_level(ctx, PJ_LOG_NONE);
    Pj crs(proj_create(ctx, id.c_str()));
    // A compound CRS joins a horizontal and a vertical part; the first part is the horizontal one.
    // plane only borrows its pointer from horizontal or crs, which must stay alive while it is
    // used.
    Pj horizontal(crs && proj_get_type(crs.get()) == PJ_TYPE_COMPOUND_CRS ? proj_crs_get_sub_crs(ctx, crs.get(), 0) : nullptr);
    PJ* plane = horizontal ? horizontal.get() : crs.get();
    Pj base(plane ? proj_crs_get_geodetic_crs(ctx, plane) : nullptr);
    Pj conversion(base ? proj_create_crs_to_crs_from_pj(ctx, base.get(), plane, nullptr, nullptr) : nullptr);
    Pj visual(conversion ? proj_normalize_for_visualization(ctx, conversion.get()) : nullptr);
    // If PROJ cannot build the conversion, the system's own values stand and the call still
    // succeeds.
    if (!visual) return true;
    // After the normalisation PROJ takes longitude before latitude, in degrees, and returns east
    // before north, whatever axis order the CRS defines.
    PJ_COORD c = proj_coord(road.Lon, road.Lat, 0, 0);
    c = proj_trans(visual.get(), PJ_FWD, c);
    if (!std::isfinite(c.xy.x) || !std::isfinite(c.xy.y) || c.xy.x == HUGE_VAL) return true;
    const double east = c.xy.x, north = c.xy.y;
    // out has north first, hence the crossed pairs. A distance of 0.0004 counts as rounding and
    // keeps the system's own values, while 0.12 replaces both and is noted in the report text.
    if (std::hypot(out[0] - north, out[1] - east) > 0.001) {
        out[0] = north, out[1] = east;
        road.Transformation += "; the grid by PROJ's " + std::string(proj_get_name(plane) ? proj_get_name(plane) : id) +
                               " (the program's definition of the system shifts WGS 84 to it)";
    }
    return true;
}

}  // namespace qvx
