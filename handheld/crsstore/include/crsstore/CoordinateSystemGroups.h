// Row class of table CoordinateSystemGroups of the CRS database: One group of the tree that lists the coordinate systems; a
// top-level group has no parent (stored as NULL). Loaded by key, by a SELECT text or from a cursor; written back with bound
// statements whose literal form is what the statement log shows.
#pragma once

#include "crsstore/RowClass.h"

namespace crsstore {

class CRSSTORE_API CoordinateSystemGroups {
    CRSSTORE_ROW_OPERATIONS(CoordinateSystemGroups)
    // The row whose key is given; a missing row leaves every member cleared.
    CoordinateSystemGroups(Database& db, const std::u16string& groupID);

    std::u16string GroupID;
    std::u16string ParentGroup;
    std::u16string AreaID;
    int8_t Editable = 0;
    std::u16string InformationSource;
    std::u16string RevisionDate;
    std::u16string Remarks;
};

}  // namespace crsstore
