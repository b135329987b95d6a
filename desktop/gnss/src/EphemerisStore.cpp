#include "gnss/EphemerisStore.h"

#include <algorithm>
#include <cstdlib>

namespace qvx {

namespace {
constexpr gnss::models::GpsTime kBin = 900 * gnss::models::kTicksPerSecond;
constexpr gnss::models::GpsTime kMargin = 7200 * gnss::models::kTicksPerSecond;
constexpr uint8_t kUnhealthy = 4, kHasRecord = 8;

bool Before(const gnss::models::EphemData& a, gnss::models::GpsTime t, gnss::models::SatNumber sv) { return a.Time < t || (a.Time == t && a.Svprn < sv); }
}  // namespace

TQVX_EphemArrayRT::TQVX_EphemArrayRT(TXNV_Database* database, TXNV_Database* paramDatabase)
    : TQVX_DatabasedObject(database, paramDatabase), ephem_(std::make_unique<TQVX_Ephem>(database, paramDatabase)) {}

TQVX_Ephem& TQVX_EphemArrayRT::EphemOf(gnss::models::SatNumber sat) {
    const gnss::models::EphemData* e = EphemDataOf(sat);
    if (!e || e->Svprn != sat) {
        LastMissing = sat;
        throw EEphemNotFound::CreateFmt("Ephemeris not found for sv %s", gnss::models::SatNumberToText(sat));
    }
    ephem_->Data = *e;
    return *ephem_;
}

void TQVX_EphemArray::Reset() {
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
}

void TQVX_EphemArray::EnterGlonass(const gnss::models::EphemData& e) {
    if (e.SatCode != 2 || e.Svprn < 38 || e.Svprn > 69 || e.freqNum < -7 || e.freqNum > 24) return;
    channel_[e.freqNum + 7] = e.Svprn;
    freq_[e.Svprn - 38] = e.freqNum;
}

void TQVX_EphemArray::NoteSatellite(const gnss::models::EphemData& e) {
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

bool TQVX_EphemArray::Load(gnss::models::GpsTime start, gnss::models::GpsTime end) {
    Reset();
    windowStart_ = start;
    // Satellite corrections; a parameter database without these tables
    // simply contributes none.
    for (auto& c : corrections_) c = {0, 0};
    const gnss::models::GpsTime at = start + 1296000 * gnss::models::kTicksPerSecond;
    if (ParamDatabase) {
        try {
            auto rs = ParamDatabase->OpenRecordsetBound("SELECT * FROM SatPhCentre WHERE vfrom <= ? AND vuntil >= ?",
                                                        {dao::Currency{at}, dao::Currency{at}});
            for (; !rs->Eof(); rs->MoveNext())
                corrections_[static_cast<uint8_t>(rs->GetInteger("sv"))][0] = rs->GetDouble("Z");
        } catch (const std::exception&) {
        }
        try {
            auto rs = ParamDatabase->OpenRecordsetBound("SELECT * FROM SatP1C1Bias WHERE vfrom <= ? AND vuntil >= ?",
                                                        {dao::Currency{at}, dao::Currency{at}});
            for (; !rs->Eof(); rs->MoveNext())
                corrections_[static_cast<uint8_t>(rs->GetInteger("sv"))][1] = rs->GetDouble("offset");
        } catch (const std::exception&) {
        }
    }
    // Time parameters against UTC: the nearest row within 1000000 s.
    const gnss::models::GpsTime reach = 1000000 * gnss::models::kTicksPerSecond;
    for (int i = 1; i <= 8; ++i) {
        timeParams_[i] = TimeParamsData{};
        auto rs = Database->OpenRecordsetBound(
            "SELECT TimeParams.* FROM TimeParams WHERE GPSTime > ? AND GPSTime < ? AND Sys1 = ? AND Sys2 = 9 "
            "ORDER BY GPSTime",
            {dao::Currency{start - reach}, dao::Currency{start + reach}, i});
        gnss::models::GpsTime best = reach;
        for (; !rs->Eof(); rs->MoveNext()) {
            TimeParamsData d;
            ReadTimeParamsRow(*rs, d);
            if (std::llabs(d.Time - start) < best) {
                best = std::llabs(d.Time - start);
                timeParams_[i] = d;
            }
        }
    }
    if (start > end) end = start + 259200 * gnss::models::kTicksPerSecond;
    windowEnd_ = end;
    TQVX_Ephem reader(Database, ParamDatabase);
    reader.SetRecordset(Database->OpenRecordsetBound(
                            "SELECT Navigations.* FROM Navigations WHERE GPSTime >= ? AND GPSTime <= ? "
                            "ORDER BY Navigations.GPSTime, Navigations.Svprn",
                            {dao::Currency{start - kMargin}, dao::Currency{end + kMargin}}),
                        true);
    while (!reader.Read()) {
        records_.push_back(reader.Data);
        NoteSatellite(reader.Data);
    }
    if (records_.empty()) return true;
    BuildBins();
    SelectTime(start);
    return true;
}

void TQVX_EphemArray::BuildBins() {
    binStart_ = ((windowStart_ - kMargin) / kBin) * kBin;
    binCount_ = static_cast<int>((windowEnd_ + kMargin - binStart_) / kBin) + 1;
    bins_.assign(satList_.size(), std::vector<int32_t>(static_cast<size_t>(std::max(binCount_, 0)), -1));
    std::vector<std::vector<char>> own(satList_.size(), std::vector<char>(bins_.empty() ? 0 : bins_[0].size(), 0));
    for (size_t j = 0; j < records_.size(); ++j) {
        const gnss::models::EphemData& e = records_[j];
        const gnss::models::GpsTime offset = e.Time - binStart_ + 100 * gnss::models::kTicksPerSecond;
        if (offset < 0) continue;
        const gnss::models::GpsTime b = offset / kBin;
        if (b >= binCount_) continue;
        const int s = satIndex_[e.Svprn];
        bins_[s][b] = static_cast<int32_t>(j);
        own[s][b] = 1;
    }
    for (size_t s = 0; s < satList_.size(); ++s) {
        const int sys = gnss::models::SatNumberToSystem(satList_[s]);
        auto& row = bins_[s];
        const int reach = (gnss::SatSystemOf(sys) == gnss::SatSystem::Glonass || gnss::SatSystemOf(sys) == gnss::SatSystem::Sbas) ? 1 : 8;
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

void TQVX_EphemArray::Refresh() const {
    if (!binsStale_) return;
    auto& self = const_cast<TQVX_EphemArray&>(*this);
    self.binsStale_ = false;
    self.BuildBins();
    self.SelectTime(staleSelection_);
}

bool TQVX_EphemArray::SelectTime(gnss::models::GpsTime t) {
    if (binsStale_) {
        binsStale_ = false;
        BuildBins();
    }
    selected_ = t;
    const int bin = static_cast<int>((t - binStart_) / kBin);
    selectedBin_ = bin;
    if (bin == previousBin_) return true;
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
    return true;
}

const gnss::models::EphemData* TQVX_EphemArray::EphemDataOf(gnss::models::SatNumber sat) const {
    Refresh();
    const uint8_t s = satIndex_[sat];
    if (s == 255 || s >= bins_.size() || selectedBin_ < 0 || selectedBin_ >= binCount_) return nullptr;
    const int32_t j = bins_[s][selectedBin_];
    return j < 0 ? nullptr : &records_[j];
}

void TQVX_EphemArray::Assign(const TQVX_EphemArrayRT& other) {
    const auto* o = dynamic_cast<const TQVX_EphemArray*>(&other);
    if (!o) return;
    o->Refresh();
    binsStale_ = false;
    windowStart_ = o->windowStart_;
    windowEnd_ = o->windowEnd_;
    records_ = o->records_;
    satList_ = o->satList_;
    satIndex_ = o->satIndex_;
    all_ = o->all_;
    current_ = o->current_;
    currentList_ = o->currentList_;
    flags_ = o->flags_;
    binStart_ = o->binStart_;
    binCount_ = o->binCount_;
    bins_ = o->bins_;
    selected_ = o->selected_;
    selectedBin_ = o->selectedBin_;
    previousBin_ = o->previousBin_;
    channel_ = o->channel_;
    freq_ = o->freq_;
    glonassLeap_ = o->glonassLeap_;
    corrections_ = o->corrections_;
    timeParams_ = o->timeParams_;
}

bool TQVX_EphemArray::Add(const TQVX_Ephem& ephem) {
    const gnss::models::EphemData& e = ephem.Data;
    auto it = std::lower_bound(records_.begin(), records_.end(), e,
                               [](const gnss::models::EphemData& a, const gnss::models::EphemData& b) { return Before(a, b.Time, b.Svprn); });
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
    return true;
}

void TQVX_EphemArray::TimeParamsOf(int system, TimeParamsData& out) const {
    out = system >= 1 && system <= 8 ? timeParams_[system] : TimeParamsData{};
}

}  // namespace qvx
