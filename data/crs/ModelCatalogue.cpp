#include "ModelCatalogue.h"

#include <initializer_list>
#include <string>

namespace crsdb {
namespace {

using P = std::vector<std::string_view>;

P Join(std::initializer_list<P> parts) {
    P all;
    for (const P& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

const P kE = {"PAR_SEMI_MAJOR_AXIS", "PAR_FLATTENING", "PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE"};
const P kES = {"PAR_SEMI_MAJOR_AXIS_SOURCE", "PAR_FLATTENING_SOURCE",
               "PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE"};
const P kET = {"PAR_SEMI_MAJOR_AXIS_TARGET", "PAR_FLATTENING_TARGET",
               "PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET"};
const P kH7 = {"PAR_X_AXIS_TRANSLATION", "PAR_Y_AXIS_TRANSLATION", "PAR_Z_AXIS_TRANSLATION",
               "PAR_X_AXIS_ROTATION",    "PAR_Y_AXIS_ROTATION",    "PAR_Z_AXIS_ROTATION",
               "PAR_SCALE_DIFFERENCE"};
const P kNO = {"PAR_LATITUDE_OF_NATURAL_ORIGIN", "PAR_LONGITUDE_OF_NATURAL_ORIGIN",
               "PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN", "PAR_FALSE_EASTING", "PAR_FALSE_NORTHING"};
const P kFO = {"PAR_LATITUDE_OF_FALSE_ORIGIN", "PAR_LONGITUDE_OF_FALSE_ORIGIN",
               "PAR_LATITUDE_OF_1ST_STANDARD_PARALLEL", "PAR_LATITUDE_OF_2ND_STANDARD_PARALLEL",
               "PAR_EASTING_AT_FALSE_ORIGIN", "PAR_NORTHING_AT_FALSE_ORIGIN"};
const P kL4 = {"PAR_NORTHING_OFFSET", "PAR_EASTING_OFFSET",
               "PAR_ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES", "PAR_SCALE_DIFFERENCE"};
const P kCassini = {"PAR_LATITUDE_OF_NATURAL_ORIGIN", "PAR_LONGITUDE_OF_NATURAL_ORIGIN",
                    "PAR_FALSE_EASTING", "PAR_FALSE_NORTHING"};
const P kKrovak = {"PAR_LATITUDE_OF_PROJECTION_CENTRE", "PAR_LONGITUDE_OF_PROJECTION_CENTRE",
                   "PAR_AZIMUTH_OF_INITIAL_LINE", "PAR_LATITUDE_OF_PSEUDO_STANDARD_PARALLEL",
                   "PAR_SCALE_FACTOR_ON_PSEUDO_STANDARD_PARALLEL", "PAR_EASTING_AT_PROJECTION_CENTRE",
                   "PAR_NORTHING_AT_PROJECTION_CENTRE"};
const P kGeoid = {"PAR_GEOID_MODEL_FILE"};

// Rate and epoch names of the time-dependent 7-parameter model, kept alive
// for the string_views in the table.
const std::vector<std::string>& RateEpochNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const char* suffix : {"_RATE", "_EPOCH"})
            for (std::string_view p : kH7) out.push_back(std::string(p) + suffix);
        return out;
    }();
    return names;
}

P RateEpoch() {
    P out;
    for (const std::string& s : RateEpochNames()) out.push_back(s);
    return out;
}

}  // namespace

std::string_view UnitTypeOf(std::string_view p) {
    auto has = [&](std::string_view s) { return p.find(s) != std::string_view::npos; };
    if (has("FILE") || has("SCRIPT") || has("ZONEID")) return "TEXT";
    if (has("REFERENCE_FRAME")) return "INTEGER";
    if (has("EPOCH")) return "TIME";
    if (has("SCALE") || has("FLATTENING") || has("BIN_GRID_ORIGIN_I") || has("BIN_GRID_ORIGIN_J") ||
        has("NODE_INCREMENT") || has("_FACTOR"))
        return "SCALE";
    if (has("LATITUDE") || has("LONGITUDE") || has("ROTATION") || has("AZIMUTH") || has("ANGLE") ||
        has("BEARING") || has("PARALELL") || has("INCLINATION"))
        return "ANGLE";
    return "LENGTH";
}

const std::vector<ModelDef>& Models() {
    static const std::vector<ModelDef> models = {
        {"MDL_GEODETIC", kE},
        {"MDL_UNIT_OF_MEASURE",
         {"PAR_X_FACTOR", "PAR_Y_FACTOR", "PAR_Z_FACTOR", "PAR_X_OFFSET", "PAR_Y_OFFSET", "PAR_Z_OFFSET"}},
        {"MDL_IDENTICAL", {}},
        {"MDL_NONE", {}},
        {"MDL_HELMERT", Join({kH7, kES, kET})},
        {"MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION", Join({kH7, kES, kET, RateEpoch()})},
        {"MDL_HTDP",
         Join({{"PAR_REFERENCE_FRAME_SOURCE", "PAR_EPOCH_SOURCE", "PAR_REFERENCE_FRAME_TARGET",
                "PAR_EPOCH_TARGET"},
               kES, kET})},
        {"MDL_VERTICAL_OFFSET", {"PAR_VERTICAL_OFFSET"}},
        {"MDL_VERTCON", {"PAR_HEIGHT_DIFFERENCE_FILE"}},
        {"MDL_UKOOA_P6_SEISMIC_BIN_GRID_TRANSFORMATION",
         {"PAR_BIN_GRID_ORIGIN_I", "PAR_BIN_GRID_ORIGIN_J", "PAR_BIN_GRID_ORIGIN_EASTING",
          "PAR_BIN_GRID_ORIGIN_NORTHING", "PAR_SCALE_FACTOR_OF_BIN_GRID", "PAR_BIN_WIDTH_ON_I_AXIS",
          "PAR_BIN_WIDTH_ON_J_AXIS", "PAR_MAP_GRID_BEARING_OF_BIN_GRID_J_AXIS",
          "PAR_BIN_NODE_INCREMENT_ON_I_AXIS", "PAR_BIN_NODE_INCREMENT_ON_J_AXIS"}},
        {"MDL_NADCON", {"PAR_LATITUDE_DIFFERENCE_FILE", "PAR_LONGITUDE_DIFFERENCE_FILE"}},
        {"MDL_NTV2", {"PAR_LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE"}},
        {"MDL_VELOCITY_GRID", Join({{"PAR_LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE"}, kES, kET})},
        {"MDL_TRANS_DAT_RO",
         Join({{"PAR_EASTING_AND_NORTHING_DIFFERENCE_FILE"}, kL4,
               {"PAR_NORTHING_OFFSET_INV", "PAR_EASTING_OFFSET_INV",
                "PAR_ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES_INV",
                "PAR_SCALE_DIFFERENCE_INV"},
               kES})},
        {"MDL_GRID_PLANE_LOCALIZATION", kL4},
        {"MDL_GRID_PLANE_AND_VERTICAL_LOCALIZATION",
         Join({kL4,
               {"PAR_VERTICAL_OFFSET", "PAR_INCLINATION_IN_NORTHING", "PAR_INCLINATION_IN_EASTING",
                "PAR_ORDINATE_1_OF_EVALUATION_POINT", "PAR_ORDINATE_2_OF_EVALUATION_POINT"}})},
        {"MDL_GEODETIC_LOCALIZATION",
         Join({{"PAR_LATITUDE_OFFSET", "PAR_LONGITUDE_OFFSET",
                "PAR_ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES", "PAR_SCALE_DIFFERENCE",
                "PAR_ORDINATE_1_OF_EVALUATION_POINT", "PAR_ORDINATE_2_OF_EVALUATION_POINT",
                "PAR_VERTICAL_OFFSET", "PAR_INCLINATION_IN_NORTHING", "PAR_INCLINATION_IN_EASTING"},
               kES, kET})},
        {"MDL_GRID_2D_DIGITAL_MODEL", {"PAR_EASTING_AND_NORTHING_DIFFERENCE_FILE"}},
        {"MDL_GEODETIC_2D_DIGITAL_MODEL",
         {"PAR_LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE", "PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE",
          "PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET"}},
        {"MDL_GEOGRAPHIC3D_TO_GRAVITYRELATEDHEIGHT_US", kGeoid},
        {"MDL_GEOGRAPHIC3D_TO_GRAVITYRELATEDHEIGHT_EGM", kGeoid},
        {"MDL_GRID_GEOID", kGeoid},
        {"MDL_GEOGRAPHIC3D_GEOID", kGeoid},
        {"MDL_ROMANIAN_QGEOID", kGeoid},
        {"MDL_SCRIPT", {"PAR_SCRIPT"}},
        {"MPR_TRANSVERSE_MERCATOR", Join({kNO, kE})},
        {"MPR_TRANSVERSE_MERCATOR_SOUTH_ORIENTATED", Join({kNO, kE})},
        {"MPR_TRANSVERSE_MERCATOR_MULTIZONE",
         Join({{"PAR_LATITUDE_OF_NATURAL_ORIGIN", "PAR_LONGITUDE_OF_NATURAL_ORIGIN_INIT",
                "PAR_LONGITUDE_OF_NATURAL_ORIGIN_STEP", "PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN",
                "PAR_FALSE_EASTING_INIT", "PAR_FALSE_EASTING_STEP", "PAR_FALSE_NORTHING"},
               kE})},
        {"MPR_MERCATOR_1SP", Join({kNO, kE})},
        {"MPR_LAMBERT_CONIC_CONFORMAL_1SP", Join({kNO, kE})},
        {"MPR_LAMBERT_CONIC_CONFORMAL_WEST_ORIENTATED", Join({kNO, kE})},
        {"MPR_LAMBERT_CONIC_NEAR_CONFORMAL", Join({kNO, kE})},
        {"MPR_LAMBERT_CONIC_CONFORMAL_2SP", Join({kFO, kE})},
        {"MPR_LAMBERT_CONIC_CONFORMAL_2SP_BELGIUM", Join({kFO, kE})},
        {"MPR_ALBERS_EQUAL_AREA", Join({kFO, kE})},
        {"MPR_OBLIQUE_STEREOGRAPHIC", Join({kNO, kE})},
        {"MPR_OBLIQUE_STEREOGRAPHIC_70", Join({kNO, kE})},
        {"MPR_DOUBLE_STEREOGRAPHIC", Join({kNO, kE})},
        {"MPR_POLAR_STEREOGRAPHIC_VARIANT_A", Join({kNO, kE})},
        {"MPR_STEREOGRAPHIC_LEBANON", Join({kNO, kE})},
        {"MPR_STEREOGRAPHIC_NETHERLANDS", Join({kNO, kE})},
        {"MPR_CASSINI_SOLDNER", Join({kCassini, kE})},
        {"MPR_HYPERBOLIC_CASSINI_SOLDNER", Join({kCassini, kE})},
        {"MPR_LAMBERT_AZIMUTHAL_EQUAL_AREA", Join({kCassini, kE})},
        {"MPR_LAMBERT_AZIMUTHAL_EQUAL_AREA_SPHERICAL",
         Join({{"PAR_SPHERICAL_LATITUDE_OF_ORIGIN", "PAR_SPHERICAL_LONGITUDE_OF_ORIGIN",
                "PAR_FALSE_EASTING", "PAR_FALSE_NORTHING"},
               kE})},
        {"MPR_HOTINE_OBLIQUE_MERCATOR",
         Join({{"PAR_LATITUDE_OF_PROJECTION_CENTRE", "PAR_LONGITUDE_OF_PROJECTION_CENTRE",
                "PAR_AZIMUTH_OF_INITIAL_LINE", "PAR_ANGLE_FROM_RECTIFIED_TO_SKEW_GRID",
                "PAR_SCALE_FACTOR_ON_INITIAL_LINE", "PAR_FALSE_EASTING", "PAR_FALSE_NORTHING"},
               kE, {"PAR_ELEVATION_SHIFT"}})},
        {"MPR_OBLIQUE_MERCATOR",
         Join({{"PAR_LATITUDE_OF_PROJECTION_CENTRE", "PAR_LONGITUDE_OF_PROJECTION_CENTRE",
                "PAR_AZIMUTH_OF_INITIAL_LINE", "PAR_ANGLE_FROM_RECTIFIED_TO_SKEW_GRID",
                "PAR_SCALE_FACTOR_ON_INITIAL_LINE", "PAR_EASTING_AT_PROJECTION_CENTRE",
                "PAR_NORTHING_AT_PROJECTION_CENTRE"},
               kE, {"PAR_ELEVATION_SHIFT"}})},
        {"MPR_OBLIQUE_MERCATOR_2_POINTS",
         Join({{"PAR_LATITUDE_OF_PROJECTION_CENTRE", "PAR_LATITUDE_OF_FIRST_POINT",
                "PAR_LONGITUDE_OF_FIRST_POINT", "PAR_LATITUDE_OF_SECOND_POINT",
                "PAR_LONGITUDE_OF_SECOND_POINT", "PAR_SCALE_FACTOR_ON_INITIAL_LINE",
                "PAR_EASTING_AT_PROJECTION_CENTRE", "PAR_NORTHING_AT_PROJECTION_CENTRE"},
               kE, {"PAR_ELEVATION_SHIFT"}})},
        {"MPR_KROVAK_OBLIQUE_CONIC_CONFORMAL", Join({kKrovak, kE})},
        {"MPR_KROVAK_OBLIQUE_CONIC_CONFORMAL_V2", Join({kKrovak, kE})},
        {"MPR_SWISS_MAP_GRID",
         Join({{"PAR_LATITUDE_OF_PROJECTION_CENTRE", "PAR_LONGITUDE_OF_PROJECTION_CENTRE",
                "PAR_NORTHING_AT_PROJECTION_CENTRE", "PAR_EASTING_AT_PROJECTION_CENTRE"},
               kE})},
        {"MPR_STD_SPC27", Join({{"PAR_ZONEID"}, kE})},
        {"MPR_STD_SPC83", Join({{"PAR_ZONEID"}, kE})},
        {"MPR_HUNGARIAN_EOV_PROJECTION",
         Join({{"PAR_EASTING_AND_NORTHING_DIFFERENCE_FILE"}, kNO,
               {"PAR_NORMAL_PARALELL_ON_ELLIPSOID", "PAR_NORMAL_PARALELL_ON_SPHERE"}, kE})},
    };
    return models;
}

}  // namespace crsdb
