/*
 * Gathers the bounds of map objects and looks them up by ID. UnionOfBounds asks each object for
 * its box and merges the valid ones through Unite. The ID list is sorted when a lookup first needs
 * it, and long ID strings can be cut into pieces at their commas.
 */
#include "maps/MapObject.h"

#include "core/ProgramRecordset.h"

#include <algorithm>

namespace qvx {

// Sets Filled but not Valid, and Unite passes over an extent that isn't Valid.
void TExtent3D::Extend(double x, double y, double z) {
    Filled = true;
    MinX = std::min(MinX, x);
    MaxX = std::max(MaxX, x);
    MinY = std::min(MinY, y);
    MaxY = std::max(MaxY, y);
    MinZ = std::min(MinZ, z);
    MaxZ = std::max(MaxZ, z);
}

void TExtent3D::Unite(const TExtent3D& o) {
    if (!o.Valid) return;
    Valid = true;
    Filled = true;
    MinX = std::min(MinX, o.MinX);
    MaxX = std::max(MaxX, o.MaxX);
    MinY = std::min(MinY, o.MinY);
    MaxY = std::max(MaxY, o.MaxY);
    MinZ = std::min(MinZ, o.MinZ);
    MaxZ = std::max(MaxZ, o.MaxZ);
}

void TQMV_ID::ReadID(TXNV_Recordset& rs, const std::string& field) {
    const dao::Variant v = rs.GetValue(field);
    // A null field gives ID 0.
    ID = v.IsNull() ? 0 : v.AsInt32();
}

void TQMV_IDList::Remove(TQMV_ID* o) {
    auto it = std::find(items_.begin(), items_.end(), o);
    if (it != items_.end()) items_.erase(it);
}

bool TQMV_IDList::Contains(const TQMV_ID* o) const { return std::find(items_.begin(), items_.end(), o) != items_.end(); }

TQMV_ID* TQMV_IDList::FindObjectByID(int32_t id) {
    if (!sorted_) {
        // Sorting changes the order that callers see. It is stable, so of objects with equal IDs
        // the one that stood first is found. The binary search below needs sorted_ to be true only
        // while the IDs are in order.
        std::stable_sort(items_.begin(), items_.end(), [](const TQMV_ID* a, const TQMV_ID* b) { return a->ID < b->ID; });
        sorted_ = true;
    }
    auto it = std::lower_bound(items_.begin(), items_.end(), id, [](const TQMV_ID* a, int32_t v) { return a->ID < v; });
    return (it != items_.end() && (*it)->ID == id) ? *it : nullptr;
}

TExtent3D UnionOfBounds(const TQMV_IDList& list, bool selectedOnly) {
    TExtent3D u;
    for (TQMV_ID* o : list) {
        if (selectedOnly && !o->Selected) continue;
        TExtent3D e;
        o->GetBounds(e);
        u.Unite(e);
    }
    return u;
}

// Cuts a comma list into pieces of at most maxLength characters without splitting an ID:
// "12,34,56" with 5 gives "12,34" and "56". Only a single ID longer than that makes a longer
// piece.
std::vector<std::string> SplitIDList(const std::string& ids, size_t maxLength) {
    std::vector<std::string> pieces;
    size_t pos = 0;
    while (pos < ids.size()) {
        while (pos < ids.size() && (ids[pos] == ',' || ids[pos] == ' ')) ++pos;
        if (pos >= ids.size()) break;
        size_t end = ids.size();
        if (end - pos > maxLength) {
            // The search may hit a comma right behind a full piece, which is why it starts at pos
            // + maxLength and not one before.
            end = ids.rfind(',', pos + maxLength);
            if (end == std::string::npos || end <= pos) end = ids.find(',', pos + maxLength);  // an id longer than a piece
            if (end == std::string::npos) end = ids.size();
        }
        std::string piece = ids.substr(pos, end - pos);
        while (!piece.empty() && (piece.back() == ',' || piece.back() == ' ')) piece.pop_back();
        if (!piece.empty()) pieces.push_back(std::move(piece));
        pos = end;
    }
    return pieces;
}

}  // namespace qvx
