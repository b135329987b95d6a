// Record sets cut from epochs that the coordinate provider simulates (a
// receiver at a fixed point seeing the broadcast satellites of brdc1820.10n):
// gaps, minimum sizes, names, and the merge with an earlier file of the
// same receiver.
#include "ManagerFixture.h"

#include "gnss/CrdProvider.h"
#include "gnss/TimeScales.h"
#include "project/Line.h"
#include "project/Vector.h"

#include <gtest/gtest.h>

using namespace qvx;
using managertest::Fixture;

namespace {

const gnss::models::GpsTime kS = gnss::models::kTicksPerSecond;
const gnss::models::GpsTime kStart = EncodeGpsTime(2010, 7, 1, 1, 0, 0);
constexpr double kPoint[3] = {2817032, 2046694, 5325983};

struct Simulated : Fixture {
    Simulated() { manager->ImportNavigationFiles({managertest::TestFile("rinex/brdc1820.10n")}); }
    // A 1 Hz file from first to last second; the seconds in [gapFrom, gapTo] are removed.
    int32_t MakeFile(int first, int last, int gapFrom = -1, int gapTo = -2, const std::string& marker = {},
                     const std::string& receiver = {}, double offset = 0) {
        TQVX_CrdProvider p(db.project.get(), db.param.get());
        p.SetupHeader(kPoint[0] + offset, kPoint[1], kPoint[2], kStart + first * kS, kStart + last * kS);
        if (!marker.empty()) p.Header->MarkerName = marker;
        if (!receiver.empty()) p.Header->Receiver.ReceiverNumber = receiver;
        EXPECT_TRUE(p.Header->Save(0, false));
        p.Run();
        const int32_t id = p.Header->FileID;
        if (gapFrom >= 0)
            db.project->ExecuteBound("DELETE FROM Epochs WHERE FileID = ? AND GPSTime >= ? AND GPSTime <= ?",
                                     {id, dao::Currency{kStart + gapFrom * kS}, dao::Currency{kStart + gapTo * kS}});
        return id;
    }
    int Recordsets(int32_t fileId) {
        dao::Variant v;
        db.project->QueryValueBound("SELECT Count (*) FROM Recordset WHERE FileID = ?", {fileId}, 0, v);
        return v.AsInt32();
    }
    std::string ReceiverOf(int32_t fileId) {
        auto rs = db.project->OpenRecordsetBound(
            "SELECT R.ReceiverNumber FROM RinexFiles F INNER JOIN Receiver R ON F.ReceiverID = R.ReceiverID WHERE F.FileID = ?",
            {fileId});
        return rs->GetString("ReceiverNumber");
    }
};

}  // namespace

TEST(RecordsetSplit, GapsAndMinimumSizes) {
    // The counts follow the cutting rule: a segment's first epoch is not
    // counted, and after a gap the first epoch at the normal spacing is not either.
    struct Case {
        const char* what;
        int first, last, gapFrom, gapTo;
        int maxGap, minSize;
        int recordsets;
        int secondBegins;  // seconds from start of the second record set, -1 when none
    } cases[] = {
        {"30 s gap, MaxEpochGap 10", 0, 200, 101, 129, 10, 10, 2, 130},
        {"30 s gap, MaxEpochGap 40", 0, 200, 101, 129, 40, 10, 1, -1},
        {"10 epochs, MinRecordsetSize 10", 0, 9, -1, -2, 10, 10, 0, -1},
        {"11 epochs, MinRecordsetSize 10", 0, 10, -1, -2, 10, 10, 1, -1},
        {"11 epochs after a gap", 0, 70, 21, 59, 10, 10, 1, -1},
        {"12 epochs after a gap", 0, 71, 21, 59, 10, 10, 2, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Simulated f;
        f.props.MaxEpochGap = c.maxGap;
        f.props.MinRecordsetSize = c.minSize;
        const int32_t id = f.MakeFile(c.first, c.last, c.gapFrom, c.gapTo);
        f.manager->SplitEpochsIntoRecordsets(id, false, 0);
        EXPECT_EQ(f.Recordsets(id), c.recordsets);
        if (c.recordsets == 0) {
            EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles"), 0) << "the empty file is removed";
        }
        if (c.secondBegins >= 0) {
            auto rs =
                f.db.project->OpenRecordsetBound("SELECT GPSTimeBeg FROM Recordset WHERE FileID = ? ORDER BY GPSTimeBeg", {id});
            rs->MoveNext();
            ASSERT_FALSE(rs->Eof());
            EXPECT_EQ(rs->GetInt64("GPSTimeBeg"), kStart + c.secondBegins * kS);
        }
    }
}

// Epochs 3.7 ms after the second: the span is bound in ticks, so the last
// epoch belongs to the record set and none is left as an orphan.
TEST(RecordsetSplit, EpochsOffTheSecondStayInTheirRecordset) {
    Simulated f;
    f.props.MinRecordsetSize = 10;
    const int32_t id = f.MakeFile(0, 30);
    f.db.project->ExecuteBound("UPDATE Epochs SET GPSTime = GPSTime + 0.0037 WHERE FileID = ?", {id});
    f.manager->SplitEpochsIntoRecordsets(id, false, 0);
    EXPECT_EQ(f.Recordsets(id), 1);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs WHERE RecID = 0"), 0);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs"), 31);
}

TEST(RecordsetSplit, SecondFileOfANameNumbersBoth) {
    Simulated f;
    f.props.MinRecordsetSize = 10;
    for (int k = 0; k < 3; ++k) f.manager->SplitEpochsIntoRecordsets(f.MakeFile(100 * k, 100 * k + 30, -1, -2, "BASE"), false, 0);
    auto rs = f.db.project->OpenRecordset("SELECT Name FROM Recordset ORDER BY RecID");
    std::vector<std::string> names;
    for (; !rs->Eof(); rs->MoveNext()) names.push_back(rs->GetString("Name"));
    EXPECT_EQ(names, (std::vector<std::string>{"BASE_01", "BASE_02", "BASE_03"}));
}

TEST(RecordsetSplit, StaticSimulationIsStaticAndGetsASite) {
    Simulated f;
    f.props.MinRecordsetSize = 10;
    const int32_t id = f.MakeFile(0, 60);
    f.manager->SplitEpochsIntoRecordsets(id, false, 0);
    f.manager->AssignSites(id, nullptr, 3 * f.props.MaxSiteRMS);
    auto rs = f.db.project->OpenRecordsetBound("SELECT * FROM Recordset WHERE FileID = ?", {id});
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->GetInteger("RecType"), 0);
    EXPECT_GT(rs->GetInteger("SiteID"), 0);
    EXPECT_NEAR(rs->GetDouble("X"), kPoint[0], 1.0);
    EXPECT_EQ(f.manager->Sites().Count(), 1);
}

// A second file of the receiver that shares epochs with the first.
TEST(RecordsetSplit, MergeWithEarlierFileOfTheReceiver) {
    struct Case {
        const char* what;
        int secondFirst;
        double offset;  // metres in X of the second file's point
        int files;      // RinexFiles rows afterwards
        int earlierEpochs;
    } cases[] = {
        {"several shared epochs within 3 x MaxSiteRMS", 40, 0, 1, 81},
        {"one shared epoch", 60, 0, 2, 61},
        {"shared epochs farther apart", 40, 100, 2, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Simulated f;
        f.props.MinRecordsetSize = 10;
        // one receiver at one mark
        const int32_t a = f.MakeFile(0, 60, -1, -2, "BASE");
        f.manager->SplitEpochsIntoRecordsets(a, false, 0);
        // The first file's record set positioned alone: its solution and points go with a merge.
        f.db.project->ExecuteBound(
            "INSERT INTO Solution (VectorID, RecID, VectorType) SELECT 0, RecID, 1 FROM Recordset WHERE FileID = ?", {a});
        f.db.project->Execute("INSERT INTO RTK_Results (SolutionID, dX) SELECT SolutionID, 3500000 FROM Solution");
        const int32_t b = f.MakeFile(c.secondFirst, 80, -1, -2, "BASE", f.ReceiverOf(a), c.offset);
        int32_t id = b;
        std::string name = "EMU_1";
        f.manager->MergeWithEarlierFile(id, name);
        f.manager->SplitEpochsIntoRecordsets(id, false, 0);
        EXPECT_EQ(f.Count("SELECT Count (*) FROM Solution WHERE RecID NOT IN (SELECT RecID FROM Recordset)"), 0);
        EXPECT_EQ(f.Count("SELECT Count (*) FROM RTK_Results WHERE SolutionID NOT IN (SELECT SolutionID FROM Solution)"), 0);
        EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles"), c.files);
        dao::Variant n;
        f.db.project->QueryValueBound("SELECT Count (*) FROM Epochs WHERE FileID = ?", {a}, 0, n);
        EXPECT_EQ(n.AsInt32(), c.earlierEpochs);
        EXPECT_EQ(id, c.files == 1 ? a : b);
        if (c.files == 1) {
            EXPECT_EQ(f.Recordsets(a), 1) << "the joined file is cut anew";
        }
    }
}

// The scenario's file merge: files of one receiver that do not overlap in
// time become the first one, cut anew; another receiver's file stays.
TEST(RecordsetSplit, MergeReceiverFilesJoinsFilesThatFollowEachOther) {
    Simulated f;
    f.props.MinRecordsetSize = 10;
    const int32_t a = f.MakeFile(0, 30, -1, -2, "BASE");
    const std::string receiver = f.ReceiverOf(a);
    const int32_t b = f.MakeFile(100, 130, -1, -2, "BASE", receiver);
    const int32_t other = f.MakeFile(200, 230);
    for (int32_t id : {a, b, other}) {
        f.manager->SplitEpochsIntoRecordsets(id, false, 0);
        f.manager->AssignSites(id, nullptr, 3 * f.props.MaxSiteRMS);
    }
    f.manager->ImportFileList(true);
    f.manager->LoadSites();
    f.manager->MergeReceiverFiles();
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles"), 2);
    dao::Variant n;
    f.db.project->QueryValueBound("SELECT Count (*) FROM Epochs WHERE FileID = ?", {a}, 0, n);
    EXPECT_EQ(n.AsInt32(), 62);
    // After the 70 s gap the joined file is cut into two record sets again.
    EXPECT_EQ(f.Recordsets(a), 2);
    EXPECT_EQ(f.Recordsets(other), 1);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs WHERE RecID = 0"), 0);
}
