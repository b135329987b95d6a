// What the run-time page counts of a vector's processing window: the
// epochs both record sets observed at the same time, and its span.
#pragma once

#include "gnss/TimeScales.h"

#include <cstdint>

namespace qvx {

class TXNV_Database;

// Epochs of record set rec1 whose time record set rec2 has too, between
// begin and end inclusive.
int32_t CommonEpochCount(TXNV_Database& project, int32_t rec1, int32_t rec2, gnss::models::GpsTime begin,
                         gnss::models::GpsTime end);
// (end - begin) in whole minutes, to the nearest.
int64_t SpanMinutes(gnss::models::GpsTime begin, gnss::models::GpsTime end);

}  // namespace qvx
