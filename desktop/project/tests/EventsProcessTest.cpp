/*
 * Runs the event process on made-up flights whose true position is known at every instant, and
 * compares the camera positions, velocities and accuracies it stores with that truth. Flight
 * supplies the geometry. The fixture writes the header, the trajectory samples and the events, and
 * Run then starts the process, which reads them through a coordinate query and writes
 * ProcessedEvents. Epochs and events must be in the database before Run is called. Times are
 * seconds from kBeg, stored in GPS ticks of 0.1 ms, hence the factor 10000.
 */
#include "project/EventsProcess.h"

#include "core/Exceptions.h"
#include "gnss/ModelNumerics.h"
#include "project/CameraEvents.h"

#include "GnssTestDb.h"
#include "ProjectTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qvx;
using testsupport::Count;

namespace {

const gnss::models::GpsTime kBeg = EncodeGpsTime(2020, 5, 4, 10, 0, 0);
constexpr int kFile = 7;

// A straight flight at 50 m/s, 1000 m above 45 N 10 E, along `dir` (east,
// north, up); one sample a second from t = 0.
struct Flight {
    Vec3 P0{}, east{}, north{}, up{};
    Vec3 dir{1, 0, 0};

    // Builds the unit vectors pointing east, north and up at the starting point, in earth-centred
    // coordinates. Tests use them both to steer the flight and to split an error into local
    // components.
    Flight() {
        BLHToXYZ(45, 10, 1000, &kWGS84, P0[0], P0[1], P0[2]);
        const double lat = 45 * kDegToRad, lon = 10 * kDegToRad;
        east = {-std::sin(lon), std::cos(lon), 0};
        north = {-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon), std::cos(lat)};
        up = {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
    }
    // Turns dir from local to earth-centred axes. The result has length 1 only if dir has, and At
    // relies on that for its 50 m/s.
    Vec3 Course() const {
        Vec3 c{};
        for (int k = 0; k < 3; ++k) c[k] = dir[0] * east[k] + dir[1] * north[k] + dir[2] * up[k];
        return c;
    }
    // The path is a straight line in space and does not follow the earth's curve. Over the few
    // hundred metres flown here the local axes turn by less than 0.0001 rad, which stays inside
    // the tests' tolerances.
    Vec3 At(double t) const {
        const Vec3 c = Course();
        return {P0[0] + 50 * t * c[0], P0[1] + 50 * t * c[1], P0[2] + 50 * t * c[2]};
    }
};

class EventsProcessTest : public ::testing::Test {
protected:
    // AirplaneID 0 names no aircraft record, so the lever arm comes from the header columns that
    // Mount fills. The header spans 100 s, far more than the samples any test writes.
    void SetUp() override {
        db.project->ExecuteBound(
            "INSERT INTO EventsHeader (FileID, GPSTimeBeg, GPSTimeEnd, AirplaneID, GyroMount) VALUES (?, ?, ?, 0, 0)",
            {kFile, dao::Currency{kBeg}, dao::Currency{kBeg + 100 * 10000}});
    }
    // The UPDATE has no WHERE clause and so relies on SetUp's single header row.
    void Mount(double x, double y, double z, bool gyro, double delay = 0) {
        db.project->ExecuteBound(
            "UPDATE EventsHeader SET Xoffset = ?, Yoffset = ?, Zoffset = ?, GyroMount = ?, DelayInterval = ?, "
            "FocalDistance = 0.15, DistanceToFilm = 0.15",
            {x, y, z, gyro, delay});
    }
    // Epochs at the given seconds; rms * pdop gives the sample's Rms.
    void Epochs(const Flight& f, std::initializer_list<double> seconds, std::initializer_list<double> rms = {}) {
        auto r = rms.begin();
        for (double t : seconds) {
            const Vec3 p = f.At(t);
            // Samples beyond the end of the rms list get 0.5. The value is halved for the rms
            // column because pdop is fixed at 2, so their product is v again.
            const double v = r != rms.end() ? *r++ : 0.5;
            db.project->ExecuteBound("INSERT INTO Epochs (FileID, GPSTime, X, Y, Z, rms, pdop) VALUES (?, ?, ?, ?, ?, ?, 2)",
                                     {kFile, dao::Currency{kBeg + std::llround(t * 10000)}, p[0], p[1], p[2], v / 2});
        }
    }
    int32_t Event(double time, double drift = 0, double pitch = 0, double roll = 0) {
        db.project->ExecuteBound("INSERT INTO Events (FileID, EventTime, Drift, Pitch, Roll) VALUES (?, ?, ?, ?, ?)",
                                 {kFile, time, drift, pitch, roll});
        dao::Variant id;
        db.project->QueryValueBound("SELECT Max(EventID) FROM Events", {}, 0, id);
        return id.AsInt32();
    }
    // Everything is set on the process before Launch takes ownership of it. By default the
    // positions come from the file's Epochs and the results go under solution -1.
    void Run(int32_t solution = -1, std::string query = {}) {
        auto p = std::make_unique<TQVX_ASCOT_Events_Process>(db.project.get(), db.param.get());
        p->FileID = kFile;
        p->SolutionID = solution;
        p->CoordinateQuery = query.empty() ? EventsEpochsQuery(kFile) : query;
        TQVX_Process::Launch(std::move(p))->Start();
    }
    Vec3 Camera(int32_t eventID, int32_t solution = -1) {
        auto rs = db.project->OpenRecordsetBound("SELECT X, Y, Z FROM ProcessedEvents WHERE EventID = ? AND SolutionID = ?",
                                                 {eventID, solution});
        // A missing row is reported as the earth's centre, which no camera position can equal, so
        // tests read X = 0 as no result.
        if (rs->Eof()) return {0, 0, 0};
        return {rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z")};
    }
    // Does not filter by solution, so it suits only an event with a single result.
    double Rms(int32_t eventID) {
        dao::Variant v;
        db.project->QueryValueBound("SELECT RMS FROM ProcessedEvents WHERE EventID = ?", {eventID}, 0, v);
        return v.AsDouble();
    }
    // Returns the message of a failed run, or an empty string when it succeeds. It depends on the
    // process throwing into the calling thread.
    std::string RunError(std::string query = {}) {
        try {
            Run(-1, std::move(query));
        } catch (const ExceptionQVX& e) {
            return e.what();
        }
        return {};
    }

    GnssTestDb db;
};

}  // namespace

TEST_F(EventsProcessTest, LeverArmTurnsWithTheCourse) {
    // Expected offsets from the flight geometry: a fixed camera keeps its arm
    // in the aircraft frame (x ahead, y right, z down), turned by the course.
    struct Case {
        Vec3 dir, arm;
        bool gyro;
        double drift;
        Vec3 expected;  // east, north, up
    } cases[] = {
        {{1, 0, 0}, {1, 0, 0}, false, 30, {1, 0, 0}},  // ahead; attitude ignored without a gyro mount
        {{1, 0, 0}, {0, 0, 0}, true, 30, {0, 0, 0}},   // zero arm: the spline position itself
        {{0, 1, 0}, {1, 0, 0}, false, 0, {0, 1, 0}},   // flown north: 1 m north
        {{1, 0, 0}, {0, 2, 0}, false, 0, {0, -2, 0}},  // right of an eastward course is south
        {{1, 0, 0}, {0, 0, 3}, false, 0, {0, 0, -3}},  // below the antenna
        {{1, 0, 0}, {1, 0, 0}, true, 90, {0, 1, 0}},   // gyro drift +90: turned left about up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.arm[0] << c.arm[1] << c.arm[2] << " drift " << c.drift);
        // All cases share one database. Samples left from a course in another direction would mix
        // with the new ones, so the tables are emptied; Mount overwrites the header.
        db.project->Execute("DELETE FROM Epochs");
        db.project->Execute("DELETE FROM Events");
        db.project->Execute("DELETE FROM ProcessedEvents");
        Flight f;
        f.dir = c.dir;
        Mount(c.arm[0], c.arm[1], c.arm[2], c.gyro);
        Epochs(f, {0, 1, 2, 3, 4, 5, 6});
        // Half way between two samples, so the position has to be interpolated.
        const int32_t id = Event(2.5, c.drift);
        Run();
        const Vec3 cam = Camera(id), truth = f.At(2.5);
        const Vec3 d{cam[0] - truth[0], cam[1] - truth[1], cam[2] - truth[2]};
        // Projects the difference between camera and antenna onto one local axis. With an arm of 2
        // m to the right on an eastward course this gives 0 east, -2 north and 0 up.
        auto dot = [&](const Vec3& a) { return d[0] * a[0] + d[1] * a[1] + d[2] * a[2]; };
        EXPECT_NEAR(dot(f.east), c.expected[0], 1e-3);
        EXPECT_NEAR(dot(f.north), c.expected[1], 1e-3);
        EXPECT_NEAR(dot(f.up), c.expected[2], 1e-3);
    }
}

TEST_F(EventsProcessTest, VelocityAndAzimuthInTheLocalFrame) {
    Flight f;
    f.dir = {0, 1, 0};
    Epochs(f, {0, 1, 2, 3});
    Event(1.5);
    Run();
    auto rs = db.project->OpenRecordset("SELECT DX, DY, DZ, Azimuth, EventTime FROM ProcessedEvents");
    ASSERT_FALSE(rs->Eof());
    EXPECT_NEAR(rs->GetDouble("DX"), 0, 1e-3);
    // Flying north at 50 m/s puts the whole speed in DY, and a direction along north is 90 degrees
    // from east.
    EXPECT_NEAR(rs->GetDouble("DY"), 50, 1e-3);
    EXPECT_NEAR(rs->GetDouble("Azimuth"), 90, 1e-3);  // counter-clockwise from east
}

TEST_F(EventsProcessTest, SampleCountsAndEmptyInputsStopTheRun) {
    Flight f;
    // Neither samples nor events exist yet; the missing coordinates are what gets reported.
    EXPECT_EQ(RunError(), "No coordinates");
    Epochs(f, {0, 1});
    // The event lies between the two samples, so only their number can stop the run.
    Event(0.5);
    EXPECT_EQ(RunError(), "Too few coordinates");
    Epochs(f, {2});
    EXPECT_EQ(RunError(), "");  // three samples fit
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM ProcessedEvents"), 1);
    db.project->Execute("DELETE FROM Events");
    // Inside the header's 100 s but past the last sample at 2 s, so it is the trajectory that
    // rules the event out.
    Event(50);  // after the trajectory
    EXPECT_EQ(RunError(), "No intersection");
}

TEST_F(EventsProcessTest, EventsBeyondTheTrajectoryGetNoResult) {
    Flight f;
    Mount(0, 0, 0, false, 0.8);  // the delay carries the last event past the final sample
    Epochs(f, {0, 1, 2, 3});
    // With the delay added, the events fall at 2.8 s and 3.7 s, and the last sample is at 3 s. The
    // second event is dropped without failing the run.
    const int32_t inside = Event(2.0), beyond = Event(2.9);
    Run();
    EXPECT_NE(Camera(inside)[0], 0);
    EXPECT_EQ(Camera(beyond)[0], 0);
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM ProcessedEvents"), 1);
    dao::Variant t;
    db.project->QueryValueBound("SELECT EventTime FROM ProcessedEvents", {}, 0, t);
    EXPECT_NEAR(t.AsDouble(), 2.8, 1e-9);  // the event time used: EventTime + DelayInterval
}

TEST_F(EventsProcessTest, RmsWeighsTheNearerSample) {
    Flight f;
    Epochs(f, {0, 1, 2, 3}, {0.3, 0.4, 0.6, 0.8});
    const int32_t half = Event(0.5), quarter = Event(1.25);
    Run();
    // Variances are interpolated, not the rms values: sqrt(0.125) is 0.3536, where a plain mean of
    // 0.3 and 0.4 would give 0.35.
    EXPECT_NEAR(Rms(half), std::sqrt((0.09 + 0.16) / 2), 1e-6);
    // At 1.25 s the sample at 1 s weighs 0.75 and the one at 2 s weighs 0.25: 0.12 + 0.09 = 0.21,
    // whose root is 0.4583.
    EXPECT_NEAR(Rms(quarter), std::sqrt(0.75 * 0.16 + 0.25 * 0.36), 1e-6);
}

TEST_F(EventsProcessTest, RerunReplacesOnlyItsOwnRows) {
    Flight f;
    Epochs(f, {0, 1, 2, 3});
    const int32_t id = Event(1.5);
    // Belongs to the same event but to another solution, so a run for solution -1 must leave it
    // alone.
    db.project->ExecuteBound("INSERT INTO ProcessedEvents (EventID, SolutionID, X) VALUES (?, 5, 1)", {id});
    db.project->Execute("INSERT INTO ProcessedEvents (EventID, SolutionID, X) VALUES (9999, -1, 1)");  // another file
    Run();
    Run();
    // One row from the last run plus the row of event 9999. Three would mean that the second run
    // added to the first.
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM ProcessedEvents WHERE SolutionID = -1"), 2);
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM ProcessedEvents WHERE SolutionID = 5"), 1);
}

TEST_F(EventsProcessTest, SolutionQueryTakesWholeSecondsOnly) {
    Flight f;
    // RTK results are stored as differences from a base point, and the query adds the base back.
    // An offset of some hundred metres makes a forgotten base obvious.
    const Vec3 base{f.P0[0] - 100, f.P0[1] - 200, f.P0[2] - 300};
    db.project->Execute("INSERT INTO Solution (SolutionID) VALUES (3)");
    for (double t : {0.0, 0.5, 1.0, 1.5, 2.0, 3.0}) {
        Vec3 p = f.At(t);
        if (t != std::floor(t)) p[0] += 50;  // half-second outliers that must not be fitted
        db.project->ExecuteBound(
            "INSERT INTO RTK_Results (SolutionID, GPSTime, dX, dY, dZ, sXX, sYY, sZZ, fix) VALUES (3, ?, ?, ?, ?, "
            "0.01, 0.01, 0.02, 1)",
            {dao::Currency{kBeg + std::llround(t * 10000)}, p[0] - base[0], p[1] - base[1], p[2] - base[2]});
    }
    // Lies between the good sample at 1 s and the outlier at 1.5 s, so fitting the outlier would
    // move the camera far beyond the 1 mm allowed.
    const int32_t id = Event(1.25);
    Run(3, EventsSolutionQuery(3, base));
    const Vec3 cam = Camera(id, 3), truth = f.At(1.25);
    EXPECT_NEAR(Distance3D(cam, truth), 0, 1e-3);
    auto rs = db.project->OpenRecordset("SELECT RMS, fixed FROM ProcessedEvents");
    // The three variances add up to 0.01 + 0.01 + 0.02 = 0.04, and the root is 0.2.
    EXPECT_NEAR(rs->GetDouble("RMS"), 0.2, 1e-6);
    EXPECT_TRUE(rs->GetBoolean("fixed"));
}

TEST_F(EventsProcessTest, AircraftRecordGivesTheLeverArm) {
    TQVX_Airplane plane(db.param.get());
    plane.AirplaneName = "Test plane";
    plane.XOffset = 2;
    plane.Camera->FocalDistance = plane.Camera->DistanceToFilm = 0.1;
    plane.Save();
    // Save has to come first, since the header needs the id of the stored aircraft. The offset is
    // set only on the aircraft, never in the header.
    db.project->ExecuteBound("UPDATE EventsHeader SET AirplaneID = ?", {plane.AirplaneID});
    Flight f;
    Epochs(f, {0, 1, 2, 3});
    const int32_t id = Event(1.5);
    Run();
    // Only the length of the arm is checked here; its direction is the subject of
    // LeverArmTurnsWithTheCourse.
    EXPECT_NEAR(Distance3D(Camera(id), f.At(1.5)), 2, 1e-3);
}

TEST_F(EventsProcessTest, KinematicAdjustmentQueryReadsTheFilesRecordsets) {
    db.project->Execute("INSERT INTO RinexFiles (FileID, FileName) VALUES (7, 'f.10o')");
    db.project->Execute("INSERT INTO Recordset (FileID, RecType, Name) VALUES (7, 1, 'r')");
    // RTK_Adjust rows carry a RecID and no FileID, so the query can reach them only through the
    // file's Recordset row.
    const int rec = Count(*db.project, "SELECT Max(RecID) FROM Recordset");
    Flight f;
    for (double t : {0.0, 1.0, 2.0, 3.0}) {
        const Vec3 p = f.At(t);
        db.project->ExecuteBound(
            "INSERT INTO RTK_Adjust (RecID, GPSTime, X, Y, Z, Sigma, Fixed) VALUES (?, ?, ?, ?, ?, 0.02, TRUE)",
            {rec, dao::Currency{kBeg + std::llround(t * 10000)}, p[0], p[1], p[2]});
    }
    const int32_t id = Event(1.5);
    // The results go under solution -2, apart from the -1 of a run on the file's own epochs.
    Run(-2, EventsAdjustmentQuery(kFile));
    EXPECT_NEAR(Distance3D(Camera(id, -2), f.At(1.5)), 0, 1e-3);
    dao::Variant fixed;
    db.project->QueryValueBound("SELECT fixed FROM ProcessedEvents WHERE SolutionID = -2", {}, 0, fixed);
    EXPECT_TRUE(fixed.AsBool());
}
