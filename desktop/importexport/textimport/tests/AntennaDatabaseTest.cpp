/*
 * Fills and replaces the antenna tables of the fixture's parameter database, then checks them with
 * SQL counts and with antennas loaded back by ID. The files give offsets and patterns in
 * millimetres while a loaded antenna holds metres, which is why expected values are divided by
 * 1000. The last test hands ANTEX text straight to the reader and checks either the antenna it
 * returns or the start of its error message.
 */
#include "importexport/AntennaDatabase.h"
#include "importexport/AntinfoImport.h"

#include "CoordSysTestSupport.h"

#include "core/Exceptions.h"
#include "core/ProgramRecordset.h"
#include "gnss/Antenna.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace qvx {
namespace {

const std::string kAntennas = std::string(MZ_TESTDATA_DIR) + "/antenna";

class AntennaDatabase : public test::CoordSysFixture {
protected:
    // A null result counts as 0, so a query without a value looks the same as an empty table.
    int Count(const std::string& sql) {
        dao::Variant v;
        param_->QueryValue(sql, {}, 0, v);
        return v.IsNull() ? 0 : v.AsInt32();
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before an importer opens it. Binary mode keeps the line ends exactly as the
        // test wrote them.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(AntennaDatabase, ShippedFilesFillEmptyTablesOnce) {
    // The totals below are absolute, so rows already present would spoil them; the test stops here
    // in that case.
    ASSERT_EQ(Count("SELECT Count(*) FROM Antenna"), 0);
    // igs05.atx: 216 receiver antennas (TYPE / SERIAL NO lines whose serial
    // field, columns 21-40, is blank); ngs_abs.pcv adds its 174 types that
    // the ANTEX file lacks (the first 20 columns of both files' type lines
    // compared as sets in python3).
    EXPECT_EQ(LoadShippedAntennas(*param_, kAntennas), 216 + 174);
    EXPECT_EQ(Count("SELECT Count(*) FROM Antenna WHERE UserDefined = True"), 0);
    EXPECT_EQ(Count("SELECT Count(*) FROM Antenna WHERE Visible = False"), 0);
    // A second load finds the tables filled and adds nothing.
    EXPECT_EQ(LoadShippedAntennas(*param_, kAntennas), 0);

    // AOAD/M_T NONE in igs05.atx: G01 and G02 offsets, its NOAZI row and the
    // 5 degree azimuth row, in millimetres as the file gives them.
    const struct {
        int slot;
        double north, east, up, noazi1, azi5zen5;
    } rows[] = {
        {0, 0.60, -0.46, 91.24, -0.24, -0.28},
        {1, -0.10, -0.62, 120.06, std::nan(""), std::nan("")},
    };
    TQVX_Antenna a(param_.get());
    a.CalibrType = 1;
    a.LoadByID("AOAD/M_T        NONE");
    EXPECT_FALSE(a.UserDefined);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.slot);
        const TAntennaCalibration& c = a.Calibration(1, r.slot);
        // Both ends of the range are stored: 90 / 5 + 1 = 19 zenith values and 360 / 5 + 1 = 73
        // azimuths. These are assertions because the pattern is indexed next.
        ASSERT_EQ(c.nzen, 19);  // 0 to 90 by 5 (ZEN1 / ZEN2 / DZEN)
        ASSERT_EQ(c.nazi, 73);  // 0 to 360 by 5 (DAZI)
        EXPECT_NEAR(c.north, r.north / 1000, 1e-9);
        EXPECT_NEAR(c.east, r.east / 1000, 1e-9);
        EXPECT_NEAR(c.up, r.up / 1000, 1e-9);
        // NaN marks a slot whose pattern is not checked. It needs isnan, since NaN compares
        // unequal even to itself.
        if (!std::isnan(r.noazi1)) {
            EXPECT_NEAR(c.noazi[1], r.noazi1 / 1000, 1e-9);
            // InterpolatePcv takes only angles, in radians, so the kind and frequency have to be
            // selected on the antenna first.
            a.SelectedKind = 1, a.SelectedFrequency = static_cast<uint8_t>(r.slot);
            // A grid node: azimuth 5 degrees, zenith 5 degrees (elevation 85).
            EXPECT_NEAR(a.InterpolatePcv(5 * M_PI / 180, 85 * M_PI / 180), r.azi5zen5 / 1000, 1e-9);
        }
    }
}

TEST_F(AntennaDatabase, UpdateReplacesTheCatalogueAndKeepsTheUsersOwn) {
    ASSERT_EQ(LoadShippedAntennas(*param_, kAntennas), 390);
    // Eleven empty lines take the place of the header. Each frequency has an offset line and 10 +
    // 9 = 19 pattern values, one per 5 degrees of zenith.
    const std::string mine = Write("mine.pcv", std::string(11, '\n') +
                                                   "MY ANT              my own\n"
                                                   "       1.0       2.0      -1.5\n"
                                                   "   0.0   0.1   0.2   0.3   0.4   0.5   0.6   0.7   0.8   0.9\n"
                                                   "   1.0   1.1   1.2   1.3   1.4   1.5   1.6   1.7   1.8\n"
                                                   "       0.0       0.0       3.0\n"
                                                   "   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0\n"
                                                   "   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0\n");
    ASSERT_EQ(ImportAntinfoFile(mine, *param_), 1);
    // ngs_abs.pcv alone: 229 blocks of 229 types.
    EXPECT_EQ(ReplaceAntennaDatabase(*param_, kAntennas + "/ngs_abs.pcv", true), 229);
    EXPECT_EQ(Count("SELECT Count(*) FROM Antenna WHERE UserDefined = False"), 229);
    EXPECT_EQ(Count("SELECT Count(*) FROM Antenna WHERE ID = 'MY ANT'"), 1);
    // This antenna came from igs05.atx, so its absence shows that the old catalogue was removed
    // and not merely added to.
    EXPECT_EQ(Count("SELECT Count(*) FROM Antenna WHERE ID = 'AOAD/M_T        NONE'"), 0);
    // Pattern rows must go together with their antenna; any left behind would point to an
    // AntennaID that no longer exists.
    EXPECT_EQ(Count("SELECT Count(*) FROM AntennaAPCV WHERE AntennaID NOT IN (SELECT AntennaID FROM Antenna)"), 0);
    TQVX_Antenna a(param_.get());
    a.LoadByID("MY ANT");
    // Index 18 is the last value of the first pattern, at zenith 90: 1.8 mm becomes 0.0018 m.
    EXPECT_NEAR(a.NoaziL1(18), 0.0018, 1e-12);

    // A file that does not read changes nothing.
    const int before = Count("SELECT Count(*) FROM Antenna");
    // Eleven header lines with no block after them make the call throw, and the count must still
    // be the 229 + 1 from above.
    EXPECT_THROW(ReplaceAntennaDatabase(*param_, Write("empty.pcv", std::string(11, '\n')), true), ExceptionQVX);
    EXPECT_EQ(Count("SELECT Count(*) FROM Antenna"), before);
}

TEST_F(AntennaDatabase, DamagedAntexTextNamesItsLine) {
    const std::string head = "     1.4            M                                       ANTEX VERSION / SYST\n";
    const std::string antenna =
        "                                                            START OF ANTENNA\n"
        "TEST ANT        NONE                                        TYPE / SERIAL NO\n"
        "     0.0                                                    DAZI\n"
        "     0.0  90.0  45.0                                        ZEN1 / ZEN2 / DZEN\n"
        "   G01                                                      START OF FREQUENCY\n"
        "      1.00      2.00     50.00                              NORTH / EAST / UP\n"
        "   NOAZI    0.00   -1.00   -2.00\n"
        "   G01                                                      END OF FREQUENCY\n"
        "                                                            END OF ANTENNA\n";
    {
        const auto good = ReadAntexText(head + antenna, "t.atx", param_.get());
        ASSERT_EQ(good.size(), 1u);
        EXPECT_EQ(good[0].ID, "TEST ANT        NONE");
        // Zenith 0 to 90 by 45 gives three values, so index 2 is zenith 90: -2.00 mm is -0.002 m.
        EXPECT_NEAR(good[0].Calibration(1, 0).noazi[2], -0.002, 1e-12);
    }
    // Changes the first match only, and the searched text must occur, because replace throws when
    // find returns npos. Number replacements have the same length so that the fixed columns stay
    // in place.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = head + antenna;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    const struct {
        std::string text, message;
    } cases[] = {
        {antenna, "t.atx: no ANTEX file"},
        {replaced("-1.00", "-x.00"), "t.atx: line 8: '-x.00' is not a number"},
        {replaced("   NOAZI    0.00   -1.00   -2.00\n", ""), "t.atx: line 8: frequency G01 has an incomplete table"},
        {replaced("  45.0", "   0.0"), "t.atx: line 6: bad ZEN1 / ZEN2 / DZEN"},
        {head + antenna.substr(0, antenna.find("   G01                                                      END")),
         "t.atx: line 8: no END OF ANTENNA"},
    };
    for (const auto& c : cases) {
        try {
            ReadAntexText(c.text, "t.atx", param_.get());
            ADD_FAILURE() << "no error: " << c.message;
        } catch (const ExceptionQVX& e) {
            // Only the beginning of the message is compared; whatever follows it may vary.
            EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
        }
    }
}

}  // namespace
}  // namespace qvx
