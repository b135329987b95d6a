// Creation, opening, upgrading and refusal of job files, checked with the
// sqlite3 shell against the schema the file format fixes.
#include "TestSupport.h"

#include "storage/JobSchema.h"

#include <fstream>
#include <regex>

using namespace storagetest;
namespace fs = std::filesystem;

namespace {

// The schema of the file format without the columns that jobs below a
// version lack: tab_Codes from usecount on, tab_Localizations from use_shift.
std::string OldSchemaScript(int version, bool allTables) {
    // Builds the SQL of an old job as one transaction, so that the shell writes a whole job or
    // none. Each table is followed by its own version row, which works because tab_Versions is the
    // first entry of the schema list.
    std::string script = "BEGIN;\n";
    int row = 1;
    for (const auto& e : storage::JobSchema()) {
        std::string cols = e.columns;
        const std::string name = e.name;
        // The short form keeps six tables; opening the job has to create the others.
        if (!allTables && name != "tab_Versions" && name != "tab_Settings" && name != "tab_Codes" &&
            name != "tab_Localizations" && name != "tab_SurveyPoints" && name != "tab_JobHistory")
            continue;
        // Cutting at the column's name drops it and whatever follows it, so the order of the
        // columns in the schema list matters here.
        if (name == "tab_Representations" && version < 47) cols = cols.substr(0, cols.find(", titletype2"));
        if (name == "tab_Codes") cols = "name TEXT PRIMARY KEY NOT NULL, description TEXT, representation INTEGER";
        // The cut removes the later columns from the end, and all_xml is put back behind what
        // remains.
        if (name == "tab_Localizations") cols = cols.substr(0, cols.find(", use_shift")) + ", all_xml TEXT";
        script += "CREATE TABLE " + name + " (" + cols + ");\n";
        script += "INSERT INTO tab_Versions VALUES (" + std::to_string(row++) + ",'" + name + "'," + std::to_string(e.version) +
                  "," + std::to_string(e.subversion) + ");\n";
    }
    // This row sets the version of the job as a whole, the one checked at opening. With NULL as id
    // SQLite picks the next free number.
    script += "INSERT INTO tab_Versions VALUES (NULL,'DataBase'," + std::to_string(version) + ",0);\n";
    // A code without a style, so that an upgrade has a row to carry over.
    script += "INSERT INTO tab_Codes VALUES ('TREE','Single tree',NULL);\nCOMMIT;\n";
    return script;
}

// Gives the column names on one line in table order, which lets a test check both their presence
// and their sequence.
std::string Columns(const fs::path& db, const std::string& table) {
    return Sqlite3(db, "SELECT group_concat(name, ',') FROM pragma_table_info('" + table + "');\n");
}

}  // namespace

// Fixes what New writes: tables, version rows, systems, styles, history and settings. The shell
// reads them, so that the check does not depend on the library's own reading.
TEST_F(JobTest, NewJobHasTheSchemaOfTheFileFormat) {
    ASSERT_TRUE(job.New(JobPath("site")));
    EXPECT_TRUE(job.IsOpen());
    // Closed first, so that the shell sees the finished file.
    job.Close();
    const fs::path file = dir / "site.quillojob";
    ASSERT_TRUE(fs::exists(file));

    // sqlite3 site.quillojob .schema, compared with the statements made from
    // the table list of the format.
    EXPECT_EQ(Sqlite3(file, ".schema\n"), ReadFile(STORAGE_GOLDEN_SCHEMA));
    EXPECT_EQ(Sqlite3(file, "PRAGMA integrity_check;\n"), "ok\n");
    EXPECT_EQ(Sqlite3(file, "PRAGMA encoding;\n"), "UTF-8\n");
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM sqlite_master WHERE type='table';\n"), "46\n");
    // One version row for each of the 46 tables and one for the job as a whole.
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM tab_Versions;\n"), "47\n");
    EXPECT_EQ(Sqlite3(file,
                      "SELECT tablename, version, subversion FROM tab_Versions WHERE id IN (1,30) OR "
                      "tablename='DataBase' ORDER BY id;\n"),
              "tab_Versions|1|0\ntab_Representations|2|0\nDataBase|50|0\n");
    EXPECT_EQ(Sqlite3(file, "SELECT csid FROM tab_CoordinateSystems ORDER BY csid;\n"),
              "CSG_WGS_84\nCSL_LOCAL\nCSP_USER_DEFINED$ZNA_USER_DEFINED\n");
    EXPECT_EQ(Sqlite3(file, "SELECT a, f, basecsid, name FROM tab_CoordinateSystems WHERE csid='CSG_WGS_84';\n"),
              "6378137.0|298.257223563|CSE_WGS_84$|WGS 84\n");
    EXPECT_EQ(Sqlite3(file, "SELECT id, cs1, cs2 FROM tab_Localizations;\n"), "1|CSG_WGS_84|CSL_LOCAL\n");
    // Twelve predefined styles whose ids have gaps: 4, 10 to 12 and 14 are not used.
    EXPECT_EQ(Sqlite3(file, "SELECT group_concat(id) FROM (SELECT id FROM tab_Representations ORDER BY id);\n"),
              "1,2,3,5,6,7,8,9,13,15,16,17\n");
    EXPECT_EQ(Sqlite3(file,
                      "SELECT sign, signcolor, fontcolor, signsize, titletype, titletype2, fontsize FROM "
                      "tab_Representations WHERE id IN (1,15) ORDER BY id;\n"),
              "C|65280|65280|2|1|5|1\nC|33023|33023|2|5|0|1\n");
    EXPECT_EQ(Sqlite3(file, "SELECT priority, text FROM tab_JobHistory;\n"), "2|Job has been created\n");
    // SQLite sorts by byte value, capitals before small letters, so the CS_ keys come ahead of
    // Catalog.
    EXPECT_EQ(Sqlite3(file,
                      "SELECT key, value FROM tab_Settings WHERE key IN ('CS_CWS','CS_CVS','Catalog',"
                      "'CS_Localization','Job_Name','CS_MEASURE_UNITS') ORDER BY key;\n"),
              "CS_CVS|\nCS_CWS|CSG_WGS_84\nCS_Localization|1\nCS_MEASURE_UNITS|0\nCatalog|Default Catalog\n"
              "Job_Name|site\n");
    // The transformation of localization 1 is one well-formed document.
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM tab_TransformationLists;\n"), "1\n");
    // Creating a job in a free place asks and reports nothing.
    EXPECT_TRUE(box.texts.empty());
}

// Closing and opening again must keep the rows and add one history record. The history is read
// through a cursor that has to be set before use and can be set again.
TEST_F(JobTest, ReopenedJobKeepsItsRowsAndAddsAnOpening) {
    ASSERT_TRUE(job.New(JobPath("site")));
    CDBPoint p;
    p.name = u"P1";
    ASSERT_TRUE(job.AddSurveyPoint(p, nullptr, CheckNone));
    ASSERT_TRUE(job.Close());
    EXPECT_TRUE(job.IsJobWasClosed());
    // A second Close has nothing to close and says so with false.
    EXPECT_FALSE(job.Close());

    // The job was created without the extension and is opened with it; both name the same file.
    ASSERT_TRUE(job.Open(JobPath("site.quillojob")));
    EXPECT_EQ(job.GetDBVersion(), 50);
    EXPECT_EQ(job.GetJobName(), u"site");
    EXPECT_EQ(job.GetSurveyPoints().GetPointCount(), 1);
    const CJobHistory& h = job.GetJobHistory();
    EXPECT_EQ(h.GetRecordCount(), 2);
    TJobHistoryRecord r;
    EXPECT_FALSE(h.ToNextRecord(r));  // no cursor before ToFirstRecord
    std::vector<std::u16string> texts;
    int64_t lastTime = 0;
    // The second pass must give the same two texts, which shows that ToFirstRecord rewinds a
    // cursor that has run to its end.
    for (int pass = 0; pass < 2; ++pass) {
        texts.clear();
        ASSERT_TRUE(h.ToFirstRecord());
        while (h.ToNextRecord(r)) {
            texts.push_back(r.text);
            lastTime = r.time;
        }
    }
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"Job has been created", u"Job opened"}));
    EXPECT_GT(lastTime, 1700000000);  // UTC seconds
    EXPECT_TRUE(box.texts.empty());
}

// New on an existing file asks first. Every answer tried other than yes leaves the old job byte
// for byte as it was, and yes gives an empty job in its place.
TEST_F(JobTest, NewOverAnExistingJobAsksAndKeepsItUnlessTold) {
    ASSERT_TRUE(job.New(JobPath("site")));
    CDBPoint p;
    p.name = u"Keep";
    ASSERT_TRUE(job.AddSurveyPoint(p, nullptr, CheckNone));
    job.Close();
    // Taken after Close, when the point has reached the file.
    const std::string before = ReadFile(dir / "site.quillojob");

    for (int answer : {mb::IDNO, mb::IDCANCEL}) {
        box.answer = answer;
        EXPECT_FALSE(job.New(JobPath("site.quillojob")));
        EXPECT_EQ(box.texts.back(), u"File already exists! Do you want to rewrite it with the new job?");
        EXPECT_EQ(ReadFile(dir / "site.quillojob"), before);
    }
    box.answer = mb::IDYES;
    ASSERT_TRUE(job.New(JobPath("site.quillojob")));
    EXPECT_EQ(job.GetSurveyPoints().GetPointCount(), 0);
    // The replacement must not leave a file with the additional ending .new beside the job.
    EXPECT_FALSE(fs::exists(dir / "site.quillojob.new"));
}

// Each refused file brings exactly one message, captioned with its path, and is not changed by the
// attempt. That matters because the user may have picked a file of another program.
TEST_F(JobTest, BadFilesAreRefusedWithTheirMessageAndLeftUntouched) {
    // The script flag decides whether bytesOrScript is run by the sqlite3 shell to make a database
    // or written to the file as it stands.
    struct Case {
        const char* name;
        std::string bytesOrScript;
        bool script;
        const char16_t* message;
    };
    // A zero-length file is an empty database to SQLite, so its refusal has to come from the
    // missing tables. Version 19 is one below the oldest that another test here opens. The damaged
    // file has a genuine signature before its garbage; the explicit length 16 keeps the null byte
    // that ends it.
    const Case cases[] = {
        {"text.quillojob", "this is not a job\n", false, u"Wrong job file!"},
        {"empty.quillojob", "", false, u"Wrong job file!"},
        {"sqlite.quillojob", "CREATE TABLE other (a);", true, u"Wrong job file!"},
        {"old.quillojob", OldSchemaScript(19, true), true, u"Wrong job version!"},
        {"damaged.quillojob", std::string("SQLite format 3\0", 16) + std::string(200, '\x7f'), false, u"Wrong job file!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        if (c.script)
            Sqlite3(file, c.bytesOrScript);
        else
            std::ofstream(file, std::ios::binary) << c.bytesOrScript;
        const std::string before = ReadFile(file);
        // Cleared for each case, so that the count of one below belongs to this attempt alone.
        box.texts.clear();
        box.captions.clear();
        EXPECT_FALSE(job.Open(U16(file.string())));
        EXPECT_FALSE(job.IsOpen());
        ASSERT_EQ(box.texts.size(), 1u);
        EXPECT_EQ(box.texts[0], c.message);
        EXPECT_EQ(box.captions[0], U16(file.string()));
        EXPECT_EQ(ReadFile(file), before);
    }
    // Cleared again because the two messages below are addressed by index, first the missing file,
    // then the empty name.
    box.texts.clear();
    box.captions.clear();
    EXPECT_FALSE(job.Open(JobPath("missing")));
    EXPECT_EQ(box.texts.at(0), u"File not found!");
    EXPECT_FALSE(job.Open(u""));
    EXPECT_EQ(box.texts.at(1), u"Please type a name for the job!");
    // There is no path to show as a caption here, so the caption is a text of its own.
    EXPECT_EQ(box.captions.at(1), u"Job name is empty");
}

// Opening an older job adds the columns it lacks but leaves its version number, so the job goes on
// being treated as version 35.
TEST_F(JobTest, Version35JobGainsTheNewColumnsAndKeepsItsVersion) {
    const fs::path file = dir / "v35.quillojob";
    Sqlite3(file, OldSchemaScript(35, true));
    // The first opening adds the columns. The second finds version 35 again and must notice that
    // they are already there, since adding a column twice is an error in SQLite.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(job.Open(U16(file.string())));
        EXPECT_EQ(job.GetDBVersion(), 35);
        job.Close();
    }
    EXPECT_TRUE(box.texts.empty());  // neither opening showed a message
    // The first three columns are those of the script; the added ones follow in the order of the
    // schema.
    EXPECT_EQ(Columns(file, "tab_Codes"),
              "name,description,representation,usecount,lastusetime,codegroup,codenumber,polyline,polyline3D,layerid\n");
    EXPECT_NE(Columns(file, "tab_Localizations")
                  .find("use_shift,use_scale,use_rotation,loc_method,loc_csid,"
                        "loc_cspath,loc_xml,loc_usercs_name"),
              std::string::npos);
    EXPECT_EQ(Sqlite3(file, "SELECT version FROM tab_Versions WHERE tablename='DataBase';\n"), "35\n");
    // The script created this table empty, so the twelve styles were filled in by the opening.
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM tab_Representations;\n"), "12\n");
    EXPECT_EQ(Sqlite3(file, "PRAGMA integrity_check;\n"), "ok\n");
}

// The short script has six tables. Opening creates the other forty with their version rows and
// styles, while the version stays at 20 and goes on limiting what is written.
TEST_F(JobTest, Version20JobGetsEveryTableOfVersion50) {
    const fs::path file = dir / "v20.quillojob";
    Sqlite3(file, OldSchemaScript(20, false));
    ASSERT_TRUE(job.Open(U16(file.string())));
    EXPECT_EQ(job.GetDBVersion(), 20);
    // A version-20 job writes its points without the later columns.
    CDBPoint p;
    p.name = u"P";
    p.speccode = u"SC";
    ASSERT_TRUE(job.AddSurveyPoint(p, nullptr, CheckNone));
    job.Close();
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM sqlite_master WHERE type='table';\n"), "46\n");
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM tab_Versions WHERE tablename<>'DataBase';\n"), "46\n");
    // The column exists after the opening, yet it stays NULL although the point had a value: the
    // statement follows the job's version and not the columns present.
    EXPECT_EQ(Sqlite3(file, "SELECT speccode IS NULL FROM tab_SurveyPoints;\n"), "1\n");
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM tab_Representations;\n"), "12\n");
    // Checks the last of the added columns in each table, which is there only if the additions ran
    // to their end.
    for (const char* t : {"tab_Codes", "tab_Localizations"})
        EXPECT_NE(Columns(file, t).find(std::string(t) == "tab_Codes" ? "layerid" : "loc_usercs_name"), std::string::npos);
    EXPECT_EQ(Sqlite3(file, "PRAGMA integrity_check;\n"), "ok\n");
}

TEST_F(JobTest, JobNamesAndFileNames) {
    // The dot in the folder's name must not pass for an extension, otherwise .quillojob would not
    // be added.
    ASSERT_TRUE(job.New(JobPath("a.b/site")));
    EXPECT_TRUE(fs::exists(dir / "a.b" / "site.quillojob"));
    // The name is the file's own, dots in folders are no part of it.
    EXPECT_EQ(job.GetJobName(), u"site");
    EXPECT_FALSE(job.IsQMTJob());
    // Here the extension is already given and is not added a second time. New is also called while
    // another job is open.
    ASSERT_TRUE(job.New(JobPath("twice.quillojob")));
    EXPECT_TRUE(fs::exists(dir / "twice.quillojob"));
    EXPECT_FALSE(job.New(u""));
    EXPECT_EQ(box.captions.back(), u"Job name is empty");
}

// Settings are pairs of texts. The default stands in for an absent key or a closed job, not for a
// value that fails to read as a number.
TEST_F(JobTest, SettingsAndStatements) {
    EXPECT_EQ(job.GetSetting(u"k", u"def"), u"def");  // closed
    EXPECT_FALSE(job.SetSetting(u"k", u"v"));
    ASSERT_TRUE(job.New(JobPath("s")));
    EXPECT_EQ(job.GetSetting(u"k", u"def"), u"def");
    ASSERT_TRUE(job.SetSetting(u"k", u"1"));
    // Setting a key again replaces its value; the shell finds a single row for k at the end, after
    // three settings.
    ASSERT_TRUE(job.SetSetting(u"k", u"12abc"));
    // The leading digits count, so "12abc" is 12. "abc" has none and gives 0 rather than the
    // default 7, which is reserved for a missing key.
    EXPECT_EQ(job.GetIntSetting(u"k", 7), 12);
    ASSERT_TRUE(job.SetSetting(u"k", u"abc"));
    EXPECT_EQ(job.GetIntSetting(u"k", 7), 0);
    EXPECT_EQ(job.GetIntSetting(u"absent", 7), 7);
    // A text that looks like SQL is a value like any other.
    const std::u16string tricky = u"x'); DROP TABLE tab_Settings; --";
    ASSERT_TRUE(job.SetSetting(tricky, tricky));
    EXPECT_EQ(job.GetSetting(tricky, u""), tricky);
    job.Close();
    EXPECT_EQ(Sqlite3(dir / "s.quillojob", "SELECT count(*) FROM tab_Settings WHERE key='k';\n"), "1\n");
}

namespace {
// Records what it is told: the announced number of steps, the caption and how often Step was
// called.
class CountingProgress : public IProgressThreadDlg {
public:
    void Start(int n, const std::u16string& c) override {
        total = n;
        caption = c;
    }
    std::u16string caption;
    void Step() override { ++steps; }
    int total = 0;
    int steps = 0;
};
}  // namespace

TEST_F(JobTest, NewReportsItsProgressAndTheLibraryItsLoad) {
    CountingProgress progress;
    ASSERT_TRUE(job.New(JobPath("progress"), &progress, u"Creating"));
    // The announced total and the steps taken must agree, or a progress bar would stop short of
    // its end or run past it. A further step in New has to be counted in both.
    EXPECT_EQ(progress.total, 49);
    EXPECT_EQ(progress.steps, 49);
    EXPECT_EQ(progress.caption, u"Creating");
    // Without a current job the accessor still gives an object that can be asked, and that object
    // is closed.
    EXPECT_FALSE(GetJobDB().IsOpen());  // no current job set
    // The library wrote its load line into the start-up log of the working folder.
    EXPECT_NE(ReadFile("morvexquillo.txt").find("storage.DLL Initializing!\n"), std::string::npos);
}

// Whether a table is there is judged by its version row. Without the row the table is created
// again, SQLite refuses because it exists, and the user sees that message, yet the job still
// opens.
TEST_F(JobTest, TableWithoutItsVersionRowIsCreatedAgainAndTheJobOpens) {
    ASSERT_TRUE(job.New(JobPath("norow")));
    job.Close();
    const fs::path file = dir / "norow.quillojob";
    Sqlite3(file, "DELETE FROM tab_Versions WHERE tablename='tab_Datums';\n");
    ASSERT_TRUE(job.Open(U16(file.string())));
    ASSERT_EQ(box.captions.size(), 1u);
    EXPECT_EQ(box.captions[0], u"Can't create tab_Datums table!");
    EXPECT_NE(box.texts[0].find(u"already exists"), std::u16string::npos);
}

// Jobs of the mobile app have another layout and an ending of their own. They are opened for
// reading, their rows are translated into the usual types, and the file's bytes must stay the
// same.
TEST_F(JobTest, MobileAppJobsAreReadAndNeverWritten) {
    struct Case {
        int version, subversion;
        bool opens;
    };
    // Both have version 0, so the subversion decides: 7 opens and 3 is refused.
    for (const Case& c : {Case{0, 7, true}, Case{0, 3, false}}) {
        SCOPED_TRACE(c.subversion);
        const fs::path file = dir / ("app" + std::to_string(c.subversion) + ".qmtjob");
        // Makes just the three tables the test reads. The point columns are matched by position,
        // so the ones named x with a number only hold places. Point 6 has no system, and the
        // transformation lacks its final '>'.
        Sqlite3(file,
                "CREATE TABLE tab_Versions (id INTEGER PRIMARY KEY, tablename TEXT, version INTEGER, "
                "subversion INTEGER);\nINSERT INTO tab_Versions VALUES (1,'DataBase'," +
                    std::to_string(c.version) + "," + std::to_string(c.subversion) +
                    ");\n"
                    "CREATE TABLE tab_SurveyPoints (id INTEGER PRIMARY KEY, name TEXT, comment TEXT, code TEXT, "
                    "x4, sys TEXT, n REAL, e REAL, h REAL, x9, sh REAL, sv REAL, s3 REAL, info INTEGER, x14, "
                    "x15, x16, x17);\n"
                    "INSERT INTO tab_SurveyPoints VALUES (5,'A','c','K',0,'CSP_G|VS_H',1.5,2.5,3.5,0,0.1,0.2,"
                    "0.3,9,0,0,0,0);\n"
                    "INSERT INTO tab_SurveyPoints VALUES (6,'B','','',0,NULL,0,0,0,0,0,0,0,0,0,0,0,0);\n"
                    "CREATE TABLE tab_CoordinateSystemFavorites (id INTEGER PRIMARY KEY, a, b, c, d, "
                    "target TEXT, f, xml TEXT);\n"
                    "INSERT INTO tab_CoordinateSystemFavorites VALUES (3,0,0,0,0,'CSP_G|VS_H',0,"
                    "'<TRANSFORM_LIST></TRANSFORM_LIST');\n");
        const std::string before = ReadFile(file);
        box.texts.clear();
        EXPECT_EQ(job.Open(U16(file.string())), c.opens);
        if (!c.opens) {
            ASSERT_EQ(box.texts.size(), 1u);
            EXPECT_EQ(box.texts[0], u"Wrong job version!");
            // The refused job is not open, so there is nothing further to read.
            continue;
        }
        EXPECT_TRUE(job.IsQMTJob());
        EXPECT_EQ(job.GetJobName(), U16("app" + std::to_string(c.subversion)));
        CDBPoint p;
        std::vector<CDBPoint> points;
        ASSERT_TRUE(job.GetSurveyPoints().ToFirstPoint());
        while (job.GetSurveyPoints().ToNextPoint(p)) points.push_back(p);
        ASSERT_EQ(points.size(), 2u);
        // One column holds both systems, divided by a bar: 'CSP_G|VS_H' gives CSP_G as horizontal
        // and VS_H as vertical system.
        EXPECT_EQ(points[0].coord.ids.cs.Text(), u"CSP_G");
        EXPECT_EQ(points[0].coord.ids.vs.Text(), u"VS_H");
        EXPECT_EQ(points[0].sigma3, 0.3);
        EXPECT_EQ(points[0].surveyinfo, 9);
        // A point without a system is taken as WGS 84.
        EXPECT_EQ(points[1].coord.ids.cs.Text(), u"CSG_WGS_84");
        TTransformation t;
        ASSERT_TRUE(job.GetTransformations().GetTransformation(3, t));
        // The source of these transformations is WGS 84; the stored text names the target alone.
        EXPECT_EQ(t.source.cs.Text(), u"CSG_WGS_84");
        EXPECT_EQ(t.target.vs.Text(), u"VS_H");
        EXPECT_EQ(t.xml, u"<TRANSFORM_LIST></TRANSFORM_LIST>");
        job.Close();
        // An ordinary job gains a history record when it is opened. This one must not, and
        // comparing the bytes shows it.
        EXPECT_EQ(ReadFile(file), before);
        EXPECT_TRUE(box.texts.empty());
    }
}

// Statements follow the schema version read at open: a job of an older
// version gets the columns of its own version only.
TEST_F(JobTest, OlderVersionsWriteTheirOwnColumns) {
    // One file is relabelled with several versions in turn, and after each relabelling a row is
    // written that holds a value too new for it. The shell then shows which columns were left out.
    const fs::path file = dir / "old.quillojob";
    // The job is closed around the change because the version is read once, at opening; changing
    // it under an open job would have no effect on its statements.
    auto reopenAs = [&](int version) {
        job.Close();
        Sqlite3(file, "UPDATE tab_Versions SET version=" + std::to_string(version) + " WHERE tablename='DataBase';\n");
        ASSERT_TRUE(job.Open(U16(file.string())));
        ASSERT_EQ(job.GetDBVersion(), version);
    };
    // Created as a current job, so that all columns exist. A column left out then shows as NULL
    // instead of failing as unknown.
    ASSERT_TRUE(job.New(U16(file.string())));

    reopenAs(25);
    CDBPoint p;
    p.name = u"P25";
    p.speccode = u"SC";
    // Version 25 has speccode but not yet the representation, so of these two only speccode
    // arrives: the shell reads SC|1.
    p.representation = 7;
    ASSERT_TRUE(job.AddSurveyPoint(p, nullptr, CheckNone));
    CS::CLocalization loc(0, CS::kWGS84, u"CSL_B");
    CS::CIdenticalPoint ip;
    // The residual is newer than version 23, so the identical point is saved without it.
    ip.resx = 0.5;
    loc.points.push_back(ip);
    reopenAs(23);
    ASSERT_TRUE(job.SetLocalization(loc));
    reopenAs(29);
    TSurveyInfo info;
    // GDOP is likewise left out at version 29.
    info.GDOP = 2.5;
    ASSERT_TRUE(job.AddSurveyInfo(info));
    reopenAs(40);
    TCode code;
    code.name = u"C40";
    code.codegroup = u"G";
    code.representation = 3;
    ASSERT_TRUE(job.SetCode(code));
    job.Close();
    // Puts a group into the row from outside. The read below must then come back with an empty
    // group because of the version, and not because the column is empty.
    Sqlite3(file, "UPDATE tab_Codes SET codegroup='stored' WHERE name='C40';\n");
    ASSERT_TRUE(job.Open(U16(file.string())));
    reopenAs(40);
    TCode back;
    ASSERT_TRUE(job.GetCode(u"C40", back));
    EXPECT_EQ(back.codegroup, u"");  // version 40 reads description and style only
    EXPECT_EQ(back.representation, 3);
    job.Close();

    EXPECT_EQ(Sqlite3(file, "SELECT speccode, representation IS NULL FROM tab_SurveyPoints WHERE name='P25';\n"), "SC|1\n");
    // Localization 1 belongs to the new job itself and is left out of the check.
    EXPECT_EQ(Sqlite3(file, "SELECT resx IS NULL FROM tab_IdenticalPoints WHERE localizationid<>1;\n"), "1\n");
    EXPECT_EQ(Sqlite3(file, "SELECT GDOP IS NULL FROM tab_SurveyInfos;\n"), "1\n");
    // Reading the code at version 40 did not disturb the group that a newer version would show.
    EXPECT_EQ(Sqlite3(file, "SELECT codegroup FROM tab_Codes WHERE name='C40';\n"), "stored\n");
}
