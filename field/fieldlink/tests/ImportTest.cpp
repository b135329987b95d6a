// Job import: a job built with the job database turned into the exchange
// files, checked line by line and with outside tools (awk, xmllint, date).
#include "Support.h"

#include "GpsCivilTime.h"

#include <set>

using namespace fieldlinktest;
using fieldlink::CQuilloImplementation;

namespace {

class ImportTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        fixture = MakeJob(controller.Host("Storage/Quillo_RTK Data/Jobs/site/site.quillojob"));
        ASSERT_EQ(link->ConnectToDevice(), 0);
        link->SetClock([] { return std::time_t(1798761600); });  // 2027-01-01 00:00:00 UTC
        ASSERT_EQ(link->ImportMap(u"site"), 0);
        folder = work / "site";
    }
    std::vector<std::vector<std::string>> Rows(const char* file) {
        std::vector<std::vector<std::string>> rows;
        for (const auto& line : Lines(ReadFile(folder / file)))
            if (!line.empty()) rows.push_back(Fields(line));
        return rows;
    }
    JobFixture fixture;
    fs::path folder;
};

TEST_F(ImportTest, MapDataHoldsPointsWithTheirBasesAndTheRtkBasesLast) {
    const std::string text = ReadFile(folder / "MapData.txt");
    ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    // Every line 35 fields, CR LF ends (awk counts on the file as written).
    int status = -1;
    const std::string counts =
        Shell("awk -F'\\t' '{ sub(/\\r$/, \"\"); print NF }' '" + (folder / "MapData.txt").string() + "' | sort -u", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(counts, "35\n");
    EXPECT_EQ(text.find("\n", 0), text.find("\r\n") + 1);

    const auto rows = Rows("MapData.txt");
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "\xEF\xBB\xBFID");
    std::vector<std::string> kinds;
    for (std::size_t i = 1; i < rows.size(); ++i) kinds.push_back(rows[i][5]);
    // S1 on base 1, S2 on base 2, S3 on none (two bases: no fallback), TREE1, then both bases.
    EXPECT_EQ(kinds, (std::vector<std::string>{"02", "03", "02", "03", "02", "02", "04", "04"}));
    const auto& s1 = rows[1];
    EXPECT_EQ(s1[1], "S1");
    EXPECT_EQ(s1[2], "line break");  // a line break in a comment would split the row
    EXPECT_EQ(s1[4], "Survey Points");
    EXPECT_EQ(s1[6], "2020-04-05 00:59:42");  // week 2100 + 3600 s - 18 s
    EXPECT_EQ(s1[8], "50.1000000000");
    EXPECT_EQ(s1[11], "09CD619C-407B-4E0E-B02E-195FC33C803D");
    EXPECT_EQ(s1[13], "0.000100");
    EXPECT_EQ(s1[23], "ROVER ANT");
    EXPECT_EQ(s1[24], "1.8000");
    EXPECT_EQ(s1[25], "2");
    EXPECT_EQ(s1[32], "0.012000");
    const auto& base = rows[2];
    EXPECT_EQ(base[0], "");
    EXPECT_EQ(base[6], "2020-04-04 23:59:56");  // two digits for the seconds
    EXPECT_EQ(base[8], "50.0000000000");
    EXPECT_EQ(base[25], "1");  // antenna-height type 0
    EXPECT_EQ(rows[4][25], "2");
    EXPECT_EQ(rows[6][4], "Design Points");
    EXPECT_EQ(rows[6][1], "TREE1");
    EXPECT_NE(rows[6][11], s1[11]);
    EXPECT_EQ(rows[7][4], "RTK Bases");
    EXPECT_EQ(rows[8][1], "BASE2");

    const auto text2 = Rows("TextData.txt");
    ASSERT_EQ(text2.size(), 2u);
    EXPECT_EQ(text2[1], (std::vector<std::string>{rows[6][0], "TREE", ""}));
}

TEST_F(ImportTest, SideFilesReferToTheMapDataIds) {
    std::set<std::string> ids;
    for (const auto& r : Rows("MapData.txt"))
        if (!r[0].empty()) ids.insert(r[0]);
    const auto parcels = Rows("Parcels.txt");
    ASSERT_EQ(parcels.size(), 4u) << ReadFile(folder / "Parcels.txt");
    EXPECT_EQ(parcels[1][1], "Field");
    EXPECT_EQ(parcels[1][2], "06");
    for (std::size_t i = 1; i < parcels.size(); ++i) {
        EXPECT_EQ(parcels[i][7], std::to_string(i - 1));
        EXPECT_TRUE(ids.count(parcels[i][8])) << parcels[i][8];
    }
    const auto resources = Rows("Resources.txt");
    ASSERT_EQ(resources.size(), 2u);  // the path that leaves the job folder is dropped
    EXPECT_TRUE(ids.count(resources[1][0]));
    EXPECT_EQ(resources[1][2], "9");
    EXPECT_EQ(resources[1][3], "S2_1.jpg");

    // WGS 84, the new job's local system, and the grid of the transformation.
    const auto systems = Rows("CoordSystems.txt");
    ASSERT_EQ(systems.size(), 4u);
    EXPECT_EQ(systems[1][0], "09CD619C-407B-4E0E-B02E-195FC33C803D");
    const auto& utm = systems[3];
    EXPECT_EQ(utm[1], "UTM 32N & more");
    EXPECT_EQ(utm[2], "GRID");
    EXPECT_EQ(utm[3], "CSP_UTM");
    EXPECT_EQ(utm[4], "32N");
    EXPECT_EQ(utm[7].rfind("<TRANSFORM_LIST", 0), 0u);
    EXPECT_EQ(utm[7].find('\t'), std::string::npos);
    // The design point in that grid carries the same system GUID.
    EXPECT_EQ(Rows("MapData.txt")[6][11], utm[0]);

    const auto info = Rows("MapInfo.txt");
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[1], (std::vector<std::string>{"Survey & Co", "...", "...", "Quillo", "SN<1>", "..."}));
    EXPECT_FALSE(fs::exists(folder / "Trajectories.txt"));
}

TEST_F(ImportTest, XmlDocumentsAreWellFormedWhateverTheJobTexts) {
    for (const char* file : {"MapData.xml", "Classifier.xml"}) {
        int status = -1;
        Shell("xmllint --noout '" + (folder / file).string() + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << file;
    }
    int status = -1;
    const std::string receiver =
        Shell("xmllint --xpath 'string(//*[local-name()=\"Folder\"][@type=\"Receiver\"]/*[local-name()=\"name\"])' '" +
                  (folder / "MapData.xml").string() + "'",
              &status);
    EXPECT_EQ(receiver, "A&B <x>\n");
    const std::string id = Shell("xmllint --xpath 'string(//*[local-name()=\"Folder\"][@type=\"Receiver\"]/@id)' '" +
                                 (folder / "MapData.xml").string() + "'");
    EXPECT_EQ(id, "SN<1>\n");
    const std::string names = Shell("xmllint --xpath '//*[local-name()=\"CoordSys\"]/*[local-name()=\"name\"]/text()' '" +
                                    (folder / "MapData.xml").string() + "' | tr '\\n' '|'");
    EXPECT_EQ(names, "WGS 84|Local|UTM 32N &amp; more|");
    const std::string classifier = ReadFile(folder / "Classifier.xml");
    EXPECT_NE(classifier.find("<Description>Tree &lt;deciduous&gt;</Description>"), std::string::npos);
    EXPECT_NE(classifier.find("\t\t\t\t\t<ListValue>Beech</ListValue>\r\n"), std::string::npos);
    EXPECT_EQ(classifier.substr(classifier.size() - 11), "</Document>");
}

TEST_F(ImportTest, TwoJobsNeverShareAGuidAndOneJobKeepsItsOwn) {
    const auto first = Rows("MapData.txt");
    // The same job again: the same GUIDs.
    ASSERT_EQ(link->ImportMap(u"site"), 0);
    EXPECT_EQ(Rows("MapData.txt")[1][0], first[1][0]);
    // Another job with the same row ids: other GUIDs.
    MakeJob(controller.Host("Storage/Quillo_RTK Data/Jobs/other/other.quillojob"));
    ASSERT_EQ(link->ConnectToDevice(), 0);
    ASSERT_EQ(link->ImportMap(u"other"), 0);
    folder = work / "other";
    const auto second = Rows("MapData.txt");
    ASSERT_EQ(second.size(), first.size());
    for (std::size_t i = 1; i < first.size(); ++i)
        if (!first[i][0].empty()) {
            EXPECT_NE(second[i][0], first[i][0]) << i;
        }
    EXPECT_EQ(second[6][11], first[6][11]);  // a coordinate system keeps its GUID
}

TEST_F(ImportTest, ADamagedJobLeavesTheFolderAsItWas) {
    const std::string before = ReadFile(folder / "MapData.txt");
    WriteFile(folder / "site.quillojob", "this is no job database");
    const std::u16string job = U16((folder / "site.quillojob").string());
    const std::u16string f = U16(folder.string());
    EXPECT_EQ(link->ParseDataBaseFile(job, f, u"site"), 1);
    EXPECT_EQ(link->ParseDataBaseFileToXML(job, f), 1);
    EXPECT_EQ(link->ImportClassifierXML(job, U16((folder / "Classifier.xml").string())), 1);
    EXPECT_EQ(ReadFile(folder / "MapData.txt"), before);
    EXPECT_EQ(link->ImportMap(u""), 4);
}

TEST_F(ImportTest, LocalImportWritesIntoTheGivenFolderAndClearsAnEarlierImport) {
    const fs::path target = work / "local";
    fs::create_directories(target);
    WriteFile(target / "Trajectories.txt", "stale");
    WriteFile(target / "Parcels.txt", "stale");
    const fs::path empty = work / "empty.quillojob";
    {
        CJobDB job;
        ASSERT_TRUE(job.New(U16(empty.string())));
    }
    char16_t name[4] = {u'#', u'#', u'#', u'#'};
    EXPECT_EQ(link->LocalImport(U16(empty.string()).c_str(), U16(target.string()).c_str(), name, 4), 0);
    EXPECT_EQ(std::u16string(name), u"emp");  // cut to the length the caller gave
    EXPECT_EQ(ReadFile(target / "MapData.txt"), "\xEF\xBB\xBF");
    EXPECT_EQ(ReadFile(target / "TextData.txt"), "\xEF\xBB\xBF");
    EXPECT_FALSE(fs::exists(target / "Trajectories.txt"));
    EXPECT_FALSE(fs::exists(target / "Parcels.txt"));
    EXPECT_TRUE(fs::exists(target / "MapInfo.txt"));                     // written also without transformations
    EXPECT_EQ(Lines(ReadFile(target / "CoordSystems.txt")).size(), 3u);  // header, WGS 84, final line end
    EXPECT_EQ(link->LocalDir(), U16(work.string()));                     // the cable road's work folder stays
    EXPECT_EQ(link->LocalImport(u"", U16(target.string()).c_str(), nullptr, 0), 1);
}

TEST(GpsTime, StoredWeeksResolveNearTheReferenceDateAndLeapSecondsApply) {
    using fieldlink::GpsTimeToUtc;
    struct Case {
        int week, ms;
        const char* reference;  // UTC date of the PC
        const char* expected;   // date -u -d @<unix seconds> +'%F %T'
    } cases[] = {
        {52, 14999, "2026-12-27", "2020-04-04 23:59:56"},  // week 2100 + 14 s - 18 s
        {501, 1000, "2028-06-01", "2028-11-11 23:59:43"},  // week 2549
        {501, 1000, "2009-01-01", "2009-03-28 23:59:46"},  // week 1525, 15 leap seconds
        {500, 0, "2027-01-01", "2028-11-04 23:59:42"},     // a whole week, not a missing time
        {1025, 0, "2050-01-01", "1999-08-28 23:59:47"},    // a full week is taken as it stands
        {0, 5000, "1980-02-01", "1980-01-06 00:00:05"},    // before the first leap second
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::time_t ref = std::stoll(Shell(std::string("date -u -d ") + c.reference + " +%s"));
        const fieldlink::CivilTime t = GpsTimeToUtc(c.week, c.ms, ref);
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
        EXPECT_EQ(std::string(text), c.expected);
    }
    // date -u -d '1980-01-06 + 2549 weeks' gives 2028-11-12, the day of week 501 + 2048.
    EXPECT_EQ(Shell("date -u -d '1980-01-06 UTC + 2549 weeks' +%F"), "2028-11-12\n");
    EXPECT_EQ(GpsTimeToUtc(0, 0, 0).year, 0);
}

}  // namespace

namespace {

// A job of the mobile app, written as the app lays it out (only the tables
// the import reads).
const char kMobileJob[] =
    "CREATE TABLE tab_Versions (id INTEGER PRIMARY KEY, tablename TEXT, version INTEGER, subversion INTEGER);\n"
    "INSERT INTO tab_Versions VALUES (1,'DataBase',0,7);\n"
    "CREATE TABLE tab_SurveyPoints (id INTEGER PRIMARY KEY, name TEXT, comment TEXT, code TEXT, x4, sys TEXT, "
    "n REAL, e REAL, h REAL, x9, sh REAL, sv REAL, s3 REAL, info INTEGER, x14, x15, x16, x17);\n"
    "INSERT INTO tab_SurveyPoints VALUES (5,'P12','','',0,NULL,50.1,10.1,100,0,50.0,10.0,99.0,0,0,0,0,0);\n"
    "INSERT INTO tab_SurveyPoints VALUES (6,'P1','','',0,NULL,50.2,10.2,100,0,50.0,10.0,99.0,0,0,0,0,0);\n"
    "CREATE TABLE tab_MediaFiles (id INTEGER PRIMARY KEY NOT NULL, pntid INTEGER NOT NULL, pnttype INTEGER NOT "
    "NULL, filename TEXT, filetype INTEGER, flag INTEGER);\n"
    "INSERT INTO tab_MediaFiles VALUES (1,6,1,'notes\\p1.qrl',0,0);\n"
    "INSERT INTO tab_MediaFiles VALUES (2,6,1,'C:/data/x.wav',0,0);\n"
    "INSERT INTO tab_MediaFiles VALUES (3,6,1,'../up.jpg',0,0);\n"
    "CREATE TABLE tab_Trajectories (id INTEGER PRIMARY KEY, name TEXT, comment TEXT, code TEXT, c4, c5, "
    "info INTEGER, blat REAL, blon REAL, bh REAL, ant TEXT, anth REAL, antt INTEGER, c13, c14, c15, Deleted INTEGER);\n"
    "INSERT INTO tab_Trajectories VALUES (3,'Walk','','',0,0,0,0,0,0,'ANT',1.5,0,0,0,0,0);\n"
    "CREATE TABLE tab_TrajectoryEpochs (id INTEGER PRIMARY KEY, trajectoryid INTEGER, c2, c3, c4, lat REAL, "
    "lon REAL, h REAL, c8, c9, c10, c11, c12, c13);\n"
    "INSERT INTO tab_TrajectoryEpochs VALUES (1,3,0,0,0,50.5,10.5,200.25,0,0,0,0,0,0);\n"
    "INSERT INTO tab_TrajectoryEpochs VALUES (2,3,0,0,0,50.6,10.6,201.5,0,0,0,0,0,0);\n";

TEST(MobileAppImport, MediaByNameTrajectoriesAndNoBasePositionsAsAccuracies) {
    const fs::path dir = MakeTempDir("qmt");
    const fs::path job = dir / "walk.qmtjob";
    int status = -1;
    FILE* p = ::popen(("sqlite3 '" + job.string() + "'").c_str(), "w");
    ASSERT_NE(p, nullptr);
    std::fputs(kMobileJob, p);
    status = ::pclose(p);
    ASSERT_EQ(status, 0);
    for (const char* f : {"photo/P12_1.jpg", "photo/P12.PNG", "photo/P1x.jpg", "audio/P12.caf", "audio/.hidden.caf"})
        WriteFile(dir / f, "m");
    WriteFile(dir / "notes" / "p1.qrl", "q");

    CQuilloImplementation link;
    const fs::path out = dir / "out";
    EXPECT_EQ(link.LocalImport(U16(job.string()).c_str(), U16(out.string()).c_str(), nullptr, 0), 0);
    std::vector<std::vector<std::string>> rows;
    for (const auto& line : Lines(ReadFile(out / "MapData.txt")))
        if (!line.empty()) rows.push_back(Fields(line));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][1], "P12");
    EXPECT_EQ(rows[1][32], "0.000000");  // the slots hold the base's latitude and longitude
    EXPECT_EQ(rows[1][33], "0.000000");

    // Media rows of the job joined to its folder (the ones leaving it dropped),
    // then the photos and sounds named after each point.
    std::vector<std::string> resources;
    for (const auto& line : Lines(ReadFile(out / "Resources.txt"))) {
        const auto f = Fields(line);
        if (f.size() == 4 && f[0] != "\xEF\xBB\xBFObjectID")
            resources.push_back((f[0] == rows[1][0]   ? "P12 "
                                 : f[0] == rows[2][0] ? "P1 "
                                                      : "? ") +
                                f[2] + " " + f[3].substr(dir.string().size() + 1));
    }
    EXPECT_EQ(resources, (std::vector<std::string>{"P1 8 notes/p1.qrl", "P12 9 photo/P12.PNG", "P12 9 photo/P12_1.jpg",
                                                   "P12 10 audio/P12.caf"}));

    std::vector<std::vector<std::string>> traj;
    for (const auto& line : Lines(ReadFile(out / "Trajectories.txt")))
        if (!line.empty()) traj.push_back(Fields(line));
    ASSERT_EQ(traj.size(), 3u);
    EXPECT_EQ(traj[0].size(), 36u);
    EXPECT_EQ(traj[1].size(), 37u);  // every data line ends with a TAB
    EXPECT_EQ(traj[1][1], "Walk");
    EXPECT_EQ(traj[1][5], "00");
    EXPECT_EQ(traj[1][9], "50.500000000000");
    EXPECT_EQ(traj[1][11], "200.2500");
    EXPECT_EQ(traj[1][12], "09CD619C-407B-4E0E-B02E-195FC33C803D");
    EXPECT_EQ(traj[2][0], "");
    EXPECT_EQ(traj[2][5], "1");
    EXPECT_EQ(traj[2][6], "2");
    const auto info = Lines(ReadFile(out / "MapInfo.txt"));
    ASSERT_GE(info.size(), 2u);
    EXPECT_EQ(Fields(info[1])[3], "QMT");
    fs::remove_all(dir);
}

}  // namespace

namespace {

TEST(SingleBaseImport, PointsWithoutABaseTakeTheJobsOneBase) {
    const fs::path dir = MakeTempDir("onebase");
    const fs::path file = dir / "one.quillojob";
    MakeJob(file);
    // Base 1 goes: the one base left has row id 2.
    Shell("sqlite3 '" + file.string() + "' 'DELETE FROM tab_RTKBases WHERE id=1;'");
    CQuilloImplementation link;
    ASSERT_EQ(link.LocalImport(U16(file.string()).c_str(), U16((dir / "out").string()).c_str(), nullptr, 0), 0);
    std::vector<std::string> kinds, latitudes;
    for (const auto& line : Lines(ReadFile(dir / "out" / "MapData.txt"))) {
        const auto f = Fields(line);
        if (f.size() != 35 || f[5] == "CoordsType") continue;
        kinds.push_back(f[5]);
        latitudes.push_back(f[8]);
    }
    // S1 named the deleted base: none; S2 its own base; S3 (-1) none; TREE1 (0) the one base.
    EXPECT_EQ(kinds, (std::vector<std::string>{"02", "02", "03", "02", "02", "03", "04"}));
    EXPECT_EQ(latitudes[5], "51.0000000000");
    fs::remove_all(dir);
}

}  // namespace
