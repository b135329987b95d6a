/*
 * Converts RTCM 3 ephemeris messages to EphemData records and back. DecodeEphemeris reads the
 * message number and hands one BitReader to the decoder of that system, which reads the fields in
 * wire order, checks them, completes the shortened week or day from the stream time in
 * EphemerisContext and last compares the result with that time. EncodeEphemeris goes the other
 * way, choosing the message by the satellite number and writing through one BitWriter. Widths,
 * scales and field order are written out on both sides, so a change to a decoder needs the same
 * change in its encoder.
 */
#include "gnss/files/RtcmEphemeris.h"

#include "gnss/files/RtcmBits.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <limits>

namespace qvx::rtcm {

namespace {

constexpr double kPi = 3.1415926535898;  // as the broadcast orbits are computed with
constexpr int64_t kTicksWeek = int64_t{604800} * 10000;
constexpr int64_t kTicksDay = int64_t{86400} * 10000;
constexpr int64_t kTicksSec = 10000;
constexpr int64_t kThreeHoursTicks = int64_t{3} * 3600 * 10000;
constexpr int kGalileoWeekOffset = 1024;  // GST week 0 began with GPS week 1024
constexpr int kBeidouWeekOffset = 1356;   // BDT week 0 began with GPS week 1356
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ldexp gives the power of two exactly, so scaling by it adds no rounding error of its own.
double P2(int n) { return std::ldexp(1.0, n); }

// Rounds down also before the GPS epoch: t = -1 tick belongs to week -1, where plain integer
// division would give week 0.
int64_t WeekOf(int64_t t) { return t >= 0 ? t / kTicksWeek : -((-t + kTicksWeek - 1) / kTicksWeek); }
// Because WeekOf rounds down, the result stays within 0 to 604799; t = -1 tick gives 604799.
int64_t SecondsOfWeek(int64_t t) { return (t - WeekOf(t) * kTicksWeek) / kTicksSec; }

// 1 January of the leap year that begins the four-year GLONASS interval of t.
int64_t CycleStart(int64_t t) {
    // days since 1980-01-06 of 1 January 1980 is -5; the intervals start in
    // leap years: 1980, 1984, ... every 1461 days
    const int64_t days = t / kTicksDay + 5;
    // Rounded down for dates before 1980 as well. For 1996-01-01 the day count is 5839, so days is
    // 5844, cycles is 4 and the result is day 5839 again.
    const int64_t cycles = days >= 0 ? days / 1461 : -((-days + 1460) / 1461);
    return (cycles * 1461 - 5) * kTicksDay;
}

// Lets a check store its reason and leave in a single return statement; a null why means the
// caller wants no reason.
bool Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

// What every satellite of a Keplerian system has: an orbit of 20 000 to
// 42 200 km radius, an eccentricity below 0.1 and reference times within
// the week.
bool KeplerInRange(const gnss::models::EphemData& e, std::string* why) {
    // roota is the square root of the semi-major axis in metres: 4400 squared is 19 360 km and
    // 6600 squared 43 560 km, a little wider than the real orbits. Written as a negated range, the
    // test also rejects NaN.
    if (!(e.roota >= 4400 && e.roota <= 6600)) return Fail(why, "semi-major axis out of range");
    if (!(e.ecc >= 0 && e.ecc < 0.1)) return Fail(why, "eccentricity out of range");
    // The raw fields can hold more than a week: 16 bits in units of 16 s reach 1 048 560 s.
    if (e.toe < 0 || e.toe >= 604800 || e.toc < 0 || e.toc >= 604800) return Fail(why, "reference time beyond the week");
    return true;
}

// gpsTime must be in ticks on the GPS scale, so callers whose Time runs on another scale add the
// offset first. A StreamTime of 0 means unknown and turns the check off.
bool NearStream(const gnss::models::EphemData& e, int64_t gpsTime, const EphemerisContext& c, std::string* why) {
    if (c.StreamTime != 0 && std::llabs(gpsTime - c.StreamTime) > c.Reach) return Fail(why, kFarFromStreamTime);
    return true;
}

// The stream's time as seconds of the record's own week (RINEX: a
// transmission time in the week before is negative).
void SetTransmission(gnss::models::EphemData& e, const EphemerisContext& c, int64_t scaleOffset, int64_t week) {
    // week is counted as a GPS week for all callers, and scaleOffset is how far the record's scale
    // lies behind GPS time. A stream 100 s before the end of week 2300 with a record of week 2301
    // gives -100. Without a stream time the field is left alone, and the decoders then test it for
    // NaN.
    if (c.StreamTime != 0) e.TransmitTime = static_cast<double>((c.StreamTime - scaleOffset - week * kTicksWeek) / kTicksSec);
}

// With the flag clear the interval is 4 hours whatever the issue of data. With it set the IODC
// range decides: 250 gives 14 hours, and a value in none of the ranges gives 6.
double GpsFitHours(int flag, int iodc) {
    if (!flag) return 4;
    if (iodc >= 240 && iodc <= 247) return 8;
    if ((iodc >= 248 && iodc <= 255) || iodc == 496) return 14;
    if ((iodc >= 497 && iodc <= 503) || (iodc >= 1021 && iodc <= 1023)) return 26;
    if (iodc >= 504 && iodc <= 510) return 50;
    if (iodc == 511 || (iodc >= 752 && iodc <= 756)) return 74;
    if (iodc == 757) return 98;
    return 6;
}

// Galileo health as the project keeps it: bit 0 the data validity of E1-B
// (F/NAV: E5a), bits 2-3 its signal health, bit 1 the validity of E5b and
// bits 4-5 its signal health.
uint16_t GalileoHealth(int dvs, int hs, int e5bDvs, int e5bHs) {
    // EncodeGalileo takes these bits apart again, so the positions must match there. With dvs 1
    // and e5bHs 3 the result is 1 + 48 = 49.
    return static_cast<uint16_t>((dvs & 1) | ((e5bDvs & 1) << 1) | ((hs & 3) << 2) | ((e5bHs & 3) << 4));
}

// Rounding to nearest matters when a decoded value is encoded again: dividing by pi and the scale
// may land just below the integer that was sent, and truncation would then lose one unit.
int64_t Round(double v) { return static_cast<int64_t>(std::llround(v)); }

// The orbit fields GPS, QZSS and Galileo lay out alike, before and after
// their reference time (whose width differs).
void ReadOrbitA(BitReader& b, gnss::models::EphemData& e) {
    // The statements must stay in this order, since each read moves the reader on. Angles arrive
    // in semicircles and are multiplied by kPi to be kept in radians.
    e.crs = static_cast<double>(b.S(16)) * P2(-5);
    e.deltan = static_cast<double>(b.S(16)) * P2(-43) * kPi;
    e.mo = static_cast<double>(b.S(32)) * P2(-31) * kPi;
    e.cuc = static_cast<double>(b.S(16)) * P2(-29);
    e.ecc = static_cast<double>(b.U(32)) * P2(-33);
    e.cus = static_cast<double>(b.S(16)) * P2(-29);
    e.roota = static_cast<double>(b.U(32)) * P2(-19);
}

void ReadOrbitB(BitReader& b, gnss::models::EphemData& e) {
    e.cic = static_cast<double>(b.S(16)) * P2(-29);
    e.Omega0 = static_cast<double>(b.S(32)) * P2(-31) * kPi;
    e.cis = static_cast<double>(b.S(16)) * P2(-29);
    e.io = static_cast<double>(b.S(32)) * P2(-31) * kPi;
    e.crc = static_cast<double>(b.S(16)) * P2(-5);
    e.omega = static_cast<double>(b.S(32)) * P2(-31) * kPi;
    e.Omegadot = static_cast<double>(b.S(24)) * P2(-43) * kPi;
}

// GPS 1019 and QZSS 1044 carry nearly the same fields in a different order, hence two reading
// branches around the shared orbit blocks. From the Ok() check on, both take the same path apart
// from limits and system number.
bool DecodeGps(BitReader& b, const EphemerisContext& c, gnss::models::EphemData& e, bool qzss, std::string* why) {
    int prn = 0, week = 0, codeL2 = 0, l2p = 0, fit = 0;
    if (!qzss) {
        prn = static_cast<int>(b.U(6));
        week = static_cast<int>(b.U(10));
        e.Aoi = static_cast<uint8_t>(b.U(4));
        codeL2 = static_cast<int>(b.U(2));
        e.idot = static_cast<double>(b.S(14)) * P2(-43) * kPi;
        e.iode = static_cast<uint16_t>(b.U(8));
        // Sent in units of 16 s: a raw 450 is 7200 s.
        e.toc = static_cast<int32_t>(b.U(16) * 16);
        e.af2 = static_cast<double>(b.S(8)) * P2(-55);
        e.af1 = static_cast<double>(b.S(16)) * P2(-43);
        e.af0 = static_cast<double>(b.S(22)) * P2(-31);
        e.iodc = static_cast<uint16_t>(b.U(10));
    } else {
        prn = static_cast<int>(b.U(4));
        e.toc = static_cast<int32_t>(b.U(16) * 16);
        e.af2 = static_cast<double>(b.S(8)) * P2(-55);
        e.af1 = static_cast<double>(b.S(16)) * P2(-43);
        e.af0 = static_cast<double>(b.S(22)) * P2(-31);
        e.iode = static_cast<uint16_t>(b.U(8));
    }
    ReadOrbitA(b, e);
    e.toe = static_cast<int32_t>(b.U(16) * 16);
    ReadOrbitB(b, e);
    if (!qzss) {
        e.tgd = static_cast<double>(b.S(8)) * P2(-31);
        e.Health = static_cast<uint16_t>(b.U(6));
        l2p = static_cast<int>(b.U(1));
        fit = static_cast<int>(b.U(1));
    } else {
        e.idot = static_cast<double>(b.S(14)) * P2(-43) * kPi;
        codeL2 = static_cast<int>(b.U(2));
        week = static_cast<int>(b.U(10));
        e.Aoi = static_cast<uint8_t>(b.U(4));
        e.Health = static_cast<uint16_t>(b.U(6));
        e.tgd = static_cast<double>(b.S(8)) * P2(-31);
        e.iodc = static_cast<uint16_t>(b.U(10));
        fit = static_cast<int>(b.U(1));
    }
    // A read past the end returns zeros and marks the reader, so one test after the last field
    // covers them all. It must come before the range checks, which would otherwise blame a zero
    // field for a short message.
    if (!b.Ok()) return Fail(why, "message cut short");
    if (prn < 1 || prn > (qzss ? 10 : 32)) return Fail(why, "satellite number out of range");
    if (!KeplerInRange(e, why)) return false;
    const int system = qzss ? 7 : 1;
    e.Svprn = gnss::models::MakeSatNumber(prn, system);
    e.SatCode = static_cast<uint8_t>(system);
    // Bit 0 is the fit flag, bit 1 the L2 P flag, bits 2 and 3 the L2 code; the encoders unpack
    // the same bits. Fit 1, l2p 0 and codeL2 1 give 5.
    e.flags = static_cast<uint8_t>(fit + 2 * l2p + 4 * codeL2);
    e.Accuracy = UraMetres(e.Aoi);
    // For GPS this is a length in hours, for QZSS the flag as sent. The encoders take the flag
    // from flags, not from here.
    e.FitInterval = qzss ? fit : GpsFitHours(fit, e.iodc);
    // Ten bits leave the week open by multiples of 1024, and the stream's week settles it. With no
    // stream time the reference is 0, which leaves the week as sent.
    const int fullWeek = NearestWeek(week, 10, c.StreamTime != 0 ? WeekOf(c.StreamTime) : 0);
    e.TocGpsWeek = static_cast<uint16_t>(fullWeek);
    e.Time = int64_t{fullWeek} * kTicksWeek + int64_t{e.toc} * kTicksSec;
    SetTransmission(e, c, 0, fullWeek);
    // TransmitTime is still NaN when there was no stream time; the message time is then placed one
    // second before toe.
    e.tom = std::isnan(e.TransmitTime) ? e.toe - 1 : static_cast<int32_t>(e.TransmitTime);
    return NearStream(e, e.Time, c, why);
}

// GLONASS sends a position, velocity and acceleration instead of Keplerian elements, with signed
// fields as sign and magnitude (SM, not S). Its times count in the Moscow day, three hours ahead
// of UTC, and most of the work after the range checks is turning them into a full date.
bool DecodeGlonass(BitReader& b, const EphemerisContext& c, gnss::models::EphemData& e, std::string* why) {
    const int slot = static_cast<int>(b.U(6));
    const int channel = static_cast<int>(b.U(5)) - 7;
    b.Skip(2);  // almanac health and its validity
    b.Skip(2);  // P1
    const int tk = static_cast<int>(b.U(12));
    e.Health = static_cast<uint16_t>(b.U(1));
    b.Skip(1);  // P2
    // Quarter hours of the Moscow day. Seven bits reach 127 * 900 = 114300 s, beyond one day,
    // which the check on tb below rejects.
    const int tb = static_cast<int>(b.U(7)) * 900;
    for (int axis = 0; axis < 3; ++axis) {
        e.vel[axis] = static_cast<double>(b.SM(24)) * P2(-20);  // km/s
        e.pos[axis] = static_cast<double>(b.SM(27)) * P2(-11);  // km
        e.acc[axis] = static_cast<double>(b.SM(5)) * P2(-30);   // km/s²
    }
    b.Skip(1);  // P3
    const double gamma = static_cast<double>(b.SM(11)) * P2(-40);
    b.Skip(3);  // P, ln
    const double tau = static_cast<double>(b.SM(22)) * P2(-30);
    e.fDelTauN = static_cast<float>(static_cast<double>(b.SM(5)) * P2(-30));
    e.Aoi = static_cast<uint8_t>(b.U(5));
    b.Skip(1);  // P4
    e.nFt = static_cast<uint8_t>(b.U(4));
    const int nt = static_cast<int>(b.U(11));
    const int m = static_cast<int>(b.U(2));
    const int extra = static_cast<int>(b.U(1));
    int n4 = 0;
    // Both branches consume 78 bits (11 + 32 + 5 + 22 + 8), so a message cut short is noticed
    // whether or not the additional data is flagged as present.
    if (extra) {
        b.Skip(11);  // NA
        e.minusTauC = static_cast<double>(b.SM(32)) * P2(-31);
        n4 = static_cast<int>(b.U(5));
        e.nN4 = static_cast<uint8_t>(n4);
        e.tGPS = static_cast<double>(b.SM(22)) * P2(-30);
        b.Skip(8);
    } else {
        b.Skip(78);
    }
    if (!b.Ok()) return Fail(why, "message cut short");
    if (slot < 1 || slot > 24) return Fail(why, "satellite number out of range");
    if (channel < -7 || channel > 6) return Fail(why, "frequency channel out of range");
    // A day number of 0 passes on purpose: it means the day was not given, and the stream's day is
    // used further down.
    if (tb >= 86400 || nt > 1461) return Fail(why, "reference time out of range");
    const double radius = std::hypot(e.pos[0], e.pos[1], e.pos[2]);
    if (!(radius > 24000 && radius < 27000) || std::hypot(e.vel[0], e.vel[1], e.vel[2]) > 5)
        return Fail(why, "orbit out of range");
    e.freqNum = static_cast<int8_t>(channel);
    e.Svprn = gnss::models::MakeSatNumber(slot, 2);
    e.SatCode = 2;
    // The message gives the clock term with the opposite sign to af0; EncodeGlonass1020 negates it
    // again.
    e.af0 = -tau;
    e.af1 = gamma;
    if (m != 0) e.flags2 |= 1;
    // tk packs five bits of hours, six of minutes and one for 30 s. The 10800 takes Moscow time to
    // UTC: 01:30 gives 5400 - 10800 = -5400, which wraps to 81000, or 22:30 of the day before.
    int tks = ((tk >> 7) & 0x1F) * 3600 + ((tk >> 1) & 0x3F) * 60 + 30 * (tk & 1) - 10800;
    if (tks < 0) tks += 86400;
    e.Tk = tks;
    // The reference time on the UTC scale, as the GLONASS orbit takes it
    // (LeapSec carries the offset to GPS time): the day from the day number
    // of the four-year interval (its number too when sent), else the
    // Moscow day of the stream.
    const int64_t utcStream = c.StreamTime - int64_t{c.LeapSeconds} * kTicksSec;
    // Midnight of the Moscow day in ticks, still on the Moscow scale until ref takes the three
    // hours off.
    int64_t day;
    if (nt != 0) {
        // The interval changes at Moscow midnight, so the stream time is moved to the Moscow scale
        // before asking for its cycle.
        int64_t cycle = CycleStart(utcStream + kThreeHoursTicks);
        // N4 counts the intervals from 1996: 1996-01-01 is 5844 days after
        // 1980-01-01, day -5 of the GPS count
        if (n4 >= 1 && n4 <= 31) cycle = (int64_t{5844} - 5 + int64_t{1461} * (n4 - 1)) * kTicksDay;
        // Day 1 is 1 January, hence nt - 1. With n4 = 8 the cycle starts at day 5839 + 7 * 1461 =
        // 16066, which is 2024-01-01.
        day = cycle + int64_t{nt - 1} * kTicksDay;
    } else {
        const int64_t moscow = utcStream + kThreeHoursTicks;
        day = (moscow >= 0 ? moscow / kTicksDay : -((-moscow + kTicksDay - 1) / kTicksDay)) * kTicksDay;
    }
    // For tb = 0 this lands at 21:00 UTC of the previous date, so the week and second of week
    // below are taken from ref and not from day.
    int64_t ref = day + int64_t{tb} * kTicksSec - kThreeHoursTicks;
    // a day number missing, the Moscow day of the stream may have turned: the nearest day
    if (nt == 0 && c.StreamTime != 0) {
        while (ref - utcStream > kTicksDay / 2) ref -= kTicksDay;
        while (utcStream - ref > kTicksDay / 2) ref += kTicksDay;
    }
    // Time is on the UTC scale for GLONASS. DateStream adds the leap seconds back before using it
    // as a GPS time.
    e.Time = ref;
    e.toc = static_cast<int32_t>(SecondsOfWeek(ref));
    e.toe = e.toc;
    e.TocGpsWeek = static_cast<uint16_t>(WeekOf(ref));
    e.LeapSec = static_cast<uint8_t>(c.LeapSeconds);
    e.tom = e.Tk;
    // The stream time is on the GPS scale, so the leap seconds are added for the comparison only.
    return NearStream(e, ref + int64_t{c.LeapSeconds} * kTicksSec, c, why);
}

// BeiDou keeps its own week count and a time scale 14 s behind GPS. The decoder works in that
// scale and converts only where it meets the stream time.
bool DecodeBeidou(BitReader& b, const EphemerisContext& c, gnss::models::EphemData& e, std::string* why) {
    const int prn = static_cast<int>(b.U(6));
    const int week = static_cast<int>(b.U(13));
    e.Aoi = static_cast<uint8_t>(b.U(4));
    e.idot = static_cast<double>(b.S(14)) * P2(-43) * kPi;
    e.iode = static_cast<uint16_t>(b.U(5));  // AODE
    e.toc = static_cast<int32_t>(b.U(17) * 8);
    e.af2 = static_cast<double>(b.S(11)) * P2(-66);
    e.af1 = static_cast<double>(b.S(22)) * P2(-50);
    e.af0 = static_cast<double>(b.S(24)) * P2(-33);
    const int aodc = static_cast<int>(b.U(5));
    e.crs = static_cast<double>(b.S(18)) * P2(-6);
    e.deltan = static_cast<double>(b.S(16)) * P2(-43) * kPi;
    e.mo = static_cast<double>(b.S(32)) * P2(-31) * kPi;
    e.cuc = static_cast<double>(b.S(18)) * P2(-31);
    e.ecc = static_cast<double>(b.U(32)) * P2(-33);
    e.cus = static_cast<double>(b.S(18)) * P2(-31);
    e.roota = static_cast<double>(b.U(32)) * P2(-19);
    // Reference times come in units of 8 s here, against 16 s for GPS and 60 s for Galileo.
    e.toe = static_cast<int32_t>(b.U(17) * 8);
    e.cic = static_cast<double>(b.S(18)) * P2(-31);
    e.Omega0 = static_cast<double>(b.S(32)) * P2(-31) * kPi;
    e.cis = static_cast<double>(b.S(18)) * P2(-31);
    e.io = static_cast<double>(b.S(32)) * P2(-31) * kPi;
    e.crc = static_cast<double>(b.S(18)) * P2(-6);
    e.omega = static_cast<double>(b.S(32)) * P2(-31) * kPi;
    e.Omegadot = static_cast<double>(b.S(24)) * P2(-43) * kPi;
    e.tgd = static_cast<double>(b.S(10)) * 1e-10;
    b.S(10);  // TGD2 (B2/B3): the record keeps one group delay
    e.Health = static_cast<uint16_t>(b.U(1));
    if (!b.Ok()) return Fail(why, "message cut short");
    if (prn < 1 || prn > 63) return Fail(why, "satellite number out of range");
    if (!KeplerInRange(e, why)) return false;
    e.Svprn = gnss::models::MakeSatNumber(prn, 8);
    e.SatCode = 8;
    e.Accuracy = UraMetres(e.Aoi);
    // The age of the clock data has no field of its own in the record; EncodeBeidou1042 reads it
    // back from FitInterval.
    e.FitInterval = aodc;
    // BDT week and times of week, as a RINEX file gives them
    const int64_t refWeek = c.StreamTime != 0 ? WeekOf(c.StreamTime - 14 * kTicksSec) - kBeidouWeekOffset : 0;
    // The reference must be a BeiDou week as well: a stream in GPS week 2300 gives 2300 - 1356 =
    // 944.
    const int fullWeek = NearestWeek(week, 13, refWeek);
    // Despite its name the field holds the BeiDou week here. Time below adds the 1356 weeks but
    // not the 14 s, so it is a BeiDou time on the GPS week count.
    e.TocGpsWeek = static_cast<uint16_t>(fullWeek);
    e.Time = int64_t{fullWeek + kBeidouWeekOffset} * kTicksWeek + int64_t{e.toc} * kTicksSec;
    SetTransmission(e, c, 14 * kTicksSec, fullWeek + kBeidouWeekOffset);
    e.tom = std::isnan(e.TransmitTime) ? e.toe : static_cast<int32_t>(e.TransmitTime);
    // The 14 s bring Time to the GPS scale of the stream time.
    return NearStream(e, e.Time + 14 * kTicksSec, c, why);
}

// Reads F/NAV (1045) and I/NAV (1046), which differ in the group delays and health bits after the
// shared orbit and in the satellite signals these describe.
bool DecodeGalileo(BitReader& b, const EphemerisContext& c, gnss::models::EphemData& e, bool inav, std::string* why) {
    const int prn = static_cast<int>(b.U(6));
    const int week = static_cast<int>(b.U(12));
    e.iode = static_cast<uint16_t>(b.U(10));  // IODnav
    const int sisa = static_cast<int>(b.U(8));
    e.idot = static_cast<double>(b.S(14)) * P2(-43) * kPi;
    e.toc = static_cast<int32_t>(b.U(14) * 60);
    e.af2 = static_cast<double>(b.S(6)) * P2(-59);
    e.af1 = static_cast<double>(b.S(21)) * P2(-46);
    e.af0 = static_cast<double>(b.S(31)) * P2(-34);
    ReadOrbitA(b, e);
    e.toe = static_cast<int32_t>(b.U(14) * 60);
    ReadOrbitB(b, e);
    e.tgd = static_cast<double>(b.S(10)) * P2(-32);  // BGD E5a/E1
    if (inav) {
        // I/NAV carries a second group delay; it is kept in galX, where EncodeGalileo looks for
        // it.
        e.galX = static_cast<float>(static_cast<double>(b.S(10)) * P2(-32));  // BGD E5b/E1
        const int e5bHs = static_cast<int>(b.U(2));
        const int e5bDvs = static_cast<int>(b.U(1));
        const int e1bHs = static_cast<int>(b.U(2));
        const int e1bDvs = static_cast<int>(b.U(1));
        b.Skip(2);
        e.Health = GalileoHealth(e1bDvs, e1bHs, e5bDvs, e5bHs);
        // For Galileo iodc records the kind of message, and EncodeGalileo chooses between 1046 and
        // 1045 by it.
        e.iodc = 5;  // I/NAV of E1-B and E5b
    } else {
        const int hs = static_cast<int>(b.U(2));
        const int dvs = static_cast<int>(b.U(1));
        b.Skip(7);
        e.Health = GalileoHealth(dvs, hs, 0, 0);
        e.iodc = 2;  // F/NAV of E5a
    }
    if (!b.Ok()) return Fail(why, "message cut short");
    if (prn < 1 || prn > 36) return Fail(why, "satellite number out of range");
    if (!KeplerInRange(e, why)) return false;
    e.Svprn = gnss::models::MakeSatNumber(prn, 3);
    e.SatCode = 3;
    // SisaMetres gives -1 when there is no prediction. That is finite, yet SisaIndex turns it back
    // into 255, so the meaning survives encoding.
    e.Accuracy = SisaMetres(sisa);
    e.Aoi = static_cast<uint8_t>(sisa);
    const int64_t refWeek = c.StreamTime != 0 ? WeekOf(c.StreamTime) - kGalileoWeekOffset : 0;
    // Resolved in Galileo weeks, whose 12-bit field rolls over at other weeks than a GPS count
    // would: GPS week 2300 is Galileo week 1276. The offset is added back for the record.
    const int gst = NearestWeek(week, 12, refWeek);
    e.TocGpsWeek = static_cast<uint16_t>(gst + kGalileoWeekOffset);  // RINEX counts Galileo weeks as GPS weeks
    e.Time = int64_t{gst + kGalileoWeekOffset} * kTicksWeek + int64_t{e.toc} * kTicksSec;
    SetTransmission(e, c, 0, gst + kGalileoWeekOffset);
    e.tom = std::isnan(e.TransmitTime) ? e.toe : static_cast<int32_t>(e.TransmitTime);
    return NearStream(e, e.Time, c, why);
}

// The NavIC fields come in an order and with widths of their own: toe sits amid the orbit, and
// deltan and Omegadot take 22 bits. The shared orbit readers therefore do not fit.
bool DecodeNavic(BitReader& b, const EphemerisContext& c, gnss::models::EphemData& e, std::string* why) {
    const int prn = static_cast<int>(b.U(6));
    const int week = static_cast<int>(b.U(10));
    e.af0 = static_cast<double>(b.S(22)) * P2(-31);
    e.af1 = static_cast<double>(b.S(16)) * P2(-43);
    e.af2 = static_cast<double>(b.S(8)) * P2(-55);
    e.Aoi = static_cast<uint8_t>(b.U(4));
    e.toc = static_cast<int32_t>(b.U(16) * 16);
    e.tgd = static_cast<double>(b.S(8)) * P2(-31);
    e.deltan = static_cast<double>(b.S(22)) * P2(-41) * kPi;
    e.iode = static_cast<uint16_t>(b.U(8));  // IODEC
    b.Skip(10);
    const int l5 = static_cast<int>(b.U(1));
    const int s = static_cast<int>(b.U(1));
    e.cuc = static_cast<double>(b.S(15)) * P2(-28);
    e.cus = static_cast<double>(b.S(15)) * P2(-28);
    e.cic = static_cast<double>(b.S(15)) * P2(-28);
    e.cis = static_cast<double>(b.S(15)) * P2(-28);
    e.crc = static_cast<double>(b.S(15)) * P2(-4);
    e.crs = static_cast<double>(b.S(15)) * P2(-4);
    e.idot = static_cast<double>(b.S(14)) * P2(-43) * kPi;
    b.Skip(2);
    e.mo = static_cast<double>(b.S(32)) * P2(-31) * kPi;
    e.toe = static_cast<int32_t>(b.U(16) * 16);
    e.ecc = static_cast<double>(b.U(32)) * P2(-33);
    e.roota = static_cast<double>(b.U(32)) * P2(-19);
    e.Omega0 = static_cast<double>(b.S(32)) * P2(-31) * kPi;
    e.omega = static_cast<double>(b.S(32)) * P2(-31) * kPi;
    e.Omegadot = static_cast<double>(b.S(22)) * P2(-41) * kPi;
    e.io = static_cast<double>(b.S(32)) * P2(-31) * kPi;
    b.Skip(2);
    if (!b.Ok()) return Fail(why, "message cut short");
    if (prn < 1 || prn > 14) return Fail(why, "satellite number out of range");
    if (!KeplerInRange(e, why)) return false;
    e.Svprn = gnss::models::MakeSatNumber(prn, 5);
    e.SatCode = 5;
    // Bit 1 is the L5 flag and bit 0 the S-band flag, unpacked in the same way by EncodeIrnss1041.
    e.Health = static_cast<uint16_t>(2 * l5 + s);
    e.Accuracy = UraMetres(e.Aoi);
    const int fullWeek = NearestWeek(week, 10, c.StreamTime != 0 ? WeekOf(c.StreamTime) : 0);
    e.TocGpsWeek = static_cast<uint16_t>(fullWeek);
    e.Time = int64_t{fullWeek} * kTicksWeek + int64_t{e.toc} * kTicksSec;
    SetTransmission(e, c, 0, fullWeek);
    e.tom = std::isnan(e.TransmitTime) ? e.toe : static_cast<int32_t>(e.TransmitTime);
    return NearStream(e, e.Time, c, why);
}

// Writers of the same fields, scaled back.
struct Put {
    // A reference to the caller's writer, so calls through Put and straight to the writer may be
    // mixed and land in one bit sequence. The writer must outlive the Put.
    BitWriter& w;
    // Negative values become 0. There is no upper clamp: a value too wide for n bits loses its
    // high bits in BitWriter::U.
    void U(double v, int n) { w.U(static_cast<uint64_t>(std::max<int64_t>(0, Round(v))), n); }
    void S(double v, int n) {
        // Values out of range saturate instead of wrapping to the other sign. The limits are
        // symmetric: 8 bits run from -127 to 127, so -128 is written as -127.
        const int64_t limit = (int64_t{1} << (n - 1)) - 1;
        w.S(std::clamp<int64_t>(Round(v), -limit, limit), n);
    }
    void SM(double v, int n) {
        // The largest magnitude that n - 1 bits hold; anything above would spill into the sign bit
        // that BitWriter::SM sets.
        const int64_t limit = (int64_t{1} << (n - 1)) - 1;
        w.SM(std::clamp<int64_t>(Round(v), -limit, limit), n);
    }
    // ReadOrbitA and ReadOrbitB's fields
    void OrbitA(const gnss::models::EphemData& e) {
        // Each division undoes a scale of ReadOrbitA, in the same order and with the same widths.
        S(e.crs / P2(-5), 16);
        S(e.deltan / kPi / P2(-43), 16);
        S(e.mo / kPi / P2(-31), 32);
        S(e.cuc / P2(-29), 16);
        w.U(static_cast<uint64_t>(Round(e.ecc / P2(-33))), 32);
        S(e.cus / P2(-29), 16);
        w.U(static_cast<uint64_t>(Round(e.roota / P2(-19))), 32);
    }
    void OrbitB(const gnss::models::EphemData& e) {
        S(e.cic / P2(-29), 16);
        S(e.Omega0 / kPi / P2(-31), 32);
        S(e.cis / P2(-29), 16);
        S(e.io / kPi / P2(-31), 32);
        S(e.crc / P2(-5), 16);
        S(e.omega / kPi / P2(-31), 32);
        S(e.Omegadot / kPi / P2(-43), 24);
    }
};

}  // namespace

int NearestWeek(int truncated, int bits, int64_t referenceWeek) {
    const int64_t period = int64_t{1} << bits;
    const int64_t a = referenceWeek - truncated + period / 2;
    // k is the number of whole periods to add, rounded down after half a period was added to get
    // the nearest. Reference 2300 and a sent 252 in 10 bits: a is 2560, k is 2, the week 2300.
    // Just after a roll-over, reference 2050 and a sent 1023 give k = 1 and week 2047.
    const int64_t k = a >= 0 ? a / period : -((-a + period - 1) / period);
    // k is held at 0 or more, so the result is not below the week as sent.
    return static_cast<int>(truncated + std::max<int64_t>(k, 0) * period);
}

double UraMetres(int index) {
    static constexpr double kNominal[16] = {2.0,  2.8,   4.0,   5.7,   8.0,    11.3,   16.0,   32.0,
                                            64.0, 128.0, 256.0, 512.0, 1024.0, 2048.0, 4096.0, 8192.0};
    // NaN marks an index outside the table; the GPS, QZSS, BeiDou and NavIC encoders then write
    // the raw Aoi instead.
    return index >= 0 && index < 16 ? kNominal[index] : kNaN;
}

// Picks the smallest nominal value that covers m, so an accuracy is not made to look better: 3.0 m
// gives index 2, which is 4.0 m. The small tolerance lets a table value find its own index;
// anything above 4096 m or not finite gives 15.
int UraIndex(double m) {
    if (!std::isfinite(m)) return 15;
    for (int i = 0; i < 15; ++i)
        if (m <= UraMetres(i) + 1e-9) return i;
    return 15;
}

double SisaMetres(int n) {
    if (n < 0 || n >= 255) return -1;
    if (n < 50) return n * 0.01;
    if (n < 75) return 0.5 + (n - 50) * 0.02;
    if (n < 100) return 1.0 + (n - 75) * 0.04;
    if (n < 126) return 2.0 + (n - 100) * 0.16;
    return -1;  // spare values: no accuracy prediction
}

int SisaIndex(double m) {
    // Catches NaN along with the negative value that stands for no prediction.
    if (!(m >= 0)) return 255;
    // The values rise with the index up to 125, so the first match is the smallest that covers m.
    // Above 6.0 m there is none and 255 is returned.
    for (int n = 0; n < 126; ++n)
        if (m <= SisaMetres(n) + 1e-9) return n;
    return 255;
}

// The same numbers as the cases in DecodeEphemeris; a new message has to be added in both places.
bool IsEphemerisMessage(int n) { return n == 1019 || n == 1020 || n == 1041 || n == 1042 || n == 1044 || n == 1045 || n == 1046; }

bool DecodeEphemeris(std::span<const uint8_t> payload, const EphemerisContext& c, gnss::models::EphemData& out,
                     std::string* why) {
    BitReader b(payload);
    const int number = static_cast<int>(b.U(12));
    // Decoders fill this local record even when they later fail. It starts from initialised
    // values, so fields a message does not carry hold nothing from an earlier record.
    gnss::models::EphemData e{};
    bool ok = false;
    switch (number) {
        case 1019:
            ok = DecodeGps(b, c, e, false, why);
            break;
        case 1044:
            ok = DecodeGps(b, c, e, true, why);
            break;
        case 1020:
            ok = DecodeGlonass(b, c, e, why);
            break;
        case 1042:
            ok = DecodeBeidou(b, c, e, why);
            break;
        case 1045:
            ok = DecodeGalileo(b, c, e, false, why);
            break;
        case 1046:
            ok = DecodeGalileo(b, c, e, true, why);
            break;
        case 1041:
            ok = DecodeNavic(b, c, e, why);
            break;
        default:
            return Fail(why, "not an ephemeris message");
    }
    // Copied only on success, so after a failure out still holds what the caller put in it.
    if (ok) out = e;
    return ok;
}

// the Keplerian body shared by 1019 and 1044
void PutKeplerBody(const gnss::models::EphemData& e, Put& p) {
    p.OrbitA(e);
    // toe lies between the two orbit blocks, as in DecodeGps. A value that is no multiple of 16 s
    // is rounded to the nearest unit.
    p.U(e.toe / 16.0, 16);
    p.OrbitB(e);
}

// GPS 1019: the clock, the Keplerian body, group delay and health.
void EncodeGps1019(const gnss::models::EphemData& e, int prn, BitWriter& w) {
    Put p{w};
    // Semicircles per radian, the inverse of the kPi factor in the decoders.
    const double sc = 1.0 / kPi;
    w.U(1019, 12);
    w.U(static_cast<uint64_t>(prn), 6);
    // Only the low ten bits are sent: week 2300 becomes 252, and NearestWeek restores it on
    // reading.
    w.U(static_cast<uint64_t>(e.TocGpsWeek % 1024), 10);
    // The accuracy in metres comes first; the raw index is used when it is not a finite number.
    w.U(std::isfinite(e.Accuracy) ? static_cast<uint64_t>(UraIndex(e.Accuracy)) : e.Aoi & 15u, 4);
    w.U((e.flags >> 2) & 3u, 2);
    p.S(e.idot * sc / P2(-43), 14);
    p.U(e.iode & 0xFF, 8);
    p.U(e.toc / 16.0, 16);
    p.S(e.af2 / P2(-55), 8);
    p.S(e.af1 / P2(-43), 16);
    p.S(e.af0 / P2(-31), 22);
    p.U(e.iodc & 0x3FF, 10);
    PutKeplerBody(e, p);
    p.S(e.tgd / P2(-31), 8);
    w.U(e.Health & 63u, 6);
    w.U((e.flags >> 1) & 1u, 1);
    // The fit flag is the one stored in flags; the hours in FitInterval are not written.
    w.U(e.flags & 1u, 1);
}

// QZSS 1044: the clock, the Keplerian body, then its week, accuracy and health.
void EncodeQzss1044(const gnss::models::EphemData& e, int prn, BitWriter& w) {
    Put p{w};
    const double sc = 1.0 / kPi;
    w.U(1044, 12);
    w.U(static_cast<uint64_t>(prn), 4);
    p.U(e.toc / 16.0, 16);
    p.S(e.af2 / P2(-55), 8);
    p.S(e.af1 / P2(-43), 16);
    p.S(e.af0 / P2(-31), 22);
    p.U(e.iode & 0xFF, 8);
    // Week, accuracy and health follow the orbit in 1044 and precede or frame it in 1019, so only
    // this body can be shared.
    PutKeplerBody(e, p);
    p.S(e.idot * sc / P2(-43), 14);
    w.U((e.flags >> 2) & 3u, 2);
    w.U(static_cast<uint64_t>(e.TocGpsWeek % 1024), 10);
    w.U(std::isfinite(e.Accuracy) ? static_cast<uint64_t>(UraIndex(e.Accuracy)) : e.Aoi & 15u, 4);
    w.U(e.Health & 63u, 6);
    p.S(e.tgd / P2(-31), 8);
    p.U(e.iodc & 0x3FF, 10);
    w.U(e.flags & 1u, 1);
}

// GLONASS 1020: the frame's times, position, velocity and acceleration, clock and day.
void EncodeGlonass1020(const gnss::models::EphemData& e, int prn, BitWriter& w) {
    Put p{w};
    w.U(1020, 12);
    w.U(static_cast<uint64_t>(prn), 6);
    // Shifts channels -7 to 6 to 0 to 13, undoing the subtraction in DecodeGlonass.
    w.U(static_cast<uint64_t>(e.freqNum + 7), 5);
    w.U(0, 2);
    w.U(0, 2);
    // tk as hours, minutes and the 30 s bit of the Moscow day
    const int tk = ((e.Tk + 10800) % 86400 + 86400) % 86400;
    // The double modulo above keeps tk within one day even for a negative Tk. Tk = 81000 becomes
    // 5400 in Moscow time, so 1 h and 30 min: 128 + 60 = 188.
    w.U(static_cast<uint64_t>(((tk / 3600) << 7) | (((tk / 60) % 60) << 1) | ((tk % 60) >= 30 ? 1 : 0)), 12);
    w.U(e.Health ? 1 : 0, 1);
    w.U(0, 1);
    const int64_t moscow = (e.Time + kThreeHoursTicks) % kTicksDay;
    // tb counts quarter hours of the Moscow day, so a time between two of them is cut down to the
    // earlier one.
    w.U(static_cast<uint64_t>((moscow / kTicksSec) / 900), 7);
    for (int axis = 0; axis < 3; ++axis) {
        p.SM(e.vel[axis] / P2(-20), 24);
        p.SM(e.pos[axis] / P2(-11), 27);
        p.SM(e.acc[axis] / P2(-30), 5);
    }
    w.U(0, 1);
    p.SM(e.af1 / P2(-40), 11);
    w.U(0, 3);
    p.SM(-e.af0 / P2(-30), 22);
    p.SM(e.fDelTauN / P2(-30), 5);
    w.U(e.Aoi & 31u, 5);
    w.U(0, 1);
    w.U(e.nFt & 15u, 4);
    // the day of the four-year interval
    const int64_t utc = e.Time;
    const int64_t moscowT = utc + kThreeHoursTicks;
    // Counts from 1, so 1 January of the leap year is day 1, and the cycle is taken from the
    // Moscow date just as when decoding.
    const int64_t nt = (moscowT - CycleStart(moscowT)) / kTicksDay + 1;
    w.U(static_cast<uint64_t>(nt), 11);
    w.U(e.flags2 & 1 ? 1 : 0, 2);
    // The additional data is marked absent and its 78 bits sent as zeros to keep the length. The
    // interval number is not carried, so a decoder finds the interval from its stream time.
    w.U(0, 1);
    w.U(0, 78);
}

// BeiDou 1042.
void EncodeBeidou1042(const gnss::models::EphemData& e, int prn, BitWriter& w) {
    Put p{w};
    const double sc = 1.0 / kPi;
    w.U(1042, 12);
    w.U(static_cast<uint64_t>(prn), 6);
    // TocGpsWeek already holds the BeiDou week for these records, so no offset is taken off.
    w.U(static_cast<uint64_t>(e.TocGpsWeek % 8192), 13);
    w.U(std::isfinite(e.Accuracy) ? static_cast<uint64_t>(UraIndex(e.Accuracy)) : e.Aoi & 15u, 4);
    p.S(e.idot * sc / P2(-43), 14);
    p.U(e.iode & 31, 5);
    p.U(e.toc / 8.0, 17);
    p.S(e.af2 / P2(-66), 11);
    p.S(e.af1 / P2(-50), 22);
    p.S(e.af0 / P2(-33), 24);
    // FitInterval carries the age of clock that DecodeBeidou stored there; a value that is not
    // finite is written as 0.
    p.U(std::isfinite(e.FitInterval) ? e.FitInterval : 0, 5);
    p.S(e.crs / P2(-6), 18);
    p.S(e.deltan * sc / P2(-43), 16);
    p.S(e.mo * sc / P2(-31), 32);
    p.S(e.cuc / P2(-31), 18);
    w.U(static_cast<uint64_t>(Round(e.ecc / P2(-33))), 32);
    p.S(e.cus / P2(-31), 18);
    w.U(static_cast<uint64_t>(Round(e.roota / P2(-19))), 32);
    p.U(e.toe / 8.0, 17);
    p.S(e.cic / P2(-31), 18);
    p.S(e.Omega0 * sc / P2(-31), 32);
    p.S(e.cis / P2(-31), 18);
    p.S(e.io * sc / P2(-31), 32);
    p.S(e.crc / P2(-6), 18);
    p.S(e.omega * sc / P2(-31), 32);
    p.S(e.Omegadot * sc / P2(-43), 24);
    p.S(e.tgd / 1e-10, 10);
    // The record holds no second group delay, but its ten bits must be there for the health bit to
    // fall in place.
    p.S(0, 10);
    w.U(e.Health ? 1 : 0, 1);
}

// Galileo 1046 (I/NAV) or 1045 (F/NAV, iodc 2).
void EncodeGalileo(const gnss::models::EphemData& e, int prn, BitWriter& w) {
    Put p{w};
    const double sc = 1.0 / kPi;
    // Any iodc other than 2 is written as I/NAV, including the 5 that DecodeGalileo sets.
    const bool inav = e.iodc != 2;
    w.U(inav ? 1046 : 1045, 12);
    w.U(static_cast<uint64_t>(prn), 6);
    // The record counts Galileo weeks as GPS weeks, so the offset comes off first: 2300 is sent as
    // 1276.
    w.U(static_cast<uint64_t>((e.TocGpsWeek - kGalileoWeekOffset) % 4096), 12);
    w.U(e.iode & 0x3FFu, 10);
    w.U(std::isfinite(e.Accuracy) ? static_cast<uint64_t>(SisaIndex(e.Accuracy)) : 255, 8);
    p.S(e.idot * sc / P2(-43), 14);
    p.U(e.toc / 60.0, 14);
    p.S(e.af2 / P2(-59), 6);
    p.S(e.af1 / P2(-46), 21);
    p.S(e.af0 / P2(-34), 31);
    p.OrbitA(e);
    p.U(e.toe / 60.0, 14);
    p.OrbitB(e);
    p.S(e.tgd / P2(-32), 10);
    if (inav) {
        p.S(e.galX / P2(-32), 10);
        // The order on the wire is E5b signal health and validity, then E1-B signal health and
        // validity, picked from the bits GalileoHealth set.
        w.U((e.Health >> 4) & 3u, 2);
        w.U((e.Health >> 1) & 1u, 1);
        w.U((e.Health >> 2) & 3u, 2);
        w.U(e.Health & 1u, 1);
        w.U(0, 2);
    } else {
        w.U((e.Health >> 2) & 3u, 2);
        w.U(e.Health & 1u, 1);
        w.U(0, 7);
    }
}

// NavIC/IRNSS 1041.
void EncodeIrnss1041(const gnss::models::EphemData& e, int prn, BitWriter& w) {
    Put p{w};
    const double sc = 1.0 / kPi;
    w.U(1041, 12);
    w.U(static_cast<uint64_t>(prn), 6);
    w.U(static_cast<uint64_t>(e.TocGpsWeek % 1024), 10);
    p.S(e.af0 / P2(-31), 22);
    p.S(e.af1 / P2(-43), 16);
    p.S(e.af2 / P2(-55), 8);
    w.U(std::isfinite(e.Accuracy) ? static_cast<uint64_t>(UraIndex(e.Accuracy)) : e.Aoi & 15u, 4);
    p.U(e.toc / 16.0, 16);
    p.S(e.tgd / P2(-31), 8);
    p.S(e.deltan * sc / P2(-41), 22);
    p.U(e.iode & 0xFF, 8);
    // Zeros for the bits DecodeNavic skips; leaving them out would shift all later fields.
    w.U(0, 10);
    w.U((e.Health >> 1) & 1u, 1);
    w.U(e.Health & 1u, 1);
    p.S(e.cuc / P2(-28), 15);
    p.S(e.cus / P2(-28), 15);
    p.S(e.cic / P2(-28), 15);
    p.S(e.cis / P2(-28), 15);
    p.S(e.crc / P2(-4), 15);
    p.S(e.crs / P2(-4), 15);
    p.S(e.idot * sc / P2(-43), 14);
    w.U(0, 2);
    p.S(e.mo * sc / P2(-31), 32);
    // toe falls between mo and ecc in this message, so the orbit is written field by field.
    p.U(e.toe / 16.0, 16);
    w.U(static_cast<uint64_t>(Round(e.ecc / P2(-33))), 32);
    w.U(static_cast<uint64_t>(Round(e.roota / P2(-19))), 32);
    p.S(e.Omega0 * sc / P2(-31), 32);
    p.S(e.omega * sc / P2(-31), 32);
    p.S(e.Omegadot * sc / P2(-41), 22);
    p.S(e.io * sc / P2(-31), 32);
    w.U(0, 2);
}

// Produces the bare payload; the preamble, length and CRC are added by Frame.
bool EncodeEphemeris(const gnss::models::EphemData& e, std::vector<uint8_t>& payload) {
    BitWriter w;
    int prn = 0, system = 0;
    gnss::models::SplitSatNumber(e.Svprn, system, prn);
    switch (gnss::SatSystemOf(system)) {
        case gnss::SatSystem::Gps:
            EncodeGps1019(e, prn, w);
            break;
        case gnss::SatSystem::Qzss:
            EncodeQzss1044(e, prn, w);
            break;
        case gnss::SatSystem::Glonass:
            EncodeGlonass1020(e, prn, w);
            break;
        case gnss::SatSystem::Beidou:
            EncodeBeidou1042(e, prn, w);
            break;
        case gnss::SatSystem::Galileo:
            EncodeGalileo(e, prn, w);
            break;
        case gnss::SatSystem::Irnss:
            EncodeIrnss1041(e, prn, w);
            break;
        default:
            // A system with no message here leaves payload unchanged, since it is assigned only
            // after one of the encoders ran.
            return false;
    }
    payload = w.Bytes();
    return true;
}

}  // namespace qvx::rtcm
