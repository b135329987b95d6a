/*
 * Runs the program settings through Load and Save against a ProgramSettings table that lacks some
 * columns, has no row yet or holds damaged text. Values land partly in the TQVX_Params object and
 * partly in the satellite system masks, which are shared by the whole process, so the fixture
 * resets those around each test. The last test needs no database and checks the time zone name
 * alone.
 */
#include "core/Params.h"

#include "DatabaseTestDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace qvx;

namespace {

class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the registry at a file in the test's own folder, so that no settings outlive the
        // test or come from the user's account.
        setenv("MZ_REGISTRY_FILE", dir.File("registry.ini").c_str(), 1);
        SetImportSystemsMask(kBuiltInImportMask);
        SetProcessingSystemsMask(kBuiltInProcessingMask);
        dao::Database::Create(dir.File("p.zqd")).reset();
        db = TXNV_Database::Create(dir.File("p.zqd"), "");
        // An older settings table: the guarded columns (FTReport, FReport,
        // UnitLength, CalibrType, Snap, SnapRange, IGSName, MPServerProcess)
        // and the real-time sigmas are missing.
        db->Execute(
            "CREATE TABLE ProgramSettings (ID LONG, LangID LONG, ParamVersion LONG, CoordSysID LONG, "
            "CompactOnExit BIT, DecimalDegrees BIT, ScaleBar BIT, RaiseErrOnUnknownTag BIT, "
            "InterruptOnError BIT, ErrorMessageLogging BIT, CalculateCoordinates BIT, Sort MEMO, "
            "RecentProjects MEMO, RecentGeosets MEMO, DefaultProjPath TEXT(255), Long360 BIT, "
            "OpenLastProject BIT, ApplyLastProjectCS BIT, UseButtonPanel BIT, EllipseScale DOUBLE, "
            "ReportSeparator TEXT(10), FavoriteScenarioID LONG, ImportSystems LONG, SatCalcTypes LONG, "
            "RealTimeInterval LONG)");
    }
    // Load changes the masks for the whole process; without this reset a later test would start
    // with the values of this one.
    void TearDown() override {
        SetImportSystemsMask(kBuiltInImportMask);
        SetProcessingSystemsMask(kBuiltInProcessingMask);
        unsetenv("MZ_REGISTRY_FILE");
    }
    DatabaseTestDir dir;
    std::unique_ptr<TXNV_Database> db;
};

TEST_F(Settings, MissingColumnsTakeTheirDefaults) {
    db->Execute(
        "INSERT INTO ProgramSettings (ID, LangID, ParamVersion, ImportSystems, SatCalcTypes, RealTimeInterval) "
        "VALUES (0, 1049, 164, 0, 6, 0)");
    TQVX_Params p(db.get());
    p.Load();
    EXPECT_EQ(p.LangID, 1049);
    EXPECT_EQ(p.UnitLength, 7);
    EXPECT_EQ(p.CalibrType, 1);
    EXPECT_TRUE(p.Snap);
    EXPECT_EQ(p.SnapRange, 5);
    EXPECT_TRUE(p.AdjustKinematicUseFixed);
    EXPECT_EQ(p.RealTimeInterval, 1);            // 0 reads as 1
    EXPECT_EQ(ImportSystemsMask(), 0x019E);      // 0 keeps the built-in mask
    // The stored 6 has bits 1 and 2 set and, unlike the 0 in ImportSystems, replaces the built-in
    // mask.
    EXPECT_EQ(ProcessingSystemsMask(), 0x0006);  // GPS and GLONASS
}

TEST_F(Settings, SaveAddsTheRowAndLoadReadsItBack) {
    // Adds the eight named columns the fixture's table lacks; the real-time sigmas stay missing,
    // so Save has to manage without them.
    for (const char* c : {"FTReport LONG", "FReport LONG", "UnitLength LONG", "CalibrType LONG", "Snap BIT", "SnapRange LONG",
                          "IGSName BIT", "MPServerProcess TEXT(255)"})
        db->Execute(std::string("ALTER TABLE ProgramSettings ADD COLUMN ") + c);
    TQVX_Params p(db.get());
    p.Load();  // no row: everything stays
    EXPECT_EQ(p.UnitLength, 7);
    p.ParamVersion = 164;
    p.RecentProjects = {"/data/a.wqa", "/data/b.wqa"};
    p.ReportSeparator = "\t";
    p.SortTypes.SetSort("Epochs", {{"GPSTime", true}});
    // ProgramSettings has no column for this key, so its return in q shows that Save and Load also
    // keep values outside the table.
    p.GAPIKey = "user key";
    SetImportSystemsMask(0x0006);
    p.Save();
    // A second object, so that the values compared come from storage and not from the members of
    // p.
    TQVX_Params q(db.get());
    q.Load();
    EXPECT_EQ(q.ParamVersion, 164);
    EXPECT_EQ(q.RecentProjects, p.RecentProjects);
    EXPECT_EQ(q.ReportSeparator, "\t");
    EXPECT_EQ(q.SortTypes.GetSort("Epochs"), "[GPSTime] DESC");
    EXPECT_EQ(q.GAPIKey, "user key");
    dao::Variant v;
    // The mask in this process is 6 already, whatever Load does, so only a direct query proves
    // that Save wrote the column.
    db->QueryValue("SELECT ImportSystems FROM ProgramSettings", {}, 0, v);
    EXPECT_EQ(v.AsInt32(), 6);
}

TEST_F(Settings, ANewUsersRowReadsMetresAndDropsDamagedRecentEntries) {
    db->Execute("ALTER TABLE ProgramSettings ADD COLUMN UnitLength LONG");
    // The template's row leaves the unit empty; the recent list holds a
    // relative name, a broken UTF-8 sequence, a control character and a
    // repeated entry beside two real paths.
    const std::string recent =
        std::string("/data/a.wqa\r\nb.wqa\r\n/data/\xFFx.wqa\r\n/data/\x07.wqa\r\n") + "/data/a.wqa\r\n/data/Проект.wqa";
    db->ExecuteBound("INSERT INTO ProgramSettings (ID, LangID, ParamVersion, RecentProjects) VALUES (0, 1033, 164, ?)",
                     {dao::Variant(recent)});
    TQVX_Params p(db.get());
    p.Load();
    EXPECT_EQ(p.UnitLength, 7);
    // Two of the six entries remain, in their stored order: the repeat of a.wqa goes, while the
    // Cyrillic name is valid UTF-8 and stays.
    EXPECT_EQ(p.RecentProjects, (std::vector<std::string>{"/data/a.wqa", "/data/Проект.wqa"}));
}

TEST(SettingsTimeZone, NamesTheDaylightTimeOfTheZone) {
    const char* old = std::getenv("TZ");
    // Copied because setenv may invalidate the text getenv returned; afterwards `old` only tells
    // whether TZ was set at all.
    const std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    EXPECT_EQ(TQVX_Params::GetTimeZoneName(), "CEST");  // tzdata's name of Berlin's summer time
    setenv("TZ", "UTC", 1);
    // A zone without daylight time gives its ordinary name.
    EXPECT_EQ(TQVX_Params::GetTimeZoneName(), "UTC");
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // Makes the C library read the restored TZ again, so later tests do not run in UTC.
    tzset();
}

}  // namespace
