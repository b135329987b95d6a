#include "utils/DbTime.h"

#include <cmath>

namespace DbTime {
namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

constexpr int64_t kMjdOfUnixEpoch = 40587;

}  // namespace

int grday_to_mjday(int year, int month, int day) {
    return static_cast<int>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                            kMjdOfUnixEpoch);
}

bool time_DBToSYSTEMTIME(double dbTime, CalendarTime& out) {
    if (!std::isfinite(dbTime) || std::fabs(dbTime) > 1e8) return false;
    int64_t ms = std::llround(dbTime * 86400000.0);
    int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    int64_t rest = ms - days * 86400000;
    CivilFromDays(days - kMjdOfUnixEpoch, out.year, out.month, out.day);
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
