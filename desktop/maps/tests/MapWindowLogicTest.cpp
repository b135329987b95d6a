// The map window's arithmetic without widgets: view extents and pixel
// conversions, the view history, scale-bar steps, printer pages, the
// palette, the layer list rules and the selection menus' contents.
#include "MapsTestHelpers.h"

#include "core/GeoRoutines.h"
#include "maps/ClassifierAttributes.h"
#include "maps/ColorPalette.h"
#include "maps/MapFragmManager.h"
#include "maps/MapLayers.h"
#include "maps/MapViewState.h"
#include "maps/PageLayout.h"
#include "maps/ScaleBar.h"
#include "maps/SelectionMenus.h"
#include "maps/SpecialLayer.h"
#include "project/Line.h"
#include "project/ObservationRecordset.h"
#include "mztest/ProjectCopy.h"

#include <cmath>
#include <cstdlib>

using namespace qvx;

namespace {

struct ViewFixture : ::testing::Test {
    TQVX_MapCoordSys projection;
    TMapViewState view{&projection};
    void SetUp() override {
        projection.SetOrigin(48.0, 11.0);
        view.SetPixelSize(800, 600);
        ASSERT_TRUE(view.SetGeoExtent({true, false, 10.9, 11.1, 47.95, 48.05}));
    }
    double Width() const { return view.PlaneExtent().East - view.PlaneExtent().West; }
    double Height() const { return view.PlaneExtent().North - view.PlaneExtent().South; }
};

TEST_F(ViewFixture, ScreenAndGeoRoundTripOverTheWindow) {
    for (int x = 0; x <= 800; x += 80)
        for (int y = 0; y <= 600; y += 60) {
            double lat = 0, lon = 0, sx = 0, sy = 0, lat2 = 0, lon2 = 0;
            ASSERT_TRUE(view.ScreenToGeo(x, y, lat, lon));
            ASSERT_TRUE(view.GeoToScreen(lat, lon, sx, sy));
            ASSERT_TRUE(view.ScreenToGeo(sx, sy, lat2, lon2));
            EXPECT_NEAR(lat2, lat, 1e-9);
            EXPECT_NEAR(lon2, lon, 1e-9);
            EXPECT_NEAR(sx, x, 1e-6);
            EXPECT_NEAR(sy, y, 1e-6);
        }
    // North up, east to the right.
    double latTop, lonLeft, latBottom, lonRight;
    view.ScreenToGeo(0, 0, latTop, lonLeft);
    view.ScreenToGeo(800, 600, latBottom, lonRight);
    EXPECT_GT(latTop, latBottom);
    EXPECT_LT(lonLeft, lonRight);
}

TEST_F(ViewFixture, WheelZoomsAboutTheMouseByWholeNotches) {
    const TMapExtent before = view.PlaneExtent();
    // Delta, mouse pixel, expected factor: 0.9^3 forward, 1.1^1 backward,
    // nothing under one notch; the ground under the mouse stays under it
    // (at the centre the centre stays).
    const struct {
        int delta;
        double x, y, factor;
    } cases[] = {{360, 400, 300, 0.729}, {-120, 400, 300, 1.1},  {60, 400, 300, 1.0}, {-119, 10, 10, 1.0},
                 {360, 10, 20, 0.729},   {-240, 790, 590, 1.21}, {120, 0, 600, 0.9}};
    for (const auto& c : cases) {
        double lat0 = 0, lon0 = 0;
        ASSERT_TRUE(view.ScreenToGeo(c.x, c.y, lat0, lon0));
        const TMapExtent e = view.WheelExtent(c.delta, c.x, c.y);
        EXPECT_NEAR((e.East - e.West) / (before.East - before.West), c.factor, 1e-12) << c.delta;
        EXPECT_NEAR((e.North - e.South) / (before.North - before.South), c.factor, 1e-12) << c.delta;
        TMapViewState zoomed = view;
        ASSERT_TRUE(zoomed.SetPlaneExtent(e));
        double lat1 = 0, lon1 = 0;
        ASSERT_TRUE(zoomed.ScreenToGeo(c.x, c.y, lat1, lon1));
        // A millimetre on the ground at 48 degrees north.
        EXPECT_NEAR(lat1, lat0, 1e-8) << c.delta << " " << c.x << " " << c.y;
        EXPECT_NEAR(lon1, lon0, 1.5e-8) << c.delta << " " << c.x << " " << c.y;
    }
    EXPECT_EQ(view.WheelExtent(60, 100, 100), before);
}

TEST_F(ViewFixture, PointKeepsScaleAndTallExtentWidensX) {
    const double scale = view.Scale();
    // A single point: same scale, centred on the point.
    ASSERT_TRUE(view.SetPlaneExtent({true, false, 51000, 51000, 2000, 2000}));
    EXPECT_NEAR(view.Scale(), scale, 1e-12);
    EXPECT_NEAR((view.PlaneExtent().West + view.PlaneExtent().East) / 2, 51000, 1e-6);
    EXPECT_NEAR((view.PlaneExtent().South + view.PlaneExtent().North) / 2, 2000, 1e-6);
    // A tall narrow extent in a wide window: y kept, x widened to 4:3.
    ASSERT_TRUE(view.SetPlaneExtent({true, false, 50000, 50100, 0, 1000}));
    EXPECT_DOUBLE_EQ(view.PlaneExtent().South, 0);
    EXPECT_DOUBLE_EQ(view.PlaneExtent().North, 1000);
    EXPECT_NEAR(Width(), 1000.0 * 800 / 600, 1e-9);
    EXPECT_NEAR((view.PlaneExtent().West + view.PlaneExtent().East) / 2, 50050, 1e-9);
    // Margin: a tenth on each side.
    ASSERT_TRUE(view.SetPlaneExtent({true, true, 0, 800, 0, 600}));
    EXPECT_NEAR(Width(), 960, 1e-9);
    EXPECT_FALSE(view.PlaneExtent().Margin);
}

TEST_F(ViewFixture, BadExtentsKeepThePreviousView) {
    const TMapExtent before = view.PlaneExtent();
    EXPECT_FALSE(view.SetPlaneExtent({true, false, NAN, 1, 0, 1}));
    EXPECT_FALSE(view.SetPlaneExtent({true, false, 0, INFINITY, 0, 1}));
    EXPECT_EQ(view.PlaneExtent(), before);
    TMapViewState fresh(&projection);
    fresh.SetPixelSize(0, 0);
    EXPECT_FALSE(fresh.SetPlaneExtent({true, false, 0, 10, 0, 10}));
    EXPECT_FALSE(fresh.Valid());
    double lat = 1, lon = 1, x = 0, y = 0;
    EXPECT_FALSE(fresh.ScreenToGeo(5, 5, lat, lon));
    EXPECT_EQ(lat, 0);
    EXPECT_FALSE(fresh.GeoToScreen(48, 11, x, y));
    EXPECT_EQ(x, -1);
}

TEST_F(ViewFixture, ClickAndDragRulesOfTheZoomTool) {
    // 3 pixels either way is a click, 4 a rectangle.
    EXPECT_TRUE(DragIsClick(3, 3));
    EXPECT_TRUE(DragIsClick(-3, 0));
    EXPECT_FALSE(DragIsClick(4, 0));
    EXPECT_FALSE(DragIsClick(0, -4));
    const TMapExtent g = view.GetGeoExtent();
    const auto z = view.ZoomAbout(400, 300, kZoomInFactor);
    ASSERT_TRUE(z);
    EXPECT_NEAR((z->East - z->West) / (g.East - g.West), 0.6667, 1e-12);
}

// The view-history rules, each row a sequence of areas and steps.
TEST(MapFragmManager, RecordsAreasAndStepsThroughThem) {
    TQVX_MapFragmManager h;
    std::vector<TMapFragmItem> shown;
    bool canForward = true, canBack = true;
    h.ShowView = [&](const TMapFragmItem& i) {
        shown.push_back(i);
        h.AddView(i.X1 + 1, i.Y1 + 1, i.X2 + 1, i.Y2 + 1);  // the redraw while navigating records nothing
    };
    h.OnStateChange = [&](bool f, bool b) { canForward = f, canBack = b; };
    h.AddView(0, 0, 10, 10);
    h.AddView(0, 0, 10, 10);  // the same area twice
    EXPECT_EQ(h.Count(), 1u);
    h.AddView(2, 2, 8, 8);  // zoom in
    h.AddView(2, 1, 8, 9);  // only the height changed (a resize)
    EXPECT_EQ(h.Count(), 2u);
    h.AddView(3, 3, 7, 7);
    EXPECT_EQ(h.Count(), 3u);
    EXPECT_FALSE(canForward);
    EXPECT_TRUE(canBack);
    h.Back();
    h.Back();
    EXPECT_EQ(h.Current(), 0u);
    EXPECT_EQ(h.Count(), 3u);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], (TMapFragmItem{0, 0, 10, 10}));
    EXPECT_TRUE(canForward);
    EXPECT_FALSE(canBack);
    h.Back();  // at the first entry: nothing
    EXPECT_EQ(shown.size(), 2u);
    h.AddView(20, 20, 30, 30);  // a new area drops the two newer ones
    EXPECT_EQ(h.Count(), 2u);
    EXPECT_EQ(h.Item(1), (TMapFragmItem{20, 20, 30, 30}));
    EXPECT_FALSE(canForward);
    h.Forward();  // at the newest: nothing
    EXPECT_EQ(shown.size(), 2u);
    h.Clear();
    EXPECT_FALSE(canForward);
    EXPECT_FALSE(canBack);
    h.AddView(5, 5, 6, 6);
    EXPECT_EQ(h.Count(), 1u);
    EXPECT_EQ(h.Current(), 0u);
}

TEST(ScaleBar, StepsUnitsAndLabels) {
    // Worked by hand from the rule: half, power of ten, k, then the unit.
    const struct {
        double width;
        double step;
        int segments, unit;
        std::vector<std::string> labels;
    } cases[] = {
        {1500, 100, 5, 7, {"0 m", "100", "200", "300", "400", "500"}},
        {3, 0.2, 5, 6, {"0 cm", "20", "40", "60", "80", "100"}},
        {30000, 2000, 5, 1, {"0 kilometer", "2", "4", "6", "8", "10"}},
        // half 0.015: 10^trunc(-1.8) = 0.1, k = 0 -> 0.02; round(0.5) = 0 -> at least 1.
        {0.03, 0.02, 1, 6, {"0 cm", "2"}},
        {0.003, 0.002, 1, 5, {"0 mm", "2"}},
    };
    for (const auto& c : cases) {
        const TScaleBarLayout b = ScaleBarLayout(c.width, 800, 600);
        ASSERT_TRUE(b.Visible) << c.width;
        EXPECT_NEAR(b.Step, c.step, 1e-12) << c.width;
        EXPECT_EQ(b.Segments, c.segments) << c.width;
        EXPECT_EQ(b.UnitCode, c.unit) << c.width;
        EXPECT_EQ(b.Labels, c.labels) << c.width;
        EXPECT_NEAR(b.PixelsPerStep, 800 / (c.width / 2) * c.step / 2, 1e-9);
        EXPECT_EQ(b.Y1, 588);
    }
    EXPECT_FALSE(ScaleBarLayout(0, 800, 600).Visible);
    EXPECT_FALSE(ScaleBarLayout(NAN, 800, 600).Visible);
}

TEST(ScaleBar, LabelsThatWouldRunTogetherAreLeftOut) {
    // 7 pixels a character, a gap of 6: ticks 30 pixels apart hold labels of
    // up to three characters; four-character labels take every other tick.
    const auto width = [](const std::string& t) { return static_cast<int>(t.size()) * 7; };
    const struct {
        std::vector<std::string> labels;
        double pixels;
        std::vector<size_t> shown;
    } cases[] = {
        {{"0 m", "200", "400", "600", "800"}, 30, {0, 1, 2, 3, 4}},
        {{"0 m", "1000", "1200", "1400", "1600"}, 30, {0, 2, 4}},
        {{"0 m", "1000", "1200", "1400", "1600", "1800"}, 30, {0, 2, 5}},  // the end, 1800, in place of 1600
        {{"0 kilometer", "2"}, 30, {0}},                                   // no room for the end beside the long first label
    };
    for (const auto& c : cases) {
        TScaleBarLayout b;
        b.Labels = c.labels;
        b.PixelsPerStep = c.pixels;
        EXPECT_EQ(ScaleBarLabelsShown(b, width), c.shown) << c.labels.back();
    }
}

// A4 at 300 dpi: 210 x 297 mm, 2480 x 3508 device pixels.
class FakeA4 : public TPrinterInfo {
public:
    double WidthMm() const override { return 210; }
    double HeightMm() const override { return 297; }
    int WidthPx() const override { return 2480; }
    int HeightPx() const override { return 3508; }
};

TEST_F(ViewFixture, PagesConvergeToTheirGroundSize) {
    FakeA4 a4;
    auto toGeo = [&](double x, double y, double& lat, double& lon) { return view.ScreenToGeo(x, y, lat, lon); };
    // 0.1 m a pixel: a pixel of rounding stays under the tolerance.
    ASSERT_TRUE(view.SetPlaneExtent({true, false, 50000, 50080, 1000, 1060}));
    for (int scale : {1000, 5000}) {
        const auto p = ComputePageLayout(&a4, scale, 800, 600, toGeo);
        ASSERT_TRUE(p) << scale;
        // The tolerance is a tenth of a millimetre on paper.
        EXPECT_LT(std::fabs(p->GroundDiagonal - p->ScreenDiagonalGround), scale * 0.1 / 1000) << scale;
        const double w = 210.0 * 2280 / 2480, h = 297.0 * 3308 / 3508;
        EXPECT_NEAR(p->GroundDiagonal, std::hypot(w, h) * scale / 1000, 1e-9);
        EXPECT_NEAR(p->WidthPx / p->HeightPx, w / h, 0.01);
        // The page diagonal on the map agrees with the ground within the rounding of a pixel.
        double lat0, lon0, lat1, lon1;
        view.ScreenToGeo(0, 0, lat0, lon0);
        view.ScreenToGeo(p->WidthPx, p->HeightPx, lat1, lon1);
        EXPECT_NEAR(SurfaceChordDistance(lat0, lon0, lat1, lon1), p->GroundDiagonal, 2 * view.Scale());
    }
    EXPECT_FALSE(ComputePageLayout(nullptr, 1000, 800, 600, toGeo));
    EXPECT_FALSE(ComputePageLayout(&a4, 0, 800, 600, toGeo));
}

TEST(PageLayout, GridOfManyPagesIsCapped) {
    // 50 x 40 pages in view: 11 lines each way, each 10 pages long.
    const auto lines = PageGridLines(16, 15, 800, 600);
    int vertical = 0, horizontal = 0;
    for (const QLineF& l : lines) {
        if (l.x1() == l.x2()) {
            ++vertical;
            EXPECT_LE(l.y2(), 150.0);
        } else {
            ++horizontal;
            EXPECT_LE(l.x2(), 160.0);
        }
    }
    EXPECT_EQ(vertical, 11);
    EXPECT_EQ(horizontal, 11);
    // Two pages by one: 3 and 2 lines, as long as the map.
    const auto few = PageGridLines(400, 600, 800, 600);
    EXPECT_EQ(few.size(), 3u + 2u);
}

TEST(ColorPalette, AnchorsGreysAndCells) {
    const auto& c = PaletteColors();
    EXPECT_EQ(c[0], 0xFFFFFFu);
    EXPECT_EQ(c[15], 0x800080u);
    // Greys at the start of rows 1..15.
    const uint32_t greys[15] = {0xF0F0F0, 0xE0E0E0, 0xD0D0D0, 0xC0C0C0, 0xB0B0B0, 0xA0A0A0, 0x909090, 0x707070,
                                0x606060, 0x505050, 0x404040, 0x303030, 0x202020, 0x101010, 0x000000};
    for (int r = 1; r < 16; ++r) EXPECT_EQ(c[static_cast<size_t>(r * 16)], greys[r - 1]) << r;
    EXPECT_EQ(c[17], 0xFFD0D0u);
    EXPECT_EQ(c[31], 0xFFD0E8u);
    EXPECT_EQ(c[241], 0x500000u);
    EXPECT_EQ(c[255], 0x500028u);
    EXPECT_EQ(PaletteCellAt(0, 0), 0);
    EXPECT_EQ(PaletteCellAt(14 * 15 + 13, 14 * 15 + 13), 255);
    EXPECT_EQ(PaletteCellAt(5, 14 * 16 + 1), -1);  // below the last row
    EXPECT_EQ(PaletteCellAt(14 * 16 + 1, 5), -1);  // right of the last column
    EXPECT_EQ(PaletteIndexOf(0x123457), -1);
    EXPECT_EQ(PaletteIndexOf(0x000000), 3);  // the first black, not the grey row's
}

class FakeLayer : public TQVX_MapLayer {
public:
    FakeLayer(std::string name, EMapLayerRole role)
        : name_(std::move(name)), role_(role), style_(std::make_unique<TXNV_LayerProps>()) {}
    std::string Name() const override { return name_; }
    TXNV_LayerProps* Style() const override { return style_.get(); }
    EMapLayerRole Role() const override { return role_; }
    uint8_t Kind() const override { return role_ == EMapLayerRole::WebMap ? 1 : 0; }

private:
    std::string name_;
    EMapLayerRole role_;
    std::unique_ptr<TXNV_LayerProps> style_;
};

std::vector<std::string> Names(const TQVX_MapLayerList& l) {
    std::vector<std::string> out;
    for (auto* x : l.Items()) out.push_back(x->Name());
    return out;
}

TEST(MapLayerList, NameKindAndRasterRules) {
    TQVX_MapLayerList list;
    list.AddLayer(std::make_unique<FakeLayer>("Sites", EMapLayerRole::ProjectList), -1, false);
    list.AddLayer(std::make_unique<FakeLayer>("Roads", EMapLayerRole::Dynamic), -1, true);
    // No raster yet: a raster added with -1 goes to the end.
    list.AddLayer(std::make_unique<FakeLayer>("Ortho", EMapLayerRole::Raster), -1, false);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Sites", "Roads", "Ortho"}));
    list.AddLayer(std::make_unique<FakeLayer>("Roads", EMapLayerRole::Dynamic), -1, false);
    // The next raster goes above the first raster.
    list.AddLayer(std::make_unique<FakeLayer>("Scan", EMapLayerRole::Raster), -1, false);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Sites", "Roads", "Scan", "Ortho", "Roads"}));
    EXPECT_EQ(list.IndexOfLayer("Roads"), 4);   // the highest index of equal names
    EXPECT_EQ(list.IndexOfLayer("roads"), -1);  // case matters
    EXPECT_EQ(list.FirstRasterIndex(), 2);
    EXPECT_TRUE(list.At(1)->Visible());
    list.AddLayer(std::make_unique<FakeLayer>("Web", EMapLayerRole::WebMap), 0, false);
    EXPECT_EQ(list.IndexOfLayerKind(1, 0), 0);
    EXPECT_EQ(list.IndexOfLayerKind(0, 0), 5);  // searched from the last index down
    // Moving down takes the place before the target; moving up the target's place.
    ASSERT_TRUE(list.MoveLayer("Sites", "Ortho"));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Web", "Roads", "Scan", "Sites", "Ortho", "Roads"}));
    ASSERT_TRUE(list.MoveLayer("Ortho", "Roads"));  // "Roads" is the one at index 5
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Web", "Roads", "Scan", "Sites", "Ortho", "Roads"}));
    EXPECT_FALSE(list.MoveLayer("None", "Roads"));
}

std::unique_ptr<TQVX_ObjectList> ListOf(int count, int selected, bool sites) {
    auto list = std::make_unique<TQVX_ObjectList>();
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<TQVX_Feature> f;
        if (sites)
            f = std::make_unique<TQVX_Site>(nullptr);
        else
            f = std::make_unique<TQVX_Recordset>(nullptr, nullptr);
        f->ID = i + 1;
        f->Selected = i < selected;
        list->AddFeature(std::move(f));
    }
    return list;
}

TEST(SelectionMenus, MultiObjectCapAndGroups) {
    auto sites = ListOf(60, 60, true), stops = ListOf(5, 5, true), recordsets = ListOf(4, 1, false);
    TProjectLists lists{};
    lists[0] = sites.get(), lists[1] = stops.get();
    auto entries = MultiObjectEntries(lists);
    int siteEntries = 0, stopEntries = 0;
    for (const auto& e : entries) (e.Type == 0 ? siteEntries : stopEntries)++;
    EXPECT_EQ(siteEntries, 52);
    EXPECT_EQ(stopEntries, 1);
    stops->Style->Visible = false;  // hidden lists give nothing
    EXPECT_EQ(MultiObjectEntries(lists).size(), 52u);

    // One selected site with three record sets, one of them also selected.
    auto one = ListOf(2, 1, true);
    auto* site = static_cast<TQVX_Site*>(one->Items(0));
    for (int i = 0; i < 3; ++i) site->Recordsets.push_back(static_cast<TQVX_Recordset*>(recordsets->Items(i)));
    TProjectLists groupsIn{};
    groupsIn[0] = one.get(), groupsIn[3] = recordsets.get();
    auto groups = SelectedGroups(groupsIn);
    EXPECT_EQ(groups[0].size(), 1u);
    EXPECT_EQ(groups[3].size(), 3u);
    EXPECT_EQ(GroupCaption(0, one.get(), groups[0].size()), "Site (1)");
    EXPECT_EQ(GroupCaption(3, recordsets.get(), groups[3].size()), "Recordset (3)");
    // Two selected sites sharing a record set put it in twice.
    one->Items(1)->Selected = true;
    static_cast<TQVX_Site*>(one->Items(1))->Recordsets.push_back(site->Recordsets[0]);
    EXPECT_EQ(SelectedGroups(groupsIn)[3].size(), 4u);
}

TEST(CoverageLayer, FileNamesAndOverlap) {
    EXPECT_EQ(GridFileNames(R"(<A PAR_GEOID_MODEL_FILE="geoid.bin" NAME="x" PAR_SHIFT_FILE="" PAR_B_FILE = "ntf_r93.gsb"/>)"),
              (std::vector<std::string>{"geoid.bin", "", "ntf_r93.gsb"}));
    const TMapExtent view{true, false, 0, 10, 40, 50};
    EXPECT_TRUE(CoverageOverlaps(-5, 41, 10, 52, view));
    EXPECT_TRUE(CoverageOverlaps(2, 42, 3, 43, view));     // inside
    EXPECT_FALSE(CoverageOverlaps(11, 41, 20, 52, view));  // east of it
    EXPECT_FALSE(CoverageOverlaps(2, 51, 3, 60, view));    // north of it: disjoint latitudes
    EXPECT_FALSE(CoverageOverlaps(2, 10, 3, 20, view));    // south of it
}

TEST(EllipseLayer, NegativeScreenPositionsAreNotDrawn) {
    EXPECT_TRUE(EllipseDrawable({0, 0, 1, 1, 1, 0}));
    EXPECT_FALSE(EllipseDrawable({-1, 5, 1, 1, 1, 0}));
    EXPECT_FALSE(EllipseDrawable({5, -0.5, 1, 1, 1, 0}));
}

class AttributesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("maps_attr_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        db_ = mztest::OpenParamsCopy(dir_ / "p.zqd");
        db_->Execute("DELETE FROM Attributes");
    }
    void TearDown() override {
        db_.reset();
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    std::unique_ptr<TXNV_Database> db_;
};

TEST_F(AttributesTest, RewriteReplacesOnlyTheEntrysRows) {
    SaveAttributes(*db_, 7, 1, {{0, "Material", "Concrete"}, {0, "Owner", "City"}});
    SaveAttributes(*db_, 8, 1, {{0, "Material", "Steel"}});
    auto rows = LoadAttributes(*db_, 7, 1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].Name, "Owner");
    EXPECT_GT(rows[0].DestID, 0);
    // An empty grid deletes every attribute of the entry and nothing else.
    SaveAttributes(*db_, 7, 1, {});
    EXPECT_TRUE(LoadAttributes(*db_, 7, 1).empty());
    ASSERT_EQ(LoadAttributes(*db_, 8, 1).size(), 1u);
    // Quotes and SQL in values stay values.
    SaveAttributes(*db_, 8, 1, {{0, "Note", "it's'); DELETE FROM Attributes; --"}});
    EXPECT_EQ(LoadAttributes(*db_, 8, 1).at(0).Value, "it's'); DELETE FROM Attributes; --");
}

TEST_F(AttributesTest, AFailedRewriteKeepsTheStoredRows) {
    SaveAttributes(*db_, 7, 1, {{0, "Material", "Concrete"}});
    // sqlite3 adds a trigger that refuses one name, so the second insert fails.
    const std::string sql =
        "CREATE TRIGGER refuse BEFORE INSERT ON Attributes WHEN NEW.Name = 'boom' BEGIN SELECT RAISE(ABORT, 'refused'); END;";
    ASSERT_EQ(std::system(("sqlite3 " + (dir_ / "p.zqd").string() + " \"" + sql + "\"").c_str()), 0);
    EXPECT_ANY_THROW(SaveAttributes(*db_, 7, 1, {{0, "Owner", "City"}, {0, "boom", "x"}}));
    const auto rows = LoadAttributes(*db_, 7, 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Name, "Material");
}

}  // namespace
