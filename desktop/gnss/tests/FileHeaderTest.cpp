/*
 * Saves file headers in a test database, loads them through fresh objects and counts the rows
 * behind them. Save with 0 appends a file and puts its new number in FileID; Save with that number
 * edits the same file. Receiver and observer live in tables of their own, so the tests also check
 * when two files share a row. The last test stores epochs first, then has the header derive its
 * satellite statistics and the SatArray rows from them.
 */
#include "gnss/FileHeader.h"

#include "gnss/Epoch.h"

#include "GnssTestDb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace qvx;

namespace {

// A query that yields Null counts as 0.
int64_t Count(TXNV_Database& db, const std::string& sql) {
    dao::Variant v;
    db.QueryValueBound(sql, {}, 0, v);
    return v.IsNull() ? 0 : v.AsInt64();
}

}  // namespace

// Two files under one receiver number and type: a real number is one
// receiver, one Receiver row; a placeholder (as converters and simulators
// write) gives each file a row of its own, which the file keeps when its
// header is saved again and which a rover mark on one file leaves the other
// without.
TEST(FileHeader, FilesShareAReceiverRowOnlyUnderARealNumber) {
    const struct {
        const char* number;
        int rows;
    } cases[] = {{"4521A12345", 1}, {"00000", 2}, {"rec_num", 2}, {"unknown", 2}, {"-Unknown-", 2}, {"", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        GnssTestDb db;
        std::vector<std::unique_ptr<TQVX_FileHeader>> files;
        for (const char* name : {"a.obs", "b.obs"}) {
            files.push_back(std::make_unique<TQVX_FileHeader>(db.project.get(), db.param.get()));
            files.back()->FileName = name;
            files.back()->Receiver.ReceiverNumber = c.number;
            files.back()->Receiver.ReceiverType = "GNSS-SIM";
            ASSERT_TRUE(files.back()->Save(0, false));
        }
        const int32_t a = files[0]->Receiver.ReceiverID, b = files[1]->Receiver.ReceiverID;
        EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM Receiver"), c.rows);
        // The two files hold the same ReceiverID exactly when one row is expected.
        EXPECT_EQ(a == b, c.rows == 1);
        // saved again (the readers do, the record-set properties do): the same rows
        for (auto& h : files) ASSERT_TRUE(h->Save(h->FileID, false));
        EXPECT_EQ(files[0]->Receiver.ReceiverID, a);
        EXPECT_EQ(files[1]->Receiver.ReceiverID, b);
        EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM Receiver"), c.rows);
        // Only the first file's receiver is marked, and the second file is loaded. Under
        // 4521A12345 both use one row, so the mark shows; under "00000" the second file has its
        // own row and stays unmarked.
        db.project->ExecuteBound("UPDATE Receiver SET IsRover = TRUE WHERE ReceiverID = ?", {a});
        TQVX_FileHeader back(db.project.get(), db.param.get());
        ASSERT_TRUE(back.LoadByFileID(files[1]->FileID));
        EXPECT_EQ(back.Receiver.IsRover, c.rows == 1);
    }
}

TEST(FileHeader, SaveAppendsThenEditsWithSharedObserverAndOwnReceiver) {
    GnssTestDb db;
    TQVX_FileHeader h(db.project.get(), db.param.get());
    h.FileName = " base.qrl ";
    h.MarkerName = "Пункт 7 Øst";
    h.ObserverName = "Ann";
    h.ObserverAgency = "Survey Co";
    h.Receiver.ReceiverNumber = "";
    h.GPSTimeBeg = 123456789012;
    h.GPSTimeEnd = 123456999012;
    h.ObsInterval = 1;
    h.ObsPresents = (1u << 1) | (1u << 2) | (1u << 18);
    h.OrigFileTyp = 2;
    h.Antenna->ID = "TRM41249.00     NONE";
    h.Antenna->Height = 1.5;
    h.Antenna->Slant = true;
    ASSERT_TRUE(h.Save(0, true));
    const int32_t first = h.FileID;
    EXPECT_GT(first, 0);
    h.NumberObsEpochs = 10;
    // Saving under the existing number must keep FileID and leave one RinexFiles row.
    ASSERT_TRUE(h.Save(first, true));
    EXPECT_EQ(h.FileID, first);
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM RinexFiles"), 1);

    TQVX_FileHeader second(db.project.get(), db.param.get());
    second.ObserverName = "Ann";
    second.Receiver.ReceiverNumber = "";
    ASSERT_TRUE(second.Save(0, false));
    // The observer is found by the name "Ann" although the second header has no agency. The agency
    // stored with the first file must survive this, as the check on "Survey Co" below shows.
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM Observer"), 1);
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM Receiver"), 2);  // "Unknown 1" and "Unknown 2"

    TQVX_FileHeader back(db.project.get(), db.param.get());
    ASSERT_TRUE(back.LoadByFileID(first));
    // The blanks around the name are gone after the round trip.
    EXPECT_EQ(back.FileName, "base.qrl");
    EXPECT_EQ(back.MarkerName, "Пункт 7 Øst");
    EXPECT_EQ(back.ObserverAgency, "Survey Co");
    // An empty receiver number is stored as "Unknown " and the file's number, which keeps such
    // files apart.
    EXPECT_EQ(back.Receiver.ReceiverNumber, "Unknown " + std::to_string(first));
    EXPECT_EQ(back.GPSTimeBeg, 123456789012);
    EXPECT_EQ(back.ObsPresents, h.ObsPresents);
    EXPECT_EQ(back.NumberObsEpochs, 10);
    EXPECT_EQ(back.Antenna->ID, "TRM41249.00     NONE");
    EXPECT_TRUE(back.Antenna->Slant);
    EXPECT_DOUBLE_EQ(back.Antenna->Height, 1.5);
    // No epochs were stored for this file, and its statistics load as not valid.
    EXPECT_FALSE(back.SatsValid);
    EXPECT_FALSE(back.SatObsValid);
    EXPECT_FALSE(back.LoadByFileID(999));
}

TEST(FileHeader, RebuildStatisticsFromStoredEpochs) {
    GnssTestDb db;
    TQVX_FileHeader h(db.project.get(), db.param.get());
    h.MarkerName = "BASE";
    ASSERT_TRUE(h.Save(0, true));
    const int32_t file = h.FileID;
    {
        // The epoch writer lives only in this block, so it is gone before the header reads the
        // epochs. PrepareForWrite and EndWrite both fall inside the transaction, and the commit
        // comes last.
        TQVX_Epoch e(db.project.get(), db.param.get(), true);
        db.project->BeginTrans();
        e.PrepareForWrite();
        e.FileID = file;
        e.RecID = 1;
        // Three epochs one second apart, each with satellites 3 and 40. The same object is used
        // again, so its slots are cleared before each epoch.
        for (int k = 0; k < 3; ++k) {
            e.ClearSlots();
            e.GPSTime = gnss::models::WeekSecondsToGpsTime(2000, 1000 + k);
            for (gnss::models::SatNumber sat : {gnss::models::SatNumber{3}, gnss::models::SatNumber{40}}) {
                ObsSlotRecord& s = e.Slot(e.AddSlot(sat));
                s.Items[0].value = 2e7;
                s.Present = 1u << 1;
                s.Elevation = 0.5;
            }
            ASSERT_TRUE(e.Save());
        }
        e.EndWrite();
        db.project->CommitTrans();
    }
    // With the table emptied, the rows counted after the rebuild can only come from the stored
    // epochs.
    db.project->Execute("DELETE FROM SatArray");

    TQVX_FileHeader r(db.project.get(), db.param.get());
    r.RebuildStatistics(file);
    EXPECT_TRUE(r.SatsValid);
    EXPECT_TRUE(r.Sats.test(3) && r.Sats.test(40));
    EXPECT_EQ(r.Sats.count(), 2u);
    // Both entries hold bit 1 alone, the one bit set in Present for every slot.
    EXPECT_EQ(r.SatObs[1], 1u << 1);
    EXPECT_EQ(r.SatObs[2], 1u << 1);
    // One row for each satellite, not one for each of its three epochs.
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM SatArray"), 2);

    TQVX_FileHeader back(db.project.get(), db.param.get());
    ASSERT_TRUE(back.LoadByFileID(file));
    EXPECT_TRUE(back.SatsValid);
    EXPECT_EQ(back.Sats, r.Sats);
    EXPECT_EQ(back.SatObs, r.SatObs);

    // A file without epochs: empty statistics, no arcs, the header saved.
    TQVX_FileHeader empty(db.project.get(), db.param.get());
    ASSERT_TRUE(empty.Save(0, false));
    empty.RebuildStatistics(empty.FileID);
    EXPECT_TRUE(empty.Sats.none());
    EXPECT_EQ(empty.SatObs[1], 0u);
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM SatArray WHERE FileId = " + std::to_string(empty.FileID)), 0);
    TQVX_FileHeader all(db.project.get(), db.param.get());
    all.RebuildAll();
    // The first file's two rows are still the total: a second rebuild replaces them, where adding
    // would give four.
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM SatArray"), 2);
}
