#include "gnss/models/LeapSeconds.h"

#include "gnss/models/Calendar.h"
#include "gnss/models/Geodesy.h"
#include "leapseconds/ShippedLeapSeconds.h"

#include <cmath>
#include <limits>

namespace gnss::models {

namespace {

constexpr int64_t kTicksPerDay = 864000000;

struct Cache {
    int64_t start = 0;
    int64_t end = 0;
    int count = 0;
};

Cache g_cache;
LeapSecondSource g_source = nullptr;

// The first tick of date value `day` (midnight), and the last of day `to`.
int64_t DayStartTicks(double day) { return static_cast<int64_t>(std::llround((day - kGpsEpochDay) * kTicksPerDay)); }

void Store(const LeapSecondInterval& r) {
    g_cache.count = r.count;
    g_cache.start = DayStartTicks(std::floor(r.from));
    if (r.from > r.to) {
        g_cache.end = std::numeric_limits<int64_t>::max();  // open towards the future
    } else {
        // The row names whole days: its interval runs to the end of its last day.
        g_cache.end = DayStartTicks(std::floor(r.to) + 1) - 1;
    }
}

}  // namespace

bool ShippedLeapSecondInterval(int64_t day, LeapSecondInterval& out) {
    for (const auto& row : leapseconds::ShippedLeapSeconds()) {
        if (row.from <= day && day <= row.to) {
            out = {static_cast<double>(row.from), static_cast<double>(row.to), row.num};
            return true;
        }
    }
    return false;
}

void SetLeapSecondSource(LeapSecondSource source) { g_source = source; }

void ResetLeapSecondCache() { g_cache = Cache{}; }

int LeapSecondsAt(int64_t t) {
    if (g_cache.start <= t && t <= g_cache.end) return g_cache.count;
    const int64_t day = FloorDiv(t, kTicksPerDay) + kGpsEpochDay;
    LeapSecondInterval r;
    if ((g_source ? g_source : ShippedLeapSecondInterval)(day, r)) Store(r);
    return g_cache.count;
}

}  // namespace gnss::models
