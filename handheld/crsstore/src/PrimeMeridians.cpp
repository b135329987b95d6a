/*
 * Lists the columns of PrimeMeridians for the shared row engine; the longitude is the only real
 * among them.
 */
#include "crsstore/PrimeMeridians.h"

#include "RowEngine.h"

namespace crsstore {

template <>
const detail::TableSpec<PrimeMeridians>& detail::Rows<PrimeMeridians>::Spec() {
    // A cursor handed to the row must deliver its columns in this order, starting at the given
    // offset, because values are taken by position and not by name.
    static const TableSpec<PrimeMeridians> table{u"PrimeMeridians",
                                                 {{u"PrimeMeridianID", &PrimeMeridians::PrimeMeridianID, false},
                                                  {u"GreenwichLongitude", &PrimeMeridians::GreenwichLongitude, false},
                                                  {u"Editable", &PrimeMeridians::Editable, false},
                                                  {u"InformationSource", &PrimeMeridians::InformationSource, false},
                                                  {u"RevisionDate", &PrimeMeridians::RevisionDate, false},
                                                  {u"Remarks", &PrimeMeridians::Remarks, false}},
                                                 1};
    return table;
}

// Needs the Spec() specialization above it, since a specialization must be declared before its
// first use.
CRSSTORE_ROW_DEFINE(PrimeMeridians)

PrimeMeridians::PrimeMeridians(Database& db, const std::u16string& primeMeridianID) : bound_db(&db) {
    detail::Rows<PrimeMeridians>::KeySelect(*this, {primeMeridianID});
}

}  // namespace crsstore
