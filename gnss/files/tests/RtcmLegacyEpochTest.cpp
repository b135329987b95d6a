// The one rule that joins legacy GPS and GLONASS blocks into epochs, on
// block orders real receivers and converters send.
#include "gnss/files/RtcmLegacyEpoch.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace qvx;

namespace {

// Block times count from a base of 1000000 s, so a case can name a second before 0 and still get a
// positive time: "R-2s0:5" lies at second 999998.
constexpr gnss::models::GpsTime kSecond = gnss::models::kTicksPerSecond;
constexpr gnss::models::GpsTime kBase = 1000000 * kSecond;

// "G5s1:3,4": a GPS block at second 5 with the flag set, satellites 3 and 4
// ("R" GLONASS; ":" with nothing after it: an empty block); "S:GR" a
// station message naming GPS and GLONASS.
RtcmObsBlock Block(const std::string& text) {
    RtcmObsBlock b;
    const bool glonass = text[0] == 'R';
    // Only the letter R is tested, so any other first letter makes a GPS block.
    b.MessageNumber = glonass ? 1012 : 1004;
    // The time is the text between the letter and the 's', sign included: in "R-2s0:5" the 's' is
    // at index 3, so substr(1, 2) gives "-2". The flag is the single digit after the 's'.
    const size_t s = text.find('s'), colon = text.find(':');
    b.Time = kBase + std::stoll(text.substr(1, s - 1)) * kSecond;
    b.Synchronous = text[s + 1] - '0';
    std::stringstream ids(text.substr(colon + 1));
    // "R25s0:" leaves nothing to read, so the block carries a time but no satellites. Ids are
    // stored as they come: "1,1" fills two entries, which is how a case sends a repeated
    // satellite.
    for (std::string id; std::getline(ids, id, ',');)
        if (!id.empty()) b.Sats[static_cast<size_t>(b.Count++)].Id = std::stoi(id);
    return b;
}

// Each epoch handed on as "5:g2r1" (second, GPS and GLONASS satellites),
// "|" where the blocks ended and Flush began.
std::string Pair(const std::vector<std::string>& blocks, rtcm::LegacyEpochPairer::Counts* counts = nullptr) {
    rtcm::LegacyEpochPairer p;
    std::string out;
    // Set before the first Add, because epochs are handed on from within Add as well as from
    // Flush. Both blocks must carry the epoch's time even when one system is missing and its count
    // is 0.
    p.OnEpoch = [&](rtcm::LegacyEpoch&& e) {
        EXPECT_EQ(e.Gps.Time, e.Time);
        EXPECT_EQ(e.Glonass.Time, e.Time);
        // No blank at the start or right after the bar, so the text reads "30:g2r0|60:g2r0".
        if (!out.empty() && out.back() != '|') out += ' ';
        out += std::to_string((e.Time - kBase) / kSecond) + ":g" + std::to_string(e.Gps.Count) + "r" +
               std::to_string(e.Glonass.Count);
    };
    for (const std::string& b : blocks)
        if (b[0] == 'S')
            p.Expect(b.find('G') != std::string::npos, b.find('R') != std::string::npos);
        else
            p.Add(Block(b));
    // The bar parts epochs that went on while blocks came in from those still open until Flush. A
    // text ending in "|" means nothing was left waiting.
    out += '|';
    p.Flush();
    // Read after Flush, since epochs it hands on count too: with GLONASS two seconds early, both
    // epochs without GLONASS (2 and 3) come after the bar.
    if (counts) *counts = p.Tally();
    return out;
}

}  // namespace

TEST(LegacyEpochPairer, JoinsTheBlocksOfOneInstantOnly) {
    struct Case {
        const char* what;
        std::vector<std::string> blocks;
        const char* epochs;
        // Filled by position from the table below, so a change of order here would compile and
        // silently swap the expected counts.
        int withoutGlonass, withoutGps, late, repeated;
    };
    // A missing GLONASS block counts only once GLONASS is expected, from observations seen or from
    // a station message. GPS alone gives 0, and so do empty GLONASS blocks; "S:GR" with three GPS
    // blocks gives 3. The flag works alike: a clear flag on the first GPS block hands the epoch on
    // at once, so R0 then comes late, whereas after a joined epoch G1s0 waits for R1.
    const Case cases[] = {
        {"the standard's order: GPS with the flag, GLONASS clearing it",
         {"G0s1:1,2", "R0s0:1", "G1s1:1,2", "R1s0:1"},
         "0:g2r1 1:g2r1|",
         0,
         0,
         0,
         0},
        {"GPS only, the flag clear: each epoch at once", {"G0s0:1,2,3", "G1s0:1,2,3"}, "0:g3r0 1:g3r0|", 0, 0, 0, 0},
        {"GPS only with the flag set and empty GLONASS blocks of another time (str2str's 1012)",
         {"G30s1:1,2", "R25s0:", "G60s1:1,2", "R55s0:"},
         "30:g2r0|60:g2r0",
         0,
         0,
         0,
         0},
        {"GLONASS dated two seconds early: joined by instant, two seconds late",
         {"G0s1:1", "R-2s0:5", "G1s1:1", "R-1s0:5", "G2s1:1", "R0s0:5", "G3s1:1", "R1s0:5"},
         "-2:g0r1 -1:g0r1 0:g1r1 1:g1r1|2:g1r0 3:g1r0",
         2,
         2,
         0,
         0},
        {"GLONASS dated a second late: its epoch goes on once a later instant comes",
         {"G0s1:1", "R1s0:5", "G1s1:1", "R2s0:5", "G2s1:1"},
         "0:g1r0 1:g1r1|2:g1r1",
         1,
         0,
         0,
         0},
        {"the flag cleared in every message: both systems still joined",
         {"G0s1:1", "R0s0:5", "G1s0:1", "R1s0:5", "R2s0:5", "G2s0:1"},
         "0:g1r1 1:g1r1 2:g1r1|",
         0,
         0,
         0,
         0},
        {"a GLONASS block missing: its GPS goes on alone when the next epoch is complete",
         {"G0s1:1", "R0s0:5", "G1s1:1", "G2s1:1", "R2s0:5"},
         "0:g1r1 1:g1r0 2:g1r1|",
         1,
         0,
         0,
         0},
        {"a GLONASS block missing for longer than the open span",
         {"G0s1:1", "R0s0:5", "G1s1:1", "G2s1:1", "G3s1:1", "G4s1:1", "G5s1:1", "G6s1:1", "G7s1:1"},
         "0:g1r1 1:g1r0|2:g1r0 3:g1r0 4:g1r0 5:g1r0 6:g1r0 7:g1r0",
         7,
         0,
         0,
         0},
        {"a block of an instant already handed on: counted, not joined",
         {"G0s1:1", "R0s0:5", "G1s1:1", "R1s0:5", "R0s0:6"},
         "0:g1r1 1:g1r1|",
         0,
         0,
         1,
         0},
        {"one system's epoch in two messages, one satellite in both", {"G0s1:1,2", "G0s1:2,3", "R0s0:5"}, "0:g3r1|", 0, 0, 0, 1},
        {"the first GPS block clears the flag before any GLONASS came",
         {"G0s0:1", "R0s0:5", "G1s0:1", "R1s0:5"},
         "0:g1r0 1:g1r1|",
         0,
         0,
         1,
         0},
        {"GLONASS first from a station that names both: the first epoch joined too",
         {"S:GR", "R0s0:5", "G0s1:1", "R1s0:5", "G1s1:1"},
         "0:g1r1|1:g1r1",
         0,
         0,
         0,
         0},
        {"a station naming GLONASS that sends none: GPS epochs wait for the next instant, none lost",
         {"S:GR", "G0s0:1", "G1s0:1", "G2s0:1"},
         "0:g1r0 1:g1r0|2:g1r0",
         3,
         0,
         0,
         0},
        {"the stream goes back by more than a minute: begun anew",
         {"G100s0:1", "G101s0:1", "G0s0:1", "G1s0:1"},
         "100:g1r0 101:g1r0 0:g1r0 1:g1r0|",
         0,
         0,
         0,
         0},
    };
    for (const Case& c : cases) {
        rtcm::LegacyEpochPairer::Counts n;
        // The case's description goes with each check, as a failure inside the loop would not show
        // which row it came from.
        EXPECT_EQ(Pair(c.blocks, &n), c.epochs) << c.what;
        EXPECT_EQ(n.WithoutGlonass, c.withoutGlonass) << c.what;
        EXPECT_EQ(n.WithoutGps, c.withoutGps) << c.what;
        EXPECT_EQ(n.LateBlocks, c.late) << c.what;
        EXPECT_EQ(n.RepeatedSatellites, c.repeated) << c.what;
    }
}

// What could not be paired is told, each kind on its own line.
TEST(LegacyEpochPairer, NotesTellWhatWasNotPaired) {
    rtcm::LegacyEpochPairer p;
    // No OnEpoch is set, so Add and Flush must work without one. Second 0 is joined; R2 completes
    // second 2, which sends second 1 on with GPS alone; R1 then comes too late.
    for (const char* b : {"G0s1:1", "R0s0:5", "G1s1:1", "G2s1:1,1", "R2s0:5", "R1s0:4,6"}) p.Add(Block(b));
    p.Flush();
    const std::vector<std::string> notes = p.Notes();
    // ASSERT stops the test here if the count differs, as the lines below index the notes.
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0],
              "1 legacy epochs (1003/1004) without GLONASS observations of their instant, in a stream that has "
              "sent GLONASS or whose station names it");
    // The late R1 block counts as one message, with its satellites 4 and 6 told separately.
    EXPECT_EQ(notes[1],
              "1 legacy observation messages (2 satellites) not kept: they came after the epoch of their instant had gone on");
    // From "G2s1:1,1": the repeat lies within one block here, not across two messages as in the
    // table above.
    EXPECT_EQ(notes[2], "1 satellites sent twice in one legacy epoch, kept once");
}
