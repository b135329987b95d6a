// Single objects and folders: a stop turned back into kinematic data, a site
// snapped to the nearest reference point, vectors refreshed after a record
// set changed, and the import of a folder with its ZIP archives (an archive
// with an entry that would leave its private folder refused and told, no
// temporary folder left) and its RINEX observation files.
#include "TwoStations.h"

#include "platform/Process.h"
#include "gnss/CrdProvider.h"
#include "gnss/FileHeader.h"
#include "processing/ProcessObjects.h"
#include "project/Line.h"
#include "project/Stop.h"
#include "project/Vector.h"
#include "mztest/ZipArchives.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

using namespace qvx;
using managertest::TwoStations;
namespace fs = std::filesystem;

namespace {

struct Occ {
    gnss::models::GpsTime beg, end;
    bool isStatic;
};

// Occupations of one file, in time order.
std::vector<Occ> Occupations(TwoStations& f, int file) {
    std::vector<Occ> out;
    auto rs = f.db.project->OpenRecordsetBound("SELECT * FROM Occupations WHERE FileId = ? ORDER BY BegTime", {file});
    for (; !rs->Eof(); rs->MoveNext())
        out.push_back({rs->GetInt64("BegTime"), rs->GetInt64("EndTime"), rs->GetBoolean("static")});
    return out;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(SitesAndStops, DeletedStopBetweenKinematicStretchesLeavesOneOccupation) {
    TwoStations f;
    TQVX_Recordset* a = f.Rec("0759");
    TQVX_Recordset* b = f.Rec("3040");
    ASSERT_TRUE(a && b);
    const gnss::models::GpsTime t = a->GPSTimeBeg, s = 600 * 10000;
    struct Case {
        bool neighboursStatic;
        size_t rowsAfter;
    };
    // kinematic neighbours merge into one stretch; static ones stay as they are
    for (const Case c : {Case{false, 1}, Case{true, 3}}) {
        f.Exec("DELETE FROM Occupations");
        for (int file : {a->FileID, b->FileID})
            for (int k = 0; k < 3; ++k)
                f.Exec("INSERT INTO Occupations (FileId, Name, BegTime, EndTime, static, flags) VALUES (?, ?, ?, ?, ?, 8)",
                       {file, k == 1 ? "P1" : "", dao::Currency{t + k * s}, dao::Currency{t + (k + 1) * s},
                        k == 1 || c.neighboursStatic});
        f.Exec("DELETE FROM Stops");
        f.Exec("INSERT INTO Stops (StopName, StopRecID, GPSTimeBeg, GPSTimeEnd) VALUES ('P1', ?, ?, ?)",
               {a->ID, dao::Currency{t + s}, dao::Currency{t + 2 * s}});
        f.manager->LoadStops();
        ASSERT_EQ(f.manager->Stops().Count(), 1);
        f.manager->DeleteStop(static_cast<TQVX_Stop*>(f.manager->Stops().Items(0)));

        EXPECT_EQ(f.manager->Stops().Count(), 0);
        EXPECT_EQ(f.Count("SELECT Count (*) FROM Stops"), 0);
        const auto occ = Occupations(f, a->FileID);
        ASSERT_EQ(occ.size(), c.rowsAfter);
        for (const Occ& o : occ) EXPECT_EQ(o.isStatic, c.neighboursStatic && o.beg != t + s);
        if (c.rowsAfter == 1) {
            EXPECT_EQ(occ[0].beg, t);
            EXPECT_EQ(occ[0].end, t + 3 * s);
        }
        // the other receiver's occupations of the same times are its own
        EXPECT_EQ(Occupations(f, b->FileID).size(), 3u);
    }
}

TEST(SitesAndStops, NewSiteSnapsToTheNearestReferencePointWithinReach) {
    TwoStations f;
    TQVX_Recordset* a = f.Rec("0759");
    ASSERT_TRUE(a);
    const int siteId = a->SiteID;
    const TQVX_Site* site = f.manager->SiteByID(siteId);
    ASSERT_TRUE(site);
    const double x = site->X, y = site->Y, z = site->Z, m = f.props.MaxSiteRMS;
    ASSERT_GT(m, 0);
    // east of the site by a fraction of MaxSiteRMS (the horizontal distance counts)
    double lat, lon, h;
    XYZToBLH(x, y, z, &kWGS84, lat, lon, h);
    const Vec3 east = NEUToXYZ({0, 1, 0}, {x, y, z});
    struct Case {
        double first, second;
        const char* expected;
    };
    for (const Case c : {Case{0.4, 0.2, "B"}, Case{3.001, 3.5, ""}}) {
        f.Exec("DELETE FROM ReferencePoint");
        f.Exec("UPDATE Site SET SnapedObjType = 0, SnapID = 0, X = ?, Y = ?, Z = ? WHERE SiteID = ?", {x, y, z, siteId});
        const auto add = [&](const char* name, double k) {
            f.Exec("INSERT INTO ReferencePoint (Name, X, Y, Z) VALUES (?, ?, ?, ?)",
                   {name, x + k * m * east[0], y + k * m * east[1], z + k * m * east[2]});
        };
        add("A", c.first);
        add("B", c.second);
        f.manager->LoadReferencePoints(true, nullptr, {});
        f.manager->LoadSites();
        f.manager->Sites().DeleteFeature(f.manager->SiteByID(siteId));
        f.manager->AddSite(siteId);
        const TQVX_Site* again = f.manager->SiteByID(siteId);
        ASSERT_TRUE(again);
        if (*c.expected) {
            EXPECT_EQ(again->SnapType, 1);
            EXPECT_EQ(again->FiducialName, c.expected);
            EXPECT_EQ(f.Count("SELECT SnapedObjType FROM Site WHERE SiteID = " + std::to_string(siteId)), 1);
        } else {
            EXPECT_EQ(again->SnapType, 0);
        }
    }
}

TEST(SitesAndStops, RefreshedVectorsTakeTheOverlapOfTheirRecordsets) {
    TwoStations f;
    ASSERT_EQ(f.manager->Vectors().Count(), 1);
    auto* v = static_cast<TQVX_Vector*>(f.manager->Vectors().Items(0));
    TQVX_Recordset* r1 = v->Rec1;
    const gnss::models::GpsTime end2 = v->Rec2->GPSTimeEnd;
    // the first record set now begins after the second ends
    f.Exec("UPDATE Recordset SET GPSTimeBeg = ?, GPSTimeEnd = ? WHERE RecID = ?",
           {dao::Currency{end2 + 10000}, dao::Currency{end2 + 50000}, r1->ID});
    f.manager->RefreshRecordsetVectors(r1, false);
    EXPECT_EQ(v->CommonBeg, end2 + 10000);
    EXPECT_EQ(v->CommonEnd, end2);
    EXPECT_GT(v->GPSTimeBeg, v->GPSTimeEnd);
}

TEST(FolderImport, LogsOfAllSubfoldersAndNavigationFilesOfArchives) {
    managertest::Fixture f;
    const fs::path root = f.db.File("survey");
    const fs::path temp = f.db.File("temp");
    fs::create_directories(root / "sub");
    fs::create_directories(temp);
    ::setenv("MZ_TEMP_DIR", temp.c_str(), 1);
    std::ofstream(root / "a.qrl") << "not a log";
    std::ofstream(root / "sub" / "b.QRL") << "not a log either";
    fs::copy_file(managertest::TestFile("rinex/07590920.05o"), root / "x.21o");
    const std::string nav = ReadText(managertest::TestFile("rinex/07590920.05n"));
    ASSERT_TRUE(mztest::MakeZip(root / "data.zip", {{"brdc0010.21n", nav}}));
    // an archive with an entry that would land beside the folder is not unpacked at all
    ASSERT_TRUE(mztest::MakeZip(root / "sub" / "evil.zip", {{"../../evil.21n", nav}, {"ok.21n", nav}}));
    ASSERT_TRUE(mztest::MakeZip(root / "sub" / "link.zip", {{"l", "/", mztest::ZipEntry::Link}, {"l2.21n", nav}}));

    f.manager->ImportFolder(root.string(), true);

    EXPECT_GT(f.Count("SELECT Count (*) FROM Navigations"), 0);
    // Every file of the folder trees is looked at: the two "logs" hold no
    // log and are refused by name before any reader opens them, as are the
    // two archives that could harm, each with its reason; the observation
    // file is read with the archive's ephemerides.
    std::vector<std::string> imported;
    for (const std::string& c : f.record.captions)
        if (c.rfind("Import file", 0) == 0) imported.push_back(c);
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_NE(imported[0].find("x.21o"), std::string::npos);
    ASSERT_EQ(f.record.errors.size(), 1u);
    EXPECT_EQ(f.record.errors[0],
              "2 files imported, 4 refused:\na.qrl: not a file this program reads\nb.QRL: not a file this program "
              "reads\nevil.zip: refused: entry ../../evil.21n escapes the folder\nlink.zip: refused: entry l is a link");
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles"), 1);
    EXPECT_FALSE(fs::exists(root / "evil.21n"));
    EXPECT_FALSE(fs::exists(f.db.File("evil.21n")));
    // no temporary folder stays
    for (const auto& e : fs::recursive_directory_iterator(temp))
        EXPECT_TRUE(e.is_directory() && e.path().filename().string().rfind("tmp", 0) != 0) << e.path();
    ::unsetenv("MZ_TEMP_DIR");

    TFileInfoArray found;
    TQVX_ProcessManager::CollectFiles(root.string(), "*.qrl", ImportKind::NativeLog, found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].ShortName, "a.qrl");
    EXPECT_EQ(found[1].ShortName, "b.QRL");
    EXPECT_EQ(found[1].Selected, 1);
    EXPECT_EQ(found[1].Size, 16);
}

// Archives of a folder past the unpacking bounds (set low here) are refused
// by name with the bound and leave no temporary; a small one beside them is read.
TEST(FolderImport, ArchivesPastTheBoundsAreLeftOut) {
    managertest::Fixture f;
    const fs::path root = f.db.File("bombs");
    const fs::path temp = f.db.File("temp");
    fs::create_directories(root);
    fs::create_directories(temp);
    ::setenv("MZ_TEMP_DIR", temp.c_str(), 1);
    const std::string nav = ReadText(managertest::TestFile("rinex/07590920.05n"));
    ASSERT_TRUE(mztest::MakeZip(root / "a_nav.zip", {{"brdc0010.21n", nav}}));
    std::vector<mztest::ZipEntry> many;
    for (int i = 0; i < 60; ++i) many.push_back({"f" + std::to_string(i) + ".txt", "x"});
    ASSERT_TRUE(mztest::MakeZip(root / "b_many.zip", many));
    std::vector<mztest::ZipEntry> big;
    for (int i = 0; i < 10; ++i) big.push_back({"big" + std::to_string(i) + ".21n", std::string(120 * 1024, 'n')});
    ASSERT_TRUE(mztest::MakeZip(root / "c_big.zip", big));
    f.manager->ArchiveLimits = {1 << 20, 1000, 50};

    f.manager->ImportFolder(root.string(), true);

    EXPECT_GT(f.Count("SELECT Count (*) FROM Navigations"), 0);
    // one closing message names both, each with the bound it passes
    ASSERT_EQ(f.record.errors.size(), 1u);
    EXPECT_EQ(f.record.errors[0],
              "1 file imported, 2 refused:\nb_many.zip: refused: its 60 entries pass the limit of 50\nc_big.zip: refused: "
              "its entries unpack to more than 1048576 bytes");
    for (const auto& e : fs::recursive_directory_iterator(temp))
        EXPECT_TRUE(e.is_directory() && e.path().filename().string().rfind("tmp", 0) != 0) << e.path();
    ::unsetenv("MZ_TEMP_DIR");
}

// A folder as a surveyor or a reference-station download leaves it: RINEX
// observation and navigation files of two stations of one day, and in a
// subfolder a RINEX 3 Hatanaka-compact file under its long name.
TEST(FolderImport, RinexObservationFilesOfEveryNamingBecomeRecordsets) {
    managertest::Fixture f;
    const fs::path root = f.db.File("day092");
    fs::create_directories(root / "rinex3");
    for (const char* name : {"07590920.05o", "07590920.05n", "30400920.05o", "30400920.05n"})
        fs::copy_file(managertest::TestFile(std::string("rinex/") + name), root / name);
    const std::string longName = "P43300USA_R_20190012056_17M_15S_MO.crx";
    fs::copy_file(managertest::TestFile("rinex/" + longName), root / "rinex3" / longName);
    std::ofstream(root / "notes.pro") << "not a RINEX file";  // a *.??o name without a year

    f.manager->ImportFolder(root.string(), false);

    // The note is refused by its name; the compact file of 2019 finds no
    // navigation of its day, and says so and where the project's lies.
    ASSERT_EQ(f.record.errors.size(), 1u);
    EXPECT_EQ(f.record.errors[0], "5 files imported, 1 refused:\nnotes.pro: not a file this program reads\n" + longName +
                                      ": epochs without positions: no navigation data for the file's time (import its "
                                      "navigation files with it); the project's navigation is of 2005-04-01 to 2005-04-03");
    EXPECT_GT(f.Count("SELECT Count (*) FROM Navigations"), 0);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles"), 3);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles WHERE OriginalFileName = 'notes.pro'"), 0);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles WHERE OriginalFileName = '" + longName + "'"), 1);
    std::set<std::string> stations;
    for (const TQVX_Recordset* r : f.Recordsets())
        if (r->EpochTotal > 0) stations.insert(r->Name.substr(0, 4));
    EXPECT_TRUE(stations.count("0759")) << "0759";
    EXPECT_TRUE(stations.count("3040")) << "3040";
    // the two static stations of the same day share their epochs: one vector
    EXPECT_GE(f.manager->Vectors().Count(), 1);
}

TEST(Emulation, ReceiverFileFromNavigationDataBecomesARecordsetOnASite) {
    managertest::Fixture f;
    EXPECT_THROW(f.manager->EmulateReceiverData(0), ExceptionQVX);  // "Ephemeris not found"
    f.manager->ImportNavigationFiles({managertest::TestFile("rinex/07590920.05n")});
    // cancelled in the first dialog: nothing is written
    f.manager->Hooks.RecordsetPropertiesDialog = [](TQVX_FileHeader&) { return false; };
    EXPECT_FALSE(f.manager->EmulateReceiverData(0));
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles"), 0);

    f.manager->Hooks.RecordsetPropertiesDialog = [](TQVX_FileHeader& h) {
        h.ObsInterval = 30;  // the user's interval: 121 epochs over the hour
        return true;
    };
    f.manager->Hooks.EmulationParametersDialog = [](TQVX_CrdProvider&) { return true; };
    ASSERT_TRUE(f.manager->EmulateReceiverData(0));
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles WHERE FileName = 'EMU_0'"), 1);
    ASSERT_EQ(f.Recordsets().size(), 1u);
    const TQVX_Recordset* r = f.Recordsets()[0];
    EXPECT_EQ(r->EpochCount(), 121);
    EXPECT_EQ(r->RecType, 0);
    EXPECT_GT(r->SiteID, 0);
    EXPECT_EQ(f.manager->Sites().Count(), 1);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs WHERE RecID = 0"), 0);
}

TEST(SitesAndStops, DeletedReferencePointReleasesItsSitesAndFieldPoints) {
    TwoStations f;
    TQVX_Recordset* a = f.Rec("0759");
    ASSERT_TRUE(a);
    TQVX_Site* site = f.manager->SiteByID(a->SiteID);
    ASSERT_TRUE(site && f.manager->MakeReferencePointFromSite(site));
    auto* point = static_cast<TQVX_Fiducial*>(f.manager->ReferencePoints().Items(0));
    const int pointId = point->ID;
    f.Exec("INSERT INTO AldoraPoint (PointName, SiteID, ActiveC) VALUES ('f1', ?, 1)", {pointId});
    f.Exec("INSERT INTO AldoraPoint (PointName, SiteID, ActiveC) VALUES ('f2', ?, 1)", {pointId + 1});
    std::vector<int32_t> reloaded;
    f.manager->Hooks.ReloadFieldPointCoordinates = [&](const std::vector<int32_t>& ids) { reloaded = ids; };

    f.manager->DeleteReferencePoint(point);
    EXPECT_EQ(f.manager->ReferencePoints().Count(), 0);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM ReferencePoint"), 0);
    EXPECT_EQ(site->SnapType, 0);
    EXPECT_EQ(f.Count("SELECT SnapedObjType FROM Site WHERE SiteID = " + std::to_string(site->ID)), 0);
    EXPECT_EQ(f.Count("SELECT ActiveC FROM AldoraPoint WHERE PointName = 'f1'"), 4);
    EXPECT_EQ(f.Count("SELECT ActiveC FROM AldoraPoint WHERE PointName = 'f2'"), 1);
    EXPECT_EQ(reloaded, std::vector<int32_t>{f.Count("SELECT PointID FROM AldoraPoint WHERE PointName = 'f1'")});
}

// Both files carry the placeholder receiver number 00000: they are two
// receivers, so marking one the rover marks that one alone, and its record
// set becomes the rover end of the one vector, whichever it was before; a
// reload keeps it so, and so does the mark taken off again.
TEST(SitesAndStops, OneOfTwoPlaceholderNumberedReceiversMarkedRoverIsTheVectorsRover) {
    for (const char* rover : {"0759", "3040"}) {
        SCOPED_TRACE(rover);
        TwoStations f;
        TQVX_Recordset* r = f.Rec(rover);
        TQVX_Recordset* base = f.Rec(std::string(rover) == "0759" ? "3040" : "0759");
        ASSERT_TRUE(r && base);
        EXPECT_EQ(r->FileHeader->Receiver.ReceiverNumber, "00000");
        EXPECT_NE(r->FileHeader->Receiver.ReceiverID, base->FileHeader->Receiver.ReceiverID);
        EXPECT_EQ(f.Count("SELECT Count (*) FROM Receiver"), 2);
        f.manager->SetReceiverRover(r->FileHeader->Receiver.ReceiverID, true);
        EXPECT_EQ(f.Count("SELECT Count (*) FROM Receiver WHERE IsRover <> 0"), 1);
        for (const bool reload : {false, true}) {
            if (reload) f.manager->ImportFileList(true);
            ASSERT_EQ(f.manager->Vectors().Count(), 1);
            const auto* v = static_cast<TQVX_Vector*>(f.manager->Vectors().Items(0));
            EXPECT_EQ(v->Rec2->Name, rover);
            EXPECT_NE(v->Rec1->Name, rover);
            EXPECT_EQ(f.Count("SELECT Count (*) FROM Vector"), 1);
        }
    }
}

TEST(SitesAndStops, TwoRoverReceiversFormNoVector) {
    TwoStations f;
    ASSERT_EQ(f.manager->Vectors().Count(), 1);
    for (TQVX_Recordset* r : f.Recordsets()) f.manager->SetReceiverRover(r->FileHeader->Receiver.ReceiverID, true);
    EXPECT_EQ(f.manager->Vectors().Count(), 0);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Receiver WHERE IsRover = FALSE"), 0);
    for (TQVX_Recordset* r : f.Recordsets()) f.manager->SetReceiverRover(r->FileHeader->Receiver.ReceiverID, false);
    EXPECT_EQ(f.manager->Vectors().Count(), 1);
}
