#include "gnss/PhaseTables.h"

#include "gnss/Satellites.h"

namespace qvx {

const QuarterCycleTable kQuarterCycleTableOld = {
    {0, 0, 0, 0, 0, 0, 0},
    {0, 0, -0.25, 0.25, 0, 0, -0.25},  // GPS
    {0, 0, -0.25, 0.25, 0, 0, 0},      // GLONASS
    {0, 0, 0, 0, 0, 0, 0},             // Galileo
    {0, 0, 0, 0, 0, 0, 0},             // SBAS
    {0, 0, 0, 0, 0, 0, 0},             // IRNSS
    {0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0.25},          // QZSS
    {0, 0, 0, 0, 0, 0, 0},             // BeiDou
};

const QuarterCycleTable kQuarterCycleTableNew = {
    {0, 0, 0, 0, 0, 0, 0},
    {0, 0, -0.25, 0.25, 0, 0.25, -0.25},     // GPS
    {0, 0, -0.25, 0.25, 0, 0.25, 0},         // GLONASS
    {0, 0.5, 0.25, 0.5, 0.25, 0.25, 0},      // Galileo
    {0, 0, 0, 0, 0, 0, 0},                   // SBAS
    {0, 0, 0, 0, 0, 0, 0},                   // IRNSS
    {0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0.25, 0, 0.25, 0.25},          // QZSS
    {0, 0, 0, 0, 0, 0.25, 0},                // BeiDou
};

double TQVX_PhaseTables::QuarterCycleShift(int system, int band) const {
    if (system < 1 || system > 8 || band < 1 || band > 6) return 0;
    const QuarterCycleTable& t = firmware_ < kFirmwareSplit ? kQuarterCycleTableOld : kQuarterCycleTableNew;
    return t[system][band];
}

double TQVX_PhaseTables::Wavelength(int system, int item, int k) const { return CarrierWavelength(system, item, k); }

double TQVX_PhaseTables::WavelengthOrOne(int system, int item, int k) const {
    return CarrierWavelengthOrOne(system, item, k);
}

}  // namespace qvx
