#include "ProjectionElements.h"

#include <array>
#include <charconv>
#include <cmath>
#include <new>
#include <numbers>
#include <utility>

#include "CSTransAlbersEqualArea.h"
#include "CSTransCassiniSoldner.h"
#include "CSTransHotineObliqueMercator.h"
#include "CSTransHungarianEovProjection.h"
#include "CSTransKrovakModified.h"
#include "CSTransKrovakObliqueConicConformal.h"
#include "CSTransLambertAzimuthalEqualArea.h"
#include "CSTransLambertConicConformal.h"
#include "CSTransLambertConicConformal2spBelgium.h"
#include "CSTransMercator.h"
#include "CSTransObliqueStereographic.h"
#include "CSTransStdSpc27.h"
#include "CSTransStdSpc83.h"
#include "CSTransStereographicNetherlands.h"
#include "CSTransTransverseMercator.h"
#include "TransformListReader.h"

namespace SpacialReferencing {

namespace {

using Numbers = std::vector<double>;
using Texts = std::vector<std::string>;
using Maker = CSTransBase* (*)(const Numbers&, const Texts&);

// Constructs T from the first N numbers.
template <class T, std::size_t... I>
CSTransBase* fromNumbers(const Numbers& v, std::index_sequence<I...>) {
  return makeTrans<T>(v[I]...);
}
template <class T, std::size_t N>
CSTransBase* make(const Numbers& v, const Texts&) {
  return fromNumbers<T>(v, std::make_index_sequence<N>{});
}
template <class T>
CSTransBase* makeZone(const Numbers& v, const Texts& t) {
  return makeTrans<T>(t[0], v[0], v[1], v[2]);
}
CSTransBase* makeEov(const Numbers& v, const Texts& t) {
  return makeTrans<CSTransHungarianEovProjection>(t[0], v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                                                  v[7], v[8], v[9]);
}

#define NAT "PAR_LATITUDE_OF_NATURAL_ORIGIN", "PAR_LONGITUDE_OF_NATURAL_ORIGIN", \
            "PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN", "PAR_FALSE_EASTING", "PAR_FALSE_NORTHING"
#define ELL "PAR_SEMI_MAJOR_AXIS", "PAR_FLATTENING", "PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE"
#define FO "PAR_LATITUDE_OF_FALSE_ORIGIN", "PAR_LONGITUDE_OF_FALSE_ORIGIN",                 \
           "PAR_LATITUDE_OF_1ST_STANDARD_PARALLEL", "PAR_LATITUDE_OF_2ND_STANDARD_PARALLEL", \
           "PAR_EASTING_AT_FALSE_ORIGIN", "PAR_NORTHING_AT_FALSE_ORIGIN"
#define HOTINE(EAST, NORTH)                                                                  \
  "PAR_LATITUDE_OF_PROJECTION_CENTRE", "PAR_LONGITUDE_OF_PROJECTION_CENTRE",                 \
      "PAR_AZIMUTH_OF_INITIAL_LINE", "PAR_ANGLE_FROM_RECTIFIED_TO_SKEW_GRID",                \
      "PAR_SCALE_FACTOR_ON_INITIAL_LINE", EAST, NORTH, ELL, "PAR_ELEVATION_SHIFT"
#define KROVAK                                                                                \
  "PAR_LATITUDE_OF_PROJECTION_CENTRE", "PAR_LONGITUDE_OF_PROJECTION_CENTRE",                  \
      "PAR_AZIMUTH_OF_INITIAL_LINE", "PAR_LATITUDE_OF_PSEUDO_STANDARD_PARALLEL",              \
      "PAR_SCALE_FACTOR_ON_PSEUDO_STANDARD_PARALLEL", "PAR_EASTING_AT_PROJECTION_CENTRE",     \
      "PAR_NORTHING_AT_PROJECTION_CENTRE", ELL
#define CASSINI "PAR_LATITUDE_OF_NATURAL_ORIGIN", "PAR_LONGITUDE_OF_NATURAL_ORIGIN", \
                "PAR_FALSE_EASTING", "PAR_FALSE_NORTHING", ELL

struct Element {
  std::string_view name;
  std::vector<std::string_view> texts;    // text parameters, first in the constructor
  std::vector<std::string_view> numbers;  // numeric parameters in constructor order
  Maker maker;
  bool usesEllipsoid = true;              // false where fixed constants stand in for it
};

const std::vector<Element>& elements() {
  static const std::vector<Element> table = {
      {"MPR_TRANSVERSE_MERCATOR", {}, {NAT, ELL}, make<CSTransTransverseMercator, 8>},
      {"MPR_TRANSVERSE_MERCATOR_SOUTH_ORIENTATED", {}, {NAT, ELL},
       make<CSTransTransverseMercatorSouthOrientated, 8>},
      {"MPR_TRANSVERSE_MERCATOR_MULTIZONE", {},
       {"PAR_LATITUDE_OF_NATURAL_ORIGIN", "PAR_LONGITUDE_OF_NATURAL_ORIGIN_INIT",
        "PAR_LONGITUDE_OF_NATURAL_ORIGIN_STEP", "PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN",
        "PAR_FALSE_EASTING_INIT", "PAR_FALSE_EASTING_STEP", "PAR_FALSE_NORTHING", ELL},
       make<CSTransTransverseMercatorMultiZonal, 10>},
      {"MPR_ALBERS_EQUAL_AREA", {}, {FO, ELL}, make<CSTransAlbersEqualArea, 9>},
      {"MPR_OBLIQUE_STEREOGRAPHIC", {}, {NAT, ELL}, make<CSTransObliqueStereographic, 8>},
      {"MPR_POLAR_STEREOGRAPHIC_VARIANT_A", {}, {NAT, ELL},
       make<CSTransPolarStereographicVariantA, 8>},
      {"MPR_OBLIQUE_STEREOGRAPHIC_70", {}, {NAT, ELL}, make<CSTransObliqueStereographic70, 8>},
      {"MPR_STEREOGRAPHIC_LEBANON", {}, {NAT, ELL}, make<CSTransStereographicLebanon, 8>},
      {"MPR_HOTINE_OBLIQUE_MERCATOR", {}, {HOTINE("PAR_FALSE_EASTING", "PAR_FALSE_NORTHING")},
       make<CSTransHotineObliqueMercator, 11>},
      {"MPR_OBLIQUE_MERCATOR", {},
       {HOTINE("PAR_EASTING_AT_PROJECTION_CENTRE", "PAR_NORTHING_AT_PROJECTION_CENTRE")},
       make<CSTransObliqueMercator, 11>},
      {"MPR_OBLIQUE_MERCATOR_2_POINTS", {},
       {"PAR_LATITUDE_OF_PROJECTION_CENTRE", "PAR_LATITUDE_OF_FIRST_POINT",
        "PAR_LONGITUDE_OF_FIRST_POINT", "PAR_LATITUDE_OF_SECOND_POINT",
        "PAR_LONGITUDE_OF_SECOND_POINT", "PAR_SCALE_FACTOR_ON_INITIAL_LINE",
        "PAR_EASTING_AT_PROJECTION_CENTRE", "PAR_NORTHING_AT_PROJECTION_CENTRE", ELL,
        "PAR_ELEVATION_SHIFT"},
       make<CSTransObliqueMercator2Points, 12>},
      {"MPR_SWISS_MAP_GRID", {},
       {"PAR_LATITUDE_OF_PROJECTION_CENTRE", "PAR_LONGITUDE_OF_PROJECTION_CENTRE",
        "PAR_NORTHING_AT_PROJECTION_CENTRE", "PAR_EASTING_AT_PROJECTION_CENTRE", ELL},
       make<CSTransSwissMapGrid, 7>},
      {"MPR_LAMBERT_CONIC_CONFORMAL_1SP", {}, {NAT, ELL},
       make<CSTransLambertConicConformal1sp, 8>},
      {"MPR_LAMBERT_CONIC_CONFORMAL_2SP", {}, {FO, ELL}, make<CSTransLambertConicConformal2sp, 9>},
      {"MPR_LAMBERT_CONIC_CONFORMAL_WEST_ORIENTATED", {}, {NAT, ELL},
       make<CSTransLambertConicConformalWestOrientated, 8>},
      {"MPR_LAMBERT_CONIC_NEAR_CONFORMAL", {}, {NAT, ELL},
       make<CSTransLambertConicNearConformal, 8>},
      {"MPR_MERCATOR_1SP", {}, {NAT, ELL}, make<CSTransMercator1sp, 8>},
      {"MPR_LAMBERT_AZIMUTHAL_EQUAL_AREA", {},
       {"PAR_LATITUDE_OF_NATURAL_ORIGIN", "PAR_LONGITUDE_OF_NATURAL_ORIGIN", "PAR_FALSE_EASTING",
        "PAR_FALSE_NORTHING", ELL},
       make<CSTransLambertAzimuthalEqualArea, 7>},
      {"MPR_LAMBERT_AZIMUTHAL_EQUAL_AREA_SPHERICAL", {},
       {"PAR_SPHERICAL_LATITUDE_OF_ORIGIN", "PAR_SPHERICAL_LONGITUDE_OF_ORIGIN",
        "PAR_FALSE_EASTING", "PAR_FALSE_NORTHING", ELL},
       make<CSTransLambertAzimuthalEqualAreaSpherical, 7>},
      {"MPR_KROVAK_OBLIQUE_CONIC_CONFORMAL", {}, {KROVAK},
       make<CSTransKrovakObliqueConicConformal, 10>},
      {"MPR_HUNGARIAN_EOV_PROJECTION", {"PAR_EASTING_AND_NORTHING_DIFFERENCE_FILE"},
       {NAT, "PAR_NORMAL_PARALELL_ON_ELLIPSOID", "PAR_NORMAL_PARALELL_ON_SPHERE", ELL}, makeEov, false},
      {"MPR_CASSINI_SOLDNER", {}, {CASSINI}, make<CSTransCassiniSoldner, 7>},
      {"MPR_HYPERBOLIC_CASSINI_SOLDNER", {}, {CASSINI}, make<CSTransHyperbolicCassiniSoldner, 7>},
      {"MPR_STD_SPC83", {"PAR_ZONEID"}, {ELL}, makeZone<CSTransStdSpc83>, false},
      {"MPR_STD_SPC27", {"PAR_ZONEID"}, {ELL}, makeZone<CSTransStdSpc27>, false},
      {"MPR_STEREOGRAPHIC_NETHERLANDS", {}, {NAT, ELL}, make<CSTransStereographicNetherlands, 8>},
      {"MPR_DOUBLE_STEREOGRAPHIC", {}, {NAT, ELL}, make<CSTransDoubleStereographic, 8>},
      {"MPR_LAMBERT_CONIC_CONFORMAL_2SP_BELGIUM", {}, {FO, ELL},
       make<CSTransLambertConicConformal2spBelgium, 9>},
      {"MPR_KROVAK_OBLIQUE_CONIC_CONFORMAL_V2", {}, {KROVAK},
       make<CSTransKrovakObliqueConicConformalV2, 10>},
  };
  return table;
}

bool isLatitude(std::string_view name) { return name.find("LATITUDE") != std::string_view::npos; }

// A latitude a text rounded past (or short of) a pole lies on it: a pole
// written with fifteen digits is 3.2e-14 rad beyond it.
double snapToPole(double lat) {
  constexpr double kHalfPi = std::numbers::pi / 2;
  return std::fabs(std::fabs(lat) - kHalfPi) <= 1e-12 ? std::copysign(kHalfPi, lat) : lat;
}

// Every number finite and, where the class uses it, an ellipsoid with a > 0
// and 0 <= f < 1.
bool plausible(const Element& element, const Numbers& numbers) {
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const double v = numbers[i];
    if (!std::isfinite(v)) return false;
    const std::string_view name = element.numbers[i];
    if (!element.usesEllipsoid) continue;
    if (name == "PAR_SEMI_MAJOR_AXIS" && !(v > 0)) return false;
    if (name == "PAR_FLATTENING" && !(v >= 0 && v < 1)) return false;
  }
  return true;
}

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

const Element* findElement(std::string_view name) {
  for (const auto& element : elements())
    if (equalNoCase(element.name, name)) return &element;
  return nullptr;
}

}  // namespace

bool isProjectionElement(std::string_view elementName) {
  return findElement(elementName) != nullptr;
}

std::vector<std::string_view> projectionParameterNames(std::string_view elementName) {
  const Element* element = findElement(elementName);
  if (!element) return {};
  std::vector<std::string_view> names = element->texts;
  names.insert(names.end(), element->numbers.begin(), element->numbers.end());
  return names;
}

TransPtr makeProjectionElement(std::string_view elementName,
                               const ElementAttributeLookup& attributes) {
  const Element* element = findElement(elementName);
  if (!element) return nullptr;
  try {
    Texts texts;
    for (auto name : element->texts) texts.push_back(attributes(name).value_or(std::string()));
    Numbers numbers;
    for (auto name : element->numbers) {
      const auto text = attributes(name);
      const double value = text ? parseNumber(*text) : 0.0;
      numbers.push_back(isLatitude(name) ? snapToPole(value) : value);
    }
    TransPtr object(element->maker(numbers, texts));
    if (auto* ext = dynamic_cast<CSTransBaseExt*>(object.get()); ext && !plausible(*element, numbers))
      ext->markInvalid();
    return object;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {
// The reader of TRANSFORM_LIST documents learns the projection elements when
// the library is loaded.
const bool kRegistered = [] {
  for (const auto& element : elements()) {
    const std::string name(element.name);
    registerTransformElement(name, [name](const ElementAttributes& attributes) -> TransPtr {
      return makeProjectionElement(name, [&attributes](std::string_view n) -> std::optional<std::string> {
        if (!attributes.has(n)) return std::nullopt;
        return attributes.text(n);
      });
    });
  }
  return true;
}();
}  // namespace

}  // namespace SpacialReferencing
