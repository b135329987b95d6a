// Plain forms of the deletions that file import needs, for a build without
// the full deletion cascades: each is a weak definition that the cascades'
// own definition replaces at link time.
#include "processing/ProcessManager.h"

#include "ProcessSql.h"

#include "project/Line.h"
#include "project/Vector.h"

#include <string>
#include <vector>

namespace qvx {

using processsql::Marks;

// Works from the leaves up: the solution, vector and epoch rows are found through subqueries on
// their parent tables, so each parent must outlive the statements that look through it. An empty
// list returns early, as it would give "IN ()".
[[gnu::weak]] void TQVX_ProcessManager::DeleteFileData(const std::vector<int32_t>& fileIds) {
    if (fileIds.empty()) return;
    const std::vector<dao::Variant> ids(fileIds.begin(), fileIds.end());
    const std::string in = "(" + Marks(ids.size()) + ")";
    const std::string recs = "(SELECT RecID FROM [Recordset] WHERE FileID IN " + in + ")";
    // A vector joins two recordsets and goes when either belongs to a deleted file. The file marks
    // therefore occur twice in this text, and twice in whatever embeds it.
    const std::string vecs = "(SELECT VectorID FROM [Vector] WHERE RecID1 IN " + recs + " OR RecID2 IN " + recs + ")";
    const std::string sols = "(SELECT SolutionID FROM [Solution] WHERE VectorID IN " + vecs + ")";
    const std::string epochs = "(SELECT EpochID FROM [Epochs] WHERE FileID IN " + in + ")";
    // times is how often the mark list occurs in sql: for files 4 and 9, times 2 binds 4, 9, 4, 9
    // to four marks.
    auto run = [&](const std::string& sql, int times) {
        std::vector<dao::Variant> params;
        for (int i = 0; i < times; ++i) params.insert(params.end(), ids.begin(), ids.end());
        project_->ExecuteBound(sql, params);
    };
    // A statement that throws leaves before Commit is reached.
    processsql::ScopedTransaction transaction(*project_);
    {
        for (const char* t : {"SNG_Solution", "ProcessedEvents", "Residuals", "RTK_Results"})
            run(std::string("DELETE FROM [") + t + "] WHERE SolutionID IN " + sols, 2);
        run("DELETE FROM [Solution] WHERE VectorID IN " + vecs, 2);
        run("DELETE FROM [Vector] WHERE RecID1 IN " + recs + " OR RecID2 IN " + recs, 2);
        run("DELETE FROM [Stops] WHERE StopRecID IN " + recs, 1);
        // These rows are reached only through Epochs, so they go before it.
        for (const char* t : {"SatHeader", "Coordinates", "Velocities"})
            run(std::string("DELETE FROM [") + t + "] WHERE EpochID IN " + epochs, 1);
        for (const char* t : {"Epochs", "Recordset", "Occupations", "SatArray", "Events", "EventsHeader", "FreeEvents",
                              "MeteoHeader", "RinexFiles"})
            run(std::string("DELETE FROM [") + t + "] WHERE FileID IN " + in, 1);
        transaction.Commit();
    }
}

[[gnu::weak]] void TQVX_ProcessManager::DeleteVectorSolutions(TQVX_Vector* vector) {
    if (!vector) return;
    // Rows go first, then the loaded objects; the list is cleared last because the loop still
    // walks it.
    project_->ExecuteBound("DELETE FROM [Solution] WHERE VectorID = ?", {vector->ID});
    for (TQVX_Solution* s : vector->Solutions) Solutions().DeleteFeature(s);
    vector->Solutions.clear();
}

[[gnu::weak]] void TQVX_ProcessManager::DeleteSite(TQVX_Site* site) {
    if (!site) return;
    // Recordsets survive their site, detached with SiteID 0.
    project_->ExecuteBound("UPDATE [Recordset] SET SiteID = 0 WHERE SiteID = ?", {site->ID});
    project_->ExecuteBound("DELETE FROM [Site] WHERE SiteID = ?", {site->ID});
    Sites().DeleteFeature(site);
}

}  // namespace qvx
