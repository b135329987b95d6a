/*
 * Gives the row engine the two text columns of CoordinateSystemTypes, with the first as the key.
 */
#include "crsstore/CoordinateSystemTypes.h"

#include "RowEngine.h"

namespace crsstore {

template <>
const detail::TableSpec<CoordinateSystemTypes>& detail::Rows<CoordinateSystemTypes>::Spec() {
    static const TableSpec<CoordinateSystemTypes> table{
        u"CoordinateSystemTypes",
        {{u"CoordinateSystemType", &CoordinateSystemTypes::CoordinateSystemType, false},
         {u"Remarks", &CoordinateSystemTypes::Remarks, false}},
        1};
    return table;
}

CRSSTORE_ROW_DEFINE(CoordinateSystemTypes)

CoordinateSystemTypes::CoordinateSystemTypes(Database& db, const std::u16string& coordinateSystemType) : bound_db(&db) {
    // If no type matches, the row still counts as new, so a later save() inserts instead of
    // updating.
    detail::Rows<CoordinateSystemTypes>::KeySelect(*this, {coordinateSystemType});
}

}  // namespace crsstore
