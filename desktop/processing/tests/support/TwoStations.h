// Two stations of 2005 day 92 imported with their navigation files (two
// static record sets on two sites and one vector), with helpers that add
// the rows processing would have made.
#pragma once

#include "ManagerFixture.h"

#include <initializer_list>
#include <string>

namespace managertest {

// 0759 and 3040 of 2005 day 92 (one vector, see the file import tests).
struct TwoStations : Fixture {
    // Navigation goes in before the observation files. The navigation files are read where they
    // lie, while the observation files are imported from copies under the same names.
    TwoStations() {
        manager->ImportNavigationFiles(
            {managertest::TestFile("rinex/07590920.05n"), managertest::TestFile("rinex/30400920.05n")});
        Import({Copy("rinex/07590920.05o", "07590920.05o"), Copy("rinex/30400920.05o", "30400920.05o")});
    }
    // Exact, linear match on the record set's name. The result is null when no record set carries
    // it, so a mistyped name shows up as a null pointer in the test.
    qvx::TQVX_Recordset* Rec(const std::string& name) {
        for (qvx::TQVX_Recordset* r : Recordsets())
            if (r->Name == name) return r;
        return nullptr;
    }
    void Exec(const std::string& sql, std::initializer_list<dao::Variant> p = {}) { db.project->ExecuteBound(sql, p); }
    // Count serves as a reader of one integer, so a SELECT of Max gives the highest key in a
    // table.
    int Id(const std::string& sql) { return Count(sql); }

    // Rows of every kind that hang on a file's record set and its vector.
    void AddDependents(qvx::TQVX_Recordset& r, int vectorId, int tag) {
        const int file = r.FileID, rec = r.ID;
        Exec("INSERT INTO Occupations (FileId, Name, BegTime, EndTime) VALUES (?, 'o', 1, 2)", {file});
        Exec("INSERT INTO EventsHeader (FileID) VALUES (?)", {file});
        Exec("INSERT INTO Events (FileID, EventName) VALUES (?, 'e')", {file});
        // Selects the Events row added just above, so it has to stay after that insert.
        Exec("INSERT INTO ProcessedEvents (EventID, SolutionID) SELECT EventID, -1 FROM Events WHERE FileID = ?", {file});
        Exec("INSERT INTO FreeEvents (FileID, ev) VALUES (?, 1)", {file});
        Exec("INSERT INTO MeteoHeader (FileID, MarkerName) VALUES (?, 'm')", {file});
        Exec("INSERT INTO SatArray (FileId, SatNum, GpsTimeBeg) VALUES (?, 1, 0)", {file});
        // One row for each epoch imported for the file, here and in the next two inserts; a file
        // without epochs gets none.
        Exec("INSERT INTO Coordinates (EpochID, clcType) SELECT EpochID, 2 FROM Epochs WHERE FileID = ?", {file});
        Exec("INSERT INTO Velocities (EpochID, clcType) SELECT EpochID, 2 FROM Epochs WHERE FileID = ?", {file});
        Exec("INSERT INTO RotationMatrix (EpochID) SELECT EpochID FROM Epochs WHERE FileID = ?", {file});
        Exec("INSERT INTO Stops (StopName, StopRecID) VALUES (?, ?)", {"s" + std::to_string(tag), rec});
        // The insert returns no key, so the stop's ID is read back as the highest one, before
        // another stop can be added.
        const int stop = Id("SELECT Max (StopID) FROM Stops");
        Exec("INSERT INTO Node (NodeID, IsStop) VALUES (?, TRUE)", {stop});
        Exec("INSERT INTO SNG_Solution (StopID, VectorID) VALUES (?, 0)", {stop});
        Exec("INSERT INTO RTK_Adjust (RecID) VALUES (?)", {rec});
        Exec("INSERT INTO Triangle (RecID) VALUES (?)", {rec});
        // The record set positioned alone: a track of no vector with its points.
        Exec("INSERT INTO Solution (VectorID, RecID, VectorType, dX) VALUES (0, ?, 1, 3500000)", {rec});
        // Must be read before the vector branch adds its own Solution row, or Max would give that
        // one instead.
        const int own = Id("SELECT Max (SolutionID) FROM Solution");
        Exec("INSERT INTO RTK_Results (SolutionID, dX) VALUES (?, 3500000)", {own});
        Exec("INSERT INTO RTK_Residuals (ResultID, SatNum) SELECT Max (ResultID), 1 FROM RTK_Results", {});
        // Passing 0 leaves the vector's rows out, which lets a test add them for one of the two
        // record sets only.
        if (vectorId > 0) {
            Exec("INSERT INTO Solution (VectorID, dX) VALUES (?, 1)", {vectorId});
            const int sol = Id("SELECT Max (SolutionID) FROM Solution");
            Exec("INSERT INTO SNG_Solution (ParentSolutionID, VectorID) VALUES (?, ?)", {sol, vectorId});
            Exec("INSERT INTO ProcessedEvents (EventID, SolutionID) VALUES (0, ?)", {sol});
            Exec("INSERT INTO Residuals (SolutionID, SatNum) VALUES (?, 1)", {sol});
            Exec("INSERT INTO RTK_Results (SolutionID, dX) VALUES (?, 1)", {sol});
            // Read again after the second RTK_Results insert, so that the residual and ambiguity
            // rows hang on the vector's result and not on the record set's own.
            const int result = Id("SELECT Max (ResultID) FROM RTK_Results");
            Exec("INSERT INTO RTK_Residuals (ResultID, SatNum) VALUES (?, 1)", {result});
            Exec("INSERT INTO RTK_Ambig (ResultID, sv) VALUES (?, 1)", {result});
        }
    }
    // With the single imported vector, the highest ID is that vector's.
    int VectorId() { return Id("SELECT Max (VectorID) FROM Vector"); }
};

}  // namespace managertest
