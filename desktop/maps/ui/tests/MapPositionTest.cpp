// The map position dialog and the Move window over the build's coordinate
// library: the dialog opens on the view's width, scale and centre, and the
// entered width around the entered centre becomes the view; the Move
// window's differences, their errors and the move with its new layer name.
#include "CoordSysTestSupport.h"
#include "MapFreeForm.h"
#include "MoveParamsForm.h"
#include "core/ProgramDatabase.h"
#include "core/GeoRoutines.h"
#include "mztest/RecordedMessages.h"
#include "SetMapPosForm.h"
#include "YQVCoordinatesForm.h"
#include "MapRows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include <cmath>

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

namespace {

// A dynamic layer "Roads" of three points on the fixture's project.
std::unique_ptr<TQVX_ObjectListNew> RoadsLayer(TXNV_Database& db) {
    std::vector<std::pair<std::string, std::array<double, 3>>> points;
    for (int k = 0; k < 3; ++k) {
        double x, y, z;
        BLHToXYZ(48.001 + k * 1e-4, 11.001, 100, nullptr, x, y, z);
        points.push_back({"p" + std::to_string(k), {x, y, z}});
    }
    const int32_t layerID = maprows::AddPointLayer(db, "Roads", points);
    auto layer = std::make_unique<TQVX_ObjectListNew>(nullptr, &db, "Roads");
    layer->ID = layerID;
    layer->LoadObjects();
    return layer;
}

}  // namespace

// The whole layer moves by the vector typed as differences; its name counts
// up past the taken ones; the window is reused when opened again.
TEST_F(MapPositionTest, MoveWindowMovesAndRenamesTheLayer) {
    auto messages = std::make_shared<mztest::RecordedMessages>();
    auto previous = SetMessageDialogService(messages);
    auto layer = RoadsLayer(*project_);
    std::vector<TQMV_ID*> objects;
    for (const auto& o : layer->Objects) objects.push_back(o.get());
    TMoveParamsForm* form = TMoveParamsForm::OpenMoveTool(*map, nullptr, objects, layer.get());
    EXPECT_EQ(TMoveParamsForm::OpenMoveTool(*map, nullptr, objects, layer.get()), form);
    form->LayerNameExists = [](const std::string& n) { return n == "Roads" || n == "Roads_1"; };
    int renamed = 0;
    form->LayersRenamed = [&] { ++renamed; };
    const Vec3 start = form->StartXYZ();
    ASSERT_FALSE(std::isnan(start[0]));
    // An empty difference reads 0; a word is refused.
    form->Differences[0]->setText("");
    EXPECT_TRUE(form->DifferenceEdited(0));
    EXPECT_EQ(form->Differences[0]->text(), "0");
    form->Differences[2]->setText("abc");
    EXPECT_FALSE(form->DifferenceEdited(2));
    EXPECT_EQ(messages->LastText(), "Incorrect value");
    // 12.5 m up.
    form->Differences[2]->setText("12.5");
    EXPECT_TRUE(form->DifferenceEdited(2));
    const Vec3 target = form->TargetXYZ();
    EXPECT_NEAR(DistanceXYZ(start, target), 12.5, 1e-3);
    dao::Variant before;
    project_->QueryValue("SELECT SUM(Z) FROM Coords", {}, 0, before);
    const double z0 = dynamic_cast<TQMV_Point*>(objects[0])->Coord->Z;
    EXPECT_TRUE(form->MoveObjects());
    QApplication::processEvents();
    EXPECT_EQ(layer->Name, "Roads_2");
    EXPECT_EQ(renamed, 1);
    dao::Variant after;
    project_->QueryValue("SELECT SUM(Z) FROM Coords", {}, 0, after);
    EXPECT_NEAR(after.AsDouble() - before.AsDouble(), 3 * (target[2] - start[2]), 1e-6);
    EXPECT_NEAR(dynamic_cast<TQMV_Point*>(objects[0])->Coord->Z - z0, target[2] - start[2], 1e-9);
    SetMessageDialogService(previous);
}

// The Move window works in the map's display system: with UTM zone 32 the
// frames show northing and easting, and a typed 10 m of easting moves the
// target 10 m of grid (not 10 degrees) from the start.
TEST_F(MapPositionTest, MoveWindowTakesTheDisplaySystem) {
    auto utm = std::make_unique<TQVX_YQVCoordSys>();
    utm->AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_32N", "", "", "");
    ASSERT_TRUE(utm->IsPlane());
    auto layer = RoadsLayer(*project_);
    std::vector<TQMV_ID*> objects;
    for (const auto& o : layer->Objects) objects.push_back(o.get());
    TMoveParamsForm* form = TMoveParamsForm::OpenMoveTool(*map, nullptr, objects, layer.get());
    form->DisplayCoordSys = [&] { return utm.get(); };
    form->UseDisplaySystem();
    EXPECT_EQ(form->TargetFrame->CurrentSystem(), utm.get());
    EXPECT_EQ(form->StartFrame->CurrentSystem(), utm.get());
    const Vec3 start = form->StartXYZ();
    form->Differences[1]->setText("10");
    ASSERT_TRUE(form->DifferenceEdited(1));
    // 10 m of grid easting: the ground distance differs by the point scale factor only.
    EXPECT_NEAR(DistanceXYZ(start, form->TargetXYZ()), 10, 1e-2);
    EXPECT_EQ(form->Captions[1]->text(), "Easting");
    form->close();
    QApplication::processEvents();
}

// The status bar's places follow Bevel3, which stands 172 pixels further
// right while an earth-centred readout shows lbZ; the pixel panel covers
// the part left of Bevel3; message 20307 brings back "Active layer".
TEST_F(MapPositionTest, StatusBarPlacesFollowTheThirdCoordinate) {
    for (const bool third : {false, true}) {
        map->ShowThirdCoordinate(third);
        const int b3 = map->Bevel3->x();
        EXPECT_EQ(b3, map->Bevel6->x() + (third ? 172 : 0));
        EXPECT_EQ(map->lbZ->isHidden(), !third);
        EXPECT_EQ(map->stActiveCoordSys->x(), b3 + 7);
        EXPECT_EQ(map->Bevel4->x(), b3 + 158);
        EXPECT_EQ(map->lbZoom->x(), b3 + 168);
        EXPECT_EQ(map->stActiveLayer->x(), b3 + 264);
        map->PlacePixelPanel();
        EXPECT_EQ(map->pPixCoord->width(), b3 + 3);
        EXPECT_EQ(map->pPixCoord->y(), map->StatusPanel->y() - map->pPixCoord->height() + 4);
    }
    EXPECT_FALSE(map->Image1->pixmap().isNull());
    map->lbZoom->setText("x");
    map->WndProc({20307, 1, 0});
    EXPECT_EQ(map->lbZoom->text(), "Active layer");
}

// When the project's systems are read again the readout moves to the new
// system of the same name, or to the first one when its name is gone.
TEST_F(MapPositionTest, ReadoutFollowsTheSystemsReadAgain) {
    TQVX_GeographicWGS84 first, second, other;
    std::vector<std::pair<std::string, const TQVX_DisplayCoordSys*>> systems{{"Local", &other}, {"WGS 84", &first}};
    map->CoordSystems = [&] { return systems; };
    map->BuildCoordSysMenu();
    map->SetMapCoordSys(&first, "WGS 84");
    systems = {{"Local", &other}, {"WGS 84", &second}};
    map->BuildCoordSysMenu();
    EXPECT_EQ(map->ReadoutCoordSys, &second);
    systems = {{"Local", &other}};
    map->BuildCoordSysMenu();
    EXPECT_EQ(map->ReadoutCoordSys, &other);
    systems.clear();
    map->BuildCoordSysMenu();
    EXPECT_EQ(map->ReadoutCoordSys, nullptr);
    map->CoordSystems = nullptr;
}
