// What the library sets up when it is loaded: the projection elements join the
// TRANSFORM_LIST reader. The crustal-motion (HTDP) and magnetic models are not
// part of this build yet: a TRANSFORM_LIST naming MDL_HTDP must build no chain
// rather than one that silently skips the step.
#include <optional>
#include <stdexcept>

#include "TransformListReader.h"
#include "projections/ProjectionElements.h"

namespace SpacialReferencing {
namespace {

constexpr const char* kProjectionElements[] = {
    "MPR_ALBERS_EQUAL_AREA", "MPR_CASSINI_SOLDNER", "MPR_DOUBLE_STEREOGRAPHIC", "MPR_HOTINE_OBLIQUE_MERCATOR",
    "MPR_HUNGARIAN_EOV_PROJECTION", "MPR_HYPERBOLIC_CASSINI_SOLDNER", "MPR_KROVAK_OBLIQUE_CONIC_CONFORMAL",
    "MPR_KROVAK_OBLIQUE_CONIC_CONFORMAL_V2", "MPR_LAMBERT_AZIMUTHAL_EQUAL_AREA",
    "MPR_LAMBERT_AZIMUTHAL_EQUAL_AREA_SPHERICAL", "MPR_LAMBERT_CONIC_CONFORMAL_1SP",
    "MPR_LAMBERT_CONIC_CONFORMAL_2SP", "MPR_LAMBERT_CONIC_CONFORMAL_2SP_BELGIUM",
    "MPR_LAMBERT_CONIC_CONFORMAL_WEST_ORIENTATED", "MPR_LAMBERT_CONIC_NEAR_CONFORMAL", "MPR_MERCATOR_1SP",
    "MPR_OBLIQUE_MERCATOR", "MPR_OBLIQUE_MERCATOR_2_POINTS", "MPR_OBLIQUE_STEREOGRAPHIC",
    "MPR_OBLIQUE_STEREOGRAPHIC_70", "MPR_POLAR_STEREOGRAPHIC_VARIANT_A", "MPR_STD_SPC27", "MPR_STD_SPC83",
    "MPR_STEREOGRAPHIC_LEBANON", "MPR_STEREOGRAPHIC_NETHERLANDS", "MPR_SWISS_MAP_GRID", "MPR_TRANSVERSE_MERCATOR",
    "MPR_TRANSVERSE_MERCATOR_MULTIZONE", "MPR_TRANSVERSE_MERCATOR_SOUTH_ORIENTATED",
};

const bool kProjectionsRegistered = [] {
  for (const char* name : kProjectionElements) {
    if (!isProjectionElement(name)) continue;
    registerTransformElement(name, [element = std::string(name)](const ElementAttributes& a) -> TransPtr {
      return makeProjectionElement(element, [&a](std::string_view key) -> std::optional<std::string> {
        if (!a.has(key)) return std::nullopt;
        return a.text(key);
      });
    });
  }
  return true;
}();

const TransformElementRegistrar kUnavailableHtdp{
    "MDL_HTDP", [](const ElementAttributes&) -> TransPtr {
      throw std::runtime_error("the HTDP crustal-motion model is not available");
    }};

}  // namespace
}  // namespace SpacialReferencing
