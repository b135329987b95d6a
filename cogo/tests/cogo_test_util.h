// Helpers of the coordinate-geometry library tests: ownership of the
// library's objects, the factory's definition of WGS 84 / UTM zone 32N and a
// transformer whose data folder is the build's GeoData.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "cogo/cogo.h"

namespace cogo_test {

struct Destroy {
  template <class T>
  void operator()(T* p) const {
    if (p) p->destroy();
  }
};
template <class T>
using Own = std::unique_ptr<T, Destroy>;
using Transformer = Own<cogo::IGridTransformer>;
using Point = Own<cogo::IPosition>;
using Info = Own<cogo::ICoordinateSystemInfo>;
using Formatter = Own<cogo::IPositionFormatter>;

// The coordinate library finds GeoData/ (HTDP tables, WMM, CRS database) in
// the folder the build writes beside the libraries.
inline void UseBuildData() { cogo::COGOFactory::set_path((std::string(MZ_BINARY_DIR) + "/bin").c_str()); }

inline Transformer Make(const std::string& definition = "", const std::string& id = "",
                        const std::string& epoch = "") {
  UseBuildData();
  return Transformer(cogo::COGOFactory::create_transformer(definition.c_str(), id.c_str(), epoch.c_str()));
}

// EPSG:32632 as the coordinate library's catalogue lists it from WGS 84
// (fetchTransList CSG_WGS_84 -> CSP_WGS_84 / ZNA_UTM_ZONE_32N).
inline const std::string kUtm32 = R"(<?xml version="1.0" encoding="utf-8" standalone="yes"?>
<TRANSFORM_LIST SOURCE_COORDINATE_SYSTEM_NAME="WGS 84" SOURCE_COORDINATE_SYSTEM_ID="CSG_WGS_84"
	SOURCE_COORDINATE_SYSTEM_ZN="" SOURCE_VERTICAL_SYSTEM_ID="" SOURCE_VERTICAL_SYSTEM_ZN=""
	TARGET_COORDINATE_SYSTEM_NAME="WGS 84 / UTM zone 32N" TARGET_COORDINATE_SYSTEM_ID="CSP_WGS_84"
	TARGET_COORDINATE_SYSTEM_ZN="ZNA_UTM_ZONE_32N" TARGET_VERTICAL_SYSTEM_ID="" TARGET_VERTICAL_SYSTEM_ZN=""
	SOUTH_BOUND_LAT="0" NORTH_BOUND_LAT="1.4660765716752369" WEST_BOUND_LON="0.10471975511965978"
	EAST_BOUND_LON="0.20943951023931956" EPOCH="0" LANGUAGE_ID="en-US" GENERATOR="CRSMATH 2.6.3.61111">
	<TRANSFORM NAME="UTM zone 32N" SOUTH_BOUND_LAT="0" NORTH_BOUND_LAT="1.4660765716752369"
		WEST_BOUND_LON="0.10471975511965978" EAST_BOUND_LON="0.20943951023931956" selected="true">
		<MPR_TRANSVERSE_MERCATOR PAR_FALSE_EASTING="5e+05" PAR_FALSE_NORTHING="0" PAR_FLATTENING="0.0033528106647474805" PAR_LATITUDE_OF_NATURAL_ORIGIN="0" PAR_LONGITUDE_OF_NATURAL_ORIGIN="0.15707963267948966" PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE="0" PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN="0.9996" PAR_SEMI_MAJOR_AXIS="6378137" forward="true"/>
	</TRANSFORM>
</TRANSFORM_LIST>
)";

// A definition the coordinate library cannot build: its selected transform is undefined.
inline const std::string kUndefined = R"(<TRANSFORM_LIST TARGET_COORDINATE_SYSTEM_ID="CSP_X" TARGET_COORDINATE_SYSTEM_NAME="X">
	<TRANSFORM NAME="none" selected="true"><MDL_NONE /></TRANSFORM>
</TRANSFORM_LIST>)";

inline const char* kNil = "00000000-0000-0000-0000-000000000000";
inline const char* kWgs84Geodetic = "9c61cd09-7b40-0e4e-b02e-195fc33c803d";
inline const char* kWgs84Cartesian = "ec3184f1-bc7f-054b-8e7d-d54c54a07aed";

}  // namespace cogo_test
