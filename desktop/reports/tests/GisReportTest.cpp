// The GIS reports over a small fixture of the field tables: the standard
// layout's titles, rows by coordinate row, sigmas and one-line comments, its
// HTML (xmllint, links to the vertex rows), and the national layouts' fields
// (name split, DOP figures, RMS, 95 % error, quoted comments), with grid
// coordinates checked against PROJ's cs2cs.
#include "ReportTestSupport.h"

#include "core/GeoRoutines.h"
#include "core/Params.h"
#include "core/ResStrings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <regex>
#include <sstream>

namespace {

using namespace reporttest;
using namespace qvx;

class GisReport : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        Exec("INSERT INTO AldoraReceiverInfo (RID, RName, RCode, Operator) VALUES (1, 'R10', '5512', 'Ann')");
        Exec("INSERT INTO AldoraMap (MapID, MapName, MapType) VALUES (1, 'Job1', 1)");
        Exec("INSERT INTO AldoraObject (ObjectID, MapID, Type, ObjectName, [Time]) VALUES (1, 1, 0, 'pts', 1000)");
        Exec("INSERT INTO AldoraObject (ObjectID, MapID, Type, ObjectName, [Time]) VALUES (2, 1, 1, 'fence', 1000)");
    }
    void Exec(const std::string& sql) { f.db.project->Execute(sql); }
    // A survey point (kind 4, no base) of object 1 at a latitude and
    // longitude, with an error row; returns the coordinate id.
    int Point(int id, const std::string& name, double lat, double lon, double h, const std::string& errors = {}, int object = 1,
              int pointType = 0) {
        f.db.project->ExecuteBound(
            "INSERT INTO AldoraPoint (PointID, PointName, PointType, PointLayer, ActiveC, SiteID, SiteBaseID, State, [Time], "
            "Comment, CommentData) VALUES (?, ?, ?, 3, 4, 0, 0, 4, 1234567890, ?, ?)",
            {id, name, pointType, comment, commentData});
        f.db.project->ExecuteBound("INSERT INTO AldoraComp (ObjectID, PointID, OrderP) VALUES (?, ?, ?)", {object, id, id});
        return Coord(id, lat, lon, h, errors);
    }
    int Coord(int point, double lat, double lon, double h, const std::string& errors = {}) {
        double x, y, z;
        BLHToXYZ(lat, lon, h, nullptr, x, y, z);
        f.db.project->ExecuteBound(
            "INSERT INTO AldoraCoord (PointID, CoordType, X, Y, Z, CTime) VALUES (?, 4, ?, ?, ?, 1234567890)", {point, x, y, z});
        dao::Variant id;
        f.db.project->QueryValueBound("SELECT MAX(CoordID) FROM AldoraCoord", {}, 0, id);
        if (!errors.empty())
            Exec("INSERT INTO AldoraError (CoordID, " + errorColumns + ") VALUES (" + std::to_string(id.AsInt32()) + ", " +
                 errors + ")");
        return id.AsInt32();
    }
    static std::string Clause(const std::string& ids) { return " WHERE (((AldoraPoint.PointID) in (" + ids + ")))"; }
    std::vector<std::string> Write(int style, const std::string& ids, int coordKind = 1) {
        f.params.FReport = style;
        auto m = Manager(geographic.get(), coordKind);
        m->GisWhereClauses = {Clause(ids)};
        m->GisPointFilter = "((AldoraPoint.PointID) in (" + ids + "))";
        std::vector<std::string> lines;
        std::string path;
        m->WriteGisReport(13, lines, path);
        EXPECT_NE(path.find("GisReport"), std::string::npos);
        return lines;
    }
    static std::vector<std::string> Fields(const std::string& line, char separator) {
        std::vector<std::string> out;
        std::string cur;
        for (char c : line) {
            if (c == separator)
                out.push_back(cur), cur.clear();
            else
                cur += c;
        }
        out.push_back(cur);
        return out;
    }
    // cs2cs of a latitude and longitude into an EPSG system: easting, northing.
    static std::array<double, 2> Cs2cs(int epsg, double lat, double lon) {
        const std::string out = Capture("echo '" + std::to_string(lat) + " " + std::to_string(lon) +
                                        "' | cs2cs -f %.4f EPSG:4326 EPSG:" + std::to_string(epsg));
        std::array<double, 2> en{NAN, NAN};
        std::sscanf(out.c_str(), "%lf %lf", &en[0], &en[1]);
        return en;
    }
    std::string comment = "c1", commentData;
    const std::string errorColumns =
        "EType, E1, E2, E3, E4, E5, E6, HDop, VDop, TDop, PDop, HRMS, VRMS, GPS, GLO, Epochs, AntID, AntH, AntS";
};

TEST_F(GisReport, StandardLayoutTitlesRowsSigmasAndComments) {
    commentData = "first\r\nsecond";
    // Variances of 4, 9 and 16 cm² in X, Y, Z.
    Point(1, "P1", 45.5, 9.2, 120,
          "1, 0.0004, 0, 0, 0.0009, 0, 0.0016, 1.2, 1.5, 0.9, 2.25, 0.01, 0.02, 8, 6, 30, 'TRM57971.00', 1.5, 1");
    Coord(1, 45.5000001, 9.2, 120);  // a second coordinate row of the same point
    Point(2, "P2", 45.6, 9.3, 130);
    f.params.UnitLength = 3;  // feet: the sigmas of CoordKind 0 stay in metres
    f.params.FReport = 0;
    auto m = Manager(geographic.get(), 0);
    m->GisWhereClauses = {Clause("1"), Clause("2")};
    std::vector<std::string> lines;
    std::string path;
    m->WriteGisStandard(13, lines, path);
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    // Map and layer once, before the first group.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), GetStr(295) + " Job1"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), GetStr(706) + " 3"), 1);
    // Two groups, each with its points and vertices tables; P1 twice.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), GetStr(318) + " "), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), GetStr(709) + " "), 2);
    std::vector<std::string> p1;
    for (const auto& l : lines)
        if (l.rfind("P1 ", 0) == 0) p1.push_back(l);
    ASSERT_EQ(p1.size(), 2u);
    EXPECT_NE(p1[0].find("first\tsecond"), std::string::npos);
    EXPECT_NE(p1[0].find("RTK-Fix"), std::string::npos);
    EXPECT_NE(p1[0].find("TRM57971.00"), std::string::npos);
    EXPECT_TRUE(std::regex_search(p1[0], std::regex(" 0\\.0200 +0\\.0300 +0\\.0400$"))) << p1[0];
    EXPECT_NE(p1[0].find(" 4.921 "), std::string::npos) << p1[0];  // 1.5 m antenna height in feet
    EXPECT_NE(p1[0].find(GetStr(738)), std::string::npos);
    EXPECT_EQ(path, m->FileNamePrefix() + "GisReport.txt");
}

TEST_F(GisReport, StandardLayoutListsAreasByVertexWithTheirNameAndTime) {
    // An area point (object type 2, point type 2) with two vertices, and a
    // single point that belongs to a polygon object (type 6).
    Exec("INSERT INTO AldoraObject (ObjectID, MapID, Type, ObjectName, [Time]) VALUES (3, 1, 2, 'field', 1000)");
    Exec("INSERT INTO AldoraObject (ObjectID, MapID, Type, ObjectName, [Time]) VALUES (4, 1, 6, 'pond', 1000)");
    Point(1, "A", 45.5, 9.2, 120, {}, 3, 2);
    Coord(1, 45.51, 9.21, 121);
    Point(2, "S", 45.6, 9.3, 130, {}, 4, 0);
    const std::vector<std::string> lines = Write(0, "1,2");
    const auto table = [&](int title) {
        std::vector<std::string> rows;
        auto at = std::find(lines.begin(), lines.end(), GetStr(title) + " ");
        if (at == lines.end()) return rows;
        for (at += 5; at != lines.end() && !at->empty(); ++at) rows.push_back(*at);  // after title, rule, blank, caption, dashes
        return rows;
    };
    const std::vector<std::string> areas = table(708), vertices = table(709);
    // The area's name on each of its vertices, the polygon object's name on its point.
    ASSERT_EQ(areas.size(), 3u);
    EXPECT_EQ(std::count_if(areas.begin(), areas.end(), [](const std::string& l) { return l.rfind("A ", 0) == 0; }), 2);
    EXPECT_EQ(std::count_if(areas.begin(), areas.end(), [](const std::string& l) { return l.rfind("pond ", 0) == 0; }), 1);
    // Every coordinate is a vertex row ("No", four coordinate words, the
    // date and time); the area's rows carry the point's time (the fixture's
    // coordinate time too), the polygon point's row its object's time, 1000 s
    // after the GPS epoch 1980-01-06 00:00:00; all carry the comment and
    // their vertex's coordinates.
    ASSERT_EQ(vertices.size(), 3u);
    std::vector<std::vector<std::string>> words;
    for (const std::string& l : vertices) {
        std::istringstream in(l);
        words.emplace_back(std::istream_iterator<std::string>(in), std::istream_iterator<std::string>());
        ASSERT_EQ(words.back().size(), 8u) << l;
    }
    const std::string time = words[0][6] + " " + words[0][7];
    for (const std::string& l : areas) {
        EXPECT_NE(l.find(l.rfind("pond ", 0) == 0 ? " 1980-01-06 00:16:40.000 " : " " + time + " "), std::string::npos) << l;
        EXPECT_NE(l.find(" c1"), std::string::npos) << l;
        const bool ofAVertex = std::any_of(words.begin(), words.end(), [&](const std::vector<std::string>& w) {
            return l.find(" " + w[0] + " ") != std::string::npos && l.find(w[2]) != std::string::npos &&
                   l.find(w[4]) != std::string::npos && l.find(w[5]) != std::string::npos;
        });
        EXPECT_TRUE(ofAVertex) << l;
    }
}

TEST_F(GisReport, StandardHtmlPassesXmllintAndLinksToVertexRows) {
    comment = "a<b & c";
    const int c1 = Point(1, "P<1>", 45.5, 9.2, 120);
    Point(2, "L", 45.6, 9.3, 130, {}, 2, 1);
    Coord(2, 45.61, 9.31, 131);
    f.params.FTReport = 1;
    f.params.FReport = 0;
    auto m = Manager(geographic.get(), 1);
    m->GisWhereClauses = {Clause("1,2")};
    ASSERT_NE(m->WriteReport(13), "") << (errors.empty() ? "" : errors[0]);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(Capture("xmllint --html --noout '" + opened[0] + "' 2>&1"), "");
    const std::string html = ReadFile(opened[0]);
    const std::string target = "ID1_3_" + std::to_string(c1);
    EXPECT_NE(html.find("<A href=\"#" + target + "\" >" + std::to_string(c1) + "</A>"), std::string::npos);
    EXPECT_NE(html.find(std::to_string(c1) + "<A NAME=\"" + target + "\"></A>"), std::string::npos);
    EXPECT_NE(html.find("P&lt;1&gt;"), std::string::npos);
    EXPECT_NE(html.find("a&lt;b &amp; c"), std::string::npos);
    EXPECT_NE(html.find(GetStr(707)), std::string::npos);  // the polyline of the line point
}

TEST_F(GisReport, ConditionsOtherThanIdListsAreRefused) {
    Point(1, "P1", 45.5, 9.2, 120);
    auto m = Manager(geographic.get());
    std::vector<std::string> lines;
    std::string path;
    m->GisWhereClauses = {" WHERE 1=1; DROP TABLE AldoraPoint"};
    EXPECT_THROW(m->WriteGisStandard(13, lines, path), std::exception);
    m->GisPointFilter = "1) OR (1=1";
    f.params.FReport = 5;
    EXPECT_THROW(m->WriteGisReport(13, lines, path), std::exception);
    for (const char* bad : {"", "((AldoraPoint.PointID) in ())", "((AldoraPoint.PointID) in (1,))",
                            "((AldoraPoint.PointID) in (,1))", "((AldoraPoint.PointID) in (1 ,2))"}) {
        m->GisPointFilter = bad;
        if (*bad) EXPECT_THROW(m->WriteGisReport(13, lines, path), std::exception) << bad;
    }
    // A group of many points (the summary dialog lists every id) is read.
    std::string ids = "1";
    for (int i = 2; i <= 50000; ++i) ids += "," + std::to_string(i);
    f.params.FReport = 0;
    m->GisWhereClauses = {Clause(ids)};
    lines.clear();
    m->WriteGisStandard(13, lines, path);
    EXPECT_NE(std::find(lines.begin(), lines.end(), GetStr(318) + " "), lines.end());
}

TEST_F(GisReport, ItaliaDopFiguresAndIgm95UtmAgreeWithCs2cs) {
    Point(1, "P1", 43.7, 11.25, 80, "1, 0, 0, 0, 0, 0, 0, 1.2, 1.5, 0.9, 2.25, 0.01, 0.02, 8, 6, 30, 'ANT', 1.5, 0");
    for (const bool zone32 : {false, true}) {
        f.params.FReport = 1;
        auto m = Manager(geographic.get());
        m->Utm32 = zone32;
        m->GisWhereClauses = {Clause("1")};
        std::vector<std::string> lines;
        std::string path;
        m->WriteGisItalia(lines, path);
        ASSERT_EQ(lines.size(), 1u);
        const auto v = Fields(lines[0], '|');
        ASSERT_EQ(v.size(), 18u) << lines[0];
        EXPECT_EQ(v[0], "P1");
        EXPECT_EQ(v[5], "1.500");
        EXPECT_EQ(v[11], "14");
        EXPECT_EQ(v[12], "36");
        EXPECT_EQ(v[13], "22");
        EXPECT_EQ(v[17], " ");
        // IGM95 / UTM 32N and 33N (ETRS89 realisation, as our system's transformation is none).
        const auto en = Cs2cs(zone32 ? 3064 : 3065, 43.7, 11.25);
        ASSERT_NE(v[1], "None") << lines[0];
        EXPECT_NEAR(std::stod(v[1]), en[1], 0.001) << lines[0];
        EXPECT_NEAR(std::stod(v[2]), en[0], 0.001) << lines[0];
    }
}

// Zero EOV shift grids and a zero VITEL geoid over Hungary in the library's formats.
void WriteZeroHungarianGrids(const std::filesystem::path& folder) {
    const auto put = [](std::vector<char>& b, size_t at, double v) { std::memcpy(b.data() + at, &v, 8); };
    const auto extent = [&](std::vector<char>& b) {
        put(b, 12, 400000), put(b, 20, 0), put(b, 28, 10000), put(b, 36, 400000), put(b, 44, 1000000), put(b, 52, 10000);
    };
    std::vector<char> eov(76 + 41 * 61 * 8, 0);
    const int32_t code = 11;
    std::memcpy(eov.data() + 8, &code, 4);
    extent(eov);
    put(eov, 60, 1000), put(eov, 68, 1000);
    std::ofstream(folder / "HungaryDigMdl.bin", std::ios::binary).write(eov.data(), static_cast<std::streamsize>(eov.size()));
    std::vector<char> geoid(68 + 41 * 61 * 4, 0);
    std::memcpy(geoid.data(), "GEOID101", 8);
    const int32_t interpolation = 1;
    std::memcpy(geoid.data() + 8, &interpolation, 4);
    extent(geoid);
    std::ofstream(folder / "HungaryGeoid2009.bin", std::ios::binary)
        .write(geoid.data(), static_cast<std::streamsize>(geoid.size()));
}

TEST_F(GisReport, HungarySplitsLongNamesOverThreeLines) {
    const std::string grids = f.db.File("grids");
    std::filesystem::create_directories(grids);
    WriteZeroHungarianGrids(grids);
    SetDataPath(grids + "/");
    Point(1, "ABCDEFGHIJKLMNOPQRSTUVWXY", 47.5, 19.05, 150,
          "1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1.5, 0.01, 0.02, 8, 6, 30, 'ANTENNA-TYPE-TWENTY!', 1.5, 1");
    const auto lines = Write(2, "1");
    std::string record;
    for (const auto& l : lines)
        if (l.rfind("ABCDEFGHIJ ", 0) == 0) record = l;
    ASSERT_FALSE(record.empty());
    std::vector<std::string> three;
    std::stringstream s(record);
    for (std::string l; std::getline(s, l);) three.push_back(l);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[1].substr(0, 11), "KLMNOPQRST ");
    EXPECT_EQ(three[2].substr(0, 11), "UVWXY      ");
    EXPECT_EQ(three[1].substr(11, 13), "ANTENNA-TYPE-");
    EXPECT_EQ(three[2].substr(11, 7), "TWENTY!");
    // EOV easting and northing of 19.05 E 47.5 N 150 m with the definition's own datum shift and
    // zero grids: cct -d 4 +proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step
    // +proj=cart +ellps=WGS84 +step +inv +proj=helmert +x=52.7289 +y=-71.1477 +z=-13.8316
    // +rx=0.316647 +ry=0.106728 +rz=0.378279 +s=0.989578 +convention=position_vector +step +inv
    // +proj=cart +a=6378160 +rf=298.247167427 +step +proj=somerc +lat_0=47.144393733536
    // +lon_0=19.0485717777778 +k_0=0.99993 +x_0=650000 +y_0=200000 +a=6378160 +rf=298.247167427
    // gives 650191.7212 239562.6188 (EPSG:23700's default operation takes another datum shift, and
    // its origin latitude 47 08 39.8174 is rounded from the 39.817441 of the EOV sphere's constants).
    EXPECT_NEAR(std::stod(three[1].substr(39, 19)), 650191.7212, 0.001) << three[1];
    EXPECT_NEAR(std::stod(three[1].substr(59, 19)), 239562.6188, 0.001) << three[1];
    // The job block of the receiver precedes the station block.
    EXPECT_NE(std::find(lines.begin(), lines.end(), WPadRight(GetStr(657), 17) + " : R10"), lines.end());
    SetDataPath({});
}

TEST_F(GisReport, LithuaniaPointsAgreeWithCs2csAndCountNoBases) {
    Point(1, "P1", 54.7, 25.3, 150, "1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1.5, 0.01, 0.02, 8, 6, 30, 'A', 1.5, 1");
    const auto lines = Write(3, "1");
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[1], "[RTK BASES]");
    EXPECT_EQ(lines[2], "Count: 0");
    EXPECT_EQ(lines[4], "[SURVEY POINTS]");
    EXPECT_EQ(lines[5], "Count: 1");
    const auto v = Fields(lines[6], ',');
    ASSERT_EQ(v.size(), 22u);
    EXPECT_EQ(v[7], "RTK-Fix");
    EXPECT_EQ(v[13], "0");
    EXPECT_EQ(v[15], "0.000");
    EXPECT_EQ(v[20].front(), '"');
    // EPSG:3346 gives northing before easting.
    const auto ne = Cs2cs(3346, 54.7, 25.3);
    EXPECT_NEAR(std::stod(v[1]), ne[0], 0.001) << lines[6];
    EXPECT_NEAR(std::stod(v[2]), ne[1], 0.001) << lines[6];
}

TEST_F(GisReport, TurkeyPointsAgreeWithCs2csOnTuref) {
    Point(1, "P1", 39.9, 32.85, 900, "1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1.5, 0.03, 0.04, 8, 6, 30, 'A', 1.5, 0");
    const auto lines = Write(4, "1");
    ASSERT_EQ(lines.size(), 1u);
    const auto v = Fields(lines[0], ';');
    ASSERT_EQ(v.size(), 12u) << lines[0];
    // The 3-degree zone at 33 E on TUREF, East before North: EPSG:5255 gives northing, easting.
    const auto ne = Cs2cs(5255, 39.9, 32.85);
    ASSERT_NE(v[9], "None") << lines[0];
    EXPECT_NEAR(std::stod(v[9]), ne[1], 0.001) << lines[0];
    EXPECT_NEAR(std::stod(v[10]), ne[0], 0.001) << lines[0];
    EXPECT_NEAR(std::stod(v[11]), 900, 0.001) << lines[0];  // no vertical system: the ellipsoidal height
}

TEST_F(GisReport, CsvLayoutsRmsNinetyFivePercentErrorAndQuotedComments) {
    // At latitude 0, longitude 0, east is Y and north is Z: σE 0.03 m, σN 0.04 m.
    comment = "a;b \"q\"";
    Point(1, "P1", 0, 0, 10, "1, 0.0001, 0, 0, 0.0009, 0, 0.0016, 1, 1, 1, 1.5, 0.03, 0.04, 8, 6, 30, 'A', 1.5, 0");
    const auto turkey = Write(4, "1");
    ASSERT_EQ(turkey.size(), 1u);
    EXPECT_EQ(Fields(turkey[0], ';').at(5), "0.050");
    const auto poland = Write(5, "1");
    ASSERT_EQ(poland.size(), 1u);
    const std::string csv = f.db.File("poland.csv");
    std::ofstream(csv) << poland[0] << "\n";
    // Python's csv module reads the quoted comment as one field.
    const std::string py = Capture("/usr/bin/python3 -c \"import csv,sys; r=next(csv.reader(open('" + csv +
                                   "'), delimiter=';')); print(len(r)); print(r[6]); print(r[19])\"");
    EXPECT_EQ(py, "20\na;b \"q\"\n0.100\n");
    const auto czech = Write(6, "1");
    ASSERT_EQ(czech.size(), 1u);
    const std::string date = Fields(czech[0], ';').at(1);
    EXPECT_EQ(date.size(), 11u);
    EXPECT_EQ(date.back(), ' ');
}

}  // namespace
