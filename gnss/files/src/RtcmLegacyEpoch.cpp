#include "gnss/files/RtcmLegacyEpoch.h"

#include <algorithm>

namespace qvx::rtcm {

namespace {
// Further back than this a block is no late arrival but a stream begun anew.
constexpr gnss::models::GpsTime kRestartGap = 60 * gnss::models::kTicksPerSecond;

RtcmObsBlock& BlockOf(LegacyEpoch& e, bool glonass) { return glonass ? e.Glonass : e.Gps; }
}  // namespace

void LegacyEpochPairer::Join(const RtcmObsBlock& b, LegacyEpoch& into) {
    RtcmObsBlock& to = BlockOf(into, IsGlonassBlock(b));
    if (to.MessageNumber == 0) {
        const int count = to.Count;
        to = b;
        to.Count = count;
    }
    // a later message's flag is the epoch's
    to.Synchronous = b.Synchronous;
    const int n = std::min<int>(b.Count, static_cast<int>(b.Sats.size()));
    for (int i = 0; i < n; ++i) {
        const RtcmSatRecord& s = b.Sats[static_cast<size_t>(i)];
        const auto end = to.Sats.begin() + to.Count;
        if (std::any_of(to.Sats.begin(), end, [&](const RtcmSatRecord& r) { return r.Id == s.Id; })) {
            ++counts_.RepeatedSatellites;
            continue;
        }
        if (to.Count >= static_cast<int>(to.Sats.size())) {
            ++counts_.Overflow;
            continue;
        }
        to.Sats[static_cast<size_t>(to.Count++)] = s;
    }
}

bool LegacyEpochPairer::Complete(const LegacyEpoch& e, bool named) const {
    const bool gps = sentGps_ || (named && namedGps_), glonass = sentGlonass_ || (named && namedGlonass_);
    return (!gps || e.Gps.Count > 0) && (!glonass || e.Glonass.Count > 0);
}

void LegacyEpochPairer::HandOnTo(gnss::models::GpsTime t) {
    while (!open_.empty() && open_.begin()->first <= t) {
        LegacyEpoch e = std::move(open_.begin()->second);
        open_.erase(open_.begin());
        lastOut_ = e.Time;
        if (e.Gps.Count == 0 && e.Glonass.Count == 0) continue;
        ++counts_.Epochs;
        // each block at the epoch's time, also the one of a system that sent none
        e.Gps.Time = e.Glonass.Time = e.Time;
        if ((sentGlonass_ || namedGlonass_) && e.Glonass.Count == 0) ++counts_.WithoutGlonass;
        if ((sentGps_ || namedGps_) && e.Gps.Count == 0) ++counts_.WithoutGps;
        if (OnEpoch) OnEpoch(std::move(e));
    }
}

void LegacyEpochPairer::Expect(bool gps, bool glonass) {
    namedGps_ = namedGps_ || gps;
    namedGlonass_ = namedGlonass_ || glonass;
}

void LegacyEpochPairer::Flush() {
    if (!open_.empty()) HandOnTo(open_.rbegin()->first);
}

void LegacyEpochPairer::Add(const RtcmObsBlock& b) {
    const auto at = open_.find(b.Time);
    if (at == open_.end() && b.Count == 0) return;
    if (IsGlonassBlock(b))
        sentGlonass_ = sentGlonass_ || b.Count > 0;
    else
        sentGps_ = sentGps_ || b.Count > 0;
    if (at == open_.end() && lastOut_ != 0 && b.Time <= lastOut_) {
        if (lastOut_ - b.Time <= kRestartGap) {
            ++counts_.LateBlocks;
            counts_.LateSatellites += b.Count;
            return;
        }
        // the stream went back in time: what it sends now is kept
        ++counts_.Restarts;
        Flush();
        lastOut_ = 0;
    }
    LegacyEpoch& e = open_[b.Time];
    e.Time = b.Time;
    Join(b, e);
    // the latest epoch that can go on: this one if its flag says so and it
    // holds every system sent or named, else one before it that holds every
    // system sent (a block of a later instant has come)
    bool any = false;
    gnss::models::GpsTime upTo = 0;
    const auto upToAt = [&](gnss::models::GpsTime t) {
        upTo = any ? std::max(upTo, t) : t;
        any = true;
    };
    if (b.Synchronous == 0 && Complete(e, true))
        upToAt(b.Time);
    else
        for (auto it = open_.begin(); it != open_.end() && it->first < b.Time; ++it)
            if (Complete(it->second, false)) upToAt(it->first);
    // waited long enough for a missing system, or too many open
    if (b.Time - open_.begin()->first > kOpenSpan) upToAt(b.Time - kOpenSpan - 1);
    if (open_.size() > kOpenEpochs) upToAt(open_.begin()->first);
    if (any) HandOnTo(upTo);
}

std::vector<std::string> LegacyEpochPairer::Notes() const {
    std::vector<std::string> out;
    const Counts& c = counts_;
    const auto line = [&](int n, const std::string& text) {
        if (n > 0) out.push_back(std::to_string(n) + " " + text);
    };
    line(c.WithoutGlonass,
         "legacy epochs (1003/1004) without GLONASS observations of their instant, in a stream that has "
         "sent GLONASS or whose station names it");
    line(c.WithoutGps,
         "legacy epochs (1011/1012) without GPS observations of their instant, in a stream that has sent "
         "GPS or whose station names it");
    if (c.LateBlocks > 0)
        out.push_back(std::to_string(c.LateBlocks) + " legacy observation messages (" + std::to_string(c.LateSatellites) +
                      " satellites) not kept: they came after the epoch of their instant had gone on");
    line(c.RepeatedSatellites, "satellites sent twice in one legacy epoch, kept once");
    line(c.Overflow, "satellites beyond 32 of a system in one legacy epoch, not kept");
    line(c.Restarts, "times the legacy observations went back in time by more than a minute: taken as the stream begun anew");
    return out;
}

}  // namespace qvx::rtcm
