#include "core/LeapSeconds.h"

#include "core/BaseObject.h"
#include "core/Calendar.h"
#include "core/Format.h"
#include "core/Geodesy.h"
#include "leapseconds/ShippedLeapSeconds.h"

#include <cmath>
#include <limits>

namespace qvx {

namespace {

constexpr int64_t kTicksPerDay = 864000000;

struct Cache {
    int64_t start = 0;
    int64_t end = 0;
    int count = 0;
};

Cache g_cache;
TXNV_Database* g_db = nullptr;

// The first tick of date value `day` (midnight), and the last of day `to`.
int64_t DayStartTicks(double day) { return static_cast<int64_t>(std::llround((day - kGpsEpochDay) * kTicksPerDay)); }

void Store(double from, double to, int count) {
    g_cache.count = count;
    g_cache.start = DayStartTicks(std::floor(from));
    if (from > to) {
        g_cache.end = std::numeric_limits<int64_t>::max();  // open towards the future
    } else {
        // The row names whole days: its interval runs to the end of its last day.
        g_cache.end = DayStartTicks(std::floor(to) + 1) - 1;
    }
}

}  // namespace

void SetLeapSecondsDatabase(TXNV_Database* db) {
    g_db = db;
    ResetLeapSecondCache();
}

void ResetLeapSecondCache() { g_cache = Cache{}; }

int LeapSecondsAt(int64_t t) {
    if (g_cache.start <= t && t <= g_cache.end) return g_cache.count;
    const int64_t day = FloorDiv(t, kTicksPerDay) + kGpsEpochDay;
    TXNV_Database* db = g_db ? g_db : ProcessParamDatabase();
    if (db) {
        // The row whose days from..to hold the date, or whose to lies before
        // its from (open towards the future).
        const dao::Variant date = dao::Date{static_cast<double>(day)};
        auto rs = db->OpenRecordsetBound(
            "SELECT * FROM LeapSeconds WHERE (? BETWEEN [from] AND [to]) OR (([to] < [from]) AND (? >= [from]))",
            {date, date});
        if (!rs->Eof()) {
            const dao::Variant from = rs->GetValue("from");
            const dao::Variant to = rs->GetValue("to");
            if (!from.IsNull() && !to.IsNull()) Store(from.AsDouble(), to.AsDouble(), rs->GetInteger("num"));
        }
        return g_cache.count;
    }
    for (const auto& row : leapseconds::ShippedLeapSeconds()) {
        if (row.from <= day && day <= row.to) {
            Store(row.from, row.to, row.num);
            break;
        }
    }
    return g_cache.count;
}

}  // namespace qvx
