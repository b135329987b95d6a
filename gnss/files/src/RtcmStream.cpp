#include "gnss/files/RtcmStream.h"

#include "gnss/files/FrameScan.h"
#include "gnss/files/RtcmBits.h"
#include "gnss/files/RtcmEphemeris.h"
#include "gnss/files/RtcmMsm.h"
#include "gnss/models/Constants.h"
#include "gnss/models/LeapSeconds.h"

#include <algorithm>
#include <ctime>
#include <limits>
#include <span>

namespace qvx::rtcm {

namespace {

constexpr double kNaNValue = std::numeric_limits<double>::quiet_NaN();
constexpr double kGpsAmbiguity = 299792.458;
constexpr double kGlonassAmbiguity = 599584.916;
constexpr gnss::models::GpsTime kThreeHours = 108000000;
// Fourteen hours: the widest offset of a local file time from GPS time.
constexpr gnss::models::GpsTime kFileTimeSlack = 14 * 3600 * gnss::models::kTicksPerSecond;

// GPS time now by the system clock (leap seconds aside): where the
// ephemerides' weeks go when the stream has no time at all.
gnss::models::GpsTime ClockNow() {
    constexpr int64_t kGpsEpochUnix = 315964800;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return (static_cast<int64_t>(ts.tv_sec) - kGpsEpochUnix) * gnss::models::kTicksPerSecond + ts.tv_nsec / 100000;
}

// Carrier wavelengths of the legacy observation messages: GPS and SBAS L1
// and L2, GLONASS L1 and L2 of the channel.
double LegacyWavelength(int system, int band, int channel) {
    if (system == 2) return gnss::kSpeedOfLight / (band == 1 ? gnss::GlonassG1(channel) : gnss::GlonassG2(channel));
    return gnss::kSpeedOfLight / (band == 1 ? gnss::kGpsL1 : gnss::kGpsL2);
}

}  // namespace

std::pair<int, int> LegacySatellite(int id, bool glonass) {
    if (glonass) return {2, id};
    if (id >= 40 && id <= 58) return {4, id - 20};
    return {1, id};
}

RtcmStreamReader::RtcmStreamReader(gnss::models::GpsTime startTime, int mode) : mode_(mode) {
    SetStartTime(startTime);
    pairer_.OnEpoch = [this](LegacyEpoch&& e) {
        if (OnLegacyEpoch) OnLegacyEpoch(std::move(e));
    };
}

void RtcmStreamReader::SetStartTime(gnss::models::GpsTime t) {
    startTime_ = t;
    const gnss::models::GpsTime day = gnss::models::GpsTimeDayStart(t);
    weekStart_ = gnss::models::GpsTimeWeekStart(day);
    glonassDayStart_ = gnss::models::GpsTimeDayStart(t + kThreeHours);
    leapSeconds_ = gnss::models::LeapSecondsAt(day);
}

gnss::models::GpsTime RtcmStreamReader::StreamTime() const {
    const gnss::models::GpsTime t = std::max(lastGpsTime_, msm_.LastTime());
    return t != 0 ? t : startTime_;
}

RtcmStreamReader::Counts RtcmStreamReader::Tally() const {
    Counts c;
    c.Frames = frames_;
    c.MsmEpochs = msmEpochs_;
    c.WithoutEnd = withoutEnd_;
    c.BeidouGpsTime = beidouGpsTime_;
    c.LegacyIgnored = legacyIgnored_;
    c.MsmRejectedTimes = msm_.RejectedTimes();
    c.RefusedEphemerides = refusedEphemerides_;
    return c;
}

void RtcmStreamReader::Feed(const uint8_t* bytes, size_t count) {
    if (count == 0) return;
    pending_.insert(pending_.end(), bytes, bytes + count);
    Scan(false);
}

void RtcmStreamReader::Finish() {
    // No more data can complete a frame: a false preamble whose length runs
    // past the end no longer hides the whole frames behind it.
    Scan(true);
    pending_.clear();
    at_ = 0;
    FlushEpochs();
}

void RtcmStreamReader::Scan(bool atEnd) {
    ScanFrames(pending_, at_, atEnd, FrameAt, [this](const uint8_t* frame, size_t n) { DecodeFrame(frame, n); });
}

void RtcmStreamReader::DecodeFrame(const uint8_t* frame, size_t length) {
    if (length < 6) return;
    ++frames_;
    DecodeMessage(frame + 3, static_cast<int>(length - 6));
}

void RtcmStreamReader::DecodeMessage(const uint8_t* payload, int length) {
    if (length < 2) return;
    messageNumber_ = static_cast<int>(GetBits(payload, 0, 12, 1));
    decoded_ = false;
    record_.Svprn = 0;
    refusedWhy_.clear();
    // A held epoch belongs to the station it was observed at.
    if (messageNumber_ == 1005 || messageNumber_ == 1006) FlushEpochs();
    if (OnBeforeMessage) OnBeforeMessage(messageNumber_);
    const std::span<const uint8_t> bytes(payload, static_cast<size_t>(length));
    switch (messageNumber_) {
        case 1003:
        case 1004:
            DecodeObs(payload, length, false);
            break;
        case 1011:
        case 1012:
            DecodeObs(payload, length, true);
            break;
        case 1005:
        case 1006: {
            RtcmStationBlock st = Station;
            if (!DecodeStation(bytes, st)) break;
            Station = st;
            mode_ = st.Gps && st.Glonass ? 2 : 1;
            pairer_.Expect(st.Gps, st.Glonass);
            decoded_ = true;
            break;
        }
        case 1007:
        case 1008:
        case 1033: {
            RtcmDescriptorBlock d = Descriptor;
            if (!DecodeDescriptor(bytes, d)) break;
            Descriptor = d;
            decoded_ = true;
            break;
        }
        case 1230:
            DecodeBiases(payload, length);
            break;
        default:
            if (IsEphemerisMessage(messageNumber_))
                DecodeEphemerisMessage(payload, length);
            else if (MsmType(messageNumber_) != 0)
                DecodeMsmMessage(payload, length);
            break;
    }
    if (OnAfterMessage) OnAfterMessage(messageNumber_);
    // the legacy epoch a block completed, after the message's own handling as for MSM
    if (decoded_ && (messageNumber_ == 1003 || messageNumber_ == 1004)) pairer_.Add(Gps);
    if (decoded_ && (messageNumber_ == 1011 || messageNumber_ == 1012)) pairer_.Add(Glonass);
    // epochs an MSM message completed (after the message's own handling, so
    // that a stream user has seen it)
    if (!msmDone_.empty()) {
        std::vector<MsmEpoch> done;
        done.swap(msmDone_);
        for (auto& e : done) HandleMsmEpoch(std::move(e));
    }
}

void RtcmStreamReader::DecodeMsmMessage(const uint8_t* p, int length) {
    MsmMessage m;
    if (!DecodeMsm(std::span<const uint8_t>(p, static_cast<size_t>(length)), m)) return;
    decoded_ = true;
    msm_.Add(m, StreamTime(), leapSeconds_, msmDone_);
}

void RtcmStreamReader::FlushEpochs() {
    MsmEpoch e;
    if (msm_.Flush(e)) HandleMsmEpoch(std::move(e));
    pairer_.Flush();
}

void RtcmStreamReader::HandleMsmEpoch(MsmEpoch&& msm) {
    ++msmEpochs_;
    if (!msm.EndSeen) ++withoutEnd_;
    if (msm.BeidouGpsTime) ++beidouGpsTime_;
    // GLONASS days follow the stream
    if (msm.Time > 0 && msm.Time - startTime_ > gnss::models::kTicksPerDay / 2) SetStartTime(msm.Time);
    for (const auto& o : msm.Observations)
        if (o.System == gnss::SatSystem::Glonass && o.GlonassChannel != -128)
            glonassChannels_[gnss::models::MakeSatNumber(o.Satellite, 2)] = o.GlonassChannel;
    if (OnMsmEpoch) OnMsmEpoch(std::move(msm));
}

// 1003/1004 and 1011/1012 share their layout but for the time field, the
// GLONASS channel and the widths of the L1 range and its ambiguity.
void RtcmStreamReader::DecodeObs(const uint8_t* p, int bytes, bool glonass) {
    BitReader b(p, bytes);
    RtcmObsBlock blk;
    blk.MessageNumber = static_cast<int>(b.U(12));
    blk.StationId = static_cast<int>(b.U(12));
    const int64_t ms = static_cast<int64_t>(b.U(glonass ? 27 : 30));
    blk.Synchronous = static_cast<int>(b.U(1));
    blk.Count = static_cast<int>(b.U(5));
    blk.Smoothing = static_cast<int>(b.U(1));
    blk.SmoothingInterval = static_cast<int>(b.U(3));
    if (!b.Ok() || ms >= (glonass ? 86400000 : 604800000)) return;
    // A stream of MSM observations keeps them: legacy messages beside them
    // would write the same instants twice.
    if (msmEpochs_ > 0 || msm_.Holding()) {
        ++legacyIgnored_;
        return;
    }
    if (glonass) {
        blk.Time = ms * 10 + glonassDayStart_ - kThreeHours + int64_t{leapSeconds_} * gnss::models::kTicksPerSecond;
        // The Moscow day is the one nearest the stream's last legacy epoch: at
        // its change (21:00 UTC) the time of day starts again, and a GLONASS
        // block sent before or after the GPS block of its instant stays on it.
        const gnss::models::GpsTime near = lastGpsTime_ != 0 ? lastGpsTime_ : lastGlonassTime_;
        if (near != 0) {
            while (blk.Time - near > gnss::models::kTicksPerDay / 2) blk.Time -= gnss::models::kTicksPerDay;
            while (near - blk.Time > gnss::models::kTicksPerDay / 2) blk.Time += gnss::models::kTicksPerDay;
        }
    } else {
        blk.Time = ms * 10 + weekStart_;
        if (lastGpsTime_ == 0 && startTime_ != 0) {
            // A recorded stream ends by its file time: its first epoch lies in
            // the week before that time, not after it. The file time is local,
            // so the margin covers every time zone.
            if (blk.Time > startTime_ + kFileTimeSlack) blk.Time -= gnss::models::kTicksPerWeek;
            // The days of the GLONASS epochs and of the ephemerides follow.
            SetStartTime(blk.Time);
        }
        // The stream crossed into a new week: for a recorded stream the week
        // after the last one, not the computer's week.
        if (lastGpsTime_ > blk.Time && ms < 100000) {
            weekStart_ += gnss::models::kTicksPerWeek;
            blk.Time = ms * 10 + weekStart_;
        }
    }
    const bool full = blk.MessageNumber == 1004 || blk.MessageNumber == 1012;
    const double unit = glonass ? kGlonassAmbiguity : kGpsAmbiguity;
    for (int i = 0; i < blk.Count; ++i) {
        RtcmSatRecord& s = blk.Sats[static_cast<size_t>(i)];
        s = RtcmSatRecord{};
        s.Id = static_cast<int>(b.U(6));
        s.L1Code = static_cast<int>(b.U(1));
        if (glonass) s.Frequency = static_cast<int>(b.U(5));
        const double pr = static_cast<double>(b.U(glonass ? 25 : 24)) * 0.02;
        const int64_t phr = b.S(20);
        s.L1Lock = static_cast<int>(b.U(7));
        int amb = 0;
        if (full) {
            amb = static_cast<int>(b.U(glonass ? 7 : 8));
            s.L1Cnr = static_cast<double>(b.U(8));
        }
        s.L2Code = static_cast<int>(b.U(2));
        const int64_t d2 = b.S(14);
        const int64_t phr2 = b.S(20);
        s.L2Lock = static_cast<int>(b.U(7));
        if (full) s.L2Cnr = static_cast<double>(b.U(8));
        if (!b.Ok()) return;
        const auto [system, number] = LegacySatellite(s.Id, glonass);
        const gnss::models::SatNumber sat = gnss::models::MakeSatNumber(number, system);
        if (!full) amb = Ambiguity ? Ambiguity(sat, unit, pr, blk.Time) : 0;
        s.L1Ambiguity = amb;
        s.L1Pseudorange = amb == 0 ? kNaNValue : amb * unit + pr;
        const int channel = glonass ? s.Frequency - 7 : 0;
        s.L1Phase = phr == -524288 ? kNaNValue
                                   : s.L1Pseudorange + LegacyPhase(sat, 1, static_cast<double>(phr) * 0.0005,
                                                                   LegacyWavelength(system, 1, channel));
        s.L2Pseudorange = d2 == -8192 ? kNaNValue : s.L1Pseudorange + static_cast<double>(d2) * 0.02;
        s.L2Phase = phr2 == -524288 ? kNaNValue
                                    : s.L1Pseudorange + LegacyPhase(sat, 2, static_cast<double>(phr2) * 0.0005,
                                                                    LegacyWavelength(system, 2, channel));
        if (glonass && sat != 0 && channel >= -7 && channel <= 6) glonassChannels_[sat] = channel;
        if (std::isfinite(s.L1Phase)) s.L1Slip = LegacySlip(sat, 1, s.L1Lock, blk.Time);
        if (std::isfinite(s.L2Phase)) s.L2Slip = LegacySlip(sat, 2, s.L2Lock, blk.Time);
    }
    decoded_ = true;
    if (glonass) {
        Glonass = blk;
        lastGlonassTime_ = blk.Time;
        return;
    }
    Gps = blk;
    lastGpsTime_ = blk.Time;
}

// The lock was lost at the first observation of a band, when its lock time
// is shorter than the one before, or when it cannot reach back to the
// band's previous observation.
bool RtcmStreamReader::LegacySlip(gnss::models::SatNumber sat, int band, int indicator, gnss::models::GpsTime t) {
    LegacyTrack& tr = legacy_[{sat, band}];
    const LockRange r = LegacyLockRange(indicator);
    const bool slip = tr.time == 0 || r.Minimum < tr.minimum ||
                      r.Below <= static_cast<double>(t - tr.time) / (gnss::models::kTicksPerSecond / 1000);
    tr.time = t;
    tr.minimum = r.Minimum;
    return slip;
}

// The phase-minus-code field rolls over by 1500 cycles when the ionosphere
// drives code and phase apart beyond its range (DF012): the roll-overs are
// taken back so that the phase stays continuous.
double RtcmStreamReader::LegacyPhase(gnss::models::SatNumber sat, int band, double phaseMinusCode, double lambda) {
    LegacyTrack& tr = legacy_[{sat, band}];
    double cycles = phaseMinusCode / lambda + tr.offset;
    if (tr.phase) {
        if (cycles < tr.lastCycles - 750)
            tr.offset += 1500, cycles += 1500;
        else if (cycles > tr.lastCycles + 750)
            tr.offset -= 1500, cycles -= 1500;
    }
    tr.phase = true;
    tr.lastCycles = cycles;
    return cycles * lambda;
}

void RtcmStreamReader::DecodeBiases(const uint8_t* p, int bytes) {
    BitReader b(p, bytes);
    RtcmGlonassBiases g;
    b.Skip(12);
    g.StationId = static_cast<int>(b.U(12));
    g.Aligned = b.U(1) != 0;
    b.Skip(3);
    const int mask = static_cast<int>(b.U(4));
    for (int i = 0; i < 4; ++i)
        if ((mask >> (3 - i)) & 1) {
            const int64_t v = b.S(16);
            g.Bias[static_cast<size_t>(i)] = v == -32768 ? kNaNValue : static_cast<double>(v) * 0.02;
        }
    if (!b.Ok()) return;
    GlonassBiases = g;
    haveBiases_ = true;
    decoded_ = true;
}

void RtcmStreamReader::DecodeEphemerisMessage(const uint8_t* p, int length) {
    EphemerisContext c;
    c.StreamTime = StreamTime() != 0 ? StreamTime() : ClockNow();
    c.LeapSeconds = leapSeconds_;
    std::string why;
    gnss::models::EphemData e{};
    if (!DecodeEphemeris(std::span<const uint8_t>(p, static_cast<size_t>(length)), c, e, &why)) {
        ++refusedEphemerides_[why];
        refusedWhy_ = std::move(why);
        return;
    }
    record_ = e;
    decoded_ = true;
}

}  // namespace qvx::rtcm
