/*
 * Maps Transformations rows, with their source and target systems, to the table of that name. The
 * constructor finds a row by TransformationID alone, and the column list gives detail::Rows the
 * names and members it needs.
 */
#include "crsstore/Transformations.h"

#include "RowEngine.h"

namespace crsstore {

// An explicit specialisation must come before any use that would instantiate it, so it stays above
// the constructor.
template <>
const detail::TableSpec<Transformations>& detail::Rows<Transformations>::Spec() {
    // Built once, on the first call, and shared by all later ones. AreaID is the only column here
    // with its flag set to true.
    static const TableSpec<Transformations> table{
        u"Transformations",
        {{u"TransformationID", &Transformations::TransformationID, false},
         {u"TransformationModelID", &Transformations::TransformationModelID, false},
         {u"SourceCoordinateSystemID", &Transformations::SourceCoordinateSystemID, false},
         {u"SourceCoordinateSystemZN", &Transformations::SourceCoordinateSystemZN, false},
         {u"SourceVerticalSystemID", &Transformations::SourceVerticalSystemID, false},
         {u"SourceVerticalSystemZN", &Transformations::SourceVerticalSystemZN, false},
         {u"TargetCoordinateSystemID", &Transformations::TargetCoordinateSystemID, false},
         {u"TargetCoordinateSystemZN", &Transformations::TargetCoordinateSystemZN, false},
         {u"TargetVerticalSystemID", &Transformations::TargetVerticalSystemID, false},
         {u"TargetVerticalSystemZN", &Transformations::TargetVerticalSystemZN, false},
         {u"AreaID", &Transformations::AreaID, true},
         {u"Editable", &Transformations::Editable, false},
         {u"Preferable", &Transformations::Preferable, false},
         {u"InformationSource", &Transformations::InformationSource, false},
         {u"Remarks", &Transformations::Remarks, false},
         {u"RevisionDate", &Transformations::RevisionDate, false}},
        1};
    // The table is static, so the reference stays valid after the return.
    return table;
}

CRSSTORE_ROW_DEFINE(Transformations)

Transformations::Transformations(Database& db, const std::u16string& transformationID) : bound_db(&db) {
    detail::Rows<Transformations>::KeySelect(*this, {transformationID});
}

}  // namespace crsstore
