/*
 * Sets what a field point, fan or ray is snapped to and reads the result back. A snap is a pair:
 * ActiveC is the kind, and SiteID is the id of the target, whose table depends on the kind. For a
 * manual position the Upsert functions store the coordinate first and return its id, and a
 * separate Apply call then writes kind and target. The automatic functions find sites by distance
 * or by GUID and write the pair themselves. The query builders for points reuse the expressions of
 * FieldPointTable, so both show the same positions.
 */
#include "fieldexchange/FieldSnap.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "core/ProgramRecordset.h"
#include "core/ResStrings.h"
#include "core/Transaction.h"
#include "fieldexchange/FieldPointTable.h"

#include <algorithm>

namespace qvx {

namespace {

// The statement must name its column N. A missing row and a Null value both give an empty text.
std::string TextOf(TXNV_Database& project, const char* sql, int32_t id) {
    auto rs = project.OpenRecordsetBound(sql, {dao::Variant(id)});
    if (rs->Eof()) return {};
    dao::Variant v = rs->GetValue("N");
    return v.IsNull() ? std::string() : v.AsString();
}

// The manual coordinate row that `select` finds (by its CoordID) takes the
// new X, Y, Z; returns that CoordID, or nothing when there is no such row.
std::optional<int32_t> UpdateFoundCoord(TXNV_Database& project, const char* select, std::initializer_list<dao::Variant> keys,
                                        const char* update, double x, double y, double z) {
    // The inner block closes the recordset before the row it came from is updated. If several rows
    // match, the first one returned is used, so the order of the select decides.
    int32_t id = 0;
    {
        auto rs = project.OpenRecordsetBound(select, keys);
        if (rs->Eof()) return std::nullopt;
        id = rs->GetInteger("CoordID");
    }
    project.ExecuteBound(update, {dao::Variant(x), dao::Variant(y), dao::Variant(z), dao::Variant(id)});
    return id;
}

// Adds a coordinate row and returns the CoordID it was given.
int32_t InsertCoord(TXNV_Database& project, const char* insert, std::initializer_list<dao::Variant> values, const char* lastID) {
    // The new id is read back as the highest one in the table. This holds only while ids grow and
    // nothing else is inserted between the two statements.
    project.ExecuteBound(insert, values);
    dao::Variant id;
    project.QueryValue(lastID, {}, 0, id);
    return id.AsInt32();
}

}  // namespace

// Only kinds 9 and 10 use the id. Kinds that offset a point, such as 5 and 7, fall to the default
// and show [None]. A reference point or site that is not found leaves the brackets empty.
std::string CoordKindCaption(TXNV_Database& project, int kind, int32_t id) {
    const std::string head = GetStr(377);
    switch (kind) {
        case 6:
        case 8:
            return head + " " + GetStr(563);
        case 9:
            return head + " [" + TextOf(project, "SELECT Name AS N FROM ReferencePoint WHERE PointID = ?", id) + "]";
        case 10:
            return head + " [" + TextOf(project, "SELECT SiteName AS N FROM Site WHERE SiteID = ?", id) + "]";
        default:
            return head + " [None]";
    }
}

// A base row can be shared by several points, so an existing one with the same values is reused
// and never changed. The comparison is exact: a difference in the last digit makes a new row.
int32_t UpsertBaseCoord(TXNV_Database& project, double x, double y, double z) {
    {
        auto rs = project.OpenRecordsetBound("SELECT BCoordID FROM AldoraBaseCoord WHERE X = ? AND Y = ? AND Z = ?",
                                             {dao::Variant(x), dao::Variant(y), dao::Variant(z)});
        if (!rs->Eof()) return rs->GetInteger("BCoordID");
    }
    return InsertCoord(project, "INSERT INTO AldoraBaseCoord (X, Y, Z) VALUES (?, ?, ?)",
                       {dao::Variant(x), dao::Variant(y), dao::Variant(z)}, "SELECT Max(BCoordID) FROM AldoraBaseCoord");
}

// Unlike UpsertBaseCoord, this overwrites the row that the point already has for the type. For
// kind 8 the returned CoordID is what SiteID has to hold, because the queries find the manual
// coordinate through it. The point itself is not changed here.
int32_t UpsertManualCoord(TXNV_Database& project, int32_t pointID, int coordType, double x, double y, double z) {
    const dao::Variant point(pointID), type(static_cast<int32_t>(coordType));
    if (auto id = UpdateFoundCoord(project, "SELECT CoordID FROM AldoraCoord WHERE PointID = ? AND CoordType = ?", {point, type},
                                   "UPDATE AldoraCoord SET X = ?, Y = ?, Z = ? WHERE CoordID = ?", x, y, z))
        return *id;
    return InsertCoord(project, "INSERT INTO AldoraCoord (PointID, CoordType, X, Y, Z) VALUES (?, ?, ?, ?, ?)",
                       {point, type, dao::Variant(x), dao::Variant(y), dao::Variant(z)}, "SELECT Max(CoordID) FROM AldoraCoord");
}

// Without a target, or with target 0, only the kind changes and the old SiteID stays. The result
// counts the updates sent, so an id that does not exist still counts when baseMode is off.
int ApplyFieldSnap(TXNV_Database& project, const std::vector<int32_t>& pointIDs, int kind, std::optional<int32_t> target,
                   bool baseMode) {
    int changed = 0;
    ScopedTransaction transaction(project);
    for (int32_t id : pointIDs) {
        // In base mode the other kinds need a device base to replace, so points whose SiteBaseID
        // is Null or 0 are skipped. With bases 7, 0 and Null and kind 5, only the first point
        // changes. Kind 4 needs no test, because the expressions treat it as 3 when the base is 0.
        if (baseMode && kind != 4) {
            dao::Variant base;
            project.QueryValue("SELECT SiteBaseID FROM AldoraPoint WHERE PointID = " + std::to_string(id), {}, 0, base);
            if (base.IsNull() || base.AsInt32() == 0) continue;
        }
        if (target && *target != 0)
            project.ExecuteBound("UPDATE AldoraPoint SET ActiveC = ?, SiteID = ? WHERE PointID = ?",
                                 {dao::Variant(static_cast<int32_t>(kind)), dao::Variant(*target), dao::Variant(id)});
        else
            project.ExecuteBound("UPDATE AldoraPoint SET ActiveC = ? WHERE PointID = ?",
                                 {dao::Variant(static_cast<int32_t>(kind)), dao::Variant(id)});
        ++changed;
    }
    transaction.Commit();
    return changed;
}

// Ties device bases to known sites: the point becomes kind 5, so its position is the site plus its
// own coordinate. SiteBaseID is left as it was. The site list is read once before the loop, and a
// site stays available after use, so several points measured from one base can share it.
int AutoSnapBasesToSites(TXNV_Database& project, const std::vector<int32_t>& pointIDs) {
    const std::vector<RSnapSite> free = UnoccupiedSites(project);
    int snapped = 0;
    ScopedTransaction transaction(project);
    for (int32_t id : pointIDs) {
        auto rs = project.OpenRecordsetBound(
            "SELECT AldoraBaseCoord.X, AldoraBaseCoord.Y, AldoraBaseCoord.Z FROM AldoraPoint INNER JOIN AldoraBaseCoord ON "
            "AldoraPoint.SiteBaseID = AldoraBaseCoord.BCoordID WHERE AldoraPoint.PointID = ?",
            {dao::Variant(id)});
        // No row means that the point is unknown or has no device base.
        if (rs->Eof()) continue;
        const Vec3 base = {rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z")};
        rs.reset();
        // The first site in list order with a horizontal distance below 100.0 is taken, even if a
        // later one is nearer. Height plays no part.
        for (const RSnapSite& s : free)
            if (HorizontalDistanceXYZ(s.XYZ, base) < 100.0) {
                project.ExecuteBound("UPDATE AldoraPoint SET ActiveC = 5, SiteID = ? WHERE PointID = ?",
                                     {dao::Variant(s.ID), dao::Variant(id)});
                ++snapped;
                break;
            }
    }
    transaction.Commit();
    return snapped;
}

// A site qualifies when at least one of its record sets has no occupation, or has one whose GUID
// belongs to no field point. A site with one matched and one unmatched occupation is therefore
// listed too. Sites without a record set do not appear.
std::vector<RSnapSite> UnoccupiedSites(TXNV_Database& project) {
    std::vector<RSnapSite> out;
    auto rs = project.OpenRecordset(
        "SELECT Site.SiteID, Site.SiteName, Site.X, Site.Y, Site.Z FROM ((Site INNER JOIN Recordset ON Site.SiteID = "
        "Recordset.SiteID) LEFT JOIN Occupations ON Recordset.FileID = Occupations.FileId) LEFT JOIN AldoraPoint ON "
        "Occupations.[_GUID] = AldoraPoint.[_GUID] WHERE (((AldoraPoint.[_GUID]) Is Null))");
    for (; !rs->Eof(); rs->MoveNext()) {
        const dao::Variant name = rs->GetValue("SiteName");
        const int32_t id = rs->GetInteger("SiteID");
        // A site of several record sets is listed once.
        if (std::any_of(out.begin(), out.end(), [id](const RSnapSite& s) { return s.ID == id; })) continue;
        out.push_back(
            {id, name.IsNull() ? std::string() : name.AsString(), {rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z")}});
    }
    return out;
}

// Looks first for an occupation with the point's GUID and takes the site of its record set. Only
// when there is none does it look for a site that carries the GUID itself.
std::optional<int32_t> SiteOfFieldPoint(TXNV_Database& project, int32_t pointID) {
    {
        auto rs = project.OpenRecordsetBound(
            "SELECT Site.SiteID FROM AldoraPoint INNER JOIN (Occupations INNER JOIN (Recordset INNER JOIN Site ON "
            "Recordset.SiteID = Site.SiteID) ON Occupations.FileId = Recordset.FileID) ON AldoraPoint.[_GUID] = "
            "Occupations.[_GUID] WHERE AldoraPoint.PointID = ?",
            {dao::Variant(pointID)});
        if (!rs->Eof()) return rs->GetInteger("SiteID");
    }
    auto rs = project.OpenRecordsetBound(
        "SELECT Site.SiteID FROM AldoraPoint AS tp INNER JOIN Site ON tp.[_GUID] = Site.[_GUID] WHERE tp.PointID = ?",
        {dao::Variant(pointID)});
    if (!rs->Eof()) return rs->GetInteger("SiteID");
    return std::nullopt;
}

// Uses kind 10, so the point takes over the site's position and its own coordinate no longer
// counts, unlike the offset set by AutoSnapBasesToSites. Points without a site keep their snap. An
// id given twice is updated and counted twice.
int AutoSnapPointsToSites(TXNV_Database& project, const std::vector<int32_t>& pointIDs) {
    std::vector<int32_t> ids = pointIDs;
    std::sort(ids.begin(), ids.end());
    int snapped = 0;
    ScopedTransaction transaction(project);
    for (int32_t id : ids) {
        const std::optional<int32_t> site = SiteOfFieldPoint(project, id);
        if (!site) continue;
        project.ExecuteBound("UPDATE AldoraPoint SET ActiveC = 10, SiteID = ? WHERE PointID = ?",
                             {dao::Variant(*site), dao::Variant(id)});
        ++snapped;
    }
    transaction.Commit();
    return snapped;
}

// Selects the data for the snap of the given points. Own coordinates come only from rows of
// CoordType 4. They are joined with LEFT, so a point without one still gives a row, but its
// position is Null for kinds 3 to 7, which need that coordinate.
std::string FieldPointSnapQuery(const std::vector<int32_t>& pointIDs) {
    std::string ids;
    for (int32_t id : pointIDs) ids += (ids.empty() ? "" : ",") + std::to_string(id);
    // An empty IN list is not valid SQL, so id 0 is asked for instead.
    if (ids.empty()) ids = "0";
    return "SELECT AldoraPoint.PointID, AldoraPoint.ActiveC, AldoraPoint.SiteID, AldoraCoord.CoordID, AldoraCoord.CoordID "
           "AS ID, AldoraPoint.SiteBaseID, AldoraCoord.CoordType, " +
           FieldPointCoordExpr('X') + " AS X, " + FieldPointCoordExpr('Y') + " AS Y, " + FieldPointCoordExpr('Z') + " AS Z, " +
           FieldPointBaseExpr('X') + " AS BX, " + FieldPointBaseExpr('Y') + " AS [BY], " + FieldPointBaseExpr('Z') + " AS BZ, " +
           FieldPointSnapNameExpr() + " AS Name, " + FieldPointSnapBaseNameExpr() +
           " AS BName FROM (((((AldoraPoint LEFT JOIN Site ON AldoraPoint.SiteID = Site.SiteID) LEFT JOIN "
           "ReferencePoint ON AldoraPoint.SiteID = ReferencePoint.PointID) LEFT JOIN AldoraBaseCoord ON "
           "AldoraPoint.SiteBaseID = AldoraBaseCoord.BCoordID) LEFT JOIN AldoraBaseCoord AS AldoraBaseCoord_1 ON "
           "AldoraPoint.SiteID = AldoraBaseCoord_1.BCoordID) LEFT JOIN AldoraCoord AS AldoraCoord_1 ON "
           "AldoraPoint.SiteID = AldoraCoord_1.CoordID) LEFT JOIN [SELECT AldoraCoord.* FROM AldoraCoord WHERE "
           "AldoraCoord.CoordType=4]. AS AldoraCoord ON AldoraPoint.PointID = AldoraCoord.PointID WHERE "
           "AldoraPoint.PointID in (" +
           ids + ") ORDER BY AldoraPoint.PointID";
}

// Nothing is returned only if the point does not exist. Where several coordinate rows match, the
// first one is used.
std::optional<RFieldPointSnap> ReadFieldPointSnap(TXNV_Database& project, int32_t pointID) {
    auto rs = project.OpenRecordset(FieldPointSnapQuery({pointID}));
    if (rs->Eof()) return std::nullopt;
    // Null becomes 0 here, and likewise 0.0 and an empty text below. A position that could not be
    // computed thus reads as 0, 0, 0 and cannot be told from a real zero.
    auto integer = [&rs](const char* c) {
        const dao::Variant v = rs->GetValue(c);
        return v.IsNull() ? 0 : v.AsInt32();
    };
    auto real = [&rs](const char* c) {
        const dao::Variant v = rs->GetValue(c);
        return v.IsNull() ? 0.0 : v.AsDouble();
    };
    auto text = [&rs](const char* c) {
        const dao::Variant v = rs->GetValue(c);
        return v.IsNull() ? std::string() : v.AsString();
    };
    RFieldPointSnap r;
    r.PointID = integer("PointID");
    r.ActiveC = integer("ActiveC");
    r.SiteID = integer("SiteID");
    r.CoordID = integer("CoordID");
    r.SiteBaseID = integer("SiteBaseID");
    r.CoordType = integer("CoordType");
    r.Point = {real("X"), real("Y"), real("Z")};
    r.Base = {real("BX"), real("BY"), real("BZ")};
    r.Name = text("Name");
    r.BName = text("BName");
    return r;
}

// A point can have several rows of type 8; they are returned in ascending CoordID.
std::vector<Vec3> FieldPointManualCoords(TXNV_Database& project, int32_t pointID) {
    std::vector<Vec3> out;
    auto rs = project.OpenRecordsetBound("SELECT X, Y, Z FROM AldoraCoord WHERE PointID = ? AND CoordType = 8 ORDER BY CoordID",
                                         {dao::Variant(pointID)});
    for (; !rs->Eof(); rs->MoveNext()) out.push_back({rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z")});
    return out;
}

// Gives kind and target if all the points found agree, otherwise nothing. Points with (5, 12) and
// (5, 12) form one group and return it; (5, 12) and (5, 13) form two and return nothing. Ids that
// do not exist are ignored.
std::optional<std::pair<int32_t, int32_t>> SharedFieldSnap(TXNV_Database& project, const std::vector<int32_t>& pointIDs) {
    if (pointIDs.empty()) return std::nullopt;
    std::string ids;
    for (int32_t id : pointIDs) ids += (ids.empty() ? "" : ",") + std::to_string(id);
    auto rs = project.OpenRecordset(
        "SELECT AldoraPoint.ActiveC, AldoraPoint.SiteID FROM AldoraPoint WHERE "
        "(((AldoraPoint.PointID) In (" +
        ids + "))) GROUP BY AldoraPoint.ActiveC, AldoraPoint.SiteID");
    if (rs->Eof()) return std::nullopt;
    // Null is read as 0 only after grouping, so a point with a Null SiteID and one with 0 still
    // count as different.
    auto value = [&rs](const char* c) {
        const dao::Variant v = rs->GetValue(c);
        return v.IsNull() ? 0 : v.AsInt32();
    };
    const std::pair<int32_t, int32_t> first{value("ActiveC"), value("SiteID")};
    rs->MoveNext();
    if (!rs->Eof()) return std::nullopt;
    return first;
}

namespace {

// The 0 for an empty list keeps the IN clause valid.
std::string IdList(const std::vector<int32_t>& ids) {
    std::string out;
    for (int32_t id : ids) out += (out.empty() ? "" : ",") + std::to_string(id);
    return out.empty() ? "0" : out;
}

// The position and name of a fan's or ray's kind; manual is the kinds that
// read their own Coords row.
std::string ObjectSnapColumns(const char* table, const char* manual) {
    // The text begins with a comma, because it continues the column list of the caller. The manual
    // condition is tested first, then kinds 9 and 10; the remaining kinds give 0. For a fan of
    // kind 10 the X column thus comes down to Site.X.
    std::string out;
    const std::string kind = std::string(table) + ".ActiveC";
    for (const char* axis : {"X", "Y", "Z"}) {
        out += std::string(", IIf(") + manual + ", Coords." + axis + ", IIf(" + kind + "=9, ReferencePoint." + axis + ", IIf(" +
               kind + "=10, Site." + axis + ", 0))) AS " + axis;
    }
    // The name tests for kind 8 alone and not for the manual condition, so a fan of kind 4 reads
    // its position from Coords but has an empty name.
    out += ", IIf(" + kind + "=8, 'Manual', IIf(" + kind + "=9, ReferencePoint.Name, IIf(" + kind +
           "=10, Site.SiteName, ''))) AS Name";
    return out;
}

// Fans and rays share this reader; only the id column differs, which is why its name is passed in.
// Both queries must supply ActiveC, SiteID, CoordID, X, Y, Z and Name.
std::optional<RObjectSnap> ReadObjectSnap(TXNV_Database& project, const std::string& sql, const char* idField) {
    auto rs = project.OpenRecordset(sql);
    if (rs->Eof()) return std::nullopt;
    auto integer = [&rs](const char* c) {
        const dao::Variant v = rs->GetValue(c);
        return v.IsNull() ? 0 : v.AsInt32();
    };
    auto real = [&rs](const char* c) {
        const dao::Variant v = rs->GetValue(c);
        return v.IsNull() ? 0.0 : v.AsDouble();
    };
    RObjectSnap r;
    r.ID = integer(idField);
    r.ActiveC = integer("ActiveC");
    r.SiteID = integer("SiteID");
    r.CoordID = integer("CoordID");
    r.XYZ = {real("X"), real("Y"), real("Z")};
    const dao::Variant n = rs->GetValue("Name");
    r.Name = n.IsNull() ? std::string() : n.AsString();
    return r;
}

}  // namespace

// The coordinate is found by object and by a CoordType equal to the current kind, not through
// SiteID. Several matches are sorted by CoordID, so ReadFanSnap gets the lowest, the same row that
// UpsertFanManualCoord overwrites.
std::string FanSnapQuery(const std::vector<int32_t>& objectIDs) {
    return "SELECT Objects.ObjectID, Objects.ActiveC, Objects.SiteID, Coords.CoordID, Coords.CoordID AS ID, "
           "Coords.CoordType" +
           ObjectSnapColumns("Objects", "Objects.ActiveC=4 Or Objects.ActiveC=8") +
           " FROM ((Objects LEFT JOIN Site ON Objects.SiteID = Site.SiteID) LEFT JOIN ReferencePoint ON "
           "Objects.SiteID = ReferencePoint.PointID) LEFT JOIN Coords ON (Objects.ObjectID = Coords.ObjectID AND "
           "Coords.CoordType = Objects.ActiveC) WHERE Objects.ObjectID in (" +
           IdList(objectIDs) + ") ORDER BY Objects.ObjectID, Coords.CoordID";
}

// A ray finds its manual coordinate through SiteID, as a field point does. The join does not test
// the kind, so CoordID has meaning only for kind 8; with other kinds SiteID belongs to another
// table.
std::string RaySnapQuery(const std::vector<int32_t>& fanIDs) {
    return "SELECT DrawFan.FanID, DrawFan.ActiveC, DrawFan.SiteID, Coords.CoordID" +
           ObjectSnapColumns("DrawFan", "DrawFan.ActiveC=8") +
           " FROM (((DrawFan INNER JOIN Objects ON DrawFan.ObjectID = Objects.ObjectID) LEFT JOIN Site ON "
           "DrawFan.SiteID = Site.SiteID) LEFT JOIN ReferencePoint ON DrawFan.SiteID = ReferencePoint.PointID) LEFT "
           "JOIN Coords ON Coords.CoordID = DrawFan.SiteID WHERE (DrawFan.FanID) In (" +
           IdList(fanIDs) + ") ORDER BY Objects.ObjectID";
}

std::optional<RObjectSnap> ReadFanSnap(TXNV_Database& project, int32_t objectID) {
    return ReadObjectSnap(project, FanSnapQuery({objectID}), "ObjectID");
}

std::optional<RObjectSnap> ReadRaySnap(TXNV_Database& project, int32_t fanID) {
    return ReadObjectSnap(project, RaySnapQuery({fanID}), "FanID");
}

// Neither the fan's kind nor its SiteID is written here. Until ActiveC is 8, FanSnapQuery does not
// read this row.
int32_t UpsertFanManualCoord(TXNV_Database& project, int32_t objectID, double x, double y, double z) {
    if (auto id = UpdateFoundCoord(project, "SELECT CoordID FROM Coords WHERE ObjectID = ? AND CoordType = 8 ORDER BY CoordID",
                                   {dao::Variant(objectID)}, "UPDATE Coords SET X = ?, Y = ?, Z = ? WHERE CoordID = ?", x, y, z))
        return *id;
    return InsertCoord(project, "INSERT INTO Coords (ObjectID, CoordType, X, Y, Z) VALUES (?, 8, ?, ?, ?)",
                       {dao::Variant(objectID), dao::Variant(x), dao::Variant(y), dao::Variant(z)},
                       "SELECT Max(CoordID) FROM Coords");
}

// The caller has to pass the returned id to ApplyRaySnap with kind 8. Without that the ray does
// not refer to a new row, and the next call would insert another.
int32_t UpsertRayManualCoord(TXNV_Database& project, int32_t fanID, double x, double y, double z) {
    const dao::Variant type(static_cast<int32_t>(kRayManualCoordType));
    // The row is overwritten only if the ray is already manual and the row belongs to the same
    // object and has the ray type. This keeps a SiteID that means a site or reference point from
    // changing a coordinate with the same number.
    if (auto id = UpdateFoundCoord(
            project,
            "SELECT Coords.CoordID FROM DrawFan INNER JOIN Coords ON DrawFan.SiteID = Coords.CoordID WHERE "
            "DrawFan.FanID = ? AND DrawFan.ActiveC = 8 AND Coords.ObjectID = DrawFan.ObjectID AND Coords.CoordType = ?",
            {dao::Variant(fanID), type}, "UPDATE Coords SET X = ?, Y = ?, Z = ? WHERE CoordID = ?", x, y, z))
        return *id;
    dao::Variant fan;
    project.QueryValueBound("SELECT ObjectID FROM DrawFan WHERE FanID = ?", {dao::Variant(fanID)}, 0, fan);
    // Stops before the insert, which needs the ray's object.
    if (fan.IsNull()) throw ExceptionQVX("The ray " + std::to_string(fanID) + " does not exist.");
    return InsertCoord(project, "INSERT INTO Coords (ObjectID, CoordType, X, Y, Z) VALUES (?, ?, ?, ?, ?)",
                       {dao::Variant(fan.AsInt32()), type, dao::Variant(x), dao::Variant(y), dao::Variant(z)},
                       "SELECT Max(CoordID) FROM Coords");
}

// The count tells an unknown object apart, for which false is returned. Unlike ApplyFieldSnap, the
// target is always written, so 0 clears SiteID.
bool ApplyFanSnap(TXNV_Database& project, int32_t objectID, int kind, int32_t target) {
    dao::Variant n;
    project.QueryValueBound("SELECT Count(*) FROM Objects WHERE ObjectID = ?", {dao::Variant(objectID)}, 0, n);
    if (n.IsNull() || n.AsInt32() == 0) return false;
    project.ExecuteBound("UPDATE Objects SET ActiveC = ?, SiteID = ? WHERE ObjectID = ?",
                         {dao::Variant(static_cast<int32_t>(kind)), dao::Variant(target), dao::Variant(objectID)});
    return true;
}

// The old kind and target are read before the update overwrites them, because they decide whether
// a manual coordinate is left behind. An unknown ray gives false and changes nothing.
bool ApplyRaySnap(TXNV_Database& project, int32_t fanID, int kind, int32_t target) {
    int32_t oldKind = 0, oldTarget = 0;
    {
        auto rs = project.OpenRecordsetBound("SELECT ActiveC, SiteID FROM DrawFan WHERE FanID = ?", {dao::Variant(fanID)});
        if (rs->Eof()) return false;
        const dao::Variant k = rs->GetValue("ActiveC"), t = rs->GetValue("SiteID");
        oldKind = k.IsNull() ? 0 : k.AsInt32();
        oldTarget = t.IsNull() ? 0 : t.AsInt32();
    }
    ScopedTransaction transaction(project);
    project.ExecuteBound("UPDATE DrawFan SET ActiveC = ?, SiteID = ? WHERE FanID = ?",
                         {dao::Variant(static_cast<int32_t>(kind)), dao::Variant(target), dao::Variant(fanID)});
    // Removes the ray's former manual row once it is no longer used. From (8, 41), a change to
    // (10, 3) or (8, 57) deletes row 41, while (8, 41) again keeps it, which is the case after
    // UpsertRayManualCoord has overwritten it in place. The type in the condition spares rows that
    // are not ray coordinates.
    if (oldKind == 8 && oldTarget > 0 && (kind != 8 || target != oldTarget))
        project.ExecuteBound("DELETE FROM Coords WHERE CoordID = ? AND CoordType = ?",
                             {dao::Variant(oldTarget), dao::Variant(static_cast<int32_t>(kRayManualCoordType))});
    transaction.Commit();
    return true;
}

}  // namespace qvx
