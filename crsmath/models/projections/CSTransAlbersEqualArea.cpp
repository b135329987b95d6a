/*
 * Gives GeographicLib a cone whose standard parallels never have a negative sum: hemisphere_
 * multiplies latitudes on the way into the model and y on the way out. The constructor projects
 * the false origin once and keeps its distance from the wanted coordinates as offsets. project
 * adds these offsets and unproject removes them, so the two stay inverse to each other only while
 * they share the same signs and offsets.
 */
#include "CSTransAlbersEqualArea.h"

namespace SpacialReferencing {

namespace {
constexpr double kToDeg = 180 / 3.141592653589793;
constexpr double kToRad = 3.141592653589793 / 180;
}  // namespace

CSTransAlbersEqualArea::CSTransAlbersEqualArea(double latFalseOrigin, double lonFalseOrigin, double lat1, double lat2,
                                               double eastingFalseOrigin, double northingFalseOrigin, double a, double f,
                                               double primeMeridian)
    : FalseOriginProjection(latFalseOrigin, lonFalseOrigin, lat1, lat2, eastingFalseOrigin, northingFalseOrigin, a, f,
                            primeMeridian) {
    // GeographicLib 2.1 answers wrongly for two southern standard parallels
    // (scale 1.86 eight degrees from them); the cone mirrored about the
    // equator is exact, so a southern cone is projected as its northern image.
    hemisphere_ = lat1 + lat2 < 0 ? -1.0 : 1.0;
    try {
        auto model = std::make_shared<const GeographicLib::AlbersEqualArea>(a, f, hemisphere_ * lat1 * kToDeg,
                                                                            hemisphere_ * lat2 * kToDeg, 1);
        double x, y;
        model->Forward(lonF_ * kToDeg, hemisphere_ * latF_ * kToDeg, lonF_ * kToDeg, x, y);
        y *= hemisphere_;
        northingOffset_ = nf_ - y;
        eastingOffset_ = ef_ - x;
        // Stored last, so an exception above leaves model_ null. project and unproject use it
        // unchecked and need valid to be true.
        model_ = std::move(model);
    } catch (...) {
        valid = false;
    }
}

bool CSTransAlbersEqualArea::project(double lat, double lon, double& north, double& east) const {
    double x, y;
    model_->Forward(lonF_ * kToDeg, hemisphere_ * lat * kToDeg, lon * kToDeg, x, y);
    north = hemisphere_ * y + northingOffset_;
    east = x + eastingOffset_;
    return true;
}

bool CSTransAlbersEqualArea::unproject(double north, double east, double& lat, double& lon) const {
    double la, lo;
    // The offset comes off before mirroring, because it was measured on the y already turned back
    // to the true hemisphere.
    model_->Reverse(lonF_ * kToDeg, east - eastingOffset_, hemisphere_ * (north - northingOffset_), la, lo);
    lat = hemisphere_ * la * kToRad;
    lon = lo * kToRad;
    return true;
}

}  // namespace SpacialReferencing
