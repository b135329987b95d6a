// PROJ, in-process through its C API, as the reference of the catalogue
// tests: a conversion or transformation between two EPSG systems with the
// ordinates in each system's own units and axis directions.
#pragma once

#include <proj.h>

#include <cmath>
#include <string>

namespace factory_test {

// Which of a system's two axes is the north-south one (north or south), or
// -1 when the directions do not say (polar axes "along" a meridian).
inline int northSouthAxis(PJ_CONTEXT* ctx, const std::string& code, double* unit) {
    PJ* crs = proj_create(ctx, code.c_str());
    PJ* cs = crs ? proj_crs_get_coordinate_system(ctx, crs) : nullptr;
    int index = -1, eastWest = -1;
    for (int i = 0; cs && i < 2; ++i) {
        const char* direction = nullptr;
        if (!proj_cs_get_axis_info(ctx, cs, i, nullptr, nullptr, &direction, unit, nullptr, nullptr, nullptr)) continue;
        const std::string d = direction ? direction : "";
        if (d == "north" || d == "south") index = i;
        if (d == "east" || d == "west") eastWest = i;
    }
    proj_destroy(cs);
    proj_destroy(crs);
    return index >= 0 && eastWest >= 0 && index != eastWest ? index : -1;
}

// PROJ's conversion from the base to the projected system in the systems' own
// axis order and directions; polar grids whose axis directions do not tell
// north from east take PROJ's (east-like, north-like) normalised order.
class ProjConversion {
public:
    // PROJ's choice between the two systems, or the EPSG operation named.
    ProjConversion(PJ_CONTEXT* ctx, const std::string& from, const std::string& to, const std::string& operation = "") {
        latAxis_ = northSouthAxis(ctx, from, &angleUnit_);
        northAxis_ = northSouthAxis(ctx, to, &targetUnit_);
        op_ = operation.empty() ? proj_create_crs_to_crs(ctx, from.c_str(), to.c_str(), nullptr)
                                : proj_create(ctx, operation.c_str());
        if (op_ && northAxis_ < 0) {
            PJ* normalised = proj_normalize_for_visualization(ctx, op_);
            proj_destroy(op_);
            op_ = normalised;
            latAxis_ = 1;
            northAxis_ = 1;
        }
    }
    ~ProjConversion() { proj_destroy(op_); }
    ProjConversion(const ProjConversion&) = delete;
    ProjConversion& operator=(const ProjConversion&) = delete;

    bool usable() const { return op_ != nullptr && latAxis_ >= 0 && angleUnit_ > 0 && targetUnit_ > 0; }
    // Metres (or radians) per unit of the target system.
    double targetUnit() const { return targetUnit_; }
    // Latitude and longitude (radians, from the source's meridian) to
    // (north-like, east-like) in the target's units and directions.
    bool forward(double lat, double lon, double& north, double& east) const {
        PJ_COORD in = proj_coord(0, 0, 0, 0);
        in.v[latAxis_] = lat / angleUnit_;
        in.v[1 - latAxis_] = lon / angleUnit_;
        const PJ_COORD out = proj_trans(op_, PJ_FWD, in);
        north = out.v[northAxis_];
        east = out.v[1 - northAxis_];
        return std::isfinite(east) && std::isfinite(north) && std::fabs(east) < 1e30;
    }

private:
    PJ* op_ = nullptr;
    int latAxis_ = -1, northAxis_ = -1;
    double angleUnit_ = 0, targetUnit_ = 0;
};

}  // namespace factory_test
