// The navigation messages of native logs: broadcast ephemerides of every
// system, almanacs, the ionosphere and the time-system parameters, each
// decoded into its record and stored as it is met in the navigation pass.
#include "rawfiles/NativeLogReader.h"

#include "gnss/files/QrlLog.h"
#include "core/Format.h"
#include "core/LeapSecondsDatabase.h"
#include "gnss/Almanac.h"
#include "gnss/Ephemeris.h"
#include "gnss/BroadcastIono.h"
#include "gnss/SatelliteSlots.h"

#include <iterator>
#include <string_view>

namespace qvx {

using qrl::Get;
using qrl::kPi;

namespace {

// 1356 weeks and 14 s: the BeiDou time origin on the GPS scale.
constexpr gnss::models::GpsTime kBeidouOrigin = 8201088140000;

// The calls stand outside StoreQuietly, so this exception leaves the handler and the partly filled
// record is not written.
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

// A snapshot of the log's time for the decoders. leapSeconds_ is negative while unknown and is
// handed on as 0.
QrlNavClock TQVX_QRL_MsgReader::NavClock() const { return {CurrentTime, weekBase_, cycleStart_, std::max(leapSeconds_, 0)}; }

gnss::models::GpsTime TQVX_QRL_MsgReader::EphemerisTime(int system, int64_t week, int64_t seconds) const {
    return QrlEphemerisTime(NavClock(), system, week, seconds);
}

// A decoded record gives true and a bad satellite number throws. Any other result gives false, and
// the caller then writes nothing.
bool DecodeQrlKepler(int index, const uint8_t* b, int n, const QrlNavClock& clock, gnss::models::EphemData& e) {
    int number = 0;
    const QrlNavRead r = ReadQrlKepler(index, b, n, clock, e, number);
    if (r == QrlNavRead::NoSatellite) BadSatellite(number, QrlNavigationSystem(index));
    return r == QrlNavRead::Decoded;
}

// One handler serves several systems; index_, the id of the message being read, tells them apart.
// Without ephem_, which exists for the navigation pass, the message is passed over.
void TQVX_QRL_MsgReader::OnKeplerEphemeris(const uint8_t* b, int n) {
    if (ephem_ && DecodeQrlKepler(index_, b, n, NavClock(), ephem_->Data)) StoreQuietly([&] { ephem_->WriteRecord(); });
}

bool DecodeQrlGlonass(const uint8_t* b, int n, const QrlNavClock& clock, gnss::models::EphemData& e) {
    int number = 0;
    const QrlNavRead r = ReadQrlGlonass(b, n, clock, e, number);
    if (r == QrlNavRead::NoSatellite) BadSatellite(number, 2);
    return r == QrlNavRead::Decoded;
}

void TQVX_QRL_MsgReader::OnGlonassEphemeris(const uint8_t* b, int n) {
    if (!ephem_) return;
    QrlNavClock clock = NavClock();
    // GLONASS time follows UTC, so an unknown leap second count is looked up for the log's date
    // and not passed on as 0. The member itself is set below, once a message has decoded.
    clock.LeapSeconds = std::max(leapSeconds_ < 0 ? gnss::models::LeapSecondsAt(dateBase_) : leapSeconds_, 0);
    if (!DecodeQrlGlonass(b, n, clock, ephem_->Data)) return;
    if (leapSeconds_ < 0) leapSeconds_ = gnss::models::LeapSecondsAt(dateBase_);
    StoreQuietly([&] { ephem_->WriteRecord(); });
}

// Layout S: the SBAS state vector, its clock and the reference seconds.
void TQVX_QRL_MsgReader::OnSbasEphemeris(const uint8_t* b, int n) {
    // The last field ends with byte 69, which makes 70 bytes, and n also counts one trailing byte
    // that is not data.
    if (n < 71 || !ephem_) return;
    const gnss::models::SatNumber sat = b[0];
    if (gnss::models::SatSystemOfSat(sat) != gnss::SatSystem::Sbas) BadSatellite(b[0], 4);
    gnss::models::EphemData& e = ephem_->Data;
    // Data is reused from message to message, so fields that this layout lacks must not keep older
    // values.
    gnss::models::ClearEphemData(e);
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
    // The week sent is resolved against the log's own time first; TocGpsWeek is then taken from
    // the result, not from the raw field.
    e.Time = EphemerisTime(4, week, seconds);
    e.TocGpsWeek = static_cast<uint16_t>(gnss::models::GpsTimeToWeek(e.Time));
    e.Health = 0;
    StoreQuietly([&] { ephem_->WriteRecord(); });
}

// GA, EA, QA, IA, CA: the 46 bytes of a Kepler almanac; NA: the 45 of a
// GLONASS one. Both lie in the body in the order of the almanac fields.
void TQVX_QRL_MsgReader::OnAlmanac(const uint8_t* b, int n) {
    const int system = QrlNavigationSystem(index_);
    if (!almanac_ || gnss::SatSystemOf(system) == gnss::SatSystem::None) return;
    TQVX_Almanac& a = *almanac_;
    a.SatCode = static_cast<uint8_t>(system);
    // almanac_ is one object for the whole pass. Both blocks are emptied, or the orbit of the
    // previous system would be written along with this one.
    a.Kepler = AlmanacKepler{};
    a.Glonass = AlmanacGlonass{};
    if (gnss::SatSystemOf(system) == gnss::SatSystem::Glonass) {
        // Six floats from byte 21 fill the body up to 45 bytes, and the trailing byte makes 46.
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
        a.SatNum = gnss::models::MakeSatNumber(g.sv, 2);
        if (a.SatNum == 0) BadSatellite(g.sv, 2);
        // The almanac day starts at 00:00 Moscow time, 21:00 UTC the day before.
        const gnss::models::GpsTime moscow = (int64_t{g.dna} * 86400 - 86400) * gnss::models::kTicksPerSecond + cycleStart_;
        a.GPSTime = GlonassTimeToGpsTime(moscow);
    } else {
        // Nine floats from byte 10 fill 46 bytes, and the trailing byte makes 47.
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
        a.SatNum = gnss::models::MakeSatNumber(k.sv, system);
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
    // The week may come in full or cut to ten bits. With a weekBase_ of 2048, both 2200 and 152
    // give 2048 + 152 = 2200.
    iono.Data.Time = (weekBase_ + (iono.Data.week % 1024)) * gnss::models::kTicksPerWeek +
                     int64_t{iono.Data.tot} * gnss::models::kTicksPerSecond;
    StoreQuietly([&] { iono.Write(); });
}

// Layout U (UO, IU, CU): the system's offset to UTC and its leap seconds.
void TQVX_QRL_MsgReader::OnTimeParameters(const uint8_t* b, int n) {
    const int system = QrlNavigationSystem(index_);
    if (n < 24 || gnss::SatSystemOf(system) == gnss::SatSystem::None) return;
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
    if (gnss::SatSystemOf(system) == gnss::SatSystem::Beidou) {
        // BeiDou weeks are taken in full and counted from their own origin: week 900 begins 14 s
        // into GPS week 900 + 1356 = 2256.
        d.Time = int64_t{d.WNt} * gnss::models::kTicksPerWeek + int64_t{d.tot} * gnss::models::kTicksPerSecond + kBeidouOrigin;
    } else {
        d.Time = (weekBase_ + (d.WNt % 1024)) * gnss::models::kTicksPerWeek + int64_t{d.tot} * gnss::models::kTicksPerSecond;
    }
    if (gnss::SatSystemOf(system) == gnss::SatSystem::Gps) {
        gpsUtc_ = gnss::models::UtcParams{d.A0, d.A1, d.tot, d.WNt, d.dtLS, d.DN, d.WNLSF, d.dtLSF};
        haveGpsUtc_ = true;
        // A positive broadcast count replaces the one from the table and serves the messages that
        // follow.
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
    // The 108000000 ticks are 3 hours, from Moscow time to UTC, so day 1 falls at 21:00 on the eve
    // of the cycle. Time keeps the start of the week that holds this moment. From day 1465 on,
    // neither Time nor WNt is set here.
    if (day < 1465) {
        const gnss::models::GpsTime t = (int64_t{day} * 86400 - 86400) * gnss::models::kTicksPerSecond + cycleStart_ - 108000000;
        d.Time = gnss::models::GpsTimeWeekStart(t);
        d.WNt = static_cast<uint16_t>(gnss::models::GpsTimeToWeek(t));
    }
    StoreQuietly([&] { tp.Write(); });
}

}  // namespace qvx
