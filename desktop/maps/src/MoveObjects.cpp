/*
 * Renames a layer and moves map objects by one vector, first in the database and then in the
 * objects held in memory. The SQL runs in a transaction, so a failure there is rolled back and
 * rethrown before anything in memory changes. Once it commits, points and path vertices are
 * shifted and their owners recalculated upwards.
 */
#include "maps/MoveObjects.h"

#include "core/ProgramDatabase.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace qvx {

// Counts up until exists() turns a name down; a name that is free comes back unchanged. With
// "Road" and "Road_1" taken, the candidates run "Road", "Road_1", "Road_2". "Road_x" has no number
// after its last underscore, so it becomes "Road_x_1".
std::string NextMovedLayerName(const std::string& name, const std::function<bool(const std::string&)>& exists) {
    std::string candidate = name;
    while (exists(candidate)) {
        const size_t bar = candidate.rfind('_');
        long long n = 0;
        bool numbered = false;
        if (bar != std::string::npos && bar + 1 < candidate.size()) {
            const char* first = candidate.data() + bar + 1;
            const char* last = candidate.data() + candidate.size();
            const auto [end, ec] = std::from_chars(first, last, n);
            numbered = ec == std::errc() && end == last && n >= 0;
        }
        candidate = numbered ? candidate.substr(0, bar + 1) + std::to_string(n + 1) : candidate + "_1";
    }
    return candidate;
}

namespace {

void Shift(TQMV_Coord& c, const Vec3& v) {
    c.X += v[0], c.Y += v[1], c.Z += v[2];
    c.Recalculate();
}

}  // namespace

void MoveDynamicObjects(TXNV_Database& db, const TMoveRequest& request, size_t maxIdText) {
    std::vector<int32_t> ids;
    for (const TQMV_ID* o : request.Objects)
        if (o && o->ID) ids.push_back(o->ID);
    std::sort(ids.begin(), ids.end());
    // Pieces run as separate statements, so an ID repeated in two of them would move its rows
    // twice.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::string idText;
    for (int32_t id : ids) idText += (idText.empty() ? "" : ",") + std::to_string(id);

    db.BeginTrans();
    try {
        if (request.Layer && !request.NewLayerName.empty())
            db.ExecuteBound("UPDATE Layers SET LayerName = ? WHERE LayerID = ?",
                            {dao::Variant(request.NewLayerName), dao::Variant(request.Layer->ID)});
        // The id pieces are numbers this code wrote: no outside text reaches the SQL.
        for (const std::string& piece : SplitIDList(idText, maxIdText))
            db.ExecuteBound("UPDATE Coords SET X = X + ?, Y = Y + ?, Z = Z + ? WHERE ObjectID IN (" + piece + ")",
                            {dao::Variant(request.Vector[0]), dao::Variant(request.Vector[1]), dao::Variant(request.Vector[2])});
        db.CommitTrans();
    } catch (...) {
        db.Rollback();
        throw;
    }

    // Set only after the commit, so the name in memory never runs ahead of the stored one.
    if (request.Layer && !request.NewLayerName.empty()) request.Layer->Name = request.NewLayerName;
    // A set, so that objects sharing an owner climb its chain once.
    std::set<TQMV_ID*> owners;
    for (TQMV_ID* o : request.Objects) {
        if (auto* p = dynamic_cast<TQMV_Point*>(o)) {
            if (p->Coord) Shift(*p->Coord, request.Vector);
        } else if (auto* path = dynamic_cast<TQMV_PathBase*>(o)) {
            for (auto& v : path->Vertices) Shift(*v, request.Vector);
        } else {
            continue;
        }
        o->Recalculate();
        if (o->Owner) owners.insert(o->Owner);
    }
    // Every owner up to the group takes the new extent.
    for (TQMV_ID* owner : owners)
        for (TQMV_ID* o = owner; o; o = o->Owner) o->Recalculate();
}

}  // namespace qvx
