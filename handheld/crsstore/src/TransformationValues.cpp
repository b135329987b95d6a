/*
 * Describes the TransformationValues table to detail::Rows and reads the single value stored for
 * one parameter of one model in one transformation.
 */
#include "crsstore/TransformationValues.h"

#include "RowEngine.h"

namespace crsstore {

template <>
const detail::TableSpec<TransformationValues>& detail::Rows<TransformationValues>::Spec() {
    // The first three columns form the key, in the order in which the where clause names them. A
    // new column belongs after them, or the count of 3 would take in the wrong ones.
    static const TableSpec<TransformationValues> table{
        u"TransformationValues",
        {{u"TransformationID", &TransformationValues::TransformationID, false},
         {u"TransformationModelID", &TransformationValues::TransformationModelID, false},
         {u"TransformationParameterID", &TransformationValues::TransformationParameterID, false},
         {u"DoubleValue", &TransformationValues::DoubleValue, false},
         {u"StringValue", &TransformationValues::StringValue, false},
         {u"Editable", &TransformationValues::Editable, false}},
        3};
    return table;
}

CRSSTORE_ROW_DEFINE(TransformationValues)

TransformationValues::TransformationValues(Database& db, const std::u16string& transformationID,
                                           const std::u16string& transformationModelID,
                                           const std::u16string& transformationParameterID)
    : bound_db(&db) {
    // The three values must follow the column order above.
    detail::Rows<TransformationValues>::KeySelect(*this, {transformationID, transformationModelID, transformationParameterID});
}

}  // namespace crsstore
