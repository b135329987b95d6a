// DXF drawings into dynamic layers (mode 0), symbol drawings (mode 1) and
// embedded block text (mode 2), and the converter program's runs.

#include "gisformats/DrawingConversion.h"
#include "gisformats/DxfImport.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "maps/DinLayers.h"

#include <gtest/gtest.h>

#include "GisTestApp.h"
#include "mztest/Shell.h"
#include "mztest/ProjectCopy.h"

#include <QGuiApplication>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qvx;

namespace {

QGuiApplication& App() { return GisTestApp(); }

// Error output is joined to the normal output, so a message from sqlite3 or ogrinfo shows up in
// the text that a check compares.
std::string Shell(const std::string& command) { return mztest::Shell(command + " 2>&1"); }

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream o;
    o << in.rdbuf();
    return o.str();
}

// The stream closes on return, so the importer or a script started next finds the complete file.
void WriteFile(const fs::path& p, const std::string& text) {
    std::ofstream o(p, std::ios::binary);
    o << text;
}

// Group pairs as the converter writes them.
std::string Pairs(std::initializer_list<std::pair<int, std::string>> pairs) {
    std::string s;
    for (const auto& [c, v] : pairs) s += std::to_string(c) + "\n" + v + "\n";
    return s;
}

// Wraps ready LAYER records and entity records into a minimal R12 drawing. Either text may be
// empty, and whatever is passed as entities stands just before the closing ENDSEC, which lets a
// test put broken lines there.
std::string Drawing(const std::string& tables, const std::string& entities) {
    return Pairs({{0, "SECTION"},
                  {2, "HEADER"},
                  {9, "$ACADVER"},
                  {1, "AC1009"},
                  {0, "ENDSEC"},
                  {0, "SECTION"},
                  {2, "TABLES"},
                  {0, "TABLE"},
                  {2, "LAYER"}}) +
           tables + Pairs({{0, "ENDTAB"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}}) + entities +
           Pairs({{0, "ENDSEC"}, {0, "EOF"}});
}

// Latitude and longitude in degrees (after the exchange of the first two
// values) to WGS 84 X, Y, Z; "NaN" heights stand for a system that fails.
void Geodetic(double lat, double lon, double h, double& x, double& y, double& z) {
    // The exact height 999999 is the tests' signal for a failed conversion, so no ordinary test
    // point may use it.
    if (h == 999999) {
        x = y = z = NAN;
        return;
    }
    BLHToXYZ(lat, lon, h, nullptr, x, y, z);
}

// Gives each test its own folder, a project database copied into it, an empty set of dynamic
// layers and an import target that joins them. The target holds plain pointers to the other
// members, so whatever it points to must outlive the import.
class DxfImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        // Process id and test name together keep test programs running side by side out of each
        // other's files; a folder left by an earlier run under the same name is removed first.
        dir_ = fs::temp_directory_path() / ("dxfimport_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        db_ = mztest::OpenProjectCopy(dir_ / "p.wqa");
        layers_ = std::make_unique<TQMV_DinLayers>(db_.get());
        target_.Layers = layers_.get();
        target_.Project = db_.get();
        target_.StyleStore = &styles_;
    }
    void TearDown() override {
        // The layers were built on the database pointer, so they go before the database, and the
        // folder goes last, when the database object using its file is gone.
        layers_.reset();
        db_.reset();
        fs::remove_all(dir_);
    }
    // Asks the database file through the sqlite3 program, so the checks see what was really stored
    // and not what the objects in memory hold. The statement stands inside double quotes of a
    // shell command: single quotes are fine in it, but double quotes, dollar signs and backquotes
    // are not.
    std::string Sql(const std::string& sql) {
        return Shell("sqlite3 -separator '|' " + (dir_ / "p.wqa").string() + " \"" + sql + "\"");
    }
    // If sqlite3 answers with an error text instead of a number, stoi throws and the test fails.
    int Count(const std::string& table) { return std::stoi(Sql("SELECT COUNT(*) FROM " + table)); }

    // Runs a mode 0 import of the text. Target, Convert and Scale must be set before ReadFile,
    // which does all the work; exceptions from it pass through to the test. The importer is
    // returned for its counters, while the layers stay in the target.
    std::unique_ptr<TDXFImport> Read(const std::string& text, int scale = 1) {
        WriteFile(dir_ / "d.dxf", text);
        auto r = std::make_unique<TDXFImport>((dir_ / "d.dxf").string(), 0);
        r->Target = &target_;
        r->Convert = Geodetic;
        r->Scale = scale;
        r->ReadFile();
        return r;
    }
    TQVX_ObjectListNew* Layer(const std::string& name) { return layers_->FindLayer(name); }

    fs::path dir_;
    std::unique_ptr<TXNV_Database> db_;
    std::unique_ptr<TQMV_DinLayers> layers_;
    // Handed to the importer as its style store. It is destroyed with the fixture, after TearDown
    // has already released the layers whose objects point to styles.
    std::vector<std::unique_ptr<TXNV_LayerProps>> styles_;
    TDxfMapTarget target_;
};

// Colours are 0xBBGGRR, so index 1, red, is 0x0000FF. From 10 to 249 the hue is index / 10 - 1 in
// steps of 15 degrees, and the last digit picks the shade: 20 is hue 1, red 255 with green 63,
// which is 0x003FFF. Odd last digits are the paler variants, as 11 beside 10.
TEST(AciPalette, RuleAndListedValues) {
    // The listed values of the first entries, hues 0 and 1 and the greys.
    const std::pair<int, uint32_t> cases[] = {{0, 0x000000},
                                              {1, 0x0000FF},
                                              {2, 0x00FFFF},
                                              {3, 0x00FF00},
                                              {4, 0xFFFF00},
                                              {5, 0xFF0000},
                                              {6, 0xFF00FF},
                                              {7, 0x000000},
                                              {8, 0x808080},
                                              {9, 0xC0C0C0},
                                              {10, 0x0000FF},
                                              {11, 0xAAAAFF},
                                              {12, 0x0000BD},
                                              {13, 0x7E7EBD},
                                              {19, 0x35354F},
                                              {20, 0x003FFF},
                                              {21, 0xAABFFF},
                                              {22, 0x002EBD},
                                              {23, 0x7E8DBD},
                                              {29, 0x353B4F},
                                              {250, 0x000000},
                                              {251, 0x333333},
                                              {254, 0xCCCCCC},
                                              {255, 0xFFFFFF},
                                              // Full-intensity hues by the rule: 50 yellow (hue 4), 90 green
                                              // (hue 8), 130 cyan (hue 12), 170 blue (hue 16), 210 magenta (hue 20).
                                              {50, 0x00FFFF},
                                              {90, 0x00FF00},
                                              {130, 0xFFFF00},
                                              {170, 0xFF0000},
                                              {210, 0xFF00FF},
                                              {240, 0x3F00FF}};
    for (const auto& [index, colour] : cases) EXPECT_EQ(AciColor(index), colour) << index;
    // Every other entry lies within one unit of the rule: 12 of hue 4 is
    // the even level-1 entry, V = 189 of (255, 255, 0).
    EXPECT_EQ(AciColor(52), 0x00BDBDu);
    // Indexes outside 0 to 255 give 0 instead of reading past the palette; the layer with colour
    // 256 in the next test shows the same result.
    EXPECT_EQ(AciColor(256), 0u);
    EXPECT_EQ(AciColor(-1), 0u);
}

// A negative layer colour means the layer is off, with the colour in its absolute value: -3 is
// hidden and green. The entities are a line with colour 256, one with colour 1, one without
// colour, a circle, and a point on a layer that the table does not list.
TEST_F(DxfImportTest, LayerTableColoursAndEntityStyles) {
    const std::string tables =
        Pairs({{0, "LAYER"}, {2, "Hidden"}, {70, "0"}, {62, "-3"}, {6, "CONTINUOUS"}, {0, "LAYER"}, {2, "Big"}, {62, "256"}});
    const std::string entities = Pairs(
        {{0, "LINE"}, {8, "Hidden"}, {62, "256"},   {10, "37.1"}, {20, "55.1"}, {30, "1"},    {11, "37.2"},  {21, "55.2"},
         {31, "2"},   {0, "LINE"},   {8, "Hidden"}, {62, "1"},    {10, "37.1"}, {20, "55.1"}, {11, "37.2"},  {21, "55.2"},
         {0, "LINE"}, {8, "Hidden"}, {10, "37.1"},  {20, "55.1"}, {11, "37.2"}, {21, "55.2"}, {0, "CIRCLE"}, {8, "Hidden"},
         {10, "1"},   {20, "1"},     {40, "3"},     {0, "POINT"}, {8, "New"},   {10, "37.5"}, {20, "55.5"},  {30, "120.5"}});
    auto r = Read(Drawing(tables, entities));
    TQVX_ObjectListNew* hidden = Layer("Hidden");
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->Style->Visible);
    EXPECT_EQ(hidden->Style->LineColor, 0x00FF00u);
    EXPECT_EQ(hidden->Style->FillColor, 0x00FF00u);
    // 256 and above leave colour 0.
    ASSERT_NE(Layer("Big"), nullptr);
    EXPECT_EQ(Layer("Big")->Style->LineColor, 0u);
    // Three lines only: the circle on the same layer leaves no object.
    ASSERT_EQ(hidden->Objects.size(), 3u);
    TAttributeValue v;
    // colour 256: the layer's style, no LayerStyle
    EXPECT_EQ(hidden->Objects[0]->GetStyle(), hidden->Style);
    hidden->Objects[0]->GetAttributeValue("LayerStyle", v);
    // The monostate alternative means that the attribute was not set at all, which differs from a
    // stored 0.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(v));
    // colour 1: an own red style with LayerStyle
    EXPECT_EQ(hidden->Objects[1]->GetStyle()->LineColor, 0x0000FFu);
    hidden->Objects[1]->GetAttributeValue("LayerStyle", v);
    EXPECT_EQ(std::get<int64_t>(v), 1);
    // without colour: the layer's style, and the StyleID that the changed
    // current style had then (0: a style new in this import)
    EXPECT_EQ(hidden->Objects[2]->GetStyle(), hidden->Style);
    hidden->Objects[2]->GetAttributeValue("StyleID", v);
    EXPECT_EQ(std::get<int64_t>(v), 0);
    // The red style has its own number by the end of the import; the 0 checked above was copied
    // into the third line before that.
    EXPECT_NE(hidden->Objects[1]->GetStyle()->StyleID, 0);
    // The rows: three layers, four objects, the point at its place.
    EXPECT_EQ(Sql("SELECT LayerName FROM Layers ORDER BY LayerID"), "Hidden\nBig\nNew\n");
    EXPECT_EQ(Count("Objects"), 4);
    double x, y, z, lat, lon, h;
    // Seventeen significant digits carry a double through text without loss, which the 1e-10
    // degree tolerance below relies on. The inner query needs exactly one point among the objects.
    std::istringstream p(
        Sql("SELECT printf('%.17g %.17g %.17g', X, Y, Z) FROM Coords WHERE ObjectID = "
            "(SELECT ObjectID FROM Objects WHERE ObjectType = 0)"));
    p >> x >> y >> z;
    XYZToBLH(x, y, z, nullptr, lat, lon, h);
    EXPECT_NEAR(lat, 55.5, 1e-10);
    EXPECT_NEAR(lon, 37.5, 1e-10);
    EXPECT_NEAR(h, 120.5, 1e-6);
    EXPECT_EQ(r->Lines, 3u);
    EXPECT_EQ(r->Points, 1u);
}

// Covers how polyline flags choose the object type, how text angles are rounded and mirrored, and
// how a negative scale acts on coordinates.
TEST_F(DxfImportTest, PolylineFlagsTextRotationAndScale) {
    // Three vertices without heights, the same for each flag value, so that only group 70 can make
    // the results differ.
    auto poly = [](const std::string& flags) {
        return Pairs({{0, "POLYLINE"},
                      {8, "P"},
                      {66, "1"},
                      {70, flags},
                      {0, "VERTEX"},
                      {8, "P"},
                      {10, "37"},
                      {20, "55"},
                      {0, "VERTEX"},
                      {8, "P"},
                      {10, "37.1"},
                      {20, "55"},
                      {0, "VERTEX"},
                      {8, "P"},
                      {10, "37.1"},
                      {20, "55.1"},
                      {0, "SEQEND"},
                      {8, "P"}});
    };
    // Group 50 is the rotation in degrees, and 71 with value 2 marks text mirrored left to right.
    auto text = [](const std::string& rotation, bool mirrored) {
        std::string t = Pairs({{0, "TEXT"}, {8, "T"}, {62, "3"}, {10, "37"}, {20, "55"}, {40, "2"}, {1, "Lbl"}, {50, rotation}});
        if (mirrored) t += Pairs({{71, "2"}});
        return t;
    };
    auto r =
        Read(Drawing("", poly("1") + poly("9") + poly("129") + text("45.5", false) + text("44.5", false) + text("10", true)));
    TQVX_ObjectListNew* p = Layer("P");
    ASSERT_EQ(p->Objects.size(), 3u);
    // The closed bit, value 1, is set in all three flags: 9 is 8 + 1 and 129 is 128 + 1. A test of
    // that bit alone would therefore make three polygons.
    const int kinds[3] = {2, 1, 1};  // 70 = 1 a polygon; 9 and 129 polylines
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(dynamic_cast<TDinObject*>(p->Objects[i].get())->ObjectType(), kinds[i]) << i;
    EXPECT_EQ(r->Polygons, 1u);
    EXPECT_EQ(r->Polylines, 2u);
    TQVX_ObjectListNew* t = Layer("T");
    ASSERT_EQ(t->Objects.size(), 3u);
    // 45.5 and 44.5 round half to even; a mirrored text turns by 180.
    const int rotations[3] = {46, 44, -170};
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(t->Objects[i]->GetStyle()->TextFontRotation, rotations[i]) << i;
    EXPECT_EQ(t->Objects[0]->GetStyle()->LabelColor, 0x00FF00u);
    // The mirrored text's x changed sign: longitude -37.
    auto* pt = dynamic_cast<TQMV_DinPoint*>(t->Objects[2].get());
    double lat, lon, h;
    XYZToBLH(pt->Coord->X, pt->Coord->Y, pt->Coord->Z, nullptr, lat, lon, h);
    EXPECT_NEAR(lon, -37, 1e-9);
    EXPECT_EQ(pt->Name, "Lbl");

    // Scale -1 negates both plan values, never the height.
    TQMV_DinLayers other(db_.get());
    // A second, empty set of layers on the same database keeps the scaled point apart from the
    // objects read above.
    target_.Layers = &other;
    Read(Drawing("", Pairs({{0, "POINT"}, {8, "S"}, {10, "37"}, {20, "55"}, {30, "12"}})), -1);
    auto* s = dynamic_cast<TQMV_DinPoint*>(other.FindLayer("S")->Objects[0].get());
    XYZToBLH(s->Coord->X, s->Coord->Y, s->Coord->Z, nullptr, lat, lon, h);
    EXPECT_NEAR(lat, -55, 1e-9);
    EXPECT_NEAR(lon, -37, 1e-9);
    EXPECT_NEAR(h, 12, 1e-6);
    // The local layers end with this test, so the fixture's target must not keep a pointer to
    // them.
    target_.Layers = layers_.get();
}

// The converter writes names and texts in code page 1252 with \U+XXXX for
// the characters it lacks (as AutoCAD does in R12 files): they come in as the
// characters they stand for, in layer names, layer tables and point names.
TEST_F(DxfImportTest, NamesAndTextsInTheConvertersCodePage) {
    // Each case pairs the bytes in the file with the expected UTF-8 name. A hex escape swallows
    // every hex digit after it, so a new case with a digit or a letter from a to f right behind
    // one must split the literal.
    const struct {
        const char* written;
        const char* read;
    } cases[] = {
        {"\\U+0416\\U+0435\\U+043B", "\u0416\u0435\u043B"},  // Cyrillic, beyond the code page
        {"Gr\xFCn", "Gr\u00FCn"},                            // Latin-1 byte of the code page
        {"\x80 5", "\u20AC 5"},                              // the euro of the code page's 0x80
        {"  Plain ", "Plain"},                               // blanks around a value go
    };
    std::string tables, entities;
    for (const auto& c : cases) {
        // The same spelling is used for the table's layer, the entity's layer and the text, so all
        // three places have to decode it alike.
        tables += Pairs({{0, "LAYER"}, {2, c.written}, {62, "3"}});
        entities += Pairs({{0, "TEXT"}, {8, c.written}, {10, "37"}, {20, "55"}, {1, c.written}});
    }
    Read(Drawing(tables, entities));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        TQVX_ObjectListNew* layer = Layer(c.read);
        ASSERT_NE(layer, nullptr);
        // One object proves that the text landed on the layer from the table and did not create a
        // second one under a differently decoded name.
        ASSERT_EQ(layer->Objects.size(), 1u);
        EXPECT_EQ(dynamic_cast<TQMV_DinPoint*>(layer->Objects[0].get())->Name, c.read);
    }
}

// The counts are taken first, so the comparisons hold whatever rows the copied project already
// has.
TEST_F(DxfImportTest, BadInputRaisesWithTheLineAndStoresNothing) {
    const int layers = Count("Layers"), objects = Count("Objects"), styles = Count("LayerProps");
    // Each case fails at another stage: a group code that is no number, an end of file between
    // code and value, a coordinate conversion giving NaN, and a value that is no number. In the
    // first and third cases complete entities come before the error, so there is work to undo. In
    // the second, the code 10 is the seventh line and nothing follows it.
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {Drawing("", Pairs({{0, "POINT"}, {8, "A"}, {10, "1"}, {20, "2"}}) + "x1\nvalue\n"), "'x1' is not a group code"},
        {"0\nSECTION\n2\nENTITIES\n0\nPOINT\n 10", "Line 7: the file ends after group code 10"},
        {Drawing(Pairs({{0, "LAYER"}, {2, "L"}, {62, "5"}}), Pairs({{0, "LINE"},
                                                                    {8, "L"},
                                                                    {62, "2"},
                                                                    {10, "1"},
                                                                    {20, "2"},
                                                                    {0, "POINT"},
                                                                    {8, "L"},
                                                                    {10, "1"},
                                                                    {20, "2"},
                                                                    {30, "999999"}})),
         "Can't convert coordinates"},
        {Drawing("", Pairs({{0, "POINT"}, {8, "A"}, {10, "east"}})), "'east' is not a number"},
    };
    for (const auto& c : cases) {
        try {
            Read(c.text);
            ADD_FAILURE() << c.text;
        } catch (const ExceptionQVX& e) {
            // Only a part of the message is compared, so the text around it may change without
            // breaking the test.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(Count("Layers"), layers);
        EXPECT_EQ(Count("Objects"), objects);
        EXPECT_EQ(Count("LayerProps"), styles);
        // The layers in memory must be empty as well as the tables unchanged, or a failed import
        // would still show up in the map. The next case starts from the same objects.
        EXPECT_EQ(layers_->LayerCount(), 0u);
    }
}

// A drawing made by "ogr2ogr -f DXF" from features.csv (GDAL 3.6.2),
// converted by the built converter and read: three points, the 3-D line and
// the polygon's ring, each vertex where the CSV has it.
TEST_F(DxfImportTest, OgrDrawingThroughTheConverter) {
    // The converter program is a setting kept outside the calls that use it, so a test that
    // converts sets its own and does not rely on what ran before.
    SetConverterProgram(CADCONV_EXE);
    // The space in the folder name checks that paths reach the converter as one argument.
    const fs::path conv = dir_ / "tmp dir" / "conv.dxf";
    fs::create_directories(conv.parent_path());
    // A fatal assertion, since everything after it reads the converted file.
    ASSERT_TRUE(ConvertDwgToDxf((fs::path(MZ_TESTDATA_DIR) / "gisimport" / "features.dxf").string(), conv.string()));
    TDXFImport r(conv.string(), 0);
    r.Target = &target_;
    r.Convert = Geodetic;
    r.ReadFile();
    EXPECT_EQ(r.Points, 3u);
    // The sum is checked first, so a line or ring that got lost shows up separately from a ring
    // read as the wrong type, which the check of Polygons below catches.
    EXPECT_EQ(r.Polylines + r.Polygons, 2u);
    TQVX_ObjectListNew* l = Layer("0");
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->Objects.size(), 5u);
    // Latitude, longitude and height, in the order BLHToXYZ takes them.
    const double expected[3][3] = {{55.7558, 37.6173, 151.25}, {55.7512, 37.6201, 148.5}, {55.76, 37.625, 150}};
    for (size_t i = 0; i < 3; ++i) {
        auto* p = dynamic_cast<TQMV_DinPoint*>(l->Objects[i].get());
        ASSERT_NE(p, nullptr);
        double x, y, z;
        BLHToXYZ(expected[i][0], expected[i][1], expected[i][2], nullptr, x, y, z);
        // The distance in space must stay within a millimetre, which covers all three coordinates
        // in one check.
        EXPECT_NEAR(std::hypot(p->Coord->X - x, p->Coord->Y - y, p->Coord->Z - z), 0, 1e-3) << i;
    }
    // Objects keep the order of the drawing: three points, then the line at index 3 and the ring
    // at index 4.
    auto* line = dynamic_cast<TQMV_PathBase*>(l->Objects[3].get());
    ASSERT_EQ(line->Count(), 3u);
    double lat, lon, h;
    XYZToBLH(line->Vertices[2]->X, line->Vertices[2]->Y, line->Vertices[2]->Z, nullptr, lat, lon, h);
    EXPECT_NEAR(lat, 55.752, 1e-8);
    EXPECT_NEAR(lon, 37.63, 1e-8);
    EXPECT_NEAR(h, 142, 1e-3);
    EXPECT_EQ(Count("Objects"), 5);
    // The ring as the converter writes it: a closed 2-D polyline of four
    // vertices (ogrinfo of the converted drawing repeats the first to close it).
    EXPECT_EQ(r.Polygons, 1u);
    // One row for each of the three points, three for the line and four for the ring, 10 in all;
    // the closing vertex of the ring is not stored again.
    EXPECT_EQ(Count("Coords"), 3 + 3 + 4);
}

// Reads one drawing in two ways: mode 1 writes each usable block as a symbol drawing of its own,
// and mode 2 collects renamed block and entity text in memory.
TEST_F(DxfImportTest, BlocksIntoSymbolDrawingsAndEmbeddedText) {
    SetConverterProgram(CADCONV_EXE);
    std::string s = Pairs({{0, "SECTION"}, {2, "BLOCKS"}});
    // The names stand for an ordinary block, an anonymous one, a layout block, a name that would
    // climb out of the symbol folder, and a block that inserts another block.
    for (const char* name : {"ARROW", "*U12", "$MODEL_SPACE", "../../x", "OUTER"}) {
        s += Pairs({{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}});
        if (std::string(name) == "OUTER")
            s += Pairs({{0, "INSERT"}, {8, "0"}, {2, "ARROW"}, {10, "5"}, {20, "5"}, {30, "0"}});
        else
            s += Pairs({{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "2"}, {31, "0"}});
        s += Pairs({{0, "ENDBLK"}, {8, "0"}});
    }
    s += Pairs({{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}, {0, "INSERT"}, {8, "0"},  {2, "ARROW"},    {10, "1"}, {20, "1"},
                {0, "INSERT"}, {8, "0"},       {2, "*U12"},     {10, "1"},     {20, "1"}, {0, "VIEWPORT"}, {8, "0"},  {0, "LINE"},
                {8, "0"},      {10, "0"},      {20, "0"},       {11, "1"},     {21, "1"}, {0, "ENDSEC"},   {0, "EOF"}});
    const fs::path work = dir_ / "sym";
    fs::create_directories(work);
    // The stem of this file name matters: mode 2 appends it to the block names, so ARROW becomes
    // ARROW_12_symbols.
    WriteFile(work / "12_symbols.dxf", s);

    // mode 1: ARROW, the made-safe "../../x" and OUTER; no *U12, no $MODEL_SPACE.
    TDXFImport one((work / "12_symbols.dxf").string(), 1);
    one.SymbolFolder = (work / "BLOCKS").string() + "/";
    std::vector<std::string> messages;
    one.Message = [&](const std::string& m) { messages.push_back(m); };
    // The callback stands in for the importer's conversion step. It ignores the second argument
    // and converts with both sizes 42; the .bmp files checked below exist only after this step.
    one.ToDwg = [](const std::string& dxf, const std::string&) { return ConvertSymbolDrawing(dxf, 42, 42); };
    one.ReadFile();
    std::vector<std::string> stems;
    for (const auto& n : one.SymbolNames) stems.push_back(fs::path(n).filename().string());
    // In "../../x" each of the four dots and two slashes turns into an underscore, six in all, so
    // the name can no longer leave the folder.
    EXPECT_EQ(stems, (std::vector<std::string>{"ARROW", "______x", "OUTER"}));
    EXPECT_TRUE(messages.empty());
    for (const auto& n : one.SymbolNames) {
        EXPECT_EQ(fs::path(n).parent_path(), work / "BLOCKS");
        EXPECT_TRUE(fs::exists(n + ".bmp")) << n;
        // each drawing reads in GDAL with its insert resolved
        EXPECT_NE(Shell("ogrinfo -q -al '" + n + ".dxf'").find("LINESTRING"), std::string::npos) << n;
    }
    EXPECT_FALSE(fs::exists(work / "x.dxf"));
    // OUTER carries ARROW's definition before its own.
    const std::string outer = ReadText(work / "BLOCKS" / "OUTER.dxf");
    EXPECT_LT(outer.find("ARROW"), outer.find("OUTER"));

    // mode 2: ARROW_12_symbols in its definition and in every insert.
    TDXFImport two((work / "12_symbols.dxf").string(), 2);
    two.ReadFile();
    EXPECT_NE(two.BlocksText.find("2\r\nARROW_12_symbols\r\n"), std::string::npos);
    EXPECT_NE(two.BlocksText.find("2\r\nOUTER_12_symbols\r\n"), std::string::npos);
    EXPECT_EQ(two.BlocksText.find("$MODEL_SPACE"), std::string::npos);
    // This insert lies inside the definition of OUTER: a reference left with the old name would
    // point to a block that no longer exists under it.
    EXPECT_NE(two.BlocksText.find("0\r\nINSERT\r\n8\r\n0\r\n2\r\nARROW_12_symbols\r\n"), std::string::npos);
    EXPECT_NE(two.EntitiesText.find("0\r\nINSERT\r\n8\r\n0\r\n2\r\nARROW_12_symbols\r\n"), std::string::npos);
    // The insert of the anonymous block goes together with its definition, the viewport is
    // dropped, and the plain line stays.
    EXPECT_EQ(two.EntitiesText.find("U12"), std::string::npos);
    EXPECT_EQ(two.EntitiesText.find("VIEWPORT"), std::string::npos);
    EXPECT_NE(two.EntitiesText.find("0\r\nLINE\r\n"), std::string::npos);
}

// Blocks P_k and Q_k each inserting P_k-1 and Q_k-1: every level doubles the
// drawing of a symbol with its nested definitions. Refused at the size bound
// (set low here), before any symbol drawing is written.
TEST_F(DxfImportTest, DoublingBlocksAreRefusedAtTheSymbolBound) {
    std::string s = Pairs({{0, "SECTION"}, {2, "BLOCKS"}});
    // Builds one block: with no inserts it holds a single line, otherwise just the inserts, so the
    // whole growth comes from nesting.
    const auto block = [](const std::string& name, const std::vector<std::string>& inserts) {
        std::string b = Pairs({{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}});
        if (inserts.empty())
            b += Pairs({{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "2"}, {31, "0"}});
        for (const auto& i : inserts) b += Pairs({{0, "INSERT"}, {8, "0"}, {2, i}, {10, "0"}, {20, "0"}, {30, "0"}});
        return b + Pairs({{0, "ENDBLK"}, {8, "0"}});
    };
    s += block("P0", {}) + block("Q0", {});
    // The file stays small with 2 + 40 * 2 = 82 blocks, but expanding P40 level by level would
    // need 2 to the power of 40 copies of the lowest blocks. Without a bound the import would run
    // out of memory or time.
    for (int k = 1; k <= 40; ++k) {
        const std::string below[] = {"P" + std::to_string(k - 1), "Q" + std::to_string(k - 1)};
        s += block("P" + std::to_string(k), {below[0], below[1]}) + block("Q" + std::to_string(k), {below[0], below[1]});
    }
    s += Pairs({{0, "ENDSEC"}, {0, "EOF"}});
    const fs::path work = dir_ / "doubling";
    fs::create_directories(work);
    WriteFile(work / "d.dxf", s);
    TDXFImport one((work / "d.dxf").string(), 1);
    one.SymbolFolder = (work / "BLOCKS").string() + "/";
    // 64 * 1024 is the 65536 that the expected message names, so the two must change together.
    one.MaxSymbolBytes = 64 * 1024;
    try {
        one.ReadFile();
        ADD_FAILURE() << "read";
    } catch (const ExceptionQVX& e) {
        EXPECT_NE(std::string(e.what()).find("the blocks inserted take more than 65536 bytes"), std::string::npos) << e.what();
    }
    // The folder itself must be missing, which shows that the refusal came before any output and
    // not halfway through the symbols.
    EXPECT_FALSE(fs::exists(work / "BLOCKS"));
    EXPECT_TRUE(one.SymbolNames.empty());
}

// The converter runs with test converters: shell scripts that record their
// arguments, fail, leave an output behind or hang.
TEST_F(DxfImportTest, ConverterRuns) {
    const fs::path bin = dir_ / "bin";
    fs::create_directories(bin);
    // Writes a shell script and makes it executable for the owner; without that permission it
    // could not be started as a converter.
    auto script = [&](const std::string& name, const std::string& body) {
        const fs::path p = bin / name;
        WriteFile(p, "#!/bin/sh\n" + body);
        fs::permissions(p, fs::perms::owner_all);
        return p.string();
    };
    // Writes its arguments one per line beside the output, replacing those of the run before. The
    // read succeeds only if something arrives on standard input, and then adds a line that the
    // comparison below would notice. At the end it creates the output, which a successful run
    // needs.
    const std::string record = script("record",
                                      "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$2.args\"; "
                                      "read line && echo got-input >> \"$2.args\"; echo x > \"$2\"\n");
    const std::string failing = script("failing", "echo x > \"$2\"; exit 1\n");
    const std::string stale = script("stale", "exit 0\n");
    const std::string hanging = script("hanging", "sleep 30\n");
    // Spaces and both kinds of quotes in the names would break a command line put together as
    // text; the recorded arguments must match them exactly.
    const std::string in = (dir_ / "in put \"q\".dxf").string(), out = (dir_ / "out 'x'.dxf").string();
    WriteFile(in, "0\nEOF\n");

    SetConverterProgram((bin / "missing").string());
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(ConvertDwgToDxf(in, out));
    // A program that cannot be started has to be reported at once and not after the converter
    // timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));

    SetConverterProgram(record);
    ASSERT_TRUE(ConvertDxfToDwg(in, out, 42, 40));
    // The two sizes differ here, 42 and 40, so swapped arguments would be noticed.
    EXPECT_EQ(ReadText(out + ".args"), in + "\n" + out + "\nACAD2000\nDWG\n42\n40\n");  // no input reached it
    ASSERT_TRUE(ConvertWithPreview(in, out, 24, 24));
    EXPECT_EQ(ReadText(out + ".args"), in + "\n" + out + "\n0\n0\n24\n24\n");
    ASSERT_TRUE(ConvertDwgToDxf(in, out));
    EXPECT_EQ(ReadText(out + ".args"), in + "\n" + out + "\nACAD12\nDXF\n");

    SetConverterProgram(failing);
    EXPECT_FALSE(ConvertDwgToDxf(in, out));  // exit 1 despite an output
    SetConverterProgram(stale);
    // An old file stands at the output path before the run. It must not pass for a result, so it
    // is gone afterwards even though the script never touched it.
    WriteFile(out, "old");
    EXPECT_FALSE(ConvertDwgToDxf(in, out));  // exit 0 but only the old output
    EXPECT_FALSE(fs::exists(out));

    SetConverterProgram(hanging);
    // The script sleeps for 30 seconds, so returning within 5 shows that the limit of 500
    // milliseconds ended the wait. The slack allows for a busy machine.
    SetConverterTimeout(500);
    t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(ConvertDwgToDxf(in, out));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    // The timeout outlasts the call as well, and the built converter run below needs more than
    // half a second to be on the safe side.
    SetConverterTimeout(120000);

    // The built converter cannot write DWG: false, nothing left.
    SetConverterProgram(CADCONV_EXE);
    // The input is the drawing that another test converts successfully to DXF, so the failure here
    // comes from the requested DWG output and not from the file.
    EXPECT_FALSE(
        ConvertDxfToDwg((fs::path(MZ_TESTDATA_DIR) / "gisimport" / "features.dxf").string(), (dir_ / "s.dwg").string(), 42, 42));
}

}  // namespace
