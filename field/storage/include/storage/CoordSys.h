// Coordinate-system ids, definitions and coordinates as a field job stores them:
// ids are "system$zone" texts, definitions are rows of tab_CoordinateSystems.
// Latitudes and longitudes in degrees, grid values and heights in metres.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace CS {

// One id: a system text, optionally "$" and a zone text.
class CSID {
public:
    CSID() = default;
    CSID(std::u16string text) : text_(std::move(text)) {}
    CSID(const char16_t* text) : text_(text ? text : u"") {}
    static CSID Compose(const std::u16string& system, const std::u16string& zone);

    const std::u16string& Text() const { return text_; }
    std::u16string System() const;
    std::u16string Zone() const;
    bool IsEmpty() const { return text_.empty() || text_ == u"$"; }

    bool IsUserDefinedProjected() const;  // system part holds "CSP_USER_DEFINED"
    bool IsFromUserCSFile() const;        // system part holds "_QCS_"
    bool IsBasedOnWGS84() const;          // text holds "CSG_WGS_84_"

    friend bool operator==(const CSID& a, const CSID& b) { return a.System() == b.System() && a.Zone() == b.Zone(); }

private:
    std::u16string text_;
};

inline const char16_t* const kWGS84 = u"CSG_WGS_84";
inline const char16_t* const kWGS84Base = u"CSE_WGS_84$";
inline const char16_t* const kLocal = u"CSL_LOCAL";
inline const char16_t* const kUserDefined = u"CSP_USER_DEFINED$ZNA_USER_DEFINED";

// Horizontal and vertical system of a coordinate.
struct CSVSIDs {
    CSID cs;
    CSID vs;
    friend bool operator==(const CSVSIDs& a, const CSVSIDs& b) { return a.cs == b.cs && a.vs == b.vs; }
};

struct TCoordinate {
    double n = 0.0;  // north or latitude
    double e = 0.0;  // east or longitude
    double h = 0.0;  // height
    CSVSIDs ids;
    int32_t flag = 0;
};

struct TCSParameter {
    std::u16string name;
    double value = 0.0;
};

struct TCS {
    CSID id;
    std::u16string name;
    std::u16string text;  // carried, not stored
    std::u16string remark;
    std::u16string areaid;
    int32_t type = 3;
    CSID baseid;
    std::u16string groupid;
    std::u16string ellipsoid;
    double a = 0.0;
    double f = 1.0;  // inverse flattening, as the table holds it
    std::u16string projection;
    std::u16string projectionmodel;
    std::vector<TCSParameter> parameters;
    int32_t value = 0;  // carried, not stored
};

struct TCoordinateSystem {
    TCS horizontal;
    TCS vertical;
};

struct TCoordinateFormat {
    int32_t measureUnits = 0;
    int32_t feetFormat = 0;
    int32_t latLonFormat = 0;
};

using ECoordinateOrder = int32_t;

}  // namespace CS
