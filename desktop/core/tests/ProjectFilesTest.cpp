/*
 * Exercises project files on disk: writing one from the template, measuring the space left,
 * compacting, and copying settings and user coordinate systems from the parameter database. The
 * tests work on real files in a temporary folder, and scripted dialogs record what would have been
 * shown, so an empty list means the operation ran without asking or reporting anything.
 */
#include "core/DataModule.h"
#include "core/ProjectFiles.h"

#include "ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace qvx;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

class ProjectFiles : public ::testing::Test {
protected:
    DatabaseTestDir dir;
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    // Declared after `dialogs` because it is built from it; members are destroyed in reverse, so
    // the scope ends first.
    DialogScope scope{dialogs};
};

TEST_F(ProjectFiles, NewProjectIsTheTemplateAndOpensWithoutSteps) {
    const std::string p = dir.File("New.wqa");
    ASSERT_TRUE(WriteProjectFile(p));
    EXPECT_EQ(ReadAll(p), ReadAll(ProjectTemplatePath()));
    TQVX_DataForm form(dir.File(""));
    std::unique_ptr<TXNV_Database> previous;
    EXPECT_TRUE(form.OpenProjectDB(p, previous, false));
    EXPECT_TRUE(dialogs->shown.empty());
    // No update log beside the file shows that a new project needs no upgrade when it is opened.
    EXPECT_FALSE(fs::exists(p + ".updatelog.txt"));
    // Writing over the open project closes it first; another path leaves it open.
    EXPECT_TRUE(form.CreateProjectFile(dir.File("Other.wqa")));
    EXPECT_TRUE(form.ProjectDatabase);
    EXPECT_TRUE(form.CreateProjectFile(p));
    EXPECT_FALSE(form.ProjectDatabase);
    // A missing folder makes the write fail; it is not created on the way.
    EXPECT_FALSE(WriteProjectFile(dir.File("missing/x.wqa")));
    EXPECT_FALSE(fs::exists(dir.File("missing")));
}

TEST_F(ProjectFiles, SpaceLeftIsAFractionOfTheTwoGigabyteLimit) {
    const std::string p = dir.File("Big.wqa");
    { std::ofstream(p, std::ios::binary); }
    // Extends the empty file to 1 GiB without writing the data; half of the 2 GiB limit is then
    // left, exactly 0.5 as a double.
    fs::resize_file(p, 1LL << 30);
    EXPECT_DOUBLE_EQ(ProjectSpaceLeft(p, 0), 0.5);
    // 0.2 of the limit is 429496729.6 bytes, which the cast cuts to 429496729; the added byte
    // takes it just past 0.2, so slightly less than 0.3 is left.
    EXPECT_LT(ProjectSpaceLeft(p, int64_t(0.2 * 2147483648.0) + 1), 0.3);
    EXPECT_EQ(ProjectFileSize(dir.File("none.wqa")), -1);
    // The size of -1 for a missing file enters the fraction as it is, which puts the result just
    // above 1.
    EXPECT_GT(ProjectSpaceLeft(dir.File("none.wqa"), 0), 1.0);
}

TEST_F(ProjectFiles, CompactionKeepsTheProjectAndIgnoresNonFiles) {
    const std::string p = CopyTemplate(dir, "C.wqa");
    {
        // The block releases this connection before the file is compacted.
        auto db = dao::Database::Open(p);
        db->Execute("INSERT INTO Site (SiteName) VALUES ('kept')");
    }
    CompactProject(p);
    auto db = TXNV_Database::Create(p, "");
    dao::Variant v;
    db->QueryValue("SELECT SiteName FROM Site", {}, 0, v);
    EXPECT_EQ(v.AsString(), "kept");
    // Empty, blank and folder paths must return without an exception and leave the folder in
    // place.
    CompactProject("");
    CompactProject("   ");
    CompactProject(dir.File(""));
    EXPECT_TRUE(fs::is_directory(dir.File("")));
}

TEST_F(ProjectFiles, CopiesFromTheParameterDatabaseGoByColumnName) {
    const std::string paramPath = dir.File("param.zqd");
    fs::copy_file(TQVX_DataForm::ParamTemplatePath(), paramPath);
    auto param = TXNV_Database::Create(paramPath, "");
    const std::string p = CopyTemplate(dir, "P.wqa");
    auto project = TXNV_Database::Create(p, "");

    CopyRTKSettings(*param, *project);
    auto rs = project->OpenRecordset("SELECT Elev, bMode, CutAngle, LeapSeconds FROM RTK_Settings WHERE SettingsID = 1");
    EXPECT_EQ(rs->GetDouble("Elev"), 10);
    EXPECT_EQ(rs->GetString("bMode"), "3");  // a Byte there, text here
    EXPECT_EQ(rs->GetDouble("CutAngle"), 7);
    EXPECT_EQ(rs->GetInteger("LeapSeconds"), 14);

    param->Execute("INSERT INTO Datum (DatumID, DatumName, Visible, UserDefined, ShiftX) VALUES (9001, 'Mine', True, True, 4.5)");
    param->Execute("INSERT INTO Datum (DatumID, DatumName, Visible, UserDefined) VALUES (9002, 'Hidden', False, True)");
    param->Execute("INSERT INTO CoordSys (ID, Name, Visible, UserDefined) VALUES (7001, 'My grid', True, True)");
    CopyUserCoordSys(*param, *project);
    // The counts below are taken after both runs, so a second copy of datum 9001 or system 7001
    // would raise them.
    CopyUserCoordSys(*param, *project);  // the second run adds nothing
    dao::Variant v;
    project->QueryValue("SELECT Count(*) FROM Datum", {}, 0, v);
    EXPECT_EQ(v.AsInt32(), 3);
    project->QueryValue("SELECT ShiftX FROM Datum WHERE DatumID = 9001", {}, 0, v);
    EXPECT_EQ(v.AsDouble(), 4.5);
    project->QueryValue("SELECT Count(*) FROM CoordSys", {}, 0, v);
    EXPECT_EQ(v.AsInt32(), 12);
    // The copy must not leave a table of this name behind in the project.
    EXPECT_FALSE(project->TableExists("Datum_Ex"));
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->Texts();
}

}  // namespace
