// A returned device folder into the field tables: points with RTK vectors
// from their base, reference points of the bases, objects, texts, receiver
// information and resources; the same folder twice; bad rows and values.
#include "fieldexchange/DeviceLinks.h"
#include "fieldexchange/FieldImport.h"
#include "fieldexchange/FieldModelHost.h"

#include "CoordSysTestSupport.h"
#include "FieldExchangeTestSupport.h"

#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "core/ProgramRecordset.h"
#include "processing/ProcessManager.h"
#include "project/ObjectList.h"
#include "project/ProjectProperties.h"

#include <gtest/gtest.h>

#include "mztest/Shell.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qvx {
namespace {

namespace fs = std::filesystem;

const char* const kA = "{5A0F1C2E-1111-4A4A-9B9B-00000000000A}";
const char* const kB = "{5A0F1C2E-1111-4A4A-9B9B-00000000000B}";

std::string Shell(const std::string& command) { return mztest::Shell(command + " 2>&1"); }

// The manager with the field coordinate systems as the program installs them.
class FieldImport : public test::CoordSysFixture {
protected:
    void SetUp() override {
        test::CoordSysFixture::SetUp();
        properties_ = std::make_unique<TQVX_ProjectProperties>(project_.get(), param_.get());
        properties_->ProjectFolder = dir_.string() + "/";
        manager_ = std::make_unique<TQVX_ProcessManager>(project_.get(), param_.get(), properties_.get(), nullptr);
        test::InstallProjectCoordSysHooks(*manager_);
    }
    void TearDown() override {
        manager_.reset();
        properties_.reset();
        test::CoordSysFixture::TearDown();
    }
    // A copy of a fixture folder under the test's folder, in a path with blanks.
    fs::path Copy(const std::string& name) {
        const fs::path to = dir_ / ("job folder " + name);
        fs::copy(fs::path(MZ_TESTDATA_DIR) / "fieldexchange" / name, to, fs::copy_options::recursive);
        return to;
    }
    int Count(const std::string& sql) {
        dao::Variant v;
        project_->QueryValue(sql, {}, 0, v);
        return v.AsInt32();
    }
    std::vector<int> FieldCounts() {
        std::vector<int> n;
        for (const char* t : {"AldoraMap", "AldoraPoint", "AldoraCoord", "AldoraError", "AldoraBaseCoord", "AldoraObject",
                              "AldoraComp", "AldoraResources", "AldoraReceiverInfo", "ReferencePoint"})
            n.push_back(Count(std::string("SELECT Count(*) FROM ") + t));
        return n;
    }
    int32_t PointId(const char* guid) { return FieldPointIdByGuid(*project_, guid); }

    std::unique_ptr<TQVX_ProjectProperties> properties_;
    std::unique_ptr<TQVX_ProcessManager> manager_;
};

TEST_F(FieldImport, RtkPointWithItsBaseBecomesAVectorFromAYqvReferencePoint) {
    const fs::path job = Copy("job1");
    EXPECT_TRUE(ImportFieldProject(*manager_, job.string(), "Job 1"));
    const int32_t a = PointId(kA);
    ASSERT_NE(a, 0);
    auto p = project_->OpenRecordsetBound("SELECT * FROM AldoraPoint WHERE PointID = ?", {a});
    EXPECT_EQ(p->GetString("PointName"), "P1");
    EXPECT_EQ(p->GetString("Comment"), "Fence");
    EXPECT_EQ(p->GetInteger("ActiveC"), 7);
    EXPECT_EQ(p->GetInteger("State"), 4);
    const int32_t baseId = p->GetInteger("SiteBaseID"), siteId = p->GetInteger("SiteID");
    ASSERT_NE(baseId, 0);
    auto b = project_->OpenRecordsetBound("SELECT * FROM AldoraBaseCoord WHERE BCoordID = ?", {baseId});
    ASSERT_FALSE(b->Eof());
    EXPECT_EQ(b->GetString("AntID"), "UNKNOWN");
    auto rp = project_->OpenRecordsetBound(
        "SELECT RP.* FROM ReferencePoint RP JOIN ReferenceGroup G ON G.GroupID = RP.GroupID WHERE RP.PointID = ? AND G.GroupName "
        "= 'YQV'",
        {siteId});
    ASSERT_FALSE(rp->Eof());
    // The station row named the reference point at the base; the continuation found it.
    EXPECT_EQ(rp->GetString("Name"), "BASE1");
    auto c = project_->OpenRecordsetBound("SELECT * FROM AldoraCoord WHERE PointID = ? AND CoordType = 4", {a});
    ASSERT_FALSE(c->Eof());
    // echo "55.7558 37.6173 152.3" | CartConvert -p 6; echo "55.75 37.61 140" | CartConvert -p 6 (GeographicLib 2.1)
    const double rtk[3] = {2849548.821175, 2195818.996439, 5249316.175725};
    const std::string baseText = Shell("echo '55.75 37.61 140' | CartConvert -p 6");
    double base[3];
    ASSERT_EQ(std::sscanf(baseText.c_str(), "%lf %lf %lf", &base[0], &base[1], &base[2]), 3) << baseText;
    const char* axes[3] = {"X", "Y", "Z"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(b->GetDouble(axes[k]), base[k], 1e-6);
        EXPECT_NEAR(rp->GetDouble(axes[k]), base[k], 1e-6);
        EXPECT_NEAR(c->GetDouble(axes[k]) + b->GetDouble(axes[k]), rtk[k], 1e-6);
    }
    // The vector is the RTK position less the stored base (1e-9 m).
    double x, y, z;
    BLHToXYZ(55.7558, 37.6173, 152.3, nullptr, x, y, z);
    EXPECT_NEAR(c->GetDouble("X"), x - b->GetDouble("X"), 1e-9);
    EXPECT_NEAR(c->GetDouble("Y"), y - b->GetDouble("Y"), 1e-9);
    EXPECT_NEAR(c->GetDouble("Z"), z - b->GetDouble("Z"), 1e-9);
    // Its error row: covariance terms by name, antenna, statistics.
    auto e = project_->OpenRecordsetBound("SELECT * FROM AldoraError WHERE CoordID = ?", {c->GetInteger("CoordID")});
    ASSERT_FALSE(e->Eof());
    EXPECT_DOUBLE_EQ(e->GetDouble("E1"), 0.0001);
    EXPECT_DOUBLE_EQ(e->GetDouble("E4"), 0.0004);  // Cyy
    EXPECT_DOUBLE_EQ(e->GetDouble("E6"), 0.0009);  // Czz
    EXPECT_DOUBLE_EQ(e->GetDouble("eXT"), 0.5);
    EXPECT_DOUBLE_EQ(e->GetDouble("eTT"), 0.8);
    EXPECT_EQ(e->GetString("AntID"), "TRM57971.00");
    EXPECT_DOUBLE_EQ(e->GetDouble("AntH"), 1.5);
    EXPECT_EQ(e->GetInteger("Epochs"), 300);
    EXPECT_EQ(e->GetInteger("GPS"), 8);
    // The texts, the resources and the receiver.
    EXPECT_EQ(p->GetString("CommentData"), "a\tb\r\nc\td");
    auto r = project_->OpenRecordsetBound("SELECT * FROM AldoraResources WHERE PointID = ?", {a});
    ASSERT_FALSE(r->Eof());
    EXPECT_EQ(r->GetString("Path"), "\\Photos\\");
    EXPECT_EQ(r->GetString("Name"), "p1.jpg");
    EXPECT_EQ(r->GetInteger("Type"), 9);
    EXPECT_EQ(
        Count("SELECT Count(*) FROM AldoraMap M JOIN AldoraReceiverInfo R ON R.RID = M.MapType WHERE M.MapName = 'Job 1' AND "
              "R.Comment = '90017' AND R.RName = 'Q7'"),
        1);
}

TEST_F(FieldImport, PlainPointsObjectsShortRowsAndTimes) {
    const fs::path job = Copy("job1");
    ASSERT_TRUE(ImportFieldProject(*manager_, job.string(), "Job 1"));
    // A CoordsType 1 point: its coordinate is kind 4, no kind 8 is left.
    const int32_t b = PointId(kB);
    ASSERT_NE(b, 0);
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraCoord WHERE PointID = " + std::to_string(b) + " AND CoordType = 4"), 1);
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraCoord WHERE PointID = " + std::to_string(b) + " AND CoordType = 8"), 0);
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraPoint WHERE PointID = " + std::to_string(b) + " AND [Time] = 0"), 1);
    // The 34-field row is skipped alone; the station row is no point.
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraPoint"), 2);
    // The parcel links both points in order, and the points left their layer object.
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraObject WHERE ObjectName = 'Line 1' AND Type = 1"), 1);
    auto comp = project_->OpenRecordset(
        "SELECT C.PointID, C.OrderP FROM AldoraComp C JOIN AldoraObject O ON O.ObjectID = C.ObjectID WHERE O.ObjectName = 'Line "
        "1' "
        "ORDER BY C.OrderP");
    ASSERT_FALSE(comp->Eof());
    EXPECT_EQ(comp->GetInteger("PointID"), PointId(kA));
    comp->MoveNext();
    ASSERT_FALSE(comp->Eof());
    EXPECT_EQ(comp->GetInteger("PointID"), b);
    // The layer of the points, and one default WGS 84 system for the whole import.
    EXPECT_EQ(Count("SELECT Count(*) FROM Layers WHERE LayerName = 'Survey' AND Type = 2"), 1);
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraCoordSys"), 1);
}

TEST_F(FieldImport, TheSameFolderTwiceKeepsTheCountsOfAllFieldTables) {
    const fs::path job = Copy("job1");
    ASSERT_TRUE(ImportFieldProject(*manager_, job.string(), "Job 1"));
    const std::vector<int> first = FieldCounts();
    EXPECT_EQ(first[9], 1);  // one reference point for the station and the base of P1
    ASSERT_TRUE(ImportFieldProject(*manager_, job.string(), "Job 1"));
    EXPECT_EQ(FieldCounts(), first);
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraMap WHERE MapName = 'Job 1'"), 1);
}

// CoordSystems.txt: each system's grid and geoid files go to the device
// list window as requests, plain names only and each once; a system that
// names none asks nothing, and without the window nothing is asked.
TEST_F(FieldImport, TheSystemsGridAndGeoidFilesAreRequestedFromTheDevice) {
    const fs::path job = Copy("job1");
    {
        std::ofstream out(job / "CoordSystems.txt", std::ios::binary);
        out << "ID\tName\tSystemType\tSystem\tZone\tVertical System\tVertical Zone\tDatum\r\n"
            << "5A0F1C2E-2222-4A4A-9B9B-000000000001\tLocal geoid\tP\tCSP_X\tZNA_X\tCSV_X\t\t"
               "<TRANSFORM_LIST TARGET_COORDINATE_SYSTEM_ID=\"CSP_X\"><TRANSFORM NAME=\"t\" selected=\"true\">"
               "<MDL_GEOGRAPHIC3D_GEOID PAR_GEOID_MODEL_FILE=\"geoid09.bin\" forward=\"true\" />"
               "<MDL_NTV2 PAR_LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE=\"../../escape.gsb\" forward=\"true\"/>"
               "<MDL_VERTCON PAR_HEIGHT_DIFFERENCE_FILE=\"geoid09.bin\" forward=\"true\"/>"
               "<MDL_NADCON PAR_LATITUDE_DIFFERENCE_FILE=\"conus.las\" PAR_LONGITUDE_DIFFERENCE_FILE=\"conus.los\"/>"
               "</TRANSFORM></TRANSFORM_LIST>\r\n"
            << "5A0F1C2E-2222-4A4A-9B9B-000000000002\tNo grids\tG\tCSG_Y\t\t\t\t"
               "<TRANSFORM_LIST TARGET_COORDINATE_SYSTEM_ID=\"CSG_Y\"></TRANSFORM_LIST>\r\n";
    }
    std::vector<std::vector<std::string>> requests;
    FieldGeoidRequester previous =
        SetFieldGeoidRequester([&](const std::vector<std::string>& files) { requests.push_back(files); });
    ASSERT_TRUE(ImportFieldProject(*manager_, job.string(), "Job 1"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], (std::vector<std::string>{"geoid09.bin", "conus.las", "conus.los"}));
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraCoordSys WHERE instr(SysGuid, '2222') > 0"), 2);
    // The same systems again: their rows stay and the files are asked for again.
    ASSERT_TRUE(ImportFieldProject(*manager_, job.string(), "Job 1"));
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraCoordSys WHERE instr(SysGuid, '2222') > 0"), 2);
    SetFieldGeoidRequester({});
    ASSERT_TRUE(ImportFieldProject(*manager_, job.string(), "Job 1"));
    EXPECT_EQ(requests.size(), 2u);
    SetFieldGeoidRequester(std::move(previous));
}

// The folder's Classifier.xml: its folders and codes join the program's
// classifier at the top level beside the field data.
TEST_F(FieldImport, TheDevicesClassifierJoinsTheProgramsClassifier) {
    const fs::path job = Copy("job1");
    std::ofstream(job / "Classifier.xml", std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?><Document><Classifier><Folder><name>Device codes</name>"
           "<Placemark><Code>FENCE</Code><Description>Fence post</Description></Placemark></Folder></Classifier></Document>";
    auto count = [&](const std::string& sql) {
        dao::Variant v;
        param_->QueryValue(sql, {}, 0, v);
        return v.AsInt32();
    };
    const int codes = count("SELECT Count(*) FROM ClassifierRecognize");
    ASSERT_TRUE(ImportFieldProject(*manager_, job.string(), "Job 1"));
    EXPECT_EQ(count("SELECT Count(*) FROM ClassifierRecognize"), codes + 1);
    EXPECT_EQ(count("SELECT Count(*) FROM ClassifierRecognize C INNER JOIN Groups G ON C.[Group] = G.GroupID "
                    "WHERE C.Code = 'FENCE' AND C.Description = 'Fence post' AND G.Name = 'Device codes'"),
              1);
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraMap WHERE MapName = 'Job 1'"), 1);
}

TEST_F(FieldImport, MissingMapDataGivesFalseAndTheObjectsStillCome) {
    const fs::path job = Copy("job1");
    fs::remove(job / "MapData.txt");
    EXPECT_FALSE(ImportFieldProject(*manager_, job.string(), "Job 1"));
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraObject WHERE ObjectName = 'Line 1'"), 1);
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraMap WHERE MapName = 'Job 1'"), 1);
}

TEST_F(FieldImport, ABadValueEndsTheImportAndLeavesTheProjectAsItWas) {
    const fs::path job = Copy("job1");
    ASSERT_TRUE(ImportFieldProject(*manager_, job.string(), "Job 1"));
    // A folder of 60 points whose row 50 has a latitude that is no number.
    const fs::path bad = dir_ / "bad";
    fs::create_directories(bad);
    {
        std::ofstream out(bad / "MapData.txt", std::ios::binary);
        std::ifstream in(job / "MapData.txt");
        std::string header;
        std::getline(in, header);
        out << header << "\n";
        for (int i = 2; i <= 61; ++i) {
            char guid[40];
            std::snprintf(guid, sizeof guid, "0000%04d-2222-4A4A-9B9B-000000000000", i);
            out << guid << "\tQ" << i << "\t\t00\tL\t02\t2024-03-05 10:00:00\t4\t" << (i == 49 ? "55,70" : "55.7")
                << "\t37.6\t100";
            for (int k = 0; k < 24; ++k) out << "\t" << (k == 0 ? "" : "0");
            out << "\n";
            // The first point has a base of its own: a new reference point before the bad row.
            if (i == 2) {
                out << "\t\t\t\t\t03\t2024-03-05 10:00:00\t0\t54.0\t30.0\t100";
                for (int k = 0; k < 24; ++k) out << "\t" << (k == 0 ? "" : "0");
                out << "\n";
            }
        }
    }
    const std::string db = (dir_ / "Project.wqa").string();
    const std::string before = Shell("sqlite3 '" + db + "' .dump");
    ASSERT_GT(before.size(), 1000u);
    try {
        ImportFieldProject(*manager_, bad.string(), "Bad");
        FAIL() << "no error";
    } catch (const ExceptionQVX& e) {
        EXPECT_NE(std::string(e.what()).find("MapData.txt, line 50: '55,70'"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Shell("sqlite3 '" + db + "' .dump"), before);
    EXPECT_EQ(manager_->ReferencePoints().Count(), Count("SELECT Count(*) FROM ReferencePoint"));
    // A GUID that is none ends it too.
    fs::remove_all(bad);
    fs::create_directories(bad);
    std::ofstream(bad / "Parcels.txt")
        << "ID\tName\tType\tTime\tGeodeticType\tLayerNum\tLayerName\tPointNum\tPointID\nnot-a-guid\tX\t1\t\t\t0\tL\t0\tx\n";
    EXPECT_THROW(ImportFieldProject(*manager_, bad.string(), "Bad"), ExceptionQVX);
    EXPECT_EQ(Shell("sqlite3 '" + db + "' .dump"), before);
}

TEST_F(FieldImport, AnUnparsableMapDataXmlIsReportedAndNothingOfTheFolderStays) {
    const fs::path job = Copy("job1");
    std::ofstream(job / "MapData.xml") << "<kml><Document id=\"YQV\"><Folder><name>x</Folder>";
    const std::string db = (dir_ / "Project.wqa").string();
    const std::string before = Shell("sqlite3 '" + db + "' 'SELECT Count(*) FROM AldoraPoint; SELECT Count(*) FROM AldoraMap'");
    EXPECT_THROW(ImportFieldProject(*manager_, job.string(), "Job 1"), std::exception);
    EXPECT_EQ(Shell("sqlite3 '" + db + "' 'SELECT Count(*) FROM AldoraPoint; SELECT Count(*) FROM AldoraMap'"), before);
    EXPECT_EQ(before, "0\n0\n");
}

// A trajectory: one point of type 1 with a coordinate a line, numbered by
// CoordsNum, each with its own time and error row; a short line adds
// nothing and the lines after it still belong to it.
TEST_F(FieldImport, TrajectoriesBecomeOnePointWithItsEpochs) {
    const fs::path job = dir_ / "traj";
    fs::create_directories(job);
    std::string text =
        "ID\tName\tGeodeticType\tLayerNum\tLayerName\tCoordsNum\tCoordsType\tTime\tSolutionType\tR1\tR2\tR3\tCoordSysID\t"
        "ErrorType\tCxx\tCxy\tCxz\tCxt\tCyy\tCyz\tCyt\tCzz\tCzt\tCtt\tAntennaID\tAntennaHeight\tAntennaHeightMeasType\tGPS\t"
        "GLO\tHDOP\tVDOP\tTDOP\tEpochs\tHRMS\tVRMS\tPDOP\n";
    const auto line = [](const std::string& head, int n, const std::string& time, const std::string& lat) {
        std::string l = head + "\t" + std::to_string(n) + "\t02\t" + time + "\t6\t" + lat + "\t37.6\t150\t\t1";
        for (int k = 0; k < 10; ++k) l += "\t0";
        return l + "\tANT\t1.2\t1\t9\t3\t1\t1\t1\t1\t0.01\t0.02\t1\t\n";
    };
    text += line("7A0F1C2E-1111-4A4A-9B9B-0000000000A1\tT1\tWalk\t00\tPage0", 0, "2024-03-05 10:00:00", "55.70");
    text += line("\t\t\t\t", 1, "2024-03-05 10:00:01", "55.71");
    text += "\t\t\t\t\t2\t02\t2024-03-05 10:00:02\t6\t55.72\n";  // too few fields: skipped
    text += line("\t\t\t\t", 3, "2024-03-05 10:00:03", "55.73");
    std::ofstream(job / "Trajectories.txt") << text;
    EXPECT_FALSE(ImportFieldProject(*manager_, job.string(), "Walks"));  // no MapData.txt
    const int32_t id = PointId("{7A0F1C2E-1111-4A4A-9B9B-0000000000A1}");
    ASSERT_NE(id, 0);
    const std::string p = std::to_string(id);
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraPoint WHERE PointType = 1 AND State = 6 AND PointID = " + p), 1);
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraCoord WHERE PointID = " + p), 3);
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraCoord WHERE CoordType = 3 AND PointID = " + p), 1);
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraError E JOIN AldoraCoord C ON C.CoordID = E.CoordID WHERE E.AntID = 'ANT' AND "
                    "C.PointID = " +
                    p),
              3);
    // Each epoch has its own time: one second apart.
    EXPECT_EQ(Count("SELECT Count(DISTINCT CTime) FROM AldoraCoord WHERE PointID = " + p), 3);
    ASSERT_TRUE(ImportFieldProject(*manager_, job.string(), "Walks") == false);
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraCoord WHERE PointID = " + p), 3);
}

// A field point made a reference point of the group YQV, once.
TEST_F(FieldImport, FieldPointAsReferencePointOnce) {
    TFieldExchangeHost host(*manager_);
    double x, y, z;
    BLHToXYZ(55.7558, 37.6173, 152.3, nullptr, x, y, z);
    EXPECT_TRUE(host.AddReferencePoint("K1", x, y, z));
    EXPECT_FALSE(host.AddReferencePoint("K1 again", x + 0.00005, y, z));
    EXPECT_EQ(
        Count("SELECT Count(*) FROM ReferencePoint R JOIN ReferenceGroup G ON G.GroupID = R.GroupID WHERE G.GroupName = 'YQV' "
              "AND R.Name = 'K1'"),
        1);
    // Its own system is WGS 84 geodetic: latitude and longitude in radians.
    auto rs = project_->OpenRecordset("SELECT EX, EY, EZ, CoordSysDatum FROM ReferencePoint");
    EXPECT_NEAR(rs->GetDouble("EX"), 55.7558 * M_PI / 180, 1e-10);
    EXPECT_NEAR(rs->GetDouble("EY"), 37.6173 * M_PI / 180, 1e-10);
    EXPECT_NEAR(rs->GetDouble("EZ"), 152.3, 1e-6);
    EXPECT_NE(rs->GetString("CoordSysDatum").find("TARGET_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\""), std::string::npos);
    EXPECT_EQ(manager_->ReferencePoints().Count(), 1);
}

TEST_F(FieldImport, TextLinesByByteOrderMark) {
    const fs::path f = dir_ / "t.txt";
    std::ofstream(f, std::ios::binary) << std::string(
        "\xFF\xFE"
        "a\0\t\0\xE9\0\r\0\n\0b\0",
        14);
    EXPECT_EQ(ReadFieldTextLines(f.string()), (std::vector<std::string>{"a\t\xC3\xA9", "b"}));
    std::ofstream(f, std::ios::binary) << "\xEF\xBB\xBFx\ny\r\n";
    EXPECT_EQ(ReadFieldTextLines(f.string()), (std::vector<std::string>{"x", "y"}));
}

}  // namespace
}  // namespace qvx

namespace qvx {
namespace {

class RW5Import : public FieldImport {
protected:
    void SetUp() override {
        FieldImport::SetUp();
        wgs_ = std::make_unique<TQVX_YQVCoordSys>();
        wgs_->AssignById("CSG_WGS_84", "", "", "", "");
        ASSERT_TRUE(StringToGUID("{0E5B6E8A-1C2D-4E3F-9A0B-123456789ABC}", wgs_->SysGuid));
        options_.Converter = std::string(MZ_BINARY_DIR) + "/bin/rw5convert";
        // The temporary folders of the runs lie in a path with blanks.
        tmp_ = dir_ / "temp with blanks";
        fs::create_directories(tmp_);
        saved_ = getenv("TMPDIR") ? getenv("TMPDIR") : "";
        setenv("TMPDIR", tmp_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", saved_.c_str(), 1);
        wgs_.reset();
        FieldImport::TearDown();
    }
    // Everything below the folder: the user's and the program's temporary folders at most.
    static int Entries(const fs::path& p) {
        int n = 0;
        for (auto it = fs::recursive_directory_iterator(p); it != fs::recursive_directory_iterator(); ++it) ++n;
        return n;
    }
    std::string Rw5() const { return std::string(MZ_TESTDATA_DIR) + "/fieldexchange/survey north.rw5"; }
    std::unique_ptr<TQVX_YQVCoordSys> wgs_;
    TRW5ImportOptions options_;
    fs::path tmp_;
    std::string saved_;
};

TEST_F(RW5Import, TwiceIntoTheSameSystemRowAndMapRow) {
    ImportRW5Files(*manager_, *wgs_, {Rw5()}, options_);
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraCoordSys"), 1);
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraMap WHERE MapName = 'Survey North'"), 1);
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraPoint"), 2);
    // P1 is a vector from BASE1, whose reference point carries the station's name.
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraPoint P JOIN ReferencePoint R ON R.PointID = P.SiteID WHERE P.PointName = 'P1' "
                    "AND P.ActiveC = 7 AND R.Name = 'BASE1'"),
              1);
    ImportRW5Files(*manager_, *wgs_, {Rw5()}, options_);
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraCoordSys"), 1);
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraMap"), 1);
    // The temporary folders are gone.
    EXPECT_LE(Entries(tmp_), 2);
}

TEST_F(RW5Import, TheSystemLineHasNoTabOrBreakInsideTheDefinition) {
    TQVX_YQVCoordSys cs;
    cs.Name = "N";
    cs.Kind = "GEODETIC";
    cs.Definition = "<TRANSFORM_LIST\tA=\"1\"\r\n\tB=\"2\"/>";
    const std::string text = RW5CoordSystemsText(cs, "0E5B6E8A-1C2D-4E3F-9A0B-123456789ABC");
    EXPECT_EQ(text,
              "ID\tName\tSystemType\tSystem\tZone\tVertical System\tVertical Zone\tDatum\r\n"
              "0E5B6E8A-1C2D-4E3F-9A0B-123456789ABC\tN\tGEODETIC\t\t\t\t\t<TRANSFORM_LIST A=\"1\"   B=\"2\"/>\r\n");
}

TEST_F(RW5Import, AFailingSlowOrSilentConverterImportsNothing) {
    const fs::path script = dir_ / "conv.sh";
    const auto converter = [&](const std::string& body) {
        std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(script, fs::perms::owner_all);
        options_.Converter = script.string();
    };
    struct Case {
        const char* body;
        const char* message;
    } cases[] = {
        {"exit 3", "Can't execute "},
        {"sleep 30", "Can't execute "},
        // Exit 0 without output: no stale MapData.txt passes for it.
        {"exit 0", "wrote no MapData.txt"},
    };
    options_.TimeoutMs = 500;
    for (const Case& c : cases) {
        converter(c.body);
        try {
            ImportRW5Files(*manager_, *wgs_, {Rw5()}, options_);
            ADD_FAILURE() << c.body;
        } catch (const ExceptionQVX& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.body << ": " << e.what();
        }
        EXPECT_EQ(Count("SELECT Count(*) FROM AldoraMap"), 0) << c.body;
        EXPECT_LE(Entries(tmp_), 2) << c.body;
    }
}

}  // namespace
}  // namespace qvx

namespace qvx {
namespace {

// Job files of Import files: a library that cannot be bound imports nothing;
// a file the link refuses is reported and skipped.
TEST_F(FieldImport, DeviceJobFilesThroughTheLinkLibraries) {
    std::vector<std::string> errors;
    auto collect = [&](const std::string& e) { errors.push_back(e); };
    const fs::path junk = dir_ / "broken.quillojob";
    {
        std::ofstream out(junk);
        out << "no job database";
    }
    SetDeviceLinkFolder(MZ_PARTIAL_LINK_FOLDER);
    EXPECT_FALSE(ImportDeviceJobFiles(*manager_, 1, {junk.string()}, collect));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Can't load library \"QuilloMorvexZava\"");
    SetDeviceLinkFolder(MZ_LINK_FOLDER);
    errors.clear();
    EXPECT_TRUE(ImportDeviceJobFiles(*manager_, 1, {junk.string(), (dir_ / "missing.qmtjob").string()}, collect));
    SetDeviceLinkFolder("");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind("Can't import broken.quillojob (", 0), 0u) << errors[0];
    EXPECT_EQ(Count("SELECT Count(*) FROM AldoraPoint"), 0);
}

}  // namespace
}  // namespace qvx
