#include "rawfiles/CmrParser.h"
#include "utils/Text.h"

#include "core/TextRoutines.h"
#include "gnss/EphemerisStore.h"
#include "gnss/Satellites.h"

#include <algorithm>
#include <cmath>

namespace qvx {

namespace {

constexpr uint8_t kStx = 0x02, kEtx = 0x03;
constexpr GpsTime kWindow = 2400000;  // 240 s
constexpr double kLightMs = 299792.458;

uint8_t L1Quality(int n) { return n == 0 ? 0 : static_cast<uint8_t>(28 + 2 * n); }
uint8_t L2Quality(int n) { return static_cast<uint8_t>(4 * n); }

void Put(ObsSlotRecord& s, int item, double value, uint8_t quality) {
    s.Items[item - 1].value = value;
    s.Items[item - 1].quality = quality;
    s.Present |= 1u << item;
}

}  // namespace

uint8_t TQVX_CRCCMR::Sum(const uint8_t* bytes, int count) {
    unsigned sum = 0;
    for (int i = 1; i < count; ++i) sum += bytes[i];
    return static_cast<uint8_t>(sum & 0xFF);
}

bool TQVX_CRCCMR::Check(const uint8_t* bytes, int count) const { return Sum(bytes, count) == bytes[count]; }

TQVX_CMR_Parser::TQVX_CMR_Parser(int state, TQVX_FileHeader* header, TQVX_Ephem* ephem, TQVX_CustomEpoch* epoch,
                                 const RFileInfo& info, GpsTime startTime)
    : TQVX_RTC_Parser(state, header, ephem, epoch, info, startTime) {
    crc_ = std::make_unique<TQVX_CRCCMR>();
    fileType_ = 7;
    suffix_ = ".cmr";
}

bool TQVX_CMR_Parser::FindFrame(const uint8_t* buffer, int fill, int& pos, bool decode, int& length) {
    for (; pos < fill; ++pos) {
        if (buffer[pos] != kStx) continue;
        if (fill - pos < 7) {
            if (atEnd_) continue;
            return false;
        }
        if (buffer[pos + 1] != 0) continue;
        const int n = buffer[pos + 3];
        if (fill - pos < n + 6) {
            if (atEnd_) continue;
            return false;
        }
        if (buffer[pos + n + 5] != kEtx || !crc_->Check(buffer + pos, n + 4)) continue;
        length = n + 6;
        const int start = pos;
        pos += length;
        if (decode) {
            messageNumber_ = buffer[start + 2];
            messageLength_ = n;
            DecodeMessage(buffer + start + 2, n);
        }
        return true;
    }
    return false;
}

void TQVX_CMR_Parser::Finish(std::vector<int32_t>& fileIds) {
    DecodeRemaining();
    // The epoch in hand is complete once the stream has ended.
    if (epoch_ && epoch_->SlotCount() > 0) FlushEpoch();
    if (epoch_) epoch_->ClearSlots();
    filled_ = 0;
    TQVX_RTC_Parser::Finish(fileIds);
}

// payload: the type byte, the length byte, then the data.
void TQVX_CMR_Parser::DecodeMessage(const uint8_t* payload, int length) {
    if (OnBeforeMessage) OnBeforeMessage(messageNumber_);
    if (payload[0] == 0x93)
        DecodeCmr(payload + 2, length);
    else if (payload[0] == 0x94)
        DecodeCmrPlus(payload + 2, length);
    if (OnAfterMessage) OnAfterMessage(messageNumber_);
}

double TQVX_CMR_Parser::Wavelength(SatNumber sat, int system, int item) const {
    int k = 0;
    if (SatSystemOf(system) == SatSystem::Glonass) {
        k = -128;
        if (ReferenceEpoch) {
            const int slot = ReferenceEpoch->SlotOfSat(sat);
            if (slot >= 0) k = ReferenceEpoch->GlonassChannel(ReferenceEpoch->Slot(slot));
        }
        if (k == -128 && epoch_ && epoch_->Ephemerides())
            if (const EphemData* e = epoch_->Ephemerides()->EphemDataOf(sat)) k = e->freqNum;
        if (k == -128) return 0;
    }
    return CarrierWavelength(system, item, k);
}

void TQVX_CMR_Parser::DecodeCmr(const uint8_t* data, int length) {
    int bit = 0;
    const int bits = length * 8;
    auto need = [&](int n) { return bit + n <= bits; };
    if (!need(16)) return;
    (void)ReadBits(data, bit, 1, 3);
    stationId_ = static_cast<int>(ReadBits(data, bit, 1, 5));
    messageType_ = static_cast<int>(ReadBits(data, bit, 1, 3));
    satCount_ = static_cast<int>(ReadBits(data, bit, 1, 5));
    if (messageType_ != 0 && messageType_ != 3) return;
    if (!need(32)) return;
    int64_t ms = static_cast<int64_t>(ReadBits(data, bit, 1, 18));
    system_ = messageType_ == 3 ? 2 : 1;
    if (SatSystemOf(system_) == SatSystem::Glonass) ms = (ms + int64_t{leapSeconds_} * 1000) % 240000;
    bit += 14;  // clock-bias validity and offset
    const GpsTime c = ms < 120000 ? kWindow / 2 : 0;
    const GpsTime x = StartTime + c;
    const GpsTime t = x - (x % kWindow) + ms * 10;
    if (!epoch_) return;
    TQVX_CustomEpoch& e = *epoch_;
    if (e.GPSTime != t) {
        if (e.SlotCount() > 0) FlushEpoch();
        e.ClearSlots();
        filled_ = 0;
        e.Solution = SolutionBlock{};
    }
    e.GPSTime = t;
    for (int i = 0; i < satCount_; ++i) {
        if (!need(64)) break;
        const int prn = static_cast<int>(ReadBits(data, bit, 1, 5));
        const int pcode = static_cast<int>(ReadBits(data, bit, 1, 1));
        const int phaseValid = static_cast<int>(ReadBits(data, bit, 1, 1));
        const int l2 = static_cast<int>(ReadBits(data, bit, 1, 1));
        const double code = static_cast<double>(ReadBits(data, bit, 1, 24));
        const double carrier = static_cast<double>(static_cast<int64_t>(ReadBits(data, bit, 0, 20)));
        const int snr1 = static_cast<int>(ReadBits(data, bit, 1, 4));
        bit += 8;
        int l2p = 0, l2CodeValid = 0, l2PhaseValid = 0, snr2 = 0;
        double l2Diff = 0, l2Carrier = 0;
        if (l2) {
            if (!need(56)) break;
            bit += 1;
            l2p = static_cast<int>(ReadBits(data, bit, 1, 1));
            l2CodeValid = static_cast<int>(ReadBits(data, bit, 1, 1));
            l2PhaseValid = static_cast<int>(ReadBits(data, bit, 1, 1));
            bit += 4;
            l2Diff = static_cast<double>(static_cast<int64_t>(ReadBits(data, bit, 0, 16)));
            l2Carrier = static_cast<double>(static_cast<int64_t>(ReadBits(data, bit, 0, 20)));
            snr2 = static_cast<int>(ReadBits(data, bit, 1, 4));
            bit += 8;
        }
        const SatNumber sat = MakeSatNumber(prn, system_);
        if (sat == 0 || e.SlotOfSat(sat) >= 0) continue;
        // The satellite is built apart and joins the epoch only when whole.
        ObsSlotRecord s;
        ClearObsSlot(&s);
        s.Sat = sat;
        s.System = static_cast<uint8_t>(system_);
        s.Elevation = std::nan("");
        const int c1 = pcode ? 4 : 1, p1 = pcode ? 5 : 2;
        const double lambda1 = Wavelength(sat, system_, p1);
        if (lambda1 == 0) continue;
        const double modular = lambda1 * code / 8;
        const int n = ResolveAmbiguity(sat, kLightMs, modular, t);
        if (n == 0) continue;
        const double l1Code = n * kLightMs + modular;
        Put(s, c1, l1Code, L1Quality(snr1));
        if (phaseValid) Put(s, p1, l1Code - lambda1 * carrier / 256, 0);
        if (l2) {
            const bool gloC = SatSystemOf(system_) == SatSystem::Glonass && !l2p;
            const int c2 = gloC ? 7 : 10, p2 = gloC ? 8 : 11;
            if (l2CodeValid) Put(s, c2, l2Diff * 0.01 + l1Code, L2Quality(snr2));
            if (l2PhaseValid) {
                const double lambda2 = Wavelength(sat, system_, p2);
                if (lambda2 != 0) Put(s, p2, l1Code - lambda2 * l2Carrier / 256, L2Quality(snr2));
            }
        }
        if (SatSystemOf(system_) == SatSystem::Glonass && ReferenceEpoch) {
            const int slot = ReferenceEpoch->SlotOfSat(sat);
            if (slot >= 0) s.GlonassK = static_cast<int8_t>(ReferenceEpoch->GlonassChannel(ReferenceEpoch->Slot(slot)));
        }
        const int index = e.AddSlot(sat);
        e.Slot(index) = s;
        ++filled_;
    }
    e.UpdateObsMask();
}

void TQVX_CMR_Parser::DecodeCmrPlus(const uint8_t* data, int length) {
    if (length < 3) return;
    const int station = data[0], page = data[1], pages = data[2];
    if (pages != plusPages_) {
        plusPages_ = pages;
        plusReceived_ = 0;
        plusTotal_ = 0;
    }
    plusStation_ = station;
    if (page != plusReceived_) return;
    const int size = std::min(length - 3, 7);
    // Pages beyond the assembly buffer are refused, never written past it.
    if (size <= 0 || 7 * page + size > static_cast<int>(plus_.size())) return;
    std::copy(data + 3, data + 3 + size, plus_.begin() + 7 * page);
    plusTotal_ += size;
    ++plusReceived_;
    if (page == pages) {
        ReadPlusRecords();
        plusPages_ = 0;
        plusReceived_ = 0;
        plusTotal_ = 0;
    }
}

void TQVX_CMR_Parser::ReadPlusRecords() {
    int pos = 0;
    for (int r = 0; r < 3 && pos + 2 <= plusTotal_; ++r) {
        const int type = plus_[static_cast<size_t>(pos)], len = plus_[static_cast<size_t>(pos + 1)];
        const uint8_t* d = plus_.data() + pos + 2;
        const int avail = plusTotal_ - pos - 2;
        if (type == 2 && avail >= 19) {
            int bit = 0;
            const double x = static_cast<double>(static_cast<int64_t>(ReadBits(d, bit, 0, 34))) * 0.001;
            const double h = static_cast<double>(static_cast<int64_t>(ReadBits(d, bit, 0, 14))) * 0.001;
            const double y = static_cast<double>(static_cast<int64_t>(ReadBits(d, bit, 0, 34))) * 0.001;
            const double east = static_cast<double>(static_cast<int64_t>(ReadBits(d, bit, 0, 14))) * 0.001;
            const double z = static_cast<double>(static_cast<int64_t>(ReadBits(d, bit, 0, 34))) * 0.001;
            const double north = static_cast<double>(static_cast<int64_t>(ReadBits(d, bit, 0, 14))) * 0.001;
            // The epoch in hand was observed before this position: it is
            // written (or dropped) under the position it was observed at.
            if (epoch_ && epoch_->SlotCount() > 0) {
                FlushEpoch();
                epoch_->ClearSlots();
                filled_ = 0;
            }
            station_ = {x, y, z};
            CheckStationChange();
            if (header_) {
                header_->ApproxX = x;
                header_->ApproxY = y;
                header_->ApproxZ = z;
                if (header_->Antenna) {
                    header_->Antenna->Height = h;
                    header_->Antenna->DeltaE = east;
                    header_->Antenna->DeltaN = north;
                }
            }
        } else if (type == 3 && avail >= 8) {
            const std::string name = text::Trim(std::string(reinterpret_cast<const char*>(d), 8));
            if (!name.empty() && header_) header_->MarkerName = name.substr(0, 60);
        }
        pos += 2 + len;
    }
}

}  // namespace qvx
