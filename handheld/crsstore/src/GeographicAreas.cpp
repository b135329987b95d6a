/*
 * Describes an area of use to the shared row engine: a text key, ISO codes, four bounds and the
 * usual remarks. CoordinateSystemsExt.cpp reads the same bounds through its own join on AreaID.
 */
#include "crsstore/GeographicAreas.h"

#include "RowEngine.h"

namespace crsstore {

template <>
const detail::TableSpec<GeographicAreas>& detail::Rows<GeographicAreas>::Spec() {
    // IsoNCode is a 32-bit number and is written bare, while the other two codes are quoted texts.
    // No column here turns into NULL when empty. The bounds are loaded and stored as they are,
    // without GeoRect::Normalize(), so an east below the west survives a load and a save
    // unchanged.
    static const TableSpec<GeographicAreas> table{u"GeographicAreas",
                                                  {{u"AreaID", &GeographicAreas::AreaID, false},
                                                   {u"IsoA2Code", &GeographicAreas::IsoA2Code, false},
                                                   {u"IsoA3Code", &GeographicAreas::IsoA3Code, false},
                                                   {u"IsoNCode", &GeographicAreas::IsoNCode, false},
                                                   {u"SouthBoundLat", &GeographicAreas::SouthBoundLat, false},
                                                   {u"NorthBoundLat", &GeographicAreas::NorthBoundLat, false},
                                                   {u"WestBoundLon", &GeographicAreas::WestBoundLon, false},
                                                   {u"EastBoundLon", &GeographicAreas::EastBoundLon, false},
                                                   {u"PolygonFileName", &GeographicAreas::PolygonFileName, false},
                                                   {u"Editable", &GeographicAreas::Editable, false},
                                                   {u"InformationSource", &GeographicAreas::InformationSource, false},
                                                   {u"RevisionDate", &GeographicAreas::RevisionDate, false},
                                                   {u"Remarks", &GeographicAreas::Remarks, false}},
                                                  1};
    return table;
}

CRSSTORE_ROW_DEFINE(GeographicAreas)

GeographicAreas::GeographicAreas(Database& db, const std::u16string& areaID) : bound_db(&db) {
    detail::Rows<GeographicAreas>::KeySelect(*this, {areaID});
}

}  // namespace crsstore
