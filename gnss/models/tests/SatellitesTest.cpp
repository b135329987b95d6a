// The satellite vocabulary: satellite numbers and texts, satellite sets,
// carriers, observation slots and the RINEX observation codes.
#include "gnss/models/Satellites.h"
#include "gnss/models/Constants.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// A system and a number within it pack into one satellite number, and 0 stands for no satellite.
// The pinned values fix the offsets: system 4 adds 100, so 20 gives 120, and system 7 adds 192, so
// 6 gives 198. A number beyond its system's range must give 0, or it would run into another
// system's numbers.
TEST(Satellites, NumbersOfThePart) {
    EXPECT_EQ(gnss::models::MakeSatNumber(20, 4), 120);
    EXPECT_EQ(gnss::models::SatNumberToText(120), "S20");
    EXPECT_EQ(gnss::models::MakeSatNumber(6, 7), 198);  // QZSS J01 to J10 are 193 to 202
    EXPECT_EQ(gnss::models::MakeSatNumber(9, 7), 201);
    EXPECT_EQ(gnss::models::MakeSatNumber(11, 7), 0);
    // BeiDou C01 to C30 keep 211 to 240; C31 to C63 are 159 to 191
    EXPECT_EQ(gnss::models::MakeSatNumber(1, 8), 211);
    EXPECT_EQ(gnss::models::MakeSatNumber(30, 8), 240);
    // The second BeiDou block adds 128 where the first adds 210, so the numbers fall from 240 back
    // to 159 between C30 and C31.
    EXPECT_EQ(gnss::models::MakeSatNumber(31, 8), 159);
    EXPECT_EQ(gnss::models::MakeSatNumber(63, 8), 191);
    EXPECT_EQ(gnss::models::MakeSatNumber(64, 8), 0);
    EXPECT_EQ(gnss::models::SatNumberToText(159), "C31");
    EXPECT_EQ(gnss::models::SatNumberToText(191), "C63");
    // NavIC I01 to I14
    EXPECT_EQ(gnss::models::SatNumberToText(gnss::models::MakeSatNumber(14, 5)), "I14");
    EXPECT_EQ(gnss::models::MakeSatNumber(34, 2), 0);  // 71 is Galileo's
    for (int s = 1; s <= 8; ++s) EXPECT_EQ(gnss::models::MakeSatNumber(0, s), 0);
    EXPECT_EQ(gnss::models::SatNumberToText(0), "Nack00");
    EXPECT_EQ(gnss::models::SatNumberToText(gnss::models::MakeSatNumber(5, 1)), "G05");
    EXPECT_EQ(gnss::models::SatNumberToText(gnss::models::MakeSatNumber(12, 2)), "R12");
    EXPECT_EQ(gnss::models::SystemLetterToIndex("", false), 6);
    EXPECT_EQ(gnss::models::SystemLetterToIndex("  ", true), 1);
}

TEST(Satellites, EveryNumberSplitsAndJoins) {
    for (int sat = 1; sat < 256; ++sat) {
        int system = 0, n = 0;
        gnss::models::SplitSatNumber(static_cast<gnss::models::SatNumber>(sat), system, n);
        // Numbers that belong to no system cannot be rebuilt, so they are skipped.
        if (gnss::SatSystemOf(system) == gnss::SatSystem::None) continue;
        EXPECT_EQ(gnss::models::MakeSatNumber(n, system), sat);
    }
}

TEST(Satellites, SatSetTexts) {
    gnss::models::SatSet s;
    s.set(3).set(5).set(12);
    // Commas separate the members and one blank ends the text; an empty set gives no blank either.
    EXPECT_EQ(gnss::models::SatSetToText(s), "3,5,12 ");
    EXPECT_EQ(gnss::models::SatSetToText(gnss::models::SatSet().set(7)), "7 ");
    EXPECT_EQ(gnss::models::SatSetToText(gnss::models::SatSet()), "");
}

TEST(Satellites, Carriers) {
    // GLONASS carriers depend on the channel: 1602 MHz - 7 * 0.5625 MHz = 1598.0625 MHz.
    EXPECT_DOUBLE_EQ(gnss::models::CarrierFrequency(2, 1, -7), 1598062500);
    EXPECT_EQ(gnss::models::CarrierWavelength(6, 5, 0), 0);
    EXPECT_EQ(gnss::models::CarrierWavelengthOrOne(1, 1, 0), 1);
    EXPECT_DOUBLE_EQ(gnss::models::CarrierWavelengthOrOne(1, 2, 0), gnss::kSpeedOfLight / 1575420000);
    EXPECT_EQ(gnss::models::ObsSlotIndex(6, 4), 24);
    // Set bits count items from 1 and mask bits from 0, so bits 1 and 18 become 0 and 17.
    EXPECT_EQ(gnss::models::ObsSetToMask((1u << 1) | (1u << 18)), 0x20001u);
    EXPECT_EQ(gnss::models::MaskToObsSet(0x20001u), (1u << 1) | (1u << 18));
    // Item 40 lies outside the 32 bits and must be refused even when all are set; shifting a
    // 32-bit value that far is undefined.
    EXPECT_FALSE(gnss::models::InObsSet(40, 0xFFFFFFFFu));
    // Six bands times four kinds make 24 slots, and each must survive being split and joined.
    for (int item = 1; item <= 24; ++item)
        EXPECT_EQ(gnss::models::ObsSlotIndex(gnss::models::ItemBand(item), gnss::models::ItemKind(item)), item);
    EXPECT_EQ(gnss::models::ObsItemIndex("CP2"), 8);
    EXPECT_EQ(gnss::models::ObsItemIndex("cp2"), 0);
    EXPECT_EQ(gnss::models::KindList(), "RN,PH,DP,SS");
}

TEST(Satellites, TheObservationCodes) {
    std::set<std::string> seen;
    for (int i = 1; i <= gnss::models::kRinexObsCodeCount; ++i) {
        const std::string code = gnss::models::RinexObsCode(i);
        ASSERT_FALSE(code.empty()) << i;
        // The insertion fails on a repeated code, which the reverse lookup could not tell apart.
        EXPECT_TRUE(seen.insert(code).second) << code;
        EXPECT_EQ(gnss::models::RinexObsCodeIndex(code), i);
    }
    EXPECT_EQ(gnss::models::RinexObsCode(241), "");
    // First codes of signals as listed.
    const std::pair<const char*, int> firsts[] = {{"C1", 1},    {"C5", 11},   {"SD", 42},   {"C1C", 43},  {"L1N", 75},
                                                  {"C2C", 78},  {"L2N", 114}, {"C5A", 117}, {"C7I", 153}, {"C3X", 221},
                                                  {"C1I", 225}, {"C1Q", 229}, {"S1Q", 232}, {"C3I", 233}, {"S3Q", 240}};
    // The round trip above would still pass if the table were reordered; these fixed positions
    // would not.
    for (const auto& [code, index] : firsts) EXPECT_EQ(gnss::models::RinexObsCodeIndex(code), index) << code;
    EXPECT_EQ(gnss::models::RinexObsCodeIndex("C1N"), 0);
}

TEST(Satellites, CodesOfARealRinex3Header) {
    // demo3.10o (RINEX 3.01): every observation type it lists is a known code.
    std::ifstream r(MZ_TESTDATA_DIR "/rinex/demo3.10o");
    ASSERT_TRUE(r) << "demo3.10o";
    int types = 0;
    std::string line;
    while (std::getline(r, line)) {
        // getline removes only the newline, so a file with CRLF endings leaves the carriage
        // return.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find("END OF HEADER") != std::string::npos) break;
        // RINEX header labels start at column 61, index 60. The 19 characters compared end at 79,
        // hence the length check, which also keeps substr from throwing on short lines.
        if (line.size() < 79 || line.substr(60, 19) != "SYS / # / OBS TYPES") continue;
        // The codes start at index 7, after the system letter and the count, and end before the
        // label. Continuation lines keep the same columns.
        std::istringstream fields(line.substr(7, 53));
        for (std::string code; fields >> code;) {
            EXPECT_NE(gnss::models::RinexObsCodeIndex(code), 0) << code;
            ++types;
        }
    }
    // Without this count the test would pass even if no header line had matched.
    EXPECT_EQ(types, 13);
}

TEST(Satellites, ModelKeywords) {
    // Blanks around a keyword are ignored.
    EXPECT_EQ(gnss::models::ModelKeywordIndex(" mod1 "), 4);
    EXPECT_EQ(gnss::models::ModelKeywordIndex("none"), 0);
}

}  // namespace
