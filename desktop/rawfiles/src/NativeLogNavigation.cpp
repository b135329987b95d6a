// The navigation messages of native logs: broadcast ephemerides of every
// system, almanacs, the ionosphere and the time-system parameters, each
// decoded into its record and stored as it is met in the navigation pass.
#include "rawfiles/NativeLogReader.h"

#include "gnss/files/QrlLog.h"
#include "core/Format.h"
#include "core/LeapSeconds.h"
#include "gnss/Almanac.h"
#include "gnss/Ephemeris.h"
#include "gnss/Ionosphere.h"
#include "gnss/Satellites.h"

#include <iterator>
#include <string_view>

namespace qvx {

using qrl::Get;
using qrl::kPi;

namespace {

// 1356 weeks and 14 s: the BeiDou time origin on the GPS scale.
constexpr GpsTime kBeidouOrigin = 8201088140000;
constexpr GpsTime kHalfWeekTicks = 302400 * kTicksPerSecond;

// The system of a navigation message identifier of the native log; 0 for
// none. The first letter is the receiver's system letter (G GPS, N GLONASS,
// E Galileo, W SBAS, I NavIC, Q QZSS, C BeiDou), the second the message: E or
// N ephemeris, A almanac, U time-system parameters; UO is GPS's ionosphere
// and UTC message.
int NavigationSystem(int index) {
    static const struct {
        const char* id;
        SatSystem system;
    } kIds[] = {{"GE", SatSystem::Gps},     {"GA", SatSystem::Gps},     {"UO", SatSystem::Gps},     {"NE", SatSystem::Glonass},
                {"NA", SatSystem::Glonass}, {"NU", SatSystem::Glonass}, {"EN", SatSystem::Galileo}, {"EA", SatSystem::Galileo},
                {"WE", SatSystem::Sbas},    {"IE", SatSystem::Irnss},   {"IA", SatSystem::Irnss},   {"IU", SatSystem::Irnss},
                {"QE", SatSystem::Qzss},    {"QA", SatSystem::Qzss},    {"CN", SatSystem::Beidou},  {"CA", SatSystem::Beidou},
                {"CU", SatSystem::Beidou}};
    const std::string_view id = QrlIdText(index);
    for (const auto& k : kIds)
        if (id == k.id) return gnss::Index(k.system);
    return 0;
}

[[noreturn]] void BadSatellite(int number, int system) {
    throw ExcpQRLBadEphemData(FormatText("Bad navigation data data %d %d", number, system));
}

// A record that cannot be stored costs nothing else.
template <class F>
void StoreQuietly(F&& store) {
    try {
        store();
    } catch (const std::exception&) {
    }
}

}  // namespace

GpsTime QrlEphemerisTime(const QrlNavClock& clock, int system, int64_t week, int64_t seconds) {
    if (SatSystemOf(system) == SatSystem::Beidou) return week * kTicksPerWeek + seconds * kTicksPerSecond + kBeidouOrigin;
    // Weeks of ten or so bits: the one within 512 weeks of the epoch, then
    // the week nearest the epoch.
    week += clock.WeekBase;
    const int64_t current = GpsTimeToWeek(clock.Current);
    while (week - current > 512) week -= 1024;
    while (current - week > 512) week += 1024;
    GpsTime t = week * kTicksPerWeek + seconds * kTicksPerSecond;
    if (t - clock.Current > kHalfWeekTicks)
        t -= kTicksPerWeek;
    else if (clock.Current - t > kHalfWeekTicks)
        t += kTicksPerWeek;
    return t;
}

QrlNavClock TQVX_QRL_MsgReader::NavClock() const { return {CurrentTime, weekBase_, cycleStart_, std::max(leapSeconds_, 0)}; }

GpsTime TQVX_QRL_MsgReader::EphemerisTime(int system, int64_t week, int64_t seconds) const {
    return QrlEphemerisTime(NavClock(), system, week, seconds);
}

// Layout E (GE, QE, IE, CN, EN): 122 bytes of Keplerian elements; EN adds
// the Galileo group delays, ionosphere terms and its navigation type.
bool DecodeQrlKepler(int index, const uint8_t* b, int n, const QrlNavClock& clock, EphemData& e) {
    const int system = NavigationSystem(index);
    if (SatSystemOf(system) == SatSystem::None) return false;
    if ((SatSystemOf(system) == SatSystem::Gps || SatSystemOf(system) == SatSystem::Qzss) && n != 123) return false;
    if (n < (SatSystemOf(system) == SatSystem::Galileo ? 145 : 123)) return false;
    if (SatSystemOf(system) == SatSystem::Galileo && b[143] == 2) return false;
    // QZSS numbers come as the program's own satellite numbers.
    const SatNumber sat = SatSystemOf(system) == SatSystem::Qzss ? (SatSystemOfSat(b[0]) == SatSystem::Qzss ? b[0] : SatNumber{0})
                                                                 : MakeSatNumber(b[0], system);
    if (sat == 0) BadSatellite(b[0], system);
    ClearEphemData(e);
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
    if (SatSystemOf(system) == SatSystem::Galileo) {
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
    e.TocGpsWeek = static_cast<uint16_t>(SatSystemOf(system) == SatSystem::Beidou ? week : GpsTimeToWeek(e.Time));
    return true;
}

void TQVX_QRL_MsgReader::OnKeplerEphemeris(const uint8_t* b, int n) {
    if (ephem_ && DecodeQrlKepler(index_, b, n, NavClock(), ephem_->Data)) StoreQuietly([&] { ephem_->WriteRecord(); });
}

// Layout G: the GLONASS state vector at tb of a day of the four-year cycle.
bool DecodeQrlGlonass(const uint8_t* b, int n, const QrlNavClock& clock, EphemData& e) {
    if (n != 88 && n != 80) return false;
    const int slot = b[0], day = Get<int16_t>(b + 2);
    if (slot == 255 || day > 1464) return false;
    const SatNumber sat = MakeSatNumber(slot, 2);
    if (sat == 0) BadSatellite(slot, 2);
    ClearEphemData(e);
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
    const GpsTime ref = (int64_t{day} * 86400 - 86400) * kTicksPerSecond + clock.CycleStart + int64_t{tb} * kTicksPerSecond -
                        108000000;
    int32_t tb3 = tb - 10800;
    if (tb3 < 0) tb3 += 86400;
    e.Tk = tk;
    e.toe = tb3;
    e.Time = ref;
    e.toc = static_cast<int32_t>(GpsTimeOfWeek(ref) / kTicksPerSecond);
    e.TocGpsWeek = static_cast<uint16_t>(GpsTimeToWeek(ref));
    e.LeapSec = static_cast<uint8_t>(std::max(clock.LeapSeconds, 0));
    return true;
}

void TQVX_QRL_MsgReader::OnGlonassEphemeris(const uint8_t* b, int n) {
    if (!ephem_) return;
    QrlNavClock clock = NavClock();
    clock.LeapSeconds = std::max(leapSeconds_ < 0 ? LeapSecondsAt(dateBase_) : leapSeconds_, 0);
    if (!DecodeQrlGlonass(b, n, clock, ephem_->Data)) return;
    if (leapSeconds_ < 0) leapSeconds_ = LeapSecondsAt(dateBase_);
    StoreQuietly([&] { ephem_->WriteRecord(); });
}

// Layout S: the SBAS state vector, its clock and the reference seconds.
void TQVX_QRL_MsgReader::OnSbasEphemeris(const uint8_t* b, int n) {
    if (n < 71 || !ephem_) return;
    const SatNumber sat = b[0];
    if (SatSystemOfSat(sat) != SatSystem::Sbas) BadSatellite(b[0], 4);
    EphemData& e = ephem_->Data;
    ClearEphemData(e);
    e.Svprn = sat;
    e.SatCode = 4;
    e.Aoi = b[2];
    e.flags = b[3];
    const int32_t seconds = Get<int32_t>(b + 4);
    for (int i = 0; i < 3; ++i) {
        e.pos[i] = Get<double>(b + 8 + 8 * i);
        e.vel[i] = Get<float>(b + 32 + 4 * i);
        e.acc[i] = Get<float>(b + 44 + 4 * i);
    }
    e.af0 = Get<float>(b + 56);
    e.af1 = Get<float>(b + 60);
    // The frame time goes where a GLONASS record keeps tk and tb.
    e.Tk = e.toe = Get<int32_t>(b + 64);
    const int64_t week = Get<uint16_t>(b + 68);
    e.toc = seconds;
    e.Time = EphemerisTime(4, week, seconds);
    e.TocGpsWeek = static_cast<uint16_t>(GpsTimeToWeek(e.Time));
    e.Health = 0;
    StoreQuietly([&] { ephem_->WriteRecord(); });
}

// GA, EA, QA, IA, CA: the 46 bytes of a Kepler almanac; NA: the 45 of a
// GLONASS one. Both lie in the body in the order of the almanac fields.
void TQVX_QRL_MsgReader::OnAlmanac(const uint8_t* b, int n) {
    const int system = NavigationSystem(index_);
    if (!almanac_ || SatSystemOf(system) == SatSystem::None) return;
    TQVX_Almanac& a = *almanac_;
    a.SatCode = static_cast<uint8_t>(system);
    a.Kepler = AlmanacKepler{};
    a.Glonass = AlmanacGlonass{};
    if (SatSystemOf(system) == SatSystem::Glonass) {
        if (n < 46) return;
        AlmanacGlonass& g = a.Glonass;
        g.sv = b[0];
        g.frqNum = Get<int8_t>(b + 1);
        g.dna = Get<int16_t>(b + 2);
        g.tlam = Get<float>(b + 4);
        g.health = b[8];
        g.tauN = Get<float>(b + 9);
        g.tauSys = Get<double>(b + 13);
        float* orbit[] = {&g.ecc, &g.lambda, &g.argPer, &g.delT, &g.delTdt, &g.deli};
        for (size_t i = 0; i < std::size(orbit); ++i) *orbit[i] = Get<float>(b + 21 + 4 * i);
        a.SatNum = MakeSatNumber(g.sv, 2);
        if (a.SatNum == 0) BadSatellite(g.sv, 2);
        // The almanac day starts at 00:00 Moscow time, 21:00 UTC the day before.
        const GpsTime moscow = (int64_t{g.dna} * 86400 - 86400) * kTicksPerSecond + cycleStart_;
        a.GPSTime = GlonassTimeToGpsTime(moscow);
    } else {
        if (n < 47) return;
        AlmanacKepler& k = a.Kepler;
        k.sv = b[0];
        k.wna = Get<int16_t>(b + 1);
        k.toa = Get<int32_t>(b + 3);
        k.health = b[7];
        k.healthS = b[8];
        k.config = b[9];
        float* fields[] = {&k.af1, &k.af0, &k.rootA, &k.ecc, &k.m0, &k.omega0, &k.argPer, &k.deli, &k.omegaDot};
        for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = Get<float>(b + 10 + 4 * i);
        a.SatNum = MakeSatNumber(k.sv, system);
        if (a.SatNum == 0) BadSatellite(k.sv, system);
        a.GPSTime = EphemerisTime(system, k.wna, k.toa);
    }
    StoreQuietly([&] { a.Write(); });
}

void TQVX_QRL_MsgReader::OnIonosphere(const uint8_t* b, int n) {
    if (n < 39) return;
    TQVX_Iono iono(Database, ParamDatabase);
    iono.Data.tot = Get<uint32_t>(b);
    iono.Data.week = Get<uint16_t>(b + 4);
    for (int i = 0; i < 4; ++i) {
        iono.Data.alpha[i] = Get<float>(b + 6 + 4 * i);
        iono.Data.beta[i] = Get<float>(b + 22 + 4 * i);
    }
    iono.Data.Time = (weekBase_ + (iono.Data.week % 1024)) * kTicksPerWeek + int64_t{iono.Data.tot} * kTicksPerSecond;
    StoreQuietly([&] { iono.Write(); });
}

// Layout U (UO, IU, CU): the system's offset to UTC and its leap seconds.
void TQVX_QRL_MsgReader::OnTimeParameters(const uint8_t* b, int n) {
    const int system = NavigationSystem(index_);
    if (n < 24 || SatSystemOf(system) == SatSystem::None) return;
    TQVX_TimeParams tp(Database, ParamDatabase);
    TimeParamsData& d = tp.Data;
    d.Sys1 = static_cast<uint8_t>(system);
    d.Sys2 = 9;
    d.A0 = Get<double>(b);
    d.A1 = Get<float>(b + 8);
    d.tot = static_cast<int32_t>(Get<uint32_t>(b + 12));
    d.WNt = Get<uint16_t>(b + 16);
    d.dtLS = Get<int8_t>(b + 18);
    d.DN = b[19];
    d.WNLSF = Get<uint16_t>(b + 20);
    d.dtLSF = Get<int8_t>(b + 22);
    if (SatSystemOf(system) == SatSystem::Beidou) {
        d.Time = int64_t{d.WNt} * kTicksPerWeek + int64_t{d.tot} * kTicksPerSecond + kBeidouOrigin;
    } else {
        d.Time = (weekBase_ + (d.WNt % 1024)) * kTicksPerWeek + int64_t{d.tot} * kTicksPerSecond;
    }
    if (SatSystemOf(system) == SatSystem::Gps) {
        gpsUtc_ = UtcParams{d.A0, d.A1, d.tot, d.WNt, d.dtLS, d.DN, d.WNLSF, d.dtLSF};
        haveGpsUtc_ = true;
        if (d.dtLS > 0) leapSeconds_ = d.dtLS;
    }
    StoreQuietly([&] { tp.Write(); });
}

// NU: GLONASS time to UTC (A0) for a day of the four-year cycle.
void TQVX_QRL_MsgReader::OnGlonassTimeParameters(const uint8_t* b, int n) {
    if (n < 25) return;
    const int day = Get<int16_t>(b + 22);
    TQVX_TimeParams tp(Database, ParamDatabase);
    TimeParamsData& d = tp.Data;
    d.Sys1 = 2;
    d.Sys2 = 9;
    d.A0 = Get<double>(b);
    if (day < 1465) {
        const GpsTime t = (int64_t{day} * 86400 - 86400) * kTicksPerSecond + cycleStart_ - 108000000;
        d.Time = GpsTimeWeekStart(t);
        d.WNt = static_cast<uint16_t>(GpsTimeToWeek(t));
    }
    StoreQuietly([&] { tp.Write(); });
}

}  // namespace qvx
