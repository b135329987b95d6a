#include "gnss/files/RtcmDating.h"

#include "gnss/models/GpsTime.h"
#include "gnss/models/LeapSeconds.h"
#include "gnss/files/RtcmBits.h"
#include "gnss/files/RtcmEphemeris.h"
#include "gnss/files/RtcmMsmEpoch.h"
#include "gnss/files/RtcmStation.h"

#include <cmath>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

namespace qvx::rtcm {

namespace {

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// RTCM 3 was published in 2004 (GPS week 1251): no stream is older.
constexpr int64_t kFirstRtcm3Week = 1251;

// The latest full week of a truncated one not after the limit week, and
// not before RTCM 3 existed (a file time set before its recording).
int64_t LatestWeek(int64_t truncated, int64_t period, int64_t limitWeek) {
    int64_t week = limitWeek < truncated ? truncated : truncated + FloorDiv(limitWeek - truncated, period) * period;
    while (week < kFirstRtcm3Week) week += period;
    return week;
}

// printf's forms; the texts are short
template <class... A>
std::string Printf(const char* format, const A&... args) {
    char b[512];
    std::snprintf(b, sizeof b, format, args...);
    return b;
}

std::string DateText(int64_t t) {
    const auto c = gnss::models::DecodeGpsTime(t);
    return Printf("%4.4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d", int{c.year}, int{c.month}, int{c.day}, int{c.hour}, int{c.minute},
                  static_cast<int>(std::floor(c.seconds)));
}

struct FirstEpoch {
    enum Kind { None, Msm, Gps, Glonass } kind = None;
    MsmHeader msm;
    uint32_t ms = 0;  // legacy time field
};

int64_t PlaceEpoch(const FirstEpoch& f, int64_t reference, int leap) {
    switch (f.kind) {
        case FirstEpoch::Msm:
            return MsmEpochGpsTime(f.msm, reference, leap);
        case FirstEpoch::Gps: {
            MsmHeader h;
            h.System = gnss::SatSystem::Gps;
            h.EpochTime = f.ms;
            return MsmEpochGpsTime(h, reference, leap);
        }
        case FirstEpoch::Glonass: {
            MsmHeader h;
            h.System = gnss::SatSystem::Glonass;
            h.EpochTime = (7u << 27) | f.ms;  // no day of week: the nearest day
            return MsmEpochGpsTime(h, reference, leap);
        }
        default:
            return -1;
    }
}

}  // namespace

StreamDating DateStream(const uint8_t* data, size_t size, int64_t fileTime, int64_t slack, int leap) {
    StreamDating d;
    FirstEpoch first;
    // The reference times the stream's ephemerides vote for (GPS ticks, GPS
    // scale), whole weeks (Galileo, BeiDou) and weeks of an era (GPS, QZSS,
    // NavIC) apart: a record whose clock and orbit reference times differ (or
    // whose issues of data disagree) is no broadcast one and has no vote.
    std::map<int64_t, int> wholeVotes, modularVotes;
    std::map<int64_t, std::string> whys;
    const int64_t limitWeek = FloorDiv(fileTime + slack, gnss::models::kTicksPerWeek);
    EphemerisContext raw;  // no stream time: the weeks as sent, no time check
    bool anyGlonass = false;
    std::vector<uint8_t> glonassFrame;
    int64_t stated = 0;  // a 1013's date and time, GPS scale
    ForEachFrame(data, size, [&](std::span<const uint8_t> p) {
        const int n = MessageNumber(p);
        RtcmSystemParameters sp;
        if (n == 1013 && stated == 0 && DecodeSystemParameters(p, sp) && sp.Mjd > 44244) {
            // MJD 44244 is 1980-01-06, day 0 of GPS time
            const int ls = sp.LeapSeconds > 0 && sp.LeapSeconds < 60 ? sp.LeapSeconds : leap;
            stated = (int64_t{sp.Mjd} - 44244) * gnss::models::kTicksPerDay + (int64_t{sp.SecondOfDay} + ls) * kTicksPerSec;
        }
        if (first.kind == FirstEpoch::None) {
            if (MsmType(n) != 0) {
                MsmMessage m;
                if (DecodeMsm(p, m)) first.kind = FirstEpoch::Msm, first.msm = m.Header;
            } else if ((n == 1003 || n == 1004) && p.size() >= 8) {
                first.kind = FirstEpoch::Gps;
                first.ms = static_cast<uint32_t>(GetBits(p.data(), 24, 30));
            } else if ((n == 1011 || n == 1012) && p.size() >= 8) {
                first.kind = FirstEpoch::Glonass;
                first.ms = static_cast<uint32_t>(GetBits(p.data(), 24, 27));
            }
        }
        if (!IsEphemerisMessage(n)) return;
        if (n == 1020) {
            if (!anyGlonass) glonassFrame.assign(p.begin(), p.end());
            anyGlonass = true;
            return;
        }
        gnss::models::EphemData e{};
        if (!DecodeEphemeris(p, raw, e) || e.toc != e.toe) return;
        if ((n == 1019 || n == 1044) && e.iode != (e.iodc & 0xFF)) return;
        const int64_t toe = int64_t{e.toe} * kTicksPerSec;
        if (n == 1045 || n == 1046) {
            const int64_t t = int64_t{e.TocGpsWeek} * gnss::models::kTicksPerWeek + toe;
            if (++wholeVotes[t] == 1) whys[t] = Printf("the Galileo ephemerides (GPS week %d)", int{e.TocGpsWeek});
        } else if (n == 1042) {
            const int64_t t = (1356 + int64_t{e.TocGpsWeek}) * gnss::models::kTicksPerWeek + toe + 14 * kTicksPerSec;
            if (++wholeVotes[t] == 1) whys[t] = Printf("the BeiDou ephemerides (BeiDou week %d)", int{e.TocGpsWeek});
        } else {
            const int64_t week = LatestWeek(e.TocGpsWeek, 1024, limitWeek);
            const int64_t t = week * gnss::models::kTicksPerWeek + toe;
            const char* name = n == 1019 ? "GPS" : n == 1044 ? "QZSS" : "NavIC";
            if (++modularVotes[t] == 1)
                whys[t] = Printf("the %s ephemerides (week %d; the file time only settles the 1024-week roll-over)", name,
                                 static_cast<int>(week));
        }
    });
    // the week most of them give (their reference times lie within hours)
    auto best = [](const std::map<int64_t, int>& votes) {
        std::map<int64_t, int> byWeek;
        for (const auto& [t, n] : votes) byWeek[FloorDiv(t, gnss::models::kTicksPerWeek)] += n;
        int64_t pick = 0;
        int most = 0;
        for (const auto& [t, n] : votes)
            if (byWeek[FloorDiv(t, gnss::models::kTicksPerWeek)] > most)
                most = byWeek[FloorDiv(t, gnss::models::kTicksPerWeek)], pick = t;
        return pick;
    };
    const int64_t whole = best(wholeVotes), modular = best(modularVotes);
    const std::string wholeWhy = whole ? whys[whole] : "", modularWhy = modular ? whys[modular] : "";
    int64_t glonass = 0;
    int64_t reference = 0;
    std::string why;
    if (stated != 0) {
        reference = stated;
        why = "the station's system parameters (1013: date and time)";
    } else if (whole != 0) {
        reference = whole;
        why = wholeWhy;
    } else if (modular != 0) {
        reference = modular;
        why = modularWhy;
    }
    // GLONASS: the day within the four-year interval (and the interval itself
    // when the message gives it) near the week found, else near the file time
    if (anyGlonass && reference == 0) {
        EphemerisContext c;
        c.StreamTime = fileTime;
        c.LeapSeconds = leap;
        c.Reach = int64_t{4} * 366 * 86400 * kTicksPerSec;
        gnss::models::EphemData e{};
        if (DecodeEphemeris(glonassFrame, c, e)) {
            glonass = e.Time + int64_t{leap} * kTicksPerSec;
            reference = glonass;
            why = e.nN4 != 0 ? "the GLONASS ephemerides (day and four-year interval)"
                             : "the GLONASS ephemerides (day of the four-year interval the file time lies in)";
        }
    }
    if (reference != 0) {
        d.FromContent = true;
        d.Reference = reference;
        d.FirstEpoch = first.kind == FirstEpoch::None ? 0 : PlaceEpoch(first, reference, leap);
        if (d.FirstEpoch > 0) d.Reference = d.FirstEpoch;
        d.How = Printf("dated %s GPS time by %s", DateText(d.FirstEpoch > 0 ? d.FirstEpoch : reference).c_str(), why.c_str());
        return d;
    }
    // No ephemeris: the first epoch in the week before the file time.
    d.Reference = fileTime;
    if (first.kind != FirstEpoch::None) {
        const int64_t t = PlaceEpoch(first, fileTime + slack - gnss::models::kTicksPerWeek / 2, leap);
        if (t > 0) d.FirstEpoch = d.Reference = t;
    }
    d.How = Printf("dated %s GPS time by the file time (%s): the stream carries no ephemeris", DateText(d.Reference).c_str(),
                   DateText(fileTime).c_str());
    return d;
}

namespace {
// Enough of a recorded stream to date it (its first ephemerides).
constexpr size_t kDatingBytes = 8u << 20;
// The widest offset of a local file time from GPS time.
constexpr int64_t kFileTimeSlack = 14 * 3600 * kTicksPerSec;
}  // namespace

StreamDating DateRecordedFile(const std::string& path, int64_t fileTime) {
    std::vector<uint8_t> head(kDatingBytes);
    std::ifstream f(path, std::ios::binary);
    f.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(std::max<std::streamsize>(f.gcount(), 0)));
    return DateStream(head.data(), head.size(), fileTime, kFileTimeSlack, gnss::models::LeapSecondsAt(fileTime));
}

int64_t FileWriteTime(const std::string& path) {
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(path, ec);
    if (ec) return 0;
    const auto unix =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(written).time_since_epoch()).count();
    // 1980-01-06 is 315964800 s after 1970; GPS time runs ahead of UTC by the leap seconds.
    const int64_t utc = (static_cast<int64_t>(unix) - 315964800) * kTicksPerSec;
    return utc + int64_t{gnss::models::LeapSecondsAt(utc)} * kTicksPerSec;
}

}  // namespace qvx::rtcm
