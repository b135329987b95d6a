/*
 * Turns CMR frames into observation epochs and station data. FindFrame passes a frame's bytes to
 * reader_, whose callbacks deliver observations, a reference position or a station name.
 * Observations with the same time gather in epoch_; a new time, a new reference position or the
 * end of the stream flushes what has gathered. Code ranges arrive without their whole
 * milliseconds, so they are resolved first and the phases are built on them. The epoch and the
 * header may both be null, as when the parser just looks for frames.
 */
#include "rawfiles/CmrParser.h"
#include "utils/Text.h"
#include "gnss/EphemerisStore.h"
#include "gnss/SatelliteSlots.h"

#include <algorithm>
#include <cmath>

namespace qvx {

namespace {

// Metres light travels in one millisecond, the step by which a received code range is ambiguous.
constexpr double kLightMs = 299792.458;

// 0 stays 0 for no value; otherwise 1 gives 30 and 7 gives 42.
uint8_t L1Quality(int n) { return n == 0 ? 0 : static_cast<uint8_t>(28 + 2 * n); }
uint8_t L2Quality(int n) { return static_cast<uint8_t>(4 * n); }

// Items are numbered from 1: item 4 is stored in Items[3] but marked by bit 4 of Present, so bit 0
// stays unused.
void Put(ObsSlotRecord& s, int item, double value, uint8_t quality) {
    s.Items[item - 1].value = value;
    s.Items[item - 1].quality = quality;
    s.Present |= 1u << item;
}

}  // namespace

TQVX_CMR_Parser::TQVX_CMR_Parser(int state, TQVX_FileHeader* header, TQVX_Ephem* ephem, TQVX_CustomEpoch* epoch,
                                 const RFileInfo& info, gnss::models::GpsTime startTime)
    : TQVX_RTC_Parser(state, header, ephem, epoch, info, startTime), reader_(StartTime, leapSeconds_) {
    fileType_ = 7;
    suffix_ = ".cmr";
    // TakeObservations dereferences epoch_ unchecked, so it is hooked up only when there is an
    // epoch.
    if (epoch_) reader_.OnObservations = [this](const cmr::Observations& o) { TakeObservations(o); };
    reader_.OnReferencePosition = [this](const cmr::ReferencePosition& p) { TakeReferencePosition(p); };
    reader_.OnStationName = [this](const std::string& name) {
        if (header_) header_->MarkerName = text::DecodeEightBit(name, 60);
    };
}

bool TQVX_CMR_Parser::FindFrame(const uint8_t* buffer, int fill, int& pos, bool decode, int& length) {
    return FindFrameBy(buffer, fill, pos, decode, length, cmr::FrameAt, [this](const uint8_t* f, size_t n) {
        messageNumber_ = f[2];
        // The length without the six bytes of framing: a frame of 106 bytes counts as 100.
        messageLength_ = static_cast<int>(n) - 6;
        if (OnBeforeMessage) OnBeforeMessage(messageNumber_);
        reader_.Feed(f, n);
        if (OnAfterMessage) OnAfterMessage(messageNumber_);
    });
}

void TQVX_CMR_Parser::Finish(std::vector<int32_t>& fileIds) {
    // Must come first: the bytes still buffered can add satellites to the epoch or start another.
    DecodeRemaining();
    // The epoch in hand is complete once the stream has ended.
    if (epoch_ && epoch_->SlotCount() > 0) FlushEpoch();
    if (epoch_) epoch_->ClearSlots();
    filled_ = 0;
    TQVX_RTC_Parser::Finish(fileIds);
}

// Wavelength in metres, or 0 when a GLONASS satellite's frequency channel is not known; callers
// must test for 0 before using it.
double TQVX_CMR_Parser::Wavelength(gnss::models::SatNumber sat, int system, int item) const {
    int k = 0;
    if (gnss::SatSystemOf(system) == gnss::SatSystem::Glonass) {
        // Marks an unknown channel. Zero cannot serve, since it is a valid GLONASS channel. The
        // reference epoch is asked first, then the ephemerides.
        k = -128;
        if (ReferenceEpoch) {
            const int slot = ReferenceEpoch->SlotOfSat(sat);
            if (slot >= 0) k = ReferenceEpoch->GlonassChannel(ReferenceEpoch->Slot(slot));
        }
        if (k == -128 && epoch_ && epoch_->Ephemerides())
            if (const gnss::models::EphemData* e = epoch_->Ephemerides()->EphemDataOf(sat)) k = e->freqNum;
        if (k == -128) return 0;
    }
    return gnss::models::CarrierWavelength(system, item, k);
}

void TQVX_CMR_Parser::TakeObservations(const cmr::Observations& o) {
    system_ = o.System;
    const gnss::models::GpsTime t = o.Time;
    TQVX_CustomEpoch& e = *epoch_;
    // Messages with an unchanged time add to the same epoch, so satellites of several systems can
    // share it. The slots are cleared after the flush so that none carries over into the new time.
    if (e.GPSTime != t) {
        if (e.SlotCount() > 0) FlushEpoch();
        e.ClearSlots();
        filled_ = 0;
        e.Solution = SolutionBlock{};
    }
    e.GPSTime = t;
    for (const cmr::Satellite& r : o.Satellites) {
        const gnss::models::SatNumber sat = gnss::models::MakeSatNumber(r.Prn, system_);
        // A satellite already in the epoch keeps its first record; a repeat is dropped.
        if (sat == 0 || e.SlotOfSat(sat) >= 0) continue;
        // The satellite is built apart and joins the epoch only when whole.
        ObsSlotRecord s;
        ClearObsSlot(&s);
        s.Sat = sat;
        s.System = static_cast<uint8_t>(system_);
        s.Elevation = std::nan("");
        // The items of the L1 code and phase: 4 and 5 for P code, otherwise 1 and 2.
        const int c1 = r.PCode ? 4 : 1, p1 = r.PCode ? 5 : 2;
        const double lambda1 = Wavelength(sat, system_, p1);
        if (lambda1 == 0) continue;
        // Code counts eighths of an L1 cycle: 8000 is 1000 cycles, about 190.29 m at the GPS L1
        // wavelength.
        const double modular = lambda1 * r.Code / 8;
        const int n = ResolveAmbiguity(sat, kLightMs, modular, t);
        // Zero means the whole milliseconds were not found, and without them neither code nor
        // phase can be formed. With n = 70 and the 190.29 m above, the range is about 20985662.35
        // m.
        if (n == 0) continue;
        const double l1Code = n * kLightMs + modular;
        Put(s, c1, l1Code, L1Quality(r.Snr1));
        // The carrier is sent as an offset from the code in 1/256 cycle, so a Carrier of 256 puts
        // the phase one wavelength below the code range. The phase is kept in metres.
        if (r.PhaseValid) Put(s, p1, l1Code - lambda1 * r.Carrier / 256, 0);
        if (r.L2) {
            const bool gloC = gnss::SatSystemOf(system_) == gnss::SatSystem::Glonass && !r.L2P;
            const int c2 = gloC ? 7 : 10, p2 = gloC ? 8 : 11;
            // L2Diff is in centimetres relative to the L1 code: 250 adds 2.5 m.
            if (r.L2CodeValid) Put(s, c2, r.L2Diff * 0.01 + l1Code, L2Quality(r.Snr2));
            if (r.L2PhaseValid) {
                const double lambda2 = Wavelength(sat, system_, p2);
                if (lambda2 != 0) Put(s, p2, l1Code - lambda2 * r.L2Carrier / 256, L2Quality(r.Snr2));
            }
        }
        if (gnss::SatSystemOf(system_) == gnss::SatSystem::Glonass && ReferenceEpoch) {
            const int slot = ReferenceEpoch->SlotOfSat(sat);
            if (slot >= 0) s.GlonassK = static_cast<int8_t>(ReferenceEpoch->GlonassChannel(ReferenceEpoch->Slot(slot)));
        }
        const int index = e.AddSlot(sat);
        e.Slot(index) = s;
        ++filled_;
    }
    e.UpdateObsMask();
}

void TQVX_CMR_Parser::TakeReferencePosition(const cmr::ReferencePosition& p) {
    // The epoch in hand was observed before this position: it is written
    // (or dropped) under the position it was observed at.
    if (epoch_ && epoch_->SlotCount() > 0) {
        FlushEpoch();
        epoch_->ClearSlots();
        filled_ = 0;
    }
    station_ = {p.X, p.Y, p.Z};
    CheckStationChange();
    if (header_) {
        header_->ApproxX = p.X;
        header_->ApproxY = p.Y;
        header_->ApproxZ = p.Z;
        // The header may have no antenna; the offsets are then dropped.
        if (header_->Antenna) {
            header_->Antenna->Height = p.AntennaHeight;
            header_->Antenna->DeltaE = p.East;
            header_->Antenna->DeltaN = p.North;
        }
    }
}

}  // namespace qvx
