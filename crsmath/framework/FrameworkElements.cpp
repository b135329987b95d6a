// The TRANSFORM_LIST elements of the framework's own models: each row names
// the element and builds its object from the element's PAR_ attributes.
#include "CSTransDigitalModel.h"
#include "CSTransGeodetic.h"
#include "CSTransHelmert.h"
#include "CSTransIdentical.h"
#include "CSTransLocalization.h"
#include "CSTransNadcon.h"
#include "CSTransNtv2.h"
#include "CSTransPositionVector7ParamTransformation.h"
#include "CSTransTransDatRo.h"
#include "CSTransUkooaP6SeismicBinGridTransformation.h"
#include "CSTransUnitOfMeasure.h"
#include "CSTransVelocityGrid.h"
#include "CSTransVertcon.h"
#include "CSTransVerticalOffset.h"
#include "TransformListReader.h"

namespace SpacialReferencing {

namespace {

EllipsoidParameters ellipsoid(const ElementAttributes& a, const std::string& suffix) {
    return {a.number("PAR_SEMI_MAJOR_AXIS" + suffix), a.number("PAR_FLATTENING" + suffix),
            a.number("PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE" + suffix)};
}

const char* const kH7[7] = {"PAR_X_AXIS_TRANSLATION", "PAR_Y_AXIS_TRANSLATION", "PAR_Z_AXIS_TRANSLATION", "PAR_X_AXIS_ROTATION",
                            "PAR_Y_AXIS_ROTATION",    "PAR_Z_AXIS_ROTATION",    "PAR_SCALE_DIFFERENCE"};

HelmertParameters h7(const ElementAttributes& a, const std::string& suffix) {
    HelmertParameters p;
    double* v[7] = {&p.tx, &p.ty, &p.tz, &p.rx, &p.ry, &p.rz, &p.ds};
    for (int i = 0; i < 7; ++i) *v[i] = a.number(std::string(kH7[i]) + suffix);
    return p;
}

const TransformElementRegistrar kElements[] = {
    {"MDL_GEODETIC",
     [](const ElementAttributes& a) -> TransPtr {
         const auto e = ellipsoid(a, "");
         return std::make_unique<CSTransGeodetic>(e.a, e.f, e.primeMeridian);
     }},
    {"MDL_UNIT_OF_MEASURE",
     [](const ElementAttributes& a) -> TransPtr {
         return std::make_unique<CSTransUnitOfMeasure>(a.number("PAR_X_FACTOR"), a.number("PAR_Y_FACTOR"),
                                                       a.number("PAR_Z_FACTOR"), a.number("PAR_X_OFFSET"),
                                                       a.number("PAR_Y_OFFSET"), a.number("PAR_Z_OFFSET"));
     }},
    {"MDL_IDENTICAL", [](const ElementAttributes&) -> TransPtr { return std::make_unique<CSTransIdentical>(); }},
    {"MDL_NONE", [](const ElementAttributes&) -> TransPtr { return std::make_unique<CSTransNone>(); }},
    {"MDL_HELMERT",
     [](const ElementAttributes& a) -> TransPtr {
         return std::make_unique<CSTransHelmert>(h7(a, ""), ellipsoid(a, "_SOURCE"), ellipsoid(a, "_TARGET"));
     }},
    {"MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION",
     [](const ElementAttributes& a) -> TransPtr {
         return std::make_unique<CSTransPositionVector7ParamTransformation>(
             h7(a, ""), ellipsoid(a, "_SOURCE"), ellipsoid(a, "_TARGET"), h7(a, "_RATE"), h7(a, "_EPOCH"));
     }},
    {"MDL_NADCON",
     [](const ElementAttributes& a) -> TransPtr {
         return std::make_unique<CSTransNadcon>(a.text("PAR_LONGITUDE_DIFFERENCE_FILE"), a.text("PAR_LATITUDE_DIFFERENCE_FILE"));
     }},
    {"MDL_NTV2",
     [](const ElementAttributes& a) -> TransPtr {
         return std::make_unique<CSTransNtv2>(a.text("PAR_LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE"));
     }},
    {"MDL_VERTICAL_OFFSET",
     [](const ElementAttributes& a) -> TransPtr {
         return std::make_unique<CSTransVerticalOffset>(a.number("PAR_VERTICAL_OFFSET"));
     }},
    {"MDL_VERTCON",
     [](const ElementAttributes& a) -> TransPtr {
         return std::make_unique<CSTransVertcon>(a.text("PAR_HEIGHT_DIFFERENCE_FILE"));
     }},
    {"MDL_UKOOA_P6_SEISMIC_BIN_GRID_TRANSFORMATION",
     [](const ElementAttributes& a) -> TransPtr {
         return std::make_unique<CSTransUkooaP6SeismicBinGridTransformation>(
             a.number("PAR_BIN_GRID_ORIGIN_I"), a.number("PAR_BIN_GRID_ORIGIN_J"), a.number("PAR_BIN_GRID_ORIGIN_EASTING"),
             a.number("PAR_BIN_GRID_ORIGIN_NORTHING"), a.number("PAR_SCALE_FACTOR_OF_BIN_GRID"),
             a.number("PAR_BIN_WIDTH_ON_I_AXIS"), a.number("PAR_BIN_WIDTH_ON_J_AXIS"),
             a.number("PAR_MAP_GRID_BEARING_OF_BIN_GRID_J_AXIS"), a.number("PAR_BIN_NODE_INCREMENT_ON_I_AXIS"),
             a.number("PAR_BIN_NODE_INCREMENT_ON_J_AXIS"));
     }},
    {"MDL_VELOCITY_GRID",
     [](const ElementAttributes& a) -> TransPtr {
         const auto s = ellipsoid(a, "_SOURCE"), t = ellipsoid(a, "_TARGET");
         return std::make_unique<CSTransVelocityGrid>(a.text("PAR_LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE"), s.a, s.f,
                                                      s.primeMeridian, t.a, t.f, t.primeMeridian);
     }},
    {"MDL_TRANS_DAT_RO",
     [](const ElementAttributes& a) -> TransPtr {
         const auto s = ellipsoid(a, "_SOURCE");
         const char* rot = "PAR_ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES";
         return std::make_unique<CSTransTransDatRo>(
             a.text("PAR_EASTING_AND_NORTHING_DIFFERENCE_FILE"), a.number("PAR_NORTHING_OFFSET"), a.number("PAR_EASTING_OFFSET"),
             a.number(rot), a.number("PAR_SCALE_DIFFERENCE"), a.number("PAR_NORTHING_OFFSET_INV"),
             a.number("PAR_EASTING_OFFSET_INV"), a.number(std::string(rot) + "_INV"), a.number("PAR_SCALE_DIFFERENCE_INV"), s.a,
             s.f, s.primeMeridian);
     }},
    {"MDL_GRID_PLANE_LOCALIZATION",
     [](const ElementAttributes& a) -> TransPtr {
         return std::make_unique<CSTransGridPlaneLocalization>(
             a.number("PAR_NORTHING_OFFSET"), a.number("PAR_EASTING_OFFSET"),
             a.number("PAR_ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES"), a.number("PAR_SCALE_DIFFERENCE"));
     }},
    {"MDL_GRID_PLANE_AND_VERTICAL_LOCALIZATION",
     [](const ElementAttributes& a) -> TransPtr {
         return std::make_unique<CSTransGridPlaneAndVerticalLocalization>(
             a.number("PAR_NORTHING_OFFSET"), a.number("PAR_EASTING_OFFSET"),
             a.number("PAR_ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES"), a.number("PAR_SCALE_DIFFERENCE"),
             a.number("PAR_VERTICAL_OFFSET"), a.number("PAR_INCLINATION_IN_NORTHING"), a.number("PAR_INCLINATION_IN_EASTING"),
             a.number("PAR_ORDINATE_1_OF_EVALUATION_POINT"), a.number("PAR_ORDINATE_2_OF_EVALUATION_POINT"));
     }},
    {"MDL_GEODETIC_LOCALIZATION",
     [](const ElementAttributes& a) -> TransPtr {
         const auto s = ellipsoid(a, "_SOURCE"), t = ellipsoid(a, "_TARGET");
         return std::make_unique<CSTransGeodeticLocalization>(
             a.number("PAR_LATITUDE_OFFSET"), a.number("PAR_LONGITUDE_OFFSET"),
             a.number("PAR_ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES"), a.number("PAR_SCALE_DIFFERENCE"),
             a.number("PAR_ORDINATE_1_OF_EVALUATION_POINT"), a.number("PAR_ORDINATE_2_OF_EVALUATION_POINT"),
             a.number("PAR_VERTICAL_OFFSET"), a.number("PAR_INCLINATION_IN_NORTHING"), a.number("PAR_INCLINATION_IN_EASTING"),
             s.a, s.f, s.primeMeridian, t.a, t.f, t.primeMeridian);
     }},
    {"MDL_GRID_2D_DIGITAL_MODEL",
     [](const ElementAttributes& a) -> TransPtr {
         return std::make_unique<CSTransGrid2dDigitalModel>(a.text("PAR_EASTING_AND_NORTHING_DIFFERENCE_FILE"));
     }},
    {"MDL_GEODETIC_2D_DIGITAL_MODEL",
     [](const ElementAttributes& a) -> TransPtr {
         return std::make_unique<CSTransGeodetic2dDigitalModel>(a.text("PAR_LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE"),
                                                                a.number("PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE"),
                                                                a.number("PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET"));
     }},
    {"MDL_GEOGRAPHIC3D_TO_GRAVITYRELATEDHEIGHT_US",
     [](const ElementAttributes& a) -> TransPtr {
         return std::make_unique<CSTransGeographic3dToGravityrelatedheightUs>(a.text("PAR_GEOID_MODEL_FILE"));
     }},
};

}  // namespace

}  // namespace SpacialReferencing
