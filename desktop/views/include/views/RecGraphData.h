// The bars of the record-set time graph: the record sets of one day (in the
// project's time display scale; also those that start before the day and
// end after it) or of one receiver, one row each in query order, coloured
// by record type, with their begin and end as axis values of the mode.
#pragma once

#include "core/ProgramDatabase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvx {

struct RRecGraphBar {
    int Row = 0;  // 1-based
    std::string Name;
    int32_t RecID = 0;
    double Begin = 0, End = 0;  // axis values (ChartAxisValue)
    uint32_t Rgb = 0;           // 0xRRGGBB
};

std::vector<RRecGraphBar> RecGraphForDay(TXNV_Database& project, int timeMode, int64_t dayNumber);
std::vector<RRecGraphBar> RecGraphForReceiver(TXNV_Database& project, int timeMode, int32_t receiverId);

}  // namespace qvx
