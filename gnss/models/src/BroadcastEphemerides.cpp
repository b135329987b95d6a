/*
 * Keeps broadcast ephemeris records in one list and finds a satellite's record for the selected
 * time through a table of 15-minute bins. Records come in by Append, followed by one Index call,
 * or singly by Add, which only marks the table stale. The next SelectTime or EphemDataOf then
 * rebuilds it. The table holds positions in the record list, so it is valid only for the list it
 * was built from.
 */
#include "gnss/models/BroadcastEphemerides.h"

#include <algorithm>

namespace gnss::models {

namespace {
constexpr GpsTime kBin = 900 * kTicksPerSecond;
constexpr GpsTime kMargin = 7200 * kTicksPerSecond;

// The order by time, then satellite, that Add searches by and keeps when it inserts.
bool Before(const EphemData& a, GpsTime t, SatNumber sv) { return a.Time < t || (a.Time == t && a.Svprn < sv); }
}  // namespace

void BroadcastEphemerides::Reset(GpsTime start, GpsTime end) {
    binsStale_ = false;
    previousBin_ = -1;
    glonassLeap_ = 0;
    all_.reset();
    current_.reset();
    currentList_.clear();
    satList_.clear();
    satIndex_.fill(255);
    flags_.fill(0);
    channel_.fill(255);
    freq_.fill(-128);
    records_.clear();
    bins_.clear();
    binCount_ = 0;
    windowStart_ = start;
    // A start after the end stands for an open window and gives three days from the start.
    windowEnd_ = start > end ? start + 259200 * kTicksPerSecond : end;
}

// Neither sorts nor marks the bins stale: records must arrive in the order of Before for a later
// Add to find its place, and Index must follow.
void BroadcastEphemerides::Append(const EphemData& e) {
    records_.push_back(e);
    NoteSatellite(e);
}

void BroadcastEphemerides::Index() {
    if (records_.empty()) return;
    BuildBins();
    SelectTime(windowStart_);
}

void BroadcastEphemerides::EnterGlonass(const EphemData& e) {
    // The limits keep both subscripts within 0 to 31: freqNum -7 goes to channel_[0], Svprn 69 to
    // freq_[31].
    if (e.SatCode != 2 || e.Svprn < 38 || e.Svprn > 69 || e.freqNum < -7 || e.freqNum > 24) return;
    channel_[e.freqNum + 7] = e.Svprn;
    freq_[e.Svprn - 38] = e.freqNum;
}

// satIndex_ maps a satellite to its row in satList_ and bins_, 255 meaning none yet. The unhealthy
// flag is only set here; a replacement in Add can clear it.
void BroadcastEphemerides::NoteSatellite(const EphemData& e) {
    if (e.SatCode == 2) glonassLeap_ = std::max(glonassLeap_, int{e.LeapSec});
    if (satIndex_[e.Svprn] == 255) {
        satIndex_[e.Svprn] = static_cast<uint8_t>(satList_.size());
        satList_.push_back(e.Svprn);
        all_.set(e.Svprn);
        EnterGlonass(e);
    }
    if (e.Health) flags_[e.Svprn] |= kUnhealthy;
    flags_[e.Svprn] |= kHasRecord;
}

void BroadcastEphemerides::BuildBins() {
    binStart_ = ((windowStart_ - kMargin) / kBin) * kBin;
    // With a start on a bin boundary, a window of one hour spans 3600 + 2 * 7200 = 18000 s, hence
    // 21 bins.
    binCount_ = static_cast<int>((windowEnd_ + kMargin - binStart_) / kBin) + 1;
    bins_.assign(satList_.size(), std::vector<int32_t>(static_cast<size_t>(std::max(binCount_, 0)), -1));
    std::vector<std::vector<char>> own(satList_.size(), std::vector<char>(bins_.empty() ? 0 : bins_[0].size(), 0));
    for (size_t j = 0; j < records_.size(); ++j) {
        const EphemData& e = records_[j];
        // The 100 s let a record dated just before a boundary count for the bin after it: 01:59:44
        // falls into the bin of 02:00.
        const GpsTime offset = e.Time - binStart_ + 100 * kTicksPerSecond;
        if (offset < 0) continue;
        const GpsTime b = offset / kBin;
        if (b >= binCount_) continue;
        const int s = satIndex_[e.Svprn];
        // Of several records in one bin the last in the list wins.
        bins_[s][b] = static_cast<int32_t>(j);
        own[s][b] = 1;
    }
    for (size_t s = 0; s < satList_.size(); ++s) {
        const SatSystem sys = SatSystemOfSat(satList_[s]);
        auto& row = bins_[s];
        // A record serves one neighbouring bin (15 minutes) for GLONASS and SBAS, eight (two
        // hours) for the others.
        const int reach = (sys == SatSystem::Glonass || sys == SatSystem::Sbas) ? 1 : 8;
        // Filling backwards first gives a gap to the later record: with records in bins 8 and 16
        // and a reach of 8, bins 9 to 15 take that of 16. The forward pass fills only what is
        // still empty. Only bins marked in own spread, so a filled bin does not extend the reach.
        for (int b = binCount_ - 1; b >= 0; --b) {
            if (!own[s][b]) continue;
            for (int k = 1; k <= reach && b - k >= 0 && row[b - k] < 0; ++k) row[b - k] = row[b];
        }
        for (int b = 0; b < binCount_; ++b) {
            if (!own[s][b]) continue;
            for (int k = 1; k <= reach && b + k < binCount_ && row[b + k] < 0; ++k) row[b + k] = row[b];
        }
    }
    current_ = all_;
    previousBin_ = -1;
}

// Lets the const query rebuild after Add, so a const call can change members. The flag is cleared
// first, since SelectTime would otherwise build the bins a second time.
void BroadcastEphemerides::Refresh() const {
    if (!binsStale_) return;
    auto& self = const_cast<BroadcastEphemerides&>(*this);
    self.binsStale_ = false;
    self.BuildBins();
    self.SelectTime(staleSelection_);
}

void BroadcastEphemerides::SelectTime(GpsTime t) {
    if (binsStale_) {
        binsStale_ = false;
        BuildBins();
    }
    selected_ = t;
    const int bin = static_cast<int>((t - binStart_) / kBin);
    selectedBin_ = bin;
    if (bin == previousBin_) return;
    current_.reset();
    currentList_.clear();
    if (bin >= 0 && bin < binCount_ && !bins_.empty()) {
        for (size_t s = 0; s < satList_.size(); ++s) {
            const int32_t j = bins_[s][bin];
            if (j < 0) continue;
            current_.set(satList_[s]);
            currentList_.push_back(satList_[s]);
            EnterGlonass(records_[j]);
        }
    }
    previousBin_ = bin;
}

// Null for an unknown satellite, a selected time outside the bins or a bin without a record. The
// pointer leads into records_, so it must not be kept across a change of the list.
const EphemData* BroadcastEphemerides::EphemDataOf(SatNumber sat) const {
    Refresh();
    const uint8_t s = satIndex_[sat];
    if (s == 255 || s >= bins_.size() || selectedBin_ < 0 || selectedBin_ >= binCount_) return nullptr;
    const int32_t j = bins_[s][selectedBin_];
    return j < 0 ? nullptr : &records_[j];
}

void BroadcastEphemerides::Add(const EphemData& e) {
    auto it = std::lower_bound(records_.begin(), records_.end(), e,
                               [](const EphemData& a, const EphemData& b) { return Before(a, b.Time, b.Svprn); });
    const bool found = it != records_.end() && it->Time == e.Time && it->Svprn == e.Svprn;
    if (found) {
        *it = e;
        if (e.Health)
            flags_[e.Svprn] |= kUnhealthy;
        else
            flags_[e.Svprn] &= static_cast<uint8_t>(~kUnhealthy);
        flags_[e.Svprn] |= kHasRecord;
    } else {
        records_.insert(it, e);
        NoteSatellite(e);
    }
    // A bound of 0 counts as not set; otherwise the window only widens.
    if (windowStart_ == 0 || e.Time < windowStart_) windowStart_ = e.Time;
    if (windowEnd_ == 0 || e.Time > windowEnd_) windowEnd_ = e.Time;
    // A replacement reselects the window start; a new record keeps the
    // epoch the caller is at. Built when next asked: a stream's batch of
    // ephemerides costs one index, not one each.
    if (found)
        staleSelection_ = windowStart_;
    else if (!binsStale_)
        staleSelection_ = selected_;
    binsStale_ = true;
}

}  // namespace gnss::models
