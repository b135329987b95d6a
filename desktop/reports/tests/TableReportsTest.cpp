/*
 * Checks the escaping helpers, the antenna offset and the tables and files written for the
 * navigation, C-file, GGA and kinematic reports. Record sets come from imported RINEX files or
 * from rows inserted by AddRecordset; a manager from the fixture then defines the columns of a
 * table and fills its rows, in that order. The same kind number goes to both calls: 0 for
 * navigation, 7 for the C-file and 10 for GGA. Expected values come from other programs, such as
 * CartConvert and sqlite3, or are worked out by hand.
 */
#include "ReportTestSupport.h"

#include "coordsys/legacy/LegacyDisplay.h"
#include "core/GeoRoutines.h"
#include "core/TextRoutines.h"
#include "gnss/Antenna.h"
#include "processing/ProcessObjects.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"
#include "reports/HtmlReport.h"

#include <cstdio>
#include <clocale>
#include <regex>

namespace qvx {
namespace {

using reporttest::Capture;
using reporttest::ReadFile;
using reporttest::ReportFixture;
using reporttest::Shell;

TEST(HtmlText, MarkupCharactersAreEscapedAndTheRestKept) {
    // Text that already looks like an entity is escaped again: the & of "&amp;" becomes
    // "&amp;amp;". The last pair gives its lengths, since a zero byte would otherwise end the
    // string: 3 letters, the zero and 1 sign make 5 bytes, and with "&lt;" it is 8.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain 1.234", "plain 1.234"},
        {"&", "&amp;"},
        {"<b>&amp;</b>", "&lt;b&gt;&amp;amp;&lt;/b&gt;"},
        {"a&&b", "a&amp;&amp;b"},
        // each markup character alone, first, inside and last
        {">a", "&gt;a"},
        {"a > b", "a &gt; b"},
        {"x<", "x&lt;"},
        {"\"quoted\" 'text' \xC2\xB0", "\"quoted\" 'text' \xC2\xB0"},
        {std::string("nul\0<", 5), std::string("nul\0&lt;", 8)},
    };
    for (const auto& [text, html] : cases) EXPECT_EQ(HtmlEscape(text), html) << text;
}

// Attribute values take the quotes too (HTML's rules for quoted attribute
// values); picture names keep ASCII letters, digits, '.', '_' and '-'.
TEST(HtmlText, AttributesAndPictureNamesHoldNoQuote) {
    // A double quote would end the attribute and let the rest of the text add new ones, such as
    // the onerror in the second pair; as an entity it stays part of the value.
    const std::pair<std::string, std::string> attributes[] = {
        {"plain_1.png", "plain_1.png"},
        {"x\" onerror=\"alert(1)\" y=\"", "x&quot; onerror=&quot;alert(1)&quot; y=&quot;"},
        {"it's <&>", "it&#39;s &lt;&amp;&gt;"},
    };
    for (const auto& [text, html] : attributes) EXPECT_EQ(HtmlAttributeEscape(text), html) << text;
    // Each byte outside the permitted set becomes one underscore, so the two-byte letter and the
    // slash of the third name give three. The dots inside that name stay, but an empty name and
    // ".." alone are replaced by "Map".
    const std::pair<std::string, std::string> pictures[] = {
        {"P_25.01.01_0905_StopsReport", "P_25.01.01_0905_StopsReport"},
        {"x\" onerror=\"t='1'\" y=\"_25", "x__onerror__t__1___y___25"},
        {"\xD0\x9F/../a b", "___.._a_b"},
        {"", "Map"},
        {"..", "Map"},
    };
    for (const auto& [name, safe] : pictures) EXPECT_EQ(SafePictureName(name), safe) << name;
}

Vec3 ParseXYZ(const std::string& text) {
    // The vector starts at zero, so a number that can't be read leaves its axis at 0.
    Vec3 v{};
    std::sscanf(text.c_str(), "%lf %lf %lf", &v[0], &v[1], &v[2]);
    return v;
}

// The offset of a local east, north, up vector at a point as GeographicLib
// moves it: the local point back to geodetic, both to geocentric, the difference.
Vec3 CartConvertOffset(double lat, double lon, double n, double e, double u) {
    char cmd[256];
    // The first CartConvert takes a local point around the origin at height 0 back to geodetic,
    // the second takes that to geocentric. It reads east, north, up, so e stands before n here,
    // unlike in the parameters. The values are passed with three decimals, so offsets should be
    // whole millimetres.
    std::snprintf(cmd, sizeof cmd, "echo '%.3f %.3f %.3f' | CartConvert -l %.12f %.12f 0 -r -p 10 | CartConvert -p 10", e, n, u,
                  lat, lon);
    const Vec3 p = ParseXYZ(Capture(cmd));
    // The origin itself in geocentric coordinates, to be subtracted from the moved point.
    std::snprintf(cmd, sizeof cmd, "echo '%.12f %.12f 0' | CartConvert -p 10", lat, lon);
    const Vec3 o = ParseXYZ(Capture(cmd));
    return {p[0] - o[0], p[1] - o[1], p[2] - o[2]};
}

TEST(AntennaOffset, RotatedAsCartConvertRotatesIt) {
    // The places cover both hemispheres each way, a point near the pole and the origin of the
    // grid. At 0, 0 the axes line up, so 1 north, 1 east and 1 up are simply z, y and x of 1 each.
    struct Case {
        double lat, lon, n, e, u;
    } cases[] = {{48.5, 11.25, 0.1, 0.2, 1.5}, {-33.9, 151.2, -0.3, 0.05, 2.0}, {0, 0, 1, 1, 1}, {89.0, -120.0, 0.1, 0.2, 1.5}};
    for (const Case& c : cases) {
        const Vec3 mine = AntennaOffsetXYZ(c.lat, c.lon, c.n, c.e, c.u);
        const Vec3 ref = CartConvertOffset(c.lat, c.lon, c.n, c.e, c.u);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(mine[k], ref[k], 1e-6) << c.lat << " " << c.lon << " axis " << k;
    }
}

// Adds a geocentric system to the fixture, for the tables that list X, Y and Z instead of latitude
// and longitude.
class TableReports : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        ecef = std::make_unique<TQVX_YQVCoordSys>();
        ecef->LoadFromXml("ECEF", "WGS 84", wgs84::GeocentricDefinition());
    }
    std::unique_ptr<TQVX_YQVCoordSys> ecef;
};

// The stored epoch positions of a record set, read with the sqlite3 program.
std::vector<std::string> StoredPositions(const std::string& projectFile, int recId) {
    // Reading with another program keeps the reference apart from the project's own database code.
    // Y is selected before X because the table's "X" column holds the geocentric Y and its "Y"
    // column the geocentric X. Leaving out disabled epochs and sorting by time make line k match
    // table row k.
    const std::string out =
        Capture("sqlite3 '" + projectFile + "' \"SELECT printf('%.4f|%.4f|%.4f', Y, X, Z) FROM Epochs WHERE RecID = " +
                std::to_string(recId) + " AND Enabled <> 0 ORDER BY GPSTime\"");
    return SplitToStrings(out, "\n", true);
}

TEST_F(TableReports, NavigationPositionsOfRealRecordSets) {
    f.manager->ImportNavigationFiles({managertest::TestFile("rinex/07590920.05n"), managertest::TestFile("rinex/30400920.05n")});
    f.Import({f.Copy("rinex/07590920.05o", "07590920.05o"), f.Copy("rinex/30400920.05o", "30400920.05o")});
    const std::vector<TQVX_Recordset*> sets = f.Recordsets();
    ASSERT_EQ(sets.size(), 2u);
    auto m = Manager(ecef.get(), 0);
    TReportItems items(sets.begin(), sets.end());
    for (size_t i = 0; i < sets.size(); ++i) {
        TQVX_Recordset* r = sets[i];
        r->Antenna->Clear();  // zero offsets: the stored positions themselves
        TQVX_MemTable t;
        m->DefineTableColumns(0, t, true, false);
        m->FillTableRows(static_cast<int>(i), 0, &items, t);
        const std::vector<std::string> stored = StoredPositions(f.db.File("p.wqa"), r->ID);
        ASSERT_FALSE(stored.empty());
        ASSERT_EQ(t.RowCount(), stored.size());
        // Every 97th row is compared; the equal row counts asserted above keep stored[k] in range.
        for (size_t k = 0; k < t.RowCount(); k += 97)
            EXPECT_EQ(t.Get(k, "X").AsString() + "|" + t.Get(k, "Y").AsString() + "|" + t.Get(k, "Z").AsString(), stored[k]);
        EXPECT_EQ(t.Get(0, "No").AsInt64(), 1);
        // North 0.1, east 0.2, up 1.5 move every position by the rotated offset.
        r->Antenna->DeltaN = 0.1;
        r->Antenna->DeltaE = 0.2;
        r->Antenna->Height = 1.5;
        const AntennaOffsets o = r->Antenna->GetOffsets();
        double lat, lon, h;
        // One position of the record set gives the latitude and longitude for turning the offset,
        // and the same turned offset is then expected in every row.
        XYZToBLH(r->X, r->Y, r->Z, nullptr, lat, lon, h);
        const Vec3 off = CartConvertOffset(lat, lon, o.North, o.East, o.Up);
        TQVX_MemTable moved;
        m->DefineTableColumns(0, moved, true, false);
        m->FillTableRows(static_cast<int>(i), 0, &items, moved);
        // The offset is subtracted from the stored position. Since the column "Y" holds geocentric
        // X, it goes with off[0], and "X" goes with off[1]. Both tables are rounded to four
        // decimals, up to 0.5e-4 each, which the tolerance of 1.5e-4 covers.
        for (size_t k = 0; k < moved.RowCount(); k += 131) {
            const double y = std::stod(t.Get(k, "Y").AsString()), x = std::stod(t.Get(k, "X").AsString());
            EXPECT_NEAR(std::stod(moved.Get(k, "Y").AsString()), y - off[0], 1.5e-4);
            EXPECT_NEAR(std::stod(moved.Get(k, "X").AsString()), x - off[1], 1.5e-4);
        }
    }
    // The written report: header, per record set its four lines and the table.
    const std::string path = [&] {
        for (TQVX_Recordset* r : sets) m->Items(0).push_back(r);
        return m->WriteReport(0);
    }();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path, Folder() + "P_25.01.01_0905_NavigationReport.txt");
}

// A record set of epochs at chosen positions, one a second.
int AddRecordset(TXNV_Database& db, const std::vector<Vec3>& xyz, int64_t firstSecond) {
    // The record set takes the first position as its own, so xyz must hold at least one.
    db.ExecuteBound("INSERT INTO Recordset (FileID, Name, RecType, X, Y, Z) VALUES (1, 'ROVER1', 1, ?, ?, ?)",
                    {xyz[0][0], xyz[0][1], xyz[0][2]});
    dao::Variant id;
    // Finds the row just inserted by its number, which relies on new rows getting the highest
    // RecID.
    db.QueryValueBound("SELECT Max(RecID) FROM Recordset", {}, 0, id);
    // A Currency holds its value times 10000 as an integer, so second 1 400 000 000 goes in as 14
    // 000 000 000 000. Each further position is one second later.
    for (size_t i = 0; i < xyz.size(); ++i)
        db.ExecuteBound(
            "INSERT INTO Epochs (FileID, RecID, GPSTime, X, Y, Z, NumSat, RMS, PDOP, Enabled) VALUES (1, ?, ?, ?, ?, ?, 7, 0.5, "
            "1.8, -1)",
            {id.AsInt32(), dao::Currency{(firstSecond + static_cast<int64_t>(i)) * 10000}, xyz[i][0], xyz[i][1], xyz[i][2]});
    return id.AsInt32();
}

TEST_F(TableReports, CFileRowsVelocitiesAndHemispheres) {
    double x0, y0, z0;
    BLHToXYZ(-33.5, 151.25, 20.0, nullptr, x0, y0, z0);
    // Half a metre to the east between epochs one second apart makes an east velocity of 0.5000
    // and a north velocity of 0.0000. The first row has no earlier epoch to compare with, so its
    // velocity is null.
    const Vec3 east = AntennaOffsetXYZ(-33.5, 151.25, 0, 0.5, 0);
    const int id = AddRecordset(*f.db.project, {{x0, y0, z0}, {x0 + east[0], y0 + east[1], z0 + east[2]}}, 1'400'000'000);
    TQVX_Recordset r(f.db.project.get(), f.db.param.get());
    // The ID is what ties this hand-made object to the rows inserted above.
    r.ID = id;
    r.Name = "ROVER1";
    auto m = Manager(geographic.get());
    TMemField dummy;
    TQVX_MemTable t;
    m->DefineTableColumns(7, t, true, false);
    const TReportItems items{&r};
    m->FillTableRows(0, 7, &items, t);
    ASSERT_EQ(t.RowCount(), 2u);
    // The site column takes the first four characters of the name: ROVER1 gives ROVE.
    EXPECT_EQ(t.Get(0, "SITE").AsString(), "ROVE");
    EXPECT_TRUE(t.Get(0, "V_EAST").IsNull());
    // The hemisphere is a letter in front, so -33.5 prints without its sign.
    EXPECT_EQ(t.Get(0, "LATITUDE").AsString(), "S 33.50000000");
    EXPECT_EQ(t.Get(0, "LONGITUDE").AsString(), "E 151.25000000");
    EXPECT_EQ(FieldText(t.FieldByName("V_EAST"), t.Get(1, "V_EAST")), "0.5000");
    EXPECT_EQ(FieldText(t.FieldByName("V_NORTH"), t.Get(1, "V_NORTH")), "0.0000");
    // GPS 1 400 000 000 s is 2024-05-17 16:53:02 UTC (18 leap seconds; python3 datetime).
    EXPECT_EQ(t.Get(0, "Time").AsString(), "05/17/24 165302.000");
    std::vector<std::string> lines;
    std::string file;
    m->WriteCFileReport(items, lines, file);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::string(33, ' ') + "Ashtech C-file");
    EXPECT_NE(lines[1].find("SITE"), std::string::npos);
    EXPECT_EQ(lines[2].find("--"), std::string::npos);  // no dash line
    EXPECT_EQ(file, Folder() + "P_25.01.01_0905_CFileReport.txt");
}

TEST_F(TableReports, CFileAndGgaRowsOnTheUserDatum) {
    // WGS 84 55.75 N 37.6 E 150 m on the template's datum 5004 (Krassovsky,
    // seven parameters): cct as in the exports' test gives
    // 55.7499577022 37.6018744105 145.4353765137.
    double x0, y0, z0;
    BLHToXYZ(55.75, 37.6, 150.0, nullptr, x0, y0, z0);
    const int id = AddRecordset(*f.db.project, {{x0, y0, z0}}, 1'400'000'000);
    TQVX_Recordset r(f.db.project.get(), f.db.param.get());
    r.ID = id;
    r.Name = "ROVER1";
    // The display classes are installed before the datum is chosen, and both are undone at the end
    // of the test so that the datum doesn't reach the tests after it.
    InstallLegacyDisplay();
    ASSERT_TRUE(f.props.SetUserDatum(5004));
    f.props.SetDisplayCoordSys(118);
    auto m = Manager(geographic.get());
    const TReportItems items{&r};
    TQVX_MemTable t;
    m->DefineTableColumns(7, t, true, false);
    m->FillTableRows(0, 7, &items, t);
    ASSERT_EQ(t.RowCount(), 1u);
    // The reference values rounded to eight decimals; without the datum change the row would read
    // N 55.75000000.
    EXPECT_EQ(t.Get(0, "LATITUDE").AsString(), "N 55.74995770");
    EXPECT_EQ(t.Get(0, "LONGITUDE").AsString(), "E 37.60187441");
    EXPECT_NEAR(t.Get(0, "HI").AsDouble(), 145.4353765137, 1e-6);
    TQVX_MemTable g;
    m->DefineTableColumns(10, g, true, false);
    m->FillTableRows(0, 10, &items, g);
    ASSERT_EQ(g.RowCount(), 1u);
    // 0.7499577022° = 44.997462132', 0.6018744105° = 36.11246463'.
    EXPECT_EQ(g.Get(0, "LATITUDE").AsString(), "5544.9974621");
    EXPECT_EQ(g.Get(0, "LONGITUDE").AsString(), "03736.1124646");
    SetLegacyDisplayFactory(nullptr);
    f.props.LegacyDisplay.reset();
}

// The epochs' RMS and PDOP are stored as single floats: the navigation
// table prints them through its formats (0.7301, 1.8), in the text and in
// the HTML, never as widened doubles (0.73006552457809448).
TEST_F(TableReports, NavigationNumbersThroughTheirFormats) {
    double x, y, z;
    BLHToXYZ(48.0, 11.0, 500.0, nullptr, x, y, z);
    const int id = AddRecordset(*f.db.project, {{x, y, z}, {x + 1, y, z}}, 1'400'000'000);
    f.db.project->ExecuteBound("UPDATE Epochs SET RMS = 0.73006552457809448, PDOP = 1.8 WHERE RecID = ?", {id});
    TQVX_Recordset r(f.db.project.get(), f.db.param.get());
    r.ID = id;
    r.Name = "ROVER1";
    r.RecType = 1;
    // A digit, a point and seven or more decimals: numbers printed with four decimals pass, a
    // single float widened to double does not.
    static const std::regex widened(R"([0-9]\.[0-9]{7,})");
    for (int type : {0, 1}) {
        f.params.FTReport = type;
        opened.clear();
        // A new manager for each file type, so its list holds this one record set and nothing from
        // the pass before.
        auto m = Manager(ecef.get(), 0);
        m->Items(0).push_back(&r);
        const std::string path = m->WriteReport(0);
        ASSERT_FALSE(path.empty());
        // The text report is UTF-16LE and has to be converted, while the HTML page is read as it
        // is from the file that was opened.
        const std::string text = type == 0 ? Capture("iconv -f UTF-16LE -t UTF-8 '" + path + "'") : ReadFile(opened.at(0));
        EXPECT_NE(text.find("0.7301"), std::string::npos) << text;
        std::smatch hit;
        EXPECT_FALSE(std::regex_search(text, hit, widened)) << hit.str(0);
    }
}

TEST_F(TableReports, GgaSentencesPaddedWithDotWhateverTheLocale) {
    double x0, y0, z0;
    BLHToXYZ(55.5, 7.25, 100.0, nullptr, x0, y0, z0);
    double x1, y1, z1;
    BLHToXYZ(-45.5, -7.25, 100.0, nullptr, x1, y1, z1);
    const int id = AddRecordset(*f.db.project, {{x0, y0, z0}, {x1, y1, z1}}, 1'400'000'000);
    TQVX_Recordset r(f.db.project.get(), f.db.param.get());
    r.ID = id;
    r.Name = "ROVER1";
    auto m = Manager(geographic.get());
    const char* old = std::setlocale(LC_ALL, nullptr);
    // The text behind the returned pointer may be overwritten by the next setlocale call, so it is
    // copied before the locale changes.
    const std::string saved = old ? old : "C";
    // If the locale is not installed the call returns null and changes nothing, and the test goes
    // on in the current one.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    std::vector<std::string> lines;
    std::string file;
    const TReportItems items{&r};
    m->WriteGGAReport(items, lines, file);
    // Restored before the first assertion, as a failing ASSERT leaves the test at once and would
    // carry the German locale into the next ones.
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_EQ(lines.size(), 4u);
    // No orbits in the project: HDOP 50.0; a record set's quality 0 and a whole-number height.
    EXPECT_EQ(lines[0], "$GPGGA,165302.00,5530.0000000,N,00715.0000000,E,0,7,50.0,100,M,0,M,000,0000");
    // The second epoch is one second later, and its negative coordinates show as S and W with
    // unsigned values: 45.5° is 45° 30', written 4530.
    EXPECT_EQ(lines[1], "$GPGGA,165303.00,4530.0000000,S,00715.0000000,W,0,7,50.0,100,M,0,M,000,0000");
    EXPECT_TRUE(lines[2].empty() && lines[3].empty());
    if (!german) GTEST_LOG_(INFO) << "de_DE.UTF-8 is not installed; the separator was checked in the C locale only";
}

TEST_F(TableReports, KinematicBlockDashLine) {
    // A base site and a kinematic solution without results.
    TQVX_Site site(f.db.project.get());
    site.SiteName = "BASE";
    BLHToXYZ(48.0, 11.0, 500.0, nullptr, site.X, site.Y, site.Z);
    TQVX_Recordset base(f.db.project.get(), f.db.param.get()), rover(f.db.project.get(), f.db.param.get());
    base.Name = "BASE0010";
    base.Site = &site;
    base.RecType = 0;
    rover.Name = "A-much-longer-rover-name";
    rover.RecType = 1;
    TQVX_Vector v(f.db.project.get());
    v.Rec1 = &base;
    v.Rec2 = &rover;
    TQVX_Solution s(f.db.project.get(), &v);
    s.VectorType = 1;
    s.ID = 99;
    auto m = Manager(geographic.get());
    f.params.ReportSeparator = "||";
    std::vector<std::string> lines;
    std::string file;
    m->WriteKinematicReport({&s}, lines, file);
    ASSERT_GE(lines.size(), 5u);
    // The first column is as wide as the longest name plus one blank: 24 characters give 25, and
    // the dash line is then 25 + 85 = 110 long. The name is chosen longer than the caption "Base",
    // so that it decides the width.
    const int W = static_cast<int>(rover.Name.size()) + 1;
    EXPECT_EQ(lines[2], std::string(static_cast<size_t>(W + 85), '-'));
    EXPECT_EQ(lines[1].substr(0, static_cast<size_t>(W)), WPadCenter("Base", W));
    // The leading blank and the 24 characters fill the 25 columns exactly.
    EXPECT_EQ(lines[4].substr(0, static_cast<size_t>(W)), WPadRight(" " + rover.Name, W));
    EXPECT_EQ(file, Folder() + "P_25.01.01_0905_KinematicReport.txt");
}

}  // namespace
}  // namespace qvx
