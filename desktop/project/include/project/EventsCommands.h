// The database side of the events window's commands: importing an event
// file into a RinexFiles entry (replacing its earlier camera data in the
// same transaction), deleting a file's camera data, the attitude update and
// the deletion of selected events (ids bound, never spliced), copying the
// positioned azimuths back to the events, the airplane of a file and the
// airplane list, and the numbered raster series.
#pragma once

#include "core/ProgramDatabase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvx {

enum class EventFileKind { None, Ascot, XA };

// ".EV?" files are ASCOT files, ".DAT" files XA files (case ignored).
EventFileKind EventFileKindOf(const std::string& fileName);

struct EventImportResult {
    bool imported = false;                  // false: not an event file extension
    std::vector<std::string> skippedLines;  // lines that were not events
};

// Deletes the file's earlier camera data and imports the file in one
// transaction: a file that fails to import leaves the earlier events.
EventImportResult ImportEventFile(TXNV_Database& project, TXNV_Database* param, const std::string& fileName, int32_t fileID);

// The processed events of the file's events (other files' stay), its
// header and its events.
void DeleteCameraData(TXNV_Database& project, int32_t fileID);

struct EventAttitudeUpdate {
    bool drift = false, pitch = false, roll = false;
    double driftValue = 0, pitchValue = 0, rollValue = 0;
    bool increment = false;
};

// "Drift = Drift + 1.5, Roll = 2" or empty when no angle is checked.
std::string EventAssignments(const EventAttitudeUpdate& u);
// The statement an attitude update runs, as its failure message shows it.
std::string EventUpdateText(const EventAttitudeUpdate& u);
// Runs the update on the events; nothing without an angle or an id.
// Returns the statement run (with '?' for the ids), or empty.
std::string UpdateEvents(TXNV_Database& project, const EventAttitudeUpdate& u, const std::vector<int32_t>& ids);
void DeleteEvents(TXNV_Database& project, const std::vector<int32_t>& ids);

// Each event of the file takes the azimuth of its processed row with the
// lowest SolutionID (Null without one).
void CopyEventAzimuths(TXNV_Database& project, int32_t fileID);

// The file's events take the airplane (its header's AirplaneID).
void SetEventsAirplane(TXNV_Database& project, int32_t fileID, int32_t airplaneID);
// The airplane leaves the parameter database.
void DeleteAirplane(TXNV_Database& param, int32_t airplaneID);

// The next file of a numbered raster series: the name without folder and
// extension read as a number, plus step, written without leading zeros in
// the same folder with the same extension; empty when the name is not a
// number.
std::string NextRasterFile(const std::string& current, int step);

}  // namespace qvx
