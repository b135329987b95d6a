// The Albers equal-area conic: GeographicLib's, exact.
#pragma once

#include <memory>

#include <GeographicLib/AlbersEqualArea.hpp>

#include "ProjectionObject.h"

namespace SpacialReferencing {

// MPR_ALBERS_EQUAL_AREA: the EPSG Albers Equal Area from its false origin.
class CSTransAlbersEqualArea : public FalseOriginProjection<CSTransAlbersEqualArea> {
public:
    CSTransAlbersEqualArea(double latFalseOrigin, double lonFalseOrigin, double lat1, double lat2, double eastingFalseOrigin,
                           double northingFalseOrigin, double a, double f, double primeMeridian);
    static constexpr bool kTestsHeight = true;
    bool project(double lat, double lon, double& north, double& east) const;
    bool unproject(double north, double east, double& lat, double& lon) const;

private:
    std::shared_ptr<const GeographicLib::AlbersEqualArea> model_;
    // A southern cone runs through the mirrored northern model (see the source).
    double hemisphere_ = 1;
    double northingOffset_ = 0, eastingOffset_ = 0;
};

}  // namespace SpacialReferencing
