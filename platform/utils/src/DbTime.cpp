#include "utils/DbTime.h"

#include "utils/CivilDays.h"

#include <cmath>

namespace DbTime {
namespace {

constexpr int64_t kMjdOfUnixEpoch = 40587;

}  // namespace

int grday_to_mjday(int year, int month, int day) {
    return static_cast<int>(civil::DaysFromCivil(year, month, day) + kMjdOfUnixEpoch);
}

bool time_DBToSYSTEMTIME(double dbTime, CalendarTime& out) {
    if (!std::isfinite(dbTime) || std::fabs(dbTime) > 1e8) return false;
    int64_t ms = std::llround(dbTime * 86400000.0);
    int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    int64_t rest = ms - days * 86400000;
    const civil::Date c = civil::CivilFromDays(days - kMjdOfUnixEpoch);
    out.year = c.year;
    out.month = c.month;
    out.day = c.day;
    out.hour = static_cast<int>(rest / 3600000);
    out.minute = static_cast<int>(rest / 60000 % 60);
    out.second = static_cast<int>(rest / 1000 % 60);
    out.milliseconds = static_cast<int>(rest % 1000);
    return true;
}

}  // namespace DbTime

namespace Gnss {

double DecimalYear(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const int y = static_cast<int>(ymd.year());
    const auto start = sys_days{year{y} / January / 1};
    const auto next = sys_days{year{y + 1} / January / 1};
    const double elapsed = duration<double>(t - start).count();
    const double length = duration<double>(next - start).count();
    return y + elapsed / length;
}

double GetCurrentDecimalYear() { return DecimalYear(std::chrono::system_clock::now()); }

}  // namespace Gnss
