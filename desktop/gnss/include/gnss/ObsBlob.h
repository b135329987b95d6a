// The stored form of one satellite's observations in one epoch (the Obs
// column of SatHeader) and the RINEX observation code written for each slot
// item. Code is kept to 0.1 mm against the first code value (to the
// centimetre in blobs written before), carrier phase (metres) and Doppler
// (Hz) as singles; a phase difference a single cannot hold to 0.01 mm is
// kept as a double, so no observation loses precision. The RINEX
// loss-of-lock and signal-strength digits of code and phase are kept whole,
// a band's signal strength at the precision it arrived in.
#pragma once

#include "gnss/SatelliteSlots.h"

#include <jet/Variant.h>

#include <cstdint>
#include <span>
#include <vector>

namespace dao {
class Recordset;
}

namespace qvx {

// Kinds byte: bit k for kind k (1 code, 2 phase, 3 Doppler, 4 strength).
// Bit 5 marks a phase difference stored as an 8-byte double: only written
// where a single would lose the phase (a band far from the reference code).
constexpr uint8_t kPhaseAsDouble = 0x20;
// Bit 0 marks a code stored as a 4-byte count of 0.1 mm (else 2 bytes of
// centimetres); bit 6 marks the two indicator bytes (code, phase) that
// follow the flags: bits 0-2 the RINEX loss-of-lock indicator, bits 4-7
// the RINEX signal-strength digit (0 none).
constexpr uint8_t kCodeFine = 0x01;
constexpr uint8_t kIndicators = 0x40;
// Bit 7 of the band set marks the range shift (an 8-byte double, metres)
// that follows it: what the import added to code and phase when it moved
// the epoch off the receiver's time tag.
constexpr uint8_t kRangeShift = 0x80;
// Bit 7 of a band's kinds marks its signal strength in dB-Hz (a single)
// after the Doppler: a strength finer than the whole quality of the flags.
constexpr uint8_t kStrengthFine = 0x80;
// the reference, band set and shift, six bands of every kind at their widest
constexpr int kMaxObsBlob = 9 + 8 + 6 * (2 + 4 + 8 + 4 + 2 + 4);

struct ObsBandRecord {
    int16_t code = 0;      // centimetres from the reference (without kCodeFine)
    int32_t codeFine = 0;  // 0.1 mm from the reference (with kCodeFine)
    float phase = 0;       // metres from the reference
    double phaseWide = 0;  // the same as a double when kPhaseAsDouble is set
    float doppler = 0;     // Hz
    uint8_t kinds = 0;
    uint8_t flags = 0;                              // bits 0-6 code quality (127 none), bit 7 phase loss of lock
    uint8_t codeIndicator = 0, phaseIndicator = 0;  // with kIndicators
    float strength = 0;                             // dB-Hz, with kStrengthFine
};

struct ObsPacked {
    double reference = 0;
    uint8_t bandSet = 0;  // bit b for band b (1..6), kRangeShift
    double shift = 0;     // metres, with kRangeShift
    std::vector<ObsBandRecord> bands;
};

// items[i] is slot item i + 1 (1..18); strengths[b] the fine strength of
// band b + 1 (the slot's Strength, 0 for none; optional).
bool PackObs(gnss::models::ObsSet set, const ObsItemValue* items, ObsPacked& packed, double shift = 0,
             const float* strengths = nullptr);
gnss::models::ObsSet UnpackObs(const ObsPacked& packed, ObsItemValue* items, float* strengths = nullptr);
std::vector<uint8_t> SerializeObs(const ObsPacked& packed);
// Bytes consumed; -1 when the bytes end inside a record or the band set is
// not one of bands 1..6.
int DeserializeObs(const uint8_t* buffer, int length, ObsPacked& packed);
// Null when nothing can be packed.
dao::Variant ObsToVariant(gnss::models::ObsSet set, const ObsItemValue* items, double shift = 0,
                          const float* strengths = nullptr);
// The same into out, in the room of the bytes it holds (Null when nothing
// can be packed): a slot packed epoch after epoch makes no new storage.
void ObsToVariantIn(gnss::models::ObsSet set, const ObsItemValue* items, double shift, const float* strengths, dao::Variant& out);
// Raises ExceptionQVX "Variant is not byte array", "VarArray2OBSR: too small
// buffer" (over kMaxObsBlob bytes) or "Bad Blob size" (truncated or overlong).
// shift (when given) receives the stored range shift, 0 for none.
// strengths (when given, six) receive the bands' fine strengths, 0 for none.
gnss::models::ObsSet VariantToObs(const dao::Variant& value, ObsItemValue* items, double* shift = nullptr,
                                  float* strengths = nullptr);
// VariantToObs of a stored blob's bytes.
gnss::models::ObsSet BytesToObs(std::span<const uint8_t> bytes, ObsItemValue* items, double* shift = nullptr,
                                float* strengths = nullptr);
// VariantToObs of field `index` of the recordset's current row, with the
// bytes read where the engine keeps them; a Null field gives no observations
// when nullIsNone, else VariantToObs's error.
gnss::models::ObsSet FieldToObs(dao::Recordset& r, int index, ObsItemValue* items, double* shift = nullptr,
                                bool nullIsNone = false, float* strengths = nullptr);

// The RINEX code index (1..kRinexObsCodeCount, 0 none) written for item 1..24 of system
// 1..8 in RINEX version code 1..9. itemSets[s] is the item set of system s
// (index 0 unused).
int RinexCodeForItem(int version, int system, int item, bool caPhaseOption, const gnss::models::ObsSet* itemSets);

}  // namespace qvx
