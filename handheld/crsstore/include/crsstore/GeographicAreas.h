// Row class of table GeographicAreas of the CRS database: One area of use with its ISO codes and its bounds in radians (west
// above east crosses the 180 degree meridian). Loaded by key, by a SELECT text or from a cursor; written back with bound
// statements whose literal form is what the statement log shows.
#pragma once

#include "crsstore/RowClass.h"

namespace crsstore {

class GeographicAreas {
    CRSSTORE_ROW_OPERATIONS(GeographicAreas)
    // The row whose key is given; a missing row leaves every member cleared.
    GeographicAreas(Database& db, const std::u16string& areaID);

    std::u16string AreaID;
    std::u16string IsoA2Code;
    std::u16string IsoA3Code;
    int32_t IsoNCode = 0;
    double SouthBoundLat = 0.0;
    double NorthBoundLat = 0.0;
    double WestBoundLon = 0.0;
    double EastBoundLon = 0.0;
    std::u16string PolygonFileName;
    int8_t Editable = 0;
    std::u16string InformationSource;
    std::u16string RevisionDate;
    std::u16string Remarks;
};

}  // namespace crsstore
