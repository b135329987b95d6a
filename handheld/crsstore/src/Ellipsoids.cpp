/*
 * Lists the columns of Ellipsoids for the shared row engine, which reads and writes the two reals
 * and the texts according to the type of each member.
 */
#include "crsstore/Ellipsoids.h"

#include "RowEngine.h"

namespace crsstore {

template <>
const detail::TableSpec<Ellipsoids>& detail::Rows<Ellipsoids>::Spec() {
    // Remarks stands before RevisionDate here, unlike in PrimeMeridians. Both are texts, so a swap
    // would compile and silently exchange the two for cursors that follow this order.
    static const TableSpec<Ellipsoids> table{u"Ellipsoids",
                                             {{u"EllipsoidID", &Ellipsoids::EllipsoidID, false},
                                              {u"SemiMajorAxis", &Ellipsoids::SemiMajorAxis, false},
                                              {u"Flattening", &Ellipsoids::Flattening, false},
                                              {u"Editable", &Ellipsoids::Editable, false},
                                              {u"InformationSource", &Ellipsoids::InformationSource, false},
                                              {u"Remarks", &Ellipsoids::Remarks, false},
                                              {u"RevisionDate", &Ellipsoids::RevisionDate, false}},
                                             1};
    return table;
}

CRSSTORE_ROW_DEFINE(Ellipsoids)

Ellipsoids::Ellipsoids(Database& db, const std::u16string& ellipsoidID) : bound_db(&db) {
    detail::Rows<Ellipsoids>::KeySelect(*this, {ellipsoidID});
}

}  // namespace crsstore
