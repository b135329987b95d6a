#include "fieldexchange/FieldSnap.h"

#include "core/Database.h"
#include "core/GeoRoutines.h"
#include "core/Recordset.h"
#include "core/ResStrings.h"
#include "core/Transaction.h"

namespace qvx {

namespace {

std::string TextOf(TXNV_Database& project, const char* sql, int32_t id) {
    auto rs = project.OpenRecordsetBound(sql, {dao::Variant(id)});
    if (rs->Eof()) return {};
    dao::Variant v = rs->GetValue("N");
    return v.IsNull() ? std::string() : v.AsString();
}

}  // namespace

std::string CoordKindCaption(TXNV_Database& project, int kind, int32_t id) {
    const std::string head = GetStr(377);
    switch (kind) {
    case 6:
    case 8: return head + " " + GetStr(563);
    case 9: return head + " [" + TextOf(project, "SELECT Name AS N FROM ReferencePoint WHERE PointID = ?", id) + "]";
    case 10: return head + " [" + TextOf(project, "SELECT SiteName AS N FROM Site WHERE SiteID = ?", id) + "]";
    default: return head + " [None]";
    }
}

int32_t UpsertBaseCoord(TXNV_Database& project, double x, double y, double z) {
    {
        auto rs = project.OpenRecordsetBound("SELECT BCoordID FROM AldoraBaseCoord WHERE X = ? AND Y = ? AND Z = ?",
                                             {dao::Variant(x), dao::Variant(y), dao::Variant(z)});
        if (!rs->Eof()) return rs->GetInteger("BCoordID");
    }
    project.ExecuteBound("INSERT INTO AldoraBaseCoord (X, Y, Z) VALUES (?, ?, ?)", {dao::Variant(x), dao::Variant(y), dao::Variant(z)});
    dao::Variant id;
    project.QueryValue("SELECT Max(BCoordID) FROM AldoraBaseCoord", {}, 0, id);
    return id.AsInt32();
}

int32_t UpsertManualCoord(TXNV_Database& project, int32_t pointID, int coordType, double x, double y, double z) {
    {
        auto rs = project.OpenRecordsetBound("SELECT CoordID FROM AldoraCoord WHERE PointID = ? AND CoordType = ?",
                                             {dao::Variant(pointID), dao::Variant(static_cast<int32_t>(coordType))});
        if (!rs->Eof()) {
            const int32_t id = rs->GetInteger("CoordID");
            rs.reset();
            project.ExecuteBound("UPDATE AldoraCoord SET X = ?, Y = ?, Z = ? WHERE CoordID = ?",
                                 {dao::Variant(x), dao::Variant(y), dao::Variant(z), dao::Variant(id)});
            return id;
        }
    }
    project.ExecuteBound("INSERT INTO AldoraCoord (PointID, CoordType, X, Y, Z) VALUES (?, ?, ?, ?, ?)",
                         {dao::Variant(pointID), dao::Variant(static_cast<int32_t>(coordType)), dao::Variant(x),
                          dao::Variant(y), dao::Variant(z)});
    dao::Variant id;
    project.QueryValue("SELECT Max(CoordID) FROM AldoraCoord", {}, 0, id);
    return id.AsInt32();
}

int ApplyFieldSnap(TXNV_Database& project, const std::vector<int32_t>& pointIDs, int kind, std::optional<int32_t> target,
                   bool baseMode) {
    int changed = 0;
    ScopedTransaction transaction(project);
    for (int32_t id : pointIDs) {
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

int AutoSnapBasesToSites(TXNV_Database& project, const std::vector<int32_t>& pointIDs) {
    struct RSite {
        int32_t id;
        Vec3 xyz;
    };
    std::vector<RSite> free;
    {
        auto rs = project.OpenRecordset(
            "SELECT Site.SiteID, Site.X, Site.Y, Site.Z FROM ((Site INNER JOIN Recordset ON Site.SiteID = Recordset.SiteID) "
            "LEFT JOIN Occupations ON Recordset.FileID = Occupations.FileId) LEFT JOIN AldoraPoint ON Occupations.[_GUID] = "
            "AldoraPoint.[_GUID] WHERE (((AldoraPoint.[_GUID]) Is Null))");
        while (!rs->Eof()) {
            free.push_back({rs->GetInteger("SiteID"), {rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z")}});
            rs->MoveNext();
        }
    }
    int snapped = 0;
    ScopedTransaction transaction(project);
    for (int32_t id : pointIDs) {
        auto rs = project.OpenRecordsetBound(
            "SELECT AldoraBaseCoord.X, AldoraBaseCoord.Y, AldoraBaseCoord.Z FROM AldoraPoint INNER JOIN AldoraBaseCoord ON "
            "AldoraPoint.SiteBaseID = AldoraBaseCoord.BCoordID WHERE AldoraPoint.PointID = ?",
            {dao::Variant(id)});
        if (rs->Eof()) continue;
        const Vec3 base = {rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z")};
        rs.reset();
        for (const RSite& s : free)
            if (HorizontalDistanceXYZ(s.xyz, base) < 100.0) {
                project.ExecuteBound("UPDATE AldoraPoint SET ActiveC = 5, SiteID = ? WHERE PointID = ?",
                                     {dao::Variant(s.id), dao::Variant(id)});
                ++snapped;
                break;
            }
    }
    transaction.Commit();
    return snapped;
}

}  // namespace qvx
