// Opening a project file: the connection with its clear error for a file
// that is missing or not a database, the version check that offers a backup
// copy and runs the upgrade with its log, the refusal of projects of a newer
// program, and the rebuilding of the indexes of the two largest tables with
// the removal of the duplicate rows that would stop them.
#pragma once

#include "core/ProgramDatabase.h"
#include "core/VersionControl.h"

#include <memory>
#include <string>

namespace qvx {

// A connection to the project at path, or none after the message
// "Connection to %s  failed%s" (the file is never written).
std::shared_ptr<dao::Database> ConnectProject(const std::string& path);

// The backup name of a project before its upgrade: folder, name, "_backup_",
// the time as YY.MM.DD_hhmm and ".wqa".
std::string ProjectBackupName(const std::string& path, double localDateTime);

// The version check and upgrade of an opened project (see the data module).
// The connection may be replaced (the file is closed for the backup copy).
bool CheckProjectVersion(std::shared_ptr<dao::Database>& connection, bool allowUpgrade, bool askBackup,
                         const progress::Report& progress = {});

// Recreates the indexes of Epochs and SatHeader when any is missing.
void EnsureProjectIndexes(TXNV_Database& project);
void CreateEpochIndexes(TXNV_Database& project);
void CreateSatHeaderIndexes(TXNV_Database& project);
// Keeps the lowest EpochID of each repeated (GPSTime, RecID), with its satellites.
void RemoveDuplicateEpochs(TXNV_Database& project);
// Keeps the copy read last of each repeated (EpochID, SatNum).
void RemoveDuplicateSatHeaders(TXNV_Database& project);

}  // namespace qvx
