// The ruler and azimuth tools against GeographicLib's GeodSolve, the mode
// buttons, the azimuth of plane systems clockwise from north, and the
// status bar's active-layer and readout menus.
#include "MapFreeForm.h"
#include "MapMeasuring.h"
#include "core/Params.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cmath>

using namespace qvx;

QApplication& UiApp();

namespace {

// Points 1000 m apart on WGS 84: `echo 48 11 30 1000 | GeodSolve -p 12`
// gives the second; `GeodSolve -i -p 9` on both gives azimuth
// 29.99999999998639 and 1000.000000000 m.
constexpr double kLat1 = 48, kLon1 = 11, kLat2 = 48.007788475324872, kLon2 = 11.006701144442420;

Vec3 Ecef(double lat, double lon, double h = 0) {
    Vec3 v{};
    BLHToXYZ(lat, lon, h, &kWGS84, v[0], v[1], v[2]);
    return v;
}

// A plane whose first coordinate is the northing, the second the easting:
// a tangent plane at 48 N, 11 E (metres).
class TangentPlane : public TQVX_DisplayCoordSys {
public:
    Vec3 FromXYZ(double x, double y, double z) const override {
        double lat, lon, h;
        XYZToBLH(x, y, z, &kWGS84, lat, lon, h);
        const double n = (lat - kLat1) * M_PI / 180 * 6371000,
                     e = (lon - kLon1) * M_PI / 180 * 6371000 * std::cos(kLat1 * M_PI / 180);
        return {n, e, h};
    }
    char Kind() const override { return 'P'; }
};

}  // namespace

TEST(Measuring, GeodesicAndChordAgainstGeodSolve) {
    TMeasureContext c;
    const Vec3 a = Ecef(kLat1, kLon1), b = Ecef(kLat2, kLon2);
    const double geodesic = MeasureDistance(c, 2, a, b), chord = MeasureDistance(c, 3, a, b);
    EXPECT_NEAR(geodesic, 1000.0, 0.001);
    EXPECT_LT(chord, geodesic);
    EXPECT_GT(chord, geodesic - 0.01);
    EXPECT_NEAR(MeasureAzimuth(c, 0, a, b), 29.99999999998639, 1e-8);
    EXPECT_EQ(MeasureDistance(c, 7, a, b), 0);
    EXPECT_EQ(MeasureAzimuth(c, 3, a, b), 0);
}

// Modes 1 and 2 give the azimuth clockwise from north (east is 90, north 0).
TEST(Measuring, PlaneAzimuthRunsClockwiseFromNorth) {
    TangentPlane plane;
    TMeasureContext c;
    c.Readout = &plane;
    struct Case {
        double lat, lon, azimuth;
    } cases[] = {{48.001, 11, 0}, {48, 11.001, 90}, {47.999, 11, 180}, {48, 10.999, -90}};
    // Due south is 180 or -180: the east offset is a rounding either side of 0.
    for (const Case& k : cases)
        EXPECT_NEAR(std::remainder(MeasureAzimuth(c, 2, Ecef(kLat1, kLon1), Ecef(k.lat, k.lon)) - k.azimuth, 360.0), 0, 1e-6)
            << k.azimuth;
    // Plane distance horizontal and with heights.
    const Vec3 a = Ecef(kLat1, kLon1, 0), b = Ecef(48.001, 11, 30);
    const double flat = MeasureDistance(c, 0, a, b), slope = MeasureDistance(c, 1, a, b);
    EXPECT_NEAR(slope * slope, flat * flat + 900, 1e-3);
    // No readout system: the plane modes give 0.
    c.Readout = nullptr;
    EXPECT_EQ(MeasureDistance(c, 0, a, b), 0);
    EXPECT_EQ(MeasureAzimuth(c, 2, a, b), 0);
}

// The ground distance: GeodSolve's geodesic (1000 m, azimuth 30) grown by
// (R + h) / R, R the radius of curvature in the azimuth at the mean latitude
// from the WGS 84 meridian and prime vertical radii (textbook formulas).
TEST(Measuring, GroundDistanceIsTheGeodesicAtTheMeanHeight) {
    TMeasureContext c;
    const double a = 6378137, f = 1 / 298.257223563, e2 = f * (2 - f);
    const double phi = (kLat1 + kLat2) / 2 * M_PI / 180, w2 = 1 - e2 * std::sin(phi) * std::sin(phi);
    const double m = a * (1 - e2) / std::pow(w2, 1.5), n = a / std::sqrt(w2);
    const double az = 29.99999999998639 * M_PI / 180;
    const double r = 1 / (std::cos(az) * std::cos(az) / m + std::sin(az) * std::sin(az) / n);
    const struct { double h1, h2; } cases[] = {{0, 0}, {500, 500}, {400, 600}, {2500, 2300}, {-30, -30}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.h1) + " " + std::to_string(k.h2));
        const Vec3 p = Ecef(kLat1, kLon1, k.h1), q = Ecef(kLat2, kLon2, k.h2);
        EXPECT_NEAR(MeasureDistance(c, 4, p, q), 1000.0 * (r + (k.h1 + k.h2) / 2) / r, 1e-6);
        // The geodesic itself does not change with the heights.
        EXPECT_NEAR(MeasureDistance(c, 2, p, q), 1000.0, 1e-6);
    }
    // 500 m up: 1000 m on the ellipsoid is about 78 mm longer on the ground.
    EXPECT_NEAR(MeasureDistance(c, 4, Ecef(kLat1, kLon1, 500), Ecef(kLat2, kLon2, 500)) - 1000, 0.0785, 0.001);
}

TEST(Measuring, ButtonCaptionsByMode) {
    EXPECT_EQ(DistanceButtonCaption(0), " Map horizontal : ");
    EXPECT_EQ(DistanceButtonCaption(3), " Distance:  ");
    EXPECT_EQ(AzimuthButtonCaption(1), " Oblic : ");
    EXPECT_EQ(AzimuthButtonCaption(2), " CoordSys :");
}

class MeasuringToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiApp();
        params.DecimalDegrees = true;
        SetProcessParams(&params);
        projection.SetOrigin(48.0, 11.0);
        map = std::make_unique<TQVX_MapFreeForm>(nullptr, &projection);
        map->ScaleBarOn = false;
        map->resize(640, 520);
        map->show();
        QApplication::processEvents();
        map->SetGeoExtent({true, false, 10.99, 11.02, 47.995, 48.012});
        map->ReadoutCoordSys = &plane;
        map->CopyToClipboard = [this](const std::string& t) { clipboard.push_back(t); };
    }
    void TearDown() override {
        map.reset();
        SetProcessParams(nullptr);
    }
    void Move(double lat, double lon) {
        double x, y;
        ASSERT_TRUE(map->GeoToScreen(lat, lon, x, y));
        map->Map1MouseMove(Qt::NoButton, {}, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    }

    TQVX_Params params{nullptr};
    TQVX_MapCoordSys projection;
    TangentPlane plane;
    std::unique_ptr<TQVX_MapFreeForm> map;
    std::vector<std::string> clipboard;
};

// The clipboard gets the WGS 84 geodetic azimuth, also with " Oblic : " on
// the button; the second click ends the measurement.
TEST_F(MeasuringToolTest, AzimuthToolCopiesTheGeodeticAzimuth) {
    map->SetTool(TQVX_MapFreeForm::kAzimuth);
    map->AzimuthMode = 1;
    map->ApplyTool(TQVX_MapFreeForm::kAzimuth, false, false, kLat1, kLon1, 0, 0);
    EXPECT_EQ(map->MeasureLine.size(), 1u);
    map->ApplyTool(TQVX_MapFreeForm::kAzimuth, false, false, kLat2, kLon2, 0, 0);
    EXPECT_EQ(clipboard, (std::vector<std::string>{"30.0000"}));
    EXPECT_TRUE(map->MeasureLine.empty());
    EXPECT_FALSE(map->bAzimuth->isVisible());
}

// The ruler's readout: total and live segment in the mode of the button;
// the button steps the mode and the readout follows at once; a right
// click resets.
TEST_F(MeasuringToolTest, RulerReadoutFollowsTheMode) {
    map->resize(1400, 520);
    map->SetTool(TQVX_MapFreeForm::kRuler);
    map->ApplyTool(TQVX_MapFreeForm::kRuler, false, false, kLat1, kLon1, 0, 0);
    map->ApplyTool(TQVX_MapFreeForm::kRuler, false, false, kLat2, kLon2, 0, 0);
    Move(kLat2, kLon2);
    EXPECT_TRUE(map->bDistance->isVisible());
    EXPECT_TRUE(map->lbZoom->text().startsWith(" Map horizontal : "));
    map->DistanceMode = 1;
    map->bDistanceClick();
    EXPECT_EQ(map->DistanceMode, 2);
    // Geodesic total 1000 m (GeodSolve), segment a pixel's rounding.
    EXPECT_TRUE(map->lbZoom->text().startsWith(" Ellipsoidal :   1000.0000 meters + ")) << map->lbZoom->text().toStdString();
    // Every kind at once in the readout's hint, the geodesic among them.
    const std::string hint = map->lbZoom->toolTip().toStdString();
    for (const char* kind : {"Map horizontal: ", "Map slope: ", "Geodesic (Ellipsoidal): 1000.0000 meters + ",
                             "Chord: ", "Ground: 1000.0000 meters + "})
        EXPECT_NE(hint.find(kind), std::string::npos) << kind << " in " << hint;
    for (int mode = 3; mode < 5; ++mode) map->bDistanceClick();
    EXPECT_EQ(map->DistanceMode, 4);
    EXPECT_TRUE(map->lbZoom->text().startsWith(" Ground :   1000.0")) << map->lbZoom->text().toStdString();
    // Narrower windows drop the caption (the button beside the readout names
    // the mode), then shorten the units, then the live segment: what is
    // shown always fits, and the total is always whole.
    const struct {
        int width;
        const char* start;
    } widths[] = {
        {1400, " Ground :   1000.0000 meters + "}, {720, "1000.0000 meters + "}, {680, "1000.0000 m + "}, {650, "1000.0000 m"}};
    for (const auto& w : widths) {
        map->resize(w.width, 520);
        Move(kLat2, kLon2);
        const QString text = map->lbZoom->text();
        EXPECT_TRUE(text.startsWith(w.start)) << w.width << ": " << text.toStdString();
        EXPECT_LE(QFontMetrics(map->lbZoom->font()).horizontalAdvance(text), map->lbZoom->width())
            << w.width << ": " << text.toStdString();
    }
    map->bDistanceClick();
    EXPECT_EQ(map->DistanceMode, 0);
    map->Map1MouseDown(Qt::RightButton, {}, 10, 10);
    EXPECT_TRUE(map->MeasureLine.empty());
    EXPECT_FALSE(map->bDistance->isVisible());
    EXPECT_EQ(map->lbZoom->text(), "Active layer");
    EXPECT_TRUE(map->lbZoom->toolTip().isEmpty());
}

// With "Multilayer select" down the active-layer menu only shows "All".
TEST_F(MeasuringToolTest, MultilayerSelectShowsAll) {
    class Main : public TQVX_MapMainWindow {
    public:
        void SetFragmentButtons(bool, bool) override {}
        bool MultilayerSelect() const override { return multi; }
        void SetUnSelectEnabled(bool) override {}
        bool Confirm(const std::string&) override { return false; }
        bool multi = true;
    } main;
    map->MainWindow = &main;
    map->ProjectOpened();
    auto list = std::make_unique<TQVX_ObjectList>();
    map->AddLayer(std::make_unique<TQVX_ProjectListLayer>(list.get(), 0), -1, true);
    map->BuildActiveLayerMenu();
    ASSERT_EQ(map->pmActiveLayer->actions().size(), 1);
    EXPECT_EQ(map->pmActiveLayer->actions()[0]->text(), "All");
    map->SetActiveLayer(map->LayerAt(0));
    EXPECT_EQ(map->ActiveLayer, nullptr);
    main.multi = false;
    map->BuildActiveLayerMenu();
    EXPECT_EQ(map->pmActiveLayer->actions().size(), 1);
    map->SetActiveLayer(map->LayerAt(0));
    EXPECT_EQ(map->ActiveLayer, map->LayerAt(0));
    map->MainWindow = nullptr;
    map->ClearLayers();
}

// A project without coordinate systems leaves the readout menu empty.
TEST_F(MeasuringToolTest, NoSystemsLeaveTheMenuEmpty) {
    map->CoordSystems = [] { return std::vector<std::pair<std::string, const TQVX_DisplayCoordSys*>>{}; };
    map->ProjectOpened();
    EXPECT_TRUE(map->pmMapCoordSys->isEmpty());
    EXPECT_EQ(map->ReadoutCoordSys, nullptr);
    map->CoordSystems = [this] { return std::vector<std::pair<std::string, const TQVX_DisplayCoordSys*>>{{"Local", &plane}}; };
    map->ProjectOpened();
    EXPECT_EQ(map->ReadoutCoordSys, &plane);
    EXPECT_EQ(map->pmMapCoordSys->actions().size(), 1);
}

// A found snap point replaces the clicked position of a vertex; without one
// (the option off) the click's own position is taken.
TEST_F(MeasuringToolTest, ClicksTakeTheSnappedPoint) {
    const Vec3 snapped = Ecef(kLat2, kLon2, 50);
    bool snapOn = true;
    double tolerance = 0;
    map->FindSnapPoint = [&](double t, double, double, TSnapResult& s) {
        tolerance = t;
        if (!snapOn) return false;
        s.Found = true, s.X = snapped[0], s.Y = snapped[1], s.Z = snapped[2];
        return true;
    };
    map->SetTool(TQVX_MapFreeForm::kRuler);
    Move(kLat1, kLon1);
    EXPECT_GT(tolerance, 0);
    EXPECT_TRUE(map->SnapPoint.Found);
    map->ApplyTool(TQVX_MapFreeForm::kRuler, false, false, kLat1, kLon1, 0, 0);
    ASSERT_EQ(map->MeasureLine.size(), 1u);
    EXPECT_EQ(map->MeasureLine[0], snapped);
    snapOn = false;
    Move(kLat1, kLon1);
    EXPECT_FALSE(map->SnapPoint.Found);
    map->ApplyTool(TQVX_MapFreeForm::kRuler, false, false, kLat1, kLon1, 0, 0);
    EXPECT_LT(DistanceXYZ(map->MeasureLine[1], Ecef(kLat1, kLon1)), 1e-6);
}
