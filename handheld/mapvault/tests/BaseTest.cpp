// Database lifecycle: creation from the script, opening with the version
// check and the dated upgrade walk, bad files, copies and folder limits.
#include "TestDatabase.h"

#include <dbschema/SchemaConstants.h>

#include <sys/wait.h>

namespace mvtest {
namespace {

// EXPECT_EQ is needed here, as ASSERT_EQ returns without a value and does not compile in a
// function with a result.
std::string FileVersion(TestDB& db) {
    std::string v;
    EXPECT_EQ(db.GetDBVersion(v), 0);
    return v;
}

// Follows one file from creation to deletion and checks the result codes for calls made in the
// wrong state.
TEST(DBBaseCreate, NewFileHoldsVersionAndMarker) {
    TempFolder dir;
    MakeFile(dir, "160419");
    // Reference: the sqlite3 program reading the file we wrote.
    EXPECT_EQ(Sqlite3(dir.file("test.db3"), "select Name,Type,Size,hex(ObjID),quote(Value) from Params order by Name"),
              "DBVersion|2|7|00000000000000000000000000000000|'160419'\n"
              "Int0x04030201|1|4|00000000000000000000000000000000|16909060\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("Pictures")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("Raw Data")));
    TestDB again;
    ASSERT_EQ(again.SetDBDir(dir.wide()), 0);
    // The file is already there, so Create refuses with 10 and stays unconnected, which leaves the
    // object free to open the file next.
    EXPECT_EQ(again.Create(), 10);
    EXPECT_FALSE(again.Connected());
    EXPECT_EQ(again.OpenDB(), 0);
    // While connected, a second open, a create, a change of folder and a delete are each refused
    // with 2, and a change of file name with 39.
    EXPECT_EQ(again.OpenDB(), 2);
    EXPECT_EQ(again.Create(), 2);
    EXPECT_EQ(again.SetDBDir(dir.wide()), 2);
    EXPECT_EQ(again.SetDefaultDBFileName(u"x.db"), 39);
    EXPECT_EQ(again.DeleteDBFile(), 2);
    EXPECT_EQ(again.CheckIntegrity(true), 0);
    EXPECT_EQ(again.CheckIntegrity(false), 0);
    EXPECT_EQ(again.CloseDB(), 0);
    // A second close gives 3. Deleting works once the connection is closed, and opening then finds
    // no file and gives 11.
    EXPECT_EQ(again.CloseDB(), 3);
    EXPECT_EQ(again.DeleteDBFile(), 0);
    EXPECT_EQ(again.OpenDB(), 11);
    EXPECT_FALSE(again.Connected());
}

TEST(DBBaseCreate, FailedScriptLeavesNoFileAndNoConnection) {
    TempFolder dir;
    auto script = TestScript();
    // The broken statement stands last in the script, so the failure comes after valid statements
    // and there is something to clean up.
    script.push_back("CREATE TABLE Broken (");
    TestDB db("160419", script);
    ASSERT_EQ(db.SetDBDir(dir.wide()), 0);
    EXPECT_EQ(db.Create(), 1);
    EXPECT_FALSE(db.Connected());
    EXPECT_FALSE(std::filesystem::exists(dir.file("test.db3")));
    // So the next attempt is not blocked by a half-made file.
    TestDB good;
    ASSERT_EQ(good.SetDBDir(dir.wide()), 0);
    EXPECT_EQ(good.Create(), 0);
}

// All cases share one object, so each also shows what a refused folder leaves behind: the
// 260-character one is refused with 4 and the 259 characters of the case before it stay stored.
TEST(DBBaseCreate, FolderRules) {
    TestDB db;
    struct Case {
        std::u16string folder;
        DBRes result;
        std::u16string stored;
    };
    const std::u16string long259(259, u'a');
    for (const Case& c :
         {Case{u"/data/maps\\\\", 0, u"/data/maps"}, Case{u"/data/maps//", 0, u"/data/maps"}, Case{u"\\\\", 0, u""},
          Case{u"", 4, u""}, Case{long259, 0, long259}, Case{std::u16string(260, u'a'), 4, long259}}) {
        EXPECT_EQ(db.SetDBDir(c.folder), c.result);
        EXPECT_EQ(db.GetDBDir(), c.stored);
    }
    // Folder, separator and name must fit 260 characters with the terminator.
    std::u16string path;
    // 250 characters, a separator and 8 for the name make 259, or 260 with the terminator, which
    // just fits. A ninth character in the name gives 14.
    ASSERT_EQ(db.SetDBDir(std::u16string(250, u'a')), 0);
    ASSERT_EQ(db.SetDefaultDBFileName(u"12345678"), 0);
    EXPECT_EQ(db.GetDBFilePath(path), 0);
    ASSERT_EQ(db.SetDefaultDBFileName(u"123456789"), 0);
    EXPECT_EQ(db.GetDBFilePath(path), 14);
    EXPECT_EQ(db.OpenDB(), 14);
    // The nine-character name is still set but fits with this shorter folder, so the 6 comes from
    // the missing parent.
    ASSERT_EQ(db.SetDBDir(u"/nonexistent-parent/maps"), 0);
    EXPECT_EQ(db.Create(), 6);  // only the last level is created
}

// The steps lead from 150702 to 150917 and from there to 160419. The cases show that a file is
// upgraded only when its version is exactly the start of a step. In the refused cases the version
// is unchanged and the connection stays open, which is why the version can still be read through
// db.
TEST(DBBaseOpen, UpgradeWalkAndVersionChecks) {
    struct Case {
        const char* fileVersion;
        bool autoUpdate;
        DBRes result;
        const char* after;
        int steps;
        bool open;
    };
    for (const Case& c : {
             Case{"150702", true, 0, "160419", 2, true},  // walks both steps, one commit each
             Case{"150917", true, 0, "160419", 1, true},
             Case{"160419", true, 0, "160419", 0, true},
             Case{"150801", true, 8, "150801", 0, true},  // between two steps
             Case{"150101", true, 8, "150101", 0, true},  // older than every step
             Case{"170101", true, 8, "170101", 0, true},  // newer than this build
             Case{"150702", false, 7, "150702", 0, true},
         }) {
        SCOPED_TRACE(c.fileVersion);
        TempFolder dir;
        MakeFile(dir, c.fileVersion);
        TestDB db;
        db.SetAutoUpdate(c.autoUpdate);
        ASSERT_EQ(db.SetDBDir(dir.wide()), 0);
        EXPECT_EQ(db.OpenDB(), c.result);
        EXPECT_EQ(db.Connected(), c.open);
        EXPECT_EQ(db.stepsRun, c.steps);
        EXPECT_EQ(FileVersion(db), c.after);
        // The same answer is expected after a walk, after a refusal and when nothing was to be
        // done, so a step that left the switch changed would show up here.
        EXPECT_EQ(db.GetForeignKeysSwitch(), 26);
    }
}

// The first step is committed and the second fails, so the file stands at 150917 with one Step
// table. A later open without the fault runs only the step that remains.
TEST(DBBaseOpen, FailingStepKeepsLastCommittedVersionAndResumes) {
    TempFolder dir;
    MakeFile(dir, "150702");
    {
        TestDB db;
        db.fault = TestDB::StepFault::Fail;
        ASSERT_EQ(db.SetDBDir(dir.wide()), 0);
        EXPECT_EQ(db.OpenDB(), 1);
        EXPECT_TRUE(db.Connected());
        EXPECT_EQ(FileVersion(db), "150917");
    }
    EXPECT_EQ(Sqlite3(dir.file("test.db3"), "select count(*) from sqlite_master where name like 'Step%'"), "1\n");
    TestDB db;
    ASSERT_EQ(db.SetDBDir(dir.wide()), 0);
    EXPECT_EQ(db.OpenDB(), 0);
    EXPECT_EQ(db.stepsRun, 1);
    EXPECT_EQ(FileVersion(db), "160419");
}

// The kill happens in a forked child, because SIGKILL cannot be caught and would end the whole
// test program.
TEST(DBBaseOpen, KilledInsideAStepReopensAtThePreviousVersion) {
    TempFolder dir;
    MakeFile(dir, "150702");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TestDB db;
        db.fault = TestDB::StepFault::Kill;
        db.SetDBDir(dir.wide());
        db.OpenDB();
        // Reached only if the kill did not come. _exit keeps the child from running on into the
        // other tests and from flushing output buffers copied from the parent.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Shows that the child died by the signal and did not simply reach _exit, without which the
    // checks below would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    {
        TestDB db;
        // With the update off, the file is seen as the kill left it; otherwise this open would
        // finish the walk and hide the state in between.
        db.SetAutoUpdate(false);
        ASSERT_EQ(db.SetDBDir(dir.wide()), 0);
        EXPECT_EQ(db.OpenDB(), 7);
        EXPECT_EQ(FileVersion(db), "150917");
        EXPECT_EQ(db.CheckIntegrity(false), 0);
    }
    TestDB db;
    ASSERT_EQ(db.SetDBDir(dir.wide()), 0);
    EXPECT_EQ(db.OpenDB(), 0);
    EXPECT_EQ(FileVersion(db), "160419");
}

// Any of the results listed for a case will do, but the bytes of the file must be the same
// afterwards.
TEST(DBBaseOpen, BadFilesAreRefusedAndLeftByteIdentical) {
    TempFolder source;
    MakeFile(source, "160419");
    const std::string good = ReadBytes(source.file("test.db3"));
    ASSERT_GT(good.size(), 4096u);
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<DBRes> results;
    };
    // An SQLite file header is 100 bytes long, so these cases have a genuine header with nothing
    // or garbage behind it.
    std::string header = good.substr(0, 100);
    for (const Case& c : {
             Case{"text", "this is not a database at all\n", {1, 44}},
             Case{"header only", header, {1, 44}},
             Case{"truncated", good.substr(0, good.size() / 2), {1, 44, 19}},
             Case{"garbage pages", header + std::string(8192, '\x5A'), {1, 44}},
             Case{"empty", "", {1}},
         }) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        WriteBytes(dir.file("test.db3"), c.bytes);
        {
            TestDB db;
            ASSERT_EQ(db.SetDBDir(dir.wide()), 0);
            const DBRes r = db.OpenDB();
            EXPECT_NE(std::find(c.results.begin(), c.results.end(), r), c.results.end()) << r;
        }
        // Read after the database object is gone, so that a write made while closing would be
        // noticed too.
        EXPECT_EQ(ReadBytes(dir.file("test.db3")), c.bytes);
    }
    // A database without DBVersion, and one of a newer build.
    TempFolder dir;
    MakeFile(dir, "170101");
    Sqlite3(dir.file("test.db3"), "");
    const std::string newer = ReadBytes(dir.file("test.db3"));
    {
        TestDB db;
        ASSERT_EQ(db.SetDBDir(dir.wide()), 0);
        EXPECT_EQ(db.OpenDB(), 8);
        EXPECT_TRUE(db.Connected());
    }
    EXPECT_EQ(ReadBytes(dir.file("test.db3")), newer);
    // Without its version row the same file still holds its tables, and the answer changes from 8
    // to 19.
    Sqlite3(dir.file("test.db3"), "delete from Params where Name='DBVersion'");
    const std::string unversioned = ReadBytes(dir.file("test.db3"));
    {
        TestDB db;
        ASSERT_EQ(db.SetDBDir(dir.wide()), 0);
        EXPECT_EQ(db.OpenDB(), 19);
    }
    EXPECT_EQ(ReadBytes(dir.file("test.db3")), unversioned);
}

// Copying and assigning take over settings such as the folder and the software version, but not
// the open handle. The copy opens a handle of its own, so both objects can be closed one after the
// other.
TEST(DBBaseOpen, CopiesNeverShareTheConnection) {
    TempFolder dir;
    MakeFile(dir, "160419");
    TestDB db;
    ASSERT_EQ(db.SetDBDir(dir.wide()), 0);
    ASSERT_EQ(db.OpenDB(), 0);
    TestDB copy(db);
    EXPECT_FALSE(copy.Connected());
    EXPECT_EQ(copy.GetDBDir(), db.GetDBDir());
    EXPECT_EQ(copy.OpenDB(), 0);
    EXPECT_NE(copy.GetDB(), db.GetDB());
    TestDB assigned;
    assigned = db;
    EXPECT_FALSE(assigned.Connected());
    EXPECT_EQ(std::string(assigned.GetSoftwareDBVersion()), "160419");
    EXPECT_EQ(db.CloseDB(), 0);
    EXPECT_EQ(copy.CloseDB(), 0);
}

TEST(DBBaseOpen, CloseWithAStatementStillPrepared) {
    TempFolder dir;
    MakeFile(dir, "160419");
    TestDB db;
    ASSERT_EQ(db.SetDBDir(dir.wide()), 0);
    ASSERT_EQ(db.OpenDB(), 0);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(db.PrepareQuery("SELECT * FROM Params", &s), 0);
    // The prepared statement makes the close report 1, yet the object counts as disconnected
    // afterwards.
    EXPECT_EQ(db.CloseDB(), 1);
    EXPECT_FALSE(db.Connected());
    // The statement belongs to the test, which must finalize it even though CloseDB has already
    // been called.
    sqlite3_finalize(s);
}

}  // namespace
}  // namespace mvtest
