// gnss/files' RTCM 3 epochs and the project's observation slots. A legacy
// GPS and GLONASS block pair fills the bands its codes name (C/A or P on
// L1, L2 by its code indicator; SBAS L1 only), the CNR on a quarter scale.
// MSM epochs and the slots go both ways: each signal
// of a decoded epoch goes to the band its RINEX 3 code fills (the best-ranked
// tracking attribute of a band and satellite wins, as the RINEX reader
// ranks them), with code and phase in metres, Doppler in hertz from the
// phase-range rate, CNR in whole dB-Hz on the band's code and the loss of
// lock (bit 0) and half-cycle ambiguity (bit 1) on its phase; and a record
// set's slots become the observations an encoder sends, under the signal
// the file was read with.
#pragma once

#include "gnss/Epoch.h"
#include "gnss/files/RtcmMsmEpoch.h"
#include "gnss/files/RtcmStream.h"
#include "rawfiles/PhaseOffsets.h"
#include "rawfiles/SignalCodes.h"

#include <functional>
#include <map>
#include <string>

namespace qvx {

struct MsmSlotNotes {
    // "E sig 7" and the like: signalCodes of no RINEX 3 code the slots keep, with their counts
    std::map<std::string, int> Unknown;
    int ModuloDropped = 0;  // MSM1-3 ranges whose whole milliseconds no approximate range gave
};

// Whole milliseconds of an MSM1-3 range, from an approximate range of the
// satellite at the time; 0 when there is none.
using WholeMsFunction = std::function<int(gnss::models::SatNumber sat, double moduloRange, gnss::models::GpsTime time)>;

// Fills the epoch's slots (cleared first) and time from the GPS block and
// the GLONASS block of the same instant; both blocks' counts are cleared.
void FillEpochFromBlocks(TQVX_CustomEpoch& epoch, RtcmObsBlock& gps, RtcmObsBlock& glonass);

// Fills the epoch's slots (cleared first) and time from an MSM epoch; the
// signal each band was filled with joins signalCodes.
void FillEpochFromMsm(TQVX_CustomEpoch& epoch, const rtcm::MsmEpoch& msm, SignalCodeMap& signalCodes, MsmSlotNotes& notes,
                      const WholeMsFunction& wholeMs = {});

// The observations of an epoch's slots of the given systems (bit i for
// system index i), each band under the file's signal for it (the export's
// default code where the file kept none); bands of no MSM signal are left
// out and counted in skipped. The phases go as measured (phases: the
// record set's, Begin called for the epoch; without them the stored values in
// cycles), in metres of the satellite's carrier; a GLONASS phase whose
// satellite's channel is unknown goes as stored, a new lock where the import
// re-centred it.
void MsmEpochFromSlots(const TQVX_CustomEpoch& epoch, uint16_t systems, const SignalCodeMap& signalCodes, rtcm::MsmEpoch& out,
                       std::map<std::string, int>* skipped = nullptr, const TQVX_MeasuredPhases* phases = nullptr);

}  // namespace qvx
