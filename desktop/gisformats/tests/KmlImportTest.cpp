// KML, KMZ and exchange-document import into the field tables of a project
// made from the template; sqlite3 reads the rows back from the file.

#include "gisformats/KmlFile.h"
#include "kml/Document.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "maps/Exports.h"

#include <gtest/gtest.h>

#include "mztest/LoopbackHttpServer.h"
#include "mztest/Shell.h"

#include "GisTestApp.h"

#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/wait.h>

namespace fs = std::filesystem;
using namespace qvx;

namespace {

QGuiApplication& App() { return GisTestApp(); }

std::string Shell(const std::string& command) { return mztest::Shell(command + " 2>&1"); }

void WriteFile(const fs::path& p, const std::string& text) {
    std::ofstream o(p, std::ios::binary);
    o << text;
}

struct Messages : TKmlServices {
    std::vector<std::string> texts;
    void Message(const std::string& t) override { texts.push_back(t); }
    bool Download(const std::string& address, std::string& bytes) override {
        TKmlDownloadLimits l;
        l.TimeoutSeconds = 30;  // a loaded machine answers slowly; the size cap refuses big.png
        l.MaxBytes = 64 * 1024;
        return DownloadPicture(address, l, bytes);
    }
};

class KmlImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        dir_ = fs::temp_directory_path() / ("kmlimport_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy_file(MZ_PROJECT_TEMPLATE, dir_ / "p.wqa");
        db_ = TXNV_Database::Create((dir_ / "p.wqa").string(), "");
        ctx_.Project = db_.get();
        ctx_.ProjectFolder = dir_.string();
        ctx_.Services = &services_;
    }
    void TearDown() override {
        db_.reset();
        fs::remove_all(dir_);
    }
    std::string Sql(const std::string& sql) {
        return Shell("sqlite3 -separator '|' " + (dir_ / "p.wqa").string() + " \"" + sql + "\"");
    }
    int Count(const std::string& table) { return std::stoi(Sql("SELECT COUNT(*) FROM " + table)); }
    void Import(const fs::path& file) {
        TKmlFile kml({file.string()}, ctx_);
        kml.Parse();
    }
    void ImportText(const std::string& text, const std::string& name = "doc.kml") {
        WriteFile(dir_ / name, text);
        Import(dir_ / name);
    }

    fs::path dir_;
    std::unique_ptr<TXNV_Database> db_;
    Messages services_;
    TKmlContext ctx_;
};

TEST(KmlCodes, Tables) {
    struct {
        const char* text;
        int type;
    } active[] = {
        {"Design", 0}, {"", 1},          {"Survey", 4},    {"PostProcSurvey", 5}, {"UserSurvey", 6}, {"ReferenceSurvey", 7},
        {"User", 8},   {"Reference", 9}, {"PostProc", 10}, {"survey", 4},         {"Other", 4}};
    for (const auto& a : active) EXPECT_EQ(kmlread::ActiveCoordType(a.text), a.type) << a.text;
    struct {
        const char* text;
        int state;
    } states[] = {{"Stand-alone", 1}, {"Code-Diff", 2}, {"RTK-Float", 3}, {"RTK-Fix", 4},
                  {"Calculated", 5},  {"TRAJ-POS", 6},  {"Fixed", 0},     {"", 0}};
    for (const auto& s : states) EXPECT_EQ(kmlread::SolutionState(s.text), s.state) << s.text;
    EXPECT_EQ(kmlread::CompositeType("CompositeTrajectory", false, false), 23);
    EXPECT_EQ(kmlread::CompositeType("CompositeTrajectory", true, false), 24);
    EXPECT_EQ(kmlread::CompositeType("compositepolyline", false, false), 27);
    EXPECT_EQ(kmlread::CompositeType("CompositePolyline", false, true), 28);
    EXPECT_EQ(kmlread::CompositeType("CompositePointSet", true, true), 29);
    EXPECT_EQ(kmlread::CompositeType("Whatever", false, false), 23);
}

// The features of features.csv written by "ogr2ogr -f KML" (GDAL 3.6.2):
// three points, a line and a polygon in one folder.
TEST_F(KmlImportTest, OgrKmlImportsEveryFeature) {
    Import(fs::path(MZ_TESTDATA_DIR) / "gisimport" / "features.kml");
    EXPECT_EQ(Sql("SELECT MapName, MapType FROM AldoraMap"), "features|-1\n");
    EXPECT_EQ(Sql("SELECT PointName, PointType FROM AldoraPoint ORDER BY PointID"),
              "Station A|0\nStation B|0\nStation C|0\nRoad|1\nField|2\n");
    EXPECT_EQ(Count("AldoraComp"), 5);
    EXPECT_EQ(std::stoi(Sql(
                  "SELECT COUNT(*) FROM AldoraCoord WHERE PointID = (SELECT PointID FROM AldoraPoint WHERE PointName='Road')")),
              3);
    EXPECT_EQ(std::stoi(Sql(
                  "SELECT COUNT(*) FROM AldoraCoord WHERE PointID = (SELECT PointID FROM AldoraPoint WHERE PointName='Field')")),
              5);
    // Station A at 37.6173 E 55.7558 N 151.25 m (features.csv), back through ECEF.
    std::istringstream xyz(Sql("SELECT X, Y, Z, CoordType FROM AldoraCoord WHERE PointID = 1"));
    double x, y, z;
    char bar;
    int type;
    xyz >> x >> bar >> y >> bar >> z >> bar >> type;
    EXPECT_EQ(type, 4);
    double lat, lon, h;
    XYZToBLH(x, y, z, nullptr, lat, lon, h);
    EXPECT_NEAR(lat, 55.7558, 1e-9);
    EXPECT_NEAR(lon, 37.6173, 1e-9);
    EXPECT_NEAR(h, 151.25, 1e-4);
    // Every object row sits in the map and a layer of type 2.
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM AldoraObject o JOIN Layers l ON o.LayerID = l.LayerID WHERE l.Type = 2 AND o.MapID = 1"),
              "5\n");
    // The GUIDs made for one import follow the placemarks' order, so that each
    // goes in at the end of the GUID index.
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM AldoraPoint a JOIN AldoraPoint b ON b.PointID = a.PointID + 1 "
                  "WHERE b._GUID <= a._GUID"),
              "0\n");
    // Placemarks without a GUID get new ones at every import: a second import
    // adds a second copy, each row with its own point, object and coordinates.
    Import(fs::path(MZ_TESTDATA_DIR) / "gisimport" / "features.kml");
    EXPECT_EQ(Sql("SELECT COUNT(*), COUNT(DISTINCT _GUID) FROM AldoraPoint"), "10|10\n");
    EXPECT_EQ(Sql("SELECT COUNT(DISTINCT c.PointID), COUNT(DISTINCT c.ObjectID) FROM AldoraComp c JOIN AldoraPoint p ON "
                  "p.PointID = c.PointID JOIN AldoraObject o ON o.ObjectID = c.ObjectID"),
              "10|10\n");
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM AldoraCoord c JOIN AldoraPoint p ON p.PointID = c.PointID WHERE p.PointID > 5"), "11\n");
}

TEST_F(KmlImportTest, FoldersMapsLayersAndStyles) {
    // Styles before and after their use, a style map whose last pair wins,
    // a nested folder merged into its layer, an empty default layer dropped.
    ImportText(R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://earth.google.com/kml/2.0"><Document>
 <name>Doc</name>
 <Placemark><name>Loose</name><styleUrl>#late</styleUrl><Point><coordinates>37.5,55.7</coordinates></Point></Placemark>
 <Style id="late"><LineStyle><color>ff0000ff</color><width>3.4</width></LineStyle></Style>
 <Style id="green"><PolyStyle><color>7f00ff00</color><width/></PolyStyle></Style>
 <StyleMap id="pair"><Pair><styleUrl>#late</styleUrl></Pair><Pair><styleUrl>#green</styleUrl></Pair></StyleMap>
 <Folder><name>Outer</name>
  <Folder><name>Inner</name>
   <Placemark><name>P1</name><styleUrl>#pair</styleUrl><Point><coordinates>37.6,55.7,10</coordinates></Point></Placemark>
   <Folder><name>Deeper</name>
    <Placemark><name>P2</name><LineString><coordinates>37.6,55.7 37.7,55.8</coordinates></LineString></Placemark>
   </Folder>
  </Folder>
 </Folder>
 <Folder><name>EmptyMap</name></Folder>
</Document></kml>)");
    EXPECT_EQ(Sql("SELECT MapName FROM AldoraMap ORDER BY MapID"), "Doc\nOuter\nEmptyMap\n");
    EXPECT_EQ(Sql("SELECT l.LayerName, p.PointName FROM AldoraPoint p JOIN AldoraComp c ON c.PointID = p.PointID "
                  "JOIN AldoraObject o ON o.ObjectID = c.ObjectID JOIN Layers l ON l.LayerID = o.LayerID ORDER BY p.PointID"),
              "Layer|Loose\nInner|P1\nInner|P2\n");
    // The late style: red 0000FF, width 3; the style map took the green one.
    EXPECT_EQ(Sql("SELECT s.LineColor, s.LineWidth FROM LayerProps s JOIN AldoraPoint p ON p.StyleID = s.StyleID WHERE "
                  "p.PointName='Loose'"),
              "255|3\n");
    EXPECT_EQ(Sql("SELECT s.RegionBorderColor, s.RegionBorderWidth FROM LayerProps s JOIN AldoraPoint p ON p.StyleID = s.StyleID "
                  "WHERE p.PointName='P1'"),
              std::to_string(0x00FF00) + "|1\n");
}

TEST_F(KmlImportTest, BadInputLeavesNoRows) {
    const int maps = Count("AldoraMap"), points = Count("AldoraPoint"), coords = Count("AldoraCoord"),
              styles = Count("LayerProps");
    auto nested = [](int levels) {
        std::string t = "<kml><Document>";
        for (int i = 0; i < levels; ++i) t += "<Folder>";
        t += "<Placemark><Point><coordinates>37,55</coordinates></Point></Placemark>";
        for (int i = 0; i < levels; ++i) t += "</Folder>";
        return t + "</Document></kml>";
    };
    const std::string deep = nested(22000);
    // A placemark at level 4 holding elements nested this deep.
    auto insidePlacemark = [](int levels) {
        std::string t = "<kml><Document><Folder><Placemark><Point><coordinates>37,55</coordinates></Point><x>";
        for (int i = 1; i < levels; ++i) t += "<x>";
        for (int i = 0; i < levels; ++i) t += "</x>";
        return t + "</Placemark></Folder></Document></kml>";
    };
    const std::string cases[] = {
        // 22,000 nested folders: refused by the scanner's depth bound, not the stack
        deep,
        // a coordinate beyond any double's use: latitude 1e308, then a height of 1e308
        "<kml><Document><Placemark><Point><coordinates>37,1e308</coordinates></Point></Placemark></Document></kml>",
        "<kml><Document><Placemark><Point><coordinates>37,55,1e308</coordinates></Point></Placemark></Document></kml>",
        "<kml><Document><Placemark><LineString><coordinates>37,55 "
        "1e308,55</coordinates></LineString></Placemark></Document></kml>",
        // one bad coordinate among good ones
        "<kml><Document><Style id='s'><LineStyle><color>ff0000ff</color></LineStyle></Style>"
        "<Placemark><Point><coordinates>37,55</coordinates></Point></Placemark>"
        "<Placemark><Point><coordinates>37,north</coordinates></Point></Placemark></Document></kml>",
        // cut off
        "<kml><Document><Placemark><Point><coordinates>37,55</coordinates></Point></Placemark>",
        // one damaged placemark among sound ones, read by itself: the whole file goes
        "<kml><Document><Placemark><Point><coordinates>37,55</coordinates></Point></Placemark>"
        "<Placemark><Point><coordinates>37,55</coordinates></Point></Placemark></Point></Placemark>"
        "<Placemark><Point><coordinates>37,56</coordinates></Point></Placemark></Document></kml>",
        // nesting inside a placemark counts from the placemark's own level
        insidePlacemark(254),
        // an exchange coordinate of an unknown system
        "<kml><Document id='YQV' version='1.1'><Placemark guid='{00000000-0000-0000-0000-000000000001}'>"
        "<Point><coordinates "
        "guid='{00000000-0000-0000-0000-0000000000AA}'>1,2,3</coordinates></Point></Placemark></Document></kml>",
    };
    for (const std::string& text : cases) {
        EXPECT_THROW(ImportText(text), ExceptionQVX) << text.substr(0, 200);
        EXPECT_EQ(Count("AldoraMap"), maps);
        EXPECT_EQ(Count("AldoraPoint"), points);
        EXPECT_EQ(Count("AldoraCoord"), coords);
        EXPECT_EQ(Count("LayerProps"), styles);
    }
    // A file past the reader's size bound (sparse here) is refused before it is read.
    WriteFile(dir_ / "huge.kml", "");
    fs::resize_file(dir_ / "huge.kml", kml::kMaxDocumentBytes + 1);
    EXPECT_THROW(Import(dir_ / "huge.kml"), ExceptionQVX);
    EXPECT_EQ(Count("AldoraPoint"), points);
    EXPECT_THROW(kmlread::ReadFeatures(deep), ExceptionQVX);
    // 200 folders stay within the bound and their placemark is read.
    EXPECT_EQ(kmlread::ReadFeatures(nested(200)), 1u);
}

// A large file is read one placemark at a time: the import's memory grows
// by about the file's text and 16 MiB of placemarks, not by a tree and a
// model of every placemark (it grew by 13 times a file of points before). The import runs in a child
// process of its own, whose peak the kernel counts.
TEST_F(KmlImportTest, ALargeFileTakesAboutItsSizeInMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory and quarantine make the resident set no measure of the reader";
#endif
    const fs::path file = dir_ / "large.kml";
    {
        std::ofstream o(file, std::ios::binary);
        o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml><Document><Folder><name>Big</name>\n";
        const std::string text(500, 'd');
        for (int i = 0; i < 60000; ++i)
            o << "<Placemark><name>P" << i << "</name><description>" << text << "</description><Point><coordinates>"
              << 37.0 + i * 1e-5 << ",55.5,100</coordinates></Point></Placemark>\n";
        o << "</Folder></Document></kml>\n";
    }
    const double size = static_cast<double>(fs::file_size(file));
    // The inside of a placemark at its bound (256 levels in all) is still read.
    const fs::path deep = dir_ / "deep.kml";
    {
        std::ofstream o(deep, std::ios::binary);
        o << "<kml><Document><Folder><Placemark><Point><coordinates>37,55</coordinates></Point>";
        for (int i = 0; i < 252; ++i) o << "<x>";
        for (int i = 0; i < 252; ++i) o << "</x>";
        o << "</Placemark></Folder></Document></kml>";
    }
    db_.reset();
    std::fflush(nullptr);
    // The resident set now (KiB), which the child starts with.
    const long before = [] {
        long pages = 0, resident = 0;
        std::ifstream("/proc/self/statm") >> pages >> resident;
        return resident * (::sysconf(_SC_PAGESIZE) / 1024);
    }();
    const pid_t child = ::fork();
    if (child == 0) {
        int code = 1;
        try {
            auto db = TXNV_Database::Create((dir_ / "p.wqa").string(), "");
            TKmlContext ctx;
            ctx.Project = db.get();
            TKmlFile kml({file.string(), deep.string()}, ctx);
            kml.Parse();
            code = 0;
        } catch (...) {
        }
        std::_Exit(code);
    }
    int status = 0;
    struct rusage used {};
    ASSERT_EQ(::wait4(child, &status, 0, &used), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Count("AldoraPoint"), 60001);
    // The first readings kept (the first 16 MiB of them) and the placemarks
    // read again when written give the same rows: every name and coordinate
    // in file order.
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM AldoraPoint p JOIN AldoraCoord c ON c.PointID = p.PointID "
                  "WHERE p.PointName = 'P' || (p.PointID - (SELECT MIN(PointID) FROM AldoraPoint))"),
              "60000\n");
    // KiB: the child's peak above what it began with.
    const double grown = static_cast<double>(used.ru_maxrss - std::min(before, used.ru_maxrss)) * 1024.0;
    EXPECT_LT(grown, 2.5 * size) << grown / size << " times the file's " << size << " bytes";
}

// Empty tags by the million (40 MB of them, outside the placemarks and in
// one): refused by name for their count before a tree of them is made, so
// the import's memory stays near the file's text.
TEST_F(KmlImportTest, MillionsOfEmptyTagsAreRefusedWithinTheFilesSize) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory and quarantine make the resident set no measure of the reader";
#endif
    std::string tags;
    tags.reserve(40u << 20);
    while (tags.size() < (40u << 20)) tags += "<a/>";
    const fs::path outside = dir_ / "outside.kml", inside = dir_ / "inside.kml";
    std::ofstream(outside, std::ios::binary) << "<kml><Document>" << tags << "</Document></kml>";
    std::ofstream(inside, std::ios::binary) << "<kml><Document><Placemark><Point><coordinates>37,55</coordinates></Point>" << tags
                                            << "</Placemark></Document></kml>";
    db_.reset();
    for (const fs::path& file : {outside, inside}) {
        SCOPED_TRACE(file.filename().string());
        std::fflush(nullptr);
        const long before = [] {
            long pages = 0, resident = 0;
            std::ifstream("/proc/self/statm") >> pages >> resident;
            return resident * (::sysconf(_SC_PAGESIZE) / 1024);
        }();
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipe[0]);
            std::string told;
            try {
                auto db = TXNV_Database::Create((dir_ / "p.wqa").string(), "");
                TKmlContext ctx;
                ctx.Project = db.get();
                TKmlFile kml({file.string()}, ctx);
                kml.Parse();
                told = "read";
            } catch (const std::exception& e) {
                told = e.what();
            }
            (void)!::write(pipe[1], told.data(), told.size());
            std::_Exit(0);
        }
        ::close(pipe[1]);
        std::string told;
        char buf[4096];
        for (ssize_t n; (n = ::read(pipe[0], buf, sizeof buf)) > 0;) told.append(buf, static_cast<size_t>(n));
        ::close(pipe[0]);
        int status = 0;
        struct rusage used {};
        ASSERT_EQ(::wait4(child, &status, 0, &used), child);
        EXPECT_NE(told.find(file.filename().string()), std::string::npos) << told;
        EXPECT_NE(told.find("more than 4000000 elements"), std::string::npos) << told;
        const double grown = static_cast<double>(used.ru_maxrss - std::min(before, used.ru_maxrss)) * 1024.0;
        EXPECT_LT(grown, 4.0 * static_cast<double>(fs::file_size(file))) << grown / 1048576 << " MiB";
    }
}

// The exchange document of the map exports read back: GUIDs, StyleIDs and
// coordinates as written.
TEST_F(KmlImportTest, ExchangeDocumentRoundTrip) {
    const std::string g1 = "{1B4E28BA-2FA1-11D2-883F-0016D3CCA427}", g2 = "{6FA459EA-EE8A-3CA4-894E-DB77E160355E}";
    TXNV_LayerProps style;
    style.LineColor = 0x123456;
    style.SaveByStyleID(*db_);
    const int32_t sid = style.StyleID;
    TExportShape a;
    a.Kind = 0;
    a.Name = "A \"quoted\" & <odd>";
    a.Guid = g1;
    a.StyleID = sid;
    a.Geographic = {{37.6173012345, 55.7558054321, 151.2534}};
    TExportShape b;
    b.Kind = 1;
    b.Name = "Line";
    b.Guid = g2;
    b.StyleID = sid;
    b.Geographic = {{37.61, 55.75, 140}, {37.62, 55.751, 141.5}};
    std::string doc = ExchangeHeader({&style}, "");
    doc += "\t<Folder type=\"Layer\">\r\n\t\t<name>Imported</name>\r\n";
    AppendExchangePlacemark(doc, a, 2);
    AppendExchangePlacemark(doc, b, 2);
    doc += "\t</Folder>\r\n" + ExchangeFooter();
    ImportText(doc, "exchange.kml");
    EXPECT_EQ(Sql("SELECT _GUID, PointName, StyleID FROM AldoraPoint ORDER BY PointID"),
              g1 + "|A \"quoted\" _ <odd>|" + std::to_string(sid) + "\n" + g2 + "|Line|" + std::to_string(sid) + "\n");
    std::istringstream xyz(Sql("SELECT printf('%.17g|%.17g|%.17g', X, Y, Z) FROM AldoraCoord WHERE PointID = 1"));
    double x, y, z, ex, ey, ez;
    char bar;
    xyz >> x >> bar >> y >> bar >> z;
    BLHToXYZ(55.7558054321, 37.6173012345, 151.2534, nullptr, ex, ey, ez);
    EXPECT_NEAR(x, ex, 1e-9);
    EXPECT_NEAR(y, ey, 1e-9);
    EXPECT_NEAR(z, ez, 1e-9);
    EXPECT_EQ(Sql("SELECT LayerName FROM Layers WHERE Type = 2"), "Imported\n");

    // Importing it again edits the same rows instead of adding new ones.
    ImportText(doc, "exchange.kml");
    EXPECT_EQ(Count("AldoraPoint"), 2);
    EXPECT_EQ(Count("AldoraComp"), 2);
    EXPECT_EQ(Count("AldoraObject"), 2);
    EXPECT_EQ(Count("AldoraCoord"), 3);
}

TEST_F(KmlImportTest, ExchangeParamsAndVersion12) {
    ImportText(R"(<kml><Document id="YQV" version="1.2">
 <Folder type="Receiver" id="R-7"><ReceiverInfo ID="SN123" Code="C1" Operator="Ann"/><name>Rover</name>
  <Folder type="Map"><name>Job</name>
   <Folder type="Layer"><name>Pts</name>
    <Placemark type="Point" guid="{00000000-0000-0000-0000-0000000000B1}"><name>NoGeometry</name></Placemark>
    <Placemark type="Point" guid="{00000000-0000-0000-0000-0000000000B2}"><name>Measured</name>
     <Params><Comment>ok</Comment>
      <Coordinates ActiveCoord="Survey">
       <CoordinateTable>0,Design,55.7,37.6,150,0; 1,x,y,z;2,Survey,55.71,37.61,151,12.34567,,RTK-Fix,AT1,1.5,VARP,10,7,5,0.9,1.1,1.2,1.3,0.01,0.02,1,0,0,0,1,0,0,1,0,1</CoordinateTable>
      </Coordinates>
     </Params>
    </Placemark>
   </Folder>
  </Folder>
 </Folder>
</Document></kml>)");
    EXPECT_EQ(Sql("SELECT Comment, RCode, Operator, RName FROM AldoraReceiverInfo"), "SN123|C1|Ann|Rover\n");
    EXPECT_EQ(Sql("SELECT MapName, MapType = (SELECT RID FROM AldoraReceiverInfo) FROM AldoraMap"), "Job|1\n");
    EXPECT_EQ(Sql("SELECT PointName, Comment, State, ActiveC FROM AldoraPoint ORDER BY PointID"),
              "NoGeometry||0|4\nMeasured|ok|4|4\n");
    // The short row (four fields) is skipped; Design and Survey give types 0 and 4.
    EXPECT_EQ(Sql("SELECT CoordType, CTime FROM AldoraCoord WHERE PointID = 2 ORDER BY CoordType"), "0|0\n4|12.3457\n");
    EXPECT_EQ(Sql("SELECT AntID, AntH, AntS, Epochs, GPS, GLO, HDop, VRMS, E1, eTT FROM AldoraError"),
              "AT1|1.5|-1|10|7|5|0.9|0.02|1.0|1.0\n");
}

TEST_F(KmlImportTest, KmzArchives) {
    const fs::path work = dir_ / "kmz";
    fs::create_directories(work / "sub");
    WriteFile(
        work / "a.kml",
        "<kml><Document><Placemark><name>first</name><Point><coordinates>1,2</coordinates></Point></Placemark></Document></kml>");
    WriteFile(
        work / "sub" / "z.kml",
        "<kml><Document><Placemark><name>last</name><Point><coordinates>3,4</coordinates></Point></Placemark></Document></kml>");
    WriteFile(work / "readme.txt", "x");
    Shell("cd " + work.string() + " && zip -q -r ../two.kmz a.kml sub/z.kml && zip -q ../none.kmz readme.txt");
    Import(dir_ / "two.kmz");
    EXPECT_EQ(Sql("SELECT PointName FROM AldoraPoint"), "last\n");

    Import(dir_ / "none.kmz");
    ASSERT_EQ(services_.texts.size(), 1u);
    EXPECT_EQ(services_.texts[0], "Not correct *.kmz file");

    // A member named "../x.kml" is refused with nothing written beside the folder.
    Shell("cd " + work.string() +
          " && cp a.kml x.kml && python3 -c \"import zipfile; z=zipfile.ZipFile('../evil.kmz','w'); "
          "z.write('x.kml','../x.kml'); z.close()\"");
    EXPECT_THROW(Import(dir_ / "evil.kmz"), ExceptionQVX);
    EXPECT_EQ(Count("AldoraPoint"), 1);
}

// A picture in a placemark's description, served on loopback: saved under
// ImportImages with its resource row; one over the size cap is skipped.
TEST_F(KmlImportTest, DescriptionPictures) {
    const fs::path www = dir_ / "www";
    fs::create_directories(www);
    QImage img(8, 6, QImage::Format_ARGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(QString::fromStdString((www / "pic.png").string())));
    WriteFile(www / "big.png", std::string(200 * 1024, 'x'));
    test::LoopbackHttpServer server;
    ASSERT_TRUE(server.ServeFolder(www)) << "no picture server";
    const std::string base = server.Url() + "/";
    ImportText(
        "<kml><Document>"
        "<Placemark><name>P</name><description><![CDATA[<img width='8' src='" +
        base +
        "pic.png'/>]]></description>"
        "<Point><coordinates>1,2</coordinates></Point></Placemark>"
        "<Placemark><name>Big</name><description><![CDATA[<img width='8' src='" +
        base +
        "big.png'/>]]></description>"
        "<Point><coordinates>1,2</coordinates></Point></Placemark>"
        "<Placemark><name>Local</name><description><![CDATA[<img a='1' src='../../etc/passwd'/>]]></description>"
        "<Point><coordinates>1,2</coordinates></Point></Placemark>"
        "</Document></kml>");
    server.Stop();
    EXPECT_EQ(Sql("SELECT PointID, Type, Name FROM AldoraResources"), "1|9|pic.png\n");
    EXPECT_TRUE(fs::exists(dir_ / "ImportImages" / "pic.png"));
    EXPECT_EQ(Count("AldoraPoint"), 3);
}

}  // namespace
