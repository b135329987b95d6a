// The satellite systems as the suite stores them: one byte, 1 to 8, 0 for
// none. The values are the stored codes of observation slots, ephemeris
// records and project tables, so a cast to or from the byte reads and writes
// the same files; the RINEX 3 letters and English names live here only.
#pragma once

#include <cstdint>
#include <string_view>

namespace gnss {

enum class SatSystem : uint8_t {
    None = 0,
    Gps = 1,
    Glonass = 2,
    Galileo = 3,
    Sbas = 4,
    Irnss = 5,     // NavIC
    Reserved = 6,  // a stored code that no receiver fills: no letter, no satellites
    Qzss = 7,
    Beidou = 8,
};

inline constexpr int kSatSystemCount = 8;  // the codes 1..8

// The stored byte of a system.
constexpr int Index(SatSystem s) { return static_cast<int>(s); }

// A stored byte as a system; a byte outside 1..8 is None.
constexpr SatSystem SatSystemOf(int index) {
    return index >= 1 && index <= kSatSystemCount ? static_cast<SatSystem>(index) : SatSystem::None;
}

// The RINEX 3 system letter (RINEX 3.04 section 3.5): G R E S I J C; none
// for None and Reserved.
constexpr std::string_view RinexLetter(SatSystem s) {
    switch (s) {
        case SatSystem::Gps:
            return "G";
        case SatSystem::Glonass:
            return "R";
        case SatSystem::Galileo:
            return "E";
        case SatSystem::Sbas:
            return "S";
        case SatSystem::Irnss:
            return "I";
        case SatSystem::Qzss:
            return "J";
        case SatSystem::Beidou:
            return "C";
        case SatSystem::None:
        case SatSystem::Reserved:
            break;
    }
    return {};
}

// The system of a RINEX 3 letter (exact, upper case); None for any other
// character.
constexpr SatSystem SatSystemFromLetter(char letter) {
    for (int i = 1; i <= kSatSystemCount; ++i) {
        const std::string_view l = RinexLetter(static_cast<SatSystem>(i));
        if (!l.empty() && l[0] == letter) return static_cast<SatSystem>(i);
    }
    return SatSystem::None;
}

// The English name in reports and log lines; empty for None and Reserved.
// The windows show the localised text of the desktop's string table instead.
constexpr std::string_view EnglishName(SatSystem s) {
    switch (s) {
        case SatSystem::Gps:
            return "GPS";
        case SatSystem::Glonass:
            return "GLONASS";
        case SatSystem::Galileo:
            return "Galileo";
        case SatSystem::Sbas:
            return "SBAS";
        case SatSystem::Irnss:
            return "IRNSS";
        case SatSystem::Qzss:
            return "QZSS";
        case SatSystem::Beidou:
            return "BeiDou";
        case SatSystem::None:
        case SatSystem::Reserved:
            break;
    }
    return {};
}

// The system's bit in RTKLIB's navsys masks (rtklib.h SYS_GPS 0x01, SYS_SBS
// 0x02, SYS_GLO 0x04, SYS_GAL 0x08, SYS_QZS 0x10, SYS_CMP 0x20, SYS_IRN 0x40),
// as rnx2rtkp's pos1-navsys option takes them; 0 for None and Reserved.
constexpr int RtklibSystemBit(SatSystem s) {
    switch (s) {
        case SatSystem::Gps:
            return 0x01;
        case SatSystem::Sbas:
            return 0x02;
        case SatSystem::Glonass:
            return 0x04;
        case SatSystem::Galileo:
            return 0x08;
        case SatSystem::Qzss:
            return 0x10;
        case SatSystem::Beidou:
            return 0x20;
        case SatSystem::Irnss:
            return 0x40;
        case SatSystem::None:
        case SatSystem::Reserved:
            break;
    }
    return 0;
}

}  // namespace gnss
