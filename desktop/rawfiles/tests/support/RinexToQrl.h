// Test fixtures made from real files: a RINEX observation file (with its
// navigation file) imported into a project as one record set, and that
// record set written as a native log. Other folders' tests use it to get a
// .qrl of real data (0759.qrl from testdata/rinex/07590920.05o).
#pragma once

#include "core/ProgramDatabase.h"

#include <cstdint>
#include <string>

namespace qrltest {

// Imports the navigation file, then the observation file with epoch
// positions; returns the observation file's id.
int32_t ImportRinex(qvx::TXNV_Database& project, qvx::TXNV_Database& param, const std::string& obs, const std::string& nav);

// One record set over every epoch of an imported file, as the import makes
// one: named after the marker, with the file's antenna and span. Returns its RecID.
int32_t MakeRecordset(qvx::TXNV_Database& project, qvx::TXNV_Database& param, int32_t fileID);

// The record set as a native log, with its free events.
void WriteQrl(qvx::TXNV_Database& project, qvx::TXNV_Database& param, int32_t recID, const std::string& out);

// The three steps above; returns the RecID of the record set written.
int32_t WriteQrlFromRinex(qvx::TXNV_Database& project, qvx::TXNV_Database& param, const std::string& obs, const std::string& nav,
                          const std::string& out);

// The same in a scratch project made from the project and parameter
// templates and removed afterwards: for a test that only needs the log.
void WriteQrlFromRinex(const std::string& obs, const std::string& nav, const std::string& out, const std::string& projectTemplate,
                       const std::string& paramTemplate);

}  // namespace qrltest
