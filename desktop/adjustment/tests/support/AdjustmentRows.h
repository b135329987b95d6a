// Project rows the adjustment windows' tests start from: sites, record sets,
// vectors and solutions written as the processing would leave them.
#pragma once

#include "processing/ProcessObjects.h"
#include "core/ProgramDatabase.h"
#include "core/ProgramRecordset.h"

#include <cstdint>
#include <string>

namespace adjustmentrows {

// Sites A and B 12.3456 m apart (A with a 0.0123 m error ellipse and a
// comment); record sets 1 and 2 on them, record set 3 on no site.
inline void AddTwoSitesAndRecordsets(qvx::TXNV_Database& db) {
    db.Execute(
        "INSERT INTO Site (SiteID, SiteName, X, Y, Z, EllipseA, Comment) VALUES (1, 'A', 4000000, 900000, "
        "4900000, 0.0123, 'first')");
    db.Execute("INSERT INTO Site (SiteID, SiteName, X, Y, Z) VALUES (2, 'B', 4000012.3456, 900000, 4900000)");
    db.Execute("INSERT INTO Recordset (RecID, Name, SiteID) VALUES (1, 'r1', 1)");
    db.Execute("INSERT INTO Recordset (RecID, Name, SiteID) VALUES (2, 'r2', 2)");
    db.Execute("INSERT INTO Recordset (RecID, Name, SiteID) VALUES (3, 'r3', 0)");
}

// A visible vector between two record sets; times in GPS ticks.
inline void AddVector(qvx::TXNV_Database& db, int id, int rec1, int rec2, int64_t begin, int64_t end, int epochs) {
    db.ExecuteBound(
        "INSERT INTO Vector (VectorID, RecID1, RecID2, GPSTimeBeg, GPSTimeEnd, EpochQuantity, "
        "Visible) VALUES (?, ?, ?, ?, ?, ?, TRUE)",
        {id, rec1, rec2, dao::Currency{begin}, dao::Currency{end}, epochs});
}

// Solution 1 of vector 1 from site 1 to site 2 (dX 12.3456 m), visible and
// enabled for the adjustment; times in GPS ticks.
inline void AddSolutionOfFirstVector(qvx::TXNV_Database& db, int64_t begin, int64_t end) {
    db.ExecuteBound(
        "INSERT INTO Solution (SolutionID, VectorID, BegSiteID, EndSiteID, dX, dY, dZ, NumMeas, NumUsed, "
        "GPSTimeBeg, GPSTimeEnd, EnableForAdjust, Visible, VectorType) VALUES (1, 1, 1, 2, 12.3456, 0, 0, "
        "0, 0, ?, ?, TRUE, TRUE, 0)",
        {dao::Currency{begin}, dao::Currency{end}});
}

inline void DeleteVectors(qvx::TXNV_Database& db) { db.Execute("DELETE FROM Vector"); }

// A reference point of the group (made when missing) at X, with the Y and Z
// of a point in northern Italy; its id.
inline int32_t AddFiducial(qvx::TXNV_Database& db, const std::string& name, const std::string& group, double x = 4027894.0) {
    qvx::TQVX_Fiducial p(&db);
    p.Name = name;
    p.GroupID = qvx::TQVX_Fiducial::GetGroupID(&db, group);
    p.X = x, p.Y = 307045.6, p.Z = 4919474.9;
    p.ID = -1;
    p.Write();
    return p.ID;
}

// The first column of the first row of a query, as a count.
inline int CountOf(qvx::TXNV_Database& db, const std::string& sql) {
    auto rs = db.OpenRecordset(sql);
    dao::Variant v;
    rs->GetVal(0, v);
    return v.AsInt32();
}

}  // namespace adjustmentrows
