/*
 * Deletes processing results and precise orbit and clock entries from the project database, each
 * function running its SQL inside one transaction that it commits last.
 */
#include "views/ViewCommands.h"

#include "core/Transaction.h"

namespace qvx {

void DeleteTriangleAdjustment(TXNV_Database& project, int32_t triangleID) {
    ScopedTransaction t(project);
    project.ExecuteBound("DELETE FROM [RTK_Adjust] WHERE TriangleID = ?", {triangleID});
    // ProcessedEvents has no triangle key, so the events are found through the triangle's record
    // set and its FileID. This clears the -2 rows for all events of that file, not just one
    // triangle's share.
    project.ExecuteBound(
        "DELETE FROM ProcessedEvents WHERE SolutionID = -2 AND EventID IN (SELECT Events.EventID FROM "
        "(Triangle INNER JOIN Recordset ON Triangle.RecID = Recordset.RecID) INNER JOIN Events ON "
        "Recordset.FileID = Events.FileID WHERE Triangle.TriangleID = ?)",
        {triangleID});
    t.Commit();
}

void DeletePreciseNavFile(TXNV_Database& project, int32_t headerID) {
    ScopedTransaction t(project);
    // No other table is named here; an unknown HeaderID matches no row.
    project.ExecuteBound("DELETE FROM PreciseNav_Header WHERE HeaderID = ?", {headerID});
    t.Commit();
}

void DeletePreciseClockFile(TXNV_Database& project, int32_t clockFileID) {
    ScopedTransaction t(project);
    project.ExecuteBound("DELETE FROM PreciseClock_File WHERE ClockFileID = ?", {clockFileID});
    t.Commit();
}

void DeleteAllPreciseNav(TXNV_Database& project) {
    ScopedTransaction t(project);
    project.Execute("DELETE * FROM PreciseNav_Header");
    t.Commit();
}

}  // namespace qvx
