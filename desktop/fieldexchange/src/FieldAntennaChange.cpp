/*
 * Applies a change of antenna settings to the points of a chosen scope and shifts their stored
 * coordinates to match. FieldScopeClause turns a page kind and an id into a WHERE clause, which
 * ApplyFieldAntennaChange splices into its row query, so both must use the same table names. The
 * rows are read into memory first. Then, within one transaction, the old and new antenna of a
 * point give an offset vector, which is added to its coordinates before the changed error columns
 * are stored.
 */
#include "fieldexchange/FieldAntennaChange.h"

#include "core/ProgramDatabase.h"
#include "core/ProgramRecordset.h"
#include "core/Transaction.h"
#include "fieldexchange/FieldPointTable.h"
#include "gnss/Antenna.h"
#include "localization/VectorGeometry.h"

#include <map>

namespace qvx {

namespace {

// Null columns become zero, an empty type or false while the rows are read, so the later steps
// need no null checks. AntS is handed to Describe as its vertical flag.
struct RErrorRow {
    int32_t PointID = 0, CoordID = 0;
    std::string AntID;
    double AntH = 0, AntNO = 0, AntEO = 0, AntVO = 0;
    bool AntS = true;
};

// Exactly one of Slant and ToARP is set, depending on vertical. Without a parameter database or a
// type the load is skipped and the measured values are still filled in.
void Describe(TQVX_Antenna& a, TXNV_Database* param, const std::string& type, double height, bool vertical, double north,
              double east, double up) {
    a.Database = param;
    if (param && !type.empty()) {
        try {
            a.LoadByID(type);
        } catch (const std::exception&) {
            // An unknown or damaged type keeps no type parameters.
        }
    }
    // These assignments come after LoadByID so that the caller's values win over whatever the load
    // put there, and so that the ID is kept, cut to 60 characters, even when the load failed.
    a.ID = type.substr(0, 60);
    a.Height = height;
    a.Slant = !vertical;
    a.ToARP = vertical;
    a.DeltaN = north;
    a.DeltaE = east;
    a.DeltaH = up;
}

// The absolute position of the point's shown coordinate (the table's query
// adds the base of a vector); the raw row when the point is not listed.
TLocVec3 PositionOf(TXNV_Database& project, int32_t pointID, int32_t coordID) {
    RFieldPointFilters f;
    f.Points = std::to_string(pointID);
    auto rs = project.OpenRecordset(FieldPointQuery(false, f, {}));
    // A listed point whose X is null falls through to the raw row as well. When that row is
    // missing too, the result is the origin.
    if (!rs->Eof() && !rs->GetValue("X").IsNull()) return {rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z")};
    auto c = project.OpenRecordsetBound("SELECT X, Y, Z FROM AldoraCoord WHERE CoordID = ?", {dao::Variant(coordID)});
    if (c->Eof()) return {0, 0, 0};
    return {c->GetDouble("X"), c->GetDouble("Y"), c->GetDouble("Z")};
}

}  // namespace

// The clause starts with a blank because it is appended directly to the last table name of the
// query. Page kinds not listed are treated as a single point id.
std::string FieldScopeClause(int pageKind, int32_t id, const std::vector<int32_t>& selection) {
    const std::string one = std::to_string(id);
    switch (pageKind) {
        case 2:
            return " WHERE (AldoraObject.ObjectID in (" + one + "))";
        case 3:
            return " WHERE (AldoraObject.LayerID in (" + one + "))";
        case 4:
            return " WHERE (AldoraMap.MapID in (" + one + "))";
        case 5:
            // RID is joined to MapType, so id 0 cannot be looked up as a receiver row and selects
            // the maps whose MapType is 0 instead.
            return id ? " WHERE (AldoraReceiverInfo.RID in (" + one + "))" : " WHERE AldoraMap.MapType in (0)";
        case 6: {
            std::string ids;
            // A selection of 4 and 9 gives "4,9". An empty selection gives "0", because an empty
            // IN list would not be valid SQL.
            for (int32_t s : selection) ids += (ids.empty() ? "" : ",") + std::to_string(s);
            return " WHERE (AldoraComp.PointID in (" + (ids.empty() ? std::string("0") : ids) + "))";
        }
        default:
            return " WHERE (AldoraComp.PointID in (" + one + "))";
    }
}

// Returns the number of coordinate rows updated, not the number of points; a point with three
// coordinates that have error rows counts as three. An empty change or scope returns 0 before a
// transaction is opened.
int ApplyFieldAntennaChange(TXNV_Database& project, TXNV_Database* param, const std::string& clause,
                            const RFieldAntennaChange& change, bool oneVector) {
    if (change.Empty()) return 0;
    std::vector<RErrorRow> rows;
    {
        // The block ends the recordset before the updates begin. Ordering by PointID keeps the
        // rows of a point together, which the loop below needs to work out one vector per point.
        // The inner join leaves out coordinates without an error row.
        auto rs = project.OpenRecordset(
            "SELECT AldoraCoord.PointID, AldoraCoord.CoordID, AldoraError.AntID, AldoraError.AntH, AldoraError.AntS, "
            "AldoraError.AntNO, AldoraError.AntEO, AldoraError.AntVO FROM AldoraCoord INNER JOIN AldoraError ON "
            "AldoraCoord.CoordID = AldoraError.CoordID WHERE AldoraCoord.PointID IN (SELECT DISTINCT AldoraComp.PointID "
            "FROM ((AldoraComp INNER JOIN AldoraObject ON AldoraComp.ObjectID = AldoraObject.ObjectID) INNER JOIN "
            "AldoraMap ON AldoraObject.MapID = AldoraMap.MapID) LEFT JOIN AldoraReceiverInfo ON AldoraMap.MapType = "
            "AldoraReceiverInfo.RID" +
            clause + ") ORDER BY AldoraCoord.PointID, AldoraCoord.CoordID");
        while (!rs->Eof()) {
            RErrorRow r;
            r.PointID = rs->GetInteger("PointID");
            r.CoordID = rs->GetInteger("CoordID");
            auto num = [&rs](const char* c) { return rs->GetValue(c).IsNull() ? 0.0 : rs->GetDouble(c); };
            r.AntID = rs->GetValue("AntID").IsNull() ? std::string() : rs->GetString("AntID");
            r.AntH = num("AntH");
            r.AntNO = num("AntNO");
            r.AntEO = num("AntEO");
            r.AntVO = num("AntVO");
            r.AntS = !rs->GetValue("AntS").IsNull() && rs->GetInteger("AntS") != 0;
            rows.push_back(std::move(r));
            rs->MoveNext();
        }
    }
    if (rows.empty()) return 0;
    ScopedTransaction transaction(project);
    // With oneVector, the vector of the first point is kept here and reused for the points after
    // it; otherwise a new one is computed per point.
    std::optional<TLocVec3> shared;
    int32_t lastPoint = 0;
    TLocVec3 vector{0, 0, 0};
    RErrorRow base;
    for (const RErrorRow& r : rows) {
        if (r.PointID != lastPoint || lastPoint == 0) {
            // The first row of each point gives its old antenna.
            lastPoint = r.PointID;
            base = r;
            TQVX_Antenna before, after;
            Describe(before, param, r.AntID, r.AntH, r.AntS, r.AntNO, r.AntEO, r.AntVO);
            // Settings that are not being changed fall back to the old value, so they are equal on
            // both sides. With only Height changed from 1.5 to 1.8, before and after differ in
            // that height alone.
            Describe(after, param, change.Type.value_or(r.AntID), change.Height.value_or(r.AntH),
                     change.Vertical.value_or(r.AntS), change.North.value_or(r.AntNO), change.East.value_or(r.AntEO),
                     change.Up.value_or(r.AntVO));
            if (oneVector && shared)
                vector = *shared;
            else {
                // The position is read before the rows of this point are updated, so the delta is
                // taken at the old place.
                vector = AntennaOffsetDelta(before, after, PositionOf(project, r.PointID, r.CoordID));
                if (oneVector) shared = vector;
            }
        }
        // The addition happens in the database, so the coordinates of a point keep their own
        // values and move by the same vector: with a first component of 0.3, an X of 100 becomes
        // 100.3.
        project.ExecuteBound(
            "UPDATE AldoraCoord SET X = X + ?, Y = Y + ?, Z = Z + ? WHERE CoordID = ?",
            {dao::Variant(vector[0]), dao::Variant(vector[1]), dao::Variant(vector[2]), dao::Variant(r.CoordID)});
        // Only the changed columns are stored.
        if (change.Type)
            project.ExecuteBound("UPDATE AldoraError SET AntID = ? WHERE CoordID = ?",
                                 {dao::Variant(*change.Type), dao::Variant(r.CoordID)});
        if (change.Height)
            project.ExecuteBound("UPDATE AldoraError SET AntH = ? WHERE CoordID = ?",
                                 {dao::Variant(*change.Height), dao::Variant(r.CoordID)});
        if (change.Vertical)
            project.ExecuteBound("UPDATE AldoraError SET AntS = ? WHERE CoordID = ?",
                                 {dao::Variant(static_cast<int32_t>(*change.Vertical ? -1 : 0)), dao::Variant(r.CoordID)});
        if (change.North)
            project.ExecuteBound("UPDATE AldoraError SET AntNO = ? WHERE CoordID = ?",
                                 {dao::Variant(*change.North), dao::Variant(r.CoordID)});
        if (change.East)
            project.ExecuteBound("UPDATE AldoraError SET AntEO = ? WHERE CoordID = ?",
                                 {dao::Variant(*change.East), dao::Variant(r.CoordID)});
        if (change.Up)
            project.ExecuteBound("UPDATE AldoraError SET AntVO = ? WHERE CoordID = ?",
                                 {dao::Variant(*change.Up), dao::Variant(r.CoordID)});
    }
    transaction.Commit();
    return static_cast<int>(rows.size());
}

}  // namespace qvx
