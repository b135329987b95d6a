// Project and parameter rows the observation windows' tests start from:
// imported files with their record sets, epoch and adjusted positions along
// a straight line, processed events, hidden antennas.
#pragma once

#include "core/ProgramDatabase.h"
#include "gnss/TimeScales.h"

#include <string>

namespace gnssrows {

// A RinexFiles row beginning at `begin` with a kinematic (type 1) record set
// of the same name; the file's ID.
inline int AddFileWithRecordset(qvx::TXNV_Database& project, const std::string& name, gnss::models::GpsTime begin) {
    project.ExecuteBound("INSERT INTO RinexFiles (FileName, GPSTimeBeg) VALUES (?, ?)", {name, dao::Currency{begin}});
    dao::Variant v;
    project.QueryValueBound("SELECT Max(FileID) FROM RinexFiles", {}, 0, v);
    const int id = v.IsNull() ? 0 : v.AsInt32();
    project.ExecuteBound("INSERT INTO Recordset (FileID, RecType, Name) VALUES (?, 1, ?)", {id, name});
    return id;
}

// `count` epoch positions of a file, one a second from `from`, 50 m apart
// eastwards (Y) from X 4000000, Y 100, Z 4500000 m.
inline void AddEpochLine(qvx::TXNV_Database& project, int fileID, gnss::models::GpsTime from, int count) {
    for (int i = 0; i < count; ++i)
        project.ExecuteBound("INSERT INTO Epochs (FileID, GPSTime, X, Y, Z, rms, pdop) VALUES (?, ?, ?, ?, 4500000, 0.5, 2)",
                             {fileID, dao::Currency{from + i * 10000LL}, 4000000.0, 100.0 + 50 * i});
}

inline void DeleteEpochs(qvx::TXNV_Database& project) { project.Execute("DELETE FROM Epochs"); }

// The same line as fixed kinematic adjustment results of a record set.
inline void AddAdjustedLine(qvx::TXNV_Database& project, int recID, gnss::models::GpsTime from, int count) {
    for (int i = 0; i < count; ++i)
        project.ExecuteBound(
            "INSERT INTO RTK_Adjust (RecID, GPSTime, X, Y, Z, Sigma, Fixed) VALUES (?, ?, ?, ?, "
            "4500000, 0.01, TRUE)",
            {recID, dao::Currency{from + i * 10000LL}, 4000000.0, 100.0 + 50 * i});
}

// Every event marked processed by solution -1 (the navigation solution).
inline void MarkEveryEventProcessed(qvx::TXNV_Database& project) {
    project.Execute("INSERT INTO ProcessedEvents (EventID, SolutionID) SELECT EventID, -1 FROM Events");
}

// An event processed by solution 5 (X 1 m).
inline void AddProcessedEvent(qvx::TXNV_Database& project, int eventID) {
    project.ExecuteBound("INSERT INTO ProcessedEvents (EventID, SolutionID, X) VALUES (?, 5, 1)", {eventID});
}

inline void HideEvenAntennas(qvx::TXNV_Database& param) {
    param.Execute("UPDATE Antenna SET Visible = FALSE WHERE AntennaID MOD 2 = 0");
}

}  // namespace gnssrows
