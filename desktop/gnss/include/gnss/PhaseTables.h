// The receiver-firmware-dependent phase tables of one reader or writer: the
// quarter-cycle shifts (cycles) that align the carrier phase of each system
// and band with the others, and the carrier-wavelength variant. Each reader,
// writer and epoch holds its own choice, so a result never depends on which
// import or export ran before.
#pragma once

#include <cstdint>
#include <string_view>

namespace qvx {

// Shifts in cycles by system index 1..8 (row 0 unused) and band 1..6 (column 0 unused).
using QuarterCycleTable = double[9][7];
// Firmware numbers below 30700 (3.7.0).
extern const QuarterCycleTable kQuarterCycleTableOld;
// Firmware numbers 30700 and above.
extern const QuarterCycleTable kQuarterCycleTableNew;

constexpr int32_t kFirmwareSplit = 30700;

// The firmware number a.b.c -> a*10000 + b*100 + c of a version text, read
// up to the first character that is neither a digit nor a point ("1.24"
// gives 12400); the fallback when the text starts with no number.
int32_t FirmwareNumberOf(std::string_view text, int32_t fallback);

class TQVX_PhaseTables {
public:
    // The tables of firmware 30700 and above until a firmware number is known,
    // as the native log reader starts.
    TQVX_PhaseTables() = default;
    explicit TQVX_PhaseTables(int32_t firmware) { SelectForFirmware(firmware); }

    // Chooses the quarter-cycle table (below 30700 or not) and the wavelength
    // variant (above 30699 or not) of a receiver's firmware number (a.b.c as
    // a*10000 + b*100 + c).
    void SelectForFirmware(int32_t firmware) { firmware_ = firmware; }
    int32_t Firmware() const { return firmware_; }

    // Cycles; 0 outside system 1..8 or band 1..6.
    double QuarterCycleShift(int system, int band) const;
    bool NewWavelengthVariant() const { return firmware_ > kFirmwareSplit - 1; }
    // Metres, of the variant in force. Both variants carry the frequencies of
    // the shared frequency table; GLONASS uses channel k.
    double Wavelength(int system, int item, int k) const;
    double WavelengthOrOne(int system, int item, int k) const;

private:
    int32_t firmware_ = kFirmwareSplit;
};

}  // namespace qvx
