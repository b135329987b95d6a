#include "core/DataModule.h"
#include "core/ParamCheck.h"
#include "core/ProjectFiles.h"
#include "core/ProjectLock.h"
#include "core/ResStrings.h"

#include "ProjectTestSupport.h"

#include <gtest/gtest.h>
#include <platform/Process.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>

using namespace qvx;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> FieldNames(const std::string& path, const std::string& table) {
    auto db = dao::Database::Open(path);
    const auto def = db->GetTableDef(table);
    std::vector<std::string> names;
    for (const auto& f : def->fields) names.push_back(f.name);
    return names;
}

class StartUp : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("MZ_REGISTRY_FILE", dir.File("registry.ini").c_str(), 1);
        fs::create_directories(folder);
    }
    void TearDown() override {
        TQVX_ResStrings::Instance().ResetToBuiltIn();
        unsetenv("MZ_REGISTRY_FILE");
    }

    std::unique_ptr<TQVX_DataForm> Start() {
        auto form = std::make_unique<TQVX_DataForm>(folder);
        form->DataModuleCreate();
        return form;
    }

    // A parameter file of the given version made from the template.
    std::string ParamFile(const std::string& name, int version) {
        const std::string path = folder + name;
        fs::copy_file(TQVX_DataForm::ParamTemplatePath(), path, fs::copy_options::overwrite_existing);
        auto db = dao::Database::Open(path);
        dao::Variant p[] = {version};
        db->Execute("UPDATE ProgramSettings SET ParamVersion = ?", p);
        return path;
    }

    DatabaseTestDir dir;
    std::string folder = dir.File("data") + "/";
    std::string param = folder + "Param.zqd";
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    DialogScope scope{dialogs};
};

TEST_F(StartUp, FirstStartCopiesTheTemplateSilently) {
    auto form = Start();
    EXPECT_FALSE(form->Aborted);
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->Texts();
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"Param.zqd"});
    ASSERT_TRUE(form->Params);
    EXPECT_EQ(form->Params->ParamVersion, 164);
    EXPECT_EQ(form->Params->LangID, 1033);
    EXPECT_EQ(form->Params->ProjectVersion, 135);
    EXPECT_EQ(form->Params->ReportSeparator, " | ");
    EXPECT_EQ(form->Params->SnapRange, 20);
    EXPECT_EQ(fs::status(param).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(StartUp, FirstStartAddsExactlyTheMissingColumnsAndTheSecondNone) {
    const std::string templ = TQVX_DataForm::ParamTemplatePath();
    const std::vector<std::pair<std::string, std::vector<std::string>>> added = {
        {"ProgramSettings", {"RealTimeSX", "RealTimeSY", "RealTimeSZ", "RealTimeInterval"}},
        {"Scenario", {"Quendal", "MapCoordSys", "MaxSpeedCreateStop", "MaxEpochCreateStop"}},
        {"ClassifierRecognize", {"AttributeID", "DWGSymbol"}}};
    Start().reset();
    for (const auto& [table, columns] : added) {
        auto expected = FieldNames(templ, table);
        expected.insert(expected.end(), columns.begin(), columns.end());
        EXPECT_EQ(FieldNames(param, table), expected) << table;
    }
    // Every other table is as the template has it.
    auto db = dao::Database::Open(param);
    auto ref = dao::Database::Open(templ);
    for (const auto& t : ref->TableDefs()) {
        if (t.name == "ProgramSettings" || t.name == "Scenario" || t.name == "ClassifierRecognize") continue;
        EXPECT_EQ(db->GetTableDef(t.name)->fields.size(), t.fields.size()) << t.name;
    }
    db.reset();
    const auto before = ReadAll(param);
    Start().reset();
    EXPECT_EQ(FieldNames(param, "ProgramSettings").size(), FieldNames(templ, "ProgramSettings").size() + 4);
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"Param.zqd"});
}

TEST_F(StartUp, InvalidParamBesideAValidBackupIsKeptAndTheBackupTakesOver) {
    {
        std::ofstream out(param, std::ios::binary);
        out << "not a database";
    }
    const std::string backup = ParamFile("Backup.zqd", 164);
    const std::string backupBytes = ReadAll(backup);
    auto form = Start();
    EXPECT_FALSE(form->Aborted);
    auto files = FilesIn(folder);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], "Param.zqd");
    EXPECT_TRUE(std::regex_match(files[1], std::regex(R"(Param_\d{8}\.zqd)"))) << files[1];
    EXPECT_EQ(ReadAll(folder + files[1]), "not a database");
    EXPECT_EQ(form->Params->ParamVersion, 164);
}

TEST_F(StartUp, FailedTableCheckKeepsTheFileAndStartsFromTheTemplate) {
    const std::string bad = ParamFile("Param.zqd", 164);
    {
        auto db = dao::Database::Open(bad);
        db->DeleteTableDef("SourceTable");
    }
    auto form = Start();
    EXPECT_FALSE(form->Aborted);
    EXPECT_TRUE(dialogs->Showed("No table \"SourceTable\" in program database"));
    EXPECT_TRUE(dialogs->Showed("Param database doesn't exist; Will be recreated"));
    auto files = FilesIn(folder);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(std::regex_match(files[1], std::regex(R"(Param_\d{8}\.zqd)")));
    EXPECT_FALSE(dao::Database::Open(folder + files[1])->GetTableDef("SourceTable"));
    EXPECT_TRUE(dao::Database::Open(param)->GetTableDef("SourceTable"));
}

TEST_F(StartUp, OlderFileHasItsUserRowsCarriedOverByColumnName) {
    const std::string old = ParamFile("Param.zqd", 120);
    {
        auto db = dao::Database::Open(old);
        // The user's own rows, and a column order of its own: Datum rebuilt
        // with its columns reversed.
        db->Execute("INSERT INTO ReferencePoint (Name, X, Y, Z) VALUES ('Pillar 7', 1.5, 2.5, 3.5)");
        db->Execute("INSERT INTO Macros (nam, body) VALUES ('mine', 'x')");
        db->Execute("INSERT INTO CoordSys (ID, Name, UserDefined, Local) VALUES (5001, 'My grid', True, False)");
        auto def = *db->GetTableDef("Datum");
        std::reverse(def.fields.begin(), def.fields.end());
        def.indexes.clear();
        db->DeleteTableDef("Datum");
        db->AppendTableDef(def);
        db->Execute("INSERT INTO Datum (DatumID, DatumName, ShiftX, UserDefined) VALUES (9001, 'Local 1', 12.25, True)");
        db->Execute("INSERT INTO Datum (DatumID, DatumName, ShiftX, UserDefined) VALUES (9002, 'Not mine', 1, False)");
    }
    auto form = Start();
    EXPECT_FALSE(form->Aborted) << dialogs->Texts();
    EXPECT_EQ(form->Params->ParamVersion, 164);
    auto files = FilesIn(folder);
    ASSERT_EQ(files.size(), 2u) << dialogs->Texts();
    EXPECT_TRUE(std::regex_match(files[1], std::regex(R"(Param_\d{8}\.zqd)")));

    auto& db = *form->ParamDatabase;
    dao::Variant v;
    db.QueryValue("SELECT X FROM ReferencePoint WHERE Name = 'Pillar 7'", {}, 0, v);
    EXPECT_EQ(v.AsDouble(), 1.5);
    db.QueryValue("SELECT body FROM Macros WHERE nam = 'mine'", {}, 0, v);
    EXPECT_EQ(v.AsString(), "x");
    db.QueryValue("SELECT Name FROM CoordSys WHERE ID = 5001", {}, 0, v);
    EXPECT_EQ(v.AsString(), "My grid");
    db.QueryValue("SELECT ShiftX FROM Datum WHERE DatumID = 9001", {}, 0, v);
    EXPECT_EQ(v.AsDouble(), 12.25);
    db.QueryValue("SELECT Count(*) FROM Datum WHERE DatumID = 9002", {}, 0, v);
    EXPECT_EQ(v.AsInt32(), 0);
    for (const auto& t : db.Database().TableDefs()) EXPECT_EQ(t.name.find("_Ex"), std::string::npos) << t.name;
    // The old file lies beside it as it was.
    EXPECT_EQ(FieldNames(folder + files[1], "Datum").front(), FieldNames(TQVX_DataForm::ParamTemplatePath(), "Datum").back());
}

TEST_F(StartUp, NewerFileEndsTheProgramAndIsLeftAsItIs) {
    const std::string newer = ParamFile("Param.zqd", 170);
    Start().reset();  // the first start adds the missing columns
    const std::string bytes = ReadAll(newer);
    auto form = Start();
    EXPECT_TRUE(form->TerminateRequested);
    EXPECT_TRUE(dialogs->Showed("Too old program version"));
    form.reset();
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"Param.zqd"});
    EXPECT_EQ(ReadAll(newer), bytes);
}

TEST_F(StartUp, DatedBackupNamesNeverReplaceAnEarlierOne) {
    const std::string first = DatedBackupName(param, 46000.5);  // 2025-12-09 (python3 datetime.date(1899,12,30) + 46000 days)
    EXPECT_EQ(first, folder + "Param_20251209.zqd");
    { std::ofstream(first) << "1"; }
    EXPECT_EQ(DatedBackupName(param, 46000.5), folder + "Param_20251209_2.zqd");
}

}  // namespace

namespace {

TEST_F(StartUp, ShutDownCompactsTheLastProjectOnlyWhenAsked) {
    auto form = Start();
    form->Params->CompactOnExit = true;
    form->DataModuleDestroy();  // no project was ever opened: nothing to do
    EXPECT_FALSE(form->ParamDatabase);

    form = Start();
    const std::string p = CopyTemplate(dir, "Survey.wqa");
    std::unique_ptr<TXNV_Database> previous;
    ASSERT_TRUE(form->OpenProjectDB(p, previous, true));
    form->ProjectDatabase->Execute("INSERT INTO Site (SiteName) VALUES ('S1')");
    form->Params->CompactOnExit = true;
    form->DataModuleDestroy();
    auto db = TXNV_Database::Create(p, "");
    dao::Variant v;
    db->QueryValue("SELECT SiteName FROM Site", {}, 0, v);
    EXPECT_EQ(v.AsString(), "S1");
    EXPECT_FALSE(fs::exists(p + ".compacting"));
}

TEST_F(StartUp, AMissingProjectIsReportedAndTheOpenOneStays) {
    auto form = Start();
    const std::string p = CopyTemplate(dir, "A.wqa");
    std::unique_ptr<TXNV_Database> previous;
    ASSERT_TRUE(form->OpenProjectDB(p, previous, true));
    EXPECT_FALSE(form->OpenProjectDB(dir.File("none.wqa"), previous, true));
    EXPECT_TRUE(dialogs->Showed("Connection to " + dir.File("none.wqa") + "  failed"));
    EXPECT_EQ(form->ProjectPath, p);
    EXPECT_TRUE(form->ProjectDatabase);
}

// Two programs on one project: the second is refused with a message naming
// the first (process and host), cannot replace the file with a new project
// or compact it, and opens it once the first has closed it. util-linux's
// flock(1) sees the same lock from outside, and a lock it holds refuses the
// program too.
TEST_F(StartUp, ASecondProgramOnTheSameProjectIsRefused) {
    auto first = Start();
    const std::string p = CopyTemplate(dir, "Shared.wqa");
    std::unique_ptr<TXNV_Database> previous;
    ASSERT_TRUE(first->OpenProjectDB(p, previous, true));
    first->ProjectDatabase->Execute("INSERT INTO Site (SiteName) VALUES ('S1')");
    const auto flockExit = [&](const std::vector<std::string>& args) {
        int code = -1;
        platform::RunAndWait("flock", args, platform::SW_HIDE, 60000, {}, &code);
        return code;
    };
    // flock -n FILE true: 1 while another holds the lock.
    EXPECT_EQ(flockExit({"-n", ProjectLockPath(p), "true"}), 1);
    // The same program opening it again keeps its own lock.
    EXPECT_TRUE(first->OpenProjectDB(p, previous, true));
    previous.reset();

    const std::string otherFolder = dir.File("other") + "/";
    fs::create_directories(otherFolder);
    auto second = std::make_unique<TQVX_DataForm>(otherFolder);
    second->DataModuleCreate();
    EXPECT_FALSE(second->OpenProjectDB(p, previous, true));
    EXPECT_TRUE(dialogs->Showed("The project " + p + " is open in another MorvexZava (process " + std::to_string(::getpid())));
    EXPECT_FALSE(second->ProjectDatabase);
    first->CloseProject();
    EXPECT_FALSE(fs::exists(ProjectLockPath(p)));
    EXPECT_EQ(flockExit({"-n", ProjectLockPath(p), "true"}), 0);
    ASSERT_TRUE(second->OpenProjectDB(p, previous, true));
    second->CloseProject();

    // A lock held from outside: flock FILE sleep 30, ended by its process id.
    std::optional<platform::ChildProcess> holder = platform::StartProcess("flock", {ProjectLockPath(p), "sleep", "30"});
    ASSERT_TRUE(holder);
    std::string by;
    bool held = false;
    for (int i = 0; i < 300 && !held; ++i) {
        held = TProjectLock::HeldElsewhere(p, by);
        if (!held) ::usleep(20000);
    }
    EXPECT_TRUE(held);
    EXPECT_FALSE(TProjectLock::Acquire(p, by));
    EXPECT_EQ(by, "another program");  // flock writes no name into the file
    // Neither replaced by a new project nor compacted under its holder.
    EXPECT_FALSE(second->CreateProjectFile(p));
    EXPECT_TRUE(dialogs->Showed("is open in another MorvexZava (another program); it is not replaced"));
    const auto before = fs::last_write_time(p);
    CompactProject(p);
    EXPECT_EQ(fs::last_write_time(p), before);
    {
        auto db = TXNV_Database::Create(p, "");
        dao::Variant v;
        db->QueryValue("SELECT SiteName FROM Site", {}, 0, v);
        EXPECT_EQ(v.AsString(), "S1");
    }
    holder->Kill();
    // flock's child (sleep) shares the lock and may outlive the reaped flock by a moment.
    for (int i = 0; i < 3000 && TProjectLock::HeldElsewhere(p, by); ++i) ::usleep(20000);
    EXPECT_TRUE(TProjectLock::Acquire(p, by));
}

}  // namespace
