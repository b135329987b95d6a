// Thinning and time cuts, the grouping of files to merge, the antenna
// columns written for many rows and the common-satellites counts, on the two
// stations of 2005 day 92 (0759 and 3040: 120 epochs at 30 s each, first
// epoch 2005-04-02 00:00:00 GPS, RoundGPSTime on in the template). The
// counts checked against the sqlite3 shell read the project file itself.
#include "TwoStations.h"
#include "core/Transaction.h"
#include "processing/ProcessManager.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"
#include "views/AntennaTable.h"
#include "views/CommonSatellites.h"
#include "views/FilesMerge.h"
#include "views/RecordsetEdits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace qvx;

namespace {

// Test fixture with two views of the same data: Epochs and the inherited Count go through the open
// project database, while Sqlite starts the shell on the project file. A wrong result from the
// project's own SQL layer therefore shows up as a difference between the two. The tests that use
// it construct their own instance as a local.
struct Project : managertest::TwoStations {
    int Epochs(const TQVX_Recordset& r) { return CountRecordsetEpochs(*db.project, r.ID); }
    // The sqlite3 shell's answer on the project file (lines of output).
    std::vector<std::string> Sqlite(const std::string& sql) {
        // The statement sits between double quotes on a shell command line, so it may hold single
        // quotes, as in printf('%.6f', ...), but no double quote, dollar sign or backtick. The
        // blank as column separator is what lets callers split a row with sscanf.
        const std::string cmd = "sqlite3 -separator ' ' '" + db.File("p.wqa") + "' \"" + sql + "\"";
        // pclose is the deleter, so the pipe is closed on leaving the method. If popen fails the
        // pointer is null, the loop below does not run and the caller gets an empty list, which
        // its size check then reports.
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
        std::vector<std::string> lines;
        char buf[512];
        // fgets takes at most 511 characters at a time, so an output row has to be shorter than
        // that to arrive as one entry.
        while (pipe && fgets(buf, sizeof buf, pipe.get())) {
            std::string l(buf);
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
            lines.push_back(l);
        }
        return lines;
    }
};

// Times and intervals are tick counts of 1/10000 s: the cases below turn 0.2 s into 2000 and
// 30.0001 s into 300001.
constexpr gnss::models::GpsTime kS = gnss::models::kTicksPerSecond;

}  // namespace

// The interval text may use a point or a comma and have blanks around it. Zero, negative, empty
// and non-numeric input gives no value, and so does 0.00001, which is a tenth of a tick and cannot
// be held as a positive tick count.
TEST(Thinning, IntervalTexts) {
    const struct {
        const char* text;
        std::optional<gnss::models::GpsTime> ticks;
    } cases[] = {{"60", 60 * kS},      {"0.2", 2000},      {"0,2", 2000},         {" 30.0001 ", 300001},    {"0", std::nullopt},
                 {"-5", std::nullopt}, {"", std::nullopt}, {"abc", std::nullopt}, {"0.00001", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(ParseThinInterval(c.text), c.ticks) << c.text;
}

TEST(Thinning, KeepsWholeMinutesAndCancelBringsEverythingBack) {
    Project p;
    TQVX_Recordset* r = p.Rec("0759");
    ASSERT_TRUE(r);
    ASSERT_EQ(p.Epochs(*r), 120);
    // Taken before thinning, so that the end of the test can tell whether the satellite headers
    // came back along with their epochs.
    const int sats = p.Count("SELECT Count (*) FROM SatHeader S INNER JOIN Epochs E ON S.EpochID = E.EpochID WHERE E.RecID = " +
                             std::to_string(r->ID));
    {
        // Nothing commits this transaction, so leaving the block rolls the deletions back. The
        // inner braces are what place the rollback before the last two checks.
        ScopedTransaction cancel(*p.db.project);
        // An interval of 0 is refused before a row is touched, hence the unchanged 120 epochs on
        // the next line.
        EXPECT_FALSE(ThinRecordset(*p.db.project, *r, 0));
        EXPECT_EQ(p.Epochs(*r), 120);
        int deleted = 0;
        ASSERT_TRUE(ThinRecordset(*p.db.project, *r, 60 * kS, &deleted));
        // The epochs lie at 0, 30, 60, ... 3570 s after a full minute. Those at 0, 60, ... 3540
        // stay, which is 60, and the other 60 go.
        EXPECT_EQ(deleted, 60);
        EXPECT_EQ(r->TimeInterval, 60 * kS);
        EXPECT_EQ(p.Count("SELECT Count (*) FROM Epochs WHERE RecID = " + std::to_string(r->ID) + " AND GPSTime MOD 60 <> 0"), 0);
        // No satellite header is left without its epoch.
        EXPECT_EQ(p.Count("SELECT Count (*) FROM SatHeader WHERE EpochID NOT IN (SELECT EpochID FROM Epochs)"), 0);
        // The other station is untouched.
        EXPECT_EQ(p.Epochs(*p.Rec("3040")), 120);
    }
    EXPECT_EQ(p.Epochs(*r), 120);
    EXPECT_EQ(p.Count("SELECT Count (*) FROM SatHeader S INNER JOIN Epochs E ON S.EpochID = E.EpochID WHERE E.RecID = " +
                      std::to_string(r->ID)),
              sats);
}

TEST(Thinning, TenthsOfASecondCompareExactly) {
    // 120 epochs 0.1 s apart from a GPS time with a fraction: a division in
    // floating point misjudges many of these; the tick counts do not.
    Project p;
    TQVX_Recordset* r = p.Rec("0759");
    // The update below uses EpochID minus this first ID as a running number k from 0 to 119, which
    // relies on the record set's epochs having consecutive IDs.
    const int first = p.Count("SELECT Min (EpochID) FROM Epochs WHERE RecID = " + std::to_string(r->ID));
    p.Exec("UPDATE Epochs SET GPSTime = 795225600.3 + (EpochID - ?) * 0.1 WHERE RecID = ?", {first, r->ID});
    // 2000 ticks are 0.2 s.
    ASSERT_TRUE(ThinRecordset(*p.db.project, *r, 2000));
    // 795225600.3 + 0.1 k is a multiple of 0.2 s for odd k: 60 of 120.
    EXPECT_EQ(p.Epochs(*r), 60);
    // The second epoch (k = 1) falls on 795225600.4 and stays, while the first on .3 goes. The
    // grid is thus that of GPS time itself and is not counted from the first epoch of the record
    // set.
    EXPECT_EQ(p.Count("SELECT Count (*) FROM Epochs WHERE RecID = " + std::to_string(r->ID) +
                      " AND EpochID = " + std::to_string(first + 1)),
              1);
}

TEST(TimeCut, KeepsTheWindowAndRefusesOneOutside) {
    Project p;
    TQVX_Recordset* r = p.Rec("0759");
    // Copies are needed because a successful cut moves the limits held in the record set object,
    // and the checks after it still refer to the old begin.
    const gnss::models::GpsTime beg = r->GPSTimeBeg, end = r->GPSTimeEnd;
    // 120 epochs enclose 119 intervals of 30 s.
    ASSERT_EQ(end - beg, 119 * 30 * kS);
    // Three windows that must be refused: one beginning a second before the data, one ending a
    // second after it, and one whose end lies before its begin. A refusal leaves both the rows and
    // the object's begin as they were.
    for (auto [b, e] : {std::pair{beg - kS, beg + 600 * kS}, std::pair{beg, end + kS}, std::pair{beg + 60 * kS, beg}}) {
        EXPECT_FALSE(CutRecordset(*p.db.project, *r, b, e));
        EXPECT_EQ(p.Epochs(*r), 120);
        EXPECT_EQ(r->GPSTimeBeg, beg);
    }
    int deleted = 0;
    // Both limits belong to the window: from 600 to 1200 s at 30 s there are 600 / 30 + 1 = 21
    // epochs, and 120 - 21 = 99 are deleted.
    ASSERT_TRUE(CutRecordset(*p.db.project, *r, beg + 600 * kS, beg + 1200 * kS, &deleted));
    EXPECT_EQ(p.Epochs(*r), 21);
    EXPECT_EQ(deleted, 99);
    dao::Variant v;
    // The begin is read from the table here, since the object in memory could be right while the
    // stored row still had the old time.
    p.db.project->QueryValueBound("SELECT GPSTimeBeg FROM Recordset WHERE RecID = ?", {r->ID}, 0, v);
    EXPECT_EQ(v.AsCurrency().ticks, beg + 600 * kS);
}

// Grouping is tested on hand-made rows without a project. The expected lists hold file IDs, and
// both the order of the groups and the order within them count.
TEST(FilesMerge, Groups) {
    auto row = [](int id, const char* receiver, gnss::models::GpsTime b, gnss::models::GpsTime e) {
        RMergeFileRow r;
        r.FileID = id;
        r.Receiver = receiver;
        r.GPSTimeBeg = b;
        r.GPSTimeEnd = e;
        return r;
    };
    using G = std::vector<std::vector<int32_t>>;
    // In the second case file 3 spans 10 to 20 and touches both neighbours, which is not an
    // overlap, so one group results. Files 1 (0 to 10) and 2 (5 to 15) of the third case share 5
    // to 10 and are kept apart. Groups come in the order in which their first file was selected.
    const struct {
        const char* what;
        std::vector<RMergeFileRow> selected;
        G groups;
    } cases[] = {
        {"one file", {row(1, "A", 0, 10)}, G{{1}}},
        {"one receiver, no overlap", {row(1, "A", 0, 10), row(2, "A", 20, 30), row(3, "A", 10, 20)}, G{{1, 2, 3}}},
        {"overlapping files stay apart", {row(1, "A", 0, 10), row(2, "A", 5, 15)}, G{{1}, {2}}},
        {"two receivers never merge",
         {row(1, "A", 0, 10), row(2, "B", 20, 30), row(3, "A", 40, 50), row(4, "B", 0, 5)},
         G{{1, 3}, {2, 4}}},
        {"a file without epochs joins its receiver", {row(1, "A", 0, 10), row(2, "A", 0, 0)}, G{{1, 2}}},
        {"selection order decides the target", {row(5, "A", 20, 30), row(1, "A", 0, 10)}, G{{5, 1}}},
    };
    for (const auto& c : cases) EXPECT_EQ(GroupFilesToMerge(c.selected), c.groups) << c.what;
}

TEST(FilesMerge, ListsTheProjectsFilesWithTheirSpans) {
    Project p;
    const auto rows = LoadMergeFiles(*p.db.project);
    ASSERT_EQ(rows.size(), 2u);
    std::map<std::string, RMergeFileRow> byName;
    // Keyed by name, so the test does not depend on the order in which the files are listed.
    for (const auto& r : rows) byName[r.FileName] = r;
    // Must come before the lookup with operator[], which would insert an empty row for an absent
    // name and hide the real cause of a failure.
    ASSERT_EQ(byName.count("07590920.05o"), 1u);
    const RMergeFileRow& a = byName["07590920.05o"];
    EXPECT_EQ(a.GPSTimeBeg, p.Rec("0759")->GPSTimeBeg);
    EXPECT_EQ(a.GPSTimeEnd, p.Rec("0759")->GPSTimeEnd);
    EXPECT_FALSE(a.FilePath.empty());
    // Both headers give receiver number "00000"; the two files overlap in
    // time, so selecting both still gives two merges of one file.
    EXPECT_EQ(a.Receiver, byName["30400920.05o"].Receiver);
    EXPECT_EQ(GroupFilesToMerge(rows).size(), 2u);
    // A second argument with a bracket and a semicolon in it has to end in an exception instead of
    // a list.
    EXPECT_THROW(LoadMergeFiles(*p.db.project, "x] ; DROP"), std::exception);
}

TEST(AntennaTable, DifferingHeightsThenOneForBoth) {
    Project p;
    TQVX_Recordset *a = p.Rec("0759"), *b = p.Rec("3040");
    p.Exec("UPDATE Recordset SET AntennaHeight = 1.5 WHERE RecID = ?", {a->ID});
    p.Exec("UPDATE Recordset SET AntennaHeight = 1.6 WHERE RecID = ?", {b->ID});
    // This stop hangs on record set 0759 and starts with another type, so that the later type
    // change can be seen to reach it.
    p.Exec("INSERT INTO Stops (StopName, StopRecID, AntennaType) VALUES ('s1', ?, 'OLD')", {a->ID});
    const std::vector<int32_t> both{a->ID, b->ID};
    auto rows = ReadSelectionAntennas(*p.db.project, AntennaTableMode::Recordsets, both);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].Height, rows[1].Height);
    // An empty selection is refused, so a write without IDs cannot be taken for one on the whole
    // table.
    EXPECT_FALSE(WriteAntennaColumn(*p.db.project, AntennaTableMode::Recordsets, {}, AntennaColumn::Height, "", 1.55));
    // Has to run before the edits: it keeps the antenna types that
    // RecordsetsWithChangedAntennaType compares with. The height written next is no type change,
    // so that list stays empty until the type is written further down.
    KeepAntennaTypes(*p.db.project);
    ASSERT_TRUE(WriteAntennaColumn(*p.db.project, AntennaTableMode::Recordsets, both, AntennaColumn::Height, "", 1.55));
    rows = ReadSelectionAntennas(*p.db.project, AntennaTableMode::Recordsets, both);
    EXPECT_DOUBLE_EQ(rows[0].Height, 1.55);
    EXPECT_DOUBLE_EQ(rows[1].Height, 1.55);
    EXPECT_TRUE(RecordsetsWithChangedAntennaType(*p.db.project).empty());
    // A type with a quote in it is a value, not SQL; it reaches the stops of the record set.
    const std::string type = "TRM\"41249.00 ; NONE";
    ASSERT_TRUE(WriteAntennaColumn(*p.db.project, AntennaTableMode::Recordsets, {a->ID}, AntennaColumn::Type, type, 0));
    EXPECT_EQ(ReadSelectionAntennas(*p.db.project, AntennaTableMode::Recordsets, {a->ID})[0].TypeName, type);
    auto stop = p.db.project->OpenRecordsetBound("SELECT AntennaType FROM Stops WHERE StopRecID = ?", {a->ID});
    EXPECT_EQ(stop->GetString("AntennaType"), type);
    // The open result on Stops is released before the table is queried and written again below.
    stop.reset();
    EXPECT_EQ(RecordsetsWithChangedAntennaType(*p.db.project), std::vector<int32_t>{a->ID});
    // Stops keep their record set's type.
    const int stopId = p.Count("SELECT Max (StopID) FROM Stops");
    EXPECT_FALSE(WriteAntennaColumn(*p.db.project, AntennaTableMode::Stops, {stopId}, AntennaColumn::Type, "X", 0));
    // Height kind 1 is one number for two properties and reads back as a height that is not slant
    // and goes to the ARP.
    ASSERT_TRUE(WriteAntennaColumn(*p.db.project, AntennaTableMode::Stops, {stopId}, AntennaColumn::HeightKind, "", 1));
    auto kinds = ReadSelectionAntennas(*p.db.project, AntennaTableMode::Stops, {stopId});
    EXPECT_FALSE(kinds[0].Slant);
    EXPECT_TRUE(kinds[0].ToARP);
    DropAntennaTypeCopy(*p.db.project);
    EXPECT_FALSE(p.db.project->TableExists("tmp_Recordset"));
}

TEST(AntennaTable, OkDropsSolutionsOnlyWhereTheTypeChanged) {
    Project p;
    TQVX_Recordset* a = p.Rec("0759");
    ASSERT_EQ(p.manager->Vectors().Count(), 1);
    auto* v = static_cast<TQVX_Vector*>(p.manager->Vectors().Items(0));
    p.AddDependents(*a, v->ID, 1);
    // AddDependents is followed by this reload because the test looks at the solutions held by the
    // vector object as well as at the rows.
    p.manager->LoadSolutions();
    ASSERT_FALSE(v->Solutions.empty());
    KeepAntennaTypes(*p.db.project);
    // The types still equal the kept copy, so this first call must leave the solutions alone. The
    // second call, after the type was written, removes them from the object and from the table.
    DropSolutionsOfChangedAntennaTypes(*p.manager);
    EXPECT_FALSE(v->Solutions.empty());
    WriteAntennaColumn(*p.db.project, AntennaTableMode::Recordsets, {a->ID}, AntennaColumn::Type, "ASH700936D_M", 0);
    DropSolutionsOfChangedAntennaTypes(*p.manager);
    EXPECT_TRUE(v->Solutions.empty());
    EXPECT_EQ(p.Count("SELECT Count (*) FROM Solution WHERE VectorID = " + std::to_string(v->ID)), 0);
}

TEST(CommonSatellites, StepFollowsTheRoverInterval) {
    // Long spans are thinned to some hundreds of points: 4999 s at 1 s gives a step of 10 s, about
    // 500 points, and a day at 15 s gives 180 s, or 480 points. Short spans keep the interval. The
    // step is in whole seconds and at least 1, even for an interval of 0, and 0.5 s data over 1000
    // s gets 4 s.
    const struct {
        gnss::models::GpsTime interval, span;
        int64_t step;
    } cases[] = {
        {30 * kS, 119 * 30 * kS, 30}, {1 * kS, 4999 * kS, 10}, {1 * kS, 100 * kS, 1}, {15 * kS, 86400 * kS, 15 * 12}, {0, 0, 1},
        {5000, 1000 * kS, 4}};
    for (const auto& c : cases) EXPECT_EQ(CommonSatStepSeconds(c.interval, c.span), c.step) << c.interval << " " << c.span;
}

TEST(CommonSatellites, CountsEqualSqlitesPerEpoch) {
    Project p;
    auto* v = static_cast<TQVX_Vector*>(p.manager->Vectors().Items(0));
    ASSERT_TRUE(v && v->Rec1 && v->Rec2);
    // The elevation limit is left at the structure's default. The reference statement below counts
    // satellites at 15 degrees or more at both stations, so the comparison of SatCountElev holds
    // that default to 15.
    RCommonSatQuery q;
    q.BaseRecID = v->Rec1->ID;
    q.RoverRecID = v->Rec2->ID;
    q.StepSeconds = CommonSatStepSeconds(v->Rec2->TimeInterval, v->GPSTimeEnd - v->GPSTimeBeg);
    ASSERT_EQ(q.StepSeconds, 30);
    const auto points = LoadCommonSatellites(*p.db.project, q);
    ASSERT_GT(points.size(), 100u);
    // A constant distance also shows that no epoch is skipped between the first and the last
    // point.
    for (size_t i = 1; i < points.size(); ++i) EXPECT_EQ(points[i].Time - points[i - 1].Time, 30 * kS);
    // The same counts by plain SQLite on the file (GPSTime is stored as seconds).
    const auto ref = p.Sqlite(
        "SELECT E1.GPSTime, count(*), sum(S1.Elevation >= 15 AND S2.Elevation >= 15) FROM Epochs E1 JOIN SatHeader S1 ON "
        "E1.EpochID = S1.EpochID JOIN Epochs E2 ON E2.GPSTime = E1.GPSTime JOIN SatHeader S2 ON E2.EpochID = S2.EpochID "
        "AND S2.SatNum = S1.SatNum WHERE E1.RecID = " +
        std::to_string(q.BaseRecID) + " AND E2.RecID = " + std::to_string(q.RoverRecID) +
        " GROUP BY E1.GPSTime ORDER BY E1.GPSTime");
    // Both lists ascend in time, so with equal sizes the entries can be compared index by index.
    ASSERT_EQ(ref.size(), points.size());
    int most = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        long long t = 0;
        int n = 0, ne = 0;
        // This needs GPSTime printed without decimals: at a text such as 100.0 the second number
        // would fail to parse and the result would be 1 instead of 3.
        ASSERT_EQ(std::sscanf(ref[i].c_str(), "%lld %d %d", &t, &n, &ne), 3) << ref[i];
        EXPECT_EQ(points[i].Time, t * kS);
        EXPECT_EQ(points[i].SatCount, n);
        EXPECT_EQ(points[i].SatCountElev, ne);
        most = std::max(most, n);
    }
    // The axis leaves room for two satellites above the highest count.
    EXPECT_EQ(CommonSatAxisMaximum(points), most + 2);
    // No common data: an empty chart up to 10.
    q.RoverRecID = q.BaseRecID + 1000;
    EXPECT_TRUE(LoadCommonSatellites(*p.db.project, q).empty());
    EXPECT_EQ(CommonSatAxisMaximum({}), 10);
    // Every system excluded still runs.
    q.RoverRecID = v->Rec2->ID;
    q.ExcludedSystems = {1, 2, 3, 4, 5, 7, 8};
    EXPECT_TRUE(LoadCommonSatellites(*p.db.project, q).empty());
}

TEST(VectorProperty, SiteDistanceAsSqliteComputesIt) {
    Project p;
    auto* v = static_cast<TQVX_Vector*>(p.manager->Vectors().Items(0));
    const auto prop = LoadVectorProperty(*p.db.project, v->ID);
    ASSERT_TRUE(prop);
    EXPECT_EQ(prop->BegName, v->Rec1->Name);
    EXPECT_EQ(prop->EndName, v->Rec2->Name);
    // Six decimals in the reference mean a rounding error of at most 0.0000005, which fits within
    // the tolerance of 1e-6 below.
    const auto ref = p.Sqlite(
        "SELECT printf('%.6f', sqrt((B.X-A.X)*(B.X-A.X)+(B.Y-A.Y)*(B.Y-A.Y)+(B.Z-A.Z)*(B.Z-A.Z))) FROM "
        "Site A, Site B, Recordset R1, Recordset R2 WHERE R1.RecID = " +
        std::to_string(v->Rec1->ID) + " AND R2.RecID = " + std::to_string(v->Rec2->ID) +
        " AND A.SiteID = R1.SiteID AND B.SiteID = R2.SiteID");
    ASSERT_EQ(ref.size(), 1u);
    EXPECT_NEAR(prop->Distance, std::stod(ref[0]), 1e-6);
    // Guards against a comparison that passes because both sides are near zero.
    EXPECT_GT(prop->Distance, 1000.0);
    EXPECT_FALSE(LoadVectorProperty(*p.db.project, v->ID + 99));
    // A site without a position gives 0.
    p.Exec("UPDATE Site SET X = Null WHERE SiteID = ?", {v->Rec2->SiteID});
    // One missing coordinate is enough: the distance becomes 0 and is not worked out from the
    // remaining two.
    EXPECT_EQ(LoadVectorProperty(*p.db.project, v->ID)->Distance, 0.0);
}
