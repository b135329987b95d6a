// The project properties dialog on the program's own databases: scenario
// values both ways, a new project through the main window (folder checks,
// the file written and opened, its rows), the reference epoch of an open
// project and the stored scenarios.
#include "MainFormTestSupport.h"

#include "FiducialForms.h"
#include "GPSTimeForm.h"
#include "ProjPropsForm.h"
#include "adjustment/ReferencePointStore.h"
#include "core/Params.h"
#include "processing/ProcessObjects.h"
#include "project/ProjectProperties.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace qvx::test {
namespace {

int64_t Count(TXNV_Database& db, const std::string& sql) {
    dao::Variant v;
    db.QueryValue(sql, {}, 0, v);
    return v.IsNull() ? 0 : v.AsInt64();
}

std::string Shell(const std::string& cmd) {
    std::string out;
    if (FILE* p = ::popen((cmd + " 2>&1").c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

using ProjectProperties = ProgramFixture;

TEST_F(ProjectProperties, ScenarioValuesGoBothWaysWithTheirRules) {
    Form();
    ASSERT_TRUE(form->OpenProject(NewProject("Survey"), true));
    TQVX_ProjectProperties& p = form->Properties();
    p.MaxSiteRMS = 0;
    p.OFileTolerance = 2.5;
    p.MinVectorLength = -1;
    p.MaxVectorLength = 12000;
    p.Reports.reset();
    p.Reports.set(7);
    TQVX_ProjPropsForm d(nullptr, false, &p, {});
    // What the project holds shows: "NONE" for 0, lengths in km.
    EXPECT_EQ(d.cbMaxSiteRMS->currentIndex(), 0);
    EXPECT_TRUE(d.edMaxSiteRMS->isHidden());
    EXPECT_EQ(d.cbOFileTolerance->currentText().trimmed(), QString("2.50"));
    EXPECT_DOUBLE_EQ(d.edOFileTolerance->value(), 2.5);
    EXPECT_FALSE(d.cbVectorLengthMin->isChecked());
    EXPECT_DOUBLE_EQ(d.edVectorLengthMin->value(), 0);
    EXPECT_TRUE(d.cbVectorLengthMax->isChecked());
    EXPECT_DOUBLE_EQ(d.edVectorLengthMax->value(), 12);
    EXPECT_EQ(d.clbReports->item(1)->text(), "C-file");
    EXPECT_EQ(d.clbReports->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(d.clbReports->item(0)->checkState(), Qt::Unchecked);
    // The name and folder of an open project stay.
    EXPECT_TRUE(d.edName->isReadOnly());
    EXPECT_FALSE(d.sbOpen->isEnabled());
    // Hidden pages are built but not offered; "Map" chooses the display system.
    QStringList shown;
    for (int i = 0; i < d.PageControl1->count(); ++i)
        if (d.PageControl1->isTabVisible(i)) shown << d.PageControl1->tabText(i);
    EXPECT_EQ(shown, (QStringList{"General", "Scenario", "Fiducial points", "Coordinate system", "Map", "Time", "Satellites",
                                  "Print", "Report", "Internet Data"}));

    d.edMaxEpochGap->setValue(50000);
    EXPECT_EQ(d.edMaxEpochGap->value(), 32767);
    d.cbMaxSiteRMS->setCurrentIndex(3);
    emit d.cbMaxSiteRMS->activated(3);
    EXPECT_FALSE(d.edMaxSiteRMS->isHidden());
    EXPECT_DOUBLE_EQ(d.edMaxSiteRMS->value(), 1.0);
    d.cbOFileTolerance->setCurrentIndex(0);
    emit d.cbOFileTolerance->activated(0);
    d.cbVectorLengthMax->setChecked(false);
    d.cbVectorLengthMin->setChecked(true);
    d.edVectorLengthMin->setValue(0.25);
    d.clbReports->item(0)->setCheckState(Qt::Checked);
    d.cbScale->setCurrentIndex(d.cbScale->findText("1:2000"));
    d.TimePage->SetTimeMode(1);
    TQVX_ProjectProperties out(nullptr, data->ParamDatabase.get());
    d.ControlsToScenario(out);
    EXPECT_EQ(out.MaxEpochGap, 32767);
    EXPECT_DOUBLE_EQ(out.MaxSiteRMS, 1.0);
    EXPECT_DOUBLE_EQ(out.OFileTolerance, 0);
    EXPECT_DOUBLE_EQ(out.MaxVectorLength, -1);
    EXPECT_DOUBLE_EQ(out.MinVectorLength, 250);
    EXPECT_TRUE(out.Reports.test(0));
    EXPECT_TRUE(out.Reports.test(7));
    EXPECT_EQ(out.PrintScale, 2000);
    EXPECT_EQ(out.TimeMode, 1);
    ASSERT_TRUE(out.Sats);
    EXPECT_GT(out.Sats->Count(), 0);
    EXPECT_EQ(out.UserDatumID, 0);
}

TEST_F(ProjectProperties, NewProjectIsCheckedWrittenOpenedAndTakesItsPoints) {
    Form();
    // A reference point of the program list, to be taken into the project.
    TQVX_Fiducial lib(data->ParamDatabase.get());
    lib.Name = "BM12";
    lib.GroupName = "Marks";
    lib.X = 2849000;
    lib.Y = 2186000;
    lib.Z = 5252000;
    {
        FiducialList none;
        ASSERT_TRUE(CopyReferencePoint(data->ParamDatabase.get(), lib, none, false));
    }
    const fs::path folder = root / "projects" / "North";
    const fs::path missing = root / "nowhere";
    int step = 0;
    std::function<void(TQVX_ProjPropsForm&)> answer = [&](TQVX_ProjPropsForm& d) {
        EXPECT_EQ(d.edDate->text().size(), 10);
        EXPECT_EQ(d.edCutOff->value(), 15);
        EXPECT_EQ(d.edMaxEpochGap->value(), 300);
        // A blank name, then a missing folder: the dialog stays with the message.
        d.edPath->setText(QString::fromStdString(missing.string()));
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        ASSERT_FALSE(dialogs->texts.empty());
        EXPECT_EQ(dialogs->texts.back(), "Project name is empty");
        d.edName->setText("  Block 7 ");
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(dialogs->texts.back(), "Path \"" + missing.string() + "\" not exists");
        fs::create_directories(folder);
        d.edPath->setText(QString::fromStdString(folder.string()));
        d.edCutOff->setValue(12);
        d.edCoordinator->setText("J. Smith");
        // The library's point into the project, as a drop would.
        QTreeWidgetItem* libRoot = d.ProgramTree->ATreeView->topLevelItem(0);
        ASSERT_TRUE(libRoot && libRoot->childCount() > 0);
        d.ProgramTree->ATreeView->setCurrentItem(libRoot->child(0));
        QTest::mouseClick(d.sbAddToProj, Qt::LeftButton);
        EXPECT_EQ(d.ProjectTree->Points().size(), 1u);
        ++step;
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    };
    AnswerDialog<TQVX_ProjPropsForm>(answer);
    form->Action("miProjNew")->trigger();
    Events();
    ASSERT_EQ(step, 1);
    // Made in a folder of its own inside the chosen one.
    const fs::path file = folder / "Block 7" / "Block 7.wqa";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(Caption(), "MorvexZava - [Block 7]");
    TXNV_Database& project = *data->ProjectDatabase;
    EXPECT_EQ(Count(project, "SELECT CutOffAngle FROM [Project] WHERE ProjID = 0"), 12);
    EXPECT_EQ(Count(project, "SELECT MaxEpochGap FROM [Project] WHERE ProjID = 0"), 300);
    // No print scale chosen: the print fits the network to its page.
    EXPECT_EQ(Count(project, "SELECT PrintScale FROM [Project] WHERE ProjID = 0"), 1);
    EXPECT_EQ(Count(project, "SELECT Count(*) FROM [ReferencePoint]"), 1);
    EXPECT_EQ(Count(project, "SELECT Count(*) FROM [CoordSys] WHERE ID = 118"), 1);
    EXPECT_EQ(form->Properties().Coordinator, "J. Smith");
    EXPECT_EQ(data->Params->DefaultProjPath, folder.string() + "/");
    form->CloseProject(true);
    EXPECT_EQ(Shell("sqlite3 '" + file.string() + "' 'PRAGMA integrity_check'"), "ok\n");

    // The same name again: asked first; No keeps the file and the dialog.
    const auto before = fs::last_write_time(file);
    dialogs->answer = mrNo;
    AnswerDialog<TQVX_ProjPropsForm>([&](TQVX_ProjPropsForm& d) {
        d.edName->setText("Block 7");
        d.edPath->setText(QString::fromStdString(folder.string()));
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        d.reject();
    });
    form->Action("miProjNew")->trigger();
    Events();
    EXPECT_NE(dialogs->texts.back().find("already exists. Replace?"), std::string::npos);
    EXPECT_EQ(fs::last_write_time(file), before);
}

TEST_F(ProjectProperties, AChangedReferenceEpochAsksBeforeTheNetworkGoes) {
    Form();
    ASSERT_TRUE(form->OpenProject(NewProject("Net"), true));
    TXNV_Database& project = *data->ProjectDatabase;
    mainrows::AddNetworkRows(project);
    // An untouched epoch asks nothing and keeps the network.
    AnswerDialog<TQVX_ProjPropsForm>([&](TQVX_ProjPropsForm& d) { QTest::mouseClick(d.OKBtn, Qt::LeftButton); });
    form->Action("miProjProps")->trigger();
    Events();
    EXPECT_EQ(Count(project, "SELECT Count(*) FROM [Net]"), 1);
    // Without an epoch the calendar opens on this month (not on the "None" date of 1900).
    AnswerDialog<TQVX_ProjPropsForm>([&](TQVX_ProjPropsForm& d) {
        // a click on the edit's arrow opens its calendar
        QTest::mouseClick(d.dtReferenceEpoch, Qt::LeftButton, {},
                          QPoint(d.dtReferenceEpoch->width() - 6, d.dtReferenceEpoch->height() / 2));
        QCalendarWidget* calendar = d.dtReferenceEpoch->calendarWidget();
        ASSERT_TRUE(calendar);
        EXPECT_TRUE(calendar->isVisible());
        EXPECT_EQ(calendar->yearShown(), QDate::currentDate().year());
        EXPECT_EQ(calendar->monthShown(), QDate::currentDate().month());
        calendar->window()->hide();
        QTest::mouseClick(d.CancelBtn, Qt::LeftButton);
    });
    form->Action("miProjProps")->trigger();
    Events();
    // No keeps the dialog open and the rows; Yes stores the epoch and empties the network.
    int asked = 0;
    AnswerDialog<TQVX_ProjPropsForm>([&](TQVX_ProjPropsForm& d) {
        d.Confirm = [&](const std::string&) { return ++asked == 2; };
        d.dtReferenceEpoch->setDate(QDate(2020, 7, 2));
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(Count(project, "SELECT Count(*) FROM [Net]"), 1);
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    form->Action("miProjProps")->trigger();
    Events();
    EXPECT_EQ(asked, 2);
    for (const char* t : {"Net", "Node", "Loop"})
        EXPECT_EQ(Count(project, std::string("SELECT Count(*) FROM [") + t + "]"), 0) << t;
    // 2 July of a leap year is day 184: 2020 + 183/366.
    EXPECT_NEAR(form->Properties().ReferenceEpoch, 2020 + 183.0 / 366, 1e-9);
    int y, m, day;
    DateOfDecimalYear(form->Properties().ReferenceEpoch, y, m, day);
    EXPECT_EQ((std::tuple{y, m, day}), (std::tuple{2020, 7, 2}));
}

TEST_F(ProjectProperties, ScenariosAreSavedChosenAndDeletedInTheCallersTransaction) {
    Form();
    ASSERT_TRUE(form->OpenProject(NewProject("Survey"), true));
    TXNV_Database& param = *data->ParamDatabase;
    const int64_t before = Count(param, "SELECT Count(*) FROM [Scenario]");
    AnswerDialog<TQVX_ProjPropsForm>([&](TQVX_ProjPropsForm& d) {
        d.AskText = [](const std::string& caption, const std::string&) -> std::optional<std::string> {
            EXPECT_EQ(caption, "New scenario");
            return "Fast static";
        };
        d.edCutOff->setValue(20);
        d.sbSaveScenarioClick();
        EXPECT_EQ(d.cbScenario->currentText(), "Fast static");
        EXPECT_TRUE(d.sbDeleteScenario->isEnabled());
        d.edCutOff->setValue(5);
        d.cbScenarioChange();
        EXPECT_EQ(d.edCutOff->value(), 20);
        QTest::mouseClick(d.CancelBtn, Qt::LeftButton);
    });
    form->Action("miProjProps")->trigger();
    Events();
    // Cancel takes the saved scenario back with the rest.
    EXPECT_EQ(Count(param, "SELECT Count(*) FROM [Scenario]"), before);
    EXPECT_NE(form->Properties().CutOffAngle, 20);
}

TEST_F(ProjectProperties, DecimalYearsAndTheCoordinateSystemList) {
    struct Case {
        int y, m, d;
        double year;
    };
    for (const Case c : {Case{2021, 1, 1, 2021.0}, Case{2021, 12, 31, 2021 + 364.0 / 365}, Case{2000, 3, 1, 2000 + 60.0 / 366}}) {
        EXPECT_NEAR(DecimalYearOf(c.y, c.m, c.d), c.year, 1e-12) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        DateOfDecimalYear(c.year, y, m, d);
        EXPECT_EQ((std::tuple{y, m, d}), (std::tuple{c.y, c.m, c.d}));
    }
    Form();
    ASSERT_TRUE(form->OpenProject(NewProject("Survey"), true));
    TXNV_Database& project = *data->ProjectDatabase;
    mainrows::ReplaceReferencePoints(project, {{"A", 2001, 0}, {"B", 118, 0}});
    EXPECT_EQ(ProjectCoordSysIdList(project, nullptr, 500, {118, 77}),
              "118,166,1276,169,170,171,172,173,174,175,176,500,2001,77");
}

}  // namespace
}  // namespace qvx::test

namespace qvx::test {
namespace {

// After the dialog made and opened the project, another connection can write
// to it at once: nothing of the dialog's work keeps a statement or lock open.
TEST_F(ProjectProperties, ANewProjectIsLeftFreeForOtherWriters) {
    Form();
    const fs::path folder = root / "projects";
    AnswerDialog<TQVX_ProjPropsForm>([&](TQVX_ProjPropsForm& d) {
        d.edName->setText("Free");
        d.edPath->setText(QString::fromStdString(folder.string()));
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    form->Action("miProjNew")->trigger();
    Events();
    const fs::path file = folder / "Free" / "Free.wqa";
    ASSERT_TRUE(fs::exists(file));
    const std::string out = Shell("sqlite3 -cmd '.timeout 200' '" + file.string() +
                                  "' 'BEGIN IMMEDIATE; CREATE TABLE probe(x); DROP TABLE probe; COMMIT;'");
    EXPECT_EQ(out, "") << out;
    // The import writes both databases from its own thread.
    const fs::path rinex = root / "rinex";
    fs::create_directories(rinex);
    for (const char* f : {"07590920.05o", "07590920.05n", "30400920.05o", "30400920.05n"})
        fs::copy_file(fs::path(MZ_TESTDATA_DIR) / "rinex" / f, rinex / f);
    dialogs->texts.clear();
    form->ImportFolder(rinex.string());
    ASSERT_TRUE(WaitFor([&] { return Count(*data->ProjectDatabase, "SELECT Count(*) FROM [Recordset]") == 2; }, 60000))
        << (dialogs->texts.empty() ? std::string() : dialogs->texts.back());
}

}  // namespace
}  // namespace qvx::test
