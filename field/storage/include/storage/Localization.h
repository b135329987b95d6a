// A localization of a job: the fit of a local grid to WGS 84 from identical
// points (shifts in metres, rotation angle and latitudes in degrees as stored).
#pragma once

#include "storage/CoordSys.h"
#include "storage/DBPoint.h"

#include <string>
#include <vector>

namespace CS {

struct CIdenticalPoint {
    int32_t id = 0;
    TDBObject controlPoint{-1, OT_NONE};
    TDBObject surveyPoint{-1, OT_NONE};
    bool useh = true;
    bool usev = true;
    double b = 0, l = 0, h = 0;
    double n = 0, e = 0, u = 0;
    double resx = 0, resy = 0, resu = 0;
};

class CLocalization {
public:
    CLocalization(int id = 0, CSID first = {}, CSID second = {}) : id(id), cs1(std::move(first)), cs2(std::move(second)) {}

    std::u16string name;
    int32_t loc_method = 0;
    CSID loc_csid;
    std::u16string loc_xml;
    std::u16string loc_usercs_name;
    std::u16string text;  // carried, not stored
    std::vector<std::u16string> loc_cspath;
    bool use_shift = true;
    bool use_scale = true;
    bool use_rotation = true;
    int32_t id = 0;
    bool active = true;
    CSID cs1;
    CSID cs2;
    double dn = 0, de = 0, angle = 0, scale = 0, h0 = 0, hx = 0, hy = 0;
    double lat0 = 0, lon0 = 0, hgt0 = 0, n0 = 0, e0 = 0, u0 = 0;
    double centerposition = 0;
    std::vector<CIdenticalPoint> points;
    bool flag = true;  // carried, not stored
};

}  // namespace CS
