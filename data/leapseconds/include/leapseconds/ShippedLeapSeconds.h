// The GPS-UTC leap seconds shipped with the program (rows of the parameter
// database's LeapSeconds table), generated at build time from tzdata.
#pragma once

#include <span>

namespace leapseconds {

struct LeapSecondRow {
    int from;  // first day of the count, days since 1899-12-30
    int to;    // last day of the count (2958465 = 9999-12-31 for the current one)
    int num;   // GPS-UTC in whole seconds
};

std::span<const LeapSecondRow> ShippedLeapSeconds();

}  // namespace leapseconds
