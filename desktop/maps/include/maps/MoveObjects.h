// Moving dynamic GIS objects by an Earth-centred vector: the stored Coords
// rows and the objects in memory, and the new name a moved whole layer
// takes (Roads → Roads_1 → Roads_2). The rows change in one transaction;
// memory changes only after it is committed, so a failed move leaves both
// as they were.
#pragma once

#include "maps/DynamicLayers.h"

#include <functional>
#include <string>
#include <vector>

namespace qvx {

// The candidate after the name while exists(candidate) holds: the number
// after the last "_" counted up, else "_1" appended.
std::string NextMovedLayerName(const std::string& name, const std::function<bool(const std::string&)>& exists);

struct TMoveRequest {
    // The objects to move (dynamic points, polylines, polygons).
    std::vector<TQMV_ID*> Objects;
    // A whole layer that is renamed with the move (may be null).
    TQVX_ObjectListNew* Layer = nullptr;
    std::string NewLayerName;
    Vec3 Vector{};
};

// Shifts the Coords rows of the objects (ids in pieces of at most
// maxIdText characters), renames the layer's Layers row, commits, then
// moves the objects in memory and recalculates them and their owners.
// Raises on a database failure after rolling back.
void MoveDynamicObjects(TXNV_Database& db, const TMoveRequest& request, size_t maxIdText = 60000);

}  // namespace qvx
