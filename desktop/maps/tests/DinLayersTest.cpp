// The dynamic layer group on a project database: loading, finding and
// deleting layers, copies through the request record, and the exports, each
// read back by GDAL's ogrinfo or xmllint.
#include "maps/DinLayers.h"

#include "MapsTestHelpers.h"

#include "core/GeoRoutines.h"
#include "maps/Labels.h"
#include "importexport/CoordTemplate.h"
#include "core/Params.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "project/Line.h"
#include "mztest/ProjectCopy.h"

#include <gtest/gtest.h>

#include <regex>

#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

class DinGroup : public ProjectFileTest {
protected:
    // Layer "Survey": a point P1 at 10 N 20 E 100 m with a Comment, a
    // polyline of three vertices and a triangle; layer "Empty" without
    // objects; a field-device layer (Type 2) that the group never loads.
    void Fill() {
        TQVX_ObjectListNew survey(nullptr, db_.get(), "Survey");
        survey.WriteLayer();
        TQVX_ObjectListNew empty(nullptr, db_.get(), "Empty");
        empty.WriteLayer();
        db_->ExecuteBound("INSERT INTO Layers (LayerName, Type, Num) VALUES (?, 2, 0)", {"Device"});
        Vec3 p = Xyz(10, 20, 100);
        TQMV_DinPoint* pt = survey.AddPoint("P1", p[0], p[1], p[2], false);
        auto line = std::make_unique<TQMV_DinPolyline>(&survey, db_.get());
        line->Name = "Fence";
        for (int i = 0; i < 3; ++i) {
            const Vec3 v = Xyz(10 + 0.001 * i, 20.001, 101 + i);
            line->AddVertex(v[0], v[1], v[2]);
        }
        survey.Add(std::move(line));
        auto area = std::make_unique<TQMV_DinPolygon>(&survey, db_.get());
        area->Name = "Field <A&B>";
        for (const auto& [lat, lon] : {std::pair{10.0, 20.0}, {10.0, 20.01}, {10.01, 20.0}}) {
            const Vec3 v = Xyz(lat, lon, 50);
            area->AddVertex(v[0], v[1], v[2]);
        }
        survey.Add(std::move(area));
        survey.SaveObjects();
        db_->ExecuteBound("UPDATE Objects SET Comment = ? WHERE ObjectID = ?", {"benchmark", pt->ID});
    }
    static Vec3 Xyz(double lat, double lon, double h) {
        Vec3 v;
        BLHToXYZ(lat, lon, h, nullptr, v[0], v[1], v[2]);
        return v;
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
};

}  // namespace

TEST_F(DinGroup, LoadsFindsAndDeletesLayers) {
    Fill();
    TQMV_DinLayers group(db_.get());
    group.LoadLayers();
    ASSERT_EQ(group.LayerCount(), 2u);  // the device layer stays out
    TQVX_ObjectListNew* survey = group.FindLayer("Survey");
    ASSERT_NE(survey, nullptr);
    EXPECT_EQ(survey->Children.Count(), 3u);
    EXPECT_EQ(group.FindLayer("survey"), nullptr);  // names compare exactly
    EXPECT_TRUE(group.Bounds.Valid);
    EXPECT_NEAR(group.Bounds.MinY, 10, 1e-9);

    // A missing name makes and writes a layer; an existing one is returned.
    EXPECT_EQ(group.GetLayer("Survey", false), survey);
    TQVX_ObjectListNew* fresh = group.GetLayer("New", false);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Layers WHERE LayerName='New' AND LayerID=" + std::to_string(fresh->ID)), 1);
    EXPECT_EQ(group.WriteLayerRecord("New", 0, 5), fresh->ID);
    EXPECT_EQ(Sqlite("SELECT Num FROM Layers WHERE LayerID=" + std::to_string(fresh->ID)), "5\n");

    // Only the layers without objects go, with their rows, out of the map window first.
    struct LayerMap : PlainMapWindow {
        LayerMap() : PlainMapWindow(10, 10) {}
        std::vector<std::string> calls;
        void AddLayer(TQMV_ID* l, bool shown) override {
            calls.push_back("add " + static_cast<TQVX_ObjectListNew*>(l)->Name + (shown ? " shown" : ""));
        }
        void DetachLayer(TQMV_ID* l) override { calls.push_back("detach " + static_cast<TQVX_ObjectListNew*>(l)->Name); }
    } map;
    group.SetMap(&map);
    group.GetLayer("Mapped", false);
    group.DeleteLayers(false);
    EXPECT_EQ(map.calls, (std::vector<std::string>{"add Mapped shown", "detach Empty", "detach New", "detach Mapped"}));
    group.SetMap(nullptr);
    ASSERT_EQ(group.LayerCount(), 1u);
    EXPECT_EQ(group.Layer(0), survey);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Layers WHERE LayerName IN ('Empty', 'New', 'Mapped')"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Layers WHERE LayerName='Device'"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Objects"), 3);
}

TEST_F(DinGroup, CopiesThroughTheRequestRecord) {
    Fill();
    PlainMapWindow map(100, 30);
    TQMV_DinLayers group(db_.get());
    group.LoadLayers();
    group.SetMap(&map);
    TQVX_ObjectListNew* survey = group.FindLayer("Survey");
    TQVX_ObjectListNew* target = group.GetLayer("Copies", false);
    TQMV_ID* fence = nullptr;
    for (TQMV_ID* o : survey->Children)
        if (dynamic_cast<TQMV_DinPolyline*>(o)) fence = o;
    ASSERT_NE(fence, nullptr);
    fence->SetSelected(true);
    map.SelectionList().Add(fence);

    TSaveContext ctx;
    ctx.TargetLayer = target;
    group.ExportSelected(ctx);
    ASSERT_EQ(target->Children.Count(), 1u);
    EXPECT_EQ(ctx.NewID, target->Children[0]->ID);
    EXPECT_NE(ctx.NewID, fence->ID);
    const std::string id = std::to_string(ctx.NewID);
    EXPECT_EQ(Sqlite("SELECT ObjectName, LayerID, ObjectType FROM Objects WHERE ObjectID=" + id),
              "Fence|" + std::to_string(target->ID) + "|1\n");
    EXPECT_EQ(
        Sqlite("SELECT group_concat(CoordType) FROM (SELECT CoordType FROM Coords WHERE ObjectID=" + id + " ORDER BY CoordID)"),
        "0,1,2\n");

    // A whole layer at once: one id list for its three rows.
    TQVX_ObjectListNew* all = group.GetLayer("All", false);
    TSaveContext whole;
    whole.TargetLayer = all;
    survey->Export(whole);
    ASSERT_EQ(all->Children.Count(), 3u);
    EXPECT_EQ(Sqlite("SELECT group_concat(ObjectName, '|') FROM (SELECT ObjectName FROM Objects WHERE LayerID=" +
                     std::to_string(all->ID) + " ORDER BY ObjectID)"),
              "P1|Fence|Field <A&B>\n");
    EXPECT_EQ(
        Count("SELECT COUNT(*) FROM Coords c JOIN Objects o ON o.ObjectID=c.ObjectID WHERE o.LayerID=" + std::to_string(all->ID)),
        7);

    // One object alone through its own request.
    TQMV_ID* point = survey->Children[0];
    TSaveContext one;
    one.TargetLayer = target;
    point->ExportSelected(one);
    ASSERT_EQ(target->Children.Count(), 2u);
    EXPECT_EQ(Sqlite("SELECT ObjectName, Comment FROM Objects WHERE ObjectID=" + std::to_string(one.NewID)), "P1|benchmark\n");
}

TEST_F(DinGroup, ExportsReadBackByGdalAndXmllint) {
    Fill();
    TQMV_DinLayers group(db_.get());
    group.LoadLayers();

    // Shapefiles: one file a kind, coordinates as longitude, latitude, height.
    group.ExportSelectionShape(false, false, nullptr, nullptr, Path("gis"));
    const std::string points = Shell("ogrinfo -ro -al -q " + Path("gis_Point.shp"));
    EXPECT_NE(points.find("POINT Z (20 10 "), std::string::npos) << points;
    EXPECT_NE(points.find("Caption (String) = P1"), std::string::npos) << points;
    EXPECT_NE(points.find("Comment (String) = benchmark"), std::string::npos) << points;
    EXPECT_NE(Shell("ogrinfo -ro -al -so " + Path("gis_Polyline.shp")).find("Feature Count: 1"), std::string::npos);
    const std::string polygon = Shell("ogrinfo -ro -al -q " + Path("gis_Polygon.shp"));
    EXPECT_NE(polygon.find("Caption (String) = Field <A&B>"), std::string::npos) << polygon;
    EXPECT_NE(polygon.find("POLYGON Z"), std::string::npos) << polygon;
    // Toggled and inverted: latitude first, both negated.
    group.ExportSelectionShape(true, true, nullptr, nullptr, Path("inv"));
    EXPECT_NE(Shell("ogrinfo -ro -al -q " + Path("inv_Point.shp")).find("POINT Z (-10 -20 "), std::string::npos);
    // Attributes attached for the export are gone afterwards.
    TAttributeValue v;
    group.FindLayer("Survey")->Children[0]->GetAttributeValue("GeodeticType", v);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(v));

    // MapInfo, both forms.
    for (const char* format : {"tab", "mif"}) {
        group.ExportSelectionMapInfo(Path("mi"), format, true, nullptr, nullptr);
        const std::string info = Shell("ogrinfo -ro -al " + Path(std::string("mi.") + format));
        EXPECT_NE(info.find("Feature Count: 3"), std::string::npos) << format << info;
        EXPECT_NE(info.find("POINT (20 10)"), std::string::npos) << format << info;
        EXPECT_NE(info.find("Caption (String) = Fence"), std::string::npos) << format;
        EXPECT_NE(info.find("Comment (String) = benchmark"), std::string::npos) << format;
        // Each feature carries its object's MapInfo style.
        EXPECT_NE(info.find("mapinfo-sym-34"), std::string::npos) << format;
    }

    // DXF: the point with its name and height label blocks and its circle,
    // the polyline and the closed polygon on the layer "Survey", in degrees
    // with nine decimals (geographic WGS 84 without a system).
    group.ExportSelectionDXF(false, false, nullptr, nullptr, Path("gis.dxf"));
    const std::string dxf = Shell("ogrinfo -ro -al " + Path("gis.dxf"));
    EXPECT_NE(dxf.find("POINT Z (20 10 100)"), std::string::npos) << dxf;
    EXPECT_NE(dxf.find("Text (String) = P1"), std::string::npos) << dxf;
    EXPECT_NE(dxf.find("Text (String) = 100.00"), std::string::npos) << dxf;
    EXPECT_NE(dxf.find("LINESTRING Z (20 10 50,20.01 10.0 50,20.0 10.01 50,20 10 50)"), std::string::npos) << dxf;
    const std::string dxfText = ReadAll(dir_ / "gis.dxf");
    EXPECT_NE(dxfText.find(" 10\r\n20.000000000\r\n 20\r\n10.000000000\r\n 30\r\n100.0000"), std::string::npos);
    // The view of the header is centred on the objects: 20..20.01 E, 10..10.01 N.
    EXPECT_NE(dxfText.find(" 12\r\n20.005\r\n 22\r\n10.005\r\n"), std::string::npos);
    // The layer's bounds in a coordinate system are its objects' (geographic WGS 84 here).
    TQVX_GeographicWGS84 geographic;
    TExtent3D inSystem;
    group.FindLayer("Survey")->GetBoundsInCoordSys(&geographic, inSystem);
    EXPECT_TRUE(inSystem.Valid);

    // KML and the exchange document are well-formed; KML reads as three placemarks.
    group.ExportSelectionKML(Path("gis.kml"), nullptr);
    EXPECT_EQ(Shell("xmllint --noout " + Path("gis.kml")), "");
    const std::string kml = Shell("ogrinfo -ro -al " + Path("gis.kml"));
    EXPECT_NE(kml.find("Feature Count: 3"), std::string::npos) << kml;
    // Names are escaped, never replaced: GDAL reads "&" and "<" back.
    EXPECT_NE(kml.find("Field <A&B>"), std::string::npos) << kml;
    // GDAL has nothing to say of the rings (it warns of unclosed ones).
    EXPECT_EQ(kml.find("Warning"), std::string::npos) << kml;
    const std::string kmlText = ReadAll(dir_ / "gis.kml");
    for (const char* url : {"<styleUrl>#p", "<styleUrl>#l", "<styleUrl>#g", "<Style id=\"p", "<Style id=\"l", "<Style id=\"g"})
        EXPECT_NE(kmlText.find(url), std::string::npos) << url;
    // Every style a placemark refers to is defined in the document.
    static const std::regex url("<styleUrl>#([^<]*)</styleUrl>");
    for (auto it = std::sregex_iterator(kmlText.begin(), kmlText.end(), url); it != std::sregex_iterator(); ++it)
        EXPECT_NE(kmlText.find("<Style id=\"" + (*it)[1].str() + "\""), std::string::npos) << (*it)[1];
    group.ExportSelectionYQV(Path("din.yqv"), nullptr);
    EXPECT_EQ(Shell("xmllint --noout " + Path("din.yqv")), "");
    const auto xpath = [&](const std::string& expr) { return Shell("xmllint --xpath '" + expr + "' " + Path("din.yqv")); };
    EXPECT_EQ(xpath("count(//*[local-name()=\"Folder\" and @type=\"Layer\"]/*[local-name()=\"Placemark\"])"), "3\n");
    EXPECT_EQ(xpath("string(//*[local-name()=\"Document\"]/*[local-name()=\"Folder\"]/*[local-name()=\"name\"])"),
              "Dynamic Layers\n");
    // Lines refer to "l", areas to "g" followed by their StyleID.
    EXPECT_EQ(xpath("count(//*[@type=\"Polyline\"]/*[local-name()=\"styleUrl\" and starts-with(., \"l\")])"), "1\n");
    EXPECT_EQ(xpath("count(//*[@type=\"Polygon\"]/*[local-name()=\"styleUrl\" and starts-with(., \"g\")])"), "1\n");
    EXPECT_EQ(xpath("string(//*[@type=\"Point\"]/*[local-name()=\"GeodeticType\"])"), "benchmark\n");

    // Coordinate text without a template: counter from 1, latitude,
    // longitude, height and the name in quotes; one line a vertex.
    group.ExportSelectionText(Path("gis.txt"), nullptr);
    const std::string text = ReadAll(dir_ / "gis.txt");
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "1,10.000000000,20.000000000,100.0000,\"P1\"\r\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
    // By a template: name; comment; degrees and decimal minutes of latitude, the counter.
    TQVX_CoordTemplate tmpl;
    tmpl.Separator = ";";
    tmpl.DecimalSeparator = ',';
    tmpl.Fields = {{1, 1, 0, {}}, {2, 15, 0, {}}, {3, 2, 0, {}}, {4, 16, 0, {}}, {5, 14, 0, {}}, {6, 24, 0, {}}};
    tmpl.LatitudeForm = 1;
    group.ExportSelectionText(Path("tmpl.txt"), nullptr, nullptr, &tmpl);
    const std::string byTemplate = ReadAll(dir_ / "tmpl.txt");
    EXPECT_EQ(byTemplate.substr(0, byTemplate.find('\n') + 1), "P1;benchmark;10;0,000000;1;\r\n");

    // A region of two vertices is left out of MapInfo rather than failing the export.
    auto thin = std::make_unique<TQMV_DinPolygon>(group.FindLayer("Survey"), db_.get());
    for (double lat : {11.0, 11.1}) {
        const Vec3 v = Xyz(lat, 20, 0);
        thin->AddVertex(v[0], v[1], v[2]);
    }
    group.FindLayer("Survey")->Add(std::move(thin));
    group.ExportSelectionMapInfo(Path("thin"), "tab", true, nullptr, nullptr);
    EXPECT_NE(Shell("ogrinfo -ro -al -so " + Path("thin.tab")).find("Feature Count: 3"), std::string::npos);

    // A folder that does not exist raises naming the file.
    try {
        group.ExportSelectionText((dir_ / "missing" / "x.txt").string(), nullptr);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("x.txt"), std::string::npos) << e.what();
    }
}

TEST(Labels, PartsAndJoinedTexts) {
    const std::map<std::string, dao::Variant> values{{"Name", dao::Variant(std::string("P7"))},
                                                     {"Comment", dao::Variant(std::string("kerb"))},
                                                     {"CommentData", dao::Variant()},
                                                     {"State", dao::Variant(int32_t{4})},
                                                     {"Time", dao::Variant(1234.6)}};
    const TLabelRow row = [&](const std::string& c) {
        auto it = values.find(c);
        return it == values.end() ? dao::Variant() : it->second;
    };
    double x, y, z;
    BLHToXYZ(45, 7, 312.25, nullptr, x, y, z);
    // Expected texts: the "# ##0.###" pattern by hand; the height is the BLH input.
    struct Case {
        std::vector<int> codes;
        std::string separator;
        bool caps;
        std::string label;
    } cases[] = {
        {{}, "/", false, "P7"},                                                           // no codes: the name alone
        {{0, 6}, "/", false, "P7/kerb"}, {{6, 7, 9}, " - ", true, "KERB - 0 - RTK-FIX"},  // an empty part shows as 0
        {{1}, "/", false, "312.25"},     {{5, 8}, ";", false, "1235;0"},                  // time rounded; RecognizeText empty
    };
    for (const auto& c : cases) EXPECT_EQ(BuildLabelText(row, x, y, z, c.codes, c.caps, c.separator), c.label);
    EXPECT_EQ(LabelPart(row, x, y, z, 2), LabelNumber(x));
    for (const auto& [v, text] : std::vector<std::pair<double, std::string>>{
             {0, "0"}, {1234567.8914, "1 234 567.891"}, {-4508.5, "-4 508.5"}, {999, "999"}, {0.0004, "0"}})
        EXPECT_EQ(LabelNumber(v), text) << v;
    SetLabelTimeFormatter([](int64_t s) { return "t" + std::to_string(s); });
    EXPECT_EQ(LabelPart(row, x, y, z, 5), "t1235");
    SetLabelTimeFormatter(nullptr);
}

namespace {

// A style dialog that changes the line colour (and so the polyline part)
// and answers with a "Use Layer Style" state.
struct LineColourDialog : TLayerStyleDialog {
    bool useLayerStyle = false;
    AEEqualType shownParts;
    std::string caption;
    bool Execute(const std::string& c, int mode, TXNV_LayerProps& working, const AEEqualType& parts, bool& use) override {
        caption = c;
        EXPECT_EQ(mode, 1);
        shownParts = parts;
        working.LineColor = 0x00AA00;
        use = useLayerStyle;
        return true;
    }
};

// The window's events: shown with its caption, the last share, closed when
// the load lets its report go.
struct Progress {
    std::vector<std::string> events;
    double last = -1;
    LoadProgressWindow Window() {
        return [this](const std::string& caption, bool cancel) -> progress::Report {
            events.push_back(caption + (cancel ? " +cancel" : ""));
            auto closed = std::shared_ptr<void>(nullptr, [this](void*) { events.push_back("hide"); });
            return [this, closed](double f, const std::string&) { last = f; };
        };
    }
};

}  // namespace

TEST_F(DinGroup, StyleDialogLabelsAndProgress) {
    Fill();
    Progress progress;
    SetLoadProgress(progress.Window());
    TQMV_DinLayers group(db_.get());
    group.LoadLayers();
    SetLoadProgress(nullptr);
    // Only the layer with objects shows progress, Cancel disabled.
    EXPECT_EQ(progress.events, (std::vector<std::string>{"Read Layer Process --- Survey", "hide"}));
    EXPECT_EQ(progress.last, 1.0);

    TQVX_ObjectListNew* survey = group.FindLayer("Survey");
    TQMV_ID* fence = survey->Children[1];
    LineColourDialog dialog;
    SetLayerStyleDialog(&dialog);
    const int before = Count("SELECT COUNT(*) FROM LayerProps");
    fence->EditSelectedStyle(nullptr);
    EXPECT_EQ(dialog.caption, "Layer style");
    EXPECT_EQ(dialog.shownParts, AEEqualType{EEqualType::eetPolyline});
    // The object now has a style of its own, shared through one new row.
    ASSERT_NE(fence->GetStyle(), survey->Style);
    EXPECT_EQ(fence->GetStyle()->LineColor, 0x00AA00u);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LayerProps"), before + 1);
    const std::string fid = std::to_string(fence->ID);
    EXPECT_EQ(Sqlite("SELECT LayerStyle<>0, StyleID=" + std::to_string(fence->GetStyle()->StyleID) +
                     " FROM Objects WHERE ObjectID=" + fid),
              "1|1\n");
    // The same edit of the polygon shares that row.
    TQMV_ID* area = survey->Children[2];
    area->EditSelectedStyle(nullptr);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LayerProps"), before + 1);

    // The whole layer: its own style row takes the edit, objects follow the layer.
    dialog.useLayerStyle = true;
    survey->Style->LabelKinds = {0, 6};
    survey->EditSelectedStyle(nullptr);
    EXPECT_EQ(survey->Style->LineColor, 0x00AA00u);
    EXPECT_GT(survey->Style->StyleID, 0);
    EXPECT_EQ(Sqlite("SELECT StyleID FROM Layers WHERE LayerID=" + std::to_string(survey->ID)),
              std::to_string(survey->Style->StyleID) + "\n");
    EXPECT_EQ(fence->GetStyle(), survey->Style);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Objects WHERE LayerStyle<>0"), 0);
    // Labels rebuilt from the rows by the layer's label values.
    auto* point = dynamic_cast<TQMV_DinPoint*>(survey->Children[0]);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->Label, "P1 benchmark");  // the default separator is a blank
    SetLayerStyleDialog(nullptr);

    // A reload builds the same label in the layer's own pass.
    survey->Clear();
    survey->LoadObjects();
    point = dynamic_cast<TQMV_DinPoint*>(survey->Children[0]);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->Label, "P1 benchmark");  // the default separator is a blank
}

TEST_F(DinGroup, CopiesOfProjectObjects) {
    TQVX_ObjectListNew layer(nullptr, db_.get(), "From project");
    TQVX_Site site(db_.get());
    site.SiteName = " BASE1 ";
    const Vec3 v = Xyz(48, 11, 520);
    site.X = v[0];
    site.Y = v[1];
    site.Z = v[2];
    auto* p = dynamic_cast<TQMV_DinPoint*>(layer.AddCopyOfFeature(site));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Name, "BASE1");
    EXPECT_EQ(p->Label, "BASE1");
    ASSERT_TRUE(p->Coord);
    EXPECT_NEAR(p->Coord->Extent.MinY, 48, 1e-9);
    EXPECT_NEAR(p->Coord->Extent.MinX, 11, 1e-9);
    EXPECT_EQ(p->GetStyle(), layer.Style);
    EXPECT_EQ(layer.Children.Count(), 1u);
}

TEST_F(DinGroup, TheManagerMakesTheGroupWithItsStylePool) {
    Fill();
    auto param = mztest::OpenParamsCopy(dir_ / "param.zqd");
    TQVX_ProjectProperties props(db_.get(), param.get());
    props.ProjectFile = (dir_ / "p.wqa").string();
    props.Load(0, false);
    TQVX_Params params(param.get());
    SetProcessParams(&params);
    {
        TQVX_ProcessManager manager(db_.get(), param.get(), &props);
        // The layer "Survey" keeps its style in a row of its own.
        TXNV_LayerProps stored;
        stored.LineColor = 0x4080C0;
        stored.SaveByStyleID(*db_);
        db_->ExecuteBound("UPDATE Layers SET StyleID = ? WHERE LayerName = 'Survey'", {stored.StyleID});

        InstallDinLayers(manager);
        manager.CreateDinLayers();
        auto group = std::dynamic_pointer_cast<TQMV_DinLayers>(manager.DinLayers);
        ASSERT_TRUE(group);
        TQVX_ObjectListNew* survey = group->FindLayer("Survey");
        ASSERT_NE(survey, nullptr);
        EXPECT_EQ(survey->Children.Count(), 3u);
        EXPECT_EQ(survey->Style->LineColor, 0x4080C0u);
        EXPECT_EQ(survey->Style->StyleID, stored.StyleID);
        // A new layer starts from the manager's default object style.
        TQVX_ObjectListNew* fresh = group->GetLayer("Fresh", false);
        EXPECT_EQ(fresh->Style->LineColor, manager.FieldObjectList().Style->LineColor);
        EXPECT_EQ(fresh->Style->LayerName, "YQV");
        manager.DinLayers.reset();
        SetStylePool(nullptr);
    }
    SetProcessParams(nullptr);
}
