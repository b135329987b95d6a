#include "gnss/files/QrlNavigation.h"

#include "gnss/files/QrlLog.h"
#include "gnss/models/Satellites.h"

#include <algorithm>
#include <string_view>

namespace qvx {

using qrl::Get;
using qrl::kPi;

namespace {
// 1356 weeks and 14 s: the BeiDou time origin on the GPS scale.
constexpr gnss::models::GpsTime kBeidouOrigin = 8201088140000;
constexpr gnss::models::GpsTime kHalfWeekTicks = 302400 * gnss::models::kTicksPerSecond;
}  // namespace

int QrlNavigationSystem(int index) {
    static const struct {
        const char* id;
        gnss::SatSystem system;
    } kIds[] = {{"GE", gnss::SatSystem::Gps},     {"GA", gnss::SatSystem::Gps},     {"UO", gnss::SatSystem::Gps},
                {"NE", gnss::SatSystem::Glonass}, {"NA", gnss::SatSystem::Glonass}, {"NU", gnss::SatSystem::Glonass},
                {"EN", gnss::SatSystem::Galileo}, {"EA", gnss::SatSystem::Galileo}, {"WE", gnss::SatSystem::Sbas},
                {"IE", gnss::SatSystem::Irnss},   {"IA", gnss::SatSystem::Irnss},   {"IU", gnss::SatSystem::Irnss},
                {"QE", gnss::SatSystem::Qzss},    {"QA", gnss::SatSystem::Qzss},    {"CN", gnss::SatSystem::Beidou},
                {"CA", gnss::SatSystem::Beidou},  {"CU", gnss::SatSystem::Beidou}};
    const std::string_view id = QrlIdText(index);
    for (const auto& k : kIds)
        if (id == k.id) return gnss::Index(k.system);
    return 0;
}

gnss::models::GpsTime QrlEphemerisTime(const QrlNavClock& clock, int system, int64_t week, int64_t seconds) {
    if (gnss::SatSystemOf(system) == gnss::SatSystem::Beidou)
        return week * gnss::models::kTicksPerWeek + seconds * gnss::models::kTicksPerSecond + kBeidouOrigin;
    // Weeks of ten or so bits: the one within 512 weeks of the epoch, then
    // the week nearest the epoch.
    week += clock.WeekBase;
    const int64_t current = gnss::models::GpsTimeToWeek(clock.Current);
    while (week - current > 512) week -= 1024;
    while (current - week > 512) week += 1024;
    gnss::models::GpsTime t = week * gnss::models::kTicksPerWeek + seconds * gnss::models::kTicksPerSecond;
    if (t - clock.Current > kHalfWeekTicks)
        t -= gnss::models::kTicksPerWeek;
    else if (clock.Current - t > kHalfWeekTicks)
        t += gnss::models::kTicksPerWeek;
    return t;
}

// Layout E (GE, QE, IE, CN, EN): 122 bytes of Keplerian elements; EN adds
// the Galileo group delays, ionosphere terms and its navigation type.
QrlNavRead ReadQrlKepler(int index, const uint8_t* b, int n, const QrlNavClock& clock, gnss::models::EphemData& e, int& number) {
    const int system = QrlNavigationSystem(index);
    if (gnss::SatSystemOf(system) == gnss::SatSystem::None) return QrlNavRead::NotTaken;
    if ((gnss::SatSystemOf(system) == gnss::SatSystem::Gps || gnss::SatSystemOf(system) == gnss::SatSystem::Qzss) && n != 123)
        return QrlNavRead::NotTaken;
    if (n < (gnss::SatSystemOf(system) == gnss::SatSystem::Galileo ? 145 : 123)) return QrlNavRead::NotTaken;
    if (gnss::SatSystemOf(system) == gnss::SatSystem::Galileo && b[143] == 2) return QrlNavRead::NotTaken;
    // QZSS numbers come as the program's own satellite numbers.
    const gnss::models::SatNumber sat =
        gnss::SatSystemOf(system) == gnss::SatSystem::Qzss
            ? (gnss::models::SatSystemOfSat(b[0]) == gnss::SatSystem::Qzss ? b[0] : gnss::models::SatNumber{0})
            : gnss::models::MakeSatNumber(b[0], system);
    number = b[0];
    if (sat == 0) return QrlNavRead::NoSatellite;
    gnss::models::ClearEphemData(e);
    e.Svprn = sat;
    e.SatCode = static_cast<uint8_t>(system);
    e.tom = static_cast<int32_t>(Get<uint32_t>(b + 1));
    e.flags = b[5];
    e.iodc = static_cast<uint16_t>(Get<int16_t>(b + 6));
    e.toc = Get<int32_t>(b + 8);
    e.Aoi = static_cast<uint8_t>(Get<int8_t>(b + 12));
    e.Health = b[13];
    const int64_t week = Get<int16_t>(b + 14);
    e.tgd = Get<float>(b + 16);
    e.af2 = Get<float>(b + 20);
    e.af1 = Get<float>(b + 24);
    e.af0 = Get<float>(b + 28);
    e.toe = Get<int32_t>(b + 32);
    e.iode = static_cast<uint16_t>(Get<int16_t>(b + 36));
    e.roota = Get<double>(b + 38);
    e.ecc = Get<double>(b + 46);
    e.mo = Get<double>(b + 54) * kPi;
    e.Omega0 = Get<double>(b + 62) * kPi;
    e.io = Get<double>(b + 70) * kPi;
    e.omega = Get<double>(b + 78) * kPi;
    e.deltan = Get<float>(b + 86) * kPi;
    e.Omegadot = Get<float>(b + 90) * kPi;
    e.idot = Get<float>(b + 94) * kPi;
    e.crc = Get<float>(b + 98);
    e.crs = Get<float>(b + 102);
    e.cuc = Get<float>(b + 106);
    e.cus = Get<float>(b + 110);
    e.cic = Get<float>(b + 114);
    e.cis = Get<float>(b + 118);
    if (gnss::SatSystemOf(system) == gnss::SatSystem::Galileo) {
        // BGD E1/E5a, BGD E1/E5b and the three ionosphere terms, as sent.
        e.galX = Get<float>(b + 122);
        e.galXdot = Get<float>(b + 126);
        e.galY = Get<float>(b + 130);
        e.galYdot = Get<float>(b + 134);
        e.galYdot2 = Get<float>(b + 138);
        e.nFt = b[142];
        e.iodc = b[143];
    }
    e.Time = QrlEphemerisTime(clock, system, week, e.toc);
    e.TocGpsWeek =
        static_cast<uint16_t>(gnss::SatSystemOf(system) == gnss::SatSystem::Beidou ? week : gnss::models::GpsTimeToWeek(e.Time));
    return QrlNavRead::Decoded;
}

// Layout G: the GLONASS state vector at tb of a day of the four-year cycle.
QrlNavRead ReadQrlGlonass(const uint8_t* b, int n, const QrlNavClock& clock, gnss::models::EphemData& e, int& number) {
    if (n != 88 && n != 80) return QrlNavRead::NotTaken;
    const int slot = b[0], day = Get<int16_t>(b + 2);
    if (slot == 255 || day > 1464) return QrlNavRead::NotTaken;
    const gnss::models::SatNumber sat = gnss::models::MakeSatNumber(slot, 2);
    number = slot;
    if (sat == 0) return QrlNavRead::NoSatellite;
    gnss::models::ClearEphemData(e);
    e.Svprn = sat;
    e.SatCode = 2;
    e.freqNum = Get<int8_t>(b + 1);
    int32_t tk = Get<int32_t>(b + 4) - 10800, tb = Get<int32_t>(b + 8);
    if (tk < 0) tk += 86400;
    e.Health = b[12] & 1;
    e.Aoi = b[13];
    e.flags = b[14];
    for (int i = 0; i < 3; ++i) {
        e.pos[i] = Get<double>(b + 15 + 8 * i);
        e.vel[i] = Get<float>(b + 39 + 4 * i);
        e.acc[i] = Get<float>(b + 51 + 4 * i);
    }
    e.minusTauC = Get<double>(b + 63);
    e.af0 = -static_cast<double>(Get<float>(b + 71));
    e.af1 = Get<float>(b + 75);
    if ((e.flags & 0x80) && n == 88) {
        e.tGPS = Get<int32_t>(b + 79);
        e.nFt = b[83];
        e.nN4 = b[84];
        e.flags2 = static_cast<uint16_t>(Get<int16_t>(b + 85));
    }
    // Moscow day and time of the cycle on the UTC scale, as the GLONASS
    // position computation takes it; LeapSec carries the offset to GPS time.
    const gnss::models::GpsTime ref = (int64_t{day} * 86400 - 86400) * gnss::models::kTicksPerSecond + clock.CycleStart +
                                      int64_t{tb} * gnss::models::kTicksPerSecond - 108000000;
    int32_t tb3 = tb - 10800;
    if (tb3 < 0) tb3 += 86400;
    e.Tk = tk;
    e.toe = tb3;
    e.Time = ref;
    e.toc = static_cast<int32_t>(gnss::models::GpsTimeOfWeek(ref) / gnss::models::kTicksPerSecond);
    e.TocGpsWeek = static_cast<uint16_t>(gnss::models::GpsTimeToWeek(ref));
    e.LeapSec = static_cast<uint8_t>(std::max(clock.LeapSeconds, 0));
    return QrlNavRead::Decoded;
}

}  // namespace qvx
