/*
 * Drives the registration window over a live map by simulated clicks and checks where the picture
 * ends up. The fixture saves a plain picture to a temporary folder, shows a map around 48 N 11 E
 * and opens the form on it, with its file choice, question and messages answered by lambdas. A
 * test then opens the picture, adds points with AddPoint, and reads the grid cells, the layer's
 * fit or the saved file.
 */
#include "RasterRegistrationForm.h"
#include "mztest/TestFolder.h"

#include "CoordSysTestSupport.h"

#include "MapFreeForm.h"
#include "gisformats/TabFileManager.h"

#include <QApplication>
#include <QComboBox>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace qvx {
// Defined in RasterStyleFormTest.cpp, so both test sources must be linked into one program, where
// they share a single QApplication.
QApplication& UiApp();
namespace {

namespace fs = std::filesystem;

class Registration : public test::CoordSysFixture {
protected:
    void SetUp() override {
        // Qt needs the application object before the first widget is created.
        UiApp();
        CoordSysFixture::SetUp();
        pictures_ = mztest::MakeTempFolder("rasterreg-").string();
        // A picture twice as wide as high.
        QImage picture(400, 200, QImage::Format_RGB32);
        picture.fill(qRgb(90, 140, 60));
        picture_ = (pictures_ / "scan.png").string();
        // A failed ASSERT in SetUp skips the test body, yet TearDown still runs; resetting a
        // pointer that was never filled does nothing.
        ASSERT_TRUE(picture.save(QString::fromStdString(picture_)));
        projection_.SetOrigin(48.0, 11.0);
        map_ = std::make_unique<TQVX_MapFreeForm>(nullptr, &projection_);
        map_->ScaleBarOn = false;
        map_->resize(640, 520);
        map_->show();
        // Delivers the pending show and resize events, so that the extent is set on a window that
        // has its size.
        QApplication::processEvents();
        map_->SetGeoExtent({true, false, 10.9, 11.1, 47.95, 48.05});
        ASSERT_TRUE(map_->View().Valid());
        form_ = std::make_unique<TQVX_RasterZavaMapFreeForm>(*map_);
        form_->SelectPicture = [this] { return picture_; };
        form_->Confirm = [](const std::string&) { return true; };
        form_->ShowMessage = [this](const std::string& m) { messages_.push_back(m); };
        form_->show();
    }
    void TearDown() override {
        // The form was built on a reference to the map, so it has to go first.
        form_.reset();
        map_.reset();
        fs::remove_all(pictures_);
        CoordSysFixture::TearDown();
    }
    // A new point: the ground at one screen position, then the pixel at another.
    void AddPoint(QPoint ground, QPoint pixel) {
        // The order matters: the first click is taken as the ground and moves the form on to the
        // pixel tool, the second is taken as the pixel. A failed ASSERT leaves only this helper,
        // and the calling test carries on.
        form_->tbNewClick();
        form_->OnRasterClick(ground.x(), ground.y(), Qt::LeftButton);
        ASSERT_TRUE(form_->tbGetCoordRast->isChecked());  // a new point goes on to its pixel
        form_->OnRasterClick(pixel.x(), pixel.y(), Qt::LeftButton);
    }
    fs::path pictures_;
    std::string picture_;
    TQVX_MapCoordSys projection_;
    std::unique_ptr<TQVX_MapFreeForm> map_;
    std::unique_ptr<TQVX_RasterZavaMapFreeForm> form_;
    std::vector<std::string> messages_;
};

TEST_F(Registration, ANewPictureSitsInTheViewWithATwentyPixelMargin) {
    ASSERT_TRUE(form_->OpenPicture());
    TQVX_TabFileManager* layer = form_->RasterLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(map_->LayerCount(), 1u);
    EXPECT_EQ(layer->Name(), "scan");
    layer->FitScreen(*map_);
    const QRect r = map_->GetMapRect();
    const QPointF tl = layer->ImageToScreen(0, 0), br = layer->ImageToScreen(399, 199);
    // Wider than the view's shape: 20 pixels from the left and right edges.
    EXPECT_NEAR(tl.x(), 20, 0.6);
    // Index 399, the last column, is expected on the edge itself. At 1.5 screen pixels a column,
    // an edge at index 400 would miss the 0.6 tolerance.
    EXPECT_NEAR(br.x(), r.width() - 20, 0.6);
    // In a view of 640 by 520, for example, the width left is 600, the height 600 / 400 * 200 =
    // 300, and the top edge (520 - 300) / 2 = 110.
    const double boxH = std::round((r.width() - 40.0) / 400 * 200);
    EXPECT_NEAR(tl.y(), std::round((r.height() - boxH) / 2), 0.6);
    EXPECT_TRUE(form_->Rows().empty());
    // Drawn on the map.
    map_->Redraw();
    const QRgb layerPixel = map_->GetLayerBitmap().pixel(r.width() / 2, r.height() / 2);
    EXPECT_EQ(qGreen(layerPixel), 140);
}

TEST_F(Registration, OnePointAndTheScalePlaceThePictureNorthUp) {
    ASSERT_TRUE(form_->OpenPicture());
    TQVX_TabFileManager* layer = form_->RasterLayer();
    AddPoint({300, 250}, {320, 260});
    ASSERT_EQ(form_->Rows().size(), 1u);
    EXPECT_EQ(layer->RealPointCount(), 1);
    // One dot at 200 per inch is 25.4 / 200 = 0.127 mm, which times 100 000 is 12.7 m. The space
    // between the digits must be accepted.
    form_->cbScale->setEditText("100 000");
    form_->tbRefreshClick();
    // Column 0 of the point's row is 1:100000 at 200 dots per inch away:
    // 12.7 m a pixel, due west.
    const auto& p = *form_->Rows()[0].Point;
    const QPointF a = layer->ImageToMapPlane(0, p.Row), b = layer->ImageToMapPlane(p.Column, p.Row);
    EXPECT_NEAR(b.x() - a.x(), p.Column * 12.7, 0.01);
    EXPECT_NEAR(b.y() - a.y(), 0, 0.01);
    // remainder folds the angle into -180..180, so 359.9999999 passes as north too.
    EXPECT_NEAR(std::remainder(layer->MapFit.t, 360.0), 0, 1e-6);
    EXPECT_EQ(form_->cbScale->currentText(), "100 000");
    EXPECT_EQ(form_->CellText(0, 5), "0.000");
}

TEST_F(Registration, ErrorsShowFromTheFourthPoint) {
    ASSERT_TRUE(form_->OpenPicture());
    // Ground and pixel are clicked at the same spot, so the first three points agree with the
    // placement the picture already has.
    AddPoint({150, 150}, {150, 150});
    AddPoint({450, 150}, {450, 150});
    AddPoint({450, 350}, {450, 350});
    for (int r = 0; r < 3; ++r) EXPECT_EQ(form_->CellText(r, 5), "0.000") << r;
    // A fourth point that disagrees with the other three.
    AddPoint({150, 350}, {170, 330});
    ASSERT_EQ(form_->Rows().size(), 4u);
    // The fit may spread the disagreement over all four points, so the sum is tested; the pixel
    // was clicked 20 to the right of its ground and 20 above it.
    double total = 0;
    for (int r = 0; r < 4; ++r) total += std::stod(form_->CellText(r, 5));
    EXPECT_GT(total, 1.0);
    EXPECT_NE(form_->CellText(3, 5), "0.000");
}

TEST_F(Registration, BadGridValuesAreRefusedAndASavedFileHoldsOnlyTheUsersPoints) {
    ASSERT_TRUE(form_->OpenPicture());
    AddPoint({150, 150}, {150, 150});
    AddPoint({450, 350}, {450, 350});
    EXPECT_FALSE(form_->SetCellText(0, 3, "12x"));
    // A comma is taken as the decimal sign, and the cell is written back with a point and three
    // decimals.
    EXPECT_TRUE(form_->SetCellText(0, 3, "12,5"));
    EXPECT_EQ(form_->CellText(0, 3), "12.500");
    EXPECT_TRUE(form_->SetCellText(1, 0, "Church"));
    // The grid's own editor: the message, and the editor opens again.
    form_->dbgLeft->item(1, 4)->setText("abc");
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.back(), "Incorrect value");
    // The chooser below answers scan.map; on a case-sensitive file system that is another name, so
    // the form has to write the upper-case extension.
    const fs::path map = pictures_ / "scan.MAP";
    form_->SelectSaveFile = [&](const std::string&, int& filter) {
        filter = 1;
        return (pictures_ / "scan.map").string();
    };
    form_->tbRefreshClick();
    form_->tbSaveClick();
    ASSERT_TRUE(fs::exists(map));
    std::ifstream in(map);
    std::string line;
    int filled = 0;
    while (std::getline(in, line))
        if (line.rfind("Point", 0) == 0 && line.find(",N,") != std::string::npos) ++filled;
    // Just the lines that begin with Point and carry a northern latitude mark were counted, one
    // for each point added above.
    EXPECT_EQ(filled, 2);
    for (const auto* p : form_->RasterLayer()->ControlPoints) EXPECT_GE(p->ID, 0);
}

TEST_F(Registration, ControlPointsDrawOnlyWhileTheWindowIsOpen) {
    ASSERT_TRUE(form_->OpenPicture());
    AddPoint({150, 150}, {200, 180});
    // The hook is checked for being set before it is called. After the form is destroyed it must
    // still be callable and answer false.
    ASSERT_TRUE(RasterHooks().RegistrationOpen && RasterHooks().RegistrationOpen());
    form_.reset();
    EXPECT_FALSE(RasterHooks().RegistrationOpen());
    // The layer stays on the map.
    EXPECT_EQ(map_->LayerCount(), 1u);
}

}  // namespace
}  // namespace qvx
