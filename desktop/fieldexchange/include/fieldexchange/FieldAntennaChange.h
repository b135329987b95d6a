// A corrected rover antenna for a scope of field points (a point, an
// object, a layer, a map, the maps of a receiver or a selection): every
// coordinate of the scope moves by the difference of the antenna offsets
// and the changed antenna columns are stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvx {

class TXNV_Database;

// The fields of the rover antenna the user changed; lengths in metres.
struct RFieldAntennaChange {
    std::optional<std::string> Type;
    std::optional<double> Height;
    std::optional<bool> Vertical;  // true: a vertical height to the reference point
    std::optional<double> North, East, Up;
    bool Empty() const { return !Type && !Height && !Vertical && !North && !East && !Up; }
};

// The WHERE clause of the scope by the property window's page kind (0 point,
// 1 polyline or polygon, 2 object, 3 layer, 4 map, 5 receiver, 6 selection,
// 7 curve, 8 line, 9 alignment); the selection's ids for kind 6. Ids are
// written as integers only.
std::string FieldScopeClause(int pageKind, int32_t id, const std::vector<int32_t>& selection);

// The change applied to the scope; the coordinates moved. With one vector
// (polylines and polygons) the offset difference is taken at the scope's
// first point and moves every vertex alike; otherwise at each point's own
// position. Antenna types are looked up in the parameter database (none:
// no type parameters). Nothing is written for an empty change.
int ApplyFieldAntennaChange(TXNV_Database& project, TXNV_Database* param, const std::string& clause,
                            const RFieldAntennaChange& change, bool oneVector);

}  // namespace qvx
