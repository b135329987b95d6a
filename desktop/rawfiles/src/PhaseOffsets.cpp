/*
 * Keeps the whole cycles taken off each satellite's phases, and its GLONASS channel, as steps in
 * time: a row holds from its GpsTimeBeg until the next row of the same file, satellite and band.
 * The recorder adds a row where the count changes, TQVX_PhaseOffsets loads a file's rows into
 * memory and looks them up, and TQVX_MeasuredPhases adds the cycles back to an epoch's
 * observations. Channels share the table under band numbers of their own. Begin must run for an
 * epoch before its lookups, since it loads the file's rows.
 */
#include "rawfiles/PhaseOffsets.h"

#include "gnss/EphemerisStore.h"
#include "gnss/SatelliteSlots.h"

#include <cmath>
#include <limits>

namespace qvx {

namespace {

constexpr const char* kTable = "PhaseOffsets";
// the band of the channels a file's observations gave (GlonassRecords)
constexpr int kObservedChannelBand = 0;

}  // namespace

// Every kept count starts at 0, the value a lookup gives where no row exists, so a new file needs
// no opening rows. Without the table rows_ stays null and Record does nothing.
void TQVX_PhaseOffsetRecorder::Open(TXNV_Database* database, int32_t fileId) {
    Close();
    fileId_ = fileId;
    for (auto& bands : kept_) bands.fill(0);
    if (database && database->TableExists(kTable)) rows_ = database->OpenRecordset("SELECT * FROM PhaseOffsets");
}

// Adds rows only for counts that differ from kept_, and leaves kept_ alone until Committed.
// Recording the same epoch again before that adds the same rows again instead of taking them as
// already kept.
void TQVX_PhaseOffsetRecorder::Record(TQVX_CustomEpoch& epoch) {
    pending_.clear();
    if (!rows_) return;
    for (int i = 0; i < epoch.SlotCount(); ++i) {
        const int sat = epoch.Slot(i).Sat;  // packed field: a copy
        // The number indexes kept_ directly, so it is bounded before use.
        if (sat <= 0 || sat > 255) continue;
        for (int band = 1; band <= 6; ++band) {
            const auto& state = epoch.PhaseState(static_cast<gnss::models::SatNumber>(sat), band);
            // A zero wavelength would divide by zero below. With an offset of 0.57 and a
            // wavelength of 0.19 the count is 3.
            if (state.Lambda == 0) continue;
            // the normalisation takes off whole wavelengths: kept as whole cycles
            const double cycles = std::nearbyint(state.Offset / state.Lambda);
            if (cycles == kept_[static_cast<size_t>(sat)][static_cast<size_t>(band - 1)]) continue;
            rows_->AddNew();
            rows_->SetValue("FileID", fileId_);
            rows_->SetValue("SatNum", sat);
            rows_->SetValue("Band", band);
            rows_->SetValue("GpsTimeBeg", dao::Currency{epoch.GPSTime});
            rows_->SetValue("Cycles", cycles);
            rows_->Update();
            pending_.emplace_back(sat, band, cycles);
        }
    }
}

// Call it once the rows of the last Record are to stand: only here do its counts become those the
// next epoch is compared with.
void TQVX_PhaseOffsetRecorder::Committed() {
    for (const auto& [sat, band, cycles] : pending_) kept_[static_cast<size_t>(sat)][static_cast<size_t>(band - 1)] = cycles;
    pending_.clear();
}

void TQVX_PhaseOffsetRecorder::Close() {
    rows_.reset();
    pending_.clear();
}

// Reads a file once per object. The file is marked even when the table is absent, and rows written
// after the first call are not seen by this object.
void TQVX_PhaseOffsets::Load(TXNV_Database& database, int32_t fileId) {
    if (loaded_.count(fileId)) return;
    loaded_[fileId] = true;
    if (!database.TableExists(kTable)) return;
    auto rs = database.OpenRecordsetBound("SELECT SatNum, Band, GpsTimeBeg, Cycles FROM PhaseOffsets WHERE FileID = ?", {fileId});
    dao::Recordset& r = *rs->Recordset();
    for (; !rs->Eof(); rs->MoveNext()) {
        bool isNull = false;
        const int sat = static_cast<int>(r.GetDouble(0, isNull));
        const int band = static_cast<int>(r.GetDouble(1, isNull));
        const gnss::models::GpsTime from = r.GetCurrencyTicks(2, isNull);
        const double cycles = r.GetDouble(3, isNull);
        // The inner map is ordered by start time, which the upper_bound lookups rely on. A null
        // count is held as 0.
        rows_[{fileId, sat, band}][from] = isNull ? 0 : cycles;
        if (band == kPhaseChannelBand && sat > 0) withChannels_.insert(fileId);
    }
}

// Gives the channel in force at the given time for each satellite that has one; a satellite whose
// first row starts later is left out.
std::map<gnss::models::SatNumber, int> TQVX_PhaseOffsets::Channels(int32_t fileId, gnss::models::GpsTime time) const {
    std::map<gnss::models::SatNumber, int> out;
    if (!HasChannels(fileId)) return out;
    // Keys sort by file, satellite, then band, so starting at satellite 1 passes over the file's
    // rows for satellite 0 and the walk ends at the next file.
    for (auto it = rows_.lower_bound({fileId, 1, 0}); it != rows_.end() && std::get<0>(it->first) == fileId; ++it) {
        const auto [file, sat, band] = it->first;
        if (band != kPhaseChannelBand || sat <= 0 || sat > 255) continue;
        // upper_bound finds the first row after the time, so the one before it is in force. With
        // rows from 100 and 200, time 150 takes the first, 200 the second and 99 none.
        const auto at = it->second.upper_bound(time);
        if (at != it->second.begin())
            out[static_cast<gnss::models::SatNumber>(sat)] = static_cast<int>(std::lround(std::prev(at)->second));
    }
    return out;
}

// Returns -128 for no channel, since 0 is a real one. Values that are not finite or lie outside -7
// to 24 count as none too.
int TQVX_PhaseOffsets::Channel(int32_t fileId, int sat, int band, gnss::models::GpsTime time) const {
    const auto it = rows_.find({fileId, sat, band});
    if (it == rows_.end()) return -128;
    const auto at = it->second.upper_bound(time);
    if (at == it->second.begin()) return -128;
    const double k = std::prev(at)->second;
    return std::isfinite(k) && k >= -7 && k <= 24 ? static_cast<int>(std::lround(k)) : -128;
}

// Replaces the file's channels and given marks as a whole; its other bands and its satellite 0
// rows stay. It opens no transaction, so a caller that needs the delete and inserts to stand
// together must hold one.
void SavePhaseChannels(TXNV_Database& database, int32_t fileId, const std::map<gnss::models::SatNumber, int>& channels,
                       const std::set<gnss::models::SatNumber>& given) {
    if (fileId <= 0 || !database.TableExists(kTable)) return;
    database.ExecuteBound("DELETE FROM [PhaseOffsets] WHERE FileID = ? AND SatNum > 0 AND (Band = ? OR Band = ?)",
                          {fileId, kPhaseChannelBand, kPhaseChannelGivenBand});
    for (const auto& [sat, k] : channels) {
        if (sat <= 0 || k < -7 || k > 24) continue;
        // Starting at time 0 makes the channel hold for the whole file.
        database.ExecuteBound("INSERT INTO [PhaseOffsets] (FileID, SatNum, Band, GpsTimeBeg, Cycles) VALUES (?, ?, ?, 0, ?)",
                              {fileId, int{sat}, kPhaseChannelBand, double(k)});
        if (given.count(sat))
            database.ExecuteBound("INSERT INTO [PhaseOffsets] (FileID, SatNum, Band, GpsTimeBeg, Cycles) VALUES (?, ?, ?, 0, 1)",
                                  {fileId, int{sat}, kPhaseChannelGivenBand});
    }
}

// Before the first row, or without one, the count is 0, matching the recorder's starting state.
double TQVX_PhaseOffsets::Cycles(int32_t fileId, int sat, int band, gnss::models::GpsTime time) const {
    const auto it = rows_.find({fileId, sat, band});
    if (it == rows_.end()) return 0;
    auto at = it->second.upper_bound(time);
    if (at == it->second.begin()) return 0;
    return std::prev(at)->second;
}

// Makes the epoch current: loads its file, hands it the kept channels and moves the time on. Call
// it once per epoch, in order, because Recentred compares against the epoch of the call before.
void TQVX_MeasuredPhases::Begin(TQVX_CustomEpoch& epoch) {
    if (!database_) return;
    offsets_.Load(*database_, epoch.FileID);
    // a file without kept channels after one with them: back to the navigation's
    if (offsets_.HasChannels(epoch.FileID) || channelsHeld_) {
        epoch.SetPhaseChannels(offsets_.Channels(epoch.FileID, epoch.GPSTime));
        channelsHeld_ = offsets_.HasChannels(epoch.FileID);
    }
    // A change of file leaves 0, which Recentred reads as no previous epoch.
    previous_ = epoch.FileID == file_ ? time_ : 0;
    file_ = epoch.FileID;
    time_ = epoch.GPSTime;
}

// Undoes the recorder's subtraction: a phase of 12.25 cycles with 3 kept becomes 15.25.
double TQVX_MeasuredPhases::AddOffsets(const TQVX_CustomEpoch& epoch, int slot, int item, double cycles) const {
    return cycles + offsets_.Cycles(epoch.FileID, epoch.Slot(slot).Sat, gnss::models::ItemBand(item), epoch.GPSTime);
}

// NaN stands for no measured phase: an item outside 1 to 18 or not of kind 2, or a value that is 0
// or not finite.
double TQVX_MeasuredPhases::Cycles(const TQVX_CustomEpoch& epoch, int slot, int item) const {
    if (item < 1 || item > 18 || gnss::models::ItemKind(item) != 2) return std::numeric_limits<double>::quiet_NaN();
    ObsValue o;
    epoch.GetObs(slot, item, o);
    if (o.Value == 0 || !std::isfinite(o.Value)) return std::numeric_limits<double>::quiet_NaN();
    return AddOffsets(epoch, slot, item, o.Value);
}

// True when the kept count changed between the previous epoch and this one. With a row of 3 cycles
// from tick 100, epochs at 90 and 110 compare 0 with 3.
bool TQVX_MeasuredPhases::Recentred(const TQVX_CustomEpoch& epoch, int slot, int item) const {
    if (previous_ == 0 || item < 1 || item > 18) return false;
    const int sat = epoch.Slot(slot).Sat, band = gnss::models::ItemBand(item);
    return offsets_.Cycles(epoch.FileID, sat, band, epoch.GPSTime) != offsets_.Cycles(epoch.FileID, sat, band, previous_);
}

// Tries the sources in a fixed order: broadcast ephemerides, the store's frequency table, a kept
// channel marked as given, then the channel from the observations. The first valid one wins, and
// -128 means none had it.
int TQVX_MeasuredPhases::GlonassChannel(const TQVX_CustomEpoch& epoch, int slot) const {
    const ObsSlotRecord& s = epoch.Slot(slot);
    if (gnss::SatSystemOf(s.System) != gnss::SatSystem::Glonass) return s.GlonassK;
    if (s.Sat <= 0 || s.Sat > 255) return -128;
    const auto sat = static_cast<gnss::models::SatNumber>(s.Sat);
    const auto valid = [](int k) { return k >= -7 && k <= 24; };
    const TQVX_EphemArrayRT* ephemerides = epoch.Ephemerides();
    // The epoch's own channel counts here only if the ephemerides hold data for the satellite.
    if (ephemerides && ephemerides->EphemDataOf(sat) && valid(epoch.GlonassChannel(s))) return epoch.GlonassChannel(s);
    if (const auto* store = dynamic_cast<const TQVX_EphemArray*>(ephemerides))
        if (const int k = store->GlonassFrequency(sat); valid(k)) return k;
    // A kept channel without its given mark is passed over, and the lookup goes on to the observed
    // one.
    if (offsets_.Channel(epoch.FileID, s.Sat, kPhaseChannelGivenBand, epoch.GPSTime) == 1)
        if (const int k = offsets_.Channel(epoch.FileID, s.Sat, kPhaseChannelBand, epoch.GPSTime); k != -128) return k;
    return offsets_.Channel(epoch.FileID, s.Sat, kObservedChannelBand, epoch.GPSTime);
}

// Appends the source's rows under the target's id with their times unchanged. Rows the target
// already has are not cleared.
void CopyPhaseOffsets(TXNV_Database& database, int32_t fromFile, int32_t toFile) {
    if (fromFile == toFile || !database.TableExists(kTable)) return;
    auto from =
        database.OpenRecordsetBound("SELECT SatNum, Band, GpsTimeBeg, Cycles FROM PhaseOffsets WHERE FileID = ?", {fromFile});
    auto to = database.OpenRecordset("SELECT * FROM PhaseOffsets");
    dao::Recordset& r = *from->Recordset();
    for (; !from->Eof(); from->MoveNext()) {
        bool isNull = false;
        to->AddNew();
        to->SetValue("FileID", toFile);
        to->SetValue("SatNum", static_cast<int>(r.GetDouble(0, isNull)));
        to->SetValue("Band", static_cast<int>(r.GetDouble(1, isNull)));
        to->SetValue("GpsTimeBeg", dao::Currency{r.GetCurrencyTicks(2, isNull)});
        to->SetValue("Cycles", r.GetDouble(3, isNull));
        to->Update();
    }
}

namespace {
// A row whose absence reads as 0: a satellite's whole cycles of a band, or
// its given mark; a channel or a code-phase bias (band 0 or 7, or satellite
// 0) that a file has no row for is none.
bool AbsentIsZero(int sat, int band) { return sat > 0 && band >= 1 && band != kPhaseChannelBand; }
}  // namespace

// Gives the target the source's values from first to last, both included, and its own elsewhere,
// then deletes the rows of both files and writes the result under the target. The source's rows
// outside that span are dropped. With the target at 2 and the source at 5 from time 0, moving 100
// to 200 leaves 2 from 0, 5 from 100 and 2 from 201.
void MovePhaseOffsets(TXNV_Database& database, int32_t fromFile, int32_t toFile, gnss::models::GpsTime first,
                      gnss::models::GpsTime last) {
    if (fromFile == toFile || !database.TableExists(kTable)) return;
    TQVX_PhaseOffsets both;
    both.Load(database, fromFile);
    both.Load(database, toFile);
    std::map<std::pair<int, int>, std::map<gnss::models::GpsTime, double>> merged;  // (sat, band) -> from time -> cycles
    // Creates an entry for each satellite and band found in either file, so one that only the
    // source has is merged too.
    for (const auto& [key, rows] : both.rows_) merged[{std::get<1>(key), std::get<2>(key)}];
    for (auto& [key, rows] : merged) {
        const int sat = key.first, band = key.second;
        const auto target = both.rows_.find({toFile, sat, band});
        if (target != both.rows_.end())
            for (const auto& [t, c] : target->second)
                if (t < first || t > last + 1) rows[t] = c;
        // a band's offset is 0 where a file has no row; a file without a
        // channel or a code-phase bias has none to claim
        const bool offset = AbsentIsZero(sat, band);
        const auto held = [&both, sat, band, offset](int32_t file) { return offset || both.rows_.count({file, sat, band}) != 0; };
        if (held(fromFile)) rows[first] = both.Cycles(fromFile, sat, band, first);
        // The value at first is already set, so only later changes within the span are taken over.
        const auto moved = both.rows_.find({fromFile, sat, band});
        if (moved != both.rows_.end())
            for (const auto& [t, c] : moved->second)
                if (t > first && t <= last) rows[t] = c;
        // the target's own value again from the tick after the moved epochs
        if (held(toFile)) rows[last + 1] = both.Cycles(toFile, sat, band, last + 1);
    }
    // Both files are in memory by now; deleting earlier would lose the rows being merged.
    database.ExecuteBound("DELETE FROM PhaseOffsets WHERE FileID = ? OR FileID = ?", {fromFile, toFile});
    auto to = database.OpenRecordset("SELECT * FROM PhaseOffsets");
    for (const auto& [key, rows] : merged) {
        // no offset is 0 cycles; no channel or bias is no row, and channel 0 is one
        double previous = AbsentIsZero(key.first, key.second) ? 0 : std::numeric_limits<double>::quiet_NaN();
        for (const auto& [t, c] : rows) {
            // Drops rows that change nothing: offsets of 0, 5, 5, 0 leave rows for the first 5 and
            // the last 0. NaN equals no value, so a first channel row is written even when it is
            // 0.
            if (c == previous) continue;
            to->AddNew();
            to->SetValue("FileID", toFile);
            to->SetValue("SatNum", key.first);
            to->SetValue("Band", key.second);
            to->SetValue("GpsTimeBeg", dao::Currency{t});
            to->SetValue("Cycles", c);
            to->Update();
            previous = c;
        }
    }
}

}  // namespace qvx
