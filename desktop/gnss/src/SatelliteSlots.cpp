/*
 * Turns satellite and version texts into codes and keeps the signal strengths of one observation
 * slot. System indexes run from 1 to 8, with 0 for none. Text that is not a number throws, while
 * an unlisted version or name gives 0 and a missing strength gives NaN. A strength may sit in a
 * float or in the quality byte, so its reader and writer must agree on what a zero float means.
 */
#include "gnss/SatelliteSlots.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace qvx {

namespace {

// By stored system code: the UI text id of the name (the letters are
// gnss::RinexLetter); index 0 unused, 0 none.
constexpr int kSystemNameIds[9] = {0, 226, 248, 678, 684, 913, 0, 700, 703};

// The whole trimmed text must be a number, so "12a" fails, though v may already hold 12 by then.
// The plus sign is skipped by hand because std::from_chars does not accept one.
bool ParseInt(std::string_view s, int& v) {
    const std::string t = text::Trim(s);
    if (t.empty()) return false;
    const char* b = t.data();
    if (*b == '+') ++b;
    auto [p, ec] = std::from_chars(b, t.data() + t.size(), v);
    return ec == std::errc() && p == t.data() + t.size();
}

}  // namespace

std::string SystemIndexToName(int index) {
    if (index < 1 || index > 8 || kSystemNameIds[index] == 0) return {};
    return text::Trim(GetStr(kSystemNameIds[index]));
}

// Compares with the UI texts exactly, case included; if two systems had the same name, the lower
// index would win.
int SystemNameToIndex(std::string_view name) {
    for (int i = 1; i <= 8; ++i)
        if (kSystemNameIds[i] != 0 && SystemIndexToName(i) == name) return i;
    return 0;
}

// Takes a letter and up to two characters for the number, as in "G07". The system is set before
// the number is checked, so it changes even when this throws.
gnss::models::SatNumber ParseSatText(std::string_view text, int& system) {
    system = gnss::models::SystemLetterToIndex(text.substr(0, 1), false);
    int n = 0;
    const std::string_view digits = text.size() > 1 ? text.substr(1, 2) : std::string_view();
    if (!ParseInt(digits, n)) throw ExceptionQVX(FormatText("'%s' is not a valid integer value", std::string(digits)));
    return gnss::models::MakeSatNumber(n, system);
}

gnss::models::SatNumber ParseSatellite(std::string_view text, int& system) {
    int n = 0;
    // A bare number belongs to the system the caller passed in, which then stays as it was.
    if (ParseInt(text, n)) return gnss::models::MakeSatNumber(n, system);
    int s = 0;
    const gnss::models::SatNumber sat = ParseSatText(text::Trim(text), s);
    if (s == 0) throw ExceptionQVX(FormatText("Unknown satellite %s", std::string(text)));
    // Set last, so a failed parse leaves the caller's system untouched.
    system = s;
    return sat;
}

int RinexVersionIndex(std::string_view version) {
    double v = 0;
    if (!TextToFloat(text::Trim(version), '.', v))
        throw EConvertError("'" + std::string(version) + "' is not a valid floating point value");
    // Rounding to hundredths gives an exact key despite binary fractions: "2.11" gives 211, which
    // is code 3. Versions 2.00 and 2.01 share code 1.
    const long key = std::lround(v * 100);
    static const long kVersions[] = {200, 201, 210, 211, 212, 300, 301, 302, 303, 304, 305};
    static const int kCodes[] = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (size_t i = 0; i < std::size(kVersions); ++i)
        if (kVersions[i] == key) return kCodes[i];
    return 0;
}

double BandStrength(const ObsSlotRecord& s, int band) {
    if (band < 1 || band > 6) return std::numeric_limits<double>::quiet_NaN();
    const int code = gnss::models::ObsSlotIndex(band, 1);
    if (!((s.Present >> code) & 1u)) return std::numeric_limits<double>::quiet_NaN();
    // The float wins when it is above zero; otherwise the quality byte is used, where 0 and 255
    // both mean no value.
    if (const float fine = s.Strength[band - 1]; fine > 0) return fine;
    const uint8_t q = s.Items[code - 1].quality;
    return q == 0 || q == 255 ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(q);
}

void SetFineStrength(ObsSlotRecord& s, int band, double dbHz) {
    if (band < 1 || band > 6) return;
    // a fraction below a millionth dB-Hz is the rounding of a whole value
    const bool fine = std::isfinite(dbHz) && dbHz > 0 && dbHz < 127 && std::fabs(dbHz - std::nearbyint(dbHz)) > 1e-6;
    // A whole value such as 45.0 is stored as 0, which sends BandStrength to the quality byte;
    // 45.25 is kept here.
    s.Strength[band - 1] = fine ? static_cast<float>(dbHz) : 0.0f;
}

void ClearObsSlot(ObsSlotRecord* slot) {
    if (!slot) throw ExceptionQVX("ObsSlot not assigned");
    // Zero bytes also clear Present, so BandStrength then gives NaN for each band.
    std::memset(slot, 0, sizeof *slot);
}

}  // namespace qvx
