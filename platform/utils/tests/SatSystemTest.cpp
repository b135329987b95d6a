#include "utils/SatSystem.h"

#include <gtest/gtest.h>

namespace {

using gnss::SatSystem;

// Stored codes: the observation-slot and ephemeris bytes of every project
// and file; the letters: RINEX 3.04 table 1 (system identifiers); the RTKLIB
// bits: rtklib.h of RTKLIB 2.4.3.
TEST(SatSystem, CodesLettersNamesAndRtklibBits) {
    struct Row {
        int code;
        SatSystem system;
        const char* letter;
        const char* name;
        int rtklibBit;
    } const rows[] = {
        {0, SatSystem::None, "", "", 0},
        {1, SatSystem::Gps, "G", "GPS", 0x01},
        {2, SatSystem::Glonass, "R", "GLONASS", 0x04},
        {3, SatSystem::Galileo, "E", "Galileo", 0x08},
        {4, SatSystem::Sbas, "S", "SBAS", 0x02},
        {5, SatSystem::Irnss, "I", "IRNSS", 0x40},
        {6, SatSystem::Reserved, "", "", 0},
        {7, SatSystem::Qzss, "J", "QZSS", 0x10},
        {8, SatSystem::Beidou, "C", "BeiDou", 0x20},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(gnss::Index(r.system), r.code);
        EXPECT_EQ(gnss::SatSystemOf(r.code), r.system);
        EXPECT_EQ(gnss::RinexLetter(r.system), r.letter);
        EXPECT_EQ(gnss::EnglishName(r.system), r.name);
        EXPECT_EQ(gnss::RtklibSystemBit(r.system), r.rtklibBit);
        if (*r.letter) EXPECT_EQ(gnss::SatSystemFromLetter(r.letter[0]), r.system);
    }
    // Outside 1..8, and letters that are no system (lower case included).
    for (int code : {-1, 9, 255}) EXPECT_EQ(gnss::SatSystemOf(code), SatSystem::None) << code;
    for (char c : {'g', ' ', 'X', '\0', 'M'}) EXPECT_EQ(gnss::SatSystemFromLetter(c), SatSystem::None) << int(c);
    static_assert(sizeof(SatSystem) == 1, "stored as one byte");
}

}  // namespace
