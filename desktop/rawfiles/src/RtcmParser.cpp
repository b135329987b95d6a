/*
 * Turns a raw correction stream into saved epochs, ephemerides and file rows. Bytes collect in a
 * buffer, FindFrame cuts whole frames out of it, and the decoded content returns through callbacks
 * that fill one shared epoch and hand it to FlushEpoch. That step positions the epoch and saves it
 * under the current file row, which is opened at the first epoch kept and completed by CloseFile,
 * either at the end or when the station moves. The common class owns the buffer, station and
 * counters, while the RTCM 3 class adds the stream decoder. Finish has to come last, because it
 * completes the open row.
 */
#include "rawfiles/RtcmParser.h"

#include "core/Exceptions.h"
#include "core/LeapSecondsDatabase.h"
#include "gnss/EphemerisStore.h"
#include "gnss/SatelliteSlots.h"
#include "gnss/models/Constants.h"
#include "core/Format.h"
#include "rawfiles/GlonassRecords.h"
#include "gnss/files/RtcmEphemeris.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

namespace qvx {

namespace {

constexpr double kNaNValue = std::numeric_limits<double>::quiet_NaN();
constexpr gnss::models::GpsTime kNavigationSpan = 2592000000;  // three days either side

std::string Cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

}  // namespace

// ---- common parser ----

TQVX_RTC_Parser::TQVX_RTC_Parser(int state, TQVX_FileHeader* header, TQVX_Ephem* ephem, TQVX_CustomEpoch* epoch,
                                 const RFileInfo& info, gnss::models::GpsTime startTime)
    : epoch_(epoch), ephem_(ephem), header_(header), info_(info), state_(state) {
    // The name without folder and extension later forms a marker name: "site1.rtcm3" gives
    // "site1", and CloseFile makes "base_site1" of it if no marker is known.
    baseName_ = std::filesystem::path(info.FileName).stem().string();
    if (baseName_.empty()) baseName_ = std::filesystem::path(info.ShortName).stem().string();
    // Inside this constructor the call reaches the common version even for a derived parser, whose
    // own members do not exist yet. A derived class therefore has to pass the start time to its
    // decoder itself.
    SetStartTime(startTime);
}

TQVX_RTC_Parser::~TQVX_RTC_Parser() = default;

// Keeps the start time, the start of its day and the leap seconds in step. Assigning StartTime
// alone would leave the other two at the old date.
void TQVX_RTC_Parser::SetStartTime(gnss::models::GpsTime t) {
    StartTime = t;
    dayStart_ = gnss::models::GpsTimeDayStart(t);
    leapSeconds_ = gnss::models::LeapSecondsAt(dayStart_);
}

// Tells the caller how much AddData can take without losing buffered bytes. A full buffer that
// still holds no complete frame is emptied here, so the answer is above zero and a read loop
// cannot stall on it.
int TQVX_RTC_Parser::FreeSpace() {
    if (fill_ >= kBufferSize) {
        fill_ = 0;
        scan_ = 0;
    }
    return kBufferSize - fill_;
}

// Appends a block, decodes the frames it completes and returns whether at least one was found. A
// partial frame at the end stays buffered for the next call.
bool TQVX_RTC_Parser::AddData(const uint8_t* bytes, int count) {
    if (count <= 0) return false;
    // A block that does not fit beside the buffered bytes discards those bytes, and with them a
    // partly received frame. Callers avoid this by asking FreeSpace first; a block larger than the
    // whole buffer is refused with an exception.
    if (fill_ + count > kBufferSize) {
        fill_ = 0;
        scan_ = 0;
        if (count > kBufferSize) throw ExceptionQVX("TQVX_RTC_Parser buffer overflow");
    }
    std::memcpy(buffer_.data() + fill_, bytes, static_cast<size_t>(count));
    fill_ += count;
    bool any = false;
    int length = 0;
    while (FindFrame(buffer_.data(), fill_, scan_, true, length)) any = true;
    // The undecoded tail moves to the front, so the next block continues it directly. With 1000
    // bytes held and scan_ at 900, the last 100 move to offset 0 and fill_ becomes 100. The ranges
    // may overlap, hence memmove.
    if (scan_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + scan_, static_cast<size_t>(fill_ - scan_));
        fill_ -= scan_;
        scan_ = 0;
    }
    return any;
}

void TQVX_RTC_Parser::DecodeRemaining() {
    // At the end of the stream no more data can complete a frame: a false
    // preamble whose length runs past the end no longer hides the whole
    // frames behind it.
    atEnd_ = true;
    int length = 0;
    while (FindFrame(buffer_.data(), fill_, scan_, true, length)) {
    }
    atEnd_ = false;
    // Whatever is left cannot become a frame any more and is dropped.
    fill_ = scan_ = 0;
}

void TQVX_RTC_Parser::Finish(std::vector<int32_t>& fileIds) {
    CloseFile();
    fileIds = fileIds_;
}

// Takes the current epoch from decoded values to a saved record. FillEpoch is supplied by the
// derived class; the checks after it drop an epoch without time or satellites, and one whose
// ranges need a station position not yet received.
void TQVX_RTC_Parser::FlushEpoch() {
    if (!epoch_) return;
    FillEpoch();
    TQVX_CustomEpoch& e = *epoch_;
    if (e.GPSTime == 0 || e.SlotCount() == 0) return;
    if (station_[0] == 0 && !EpochWithoutStation()) {
        ++epochsWithoutStation_;
        return;
    }
    // A caller that set OnEpoch receives the epoch as decoded: no row is opened, no position
    // computed and nothing saved. The counters are still kept.
    if (OnEpoch) {
        if (epochsWritten_ == 0) firstEpochTime_ = e.GPSTime;
        lastEpochTime_ = e.GPSTime;
        ++epochsWritten_;
        OnEpoch(e);
        return;
    }
    if (!header_) return;
    // A FileID of zero means no row is open. The header is saved first because the epoch, and the
    // phase offsets, need the id this gives.
    if (header_->FileID == 0) {
        header_->Save(0, true);
        firstEpochTime_ = e.GPSTime;
        epochsWritten_ = 0;
        phaseOffsets_.Open(header_->Database, header_->FileID);
    }
    e.FileID = header_->FileID;
    // The project's navigation around the stream's own time, as the RINEX
    // import loads it for its first epoch: the ephemerides, the broadcast
    // ionosphere and precise orbits (a log carries no ionosphere of its own,
    // and a file's date on disk need not be the data's).
    if (navigationCentre_ == 0 || std::llabs(e.GPSTime - navigationCentre_) > kNavigationSpan / 2) {
        e.LoadNavigation(e.GPSTime - kNavigationSpan, e.GPSTime + kNavigationSpan);
        navigationCentre_ = e.GPSTime;
    }
    if (TQVX_EphemArrayRT* store = e.Ephemerides()) store->SelectTime(e.GPSTime);
    // The position must come before the alignment, which is told whether a solution exists.
    ComputeEpochPosition(e);
    // An epoch no orbit and no Doppler can move stays where it was measured.
    if (Alignment) grid_.Align(e, e.Solution.clcType != 0 && e.Solution.X != 0, tagRemainder_);
    e.FillSlotTimes();
    // each system's items from the slots themselves: the epoch's own system
    // sets are those of epochs read from the project, empty for one decoded
    // here (the file would keep no item, and no export any observation)
    std::array<gnss::models::ObsSet, 9> systemItems{};
    for (int i = 0; i < e.SlotCount(); ++i) {
        const ObsSlotRecord& s = e.Slot(i);
        if (s.System >= systemItems.size()) continue;
        // Present uses the bit with the item's own number, while Items counts from zero, so item 4
        // is bit 4 and Items[3].
        systemItems[s.System] |= s.Present;
        // a band's signal-to-noise, kept on its code
        for (int band = 1; band <= 6; ++band) {
            const int code = gnss::models::ObsSlotIndex(band, 1);
            const uint8_t q = s.Items[code - 1].quality;
            // Bits 19 to 24 of the set mark a signal strength for bands 1 to 6. A band 2 code with
            // quality 45 sets bit 20; a quality of 0 or above 126 counts as no strength.
            if (((s.Present >> code) & 1u) && q >= 1 && q <= 126) systemItems[s.System] |= gnss::models::ObsSet{1} << (18 + band);
        }
    }
    // Counters, phase offsets and the header's summaries advance after a successful save, so an
    // epoch that could not be stored is not counted in the file row.
    if (e.Save()) {
        phaseOffsets_.Record(e);
        phaseOffsets_.Committed();
        ++epochsWritten_;
        lastEpochTime_ = e.GPSTime;
        header_->ObsPresents |= e.EpochItemSet();
        header_->Sats |= e.SeenSatellites();
        for (size_t system = 1; system < systemItems.size(); ++system) header_->SatObs[system] |= systemItems[system];
    }
}

// Completes the open row from the counters gathered since it was opened, saves what belongs to it,
// and resets the header so that the next epoch kept opens a new row.
void TQVX_RTC_Parser::CloseFile() {
    // No row is open until an epoch was written: closing then leaves no empty row behind.
    if (!header_ || header_->FileID == 0) return;
    if (epoch_) epoch_->FlushNewSatellites();
    TQVX_FileHeader& h = *header_;
    h.NumberLeapSec = leapSeconds_;
    h.GPSTimeBeg = firstEpochTime_;
    h.GPSTimeEnd = lastEpochTime_;
    h.NumberObsEpochs = epochsWritten_;
    h.OrigFileTyp = fileType_;
    h.FileName = StoredFileName(info_, suffix_);
    h.OriginalFileName = info_.ShortName;
    h.OriginalFileTime = info_.FileTime;
    // The column holds 32 bits, so a larger file is recorded as 2147483647 bytes instead of
    // wrapping to a negative size.
    h.OriginalFileSize = static_cast<int32_t>(std::min<int64_t>(info_.Size, std::numeric_limits<int32_t>::max()));
    h.SatsValid = true;
    h.SatObsValid = true;
    if (h.MarkerName == "-Unknown-") h.MarkerName = "base_" + baseName_;
    // The row made at the first epoch is completed under its own id.
    h.Save(h.FileID, true);
    phaseOffsets_.Close();
    if (h.Database && !signals_.empty()) SaveSignalCodes(*h.Database, h.FileID, signals_);
    // The derived class saves its own data under the same id, so this has to run before FileID is
    // set to zero.
    SaveFileExtras(h.FileID);
    fileIds_.push_back(h.FileID);
    h.FileID = 0;
    h.ObsPresents = 0;
    h.Sats.reset();
    h.SatObs.fill(0);
    // Each file counts its own epochs.
    epochsWritten_ = 0;
    firstEpochTime_ = 0;
}

// The first position is just remembered. A later, different one closes the open file, and the
// following epochs go into a row of their own.
void TQVX_RTC_Parser::CheckStationChange() {
    if (station_[0] != 0 && station_[0] != fileStationX_) {
        if (fileStationX_ != 0) CloseFile();
        fileStationX_ = station_[0];
    }
}

// Finds how many whole units, such as light milliseconds, are missing from a range that was sent
// without them. It compares the range with one predicted from orbit and station, or else with the
// same satellite's code in ReferenceEpoch. Zero means that neither was available.
int TQVX_RTC_Parser::ResolveAmbiguity(gnss::models::SatNumber sat, double unit, double pseudorange, gnss::models::GpsTime t) {
    double range = kNaNValue, clock = 0;
    if (epoch_ && epoch_->Ephemerides() && station_[0] != 0) {
        TQVX_EphemArrayRT& store = *epoch_->Ephemerides();
        store.SelectTime(t);
        if (const gnss::models::EphemData* e = store.EphemDataOf(sat)) {
            const double sow = static_cast<double>(gnss::models::GpsTimeOfWeek(t)) / gnss::models::kTicksPerSecond;
            gnss::models::SatPosition p;
            gnss::models::EphemSatPosition(*e, p, sow);
            if (std::isfinite(p.X)) {
                range = std::hypot(p.X - station_[0], p.Y - station_[1], p.Z - station_[2]);
                // The satellite clock shifts the measured range against the geometric one, so it
                // is taken out below. The ReferenceEpoch value is itself a measured range, and
                // there the clock term stays zero.
                clock = gnss::kSpeedOfLight * gnss::models::EphemClockCorrection(*e, sow);
            }
        }
    }
    if (std::isnan(range) && ReferenceEpoch) {
        const int slot = ReferenceEpoch->SlotOfSat(sat);
        if (slot >= 0) {
            const ObsSlotRecord& s = ReferenceEpoch->Slot(slot);
            for (int item : {1, 4})
                if ((s.Present >> item) & 1u) {
                    range = s.Items[item - 1].value;
                    break;
                }
        }
    }
    if (std::isnan(range)) return 0;
    // Adding half a unit makes the truncation round to the nearest count. With a unit of
    // 299792.458 m, a predicted range of 21000000 m, a received 20000 m and no clock term, the
    // quotient is about 70.48 and the result 70.
    return static_cast<int>(std::trunc((range - pseudorange - clock + unit / 2) / unit));
}

// Passes the record to the listener first, unfiltered, and then stores it unless the same one is
// already held.
void TQVX_RTC_Parser::StoreEphemeris() {
    if (OnEphemeris) OnEphemeris(record_);
    if (!ephem_) return;
    try {
        auto* store = epoch_ ? dynamic_cast<TQVX_EphemArray*>(epoch_->Ephemerides()) : nullptr;
        if (store) {
            store->SelectTime(record_.Time);
            if (const gnss::models::EphemData* held = store->EphemDataOf(record_.Svprn))
                if (held->Time == record_.Time && !(held->Health != 0 && record_.Health == 0)) return;
        }
        ephem_->Data = record_;
        if (ephem_->Database) ephem_->WriteRecord();
        // Adding it to the loaded store as well lets later epochs of this stream use the record
        // without reading the database again.
        if (store) store->Add(*ephem_);
    } catch (const std::exception&) {
        // A navigation record that cannot be kept costs nothing else.
    }
}

std::vector<std::string> TQVX_RTC_Parser::Notes() const {
    std::vector<std::string> out;
    if (epochsWithoutStation_ > 0 && fileType_ == 7)
        out.push_back(FormatText("%d epochs not kept: they came before any station position (CMR reference position)",
                                 epochsWithoutStation_));
    else if (epochsWithoutStation_ > 0)
        out.push_back(
            FormatText("%d epochs not kept: their ranges (RTCM 3 1003/1011) carry no whole milliseconds, and no "
                       "station position (1005/1006) came before them to give those",
                       epochsWithoutStation_));
    if (grid_.Unaligned() > 0)
        out.push_back(
            FormatText("%d epochs kept at their measured time: neither navigation nor Doppler to move them onto "
                       "the interval grid",
                       static_cast<int>(grid_.Unaligned())));
    for (const auto& [sat, epochs] : grid_.Unmoved())
        out.push_back(
            FormatText("%s left out of %d epochs: no navigation of its system nor Doppler to move it onto the "
                       "interval grid with the other satellites",
                       gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(sat)), static_cast<int>(epochs)));
    return out;
}

// ---- RTCM 3 ----

TQVX_RTCM_Parser::TQVX_RTCM_Parser(int state, TQVX_FileHeader* header, TQVX_Ephem* ephem, TQVX_CustomEpoch* epoch,
                                   const RFileInfo& info, gnss::models::GpsTime startTime)
    : TQVX_RTC_Parser(state, header, ephem, epoch, info, startTime), stream_(startTime, state) {
    fileType_ = 6;
    suffix_ = ".rtcm3";
    // The decoder calls back into this object through the captured pointer, so the parser must
    // stay at its address while the stream is in use.
    stream_.OnBeforeMessage = [this](int n) { Before(n); };
    stream_.OnAfterMessage = [this](int n) { After(n); };
    stream_.OnMsmEpoch = [this](rtcm::MsmEpoch&& e) { Epoch(std::move(e)); };
    stream_.OnLegacyEpoch = [this](rtcm::LegacyEpoch&& e) { Legacy(std::move(e)); };
    stream_.Ambiguity = [this](gnss::models::SatNumber sat, double unit, double pseudorange, gnss::models::GpsTime t) {
        return ResolveAmbiguity(sat, unit, pseudorange, t);
    };
}

void TQVX_RTCM_Parser::SetStartTime(gnss::models::GpsTime t) {
    TQVX_RTC_Parser::SetStartTime(t);
    stream_.SetStartTime(t);
}

// Copies the decoder's start time and mode back to the common class. The time goes through
// SetStartTime so that the day start and leap seconds follow when the decoder moves to another
// date.
void TQVX_RTCM_Parser::Follow() {
    if (stream_.StartTime() != StartTime) TQVX_RTC_Parser::SetStartTime(stream_.StartTime());
    state_ = stream_.Mode();
}

bool TQVX_RTCM_Parser::FindFrame(const uint8_t* buffer, int fill, int& pos, bool decode, int& length) {
    return FindFrameBy(buffer, fill, pos, decode, length, rtcm::FrameAt, [this](const uint8_t* frame, size_t n) {
        // An RTCM 3 frame has three bytes before its message and a three-byte checksum after it,
        // so a 25-byte frame carries 19 bytes of message.
        messageLength_ = static_cast<int>(n) - 6;
        stream_.DecodeFrame(frame, n);
        Follow();
    });
}

// Runs before a message is decoded. With no listener set, it settles a mode that is still 0: a
// GLONASS message selects 2 at once, a GPS one selects 1 as long as GPS time is known and GLONASS
// time is not.
void TQVX_RTCM_Parser::Before(int number) {
    Follow();
    messageNumber_ = number;
    if (OnBeforeMessage) {
        OnBeforeMessage(number);
        return;
    }
    if (!epoch_) return;
    const bool gps = number == 1003 || number == 1004;
    const bool glo = number == 1011 || number == 1012;
    if (state_ == 0) {
        if (gps && stream_.LastGpsTime() != 0 && stream_.LastGlonassTime() == 0)
            state_ = 1;
        else if (glo)
            state_ = 2;
        stream_.SetMode(state_);
    }
}

void TQVX_RTCM_Parser::After(int number) {
    Follow();
    if (OnAfterMessage) {
        OnAfterMessage(number);
        return;
    }
    // Nothing is applied from a message that the decoder did not complete, so the station,
    // descriptors and ephemerides keep their earlier values.
    if (!stream_.Decoded()) return;
    switch (number) {
        case 1011:
        case 1012:
            state_ = 2;
            stream_.SetMode(2);
            break;
        case 1005:
        case 1006:
            ApplyStationPosition();
            break;
        case 1007:
        case 1008:
            ApplyAntennaDescriptor();
            break;
        case 1033:
            ApplyReceiverInfo();
            break;
        default:
            if (rtcm::IsEphemerisMessage(number)) {
                record_ = stream_.Ephemeris();
                StoreEphemeris();
            }
            break;
    }
}

// Tells FlushEpoch whether the ranges are whole without a station. Legacy blocks qualify if those
// present are 1004 or 1012: 1004 alone does, 1004 together with 1011 does not.
bool TQVX_RTCM_Parser::EpochWithoutStation() const {
    if (msmFill_) return true;
    if (!legacyFill_) return false;
    // a system's block that came names its message (the epoch is filled by now: the counts are spent)
    const int gps = legacyFill_->Gps.MessageNumber, glonass = legacyFill_->Glonass.MessageNumber;
    return (gps != 0 || glonass != 0) && (gps == 0 || gps == 1004) && (glonass == 0 || glonass == 1012);
}

void TQVX_RTCM_Parser::Epoch(rtcm::MsmEpoch&& msm) {
    Follow();
    if (!epoch_) return;
    // An MSM epoch needs no station position to be read: it carries whole ranges.
    msmFill_ = &msm;
    FlushEpoch();
    msmFill_ = nullptr;
}

// The legacy blocks of one instant, joined by the stream reader's rule
// (RtcmLegacyEpoch.h); a caller watching the messages itself writes none.
void TQVX_RTCM_Parser::Legacy(rtcm::LegacyEpoch&& e) {
    Follow();
    if (!epoch_ || OnAfterMessage) return;
    legacyFill_ = &e;
    FlushEpoch();
    legacyFill_ = nullptr;
}

// The order matters: the remaining bytes are decoded, epochs the decoder still holds are released,
// and then the file is closed. An epoch arriving after the closing would open another row that
// nobody completes.
void TQVX_RTCM_Parser::Finish(std::vector<int32_t>& fileIds) {
    DecodeRemaining();
    stream_.FlushEpochs();
    Follow();
    TQVX_RTC_Parser::Finish(fileIds);
}

std::vector<std::string> TQVX_RTCM_Parser::Notes() const {
    std::vector<std::string> out = TQVX_RTC_Parser::Notes();
    const rtcm::RtcmStreamReader::Counts c = stream_.Tally();
    if (c.BeidouGpsTime > 0)
        out.push_back(
            FormatText("%d epochs of BeiDou MSM carry GPS time, not BeiDou time: taken at the time of the "
                       "other systems' messages of the same epoch (14 s earlier than BeiDou time reads them)",
                       c.BeidouGpsTime));
    if (c.WithoutEnd > 0)
        out.push_back(FormatText("%d MSM epochs ended without a message clearing the multiple-message bit", c.WithoutEnd));
    for (const auto& [name, n] : msmNotes_.Unknown)
        out.push_back(FormatText("%s: no RINEX code the project keeps, %d observations not kept", name, n));
    if (msmNotes_.ModuloDropped > 0)
        out.push_back(FormatText("%d MSM1-3 ranges without an approximate range for their whole milliseconds, not kept",
                                 msmNotes_.ModuloDropped));
    if (c.MsmRejectedTimes > 0)
        out.push_back(FormatText("%d MSM messages with an epoch time out of range, not kept", c.MsmRejectedTimes));
    for (const std::string& note : stream_.Legacy().Notes()) out.push_back(note);
    if (c.LegacyIgnored > 0)
        out.push_back(FormatText("%d legacy observation messages (1003/1004, 1011/1012) beside the stream's MSM, not kept",
                                 c.LegacyIgnored));
    for (const auto& [why, n] : c.RefusedEphemerides) out.push_back(FormatText("%d ephemerides refused: %s", n, why));
    return out;
}

// Called by CloseFile with the id of the row being completed, so a stream split by a station
// change stores the GLONASS biases and channels with each of its files.
void TQVX_RTCM_Parser::SaveFileExtras(int32_t fileId) {
    if (!header_ || !header_->Database) return;
    if (stream_.HaveBiases()) SaveGlonassBiases(*header_->Database, fileId, stream_.GlonassBiases.Bias);
    if (!stream_.GlonassChannels().empty()) SaveGlonassChannels(*header_->Database, fileId, stream_.GlonassChannels());
}

void TQVX_RTCM_Parser::FillEpoch() {
    if (!epoch_) return;
    if (msmFill_) {
        FillEpochFromMsm(*epoch_, *msmFill_, signals_, msmNotes_,
                         [this](gnss::models::SatNumber sat, double range, gnss::models::GpsTime t) {
                             return ResolveAmbiguity(sat, rtcm::kLightMs, range, t);
                         });
        return;
    }
    RtcmObsBlock none;
    // With neither source set, an empty pair of blocks still clears the slots of the previous
    // epoch.
    if (legacyFill_)
        FillEpochFromBlocks(*epoch_, legacyFill_->Gps, legacyFill_->Glonass);
    else
        FillEpochFromBlocks(*epoch_, none, none);
}

void TQVX_RTCM_Parser::ApplyStationPosition() {
    const RtcmStationBlock& st = stream_.Station;
    station_ = {st.X, st.Y, st.Z};
    // Has to precede the header changes below: if the station moved, this saves the old row while
    // the header still holds the old coordinates.
    CheckStationChange();
    if (!header_) return;
    if (header_->Antenna) {
        header_->Antenna->Height = st.AntennaHeight;
        header_->Antenna->SetHeightToARP(true);
    }
    header_->ApproxX = st.X;
    header_->ApproxY = st.Y;
    header_->ApproxZ = st.Z;
}

void TQVX_RTCM_Parser::ApplyAntennaDescriptor() {
    if (!header_ || !header_->Antenna) return;
    header_->Antenna->SerialNumber = Cut(stream_.Descriptor.AntennaSerial, 60);
    header_->Antenna->ID = Cut(stream_.Descriptor.AntennaDescriptor, 60);
}

void TQVX_RTCM_Parser::ApplyReceiverInfo() {
    // Message 1033 carries the antenna description as well as the receiver's, so both are taken
    // from the same descriptor block.
    ApplyAntennaDescriptor();
    if (!header_) return;
    const RtcmDescriptorBlock& d = stream_.Descriptor;
    header_->Receiver.ReceiverNumber = Cut(d.ReceiverSerial, 60);
    header_->Receiver.ReceiverType = Cut(d.ReceiverType, 60);
    header_->Receiver.ReceiverFirmwareVersion = Cut(d.Firmware, 100);
}

}  // namespace qvx
