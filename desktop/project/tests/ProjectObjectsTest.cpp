// Statistics, load and store of the project objects on a copy of the
// project template.
#include "project/Line.h"
#include "project/ObjectList.h"
#include "project/Occupation.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Stop.h"
#include "project/Vector.h"

#include "core/Exceptions.h"
#include "gnss/Epoch.h"

#include "GnssTestDb.h"
#include "ProjectTestHelpers.h"

#include <GeographicLib/Geocentric.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace qvx;
using testsupport::App;
using testsupport::Count;

namespace {

constexpr gnss::models::GpsTime kT0 = 20000000000000;  // a GPS time value in 2043, whole seconds

// Stores a record set one hour long that lies on the X axis (Y and Z are 0) and returns its RecID.
// The interval of 10000 units is one second.
int32_t AddRecordset(TXNV_Database& db, int32_t siteID, double x, double rms, int recType = 0,
                     gnss::models::GpsTime interval = 10000, int32_t fileID = 1) {
    db.ExecuteBound(
        "INSERT INTO Recordset (SiteID, FileID, Name, X, Y, Z, RMS, RecType, TimeInterval, GPSTimeBeg, GPSTimeEnd) "
        "VALUES (?, ?, 'r', ?, 0, 0, ?, ?, ?, ?, ?)",
        {siteID, fileID, x, rms, recType, dao::Currency{interval}, dao::Currency{kT0}, dao::Currency{kT0 + 36000000}});
    // The new row has the highest number, so the maximum is its ID as long as nothing else inserts
    // in between.
    dao::Variant id;
    db.QueryValueBound("SELECT Max(RecID) FROM Recordset", {}, 0, id);
    return id.AsInt32();
}

// Stores an enabled epoch of file 1 and returns its EpochID. The solution type and clcType decide
// which group the epoch falls into when a mean position is formed.
int32_t AddEpoch(TXNV_Database& db, int32_t recID, gnss::models::GpsTime t, double x, double y, double z, double rms = 0.01,
                 int solutionType = 1, int clcType = 0) {
    db.ExecuteBound(
        "INSERT INTO Epochs (FileID, RecID, GPSTime, X, Y, Z, Enabled, rms, pdop, SolutionType, clcType) "
        "VALUES (1, ?, ?, ?, ?, ?, True, ?, 1, ?, ?)",
        {recID, dao::Currency{t}, x, y, z, rms, solutionType, clcType});
    dao::Variant id;
    db.QueryValueBound("SELECT Max(EpochID) FROM Epochs", {}, 0, id);
    return id.AsInt32();
}

// The kind layers of a test project, installed as the open project's.
struct Layers {
    // Declare this after the GnssTestDb: props keeps using the databases, which therefore have to
    // be destroyed later than this object.
    explicit Layers(GnssTestDb& db) : props(db.project.get(), db.param.get()) {
        for (int k = 0; k < 12; ++k) {
            lists[static_cast<size_t>(k)] = TQVX_ObjectList::CreateForKind(k, nullptr);
            // The context gets plain pointers at the index of their kind; ownership stays with
            // lists.
            ProjectContext().Layers[static_cast<size_t>(k)] = lists[static_cast<size_t>(k)].get();
        }
        props.SetProjectPath(db.File("p.wqa"));
        props.Load(0, false);
        props.MakeCurrent();
    }
    // The body runs before the members are destroyed, so the context is emptied while the lists
    // still exist and is not left with pointers to deleted ones.
    ~Layers() {
        ProjectContext().Layers = {};
        ProjectContext().MainMap = nullptr;
    }
    TQVX_ObjectList& operator[](int k) { return *lists[static_cast<size_t>(k)]; }
    std::array<std::unique_ptr<TQVX_ObjectList>, 12> lists;
    TQVX_ProjectProperties props;
};

}  // namespace

TEST(Site, WeightedMeanOfRecordsetsLeavesOutRowsWithoutSpread) {
    // weights m²/RMS²: 1 and 0.25, so X = (0 + 0.25 · 3) / 1.25 = 0.6; a row of
    // RMS 0 has no weight at all
    struct Case {
        std::vector<std::pair<double, double>> rows;  // X, RMS
        double x;
    } cases[] = {
        {{{0, 0.01}, {3, 0.02}}, 0.6},
        {{{0, 0.01}, {3, 0.02}, {100, 0}}, 0.6},
        {{{7, 0.05}}, 7},
        {{{5, 0}}, 42},  // nothing usable: the site keeps its position
    };
    // A fresh database for each case keeps the rows of one case out of the next one's mean.
    for (const Case& c : cases) {
        GnssTestDb db;
        TQVX_Site site(db.project.get());
        site.SiteName = "S";
        // A value that no row contains, so the last case can tell a position that was kept from
        // one that was computed.
        site.X = 42;
        site.Write();
        for (const auto& [x, rms] : c.rows) AddRecordset(*db.project, site.ID, x, rms);
        site.UpdatePosition();
        EXPECT_NEAR(site.X, c.x, 1e-12);
        // Nothing calls Write after UpdatePosition, so the value read back shows that the update
        // stores its result itself.
        auto rs = db.project->OpenRecordsetFmt("SELECT * FROM Site WHERE SiteID = %d", site.ID);
        TQVX_Site back(db.project.get());
        back.LoadFromRecordset(*rs, nullptr);
        EXPECT_NEAR(back.X, c.x, 1e-12);
        // Loading moves the recordset on past the row it read, and with a single site that is the
        // end.
        EXPECT_TRUE(rs->Eof());  // left on the next row
    }
}

TEST(Recordset, MeanPositionGroupsSpreadAndAntennaReduction) {
    GnssTestDb db;
    Layers layers(db);
    // a point at 48.1° N 11.6° E, 520 m; epochs scattered by ±1 cm in X
    const auto& g = GeographicLib::Geocentric::WGS84();
    double px, py, pz;
    g.Forward(48.1, 11.6, 520.0, px, py, pz);
    const int32_t rec = AddRecordset(*db.project, 0, 0, 0);
    // solution type 2 (the best) has two epochs; type 1 has more but ranks lower
    AddEpoch(*db.project, rec, kT0, px + 0.01, py, pz, 0.01, 2);
    AddEpoch(*db.project, rec, kT0 + 10000, px - 0.01, py, pz, 0.01, 2);
    // These five lie 5 m off in X. Mixed into the mean they would shift it by 5 · 5 / 7, about 3.6
    // m, so the checks below would notice.
    for (int i = 0; i < 5; ++i) AddEpoch(*db.project, rec, kT0 + 20000 + i * 10000, px + 5, py, pz, 0.01, 1);
    TQVX_Recordset r(db.project.get(), nullptr);
    r.LoadByID(rec);
    r.Antenna->Height = 1.5;  // vertical, to the reference point
    r.Antenna->ToARP = true;
    r.ComputeMeanPosition();
    EXPECT_EQ(r.SolutionType, 2);
    EXPECT_EQ(r.UsedEpochCount, 2);
    // The total counts the epochs of both groups, 2 + 5, while the used count covers the chosen
    // group.
    EXPECT_EQ(r.EpochTotal, 7);
    // The two squares add up to 0.0002 and are divided by n - 1 = 1, which gives 0.01414.
    EXPECT_NEAR(r.RMS, std::sqrt(2) * 0.01, 1e-9);  // sample deviation of ±1 cm
    // GeographicLib (the library behind CartConvert -r) puts the mean 1.500 m below the epochs
    double lat, lon, h;
    // Back in geographic coordinates the antenna reduction shows up in the height alone; latitude
    // and longitude must stay put.
    g.Reverse(r.X, r.Y, r.Z, lat, lon, h);
    EXPECT_NEAR(h, 520.0 - 1.5, 1e-3);
    EXPECT_NEAR(lat, 48.1, 1e-9);
    EXPECT_NEAR(lon, 11.6, 1e-9);

    // only single-epoch groups: the first position with RMS 40, unreduced
    const int32_t single = AddRecordset(*db.project, 0, 0, 0);
    // Both epochs have solution type 1 but different clcType, so they form two groups of one epoch
    // each instead of one group of two.
    AddEpoch(*db.project, single, kT0, px, py, pz, 0.01, 1, 0);
    AddEpoch(*db.project, single, kT0 + 10000, px + 1, py, pz, 0.01, 1, 1);
    TQVX_Recordset s(db.project.get(), nullptr);
    s.LoadByID(single);
    s.Antenna->Height = 1.5;
    s.ComputeMeanPosition();
    // One epoch has no sample deviation, as n - 1 would be 0, so a fixed value takes its place.
    EXPECT_EQ(s.RMS, 40.0);
    // Applying the 1.5 m antenna height would have moved X by about a metre.
    EXPECT_NEAR(s.X, px, 1e-6);

    // no epoch with a position: nothing changes and nothing is stored
    const int32_t empty = AddRecordset(*db.project, 0, 123, 0.5);
    TQVX_Recordset e(db.project.get(), nullptr);
    e.LoadByID(empty);
    // Memory now holds 9 and the table 123, so both a changed field and an unwanted store would be
    // seen.
    e.X = 9;
    e.ComputeMeanPosition();
    EXPECT_EQ(e.X, 9);
    EXPECT_EQ(Count(*db.project, "SELECT X FROM Recordset WHERE RecID = " + std::to_string(empty)), 123);
}

TEST(Recordset, SatelliteStepRoundsHalfToEven) {
    // k = round(span / interval / 500): 749 → 1, 750 → 2 (half to even), 1500 → 3
    struct Case {
        int intervals;
        int k;
    } cases[] = {{100, 1}, {749, 1}, {750, 2}, {1250, 2}, {1500, 3}};
    // With 100 intervals the quotient 0.2 rounds to 0, yet the step stays at one interval at
    // least. 1250 gives 2.5 and goes down to 2, which tells rounding to even from rounding up.
    for (const Case& c : cases) {
        TQVX_Recordset r(nullptr, nullptr);
        r.TimeInterval = 10000;
        r.GPSTimeBeg = kT0;
        r.GPSTimeEnd = kT0 + static_cast<gnss::models::GpsTime>(c.intervals) * 10000;
        EXPECT_EQ(r.SatelliteStep(), c.k * 10000) << c.intervals;
    }
}

// The millimetre differences sit on coordinates of millions of metres. A float has steps of 0.25 m
// there, and squares near 1.6e13 have steps of about 0.002 even in a double, so the spread has to
// be formed in double precision from differences to the mean.
TEST(Stop, NavigationSpreadAndPositionWithFullPrecision) {
    GnssTestDb db;
    const int32_t rec = AddRecordset(*db.project, 0, 0, 0, 2);
    const double xs[] = {4000000.001, 4000000.004, 4000000.002, 4000000.0065};
    for (int i = 0; i < 4; ++i) AddEpoch(*db.project, rec, kT0 + i * 5000, xs[i], 1000000.0 + i * 0.001, 4800000.0);
    // Taken in by mistake, this position near the Earth's centre would ruin both the mean and the
    // spread.
    AddEpoch(*db.project, rec, kT0 + 100000, 1, 1, 1);  // outside the span
    TQVX_Stop stop(db.project.get(), nullptr);
    stop.StopRecID = rec;
    stop.GPSTimeBeg = kT0;
    // The fourth epoch lies exactly on this end and belongs to the mean, so the span includes its
    // limits.
    stop.GPSTimeEnd = kT0 + 15000;
    stop.UpdatePosition();
    const auto sd = [](const std::vector<double>& v) {
        const double m = std::accumulate(v.begin(), v.end(), 0.0) / v.size();
        double s = 0;
        for (double x : v) s += (x - m) * (x - m);
        return std::sqrt(s / (v.size() - 1));
    };
    // The deviations of X and Y are combined as a root of squares; Z is the same in all four
    // epochs and adds nothing.
    const double expected = std::hypot(sd({xs[0], xs[1], xs[2], xs[3]}), sd({1e6, 1e6 + 0.001, 1e6 + 0.002, 1e6 + 0.003}));
    EXPECT_NEAR(stop.NavRMS, expected, 1e-9);
    EXPECT_NEAR(stop.X, (xs[0] + xs[1] + xs[2] + xs[3]) / 4, 1e-6);

    // a single epoch: its position and no spread
    TQVX_Stop one(db.project.get(), nullptr);
    one.StopRecID = rec;
    // Begin and end coincide, so the span catches the second epoch alone.
    one.GPSTimeBeg = one.GPSTimeEnd = kT0 + 5000;
    // A value other than 0 beforehand shows that the update resets the spread and does not just
    // leave it.
    one.NavRMS = 5;
    one.UpdatePosition();
    EXPECT_EQ(one.NavRMS, 0);
    EXPECT_NEAR(one.X, xs[1], 1e-6);
}

TEST(Stop, CoordinatesBySnapType) {
    // types 0, 1, 6, 7 and 4 (manually placed) report their own coordinates;
    // 3 the node; 2 without a solution its own; 5 nothing
    TQVX_Stop s(nullptr, nullptr);
    s.X = 1, s.Y = 2, s.Z = 3;
    // A node value different from the stop's own X makes the source of each result visible: 1 is
    // its own, 7 the node's, 0 none.
    s.Node.NodeX = 7;
    const std::pair<uint8_t, double> cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 7}, {4, 1}, {5, 0}, {6, 1}, {7, 1}};
    for (const auto& [type, x] : cases) {
        s.SnapType = type;
        // Without the cast the uint8_t would be printed as a character.
        EXPECT_EQ(s.GetX(), x) << int(type);
    }
}

TEST(Vector, StoredKinematicFirstIsRewrittenStaticFirst) {
    GnssTestDb db;
    Layers layers(db);
    const int32_t kin = AddRecordset(*db.project, 0, 0, 0, 1), stat = AddRecordset(*db.project, 0, 0, 0, 0);
    // ReadFields looks up the two record sets of a vector by ID in this layer, so they have to be
    // loaded there first.
    for (int32_t id : {kin, stat}) {
        auto r = std::make_unique<TQVX_Recordset>(db.project.get(), nullptr);
        r->LoadByID(id);
        layers[okRecordset].AddFeature(std::move(r));
    }
    db.project->ExecuteBound("INSERT INTO Vector (RecID1, RecID2, Visible) VALUES (?, ?, True)", {kin, stat});
    // There is no record set 999, neither in the table nor in the layer.
    db.project->ExecuteBound("INSERT INTO Vector (RecID1, RecID2, Visible) VALUES (?, 999, True)", {kin});
    auto rs = db.project->OpenRecordset("SELECT * FROM Vector ORDER BY VectorID");
    TQVX_Vector v(db.project.get());
    ASSERT_TRUE(v.ReadFields(*rs));
    EXPECT_EQ(v.Rec1->ID, stat);
    EXPECT_EQ(v.Rec2->ID, kin);
    EXPECT_EQ(v.IsKinematic(), 1);
    TQVX_Vector missing(db.project.get());
    // The first ReadFields has moved on, so this call reads the second row.
    EXPECT_FALSE(missing.ReadFields(*rs));  // its rover record set is gone: the caller drops it
    rs.reset();
    // The exchange is not confined to memory: the stored row now names the static record set first
    // as well.
    EXPECT_EQ(Count(*db.project, "SELECT RecID1 FROM Vector WHERE VectorID = " + std::to_string(v.ID)), stat);
}

TEST(Vector, CommonRecordingIntervalIsTheLeastCommonMultiple) {
    // epochs of both record sets coincide every lcm of the two intervals
    struct Case {
        double a, b, common;
    } cases[] = {{1, 5, 5}, {1, 1.5, 3}, {2, 3, 6}, {1, 1, 1}, {0.1, 1, 1}, {5, 1, 5}};
    for (const Case& c : cases) {
        TQVX_Recordset r1(nullptr, nullptr), r2(nullptr, nullptr);
        // Whole time units make the multiple exact where seconds would not: 1 s and 1.5 s are
        // 10000 and 15000, whose least common multiple is 30000, or 3 s. Rounding removes the
        // error of products such as 0.1 · 10000.
        r1.TimeInterval = std::llround(c.a * 10000);
        r2.TimeInterval = std::llround(c.b * 10000);
        TQVX_Vector v(nullptr);
        v.Rec1 = &r1, v.Rec2 = &r2;
        EXPECT_EQ(v.CommonRecordingInterval(), std::llround(c.common * 10000)) << c.a << " " << c.b;
    }
    TQVX_Vector none(nullptr);
    // Without its two record sets a vector has no common interval and reports 0.
    EXPECT_EQ(none.CommonRecordingInterval(), 0);
}

TEST(Solution, RenameBindsTextAndNaNStoresAsZero) {
    GnssTestDb db;
    TQVX_Solution s(db.project.get(), nullptr);
    s.ContrastRatio = std::nanf("");
    s.Write();
    // Pasted into the statement, the apostrophe would end the text early; as a bound value the
    // whole name is stored as it stands.
    s.Rename("O'Brien; DROP TABLE Solution");
    TQVX_Solution back(db.project.get(), nullptr);
    back.ID = s.ID;
    // The ID is all that this object knows beforehand, so the name and ratio checked below come
    // from the table.
    back.Reload();
    EXPECT_EQ(back.Name, "O'Brien; DROP TABLE Solution");
    EXPECT_EQ(back.ContrastRatio, 0);
    EXPECT_EQ(back.GetDisplayName(3), back.Name);
    // A name of spaces counts as empty, and the number passed in then forms the text.
    back.Name = "   ";
    EXPECT_EQ(back.GetDisplayName(3), "Solution 3");
}

TEST(Receiver, FilesOfOneReceiverShareOneRow) {
    GnssTestDb db;
    TQVX_Receiver a, b;
    a.ReceiverNumber = "R100", a.ReceiverType = "TYPE", a.ReceiverFirmwareVersion = "1.0";
    // Number and type match the first receiver's apart from spaces at their ends, which do not
    // count. The different firmware does not make it another receiver either.
    b.ReceiverNumber = " R100", b.ReceiverType = "TYPE ", b.ReceiverFirmwareVersion = "2.0";
    // The order matters: the first call creates the row, and so its firmware version is the one
    // that stays.
    a.FindOrAdd(*db.project);
    b.FindOrAdd(*db.project);
    EXPECT_EQ(a.ReceiverID, b.ReceiverID);
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM Receiver"), 1);
    auto rs = db.project->OpenRecordset("SELECT * FROM Receiver");
    EXPECT_EQ(rs->GetString("ReceiverFirmwareVersion"), "1.0");  // the row is never changed
    TQVX_Receiver quote;
    quote.ReceiverNumber = "O'Neil";
    quote.FindOrAdd(*db.project);
    // The apostrophe must get through the search and the insert unharmed, and a different number
    // gets its own row.
    EXPECT_NE(quote.ReceiverID, a.ReceiverID);
}

TEST(Recordset, TrackUsesTheMeanPositionsEpochs) {
    // an epoch without spread (rms 0) or beyond 3 × MaxRMS (5 m in the template) is
    // left out of the track just as out of the mean
    GnssTestDb db;
    Layers layers(db);
    const int32_t rec = AddRecordset(*db.project, 0, 0, 0, 1);
    AddEpoch(*db.project, rec, kT0, 4e6, 1e6, 4.8e6, 0.01);
    AddEpoch(*db.project, rec, kT0 + 10000, 4e6 + 1, 1e6, 4.8e6, 0);
    // The limit is 3 · 5 = 15 m, so an rms of 20 is out, while 0.01 and 0.02 stay in.
    AddEpoch(*db.project, rec, kT0 + 20000, 4e6 + 2, 1e6, 4.8e6, 20);
    AddEpoch(*db.project, rec, kT0 + 30000, 4e6 + 3, 1e6, 4.8e6, 0.02);
    TQVX_Recordset r(db.project.get(), nullptr);
    r.LoadByID(rec);
    r.SetTrackLoaded(true);
    // This stops the test on a wrong count, since Points[1] is read next.
    ASSERT_EQ(r.Points.size(), 2u);
    double lat, lon, h;
    XYZToBLH(4e6 + 3, 1e6, 4.8e6, &kWGS84, lat, lon, h);
    // The second point of the track is the fourth epoch, 3 m further along X; the two between them
    // were left out.
    EXPECT_NEAR(r.Points[1].Latitude, lat, 1e-12);
    // Switching the track off empties the points again.
    r.SetTrackLoaded(false);
    EXPECT_TRUE(r.Points.empty());
}
