// The program's side of the satellite vocabulary (gnss/models/Satellites.h):
// the systems' names in the user's language, satellite texts as typed or
// read (raising the program's errors), the RINEX version codes and the
// packed observation-slot record the projects store.
#pragma once

#include "gnss/models/Satellites.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qvx {

std::string SystemIndexToName(int index);
int SystemNameToIndex(std::string_view name);
// Raises ExceptionQVX for characters 2-3 that are no integer.
gnss::models::SatNumber ParseSatText(std::string_view text, int& system);
// An integer text is a number within `system`; else a letter and number,
// whose system replaces `system`; an unknown letter raises "Unknown satellite %s".
gnss::models::SatNumber ParseSatellite(std::string_view text, int& system);

// 1..10 for RINEX 2.00 to 3.05; 0 for another version. Raises EConvertError
// for a text that is no number.
int RinexVersionIndex(std::string_view version);

#pragma pack(push, 1)
struct ObsItemValue {
    double value;
    // bits 0-2 the RINEX loss-of-lock indicator (bit 0 a cycle slip, bit 1
    // half-cycle ambiguity, bit 2 anti-spoofing), bits 4-7 the RINEX
    // signal-strength digit of the item as read (0 none)
    uint8_t lossOfLock;
    uint8_t quality;  // signal strength of the band on code items; 255 none
};

// The observations of one satellite in one epoch (421 bytes, no gaps): the
// fields of the slot, then each band's signal strength in dB-Hz where it
// arrived finer than the code item's whole quality byte (0 where the byte
// holds it whole).
struct ObsSlotRecord {
    int32_t EpochID;
    int32_t Sat;
    uint8_t System;
    double TimeOfWeek;
    uint8_t EpochValues1[48];
    double Azimuth;
    double Elevation;  // NaN when unknown
    uint8_t EpochValues2[115];
    int8_t GlonassK;
    uint8_t EpochValues3[16];
    uint32_t Present;
    ObsItemValue Items[18];
    float Strength[6];
};
#pragma pack(pop)
static_assert(sizeof(ObsSlotRecord) == 421, "the slot record is laid out without gaps");

// A band's (1..6) signal strength in dB-Hz as it arrived: the fine value
// where one was kept, else its code item's quality byte; NaN without a code
// item or a strength.
double BandStrength(const ObsSlotRecord& slot, int band);
// Keeps a band's strength at the precision it arrived in (RINEX's three
// decimals, RTCM's 1/16 or 1/4 dB-Hz) beside the code item's quality byte,
// which the caller sets to its whole value; a whole value keeps no fine one.
void SetFineStrength(ObsSlotRecord& slot, int band, double dbHz);

// Raises "ObsSlot not assigned" for none.
void ClearObsSlot(ObsSlotRecord* slot);

}  // namespace qvx
