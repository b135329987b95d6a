/*
 * Ties the TransformationModels class to its table: a column list pairs each column name with a
 * member, and the constructor hands a key value to detail::Rows, which fills the row.
 */
#include "crsstore/TransformationModels.h"

#include "RowEngine.h"

namespace crsstore {

template <>
const detail::TableSpec<TransformationModels>& detail::Rows<TransformationModels>::Spec() {
    // The closing 1 says how many leading columns form the key, so TransformationModelID must stay
    // first.
    static const TableSpec<TransformationModels> table{
        u"TransformationModels",
        {{u"TransformationModelID", &TransformationModels::TransformationModelID, false},
         {u"Editable", &TransformationModels::Editable, false},
         {u"InformationSource", &TransformationModels::InformationSource, false},
         {u"Remarks", &TransformationModels::Remarks, false},
         {u"RevisionDate", &TransformationModels::RevisionDate, false}},
        1};
    return table;
}

CRSSTORE_ROW_DEFINE(TransformationModels)

TransformationModels::TransformationModels(Database& db, const std::u16string& transformationModelID) : bound_db(&db) {
    detail::Rows<TransformationModels>::KeySelect(*this, {transformationModelID});
}

}  // namespace crsstore
