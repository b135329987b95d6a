/*
 * Stores a stream's decoded observation epochs and satellite ephemerides in the project database.
 * One reference-counted ephemeris saver is shared by the data savers, and each data saver computes
 * positions from that shared store. Both observation paths, blocks and MSM, fill the same epoch
 * object and end in StoreFilled, which drops repeats, waits for a first position, creates the file
 * and recordset rows, then saves the epoch and refreshes both rows. Station, antenna and receiver
 * descriptions may come before or after those rows exist: members hold them, and the inserts and
 * updates write them. An ID of 0 means that no row is known yet.
 */
#include "receivers/StreamSaver.h"

#include "core/ProgramDatabase.h"
#include "core/Format.h"
#include "core/ReceiverNumbers.h"
#include "gnss/SatelliteSlots.h"
#include "rawfiles/GlonassRecords.h"
#include "rawfiles/StreamFileInfo.h"
#include "receivers/MainThreadQueue.h"

#include <array>
#include <charconv>
#include <cmath>

namespace qvx {

namespace {

constexpr gnss::models::GpsTime kTwoDays = 2 * gnss::models::kTicksPerDay;

// The tick count goes into Currency as it is, with no scaling, so times reach the database without
// passing through floating point.
dao::Variant Seconds(gnss::models::GpsTime t) { return dao::Currency{t}; }

// The mutex, pointer and count are function-local statics, built on first use, so they do not
// depend on the initialisation order of other source files. The lock covers acquiring and
// releasing the saver only, not the work done with it.
std::mutex& SaverLock() {
    static std::mutex m;
    return m;
}
TNTRIP_EphemSaver*& SharedSaver() {
    static TNTRIP_EphemSaver* saver = nullptr;
    return saver;
}
int& SaverUses() {
    static int uses = 0;
    return uses;
}

// Returns 0 for a null result, which the callers read as "no such row". A real row must therefore
// never have ID 0.
int32_t QueryId(TXNV_Database& db, std::string_view sql, std::initializer_list<dao::Variant> params) {
    dao::Variant v;
    db.QueryValueBound(sql, params, 0, v);
    return v.IsNull() ? 0 : v.AsInt32();
}

}  // namespace

// Preloads the ephemerides from the start of the day of now up to two days later. For a start at
// 15:00 the window still begins at 00:00 of that day.
TNTRIP_EphemSaver::TNTRIP_EphemSaver(TXNV_Database* project, TXNV_Database* param, gnss::models::GpsTime now)
    : project_(project),
      param_(param),
      store_(std::make_unique<TQVX_EphemArray>(project, param)),
      ephemeris_(std::make_unique<TQVX_Ephem>(project, param)) {
    ephemeris_->Init();
    start_ = gnss::models::GpsTimeDayStart(now);
    windowEnd_ = start_ + kTwoDays;
    store_->Load(start_, windowEnd_);
}

// Keeps one record per satellite and time, with health deciding between two of the same time. Held
// 0 and new 1 returns, held 1 and new 1 returns, and held 1 and new 0 deletes the old row and
// writes the new one. A record with Svprn 0 is ignored.
void TNTRIP_EphemSaver::StoreEphemeris(const gnss::models::EphemData& record) {
    if (record.Svprn == 0) return;
    const gnss::models::EphemData* held = nullptr;
    try {
        store_->SelectTime(record.Time);
        held = store_->EphemDataOf(record.Svprn);
    } catch (const std::exception&) {
        // A failed lookup counts as nothing held, so the record is written instead of being lost.
        held = nullptr;
    }
    if (held && held->Time == record.Time) {
        if (held->Health == 0 || record.Health != 0) return;
        // A healthy record replaces an unhealthy one of the same time.
        project_->ExecuteFmt("DELETE * FROM %s WHERE (Svprn = %d) AND (GPSTime = %19.4f)", "Navigations",
                             static_cast<int>(record.Svprn), static_cast<double>(record.Time) / gnss::models::kTicksPerSecond);
    }
    ephemeris_->Data = record;
    ephemeris_->WriteRecord();
    store_->Add(*ephemeris_);
    ++stored_;
    // The window end only moves forward; an older record leaves it as it is.
    if (record.Time + kTwoDays > windowEnd_) windowEnd_ = record.Time + kTwoDays;
}

// Groups the writes of one queue batch into a single transaction. The first call in a batch opens
// it, and later calls see the flag and return. Outside a batch nothing is opened, since no
// callback would come to commit it.
void TNTRIP_EphemSaver::BeginBatch() {
    auto& queue = TQVX_MainThreadQueue::Instance();
    if (*batchOpen_ || !project_ || !queue.InBatch()) return;
    project_->BeginTrans();
    *batchOpen_ = true;
    // The callback captures the database pointer and the flag but not this, so it does not reach
    // into the saver's members. The flag is cleared before the commit, so a commit that throws
    // does not leave it set and block the next batch's transaction.
    queue.AfterBatch([db = project_, open = batchOpen_] {
        *open = false;
        db->CommitTrans();
    });
}

// The arguments matter only to the call that creates the saver; later callers get the existing one
// whatever they pass. The count rises after construction, so a constructor that throws leaves no
// use behind. Each call needs one ReleaseEphemSaver.
TNTRIP_EphemSaver* AcquireEphemSaver(TXNV_Database* project, TXNV_Database* param, gnss::models::GpsTime now) {
    std::lock_guard<std::mutex> g(SaverLock());
    if (!SharedSaver()) SharedSaver() = new TNTRIP_EphemSaver(project, param, now);
    ++SaverUses();
    return SharedSaver();
}

// The last release deletes the saver, so a pointer from AcquireEphemSaver must not be used after
// its own release. A release with the count at 0 does nothing, and the next acquire builds a new
// saver.
void ReleaseEphemSaver() {
    std::lock_guard<std::mutex> g(SaverLock());
    if (SaverUses() > 0 && --SaverUses() == 0) {
        delete SharedSaver();
        SharedSaver() = nullptr;
    }
}

// The epoch works on the shared ephemeris store by address, so the ephemeris saver must outlive
// this object.
TNTRIP_DataSaver::TNTRIP_DataSaver(const std::string& streamName, int sourceIndex, int leapSeconds, TNTRIP_EphemSaver& ephemSaver)
    : db_(ephemSaver.Project()), ephem_(ephemSaver), name_(streamName), sourceIndex_(sourceIndex), leapSeconds_(leapSeconds) {
    epoch_ = std::make_unique<TQVX_Epoch>(db_, ephemSaver.Param(), true);
    epoch_->Init();
    epoch_->ApplySettings(PositionSettings{});
    epoch_->ShareEphemerides(&ephem_.Store());
    epoch_->EphemerisDownloadAllowed = false;
    epoch_->PrepareForWrite();
    status_.RecordsetName = name_;
}

// EndWrite closes what PrepareForWrite opened in the constructor. The exception is caught here
// because one leaving a destructor would end the program.
TNTRIP_DataSaver::~TNTRIP_DataSaver() {
    try {
        epoch_->EndWrite();
    } catch (const std::exception&) {
        // The rows written so far stay; closing the writer cannot lose them.
    }
}

// Works on copies of the blocks, so nothing done while filling the epoch reaches the caller's
// data.
void TNTRIP_DataSaver::StoreEpoch(const RtcmObsBlock& gpsIn, const RtcmObsBlock& glonassIn) {
    RtcmObsBlock gps = gpsIn, glonass = glonassIn;
    status_.GpsSats = gps.Count;
    status_.GlonassSats = glonass.Count;
    for (int i = 0; i < glonass.Count; ++i) {
        const RtcmSatRecord& r = glonass.Sats[static_cast<size_t>(i)];
        const gnss::models::SatNumber sat = gnss::models::MakeSatNumber(r.Id, 2);
        // Frequency values 0 to 13 stand for GLONASS channels -7 to +6, so 8 becomes channel 1.
        // Values outside that range leave a channel learned earlier in place.
        if (sat != 0 && r.Frequency >= 0 && r.Frequency <= 13) channels_[sat] = r.Frequency - 7;
    }
    FillEpochFromBlocks(*epoch_, gps, glonass);
    StoreFilled(gps.Time);
}

void TNTRIP_DataSaver::StoreMsmEpoch(const rtcm::MsmEpoch& msm) {
    // Satellites are collected as set bits because an MSM epoch can hold several observations of
    // one satellite. Three signals of one GPS satellite still count as one in GpsSats.
    std::array<gnss::models::SatSet, 9> systems;
    for (const auto& o : msm.Observations) {
        const int system = gnss::Index(o.System);
        const gnss::models::SatNumber sat = gnss::models::MakeSatNumber(o.Satellite, system);
        if (sat == 0) continue;
        systems[static_cast<size_t>(system)].set(sat);
        // A channel of -128 means that the observation gave none, so an earlier channel is kept.
        if (o.System == gnss::SatSystem::Glonass && o.GlonassChannel != -128) channels_[sat] = o.GlonassChannel;
    }
    status_.GpsSats = static_cast<int>(systems[1].count());
    status_.GlonassSats = static_cast<int>(systems[2].count());
    FillEpochFromMsm(*epoch_, msm, signals_, msmNotes_);
    StoreFilled(msm.Time);
}

// Common end of both store paths; epoch_ must already be filled for time t. The steps depend on
// each other: the position is needed for the recordset row, the rows supply the IDs the epoch is
// saved with, and the counters go up before the row updates that write them.
void TNTRIP_DataSaver::StoreFilled(gnss::models::GpsTime t) {
    TNTRIP_SaverStatus& s = status_;
    // An epoch the record set has, or one before its last: a stream sends
    // again what it sent (the record set's epochs are one to a time, in order).
    if (fileId_ != 0 && lastStored_ != 0 && t <= lastStored_) {
        ++s.EpochsLeftOut;
        return;
    }
    if (s.FirstEpochTime == 0) s.FirstEpochTime = t;
    // First and last epoch time are equal only while one epoch has been seen, so the second one
    // sets the interval: 100 s followed by 101 s gives 1.
    if (s.FirstEpochTime != 0 && s.FirstEpochTime == s.LastEpochTime)
        s.Interval = static_cast<double>(t - s.FirstEpochTime) / gnss::models::kTicksPerSecond;
    // The interval is measured again at the second epoch of the recordset, which may start long
    // after the stream. If the first position comes at 130 s and the next epoch at 135 s, the
    // interval becomes 5.
    if (s.RecordsetStart != 0 && s.RecordsetStart == s.LastEpochTime)
        s.Interval = static_cast<double>(t - s.RecordsetStart) / gnss::models::kTicksPerSecond;
    s.LastEpochTime = t;
    TQVX_CustomEpoch& e = *epoch_;
    obsMask_ |= e.EpochItemSet();
    ++s.EpochsAssembled;
    // The store must be set to the epoch's time before the position is computed, because the
    // solution uses the ephemerides shared through it.
    ephem_.Store().SelectTime(t);
    // Clearing the solution keeps an epoch that cannot be solved from carrying the previous
    // epoch's position; X equal to 0 is read below as no position.
    e.Solution = SolutionBlock{};
    ComputeEpochPosition(e);
    s.EphemSats = static_cast<int>(ephem_.Store().CurrentSatellites().count());
    // No epoch is stored before the first one with a position.
    if (e.Solution.X == 0 && s.RecordsetStart == 0) return;
    // WriteRecordset takes its coordinates from the status when no station position has come, so
    // the first solution must be copied before the rows are written.
    if (s.X == 0) {
        s.X = e.Solution.X;
        s.Y = e.Solution.Y;
        s.Z = e.Solution.Z;
    }
    // Runs once per saver. WriteFileRow comes first because the recordset row, and the search for
    // its name, need fileId_.
    if (fileId_ == 0) {
        s.RecordsetStart = s.LastEpochTime;
        s.StoredEpochs = 1;
        WriteFileRow();
        WriteRecordset(t);
    }
    e.FileID = fileId_;
    e.RecID = recId_;
    e.FillSlotTimes();
    e.Save();
    // the signals and GLONASS channels the stream's observations gave, kept with the file
    if (signals_ != savedSignals_) {
        SaveSignalCodes(*db_, fileId_, signals_);
        savedSignals_ = signals_;
    }
    if (channels_ != savedChannels_) {
        SaveGlonassChannels(*db_, fileId_, channels_);
        savedChannels_ = channels_;
    }
    // Set only after Save has returned, so an epoch whose save throws is not taken for a repeat
    // when it is sent again.
    lastStored_ = t;
    ++fileEpochs_;
    UpdateFileRow();
    UpdateRecordsetRow();
    // An epoch without a position leaves the last good position and its quality figures in the
    // status.
    if (e.Solution.X != 0) {
        s.X = e.Solution.X;
        s.Y = e.Solution.Y;
        s.Z = e.Solution.Z;
        s.ClockOffset = e.Solution.TOffset;
        s.GlonassClockOffset = e.Solution.Clocks[2];
        s.Rms = e.Solution.Rms;
        s.Pdop = e.Solution.pdop;
    }
    auto& notices = TQVX_ReceiverNotices::Instance();
    notices.Main(kMsgRecordsetStored, static_cast<uintptr_t>(recId_), fileId_);
    // Ten ticks make a millisecond here: 36,000,000 ticks into the day are sent as 3,600,000,
    // which is 01:00.
    const int64_t msOfDay = std::llround(static_cast<double>(gnss::models::GpsTimeOfDay(t)) / 10.0);
    // With a negative source index the notice carries the negated RecID, so recordset 12 goes out
    // as -12 cast to an unsigned type; the handler has to cast it back to a signed one.
    notices.Main(kMsgRecordsetUpdated, static_cast<uintptr_t>(sourceIndex_ >= 0 ? sourceIndex_ : -recId_), msOfDay);
    ++s.StoredEpochs;
}

// A stream whose name already has a file row continues that row and its epoch count: with 500
// epochs on record, the next one stored makes 501. Otherwise a row is inserted with end time 0,
// which UpdateFileRow replaces once the epoch is saved.
void TNTRIP_DataSaver::WriteFileRow() {
    fileId_ = QueryId(*db_, "SELECT FileID FROM RinexFiles WHERE FileName = ?", {name_});
    if (fileId_ != 0) {
        dao::Variant v;
        db_->QueryValueBound("SELECT NumberObsEpochs FROM RinexFiles WHERE FileID = ?", {fileId_}, 0, v);
        fileEpochs_ = v.IsNull() ? 0 : v.AsInt32();
        return;
    }
    db_->ExecuteBound(
        "INSERT INTO RinexFiles (FileName, MarkerName, MarkerNumber, ReceiverID, AntennaNumber, AntennaType, "
        "AntennaHeight, ApproxX, ApproxY, ApproxZ, NumObsTypes, ObsInterval, GPSTimeBeg, GPSTimeEnd, NumberLeapSec, "
        "NumberObsEpochs, ObsPresents, OrigFileTyp, StopAndGo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, 1, "
        "0, 4, FALSE)",
        {name_, name_, name_, receiverRowId_, antennaNumber_, antennaType_, antennaHeight_, approx_[0], approx_[1], approx_[2],
         status_.Interval, Seconds(status_.RecordsetStart), Seconds(0), leapSeconds_});
    fileId_ = QueryId(*db_, "SELECT FileID FROM RinexFiles WHERE FileName = ?", {name_});
    fileEpochs_ = 0;
}

// Continues the numbering of the file's recordsets. For stream ABC with greatest name ABC_007 the
// tail is 007 and the result ABC_008. A tail that is not wholly a number, as in ABC_x, makes that
// name the new base, giving ABC_x_001.
std::string TNTRIP_DataSaver::NextRecordsetName() const {
    dao::Variant v;
    db_->QueryValueBound("SELECT Max(Name) FROM Recordset WHERE FileID = ?", {fileId_}, 0, v);
    std::string base = name_;
    int number = 0;
    if (!v.IsNull()) {
        const std::string greatest = v.AsString();
        const std::string tail = greatest.size() > name_.size() + 1 ? greatest.substr(name_.size() + 1) : "";
        int n = 0;
        const auto r = std::from_chars(tail.data(), tail.data() + tail.size(), n);
        if (!tail.empty() && r.ec == std::errc{} && r.ptr == tail.data() + tail.size())
            number = n;
        else
            base = greatest;
    }
    // The greatest name is found by text order, where ABC_999 sorts after ABC_1000, and another
    // file may use the same name. Counting on until a name is free covers both, and WriteRecordset
    // relies on the name being unique to find its RecID.
    for (;;) {
        ++number;
        const std::string candidate = FormatText("%s_%3.3d", base, number);
        if (QueryId(*db_, "SELECT Count(*) FROM Recordset WHERE Name = ?", {candidate}) == 0) return candidate;
    }
}

// Uses a site of this name if its SnapID is 0, creates it if there is none, and otherwise tries
// name1, name2 and so on up to name99. Returns 0 when all 100 names belong to sites with a SnapID.
int32_t TNTRIP_DataSaver::FindOrMakeSite(const std::string& name, double x, double y, double z, bool fromArp) {
    std::string tried = name;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (attempt > 0) tried = name + std::to_string(attempt);
        auto rs = db_->OpenRecordsetBound("SELECT SiteID, SnapID FROM Site WHERE SiteName = ?", {tried});
        if (rs->Eof()) {
            if (fromArp)
                db_->ExecuteBound(
                    "INSERT INTO Site (SiteName, X, Y, Z, SnapID, SnapedObjType, FiducialDatumID) VALUES "
                    "(?, ?, ?, ?, 0, 0, 104)",
                    {tried, x, y, z});
            else
                db_->ExecuteBound("INSERT INTO Site (SiteName, X, Y, Z, SnapID, SnapedObjType) VALUES (?, ?, ?, ?, 0, 0)",
                                  {tried, x, y, z});
            const int32_t id = QueryId(*db_, "SELECT Max(SiteID) FROM Site WHERE SiteName = ?", {tried});
            TQVX_ReceiverNotices::Instance().Main(kMsgSiteSaved, static_cast<uintptr_t>(id), 0);
            siteXyz_[0] = x, siteXyz_[1] = y, siteXyz_[2] = z;
            return id;
        }
        if (rs->GetInteger("SnapID") == 0) {
            const int32_t id = rs->GetInteger("SiteID");
            siteXyz_[0] = x, siteXyz_[1] = y, siteXyz_[2] = z;
            return id;
        }
    }
    return 0;
}

void TNTRIP_DataSaver::WriteRecordset(gnss::models::GpsTime t) {
    const std::string name = NextRecordsetName();
    // Coordinates and site already set by StoreArp take precedence; only without them does the
    // computed position serve.
    if (recXyz_[0] == 0) recXyz_[0] = status_.X, recXyz_[1] = status_.Y, recXyz_[2] = status_.Z;
    if (siteId_ == 0) siteId_ = FindOrMakeSite(name, recXyz_[0], recXyz_[1], recXyz_[2], false);
    db_->ExecuteBound(
        "INSERT INTO Recordset (FileID, Name, GPSTimeBeg, GPSTimeEnd, TimeInterval, Kinematic, RecType, RMS, X, Y, Z, "
        "SiteID, AntennaNumber, AntennaType, AntennaHeight) VALUES (?, ?, ?, ?, ?, FALSE, 0, 1.0, ?, ?, ?, ?, ?, ?, ?)",
        {fileId_, name, Seconds(t), Seconds(0), dao::Currency{std::llround(status_.Interval * gnss::models::kTicksPerSecond)},
         recXyz_[0], recXyz_[1], recXyz_[2], siteId_, antennaNumber_, antennaType_, antennaHeight_});
    recId_ = QueryId(*db_, "SELECT RecID FROM Recordset WHERE Name = ?", {name});
    status_.RecID = recId_;
    status_.RecordsetName = name;
    if (recXyz_[0] != 0) TQVX_ReceiverNotices::Instance().Main(kMsgRecordsetSaved, static_cast<uintptr_t>(recId_), fileId_);
}

// Does nothing until the file row exists. Descriptions that come earlier stay in the members, and
// WriteFileRow puts them into a new row.
void TNTRIP_DataSaver::UpdateFileRow() {
    if (fileId_ == 0) return;
    db_->ExecuteBound(
        "UPDATE RinexFiles SET ObsInterval = ?, GPSTimeEnd = ?, ObsPresents = ?, NumberObsEpochs = ?, ReceiverID = ?, "
        "AntennaNumber = ?, AntennaType = ?, AntennaHeight = ?, ApproxX = ?, ApproxY = ?, ApproxZ = ? WHERE FileID = ?",
        {status_.Interval, Seconds(status_.LastEpochTime), static_cast<int64_t>(obsMask_), fileEpochs_, receiverRowId_,
         antennaNumber_, antennaType_, antennaHeight_, approx_[0], approx_[1], approx_[2], fileId_});
}

void TNTRIP_DataSaver::UpdateRecordsetRow() {
    if (recId_ == 0) return;
    db_->ExecuteBound(
        "UPDATE Recordset SET TimeInterval = ?, GPSTimeEnd = ?, SiteID = ?, AntennaNumber = ?, AntennaType = ?, "
        "AntennaHeight = ?, X = ?, Y = ?, Z = ? WHERE RecID = ?",
        {dao::Currency{std::llround(status_.Interval * gnss::models::kTicksPerSecond)}, Seconds(status_.LastEpochTime), siteId_,
         antennaNumber_, antennaType_, antennaHeight_, recXyz_[0], recXyz_[1], recXyz_[2], recId_});
}

// Only the first station block is used, since the flag is set before any work.
void TNTRIP_DataSaver::StoreArp(const RtcmStationBlock& st) {
    if (arpDone_) return;
    arpDone_ = true;
    if (siteId_ == 0) siteId_ = FindOrMakeSite(name_, st.X, st.Y, st.Z, true);
    // Of the two RTCM station messages 1005 and 1006, only 1006 carries an antenna height.
    antennaHeight_ = st.MessageNumber == 1006 ? st.AntennaHeight : 0;
    recXyz_[0] = siteXyz_[0], recXyz_[1] = siteXyz_[1], recXyz_[2] = siteXyz_[2];
    if (recId_ != 0) {
        UpdateRecordsetRow();
        TQVX_ReceiverNotices::Instance().Main(kMsgRecordsetSaved, static_cast<uintptr_t>(recId_), fileId_);
    }
    approx_[0] = recXyz_[0], approx_[1] = recXyz_[1], approx_[2] = recXyz_[2];
    UpdateFileRow();
}

void TNTRIP_DataSaver::StoreAntenna(const RtcmDescriptorBlock& d) {
    if (d.AntennaSerial == antennaNumber_ && d.AntennaDescriptor == antennaType_) return;
    antennaNumber_ = d.AntennaSerial.substr(0, 50);
    antennaType_ = d.AntennaDescriptor.substr(0, 50);
    UpdateFileRow();
    UpdateRecordsetRow();
}

// Acts until a receiver row is known; after that, further descriptors return before StoreAntenna
// is reached.
void TNTRIP_DataSaver::StoreReceiver(const RtcmDescriptorBlock& d) {
    if (receiverRowId_ != 0) return;
    StoreAntenna(d);
    const std::string number = d.ReceiverSerial.substr(0, 50), type = d.ReceiverType.substr(0, 50),
                      firmware = d.Firmware.substr(0, 50);
    // a placeholder serial tells no receiver apart: the stream's file gets a receiver of its own
    if (!IsPlaceholderReceiverNumber(number))
        receiverRowId_ = QueryId(*db_,
                                 "SELECT ReceiverID FROM Receiver WHERE ReceiverNumber = ? AND ReceiverType = ? AND "
                                 "ReceiverFirmwareVersion = ?",
                                 {number, type, firmware});
    if (receiverRowId_ == 0) {
        db_->ExecuteBound("INSERT INTO Receiver (ReceiverNumber, ReceiverType, ReceiverFirmwareVersion) VALUES (?, ?, ?)",
                          {number, type, firmware});
        // Several rows can hold the same three texts, as placeholder serials are inserted without
        // a search, so the highest ID is taken as the row just added.
        receiverRowId_ = QueryId(*db_,
                                 "SELECT Max(ReceiverID) FROM Receiver WHERE ReceiverNumber = ? AND ReceiverType = ? AND "
                                 "ReceiverFirmwareVersion = ?",
                                 {number, type, firmware});
    }
    UpdateFileRow();
}

}  // namespace qvx
