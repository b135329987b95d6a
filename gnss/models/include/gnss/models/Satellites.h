// The vocabulary of satellites and observations: the one-byte satellite
// number over eight systems (GPS G01-G37, GLONASS R01-R32, Galileo E01-E49,
// SBAS S20-S58, NavIC I01-I14, QZSS J01-J10, BeiDou C01-C63), system
// letters, carrier frequencies (Hz) and wavelengths (m), the observation
// items of a slot and the 232 RINEX observation codes. Method: constant
// tables (frequencies from Constants.h) and pure functions. Limits: a
// number outside a system's range is 0 (none); BeiDou C31-C63 take the free
// numbers 159-191. The program's names of the systems, the satellite texts
// it parses and its stored slot record are the desktop's gnss/SatelliteSlots.h.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "gnss/models/Constants.h"
#include "utils/SatSystem.h"

namespace gnss::models {

using SatNumber = uint8_t;
using SatSet = std::bitset<256>;
using ObsSet = uint32_t;  // bit i for item i (1..18)

// the program's table of codes (1..232), then GLONASS G3's data and pilot
// trackings 3I and 3Q (233..240), which the RINEX 3 tables gained later
constexpr int kRinexObsCodeCount = 240;

int SystemLetterToIndex(std::string_view text, bool emptyAsGps);
std::string SystemIndexToLetter(int index);
SatNumber MakeSatNumber(int numberInSystem, int system);
int SatNumberToSystem(SatNumber sat);
inline SatSystem SatSystemOfSat(SatNumber sat) { return SatSystemOf(SatNumberToSystem(sat)); }
inline SatNumber MakeSatNumber(int numberInSystem, SatSystem system) {
    return MakeSatNumber(numberInSystem, gnss::Index(system));
}
void SplitSatNumber(SatNumber sat, int& system, int& numberInSystem);
int SatNumberToPrn(SatNumber sat);
// "G05", "R12", "S20"; 0 gives "Nack00"; a number of no system "?NNN".
std::string SatNumberToText(SatNumber sat);
std::string SatSetToText(const SatSet& set);
// The lowest and highest satellite numbers of a system and how many numbers
// within the system it has (1 to count). BeiDou's lie in two runs (C01 to
// C30 at 211 to 240, C31 to C63 at 159 to 191): iterate by MakeSatNumber.
void SatIterationRange(int system, int& first, int& last, int& count);

double CarrierFrequency(int system, int item, int k);
double SatCarrierFrequency(SatNumber sat, int item, int k);
double CarrierWavelength(int system, int item, int k);
double CarrierWavelengthOrOne(int system, int item, int k);

// The slot items 1..18 are band (1..6) by kind (1 code, 2 phase, 3 Doppler);
// 19..24 the signal strength of bands 1..6 (kind 4). Inline: every
// observation of every epoch read or written asks them.
inline int ObsSlotIndex(int band, int kind) {
    if (band < 1 || band > 6 || kind < 1 || kind > 4) return 0;
    return kind == 4 ? 18 + band : (band - 1) * 3 + kind;
}
inline int ItemBand(int item) {
    if (item >= 1 && item <= 18) return (item - 1) / 3 + 1;
    if (item >= 19 && item <= 24) return item - 18;
    return 0;
}
inline int ItemKind(int item) {
    if (item >= 1 && item <= 18) return (item - 1) % 3 + 1;
    if (item >= 19 && item <= 24) return 4;
    return 0;
}
int SignalStrengthItem(int item);
uint32_t ObsSetToMask(ObsSet set);
ObsSet MaskToObsSet(uint32_t mask);
inline bool InObsSet(int item, ObsSet set) { return item >= 0 && item <= 31 && ((set >> item) & 1u); }
int ObsItemIndex(std::string_view name);
std::string ObsItemName(int item);
std::string ObsItemList();
int BandIndex(std::string_view name);
std::string BandList();
int KindIndex(std::string_view name);
std::string KindName(int kind);
std::string KindLongName(int kind);
std::string KindList();
// 1..232, 0 when the code is none of them.
int RinexObsCodeIndex(std::string_view code);
// The code of index 1..232; empty otherwise.
std::string RinexObsCode(int index);
int ModelKeywordIndex(std::string_view text);

}  // namespace gnss::models
