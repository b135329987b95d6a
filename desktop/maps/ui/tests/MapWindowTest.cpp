// The main map window driven with QTest on the offscreen platform: tools on
// the mouse and the wheel, selection on a drawn picture, the layer list
// rules, panning, grid coverage against gdalinfo, the Delete key, and a
// screenshot compared with its golden image.
#include "AdvancedMapForm.h"
#include "MainMapWindow.h"
#include "MapFreeForm.h"
#include "core/GeoRoutines.h"
#include "coordsys/CSTrans.h"
#include "maps/FieldObjectLayer.h"
#include "maps/SpecialLayer.h"
#include "project/Line.h"
#include "project/ObservationRecordset.h"
#include "mztest/ProjectCopy.h"
#include "MapRows.h"

#include <platform/WindowMessages.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>
#include <filesystem>

using namespace qvx;

// Runs the real map form over fake project lists and a recording main window, feeds it mouse,
// wheel and key input, and checks extents, selection, layers and drawn pixels. The fixture joins
// the form to both fakes and sets a known view. Its helpers turn pixels into earth-centred
// coordinates, so objects are placed by where they should appear. Layers are made over objects the
// manager owns or borrows, which must therefore outlive them. UiApp creates the one QApplication
// shared by the program's tests on its first call.
QApplication& UiApp() {
    // QApplication keeps references to argc and argv for as long as it lives, so they are static
    // and not locals of the first call.
    static int argc = 1;
    static char name[] = "maps_ui_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own exit handlers tear down what it left behind.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Stands in for the project: twelve lists, kinds 0 to 11, empty until a test fills them. A delete
// request removes nothing; the number of recordsets in the call is noted, so a test can tell one
// call for three from three calls for one.
class FakeManager : public TQVX_MapProcessManager {
public:
    FakeManager() {
        for (int k = 0; k < 12; ++k) lists[static_cast<size_t>(k)] = std::make_unique<TQVX_ObjectList>();
    }
    TQVX_ObjectList* ObjectList(int kind) const override {
        // A kind outside 0 to 11 gives null, not an index past the array.
        return kind >= 0 && kind < 12 ? lists[static_cast<size_t>(kind)].get() : nullptr;
    }
    std::vector<TQVX_ObjectListNew*> DynamicLayers() const override {
        std::vector<TQVX_ObjectListNew*> out;
        // Plain pointers go out and ownership stays in dynamic.
        for (const auto& d : dynamic) out.push_back(d.get());
        return out;
    }
    void DeleteRecordsets(const std::vector<TQVX_Recordset*>& r) override { deleted.push_back(r.size()); }
    TQMV_YQV* FieldObjects() const override { return field; }
    // Borrowed: a test that sets it must clear it before the object it points to is destroyed.
    TQMV_YQV* field = nullptr;
    std::array<std::unique_ptr<TQVX_ObjectList>, 12> lists;
    std::vector<std::unique_ptr<TQVX_ObjectListNew>> dynamic;
    std::vector<size_t> deleted;
};

// Keeps the last button states the map form asked for and answers Confirm from a preset value. The
// default answer is false, meaning No, so a test has to opt in before a deletion goes through.
class FakeMainWindow : public TQVX_MapMainWindow {
public:
    void SetFragmentButtons(bool f, bool b) override { canForward = f, canBack = b; }
    bool MultilayerSelect() const override { return multilayer; }
    void SetUnSelectEnabled(bool e) override { unselect = e; }
    bool Confirm(const std::string& q) override {
        questions.push_back(q);
        return answer;
    }
    bool canForward = false, canBack = false, multilayer = false, unselect = false, answer = false;
    std::vector<std::string> questions;
};

class MapWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiApp();
        projection.SetOrigin(48.0, 11.0);
        map = std::make_unique<TQVX_MapFreeForm>(nullptr, &projection);
        map->Manager = &manager;
        map->MainWindow = &main;
        // The scale bar would add pixels of its own to the pictures the tests sample.
        map->ScaleBarOn = false;
        map->resize(640, 520);
        map->show();
        QApplication::processEvents();
        // The size is read after the events have run, when showing the form has given Map1 its
        // final size. It is the drawing area's size, not that of the form.
        W = map->Map1->width(), H = map->Map1->height();
        // About 1.5 km across: a float pixel then holds 1e-9 degrees.
        map->SetGeoExtent({true, false, 10.99, 11.01, 47.995, 48.005});
        ASSERT_TRUE(map->View().Valid());
    }
    // The form holds pointers to the projection, the manager and the main window, so it goes
    // first.
    void TearDown() override { map.reset(); }

    // ECEF of the geographic point under a pixel.
    Vec3 Ecef(double x, double y) const {
        double lat, lon;
        // EXPECT is used since ASSERT returns without a value and cannot stand in a function that
        // returns one.
        EXPECT_TRUE(map->ScreenToGeo(x, y, lat, lon));
        Vec3 v{};
        BLHToXYZ(lat, lon, 0, &kWGS84, v[0], v[1], v[2]);
        return v;
    }

    // Makes a layer with a style of its own and gives it to the manager. The returned pointer
    // stays valid when more layers follow, because the vector holds unique_ptrs and moving those
    // does not move the layers.
    TQVX_ObjectListNew* NewLayer(const std::string& name, uint32_t lineColor, uint32_t fill, QImage symbol = {}) {
        auto l = std::make_unique<TQVX_ObjectListNew>(nullptr, nullptr, name);
        l->OwnStyle = std::make_unique<TXNV_LayerProps>(name);
        l->Style = l->OwnStyle.get();
        l->Style->LineColor = lineColor, l->Style->LineWidth = 2;
        l->Style->RegionBorderColor = lineColor, l->Style->RegionBorderWidth = 2;
        l->Style->FillColor = fill, l->Style->FillTransparent = false;
        l->Style->Symbol = symbol;
        manager.dynamic.push_back(std::move(l));
        return manager.dynamic.back().get();
    }

    static QImage Square(uint32_t argb) {
        // An odd side gives the symbol a middle pixel with three pixels on either side.
        QImage img(7, 7, QImage::Format_ARGB32);
        img.fill(argb);
        return img;
    }

    // Places a point under each given pixel of the current view and names them P0, P1 and so on in
    // that order. The view must be set before the call: a later change moves the points on the
    // screen.
    TQVX_ObjectListNew* PointLayer(const std::vector<QPointF>& pixels) {
        TQVX_ObjectListNew* l = NewLayer("Points", 0x0000FF, 0xFFFFFF, Square(0xFFD02020));
        for (size_t i = 0; i < pixels.size(); ++i) {
            const Vec3 v = Ecef(pixels[i].x(), pixels[i].y());
            l->AddPoint("P" + std::to_string(i), v[0], v[1], v[2], false);
        }
        l->Recalculate();
        return l;
    }

    template <class Path>
    void AddPath(TQVX_ObjectListNew* l, const std::vector<QPointF>& pixels) {
        auto p = std::make_unique<Path>(l, nullptr);
        for (const QPointF& q : pixels) {
            const Vec3 v = Ecef(q.x(), q.y());
            p->AddVertex(v[0], v[1], v[2]);
        }
        // The path gets its style and is recalculated while this function still owns it; after the
        // move p is empty. The layer is recalculated last, with the new path in it.
        p->Style = l->Style;
        p->Recalculate();
        l->Add(std::move(p));
        l->Recalculate();
    }

    // Index 0 puts the layer first, where LayerAt(0) finds it. The form owns the layer object made
    // here, while l stays with the manager.
    void Show(TQVX_ObjectListNew* l, int index = -1) { map->AddLayer(std::make_unique<TQVX_DynamicMapLayer>(l), index, true); }

    // button is the one that changed and buttons are those held after the event. A move thus
    // passes NoButton with LeftButton held, and a release passes LeftButton with none held.
    void Mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint at) {
        QMouseEvent e(type, QPointF(at), map->Map1->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(map->Map1, &e);
    }

    std::vector<std::string> SelectedNames(const TQVX_ObjectListNew& l) const {
        std::vector<std::string> out;
        // Names come out in the order of the layer's children, so the expected lists below are in
        // order of insertion.
        for (const TQMV_ID* o : l.Children)
            if (o->Selected) {
                std::string n;
                o->GetName(n);
                out.push_back(n);
            }
        return out;
    }

    // Members are destroyed in reverse order. The map stands after what it points to, so it goes
    // before them even without TearDown.
    TQVX_MapCoordSys projection;
    FakeManager manager;
    FakeMainWindow main;
    std::unique_ptr<TQVX_MapFreeForm> map;
    int W = 0, H = 0;
};

TEST_F(MapWindowTest, ScreenGeoRoundTripOverTheWindow) {
    for (int x = 0; x <= W; x += W / 8)
        for (int y = 0; y <= H; y += H / 8) {
            double lat, lon, sx, sy, lat2, lon2;
            ASSERT_TRUE(map->ScreenToGeo(x, y, lat, lon));
            ASSERT_TRUE(map->GeoToScreen(lat, lon, sx, sy));
            ASSERT_TRUE(map->ScreenToGeo(sx, sy, lat2, lon2));
            // The trip runs from pixel to ground to pixel to ground and is compared in degrees;
            // 1e-9 degrees of latitude is about a tenth of a millimetre.
            EXPECT_NEAR(lat2, lat, 1e-9) << x << "," << y;
            EXPECT_NEAR(lon2, lon, 1e-9) << x << "," << y;
        }
}

TEST_F(MapWindowTest, ZoomInClickDragAndWheel) {
    map->SetTool(TQVX_MapFreeForm::kZoomIn);
    const double scale = map->View().Scale();
    const TMapExtent g0 = map->GetGeoExtent();
    // A 3-pixel drag is a click: 0.6667 of the size about the point.
    QTest::mousePress(map->Map1, Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseRelease(map->Map1, Qt::LeftButton, {}, QPoint(203, 153));
    const TMapExtent g1 = map->GetGeoExtent();
    EXPECT_NEAR((g1.East - g1.West) / (g0.East - g0.West), 0.6667, 2e-3);
    // A 4-pixel drag zooms to its rectangle (4 x 3 pixels in a 4:3 window).
    const double scale1 = map->View().Scale();
    QTest::mousePress(map->Map1, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseRelease(map->Map1, Qt::LeftButton, {}, QPoint(104, 103));
    // The larger ratio decides, since the whole rectangle has to fit. In a window of 640 by 480
    // both are 0.00625. The tolerance is one percent of the expected value.
    EXPECT_NEAR(map->View().Scale() / scale1, std::max(4.0 / W, 3.0 / H), 0.01 * std::max(4.0 / W, 3.0 / H));
    EXPECT_LT(scale1, scale);
    // Three notches forward: 0.729 about the mouse, whose ground stays
    // under it; half a notch: nothing.
    const TMapExtent p0 = map->GetPlaneExtent();
    double lat0 = 0, lon0 = 0, lat1 = 0, lon1 = 0;
    ASSERT_TRUE(map->ScreenToGeo(10, 10, lat0, lon0));
    // One notch is 120 units, so 360 is three notches of factor 0.9: 0.9 * 0.9 * 0.9 = 0.729.
    QWheelEvent wheel(QPointF(10, 10), map->Map1->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 360), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(map->Map1, &wheel);
    const TMapExtent p1 = map->GetPlaneExtent();
    EXPECT_NEAR((p1.East - p1.West) / (p0.East - p0.West), 0.729, 1e-9);
    ASSERT_TRUE(map->ScreenToGeo(10, 10, lat1, lon1));
    EXPECT_NEAR(lat1, lat0, 1e-8);
    EXPECT_NEAR(lon1, lon0, 1.5e-8);
    map->MouseWheelHandler(60);
    EXPECT_EQ(map->GetPlaneExtent(), p1);
}

TEST_F(MapWindowTest, ClickAndRectangleSelectDrawnPoints) {
    // P1 lies exactly on the rectangle's left and top edges, P2 one pixel inside the far corner,
    // P3 and P4 just past the right and bottom edges, and P5 well away for the single click.
    TQVX_ObjectListNew* l = PointLayer({{100, 100}, {50, 50}, {149, 149}, {150.2, 100}, {100, 150.2}, {300, 300}});
    Show(l);
    map->ActiveLayer = map->LayerAt(0);
    map->ProjectOpened();
    map->Redraw();
    int posted = 0;
    // Counts message 20306 with wParam 1, which tells of a changed selection.
    platform::MessageWindow listener(nullptr, [&](const platform::WindowMessage& m) {
        if (m.id == 20306 && m.wParam == 1) ++posted;
    });
    // A click on a drawn point selects it (and only it).
    map->SetTool(TQVX_MapFreeForm::kSelect);
    // One pixel off the point's centre in both directions, still within its 7 pixel symbol.
    QTest::mouseClick(map->Map1, Qt::LeftButton, {}, QPoint(301, 299));
    EXPECT_EQ(SelectedNames(*l), (std::vector<std::string>{"P5"}));
    EXPECT_EQ(map->GISSelection.Count(), 1u);
    // The message is posted, not sent, so it reaches the listener only when the events are run.
    QApplication::processEvents();
    EXPECT_EQ(posted, 1);
    // The rectangle from (50, 50) to (150, 150): right and bottom edges lie outside.
    map->SetTool(TQVX_MapFreeForm::kSelectByRect);
    QTest::mousePress(map->Map1, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseRelease(map->Map1, Qt::LeftButton, {}, QPoint(150, 150));
    EXPECT_EQ(SelectedNames(*l), (std::vector<std::string>{"P0", "P1", "P2"}));
    // A click on empty ground clears the selection.
    map->SetTool(TQVX_MapFreeForm::kSelect);
    QTest::mouseClick(map->Map1, Qt::LeftButton, {}, QPoint(400, 60));
    EXPECT_TRUE(SelectedNames(*l).empty());
}

TEST_F(MapWindowTest, LayerListRulesOfTheWindow) {
    map->BuildProjectLayers();
    // Position, Site, Stops, ReferencePoint, list 3, geoid, ellipses, Net, 7, Solution, Vector.
    ASSERT_EQ(map->LayerCount(), 11u);
    EXPECT_EQ(map->LayerAt(5)->Role(), EMapLayerRole::Special);
    EXPECT_FALSE(map->LayerAt(5)->Visible());  // the geoid coverage starts hidden
    EXPECT_TRUE(map->LayerAt(6)->Visible());
    TQVX_MapLayer* sites = map->LayerAt(1);
    // RemoveLayer looks layers up by name. The fake's lists start without these names, and
    // renaming the list after the layers were built is enough for the layer to be found.
    manager.lists[3]->SetName("Recordsets");
    map->ActiveLayer = map->LayerAt(4);
    map->RemoveLayer("Recordsets", false);
    EXPECT_EQ(map->ActiveLayer, sites);  // the active layer falls back to the sites
    EXPECT_EQ(map->LayerCount(), 10u);
    EXPECT_EQ(manager.lists[3]->GetName(), "Recordsets");  // a project list is not freed
    map->RemoveLayer("Nothing", true);
    EXPECT_EQ(map->LayerCount(), 10u);
    map->TogglePagesLayer();
    // Ten layers remain at 0 to 9, so index 10 means that the new one was added at the end.
    EXPECT_EQ(map->IndexOfLayer("Pages"), 10);
    map->TogglePagesLayer();
    EXPECT_FALSE(map->HasLayer("Pages"));
    map->ProjectClosed();
    EXPECT_EQ(map->LayerCount(), 0u);
    // The active layer is a plain pointer into the list just emptied, so it must be null.
    EXPECT_EQ(map->ActiveLayer, nullptr);
}

TEST_F(MapWindowTest, PanShowsTheSnapshotShiftedWithWhiteStrips) {
    TQVX_ObjectListNew* l = NewLayer("Area", 0x000000, 0x00A000);
    // The polygon fills the window up to a margin of two or three pixels, so white further in can
    // come only from the shift.
    AddPath<TQMV_DinPolygon>(l, {{2, 2}, {W - 3.0, 2}, {W - 3.0, H - 3.0}, {2, H - 3.0}});
    Show(l);
    map->Redraw();
    map->PaintMap(QRect(0, 0, W, H));
    const QRgb green = map->DisplayBitmap().pixel(W / 2, H / 2);
    // If the middle were white, the strip checks below would prove nothing.
    ASSERT_NE(green, qRgb(255, 255, 255));
    map->SetTool(TQVX_MapFreeForm::kMove);
    // Dragging 30 to the right uncovers columns 0 to 29: column 5 is white and column 40 shows
    // what was at 10. Dragging 30 to the left uncovers the last 30 columns: W - 5 is white and W -
    // 40 shows what was at W - 10.
    const struct {
        int dx;
        int whiteColumn, greenColumn;
    } cases[] = {{30, 5, 40}, {-30, W - 5, W - 40}};
    for (const auto& c : cases) {
        Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {200, 200});
        Mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {200 + c.dx, 200});
        EXPECT_EQ(map->PointerX, c.dx);
        map->PaintMap(QRect(0, 0, W, H));
        EXPECT_EQ(map->DisplayBitmap().pixel(c.whiteColumn, H / 2), qRgb(255, 255, 255)) << c.dx;
        EXPECT_EQ(map->DisplayBitmap().pixel(c.greenColumn, H / 2), green) << c.dx;
        // Letting go moves the view by the drag.
        const TMapExtent before = map->GetPlaneExtent();
        Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {200 + c.dx, 200});
        // The ground follows the pointer, so a drag to the right shows more land in the west: 30
        // pixels lower the west edge by 30 times the scale. The tolerance is a twentieth of a
        // pixel.
        EXPECT_NEAR(map->GetPlaneExtent().West, before.West - c.dx * map->View().Scale(), 0.05 * map->View().Scale());
    }
}

TEST_F(MapWindowTest, ViewHistoryStepsBackAndDropsTheForwardPart) {
    map->History.Clear();
    map->Redraw();
    // The factors apply to the view left by the step before, so the widths are 0.8, 0.48 and 0.24
    // of the first. With the entry of the first Redraw that makes four.
    for (double f : {0.8, 0.6, 0.5}) {
        TMapExtent e = map->GetPlaneExtent();
        const double cx = (e.West + e.East) / 2, hw = (e.East - e.West) * f / 2;
        const double cy = (e.South + e.North) / 2, hh = (e.North - e.South) * f / 2;
        map->SetPlaneExtent({true, false, cx - hw, cx + hw, cy - hh, cy + hh});
    }
    ASSERT_EQ(map->History.Count(), 4u);
    map->Redraw();  // the same area again
    EXPECT_EQ(map->History.Count(), 4u);
    map->PreviousFragment();
    map->PreviousFragment();
    // Two steps back from entry 3 lead to entry 1, leaving entries 2 and 3 as the forward part.
    EXPECT_EQ(map->History.Current(), 1u);
    EXPECT_TRUE(main.canForward);
    EXPECT_EQ(map->GetPlaneExtent().West, map->History.Item(1).X1);
    map->MouseWheelHandler(120);
    // Zooming from entry 1 drops entries 2 and 3 and adds the new view: 0, 1 and the new one make
    // three, with nothing ahead.
    EXPECT_EQ(map->History.Count(), 3u);
    EXPECT_FALSE(main.canForward);
    EXPECT_TRUE(main.canBack);
}

TEST_F(MapWindowTest, DeleteKeyAsksBeforeDeletingRecordsets) {
    auto site = std::make_unique<TQVX_Site>(nullptr);
    std::vector<std::unique_ptr<TQVX_Recordset>> recordsets;
    for (int i = 0; i < 3; ++i) {
        recordsets.push_back(std::make_unique<TQVX_Recordset>(nullptr, nullptr));
        // The site keeps plain pointers; the vector in this test owns the recordsets.
        site->Recordsets.push_back(recordsets.back().get());
    }
    site->Selected = true;
    manager.lists[0]->AddFeature(std::move(site));
    main.answer = false;
    // keyClick sends a press and a release. The later steps call the release handler directly.
    QTest::keyClick(map.get(), Qt::Key_Delete);
    ASSERT_EQ(main.questions.size(), 1u);
    EXPECT_TRUE(manager.deleted.empty());  // No keeps everything
    main.answer = true;
    map->FormKeyUp(Qt::Key_Delete);
    // One call with the three recordsets of the site, not three calls.
    EXPECT_EQ(manager.deleted, (std::vector<size_t>{3}));
    // Without selected sites there is nothing to ask.
    manager.lists[0]->Items(0)->Selected = false;
    map->FormKeyUp(Qt::Key_Delete);
    // Still the two questions from before: the third key press asked nothing.
    EXPECT_EQ(main.questions.size(), 2u);
}

TEST_F(MapWindowTest, MultiObjectMenuHoldsFiftyTwoAndOne) {
    for (int k : {0, 1})
        for (int i = 0; i < (k == 0 ? 60 : 5); ++i) {
            auto s = std::make_unique<TQVX_Site>(nullptr);
            s->SiteName = "S" + std::to_string(i);
            s->Selected = true;
            manager.lists[static_cast<size_t>(k)]->AddFeature(std::move(s));
        }
    // The hook is shared by all map forms. It gives an item one command, as an item left empty
    // would be dropped from the menu.
    TQVX_MapParentForm::TreeCommands() = [](int, TQVX_Feature*, QMenu& item) { item.addAction("Properties"); };
    map->BuildMultiObjectMenu(*map->pmMultiObject);
    int sites = 0, stops = 0;
    // An action's data holds its list kind, 0 for the sites. With 60 sites and 5 stops selected,
    // the menu takes 52 sites, and the stops still get one entry.
    for (QAction* a : map->pmMultiObject->actions()) (a->data().toInt() == 0 ? sites : stops)++;
    EXPECT_EQ(sites, 52);
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(main.unselect);
    // Clearing the hook leaves nothing behind for other tests and also sets up the next case.
    TQVX_MapParentForm::TreeCommands() = nullptr;
    // Items without commands are dropped, and "UnSelect" goes off.
    map->BuildMultiObjectMenu(*map->pmMultiObject);
    EXPECT_TRUE(map->pmMultiObject->isEmpty());
    EXPECT_FALSE(main.unselect);
}

// Every selected object of a shown dynamic layer gets its own entry with
// its commands; a hidden layer's objects get none.
TEST_F(MapWindowTest, MultiObjectMenuHasAnEntryForEachSelectedDynamicObject) {
    auto layer = std::make_unique<TQVX_ObjectListNew>(nullptr, nullptr, "Survey");
    layer->OwnStyle = std::make_unique<TXNV_LayerProps>("Survey");
    layer->Style = layer->OwnStyle.get();
    for (const char* name : {"P1", "P2", "P3"}) layer->AddPoint(name, 37.6, 55.7, 150, true);
    layer->Children[0]->Selected = true;
    layer->Children[2]->Selected = true;
    TQVX_ObjectListNew* survey = layer.get();
    manager.dynamic.push_back(std::move(layer));
    map->BuildMultiObjectMenu(*map->pmMultiObject);
    QStringList entries;
    QMenu* first = nullptr;
    // Other entries are passed over: only submenus whose text starts with P are counted, and the
    // first of them belongs to P1.
    for (QAction* a : map->pmMultiObject->actions())
        if (a->menu() && a->text().startsWith("P")) {
            entries << a->text();
            if (!first) first = a->menu();
        }
    EXPECT_EQ(entries, QStringList({"P1", "P3"}));
    EXPECT_TRUE(main.unselect);
    ASSERT_TRUE(first);
    // Found by object name, which does not change with the menu's language.
    QAction* del = first->findChild<QAction*>("miDeleteObject");
    ASSERT_TRUE(del);
    del->trigger();
    // P1's own command removed P1 alone, although P3 was selected as well; P2 moves up to index 0.
    ASSERT_EQ(survey->Children.Count(), 2u);
    std::string name;
    survey->Children[0]->GetName(name);
    EXPECT_EQ(name, "P2");
    // P3 is still selected, so the empty menu below is due to the hidden layer.
    survey->Style->Visible = false;
    map->BuildMultiObjectMenu(*map->pmMultiObject);
    EXPECT_TRUE(map->pmMultiObject->isEmpty());
}

TEST_F(MapWindowTest, CoverageOfNtfGridLiesWhereGdalinfoPutsIt) {
    const std::string lib = std::string(MZ_BINARY_DIR) + "/bin/libcrsmath.so";
    ASSERT_TRUE(LoadCoordLibraryFrom(lib)) << lib;
    map->SetGeoExtent({true, false, -8, 13, 39, 54});
    TSpecialLayerServices& s = SpecialLayerServices();
    // The services are shared by the program and one of them will refer to a local vector. The
    // copy is put back at the end of the test.
    const TSpecialLayerServices saved = s;
    std::vector<std::string> messages;
    s.GeoDataDir = "/usr/share/proj/";
    s.FileBounds = [](const std::string& path) -> std::optional<TGridFileBounds> {
        // 2.0 radians is about 114.6 degrees, while the view ends at 13 degrees east. The
        // remaining files go to the real library, so the missing one fails there as it would in
        // use.
        if (path.ends_with("away.gsb")) return TGridFileBounds{2.0, 0.1, 2.1, 0.2};  // radians, far east of the view
        return GridFileBoundsFromLibrary(path);
    };
    s.ShowMessage = [&](const std::string& m) { messages.push_back(m); };
    // A missing file and one out of view come first: neither hides the NTF grid.
    s.DisplayTransformList = [] {
        return std::string(R"(A_FILE="missing.gsb" B_FILE="away.gsb" PAR_LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE="ntf_r93.gsb")");
    };
    auto* layer = static_cast<TQVX_SpecialLayer*>(map->AddLayer(std::make_unique<TQVX_SpecialLayer>(0), -1, true));
    map->Redraw();
    // The second drawing must neither repeat the message nor add a second outline for the same
    // grid.
    map->Redraw();
    EXPECT_EQ(messages, (std::vector<std::string>{"Cannot get GeoFileInformation"}));  // once per layer
    ASSERT_EQ(layer->DrawnOutlines().size(), 1u);
    // gdalinfo /usr/share/proj/ntf_r93.gsb: corners -5.55 40.95 and 10.05 52.05 with a pixel
    // size of 0.1; its corners are cell edges, half a cell outside the outer nodes that bound
    // the grid: -5.5 41.0 and 10.0 52.0.
    const auto& o = layer->DrawnOutlines()[0];
    const double half = 0.1 / 2;
    // Latitude comes first in each pair. The corners run south-west, north-west, north-east,
    // south-east, the order in which the drawn outline is compared below.
    const double corners[4][2] = {
        {40.95 + half, -5.55 + half}, {52.05 - half, -5.55 + half}, {52.05 - half, 10.05 - half}, {40.95 + half, 10.05 - half}};
    for (int i = 0; i < 4; ++i) {
        double x, y;
        ASSERT_TRUE(map->GeoToScreen(corners[i][0], corners[i][1], x, y));
        EXPECT_NEAR(o[static_cast<size_t>(i)].x(), x, 1.0) << i;
        EXPECT_NEAR(o[static_cast<size_t>(i)].y(), y, 1.0) << i;
    }
    s = saved;
}

// Fraction of pixels whose colour differs by more than 48 in a channel.
double Difference(const QImage& a, const QImage& b) {
    // Pictures of different size count as wholly different, which also keeps the loop from reading
    // outside the smaller one.
    if (a.size() != b.size()) return 1;
    long bad = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 48 || std::abs(qGreen(p) - qGreen(q)) > 48 || std::abs(qBlue(p) - qBlue(q)) > 48)
                ++bad;
        }
    // The division is by the number of pixels, so the caller has to rule out empty pictures first.
    return static_cast<double>(bad) / (a.width() * a.height());
}

TEST_F(MapWindowTest, ScreenshotMatchesTheGoldenImage) {
    TQVX_ObjectListNew* area = NewLayer("Area", 0x800000, 0xC0E0C0);
    AddPath<TQMV_DinPolygon>(area, {{60, 300}, {260, 260}, {300, 420}, {90, 440}});
    TQVX_ObjectListNew* road = NewLayer("Road", 0x0060C0, 0xFFFFFF);
    AddPath<TQMV_DinPolyline>(road, {{20, 40}, {200, 120}, {380, 90}, {600, 300}});
    TQVX_ObjectListNew* pts = PointLayer({{120, 200}, {220, 180}, {320, 220}, {420, 160}, {520, 240}});
    // The points go in at index 0, which makes them the layer that the next line sets active.
    Show(area), Show(road), Show(pts, 0);
    map->ActiveLayer = map->LayerAt(0);
    map->ProjectOpened();
    map->Redraw();
    map->SetTool(TQVX_MapFreeForm::kSelectByRect);
    QTest::mousePress(map->Map1, Qt::LeftButton, {}, QPoint(200, 150));
    // The rectangle takes in the points at x = 220, 320 and 420 and leaves out those at 120 and
    // 520, so the picture shows selected and plain points together.
    QTest::mouseRelease(map->Map1, Qt::LeftButton, {}, QPoint(450, 260));
    map->PaintMap(QRect(0, 0, W, H));
    const QImage shot = map->DisplayBitmap().convertToFormat(QImage::Format_RGB32);
    const std::string golden = std::string(MZ_GOLDEN_DIR) + "/map_window.png";
    // The variable names a file to write the new picture to. The comparison with the stored image
    // still follows.
    if (const char* out = std::getenv("MZ_WRITE_GOLDEN")) shot.save(QString::fromUtf8(out));
    const QImage expected(QString::fromStdString(golden));
    ASSERT_FALSE(expected.isNull()) << golden;
    // Half a percent of the pixels may differ: in a picture of 640 by 480 that is fewer than 1536.
    EXPECT_LT(Difference(shot, expected.convertToFormat(QImage::Format_RGB32)), 0.005);
}

TEST_F(MapWindowTest, PointsLeftOutsideASmallViewAreNotDrawnWhereTheyWere) {
    TQVX_ObjectListNew* l = PointLayer({{100, 100}, {320, 240}});
    Show(l);
    map->Redraw();
    EXPECT_EQ(map->GetLayerBitmap().pixel(100, 100), 0xFFD02020u);
    // Zoom far into the second point: the first lies outside and is culled.
    double lat, lon;
    map->ScreenToGeo(320, 240, lat, lon);
    // The view shrinks from 0.02 to 0.00002 degrees of longitude, about a thousand times, which
    // throws the first point far outside the window.
    map->SetGeoExtent({true, false, lon - 1e-5, lon + 1e-5, lat - 1e-5, lat + 1e-5});
    // Steps of 4 cannot miss a symbol 7 pixels wide. The 8 pixels around the middle are left out
    // because the second point is drawn there.
    for (int y = 0; y < H; y += 4)
        for (int x = 0; x < W; x += 4)
            if (std::abs(x - W / 2) > 8 || std::abs(y - H / 2) > 8) {
                ASSERT_EQ(qAlpha(map->GetLayerBitmap().pixel(x, y)), 0) << x << "," << y;
            }
    EXPECT_EQ(map->GetLayerBitmap().pixel(W / 2, H / 2), 0xFFD02020u);
    // And a click there does not select the culled point.
    map->ProjectOpened();
    map->ActiveLayer = map->LayerAt(0);
    map->SetTool(TQVX_MapFreeForm::kSelectByRect);
    QTest::mousePress(map->Map1, Qt::LeftButton, {}, QPoint(0, 0));
    QTest::mouseRelease(map->Map1, Qt::LeftButton, {}, QPoint(W - 1, H - 1));
    // The rectangle covers the old place of P0 at (100, 100), so a screen position left over from
    // the earlier drawing would put P0 in this list.
    EXPECT_EQ(SelectedNames(*l), (std::vector<std::string>{"P1"}));
}

// Field objects on the window: their layer on top, selection into the
// field-object list, the "Projects (n)" commands and the Delete key, with
// the rows checked through the database.
TEST_F(MapWindowTest, FieldObjectsDrawSelectAndTakeTheirCommands) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("mapwin_field_" + std::to_string(::getpid()) + ".wqa");
    mztest::CopyProject(file);
    {
        auto db = TXNV_Database::Create(file.string(), "");
        std::vector<std::array<double, 3>> points;
        for (int id = 1; id <= 2; ++id) {
            double x, y, z;
            // The points lie at 48.0004, 11.0004 and 48.0008, 11.0008, both inside the view set
            // below.
            BLHToXYZ(48.0 + 0.0004 * id, 11.0 + 0.0004 * id, 500, nullptr, x, y, z);
            points.push_back({x, y, z});
        }
        maprows::AddFieldObjectOfPoints(*db, points);
        auto root = std::make_unique<TQMV_YQV>(db.get());
        root->Load();
        // The manager and the field layer borrow root, so both must let go of it before this block
        // ends.
        manager.field = root.get();
        map->BuildProjectLayers();
        // With field objects present, their layer stands before the project's other layers.
        ASSERT_EQ(map->LayerAt(0)->Role(), EMapLayerRole::FieldObjects);
        map->SetGeoExtent({true, false, 10.998, 11.002, 47.998, 48.002});
        map->Redraw();
        EXPECT_TRUE(map->LayerAt(0)->SelectInRect(*map, QRect(0, 0, W, H), false, false));
        EXPECT_EQ(map->FieldSelection.Count(), 2u);
        QMenu menu;
        map->BuildGroupMenu(menu, nullptr);
        QMenu* projects = nullptr;
        for (QAction* a : menu.actions())
            if (a->text() == "Projects (2)") projects = a->menu();
        ASSERT_NE(projects, nullptr);
        // Voice recognition and the four "Associate by" sources run the
        // classifier over the field model with their modes.
        std::vector<int> modes;
        // The hook records the modes in the order of the calls. It refers to locals of this block
        // and is therefore cleared as soon as the commands have run.
        TQVX_MapParentForm::FieldRecognition() = [&](TQMV_YQV& model, int mode) {
            EXPECT_EQ(&model, root.get());
            modes.push_back(mode);
        };
        QMenu* associate = nullptr;
        for (QAction* a : projects->actions()) {
            // The recognition command is triggered in this loop and the sources in the next, so
            // its -1 comes first in modes, followed by 0 to 3 in menu order.
            if (a->objectName() == "miRecognize") a->trigger();
            if (a->menu() && a->text() == "Associate by") associate = a->menu();
        }
        ASSERT_NE(associate, nullptr);
        QStringList sources;
        for (QAction* a : associate->actions()) {
            sources << a->text();
            a->trigger();
        }
        TQVX_MapParentForm::FieldRecognition() = nullptr;
        EXPECT_EQ(sources, QStringList({"Recognize Text", "Comment", "Comment Data", "Code"}));
        EXPECT_EQ(modes, (std::vector<int>{-1, 0, 1, 2, 3}));
        QAction* no = nullptr;
        for (QAction* a : projects->actions())
            if (a->menu() && a->text() == "Associated")
                for (QAction* b : a->menu()->actions())
                    if (b->text() == "No") no = b;
        ASSERT_NE(no, nullptr);
        // The command must reach the stored rows, so the result is read from the database and not
        // from the objects in memory.
        no->trigger();
        dao::Variant v;
        db->QueryValueBound("SELECT Count(*) FROM AldoraPoint WHERE Recognize = 0", {}, 0, v);
        EXPECT_EQ(v.AsInt32(), 2);
        // Delete asks first; No keeps the rows.
        main.answer = false;
        map->FormKeyUp(Qt::Key_Delete);
        ASSERT_FALSE(main.questions.empty());
        EXPECT_EQ(main.questions.back(), "Delete 2 selected field objects?");
        EXPECT_EQ(root->ElementCount(), 2u);
        main.answer = true;
        map->FormKeyUp(Qt::Key_Delete);
        db->QueryValueBound("SELECT Count(*) FROM AldoraPoint", {}, 0, v);
        EXPECT_EQ(v.AsInt32(), 0);
        // After Yes the objects in memory and the selection must be empty along with the table, or
        // the next drawing would meet deleted objects.
        EXPECT_EQ(root->ElementCount(), 0u);
        EXPECT_EQ(map->FieldSelection.Count(), 0u);
        map->Redraw();
        // The pointer is cleared and the layers removed while root still exists. At the end of the
        // block root goes before the database it was loaded from, and the file is deleted after
        // both.
        manager.field = nullptr;
        map->ClearLayers();
    }
    std::filesystem::remove(file);
}
