// The field-object exports over the field fixture: a one-layer selection
// writes its points (checked with shpdump and dbfdump), the exchange
// document keeps every receiver, codes become symbol blocks BC1, BC2, the
// text has no line of a composite object, attributes stay on their own
// points when a row is missing, and a six-digit id survives in the DBF.
#include "maps/FieldExports.h"
#include "maps/Exports.h"
#include "gnss/TimeScales.h"
#include "project/Scenario.h"

#include "FieldModelTestSupport.h"
#include "MapsTestHelpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace qvx;

namespace {

std::string RunTool(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string Attribute(const TQMV_ID* o, const std::string& name) {
    TAttributeValue v;
    o->GetAttributeValue(name, v);
    return AttributeText(v);
}

class FieldExportsTest : public ProjectFileTest {
protected:
    void SetUp() override {
        MapsTestApp();
        ProjectFileTest::SetUp();
        fieldfixture::Build(*db_);
    }
    std::unique_ptr<TQMV_YQV> Load() {
        auto root = std::make_unique<TQMV_YQV>(db_.get());
        root->Load();
        return root;
    }
    static TQMV_YQVEntry* Entry(TQMV_YQV& root, const std::string& name, int32_t id = 0) {
        TQMV_YQVEntry* found = nullptr;
        root.ForEachEntry([&](TQMV_YQVEntry& e) {
            if ((!name.empty() && e.Name == name) || (id && e.ID == id && dynamic_cast<TQMV_YQVObject*>(&e))) found = &e;
        });
        return found;
    }
};

}  // namespace

// The layer Trees: points 301..500, its polylines and curves. Only the
// layer's points and lines are written; the document still holds both
// receivers and the Work maps.
TEST_F(FieldExportsTest, OneLayerSelectionWritesItsObjects) {
    auto root = Load();
    TQMV_IDList selection;
    selection.Add(Entry(*root, "Roads"));
    const std::string base = (dir_ / "roads").string();
    ExportFieldShapes(*root, false, false, nullptr, &selection, base, {"P"});
    const std::string points = RunTool("shpdump " + base + "_Point.shp");
    EXPECT_EQ(Occurrences(points, "Shape:"), 300) << points.substr(0, 300);
    EXPECT_NE(points.find("PointZ"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(base + "_Polygon.shp"));
    const std::string doc = (dir_ / "roads.yqv").string();
    WriteFieldProjectDocument(*root, doc, &selection);
    std::ifstream in(doc);
    std::stringstream text;
    text << in.rdbuf();
    for (const char* part : {"<name>R8</name>", "<name>Map B</name>", "<name>Desk map</name>", "<name>Fences</name>"})
        EXPECT_NE(text.str().find(part), std::string::npos) << part;
}

// Codes A, B, A and "" on points 501..504: two blocks, and the point with
// the empty code gets no layer name.
TEST_F(FieldExportsTest, CodesGiveSymbolBlocks) {
    db_->Execute("UPDATE AldoraPoint SET Code = 'A' WHERE PointID IN (501, 503)");
    db_->Execute("UPDATE AldoraPoint SET Code = 'B' WHERE PointID = 502");
    db_->Execute("UPDATE AldoraPoint SET Code = '' WHERE PointID = 504");
    auto root = Load();
    const TFieldCollection c = CollectFieldObjects(*root, [&] {
        static TQMV_IDList l;
        l.Clear();
        l.Add(Entry(*root, "", 20));
        return &l;
    }());
    ASSERT_EQ(c.Points.size(), 4u);
    std::vector<std::string> asked;
    const TSymbolBlocks b =
        FieldSymbolBlocks(*db_, c.Points, [&](const std::string& code, std::string& blocks, std::string& entities) {
            asked.push_back(code);
            blocks.clear();
            entities = "  0\r\nPOINT\r\n";
            return true;
        });
    EXPECT_EQ(b.Codes, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(b.BlockNames, (std::vector<std::string>{"BC1", "BC2"}));
    EXPECT_EQ(asked, b.Codes);
    EXPECT_EQ(Attribute(c.Points[0], "DWGSymbol"), "BC1");
    EXPECT_EQ(Attribute(c.Points[1], "LayerName"), "B");
    EXPECT_EQ(Attribute(c.Points[2], "DWGSymbol"), "BC1");
    EXPECT_EQ(Attribute(c.Points[3], "LayerName"), "");
    EXPECT_NE(b.Text.find("BC2"), std::string::npos);
    ClearFieldAttributes(c.Points);
    // A code names a file only through the safe alphabet.
    EXPECT_EQ(SafeSymbolName("../../etc/x y"), "%2E%2E%2F%2E%2E%2Fetc%2Fx%20y");
}

// The parcel's four points have lines; the parcel itself none.
TEST_F(FieldExportsTest, TextHasNoLineOfACompositeObject) {
    auto root = Load();
    TQMV_IDList parcel;
    parcel.Add(Entry(*root, "", 20));
    const std::string path = (dir_ / "parcel.txt").string();
    {
        RTXTFile f(path);
        ExportFieldText(*root, f, &parcel);
        f.Close();
    }
    std::ifstream in(path);
    std::string line;
    int lines = 0;
    while (std::getline(in, line))
        if (!line.empty()) ++lines;
    EXPECT_EQ(lines, 4);
}

// Point 3's row is gone: points 4 and 5 keep their own comments.
TEST_F(FieldExportsTest, AttributesStayOnTheirPoints) {
    for (int id = 1; id <= 5; ++id)
        db_->ExecuteBound("UPDATE AldoraPoint SET Comment = ? WHERE PointID = ?", {"c" + std::to_string(id), id});
    auto root = Load();
    db_->Execute("DELETE FROM AldoraPoint WHERE PointID = 3");
    std::vector<TQMV_ID*> points;
    for (int id = 1; id <= 5; ++id) points.push_back(root->FindPoint(id));
    LoadFieldAttributes(*db_, points);
    EXPECT_EQ(Attribute(points[1], "GeodeticType"), "c2");
    EXPECT_EQ(Attribute(points[2], "GeodeticType"), "");
    EXPECT_EQ(Attribute(points[3], "GeodeticType"), "c4");
    EXPECT_EQ(Attribute(points[4], "GeodeticType"), "c5");
    ClearFieldAttributes(points);
    EXPECT_EQ(Attribute(points[4], "GeodeticType"), "");
}

TEST_F(FieldExportsTest, SixDigitIdSurvivesInTheTable) {
    for (const char* t : {"AldoraPoint", "AldoraCoord", "AldoraComp"})
        db_->Execute(std::string("UPDATE ") + t + " SET PointID = 123456 WHERE PointID = 1");
    auto root = Load();
    ASSERT_TRUE(root->FindPoint(123456));
    TQMV_IDList selection;
    selection.Add(Entry(*root, "Roads"));
    const std::string base = (dir_ / "ids").string();
    ExportFieldShapes(*root, false, false, nullptr, &selection, base, {"P"});
    const std::string table = RunTool("dbfdump " + base + "_Point.dbf");
    EXPECT_NE(table.find("123456"), std::string::npos);
    // The whole model's name: folder + project name + suffix.
    EXPECT_EQ(FieldOutputName(dir_.string(), "Survey", "Gis.dxf"), dir_.string() + "/SurveyGis.dxf");
}

// The whole model into a folder as TAB, MIF and shapefiles; ogrinfo reads
// every feature back.
TEST_F(FieldExportsTest, ExportAllToAFolderReadsInOgrinfo) {
    auto root = Load();
    const TFieldCollection c = CollectFieldObjects(*root, nullptr);
    size_t points = 0;
    for (TQMV_ID* p : c.Points) points += ElementKindOf(p) == 0;
    const std::string folder = (dir_ / "all").string();
    std::filesystem::create_directories(folder);
    auto features = [](const std::string& file) {
        const std::string out = RunTool("ogrinfo -al -so " + file + " 2>&1");
        const size_t at = out.find("Feature Count: ");
        return at == std::string::npos ? -1 : std::stoi(out.substr(at + 15));
    };
    for (const char* format : {"tab", "mif", "shp"})
        ExportGisLayersToFolder(nullptr, root.get(), folder, format, nullptr, false, false, "Site");
    const int all = static_cast<int>(c.Points.size() + c.Objects.size());
    EXPECT_EQ(features(folder + "/Site_Gis.TAB") >= 0 ? features(folder + "/Site_Gis.TAB") : features(folder + "/Site_Gis.tab"),
              all);
    EXPECT_EQ(features(folder + "/Site_Gis.MIF") >= 0 ? features(folder + "/Site_Gis.MIF") : features(folder + "/Site_Gis.mif"),
              all);
    EXPECT_EQ(features(folder + "/Site_Gis_Point.shp"), static_cast<int>(points));
}

namespace qvx {
namespace {

// A field point's Time goes out in the project's time display mode: GPS
// seconds, week and seconds, or the date before the time in modes 2 to 4.
TEST(FieldExportTimes, TimeAttributeFollowsTheTimeMode) {
    const gnss::models::GpsTime t = EncodeGpsTime(2020, 3, 1, 12, 30, 15);
    const std::string raw = std::to_string(t) + ".4";
    EXPECT_EQ(TimeAttributeText("", 2), "");
    EXPECT_EQ(TimeAttributeText("not a time", 2), "not a time");
    EXPECT_EQ(TimeAttributeText(raw, 0), TQVX_Scenario::FormatTime(0, nullptr, false, t));
    EXPECT_EQ(TimeAttributeText(raw, 1), TQVX_Scenario::FormatTime(1, nullptr, false, t));
    const std::string dated = TimeAttributeText(raw, 2);
    EXPECT_EQ(dated, TQVX_Scenario::FormatTime(2, nullptr, true, t));
    EXPECT_NE(dated.find("2020"), std::string::npos) << dated;
    EXPECT_NE(dated.find("12:30:15"), std::string::npos) << dated;
}

}  // namespace
}  // namespace qvx
