// The import half of the native log reader: the passes over the file, the
// epochs into the project, the file and occupation records. The message
// decoding is in NativeLogReader.cpp.
#include "rawfiles/NativeLogReader.h"
#include "rawfiles/GlonassRecords.h"

#include "gnss/files/QrlLog.h"

#include "core/Format.h"
#include "core/LeapSecondsDatabase.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "gnss/Almanac.h"
#include "gnss/EventFiles.h"
#include "gnss/SatelliteSlots.h"
#include "project/CameraEvents.h"
#include "project/Occupation.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>

namespace qvx {

namespace {

constexpr double kNaNValue = std::numeric_limits<double>::quiet_NaN();

std::string Stem(const std::string& path) { return std::filesystem::path(path).stem().string(); }

}  // namespace

// ---- the import ----

TQVX_QRL_Reader::~TQVX_QRL_Reader() = default;

// Order matters: firstTime_ is zeroed before Rewind, because Rewind derives firstFlag_ from it and
// the first pass looks for a time only while that flag is set. The dot separator stays in force
// until ReleaseImport.
void TQVX_QRL_Reader::PrepareImport() {
    UseDotDecimalSeparator();
    StartTime = NowLocalDateTime();
    ResetCounters();
    firstTime_ = lastTime_ = 0;
    StartProgress(2 * Size());
    QuietPass = true;
    SetFirstTimeHandlers();
    Rewind();
}

void TQVX_QRL_Reader::PrepareNavigationPass() {
    SetDateBase(gnss::models::GpsTimeDayStart(firstTime_));
    // SetReceiverDate takes this as the earliest day it accepts during the epoch pass.
    keptDateBase_ = dateBase_;
    leapSeconds_ = gnss::models::LeapSecondsAt(dateBase_);
    Rewind();
    eventsPresent_ = false;
    SetNavigationHandlers();
    ephem_ = std::make_unique<TQVX_Ephem>(Database, ParamDatabase);
    almanac_ = std::make_unique<TQVX_Almanac>(Database, ParamDatabase);
    almanac_->SelectTemplate = "SELECT * FROM [%s] WHERE SatNum = -1";
    almanac_->PrepareForWrite();
    navigationEpochs_ = 0;
    // The decoders get CurrentTime through NavClock, so it needs a value near the log's time
    // before the first epoch time has been read.
    CurrentTime = dateBase_;
    navigationPass_ = true;
}

// Builds on what the navigation pass has learnt: the time span, the number of epochs, the
// firmware, the antennas and whether events occur.
void TQVX_QRL_Reader::PrepareEpochPass() {
    navigationPass_ = false;
    try {
        // Messages stored after the last epoch marker are still waiting. They need the navigation
        // registrations, so this runs before SetEpochHandlers replaces them.
        DispatchEpochMessages();
    } catch (const std::exception& e) {
        Log(e.what());
    }
    CurrentTime = lastTime_;
    // One record is made ahead so that the occupation, the events and the first antenna with data
    // share its id. preassigned_ offers it to ordinary epochs, fileIdForRaw_ to raw ones.
    preassigned_ = CreateFileRecord();
    fileIds_[0] = preassigned_;
    fileIdForRaw_ = preassigned_;
    ephem_.reset();
    almanac_.reset();
    antennaCount_ = std::max(antennaCount_, 1);
    for (int i = 0; i < antennaCount_; ++i) {
        auto& a = antennas_[static_cast<size_t>(i)];
        a.epoch = std::make_unique<TQVX_Epoch>(Database, ParamDatabase, true);
        a.epoch->Init();
        a.epoch->ApplySettings(PositionSettings{});
        a.epoch->ApplyPhaseBias = true;
        // Zero means that the antenna has no file record yet; it gets one with its first epoch.
        a.epoch->FileID = 0;
        a.epoch->PrepareForWrite();
        // Ephemerides and the broadcast ionosphere of the log's own span.
        a.epoch->LoadNavigation(firstTime_, lastTime_);
        a.epoch->Coordinates.clcType = 1;
        a.epoch->PhaseTables.SelectForFirmware(firmware_);
    }
    occupation_ = std::make_unique<TQVX_Occupation>(Database, ParamDatabase);
    occupation_->InvertStatic = InvertStatic;
    occupation_->FileID = preassigned_;
    occupation_->BaseName = Stem(info_.FileName).substr(0, 46);
    occupation_->FileBeg = firstTime_;
    occupation_->FileEnd = lastTime_;
    occupation_->PrepareForWrite();
    if (eventsPresent_) {
        eventsHeader_ = std::make_unique<TQVX_EventsHeader>(Database, ParamDatabase);
        eventsHeader_->FileID = preassigned_;
        eventsHeader_->FileName = info_.FileName;
        // An empty span, its begin after its end. A GPSTimeEnd still at 0 tells FinishImport that
        // no event came.
        eventsHeader_->GPSTimeBeg = std::numeric_limits<gnss::models::GpsTime>::max();
        eventsHeader_->GPSTimeEnd = 0;
        cameraEvent_ = std::make_unique<TQVX_Event>(Database);
        cameraEvent_->FileID = preassigned_;
        eventRows_ = Database->OpenRecordset("SELECT * FROM [Events] WHERE EventID = 0");
    }
    Rewind();
    SetEpochHandlers();
    freeEvent_ = std::make_unique<TQVX_FreeEvent>(Database, ParamDatabase);
    freeEvent_->FileID = preassigned_;
    for (auto& a : antennas_) {
        a.mask = 0;
        a.systemMask.fill(0);
    }
    CurrentTime = 0;
    SetDateBase(gnss::models::GpsTimeDayStart(firstTime_));
    previousTime_ = 0;
    ClearEpochStore();
    // 255 stands for an unknown slot. BuildSatelliteList gives such a satellite no place in the
    // epoch.
    glonassSlots_.fill(255);
    glonassSlotCount_ = 0;
    epochPass_ = true;
    QuietPass = false;
}

// The first pass finds the first time, the second stores navigation data and receiver properties,
// the third saves the epochs. One transaction spans them. A failure or a cancel also ends in a
// commit, so rows written up to then stay, and the exception goes on to the caller.
void TQVX_QRL_Reader::Import() {
    if (!IsOpen()) Open(info_.FileName);
    info_.Size = Size();
    Database->BeginTrans();
    try {
        PrepareImport();
        try {
            RunPass();
        } catch (const ExcCancelledByUser&) {
            throw;
        } catch (const std::exception&) {
            // The first-time pass only looks for the first time.
        }
        PrepareNavigationPass();
        RunPass();
        PrepareEpochPass();
        RunPass();
        FinishImport();
    } catch (...) {
        ReleaseImport();
        Database->CommitTrans();
        throw;
    }
    ReleaseImport();
    Database->CommitTrans();
    // Reached after the commit: if reading stopped before the end of the log, the caller gets an
    // error, yet the imported epochs are kept.
    if (IsOpen() && (!Eof() || pos_ < end_)) throw ExceptionQVX(GetStr(23));
}

// Turns the stored messages into one epoch per antenna. Dispatch sets CurrentTime and fills the
// slots; then antennas with satellites get a file id, a position and a save. A message of wrong
// size is logged, and nothing of that epoch is saved.
void TQVX_QRL_Reader::CompleteEpoch() {
    try {
        DispatchEpochMessages();
    } catch (const ExcCancelledByUser&) {
        throw;
    } catch (const std::exception& e) {
        Log(e.what());
        return;
    }
    if (CurrentTime == 0) return;
    // Past midnight the receiver's time of day restarts near 0.
    if (CurrentTime < previousTime_ &&
        std::llabs(CurrentTime + gnss::models::kTicksPerDay - previousTime_) / gnss::models::kTicksPerSecond < 120) {
        // With 10000 ticks a second: the previous epoch lies 863990000 ticks into the day
        // (23:59:59) and the new one reads 0. A day of 864000000 ticks more leaves a gap of 1 s,
        // so time and date base move on a day. A step back from 12:00 to 11:00 would leave 23
        // hours and is not touched.
        CurrentTime += gnss::models::kTicksPerDay;
        SetDateBase(dateBase_ + gnss::models::kTicksPerDay);
    }
    if (CurrentTime - previousTime_ > 0 && CurrentTime - previousTime_ < minInterval_ && previousTime_ != 0)
        minInterval_ = CurrentTime - previousTime_;
    if (previousTime_ == 0 && firstFlag_) {
        firstTime_ = CurrentTime;
        firstFlag_ = false;
    }
    // Has to follow the dispatch, because RunRegistration takes the interval between epochs from
    // the old value.
    previousTime_ = CurrentTime;
    for (int i = 0; i < antennaCount_; ++i) {
        AntennaState& a = antennas_[static_cast<size_t>(i)];
        if (!a.epoch || a.count == 0) continue;
        TQVX_CustomEpoch& ep = *a.epoch;
        // The first antenna with data takes the record made ahead and clears preassigned_, so the
        // next antenna gets its own. Clearing fileIdForRaw_ keeps a later raw epoch from claiming
        // that record.
        if (ep.FileID == 0) {
            fileIdForRaw_ = 0;
            if (preassigned_ != 0) {
                ep.FileID = preassigned_;
                preassigned_ = 0;
            } else {
                ep.FileID = CreateFileRecord();
            }
            fileIds_[static_cast<size_t>(i)] = ep.FileID;
            a.fileId = ep.FileID;
        }
        ep.GPSTime = CurrentTime;
        a.sats |= ep.SeenSatellites();
        if (firmware_ < qrl::kFirmware370) ep.MoveBeidouB2Items();
        ep.UpdateObsMask();
        if (ComputePositions || ep.Coordinates.clcType != 1) {
            if (!ep.TryComputePosition()) ClearEpochStateRecord(ep.Solution);
        } else {
            // An RMS of 6 with an HDOP of 1.5 becomes 6 / (4 * 1.5) = 1. With an HDOP of 0 the
            // division is skipped and the RMS stays as received.
            if (ep.Coordinates.hdop != 0) ep.Coordinates.Rms /= 4 * ep.Coordinates.hdop;
            ep.Solution = ep.Coordinates;
        }
        ep.FillSlotTimes();
        SaveEpoch(a, ep, Database);
        // A log with ordinary epochs is not read again as raw epochs.
        SetImmediate("rM", nullptr);
        if (!a.havePosition && ep.Solution.X != 0 && std::isfinite(ep.Solution.X) && ep.Solution.Rms < 20) {
            a.x = ep.Solution.X;
            a.y = ep.Solution.Y;
            a.z = ep.Solution.Z;
            a.havePosition = true;
        }
        // Position, velocity and attitude messages may be absent from an epoch. Without this reset
        // the next epoch would repeat the old values.
        ep.Coordinates = SolutionBlock{};
        ep.Coordinates.TOffset = kNaNValue;
        ep.Velocity.Type = 0;
        ep.Rotation.Valid = false;
        a.mask |= ep.EpochItemSet();
        for (int k = 0; k < ep.SlotCount(); ++k) {
            ObsSlotRecord& s = ep.Slot(k);
            s.Present = 0;
            for (auto& item : s.Items) item = ObsItemValue{};
        }
    }
}

// Writes a provisional header, since epochs need its id before they can be saved.
// UpdateFileRecords loads it again at the end and adds the marker, position, observed items and
// measured interval.
int32_t TQVX_QRL_Reader::CreateFileRecord() {
    TQVX_FileHeader h(Database, ParamDatabase);
    h.Init();
    h.FileName = info_.FileName;
    h.OrigFileTyp = 1;
    h.OriginalFileVersion = 0;
    h.GPSTimeBeg = firstTime_;
    h.GPSTimeEnd = lastTime_;
    h.NumberObsEpochs = navigationEpochs_;
    // A first estimate: 3600 epochs from 0 to 3599 s give (35990000 + 10000) / 3600 / 10000 = 1 s.
    // The added second covers the last epoch.
    h.ObsInterval = navigationEpochs_ > 0
                        ? static_cast<double>(lastTime_ - firstTime_ + 10000) / navigationEpochs_ / gnss::models::kTicksPerSecond
                        : 0;
    h.NumberLeapSec = std::max(leapSeconds_, 0);
    h.Receiver.ReceiverFirmwareVersion = firmwareText_.substr(0, 100);
    h.Receiver.ReceiverNumber = receiverId_.empty() ? "-Unknown-" : receiverId_.substr(0, 60);
    h.Receiver.SerialNumber = serial_.empty() ? "-Unknown-" : serial_.substr(0, 60);
    h.Receiver.Board = board_.substr(0, 60);
    h.Receiver.ReceiverType =
        !receiverType_.empty() ? receiverType_ : (description_.empty() ? "-Unknown-" : description_.substr(0, 60));
    h.OriginalFileName = info_.ShortName;
    // The field has 32 bits, so a file of 3 GB is recorded as 2147483647 bytes.
    h.OriginalFileSize = static_cast<int32_t>(std::min<int64_t>(info_.Size, std::numeric_limits<int32_t>::max()));
    h.OriginalFileTime = info_.FileTime;
    SetFileAntenna(h);
    h.Save(0, true);
    return h.FileID;
}

void TQVX_QRL_Reader::AddFileId(int32_t id) {
    for (auto& slot : fileIds_)
        if (slot == 0) {
            slot = id;
            return;
        }
}

void TQVX_QRL_Reader::SetFileAntenna(TQVX_FileHeader& h) const {
    if (!h.Antenna) return;
    h.Antenna->Height = antennaHeight_;
    h.Antenna->Slant = antennaSlant_;
    h.Antenna->SetHeightToARP(!antennaSlant_);
    h.Antenna->DeltaH = h.Antenna->DeltaE = h.Antenna->DeltaN = 0;
    if (!antennaName_.empty()) h.Antenna->ID = antennaName_;
}

bool TQVX_QRL_Reader::OccupationIsDynamic() const {
    return occupation_ && (occupation_->Last.Flags & ofDynamics) && !occupation_->Last.Static;
}

void TQVX_QRL_Reader::UpdateFileRecords() {
    // Intervals near a second or longer are rounded to whole seconds: 29980 ticks become 30000.
    // Shorter ones, such as 1000 ticks, are kept as measured.
    if (minInterval_ > 9900) minInterval_ = (minInterval_ + 5000) / 10000 * 10000;
    // A static occupation names the mark and the antenna it stood on.
    const TOccupationRecord* occupied = occupation_ && occupation_->Last.BegTime != 0 ? &occupation_->Last : nullptr;
    if (occupied && occupied->Static) {
        if (!occupied->Name.empty()) siteName_ = occupied->Name;
        if (!occupied->Antenna.AntennaType.empty()) antennaName_ = occupied->Antenna.AntennaType;
    }
    const std::string site = siteName_.empty() ? Stem(info_.FileName) : siteName_;
    int withFiles = 0;
    for (const auto& a : antennas_) withFiles += a.fileId != 0;
    for (int i = 0; i < kAntennas; ++i) {
        AntennaState& a = antennas_[static_cast<size_t>(i)];
        if (a.fileId == 0) continue;
        TQVX_FileHeader h(Database, ParamDatabase);
        h.Init();
        if (!h.LoadByFileID(a.fileId)) continue;
        // With several antennas or files the index gives a letter: site BASE becomes BASE_a for
        // antenna 0 and BASE_b for antenna 1.
        h.MarkerName =
            site.substr(0, 60) + (withFiles > 1 || antennaCount_ > 1 ? "_" + std::string(1, static_cast<char>('a' + i)) : "");
        h.MarkerNumber = "-Unknown-";
        h.ApproxX = a.x;
        h.ApproxY = a.y;
        h.ApproxZ = a.z;
        h.GPSTimeBeg = firstTime_;
        h.GPSTimeEnd = lastTime_;
        h.ObsPresents = a.mask;
        h.SatObs = a.systemMask;
        h.SatObsValid = true;
        h.Sats = a.sats;
        h.SatsValid = true;
        // minInterval_ still holds its starting value of 10000000000 if no step between epochs was
        // measured; the header then gets 0.
        h.ObsInterval = minInterval_ < 10000000000 ? static_cast<double>(minInterval_) / gnss::models::kTicksPerSecond : 0;
        h.NumberLeapSec = std::max(leapSeconds_, 0);
        // Moving, or occupying the mark for part of the file only.
        h.StopAndGo = OccupationIsDynamic() || (occupation_ && occupation_->NotWholeFile);
        SetFileAntenna(h);
        // Type, height and offsets: the occupation names the whole antenna.
        constexpr int32_t kAntennaGiven = ofAntennaType | ofAntennaHeight | ofAntennaOffset;
        // Must follow SetFileAntenna, whose values it overrides. If one of the three flags is
        // missing, the antenna stays as set there.
        if (occupied && (occupied->Flags & kAntennaGiven) == kAntennaGiven && h.Antenna) {
            const TOccupationAntenna& o = occupied->Antenna;
            if (!o.AntennaType.empty()) h.Antenna->ID = o.AntennaType;
            h.Antenna->Height = o.Height;
            h.Antenna->Slant = o.Slant;
            h.Antenna->SetHeightToARP(o.ToARP);
            h.Antenna->DeltaH = o.DeltaH;
            h.Antenna->DeltaE = o.DeltaE;
            h.Antenna->DeltaN = o.DeltaN;
        }
        h.Save(a.fileId, true);
    }
}

// The last epoch may have no marker after it, so it is completed here. The occupation is finished
// next, because UpdateFileRecords reads its last record, and ReleaseImport may destroy these
// objects only afterwards.
void TQVX_QRL_Reader::FinishImport() {
    CompleteEpoch();
    if (occupation_) {
        try {
            occupation_->FinishAt(lastTime_);
        } catch (const ExcCancelledByUser&) {
            throw;
        } catch (const std::exception& e) {
            Log(e.what());
        }
    }
    previousTime_ = lastTime_;
    UpdateFileRecords();
    for (auto& a : antennas_) {
        if (a.epoch) a.epoch->FlushNewSatellites();
        // the listed channels are the receiver's: given, for the writers
        if (a.fileId != 0 && !a.channels.empty()) {
            std::set<gnss::models::SatNumber> given;
            for (const auto& [sat, k] : a.channels) given.insert(sat);
            SavePhaseChannels(*Database, a.fileId, a.channels, given);
            SaveGlonassChannels(*Database, a.fileId, a.channels);
        }
    }
    // A header without a single camera event would span nothing.
    if (eventsHeader_ && eventsHeader_->GPSTimeEnd != 0) eventsHeader_->Write();
    dynamicOccupation_ = OccupationIsDynamic() && dynamicTexts_ > 1;
    Log(FormatText(GetStr(148), (NowLocalDateTime() - StartTime) * 86400.0));
}

// Serves ordinary and raw epochs. The phase channels are set before Save, and phase offsets are
// recorded only for an epoch that Save accepted.
void TQVX_QRL_MsgReader::SaveEpoch(AntennaState& a, TQVX_CustomEpoch& ep, TXNV_Database* database) {
    // A GLONASS satellite's phases are held by the channel the log lists it
    // with, the one its cycles were read by.
    bool listed = false;
    // emplace keeps the first channel listed for a satellite. It stands before the || so that it
    // runs even when listed is already true.
    for (int i = 0; i < ep.SlotCount(); ++i) {
        const ObsSlotRecord& s = ep.Slot(i);
        if (gnss::SatSystemOf(s.System) == gnss::SatSystem::Glonass && s.Sat > 0 && s.GlonassK >= -7 && s.GlonassK <= 24)
            listed = a.channels.emplace(static_cast<gnss::models::SatNumber>(s.Sat), s.GlonassK).second || listed;
    }
    if (listed) ep.SetPhaseChannels(a.channels);
    if (!a.offsets || a.offsetsFile != ep.FileID) {
        a.offsets = std::make_unique<TQVX_PhaseOffsetRecorder>();
        a.offsets->Open(database, ep.FileID);
        a.offsetsFile = ep.FileID;
    }
    if (ep.Save()) {
        a.offsets->Record(ep);
        a.offsets->Committed();
    }
}

// Runs after success and failure alike, so objects may be absent and are tested first. Writing is
// ended before an epoch is destroyed.
void TQVX_QRL_Reader::ReleaseImport() {
    for (auto& a : antennas_) {
        if (a.epoch) a.epoch->EndWrite();
        a.epoch.reset();
        if (a.offsets) a.offsets->Close();
        a.offsets.reset();
        a.offsetsFile = 0;
    }
    ephem_.reset();
    almanac_.reset();
    eventRows_.reset();
    cameraEvent_.reset();
    eventsHeader_.reset();
    freeEvent_.reset();
    occupation_.reset();
    auto share = [this](int64_t n) {
        return MessageStarts > 0 ? 100.0 * static_cast<double>(n) / static_cast<double>(MessageStarts) : 0.0;
    };
    if (UnknownIds > 0) Log(FormatText("Unknown messages: %d %f", static_cast<int>(UnknownIds), share(UnknownIds)) + "%");
    if (ChecksumErrors > 0) Log(FormatText("Crc errors: %d %f", static_cast<int>(ChecksumErrors), share(ChecksumErrors)) + "%");
    RestoreDecimalSeparator();
}

}  // namespace qvx
