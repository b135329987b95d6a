#include "rawfiles/RtcmParser.h"

#include "core/Exceptions.h"
#include "core/LeapSeconds.h"
#include "gnss/EphemerisStore.h"
#include "gnss/Satellites.h"
#include "gnss/models/Constants.h"
#include "core/Format.h"
#include "rawfiles/GlonassRecords.h"
#include "gnss/files/RtcmBits.h"
#include "gnss/files/RtcmEphemeris.h"
#include "gnss/files/RtcmMsm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

namespace qvx {

namespace {

constexpr double kNaNValue = std::numeric_limits<double>::quiet_NaN();
constexpr double kGpsAmbiguity = 299792.458;
constexpr double kGlonassAmbiguity = 599584.916;
constexpr gnss::models::GpsTime kThreeHours = 108000000;
// Fourteen hours: the widest offset of a local file time from GPS time.
constexpr gnss::models::GpsTime kFileTimeSlack = 14 * 3600 * gnss::models::kTicksPerSecond;

std::string Cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

}  // namespace

// ---- CRC-24Q ----

TQVX_CRC24Q::TQVX_CRC24Q() = default;

uint32_t TQVX_CRC24Q::Compute(const uint8_t* bytes, int count) const {
    return rtcm::Crc24q(bytes, static_cast<size_t>(count < 0 ? 0 : count));
}

bool TQVX_CRC24Q::Check(const uint8_t* bytes, int count) const {
    const uint32_t sent = (uint32_t{bytes[count]} << 16) | (uint32_t{bytes[count + 1]} << 8) | bytes[count + 2];
    return Compute(bytes, count) == sent;
}

// ---- common parser ----

TQVX_RTC_Parser::TQVX_RTC_Parser(int state, TQVX_FileHeader* header, TQVX_Ephem* ephem, TQVX_CustomEpoch* epoch,
                                 const RFileInfo& info, gnss::models::GpsTime startTime)
    : epoch_(epoch), ephem_(ephem), header_(header), info_(info), state_(state) {
    baseName_ = std::filesystem::path(info.FileName).stem().string();
    if (baseName_.empty()) baseName_ = std::filesystem::path(info.ShortName).stem().string();
    SetStartTime(startTime);
}

TQVX_RTC_Parser::~TQVX_RTC_Parser() = default;

void TQVX_RTC_Parser::SetStartTime(gnss::models::GpsTime t) {
    StartTime = t;
    dayStart_ = gnss::models::GpsTimeDayStart(t);
    weekStart_ = gnss::models::GpsTimeWeekStart(dayStart_);
    cycleStart_ = FourYearCycleStart(t);
    glonassDayStart_ = gnss::models::GpsTimeDayStart(t + kThreeHours);
    leapSeconds_ = gnss::models::LeapSecondsAt(dayStart_);
}

uint64_t TQVX_RTC_Parser::ReadBits(const uint8_t* bytes, int& bitPos, int kind, int count) {
    if (count <= 0) return 0;
    const int first = bitPos / 8, last = (bitPos + count - 1) / 8;
    if (last - first + 1 > 8) throw ExceptionQVX("Too long sequence");
    uint64_t v = 0;
    for (int i = first; i <= last; ++i) v = (v << 8) | bytes[i];
    const int drop = (last + 1) * 8 - (bitPos + count);
    v >>= drop;
    if (count < 64) v &= (uint64_t{1} << count) - 1;
    bitPos += count;
    if (kind == 0 && count < 64 && (v >> (count - 1)) & 1) v |= ~uint64_t{0} << count;
    if (kind == 3) {
        const uint64_t magnitude = v & ((uint64_t{1} << (count - 1)) - 1);
        const bool negative = (v >> (count - 1)) & 1;
        v = negative ? static_cast<uint64_t>(-static_cast<int64_t>(magnitude)) : magnitude;
    }
    return v;
}

std::string TQVX_RTC_Parser::ReadBytes(const uint8_t* bytes, int& bitPos, int count) {
    std::string s;
    s.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) s.push_back(static_cast<char>(ReadBits(bytes, bitPos, 1, 8)));
    return s;
}

int TQVX_RTC_Parser::FreeSpace() {
    if (fill_ >= kBufferSize) {
        fill_ = 0;
        scan_ = 0;
    }
    return kBufferSize - fill_;
}

bool TQVX_RTC_Parser::AddData(const uint8_t* bytes, int count) {
    if (count <= 0) return false;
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
    fill_ = scan_ = 0;
}

void TQVX_RTC_Parser::Finish(std::vector<int32_t>& fileIds) {
    CloseFile();
    fileIds = fileIds_;
}

void TQVX_RTC_Parser::FlushEpoch() {
    if (!epoch_) return;
    FillEpoch();
    TQVX_CustomEpoch& e = *epoch_;
    if (e.GPSTime == 0 || e.SlotCount() == 0) return;
    if (station_[0] == 0 && !EpochWithoutStation()) {
        ++epochsWithoutStation_;
        return;
    }
    if (OnEpoch) {
        if (epochsWritten_ == 0) firstEpochTime_ = e.GPSTime;
        lastEpochTime_ = e.GPSTime;
        ++epochsWritten_;
        OnEpoch(e);
        return;
    }
    if (!header_) return;
    if (header_->FileID == 0) {
        header_->Save(0, true);
        firstEpochTime_ = e.GPSTime;
        epochsWritten_ = 0;
        phaseOffsets_.Open(header_->Database, header_->FileID);
    }
    e.FileID = header_->FileID;
    if (TQVX_EphemArrayRT* store = e.Ephemerides()) store->SelectTime(e.GPSTime);
    ComputeEpochPosition(e);
    PositionedEpoch(e);
    e.FillSlotTimes();
    // each system's items from the slots themselves: the epoch's own system
    // sets are those of epochs read from the project, empty for one decoded
    // here (the file would keep no item, and no export any observation)
    std::array<gnss::models::ObsSet, 9> systemItems{};
    for (int i = 0; i < e.SlotCount(); ++i) {
        const ObsSlotRecord& s = e.Slot(i);
        if (s.System >= systemItems.size()) continue;
        systemItems[s.System] |= s.Present;
        // a band's signal-to-noise, kept on its code
        for (int band = 1; band <= 6; ++band) {
            const int code = gnss::models::ObsSlotIndex(band, 1);
            const uint8_t q = s.Items[code - 1].quality;
            if (((s.Present >> code) & 1u) && q >= 1 && q <= 126) systemItems[s.System] |= gnss::models::ObsSet{1} << (18 + band);
        }
    }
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
    h.OriginalFileSize = static_cast<int32_t>(std::min<int64_t>(info_.Size, std::numeric_limits<int32_t>::max()));
    h.SatsValid = true;
    h.SatObsValid = true;
    if (h.MarkerName == "-Unknown-") h.MarkerName = "base_" + baseName_;
    // The row made at the first epoch is completed under its own id.
    h.Save(h.FileID, true);
    phaseOffsets_.Close();
    if (h.Database && !signals_.empty()) SaveSignalCodes(*h.Database, h.FileID, signals_);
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

void TQVX_RTC_Parser::CheckStationChange() {
    if (station_[0] != 0 && station_[0] != fileStationX_) {
        if (fileStationX_ != 0) CloseFile();
        fileStationX_ = station_[0];
    }
}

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
    return static_cast<int>(std::trunc((range - pseudorange - clock + unit / 2) / unit));
}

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
        if (store) store->Add(*ephem_);
    } catch (const std::exception&) {
        // A navigation record that cannot be kept costs nothing else.
    }
}

// ---- RTCM 3 ----

namespace {

// Carrier wavelengths of the legacy observation messages: GPS and SBAS L1
// and L2, GLONASS L1 and L2 of the channel.
double LegacyWavelength(int system, int band, int channel) {
    if (system == 2) return gnss::kSpeedOfLight / (band == 1 ? gnss::GlonassG1(channel) : gnss::GlonassG2(channel));
    return gnss::kSpeedOfLight / (band == 1 ? gnss::kGpsL1 : gnss::kGpsL2);
}

// The system and number of a legacy satellite id: GPS 1..37, and SBAS
// PRN 120..138 sent as 40..58 in the GPS messages.
std::pair<int, int> LegacySatellite(int id, bool glonass) {
    if (glonass) return {2, id};
    if (id >= 40 && id <= 58) return {4, id - 20};
    return {1, id};
}

}  // namespace

TQVX_RTCM_Parser::TQVX_RTCM_Parser(int state, TQVX_FileHeader* header, TQVX_Ephem* ephem, TQVX_CustomEpoch* epoch,
                                   const RFileInfo& info, gnss::models::GpsTime startTime)
    : TQVX_RTC_Parser(state, header, ephem, epoch, info, startTime) {
    crc_ = std::make_unique<TQVX_CRC24Q>();
    fileType_ = 6;
    suffix_ = ".rtcm3";
}

gnss::models::GpsTime TQVX_RTCM_Parser::StreamTime() const {
    gnss::models::GpsTime t = std::max(lastGpsTime_, msm_.LastTime());
    return t != 0 ? t : StartTime;
}

bool TQVX_RTCM_Parser::FindFrame(const uint8_t* buffer, int fill, int& pos, bool decode, int& length) {
    for (; pos < fill; ++pos) {
        if (buffer[pos] != 0xD3) continue;
        if (fill - pos < 3) {
            if (atEnd_) continue;
            return false;
        }
        // The six bits after the preamble are reserved as zero (RTCM 10403): a
        // byte that only looks like a preamble costs no CRC over a whole frame.
        if ((buffer[pos + 1] & 0xFC) != 0) continue;
        const int payload = ((buffer[pos + 1] & 0x03) << 8) | buffer[pos + 2];
        if (fill - pos < payload + 6) {
            if (atEnd_) continue;
            return false;
        }
        if (!crc_->Check(buffer + pos, payload + 3)) continue;
        length = payload + 6;
        const int start = pos;
        pos += length;
        if (decode) {
            messageLength_ = payload;
            DecodeMessage(buffer + start + 3, payload);
        }
        return true;
    }
    return false;
}

void TQVX_RTCM_Parser::DecodeMessage(const uint8_t* payload, int length) {
    if (length < 2) return;
    int bit = 0;
    messageNumber_ = static_cast<int>(ReadBits(payload, bit, 1, 12));
    decoded_ = false;
    record_.Svprn = 0;
    BeforeMessage();
    const int bits = length * 8;
    switch (messageNumber_) {
        case 1003:
        case 1004: DecodeObs(payload, bits, false); break;
        case 1011:
        case 1012: DecodeObs(payload, bits, true); break;
        case 1005:
        case 1006: DecodeStation(payload, bits); break;
        case 1007:
        case 1008:
        case 1033: DecodeDescriptor(payload, bits); break;
        case 1230: DecodeBiases(payload, bits); break;
        default:
            if (rtcm::IsEphemerisMessage(messageNumber_))
                DecodeEphemerisMessage(payload, length);
            else if (rtcm::MsmType(messageNumber_) != 0)
                DecodeMsmMessage(payload, length);
            break;
    }
    AfterMessage();
    // epochs an MSM message completed (after the message's own handling, so
    // that a stream user has seen it)
    if (!msmDone_.empty()) {
        std::vector<rtcm::MsmEpoch> done;
        done.swap(msmDone_);
        for (auto& e : done) HandleMsmEpoch(std::move(e));
    }
}

// A GPS epoch is held until the GLONASS message of its time completes it,
// or until the next GPS epoch or the end of the stream writes it alone. So
// no decoded epoch is lost: neither the first of a GPS-only stream nor one
// whose GLONASS message is missing, nor the first of a mixed stream whose
// station message names GPS only.
void TQVX_RTCM_Parser::BeforeMessage() {
    const bool station = messageNumber_ == 1005 || messageNumber_ == 1006;
    // A held MSM epoch, too, belongs to the station it was observed at.
    if (station) FlushMsm();
    if (OnBeforeMessage) {
        OnBeforeMessage(messageNumber_);
        return;
    }
    if (!epoch_) return;
    const bool gps = messageNumber_ == 1003 || messageNumber_ == 1004;
    const bool glo = messageNumber_ == 1011 || messageNumber_ == 1012;
    if (state_ == 0) {
        if (gps && lastGpsTime_ != 0 && lastGlonassTime_ == 0)
            state_ = 1;
        else if (glo)
            state_ = 2;
    }
    // A held epoch belongs to the station it was observed at: it is written
    // before a station message can move the stream to another file.
    if ((gps || station) && gpsPending_) {
        FlushEpoch();
        gpsPending_ = false;
    }
}

void TQVX_RTCM_Parser::AfterMessage() {
    if (OnAfterMessage) {
        OnAfterMessage(messageNumber_);
        return;
    }
    if (!decoded_) return;
    switch (messageNumber_) {
        case 1003:
        case 1004:
            if (!epoch_) break;
            gpsPending_ = true;
            if (Glonass.Time == Gps.Time && Glonass.Count > 0) {
                FlushEpoch();
                gpsPending_ = false;
            }
            break;
        case 1011:
        case 1012:
            state_ = 2;
            if (epoch_ && gpsPending_ && Glonass.Time == Gps.Time) {
                FlushEpoch();
                gpsPending_ = false;
            }
            break;
        case 1005:
        case 1006: ApplyStationPosition(); break;
        case 1007:
        case 1008: ApplyAntennaDescriptor(); break;
        case 1033: ApplyReceiverInfo(); break;
        case 1230: ApplyBiases(); break;
        default:
            if (rtcm::IsEphemerisMessage(messageNumber_)) StoreEphemeris();
            break;
    }
}

void TQVX_RTCM_Parser::Finish(std::vector<int32_t>& fileIds) {
    DecodeRemaining();
    FlushMsm();
    if (gpsPending_ && !OnAfterMessage) {
        FlushEpoch();
        gpsPending_ = false;
    }
    TQVX_RTC_Parser::Finish(fileIds);
}

std::vector<std::string> TQVX_RTC_Parser::Notes() const {
    if (epochsWithoutStation_ == 0) return {};
    // a file of the stream is that of one station: epochs of none have no file
    return {FormatText("%d epochs not kept: they came before any station position (%s)", epochsWithoutStation_,
                       fileType_ == 7 ? "CMR reference position" : "RTCM 3 1005/1006")};
}

std::vector<std::string> TQVX_RTCM_Parser::Notes() const {
    std::vector<std::string> out = TQVX_RTC_Parser::Notes();
    if (beidouGpsTime_ > 0)
        out.push_back(FormatText("%d epochs of BeiDou MSM carry GPS time, not BeiDou time: taken at the time of the "
                                 "other systems' messages of the same epoch (14 s earlier than BeiDou time reads them)",
                                 beidouGpsTime_));
    if (withoutEnd_ > 0)
        out.push_back(FormatText("%d MSM epochs ended without a message clearing the multiple-message bit", withoutEnd_));
    for (const auto& [name, n] : msmNotes_.Unknown)
        out.push_back(FormatText("%s: no RINEX code the project keeps, %d observations not kept", name, n));
    if (msmNotes_.ModuloDropped > 0)
        out.push_back(FormatText("%d MSM1-3 ranges without an approximate range for their whole milliseconds, not kept",
                                 msmNotes_.ModuloDropped));
    if (msm_.RejectedTimes() > 0)
        out.push_back(FormatText("%d MSM messages with an epoch time out of range, not kept", msm_.RejectedTimes()));
    if (legacyIgnored_ > 0)
        out.push_back(FormatText("%d legacy observation messages (1003/1004, 1011/1012) beside the stream's MSM, not kept",
                                 legacyIgnored_));
    for (const auto& [why, n] : refusedEphemerides_) out.push_back(FormatText("%d ephemerides refused: %s", n, why));
    return out;
}

void TQVX_RTCM_Parser::DecodeMsmMessage(const uint8_t* p, int length) {
    rtcm::MsmMessage m;
    if (!rtcm::DecodeMsm(std::span<const uint8_t>(p, static_cast<size_t>(length)), m)) return;
    decoded_ = true;
    msm_.Add(m, StreamTime(), leapSeconds_, msmDone_);
}

void TQVX_RTCM_Parser::FlushMsm() {
    rtcm::MsmEpoch e;
    if (msm_.Flush(e)) HandleMsmEpoch(std::move(e));
}

void TQVX_RTCM_Parser::HandleMsmEpoch(rtcm::MsmEpoch&& msm) {
    ++msmEpochs_;
    if (!msm.EndSeen) ++withoutEnd_;
    if (msm.BeidouGpsTime) ++beidouGpsTime_;
    // GLONASS days follow the stream
    if (msm.Time > 0 && msm.Time - StartTime > gnss::models::kTicksPerDay / 2) SetStartTime(msm.Time);
    for (const auto& o : msm.Observations)
        if (o.System == gnss::SatSystem::Glonass && o.GlonassChannel != -128)
            glonassChannels_[gnss::models::MakeSatNumber(o.Satellite, 2)] = o.GlonassChannel;
    if (OnMsmEpoch) {
        OnMsmEpoch(std::move(msm));
        return;
    }
    if (!epoch_) return;
    // An MSM epoch needs no station position to be read: it carries whole ranges.
    msmFill_ = &msm;
    FlushEpoch();
    msmFill_ = nullptr;
}

// 1003/1004 and 1011/1012 share their layout but for the time field, the
// GLONASS channel and the widths of the L1 range and its ambiguity.
void TQVX_RTCM_Parser::DecodeObs(const uint8_t* p, int bits, bool glonass) {
    rtcm::BitReader b(p, bits / 8);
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
    } else {
        blk.Time = ms * 10 + weekStart_;
        if (lastGpsTime_ == 0 && StartTime != 0) {
            // A recorded stream ends by its file time: its first epoch lies in
            // the week before that time, not after it. The file time is local,
            // so the margin covers every time zone.
            if (blk.Time > StartTime + kFileTimeSlack) blk.Time -= gnss::models::kTicksPerWeek;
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
        if (!full) amb = ResolveAmbiguity(sat, unit, pr, blk.Time);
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
    // A mixed stream at the Moscow day change: the GLONASS day moves on.
    if (state_ == 2 && blk.Time - lastGlonassTime_ > 400000000) {
        const gnss::models::GpsTime shifted = blk.Time + kThreeHours + gnss::models::kTicksPerSecond;
        if (shifted - gnss::models::GpsTimeDayStart(shifted) < 1000 * gnss::models::kTicksPerSecond) {
            glonassDayStart_ = gnss::models::GpsTimeDayStart(blk.Time + kThreeHours + 3000 * gnss::models::kTicksPerSecond);
            lastGlonassTime_ += gnss::models::kTicksPerDay;
        }
    }
}

// The lock was lost at the first observation of a band, when its lock time
// is shorter than the one before, or when it cannot reach back to the
// band's previous observation.
bool TQVX_RTCM_Parser::LegacySlip(gnss::models::SatNumber sat, int band, int indicator, gnss::models::GpsTime t) {
    LegacyTrack& tr = legacy_[{sat, band}];
    const rtcm::LockRange r = rtcm::LegacyLockRange(indicator);
    const bool slip = tr.time == 0 || r.Minimum < tr.minimum ||
                      r.Below <= static_cast<double>(t - tr.time) / (gnss::models::kTicksPerSecond / 1000);
    tr.time = t;
    tr.minimum = r.Minimum;
    return slip;
}

// The phase-minus-code field rolls over by 1500 cycles when the ionosphere
// drives code and phase apart beyond its range (RTCM 10403, DF012): the
// roll-overs are taken back so that the phase stays continuous.
double TQVX_RTCM_Parser::LegacyPhase(gnss::models::SatNumber sat, int band, double phaseMinusCode, double lambda) {
    LegacyTrack& tr = legacy_[{sat, band}];
    double cycles = phaseMinusCode / lambda + tr.offset;
    if (tr.phase) {
        if (cycles < tr.lastCycles - 750) tr.offset += 1500, cycles += 1500;
        else if (cycles > tr.lastCycles + 750) tr.offset -= 1500, cycles -= 1500;
    }
    tr.phase = true;
    tr.lastCycles = cycles;
    return cycles * lambda;
}

void TQVX_RTCM_Parser::DecodeStation(const uint8_t* p, int bits) {
    RtcmStationBlock st = Station;
    if (!rtcm::DecodeStation(std::span<const uint8_t>(p, static_cast<size_t>(bits / 8)), st)) return;
    Station = st;
    state_ = st.Gps && st.Glonass ? 2 : 1;
    decoded_ = true;
}

void TQVX_RTCM_Parser::DecodeDescriptor(const uint8_t* p, int bits) {
    RtcmDescriptorBlock d = Descriptor;
    if (!rtcm::DecodeDescriptor(std::span<const uint8_t>(p, static_cast<size_t>(bits / 8)), d)) return;
    Descriptor = d;
    decoded_ = true;
}

void TQVX_RTCM_Parser::DecodeBiases(const uint8_t* p, int bits) {
    rtcm::BitReader b(p, bits / 8);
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
    decoded_ = true;
}

void TQVX_RTCM_Parser::ApplyBiases() { haveBiases_ = true; }

void TQVX_RTCM_Parser::SaveFileExtras(int32_t fileId) {
    if (!header_ || !header_->Database) return;
    if (haveBiases_) SaveGlonassBiases(*header_->Database, fileId, GlonassBiases.Bias);
    if (!glonassChannels_.empty()) SaveGlonassChannels(*header_->Database, fileId, glonassChannels_);
}

void TQVX_RTCM_Parser::DecodeEphemerisMessage(const uint8_t* p, int length) {
    rtcm::EphemerisContext c;
    c.StreamTime = StreamTime() != 0 ? StreamTime() : CurrentGpsTime();
    c.LeapSeconds = leapSeconds_;
    std::string why;
    gnss::models::EphemData e{};
    if (!rtcm::DecodeEphemeris(std::span<const uint8_t>(p, static_cast<size_t>(length)), c, e, &why)) {
        ++refusedEphemerides_[why];
        return;
    }
    record_ = e;
    decoded_ = true;
}

void TQVX_RTCM_Parser::FillEpoch() {
    if (!epoch_) return;
    if (msmFill_) {
        FillEpochFromMsm(*epoch_, *msmFill_, signals_, msmNotes_, [this](gnss::models::SatNumber sat, double range, gnss::models::GpsTime t) {
            return ResolveAmbiguity(sat, rtcm::kLightMs, range, t);
        });
        return;
    }
    if (Glonass.Time == Gps.Time) {
        FillEpochFromBlocks(*epoch_, Gps, Glonass);
    } else {
        // GLONASS of another instant stays for its own epoch.
        RtcmObsBlock none;
        FillEpochFromBlocks(*epoch_, Gps, none);
    }
}

namespace {

void FillSlot(TQVX_CustomEpoch& epoch, const RtcmSatRecord& r, bool glonass, gnss::models::ObsSet& all) {
    const auto [system, number] = LegacySatellite(r.Id, glonass);
    const gnss::models::SatNumber sat = gnss::models::MakeSatNumber(number, system);
    if (sat == 0 || epoch.SlotOfSat(sat) >= 0) return;
    const int index = epoch.AddSlot(sat);
    ObsSlotRecord& s = epoch.Slot(index);
    if (glonass) s.GlonassK = static_cast<int8_t>(r.Frequency - 7);
    const bool sbas = gnss::SatSystemOf(system) == gnss::SatSystem::Sbas;
    const int c1 = r.L1Code ? 4 : 1, p1 = r.L1Code ? 5 : 2;
    const int c2 = r.L2Code == 0 ? 7 : 10, p2 = r.L2Code == 0 ? 8 : 11;
    const auto q1 = static_cast<uint8_t>(std::nearbyint(r.L1Cnr / 4));
    const auto q2 = static_cast<uint8_t>(std::nearbyint(r.L2Cnr / 4));
    auto put = [&](int item, double value, bool slip, uint8_t quality) {
        if (!std::isfinite(value)) return;
        s.Items[item - 1].value = value;
        // the loss of lock on phases only, as RINEX flags it
        s.Items[item - 1].lossOfLock = slip ? 1 : 0;
        s.Items[item - 1].quality = quality;
        s.Present |= 1u << item;
    };
    if (std::isfinite(r.L1Pseudorange)) {
        put(sbas ? 1 : c1, r.L1Pseudorange, false, q1);
        put(sbas ? 2 : p1, r.L1Phase, r.L1Slip, q1);
        // SBAS sends L1 only: an L2 of theirs has no band to go to
        if (!sbas) {
            put(c2, r.L2Pseudorange, false, q2);
            put(p2, r.L2Phase, r.L2Slip, q2);
        }
    }
    all |= s.Present;
}

}  // namespace

void TQVX_RTCM_Parser::FillEpochFromBlocks(TQVX_CustomEpoch& epoch, RtcmObsBlock& gps, RtcmObsBlock& glonass) {
    epoch.GPSTime = gps.Time;
    epoch.ClearSlots();
    epoch.Solution = SolutionBlock{};
    gnss::models::ObsSet all = 0;
    for (int i = 0; i < gps.Count; ++i) FillSlot(epoch, gps.Sats[static_cast<size_t>(i)], false, all);
    for (int i = 0; i < glonass.Count; ++i) FillSlot(epoch, glonass.Sats[static_cast<size_t>(i)], true, all);
    epoch.UpdateObsMask();
    gps.Count = 0;
    glonass.Count = 0;
}

void TQVX_RTCM_Parser::ApplyStationPosition() {
    station_ = {Station.X, Station.Y, Station.Z};
    CheckStationChange();
    if (!header_) return;
    if (header_->Antenna) {
        header_->Antenna->Height = Station.AntennaHeight;
        header_->Antenna->SetHeightToARP(true);
    }
    header_->ApproxX = Station.X;
    header_->ApproxY = Station.Y;
    header_->ApproxZ = Station.Z;
}

void TQVX_RTCM_Parser::ApplyAntennaDescriptor() {
    if (!header_ || !header_->Antenna) return;
    header_->Antenna->SerialNumber = Cut(Descriptor.AntennaSerial, 60);
    header_->Antenna->ID = Cut(Descriptor.AntennaDescriptor, 60);
}

void TQVX_RTCM_Parser::ApplyReceiverInfo() {
    ApplyAntennaDescriptor();
    if (!header_) return;
    header_->Receiver.ReceiverNumber = Cut(Descriptor.ReceiverSerial, 60);
    header_->Receiver.ReceiverType = Cut(Descriptor.ReceiverType, 60);
    header_->Receiver.ReceiverFirmwareVersion = Cut(Descriptor.Firmware, 100);
}

}  // namespace qvx
