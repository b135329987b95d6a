// Fans and rays on a project copied from the template, with reference
// points loaded into a processing manager, and fan processing on synthetic
// layouts: the observations are computed from chosen true positions in the
// local plane the run uses, so a correct solution returns the truth.
#include "maps/FanProcessing.h"
#include "maps/Fans.h"

#include "MapsTestHelpers.h"

#include "coordsys/CSTrans.h"
#include "core/GeoRoutines.h"
#include "core/MapCoordSys.h"
#include "core/Params.h"
#include "core/Units.h"
#include "maps/DinLayers.h"
#include "mztest/RecordedMessages.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "mztest/ProjectCopy.h"

#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace fs = std::filesystem;
using namespace qvx;

namespace {

// Station position in degrees for the tests that place a fan themselves and check what its rays do
// from there; the processing tests choose their own positions.
constexpr double kLat0 = 48.1, kLon0 = 11.5;

// Fixture that builds a complete processing environment per test: project database, parameter
// copy, project properties, process parameters, manager and layer group. Three of these are also
// installed as process-wide state: the process parameters, the current manager and the message
// service. A test added here can rely on them, and TearDown has to take all three out again.
class Fans : public ProjectFileTest {
protected:
    // Built from the bottom up, since each object takes raw pointers to those before it: the base
    // class supplies db_ and dir_, props_ needs param_, and manager_ needs both.
    void SetUp() override {
        ProjectFileTest::SetUp();
        // The tests convert between degrees and a map plane, so the coordinate library has to be
        // loaded first. A failed ASSERT leaves SetUp at this point; GoogleTest then skips the test
        // body but still runs TearDown.
        ASSERT_TRUE(LoadCoordLibraryFrom(std::string(MZ_BINARY_DIR) + "/bin/libcrsmath.so"));
        param_ = mztest::OpenParamsCopy(dir_ / "param.zqd");
        props_ = std::make_unique<TQVX_ProjectProperties>(db_.get(), param_.get());
        props_->ProjectFile = (dir_ / "p.wqa").string();
        props_->Load(0, false);
        params_ = std::make_unique<TQVX_Params>(param_.get());
        // The process-wide setting gets a raw pointer and the fixture stays the owner, which is
        // why TearDown clears the setting before it frees params_.
        SetProcessParams(params_.get());
        manager_ = std::make_unique<TQVX_ProcessManager>(db_.get(), param_.get(), props_.get());
        TQVX_ProcessManager::SetCurrent(manager_.get());
        group_ = std::make_unique<TQMV_DinLayers>(db_.get());
        messages_ = std::make_shared<mztest::RecordedMessages>();
        // The recorder replaces the dialog service, so messages of a run can be compared as text.
        // The former service is kept for TearDown to put back.
        old_ = SetMessageDialogService(messages_);
    }
    // Undoes SetUp from the top down. Each global pointer is replaced before the object behind it
    // is freed, and the base class comes last because the layers, manager and properties were
    // built on its database.
    void TearDown() override {
        SetMessageDialogService(old_);
        group_.reset();
        TQVX_ProcessManager::SetCurrent(nullptr);
        manager_.reset();
        SetProcessParams(nullptr);
        params_.reset();
        props_.reset();
        param_.reset();
        ProjectFileTest::TearDown();
    }
    // A reference point at the latitude and longitude (height 0); its PointID.
    int32_t AddReferencePoint(const std::string& name, double lat, double lon) {
        // The row stores geocentric X, Y and Z, so the degrees are converted first, at height 0 on
        // the WGS84 ellipsoid.
        double x, y, z;
        BLHToXYZ(lat, lon, 0, &kWGS84, x, y, z);
        db_->ExecuteBound("INSERT INTO ReferencePoint (Name, X, Y, Z, Type) VALUES (?, ?, ?, ?, 0)", {name, x, y, z});
        dao::Variant id;
        // The id is read back as the largest PointID, which is the new row as long as ids are
        // handed out in ascending order.
        db_->QueryValueBound("SELECT MAX(PointID) FROM ReferencePoint", {}, 0, id);
        // The insert went straight to the table, so the manager has to load the points again
        // before a ray can be snapped to the new one.
        manager_->LoadReferencePoints(true, nullptr, {});
        return static_cast<int32_t>(id.AsDouble());
    }
    // Geocentric coordinates of a point on the ellipsoid, the form in which SetPosition takes a
    // fan's place.
    static Vec3 Xyz(double lat, double lon) {
        Vec3 v;
        BLHToXYZ(lat, lon, 0, &kWGS84, v[0], v[1], v[2]);
        return v;
    }
    // The run's plane: origin at the mean of the points, false easting removed.
    struct Plane {
        TQVX_MapCoordSys cs;
        // Takes the mean of the points as origin, so the list must not be empty. Targets at
        // 48.102, 11.5 and 48.1, 11.504, for example, give the origin 48.101, 11.502.
        explicit Plane(const std::vector<std::pair<double, double>>& latLon) {
            double la = 0, lo = 0;
            for (auto [a, b] : latLon) {
                double lat, lon, h;
                const Vec3 v = Xyz(a, b);
                // The degrees go to XYZ and back before they are averaged, so the origin comes
                // from converted Cartesian coordinates and not from the literals.
                XYZToBLH(v[0], v[1], v[2], &kWGS84, lat, lon, h);
                la += lat, lo += lon;
            }
            cs.SetOrigin(la / latLon.size(), lo / latLon.size());
        }
        // Returns north first and east second, the order that Azimuth and Dist expect. ToMap's
        // easting carries an offset of 50000, which is taken off here.
        std::pair<double, double> ToNE(double lat, double lon) const {
            double n, e;
            cs.ToMap(lat, lon, n, e);
            return {n, e - 50000};
        }
        // Inverse of ToNE: the 50000 goes back on the easting before FromMap sees it.
        std::pair<double, double> ToLatLon(double n, double e) const {
            double lat, lon;
            cs.FromMap(n, e + 50000, lat, lon);
            return {lat, lon};
        }
    };
    // Plane azimuth in degrees clockwise from north, in the range 0 to 360. With north as the
    // first atan2 axis, a target 10 m due west gives atan2(-10, 0) = -90, which becomes 270.
    static double Azimuth(std::pair<double, double> a, std::pair<double, double> b) {
        double az = std::atan2(b.second - a.second, b.first - a.first) * 180 / M_PI;
        return az < 0 ? az + 360 : az;
    }
    static double Dist(std::pair<double, double> a, std::pair<double, double> b) {
        return std::hypot(b.first - a.first, b.second - a.second);
    }
    std::pair<double, double> FanNE(TQMV_Fan& fan, const Plane& plane) {
        double lat, lon;
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
        EXPECT_TRUE(fan.LatLon(lat, lon));
        return plane.ToNE(lat, lon);
    }
    // Points of a result layer by name.
    std::map<std::string, TQMV_DinPoint*> PointsOf(const std::string& layerName) {
        // A layer that does not exist gives an empty map, so callers test with count or size. Of
        // two points with the same name the later one stays. The pointers belong to the layer and
        // are good only while it stands.
        std::map<std::string, TQMV_DinPoint*> out;
        if (TQVX_ObjectListNew* l = group_->FindLayer(layerName))
            for (auto& o : l->Objects)
                if (auto* p = dynamic_cast<TQMV_DinPoint*>(o.get())) out[p->Name] = p;
        return out;
    }

    // Declared in the order of dependence. Members are destroyed in reverse, so even without
    // TearDown's resets a dependent object would go before the one it points to.
    std::unique_ptr<TXNV_Database> param_;
    std::unique_ptr<TQVX_ProjectProperties> props_;
    std::unique_ptr<TQVX_Params> params_;
    std::unique_ptr<TQVX_ProcessManager> manager_;
    std::unique_ptr<TQMV_DinLayers> group_;
    std::shared_ptr<mztest::RecordedMessages> messages_;
    std::shared_ptr<MessageDialogService> old_;
};

TEST_F(Fans, RaysDrawTheirLengthAndFansCorrectByTheirSnappedRays) {
    const GeographicLib::Geodesic& g = GeographicLib::Geodesic::WGS84();
    TQMV_DrawLayers* layer = group_->GetDrawLayer("Fans", false);
    TQMV_Fan* fan = AddFan(*layer, "F1");
    const Vec3 at = Xyz(kLat0, kLon0);
    fan->SetPosition(at[0], at[1], at[2]);
    // Only name and angle are given, so the ray keeps its default distance.
    TQMV_Ray* plain = fan->AddRay("Ray0", 30);
    fan->Recalculate();
    // Distance 0 draws 1000 m at the angle (GeographicLib's inverse as the outside check).
    double lat, lon, s12, azi1, azi2;
    ASSERT_TRUE(plain->EndLatLon(lat, lon));
    g.Inverse(kLat0, kLon0, lat, lon, s12, azi1, azi2);
    EXPECT_NEAR(s12, 1000, 1e-6);
    EXPECT_NEAR(azi1, 30, 1e-9);
    // No snapped ray: correction 0.
    EXPECT_EQ(fan->AzimuthCorrection(), 0);

    // Correction cases: ray angles against geodesic azimuths to their targets.
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> rays;  // ray angle, target azimuth
        double expected;
    };
    // The correction is target azimuth minus ray angle, averaged as directions on a circle. In the
    // third case 0.1 - 359.9 is -359.8, which has to count as 0.2 like its partner; a plain mean
    // would give -179.8. In the fourth, 179 and -179 have the arithmetic mean 0, but the direction
    // between them is 180.
    const Case cases[] = {
        {"one ray", {{10, 12.5}}, 2.5},
        {"two rays: the mean", {{10, 12}, {50, 53}}, 2.5},
        {"either side of north", {{359.9, 0.1}, {0.1, 0.3}}, 0.2},
        {"differences across 180", {{0, 179}, {0, -179}}, 180},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The counter advances here, so fan C0 has targets named T1. Both targets of a two-ray
        // case share one name, and the rays tell them apart by PointID.
        TQMV_Fan* f = AddFan(*layer, std::string("C") + std::to_string(n++));
        f->SetPosition(at[0], at[1], at[2]);
        for (auto [angle, azimuth] : c.rays) {
            double tlat, tlon;
            // GeographicLib places the target, so its azimuth is known independently of the code
            // under test. The 500 m are arbitrary, as the expected values depend on direction
            // alone.
            g.Direct(kLat0, kLon0, azimuth, 500, tlat, tlon);
            const int32_t id = AddReferencePoint("T" + std::to_string(n), tlat, tlon);
            f->AddRay("R", angle)->SnapTo(kSnapReferencePoint, id);
        }
        const double corr = f->AzimuthCorrection();
        // std::remainder folds the difference into -180 to 180, so equal directions written
        // differently still agree: a correction of -180 against the expected 180 gives -360, which
        // folds to 0.
        EXPECT_NEAR(std::fabs(std::remainder(corr - c.expected, 360.0)), 0, 1e-6) << c.what << ": " << corr;
    }
}

TEST_F(Fans, ASnappedRayEndsAtItsPointAndDeletingRemovesItsRow) {
    TQMV_DrawLayers* layer = group_->GetDrawLayer("Fans", false);
    TQMV_Fan* fan = AddFan(*layer, "F1");
    const Vec3 at = Xyz(kLat0, kLon0);
    fan->SetPosition(at[0], at[1], at[2]);
    const int32_t id = AddReferencePoint("P", kLat0 + 0.01, kLon0 + 0.02);
    // Angle 200 points south-southwest while the reference point lies to the northeast, so an end
    // computed from angle and distance could not pass for the snapped one.
    TQMV_Ray* ray = fan->AddRay("R", 200);
    ray->Distance = 50;
    ray->Save();
    // No Save follows, so the snap found after the reload below must have been stored by SnapTo
    // itself.
    ray->SnapTo(kSnapReferencePoint, id);
    double lat, lon;
    ASSERT_TRUE(ray->EndLatLon(lat, lon));
    EXPECT_NEAR(lat, kLat0 + 0.01, 1e-9);
    EXPECT_NEAR(lon, kLon0 + 0.02, 1e-9);
    // The layer reloads as a fan layer with its ray and snap.
    TQMV_DinLayers again(db_.get());
    // A second group over the same database has no objects in common with group_, so what it shows
    // comes from the rows.
    again.LoadLayers();
    TQMV_DrawLayers* loaded = again.FindDrawLayer("Fans");
    ASSERT_NE(loaded, nullptr);
    // GetLayer hands back the existing fan layer of this name and does not make a plain one beside
    // it. The opposite direction, a plain layer asked for as a fan layer, is covered by the next
    // test.
    EXPECT_EQ(again.GetLayer("Fans", false), loaded);
    ASSERT_EQ(loaded->FanCount(), 1u);
    ASSERT_EQ(loaded->Fan(0)->RayCount(), 1u);
    EXPECT_TRUE(loaded->Fan(0)->Ray(0)->HasTargetPosition);
    // Snapping overrides the drawn end but leaves the typed distance in the row.
    EXPECT_EQ(loaded->Fan(0)->Ray(0)->Distance, 50);
    // A deleted ray takes its DrawFan row.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM DrawFan"), 1);
    // The ray goes from the second group's fan and from the table. The first group still has its
    // own ray object, so the checks that follow ask the table and the second group.
    loaded->Fan(0)->Ray(0)->Delete(loaded);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM DrawFan"), 0);
    EXPECT_EQ(loaded->Fan(0)->RayCount(), 0u);
}

TEST_F(Fans, APlainLayersNameMakesANewFanLayer) {
    TQVX_ObjectListNew* plain = group_->GetLayer("L", false);
    TQMV_DrawLayers* fans = group_->GetDrawLayer("L", false);
    // The cast brings both pointers to the common base type, so that the objects' identities are
    // compared.
    EXPECT_NE(static_cast<TQVX_ObjectListNew*>(fans), plain);
    EXPECT_EQ(group_->FindDrawLayer("L"), fans);
    // Both layers keep the shared name and differ by Type: 0 for the plain one, 4 for the fan
    // layer.
    EXPECT_EQ(Sqlite("SELECT Type FROM Layers WHERE LayerName='L' ORDER BY Type"), "0\n4\n");
}

TEST_F(Fans, RayTextsParseAndKeepNamesExactly) {
    TQMV_DrawLayers* layer = group_->GetDrawLayer("Fans", false);
    TQMV_Fan* fan = AddFan(*layer, "F");
    TQMV_Ray* ray = fan->AddRay("Ray0", 12.5);
    ray->Distance = 100;
    std::string text;
    ray->GetName(text);
    // The text form is name, angle with four decimals and distance with three, separated by " | ".
    // SetName reads the same form back.
    EXPECT_EQ(text, "Ray0 | 12.5000 | 100.000");
    // Covers two things at once: quotes of both kinds stay part of the name, and a decimal comma
    // is accepted, so "20,5" reads as 20.5.
    ray->SetName("He said \"x\" 'y' | 45.25 | 20,5");
    EXPECT_EQ(ray->Name, "He said \"x\" 'y'");
    EXPECT_DOUBLE_EQ(ray->Angle, 45.25);
    EXPECT_DOUBLE_EQ(ray->Distance, 20.5);
    ray->Save();
    // Read by sqlite3 and not through the program, so quotes mangled on writing would show here.
    EXPECT_EQ(Sqlite("SELECT Name FROM DrawFan"), "He said \"x\" 'y'\n");
    // An angle that is no number changes neither angle nor distance.
    EXPECT_THROW(ray->SetName("R | abc | 10"), ExceptionQVX);
    EXPECT_DOUBLE_EQ(ray->Angle, 45.25);
    EXPECT_DOUBLE_EQ(ray->Distance, 20.5);
    // Typed feet are stored in metres.
    params_->UnitLength = ucFoot;
    ray->SetName("R | 1 | 100");
    // 100 ft times 0.3048 is 30.48 m. The unit is read from params_, which SetUp installed; it is
    // built anew for each test, so the change to feet ends here.
    EXPECT_NEAR(ray->Distance, 30.48, 1e-9);
}

// ---- single-fan processing ---------------------------------------------------

struct Layout {
    std::vector<std::pair<double, double>> targets;  // lat, lon
};

TEST_F(Fans, OneFanWithThreeSnappedRaysResects) {
    const std::vector<std::pair<double, double>> targets = {{48.103, 11.5}, {48.099, 11.506}, {48.098, 11.494}};
    // The targets are the known points of a resection, so the plane's origin is their mean and
    // does not involve the unknown station.
    const Plane plane(targets);
    const auto truth = plane.ToNE(48.1, 11.5005);
    // The unknown turn of the instrument's zero direction. Each ray angle is the true azimuth less
    // this value, so the run has to find it along with the position.
    const double orientation = 37.25;
    TQMV_DrawLayers* layer = group_->GetDrawLayer("Fans", false);
    TQMV_Fan* fan = AddFan(*layer, "F");
    // Reloading the reference points frees the old ones, so they come first.
    std::vector<int32_t> ids;
    for (size_t i = 0; i < targets.size(); ++i)
        ids.push_back(AddReferencePoint("T" + std::to_string(i), targets[i].first, targets[i].second));
    for (size_t i = 0; i < targets.size(); ++i) {
        const auto t = plane.ToNE(targets[i].first, targets[i].second);
        fan->AddRay("T" + std::to_string(i), Azimuth(truth, t) - orientation)->SnapTo(kSnapReferencePoint, ids[i]);
    }
    // The constructor performs the whole run; Solved and Rms hold its outcome. The fan was given
    // no position, so the start comes from the rays.
    TQVX_ProcessFans run(*layer, fan);
    ASSERT_TRUE(run.Solved) << messages_->Texts();
    // Three directions determine three unknowns, north, east and orientation, with nothing left
    // over, so exact input leaves no residual.
    EXPECT_NEAR(run.Rms, 0, 1e-4);
    EXPECT_TRUE(messages_->Saw("Done. \r\nRMS = 0.000 meters.")) << messages_->Texts();
    const auto got = FanNE(*fan, plane);
    EXPECT_LT(Dist(got, truth), 0.001);
    // The rays keep their angles; the point "1" is made in a layer of its own.
    EXPECT_NEAR(fan->Ray(0)->Angle, Azimuth(truth, plane.ToNE(targets[0].first, targets[0].second)) - orientation, 1e-12);
    EXPECT_EQ(PointsOf("Layer0").count("1"), 1u);
    // The solved position is stored as a single coordinate row for the fan.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Coords WHERE ObjectID=" + std::to_string(fan->ID)), 1);
}

TEST_F(Fans, TwoDistanceOnlyRaysGiveTwoSolutions) {
    const std::vector<std::pair<double, double>> targets = {{48.102, 11.5}, {48.1, 11.504}};
    const Plane plane(targets);
    const auto truth = plane.ToNE(48.099, 11.499);
    TQMV_DrawLayers* layer = group_->GetDrawLayer("Fans", false);
    TQMV_Fan* fan = AddFan(*layer, "F");
    std::vector<int32_t> ids;
    for (size_t i = 0; i < targets.size(); ++i)
        ids.push_back(AddReferencePoint("T" + std::to_string(i), targets[i].first, targets[i].second));
    for (size_t i = 0; i < targets.size(); ++i) {
        const int32_t id = ids[i];
        // kUnmeasuredAngle marks a ray without a direction, so such a ray contributes its distance
        // alone.
        TQMV_Ray* r = fan->AddRay("T" + std::to_string(i), kUnmeasuredAngle);
        r->Distance = Dist(truth, plane.ToNE(targets[i].first, targets[i].second));
        r->Save();
        r->SnapTo(kSnapReferencePoint, id);
    }
    TQVX_ProcessFans run(*layer, fan);
    EXPECT_TRUE(messages_->Saw("The case yields 2 solutions")) << messages_->Texts();
    ASSERT_TRUE(run.Solved) << messages_->Texts();
    // Two circles meet in two points. Each solution gets a layer of its own: point "1" in Layer0
    // and point "2" in Layer1.
    const auto one = PointsOf("Layer0"), two = PointsOf("Layer1");
    ASSERT_EQ(one.count("1"), 1u);
    ASSERT_EQ(two.count("2"), 1u);
    // One of the two circle solutions is the truth.
    const auto at = [&](TQMV_DinPoint* p) { return plane.ToNE(p->Coord->Extent.MinY, p->Coord->Extent.MinX); };
    // Which intersection comes first is left open, so the nearer of the two is compared with the
    // truth.
    const double best = std::min(Dist(at(one.at("1")), truth), Dist(at(two.at("2")), truth));
    EXPECT_LT(best, 0.001);
    // The fan can stand in one place only and takes the first solution, whether or not that is the
    // true one.
    EXPECT_LT(Dist(FanNE(*fan, plane), at(one.at("1"))), 0.001);
}

TEST_F(Fans, SingleFanStopsWriteNothing) {
    TQMV_DrawLayers* layer = group_->GetDrawLayer("Fans", false);
    TQMV_Fan* fan = AddFan(*layer, "F");
    const int32_t id = AddReferencePoint("T", 48.1, 11.5);
    fan->AddRay("T", 10)->SnapTo(kSnapReferencePoint, id);
    fan->AddRay("U", 20);  // not snapped
    // Counted after the fan layer was made, so its own row is in the number and only a layer added
    // by the run would change it.
    const int layersBefore = Count("SELECT COUNT(*) FROM Layers");
    TQVX_ProcessFans run(*layer, fan);
    EXPECT_FALSE(run.Solved);
    // The ray that is not snapped does not count, which leaves one against a minimum of two.
    EXPECT_TRUE(messages_->Saw("Snapped rays = 1\r\rMinimum = 2\r\rFan process skipped.")) << messages_->Texts();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Layers"), layersBefore);
    // The fan has no position before the run, and the stopped run must not store one.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Coords"), 0);
}

// ---- network processing ------------------------------------------------------

struct Network {
    std::vector<std::pair<double, double>> fans;  // lat, lon
    // Runs parallel to fans: entry i is the orientation of fan i and must exist for it.
    std::vector<double> orientations;
    // Addressed by letter, "A" being entry 0. The coordinates refer to the plane whose origin is
    // the mean of the fans, so moving a fan moves the targets on the ground as well.
    std::vector<std::pair<double, double>> targets;  // plane N, E
};

// Adds networks to the fixture: several fans with known positions observe unknown targets, the
// reverse of the single-fan case. Build makes the observations and ExpectTargets compares the
// solved points with the chosen ones.
class FanNetwork : public Fans {
protected:
    // Fans at their positions observing the named targets (all targets when
    // the list is empty); distances on the rays when asked.
    TQMV_DrawLayers* Build(const Network& net, const std::vector<std::vector<std::string>>& seen, bool distances,
                           std::unique_ptr<Plane>& plane) {
        // Handed back through the reference because the caller needs the same plane to compare the
        // results.
        plane = std::make_unique<Plane>(net.fans);
        TQMV_DrawLayers* layer = group_->GetDrawLayer("Net", false);
        for (size_t i = 0; i < net.fans.size(); ++i) {
            TQMV_Fan* fan = AddFan(*layer, "F" + std::to_string(i));
            const Vec3 at = Xyz(net.fans[i].first, net.fans[i].second);
            fan->SetPosition(at[0], at[1], at[2]);
            const auto station = plane->ToNE(net.fans[i].first, net.fans[i].second);
            for (const std::string& name : seen[i]) {
                // The first letter gives the target, so "A" and "a" both mean entry 0 and "C"
                // means entry 2. Names must stay within the letters that net.targets covers.
                const size_t t = static_cast<size_t>(std::toupper(name[0]) - 'A');
                // The difference may be negative: an azimuth of 220 at the fan turned by 250.5
                // gives -30.5. It is passed on as it is.
                TQMV_Ray* r = fan->AddRay(name, Azimuth(station, net.targets[t]) - net.orientations[i]);
                if (distances) {
                    r->Distance = Dist(station, net.targets[t]);
                    // AddRay stored the ray before it had a distance, so it is saved again.
                    r->Save();
                }
            }
        }
        return layer;
    }
    void ExpectTargets(const Network& net, const Plane& plane, const std::vector<std::string>& names) {
        const auto points = PointsOf("Layer0");
        // The number must match exactly, so a target solved twice under two spellings would fail
        // here.
        ASSERT_EQ(points.size(), names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            // Result points are named by number in the order in which the targets were first seen,
            // so names has to list them in that order: point "1" is compared with names[1].
            const auto it = points.find(std::to_string(i));
            ASSERT_NE(it, points.end());
            const size_t t = static_cast<size_t>(std::toupper(names[i][0]) - 'A');
            // A point's extent holds degrees, latitude in Y and longitude in X, hence the order of
            // the arguments.
            const auto got = plane.ToNE(it->second->Coord->Extent.MinY, it->second->Coord->Extent.MinX);
            EXPECT_LT(Dist(got, net.targets[t]), 0.001) << names[i];
        }
    }
};

const Network kNet{
    {{48.1, 11.5}, {48.102, 11.506}, {48.097, 11.505}}, {12, 250.5, 100}, {{20, -30}, {300, 120}, {-250, 380}, {150, 500}}};

TEST_F(FanNetwork, ThreeFansAndFourTargetsIntersect) {
    // Letter case aside, "a" and "A" are one target.
    const std::vector<std::vector<std::string>> seen = {{"A", "B", "C", "D"}, {"a", "B", "C", "D"}, {"A", "B", "C", "D"}};
    // Directions alone already suffice: each of the three fans sees four targets and gives three
    // angle differences, 9 in all against 8 unknown coordinates.
    for (const bool distances : {false, true}) {
        SCOPED_TRACE(distances ? "with distances" : "directions only");
        std::unique_ptr<Plane> plane;
        TQMV_DrawLayers* layer = Build(kNet, seen, distances, plane);
        // A null fan asks for the whole layer to be solved as a network.
        TQVX_ProcessFans run(*layer, nullptr);
        ASSERT_TRUE(run.Solved) << messages_->Texts();
        EXPECT_LT(run.Rms, 0.001);
        ExpectTargets(kNet, *plane, {"A", "B", "C", "D"});
        // Each fan is oriented by the solution.
        for (size_t i = 0; i < layer->FanCount(); ++i)
            EXPECT_NEAR(std::remainder(layer->Fan(i)->Correction - kNet.orientations[i], 360.0), 0, 1e-5);
        // Clears the fans and the results, so that the second pass starts empty and again finds
        // its points in Layer0.
        group_->DeleteLayers(true);
    }
}

TEST_F(FanNetwork, DegreesOfFreedomDecideWhetherItRuns) {
    // No shared name: 4 names, 8 unknowns against 2 angles.
    {
        std::unique_ptr<Plane> plane;
        // Each target has two unknown coordinates, and a fan with n rays gives n - 1 angles. The
        // third fan sees nothing and adds none, so 1 + 1 angles stand against 8 unknowns.
        TQMV_DrawLayers* layer = Build(kNet, {{"A", "B"}, {"C", "D"}, {}}, false, plane);
        TQVX_ProcessFans run(*layer, nullptr);
        EXPECT_FALSE(run.Solved);
        EXPECT_TRUE(
            messages_->Saw("Unknown parameters = 8\r\rAngle measured = 2\r\rNumber of degrees of freedom (NDF): 2 - 8 = -6 "
                           "is negative.\r\rFans process skipped."))
            << messages_->Texts();
        EXPECT_EQ(group_->FindLayer("Layer0"), nullptr);
        group_->DeleteLayers(true);
    }
    // NDF 0: four fans, two targets, one angle difference each; the first
    // converged seed stands (the system may have other exact solutions).
    {
        Network net{
            {{48.1, 11.5}, {48.102, 11.506}, {48.097, 11.505}, {48.101, 11.492}}, {0, 90, 180, 270}, {{20, -30}, {200, 150}}};
        std::unique_ptr<Plane> plane;
        // Four fans with two rays each give four angles, and two targets have four unknowns, so
        // the difference is 0, the lowest value that still runs.
        TQMV_DrawLayers* layer = Build(net, {{"A", "B"}, {"A", "B"}, {"A", "B"}, {"A", "B"}}, false, plane);
        TQVX_ProcessFans run(*layer, nullptr);
        ASSERT_TRUE(run.Solved) << messages_->Texts();
        EXPECT_LT(run.Rms, 0.1);
        // Only the number of points is checked, because an exact solution need not be the chosen
        // layout.
        EXPECT_EQ(PointsOf("Layer0").size(), 2u);
    }
}

}  // namespace

namespace {

TEST_F(Fans, NoSolutionWritesNothing) {
    // Two snapped rays with angles only: no start position at all.
    TQMV_DrawLayers* layer = group_->GetDrawLayer("Fans", false);
    TQMV_Fan* fan = AddFan(*layer, "F");
    // Both points are added before the first snap, since each addition reloads the reference
    // points.
    const int32_t a = AddReferencePoint("A", 48.1, 11.5), b = AddReferencePoint("B", 48.101, 11.502);
    fan->AddRay("A", 10)->SnapTo(kSnapReferencePoint, a);
    fan->AddRay("B", 80)->SnapTo(kSnapReferencePoint, b);
    const int layers = Count("SELECT COUNT(*) FROM Layers");
    // Two snapped rays pass the minimum, so the run begins; it ends because one angle between two
    // known points cannot fix a position.
    TQVX_ProcessFans run(*layer, fan);
    EXPECT_FALSE(run.Solved);
    // Compares the complete record, so a second message would fail the test too.
    EXPECT_EQ(messages_->Texts(), "No Solution \n");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Layers"), layers);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Coords"), 0);
    EXPECT_EQ(fan->Coord, nullptr);
}

TEST_F(FanNetwork, APropagationThatCannotReachEveryTargetStopsOnce) {
    // A and B are reached from the two fans with distances to A; C and D
    // only from a third fan that sees no known target.
    std::unique_ptr<Plane> plane;
    // The repeated names raise the number of rays without adding targets: 3 + 1 + 5 = 9 angles
    // against 8 unknowns. The network thus gets past the degrees-of-freedom check and stops later,
    // at the propagation.
    TQMV_DrawLayers* layer = Build(kNet, {{"A", "B", "A", "B"}, {"A", "B"}, {"C", "D", "C", "D", "C", "D"}}, true, plane);
    TQVX_ProcessFans run(*layer, nullptr);
    EXPECT_FALSE(run.Solved);
    EXPECT_EQ(messages_->Texts(), "Fan system is not consistent\n");
    EXPECT_EQ(group_->FindLayer("Layer0"), nullptr);
    // A run that stops must leave the fans unoriented, at the 0 they started with.
    for (size_t i = 0; i < layer->FanCount(); ++i) EXPECT_EQ(layer->Fan(i)->Correction, 0);
}

}  // namespace

namespace {

TEST_F(Fans, ADeletedFanTakesItsRaysRows) {
    TQMV_DrawLayers* layer = group_->GetDrawLayer("Fans", false);
    TQMV_Fan* keep = AddFan(*layer, "Keep");
    // A ray of another fan in the same layer, there to show that the deletion is limited to the
    // rays of the deleted fan.
    keep->AddRay("R", 1);
    TQMV_Fan* fan = AddFan(*layer, "Gone");
    fan->AddRay("A", 1);
    fan->AddRay("B", 2);
    // Copied before the deletion, because the fan must not be read after it.
    const std::string id = std::to_string(fan->ID);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM DrawFan"), 3);
    fan->Delete(layer);
    EXPECT_EQ(layer->FanCount(), 1u);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM DrawFan"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Objects WHERE ObjectID=" + id), 0);
}

}  // namespace
