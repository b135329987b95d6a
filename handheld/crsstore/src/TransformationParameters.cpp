/*
 * Describes the TransformationParameters table to detail::Rows and loads one row by its two-part
 * key, a model and a parameter.
 */
#include "crsstore/TransformationParameters.h"

#include "RowEngine.h"

namespace crsstore {

template <>
const detail::TableSpec<TransformationParameters>& detail::Rows<TransformationParameters>::Spec() {
    // With a key count of 2, the first two columns together identify a row.
    static const TableSpec<TransformationParameters> table{
        u"TransformationParameters",
        {{u"TransformationModelID", &TransformationParameters::TransformationModelID, false},
         {u"TransformationParameterID", &TransformationParameters::TransformationParameterID, false},
         {u"UnitType", &TransformationParameters::UnitType, true},
         {u"Editable", &TransformationParameters::Editable, false},
         {u"ParameterOrder", &TransformationParameters::ParameterOrder, false}},
        2};
    return table;
}

CRSSTORE_ROW_DEFINE(TransformationParameters)

TransformationParameters::TransformationParameters(Database& db, const std::u16string& transformationModelID,
                                                   const std::u16string& transformationParameterID)
    : bound_db(&db) {
    // Key values pair with the leading columns by position. Both are strings, so a swapped order
    // would still compile but search for the wrong row.
    detail::Rows<TransformationParameters>::KeySelect(*this, {transformationModelID, transformationParameterID});
}

}  // namespace crsstore
