/*
 * Turns version text into one comparable integer and looks up carrier phase shifts in one of two
 * tables, chosen by the firmware number. Wavelength queries pass straight through to the
 * gnss::models functions.
 */
#include "gnss/PhaseTables.h"

#include "gnss/SatelliteSlots.h"

#include <cstdio>
#include <string>

namespace qvx {

// Indexed as [system][band]. Row 0 and column 0 are placeholders because QuarterCycleShift accepts
// both numbers from 1 upwards.
const QuarterCycleTable kQuarterCycleTableOld = {
    {0, 0, 0, 0, 0, 0, 0},        {0, 0, -0.25, 0.25, 0, 0, -0.25},  // GPS
    {0, 0, -0.25, 0.25, 0, 0, 0},                                    // GLONASS
    {0, 0, 0, 0, 0, 0, 0},                                           // Galileo
    {0, 0, 0, 0, 0, 0, 0},                                           // SBAS
    {0, 0, 0, 0, 0, 0, 0},                                           // IRNSS
    {0, 0, 0, 0, 0, 0, 0},        {0, 0, 0, 0, 0, 0, 0.25},          // QZSS
    {0, 0, 0, 0, 0, 0, 0},                                           // BeiDou
};

const QuarterCycleTable kQuarterCycleTableNew = {
    {0, 0, 0, 0, 0, 0, 0},
    {0, 0, -0.25, 0.25, 0, 0.25, -0.25},  // GPS
    {0, 0, -0.25, 0.25, 0, 0.25, 0},      // GLONASS
    {0, 0.5, 0.25, 0.5, 0.25, 0.25, 0},   // Galileo
    {0, 0, 0, 0, 0, 0, 0},                // SBAS
    {0, 0, 0, 0, 0, 0, 0},                // IRNSS
    {0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0.25, 0, 0.25, 0.25},  // QZSS
    {0, 0, 0, 0, 0, 0.25, 0},        // BeiDou
};

// "5.3.2" gives 50302 and "5.3" gives 50300, since missing parts stay 0. Text that does not start
// with a number returns the fallback.
int32_t FirmwareNumberOf(std::string_view text, int32_t fallback) {
    // The copy supplies the terminating null that sscanf needs and a string_view does not promise.
    const std::string digits(text.substr(0, text.find_first_not_of("0123456789.")));
    int a = 0, b = 0, c = 0;
    return std::sscanf(digits.c_str(), "%d.%d.%d", &a, &b, &c) >= 1 ? a * 10000 + b * 100 + c : fallback;
}

double TQVX_PhaseTables::QuarterCycleShift(int system, int band) const {
    if (system < 1 || system > 8 || band < 1 || band > 6) return 0;
    // For system 3, band 1 the old table gives 0 and the new one 0.5.
    const QuarterCycleTable& t = firmware_ < kFirmwareSplit ? kQuarterCycleTableOld : kQuarterCycleTableNew;
    return t[system][band];
}

double TQVX_PhaseTables::Wavelength(int system, int item, int k) const {
    return gnss::models::CarrierWavelength(system, item, k);
}

double TQVX_PhaseTables::WavelengthOrOne(int system, int item, int k) const {
    return gnss::models::CarrierWavelengthOrOne(system, item, k);
}

}  // namespace qvx
