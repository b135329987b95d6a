// Drawing passes and exports of the object lists; exported files are read
// back with GDAL's ogrinfo.
#include "project/Line.h"
#include "project/MapServices.h"
#include "project/ObjectList.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include "core/Exceptions.h"
#include "utils/IoFault.h"

#include "GnssTestDb.h"
#include "ProjectTestHelpers.h"

#include <GeographicLib/Geocentric.hpp>
#include <gtest/gtest.h>
#include <proj.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <array>
#include <iostream>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

using namespace qvx;

namespace {

// A projected system through PROJ (NAD83 / New York Long Island in US
// survey feet unless told): northing, easting in metres and the
// ellipsoidal height, as the program's systems give them.
class FeetSystem : public TQVX_DisplayCoordSys {
public:
    static constexpr double kFoot = 1200.0 / 3937.0;  // the US survey foot
    explicit FeetSystem(std::string id = "EPSG:2263", double metresPerUnit = kFoot) : id_(std::move(id)), unit_(metresPerUnit) {
        PJ* raw = proj_create_crs_to_crs(nullptr, "EPSG:4979", id_.c_str(), nullptr);
        pj_ = proj_normalize_for_visualization(nullptr, raw);
        proj_destroy(raw);
    }
    ~FeetSystem() override { proj_destroy(pj_); }
    Vec3 FromXYZ(double x, double y, double z) const override {
        double lat, lon, h;
        XYZToBLH(x, y, z, nullptr, lat, lon, h);
        const PJ_COORD c = proj_trans(pj_, PJ_FWD, proj_coord(lon, lat, 0, 0));
        return {c.xy.y * unit_, c.xy.x * unit_, h};
    }
    char Kind() const override { return 'P'; }
    std::string CrsIdentifier() const override { return id_; }
    double MetresPerUnit() const override { return unit_; }

private:
    std::string id_;
    double unit_;
    PJ* pj_ = nullptr;
};

}  // namespace
using testsupport::App;
using testsupport::Count;
namespace fs = std::filesystem;

namespace {

std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

Vec3 XYZ(double lat, double lon, double h = 100) {
    Vec3 v;
    GeographicLib::Geocentric::WGS84().Forward(lat, lon, h, v[0], v[1], v[2]);
    return v;
}

// Kind layers installed as the open project's, without a database.
struct Lists {
    Lists() {
        for (int k = 0; k < 12; ++k) {
            l[static_cast<size_t>(k)] = TQVX_ObjectList::CreateForKind(k, nullptr);
            ProjectContext().Layers[static_cast<size_t>(k)] = l[static_cast<size_t>(k)].get();
        }
        ProjectContext().Labels.Clear();
    }
    ~Lists() { ProjectContext().Layers = {}; }
    TQVX_ObjectList& operator[](int k) { return *l[static_cast<size_t>(k)]; }
    std::array<std::unique_ptr<TQVX_ObjectList>, 12> l;
};

int PixelsOf(const QImage& img, QRgb colour) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == colour;
    return n;
}

}  // namespace

TEST(Line, RainbowScale) {
    // the rainbow scale: purple at 0 (127.5 rounds to even 128), red from 1, black below 0
    struct Case {
        double v;
        int r, g, b;
    } cases[] = {{0, 128, 0, 128}, {1, 255, 0, 0}, {-0.1, 0, 0, 0}, {0.5, 0, 255, 0}, {1.0 / 6, 0, 0, 255}, {1.2, 0, 0, 0}};
    for (const Case& c : cases) {
        const QColor q = RainbowColor(c.v);
        EXPECT_EQ(q.red(), c.r) << c.v;
        EXPECT_EQ(q.green(), c.g) << c.v;
        EXPECT_EQ(q.blue(), c.b) << c.v;
    }
}

// A static vector that counts its drawing and label calls.
struct CountingVector : TQVX_Vector {
    CountingVector(float x1, float y1, float x2, float y2, int& draws, int& labels)
        : TQVX_Vector(nullptr), draws_(draws), labels_(labels) {
        X1 = x1, Y1 = y1, X2 = x2, Y2 = y2;
    }
    void Draw(const QRect&, QPainter&, bool, const TXNV_LayerProps&) override { ++draws_; }
    void DrawLabel(QPainter&, const TXNV_LayerProps&, bool) override { ++labels_; }
    int& draws_;
    int& labels_;
};

TEST(ObjectList, DuplicateSegmentsDrawOnce) {
    App();
    // a second segment within 0.4 px at both ends repeats the first; at 0.5 px it does not,
    // wherever the first lies within its pixel and within the index's cells of two pixels
    struct Case {
        float dx, dy;
        int drawn;
    } cases[] = {{0.4f, 0, 1}, {0.5f, 0, 2}, {0, 0, 1}, {0.4f, -0.4f, 1}, {0, 0.5f, 2}, {-0.49f, 0.49f, 1}, {-0.49f, -0.49f, 1}};
    for (const float base : {10.0f, 10.25f, 10.5f, 10.75f, 10.99f, 11.0f, 11.5f, 11.75f, 11.99f, -0.75f})
        for (const Case& c : cases) {
            Lists lists;
            lists[okVector].Style->LabelVisible = true;
            int draws = 0, labels = 0;
            lists[okVector].AddFeature(std::make_unique<CountingVector>(base, base, 90, base, draws, labels));
            lists[okVector].AddFeature(
                std::make_unique<CountingVector>(base + c.dx, base + c.dy, 90 + c.dx, base + c.dy, draws, labels));
            QImage img(100, 30, QImage::Format_ARGB32);
            QPainter p(&img);
            lists[okVector].DrawPass(img.rect(), p, false);
            lists[okVector].LabelPass(p, false);
            EXPECT_EQ(draws, c.drawn) << base << " " << c.dx << " " << c.dy;
            EXPECT_EQ(labels, c.drawn) << base << " " << c.dx << " " << c.dy;
        }
    // an edge takes precedence over a solution lying on it
    Lists lists;
    int edgeDraws = 0, edgeLabels = 0;
    lists[okEdge].AddFeature(std::make_unique<CountingVector>(10, 10, 90, 10, edgeDraws, edgeLabels));
    auto sol = std::make_unique<TQVX_Solution>(nullptr, nullptr);
    sol->X1 = 10, sol->Y1 = 10, sol->X2 = 90, sol->Y2 = 10;
    lists[okSolution].Style->LineColor = 0x00FF00;
    lists[okSolution].AddFeature(std::move(sol));
    QImage img(100, 30, QImage::Format_ARGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        lists[okSolution].DrawPass(img.rect(), p, false);
    }
    EXPECT_EQ(PixelsOf(img, qRgb(0, 255, 0)), 0);
}

TEST(LabelIndex, ClearForgetsEveryLabel) {
    // a few cells keep their storage across a clear, many are let go: either way nothing collides after it
    for (const int cells : {10, 5000}) {
        TLabelIndex index;
        for (int i = 0; i < cells; ++i) index.Add(QRect(i * 64, 0, 10, 10), 0);
        EXPECT_TRUE(index.Collides(QRect(5, 5, 10, 10), 7)) << cells;
        index.Clear();
        for (int i = 0; i < cells; ++i) EXPECT_FALSE(index.Collides(QRect(i * 64, 0, 10, 10), 7)) << cells << " " << i;
        index.Add(QRect(64, 0, 10, 10), 0);
        EXPECT_TRUE(index.Collides(QRect(70, 5, 10, 10), 7)) << cells;
        EXPECT_FALSE(index.Collides(QRect(0, 0, 10, 10), 7)) << cells;
    }
}

TEST(ObjectList, SiteLabelsNeverOverlap) {
    App();
    Lists lists;
    TQVX_ObjectList& sites = lists[okSite];
    sites.Style->LabelVisible = true;
    sites.Style->LabelPosition = 5;
    for (int i = 0; i < 1000; ++i) {
        auto s = std::make_unique<TQVX_Site>(nullptr);
        const Vec3 v = XYZ(47 + (i % 40) * 0.01, 8 + (i / 40) * 0.016);
        s->X = v[0], s->Y = v[1], s->Z = v[2];
        s->SiteName = "SITE" + std::to_string(i);
        s->ID = i + 1;
        sites.AddFeature(std::move(s));
    }
    QImage img(800, 600, QImage::Format_ARGB32);
    img.fill(Qt::white);
    TQVX_GeographicView view(img.rect(), 7.9, 46.9, 8.5, 47.5);
    sites.CalcScreenPositions(view);
    for (int i = 0; i < sites.Count(); ++i) sites.Items(i)->UpdateLabel(*sites.Style);
    QPainter p(&img);
    sites.LabelPass(p, false);
    std::vector<QRect> drawn;
    int labelled = 0;
    for (int i = 0; i < sites.Count(); ++i) {
        auto* s = static_cast<TQVX_Site*>(sites.Items(i));
        if (!s->LabelDrawn) continue;
        ++labelled;
        drawn.push_back(s->LabelRect(p.fontMetrics(), *sites.Style));
    }
    EXPECT_GT(labelled, 50);
    EXPECT_LT(labelled, 1000);  // the grid is too dense for every label
    for (size_t a = 0; a < drawn.size(); ++a)
        for (size_t b = a + 1; b < drawn.size(); ++b) ASSERT_FALSE(drawn[a].intersects(drawn[b])) << a << " " << b;
}

// Labels turned on in the layer's style dialog are drawn at the next frame,
// and the style is the user's for that kind of list from then on.
TEST(ObjectList, LabelsTurnedOnByAStyleChangeAreDrawnAndKept) {
    App();
    GnssTestDb db;
    auto sites = TQVX_ObjectList::CreateForKind(okSite, db.param.get());
    sites->Style->LabelVisible = false;
    auto s = std::make_unique<TQVX_Site>(nullptr);
    const Vec3 v = XYZ(47.2, 8.2);
    s->X = v[0], s->Y = v[1], s->Z = v[2];
    s->SiteName = "0759";
    s->ID = 1;
    sites->AddFeature(std::move(s));
    QImage img(400, 300, QImage::Format_ARGB32);
    TQVX_GeographicView view(img.rect(), 7.9, 46.9, 8.5, 47.5);
    sites->CalcScreenPositions(view);
    auto draw = [&] {
        img.fill(Qt::white);
        ProjectContext().Labels.Clear();
        QPainter p(&img);
        sites->LabelPass(p, false);
        return static_cast<TQVX_Site*>(sites->Items(0))->LabelDrawn;
    };
    EXPECT_FALSE(draw());
    sites->Style->LabelVisible = true;
    sites->StyleChanged();
    EXPECT_TRUE(draw());
    EXPECT_LT(PixelsOf(img, qRgb(255, 255, 255)), img.width() * img.height());
    auto next = TQVX_ObjectList::CreateForKind(okSite, db.param.get());
    EXPECT_TRUE(next->Style->LabelVisible);
}

// A label placed left of its point ends left of it, frame after frame, when
// its text or font changes between frames, and its pixels are those
// QPainter::drawText draws for the text at the label's baseline.
TEST(ObjectList, LabelsFollowTheirTextAndFontBetweenFrames) {
    App();
    Lists lists;
    TQVX_ObjectList& sites = lists[okSite];
    sites.Style->LabelVisible = true;
    sites.Style->LabelPosition = 4;
    auto owned = std::make_unique<TQVX_Site>(nullptr);
    TQVX_Site* site = owned.get();
    const Vec3 v = XYZ(47.2, 8.2);
    site->X = v[0], site->Y = v[1], site->Z = v[2];
    site->ID = 1;
    sites.AddFeature(std::move(owned));
    TQVX_GeographicView view(QRect(0, 0, 400, 100), 7.9, 47.1, 8.3, 47.3);
    struct Frame {
        const char* name;
        double fontSize;
    } frames[] = {{"I", 8},
                  {"WWWWWWWW", 8},
                  {"WWWWWWWW", 16},
                  {"I", 16},
                  {"Z\xC3\xBCrich S\xC3\xBCd", 16},
                  {"Z\xC3\xBCrich S\xC3\xBCd", 11}};
    for (const Frame& f : frames) {
        site->SiteName = f.name;
        sites.Style->LabelFontSize = f.fontSize;
        ProjectContext().Labels.Clear();
        QImage img(400, 100, QImage::Format_ARGB32);
        img.fill(Qt::white);
        sites.CalcScreenPositions(view);
        site->UpdateLabel(*sites.Style);
        {
            QPainter p(&img);
            sites.LabelPass(p, false);
        }
        ASSERT_TRUE(site->LabelDrawn) << f.name;
        int right = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) != qRgb(255, 255, 255)) right = std::max(right, x);
        EXPECT_GE(right, 0) << f.name;
        EXPECT_LT(right, site->ScreenX) << f.name << " " << f.fontSize;
        QImage expected(img.size(), img.format());
        expected.fill(Qt::white);
        {
            QPainter p(&expected);
            QFont font(QString::fromStdString(sites.Style->LabelFontName));
            font.setPointSizeF(f.fontSize);
            p.setFont(font);
            p.setPen(Qt::black);
            const QRect r = site->LabelRect(p.fontMetrics(), *sites.Style);
            p.drawText(r.left(), r.top() + p.fontMetrics().ascent(), QString::fromUtf8(f.name));
        }
        EXPECT_EQ(img, expected) << f.name << " " << f.fontSize;
    }
}

TEST(ObjectList, ItemsAndFind) {
    Lists lists;
    auto s = std::make_unique<TQVX_Site>(nullptr);
    s->ID = 7;
    lists[okSite].AddFeature(std::move(s));
    EXPECT_EQ(lists[okSite].Items(-1), nullptr);
    EXPECT_EQ(lists[okSite].Items(1), nullptr);
    EXPECT_EQ(lists[okSite].FindByID(8), nullptr);
    EXPECT_EQ(lists[okSite].FindByID(7)->Layer, &lists[okSite]);
}

TEST(Feature, LabelTextAndSelection) {
    TQVX_Site s(nullptr);
    s.SiteName = "Name";
    // kinds whose texts are all empty leave nothing; kind 4 of an empty comment is 0
    EXPECT_EQ(s.BuildLabelText({}, ", ", false), "Name");
    EXPECT_EQ(s.BuildLabelText({0, 4}, ", ", true), "NAME, 0");
    s.ScreenX = 10, s.ScreenY = 10;
    EXPECT_TRUE(s.SelectInRect(QRect(0, 0, 11, 11), false, false));
    EXPECT_FALSE(s.SelectInRect(QRect(0, 0, 10, 10), false, true));  // keep: stays selected
    EXPECT_TRUE(s.Selected);
    s.SelectInRect(QRect(0, 0, 10, 10), false, false);  // right and bottom edges are outside
    EXPECT_FALSE(s.Selected);
}

TEST(Feature, SnapCallbacksMayRemoveThemselves) {
    ProjectContext().ProjectOpen = true;
    struct Sub {
        int calls = 0;
        static void Callback(void* o, TUpdateSnapFunList& list) {
            auto* s = static_cast<Sub*>(o);
            ++s->calls;
            list.Remove(&Sub::Callback, o);
        }
    } a, b, c;
    TUpdateSnapFunList list;
    list.Add(&Sub::Callback, &a), list.Add(&Sub::Callback, &b), list.Add(&Sub::Callback, &c);
    list.RunAll();
    EXPECT_EQ(a.calls + b.calls + c.calls, 3);  // none skipped
    EXPECT_EQ(list.Count(), 0);
    list.Add(&Sub::Callback, &a), list.Add(&Sub::Callback, &b);
    EXPECT_EQ(list.Remove(&Sub::Callback, &a), 0);
    EXPECT_EQ(list.IndexOf(&Sub::Callback, &b), 0);
    EXPECT_EQ(list.Remove(&Sub::Callback, &c), -1);
    list.Remove(&Sub::Callback, &b);
    ProjectContext().ProjectOpen = false;
}

TEST(Export, VectorShapefilesAndSiteMapInfoReadByOgrinfo) {
    App();
    GnssTestDb db;
    Lists lists;
    // two sites with static record sets, one kinematic record set with a track
    const Vec3 a = XYZ(48.0, 11.0), b = XYZ(48.01, 11.02);
    std::vector<TQVX_Site*> siteObjects;
    for (const Vec3& p : {a, b}) {
        auto s = std::make_unique<TQVX_Site>(db.project.get());
        s->X = p[0], s->Y = p[1], s->Z = p[2];
        s->SiteName = "S" + std::to_string(siteObjects.size() + 1);
        s->Comment = "c";
        s->Write();
        siteObjects.push_back(s.get());
        lists[okSite].AddFeature(std::move(s));
    }
    std::vector<TQVX_Recordset*> recs;
    for (int i = 0; i < 3; ++i) {
        auto r = std::make_unique<TQVX_Recordset>(db.project.get(), nullptr);
        r->ID = i + 1;
        r->Name = "R" + std::to_string(i + 1);
        r->RecType = i < 2 ? 0 : 1;
        r->SiteID = i < 2 ? siteObjects[static_cast<size_t>(i)]->ID : 0;
        recs.push_back(r.get());
        lists[okRecordset].AddFeature(std::move(r));
    }
    auto stat = std::make_unique<TQVX_Vector>(db.project.get());
    stat->ID = 1, stat->Rec1 = recs[0], stat->Rec2 = recs[1];
    stat->Refresh(false, *lists[okVector].Style);
    auto kin = std::make_unique<TQVX_Vector>(db.project.get());
    kin->ID = 2, kin->Rec1 = recs[0], kin->Rec2 = recs[2];
    for (size_t i = 0; i < 3; ++i) {
        const Vec3 p = XYZ(48.0 + 0.001 * i, 11.0);
        kin->SetVertex(i, p[0], p[1], p[2], 0);
    }
    lists[okVector].AddFeature(std::move(stat));
    lists[okVector].AddFeature(std::move(kin));

    const std::string folder = db.File("out");
    fs::create_directory(folder);
    lists[okVector].ExportShape(folder, "Survey");
    const std::string s = RunCommand("ogrinfo -ro -al " + folder + "/Survey_Vector_Static.SHP 2>&1");
    EXPECT_NE(s.find("Geometry: 3D Line String"), std::string::npos) << s;
    EXPECT_NE(s.find("Feature Count: 1"), std::string::npos) << s;
    EXPECT_NE(s.find("ID (Integer) = 0"), std::string::npos) << s;
    EXPECT_NE(s.find("Caption (String) = R1 - R2"), std::string::npos) << s;
    {
        // The first vertex back from X, Y, Z: the height of the stored
        // (rounded) point is 100.00000000013 m (quad-precision iteration),
        // which ogrinfo prints in full.
        double lon = 0, lat = 0, h = 0;
        const size_t at = s.find("LINESTRING Z (");
        ASSERT_NE(at, std::string::npos) << s;
        ASSERT_EQ(std::sscanf(s.c_str() + at + 14, "%lf %lf %lf", &lon, &lat, &h), 3) << s;
        EXPECT_NEAR(lon, 11, 1e-12);
        EXPECT_NEAR(lat, 48, 1e-12);
        EXPECT_NEAR(h, 100, 1e-9);
    }
    const std::string k = RunCommand("ogrinfo -ro -al " + folder + "/Survey_Vector_Kinematic.SHP 2>&1");
    EXPECT_NE(k.find("Geometry: 3D Multi Point"), std::string::npos) << k;
    EXPECT_NE(k.find("Caption (String) = R1 - R3"), std::string::npos) << k;

    for (const char* format : {"tab", "mif"}) {
        lists[okSite].ExportMITAB(folder + "/", format);
        const std::string file = folder + (std::string(format) == "tab" ? "/Site.TAB" : "/Site.MIF");
        const std::string t = RunCommand("ogrinfo -ro -al " + file + " 2>&1");
        EXPECT_NE(t.find("Feature Count: 2"), std::string::npos) << format << t;
        EXPECT_NE(t.find("Caption (String) = S2"), std::string::npos) << format << t;
        EXPECT_NE(t.find("POINT (11 48)"), std::string::npos) << format << t;
        EXPECT_NE(t.find("Ratio (Real) = 0"), std::string::npos) << format << t;
    }
    {
        // Sites in NAD83 / New York Long Island (US survey feet) with a name
        // of quotes, an ampersand and letters outside ASCII: GDAL reads the
        // system from the .prj, the name through the .cpg, and the values
        // equal cs2cs's in feet.
        const std::string name =
            "S\xC3\xBC"
            "d \"3040\" & \xC3\x98";
        const std::string kept = siteObjects[0]->SiteName;
        siteObjects[0]->SiteName = name;
        const FeetSystem feet;
        lists[okSite].ExportShape(folder, "Feet", &feet);
        siteObjects[0]->SiteName = kept;
        const std::string f = RunCommand("ogrinfo -ro -al " + folder + "/Feet_Site.SHP 2>&1");
        EXPECT_NE(f.find("Caption (String) = " + name + "\n"), std::string::npos) << f;
        EXPECT_NE(f.find("ID[\"EPSG\",2263]]\nData axis"), std::string::npos) << f;
        // cs2cs -f %.4f EPSG:4326 EPSG:2263 <<< "48 11"
        const std::string expected = RunCommand("echo 48 11 | cs2cs -f %.4f EPSG:4326 EPSG:2263");
        double e = 0, n = 0;
        ASSERT_EQ(std::sscanf(expected.c_str(), "%lf %lf", &e, &n), 2) << expected;
        const size_t at = f.find("POINT Z (");
        ASSERT_NE(at, std::string::npos) << f;
        double x = 0, y = 0;
        ASSERT_EQ(std::sscanf(f.c_str() + at, "POINT Z (%lf %lf", &x, &y), 2);
        EXPECT_NEAR(x, e, 1e-3);
        EXPECT_NEAR(y, n, 1e-3);
    }
    // only the final files are left, no temporary ones
    for (const auto& e : fs::directory_iterator(folder)) EXPECT_NE(e.path().filename().string()[0], '.') << e.path();

    // a missing or read-only folder raises with its path and leaves nothing
    try {
        lists[okVector].ExportShape(folder + "/missing", "Survey");
        FAIL();
    } catch (const ExceptionQVX& e) {
        EXPECT_NE(std::string(e.what()).find(folder + "/missing"), std::string::npos);
    }
    const std::string ro = db.File("ro");
    fs::create_directory(ro);
    chmod(ro.c_str(), 0555);
    if (access((ro + "/x").c_str(), F_OK) != 0 && geteuid() != 0) {
        EXPECT_THROW(lists[okSite].ExportMITAB(ro, "tab"), ExceptionQVX);
        EXPECT_THROW(lists[okVector].ExportShape(ro, "Survey"), ExceptionQVX);
        EXPECT_TRUE(fs::is_empty(ro));
    }
    chmod(ro.c_str(), 0755);
    // names from data never leave the folder
    EXPECT_THROW(lists[okVector].ExportShape(folder, "../escape"), ExceptionQVX);
    EXPECT_THROW(lists[okVector].ExportShape(folder, "a/b"), ExceptionQVX);

    // A failed write of the shapefiles raises and leaves no temporary file;
    // every write in turn, until an export passes untouched.
    int64_t n = 1;
    for (;; ++n) {
        bool ok = true, fired = false;
        {
            iofault::Armed armed(n);
            try {
                lists[okSite].ExportShape(folder, "Faults");
            } catch (const ExceptionQVX&) {
                ok = false;
            }
            fired = iofault::Fired();
        }
        ASSERT_EQ(ok, !fired) << "write " << n;
        for (const auto& e : fs::directory_iterator(folder))
            ASSERT_NE(e.path().filename().string()[0], '.') << e.path() << " write " << n;
        if (!fired) break;
    }
    EXPECT_GT(n, 4);
    EXPECT_NE(RunCommand("ogrinfo -ro -al -so " + folder + "/Faults_Site.SHP 2>&1").find("Feature Count: 2"), std::string::npos);
}

// The MapInfo tables of Project > Export to in the grid the user chose:
// read back by ogrinfo, every site and both ends of the vector equal
// cs2cs's values to 0.1 mm, in metres and in US survey feet, with the
// grid's projection named in the table.
TEST(Export, MapInfoTablesInTheChosenGridReadByOgrinfo) {
    App();
    const struct {
        const char* crs;
        double unit;  // metres a unit
        double lat, lon;
        const char* named;      // in ogrinfo's description of the table's system
        const char* ellipsoid;  // of the datum the table names
        bool northFirst;        // cs2cs gives the grid's axes in EPSG's order
    } cases[] = {{"EPSG:32632", 1.0, 48.0, 11.0, "Transverse Mercator", "ELLIPSOID[\"WGS 84\"", false},
                 {"EPSG:2263", FeetSystem::kFoot, 40.7, -73.95, "Lambert Conic Conformal (2SP)", "ELLIPSOID[\"GRS 80\"", false},
                 // JGD2011 is not in MapInfo's list of datums: GDAL alone would name it WGS 84
                 {"EPSG:6677", 1.0, 35.7, 139.75, "Transverse Mercator", "ELLIPSOID[\"GRS 80\"", true}};
    for (const auto& c : cases) {
        GnssTestDb db;
        Lists lists;
        std::vector<TQVX_Recordset*> recs;
        for (int i = 0; i < 2; ++i) {
            const Vec3 p = XYZ(c.lat + 0.01 * i, c.lon + 0.02 * i, 100 + 150 * i);
            auto s = std::make_unique<TQVX_Site>(db.project.get());
            s->X = p[0], s->Y = p[1], s->Z = p[2];
            s->SiteName = "S" + std::to_string(i + 1);
            s->Write();
            auto r = std::make_unique<TQVX_Recordset>(db.project.get(), nullptr);
            r->ID = i + 1, r->Name = "R" + std::to_string(i + 1), r->SiteID = s->ID;
            recs.push_back(r.get());
            lists[okSite].AddFeature(std::move(s));
            lists[okRecordset].AddFeature(std::move(r));
        }
        auto v = std::make_unique<TQVX_Vector>(db.project.get());
        v->ID = 1, v->Rec1 = recs[0], v->Rec2 = recs[1];
        v->Refresh(false, *lists[okVector].Style);
        lists[okVector].AddFeature(std::move(v));
        // cs2cs -d 6 EPSG:4979 <crs>: the sites in the grid.
        std::vector<std::array<double, 2>> expected;
        for (int i = 0; i < 2; ++i) {
            char cmd[200];
            std::snprintf(cmd, sizeof cmd, "echo %.6f %.6f %d | cs2cs -d 6 EPSG:4979 %s", c.lat + 0.01 * i, c.lon + 0.02 * i,
                          100 + 150 * i, c.crs);
            double e = 0, n = 0;
            ASSERT_EQ(std::sscanf(RunCommand(cmd).c_str(), "%lf %lf", &e, &n), 2) << cmd;
            if (c.northFirst) std::swap(e, n);
            expected.push_back({e, n});
        }
        const double tolerance = 1e-4 / c.unit;
        const FeetSystem grid(c.crs, c.unit);
        const std::string folder = db.File("grid");
        fs::create_directory(folder);
        for (const char* format : {"tab", "mif"}) {
            for (int kind : {okSite, okVector}) lists[kind].ExportMITAB(folder, format, &grid);
            const std::string ext = std::string(format) == "tab" ? ".TAB" : ".MIF";
            const std::string sites = RunCommand("ogrinfo -ro -al " + folder + "/Site" + ext + " 2>&1");
            EXPECT_NE(sites.find(c.named), std::string::npos) << c.crs << format << sites;
            EXPECT_NE(sites.find(c.ellipsoid), std::string::npos) << c.crs << format << sites;
            EXPECT_EQ(sites.find("DATUM[\"World Geodetic System 1984\"") != std::string::npos, std::string(c.crs) == "EPSG:32632")
                << c.crs << format << sites;
            for (int i = 0; i < 2; ++i) {
                const size_t at = sites.find("Caption (String) = S" + std::to_string(i + 1));
                ASSERT_NE(at, std::string::npos) << sites;
                double x = 0, y = 0;
                const size_t point = sites.find("POINT (", at);
                ASSERT_NE(point, std::string::npos) << sites;
                ASSERT_EQ(std::sscanf(sites.c_str() + point, "POINT (%lf %lf", &x, &y), 2) << sites;
                EXPECT_NEAR(x, expected[static_cast<size_t>(i)][0], tolerance) << c.crs << format << " S" << i + 1;
                EXPECT_NEAR(y, expected[static_cast<size_t>(i)][1], tolerance) << c.crs << format << " S" << i + 1;
            }
            const std::string vectors = RunCommand("ogrinfo -ro -al " + folder + "/Vector" + ext + " 2>&1");
            const size_t line = vectors.find("LINESTRING (");
            ASSERT_NE(line, std::string::npos) << vectors;
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            ASSERT_EQ(std::sscanf(vectors.c_str() + line, "LINESTRING (%lf %lf,%lf %lf", &x1, &y1, &x2, &y2), 4) << vectors;
            EXPECT_NEAR(x1, expected[0][0], tolerance) << c.crs << format;
            EXPECT_NEAR(y1, expected[0][1], tolerance) << c.crs << format;
            EXPECT_NEAR(x2, expected[1][0], tolerance) << c.crs << format;
            EXPECT_NEAR(y2, expected[1][1], tolerance) << c.crs << format;
        }
    }
}

// Sites hold the sigmas of their adjusted position: the shapefile's
// attribute columns carry them as reals (variances and covariances, m^2),
// and the MapInfo table the same; a site that has none writes zeros.
TEST(Export, SiteSigmasReachTheShapefileAsReals) {
    App();
    GnssTestDb db;
    Lists lists;
    for (int i = 0; i < 2; ++i) {
        const Vec3 p = XYZ(48.0 + 0.01 * i, 11.0);
        auto s = std::make_unique<TQVX_Site>(db.project.get());
        s->X = p[0], s->Y = p[1], s->Z = p[2];
        s->SiteName = "S" + std::to_string(i + 1);
        if (i == 0) {
            s->HasNode = true;
            s->Node.SX = 0.004, s->Node.SY = 0.005, s->Node.SZ = 0.012;
            s->Node.CXY = 0.5, s->Node.CXZ = -0.25, s->Node.CYZ = 0.1;
        }
        s->Write();
        lists[okSite].AddFeature(std::move(s));
    }
    const std::string folder = db.File("sigmas");
    fs::create_directory(folder);
    lists[okSite].ExportShape(folder, "Net");
    const std::string t = RunCommand("ogrinfo -ro -al " + folder + "/Net_Site.SHP 2>&1");
    // The fields are reals (ogrinfo -al names their type), the values the node's.
    const struct {
        const char* field;
        double value;
    } cols[] = {{"SXX", 0.004 * 0.004},       {"SYY", 0.005 * 0.005},         {"SZZ", 0.012 * 0.012},
                {"CXY", 0.5 * 0.004 * 0.005}, {"CXZ", -0.25 * 0.004 * 0.012}, {"CYZ", 0.1 * 0.005 * 0.012}};
    for (const auto& col : cols) {
        EXPECT_NE(t.find(std::string(col.field) + ": Real ("), std::string::npos) << col.field << t;
        const size_t at = t.find(std::string(col.field) + " (Real) = ");
        ASSERT_NE(at, std::string::npos) << col.field << t;
        EXPECT_NEAR(std::atof(t.c_str() + at + std::strlen(col.field) + 10), col.value, 1e-12) << col.field;
    }
    // The second site has no adjusted position: zeros.
    const size_t second = t.find("Caption (String) = S2");
    ASSERT_NE(second, std::string::npos) << t;
    const size_t sxx = t.find("SXX (Real) = ", second);
    ASSERT_NE(sxx, std::string::npos);
    EXPECT_EQ(std::atof(t.c_str() + sxx + 13), 0.0);
    lists[okSite].ExportMITAB(folder, "tab");
    const std::string m = RunCommand("ogrinfo -ro -al " + folder + "/Site.TAB 2>&1");
    const size_t msxx = m.find("SXX (Real) = ");
    ASSERT_NE(msxx, std::string::npos) << m;
    EXPECT_NEAR(std::atof(m.c_str() + msxx + 13), 0.004 * 0.004, 1e-12) << m;
}

// Objects without a position (record sets and sites before any epoch gave
// them one) are neither drawn nor counted in the extent nor exported:
// Show entire network frames the real network, not the North Pole.
TEST(ObjectList, ObjectsWithoutAPositionStayOffTheMap) {
    App();
    GnssTestDb db;
    Lists lists;
    const Vec3 a = XYZ(48.0, 11.0), b = XYZ(48.01, 11.02);
    for (const Vec3& p : {a, b, Vec3{0, 0, 0}}) {
        auto s = std::make_unique<TQVX_Site>(db.project.get());
        s->X = p[0], s->Y = p[1], s->Z = p[2];
        s->SiteName = "S" + std::to_string(lists[okSite].Count() + 1);
        lists[okSite].AddFeature(std::move(s));
    }
    // A record set without epochs and without a mean position, and one with.
    auto empty = std::make_unique<TQVX_Recordset>(db.project.get(), nullptr);
    empty->ID = 1, empty->Name = "NOPOS";
    empty->LoadTrack();
    EXPECT_TRUE(empty->Points.empty());
    EXPECT_FALSE(empty->HasMapPosition());
    auto placed = std::make_unique<TQVX_Recordset>(db.project.get(), nullptr);
    placed->ID = 2, placed->Name = "POS";
    placed->X = a[0], placed->Y = a[1], placed->Z = a[2];
    placed->LoadTrack();
    EXPECT_TRUE(placed->HasMapPosition());
    EXPECT_FALSE(lists[okSite].Items(2)->HasMapPosition());
    lists[okRecordset].AddFeature(std::move(empty));
    lists[okRecordset].AddFeature(std::move(placed));
    // A vector to the site without a position has nothing to draw either.
    auto v = std::make_unique<TQVX_Vector>(db.project.get());
    v->ID = 1;
    v->SetVertex(0, a[0], a[1], a[2], 0);
    v->SetVertex(1, 0, 0, 0, 0);
    EXPECT_FALSE(v->GetBounds().Valid);
    lists[okVector].AddFeature(std::move(v));
    for (int kind : {okSite, okRecordset}) {
        const TBounds bounds = lists[kind].GetBounds();
        ASSERT_TRUE(bounds.Valid) << kind;
        // The network's own extent: no latitude near the pole.
        EXPECT_LT(bounds.MaxLat, 48.02) << kind;
        EXPECT_GT(bounds.MinLat, 47.99) << kind;
    }
    EXPECT_FALSE(lists[okVector].GetBounds().Valid);
    // Drawn: nothing at the top of a view that reaches the pole.
    const TQVX_GeographicView view(QRect(0, 0, 200, 200), 10, 47, 12, 90.5);
    for (int kind : {okSite, okRecordset, okVector}) lists[kind].CalcScreenPositions(view);
    EXPECT_EQ(static_cast<TQVX_Point*>(lists[okSite].Items(2))->ScreenX, -1);
    EXPECT_TRUE(static_cast<TQVX_Line*>(lists[okRecordset].Items(0))->ScreenPoints.empty());
    EXPECT_EQ(static_cast<TQVX_Line*>(lists[okVector].Items(0))->X1, -2);
    // Exported: the two placed sites only.
    const std::string folder = db.File("nopos");
    fs::create_directory(folder);
    lists[okSite].ExportShape(folder, "N");
    EXPECT_NE(RunCommand("ogrinfo -ro -al -so " + folder + "/N_Site.SHP 2>&1").find("Feature Count: 2"), std::string::npos);
}

TEST(Export, DxfAndTextThroughTheExporters) {
    struct Dxf : TQVX_DxfExporter {
        std::vector<std::string> lines;
        int vertices = 0, points = 0;
        void Point(int32_t, const std::string&, const std::string&, double, double, double) override { ++points; }
        void Polyline(int32_t, const std::string&, const std::string& layer, const std::vector<Vec3>& v, bool open) override {
            lines.push_back(layer + (open ? " open" : " closed"));
            vertices += static_cast<int>(v.size());
        }
        void ExportList(const std::vector<TQVX_Feature*>& list) override {
            for (TQVX_Feature* f : list) f->ExportToDXF(*this);
        }
    } dxf;
    struct Text : TQVX_GisTextExporter {
        std::vector<std::string> names;
        void Point(int32_t, const std::string& name, double, double, double) override { names.push_back(name); }
    } text;
    Lists lists;
    auto v = std::make_unique<TQVX_Vector>(nullptr);
    v->SetVertex(0, 4e6, 1e6, 4.8e6, 0);
    v->SetVertex(1, 4e6 + 10, 1e6, 4.8e6, 0);
    lists[okVector].AddFeature(std::move(v));
    lists[okVector].AddFeature(std::make_unique<TQVX_Vector>(nullptr));  // no points: nothing written
    lists[okVector].ExportAllToDXF(dxf);
    EXPECT_EQ(dxf.vertices, 2);
    EXPECT_EQ(dxf.lines, std::vector<std::string>{lists[okVector].GetName() + " open"});
    auto site = std::make_unique<TQVX_Site>(nullptr);
    site->ID = 12;
    site->X = 4e6, site->Y = 1e6, site->Z = 4.8e6;
    lists[okSite].AddFeature(std::move(site));
    lists[okSite].ExportGISText(text, nullptr);
    EXPECT_EQ(text.names, std::vector<std::string>{"12"});  // an empty name becomes the id
    EXPECT_EQ(text.Count, 1);
}
