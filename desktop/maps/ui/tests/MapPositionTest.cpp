// "Set map position / size" over the build's coordinate library: the
// dialog opens on the view's width, scale and centre, and the entered
// width around the entered centre becomes the view.
#include "CoordSysTestSupport.h"
#include "MapFreeForm.h"
#include "SetMapPosForm.h"
#include "YQVCoordinatesForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

using namespace qvx;

QApplication& UiApp();

namespace {

class MapPositionTest : public test::CoordSysFixture {
protected:
    void SetUp() override {
        UiApp();
        CoordSysFixture::SetUp();
        projection.SetOrigin(48.0, 11.0);
        map = std::make_unique<TQVX_MapFreeForm>(nullptr, &projection);
        map->ScaleBarOn = false;
        map->resize(640, 520);
        map->show();
        QApplication::processEvents();
        map->SetGeoExtent({true, false, 10.99, 11.02, 47.995, 48.012});
    }
    void TearDown() override {
        map.reset();
        CoordSysFixture::TearDown();
    }
    TQVX_MapCoordSys projection;
    std::unique_ptr<TQVX_MapFreeForm> map;
};

}  // namespace

// "Set map position / size": the dialog opens on the view's width and
// centre; a new width around a new centre becomes the view.
TEST_F(MapPositionTest, DialogSetsCentreAndWidth) {
    double seenZoom = 0, seenScale = 0;
    map->SetProjectionOrigin = [this](double lat, double lon) { projection.SetOrigin(lat, lon); };
    map->RunMapPosDialog = [&](TQVX_SetMapPosForm& d) {
        seenZoom = d.edZoom->text().toDouble();
        seenScale = d.edScale->text().toDouble();
        d.edZoom->setText("500.000");
        d.Frame->SetBLH(48.004, 11.004, 0);
        return true;
    };
    const double before = map->GetPlaneExtent().East - map->GetPlaneExtent().West;
    map->SetMapPositionSize();
    EXPECT_NEAR(seenZoom, before, 0.001);
    EXPECT_NEAR(seenScale, before / map->Map1->width() * map->logicalDpiX() / 2.54, 0.001);
    const TMapExtent plane = map->GetPlaneExtent();
    EXPECT_NEAR((plane.East - plane.West), 500, 0.01);
    const TMapExtent geo = map->GetGeoExtent();
    EXPECT_NEAR((geo.South + geo.North) / 2, 48.004, 1e-6);
    EXPECT_NEAR((geo.West + geo.East) / 2, 11.004, 1e-6);
    EXPECT_NEAR(projection.OriginLatitude(), 48.004, 1e-9);
}
