// Multiple signal messages come from any caster: a payload of any bytes is
// decoded without reading past it, encodes back to a payload that decodes
// to the same cells, assembles into epochs of at most 64 cells a message,
// and fills and empties an epoch's slots without a satellite twice.
#include "gnss/files/RtcmMsm.h"
#include "gnss/files/RtcmMsmEpoch.h"
#include "rawfiles/RtcmSlots.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qvx;
    if (size < 2 || size > 1023) return 0;
    rtcm::MsmMessage m;
    if (!rtcm::DecodeMsm(std::span<const uint8_t>(data, size), m)) return 0;
    if (m.Cells.size() > static_cast<size_t>(rtcm::kMaxMsmCells)) std::abort();
    std::vector<uint8_t> again;
    if (rtcm::EncodeMsm(m, again)) {
        rtcm::MsmMessage back;
        if (!rtcm::DecodeMsm(again, back) || back.Cells.size() != m.Cells.size()) std::abort();
    }
    // the same message twice, the second at the next epoch of its system
    rtcm::MsmAssembler a;
    std::vector<rtcm::MsmEpoch> done;
    const int64_t reference = int64_t{1700} * rtcm::kTicksPerWeek;
    a.Add(m, reference, 18, done);
    m.Header.EpochTime += 1000;
    m.Header.Multiple = false;
    a.Add(m, reference, 18, done);
    rtcm::MsmEpoch last;
    if (a.Flush(last)) done.push_back(last);
    TQVX_Epoch epoch(nullptr, nullptr, true);
    SignalCodeMap signals;
    MsmSlotNotes notes;
    rtcm::MsmEncoder encoder({7, 0, 0});
    for (const auto& e : done) {
        FillEpochFromMsm(epoch, e, signals, notes);
        gnss::models::SatSet seen;
        for (int i = 0; i < epoch.SlotCount(); ++i) {
            const auto sat = static_cast<size_t>(epoch.Slot(i).Sat);
            if (sat == 0 || sat > 255 || seen.test(sat)) std::abort();
            seen.set(sat);
        }
        rtcm::MsmEpoch out;
        MsmEpochFromSlots(epoch, 0xFFFF, signals, out);
        for (const auto& payload : encoder.Encode(out, 18)) {
            rtcm::MsmMessage check;
            if (!rtcm::DecodeMsm(payload, check) || check.Cells.size() > static_cast<size_t>(rtcm::kMaxMsmCells)) std::abort();
        }
    }
    return 0;
}
