/*
 * Maps a coordinate system to fifteen columns and hands them to the shared row engine, which
 * derives the select, insert, update, delete and XML forms from this one list. A row is identified
 * by two texts together, so both take part in every where clause built from the key.
 */
#include "crsstore/CoordinateSystems.h"

#include "RowEngine.h"

namespace crsstore {

template <>
const detail::TableSpec<CoordinateSystems>& detail::Rows<CoordinateSystems>::Spec() {
    // The order is the same as that of the first fifteen columns of the join in
    // CoordinateSystemsExt.cpp. The six references from CoordinateAxesName to AreaID become NULL
    // when empty, while BaseSystemID and BaseSystemZN are written as empty texts.
    static const TableSpec<CoordinateSystems> table{u"CoordinateSystems",
                                                    {{u"CoordinateSystemID", &CoordinateSystems::CoordinateSystemID, false},
                                                     {u"CoordinateSystemZN", &CoordinateSystems::CoordinateSystemZN, false},
                                                     {u"BaseSystemID", &CoordinateSystems::BaseSystemID, false},
                                                     {u"BaseSystemZN", &CoordinateSystems::BaseSystemZN, false},
                                                     {u"CoordinateSystemType", &CoordinateSystems::CoordinateSystemType, false},
                                                     {u"CoordinateAxesName", &CoordinateSystems::CoordinateAxesName, true},
                                                     {u"ProjectionID", &CoordinateSystems::ProjectionID, true},
                                                     {u"EllipsoidID", &CoordinateSystems::EllipsoidID, true},
                                                     {u"PrimeMeridianID", &CoordinateSystems::PrimeMeridianID, true},
                                                     {u"GroupID", &CoordinateSystems::GroupID, true},
                                                     {u"AreaID", &CoordinateSystems::AreaID, true},
                                                     {u"Editable", &CoordinateSystems::Editable, false},
                                                     {u"InformationSource", &CoordinateSystems::InformationSource, false},
                                                     {u"RevisionDate", &CoordinateSystems::RevisionDate, false},
                                                     {u"Remarks", &CoordinateSystems::Remarks, false}},
                                                    2};
    return table;
}

CRSSTORE_ROW_DEFINE(CoordinateSystems)

CoordinateSystems::CoordinateSystems(Database& db, const std::u16string& coordinateSystemID,
                                     const std::u16string& coordinateSystemZN)
    : bound_db(&db) {
    // The keys are matched to the key columns by position, so the identifier must stay ahead of
    // the ZN text.
    detail::Rows<CoordinateSystems>::KeySelect(*this, {coordinateSystemID, coordinateSystemZN});
}

}  // namespace crsstore
