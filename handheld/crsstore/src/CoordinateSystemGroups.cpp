/*
 * Ties the members of CoordinateSystemGroups to their columns, so that the shared row engine can
 * load, write and export a group.
 */
#include "crsstore/CoordinateSystemGroups.h"

#include "RowEngine.h"

namespace crsstore {

template <>
const detail::TableSpec<CoordinateSystemGroups>& detail::Rows<CoordinateSystemGroups>::Spec() {
    // An empty ParentGroup or AreaID is written as NULL; the other texts, when empty, are written
    // as empty texts.
    static const TableSpec<CoordinateSystemGroups> table{
        u"CoordinateSystemGroups",
        {{u"GroupID", &CoordinateSystemGroups::GroupID, false},
         {u"ParentGroup", &CoordinateSystemGroups::ParentGroup, true},
         {u"AreaID", &CoordinateSystemGroups::AreaID, true},
         {u"Editable", &CoordinateSystemGroups::Editable, false},
         {u"InformationSource", &CoordinateSystemGroups::InformationSource, false},
         {u"RevisionDate", &CoordinateSystemGroups::RevisionDate, false},
         {u"Remarks", &CoordinateSystemGroups::Remarks, false}},
        1};
    return table;
}

CRSSTORE_ROW_DEFINE(CoordinateSystemGroups)

CoordinateSystemGroups::CoordinateSystemGroups(Database& db, const std::u16string& groupID) : bound_db(&db) {
    detail::Rows<CoordinateSystemGroups>::KeySelect(*this, {groupID});
}

}  // namespace crsstore
