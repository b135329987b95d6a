/*
 * Maps the two-column UnitTypes table to its class and loads a row by UnitType.
 */
#include "crsstore/UnitTypes.h"

#include "RowEngine.h"

namespace crsstore {

template <>
const detail::TableSpec<UnitTypes>& detail::Rows<UnitTypes>::Spec() {
    // UnitType is the key here, and unlike in UnitOfMeasure its flag is false.
    static const TableSpec<UnitTypes> table{
        u"UnitTypes", {{u"UnitType", &UnitTypes::UnitType, false}, {u"Remarks", &UnitTypes::Remarks, false}}, 1};
    return table;
}

CRSSTORE_ROW_DEFINE(UnitTypes)

UnitTypes::UnitTypes(Database& db, const std::u16string& unitType) : bound_db(&db) {
    detail::Rows<UnitTypes>::KeySelect(*this, {unitType});
}

}  // namespace crsstore
