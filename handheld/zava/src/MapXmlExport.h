// Classifier.xml (the feature codes a map's objects use, also recorded in the
// map's own Classifier table) and MapData.xml (receiver, map, layer and
// composite folders with the coded points), written into the map's folder.
#pragma once

#include "base/DBRes.h"
#include "mapdb/FieldMapDB.h"

#include <string>

namespace zava {

// 3 when the map is not open; the Classifier table's or query's error; 1 when
// a file cannot be written; 0.
q7kdatabase::DBRes WriteMapDataXml(q7kdatabase::FieldMapDB& map, const std::u16string& folder);

}  // namespace zava
