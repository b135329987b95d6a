/*
 * Turns one satellite's record from a RINEX navigation reader into an EphemData. ReadNavEphemeris
 * settles the satellite and the epoch first, then lets a RecordReader take the remaining lines in
 * file order, through Glonass with its three orbit lines or Kepler with its seven. A Stop thrown
 * by a nested read or a number check is caught in ReadNavEphemeris and becomes the returned
 * result. The ephemeris is filled while reading goes on, so it is complete only when the default
 * result comes back.
 */
#include "gnss/files/RinexNavEphemeris.h"

#include "gnss/models/Calendar.h"
#include "gnss/models/GpsTime.h"
#include "gnss/models/Satellites.h"
#include "utils/SatSystem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace gnss::files {

namespace {

// A field out of range or a reader's stop, out of the nested reads at once.
struct Stop {
    NavEphemerisResult result;
};

// The negated comparison also catches NaN, for which every ordering test is false, and the 2e9
// bound keeps the cast inside a 32-bit int. In the default rounding mode halves go to the even
// neighbour, so 2.5 gives 2.
int Rounded(double v) {
    if (!(std::fabs(v) < 2e9)) throw Stop{{NavEphemerisResult::BadValue, "Number out of range"}};
    return static_cast<int>(std::nearbyint(v));
}

class RecordReader {
public:
    explicit RecordReader(RinexNavReader& reader) : reader_(reader) {}

    // The blank bits go by position, bit 0 for the first value, so that Kepler can tell an empty
    // field from a written zero.
    std::array<double, 4> OrbitLine(unsigned* blank = nullptr) {
        std::array<double, 4> v{};
        unsigned b = 0;
        if (!reader_.OrbitLine(v, b)) throw Stop{{NavEphemerisResult::ReaderProblem, {}}};
        if (blank) *blank = b;
        return v;
    }
    void FirstValues(std::array<double, 3>& first) {
        if (!reader_.FirstValues(first)) throw Stop{{NavEphemerisResult::ReaderProblem, {}}};
    }

    void Glonass(gnss::models::EphemData& e, const std::array<double, 3>& a, int leapSeconds, double correction) {
        e.af0 = a[0];
        e.af1 = a[1];
        e.Tk = Rounded(a[2]);
        e.tom = e.Tk;
        for (int k = 0; k < 3; ++k) {
            const auto v = OrbitLine();
            e.pos[k] = v[0];
            e.vel[k] = v[1];
            e.acc[k] = v[2];
            if (k == 0) e.Health = static_cast<uint16_t>(Rounded(v[3]));
            // Clamped before the narrowing cast: a fourth value of 300 on the third line is kept
            // as 255, where the bare cast would wrap it to 44.
            if (k == 1) e.freqNum = static_cast<int8_t>(std::clamp(Rounded(v[3]), -128, 127));
            if (k == 2) e.Aoi = static_cast<uint8_t>(std::clamp(Rounded(v[3]), 0, 255));
        }
        e.LeapSec = static_cast<uint8_t>(std::clamp(leapSeconds, 0, 255));
        e.tGPS = correction;
        // toe counts from the start of the day but toc from the start of the week, so the two are
        // not directly comparable. Both come from e.Time, which must be set before this call.
        e.toe = static_cast<int32_t>(gnss::models::GpsSecondOfDay(e.Time));
        e.toc = static_cast<int32_t>(gnss::models::GpsSecondOfWeek(e.Time));
        e.TocGpsWeek = static_cast<uint16_t>(gnss::models::GpsTimeToWeek(e.Time));
    }

    // Needs e.SatCode set already, as it decides how the last orbit lines are understood. False
    // means a record that was read but is not wanted; its last line is consumed in that case too.
    bool Kepler(gnss::models::EphemData& e, const std::array<double, 3>& a) {
        e.af0 = a[0];
        e.af1 = a[1];
        e.af2 = a[2];
        std::array<std::array<double, 4>, 7> o{};
        for (size_t k = 0; k < 6; ++k) o[k] = OrbitLine();
        e.iode = static_cast<uint16_t>(Rounded(o[0][0]));
        e.crs = o[0][1];
        e.deltan = o[0][2];
        e.mo = o[0][3];
        e.cuc = o[1][0];
        e.ecc = o[1][1];
        e.cus = o[1][2];
        e.roota = o[1][3];
        e.toe = Rounded(o[2][0]);
        e.cic = o[2][1];
        e.Omega0 = o[2][2];
        e.cis = o[2][3];
        e.io = o[3][0];
        e.crc = o[3][1];
        e.omega = o[3][2];
        e.Omegadot = o[3][3];
        e.idot = o[4][0];
        const int week = Rounded(o[4][2]);
        const int accuracy = Rounded(o[5][0]);
        const bool galileo = e.SatCode == 3;
        if (accuracy > 7 && !galileo) {
            reader_.PassLine();  // the record's last line goes with it
            return false;
        }
        unsigned blank = 0;
        const auto last = OrbitLine(&blank);
        e.toc = e.toe;
        e.TocGpsWeek = static_cast<uint16_t>(std::clamp(week, 0, 65535));
        // kept as the file gives them, for the export (a blank field NaN)
        constexpr double kBlank = std::numeric_limits<double>::quiet_NaN();
        e.Accuracy = o[5][0];
        e.TransmitTime = (blank & 1u) ? kBlank : last[0];
        e.FitInterval = (blank & 2u) ? kBlank : last[1];
        e.tom = Rounded(last[0]);
        // A time that rounds to zero is replaced by the second before toe, so a toe of 7200 gives
        // 7199. TransmitTime above keeps what the file had.
        if (e.tom == 0 && e.toe > 0) e.tom = e.toe - 1;
        if (galileo) {
            const int sources = Rounded(o[4][1]);
            const int health = Rounded(o[5][1]);
            const bool fnav = (sources & 0x100) != 0;
            // Bit 8 alone turns the record away: 258 (0x102) ends here, while 517 (0x205) goes on
            // and leaves 5 in iodc.
            if (fnav) return false;
            e.iodc = static_cast<uint16_t>(sources & 0x5);
            // Regroups the bits: bit 0 stays, bit 6 moves to bit 1, bits 1 and 2 move to bits 2
            // and 3. A value of 70 (binary 1000110) becomes 0 + 2 + 12 = 14.
            e.Health = static_cast<uint16_t>((health & 1) | (((health >> 6) & 1) << 1) | (((health >> 1) & 3) << 2));
            e.tgd = o[5][2];
            e.galX = static_cast<float>(o[5][3]);
        } else {
            e.Health = static_cast<uint16_t>(Rounded(o[5][1]));
            e.tgd = o[5][2];
            e.iodc = static_cast<uint16_t>(Rounded(o[5][3]));
        }
        return true;
    }

private:
    RinexNavReader& reader_;
};

gnss::models::GpsTime EpochOf(const NavRecord& h) {
    // a two-digit year is of 1950 to 2049
    const int year = h.Year >= 0 && h.Year < 50 ? h.Year + 2000 : h.Year >= 50 && h.Year < 100 ? h.Year + 1900 : h.Year;
    // Tried from left to right, so DaysInMonth is asked only about a month from 1 to 12.
    if (year < 0 || year > 9999 || h.Month < 1 || h.Month > 12 || h.Day < 1 || h.Day > gnss::models::DaysInMonth(year, h.Month))
        throw Stop{{NavEphemerisResult::BadValue, "Invalid argument to date encode: " + std::to_string(year) + "-" +
                                                      std::to_string(h.Month) + "-" + std::to_string(h.Day)}};
    return gnss::models::CalendarToGpsTime(year, h.Month, h.Day, h.Hour, h.Minute, h.Second);
}

}  // namespace

NavEphemerisResult ReadNavEphemeris(RinexNavReader& reader, NavRecord& head, int leapSeconds, double glonassCorrection,
                                    gnss::models::EphemData& e) {
    try {
        const int system = gnss::models::SystemLetterToIndex(std::string(1, head.System), false);
        const gnss::models::SatNumber sat = gnss::models::MakeSatNumber(head.Number, system);
        // A satellite without a number is turned away before the reader is asked for the epoch.
        if (sat == 0) return {NavEphemerisResult::NotKept, {}};
        if (!reader.Epoch(head)) return {NavEphemerisResult::ReaderProblem, {}};
        e.Svprn = sat;
        e.SatCode = static_cast<uint8_t>(system);
        e.Time = EpochOf(head);
        RecordReader r(reader);
        std::array<double, 3> first{};
        const gnss::SatSystem s = gnss::SatSystemOf(system);
        using S = gnss::SatSystem;
        if (s == S::Glonass || s == S::Sbas) {
            r.FirstValues(first);
            r.Glonass(e, first, leapSeconds, glonassCorrection);
            // Reached only when all three orbit lines were read; a Stop on the way skips it.
            reader.EndRecord(head);
            return {};
        }
        if (s == S::Gps || s == S::Galileo || s == S::Irnss || s == S::Qzss || s == S::Beidou) {
            r.FirstValues(first);
            return r.Kepler(e, first) ? NavEphemerisResult{} : NavEphemerisResult{NavEphemerisResult::NotKept, {}};
        }
        return {NavEphemerisResult::NotKept, {}};
    } catch (const Stop& stop) {
        return stop.result;
    }
}

}  // namespace gnss::files
