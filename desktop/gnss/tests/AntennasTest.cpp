/*
 * Tests the import of an antenna calibration database into the catalogue, and the height and
 * frequency helpers beside it. BuildSource turns the NGS text file into a SQLite source,
 * AddUserAntenna puts the user's own antennas into the catalogue, and ImportAntennaDatabase then
 * has to replace the rows imported earlier while leaving the user's alone. Results are read back
 * with Count or a recordset. The catalogue keeps millimetres, whereas AntennaVerticalHeight takes
 * and returns metres.
 */
#include "gnss/Antennas.h"

#include "core/Exceptions.h"

#include "GnssTestDb.h"
#include "mztest/GnssTestFiles.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <sstream>

using namespace qvx;

namespace {

// A failed ASSERT returns from this helper only, so the calling test is marked as failed but
// carries on with its next statement.
void Exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
}

// Doubles each apostrophe, as an SQL literal needs: ANT'X becomes 'ANT''X'. BuildSource relies on
// it for the PCV text, which contains apostrophes itself.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
}

// The NGS absolute calibrations as an antenna calibration database: one
// tab_Antennas row per entry, an L1 and an L2 elevation-only calibration
// (zenith 0..90° by 5°, in millimetres) per entry.
int BuildSource(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    Exec(db,
         "CREATE TABLE tab_Antennas (Id TEXT, Kind INTEGER, ShortName TEXT, Manufacturer TEXT, Comment TEXT, "
         "Radius REAL, MeasurePointHeight REAL)");
    Exec(db,
         "CREATE TABLE tab_AzimuthPhaseCenterVariations (Id TEXT, CalibrationType INTEGER, Freq INTEGER, "
         "NORTH REAL, EAST REAL, UP REAL, AZI1 REAL, AZI2 REAL, DAZI REAL, NAZI INTEGER, ZEN1 REAL, ZEN2 REAL, "
         "DZEN REAL, NZEN INTEGER, NOAZI TEXT, PCV TEXT)");
    const auto lines = gnsstest::ReadLines(gnsstest::TestData("antenna/ngs_abs.pcv"));
    // Without an enclosing transaction SQLite would commit each insert on its own, which is slow
    // for three inserts per entry.
    Exec(db, "BEGIN");
    int n = 0;
    // n counts the entries written and is returned, so the tests can derive their expected row
    // counts from it.
    for (size_t i = 11; i + 6 < lines.size(); i += 7, ++n) {
        std::string id = lines[i].substr(0, 20);
        id.erase(id.find_last_not_of(' ') + 1);
        // The description fills columns 20 to 59 and is trimmed at both ends; a blank one ends up
        // as an empty string.
        std::string desc = lines[i].substr(20, 40);
        desc.erase(desc.find_last_not_of(' ') + 1);
        desc.erase(0, desc.find_first_not_of(' '));
        Exec(db, "INSERT INTO tab_Antennas VALUES (" + Quote(id) + ", 0, " + Quote(id.substr(0, 10)) + ", 'NGS', " + Quote(desc) +
                     ", 0, 0)");
        for (int f = 0; f < 2; ++f) {
            const std::string& off = lines[i + 1 + 3 * f];
            // The blank between the two lines keeps the tenth and eleventh values from running
            // together before they are split at white space.
            const std::string values = lines[i + 2 + 3 * f] + " " + lines[i + 3 + 3 * f];
            std::istringstream v(values);
            std::string joined;
            for (std::string x; v >> x;) joined += (joined.empty() ? "" : " ") + x;
            // The source numbers frequencies from 1 while the catalogue counts from 0, so the
            // import has to shift them. PCV is wrapped in apostrophes and ends in a line feed on
            // purpose, to check that the import strips both.
            Exec(db, "INSERT INTO tab_AzimuthPhaseCenterVariations VALUES (" + Quote(id) + ", 2, " + std::to_string(f + 1) +
                         ", " + off.substr(0, 10) + ", " + off.substr(10, 10) + ", " + off.substr(20, 10) +
                         ", 0, 360, 0, 0, 0, 90, 5, 19, " + Quote(joined) + ", " + Quote("'" + joined + "'\n") + ")");
        }
    }
    // a relative calibration and an empty one: neither is imported
    Exec(db, "INSERT INTO tab_AzimuthPhaseCenterVariations VALUES ('NONE', 1, 1, 0,0,0, 0,0,0,0, 0,90,5,19, '', '')");
    Exec(db, "INSERT INTO tab_AzimuthPhaseCenterVariations VALUES ('NONE', 2, 5, 0,0,0, 0,0,0,0, 0,90,5,0, '', '')");
    Exec(db, "COMMIT");
    sqlite3_close(db);
    return n;
}

int Count(TXNV_Database& db, const std::string& sql) {
    dao::Variant v;
    db.QueryValue(sql, {}, 0, v);
    return static_cast<int>(v.AsDouble());
}

// Adds an antenna marked UserDefined with one calibration at frequency 0. Its UP of 55 is a marker
// the import test looks for afterwards. The ID is bound, not pasted into the SQL, so names with an
// apostrophe work.
void AddUserAntenna(TXNV_Database& db, const std::string& id) {
    db.ExecuteBound("INSERT INTO Antenna (ID, UserDefined, Radius, MeasurePointHeight, Visible) VALUES (?, True, 80, 35, True)",
                    {id});
    dao::Variant aid;
    // The calibration row needs the AntennaID, which the insert above leaves to the database, so
    // it is looked up by name.
    db.QueryValueBound("SELECT AntennaID FROM Antenna WHERE ID = ?", {id}, 0, aid);
    db.ExecuteBound("INSERT INTO AntennaAPCV (AntennaID, Freq, Abs, UP, NZEN) VALUES (?, 0, True, 55, 19)", {aid});
}

TEST(AntennaImport, OneRowPerNgsEntryWithItsCalibrations) {
    GnssTestDb db;
    const std::string src = db.File("ngs.db");
    const int entries = BuildSource(src);
    ASSERT_EQ(entries, 229);
    AddUserAntenna(*db.param, "MY_OWN_ANTENNA");
    AddUserAntenna(*db.param, "AERAT2775_150   NONE");  // the user's wins over the source's
    db.param->Execute("INSERT INTO Antenna (ID, UserDefined) VALUES ('OLD_IMPORTED', False)");
    std::vector<double> percents;
    ImportAntennaDatabase(*db.param, src, [&](double f, const std::string&) { percents.push_back(f); });
    // One of the 229 source entries carries the ID of a user antenna and is skipped, leaving 228
    // imported rows.
    EXPECT_EQ(Count(*db.param, "SELECT Count(*) FROM Antenna WHERE UserDefined = False"), entries - 1);
    EXPECT_EQ(Count(*db.param, "SELECT Count(*) FROM Antenna WHERE ID = 'OLD_IMPORTED'"), 0);
    EXPECT_EQ(Count(*db.param, "SELECT Count(*) FROM Antenna WHERE UserDefined = True"), 2);
    // 228 imported antennas with two calibrations each, plus one for each of the two user
    // antennas, make 458. Importing the relative or the empty calibration would raise this number.
    EXPECT_EQ(Count(*db.param, "SELECT Count(*) FROM AntennaAPCV"), 2 * (entries - 1) + 2);
    // Progress is reported once per source entry, the skipped one included, and starts at 0.
    EXPECT_EQ(percents.size(), static_cast<size_t>(entries));
    EXPECT_EQ(percents.front(), 0);
    // AERAT2775_159 (no radome): L1 offsets 1.0 0.1 74.5 mm, L2 0.4 2.1 89.8 mm
    auto rs = db.param->OpenRecordset(
        "SELECT a.Comment, p.Freq, p.NORTH, p.EAST, p.UP, p.NZEN, p.NOAZI, p.PCV FROM Antenna AS a INNER JOIN "
        "AntennaAPCV AS p ON a.AntennaID = p.AntennaID WHERE a.ID = 'AERAT2775_159' ORDER BY p.Freq");
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->GetString("Comment"), "AeroAnt AT2775-159W no radome");
    EXPECT_EQ(rs->GetInteger("Freq"), 0);
    EXPECT_DOUBLE_EQ(rs->GetDouble("NORTH"), 1.0);
    EXPECT_DOUBLE_EQ(rs->GetDouble("UP"), 74.5);
    EXPECT_EQ(rs->GetInteger("NZEN"), 19);
    EXPECT_EQ(rs->GetString("PCV").substr(0, 15), "0.0 0.2 0.1 -0.");
    EXPECT_EQ(rs->GetString("PCV").back(), '0');  // quotes gone, the final line feed dropped
    rs->MoveNext();
    EXPECT_EQ(rs->GetInteger("Freq"), 1);
    EXPECT_DOUBLE_EQ(rs->GetDouble("EAST"), 2.1);
    EXPECT_DOUBLE_EQ(rs->GetDouble("UP"), 89.8);
    // the user's antenna keeps its calibration
    EXPECT_EQ(Count(*db.param,
                    "SELECT Count(*) FROM AntennaAPCV AS p INNER JOIN Antenna AS a ON a.AntennaID = "
                    "p.AntennaID WHERE a.ID = 'MY_OWN_ANTENNA' AND p.UP = 55"),
              1);
}

// Sources that cannot be used: a table without rows, a database without the antenna table, a file
// that is no database and a path that does not exist. Each must raise an exception and leave
// earlier imports in place, so an import that deleted the old rows and then stopped would fail
// here.
TEST(AntennaImport, ADamagedSourceLeavesTheCatalogue) {
    GnssTestDb db;
    db.param->Execute("INSERT INTO Antenna (ID, UserDefined) VALUES ('IMPORTED_BEFORE', False)");
    const std::string empty = db.File("empty.db"), none = db.File("none.db"), junk = db.File("junk.db");
    {
        sqlite3* s = nullptr;
        sqlite3_open(empty.c_str(), &s);
        Exec(s,
             "CREATE TABLE tab_Antennas (Id TEXT, Kind INTEGER, ShortName TEXT, Manufacturer TEXT, Comment TEXT, "
             "Radius REAL, MeasurePointHeight REAL)");
        sqlite3_close(s);
        sqlite3_open(none.c_str(), &s);
        Exec(s, "CREATE TABLE other (x)");
        sqlite3_close(s);
        // The temporary stream is destroyed at the end of this statement, so the text is on disk
        // before the import opens the file.
        std::ofstream(junk) << "not a database at all, not even close";
    }
    try {
        ImportAntennaDatabase(*db.param, empty);
        // FAIL is reached only if the import did not throw; it records the failure and leaves the
        // test.
        FAIL();
    } catch (const ExceptionQVX& e) {
        EXPECT_STREQ(e.what(), "There are no antennas in antenna database");
    }
    EXPECT_THROW(ImportAntennaDatabase(*db.param, none), ExceptionQVX);
    EXPECT_THROW(ImportAntennaDatabase(*db.param, junk), ExceptionQVX);
    EXPECT_THROW(ImportAntennaDatabase(*db.param, db.File("missing.db")), ExceptionQVX);
    EXPECT_EQ(Count(*db.param, "SELECT Count(*) FROM Antenna WHERE ID = 'IMPORTED_BEFORE'"), 1);
    ImportAntennaDatabase(*db.param, "");  // nothing chosen: nothing done
    EXPECT_EQ(Count(*db.param, "SELECT Count(*) FROM Antenna WHERE ID = 'IMPORTED_BEFORE'"), 1);
}

// The catalogue is needed only when the height is slant or to the marker. A vertical height to the
// ARP comes back unchanged even for an unknown antenna, while the other two forms raise an error
// with their own message. For the known antenna 1.5 m gains 35 mm and becomes 1.535; the slant
// case first takes the 80 mm radius out of the square.
TEST(AntennaHeights, VerticalHeightAndFrequencyCodes) {
    GnssTestDb db;
    AddUserAntenna(*db.param, "ANT'X");  // radius 80 mm, measure point 35 mm
    struct Case {
        AntennaHeightDesc d;
        double expected;
    } cases[] = {
        {{"NOT_THERE", 1.5, false, true}, 1.5},
        {{"ANT'X", 1.5, false, false}, 1.535},
        {{"ANT'X", 1.5, true, false}, std::sqrt(1.5 * 1.5 - 0.08 * 0.08) + 0.035},
    };
    for (const auto& c : cases) EXPECT_NEAR(AntennaVerticalHeight(*db.param, c.d), c.expected, 1e-12);
    try {
        AntennaVerticalHeight(*db.param, {"NOT_THERE", 1.5, true, false});
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Antenna is slant but I can' t find antenna NOT_THERE in database");
    }
    try {
        AntennaVerticalHeight(*db.param, {"NOT_THERE", 1.5, false, false});
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Antenna height is to marker but I can' t find antenna NOT_THERE in database");
    }
    // Codes 2 and 3 share index 1, so the mapping cannot be inverted. 505 gives the highest index
    // tested, 19, and its neighbour 506 is already refused.
    const int codes[][2] = {{1, 0}, {2, 1}, {3, 1}, {150, 4}, {208, 9}, {301, 10}, {505, 19}, {504, 18}};
    for (const auto& c : codes) EXPECT_EQ(FrequencyIndex(c[0]), c[1]) << c[0];
    for (int bad : {0, 506, -3}) {
        try {
            FrequencyIndex(bad);
            FAIL();
        } catch (const ExceptionQVX& e) {
            EXPECT_EQ(std::string(e.what()), "Illegal frequency " + std::to_string(bad));
        }
    }
}

}  // namespace
