/*
 * Describes LocalizedNames to the shared row engine, with object and language together as the key.
 */
#include "crsstore/LocalizedNames.h"

#include "RowEngine.h"

namespace crsstore {

template <>
const detail::TableSpec<LocalizedNames>& detail::Rows<LocalizedNames>::Spec() {
    static const TableSpec<LocalizedNames> table{u"LocalizedNames",
                                                 {{u"ObjectID", &LocalizedNames::ObjectID, false},
                                                  {u"LanguageID", &LocalizedNames::LanguageID, false},
                                                  {u"LocalizedName", &LocalizedNames::LocalizedName, false}},
                                                 2};
    return table;
}

CRSSTORE_ROW_DEFINE(LocalizedNames)

LocalizedNames::LocalizedNames(Database& db, const std::u16string& objectID, const std::u16string& languageID) : bound_db(&db) {
    // Object first, then language: both are texts, so exchanged arguments would compile and look
    // for the wrong row.
    detail::Rows<LocalizedNames>::KeySelect(*this, {objectID, languageID});
}

}  // namespace crsstore
