/*
 * Checks the raster style window against a small layer made in memory: moving a control must
 * change the layer at once, and closing the window must keep or undo that change. It also holds
 * the QApplication that the registration tests use.
 */
#include "RasterStyleForm.h"

#include "MapFreeForm.h"
#include "gisformats/TabFileManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QScrollBar>
#include <QSpinBox>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace qvx {

// QApplication keeps referring to argc and argv for as long as it lives, hence the statics. Later
// calls return the same object.
QApplication& UiApp() {
    static int argc = 1;
    static char name[] = "gisformats-ui-tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own exit handlers tear down what it left behind.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

namespace {

std::unique_ptr<TQVX_TabFileManager> Layer() {
    UiApp();
    auto l = std::make_unique<TQVX_TabFileManager>();
    l->SetName("scan.png");
    l->Image = QImage(100, 50, QImage::Format_ARGB32_Premultiplied);
    l->Image.fill(qRgb(10, 20, 30));
    l->ImageWidth = 100, l->ImageHeight = 50;
    // Two opposite corners are tied to the ground: 100 columns span 0.2 degrees of longitude and
    // 50 rows 0.1 of latitude, 0.002 a pixel both ways.
    l->AddControlPoint(0, 0, 0, 50.15, 10.1);
    l->AddControlPoint(1, 100, 50, 50.05, 10.3);
    return l;
}

TEST(RasterStyleWindow, CancelRestoresAndOkKeeps) {
    for (bool ok : {false, true}) {
        auto l = Layer();
        l->Opacity = 200;
        TQVX_RasterStyleFreeForm form(*l);
        form.show();
        // The bar shows 255 - opacity: 200 gives 55, and moving it to 155 gives opacity 100 and
        // 155 / 255 = 61 percent.
        EXPECT_EQ(form.sbTransparency->value(), 55);
        EXPECT_EQ(form.edTransPercent->value(), 22);  // round(55 / 255 * 100)
        form.sbTransparency->setValue(155);
        EXPECT_EQ(l->Opacity, 100);
        EXPECT_EQ(form.edTransPercent->value(), 61);
        form.cbUseTransparent->click();
        // Ticking the box starts with colour 0, black; -1 stands for no transparent colour.
        EXPECT_EQ(l->TransparentColor, 0);
        ok ? form.accept() : form.reject();
        EXPECT_EQ(l->Opacity, ok ? 100 : 200);
        EXPECT_EQ(l->TransparentColor, ok ? 0 : -1);
    }
}

TEST(RasterStyleWindow, PercentagesAndMonochromeButtons) {
    auto l = Layer();
    TQVX_RasterStyleFreeForm form(*l);
    form.show();
    // 50 percent of 255 is 127.5, which becomes transparency 128 and so opacity 127.
    for (auto [percent, opacity] : {std::pair{100, 0}, {0, 255}, {50, 127}}) {
        form.edTransPercent->setValue(percent);
        form.edTransPercentChange();
        EXPECT_EQ(l->Opacity, opacity) << percent;
        EXPECT_EQ(form.sbTransparency->value(), 255 - opacity);
    }
    // The layer never allows a monochrome choice.
    EXPECT_FALSE(form.rbRed->isEnabled());
    EXPECT_TRUE(form.rbNone->isChecked());
    // Unchecking the transparent colour gives -1 again.
    form.cbUseTransparent->click();
    form.cbUseTransparent->click();
    EXPECT_EQ(l->TransparentColor, -1);
}

TEST(RasterStyleWindow, ShowsTheLayerAndPicksItsColour) {
    auto l = Layer();
    l->Image.setPixel(20, 10, qRgb(1, 2, 3));
    TQVX_RasterStyleFreeForm form(*l);
    form.resize(720, 520);
    form.show();
    QApplication::processEvents();
    auto& map = form.Map();
    map.Redraw();
    // The picture is in the embedded view after "Show entire raster".
    const QRect r = map.GetMapRect();
    const QImage& shown = map.DisplayBitmap();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(qBlue(shown.pixel(r.width() / 2, r.height() / 2)), 30);
    form.cbUseTransparent->click();
    // Aiming 0.2 inside the pixel keeps the truncation to whole screen positions from falling into
    // its neighbour: at 5 screen pixels per image pixel, 0.2 is one whole position.
    const QPointF at = l->ImageToScreen(20.2, 10.2);
    form.OnPickColor(static_cast<int>(at.x()), static_cast<int>(at.y()));
    // Red sits in the lowest byte, unlike in QRgb: 1 + 512 + 196608 = 197121.
    EXPECT_EQ(l->TransparentColor, 1 | (2 << 8) | (3 << 16));
}

TEST(RasterStyleWindow, TheMapsStyleCommandOpensItForRasterLayers) {
    UiApp();
    InstallRasterStyleDialog();
    TQVX_MapFreeForm map;
    auto* layer = map.AddLayer(Layer(), -1, true);
    bool shown = false;
    // EditLayerStyle does not return until the dialog closes, so the closing is queued beforehand
    // and runs in the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TQVX_RasterStyleFreeForm*>(w)) {
                shown = true;
                f->reject();
            }
    });
    EXPECT_FALSE(map.EditLayerStyle(*layer));
    // Needed besides the false result, which alone would not prove that a window opened.
    EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace qvx
