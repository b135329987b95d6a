/*
 * Maps UnitOfMeasure rows to their table and loads one by UnitID, using the column list that
 * detail::Rows reads.
 */
#include "crsstore/UnitOfMeasure.h"

#include "RowEngine.h"

namespace crsstore {

template <>
const detail::TableSpec<UnitOfMeasure>& detail::Rows<UnitOfMeasure>::Spec() {
    // UnitType is an ordinary column here, not part of the key, and the only one flagged true.
    // Each name must sit beside its own member: several are strings, so a mix-up would compile and
    // put text in the wrong field.
    static const TableSpec<UnitOfMeasure> table{u"UnitOfMeasure",
                                                {{u"UnitID", &UnitOfMeasure::UnitID, false},
                                                 {u"ConversionFactor", &UnitOfMeasure::ConversionFactor, false},
                                                 {u"UnitType", &UnitOfMeasure::UnitType, true},
                                                 {u"Editable", &UnitOfMeasure::Editable, false},
                                                 {u"InformationSource", &UnitOfMeasure::InformationSource, false},
                                                 {u"Remarks", &UnitOfMeasure::Remarks, false},
                                                 {u"RevisionDate", &UnitOfMeasure::RevisionDate, false}},
                                                1};
    return table;
}

CRSSTORE_ROW_DEFINE(UnitOfMeasure)

UnitOfMeasure::UnitOfMeasure(Database& db, const std::u16string& unitID) : bound_db(&db) {
    detail::Rows<UnitOfMeasure>::KeySelect(*this, {unitID});
}

}  // namespace crsstore
