#include "rawfiles/UbxParser.h"

#include "gnss/TimeScales.h"
#include "gnss/SatelliteSlots.h"

#include <cmath>

namespace qvx {

namespace {
constexpr int kRinexVersion = 9;  // RINEX 3.04: the code tables of the newest signals
}  // namespace

TQVX_UBX_Parser::TQVX_UBX_Parser(int state, TQVX_FileHeader* header, TQVX_Ephem* ephem, TQVX_CustomEpoch* epoch,
                                 const RFileInfo& info, gnss::models::GpsTime startTime)
    : TQVX_RTC_Parser(state, header, ephem, epoch, info, startTime), reader_(startTime) {
    fileType_ = 8;
    suffix_ = ".ubx";
    needsStation_ = false;
    // A u-blox log names no receiver (MON-VER is seldom logged): its make
    // lets a processing tell two receivers of one make, whose GLONASS
    // inter-frequency biases are alike.
    if (header_ && (header_->Receiver.ReceiverType.empty() || header_->Receiver.ReceiverType == "-Unknown-"))
        header_->Receiver.ReceiverType = "u-blox";
    if (epoch_) reader_.OnEpoch = [this](const ubx::Epoch& e) { TakeEpoch(e); };
    reader_.OnEphemeris = [this](const gnss::models::EphemData& e) {
        record_ = e;
        StoreEphemeris();
    };
}

bool TQVX_UBX_Parser::FindFrame(const uint8_t* buffer, int fill, int& pos, bool decode, int& length) {
    return FindFrameBy(buffer, fill, pos, decode, length, ubx::FrameAt, [this](const uint8_t* f, size_t n) {
        messageNumber_ = (f[2] << 8) | f[3];
        messageLength_ = static_cast<int>(n) - 8;
        if (OnBeforeMessage) OnBeforeMessage(messageNumber_);
        reader_.Feed(f, n);
        if (OnAfterMessage) OnAfterMessage(messageNumber_);
    });
}

void TQVX_UBX_Parser::Finish(std::vector<int32_t>& fileIds) {
    DecodeRemaining();
    if (epoch_) epoch_->ClearSlots();
    TQVX_RTC_Parser::Finish(fileIds);
}

void TQVX_UBX_Parser::TakeEpoch(const ubx::Epoch& u) {
    TQVX_CustomEpoch& e = *epoch_;
    tagRemainder_ = u.TagRemainder;
    e.ClearSlots();
    e.Solution = SolutionBlock{};
    e.GPSTime = u.Time;
    e.TimeTag = tagRemainder_ / gnss::models::kTicksPerSecond;
    // the file's signal of each band: the best-ranked one met
    for (const ubx::Measurement& m : u.Measurements) {
        const ubx::SlotSignal s = ubx::SlotOf(m.System, m.Signal);
        if (s.Item <= 0) continue;
        const std::pair<int, int> key{m.System, s.Band};
        if (auto it = signals_.find(key); it == signals_.end() || ubx::SlotOf(m.System, it->second).Rank > s.Rank)
            signals_[key] = std::string(m.Signal);
    }
    for (const ubx::SlotSatellite& s : ubx::SlotSatellites(u)) PutSatellite(s);
    WriteEpoch();
}

void TQVX_UBX_Parser::WriteEpoch() {
    TQVX_CustomEpoch& e = *epoch_;
    e.UpdateObsMask();
    FlushEpoch();
    // the file's position: the first one computed from its own epochs
    if (header_ && header_->ApproxX == 0 && e.Solution.clcType != 0) {
        header_->ApproxX = e.Solution.X;
        header_->ApproxY = e.Solution.Y;
        header_->ApproxZ = e.Solution.Z;
    }
    if (header_ && header_->MarkerName == "-Unknown-") header_->MarkerName = baseName_;
    e.ClearSlots();
}

void TQVX_UBX_Parser::PutSatellite(const ubx::SlotSatellite& s) {
    TQVX_CustomEpoch& e = *epoch_;
    const int slot = e.AddSlot(static_cast<gnss::models::SatNumber>(s.Satellite));
    if (slot < 0) return;
    e.Slot(slot).GlonassK = static_cast<int8_t>(s.GlonassK);
    for (int band = 1; band <= 6; ++band) {
        const ubx::SlotBand& b = s.Bands[static_cast<size_t>(band - 1)];
        const int item = gnss::models::ObsSlotIndex(band, 1);
        e.SetObs(slot, item, kRinexVersion, ObsValue{b.Code, 0, 0});
        e.SetObs(slot, item + 1, kRinexVersion, ObsValue{b.Phase, b.Lli, 0});
        e.SetObs(slot, item + 2, kRinexVersion, ObsValue{b.Doppler, 0, 0});
        e.SetObs(slot, 18 + band, kRinexVersion, ObsValue{b.Cno, 0, 0});
    }
}

}  // namespace qvx
