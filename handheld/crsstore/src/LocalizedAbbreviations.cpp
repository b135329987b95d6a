/*
 * Describes LocalizedAbbreviations to the shared row engine, with object and language together as
 * the key.
 */
#include "crsstore/LocalizedAbbreviations.h"

#include "RowEngine.h"

namespace crsstore {

template <>
const detail::TableSpec<LocalizedAbbreviations>& detail::Rows<LocalizedAbbreviations>::Spec() {
    // The final 2 makes the first two columns the key, so one object can have an abbreviation in
    // each of several languages.
    static const TableSpec<LocalizedAbbreviations> table{
        u"LocalizedAbbreviations",
        {{u"ObjectID", &LocalizedAbbreviations::ObjectID, false},
         {u"LanguageID", &LocalizedAbbreviations::LanguageID, false},
         {u"LocalizedAbbreviation", &LocalizedAbbreviations::LocalizedAbbreviation, false}},
        2};
    return table;
}

CRSSTORE_ROW_DEFINE(LocalizedAbbreviations)

LocalizedAbbreviations::LocalizedAbbreviations(Database& db, const std::u16string& objectID, const std::u16string& languageID)
    : bound_db(&db) {
    detail::Rows<LocalizedAbbreviations>::KeySelect(*this, {objectID, languageID});
}

}  // namespace crsstore
