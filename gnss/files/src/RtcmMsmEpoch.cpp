#include "gnss/files/RtcmMsmEpoch.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace qvx::rtcm {

namespace {

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// t + k * period nearest to reference.
int64_t Nearest(int64_t t, int64_t reference, int64_t period) {
    const int64_t k = FloorDiv(reference - t + period / 2, period);
    return t + k * period;
}

int Key(gnss::SatSystem s) { return gnss::Index(s); }

LockRange RangeOf(int type, int indicator) {
    if (type >= 6) return MsmExtendedLockRange(indicator);
    return MsmLockRange(indicator);
}

}  // namespace

int64_t MsmEpochGpsTime(const MsmHeader& h, int64_t reference, int leap) {
    const int64_t leapTicks = int64_t{leap} * kTicksPerSec;
    if (h.System == gnss::SatSystem::Glonass) {
        const int dow = static_cast<int>(h.EpochTime >> 27);
        const int64_t tod = h.EpochTime & ((1u << 27) - 1);
        if (tod >= 86401000) return -1;  // a leap second may stretch the day by one
        // Moscow time on the GPS epoch's day count
        const int64_t moscowRef = reference - leapTicks + kMoscowOffset;
        int64_t m;
        if (dow <= 6) {
            const int64_t week = FloorDiv(moscowRef, kTicksPerWeek) * kTicksPerWeek;
            m = Nearest(week + dow * kTicksPerDay + tod * kTicksPerMs, moscowRef, kTicksPerWeek);
        } else {
            const int64_t day = FloorDiv(moscowRef, kTicksPerDay) * kTicksPerDay;
            m = Nearest(day + tod * kTicksPerMs, moscowRef, kTicksPerDay);
        }
        return m - kMoscowOffset + leapTicks;
    }
    if (h.EpochTime >= 604800000u) return -1;
    int64_t tow = int64_t{h.EpochTime} * kTicksPerMs;
    if (h.System == gnss::SatSystem::Beidou) tow += kBeidouOffset;
    const int64_t week = FloorDiv(reference, kTicksPerWeek) * kTicksPerWeek;
    return Nearest(week + tow, reference, kTicksPerWeek);
}

uint32_t MsmEpochField(gnss::SatSystem system, int64_t t, int leap) {
    if (system == gnss::SatSystem::Glonass) {
        const int64_t m = t - int64_t{leap} * kTicksPerSec + kMoscowOffset;
        const int64_t day = FloorDiv(m, kTicksPerDay);
        const int64_t dow = ((day % 7) + 7) % 7;  // the GPS epoch fell on a Sunday
        const int64_t tod = (m - day * kTicksPerDay) / kTicksPerMs;
        return static_cast<uint32_t>((dow << 27) | tod);
    }
    if (system == gnss::SatSystem::Beidou) t -= kBeidouOffset;
    const int64_t tow = t - FloorDiv(t, kTicksPerWeek) * kTicksPerWeek;
    return static_cast<uint32_t>(tow / kTicksPerMs);
}

void MsmAssembler::Add(const MsmMessage& m, int64_t reference, int leap, std::vector<MsmEpoch>& done) {
    if (lastTime_ != 0) reference = lastTime_;
    int64_t t = MsmEpochGpsTime(m.Header, reference, leap);
    if (t < 0) {
        ++rejected_;
        return;
    }
    const bool beidou = m.Header.System == gnss::SatSystem::Beidou;
    bool matches = false;
    if (!group_.empty()) {
        if (t == groupTime_) {
            matches = true;
        } else if (beidou && !groupBeidouOnly_ && t - kBeidouOffset == groupTime_) {
            // BeiDou time of week equal to the other systems' GPS time of week:
            // the receiver sent GPS time in its BeiDou messages
            matches = true;
            beidouShifted_ = true;
            t = groupTime_;
        } else if (!beidou && groupBeidouOnly_ && t + kBeidouOffset == groupTime_) {
            matches = true;
            beidouShifted_ = true;
            for (auto& h : group_) h.time = t;
            groupTime_ = t;
        }
    }
    if (!group_.empty() && !matches) {
        MsmEpoch e;
        Complete(e);
        done.push_back(std::move(e));
    }
    if (group_.empty()) {
        groupTime_ = t;
        groupBeidouOnly_ = beidou;
        beidouShifted_ = false;
    }
    if (!beidou) groupBeidouOnly_ = false;
    group_.push_back(Held{m, t});
    if (!m.Header.Multiple) {
        MsmEpoch e;
        Complete(e);
        e.EndSeen = true;
        done.push_back(std::move(e));
    }
}

bool MsmAssembler::Flush(MsmEpoch& out) {
    if (group_.empty()) return false;
    Complete(out);
    return true;
}

void MsmAssembler::Complete(MsmEpoch& e) {
    e = MsmEpoch{};
    e.Time = groupTime_;
    e.BeidouGpsTime = beidouShifted_;
    e.Messages = static_cast<int>(group_.size());
    for (const Held& held : group_) {
        const MsmMessage& m = held.message;
        const gnss::SatSystem system = m.Header.System;
        e.StationId = m.Header.StationId;
        for (const MsmCell& c : m.Cells) {
            const MsmSatellite& s = m.Satellites[static_cast<size_t>(c.Satellite)];
            MsmObservation o;
            o.System = system;
            o.Satellite = MsmSatelliteNumber(system, s.Id);
            o.SignalId = c.SignalId;
            o.Signal = std::string(MsmSignalName(system, c.SignalId));
            o.Code = m.Pseudorange(c);
            o.Phase = m.PhaseRange(c);
            o.Rate = m.PhaseRangeRate(c);
            o.Cnr = c.Cnr;
            o.HalfCycle = c.HalfCycle;
            o.ModuloMs = m.ModuloMs;
            if (system == gnss::SatSystem::Glonass && s.Extended >= 0 && s.Extended <= 13) o.GlonassChannel = s.Extended - 7;
            if (o.Satellite == 0) continue;
            // loss of lock: the first observation of a signal, a lock time
            // shorter than the one before, or one too short to reach back to
            // the signal's previous observation
            const auto key = std::make_tuple(Key(system), o.Satellite, o.SignalId);
            auto it = locks_.find(key);
            if (std::isfinite(o.Phase)) {
                if (c.Lock < 0) {
                    o.Slip = it == locks_.end();
                } else {
                    const LockRange r = RangeOf(m.Header.Type, c.Lock);
                    if (it == locks_.end()) {
                        o.Slip = true;
                    } else {
                        const double elapsed = static_cast<double>(groupTime_ - it->second.time) / kTicksPerMs;
                        o.Slip = r.Minimum < it->second.minimum || r.Below <= elapsed;
                    }
                    locks_[key] = Lock{groupTime_, r.Minimum};
                }
                if (c.Lock < 0) locks_[key] = Lock{groupTime_, 0};
            }
            e.Observations.push_back(std::move(o));
        }
    }
    lastTime_ = groupTime_;
    group_.clear();
    groupBeidouOnly_ = false;
    beidouShifted_ = false;
}

std::vector<std::vector<uint8_t>> MsmEncoder::Encode(const MsmEpoch& epoch, int leap) {
    std::vector<std::vector<uint8_t>> out;
    // Observations by system, then satellite, then signal id.
    std::map<int, std::map<int, std::vector<const MsmObservation*>>> bySystem;
    for (const MsmObservation& o : epoch.Observations) {
        const int id = MsmSatelliteId(o.System, o.Satellite);
        if (id == 0 || o.SignalId < 1 || o.SignalId > 32 || (!std::isfinite(o.Code) && !std::isfinite(o.Phase))) continue;
        bySystem[Key(o.System)][id].push_back(&o);
    }
    std::vector<MsmMessage> messages;
    for (auto& [systemKey, sats] : bySystem) {
        const gnss::SatSystem system = gnss::SatSystemOf(systemKey);
        // satellites taken in id order while their signals keep the cells within 64
        auto it = sats.begin();
        while (it != sats.end()) {
            std::set<int> signalIds;
            std::vector<decltype(it)> taken;
            for (; it != sats.end(); ++it) {
                std::set<int> more = signalIds;
                for (const auto* o : it->second) more.insert(o->SignalId);
                if (more.size() * (taken.size() + 1) > static_cast<size_t>(kMaxMsmCells)) break;
                signalIds = std::move(more);
                taken.push_back(it);
            }
            if (taken.empty()) {  // a satellite of more than 64 signals cannot occur (32 ids)
                ++it;
                continue;
            }
            MsmMessage m;
            m.Header.System = system;
            m.Header.Type = options_.Type;
            m.Header.MessageNumber = MsmMessageNumber(system, options_.Type);
            m.Header.StationId = options_.StationId;
            m.Header.Iods = options_.Iods;
            m.Header.EpochTime = MsmEpochField(system, epoch.Time, leap);
            for (auto sat : taken) {
                const int index = static_cast<int>(m.Satellites.size());
                MsmSatellite s;
                s.Id = sat->first;
                auto signalsOfSat = sat->second;
                std::sort(signalsOfSat.begin(), signalsOfSat.end(),
                          [](const MsmObservation* a, const MsmObservation* b) { return a->SignalId < b->SignalId; });
                // the rough range from the first signal with a code (else a phase)
                const MsmObservation* withCode = nullptr;
                for (const MsmObservation* o : signalsOfSat)
                    if (!withCode && std::isfinite(o->Code)) withCode = o;
                const MsmObservation& first = withCode ? *withCode : *signalsOfSat.front();
                const double range = std::isfinite(first.Code) ? first.Code : first.Phase;
                s.RoughRange = std::nearbyint(range / kLightMs * 1024) / 1024;
                s.RoughRate = std::isfinite(first.Rate) ? std::nearbyint(first.Rate) : NAN;
                // GLONASS: channel + 7, and 15 (no channel: 14 and 15 are reserved) for one not
                // known, which 0 would tell as channel -7
                if (system == gnss::SatSystem::Glonass)
                    s.Extended = first.GlonassChannel >= -7 && first.GlonassChannel <= 6 ? first.GlonassChannel + 7 : 15;
                else
                    s.Extended = 0;
                m.Satellites.push_back(s);
                for (const MsmObservation* o : signalsOfSat) {
                    MsmCell c;
                    c.Satellite = index;
                    c.SignalId = o->SignalId;
                    c.FineRange = std::isfinite(o->Code) ? o->Code / kLightMs - s.RoughRange : NAN;
                    c.Cnr = o->Cnr;
                    c.HalfCycle = o->HalfCycle;
                    c.FineRate = std::isfinite(o->Rate) && std::isfinite(s.RoughRate) ? o->Rate - s.RoughRate : NAN;
                    // the signal's lock and the whole cycles of its phase
                    const auto key = std::make_tuple(systemKey, o->Satellite, o->SignalId);
                    Track& tr = tracks_[key];
                    double phase = o->Phase;
                    // what the fine phase field holds around the rough range, with a margin
                    const double reach = 0.9 * std::ldexp(1.0, -8) * kLightMs;
                    const double roughM = s.RoughRange * kLightMs;
                    if (std::isfinite(phase) && o->Wavelength > 0) {
                        bool restart = !tr.open || o->Slip;
                        if (!restart && std::fabs(phase + tr.cycles * o->Wavelength - roughM) > reach) restart = true;
                        if (restart) {
                            tr.cycles = std::nearbyint(((std::isfinite(o->Code) ? o->Code : roughM) - phase) / o->Wavelength);
                            tr.start = epoch.Time;
                            tr.open = true;
                        }
                        phase += tr.cycles * o->Wavelength;
                        if (std::fabs(phase - roughM) > reach) phase = NAN;
                    } else if (std::isfinite(phase)) {
                        // no wavelength: the phase goes as it is, within reach or not at all
                        if (!tr.open || o->Slip) tr.start = epoch.Time, tr.open = true;
                        if (std::fabs(phase - roughM) > reach) phase = NAN;
                    }
                    if (!std::isfinite(phase)) tr.open = false;
                    tr.last = epoch.Time;
                    c.FinePhase = std::isfinite(phase) ? phase / kLightMs - s.RoughRange : NAN;
                    const double lockMs = tr.open ? static_cast<double>(epoch.Time - tr.start) / kTicksPerMs : 0;
                    c.Lock = options_.Type >= 6 ? MsmExtendedLockIndicator(lockMs) : MsmLockIndicator(lockMs);
                    m.Cells.push_back(c);
                }
            }
            messages.push_back(std::move(m));
        }
    }
    for (size_t i = 0; i < messages.size(); ++i) {
        messages[i].Header.Multiple = i + 1 < messages.size();
        std::vector<uint8_t> payload;
        if (EncodeMsm(messages[i], payload)) out.push_back(std::move(payload));
    }
    return out;
}

}  // namespace qvx::rtcm
