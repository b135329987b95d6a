#include "core/ProjectOpen.h"
#include "core/VersionControl.h"

#include "ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

using namespace qvx;
using namespace testsupport;

namespace {

int VersionOf(const std::string& path) {
    auto db = TXNV_Database::Create(path, "");
    TQVX_VersionControl vc(db.get(), nullptr);
    return vc.GetProjectVersion();
}

class ProjectUpgrade : public ::testing::Test {
protected:
    void SetUp() override { UpgradeServices() = {}; }
    void TearDown() override { UpgradeServices() = {}; }

    // Opens and checks the project the way the data module does.
    bool Open(const std::string& path, std::vector<int> answers, bool existing = true) {
        dialogs->answers.assign(answers.begin(), answers.end());
        auto connection = ConnectProject(path);
        if (!connection) return false;
        return CheckProjectVersion(connection, true, existing);
    }

    DatabaseTestDir dir;
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    DialogScope scope{dialogs};
};

TEST_F(ProjectUpgrade, StepCountIsTheTemplateVersion) {
    TQVX_VersionControl vc;
    EXPECT_EQ(vc.StepCount, 135);
    const std::string p = CopyTemplate(dir, "New.wqa");
    EXPECT_EQ(VersionOf(p), 135);
}

TEST_F(ProjectUpgrade, CurrentProjectOpensWithoutQuestionOrLog) {
    const std::string p = CopyTemplate(dir, "Survey.wqa");
    EXPECT_TRUE(Open(p, {}));
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_FALSE(std::filesystem::exists(p + ".updatelog.txt"));
}

TEST_F(ProjectUpgrade, Version120WithBackupLogsEachStepAndReaches133) {
    const std::string p = CopyTemplate(dir, "Survey.wqa");
    {
        auto db = dao::Database::Open(p);
        TakeBackTo(*db, 120);
    }
    const std::string before = ReadAll(p);
    EXPECT_TRUE(Open(p, {mrYes}));
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, "Project is out of date. Save backup copy?");

    // Survey_backup_YY.MM.DD_hhmm.wqa beside the project, holding the old file.
    std::vector<std::string> backups;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(p).parent_path()))
        if (std::regex_match(e.path().filename().string(), std::regex(R"(Survey_backup_\d\d\.\d\d\.\d\d_\d{4}\.wqa)")))
            backups.push_back(e.path().string());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(ReadAll(backups[0]), before);

    EXPECT_EQ(VersionOf(p), 135);
    const std::string log = ReadAll(p + ".updatelog.txt");
    const std::string expected =
        "Project version number 120; Program version number 135\r\n"
        "  Updating project to version 121\r\n  Update to version 121 successful\r\n"
        "  Updating project to version 122\r\n  Update to version 122 successful\r\n"
        "  Updating project to version 123\r\n  Update to version 123 successful\r\n"
        "  Updating project to version 124\r\n  Update to version 124 successful\r\n"
        "  Updating project to version 125\r\n  Update to version 125 successful\r\n"
        "  Updating project to version 126\r\n  Update to version 126 successful\r\n"
        "  Updating project to version 127\r\n  Update to version 127 successful\r\n"
        "  Updating project to version 128\r\n  Update to version 128 successful\r\n"
        "  Updating project to version 129\r\n  Update to version 129 successful\r\n"
        "  Updating project to version 130\r\n  Update to version 130 successful\r\n"
        "  Updating project to version 131\r\n  Update to version 131 successful\r\n"
        "  Updating project to version 132\r\n  Update to version 132 successful\r\n"
        "  Updating project to version 133\r\n  Update to version 133 successful\r\n"
        "  Updating project to version 134\r\n  Update to version 134 successful\r\n"
        "  Updating project to version 135\r\n  Update to version 135 successful\r\n";
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(log.substr(0, expected.size()), expected);
    EXPECT_TRUE(std::regex_match(log.substr(expected.size()),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d Updating .*Survey\.wqa\n\r\n)")));
    EXPECT_TRUE(StructureDifferences(dir, p).empty());

    // A second open runs nothing and asks nothing.
    dialogs->shown.clear();
    EXPECT_TRUE(Open(p, {}));
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(ReadAll(p + ".updatelog.txt"), log);
}

// A project of version 125 with observations of BeiDou C01 to C30 (numbers
// 211 to 240) opens at 135: the signal table is added and every row keeps
// its satellite number, which means what it meant before.
TEST_F(ProjectUpgrade, Version125KeepsItsRowsAndGainsTheSignalTable) {
    const std::string p = CopyTemplate(dir, "Survey.wqa");
    {
        auto db = dao::Database::Open(p);
        TakeBackTo(*db, 125);
        SetVersion(*db, 125);
        for (int sat : {5, 211, 240}) {
            dao::Variant row[] = {sat};
            db->Execute("INSERT INTO SatHeader (EpochID, SatNum) VALUES (1, ?)", row);
        }
    }
    EXPECT_TRUE(Open(p, {mrNo}));
    EXPECT_EQ(VersionOf(p), 135);
    EXPECT_TRUE(StructureDifferences(dir, p).empty());  // SignalCodes as the template has it
    auto db = dao::Database::Open(p);
    auto rs = db->OpenRecordset("SELECT SatNum FROM SatHeader ORDER BY SatNum");
    std::vector<int> sats;
    for (; !rs->Eof(); rs->MoveNext()) sats.push_back(static_cast<int>(rs->Value(0).AsInt64()));
    EXPECT_EQ(sats, (std::vector<int>{5, 211, 240}));
}

// A project of version 128 with processed vectors opens at 135: every
// solution keeps its row and is a vector's (RecID 0, no frame).
TEST_F(ProjectUpgrade, Version128KeepsItsSolutionsAsVectors) {
    const std::string p = CopyTemplate(dir, "Survey.wqa");
    {
        auto db = dao::Database::Open(p);
        TakeBackTo(*db, 128);
        SetVersion(*db, 128);
        ASSERT_FALSE(db->GetTableDef("Solution")->Field("RecID"));
        for (int vector : {3, 7}) {
            dao::Variant row[] = {vector, 1.25 * vector};
            db->Execute("INSERT INTO Solution (VectorID, dX, VectorType, Name) VALUES (?, ?, 0, 'L1+L2 fixed')", row);
        }
    }
    EXPECT_TRUE(Open(p, {mrNo})) << dialogs->Texts();
    EXPECT_EQ(VersionOf(p), 135);
    EXPECT_TRUE(StructureDifferences(dir, p).empty());
    auto db = dao::Database::Open(p);
    auto rs = db->OpenRecordset("SELECT VectorID, dX, Name, RecID, Frame FROM Solution ORDER BY VectorID");
    std::vector<std::string> rows;
    for (; !rs->Eof(); rs->MoveNext())
        rows.push_back(std::to_string(rs->Value(0).AsInt64()) + " " + std::to_string(rs->Value(1).AsDouble()) + " " +
                       rs->Value(2).AsString() + " " + std::to_string(rs->Value(3).AsInt64()) + " " +
                       (rs->Value(4).IsNull() ? "null" : rs->Value(4).AsString()));
    EXPECT_EQ(rows, (std::vector<std::string>{"3 3.750000 L1+L2 fixed 0 null", "7 8.750000 L1+L2 fixed 0 null"}));
}

// A project of version 131 whose stream imports stored their names with
// the format's extension twice opens at 135 with each name once; a name
// that held it once (the program's own import lists took the name without
// it), a RINEX file's and another kind's keep theirs.
TEST_F(ProjectUpgrade, Version131StreamNamesLoseTheDoubledExtension) {
    const std::string p = CopyTemplate(dir, "Survey.wqa");
    const struct {
        int type;
        const char* stored;
        const char* opened;
    } cases[] = {
        {8, "ubx_20080526.ubx.ubx", "ubx_20080526.ubx"},
        {6, "30400920_msm7.rtcm3.rtcm3", "30400920_msm7.rtcm3"},
        {6, "GMSD7.RTCM3.rtcm3", "GMSD7.RTCM3"},
        {7, "base.cmr.cmr", "base.cmr"},
        {8, "rover.ubx", "rover.ubx"},              // the name taken without its extension, once added
        {8, ".ubx.ubx", ".ubx.ubx"},                // nothing left of the name
        {8, "log.rtcm3.rtcm3", "log.rtcm3.rtcm3"},  // not this kind's extension
        {11, "0759.ubx.ubx", "0759.ubx.ubx"},       // not a stream's row
    };
    {
        auto db = dao::Database::Open(p);
        TakeBackTo(*db, 131);
        SetVersion(*db, 131);
        for (const auto& c : cases) {
            dao::Variant row[] = {c.stored, c.type};
            db->Execute("INSERT INTO RinexFiles (FileName, OrigFileTyp) VALUES (?, ?)", row);
        }
    }
    EXPECT_TRUE(Open(p, {mrNo})) << dialogs->Texts();
    EXPECT_EQ(VersionOf(p), 135);
    EXPECT_TRUE(StructureDifferences(dir, p).empty());
    auto db = dao::Database::Open(p);
    auto rs = db->OpenRecordset("SELECT FileName FROM RinexFiles ORDER BY FileID");
    std::vector<std::string> got, want;
    for (; !rs->Eof(); rs->MoveNext()) got.push_back(rs->Value(0).AsString());
    for (const auto& c : cases) want.push_back(c.opened);
    EXPECT_EQ(got, want);
}

// A project of version 134 whose PPP point mzprocess stored with its epochs
// in its note opens at 135 with them in their columns; a point of the
// user's in the group, and one of another group, get none.
TEST_F(ProjectUpgrade, Version134PppPointsKeepTheirEpochsInColumns) {
    const std::string p = CopyTemplate(dir, "Survey.wqa");
    {
        auto db = dao::Database::Open(p);
        TakeBackTo(*db, 134);
        SetVersion(*db, 134);
        db->Execute("INSERT INTO ReferenceGroup (GroupName) VALUES ('PPP')");
        db->Execute("INSERT INTO ReferenceGroup (GroupName) VALUES ('Control')");
        const char* note =
            "precise point positioning by mzprocess: IGb14 at epoch 2020.4836; epochs used 2853 of 2880; sigmas "
            "0.0019 0.0014 0.0024 m (X Y Z)";
        const struct {
            const char *name, *group, *comment;
        } rows[] = {{"ESBC", "PPP", note}, {"MINE", "PPP", "entered by hand"}, {"CTRL", "Control", note}};
        for (const auto& r : rows) {
            dao::Variant values[] = {r.name, r.comment, r.group};
            db->Execute(
                "INSERT INTO ReferencePoint (Name, GroupID, Comment) SELECT ?, GroupID, ? FROM ReferenceGroup "
                "WHERE GroupName = ?",
                values);
        }
    }
    EXPECT_TRUE(Open(p, {mrNo})) << dialogs->Texts();
    EXPECT_EQ(VersionOf(p), 135);
    EXPECT_TRUE(StructureDifferences(dir, p).empty());
    auto db = dao::Database::Open(p);
    auto rs = db->OpenRecordset("SELECT Name, EpochsUsed, EpochCount, GPSTimeBeg, GPSTimeEnd FROM ReferencePoint ORDER BY Name");
    std::map<std::string, std::array<int64_t, 4>> got;
    for (; !rs->Eof(); rs->MoveNext())
        got[rs->Value(0).AsString()] = {rs->Value(1).AsInt64(), rs->Value(2).AsInt64(), rs->Value(3).AsInt64(),
                                        rs->Value(4).AsInt64()};
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got["ESBC"], (std::array<int64_t, 4>{2853, 2880, 0, 0}));
    for (const char* none : {"MINE", "CTRL"}) EXPECT_EQ(got[none], (std::array<int64_t, 4>{0, 0, 0, 0})) << none;
}

// A project of version 129 whose PPP site mzprocess stored with the
// correlations of X, Y and Z opens at 135 with the covariances they stood
// for; a reference point of the user's in the same group, and one of
// another group, keep their values.
TEST_F(ProjectUpgrade, Version129PppPointsGetCovariances) {
    const std::string p = CopyTemplate(dir, "Survey.wqa");
    {
        auto db = dao::Database::Open(p);
        TakeBackTo(*db, 129);
        SetVersion(*db, 129);
        db->Execute("INSERT INTO ReferenceGroup (GroupName) VALUES ('PPP')");
        db->Execute("INSERT INTO ReferenceGroup (GroupName) VALUES ('Control')");
        struct Row {
            const char* name;
            const char* group;
            const char* comment;
        } rows[] = {{"ESBC", "PPP", "precise point positioning by mzprocess: IGS20 at epoch 2020.4836"},
                    {"MINE", "PPP", "entered by hand"},
                    {"CTRL", "Control", "precise point positioning by mzprocess: IGS20 at epoch 2020.4836"}};
        for (const Row& r : rows) {
            dao::Variant values[] = {r.name, r.comment, r.group};
            db->Execute(
                "INSERT INTO ReferencePoint (Name, GroupID, Comment, SX, SY, SZ, SXY, SXZ, SYZ) SELECT ?, GroupID, ?, "
                "0.002, 0.003, 0.004, 0.5, -0.25, 0.125 FROM ReferenceGroup WHERE GroupName = ?",
                values);
        }
    }
    EXPECT_TRUE(Open(p, {mrNo})) << dialogs->Texts();
    EXPECT_EQ(VersionOf(p), 135);
    EXPECT_TRUE(StructureDifferences(dir, p).empty());
    auto db = dao::Database::Open(p);
    auto rs = db->OpenRecordset("SELECT Name, SXY, SXZ, SYZ FROM ReferencePoint ORDER BY Name");
    std::map<std::string, std::array<double, 3>> got;
    for (; !rs->Eof(); rs->MoveNext())
        got[rs->Value(0).AsString()] = {rs->Value(1).AsDouble(), rs->Value(2).AsDouble(), rs->Value(3).AsDouble()};
    ASSERT_EQ(got.size(), 3u);
    EXPECT_DOUBLE_EQ(got["ESBC"][0], 0.5 * 0.002 * 0.003);
    EXPECT_DOUBLE_EQ(got["ESBC"][1], -0.25 * 0.002 * 0.004);
    EXPECT_DOUBLE_EQ(got["ESBC"][2], 0.125 * 0.003 * 0.004);
    for (const char* untouched : {"MINE", "CTRL"})
        EXPECT_EQ(got[untouched], (std::array<double, 3>{0.5, -0.25, 0.125})) << untouched;
}

// A project of version 127 opens at 135 with the readout-system column, 0
// (none) in its Project row; its systems and its Project row keep what they held.
TEST_F(ProjectUpgrade, Version127KeepsItsRowsAndGainsTheReadoutSystem) {
    const std::string p = CopyTemplate(dir, "Survey.wqa");
    {
        auto db = dao::Database::Open(p);
        TakeBackTo(*db, 127);
        SetVersion(*db, 127);
        ASSERT_FALSE(db->GetTableDef("Project")->Field("ReadoutCoordSysID"));
        db->Execute("UPDATE Project SET Comment = 'Levee survey', DisplayCoordSysID = 166 WHERE ProjID = 0");
        for (const char* name : {"WGS 84", "WGS 84 / UTM zone 54N"}) {
            dao::Variant row[] = {std::string(name)};
            db->Execute("INSERT INTO AldoraCoordSys (Name) VALUES (?)", row);
        }
    }
    EXPECT_TRUE(Open(p, {mrNo})) << dialogs->Texts();
    EXPECT_EQ(VersionOf(p), 135);
    EXPECT_TRUE(StructureDifferences(dir, p).empty());
    auto db = dao::Database::Open(p);
    auto project = db->OpenRecordset("SELECT Comment, DisplayCoordSysID, ReadoutCoordSysID FROM Project");
    ASSERT_FALSE(project->Eof());
    EXPECT_EQ(project->Value(0).AsString(), "Levee survey");
    EXPECT_EQ(project->Value(1).AsInt64(), 166);
    EXPECT_EQ(project->Value(2).AsInt64(), 0);
    auto systems = db->OpenRecordset("SELECT Name FROM AldoraCoordSys ORDER BY CoordSysID");
    std::vector<std::string> names;
    for (; !systems->Eof(); systems->MoveNext()) names.push_back(systems->Value(0).AsString());
    EXPECT_EQ(names, (std::vector<std::string>{"WGS 84", "WGS 84 / UTM zone 54N"}));
}

TEST_F(ProjectUpgrade, CancelChangesNothingAndNoSkipsTheCopy) {
    const std::string p = CopyTemplate(dir, "Survey.wqa");
    {
        auto db = dao::Database::Open(p);
        TakeBackTo(*db, 122);
    }
    const std::string before = ReadAll(p);
    EXPECT_FALSE(Open(p, {mrCancel}));
    EXPECT_EQ(ReadAll(p), before);
    EXPECT_TRUE(Open(p, {mrNo}));
    EXPECT_EQ(VersionOf(p), 135);
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(p).parent_path()))
        files += e.path().filename().string().find("_backup_") != std::string::npos;
    EXPECT_EQ(files, 0u);
}

// A file is read before anything is written into it: neither a foreign
// database nor a project whose question is answered Cancel gains a byte.
TEST_F(ProjectUpgrade, FilesAreReadBeforeTheyAreChanged) {
    auto sqlite3 = [](const std::string& file, const std::string& sql) {
        const std::string cmd = "/usr/bin/sqlite3 '" + file + "' \"" + sql + "\"";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    };
    const std::string foreign = dir.File("Birds.wqa");
    sqlite3(foreign, "CREATE TABLE birds (name TEXT, seen INTEGER); INSERT INTO birds VALUES ('wren', 3);");
    const std::string foreignBefore = ReadAll(foreign);
    EXPECT_FALSE(Open(foreign, {}));
    EXPECT_TRUE(dialogs->Showed("Connection to " + foreign + "  failed\rUnrecognized database format")) << dialogs->Texts();
    EXPECT_TRUE(ReadAll(foreign) == foreignBefore);  // the same bytes
    EXPECT_FALSE(std::filesystem::exists(foreign + ".updatelog.txt"));

    // a version-120 project written without the engine's catalogue of links
    const std::string p = CopyTemplate(dir, "Bare120.wqa");
    {
        auto db = dao::Database::Open(p);
        TakeBackTo(*db, 120);
    }
    sqlite3(p, "DROP TABLE __dao_links; VACUUM;");
    const std::string before = ReadAll(p);
    EXPECT_FALSE(Open(p, {mrCancel}));
    EXPECT_TRUE(ReadAll(p) == before);  // the same bytes
    EXPECT_FALSE(std::filesystem::exists(p + ".updatelog.txt"));
    // the import's refusal of another version changes nothing either
    auto connection = ConnectProject(p);
    ASSERT_TRUE(connection);
    EXPECT_FALSE(CheckProjectVersion(connection, false, true));
    connection.reset();
    EXPECT_TRUE(ReadAll(p) == before);  // the same bytes
    // No upgrades without the copy
    EXPECT_TRUE(Open(p, {mrNo})) << dialogs->Texts();
    EXPECT_EQ(VersionOf(p), 135);
}

TEST_F(ProjectUpgrade, EarlierVersionsUpgradeToTheTemplateStructure) {
    for (int version : {59, 66, 72, 85, 97, 112}) {
        SCOPED_TRACE(version);
        const std::string p = CopyTemplate(dir, "Old" + std::to_string(version) + ".wqa");
        {
            auto db = dao::Database::Open(p);
            TakeBackTo(*db, version);
            ASSERT_FALSE(StructureDifferences(dir, p).empty());
        }
        EXPECT_TRUE(Open(p, {mrNo})) << dialogs->Texts();
        EXPECT_EQ(VersionOf(p), 135);
        EXPECT_EQ(StructureDifferences(dir, p), std::vector<std::string>{});
        EXPECT_EQ(TypeDifferences(p), std::vector<std::string>{});
    }
}

TEST_F(ProjectUpgrade, FromVersion0AllStepsRunAndOnlyTheListedTypesDiffer) {
    const std::string p = CopyTemplate(dir, "Old0.wqa");
    {
        auto db = dao::Database::Open(p);
        TakeBackTo(*db, 0);
    }
    EXPECT_TRUE(Open(p, {mrNo})) << dialogs->Texts();
    EXPECT_EQ(VersionOf(p), 135);
    auto db = dao::Database::Open(p);
    // Step 52 adds these as Long where the template has Integer, step 15 Net.SubNetID as a Byte.
    EXPECT_EQ(db->GetTableDef("CoordSys")->Field("EID")->type, dao::dbLong);
    EXPECT_EQ(db->GetTableDef("Datum")->Field("EID")->type, dao::dbLong);
    EXPECT_EQ(db->GetTableDef("Net")->Field("SubNetID")->type, dao::dbByte);
    db->Execute("ALTER TABLE CoordSys ALTER COLUMN EID SMALLINT");
    db->Execute("ALTER TABLE Datum ALTER COLUMN EID SMALLINT");
    db->Execute("ALTER TABLE Net ALTER COLUMN SubNetID LONG");
    db.reset();
    // No step makes the index on CoordSys.LocalDatumID (step 2 adds the field alone).
    EXPECT_EQ(StructureDifferences(dir, p), std::vector<std::string>{"  Index LocalDatumID/CoordSys was restored"});
    EXPECT_EQ(TypeDifferences(p), std::vector<std::string>{});
}

TEST_F(ProjectUpgrade, NewerProjectIsRefusedAndLeftUntouched) {
    const std::string p = CopyTemplate(dir, "Future.wqa");
    {
        auto db = dao::Database::Open(p);
        SetVersion(*db, 136);
    }
    const std::string before = ReadAll(p);
    EXPECT_FALSE(Open(p, {mrNo}));
    EXPECT_EQ(ReadAll(p), before);
    EXPECT_TRUE(dialogs->Showed("Too old version of program 135 project 136"));
    const std::string log = ReadAll(p + ".updatelog.txt");
    EXPECT_EQ(log.rfind("Project version number 136; Program version number 135\r\n  Too old program; Process stoped\r\n", 0),
              0u);
}

TEST_F(ProjectUpgrade, DamagedFileGivesAClearErrorAndStaysAsItWas) {
    const std::string p = dir.File("Broken.wqa");
    {
        std::ofstream out(p, std::ios::binary);
        out << std::string(5000, 'x');
    }
    const std::string before = ReadAll(p);
    EXPECT_FALSE(Open(p, {}));
    EXPECT_TRUE(dialogs->Showed("Connection to " + p + "  failed\r"));
    EXPECT_EQ(ReadAll(p), before);
}

TEST_F(ProjectUpgrade, FailedStepKeepsTheLastCompletedVersionAndNamesTheStep) {
    // The template already has Layers.Type, which step 86 adds without a test,
    // so a template copy marked 79 stops there.
    const std::string p = CopyTemplate(dir, "Stuck.wqa");
    {
        auto db = dao::Database::Open(p);
        SetVersion(*db, 79);
    }
    EXPECT_FALSE(Open(p, {mrNo}));
    EXPECT_EQ(VersionOf(p), 85);
    const std::string log = ReadAll(p + ".updatelog.txt");
    EXPECT_NE(log.find("  Update to version 85 successful\r\n  Updating project to version 86\r\nError "), std::string::npos);
    // The failed step left nothing behind: a second run fails the same way.
    EXPECT_FALSE(Open(p, {mrNo}));
    EXPECT_EQ(VersionOf(p), 85);
}

TEST_F(ProjectUpgrade, KilledDuringAStepOpensAtThePreviousVersion) {
    const std::string p = CopyTemplate(dir, "Killed.wqa");
    {
        auto db = dao::Database::Open(p);
        db->DeleteTableDef("SatArray");
        SetVersion(*db, 79);
    }
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Step 80 creates SatArray and then builds the satellite arrays:
        // the child is killed in the middle of it.
        UpgradeServices().BuildAllSatArrays = [&](TXNV_Database& db, TQVX_BaseObject&) {
            db.Execute("INSERT INTO SatArray (FileId, SatNum, GpsTimeBeg) VALUES (1, 2, 3)");
            char c = 1;
            (void)!write(ready[1], &c, 1);
            for (;;) pause();
        };
        auto db = TXNV_Database::Create(p, "");
        TQVX_VersionControl vc(db.get(), nullptr);
        try {
            vc.Execute();
        } catch (...) {
        }
        _exit(3);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(VersionOf(p), 79);
    {
        auto db = TXNV_Database::Create(p, "");
        EXPECT_FALSE(db->TableExists("SatArray"));
    }
    // Run again, the step completes.
    EXPECT_FALSE(Open(p, {mrNo}));
    EXPECT_EQ(VersionOf(p), 85);
    auto db = TXNV_Database::Create(p, "");
    EXPECT_TRUE(db->TableExists("SatArray"));
}

TEST_F(ProjectUpgrade, UnversionedProjectIsRepairedAgainstTheTemplate) {
    const std::string p = dir.File("Bare.wqa");
    {
        auto db = dao::Database::Create(p);
        db->Execute("CREATE TABLE Epochs (EpochID COUNTER, FileID LONG, RecID LONG, GPSTime CURRENCY, SatUsed BYTE)");
        db->Execute("INSERT INTO Epochs (FileID, RecID, GPSTime, SatUsed) VALUES (1, 1, 10, 7)");
    }
    int restored = 0, rebuilt = 0;
    UpgradeServices().RestoreObsPresents = [&](TXNV_Database&, TQVX_BaseObject&) { ++restored; };
    UpgradeServices().RebuildVectorSatellites = [&](TXNV_Database&, TQVX_BaseObject&) { ++rebuilt; };
    EXPECT_TRUE(Open(p, {mrNo}));
    EXPECT_EQ(restored, 1);  // no file has a presence mask yet
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(VersionOf(p), 135);
    const std::string log = ReadAll(p + ".updatelog.txt");
    EXPECT_EQ(log.rfind("Project has no version.\r\n", 0), 0u);
    EXPECT_NE(log.find("Project was updated to version 135.\r\nObsPresents was restored\r\n"), std::string::npos);
    auto db = TXNV_Database::Create(p, "");
    dao::Variant v;
    db->QueryValue("SELECT SatUsed FROM Epochs", {}, 0, v);
    EXPECT_EQ(v.AsInt32(), 0);
    EXPECT_TRUE(db->TableExists("AldoraComp"));
}

TEST_F(ProjectUpgrade, DuplicateEpochsKeepTheLowestIdWhenTheIndexIsRebuilt) {
    const std::string p = CopyTemplate(dir, "Dup.wqa");
    auto db = TXNV_Database::Create(p, "");
    db->DropIndex("Epochs", "RecID");
    db->Execute("INSERT INTO Epochs (EpochID, FileID, RecID, GPSTime) VALUES (5, 1, 7, 100)");
    db->Execute("INSERT INTO Epochs (EpochID, FileID, RecID, GPSTime) VALUES (9, 1, 7, 100)");
    db->Execute("INSERT INTO Epochs (EpochID, FileID, RecID, GPSTime) VALUES (12, 1, 7, 101)");
    db->Execute("INSERT INTO SatHeader (EpochID, SatNum) VALUES (5, 3)");
    db->Execute("INSERT INTO SatHeader (EpochID, SatNum) VALUES (9, 3)");
    EnsureProjectIndexes(*db);
    EXPECT_TRUE(db->IndexExists("Epochs", "RecID"));
    auto rs = db->OpenRecordset("SELECT EpochID FROM Epochs ORDER BY EpochID");
    std::vector<int> ids;
    for (; !rs->Eof(); rs->MoveNext()) ids.push_back(rs->GetInteger("EpochID"));
    EXPECT_EQ(ids, (std::vector<int>{5, 12}));
    dao::Variant n;
    db->QueryValue("SELECT Count(*) FROM SatHeader", {}, 0, n);
    EXPECT_EQ(n.AsInt32(), 1);
}

}  // namespace

namespace {

TEST_F(ProjectUpgrade, ImportOfAnOlderProjectIsRefusedWithoutUpgrading) {
    const std::string p = CopyTemplate(dir, "Import.wqa");
    {
        auto db = dao::Database::Open(p);
        TakeBackTo(*db, 123);
    }
    const std::string before = ReadAll(p);
    dialogs->answers = {mrNo};
    auto connection = ConnectProject(p);
    ASSERT_TRUE(connection);
    EXPECT_FALSE(CheckProjectVersion(connection, false, true));
    EXPECT_TRUE(dialogs->Showed("Too old version of project"));
    connection.reset();
    EXPECT_EQ(ReadAll(p), before);
}

TEST_F(ProjectUpgrade, ProjectForAnExternalObservationFileIsRefused) {
    const std::string p = CopyTemplate(dir, "External.wqa");
    {
        auto db = dao::Database::Open(p);
        db->AppendField("SatHeader", {"ObsOffset", dao::dbLong});
    }
    EXPECT_FALSE(Open(p, {}));
    EXPECT_TRUE(dialogs->Showed("You try to load the project for external obs file"));
}

}  // namespace
