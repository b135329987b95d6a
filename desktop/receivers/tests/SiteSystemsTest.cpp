// Reference-station networks from aps.cfg (the pull-parser walk, defaults,
// extension rows, protected passwords, a stored copy without passwords, a
// damaged file) and station lists of the four layouts, whose latitude,
// longitude and height are checked against GeographicLib's CartConvert -r.
#include "receivers/SiteSystems.h"
#include "receivers/StationImport.h"

#include "GnssTestDb.h"
#include "LoopbackPeers.h"
#include "core/ProgramDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace qvx;
using qvx::test::RunShell;
namespace fs = std::filesystem;

namespace {

// The temporary stream closes at the end of its statement, so the file is complete before the path
// is returned. Binary mode keeps line ends and 8-bit bytes exactly as given. A second call with
// the same name replaces the file, which the loops over cases rely on.
std::string Write(GnssTestDb& db, const std::string& name, const std::string& text) {
    const std::string path = db.File(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Turns a NULL into the text "<null>", so a comparison can tell a column left unset from one
// holding an empty string. Booleans come out as "True", as the check of [default] shows.
std::string Value(TXNV_Database& d, const std::string& sql, std::initializer_list<dao::Variant> args = {}) {
    dao::Variant v;
    d.QueryValueBound(sql, args, 0, v);
    return v.IsNull() ? std::string("<null>") : v.AsString();
}

// A NULL becomes NaN, which no comparison accepts, so a value that was not stored fails
// EXPECT_NEAR, EXPECT_EQ and EXPECT_GT alike instead of passing as zero.
double Number(TXNV_Database& d, const std::string& sql, std::initializer_list<dao::Variant> args = {}) {
    dao::Variant v;
    d.QueryValueBound(sql, args, 0, v);
    return v.IsNull() ? NAN : v.AsDouble();
}

}  // namespace

TEST(SiteSystems, ApsConfigFillsTheTablesAndItsCopyKeepsNoPassword) {
    GnssTestDb db;
    // Names the key file through the environment, and must come before the import, which protects
    // passwords with it. ReadSitePassword needs the same key later in the test.
    setenv("MZ_SECRET_KEY_FILE", db.File("secret.key").c_str(), 1);
    TXNV_Database& p = *db.param;
    // A system known before, with three extension rows.
    p.Execute("INSERT INTO SiteSystem (SysName, host, [hidden]) VALUES ('CORS', 'old.example.org', FALSE)");
    // The number is kept so that it can be compared after the import: a changed SysID would mean
    // the row was replaced and its coordinate and extension rows cut loose.
    const std::string cors = Value(p, "SELECT SysID FROM SiteSystem WHERE SysName = 'CORS'");
    // This row must be filled anew by the import, not joined by a second one. The count of two
    // coordinate rows further down, one for CORS and one for EPN, depends on that.
    p.ExecuteBound("INSERT INTO SiteSystemCoordinates (SysId, file) VALUES (?, 'old')", {std::stoi(cors)});
    // One row more than the two extensions the configuration gives for CORS, to show what happens
    // to the surplus.
    for (const char* e : {".old1", ".old2", ".old3"})
        p.ExecuteBound("INSERT INTO SiteSystemCoordinatesExt (SysID, ext, cext, cutil) VALUES (?, ?, '', '')",
                       {std::stoi(cors), std::string(e)});
    // Four systems, each with a purpose: NO sits in a list one level too deep, under Ignored; CORS
    // has a row already and gives no coordinate host of its own; NOHOST lacks a required
    // attribute; EPN has its own coordinate host and login. EPN's password is in single quotes
    // with a character reference, so both the quoting and the decoding are exercised.
    const std::string cfg = Write(
        db, "cfg.xml",
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
        "<Root><Other><Parametrs><Ignored><SiteSystems><SiteSystem Name=\"NO\" Host=\"h\" DirFiles=\"d\" FilesNames=\"f\"/>"
        "</SiteSystems></Ignored>\n"
        "<SiteSystems>\n"
        "  <SiteSystem Name=\"CORS\" Host=\"ftp.cors.example.org\" DirRoot=\"/cors\" DirFiles=\"rinex/@y/@d\" "
        "FilesNames=\"@s@d0.@yo.gz\" DirFilesN=\"rinex/@y/@d\" FilesNamesN=\"@s@d0.@yn.gz\" User=\"anonymous\" "
        "Password=\"mail@example.org\" DirCoords=\"coord\" CoordsFileName=\"cors_coord\" CoordsFileNameExt=\".txt|.crd\"/>\n"
        "  <SiteSystem Name=\"NOHOST\" DirFiles=\"d\" FilesNames=\"f\"/>\n"
        "  <SiteSystem Name=\"EPN\" Host=\"ftp.epn.example.org\" DirFiles=\"obs\" FilesNames=\"@s@d0.@yd.Z\" "
        "HostCrd=\"crd.epn.example.org\" UserCrd=\"u2\" PasswordCrd='p&amp;2' CoordsFileName=\"EPN_A\"/>\n"
        "</SiteSystems>\n</Parametrs></Other></Root>\n");
    const fs::path common = db.File("common");
    ASSERT_TRUE(UpdateSiteSystemsFromConfig(p, cfg, common.string()));

    EXPECT_EQ(Value(p, "SELECT Count(*) FROM SiteSystem"), "2");  // NO was outside the list, NOHOST lacks its host
    // The known system is found by its name and updated in place, so its number holds.
    EXPECT_EQ(Value(p, "SELECT SysID FROM SiteSystem WHERE SysName = 'CORS'"), cors);
    EXPECT_EQ(Value(p,
                    "SELECT host & '|' & root & '|' & dir & '|' & fname & '|' & nname FROM SiteSystem "
                    "WHERE SysName = 'CORS'"),
              "ftp.cors.example.org|/cors|rinex/@y/@d|@s@d0.@yo.gz|@s@d0.@yn.gz");
    // No attribute of the CORS element ends up in gname, and the column reads NULL, not an empty
    // string.
    EXPECT_EQ(Value(p, "SELECT gname FROM SiteSystem WHERE SysName = 'CORS'"), "<null>");
    // The password is stored protected and read back.
    const std::string stored = Value(p, "SELECT pswd FROM SiteSystem WHERE SysName = 'CORS'");
    EXPECT_EQ(stored.find("mail@example.org"), std::string::npos);
    // The round trip completes the check before it: the stored text does not show the password,
    // yet it yields it again with the key file named above.
    EXPECT_EQ(ReadSitePassword(stored), "mail@example.org");
    // The command-line sqlite3 reads the database file by itself, so this check does not pass
    // through the code under test. Its output ends in a line feed, hence "0\n".
    EXPECT_EQ(RunShell("sqlite3 '" + db.File("Param.zqd") + "' \"SELECT Count(*) FROM SiteSystem WHERE pswd LIKE '%mail%'\""),
              "0\n");
    // Coordinates: the host and login of the system where the row has none of its own.
    EXPECT_EQ(Value(p,
                    "SELECT ftp & '|' & host & '|' & dir & '|' & file & '|' & [user] & '|' & DatumStr "
                    "FROM SiteSystemCoordinates WHERE SysId = ?",
                    {std::stoi(cors)}),
              "ftp.cors.example.org|ftp.cors.example.org|coord|cors_coord|anonymous|itrf2008");
    EXPECT_EQ(Value(p, "SELECT [default] FROM SiteSystemCoordinates WHERE SysId = ?", {std::stoi(cors)}), "True");
    // Two extensions over three rows: the first two take them, the third stays.
    std::vector<std::string> exts;
    // Ordering by rowid gives the rows in the order they were inserted, which shows that .old1
    // became .txt and .old2 became .crd in place.
    for (auto rs =
             p.OpenRecordsetBound("SELECT ext FROM SiteSystemCoordinatesExt WHERE SysID = ? ORDER BY rowid", {std::stoi(cors)});
         !rs->Eof(); rs->MoveNext())
        exts.push_back(rs->GetValue("ext").AsString());
    EXPECT_EQ(exts, (std::vector<std::string>{".txt", ".crd", ".old3"}));
    const std::string epn = Value(p, "SELECT SysID FROM SiteSystem WHERE SysName = 'EPN'");
    // HostCrd and UserCrd win over the system's own Host, ftp.epn.example.org. CORS, which has
    // neither, took over both from its system.
    EXPECT_EQ(Value(p, "SELECT host & '|' & [user] FROM SiteSystemCoordinates WHERE SysId = ?", {std::stoi(epn)}),
              "crd.epn.example.org|u2");
    // The attribute reads 'p&amp;2' in the file; the reference is resolved before the password is
    // protected, so p&2 comes back.
    EXPECT_EQ(ReadSitePassword(Value(p, "SELECT pswd FROM SiteSystemCoordinates WHERE SysId = ?", {std::stoi(epn)})), "p&2");
    // EPN gives no CoordsFileNameExt, so a single row with the default extension is made for it.
    EXPECT_EQ(Value(p, "SELECT ext FROM SiteSystemCoordinatesExt WHERE SysID = ?", {std::stoi(epn)}), ".txt");

    // The shared copy: the same configuration without any password.
    std::ifstream in(common / "aps.cfg", std::ios::binary);
    const std::string copy((std::istreambuf_iterator<char>(in)), {});
    // The search for the bare word covers PasswordCrd as well, since that name contains it. Not
    // just the values but the attributes themselves must be gone from the copy.
    EXPECT_EQ(copy.find("Password"), std::string::npos);
    EXPECT_EQ(copy.find("mail@example.org"), std::string::npos);
    // Logins and the other attributes stay; only the passwords are taken out.
    EXPECT_NE(copy.find("UserCrd=\"u2\""), std::string::npos);
    EXPECT_NE(copy.find("CoordsFileNameExt=\".txt|.crd\""), std::string::npos);

    // Again: no row twice.
    ASSERT_TRUE(UpdateSiteSystemsFromConfig(p, cfg, common.string()));
    // The second run finds both systems by name and adds nothing, so the import can be repeated on
    // the same database.
    EXPECT_EQ(Value(p, "SELECT Count(*) FROM SiteSystem"), "2");
    EXPECT_EQ(Value(p, "SELECT Count(*) FROM SiteSystemCoordinates"), "2");

    // A damaged file: the message names it, the systems read before the damage stay.
    const std::string damaged =
        Write(db, "damaged.xml",
              "<Parametrs><SiteSystems><SiteSystem Name=\"NEW1\" Host=\"h\" DirFiles=\"d\" FilesNames=\"f\"/>"
              "<SiteSystem Name=\"NEW2\" Host=\"h\" DirFiles=\"d\" FilesNames=\"f\" <<<");
    try {
        // The tag of NEW2 breaks off in "<<<" after NEW1 has been read in full, so the error comes
        // in the middle of the list.
        UpdateSiteSystemsFromConfig(p, damaged, common.string());
        // Reached only when nothing was thrown. It records a failure without throwing, so the
        // handler below does not swallow it.
        ADD_FAILURE() << "no error";
    } catch (const ExceptionQVX& e) {
        EXPECT_NE(std::string(e.what()).find("damaged.xml"), std::string::npos) << e.what();
    }
    // Systems are stored as the walk meets them, and an error further on does not take them back.
    EXPECT_EQ(Value(p, "SELECT Count(*) FROM SiteSystem WHERE SysName = 'NEW1'"), "1");
    // CORS, EPN and NEW1; the unfinished NEW2 leaves no row.
    EXPECT_EQ(Value(p, "SELECT Count(*) FROM SiteSystem"), "3");
    // A missing file does nothing.
    EXPECT_FALSE(UpdateSiteSystemsFromConfig(p, db.File("none.cfg"), common.string()));
}

// Pins down which elements the forward-only walk sees, since its result depends on how a tag is
// written and not only on the document's structure. Changing the parser for a tree would alter the
// first and third cases.
TEST(SiteSystems, ApsConfigWalkQuirks) {
    GnssTestDb db;
    setenv("MZ_SECRET_KEY_FILE", db.File("secret.key").c_str(), 1);
    // Each case is a complete small configuration, with the expected names joined by commas.
    struct Case {
        const char* xml;
        const char* names;  // the systems stored, in SysID order
    } cases[] = {
        // An empty-element tag of another kind skips to the end of the list.
        {"<Parametrs><SiteSystems><SiteSystem Name=\"A\" Host=\"h\" DirFiles=\"d\" FilesNames=\"f\"/><Other/>"
         "<SiteSystem Name=\"B\" Host=\"h\" DirFiles=\"d\" FilesNames=\"f\"/></SiteSystems></Parametrs>",
         "A"},
        // Another element with content is skipped whole.
        {"<Parametrs><SiteSystems><Other><SiteSystem Name=\"X\" Host=\"h\" DirFiles=\"d\" FilesNames=\"f\"/></Other>"
         "<SiteSystem Name=\"B\" Host=\"h\" DirFiles=\"d\" FilesNames=\"f\"/></SiteSystems></Parametrs>",
         "B"},
        // A SiteSystem with an end tag of its own ends the list after it.
        {"<Parametrs><SiteSystems><SiteSystem Name=\"A\" Host=\"h\" DirFiles=\"d\" FilesNames=\"f\"></SiteSystem>"
         "<SiteSystem Name=\"B\" Host=\"h\" DirFiles=\"d\" FilesNames=\"f\"/></SiteSystems></Parametrs>",
         "A"},
        // Two lists in the section.
        {"<Parametrs><SiteSystems><SiteSystem Name=\"A\" Host=\"h\" DirFiles=\"d\" FilesNames=\"f\"/></SiteSystems>"
         "<SiteSystems><SiteSystem Name=\"B\" Host=\"h\" DirFiles=\"d\" FilesNames=\"f\"/></SiteSystems></Parametrs>",
         "A,B"},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty table, otherwise the systems of the case before would
        // appear in the list of names.
        db.param->Execute("DELETE FROM SiteSystem");
        ASSERT_TRUE(UpdateSiteSystemsFromConfig(*db.param, Write(db, "q.cfg", c.xml), db.File("common")));
        std::string names;
        // SysID follows the order of storing, so the joined names also show the order in which the
        // walk met the systems, such as "A,B" for two lists.
        for (auto rs = db.param->OpenRecordset("SELECT SysName FROM SiteSystem ORDER BY SysID"); !rs->Eof(); rs->MoveNext())
            names += (names.empty() ? "" : ",") + rs->GetValue("SysName").AsString();
        EXPECT_EQ(names, c.names) << c.xml;
    }
}

// Stops an import at different reports and checks the returned count, the rows left behind and the
// reports made, then runs a whole import on the same database.
TEST(StationLists, ACallerThatStopsKeepsTheStationsStored) {
    GnssTestDb db;
    TXNV_Database& p = *db.param;
    p.Execute("INSERT INTO SiteSystem (SysID, SysName, [hidden]) VALUES (4, 'NET4', FALSE)");
    // A station known beforehand, without a coordinate row. It counts among the Sites but not in
    // the join with SiteCrd, which is why the two expected counts below differ by one.
    p.Execute("INSERT INTO Sites (SysId, Site, Created, Updated) VALUES (4, 'OLD1', 1, 1)");
    // Five stations of the plain layout (X, Y, Z of ZIMM moved by a metre each).
    std::string list = "Station positions of a network\nSite Epoch x y z vx vy vz\n(units) (yr) (m)\n------\n";
    // Only X changes, by one metre per station. The names ST00 to ST04 sort in file order, which
    // the Max(Site) check uses.
    for (int i = 0; i < 5; ++i)
        list += "ST0" + std::to_string(i) + "  2005.0  " + std::to_string(4331297.348 + i) +
                " 567555.639 4633133.728  -13.5  18.1  10.3\n";
    const std::string path = Write(db, "five.txt", list);

    // Reports are counted from zero, and number 0 comes before any station. With stopAt 2, reports
    // 0 and 1 answer "go on" and report 2 answers "stop", by which time two stations are stored.
    // At 5 the stop comes with the last station already in, and 99 is never reached.
    struct Case {
        int stopAt;  // the report whose answer is stop (0: the one before the first station)
        int stored;
    } cases[] = {{0, 0}, {2, 2}, {5, 5}, {99, 5}};
    for (const Case& c : cases) {
        // Takes away what the case before stored and leaves OLD1, so each case starts alike.
        p.Execute("DELETE FROM Sites WHERE Site <> 'OLD1'");
        std::vector<double> fractions;
        std::vector<std::string> texts;
        const progress::Report caller = [&](double f, const std::string& text) {
            fractions.push_back(f);
            texts.push_back(text);
            // The report has just been added, so size minus one is its own number. True means
            // carry on, false means stop.
            return static_cast<int>(fractions.size()) - 1 < c.stopAt;
        };
        // A stop is not an error: Import returns normally with the number of stations stored so
        // far.
        EXPECT_EQ(MakeStationImporter(4, path, &p)->Import(4, caller), c.stored) << c.stopAt;
        // The stations stored before the stop stay, in order; the station known before stays.
        EXPECT_EQ(Value(p, "SELECT Count(*) FROM Sites WHERE SysId = 4"), std::to_string(c.stored + 1)) << c.stopAt;
        EXPECT_EQ(Value(p, "SELECT Count(*) FROM Sites WHERE Site = 'OLD1'"), "1");
        // The highest name is the last one stored, ST01 when two were kept. With none stored, Max
        // would give NULL, so the check is left out.
        if (c.stored > 0)
            EXPECT_EQ(Value(p, "SELECT Max(Site) FROM Sites WHERE Site <> 'OLD1'"), "ST0" + std::to_string(c.stored - 1));
        // Joining through the station's ID counts coordinates that belong to an existing station,
        // so a station kept without its coordinates would show here.
        EXPECT_EQ(Value(p, "SELECT Count(*) FROM SiteCrd C INNER JOIN Sites S ON S.ID = C.ID"), std::to_string(c.stored));
        // No report after the stop; the share grows to the whole file.
        EXPECT_EQ(fractions.size(), static_cast<size_t>(std::min(c.stopAt, 5) + 1)) << c.stopAt;
        EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end())) << c.stopAt;
        // Only the run that is never stopped is held to a final share of exactly 1.
        if (c.stopAt > 5) {
            EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
        }
        EXPECT_EQ(texts.front(), "Loading CORS five...");  // the plain layout's own text
    }
    // The stopped import left no transaction open: a whole import afterwards stores every station.
    p.Execute("DELETE FROM Sites WHERE Site <> 'OLD1'");
    // The report callback may be left out, and the import then runs to the end.
    EXPECT_EQ(MakeStationImporter(4, path, &p)->Import(4), 5);
    // The five stations of the file and OLD1.
    EXPECT_EQ(Value(p, "SELECT Count(*) FROM Sites WHERE SysId = 4"), "6");
}

// Gives the same three stations to every layout, so a single reference conversion serves them all
// and any difference points at the reading of a layout.
TEST(StationLists, FourLayoutsAgainstCartConvertAndReimport) {
    GnssTestDb db;
    TXNV_Database& p = *db.param;
    // The networks the stations belong to.
    for (int id : {1, 2, 4, 5, 9})
        p.ExecuteBound("INSERT INTO SiteSystem (SysID, SysName, [hidden]) VALUES (?, ?, FALSE)",
                       {id, "NET" + std::to_string(id)});
    // Geocentric X, Y and Z in metres. In the third point all three are negative, so it lies south
    // of the equator and more than 90 degrees west, where a wrong quadrant in the longitude would
    // show.
    const std::string xyz[] = {"4331297.3480 567555.6390 4633133.7280", "4075580.3850 931853.9610 4801568.2580",
                               "-2433177.0000 -4845044.0000 -3348295.0000"};
    const char* names[] = {"ZIMM", "WTZR", "YAR2"};
    std::string plain = "Station positions of a network\nSite Epoch x y z vx vy vz\n(units) (yr) (m)\n------\n";
    // Eight lines stand before the first station here, with the title on the third. The plain
    // layout has four such lines, EPN six and SOPAC none.
    std::string cors = "header one\nheader two\nCartesian CORS Pos. and velocities\nskipped\nlist\nSite Epoch x y z\n--\n--\n";
    std::string epn = "List of the EPN station coordinates\n1\n2\n3\n4\n5\n";
    std::string sopac;
    for (int i = 0; i < 3; ++i) {
        // This layout gives velocities in millimetres per year: -13.5 must be stored as -0.0135.
        plain += std::string(names[i]) + "  2005.0   " + xyz[i] + "  -13.5  18.1  10.3\n";
        cors += std::string(names[i]) + " 2010.0 " + xyz[i] + " 1 2 3\n";
        // A running number comes before the name and another identifier after it, so the
        // coordinates start at the fourth field. There is no epoch and no velocity.
        epn += std::to_string(i + 1) + " " + names[i] + " 14001M004 " + xyz[i] + " trailer\n";
        // Here the epoch comes last and the velocities are already in metres, so the same stored
        // -0.0135 must result without scaling. The name carries a suffix that has to be cut.
        sopac += std::string(names[i]) + "_GPS.X " + xyz[i] + " -0.0135 0.0181 0.0103 2005.0\n";
    }
    // A line with too few fields and one whose coordinate is not a number. Both must be passed
    // over without ending the import, so the expected count stays 3.
    plain += "short line\nBAD1 2005.0 not-a-number 1 2 3 4 5\n";
    std::string expected;
    {
        std::ofstream("/dev/null");
        const std::string in = db.File("xyz.txt");
        std::ofstream(in) << xyz[0] << "\n" << xyz[1] << "\n" << xyz[2] << "\n";
        // With -r the tool converts geocentric to geodetic coordinates, one point per line. The
        // twelve digits asked for keep its rounding below the tolerances used in the comparison.
        expected = RunShell("CartConvert -r -p 12 < '" + in + "'");
    }
    std::istringstream ref(expected);
    double refBlh[3][3];
    // Each output line holds latitude, longitude and height, in the order of the input points.
    for (auto& r : refBlh) ref >> r[0] >> r[1] >> r[2];

    // Besides the text, a layout carries the epoch and X velocity expected in the database, in
    // metres per year. The EPN list contains neither, so its 2008.0 and 0 are supplied by the
    // importer.
    struct Layout {
        int sysId;
        std::string file, text;
        double epoch, vx;
    } layouts[] = {{4, "plain.txt", plain, 2005.0, -0.0135},
                   {1, "cors.txt", cors, 2010.0, 0.001},
                   {5, "epn.txt", epn, 2008.0, 0},
                   {2, "sopac.txt", sopac, 2005.0, -0.0135}};
    for (const Layout& l : layouts) {
        auto importer = MakeStationImporter(l.sysId, Write(db, l.file, l.text), &p);
        // Three for the plain layout too, whose text also has the two unusable lines.
        EXPECT_EQ(importer->Import(l.sysId), 3) << l.file;
        for (int i = 0; i < 3; ++i) {
            const auto id = std::initializer_list<dao::Variant>{l.sysId, std::string(names[i])};
            // All four systems hold stations of the same names, so the query needs both the system
            // and the name to find one row.
            const std::string where = " FROM SiteCrd C INNER JOIN Sites S ON S.ID = C.ID WHERE S.SysId = ? AND S.Site = ?";
            // A billionth of a degree is about 0.1 mm on the ground; the height is compared to a
            // millimetre.
            EXPECT_NEAR(Number(p, "SELECT C.Lat" + where, id), refBlh[i][0], 1e-9) << l.file << names[i];
            EXPECT_NEAR(Number(p, "SELECT C.Lon" + where, id), refBlh[i][1], 1e-9) << l.file << names[i];
            EXPECT_NEAR(Number(p, "SELECT C.Height" + where, id), refBlh[i][2], 1e-3) << l.file << names[i];
            EXPECT_DOUBLE_EQ(Number(p, "SELECT C.RefEpoch" + where, id), l.epoch) << l.file;
            EXPECT_NEAR(Number(p, "SELECT C.Vx" + where, id), l.vx, 1e-12) << l.file;
        }
    }
    // Velocities turned to north, east and up: a purely vertical velocity at ZIMM.
    {
        // The outward vertical at latitude f and longitude lam is (cos f cos lam, cos f sin lam,
        // sin f). Scaled by 1000 mm it describes a rise of one metre per year.
        const double f = refBlh[0][0] * M_PI / 180, lam = refBlh[0][1] * M_PI / 180;
        std::string up = "Station positions\nSite Epoch x y z\n--\n--\nUPPP 2005.0 " + xyz[0] + " " +
                         std::to_string(std::cos(f) * std::cos(lam) * 1000) + " " +
                         std::to_string(std::cos(f) * std::sin(lam) * 1000) + " " + std::to_string(std::sin(f) * 1000) + "\n";
        // System 9 is read in the plain layout as well, so the millimetres are scaled here too.
        MakeStationImporter(9, Write(db, "up.txt", up), &p)->Import(9);
        const std::string where = " FROM SiteCrd C INNER JOIN Sites S ON S.ID = C.ID WHERE S.Site = 'UPPP'";
        // The whole metre must land in Vu with nothing left for north or east; swapped axes or a
        // wrong sign in the rotation would spread it.
        EXPECT_NEAR(Number(p, "SELECT C.Vu" + where), 1.0, 1e-6);
        EXPECT_NEAR(Number(p, "SELECT C.Vn" + where), 0.0, 1e-6);
        EXPECT_NEAR(Number(p, "SELECT C.Ve" + where), 0.0, 1e-6);
    }
    // SOPAC names are cut to four characters.
    EXPECT_EQ(Value(p, "SELECT Count(*) FROM Sites WHERE SysId = 2 AND Site = 'ZIMM'"), "1");

    // A second import: no station twice, Updated changes, Created stays.
    p.Execute("UPDATE Sites SET Created = 1, Updated = 1 WHERE SysId = 4");
    // This touches the coordinates of every system, while only system 4 is imported again, so the
    // checks below are limited to that system.
    p.Execute("UPDATE SiteCrd SET Created = 1, Updated = 1");
    EXPECT_EQ(MakeStationImporter(4, db.File("plain.txt"), &p)->Import(4), 3);
    EXPECT_EQ(Value(p, "SELECT Count(*) FROM Sites WHERE SysId = 4"), "3");
    // Max for Created and Min for Updated make one query speak for all three stations: not one was
    // created anew, and not one was left without an update.
    EXPECT_EQ(Number(p, "SELECT Max(Created) FROM Sites WHERE SysId = 4"), 1.0);
    EXPECT_GT(Number(p, "SELECT Min(Updated) FROM Sites WHERE SysId = 4"), 40000.0);
    EXPECT_GT(Number(p, "SELECT Min(C.Updated) FROM SiteCrd C INNER JOIN Sites S ON S.ID = C.ID WHERE S.SysId = 4"), 40000.0);
    EXPECT_EQ(Number(p, "SELECT Max(C.Created) FROM SiteCrd C INNER JOIN Sites S ON S.ID = C.ID WHERE S.SysId = 4"), 1.0);

    // Headers that do not match their layout.
    struct Bad {
        int sysId;
        std::string text;
    } bad[] = {{4, "one\n1 2 y 4\n1\n2\n3\n4\n5\n6\nZIMM 2005.0 " + xyz[0] + " 1 2 3\n"}, {1, "a\nb\nnot the right title\nd\n"}};
    for (const Bad& b : bad) {
        const std::string path = Write(db, "bad.txt", b.text);
        try {
            MakeStationImporter(b.sysId, path, &p)->Import(b.sysId);
            ADD_FAILURE() << b.text;
        } catch (const ExceptionQVX& e) {
            // Both layouts raise the same message, with the full path in it.
            EXPECT_EQ(std::string(e.what()), "File " + path + " is not Cartesian CORS Pos. file");
        }
    }
    // DeleteStations: one system, then all, coordinates with them.
    DeleteStations(p, 4);
    EXPECT_EQ(Value(p, "SELECT Count(*) FROM Sites WHERE SysId = 4"), "0");
    // A system number of 0 stands for all systems.
    DeleteStations(p, 0);
    EXPECT_EQ(Value(p, "SELECT Count(*) FROM Sites"), "0");
    // Counted directly and not through a join, so coordinates left behind without a station would
    // be noticed.
    EXPECT_EQ(Value(p, "SELECT Count(*) FROM SiteCrd"), "0");
}

TEST(SiteSystems, ApsConfigEncodingsReferencesAndDamage) {
    GnssTestDb db;
    setenv("MZ_SECRET_KEY_FILE", db.File("secret.key").c_str(), 1);
    // The smallest entry that is accepted: name, host, directory and file name. The name goes in
    // unescaped, so a case can place references or raw bytes in it.
    const auto system = [](const std::string& name) {
        return "<SiteSystem Name=\"" + name + "\" Host=\"h\" DirFiles=\"d\" FilesNames=\"f\"/>";
    };
    // A case may expect stored systems and an error together, as the undefined entity does: A is
    // kept, and the message gives the line of the entry after it.
    struct Case {
        const char* what;
        std::string xml;
        const char* names;  // the systems stored, in SysID order
        const char* error;  // part of the message; empty: none
    } cases[] = {
        // Bytes that are not UTF-8 are ISO-8859-1 (E9 is U+00E9), whatever the prolog names.
        {"8-bit text",
         "<?xml version=\"1.0\" encoding=\"windows-1251\"?><Parametrs><SiteSystems>" + system("Caf\xE9") +
             "</SiteSystems></Parametrs>",
         "Caf\xC3\xA9", ""},
        {"UTF-8 text", "<Parametrs><SiteSystems>" + system("Caf\xC3\xA9") + "</SiteSystems></Parametrs>", "Caf\xC3\xA9", ""},
        {"references", "<Parametrs><SiteSystems>" + system("A&#x42;&#67;&lt;&amp;") + "</SiteSystems></Parametrs>", "ABC<&", ""},
        {"CDATA and comments pass",
         "<Parametrs><!-- c --><SiteSystems><![CDATA[<SiteSystem Name=\"X\"/>]]>" + system("A") + "</SiteSystems></Parametrs>",
         "A", ""},
        // The error's line as a conforming parser counts it (xmllint: line 3, "Entity 'x' not defined").
        {"undefined entity", "<Parametrs>\n<SiteSystems>" + system("A") + "\n" + system("&x;") + "</SiteSystems></Parametrs>",
         "A", "at line 3"},
        {"damage after the walk's end is not read",
         "<Root><Parametrs><SiteSystems>" + system("A") + "</SiteSystems></Parametrs></Root><<<", "A", ""},
        {"no root element", "", "", "at line 1"},
    };
    for (const Case& c : cases) {
        db.param->Execute("DELETE FROM SiteSystem");
        std::string error;
        // The error text stays empty when nothing is thrown. Catching it here lets the names be
        // checked after a failure too.
        try {
            UpdateSiteSystemsFromConfig(*db.param, Write(db, "e.cfg", c.xml), db.File("common"));
        } catch (const ExceptionQVX& e) {
            error = e.what();
        }
        // An empty expectation demands that there was no error at all; it is not a search for an
        // empty string, which would match anything.
        if (*c.error)
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        else
            EXPECT_EQ(error, "") << c.what;
        std::string names;
        for (auto rs = db.param->OpenRecordset("SELECT SysName FROM SiteSystem ORDER BY SysID"); !rs->Eof(); rs->MoveNext())
            names += (names.empty() ? "" : ",") + rs->GetValue("SysName").AsString();
        EXPECT_EQ(names, c.names) << c.what;
    }
}
