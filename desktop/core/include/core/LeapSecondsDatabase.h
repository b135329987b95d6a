// GPS-UTC leap seconds (gnss/models/LeapSeconds.h) looked up in the
// parameter database's LeapSeconds table while one is open, in the table
// shipped with the program otherwise.
#pragma once

#include "core/ProgramDatabase.h"
#include "gnss/models/LeapSeconds.h"

#include <cstdint>

namespace qvx {

// The database to look in; none (the default) means the process-wide
// parameter database, and the shipped table when that is not open either.
void SetLeapSecondsDatabase(TXNV_Database* db);
// Makes LeapSecondsAt ask the database of SetLeapSecondsDatabase or the
// process-wide parameter database; both setters call it.
void UseLeapSecondsDatabase();

}  // namespace qvx
