// GPS-UTC leap seconds valid at a GPS time value (0.1 ms ticks since
// 1980-01-06), looked up by date in the parameter database's LeapSeconds
// table, or in the table shipped with the program when no database is open.
// One interval is cached; used from the main thread.
#pragma once

#include "core/Database.h"

#include <cstdint>

namespace qvx {

int LeapSecondsAt(int64_t gpsTime);
// The database to look in; none (the default) means the process-wide
// parameter database, and the shipped table when that is not open either.
void SetLeapSecondsDatabase(TXNV_Database* db);
// Forgets the cached interval (after the parameter database changed).
void ResetLeapSecondCache();

}  // namespace qvx
