// The creation script of a map database (data.db): 20 tables and 12
// indexes, 32 statements run in order inside the creation transaction. The
// statements of the tables added to older files by the upgrades are held
// here once and shared with them.
#pragma once

#include <string>
#include <vector>

namespace q7kdatabase::mapschema {

extern const char* const kCreateGeomObjectInfo;
extern const char* const kCreateGeomObjectInfoNameIndex;
extern const char* const kCreateGeomObjectInfoObjIDIndex;
extern const char* const kCreateCoordsBoxIndex;
extern const char* const kCreateGeomObjectAttributes;
extern const char* const kCreateCodes;
extern const char* const kCreateCodeAttributes;
extern const char* const kCreateTags;

// The 32 statements in creation order.
const std::vector<std::string>& CreationScript();

}  // namespace q7kdatabase::mapschema
