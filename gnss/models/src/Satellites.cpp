#include "gnss/models/Satellites.h"

#include "utils/GccBugs.h"
#include "utils/Text.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace gnss::models {

namespace {

// By stored system code: the satellite number of number 1 within the
// system, and the first, last and count of the numbers iterated.
struct SystemRow {
    int base;
    int first, last, count;
};

// Index 0 unused.
constexpr SystemRow kSystems[9] = {
    {0, 0, 0, 0},        {1, 1, 37, 37},  // GPS
    {38, 38, 69, 32},                     // GLONASS
    {71, 71, 119, 49},                    // Galileo
    {101, 120, 158, 39},                  // SBAS
    {241, 241, 254, 14},                  // NavIC
    {255, 255, 255, 0},                   // reserved code 6
    {193, 193, 202, 10},                  // QZSS
    {211, 159, 240, 63},                  // BeiDou
};

// BeiDou C01 to C30 are 211 to 240; C31 to C63 take the free numbers 159
// to 191 (a satellite number is one byte in every stored form).
constexpr int kBeidouHigh = 159, kBeidouLowCount = 30, kBeidouLast = 63;

std::array<uint8_t, 256> MakeSatSystemTable() {
    std::array<uint8_t, 256> t{};
    auto fill = [&](int from, int to, SatSystem sys) {
        for (int i = from; i <= to; ++i) t[static_cast<size_t>(i)] = static_cast<uint8_t>(sys);
    };
    fill(1, 37, SatSystem::Gps);
    fill(38, 70, SatSystem::Glonass);
    fill(71, 119, SatSystem::Galileo);
    fill(120, 158, SatSystem::Sbas);  // S20 to S58, the whole SBAS PRN range 120 to 158
    fill(241, 254, SatSystem::Irnss);
    fill(193, 202, SatSystem::Qzss);  // QZSS J01 to J10
    fill(211, 240, SatSystem::Beidou);
    fill(kBeidouHigh, kBeidouHigh + kBeidouLast - kBeidouLowCount - 1, SatSystem::Beidou);
    return t;
}

const std::array<uint8_t, 256> kSatSystem = MakeSatSystemTable();

// By system index (GPS, GLONASS, Galileo, SBAS, NavIC, reserved, QZSS, BeiDou) and band of the slot.
constexpr double kFreq[9][6] = {
    {0, 0, 0, 0, 0, 0},
    {gnss::kGpsL1, gnss::kGpsL1, gnss::kGpsL2, gnss::kGpsL2, gnss::kGpsL5, gnss::kGpsL1},
    {gnss::kGlonassG1, gnss::kGlonassG1, gnss::kGlonassG2, gnss::kGlonassG2, gnss::kGlonassG3, 0},
    {gnss::kGalileoE1, gnss::kGalileoE5, gnss::kGalileoE6, gnss::kGalileoE5b, gnss::kGalileoE5a, 0},
    {gnss::kSbasL1, 0, 0, 0, gnss::kSbasL5, 0},
    {gnss::kNavicL1, 0, 0, 0, gnss::kNavicL5, 0},
    {gnss::kGpsL1, 0, 0, 0, 0, 0},
    {gnss::kGpsL1, gnss::kGpsL1, gnss::kGpsL2, gnss::kQzssL6, gnss::kGpsL5, gnss::kGpsL1},
    {gnss::kBeidouB1I, gnss::kBeidouB1_2, gnss::kBeidouB3I, gnss::kBeidouB2I, gnss::kBeidouB2a, gnss::kBeidouB1C},
};
constexpr double kGlonassStep[6] = {gnss::kGlonassG1Step, gnss::kGlonassG1Step, gnss::kGlonassG2Step, gnss::kGlonassG2Step, 0, 0};

constexpr const char* kItemNames[18] = {"C1", "CP", "DC", "P1", "L1", "D1", "C2", "CP2", "DC2",
                                        "P2", "L2", "D2", "C5", "L5", "D5", "CB", "LB",  "DB"};
constexpr const char* kBandNames[6] = {"C1", "P1", "C2", "P2", "C5", "L1C"};
constexpr const char* kKindNames[4] = {"RN", "PH", "DP", "SS"};
constexpr const char* kKindLongNames[4] = {"PseudoRange", "Phase", "Doppler", "Energy"};
constexpr const char* kModelKeywords[5] = {"ZERO", "FREE", "FRES", "MODL", "MOD1"};

std::vector<std::string> MakeObsCodes() {
    std::vector<std::string> c;
    c.reserve(kRinexObsCodeCount);
    for (const char* s : {"C1", "P1", "L1", "D1", "S1", "C2", "P2", "L2", "D2", "S2"}) c.emplace_back(s);
    for (char band : std::string_view("5678ABCD"))
        for (char kind : std::string_view("CLDS")) c.push_back(std::string{kind, band});
    const char* signals[] = {"1C", "1S", "1L", "1X", "1P", "1W", "1Y", "1M", "1N", "2C", "2D", "2S", "2L", "2X", "2P", "2W", "2Y",
                             "2M", "2N", "5A", "5B", "5C", "5I", "5Q", "5X", "1A", "1B", "1Z", "7I", "7Q", "7X", "8I", "8Q", "8X",
                             "6A", "6B", "6C", "6X", "6Z", "2I", "2Q", "6I", "6Q", "6S", "6L", "3X", "1I", "1Q", "3I", "3Q"};
    for (const char* sig : signals) {
        const bool noCode = sig[1] == 'N';  // codeless P(Y) tracking has no pseudorange code
        for (char kind : std::string_view(noCode ? "LDS" : "CLDS")) c.push_back(std::string{kind} + sig);
    }
    return c;
}

const std::vector<std::string>& ObsCodes() {
    static const std::vector<std::string> codes = MakeObsCodes();
    return codes;
}

std::string JoinNames(const char* const* names, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i) s += ",";
        s += names[i];
    }
    return s;
}

int FindName(const char* const* names, size_t n, std::string_view name) {
    for (size_t i = 0; i < n; ++i)
        if (name == names[i]) return static_cast<int>(i) + 1;
    return 0;
}

}  // namespace

int SystemLetterToIndex(std::string_view text, bool emptyAsGps) {
    std::string t(text);
    MZ_GCC_BUG_IGNORE("-Wrestrict")  // GCC bug 105329: a short literal assigned to a std::string
    if (emptyAsGps && text::Trim(t).empty()) t = "G";
    MZ_GCC_BUG_END
    for (int i = 1; i <= 8; ++i)
        if (t == gnss::RinexLetter(static_cast<SatSystem>(i))) return i;
    return 0;
}

std::string SystemIndexToLetter(int index) { return std::string(gnss::RinexLetter(SatSystemOf(index))); }

SatNumber MakeSatNumber(int n, int system) {
    if (system < 1 || system > 8 || n <= 0) return 0;
    if (SatSystemOf(system) == SatSystem::Beidou && n > kBeidouLowCount)
        return n <= kBeidouLast ? static_cast<SatNumber>(kBeidouHigh + n - kBeidouLowCount - 1) : 0;
    const int s = n + kSystems[system].base - 1;
    if (s < 1 || s > 255 || kSatSystem[static_cast<size_t>(s)] != system) return 0;
    return static_cast<SatNumber>(s);
}

int SatNumberToSystem(SatNumber sat) { return kSatSystem[sat]; }

void SplitSatNumber(SatNumber sat, int& system, int& n) {
    system = SatNumberToSystem(sat);
    if (SatSystemOf(system) == SatSystem::Beidou && sat < kSystems[8].base)
        n = sat - kBeidouHigh + kBeidouLowCount + 1;
    else
        n = SatSystemOf(system) == SatSystem::None ? 0 : sat - kSystems[system].base + 1;
}

int SatNumberToPrn(SatNumber sat) {
    int s, n;
    SplitSatNumber(sat, s, n);
    return n;
}

std::string SatNumberToText(SatNumber sat) {
    if (sat == 0) return "Nack00";
    int s, n;
    SplitSatNumber(sat, s, n);
    char b[8];
    if (s == 0)
        std::snprintf(b, sizeof b, "?%3.3d", static_cast<int>(sat));
    else
        std::snprintf(b, sizeof b, "%s%2.2d", SystemIndexToLetter(s).c_str(), n);
    return b;
}

std::string SatSetToText(const SatSet& set) {
    std::string s;
    for (size_t i = 0; i < 256; ++i)
        if (set.test(i)) s += std::to_string(i) + ",";
    if (!s.empty()) s.back() = ' ';
    return s;
}

void SatIterationRange(int system, int& first, int& last, int& count) {
    if (system < 1 || system > 8) {
        first = last = count = 0;
        return;
    }
    first = kSystems[system].first;
    last = kSystems[system].last;
    count = kSystems[system].count;
}

int SignalStrengthItem(int item) { return ObsSlotIndex(ItemBand(item), 4); }

double CarrierFrequency(int system, int item, int k) {
    const int band = ItemBand(item);
    if (system < 1 || system > 8 || band == 0) return 0;
    double f = kFreq[system][band - 1];
    if (SatSystemOf(system) == SatSystem::Glonass && f != 0) f += k * kGlonassStep[band - 1];
    return f;
}

double SatCarrierFrequency(SatNumber sat, int item, int k) { return CarrierFrequency(SatNumberToSystem(sat), item, k); }

double CarrierWavelength(int system, int item, int k) {
    const double f = CarrierFrequency(system, item, k);
    return f == 0 ? 0 : kSpeedOfLight / f;
}

double CarrierWavelengthOrOne(int system, int item, int k) {
    const double f = CarrierFrequency(system, item, k);
    if (ItemKind(item) != 2 || f == 0) return 1;  // only phase items have unit factor 0
    return kSpeedOfLight / f;
}

uint32_t ObsSetToMask(ObsSet set) { return (set >> 1) & 0x3FFFFu; }
ObsSet MaskToObsSet(uint32_t mask) { return (mask & 0x3FFFFu) << 1; }

int ObsItemIndex(std::string_view name) { return FindName(kItemNames, 18, name); }
std::string ObsItemName(int item) { return item >= 1 && item <= 18 ? kItemNames[item - 1] : ""; }
std::string ObsItemList() { return JoinNames(kItemNames, 18); }
int BandIndex(std::string_view name) { return FindName(kBandNames, 6, name); }
std::string BandList() { return JoinNames(kBandNames, 6); }
int KindIndex(std::string_view name) { return FindName(kKindNames, 4, name); }
std::string KindName(int kind) { return kind >= 1 && kind <= 4 ? kKindNames[kind - 1] : ""; }
std::string KindLongName(int kind) { return kind >= 1 && kind <= 4 ? kKindLongNames[kind - 1] : ""; }
std::string KindList() { return JoinNames(kKindNames, 4); }

int RinexObsCodeIndex(std::string_view code) {
    const auto& c = ObsCodes();
    for (size_t i = 0; i < c.size(); ++i)
        if (c[i] == code) return static_cast<int>(i) + 1;
    return 0;
}

std::string RinexObsCode(int index) {
    const auto& c = ObsCodes();
    return index >= 1 && index <= static_cast<int>(c.size()) ? c[static_cast<size_t>(index) - 1] : "";
}

int ModelKeywordIndex(std::string_view text) {
    const int i = FindName(kModelKeywords, 5, text::ToUpperAscii(text::Trim(text)));
    return i == 0 ? 0 : i - 1;
}

}  // namespace gnss::models
