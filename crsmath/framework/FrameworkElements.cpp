// The TRANSFORM_LIST elements of the framework's own models: each row names
// the element and builds its object from the element's PAR_ attributes.
#include "CSTransGeodetic.h"
#include "CSTransHelmert.h"
#include "CSTransIdentical.h"
#include "CSTransNadcon.h"
#include "CSTransNtv2.h"
#include "CSTransPositionVector7ParamTransformation.h"
#include "CSTransUnitOfMeasure.h"
#include "TransformListReader.h"

namespace SpacialReferencing {

namespace {

EllipsoidParameters ellipsoid(const ElementAttributes& a, const std::string& suffix) {
  return {a.number("PAR_SEMI_MAJOR_AXIS" + suffix), a.number("PAR_FLATTENING" + suffix),
          a.number("PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE" + suffix)};
}

const char* const kH7[7] = {"PAR_X_AXIS_TRANSLATION", "PAR_Y_AXIS_TRANSLATION",
                            "PAR_Z_AXIS_TRANSLATION", "PAR_X_AXIS_ROTATION",
                            "PAR_Y_AXIS_ROTATION",    "PAR_Z_AXIS_ROTATION",
                            "PAR_SCALE_DIFFERENCE"};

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
       return std::make_unique<CSTransUnitOfMeasure>(
           a.number("PAR_X_FACTOR"), a.number("PAR_Y_FACTOR"), a.number("PAR_Z_FACTOR"),
           a.number("PAR_X_OFFSET"), a.number("PAR_Y_OFFSET"), a.number("PAR_Z_OFFSET"));
     }},
    {"MDL_IDENTICAL", [](const ElementAttributes&) -> TransPtr { return std::make_unique<CSTransIdentical>(); }},
    {"MDL_NONE", [](const ElementAttributes&) -> TransPtr { return std::make_unique<CSTransNone>(); }},
    {"MDL_HELMERT",
     [](const ElementAttributes& a) -> TransPtr {
       return std::make_unique<CSTransHelmert>(h7(a, ""), ellipsoid(a, "_SOURCE"),
                                               ellipsoid(a, "_TARGET"));
     }},
    {"MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION",
     [](const ElementAttributes& a) -> TransPtr {
       return std::make_unique<CSTransPositionVector7ParamTransformation>(
           h7(a, ""), ellipsoid(a, "_SOURCE"), ellipsoid(a, "_TARGET"), h7(a, "_RATE"),
           h7(a, "_EPOCH"));
     }},
    {"MDL_NADCON",
     [](const ElementAttributes& a) -> TransPtr {
       return std::make_unique<CSTransNadcon>(a.text("PAR_LONGITUDE_DIFFERENCE_FILE"),
                                              a.text("PAR_LATITUDE_DIFFERENCE_FILE"));
     }},
    {"MDL_NTV2",
     [](const ElementAttributes& a) -> TransPtr {
       return std::make_unique<CSTransNtv2>(a.text("PAR_LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE"));
     }},
};

}  // namespace

}  // namespace SpacialReferencing
