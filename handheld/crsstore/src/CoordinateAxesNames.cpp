/*
 * Describes the table CoordinateAxesNames by two text columns, the first of them the key, and
 * leaves the building and running of statements to the shared row engine.
 */
#include "crsstore/CoordinateAxesNames.h"

#include "RowEngine.h"

namespace crsstore {

template <>
const detail::TableSpec<CoordinateAxesNames>& detail::Rows<CoordinateAxesNames>::Spec() {
    static const TableSpec<CoordinateAxesNames> table{u"CoordinateAxesNames",
                                                      {{u"CoordinateAxesName", &CoordinateAxesNames::CoordinateAxesName, false},
                                                       {u"Remarks", &CoordinateAxesNames::Remarks, false}},
                                                      1};
    return table;
}

// Has to come after the Spec() specialization, because the bodies it expands to already use
// Spec().
CRSSTORE_ROW_DEFINE(CoordinateAxesNames)

CoordinateAxesNames::CoordinateAxesNames(Database& db, const std::u16string& coordinateAxesName) : bound_db(&db) {
    detail::Rows<CoordinateAxesNames>::KeySelect(*this, {coordinateAxesName});
}

}  // namespace crsstore
