// Helpers of the coordinate-geometry library tests: ownership of the
// library's objects, the factory's definition of WGS 84 / UTM zone 32N and a
// transformer whose data folder is the build's GeoData.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "cogo/cogo.h"
#include "mztest/TransformLists.h"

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

inline Transformer Make(const std::string& definition = "", const std::string& id = "", const std::string& epoch = "") {
    UseBuildData();
    return Transformer(cogo::COGOFactory::create_transformer(definition.c_str(), id.c_str(), epoch.c_str()));
}

// EPSG:32632 as the coordinate library's catalogue lists it from WGS 84.
inline const std::string& kUtm32 = mztest::kUtm32TransformList;

// A definition the coordinate library cannot build: its selected transform is undefined.
inline const std::string kUndefined = R"(<TRANSFORM_LIST TARGET_COORDINATE_SYSTEM_ID="CSP_X" TARGET_COORDINATE_SYSTEM_NAME="X">
	<TRANSFORM NAME="none" selected="true"><MDL_NONE /></TRANSFORM>
</TRANSFORM_LIST>)";

inline const char* kNil = "00000000-0000-0000-0000-000000000000";
inline const char* kWgs84Geodetic = "9c61cd09-7b40-0e4e-b02e-195fc33c803d";
inline const char* kWgs84Cartesian = "ec3184f1-bc7f-054b-8e7d-d54c54a07aed";

}  // namespace cogo_test
