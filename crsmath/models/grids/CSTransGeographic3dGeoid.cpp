#include "grids/CSTransGeographic3dGeoid.h"

#include <numbers>

#include "grids/TileDatabase.h"

namespace SpacialReferencing {

double CSTransGeographic3dGeoid::sourceHeight(double latitude, double longitude) const {
    if (TileDatabase* tiles = file_.tileDatabase()) return tiles->interpolate(latitude, longitude);
    const int convention = header_.longitudeConvention;
    if (convention != 0 && longitude * convention < 0) longitude += 2 * std::numbers::pi * convention;
    return CSTransGeoidModel::sourceHeight(latitude, longitude);
}

}  // namespace SpacialReferencing
