/*
 * Supplies the column list of Languages, from which the shared row engine builds its statements.
 */
#include "crsstore/Languages.h"

#include "RowEngine.h"

namespace crsstore {

template <>
const detail::TableSpec<Languages>& detail::Rows<Languages>::Spec() {
    // Supported is an eight-bit flag, read as an integer and cut to its low eight bits; the three
    // texts before it are read as they come.
    static const TableSpec<Languages> table{u"Languages",
                                            {{u"LanguageID", &Languages::LanguageID, false},
                                             {u"EnglishName", &Languages::EnglishName, false},
                                             {u"NativeName", &Languages::NativeName, false},
                                             {u"Supported", &Languages::Supported, false}},
                                            1};
    return table;
}

CRSSTORE_ROW_DEFINE(Languages)

Languages::Languages(Database& db, const std::u16string& languageID) : bound_db(&db) {
    detail::Rows<Languages>::KeySelect(*this, {languageID});
}

}  // namespace crsstore
