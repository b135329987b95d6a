// The map projections of the coordinate library, one line each: the element
// that names the projection in a TRANSFORM_LIST document, the class that
// computes it, its PAR_ parameters in the order that class takes them (the
// text parameters first, then the numbers), whether it reads the ellipsoid
// of its parameters (not where fixed constants stand in for it), the EPSG
// method code that the CRS database maps onto it, and the projection-type
// ids of the older coordinate-system tables that map onto it. Every module
// that names, lists or converts projection methods asks this list, so a new
// method is its class's file and one line here.
//
// Header only: the desktop, which loads the library with dlopen, and the
// build's generators read it without linking the library.
#pragma once

#include <cstddef>
#include <string_view>

#define CRSMATH_PAR_ELL "PAR_SEMI_MAJOR_AXIS PAR_FLATTENING PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE"
#define CRSMATH_PAR_NAT                                                                                  \
    "PAR_LATITUDE_OF_NATURAL_ORIGIN PAR_LONGITUDE_OF_NATURAL_ORIGIN PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN " \
    "PAR_FALSE_EASTING PAR_FALSE_NORTHING"
#define CRSMATH_PAR_FO                                                                                  \
    "PAR_LATITUDE_OF_FALSE_ORIGIN PAR_LONGITUDE_OF_FALSE_ORIGIN PAR_LATITUDE_OF_1ST_STANDARD_PARALLEL " \
    "PAR_LATITUDE_OF_2ND_STANDARD_PARALLEL PAR_EASTING_AT_FALSE_ORIGIN PAR_NORTHING_AT_FALSE_ORIGIN"
#define CRSMATH_PAR_CASSINI "PAR_LATITUDE_OF_NATURAL_ORIGIN PAR_LONGITUDE_OF_NATURAL_ORIGIN PAR_FALSE_EASTING PAR_FALSE_NORTHING"
#define CRSMATH_PAR_HOTINE(EAST, NORTH)                                                                          \
    "PAR_LATITUDE_OF_PROJECTION_CENTRE PAR_LONGITUDE_OF_PROJECTION_CENTRE PAR_AZIMUTH_OF_INITIAL_LINE "          \
    "PAR_ANGLE_FROM_RECTIFIED_TO_SKEW_GRID PAR_SCALE_FACTOR_ON_INITIAL_LINE " EAST " " NORTH " " CRSMATH_PAR_ELL \
    " PAR_ELEVATION_SHIFT"
#define CRSMATH_PAR_KROVAK                                                                              \
    "PAR_LATITUDE_OF_PROJECTION_CENTRE PAR_LONGITUDE_OF_PROJECTION_CENTRE PAR_AZIMUTH_OF_INITIAL_LINE " \
    "PAR_LATITUDE_OF_PSEUDO_STANDARD_PARALLEL PAR_SCALE_FACTOR_ON_PSEUDO_STANDARD_PARALLEL "            \
    "PAR_EASTING_AT_PROJECTION_CENTRE PAR_NORTHING_AT_PROJECTION_CENTRE " CRSMATH_PAR_ELL

// X(element, class, text parameters, number parameters, reads the ellipsoid,
//   EPSG method code (0: none), older projection-type ids)
#define CRSMATH_PROJECTION_METHODS(X)                                                                                            \
    X(MPR_TRANSVERSE_MERCATOR, CSTransTransverseMercator, "", CRSMATH_PAR_NAT " " CRSMATH_PAR_ELL, true, 9807, "8 21 22 23 24")  \
    X(MPR_TRANSVERSE_MERCATOR_SOUTH_ORIENTATED, CSTransTransverseMercatorSouthOrientated, "",                                    \
      CRSMATH_PAR_NAT " " CRSMATH_PAR_ELL, true, 9808, "")                                                                       \
    X(MPR_TRANSVERSE_MERCATOR_MULTIZONE, CSTransTransverseMercatorMultiZonal, "",                                                \
      "PAR_LATITUDE_OF_NATURAL_ORIGIN PAR_LONGITUDE_OF_NATURAL_ORIGIN_INIT PAR_LONGITUDE_OF_NATURAL_ORIGIN_STEP "                \
      "PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN PAR_FALSE_EASTING_INIT PAR_FALSE_EASTING_STEP PAR_FALSE_NORTHING " CRSMATH_PAR_ELL,    \
      true, 0, "")                                                                                                               \
    X(MPR_MERCATOR_1SP, CSTransMercator1sp, "", CRSMATH_PAR_NAT " " CRSMATH_PAR_ELL, true, 9804, "10")                           \
    X(MPR_LAMBERT_CONIC_CONFORMAL_1SP, CSTransLambertConicConformal1sp, "", CRSMATH_PAR_NAT " " CRSMATH_PAR_ELL, true, 9801, "") \
    X(MPR_LAMBERT_CONIC_CONFORMAL_WEST_ORIENTATED, CSTransLambertConicConformalWestOrientated, "",                               \
      CRSMATH_PAR_NAT " " CRSMATH_PAR_ELL, true, 9826, "")                                                                       \
    X(MPR_LAMBERT_CONIC_NEAR_CONFORMAL, CSTransLambertConicNearConformal, "", CRSMATH_PAR_NAT " " CRSMATH_PAR_ELL, true, 9817,   \
      "")                                                                                                                        \
    X(MPR_LAMBERT_CONIC_CONFORMAL_2SP, CSTransLambertConicConformal2sp, "", CRSMATH_PAR_FO " " CRSMATH_PAR_ELL, true, 9802, "")  \
    X(MPR_LAMBERT_CONIC_CONFORMAL_2SP_BELGIUM, CSTransLambertConicConformal2spBelgium, "", CRSMATH_PAR_FO " " CRSMATH_PAR_ELL,   \
      true, 9803, "19")                                                                                                          \
    X(MPR_ALBERS_EQUAL_AREA, CSTransAlbersEqualArea, "", CRSMATH_PAR_FO " " CRSMATH_PAR_ELL, true, 9822, "")                     \
    X(MPR_OBLIQUE_STEREOGRAPHIC, CSTransObliqueStereographic, "", CRSMATH_PAR_NAT " " CRSMATH_PAR_ELL, true, 0, "20")            \
    X(MPR_OBLIQUE_STEREOGRAPHIC_70, CSTransObliqueStereographic70, "", CRSMATH_PAR_NAT " " CRSMATH_PAR_ELL, true, 9809, "")      \
    X(MPR_DOUBLE_STEREOGRAPHIC, CSTransDoubleStereographic, "", CRSMATH_PAR_NAT " " CRSMATH_PAR_ELL, true, 0, "")                \
    X(MPR_POLAR_STEREOGRAPHIC_VARIANT_A, CSTransPolarStereographicVariantA, "", CRSMATH_PAR_NAT " " CRSMATH_PAR_ELL, true, 9810, \
      "")                                                                                                                        \
    X(MPR_STEREOGRAPHIC_LEBANON, CSTransStereographicLebanon, "", CRSMATH_PAR_NAT " " CRSMATH_PAR_ELL, true, 0, "")              \
    X(MPR_STEREOGRAPHIC_NETHERLANDS, CSTransStereographicNetherlands, "", CRSMATH_PAR_NAT " " CRSMATH_PAR_ELL, true, 0, "")      \
    X(MPR_CASSINI_SOLDNER, CSTransCassiniSoldner, "", CRSMATH_PAR_CASSINI " " CRSMATH_PAR_ELL, true, 9806, "30")                 \
    X(MPR_HYPERBOLIC_CASSINI_SOLDNER, CSTransHyperbolicCassiniSoldner, "", CRSMATH_PAR_CASSINI " " CRSMATH_PAR_ELL, true, 9833,  \
      "")                                                                                                                        \
    X(MPR_LAMBERT_AZIMUTHAL_EQUAL_AREA, CSTransLambertAzimuthalEqualArea, "", CRSMATH_PAR_CASSINI " " CRSMATH_PAR_ELL, true,     \
      9820, "29")                                                                                                                \
    X(MPR_LAMBERT_AZIMUTHAL_EQUAL_AREA_SPHERICAL, CSTransLambertAzimuthalEqualAreaSpherical, "",                                 \
      "PAR_SPHERICAL_LATITUDE_OF_ORIGIN PAR_SPHERICAL_LONGITUDE_OF_ORIGIN PAR_FALSE_EASTING "                                    \
      "PAR_FALSE_NORTHING " CRSMATH_PAR_ELL,                                                                                     \
      true, 1027, "")                                                                                                            \
    X(MPR_HOTINE_OBLIQUE_MERCATOR, CSTransHotineObliqueMercator, "",                                                             \
      CRSMATH_PAR_HOTINE("PAR_FALSE_EASTING", "PAR_FALSE_NORTHING"), true, 9812, "")                                             \
    X(MPR_OBLIQUE_MERCATOR, CSTransObliqueMercator, "",                                                                          \
      CRSMATH_PAR_HOTINE("PAR_EASTING_AT_PROJECTION_CENTRE", "PAR_NORTHING_AT_PROJECTION_CENTRE"), true, 9815, "7")              \
    X(MPR_OBLIQUE_MERCATOR_2_POINTS, CSTransObliqueMercator2Points, "",                                                          \
      "PAR_LATITUDE_OF_PROJECTION_CENTRE PAR_LATITUDE_OF_FIRST_POINT PAR_LONGITUDE_OF_FIRST_POINT "                              \
      "PAR_LATITUDE_OF_SECOND_POINT PAR_LONGITUDE_OF_SECOND_POINT PAR_SCALE_FACTOR_ON_INITIAL_LINE "                             \
      "PAR_EASTING_AT_PROJECTION_CENTRE PAR_NORTHING_AT_PROJECTION_CENTRE " CRSMATH_PAR_ELL " PAR_ELEVATION_SHIFT",              \
      true, 0, "")                                                                                                               \
    X(MPR_KROVAK_OBLIQUE_CONIC_CONFORMAL, CSTransKrovakObliqueConicConformal, "", CRSMATH_PAR_KROVAK, true, 9819, "")            \
    X(MPR_KROVAK_OBLIQUE_CONIC_CONFORMAL_V2, CSTransKrovakObliqueConicConformalV2, "", CRSMATH_PAR_KROVAK, true, 1042, "")       \
    X(MPR_SWISS_MAP_GRID, CSTransSwissMapGrid, "",                                                                               \
      "PAR_LATITUDE_OF_PROJECTION_CENTRE PAR_LONGITUDE_OF_PROJECTION_CENTRE PAR_NORTHING_AT_PROJECTION_CENTRE "                  \
      "PAR_EASTING_AT_PROJECTION_CENTRE " CRSMATH_PAR_ELL,                                                                       \
      true, 0, "")                                                                                                               \
    X(MPR_STD_SPC27, CSTransStdSpc27, "PAR_ZONEID", CRSMATH_PAR_ELL, false, 0, "")                                               \
    X(MPR_STD_SPC83, CSTransStdSpc83, "PAR_ZONEID", CRSMATH_PAR_ELL, false, 0, "")                                               \
    X(MPR_HUNGARIAN_EOV_PROJECTION, CSTransHungarianEovProjection, "PAR_EASTING_AND_NORTHING_DIFFERENCE_FILE",                   \
      CRSMATH_PAR_NAT " PAR_NORMAL_PARALELL_ON_ELLIPSOID PAR_NORMAL_PARALELL_ON_SPHERE " CRSMATH_PAR_ELL, false, 0, "")

namespace crsmath {

// The words of a blank-separated list, one at a time.
class Words {
public:
    constexpr explicit Words(std::string_view text) : rest_(text) {}
    // The next word into `word`; false when none is left.
    constexpr bool Next(std::string_view& word) {
        while (!rest_.empty() && rest_.front() == ' ') rest_.remove_prefix(1);
        if (rest_.empty()) return false;
        const std::size_t end = rest_.find(' ');
        word = rest_.substr(0, end);
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end);
        return true;
    }

private:
    std::string_view rest_;
};

constexpr std::size_t CountWords(std::string_view text) {
    Words words(text);
    std::size_t n = 0;
    for (std::string_view w; words.Next(w);) ++n;
    return n;
}

struct ProjectionMethod {
    std::string_view element;    // MPR_ name
    std::string_view texts;      // text parameters, blank-separated, in constructor order
    std::string_view numbers;    // number parameters, blank-separated, in constructor order
    bool usesEllipsoid;          // false where fixed constants stand in for it
    int epsgMethod;              // the EPSG method code the CRS database maps onto it; 0 for none
    std::string_view legacyIds;  // projection types of the older coordinate-system tables, blank-separated

    // Whether a parameter is among the ellipsoid's or the elevation shift: the
    // projection's own defining parameters are the others.
    static constexpr bool IsDatumParameter(std::string_view name) {
        return name == "PAR_SEMI_MAJOR_AXIS" || name == "PAR_FLATTENING" || name == "PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE" ||
               name == "PAR_ELEVATION_SHIFT";
    }
    constexpr bool HasLegacyId(int id) const {
        Words words(legacyIds);
        for (std::string_view w; words.Next(w);) {
            int v = 0;
            for (char c : w) v = v * 10 + (c - '0');
            if (v == id) return true;
        }
        return false;
    }
};

#define CRSMATH_PROJECTION_METHOD_ROW(element, cls, texts, numbers, ellipsoid, epsg, legacy) \
    ProjectionMethod{#element, texts, numbers, ellipsoid, epsg, legacy},
inline constexpr ProjectionMethod kProjectionMethods[] = {CRSMATH_PROJECTION_METHODS(CRSMATH_PROJECTION_METHOD_ROW)};
#undef CRSMATH_PROJECTION_METHOD_ROW

namespace detail {
constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
constexpr bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}
}  // namespace detail

// The method an element names (compared without regard to case), or null.
constexpr const ProjectionMethod* FindProjectionMethod(std::string_view element) {
    for (const ProjectionMethod& m : kProjectionMethods)
        if (detail::SameNoCase(m.element, element)) return &m;
    return nullptr;
}

// The method the CRS database gives an EPSG method code, or null.
constexpr const ProjectionMethod* ProjectionMethodOfEpsg(int code) {
    for (const ProjectionMethod& m : kProjectionMethods)
        if (code != 0 && m.epsgMethod == code) return &m;
    return nullptr;
}

// The method a projection type of the older coordinate-system tables maps
// onto, or null.
constexpr const ProjectionMethod* ProjectionMethodOfLegacyId(int id) {
    for (const ProjectionMethod& m : kProjectionMethods)
        if (m.HasLegacyId(id)) return &m;
    return nullptr;
}

}  // namespace crsmath
