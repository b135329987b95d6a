// The whole-cycle phase offsets of a file: the lookup by time, and a merge
// that moves one file's epochs between another file's.
#include "rawfiles/PhaseOffsets.h"

#include "GnssTestDb.h"

#include <gtest/gtest.h>

#include <map>

using namespace qvx;

namespace {

void Row(GnssTestDb& db, int32_t file, int sat, int band, gnss::models::GpsTime from, double cycles) {
    db.project->ExecuteBound("INSERT INTO PhaseOffsets (FileID, SatNum, Band, GpsTimeBeg, Cycles) VALUES (?, ?, ?, ?, ?)",
                             {file, sat, band, dao::Currency{from}, cycles});
}

}  // namespace

// File 2 (epochs 500 to 700) merged into file 1 (epochs up to 400 and from
// 800): file 2's offsets over its span, file 1's own before and after it,
// for a satellite both have and one only file 2 has.
TEST(PhaseOffsets, MergeKeepsEachFilesCyclesOverItsOwnEpochs) {
    GnssTestDb db;
    Row(db, 1, 5, 1, 100, 7);
    Row(db, 1, 5, 1, 850, 9);
    Row(db, 2, 5, 1, 500, 3);
    Row(db, 2, 5, 1, 650, -2);
    Row(db, 2, 9, 2, 600, -4);
    {
        TQVX_PhaseOffsets before;
        before.Load(*db.project, 1);
        EXPECT_EQ(before.Cycles(1, 5, 1, 99), 0);
        EXPECT_EQ(before.Cycles(1, 5, 1, 100), 7);
        EXPECT_EQ(before.Cycles(1, 5, 2, 100), 0);
        EXPECT_EQ(before.Cycles(2, 5, 1, 600), 0);  // file 2 not loaded
    }
    MovePhaseOffsets(*db.project, 2, 1, 500, 700);
    TQVX_PhaseOffsets after;
    after.Load(*db.project, 1);
    after.Load(*db.project, 2);
    struct Case {
        int sat, band;
        gnss::models::GpsTime time;
        double cycles;
    };
    const Case cases[] = {
        {5, 1, 400, 7}, {5, 1, 500, 3}, {5, 1, 649, 3}, {5, 1, 650, -2}, {5, 1, 700, -2}, {5, 1, 800, 7},
        {5, 1, 850, 9}, {9, 2, 400, 0}, {9, 2, 500, 0}, {9, 2, 600, -4}, {9, 2, 700, -4}, {9, 2, 800, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(after.Cycles(1, c.sat, c.band, c.time), c.cycles) << c.sat << " " << c.time;
    EXPECT_EQ(after.Cycles(2, 5, 1, 600), 0);
    dao::Variant left;
    db.project->QueryValueBound("SELECT Count(*) FROM PhaseOffsets WHERE FileID = ?", {2}, 0, left);
    EXPECT_EQ(left.AsInt32(), 0);
}

// The GLONASS phase channels under the same merge: each file's over its own
// epochs; channel 0 is a channel; a satellite a file holds no channel for
// takes none from it (R02 only in file 2, R03 only in file 1).
TEST(PhaseOffsets, MergeKeepsEachFilesPhaseChannelsOverItsOwnEpochs) {
    GnssTestDb db;
    constexpr int r01 = 38, r02 = 39, r03 = 40;
    // given: file 1's R01 (a channel 0 of its header), file 2's R02; file 2's R01 a stand-in
    SavePhaseChannels(*db.project, 1, {{r01, 0}, {r03, 5}}, {r01});
    SavePhaseChannels(*db.project, 2, {{r01, 1}, {r02, -4}}, {r02});
    MovePhaseOffsets(*db.project, 2, 1, 500, 700);
    TQVX_PhaseOffsets after;
    after.Load(*db.project, 1);
    ASSERT_TRUE(after.HasChannels(1));
    const struct {
        gnss::models::GpsTime time;
        std::map<gnss::models::SatNumber, int> channels;
    } cases[] = {
        {0, {{r01, 0}, {r03, 5}}},
        {499, {{r01, 0}, {r03, 5}}},
        {500, {{r01, 1}, {r02, -4}, {r03, 5}}},
        {700, {{r01, 1}, {r02, -4}, {r03, 5}}},
        {701, {{r01, 0}, {r02, -4}, {r03, 5}}},
    };
    for (const auto& c : cases) EXPECT_EQ(after.Channels(1, c.time), c.channels) << c.time;
    // which are given follows each file's epochs too (1 given, -128 none)
    const struct {
        int sat;
        gnss::models::GpsTime time;
        int given;
    } given[] = {{r01, 499, 1}, {r01, 500, -128}, {r01, 701, 1}, {r02, 600, 1}, {r02, 701, -128}, {r03, 600, -128}};
    for (const auto& g : given)
        EXPECT_EQ(after.Channel(1, g.sat, kPhaseChannelGivenBand, g.time) == 1 ? 1 : -128, g.given) << g.sat << " " << g.time;
    TQVX_PhaseOffsets none;
    none.Load(*db.project, 2);
    EXPECT_FALSE(none.HasChannels(2));
}

// The observations' GLONASS channels (band 0) and the code-phase biases
// (satellite 0) under the same merge: a file that has none claims none over
// its epochs (file 2 holds no R05, and no biases), and a channel or bias of
// 0 is one; a channel only the moved file holds stays the satellite's after
// its epochs, as phase channels do.
TEST(PhaseOffsets, MergeClaimsNoChannelOrBiasAFileHasNot) {
    GnssTestDb db;
    constexpr int r05 = 42, r06 = 43;
    Row(db, 1, r05, 0, 0, 3);
    Row(db, 1, 0, 1, 0, 2.5);
    Row(db, 1, 0, 2, 0, 0);
    Row(db, 2, r06, 0, 0, 0);
    MovePhaseOffsets(*db.project, 2, 1, 500, 700);
    TQVX_PhaseOffsets after;
    after.Load(*db.project, 1);
    const struct {
        int sat, band;
        gnss::models::GpsTime time;
        int value;  // -128: none
    } cases[] = {
        {r05, 0, 400, 3},    {r05, 0, 600, 3}, {r05, 0, 800, 3}, {0, 2, 600, 0},
        {r06, 0, 400, -128}, {r06, 0, 600, 0}, {r06, 0, 800, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(after.Channel(1, c.sat, c.band, c.time), c.value) << c.sat << " " << c.band << " " << c.time;
    EXPECT_EQ(after.Cycles(1, 0, 1, 600), 2.5);
}

// A project not yet upgraded has no table: nothing recorded, nothing added.
TEST(PhaseOffsets, ProjectWithoutTheTable) {
    GnssTestDb db;
    db.project->Execute("DROP TABLE [PhaseOffsets]");
    ASSERT_FALSE(db.project->TableExists("PhaseOffsets"));
    TQVX_PhaseOffsets none;
    none.Load(*db.project, 1);
    EXPECT_TRUE(none.Empty());
    EXPECT_NO_THROW(MovePhaseOffsets(*db.project, 2, 1, 500, 700));
    EXPECT_NO_THROW(CopyPhaseOffsets(*db.project, 2, 1));
    TQVX_PhaseOffsetRecorder recorder;
    EXPECT_NO_THROW(recorder.Open(db.project.get(), 1));
}
