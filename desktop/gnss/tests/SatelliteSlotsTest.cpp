// The desktop's side of the satellite vocabulary: system names, satellite
// texts as typed, RINEX version codes and the packed observation slot.
#include "gnss/SatelliteSlots.h"

#include "core/Exceptions.h"

#include <gtest/gtest.h>

namespace qvx {
namespace {

TEST(SatelliteSlots, SystemNames) {
    EXPECT_EQ(SystemIndexToName(2), "GLONASS");
    EXPECT_EQ(SystemNameToIndex("QZSS"), 7);
}

// Numbers that SplitSatNumber assigns to no known system are skipped. parsedSystem starts at 0, so
// the right system can only come from the text itself.
TEST(SatelliteSlots, EveryNumberParsesBack) {
    for (int sat = 1; sat < 256; ++sat) {
        int system = 0, n = 0;
        gnss::models::SplitSatNumber(static_cast<gnss::models::SatNumber>(sat), system, n);
        if (gnss::SatSystemOf(system) == gnss::SatSystem::None) continue;
        int parsedSystem = 0;
        EXPECT_EQ(ParseSatellite(gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(sat)), parsedSystem), sat);
        EXPECT_EQ(parsedSystem, system);
    }
}

TEST(SatelliteSlots, ParsingTexts) {
    int system = 2;
    // A bare number is read in the system passed in: slot 12 of system 2 gives 37 + 12 = 49.
    EXPECT_EQ(ParseSatellite("12", system), 49);
    system = 1;
    // A leading letter overrides the system passed in and writes its own back, so 1 becomes 2
    // here.
    EXPECT_EQ(ParseSatellite("R12", system), 49);
    EXPECT_EQ(system, 2);
    EXPECT_THROW(ParseSatellite("X12", system), ExceptionQVX);
    EXPECT_THROW(ParseSatellite("Gxx", system), ExceptionQVX);
    EXPECT_THROW(ParseSatellite("G", system), ExceptionQVX);
    EXPECT_THROW(ParseSatellite("", system), ExceptionQVX);
}

TEST(SatelliteSlots, VersionsAndSlots) {
    EXPECT_EQ(RinexVersionIndex("2.01"), 1);
    EXPECT_EQ(RinexVersionIndex("3.04"), 9);
    EXPECT_EQ(RinexVersionIndex("3.05"), 10);
    // A numeric version outside the known list gives 0, while text that is not a number throws.
    EXPECT_EQ(RinexVersionIndex("3.06"), 0);
    EXPECT_THROW(RinexVersionIndex("x"), EConvertError);
    ObsSlotRecord slot;
    slot.Sat = 5;
    ClearObsSlot(&slot);
    EXPECT_EQ(slot.Sat, 0);
    // A null slot is refused with the program's exception instead of being written through.
    EXPECT_THROW(ClearObsSlot(nullptr), ExceptionQVX);
}

}  // namespace
}  // namespace qvx
