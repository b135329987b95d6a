/*
 * Converts between decoded RTCM observations and the epoch's satellite slots, in which a band owns
 * three neighbouring items: code, phase and Doppler. Legacy blocks and MSM epochs are written into
 * slots, and slots can be turned back into an MSM epoch. Both fill functions replace the previous
 * content of the epoch and finish by refreshing its observation mask. Where several MSM signals
 * compete for one band, the lowest rank wins, and the signal chosen is remembered in a map that
 * the reverse conversion reads to name it again.
 */
#include "rawfiles/RtcmSlots.h"

#include "rawfiles/Rinex3Writer.h"
#include "gnss/SatelliteSlots.h"
#include "rawfiles/RinexReader.h"

#include <cmath>

namespace qvx {

namespace {

constexpr int kRinexVersion = 9;  // RINEX 3.04: the code tables of the newest signalCodes

std::string UnknownName(const rtcm::MsmObservation& o) {
    return std::string(gnss::RinexLetter(o.System)) + " signal " + std::to_string(o.SignalId) +
           (o.Signal.empty() ? "" : " (" + o.Signal + ")");
}

// Writes one legacy satellite into a new slot. An unknown satellite, or one that already has a
// slot, is skipped, so the first of two duplicates is kept.
void FillSlot(TQVX_CustomEpoch& epoch, const RtcmSatRecord& r, bool glonass, gnss::models::ObsSet& all) {
    const auto [system, number] = rtcm::LegacySatellite(r.Id, glonass);
    const gnss::models::SatNumber sat = gnss::models::MakeSatNumber(number, system);
    if (sat == 0 || epoch.SlotOfSat(sat) >= 0) return;
    const int index = epoch.AddSlot(sat);
    ObsSlotRecord& s = epoch.Slot(index);
    // The frequency number is sent with an offset of 7, so 8 becomes channel 1 and 0 becomes
    // channel -7.
    if (glonass) s.GlonassK = static_cast<int8_t>(r.Frequency - 7);
    const bool sbas = gnss::SatSystemOf(system) == gnss::SatSystem::Sbas;
    // The code indicator chooses the group of items: on L1, code and phase go to items 1 and 2 or
    // to 4 and 5; on L2 to 7 and 8 or to 10 and 11.
    const int c1 = r.L1Code ? 4 : 1, p1 = r.L1Code ? 5 : 2;
    const int c2 = r.L2Code == 0 ? 7 : 10, p2 = r.L2Code == 0 ? 8 : 11;
    // The strength arrives in quarters of a dB-Hz: 181 means 45.25 and gives a quality of 45,
    // while the fine strength below keeps the fraction.
    const auto q1 = static_cast<uint8_t>(std::nearbyint(r.L1Cnr / 4));
    const auto q2 = static_cast<uint8_t>(std::nearbyint(r.L2Cnr / 4));
    auto put = [&](int item, double value, bool slip, uint8_t quality, double cnr) {
        if (!std::isfinite(value)) return;
        s.Items[item - 1].value = value;
        // the loss of lock on phases only, as RINEX flags it
        s.Items[item - 1].lossOfLock = slip ? 1 : 0;
        s.Items[item - 1].quality = quality;
        s.Present |= 1u << item;
        // the strength in the 1/4 dB-Hz it came in
        if (gnss::models::ItemKind(item) == 1) SetFineStrength(s, gnss::models::ItemBand(item), cnr / 4);
    };
    // The L1 code range is the condition for everything else: without it neither the phase nor the
    // L2 values are stored.
    if (std::isfinite(r.L1Pseudorange)) {
        put(sbas ? 1 : c1, r.L1Pseudorange, false, q1, r.L1Cnr);
        put(sbas ? 2 : p1, r.L1Phase, r.L1Slip, q1, r.L1Cnr);
        // SBAS sends L1 only: an L2 of theirs has no band to go to
        if (!sbas) {
            put(c2, r.L2Pseudorange, false, q2, r.L2Cnr);
            put(p2, r.L2Phase, r.L2Slip, q2, r.L2Cnr);
        }
    }
    all |= s.Present;
}

}  // namespace

// The time comes from the GPS block, which must therefore have it set even when just GLONASS
// satellites were received. The counts are reset at the end, so the same blocks cannot be entered
// twice.
void FillEpochFromBlocks(TQVX_CustomEpoch& epoch, RtcmObsBlock& gps, RtcmObsBlock& glonass) {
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

// Enters the signals one by one. A signal has to pass the name lookup, the whole-millisecond step
// and the check for a finite value before it may claim its band; one dropped earlier does not
// displace a usable signal.
void FillEpochFromMsm(TQVX_CustomEpoch& epoch, const rtcm::MsmEpoch& msm, SignalCodeMap& signalCodes, MsmSlotNotes& notes,
                      const WholeMsFunction& wholeMs) {
    epoch.GPSTime = msm.Time;
    epoch.ClearSlots();
    epoch.Solution = SolutionBlock{};
    // the rank each satellite's band was filled with
    std::map<std::pair<int, int>, int> ranks;
    for (const rtcm::MsmObservation& o : msm.Observations) {
        const int system = gnss::Index(o.System);
        const gnss::models::SatNumber sat = gnss::models::MakeSatNumber(o.Satellite, system);
        if (sat == 0) continue;
        const Rinex3Signal rs = o.Signal.empty() ? Rinex3Signal{} : Rinex3ReadSignal(kRinexVersion, system, "C" + o.Signal);
        if (rs.item <= 0) {
            ++notes.Unknown[UnknownName(o)];
            continue;
        }
        double code = o.Code, phase = o.Phase;
        if (o.ModuloMs) {
            // The code range is preferred for finding the milliseconds, with the phase range as
            // substitute. A count of zero or less means unresolved, and the signal is dropped
            // instead of being stored with a range far too short.
            const int ms = wholeMs ? wholeMs(sat, std::isfinite(code) ? code : phase, msm.Time) : 0;
            if (ms <= 0) {
                ++notes.ModuloDropped;
                continue;
            }
            // Code and phase are both in metres and lack the same milliseconds. A count of 70 adds
            // about 20985472 m to each; a value that is not a number stays so.
            code += ms * rtcm::kLightMs;
            phase += ms * rtcm::kLightMs;
        }
        if (!std::isfinite(code) && !std::isfinite(phase)) continue;
        int slot = epoch.SlotOfSat(sat);
        if (slot < 0) {
            slot = epoch.AddSlot(sat);
            if (slot < 0) continue;
        }
        ObsSlotRecord& r = epoch.Slot(slot);
        if (o.System == gnss::SatSystem::Glonass && o.GlonassChannel != -128) r.GlonassK = static_cast<int8_t>(o.GlonassChannel);
        const auto key = std::make_pair(slot, rs.band);
        if (auto it = ranks.find(key); it != ranks.end()) {
            if (it->second <= rs.rank) continue;  // a better signal filled the band
            // The new signal may lack items the old one had, so all three are cleared first. For a
            // band starting at item 7 these are bits 7, 8 and 9; otherwise an old Doppler could
            // remain beside a new code.
            for (int k = 0; k < 3; ++k) r.Present &= ~(1u << (rs.item + k));
        }
        ranks[key] = rs.rank;
        const auto bandKey = std::make_pair(system, rs.band);
        // The map outlives the epoch and keeps the best-ranked signal seen for a system and band,
        // so a poorer signal in a later epoch does not replace the name.
        if (auto it = signalCodes.find(bandKey);
            it == signalCodes.end() || Rinex3ReadSignal(kRinexVersion, system, "C" + it->second).rank > rs.rank)
            signalCodes[bandKey] = o.Signal;
        const auto quality =
            static_cast<uint8_t>(std::isfinite(o.Cnr) && o.Cnr >= 0.5 ? std::min(126.0, std::nearbyint(o.Cnr)) : 0);
        auto put = [&](int item, double value, uint8_t lli) {
            ObsItemValue& v = r.Items[static_cast<size_t>(item - 1)];
            v.value = value;
            v.lossOfLock = lli;
            v.quality = quality;
            r.Present |= 1u << item;
        };
        // the strength in the 1/16 dB-Hz of MSM5 and MSM7 (whole in MSM4)
        SetFineStrength(r, rs.band, quality != 0 ? o.Cnr : 0);
        if (std::isfinite(code)) put(rs.item, code, 0);
        // Bit 0 of the flag marks a loss of lock and bit 1 an unresolved half cycle, so both
        // together give 3.
        if (std::isfinite(phase)) put(rs.item + 1, phase, static_cast<uint8_t>((o.Slip ? 1 : 0) | (o.HalfCycle ? 2 : 0)));
        if (std::isfinite(o.Rate)) {
            const double lambda = epoch.ItemWavelength(slot, rs.item + 1);
            // A growing range means a negative Doppler: 190.3 m/s at a wavelength of 0.1903 m
            // gives -1000 Hz. Without a usable wavelength the Doppler is left out.
            if (lambda > 0 && lambda != 1) put(rs.item + 2, -o.Rate / lambda, 0);
        }
    }
    epoch.UpdateObsMask();
}

// The reverse of FillEpochFromMsm. Bit n of systems selects system n, so 6 selects systems 1 and
// 2. Signals without an MSM number are left out and, if skipped is given, counted there by name.
void MsmEpochFromSlots(const TQVX_CustomEpoch& epoch, uint16_t systems, const SignalCodeMap& signalCodes, rtcm::MsmEpoch& out,
                       std::map<std::string, int>* skipped, const TQVX_MeasuredPhases* phases) {
    out = rtcm::MsmEpoch{};
    out.Time = epoch.GPSTime;
    auto& e = const_cast<TQVX_CustomEpoch&>(epoch);  // slots are read only
    for (int i = 0; i < e.SlotCount(); ++i) {
        const ObsSlotRecord& r = e.Slot(i);
        const int system = r.System;
        if (system < 1 || system > 8 || !(systems & (1u << system))) continue;
        int number = 0, sys = 0;
        gnss::models::SplitSatNumber(static_cast<gnss::models::SatNumber>(r.Sat), sys, number);
        const gnss::SatSystem s = gnss::SatSystemOf(system);
        if (rtcm::MsmSatelliteId(s, number) == 0) continue;
        for (int band = 1; band <= 6; ++band) {
            const int item = gnss::models::ObsSlotIndex(band, 1);
            // a band of code, or of phase alone (RINEX 2's L1 of a C/A receiver)
            if (!((r.Present >> item) & 3u)) continue;
            // The signal name comes from the map if possible, otherwise from the item's default
            // RINEX code without its first letter: "C1C" gives "1C".
            std::string signal;
            if (auto it = signalCodes.find({system, band}); it != signalCodes.end()) signal = it->second;
            if (signal.empty()) {
                const std::string code = gnss::models::RinexObsCode(Rinex3CodeForItem(kRinexVersion, system, item));
                if (code.size() == 3) signal = code.substr(1);
            }
            const int id = rtcm::MsmSignalId(s, signal);
            if (id == 0) {
                if (skipped)
                    ++(*skipped)[std::string(gnss::RinexLetter(s)) + " " +
                                 (signal.empty() ? "band " + std::to_string(band) : signal)];
                continue;
            }
            rtcm::MsmObservation o;
            o.System = s;
            o.Satellite = number;
            o.SignalId = id;
            o.Signal = signal;
            const bool code = (r.Present >> item) & 1u;
            o.Code = code ? r.Items[static_cast<size_t>(item - 1)].value : NAN;
            const double cnr = BandStrength(r, band);
            // The strength is sent with a code range and left as not a number for a band of phase
            // alone.
            o.Cnr = code && cnr >= 0.5 && cnr < 127 ? cnr : NAN;
            // a GLONASS carrier only where the satellite's channel is known
            const int k = s == gnss::SatSystem::Glonass ? e.GlonassChannel(r) : 0;
            const bool known = s != gnss::SatSystem::Glonass || (k >= -7 && k <= 6);
            // the carrier's wavelength, which a phase in metres is counted in
            const double f = known ? e.ItemFrequency(i, item + 1) : 0;
            const double lambda = f > 0 ? gnss::kSpeedOfLight / f : 0;
            o.Wavelength = lambda > 0 && lambda != 1 ? lambda : 0;
            if ((r.Present >> (item + 1)) & 1u) {
                const ObsItemValue& p = r.Items[static_cast<size_t>(item)];
                ObsValue stored;
                e.GetObs(i, item + 1, stored);
                const double cycles = phases ? phases->Cycles(e, i, item + 1) : stored.Value;
                // With a wavelength, the phase is counted in cycles, by the measured phases if
                // given, and turned into metres. Without one, the slot's own value is passed on
                // unchanged.
                o.Phase = o.Wavelength > 0 && std::isfinite(cycles) ? cycles * o.Wavelength : p.value;
                // A phase passed on without a wavelength also reports a slip where its offset was
                // set anew, because the receiver would otherwise take the jump for motion.
                o.Slip = (p.lossOfLock & 1) != 0 || (o.Wavelength == 0 && phases && phases->Recentred(e, i, item + 1));
                o.HalfCycle = (p.lossOfLock & 2) != 0;
            }
            if (((r.Present >> (item + 2)) & 1u) && o.Wavelength > 0)
                o.Rate = -r.Items[static_cast<size_t>(item + 1)].value * o.Wavelength;
            if (s == gnss::SatSystem::Glonass && known) o.GlonassChannel = k;
            out.Observations.push_back(std::move(o));
        }
    }
}

}  // namespace qvx
