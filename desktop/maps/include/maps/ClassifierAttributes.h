// The name/value rows of table Attributes that belong to one classifier
// entry (CLID) and attribute type, read and rewritten as a whole.
#pragma once

#include "core/ProgramDatabase.h"

#include <string>
#include <vector>

namespace qvx {

struct TAttributeRow {
    int32_t DestID = 0;  // AttributeID; 0 for a row not yet stored
    std::string Name, Value;
};

std::vector<TAttributeRow> LoadAttributes(TXNV_Database& db, int32_t clid, int32_t type);
// Deletes the entry's rows and writes the given ones in their order, in one
// transaction: a failure leaves the stored rows as they were.
void SaveAttributes(TXNV_Database& db, int32_t clid, int32_t type, const std::vector<TAttributeRow>& rows);

}  // namespace qvx
